/*
 * Feeds listener 0 of the relay with datagrams through a fake socket, moves a fake clock and fires
 * the 30 s timer, following each data row's steps in order, so every row is one timeline.
 * Afterwards it checks the refusal lines logged, the per-cause and total refusal counters, and how
 * many messages were queued for the player. Before any step, the listener is given a source
 * address and port and is ticked active, which makes the fixture's socket for listener 0 the one
 * the steps write to.
 */
#include "ProgramFixture.h"

#include <QtTest>

// Datagrams refused for what they hold: counted per listener and cause, the first of
// a spell written in full, the rest told in one count line a minute at most.
class TestUdpRefusals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spellsAndCounts_data();
    void spellsAndCounts();
};

void TestUdpRefusals::spellsAndCounts_data() {
    // Steps: "c" a control character, "l" too long, "ok" a message, "+ms" the clock
    // moves on, "tick" the 30 s tick.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines"); // what each refusal line holds, in order
    // Expected text of a control-character spell's first refusal. The test only checks that a
    // logged line contains it, so a prefix such as a time may come before it.
    const QString control = QStringLiteral("datagram refused (a control character in <SD4:): "
                                           "<SD4:rds.ps=A<0x1B>>");
    const QString tooLong = QStringLiteral("a datagram longer than 1024 bytes is refused: xxx");
    // Six control characters arrive. The first is written in full and the other five are counted,
    // starting with the one 2 s later. That is why the count line starts 2 s after the first
    // refusal (09:05:05, where rows with no wait show 09:05:03). The accepted message in between
    // neither ends the spell nor is counted.
    QTest::newRow("the first in full, the rest counted a minute after")
        << QStringList{"c", "+2000", "c", "ok", "c", "+57000", "c", "+999", "c", "+1", "c"}
        << QStringList{control, "Warning: UDP: 5 more datagrams refused on listener 0 since "
                                "09:05:05: control character 5"};
    QTest::newRow("causes spell apart, told together at the tick")
        << QStringList{"c", "l", "c", "l", "l", "+30000", "tick", "+30000", "tick", "tick"}
        << QStringList{control, tooLong,
                       "Warning: UDP: 3 more datagrams refused on listener 0 since 09:05:03: "
                       "control character 1, too long 2"};
    // The 60000 ms wait after the third refusal is a quiet minute, so the count of two is logged
    // before the fourth refusal. The fourth starts a new spell and is written in full; the fifth
    // is counted but never told in this row.
    QTest::newRow("a quiet minute ends the spell, its count told first")
        << QStringList{"c", "c", "+59999", "c", "+60000", "c", "ok", "c"}
        << QStringList{control,
                       "Warning: UDP: 2 more datagrams refused on listener 0 since 09:05:03: "
                       "control character 2",
                       control};
    QTest::newRow("one left untold, told alone")
        << QStringList{"l", "l", "+60000", "tick"}
        << QStringList{tooLong, "Warning: UDP: 1 more datagram refused on listener 0 since "
                                "09:05:03: too long 1"};
}

void TestUdpRefusals::spellsAndCounts() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    ProgramFixture f;
    Program& p = f.program;
    p.frmSetup.TexteUDPIPSource[0].setText(QStringLiteral("10.0.0.5"));
    p.frmSetup.TexteUDPPortSource[0].setText(QStringLiteral("5000"));
    p.frmSetup.CheckUDPInActif[0].setValue(1);
    auto& socket = static_cast<FakeUdpSocket&>(*p.reception.SocketWrenchUDPIn[0]);
    // Expected counter per cause, indexed like the listener's refusedFor array and compared with
    // it whole at the end.
    std::array<quint64, RelayCounters::Listener::Refusals> refused{};
    int taken = 0;
    for (const QString& step : steps) {
        if (step == QLatin1String("c")) {
            socket.arrive("<SD4:rds.ps=A\x1b>");
            ++refused[RelayCounters::Listener::ControlCharacter];
        } else if (step == QLatin1String("l")) {
            // 1025 bytes, one more than the 1024-byte limit named in the refusal line.
            socket.arrive(QByteArray(1025, 'x'));
            ++refused[RelayCounters::Listener::TooLong];
        } else if (step == QLatin1String("ok")) {
            socket.arrive("<SD4:rds.ps=B>");
            ++taken;
        } else if (step == QLatin1String("tick")) {
            p.reception.Timer30s_Timer();
        } else {
            f.clock.advance(step.toLongLong());
        }
    }
    // Temporary log rows come before the setup log's, and only rows holding "refused" are kept, so
    // accepted traffic has no effect on the count of lines.
    const QStringList logged =
        (p.frmMainBis.ListeLogTemp.rows() + p.frmSetup.ListeLog.rows()).filter(u"refused");
    QCOMPARE(logged.size(), lines.size());
    for (qsizetype k = 0; k < lines.size(); ++k) {
        // On a mismatch every refusal line logged is printed, which shows the whole sequence
        // rather than only the line that differs.
        QVERIFY2(logged.at(k).contains(lines.at(k)), qPrintable(logged.join(u'\n')));
    }
    const RelayCounters::Listener& counts = p.state.relayCounters.listeners[0];
    QCOMPARE(counts.refusedFor, refused);
    QCOMPARE(counts.refused, refused[1] + refused[2]);
    QCOMPARE(p.playerQueues.ListeDataArrival[0].count(), taken);
}

QTEST_GUILESS_MAIN(TestUdpRefusals)
#include "tst_udprefusals.moc"
