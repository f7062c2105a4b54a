// A unit that hangs, refuses the login, answers it late, lets it lapse, goes down
// between two messages or vanishes while idle, on real sockets: nothing is lost,
// nobody is hammered, and the outage is seen.
#include "CiGuard.h"
#include "RelayFaultFixture.h"
#include "SimulatorProcess.h"
#include "shell/Shutdown.h"

#include <QProcess>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QList<QByteArray> numbered(const QByteArray& prefix, int count) {
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        out << prefix + QByteArray::number(i).rightJustified(2, '0');
    }
    return out;
}

// Every received line once, in the order it first came.
QList<QByteArray> firstArrivals(const QList<QByteArray>& lines) {
    QList<QByteArray> out;
    for (const QByteArray& line : lines) {
        if (!out.contains(line)) {
            out << line;
        }
    }
    return out;
}

int optionOf(int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
}

// A network namespace with one end of a veth pair in it: a peer whose cable can be
// pulled. Removed (with the pair) when it goes.
class PulledCable {
public:
    PulledCable() {
        const QString id = QString::number(::getpid());
        m_namespace = QStringLiteral("trelvo-t") + id;
        m_host = QStringLiteral("tvh") + id;
        m_peer = QStringLiteral("tvp") + id;
        m_ok = ::geteuid() == 0 && run({"netns", "add", m_namespace}) &&
               run({"link", "add", m_host, "type", "veth", "peer", "name", m_peer}) &&
               run({"link", "set", m_peer, "netns", m_namespace}) &&
               run({"addr", "add", "198.51.100.1/30", "dev", m_host}) &&
               run({"link", "set", m_host, "up"}) &&
               inside({"addr", "add", "198.51.100.2/30", "dev", m_peer}) &&
               inside({"link", "set", m_peer, "up"}) && inside({"link", "set", "lo", "up"});
    }
    ~PulledCable() {
        run({"link", "del", m_host});
        run({"netns", "del", m_namespace});
    }
    bool ok() const { return m_ok; }
    QStringList launcher() const { return {"ip", "netns", "exec", m_namespace}; }
    bool pull() { return inside({"link", "set", m_peer, "down"}); }

private:
    static bool run(const QStringList& arguments) {
        QProcess ip;
        ip.start(QStringLiteral("ip"), arguments);
        return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit &&
               ip.exitCode() == 0;
    }
    bool inside(const QStringList& arguments) const {
        return run(QStringList{"netns", "exec", m_namespace, "ip"} + arguments);
    }

    QString m_namespace;
    QString m_host;
    QString m_peer;
    bool m_ok = false;
};

} // namespace

class TestUnitOutages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hungUnitLosesNothing();
    void refusedLoginIsNotHammered();
    void refusedLoginForADay();
    void lateLoginAcknowledgement();
    void lapsedLoginSeenByTheConsole();
    void failedSendHoldsBackNoOtherUnit();
    void sessionOptionsNoticeADeadPeer();
    void deadPeerWhileIdleIsNoticed();
    void stopDuringAnOutageKeepsTheUnit_data();
    void stopDuringAnOutageKeepsTheUnit();
};

// The unit hangs while 20 messages are written, then is power-cycled: an incident
// while it hung, and every message reaches it once it is back, in order.
void TestUnitOutages::hungUnitLosesNothing() {
    SimulatorProcess unit0;
    FaultFixture f;
    f.unitOn(0, unit0.port());
    QVERIFY(f.program.state.PbBSound4LoggedIn[0]);
    QVERIFY(unit0.control("hang"));
    const QList<QByteArray> sent = numbered("preset.name=H", 20);
    for (const QByteArray& command : sent) {
        f.send("<SD4:" + command + ">");
        QTest::qWait(10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.traceText().count(QStringLiteral("TELNET: Player Send: ")) == 20,
                             10000);
    // Ten seconds without a word from it: the session is judged hung.
    f.clock.advance(11000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
    const QString hung = f.traceText();
    QCOMPARE(hung.count(QStringLiteral("Err: TELNET: Sound4 #0: no answer for 10 s")), 1);
    QVERIFY(!hung.contains(QStringLiteral("taken as delivered")));
    QCOMPARE(f.program.dataArrival.hold(0).size(), qsizetype(20));

    QVERIFY(unit0.control("power-cycle"));
    for (int i = 0; i < 3 && !f.program.state.PbBSound4LoggedIn[0]; ++i) {
        f.reconnectionTick();
    }
    QTRY_COMPARE_WITH_TIMEOUT(firstArrivals(linesStarting(unit0.received(), "preset.name=H")), sent,
                              10000);
    // One incident for the outage, not one per attempt.
    QCOMPARE(f.traceText().count(QStringLiteral("no answer for 10 s")), 1);
}

// A unit that refuses every login for 60 s of the clock: few logins, no command
// written on a refused session, one incident, a bounded log; the operator's click
// logs in at once.
void TestUnitOutages::refusedLoginIsNotHammered() {
    SimulatorProcess unit0({QStringLiteral("--refuse-login")});
    FaultFixture f;
    f.unitOn(0, unit0.port());
    QVERIFY(!f.program.state.PbBSound4LoggedIn[0]);
    const qsizetype linesBefore = f.traceText().count(QLatin1Char('\n'));
    for (int step = 0; step < 12; ++step) { // a message and a reconnection tick every 5 s
        f.send("<SD4:preset.name=R" + QByteArray::number(step) + ">");
        QTest::qWait(100);
        f.clock.advance(5000);
        f.program.sessions.Timer30s_Timer();
        f.program.dataArrival.Timer30s_Timer();
        QTest::qWait(100);
    }
    const QList<QByteArray> received = unit0.received();
    const qsizetype logins = linesStarting(received, "login ").size();
    QVERIFY2(logins <= 5, qPrintable(QString::number(logins)));
    QCOMPARE(received.size(), logins); // nothing but logins
    const QString log = f.traceText();
    QCOMPARE(log.count(QStringLiteral("Err: TELNET: Sound4 #0: ERROR : LOGIN refused")), 1);
    const qsizetype added = log.count(QLatin1Char('\n')) - linesBefore;
    QVERIFY2(added < 400, qPrintable(QString::number(added)));
    QCOMPARE(f.program.dataArrival.hold(0).size(), qsizetype(12));

    // The operator fixes the unit and clicks: the login comes at once.
    QVERIFY(unit0.control("refuse-login off"));
    f.program.sessions.operatorClick(0);
    QTRY_VERIFY_WITH_TIMEOUT(f.program.state.PbBSound4LoggedIn[0], 5000);
    QCOMPARE(linesStarting(unit0.received(), "login ").size(), logins + 1);
    QTRY_COMPARE_WITH_TIMEOUT(linesStarting(unit0.received(), "preset.name=R").size(), 12, 5000);
    QVERIFY(f.traceText().contains(QStringLiteral("TELNET: Sound4 #0: logged in again after")));
}

// A unit that refuses the login for a whole day of the clock, its reconnection tick
// coming every 30 s: a few lines an attempt, at most one every 300 s, and a summary
// an hour.
void TestUnitOutages::refusedLoginForADay() {
    SimulatorProcess unit0({QStringLiteral("--refuse-login")});
    FaultFixture f;
    f.unitOn(0, unit0.port());
    const qsizetype before = f.allTraceText().count(QLatin1Char('\n'));
    for (int tick = 0; tick < 24 * 120; ++tick) {
        f.clock.advance(30000);
        f.program.sessions.Timer30s_Timer();
        f.program.dataArrival.Timer30s_Timer();
    }
    QTest::qWait(200);
    const QString log = f.allTraceText();
    const qsizetype added = log.count(QLatin1Char('\n')) - before;
    QVERIFY2(added < 2000, qPrintable(QString::number(added)));
    const qsizetype logins = linesStarting(unit0.received(), "login ").size();
    qInfo("a day of refused logins: %lld logins, %lld trace lines", qint64(logins), qint64(added));
    QVERIFY2(logins > 250 && logins < 320, qPrintable(QString::number(logins)));
    // One incident; the summaries name the last failure too.
    QCOMPARE(
        log.count(QStringLiteral("LOGIN refused")) - log.count(QStringLiteral("still failing")), 1);
    QVERIFY(log.count(QStringLiteral("still failing")) >= 23);
}

// The login is answered 700 ms late: the unit is logged in all the same, and what
// waited for it is delivered.
void TestUnitOutages::lateLoginAcknowledgement() {
    SimulatorProcess unit0({QStringLiteral("--delay"), QStringLiteral("700")});
    FaultFixture f;
    f.unitOn(0, unit0.port());
    QVERIFY(!f.program.state.PbBSound4LoggedIn[0]); // the wait is over
    f.send("<SD4:preset.name=Late>");
    QTRY_VERIFY_WITH_TIMEOUT(f.program.state.PbBSound4LoggedIn[0], 5000);
    QCOMPARE(f.program.frmSetup.CommandSound4Login[0].caption(), QStringLiteral("Logout"));
    QVERIFY(f.program.frmSetup.ShapeNoSound4[0].visible());
    QTRY_COMPARE_WITH_TIMEOUT(linesStarting(unit0.received(), "preset.name="),
                              QList<QByteArray>{"preset.name=Late"}, 5000);
    // Nothing was written before the login was taken.
    QCOMPARE(unit0.received().first().left(6), QByteArray("login "));
}

// "ERROR : Login required" in answer to a console command: a new login follows,
// within the unit's login budget. The same words answering a query are a value.
void TestUnitOutages::lapsedLoginSeenByTheConsole() {
    SimulatorProcess unit0({QStringLiteral("--login-lapses"), QStringLiteral("1")});
    FaultFixture f;
    f.unitOn(0, unit0.port());
    QVERIFY(f.program.state.PbBSound4LoggedIn[0]);
    FrmSetup& s = f.program.frmSetup;
    s.ComboSound4NoCart.setSelection(0);
    for (const char* command : {"rds.ps?", "rds.pi?", "rds.ps=A", "rds.pi=F202"}) {
        s.TexteCommandeATester.setText(QString::fromLatin1(command));
        f.program.console.CommandSound4CommandeATester_Click();
        QTest::qWait(200);
    }
    QCOMPARE(linesStarting(unit0.received(), "login ").size(), 1); // not within 30 s
    f.reconnectionTick();
    QTRY_COMPARE_WITH_TIMEOUT(linesStarting(unit0.received(), "login ").size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.program.state.PbBSound4LoggedIn[0], 5000);
    QCOMPARE(s.CommandSound4Login[0].caption(), QStringLiteral("Logout"));
}

// A unit that has just gone down holds back no other: the next message for another
// unit is written before that unit's connection attempt has ended.
void TestUnitOutages::failedSendHoldsBackNoOtherUnit() {
    SimulatorProcess unit0;
    SimulatorProcess unit1;
    FaultFixture f;
    f.unitOn(0, unit0.port());
    f.unitOn(1, unit1.port());
    QVERIFY(f.program.state.PbBSound4LoggedIn[0] && f.program.state.PbBSound4LoggedIn[1]);
    QVERIFY(unit0.control("power-cycle 60000")); // reset, then refusing
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
    f.program.playerQueues.append(0, QStringLiteral("<SD4:preset.name=A><NoSound4:0>"));
    f.program.playerQueues.append(0, QStringLiteral("<SD4:preset.name=B><NoSound4:1>"));
    QTRY_COMPARE_WITH_TIMEOUT(linesStarting(unit1.received(), "preset.name="),
                              QList<QByteArray>{"preset.name=B"}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.traceText().contains(QStringLiteral("Try to Login Sound4 #0")),
                             5000);
    const QString log = f.traceText();
    const qsizetype sentB = log.indexOf(QStringLiteral("TELNET: Player Send: preset.name=B"));
    const qsizetype attempt = log.indexOf(QStringLiteral("Try to Login Sound4 #0"));
    QVERIFY(sentB >= 0);
    QVERIFY2(sentB < attempt,
             qPrintable(log.mid(log.indexOf(QStringLiteral("preset.name=A")) - 200)));
    QCOMPARE(f.program.dataArrival.hold(0).size(), qsizetype(1));
}

// Every session probes an idle peer and gives up unacknowledged data.
void TestUnitOutages::sessionOptionsNoticeADeadPeer() {
    SimulatorProcess unit0;
    FaultFixture f;
    f.unitOn(0, unit0.port());
    auto* connection = dynamic_cast<SocketTelnetConnection*>(f.program.sound4Link.connection(0));
    QVERIFY(connection);
    const int fd = connection->socketDescriptor();
    QVERIFY(fd >= 0);
    QCOMPARE(optionOf(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(optionOf(fd, IPPROTO_TCP, TCP_KEEPIDLE), 20);
    QCOMPARE(optionOf(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
    QCOMPARE(optionOf(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    QCOMPARE(optionOf(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
}

// The unit's cable is pulled, then its power lost, while nothing flows: the session
// is found dead and handled as a drop (the reconnection armed, the indicator off).
void TestUnitOutages::deadPeerWhileIdleIsNoticed() {
    PulledCable cable;
    if (!cable.ok()) {
        SKIP_OR_FAIL_IN_CI("a network namespace cannot be made here (needs root and ip)");
    }
    SimulatorProcess unit0({}, cable.launcher(), QStringLiteral("198.51.100.2"));
    QVERIFY(unit0.port() != 0);
    FaultFixture f;
    auto* connection = dynamic_cast<SocketTelnetConnection*>(f.program.sound4Link.connection(0));
    QVERIFY(connection);
    connection->setKeepAlive({1, 1, 2, 3000}); // the same probes, in seconds not tens
    f.configureUnit(0, unit0.port(), QString(), QStringLiteral("admin"), QString());
    f.program.frmSetup.TexteSound4IP[0].setText(QStringLiteral("198.51.100.2"));
    f.program.sessions.CommandSound4Login_Click(0);
    QVERIFY(f.program.state.PbBSound4LoggedIn[0]);
    QVERIFY(cable.pull());
    unit0.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 20000);
    QVERIFY(f.program.state.PbBSound4Reconnect[0]);
    QCOMPARE(f.program.frmSetup.CommandSound4Login[0].caption(), QStringLiteral("Login"));
    const QString log = f.traceText();
    const qsizetype drop =
        log.indexOf(QStringLiteral("Sound4 N° 1: Err: 10053: Connection aborted"));
    QVERIFY(drop >= 0);
    qInfo("%s", qPrintable(log.mid(drop, log.indexOf(QLatin1Char('\r'), drop) - drop)));
}

void TestUnitOutages::stopDuringAnOutageKeepsTheUnit_data() {
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("saved");
    QTest::newRow("session lost, being brought back") << true << QStringLiteral("1");
    QTest::newRow("logged out by the operator") << false << QStringLiteral("0");
}

// The program stops 7 s into a unit's outage, between two attempts to bring it back
// (its reconnection flag then reads false): the unit is saved as connected, so the
// next start logs it in. A unit the operator logged out stays out.
void TestUnitOutages::stopDuringAnOutageKeepsTheUnit() {
    QFETCH(bool, lost);
    QFETCH(QString, saved);
    SimulatorProcess unit0;
    FaultFixture f;
    f.unitOn(0, unit0.port());
    QVERIFY(f.program.state.PbBSound4LoggedIn[0]);
    if (lost) {
        f.clock.advance(40000); // on air for a while: its next login may go at once
        QVERIFY(unit0.control("power-cycle 60000")); // reset, then refusing
        QTRY_VERIFY_WITH_TIMEOUT(!f.program.state.PbBSound4Connected[0], 5000);
        f.clock.advance(7000);
        QTRY_VERIFY_WITH_TIMEOUT(
            f.traceText().contains(QStringLiteral("Try to re-connect Sound4 N° 1")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.program.sessions.loggingIn(0), 5000);
        QVERIFY(!f.program.state.PbBSound4Connected[0]);
    } else {
        f.program.sessions.operatorClick(0);
        QVERIFY(!f.program.state.PbBSound4LoggedIn[0]);
    }
    Shutdown(f.program, Shutdown::Cause::System).Form_Unload();
    QCOMPARE(f.program.ini.LectureIni(f.program.settings.settingsFile(), QStringLiteral("Sound4"),
                                      QStringLiteral("Connected_0"), QStringLiteral("<none>")),
             saved);
}

QTEST_GUILESS_MAIN(TestUnitOutages)
#include "tst_sound4link_outages.moc"
