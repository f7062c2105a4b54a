// A unit that comes back from an outage with its start-up values is given again
// what the player last set on it, on real sockets: the values read back from the
// unit itself, a value held during the outage sent once, an action (a reboot)
// written once and never again, and nothing replayed when the station switched it
// off or the operator logged the unit out and in.
#include "RelayFaultFixture.h"
#include "SimulatorProcess.h"
#include "UnitTerminal.h"

#include <QtTest>

namespace {

// Asks the unit on a session of its own, as an engineer at a terminal would: the
// answer to each query ("rds.ps?" gives "rds.ps=...").
QStringList askUnit(quint16 port, const QList<QByteArray>& queries) {
    UnitTerminal terminal(port);
    if (!terminal.open()) {
        return {};
    }
    QStringList answers;
    for (const QByteArray& query : queries) {
        const QByteArray key = query.left(query.size() - 1);
        if (!terminal.write(query, "\n")) {
            return answers;
        }
        for (const QByteArray& line : terminal.text().split('\n')) {
            const qsizetype at = line.indexOf(key + '=');
            if (at >= 0) {
                answers << QString::fromLatin1(line.mid(at).trimmed());
            }
        }
    }
    return answers;
}

// The player's messages for unit 1 (listener 0), each taken or refused by the unit
// before the next test step.
void setOnAir(FaultFixture& f, SimulatorProcess& unit, const QList<QByteArray>& commands) {
    for (const QByteArray& command : commands) {
        f.send("<SD4:" + command + ">");
    }
    QTRY_VERIFY_WITH_TIMEOUT(unit.received().endsWith(commands.last()), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.program.state.PbBSound4LoggedIn[0], 5000);
    QTest::qWait(200); // the last answer
}

// The unit is lost and the 30 s reconnection, made due at once, logs it in again.
void backAfterTheReconnection(FaultFixture& f) {
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
    for (int i = 0; i < 4 && !f.program.state.PbBSound4LoggedIn[0]; ++i) {
        f.reconnectionTick();
        QTest::qWait(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.program.state.PbBSound4LoggedIn[0], 5000);
}

} // namespace

class TestOnAirState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restoredAfterAPowerCycleWhileIdle();
    void backSoonAfterAReboot();
    void heldValueIsSentOnceInItsPlace();
    void unitDroppingEveryFewLinesMovesOn();
    void nothingReplayed_data();
    void nothingReplayed();
    void actionWrittenOnceStateEachSession();
};

// Power-cycled while idle, and still rebooting at the first reconnection: the unit
// is back with its start-up values, is tried again, and once logged in holds the
// last name, text and preset (a listed state key) it took. The list edit and the
// value it refused are not written again.
void TestOnAirState::restoredAfterAPowerCycleWhileIdle() {
    SimulatorProcess unit0;
    FaultFixture f;
    f.program.frmSetup.TexteSound4RejouerCles.setText(QStringLiteral("preset.current"));
    f.unitOn(0, unit0.port());
    QVERIFY(f.program.state.PbBSound4LoggedIn[0]);
    setOnAir(f, unit0,
             {"rds.ps=MORNING", "rds.rt=The breakfast show", "preset.current=3", "rds.af+=99.1",
              "rds.pty=99"});
    QCOMPARE(f.program.dataArrival.remembered(0), std::size_t(3));

    QVERIFY(unit0.control("power-cycle 3000")); // reset, then rebooting for 3 s
    const qsizetype mark = unit0.received().size();
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
    // The reconnection comes while it is still rebooting: refused.
    for (int i = 0; i < 3 && !f.traceText().contains(QStringLiteral("Err: 10061")); ++i) {
        f.reconnectionTick();
    }
    QVERIFY(f.traceText().contains(QStringLiteral("Err: 10061")));
    QVERIFY(unit0.said("ok: power-cycle") && !unit0.said("accepting connections"));
    QTRY_VERIFY_WITH_TIMEOUT(unit0.said("accepting connections"), 10000);
    QCOMPARE(askUnit(unit0.port(), {"rds.ps?"}), QStringList{"rds.ps=RADIO"});
    backAfterTheReconnection(f); // tried again at the cadence
    const QStringList expected{"rds.ps=MORNING", "rds.rt=The breakfast show", "preset.current=3",
                               "rds.af=87.6,101.2", "rds.pty=10"};
    QTRY_COMPARE_WITH_TIMEOUT(
        askUnit(unit0.port(), {"rds.ps?", "rds.rt?", "preset.current?", "rds.af?", "rds.pty?"}),
        expected, 5000);
    const QList<QByteArray> replayed = unit0.received().mid(mark);
    QCOMPARE(linesStarting(replayed, "rds.af+="), QList<QByteArray>{});
    QCOMPARE(linesStarting(replayed, "rds.pty="), QList<QByteArray>{});
    const QString log = f.traceText();
    QCOMPARE(log.count(QStringLiteral("TELNET: Sound4 #0: state restored: 3 values")), 1);
    QVERIFY(log.indexOf(QStringLiteral("state restored")) <
            log.lastIndexOf(QStringLiteral("TELNET: Player Send: rds.ps=MORNING")));
}

// A reboot of 5 s while idle, no 30 s tick: the unit is tried every 2 s, is back on
// air with its name, and its refusals during the reboot are one logged failure and
// one line that counts the others.
void TestOnAirState::backSoonAfterAReboot() {
    SimulatorProcess unit0;
    FaultFixture f;
    f.unitOn(0, unit0.port());
    setOnAir(f, unit0, {"rds.ps=MORNING"});
    f.clock.advance(40000); // on air for a while: its next login may go at once
    QVERIFY(unit0.control("power-cycle 5000"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
    QTRY_VERIFY_WITH_TIMEOUT(unit0.said("accepting connections"), 10000);
    // The 30 s reconnection is never made due here: only the quick attempts can
    // bring it back.
    QTRY_COMPARE_WITH_TIMEOUT(askUnit(unit0.port(), {"rds.ps?"}), QStringList{"rds.ps=MORNING"},
                              15000);
    const QString log = f.traceText();
    // The first refusal as it came, and the last one in the line that counts them.
    QCOMPARE(log.count(QStringLiteral("Sound4 N° 1: Err: 10061")), 2);
    QVERIFY2(log.contains(QRegularExpression(
                 QStringLiteral("TELNET: Sound4 #0: [1-9] connection attempts failed in [0-9]+ s, "
                                "the last: Sound4 N° 1: Err: 10061"))),
             qPrintable(log.right(2000)));
}

// A preset held while the unit was down is newer than the remembered one: it is
// written once, in its place after the remembered name.
void TestOnAirState::heldValueIsSentOnceInItsPlace() {
    SimulatorProcess unit0;
    FaultFixture f;
    f.program.frmSetup.TexteSound4RejouerCles.setText(QStringLiteral("preset.current"));
    f.unitOn(0, unit0.port());
    setOnAir(f, unit0, {"preset.current=2", "rds.ps=MORNING"});
    QVERIFY(unit0.control("power-cycle 1500")); // reset, then refusing for 1.5 s
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
    const qsizetype mark = unit0.received().size();
    f.send("<SD4:preset.current=5>");
    QTRY_COMPARE_WITH_TIMEOUT(f.program.dataArrival.hold(0).size(), qsizetype(1), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(unit0.said("accepting connections"), 5000);
    backAfterTheReconnection(f);
    QTRY_COMPARE_WITH_TIMEOUT(askUnit(unit0.port(), {"preset.current?", "rds.ps?"}),
                              (QStringList{"preset.current=5", "rds.ps=MORNING"}), 5000);
    const QList<QByteArray> after = unit0.received().mid(mark);
    QCOMPARE(linesStarting(after, "preset.current="), QList<QByteArray>{"preset.current=5"});
    QVERIFY(after.indexOf("rds.ps=MORNING") < after.indexOf("preset.current=5"));
    QCOMPARE(f.traceText().count(QStringLiteral("TELNET: Sound4 #0: state restored: 1 values")), 1);
}

// A unit that drops its session every six lines: each session takes what is left
// of the values given back, not all of them again, and the player's message behind
// them gets through.
void TestOnAirState::unitDroppingEveryFewLinesMovesOn() {
    SimulatorProcess unit0;
    FaultFixture f;
    f.unitOn(0, unit0.port());
    QList<QByteArray> values{"rds.ps=MORNING", "preset.current=3"};
    QString listed = QStringLiteral("preset.current");
    for (int channel = 1; channel <= 8; ++channel) {
        values << "CH" + QByteArray::number(channel) + ".gain=" + QByteArray::number(channel);
        listed += QStringLiteral(", ch%1.gain").arg(channel);
    }
    f.program.frmSetup.TexteSound4RejouerCles.setText(listed);
    setOnAir(f, unit0, values);
    QCOMPARE(f.program.dataArrival.remembered(0), std::size_t(10));
    QVERIFY(unit0.control("drop-after 6"));
    const qsizetype mark = unit0.received().size();
    f.send("<SD4:rds.rt=NEXT>"); // the session drops on it
    for (int i = 0; i < 10 && !unit0.received().mid(mark + 1).contains("rds.rt=NEXT"); ++i) {
        QTest::qWait(300);
        f.reconnectionTick();
    }
    const QList<QByteArray> after = unit0.received().mid(mark + 1);
    QVERIFY2(after.contains("rds.rt=NEXT"), after.join(' ').constData());
    QCOMPARE(f.traceText().count(QStringLiteral("state restored")), 1);
    QVERIFY2(linesStarting(after, "login ").size() <= 4, after.join(' ').constData());
}

void TestOnAirState::nothingReplayed_data() {
    QTest::addColumn<bool>("switchedOff");
    QTest::addColumn<bool>("operatorLogout");
    QTest::newRow("switched off, unit power-cycled") << true << false;
    QTest::newRow("the operator's logout and login") << false << true;
}

void TestOnAirState::nothingReplayed() {
    QFETCH(bool, switchedOff);
    QFETCH(bool, operatorLogout);
    SimulatorProcess unit0;
    FaultFixture f;
    f.program.frmSetup.TexteSound4RejouerCles.setText(QStringLiteral("preset.current"));
    f.unitOn(0, unit0.port());
    setOnAir(f, unit0, {"rds.ps=MORNING", "preset.current=3"});
    QCOMPARE(f.program.dataArrival.remembered(0), std::size_t(2));
    if (switchedOff) {
        f.program.frmSetup.CheckSound4RejouerEtat.setValue(0); // by the station, since
    }
    const qsizetype mark = unit0.received().size();
    if (operatorLogout) {
        f.program.sessions.operatorClick(0); // "Logout"
        QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4LoggedIn[0], 5000);
        f.program.sessions.operatorClick(0); // "Login"
        QTRY_VERIFY_WITH_TIMEOUT(f.program.state.PbBSound4LoggedIn[0], 5000);
    } else {
        QVERIFY(unit0.control("power-cycle"));
        backAfterTheReconnection(f);
    }
    QTest::qWait(300);
    const QList<QByteArray> after = unit0.received().mid(mark);
    QCOMPARE(linesStarting(after, "rds.ps="), QList<QByteArray>{});
    QCOMPARE(linesStarting(after, "preset.current="), QList<QByteArray>{});
    QVERIFY(!f.traceText().contains(QStringLiteral("state restored")));
}

// A reboot is an action, not state: the unit's session is lost again and again,
// each new session is given back the name (set through listener 1's RDS tags), the
// reboot is never written again, and the read-back asks for the name only.
void TestOnAirState::actionWrittenOnceStateEachSession() {
    SimulatorProcess unit0;
    FaultFixture f;
    const quint16 rds = f.listen(1);
    QVERIFY(rds != 0);
    f.unitOn(0, unit0.port());
    f.program.onAirCheck.tick(); // the unit is seen: its first round a period on
    f.send("<SD4:system.reboot=1>");
    QUdpSocket().writeDatagram("<RDS:PS><Msg:MORNING>", QHostAddress::LocalHost, rds);
    QTRY_VERIFY_WITH_TIMEOUT(unit0.received().endsWith("rds.ps=MORNING"), 5000);
    QTest::qWait(200); // the last answer
    QCOMPARE(f.program.dataArrival.remembered(0), std::size_t(1));
    constexpr int Losses = 3;
    for (int i = 0; i < Losses; ++i) {
        // The session lived long enough to be tried again soon, and a new login is
        // due (one per 30 s at most).
        f.clock.advance(31000);
        QVERIFY(unit0.control("power-cycle"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
        QTRY_COMPARE_WITH_TIMEOUT(askUnit(unit0.port(), {"rds.ps?"}), QStringList{"rds.ps=MORNING"},
                                  15000);
        QTest::qWait(300); // its answer
    }
    const QList<QByteArray> received = unit0.received();
    QCOMPARE(linesStarting(received, "system.reboot="), QList<QByteArray>{"system.reboot=1"});
    QCOMPARE(linesStarting(received, "rds.ps=").size(), 1 + Losses);
    QCOMPARE(f.traceText().count(QStringLiteral("TELNET: Sound4 #0: state restored: 1 values")),
             Losses);
    // A period on: what is on air is read back, the reboot is not asked for.
    f.clock.advance(61000);
    for (int i = 0; i < 5 && !unit0.received().contains("rds.ps?"); ++i) {
        f.program.onAirCheck.tick();
        QTest::qWait(250);
    }
    QVERIFY(unit0.received().contains("rds.ps?"));
    QCOMPARE(linesStarting(unit0.received(), "system.reboot"),
             QList<QByteArray>{"system.reboot=1"});
}

QTEST_GUILESS_MAIN(TestOnAirState)
#include "tst_sound4link_onairstate.moc"
