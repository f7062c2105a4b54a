/*
 * Tests what the supervision layer reports and how its endpoint bounds its connections.
 * HealthReport, MetricsExposition and StatusPage are fed a hand-filled RelaySnapshot. unitUp and
 * startsOnlyWhenAsked instead go through a ProgramFixture, whose setup fields and link state reach
 * Supervision::page and Supervision::start. SupervisionSettings::from is checked for which port
 * and address strings turn the endpoint on, and SupervisionServer for its connection cap and idle
 * cut. Each data function supplies rows that its matching test fetches by column name, so column
 * names and types must match the QFETCH calls.
 */
#include "ProgramFixture.h"

#include "sound4/Sound4Link.h"
#include "supervision/HealthReport.h"
#include "supervision/MetricsExposition.h"
#include "supervision/RelaySnapshot.h"
#include "supervision/StatusPage.h"
#include "supervision/Supervision.h"
#include "supervision/SupervisionServer.h"
#include "supervision/SupervisionSettings.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// What the monitoring systems are told, from a snapshot; and the endpoint's bounds.
class TestSupervision : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The columns describe unit 1 (slot 0) and listener 3. ok is the expected overall status, and
    // named is the one check expected to fail, empty when every check passes. The rows show that
    // up, not connected or loggedIn, decides the unit check: the no-login row has loggedIn false
    // yet passes.
    void health_data() {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("unitDetail");
        QTest::newRow("all well") << true << true << true << true << true << true << true
                                  << QString() << QStringLiteral("logged in");
        QTest::newRow("unit down") << true << false << false << false << true << true << false
                                   << QStringLiteral("unit 1") << QStringLiteral("not connected");
        QTest::newRow("unit connected, not logged in")
            << true << true << false << false << true << true << false << QStringLiteral("unit 1")
            << QStringLiteral("connected, not logged in");
        QTest::newRow("unit that takes no login, connected")
            << true << true << false << true << true << true << true << QString()
            << QStringLiteral("connected (no login: its user is blank)");
        // With wanted false, a unit not meant to be connected passes while disconnected, and its
        // detail carries the Connected_0=0 note.
        QTest::newRow("unit logged out, or not logged in at start")
            << false << false << false << false << true << true << true << QString()
            << QStringLiteral("not connected (Connected_0=0)");
        QTest::newRow("listener closed")
            << true << true << true << true << true << false << false
            << QStringLiteral("listener 3") << QStringLiteral("logged in");
        // A listener that is not ticked passes even though it is not open.
        QTest::newRow("listener not ticked") << true << true << true << true << false << false
                                             << true << QString() << QStringLiteral("logged in");
    }
    void health() {
        QFETCH(bool, wanted);
        QFETCH(bool, connected);
        QFETCH(bool, loggedIn);
        QFETCH(bool, up);
        QFETCH(bool, ticked);
        QFETCH(bool, open);
        QFETCH(bool, ok);
        QFETCH(QString, named);
        QFETCH(QString, unitDetail);
        RelaySnapshot s;
        s.units[0] = {};
        s.units[0].number = 1;
        s.units[0].configured = true;
        s.units[0].address = QStringLiteral("10.0.0.5");
        s.units[0].port = QStringLiteral("3003");
        s.units[0].wanted = wanted;
        s.units[0].connected = connected;
        s.units[0].loggedIn = loggedIn;
        s.units[0].up = up;
        s.listeners[3].index = 3;
        s.listeners[3].ticked = ticked;
        s.listeners[3].open = open;
        // Only units[0] and listeners[3] are set and the rest keep RelaySnapshot defaults, so
        // every other check must pass for the name comparison below to hold.
        const HealthReport report = HealthReport::of(s);
        QCOMPARE(report.ok(), ok);
        QVERIFY(report.json().contains(ok ? "\"status\":\"ok\"" : "\"status\":\"degraded\""));
        QString detail;
        for (const HealthReport::Check& check : report.checks) {
            // Every check but the one named must pass; with named empty, all checks must pass.
            QCOMPARE(check.ok, check.name != named);
            if (check.name == QLatin1String("unit 1")) {
                detail = check.detail;
            }
        }
        QCOMPARE(detail, unitDetail.isEmpty() ? QString() : "10.0.0.5:3003: " + unitDetail);
    }

    // Up as the relay sees it: a unit whose user is blank is sent commands on its open
    // session, so it is up without a login; one with a user only once logged in. What
    // /metrics, /health and the status page say of unit 1 in each state.
    void unitUp_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<Sound4Link::State>("state");
        QTest::addColumn<bool>("up");
        using S = Sound4Link::State;
        const QString blank;
        const QString admin = QStringLiteral("admin");
        QTest::newRow("blank user, open") << blank << S::Connected << true;
        // A user made only of spaces counts as blank.
        QTest::newRow("user of blanks, open") << QStringLiteral("  ") << S::Connected << true;
        QTest::newRow("blank user, logged in") << blank << S::LoggedIn << true;
        QTest::newRow("blank user, logging out") << blank << S::LoggingOut << false;
        QTest::newRow("blank user, closed") << blank << S::Disconnected << false;
        // With a user set, an open session alone is not up.
        QTest::newRow("user, open") << admin << S::Connected << false;
        QTest::newRow("user, logged in") << admin << S::LoggedIn << true;
    }
    // The setup fields give unit 1 its address, port and user, and setState puts its link in the
    // row's state. The three pages are then read from the same Supervision, so all of them must
    // agree on up.
    void unitUp() {
        QFETCH(QString, user);
        QFETCH(Sound4Link::State, state);
        QFETCH(bool, up);
        ProgramFixture f;
        f.program.frmSetup.TexteSound4IP[0].setText(QStringLiteral("10.0.0.5"));
        f.program.frmSetup.TexteSound4Port[0].setText(QStringLiteral("3003"));
        f.program.frmSetup.TexteSound4User[0].setText(user);
        f.program.state.PbBSound4Reconnect[0] = true; // its session should be open
        f.program.sound4Link.setState(0, state);
        const Supervision& supervision = f.program.supervision;
        const QByteArray metrics = supervision.page(QStringLiteral("/metrics")).body;
        // The sample is matched together with its surrounding newlines, so only the exact label
        // set and value count, e.g. a line ending in } 1 when the unit is up.
        QVERIFY(metrics.contains(QByteArray("\ntrelvo_unit_up{unit=\"1\"} ") + (up ? "1" : "0") +
                                 '\n'));
        QVERIFY(metrics.contains("# TYPE trelvo_unit_up gauge\n"));
        const HttpReply health = supervision.page(QStringLiteral("/health"));
        // /health answers 503 as soon as unit 1 is not up.
        QCOMPARE(health.status, up ? 200 : 503);
        // Only a unit that is up without being LoggedIn (blank user, open session) carries the
        // no-login note: in English on /health and in French on the status page.
        const bool noLogin = up && state != Sound4Link::State::LoggedIn;
        QCOMPARE(health.body.contains("connected (no login: its user is blank)"), noLogin);
        const QString page = QString::fromUtf8(supervision.page(QStringLiteral("/")).body);
        // Unit 1's card gets the ok class exactly when the unit is up.
        QCOMPARE(page.contains(QStringLiteral("<div class=\"card ok\"><h3>Sound4 N° 1")), up);
        QCOMPARE(page.contains(QStringLiteral("Sound4 N° 1 : connectée (sans identification)")),
                 noLogin);
    }

    // Values chosen by people reach the output escaped, never as markup or syntax.
    void escapes() {
        // The version holds a quote, a backslash and a newline, and the programme service holds
        // markup: every character that must be escaped.
        RelaySnapshot s;
        s.version = QStringLiteral("1\"2\\3\n");
        s.units[0].configured = true;
        s.units[0].programmeService = QStringLiteral("<script>x</script>");
        const QByteArray metrics = MetricsExposition::render(s);
        QVERIFY(metrics.contains("trelvo_build_info{version=\"1\\\"2\\\\3\\n\"} 1\n"));
        const QByteArray page = StatusPage::render(s, QStringLiteral("Ondelia: Trelvo"));
        QVERIFY(!page.contains("<script>"));
        QVERIFY(page.contains("&lt;script&gt;"));
        // duration takes milliseconds. (2×24+3) h, 4 min and 5 s make 183845 s, shown as a count
        // of days with "j", then zero-padded hh:mm:ss.
        QCOMPARE(StatusPage::duration(((2 * 24 + 3) * 3600 + 4 * 60 + 5) * 1000LL),
                 QStringLiteral("2 j 03:04:05"));
    }

    void settings_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("problem");
        QTest::addColumn<QString>("url");
        // A missing or zero port turns the endpoint off with no problem. A malformed or
        // out-of-range port, or a host name instead of an address, also leaves it off but records
        // a problem.
        QTest::newRow("missing") << QString() << QString() << false << false << QString();
        QTest::newRow("zero") << QStringLiteral("0") << QString() << false << false << QString();
        QTest::newRow("loopback by default") << QStringLiteral("9100") << QString() << true << false
                                             << QStringLiteral("http://127.0.0.1:9100");
        QTest::newRow("every address is asked on the loopback")
            << QStringLiteral(" 9100 ") << QStringLiteral("0.0.0.0") << true << false
            << QStringLiteral("http://127.0.0.1:9100");
        // An IPv6 address is put in brackets in the url.
        QTest::newRow("IPv6") << QStringLiteral("9100") << QStringLiteral("::1") << true << false
                              << QStringLiteral("http://[::1]:9100");
        QTest::newRow("not a port")
            << QStringLiteral("91x") << QString() << false << true << QString();
        QTest::newRow("out of range")
            << QStringLiteral("70000") << QString() << false << true << QString();
        QTest::newRow("a name") << QStringLiteral("9100") << QStringLiteral("localhost") << false
                                << true << QString();
    }
    void settings() {
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(bool, enabled);
        QFETCH(bool, problem);
        QFETCH(QString, url);
        const SupervisionSettings s = SupervisionSettings::from(port, address, QString());
        QCOMPARE(s.enabled(), enabled);
        QCOMPARE(!s.problem.isEmpty(), problem);
        if (enabled) {
            QCOMPARE(s.url(), url);
            // The operator is told where it listens, not where it is asked.
            QCOMPARE(s.listening(), address.trimmed() == u"0.0.0.0"
                                        ? QStringLiteral("every IPv4 address, port 9100 (") + url +
                                              QStringLiteral(" here)")
                                        : url);
        }
    }

    // Off unless a port is set; unusable values and a port in use are incidents, never a stop.
    void startsOnlyWhenAsked() {
        ProgramFixture f;
        Supervision& supervision = f.program.supervision;
        // Port 0 means off: start still succeeds and nothing listens.
        QVERIFY(supervision.start(SupervisionSettings::from(QStringLiteral("0"), {}, {})));
        QVERIFY(!supervision.listening());
        // holder occupies a loopback port, so the second start cannot bind it.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        const quint64 before = f.program.state.relayCounters.incidents;
        // A port in use makes start return false, adds exactly one incident and appends a row to
        // the first incident list; the program keeps running.
        QVERIFY(!supervision.start(
            SupervisionSettings::from(QString::number(holder.serverPort()), {}, {})));
        QVERIFY(!supervision.listening());
        QCOMPARE(f.program.state.relayCounters.incidents, before + 1);
        QVERIFY(f.program.frmMain.ListeIncidents[0].rows().last().contains(
            QStringLiteral("Supervision: cannot listen on 127.0.0.1:")));
    }

    // Beyond its few connections, a new one is closed at once; an idle one is cut.
    void boundsConnections() {
        BoundedTcpServer::Limits limits;
        limits.connections = 2;
        limits.idleMs = 300;
        // The first argument is left empty, and the handler answers 200 "ok" whatever the path.
        SupervisionServer server(
            {},
            [](const QString&) {
                return HttpReply{200, "text/plain", "ok"};
            },
            limits);
        QString reason;
        QVERIFY(server.listenOn(QHostAddress::LocalHost, 0, reason));
        QTcpSocket a, b, c;
        for (QTcpSocket* s : {&a, &b}) {
            s->connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(s->waitForConnected(5000));
        }
        // The pause lets the server accept a and b before c arrives, so c is the third connection,
        // one over the cap of two.
        QTest::qWait(100);
        c.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(
            QTest::qWaitFor([&] { return c.state() == QAbstractSocket::UnconnectedState; }, 5000));
        // a is still connected here, so c was refused for the cap, not for idleness.
        QVERIFY(a.state() == QAbstractSocket::ConnectedState);
        // Idle: cut off, and room again for a new one that is answered.
        QVERIFY(
            QTest::qWaitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }, 5000));
        // With a cut after 300 ms idle, d fits under the cap again and must get a whole 200
        // answer.
        QTcpSocket d;
        d.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(d.waitForConnected(5000));
        d.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return d.bytesAvailable() > 0 || d.waitForReadyRead(50); },
                                5000));
        QVERIFY(d.readAll().startsWith("HTTP/1.1 200"));
    }
};

// Runs the slots without a GUI application; the moc include supplies the meta-object for the
// Q_OBJECT class.
QTEST_GUILESS_MAIN(TestSupervision)
#include "tst_supervision.moc"
