#include "ProgramFixture.h"

#include "supervision/HealthReport.h"
#include "supervision/MetricsExposition.h"
#include "supervision/RelaySnapshot.h"
#include "supervision/StatusPage.h"
#include "supervision/Supervision.h"
#include "supervision/SupervisionServer.h"
#include "supervision/SupervisionSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// What the monitoring systems are told, from a snapshot; and the endpoint's bounds.
class TestSupervision : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void health_data() {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("named");
        QTest::newRow("all well") << true << true << true << true << true << QString();
        QTest::newRow("unit down")
            << true << false << true << true << false << QStringLiteral("unit 1");
        QTest::newRow("unit logged out by the operator")
            << false << false << true << true << true << QString();
        QTest::newRow("listener closed")
            << true << true << true << false << false << QStringLiteral("listener 3");
        QTest::newRow("listener not ticked") << true << true << false << false << true << QString();
    }
    void health() {
        QFETCH(bool, wanted);
        QFETCH(bool, loggedIn);
        QFETCH(bool, ticked);
        QFETCH(bool, open);
        QFETCH(bool, ok);
        QFETCH(QString, named);
        RelaySnapshot s;
        s.units[0] = {};
        s.units[0].number = 1;
        s.units[0].configured = true;
        s.units[0].wanted = wanted;
        s.units[0].loggedIn = loggedIn;
        s.listeners[3].index = 3;
        s.listeners[3].ticked = ticked;
        s.listeners[3].open = open;
        const HealthReport report = HealthReport::of(s);
        QCOMPARE(report.ok(), ok);
        const QByteArray json = report.json();
        QVERIFY(json.startsWith(ok ? "{\"checks\"" : "{\"checks\"") || json.contains("\"status\""));
        QVERIFY(json.contains(ok ? "\"status\":\"ok\"" : "\"status\":\"degraded\""));
        for (const HealthReport::Check& check : report.checks) {
            QCOMPARE(check.ok, check.name != named);
        }
    }

    // Values chosen by people reach the output escaped, never as markup or syntax.
    void escapes() {
        RelaySnapshot s;
        s.version = QStringLiteral("1\"2\\3\n");
        s.units[0].configured = true;
        s.units[0].programmeService = QStringLiteral("<script>x</script>");
        const QByteArray metrics = MetricsExposition::render(s);
        QVERIFY(metrics.contains("trelvo_build_info{version=\"1\\\"2\\\\3\\n\"} 1\n"));
        const QByteArray page = StatusPage::render(s, QStringLiteral("Ondelia: Trelvo"));
        QVERIFY(!page.contains("<script>"));
        QVERIFY(page.contains("&lt;script&gt;"));
        QCOMPARE(StatusPage::duration(((2 * 24 + 3) * 3600 + 4 * 60 + 5) * 1000LL),
                 QStringLiteral("2 j 03:04:05"));
    }

    void settings_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("problem");
        QTest::addColumn<QString>("url");
        QTest::newRow("missing") << QString() << QString() << false << false << QString();
        QTest::newRow("zero") << QStringLiteral("0") << QString() << false << false << QString();
        QTest::newRow("loopback by default") << QStringLiteral("9100") << QString() << true << false
                                             << QStringLiteral("http://127.0.0.1:9100");
        QTest::newRow("every address is asked on the loopback")
            << QStringLiteral(" 9100 ") << QStringLiteral("0.0.0.0") << true << false
            << QStringLiteral("http://127.0.0.1:9100");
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
        }
    }

    // Off unless a port is set; unusable values and a port in use are incidents, never a stop.
    void startsOnlyWhenAsked() {
        ProgramFixture f;
        Supervision& supervision = f.program.supervision;
        QVERIFY(supervision.start(SupervisionSettings::from(QStringLiteral("0"), {}, {})));
        QVERIFY(!supervision.listening());
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        const quint64 before = f.program.state.relayCounters.incidents;
        QVERIFY(!supervision.start(
            SupervisionSettings::from(QString::number(holder.serverPort()), {}, {})));
        QVERIFY(!supervision.listening());
        QCOMPARE(f.program.state.relayCounters.incidents, before + 1);
        QVERIFY(f.program.frmMain.ListeIncidents[0].rows().last().contains(
            QStringLiteral("Supervision: cannot listen on 127.0.0.1:")));
    }

    // The alert rules the package ships are rules Prometheus takes.
    void exampleRulesPass() {
        const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
        if (promtool.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("promtool is missing (apt install prometheus)");
            }
            QSKIP("promtool is not installed");
        }
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("rules"),
                               qEnvironmentVariable("TRELVO_TEST_SOURCE_DIR") +
                                   QStringLiteral("/packaging/examples/trelvo-alerts.yml")});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());
    }

    // Beyond its few connections, a new one is closed at once; an idle one is cut.
    void boundsConnections() {
        BoundedTcpServer::Limits limits;
        limits.connections = 2;
        limits.idleMs = 300;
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
        QTest::qWait(100);
        c.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(
            QTest::qWaitFor([&] { return c.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QVERIFY(a.state() == QAbstractSocket::ConnectedState);
        // Idle: cut off, and room again for a new one that is answered.
        QVERIFY(
            QTest::qWaitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QTcpSocket d;
        d.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(d.waitForConnected(5000));
        d.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return d.bytesAvailable() > 0 || d.waitForReadyRead(50); },
                                5000));
        QVERIFY(d.readAll().startsWith("HTTP/1.1 200"));
    }
};

QTEST_GUILESS_MAIN(TestSupervision)
#include "tst_supervision.moc"
