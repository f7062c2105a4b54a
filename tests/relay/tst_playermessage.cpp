/*
 * Tests how player datagrams are read: ExtraireBalise takes the text between a tag and the next
 * '>', readUnitNumber turns a field into a 16-bit unit number, and playerCommandFor builds from
 * both the command a listener sends. Every case collects errors in its own RecordingReporter; the
 * command rows expect none, and the long-message case expects exactly one overflow report.
 */
#include "RecordingReporter.h"
#include "relay/PlayerMessage.h"

#include <QtTest>

class TestPlayerMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extraireBalise_data();
    void extraireBalise();
    void extraireBaliseLongMessages();
    void unitNumber_data();
    void unitNumber();
    void command_data();
    void command();
};

void TestPlayerMessage::extraireBalise_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("defaut");
    QTest::addColumn<QString>("expected");

    const QString sd4 = QStringLiteral("<SD4:");
    // An empty or all-blank message gives back the default.
    QTest::newRow("empty message") << "" << sd4 << "dflt"
                                   << "dflt";
    QTest::newRow("blanks only") << "   " << sd4 << "dflt"
                                 << "dflt";
    // A tag closed at once gives an empty value, not the default.
    QTest::newRow("empty value") << "<SD4:>" << sd4 << "dflt"
                                 << "";
    // With no '>' after the tag the default comes back, whatever it is.
    QTest::newRow("unterminated") << "<SD4:abc" << sd4 << ""
                                  << "";
    QTest::newRow("unterminated keeps default") << "<SD4:abc" << sd4 << "dflt"
                                                << "dflt";
    // Only '>' ends a value, so a '<' inside it stays.
    QTest::newRow("inner <") << "<SD4:a<b>" << sd4 << ""
                             << "a<b";
    QTest::newRow("first >") << "<SD4:x>y>" << sd4 << ""
                             << "x";
    // The tag is matched whatever its case, and the value keeps its blanks.
    QTest::newRow("case ignored") << "<sd4:rds.ps=X>" << sd4 << ""
                                  << "rds.ps=X";
    QTest::newRow("untrimmed") << "xx<sd4: preset.load=3 >" << sd4 << ""
                               << " preset.load=3 ";
    QTest::newRow("first of two") << "<SD4:one><SD4:two>" << sd4 << ""
                                  << "one";
    QTest::newRow("absent") << "<RDS:PS>" << sd4 << "d"
                            << "d";
    // The tag is found anywhere in the message, so "<NoSound4:" is read even though "<SD4:" comes
    // after it.
    QTest::newRow("fields in any order")
        << "<NoSound4:2>xx<SD4:cmd>" << QStringLiteral("<NoSound4:") << "0"
        << "2";
    QTest::newRow("tab is not blank") << "\t" << sd4 << "d"
                                      << "d";
    QTest::newRow("CR LF kept") << "<Msg:a\r\nb>" << QStringLiteral("<Msg:") << ""
                                << "a\r\nb";
    // A '>' before the tag closes nothing, so "<SD4:b" is still unterminated.
    QTest::newRow("> only before the tag") << "a><SD4:b" << sd4 << "d"
                                           << "d";
    // An empty tag matches at the start, so the value runs up to the first '>': "abc".
    QTest::newRow("empty tag") << "abc>def"
                               << ""
                               << "d"
                               << "abc";
    // The '>' inside the tag does not close the value; after "<a>b:" only "c" is left, with no
    // '>', so the default comes back.
    QTest::newRow("tag holding >") << "<a>b:c"
                                   << "<a>b:"
                                   << "d"
                                   << "d";
}

void TestPlayerMessage::extraireBalise() {
    QFETCH(QString, message);
    QFETCH(QString, tag);
    QFETCH(QString, defaut);
    QFETCH(QString, expected);
    RecordingReporter errors;
    QCOMPARE(ExtraireBalise(message, tag, defaut, errors), expected);
}

void TestPlayerMessage::extraireBaliseLongMessages() {
    RecordingReporter errors;
    // A field early in a long message is found; one beyond the 16-bit positions is
    // reported as an overflow and gives the default.
    const QString early = QStringLiteral("<SD4:abc>") + QString(40000, QLatin1Char('x'));
    QCOMPARE(ExtraireBalise(early, QStringLiteral("<SD4:"), QString(), errors),
             QStringLiteral("abc"));
    QVERIFY(errors.empty());

    const QString late = QString(40000, QLatin1Char('x')) + QStringLiteral("<SD4:abc>");
    QCOMPARE(ExtraireBalise(late, QStringLiteral("<SD4:"), QStringLiteral("d"), errors),
             QStringLiteral("d"));
    QCOMPARE(errors.reports().size(), 1);
    QCOMPARE(errors.reports().front().caller, QStringLiteral("Lib_Public:ExtraireBalise"));
    QCOMPARE(errors.reports().front().error.number, 6);
}

void TestPlayerMessage::unitNumber_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected"); // -99999: no result (overflow)
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("plain") << "2" << 2;
    QTest::newRow("blanks around") << " 2 " << 2;
    // Halves round to the even neighbour: 1.5 and 2.5 both give 2, and 0.5 gives 0.
    QTest::newRow("1.5 rounds to even 2") << "1.5" << 2;
    QTest::newRow("2.5 rounds to even 2") << "2.5" << 2;
    QTest::newRow("0.5 rounds to 0") << "0.5" << 0;
    // Leading digits are read and the rest is dropped; text with no number gives 0.
    QTest::newRow("3abc") << "3abc" << 3;
    QTest::newRow("x") << "x" << 0;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("five") << "5" << 5;
    QTest::newRow("tab and LF skipped") << "\t1\n" << 1;
    // 32767 is the largest qint16; 32768 and 1e400 give no value at all.
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("overflow") << "32768" << -99999;
    QTest::newRow("huge") << "1e400" << -99999;
}

void TestPlayerMessage::unitNumber() {
    QFETCH(QString, value);
    QFETCH(int, expected);
    // An empty optional stands for overflow only; empty or non-numeric text still gives 0.
    const std::optional<qint16> unit = readUnitNumber(value);
    if (expected == -99999) {
        QVERIFY(!unit.has_value());
    } else {
        QVERIFY(unit.has_value());
        QCOMPARE(int(*unit), expected);
    }
}

void TestPlayerMessage::command_data() {
    QTest::addColumn<int>("listener");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("unit");

    const int nothing = int(PlayerCommand::Action::Nothing);
    const int send = int(PlayerCommand::Action::Send);
    const int unknown = int(PlayerCommand::Action::RdsItemUnknown);
    // Listener 0 sends the SD4 text as it is, to the unit named in NoSound4; listener 1 builds
    // "rds.<item>=<text>" from RDS and Msg.
    QTest::newRow("raw to unit 1")
        << 0 << "<SD4:rds.ps=HELLO><NoSound4:1>" << send << "rds.ps=HELLO" << 1;
    QTest::newRow("raw trimmed, unit 2")
        << 0 << "<NoSound4:2>xx<sd4: preset.load=3 >" << send << "preset.load=3" << 2;
    // A missing or empty NoSound4 field sends to unit 0.
    QTest::newRow("raw without unit") << 0 << "<SD4:x?>" << send << "x?" << 0;
    QTest::newRow("raw empty unit field") << 0 << "<SD4:x?><NoSound4:>" << send << "x?" << 0;
    // Unit 5 is kept as it is: playerCommandFor does not check the range of unit numbers.
    QTest::newRow("raw unit out of range kept") << 0 << "<SD4:a><NoSound4:5>" << send << "a" << 5;
    // An SD4 value that is empty or all blanks, or has no closing '>', sends nothing.
    QTest::newRow("raw empty") << 0 << "<SD4:>" << nothing << "" << 0;
    QTest::newRow("raw blanks") << 0 << "<SD4:   >" << nothing << "" << 0;
    QTest::newRow("raw unterminated") << 0 << "<SD4:abc" << nothing << "" << 0;
    QTest::newRow("raw ignores RDS") << 0 << "<RDS:PS><Msg:X>" << nothing << "" << 0;
    QTest::newRow("rds rt") << 1 << "<RDS:rt><Msg:Now playing: Song>" << send
                            << "rds.rt=Now playing: Song" << 0;
    QTest::newRow("rds ps") << 1 << "<RDS:PS><Msg:MORNING>" << send << "rds.ps=MORNING" << 0;
    // Leading blanks of the text stay; trailing ones are dropped.
    QTest::newRow("rds keeps leading blanks")
        << 1 << "<RDS:PS><Msg:  A  >" << send << "rds.ps=  A" << 0;
    QTest::newRow("rds ignores unit")
        << 1 << "<RDS:PS><Msg:A><NoSound4:2>" << send << "rds.ps=A" << 0;
    // The item must be exactly PS or RT (in either case); a blank before it, another item such as
    // TA, or no item at all gives RdsItemUnknown.
    QTest::newRow("rds blank around item") << 1 << "<RDS: PS><Msg:A>" << unknown << "" << 0;
    QTest::newRow("rds TA") << 1 << "<RDS:TA><Msg:A>" << unknown << "" << 0;
    QTest::newRow("rds missing item") << 1 << "<Msg:A>" << unknown << "" << 0;
    // A known item with no text, or only blanks, sends nothing.
    QTest::newRow("rds no text") << 1 << "<RDS:PS>" << nothing << "" << 0;
    QTest::newRow("rds blank text") << 1 << "<RDS:PS><Msg:  >" << nothing << "" << 0;
    QTest::newRow("rds ignores SD4") << 1 << "<SD4:rds.ps=X>" << nothing << "" << 0;
    // Line breaks in a radio text go on air as blanks; nothing else does.
    QTest::newRow("rds line break")
        << 1 << "<RDS:RT><Msg:Song\nTitle>" << send << "rds.rt=Song Title" << 0;
    // A run of CR, LF and TAB becomes a single blank, and at the end it is dropped.
    QTest::newRow("rds run of CR LF TAB")
        << 1 << "<RDS:PS><Msg:A\r\n\tB>" << send << "rds.ps=A B" << 0;
    QTest::newRow("rds line break at the end")
        << 1 << "<RDS:RT><Msg:Song\r\n>" << send << "rds.rt=Song" << 0;
    // Any other control character, whether ESC or a C1 one such as U+0081, refuses the whole
    // message.
    QTest::newRow("rds escape refused") << 1 << "<RDS:RT><Msg:A\nB\x1b>" << nothing << "" << 0;
    QTest::newRow("rds C1 control refused")
        << 1 << QString::fromUtf16(u"<RDS:RT><Msg:A\u0081B>") << nothing << "" << 0;
    // A line break is refused in the item, and in the raw SD4 text too.
    QTest::newRow("rds line break in the item refused")
        << 1 << "<RDS:R\nT><Msg:A>" << nothing << "" << 0;
    QTest::newRow("raw line break refused") << 0 << "<SD4:x=1\n>" << nothing << "" << 0;
    // Only listeners 0 and 1 send anything; 5 and 12 give Nothing.
    QTest::newRow("listener 5") << 5 << "<SD4:rds.ps=X>" << nothing << "" << 0;
    QTest::newRow("listener out of range") << 12 << "<SD4:rds.ps=X>" << nothing << "" << 0;
}

void TestPlayerMessage::command() {
    QFETCH(int, listener);
    QFETCH(QString, message);
    QFETCH(int, action);
    QFETCH(QString, sent);
    QFETCH(int, unit);
    RecordingReporter errors;
    const PlayerCommand cmd = playerCommandFor(qint16(listener), message, errors);
    QCOMPARE(int(cmd.action), action);
    // Only a Send carries a command and a unit to compare.
    if (cmd.action == PlayerCommand::Action::Send) {
        QCOMPARE(cmd.commandToSend(), sent);
        QVERIFY(cmd.unit.has_value());
        QCOMPARE(int(*cmd.unit), unit);
    }
    // No row, even a refused one, reports an error.
    QVERIFY(errors.empty());
}

QTEST_GUILESS_MAIN(TestPlayerMessage)
#include "tst_playermessage.moc"
