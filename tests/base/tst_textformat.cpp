/*
 * Checks the text helpers against fixed answers, each slot with a _data twin reading its rows from
 * QtTest's table by column name, so the columns declared in a _data slot must match its QFETCH
 * calls in name and type. The case-insensitive search is checked against QString::indexOf itself
 * rather than against fixed indexes. Conversions between text and UTF-8 or the Windows-1252 code
 * page are compared byte for byte. The number, date, path and splicing helpers are compared
 * against literal strings. ManualClock fixes the current day and RecordingReporter collects the
 * errors D2S reports, so the date test does not depend on the real clock.
 */
#include "ManualClock.h"
#include "RecordingReporter.h"
#include "base/TextFormat.h"
#include "base/VisibleText.h"

#include <QtTest>

#include <limits>

// QtTest runs each private slot as one test; a slot ending in _data only fills the table for the
// slot of the same name.
class TestTextFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fast search must answer as the toolkit's case-insensitive one does.
    void indexOfIgnoringCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        // QtTest checks each streamed value's type against its column, which is why the rows give
        // this column as long long literals such as 0LL.
        QTest::addColumn<qsizetype>("from");
        QTest::newRow("tag") << QStringLiteral("x<sd4:preset>") << QStringLiteral("<SD4:") << 0LL;
        // "<SD" at 0 and "<sd" at 3 each match three characters and then fail, so the search must
        // resume and find "<Sd4:" at index 6.
        QTest::newRow("tag after a false start")
            << QStringLiteral("<SD<sd<Sd4:x>") << QStringLiteral("<SD4:") << 0LL;
        // "<SD4" starts at 8 with only four characters left for a five-character needle, so the
        // answer is -1, not a read past the end.
        QTest::newRow("tag start too near the end")
            << QStringLiteral("<RDS:PS><SD4") << QStringLiteral("<SD4:") << 0LL;
        // From 1 skips the match at 0; the next one starts at 7.
        QTest::newRow("tag after from")
            << QStringLiteral("<sd4:a><SD4:b>") << QStringLiteral("<SD4:") << 1LL;
        QTest::newRow("absent") << QStringLiteral("<RDS:PS>") << QStringLiteral("<SD4:") << 0LL;
        // Searching "ok" from 1 skips "OK" at 0 and finds "ok" at 3.
        QTest::newRow("after from") << QStringLiteral("OK ok Ok") << QStringLiteral("ok") << 1LL;
        // A negative from counts back from the end: -3 on six characters starts at 3, where "ABC"
        // matches.
        QTest::newRow("negative from") << QStringLiteral("abcABC") << QStringLiteral("abc") << -3LL;
        QTest::newRow("longer than text") << QStringLiteral("ab") << QStringLiteral("abc") << 0LL;
        // The helper must give whatever the toolkit gives for an empty needle at a nonzero start.
        QTest::newRow("empty needle") << QStringLiteral("ab") << QString() << 1LL;
        // Rows with characters beyond ASCII hold the helper to the toolkit's Unicode case folding,
        // not to ASCII letter case alone.
        QTest::newRow("kelvin sign folds")
            << QStringLiteral("oK : login") << QStringLiteral("OK : LOGIN") << 0LL;
        QTest::newRow("accented text")
            << QStringLiteral("é<Msg:été>") << QStringLiteral("<msg:") << 0LL;
        QTest::newRow("accented needle")
            << QStringLiteral("ÉTÉ été") << QStringLiteral("été") << 0LL;
    }
    void indexOfIgnoringCase() {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(qsizetype, from);
        // The leading :: reaches the free function; without it, lookup would find this class's
        // slot of the same name.
        QCOMPARE(::indexOfIgnoringCase(text, needle, from),
                 text.indexOf(needle, from, Qt::CaseInsensitive));
    }
    void utf8Encode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // é is the two UTF-8 bytes C3 A9.
        QTest::newRow("é") << QStringLiteral("é") << QByteArray("\xC3\xA9");
        QTest::newRow("empty") << QString() << QByteArray();
        // Each ampersand becomes " et ", absorbing a blank already beside it, so "Rock & Roll"
        // keeps single blanks.
        QTest::newRow("spaced &") << QStringLiteral("Rock & Roll") << QByteArray("Rock et Roll");
        QTest::newRow("A&B") << QStringLiteral("A&B") << QByteArray("A et B");
        QTest::newRow("A& B") << QStringLiteral("A& B") << QByteArray("A et B");
        QTest::newRow("A &B") << QStringLiteral("A &B") << QByteArray("A et B");
        // Two ampersands in a row each become " et ", leaving two blanks between them.
        QTest::newRow("&&") << QStringLiteral("a&&b") << QByteArray("a et  et b");
        // A lone surrogate cannot be encoded and is written as '?', and the ampersand is still
        // replaced.
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + QStringLiteral("&") << QByteArray("? et ");
    }
    void utf8Encode() {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(UTF8_Encode_System(text), expected);
    }

    void utf8Decode() {
        const QChar bad(0xFFFD);
        QCOMPARE(UTF8_Decode_System("\xC3\xA9"), QStringLiteral("é"));
        QCOMPARE(UTF8_Decode_System("a & b"), QStringLiteral("a & b"));
        // Each bad byte gives one U+FFFD: one for FF and one for the C3 that the string ends
        // before completing.
        QCOMPARE(UTF8_Decode_System("a\xFF\xC3"), QStringLiteral("a") + bad + bad);
        // A UTF-8 byte order mark is kept as the character U+FEFF, not dropped.
        QCOMPARE(UTF8_Decode_System("\xEF\xBB\xBFx"), QString(QChar(0xFEFF)) + QLatin1Char('x'));
    }

    void windows1252() {
        QByteArray all;
        // All 256 byte values, so the round trip covers every code of the page, controls and
        // undefined codes included.
        for (int b = 0; b < 256; ++b) {
            all.append(static_cast<char>(b));
        }
        const QString text = fromWindows1252(all);
        QCOMPARE(toWindows1252(text), all); // every byte reads and writes back as itself
        // Byte 80 reads as the euro sign, while 81, undefined in the page, reads as U+0081.
        QCOMPARE(text.mid(0x80, 2), QString::fromUtf16(u"\u20AC\u0081"));
        QCOMPARE(text.at(0x9F), QChar(0x178));
        // U+0080 has no byte of its own, because byte 80 already means the euro sign, so it gives
        // '?'.
        QCOMPARE(windows1252Code(QChar(0x80)), int('?')); // a C1 control the page lacks
        // Ω gives '?', the surrogate pair gives a single '?' for its one character, and the lone
        // low surrogate gives '?'; five UTF-16 units make four bytes.
        QCOMPARE(toWindows1252(QStringLiteral("Ω\U0001F3B5x") + QChar(0xDC00)), QByteArray("??x?"));
    }

    // Text is converted and searched many characters at a time: a character that
    // needs a look at any place in or across those blocks is still seen.
    void wideBlocks_data() {
        QTest::addColumn<QString>("special");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("control");
        QTest::newRow("e acute") << QStringLiteral("é") << QByteArray("\xE9") << false;
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80") << false;
        QTest::newRow("beyond the page") << QStringLiteral("Ω") << QByteArray("?") << false;
        QTest::newRow("pair") << QStringLiteral("\U0001F3B5") << QByteArray("?") << false;
        // U+FFFF is the highest single UTF-16 unit and lies beyond the page.
        QTest::newRow("highest") << QString(QChar(0xFFFF)) << QByteArray("?") << false;
        QTest::newRow("CR") << QStringLiteral("\r") << QByteArray("\r") << true;
        // QByteArray(1, '\0') is used because the C-string constructor would stop at the NUL and
        // give an empty array.
        QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0') << true;
        QTest::newRow("unit separator") << QStringLiteral("\x1F") << QByteArray("\x1F") << true;
        QTest::newRow("DEL") << QStringLiteral("\x7F") << QByteArray("\x7F") << true;
        // The C1 codes: five are bytes Windows-1252 leaves undefined, read as themselves.
        QTest::newRow("C1 first") << QString(QChar(0x80)) << QByteArray("?") << true;
        QTest::newRow("C1 undefined byte") << QString(QChar(0x81)) << QByteArray("\x81") << true;
        QTest::newRow("C1 last") << QString(QChar(0x9F)) << QByteArray("?") << true;
        // Tilde is the last printable ASCII code, just below DEL, and is not a control.
        QTest::newRow("tilde") << QStringLiteral("~") << QByteArray("~") << false;
        // U+00A0 is the first code past the C1 block: same byte, no control.
        QTest::newRow("no-break space") << QString(QChar(0xA0)) << QByteArray("\xA0") << false;
        // Ÿ's byte is 9F, inside the C1 range, yet the character is not a control, so the control
        // check must look at the character, not its byte.
        QTest::newRow("Y diaeresis") << QStringLiteral("Ÿ") << QByteArray("\x9F") << false;
        QTest::newRow("blank") << QStringLiteral(" ") << QByteArray(" ") << false;
    }
    void wideBlocks() {
        QFETCH(QString, special);
        QFETCH(QByteArray, code);
        QFETCH(bool, control);
        // Every length from 1 to 41 and every position in it, 861 strings per row, puts the
        // special character at each offset of a block and in any leftover tail, without assuming a
        // block width.
        for (int length = 1; length <= 41; ++length) {
            for (int at = 0; at < length; ++at) {
                // Plain 'a' and 'b' fillers map one to one, so the expected bytes are built the
                // same way around the special character's code.
                const QString text = QString(at, u'a') + special + QString(length - at - 1, u'b');
                const QByteArray bytes =
                    QByteArray(at, 'a') + code + QByteArray(length - at - 1, 'b');
                QCOMPARE(toWindows1252(text), bytes);
                // The fillers are not controls, so the answer rests on the special character
                // alone.
                QCOMPARE(hasControlCharacter(text), control);
            }
        }
        QByteArray out("kept:");
        // Bytes are appended after what the array already holds, here from a UTF-16 literal.
        appendWindows1252(out, u"x\u00E9y");
        QCOMPARE(out, QByteArray("kept:x\xE9y"));
    }

    void n2s_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("pad");
        QTest::addColumn<QString>("expected");
        const QString zero = QStringLiteral("0");
        // Width 3 with pad "0" pads 5 on the left to "005"; an empty pad pads with blanks.
        QTest::newRow("5 pad 0") << 5.0 << 3 << 0 << zero << "005";
        QTest::newRow("5 empty pad") << 5.0 << 3 << 0 << ""
                                     << "  5";
        // When the digits exceed the width only the last four are kept: 12345 gives "2345".
        QTest::newRow("leading digits lost") << 12345.0 << 4 << 0 << zero << "2345";
        QTest::newRow("width 0") << -12.0 << 0 << 0 << zero << "";
        // With a blank pad the blank comes before the minus sign; with "0" or "*" the pad goes
        // between the sign and the digits.
        QTest::newRow("-5 pad blank") << -5.0 << 3 << 0 << " "
                                      << " -5";
        QTest::newRow("-5 pad 0") << -5.0 << 3 << 0 << zero << "-05";
        // Three digits already fill width 3, and the sign is put in front beyond the width.
        QTest::newRow("-123 pad 0") << -123.0 << 3 << 0 << zero << "-123";
        QTest::newRow("-5 pad *") << -5.0 << 3 << 0 << "*"
                                  << "-*5";
        // Negative zero prints without a sign.
        QTest::newRow("negative zero") << -0.0 << 2 << 0 << zero << "00";
        // -3e9 is clamped to -2147483647 and written in full past the width of 10.
        QTest::newRow("clamped") << -3e9 << 10 << 0 << zero << "-2147483647";
        // Infinity is clamped to 2147483647 and padded to width 11.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 11 << 0 << zero
                                  << "02147483647";
        // 2.5 rounds to the even 2, not to 3.
        QTest::newRow("half to even") << 2.5 << 3 << 0 << zero << "002";
        QTest::newRow("decimals") << -0.5 << 5 << 2 << zero << "-0.50";
        QTest::newRow("negative width") << 5.0 << -1 << 0 << zero << "";
        // NaN gives an empty string, as zero and negative widths do.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 3 << 0 << zero << "";
    }
    void n2s() {
        QFETCH(double, number);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(QString, pad);
        QFETCH(QString, expected);
        // Width and decimals are narrowed to qint16, the types N2S takes.
        QCOMPARE(N2S(number, qint16(width), qint16(decimals), pad), expected);
    }

    void d2s() {
        ManualClock clock; // 31 January 2024
        RecordingReporter errors;
        // A valid date is written as year, month and day digits with nothing reported.
        QCOMPARE(D2S(QDate(1999, 12, 31), clock, errors), QStringLiteral("19991231"));
        QVERIFY(errors.empty());
        // An invalid date gives the clock's day and reports one error naming D2S's caller and
        // number 5.
        QCOMPARE(D2S(QDate(), clock, errors), QStringLiteral("20240131"));
        QCOMPARE(errors.reports().size(), 1);
        QCOMPARE(errors.reports().at(0).caller, QStringLiteral("Lib_Public:D2S"));
        QCOMPARE(errors.reports().at(0).error.number, 5);
    }

    void date2StringEx_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        const QDateTime wed(QDate(2024, 1, 31), QTime(9, 5, 3));
        const QDateTime sun(QDate(2024, 8, 4), QTime(21, 7, 0));
        const QDateTime thu(QDate(2024, 2, 29), QTime(0, 30, 9));
        QTest::newRow("program date") << wed << "dd/MM/yyyy"
                                      << "31/01/2024";
        // MM right after an hour token means minutes, so 9:05:03 gives "09:05:03".
        QTest::newRow("MM after HH") << wed << "HH:MM:SS"
                                     << "09:05:03";
        // A format of blanks only gives the time as hh:mm:ss.
        QTest::newRow("blank format") << sun << "  "
                                      << "21:07:00";
        // nn is always minutes.
        QTest::newRow("hh:nn:ss") << wed << "hh:nn:ss"
                                  << "09:05:03";
        // Single letters give numbers without leading zeros.
        QTest::newRow("short forms") << wed << "d/m/yy h:n:s"
                                     << "31/1/24 9:5:3";
        // After dd, MM is a month again: "31/01".
        QTest::newRow("month again after a date token") << wed << "HH:MM dd/MM"
                                                        << "09:05 31/01";
        // mm not after an hour is the month (01) even before ss.
        QTest::newRow("mm before ss is a month") << wed << "mm:ss"
                                                 << "01:03";
        // Double-quoted text and a character after a backslash are copied as they are.
        QTest::newRow("literals") << wed << "\"le\" d, HH\\hMM"
                                  << "le 31, 09h05";
        // Day and month names are French, and the three-letter day name takes a point.
        QTest::newRow("names") << sun << "dddd d mmmm|ddd mmm"
                               << "dimanche 4 août|dim. août";
        // ddddd is the short date, dddddd the long date with names.
        QTest::newRow("whole dates") << thu << "ddddd|dddddd"
                                     << "29/02/2024|jeudi 29 février 2024";
        // 4 August 2024 is a Sunday, so w is 1; y is the day of the year, 213 days to 31 July in
        // this leap year plus 4, giving 217; q is the quarter.
        QTest::newRow("weeks from Sunday") << sun << "w ww q y"
                                           << "1 32 3 217";
        QTest::newRow("PM") << sun << "h:mm AM/PM ttttt"
                            << "9:07 PM 21:07:00";
        // Hour 0 in twelve-hour form is 12; am/pm and a/p keep the case of the format.
        QTest::newRow("midnight hour is 12") << thu << "hh:nn am/pm a/p"
                                             << "12:30 am a";
        // An invalid date-time is formatted as 30 December 1899 at midnight, not as an empty
        // string.
        QTest::newRow("invalid") << QDateTime() << "dd/MM/yyyy HH:MM"
                                 << "30/12/1899 00:00";
    }
    void date2StringEx() {
        QFETCH(QDateTime, when);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(Date2StringEx(when, format), expected);
    }

    void remplaceChaine_data() {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        // Position counts from 1: position 3, length 2 turns "CD" into "xy".
        QTest::newRow("middle") << "xy" << 3 << 2 << "ABxyEF";
        // At position 6 only one character remains, so only the first replacement character is
        // written and the length stays six.
        QTest::newRow("cut at the end") << "xy" << 6 << 2 << "ABCDEx";
        // No more characters are replaced than the replacement holds: length 5 with "x" changes
        // only "B".
        QTest::newRow("replacement shorter") << "x" << 2 << 5 << "AxCDEF";
        // Position 0 gives an empty string; a position past the end or a negative length leaves
        // the text unchanged.
        QTest::newRow("position 0") << "xy" << 0 << 2 << "";
        QTest::newRow("beyond the end") << "xy" << 7 << 2 << "ABCDEF";
        QTest::newRow("negative length") << "xy" << 2 << -1 << "ABCDEF";
    }
    void remplaceChaine() {
        QFETCH(QString, replacement);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QCOMPARE(RemplaceChaine(QStringLiteral("ABCDEF"), replacement, position, length), expected);
    }

    void checkValiditeValeurMin() {
        qint32 value = 5;
        // With third argument 0, 5 is raised to the minimum 10.
        CheckValiditeValeurMin(value, 10, 0);
        QCOMPARE(value, 10);
        value = 50;
        // With third argument 40, 50 is lowered to 40.
        CheckValiditeValeurMin(value, 10, 40);
        QCOMPARE(value, 40);
    }

    // CheckRep, NettoieNomDeDossier and NomFichierCorrect on the same paths.
    void folderNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("checkRep");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("correct");
        QTest::newRow("empty") << ""
                               << ""
                               << "" << true;
        // CheckRep adds one final backslash, while cleaning leaves this path as it is.
        QTest::newRow("no backslash") << "C:\\Data"
                                      << "C:\\Data\\"
                                      << "C:\\Data" << true;
        // CheckRep reduces the two final backslashes to one; cleaning keeps both.
        QTest::newRow("two backslashes") << "C:\\D\\\\"
                                         << "C:\\D\\"
                                         << "C:\\D\\\\" << true;
        // A colon past the drive letter and a slash each become a blank, and the blank before the
        // final backslash goes.
        QTest::newRow("colon and slash") << "C:\\Radio: new/folder \\"
                                         << "C:\\Radio: new/folder \\"
                                         << "C:\\Radio  new folder\\" << true;
        // Each forbidden character becomes a blank, and only this row's path is refused as a file
        // name.
        QTest::newRow("forbidden") << "C:\\a|b*c?d\"e<f>g,h"
                                   << "C:\\a|b*c?d\"e<f>g,h\\"
                                   << "C:\\a b c d e f g h" << false;
        // The run of points and the percent sign are dropped: "x.....y%" gives "xy".
        QTest::newRow("points, percent") << "C:\\x.....y%"
                                         << "C:\\x.....y%\\"
                                         << "C:\\xy" << true;
        // Three blanks become one in a single pass: six blanks are two runs and leave two.
        QTest::newRow("triple blanks, one pass") << "C:\\x      y"
                                                 << "C:\\x      y\\"
                                                 << "C:\\x  y" << true;
        // The colon is beyond the first two characters here; blanks before "\" go.
        QTest::newRow("blanks before backslashes") << " C:\\a   \\ \\b  "
                                                   << " C:\\a   \\ \\b  \\"
                                                   << "C\\a\\\\b" << true;
    }
    void folderNames() {
        QFETCH(QString, path);
        QFETCH(QString, checkRep);
        QFETCH(QString, cleaned);
        QFETCH(bool, correct);
        QCOMPARE(CheckRep(path), checkRep);
        QCOMPARE(NettoieNomDeDossier(path), cleaned);
        QCOMPARE(NomFichierCorrect(path), correct);
    }

    void eclateRepFicExt_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rep");
        QTest::addColumn<QString>("fic");
        QTest::addColumn<QString>("ext");
        // The folder keeps its final backslash and the extension starts at the last point.
        QTest::newRow("full path") << "C:\\Data\\file.ini"
                                   << "C:\\Data\\"
                                   << "file"
                                   << ".ini";
        // Outer blanks are trimmed, and only the last point starts the extension.
        QTest::newRow("two points") << " archive.tar.gz "
                                    << ""
                                    << "archive.tar"
                                    << ".gz";
        // A point inside the folder part is not an extension.
        QTest::newRow("point in folder") << "C:\\my.dir\\readme"
                                         << "C:\\my.dir\\"
                                         << "readme"
                                         << "";
        // A bare ".ini" gives ".ini" as both folder and extension with an empty name.
        QTest::newRow("extension only") << ".ini"
                                        << ".ini"
                                        << ""
                                        << ".ini";
        QTest::newRow("folder only") << "C:\\Data\\"
                                     << "C:\\Data\\"
                                     << ""
                                     << "";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void eclateRepFicExt() {
        QFETCH(QString, path);
        QFETCH(QString, rep);
        QFETCH(QString, fic);
        QFETCH(QString, ext);
        // Every field starts as "old", so each expected empty field shows that the split
        // overwrites it.
        RepFicExt r{QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old")};
        EclateRepFicExt(path, r);
        QCOMPARE(r.Rep, rep);
        QCOMPARE(r.Fic, fic);
        QCOMPARE(r.Ext, ext);
    }

    void joinedAndDecimal_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("Nb: 1/0");
        QTest::newRow("one digit") << qint64(7) << QStringLiteral("Nb: 1/7");
        QTest::newRow("round") << qint64(1000) << QStringLiteral("Nb: 1/1000");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << QStringLiteral("Nb: 1/9223372036854775807");
        QTest::newRow("negative") << qint64(-42) << QStringLiteral("Nb: 1/-42");
        // The lowest qint64 has no positive counterpart, so appending its digits cannot simply
        // negate it.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min()
                                << QStringLiteral("Nb: 1/-9223372036854775808");
    }
    void joinedAndDecimal() {
        QFETCH(qint64, number);
        QFETCH(QString, expected);
        // joinedText takes UTF-16 literals and QStrings in one list and joins them in order.
        QString text = joinedText({u"Nb", QStringLiteral(": "), u"1/"});
        appendDecimal(text, number);
        QCOMPARE(text, expected);
        // The same text built from DecimalDigits' view must match appendDecimal's.
        QCOMPARE(joinedText({u"Nb: 1/", DecimalDigits(number).view()}), expected);
        // An empty list gives an empty QString.
        QCOMPARE(joinedText({}), QString());
    }

    void clearChaine() {
        // Tab, LF, CR and codes above 250 go; the nine letters, ú (250), € and a
        // character without a code (read as "?") stay.
        QString text = QStringLiteral("a\tb\nc\ré çûùÿüú€Ω");
        QCOMPARE(ClearChaine(text), QStringLiteral("a b c é çûù  ú€Ω"));
        // ClearChaine changes its argument in place as well as returning the result.
        QCOMPARE(text, QStringLiteral("a b c é çûù  ú€Ω"));
    }
};

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because this file's
// class has Q_OBJECT.
QTEST_GUILESS_MAIN(TestTextFormat)
#include "tst_textformat.moc"
