/*
 * Tests DailyTraceLog, the writer of the program's daily trace file, through the fake clock, state
 * flags and list controls of TraceLogFixture. Lines are held in listeLogTemp until
 * PbBFrmSetupChargee is set. After that they queue in listeLog and are written in batches whose
 * size is read from texteLogNbMaxlignes, into the day's file after a nine-line banner. Incidents
 * also go to listeIncidents and force the write at once. The cases cover row layout, cuts, purging
 * old files, reboot warnings, retries after a failed write, the background writer and the daily
 * byte ceiling.
 */
#include "TraceLogFixture.h"

#include <QCoreApplication>
#include <QtTest>

class TestDailyTraceLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elapsedColumn_data();
    void elapsedColumn();
    void markers_data();
    void markers();
    void blankAndClosingDropLines();
    void longLineIsCut();
    void partsAsOneLine_data();
    void partsAsOneLine();
    void heldLinesMoveWhenSettingsLoad();
    void batchAtConfiguredSize();
    void incidentWrittenAtOnce();
    void bannerOncePerRunAndDay();
    void purgeKeeps45Days();
    void rebootWarnings_data();
    void rebootWarnings();
    void incidentListCap();
    void failedWriteKeepsLines();
    void backgroundWrites();
    void linesOnTheirWayDoNotCount();
    void markerAfterABatchOnItsWay_data();
    void markerAfterABatchOnItsWay();
    void waitingLinesAreBounded();
    void dailyCeiling_data();
    void dailyCeiling();
    void uptimeText_data();
    void uptimeText();
};

// Gaps are milliseconds before each line. A gap of 20 ms or less shows blank and is carried
// forward: 10 then 15 gives 25, shown on the third line. Values fill four columns right-aligned.
void TestDailyTraceLog::elapsedColumn_data() {
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("short gaps add up")
        << QList<int>{0, 10, 15} << QStringList{"    :", "    :", "  25:"};
    QTest::newRow("20 ms is short")
        << QList<int>{0, 20, 1} << QStringList{"    :", "    :", "  21:"};
    QTest::newRow("widths") << QList<int>{0, 35, 1234, 9999}
                            << QStringList{"    :", "  35:", "1234:", "9999:"};
    // A gap of 10000 ms or more shows "xxxx", and the count starts again, so the next 5 ms gap
    // shows blank.
    QTest::newRow("long gap") << QList<int>{0, 10000, 5} << QStringList{"    :", "xxxx:", "    :"};
}

void TestDailyTraceLog::elapsedColumn() {
    QFETCH(QList<int>, gaps);
    QFETCH(QStringList, columns);
    TraceLogFixture f;
    for (int gap : gaps) {
        f.p.clock.advance(gap);
        f.log.line(QStringLiteral("m"));
    }
    QCOMPARE(f.listeLogTemp.count(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        // The row is "*", the time, a space and three colon-ended fields, so the elapsed field
        // sits at index 18 and the message starts at 23.
        QCOMPARE(f.listeLogTemp.at(i).mid(18, 5), columns.at(i));
    }
}

// The two numbers fill the marker fields of the row; the clock starts at 9:05:03:042, shown with
// no leading zero on the hour.
void TestDailyTraceLog::markers_data() {
    QTest::addColumn<int>("m1");
    QTest::addColumn<int>("m2");
    QTest::addColumn<QString>("line");
    // -1 leaves each field a single space; -2 puts "Debug" in place of both.
    QTest::newRow("normal") << -1 << -1 << "*9:05:03:042 : : :    :Some message";
    QTest::newRow("debug") << -2 << -2 << "*9:05:03:042 :Debug:    :Some message";
    QTest::newRow("digits") << 12 << 7 << "*9:05:03:042 :12:7:    :Some message";
    // 11 is written as "B", while 12 and 7 are written as digits.
    QTest::newRow("letter") << 0 << 11 << "*9:05:03:042 :0:B:    :Some message";
}

void TestDailyTraceLog::markers() {
    QFETCH(int, m1);
    QFETCH(int, m2);
    QFETCH(QString, line);
    TraceLogFixture f;
    f.log.TraceLog(qint16(m1), qint16(m2), QStringLiteral("Some message"));
    QCOMPARE(f.listeLogTemp.rows(), QStringList{line});
}

void TestDailyTraceLog::blankAndClosingDropLines() {
    TraceLogFixture f;
    // A message made only of spaces is dropped, even when flagged as an incident.
    f.log.TraceLog(-1, -1, QStringLiteral("   "), true);
    QVERIFY(f.listeLogTemp.isEmpty());
    QVERIFY(f.listeIncidents.isEmpty());
    // Leading spaces and colons are not trimmed when the text has more than that.
    f.log.line(QStringLiteral("  :: kept as is"));
    QCOMPARE(f.listeLogTemp.at(0).mid(23), QStringLiteral("  :: kept as is"));
    // Once the closing flag is up, new lines are not logged.
    f.p.state.PbBFermetureApplication = true;
    f.log.line(QStringLiteral("after close"));
    QCOMPARE(f.listeLogTemp.count(), 1);
}

void TestDailyTraceLog::longLineIsCut() {
    TraceLogFixture f;
    // 2000 characters fit whole; 5000 keep the first 2000 plus a note of the 3000 cut.
    f.log.line(QString(2000, u'a'));
    f.log.line(QString(5000, u'b'));
    QVERIFY(f.listeLogTemp.at(0).endsWith(QString(2000, u'a')));
    QVERIFY(f.listeLogTemp.at(1).endsWith(QString(2000, u'b') +
                                          QStringLiteral(" ... (3000 characters cut)")));
}

// A line made of parts is the line of the joined text: the same row, the control
// characters written out, the same cut, the same incident.
void TestDailyTraceLog::partsAsOneLine_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("incident");
    QTest::newRow("plain") << QStringLiteral("UDP: Data arrival: ") << QStringLiteral("<SD4:a>")
                           << false;
    QTest::newRow("a line end inside")
        << QStringLiteral("Result: ") << QStringLiteral("OK\r\nlogout") << false;
    QTest::newRow("blank parts") << QStringLiteral("  ") << QStringLiteral(" ") << false;
    QTest::newRow("empty parts") << QString() << QString() << false;
    // 1500 + 1 + 600 = 2101 characters, so only the joined text goes over the 2000 limit, and the
    // cut must fall on it.
    QTest::newRow("too long together") << QString(1500, u'a') << QString(600, u'b') << false;
    QTest::newRow("incident") << QStringLiteral("::Err: ") << QStringLiteral("unit down") << true;
}

void TestDailyTraceLog::partsAsOneLine() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, incident);
    TraceLogFixture parts;
    TraceLogFixture joined;
    // The parts are given with the "|" separator as a part of its own.
    parts.log.lineOf({first, u"|", second}, incident);
    joined.log.line(first + QLatin1Char('|') + second, incident);
    QCOMPARE(parts.listeLogTemp.rows(), joined.listeLogTemp.rows());
    QCOMPARE(parts.listeIncidents.rows(), joined.listeIncidents.rows());
    QCOMPARE(parts.listeIncidents.isEmpty(), !incident);
}

void TestDailyTraceLog::heldLinesMoveWhenSettingsLoad() {
    TraceLogFixture f;
    f.log.line(QStringLiteral("early 1"));
    f.log.line(QStringLiteral("early 2"));
    // Before settings load, nothing reaches the day's file.
    QVERIFY(!QFile::exists(f.fileNative(QStringLiteral("20240131"))));
    f.p.state.PbBFrmSetupChargee = true;
    // The first line after the flag carries the two held lines into listeLog ahead of itself.
    f.log.line(QStringLiteral("loaded"));
    QVERIFY(f.listeLogTemp.isEmpty());
    QCOMPARE(f.listeLog.count(), 3);
    // The batch's first line carries "*" and later lines don't.
    QVERIFY(f.listeLog.at(0).startsWith(QLatin1Char('*')));
    QVERIFY(!f.listeLog.at(2).startsWith(QLatin1Char('*')));
    QVERIFY(f.listeLog.at(2).endsWith(QStringLiteral(":loaded")));
}

void TestDailyTraceLog::batchAtConfiguredSize() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    // 199 lines stay below the batch size of 200, so nothing is written yet.
    for (int i = 1; i < 200; ++i) {
        f.log.line(QStringLiteral("line ") + QString::number(i));
    }
    QVERIFY(!QFile::exists(f.fileNative(QStringLiteral("20240131"))));
    // The 200th line fills the batch and writes it.
    f.log.line(QStringLiteral("line 200 é"));
    QVERIFY(f.listeLog.isEmpty());
    const QStringList lines = f.fileLines(QStringLiteral("20240131"));
    // 9 banner lines plus the 200 lines of the batch.
    QCOMPARE(lines.size(), 9 + 200);
    QVERIFY(lines.at(9).startsWith(QLatin1Char('*')));
    QVERIFY(lines.last().endsWith(QStringLiteral("line 200 \u00e9"))); // Windows-1252 on disk
    // A text that is not a number writes every line.
    f.texteLogNbMaxlignes.setText(QStringLiteral("abc"));
    f.log.line(QStringLiteral("alone"));
    QVERIFY(f.listeLog.isEmpty());
    // Only the new line is added: 9 + 201.
    QCOMPARE(f.fileLines(QStringLiteral("20240131")).size(), 9 + 201);
}

void TestDailyTraceLog::incidentWrittenAtOnce() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    f.log.line(QStringLiteral("before"));
    // 35 ms later the time reads 077 and the elapsed field 35.
    f.p.clock.advance(35);
    // The incident writes the queued "before" line along with itself.
    f.log.line(QStringLiteral("::Lost"), true);
    QVERIFY(f.listeLog.isEmpty());
    QCOMPARE(f.fileLines(QStringLiteral("20240131")).size(), 9 + 2);
    // The incident row has a day/month prefix, no "*" and drops the leading "::" the file keeps.
    QCOMPARE(f.listeIncidents.rows(),
             QStringList{QStringLiteral("31/01 09:05:03:077 : : :  35:Lost")});
    QCOMPARE(f.checkIncidents.value(), 1);
    // An incident number of 0 or more is an incident too; write not allowed keeps it buffered.
    f.log.TraceLog(-1, -1, QStringLiteral("numbered"), false, 0, false);
    QCOMPARE(f.listeIncidents.count(), 2);
    QCOMPARE(f.listeLog.count(), 1);
}

void TestDailyTraceLog::bannerOncePerRunAndDay() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    // 2 D 3 H 4 Min 5 Sec of uptime, the text the banner must show.
    f.p.clock.setUptime((2LL * 24 * 3600 + 3 * 3600 + 4 * 60 + 5) * 1000);
    // A file of the day already exists: the first write of the run still has its banner.
    QDir().mkpath(f.logFolderNative());
    QFile old(f.fileNative(QStringLiteral("20240131")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier run\r\n");
    old.close();

    // Both are incidents; only the first write of the run adds the banner.
    f.log.line(QStringLiteral("first"), true);
    f.log.line(QStringLiteral("second"), true);
    QStringList lines = f.fileLines(QStringLiteral("20240131"));
    QCOMPARE(lines.size(), 1 + 9 + 2);
    // Separator: the same 20-character prefix as the other banner lines, then 43 "=".
    QCOMPARE(lines.at(1), QStringLiteral("==:==:==:====:=:=:=:") + QString(43, QLatin1Char('=')));
    QCOMPARE(lines.at(2),
             QStringLiteral("==:==:==:====:=:=:=:System started since 2 D 3 H 4 Min 5 Sec"));
    QCOMPARE(lines.at(3), QStringLiteral("==:==:==:====:=:=:=:App.Version: 2024.0131.0905"));
    QCOMPARE(
        lines.at(4),
        QStringLiteral("==:==:==:====:=:=:=:App.ExeName: C:\\Mirevox\\Ondelia\\KZ3_Trelvo.exe"));
    QCOMPARE(lines.at(5), QStringLiteral("==:==:==:====:=:=:=:App.ProductName: Trelvo"));
    QCOMPARE(lines.at(6), QStringLiteral("==:==:==:====:=:=:=:Computer.Name: STUDIO1"));
    QCOMPARE(lines.at(7), QStringLiteral("==:==:==:====:=:=:=:ActiveTheme: WinXP"));
    QCOMPARE(lines.at(8),
             QStringLiteral(
                 "==:==:==:====:=:=:=:Operating System: Debian GNU/Linux 12, 64-bit  (build 6.1)"));
    QCOMPARE(lines.at(9), lines.at(1));

    // Across midnight: a new file, with its banner; the theme flag 0 reads classic.
    f.facts.theme = QStringLiteral("0");
    // One second past midnight, so the next write goes to the next day's file.
    f.p.clock.setLocal(QDateTime(QDate(2024, 2, 1), QTime(0, 0, 1)));
    f.log.line(QStringLiteral("next day"), true);
    const QStringList next = f.fileLines(QStringLiteral("20240201"));
    QCOMPARE(next.size(), 9 + 1);
    QCOMPARE(next.at(6), QStringLiteral("==:==:==:====:=:=:=:ActiveTheme: WinClassic"));
    // The earlier file keeps its 1 + 9 + 2 lines.
    QCOMPARE(f.fileLines(QStringLiteral("20240131")).size(), 12);
}

void TestDailyTraceLog::purgeKeeps45Days() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    QDir().mkpath(f.logFolderNative());
    // Only names that are a date followed by .Log or .log can be purged. The file 45 days old is
    // kept, and the one 46 days old is deleted even with its lowercase extension.
    const QStringList names{"20240101.Log", "20231116.Log", "notes.Log",
                            "20231216.log", "20231217.Log", "20231116.txt"};
    for (const QString& name : names) {
        QFile file(f.logFolderNative() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList deleted;
    QStringList callers;
    // The deleter receives the program's Windows-style path; the fixture maps it to the real
    // folder before removing.
    f.log.setFileDeleter([&](const QString& path, const QString& caller) {
        deleted << path;
        callers << caller;
        return QFile::remove(f.paths.toNative(path));
    });
    f.log.line(QStringLiteral("x"), true);
    deleted.sort();
    QCOMPARE(deleted, (QStringList{"C:\\AudioLog\\Histo_KZ3_Trelvo\\20231116.Log",
                                   "C:\\AudioLog\\Histo_KZ3_Trelvo\\20231216.log"}));
    // The caller label names the write that ran the purge.
    QCOMPARE(callers.value(0), QStringLiteral("Lib_Public:TraceLogForce"));
    // Once a day only.
    QFile again(f.logFolderNative() + QStringLiteral("/20230101.Log"));
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.close();
    f.log.line(QStringLiteral("y"), true);
    QCOMPARE(deleted.size(), 2);
}

void TestDailyTraceLog::rebootWarnings_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("warnings");
    // Warnings are summed over two days' writes: none at 45 days of uptime, one at 46, two at 49.
    QTest::newRow("45 days") << 45 << 0;
    QTest::newRow("46 days") << 46 << 1;
    QTest::newRow("49 days") << 49 << 2;
}

void TestDailyTraceLog::rebootWarnings() {
    QFETCH(int, days);
    QFETCH(int, warnings);
    TraceLogFixture f;
    // Set before the uptime so the tick count is read as available.
    f.p.uptime.setTickCount64Disponible(true);
    f.p.clock.setUptime(quint64(days) * 24 * 3600 * 1000 + 5000);
    f.p.state.PbBFrmSetupChargee = true;
    f.log.line(QStringLiteral("first"), true);
    // A second write on a new day, which gets its own banner.
    f.p.clock.setLocal(QDateTime(QDate(2024, 2, 1), QTime(0, 0, 1)));
    f.log.line(QStringLiteral("next day"), true);

    QStringList found;
    for (const QString& file : {QStringLiteral("20240131"), QStringLiteral("20240201")}) {
        for (const QString& line : f.fileLines(file)) {
            if (line.contains(QStringLiteral("Reboot needed"))) {
                found << line;
            }
        }
    }
    QCOMPARE(found.size(), warnings); // in the file, once in the run
    int incidentRows = 0;
    for (const QString& row : f.listeIncidents.rows()) {
        incidentRows += row.contains(QStringLiteral("Reboot needed")) ? 1 : 0;
    }
    // Each warning written to a file also gives an incident row.
    QCOMPARE(incidentRows, warnings);
    QVERIFY(f.listeLog.isEmpty());
}

void TestDailyTraceLog::incidentListCap() {
    TraceLogFixture f;
    // With 1001 rows already there, adding an incident leaves the new row alone in the list.
    for (int i = 0; i < 1001; ++i) {
        f.listeIncidents.addItem(QStringLiteral("old"));
    }
    f.log.line(QStringLiteral("new one"), true);
    QCOMPARE(f.listeIncidents.count(), 1);
    QVERIFY(f.listeIncidents.at(0).endsWith(QStringLiteral("new one")));
}

void TestDailyTraceLog::failedWriteKeepsLines() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    // The log folder's place is taken by a file: nothing can be written there.
    QDir().mkpath(f.root.path() + QStringLiteral("/c/AudioLog"));
    QFile blocker(f.logFolderNative());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The write fails, so the line stays queued.
    f.log.line(QStringLiteral("kept 1"), true);
    QVERIFY(f.listeLog.count() >= 1);
    // The failure is reported as an incident naming the write that failed.
    QVERIFY(
        f.listeIncidents.rows().join('\n').contains(QStringLiteral("Lib_Public:TraceLogForce")));

    QVERIFY(QFile::remove(f.logFolderNative()));
    // Past the retry delay, so the next incident tries the file again.
    f.p.clock.advance(DailyTraceLog::RetryDelayMs + 1);
    f.log.line(QStringLiteral("kept 2"), true);
    QVERIFY(f.listeLog.isEmpty());
    const QString all = f.fileLines(QStringLiteral("20240131")).join('\n');
    QVERIFY(all.contains(QStringLiteral("System started since")));
    // The retry writes the older line first, after the banner, and after the day's first line.
    QVERIFY(all.indexOf(QStringLiteral(":kept 1")) < all.indexOf(QStringLiteral(":kept 2")));
    QVERIFY(all.indexOf(QStringLiteral(":kept 1")) > 0);
}

// On the helper thread: every line reaches the file once and in order, lines logged
// while a batch is on its way go with the next one, and a failure comes back as
// before, with the lines kept.
void TestDailyTraceLog::backgroundWrites() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    // Batches of 7: 5000 = 714 × 7 + 2, so two lines are left for the forced write below.
    f.texteLogNbMaxlignes.setText(QStringLiteral("7"));
    f.log.writeInBackground();
    for (int i = 0; i < 5000; ++i) {
        f.log.line(QStringLiteral("line ") + QString::number(i));
        if (i % 500 == 0) {
            QCoreApplication::processEvents(); // outcomes arrive from the event loop
        }
    }
    // Writes whatever is still queued, on the calling thread.
    f.log.TraceLogForceNow(f.listeLog);
    QVERIFY(f.listeLog.isEmpty());
    const QStringList lines = f.fileLines(QStringLiteral("20240131"));
    QCOMPARE(lines.size(), 9 + 5000);
    for (int i = 0; i < 5000; ++i) {
        QVERIFY2(lines.at(9 + i).endsWith(QStringLiteral(":line ") + QString::number(i)),
                 qPrintable(lines.at(9 + i)));
    }

    // File and folder are replaced by a blocking file, so the background write fails.
    QVERIFY(QFile::remove(f.fileNative(QStringLiteral("20240131"))));
    QVERIFY(QDir(f.logFolderNative()).removeRecursively());
    QFile blocker(f.logFolderNative());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.log.line(QStringLiteral("kept"), true);
    // The failure's outcome is applied here, and the line is put back in listeLog.
    f.log.waitForWrites();
    QVERIFY(f.listeLog.rows().join('\n').contains(QStringLiteral(":kept")));
    QVERIFY(
        f.listeIncidents.rows().join('\n').contains(QStringLiteral("Lib_Public:TraceLogForce")));
}

// The lines of a batch on its way stay in the list until written; the next batch
// waits for as many new lines as the setting says, not for the first line logged
// meanwhile.
void TestDailyTraceLog::linesOnTheirWayDoNotCount() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    f.texteLogNbMaxlignes.setText(QStringLiteral("5"));
    f.log.writeInBackground();
    for (int i = 0; i < 5; ++i) {
        f.log.line(QStringLiteral("first ") + QString::number(i)); // the fifth hands a batch over
    }
    for (int i = 0; i < 3; ++i) {
        f.log.line(QStringLiteral("then ") + QString::number(i)); // while it is on its way
    }
    f.log.waitForWrites();
    f.log.waitForWrites();
    // The three lines logged during the write are still queued, and the file holds only the first
    // five.
    QCOMPARE(f.listeLog.count(), 3);
    QCOMPARE(f.fileLines(QStringLiteral("20240131")).size(), 9 + 5);
    // Two more make five new lines, a full batch.
    f.log.line(QStringLiteral("then 3"));
    f.log.line(QStringLiteral("then 4"));
    f.log.TraceLogForceNow(f.listeLog);
    // 5 + 5 lines after the banner.
    QCOMPARE(f.fileLines(QStringLiteral("20240131")).size(), 9 + 10);
}

void TestDailyTraceLog::markerAfterABatchOnItsWay_data() {
    QTest::addColumn<bool>("firstFails");
    QTest::newRow("written") << false;
    QTest::newRow("first batch fails") << true;
}

// The first line logged while a batch is on its way starts the next batch, with its
// "*"; when that batch fails it goes with the next one, which has only one "*".
void TestDailyTraceLog::markerAfterABatchOnItsWay() {
    QFETCH(bool, firstFails);
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    f.texteLogNbMaxlignes.setText(QStringLiteral("5"));
    QDir().mkpath(f.root.path() + QStringLiteral("/c/AudioLog"));
    QFile blocker(f.logFolderNative());
    // Only the failing row blocks the folder.
    if (firstFails) {
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    f.log.writeInBackground();
    for (int i = 0; i < 5; ++i) {
        f.log.line(QStringLiteral("first ") + QString::number(i)); // the fifth hands a batch over
    }
    f.log.line(QStringLiteral("then 0")); // the batch is on its way until its outcome is in
    f.log.line(QStringLiteral("then 1"));
    f.log.waitForWrites();
    if (firstFails) {
        // Unblocks the folder and lets the retry delay pass so the forced write succeeds.
        QVERIFY(QFile::remove(f.logFolderNative()));
        f.p.clock.advance(DailyTraceLog::RetryDelayMs + 1);
    }
    f.log.TraceLogForceNow(f.listeLog);
    QStringList marked;
    for (const QString& line : f.fileLines(QStringLiteral("20240131"))) {
        if (line.startsWith(QLatin1Char('*'))) {
            // The message is the text after the row's last colon.
            marked << line.mid(line.lastIndexOf(QLatin1Char(':')) + 1);
        }
    }
    const QStringList expected =
        firstFails ? QStringList{QStringLiteral("first 0")}
                   : QStringList{QStringLiteral("first 0"), QStringLiteral("then 0")};
    QCOMPARE(marked, expected);
}

void TestDailyTraceLog::waitingLinesAreBounded() {
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    QDir().mkpath(f.root.path() + QStringLiteral("/c/AudioLog"));
    QFile blocker(f.logFolderNative());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.texteLogNbMaxlignes.setText(QStringLiteral("1"));
    // 10 lines past the bound, with every write failing.
    for (int i = 0; i < DailyTraceLog::MaxWaitingLines + 10; ++i) {
        f.log.line(QStringLiteral("line ") + QString::number(i));
        if (i % 5000 == 0) {
            f.p.clock.advance(DailyTraceLog::RetryDelayMs + 1); // let a retry fail now and then
        }
    }
    // The queue never grows past the bound; a note in it says lines were dropped.
    QVERIFY(f.listeLog.count() <= DailyTraceLog::MaxWaitingLines);
    QVERIFY(f.listeLog.rows().join('\n').contains(
        QStringLiteral("lines dropped: the log file could not be written")));
}

void TestDailyTraceLog::dailyCeiling_data() {
    QTest::addColumn<QByteArray>("earlier"); // today's file as an earlier run left it
    QTest::addColumn<int>("kept");
    // Each "line nn" takes 32 bytes with its prefix and CR LF; the ceiling is 320.
    QTest::newRow("a fresh day") << QByteArray() << 10;
    // 94 + 2 = 96 bytes already used, which leaves 224 bytes or 7 lines of 32.
    QTest::newRow("an earlier run's lines count") << QByteArray(94, 'e') + "\r\n" << 7;
}

// Past the day's ceiling lines are dropped, save incidents; one line says so when it
// starts, one at the day's change how many; the next day starts afresh.
void TestDailyTraceLog::dailyCeiling() {
    QFETCH(QByteArray, earlier);
    QFETCH(int, kept);
    TraceLogFixture f;
    f.p.state.PbBFrmSetupChargee = true;
    // The fresh row keeps exactly 10 lines of 32 bytes, so the banner does not count toward the
    // 320.
    f.log.setDailyCeiling(320);
    if (!earlier.isEmpty()) {
        QDir().mkpath(f.logFolderNative());
        QFile file(f.fileNative(QStringLiteral("20240131")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    for (int i = 0; i < 30; ++i) {
        // Two-digit numbers keep every line the same length.
        f.log.line(QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0')));
        f.p.clock.advance(1);
    }
    f.log.line(QStringLiteral("::Lost"), true); // written at once, with the rest
    const QStringList day = f.fileLines(QStringLiteral("20240131"));
    QCOMPARE(day.filter(QStringLiteral(":line ")).size(), kept);
    QVERIFY(day.last().endsWith(QStringLiteral(":::Lost")));
    QCOMPARE(day.filter(QStringLiteral("Warning: TraceLog: today's lines reached the ceiling of "
                                       "320 bytes a day"))
                 .size(),
             1);
    // 20 lines dropped on a fresh day, 23 after an earlier run's lines.
    QCOMPARE(f.p.state.relayCounters.traceLinesDropped, quint64(30 - kept));

    f.p.clock.setLocal(QDateTime(QDate(2024, 2, 1), QTime(0, 0, 1)));
    f.log.line(QStringLiteral("next day"));
    f.log.TraceLogForce(f.listeLog);
    // Skips the banner; the first line then is the count of lines dropped the day before.
    const QStringList next = f.fileLines(QStringLiteral("20240201")).mid(9);
    QCOMPARE(next.size(), 2);
    QVERIFY2(next.at(0).endsWith(QStringLiteral(":Warning: TraceLog: %1 lines dropped on "
                                                "31/01/2024 past the ceiling of 320 bytes a day")
                                     .arg(30 - kept)),
             qPrintable(next.at(0)));
    QVERIFY(next.at(1).endsWith(QStringLiteral(":next day")));
}

void TestDailyTraceLog::uptimeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("under an hour") << qint64(245000) << "4 Min 5 Sec";
    QTest::newRow("hours") << qint64((3 * 3600 + 4 * 60 + 5) * 1000LL) << "3 H 4 Min 5 Sec";
    QTest::newRow("days") << qint64((2 * 86400 + 3 * 3600 + 4 * 60 + 5) * 1000LL)
                          << "2 D 3 H 4 Min 5 Sec";
    // 2.5 s rounds to 2, half to even.
    QTest::newRow("half second to even") << qint64(2500) << "0 Min 2 Sec";
    // Minutes and seconds always show, even at zero.
    QTest::newRow("zero") << qint64(0) << "0 Min 0 Sec";
}

void TestDailyTraceLog::uptimeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(DailyTraceLog::uptimeText(ms), text);
}

QTEST_GUILESS_MAIN(TestDailyTraceLog)
#include "tst_dailytracelog.moc"
