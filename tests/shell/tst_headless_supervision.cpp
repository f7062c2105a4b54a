/*
 * Runs the program headless with its supervision HTTP endpoint on an address of its own, relaying
 * to simulator processes that stand in for the units. It checks what that endpoint, --status and
 * --check-config report. request makes one HTTP call with a bearer token and waits up to 10 s;
 * sample extracts one value from the text of /metrics; waitForHealth polls /health until it
 * returns a given status; runStatus runs a second copy of the program with --status and returns
 * its exit code. answersMonitoringAndStaysBounded is one long sequence: configuration check, a
 * start with one unit refusing logins, authentication and method errors, counters after relayed
 * messages, a flooding client, the page and a unit power cycle. The other two tests cover a unit
 * with a blank user and the page as chromium renders it.
 */
#include "ProgramProcess.h"
#include "SimulatorProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The supervision endpoint of the real program, headless, relaying to the simulator:
// what Prometheus, a health check and a browser read of it, and that nothing a
// client sends can hold up the relay.
namespace {

const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");
// Written as Jeton in the settings and sent by request by default. The page is checked not to
// contain it.
const QByteArray Token = "s3cret-token";

// An address of the loopback network of this test alone (all of 127.0.0.0/8 is
// this computer's), so that a fixed port never meets another test's.
QString ownLoopbackAddress() {
    // Example: for pid 12345 the octets are 1 + 95 = 96, then 49 % 250 = 49, then 2 + 0 = 2,
    // giving 127.96.49.2.
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.%1.%2.%3")
        .arg(1 + pid % 250)
        .arg((pid / 250) % 250)
        .arg(2 + (pid / 62500) % 250);
}

// status stays 0 when no HTTP reply arrived, as with a refused connection or a timeout, because
// the status attribute is then empty.
struct Reply {
    int status = 0;
    QByteArray body;
};

Reply request(const QString& base, const QString& path, const QByteArray& method = "GET",
              const QByteArray& token = Token) {
    // An empty token sends no Authorization header; the 401 check depends on this.
    // sendCustomRequest carries GET, HEAD and POST alike.
    QNetworkAccessManager network;
    QNetworkRequest r{QUrl(base + path)};
    if (!token.isEmpty()) {
        r.setRawHeader("Authorization", "Bearer " + token);
    }
    QNetworkReply* reply = network.sendCustomRequest(r, method);
    // After 10 s the reply is aborted, so a hung endpoint yields status 0 instead of blocking the
    // test.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) {
        reply->abort();
    }
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return out;
}

// The value of one sample of /metrics ("trelvo_unit_logged_in{unit=\"1\"}").
double sample(const QByteArray& metrics, const QByteArray& name) {
    for (const QByteArray& line : metrics.split('\n')) {
        // The trailing space stops a name from matching a longer one that starts with it. Labels
        // are part of the name, so they must be given exactly as printed.
        if (line.startsWith(name + ' ')) {
            return line.mid(name.size() + 1).toDouble();
        }
    }
    // -1 for a missing sample fails both the 0.0 and the 1.0 comparisons.
    return -1;
}

// Long enough for a unit whose login was refused twice before it was mended: its
// third login comes 90 s after its first (30 s, then 60 s), later still under the
// sanitizers, which slow the steps before it.
bool waitForHealth(const QString& base, int status) {
    return QTest::qWaitFor(
        [&] { return request(base, QStringLiteral("/health")).status == status; }, 120000);
}

int runStatus(const QString& root, QByteArray* out = nullptr) {
    QProcess p;
    // Merged, so out holds the unit lines whichever channel carries them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TRELVO_EXE_PATH),
            {QStringLiteral("--status"), QStringLiteral("--root"), root});
    p.waitForFinished(30000);
    if (out) {
        *out = p.readAll();
    }
    // The test expects 2 while the program is not running, 1 while a unit is down, and 0 when
    // every unit is up.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestHeadlessSupervision : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersMonitoringAndStaysBounded() {
        SimulatorProcess sim({QStringLiteral("--password"), QStringLiteral("ravin")});
        // Unit 2 refuses the login until told otherwise: an incident, and a check that fails.
        SimulatorProcess refusing({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(sim.port() != 0 && refusing.port() != 0);
        QVERIFY(refusing.control("refuse-login on"));
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        const QString address = ownLoopbackAddress();
        // Fixed, yet unique to this run through the address of its own; the other tests use 9188
        // and 9189.
        const quint16 port = 9187;
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Indexes _0 and _1 appear as units 1 and 2 in /metrics and --status. The two UDP
            // listeners take free ports, read back through listenerPort.
            ini.write(
                "[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(sim.port()) +
                "\r\nPW_0=ravin\r\nConnected_0=1\r\nIP_1=127.0.0.1\r\nPort_1=" +
                QByteArray::number(refusing.port()) +
                "\r\nPW_1=ravin\r\nConnected_1=1\r\nRejouer_Cles=preset.current\r\n"
                "[Peripheriques_Reseau_Reception_UDP_0]\r\nIP=127.0.0.1\r\nPort=0\r\nActif=1\r\n"
                "[Peripheriques_Reseau_Reception_UDP_1]\r\nIP=127.0.0.1\r\nPort=0\r\nActif=1\r\n"
                "[Supervision]\r\nPort=" +
                QByteArray::number(port) + "\r\nAdresse=" + address.toLatin1() +
                "\r\nJeton=" + Token + "\r\n");
        }
        const QString base = QStringLiteral("http://%1:%2").arg(address).arg(port);
        QCOMPARE(runStatus(root.path()), 2); // not running yet
        {
            // The configuration check names a port another program holds.
            QTcpServer holder;
            // The holder takes the exact address and port from the settings, so --check-config
            // must exit 1 naming them. It closes at the end of this block, so the program can bind
            // afterwards.
            QVERIFY(holder.listen(QHostAddress(address), port));
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(QStringLiteral(TRELVO_EXE_PATH),
                        {QStringLiteral("--check-config"), QStringLiteral("--root"), root.path()});
            QVERIFY(check.waitForFinished(30000));
            const QByteArray said = check.readAll();
            QCOMPARE(check.exitCode(), 1);
            QVERIFY2(said.contains("(Port of [Supervision]) is already in use"), said.constData());
        }

        ProgramProcess program(
            {QStringLiteral("--headless"), QStringLiteral("--root"), root.path()}, "(headless)");
        QVERIFY(program.waitUntilRunning());
        const quint16 raw = program.listenerPort(0);
        const quint16 rds = program.listenerPort(1);
        QVERIFY(raw != 0 && rds != 0);
        // 503 while unit 2 still refuses its login.
        QVERIFY(waitForHealth(base, 503));
        QByteArray said;
        QCOMPARE(runStatus(root.path(), &said), 1);
        QVERIFY2(said.contains("unit 1: ok") && said.contains("unit 2: NOT OK"), said.constData());
        QVERIFY(sample(request(base, QStringLiteral("/metrics")).body, "trelvo_incidents_total") >=
                1.0);
        QVERIFY(refusing.control("refuse-login off")); // taken at the next attempt, within 30 s

        // The token, the methods, an unknown path.
        QCOMPARE(request(base, QStringLiteral("/health"), "GET", {}).status, 401);
        QCOMPARE(request(base, QStringLiteral("/metrics"), "GET", "wrong").status, 401);
        QCOMPARE(request(base, QStringLiteral("/health"), "POST").status, 405);
        QCOMPARE(request(base, QStringLiteral("/nowhere")).status, 404);

        // A scripted run: two messages sent, a datagram refused.
        ProgramProcess::send(rds, "<RDS:PS><Msg:MATIN>");
        ProgramProcess::send(raw, "<SD4:preset.current=3><NoSound4:0>");
        ProgramProcess::send(raw, "<SD4:preset.\x01current=4>");
        // Waits until the simulator holds both messages, so the counters read below are final.
        QVERIFY(
            QTest::qWaitFor([&] { return sim.received().contains("preset.current=3"); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return sim.received().contains("rds.ps=MATIN"); }, 10000));
        const QByteArray metrics = request(base, QStringLiteral("/metrics")).body;
        QCOMPARE(sample(metrics, "trelvo_unit_logged_in{unit=\"1\"}"), 1.0);
        QCOMPARE(sample(metrics, "trelvo_unit_logged_in{unit=\"2\"}"), 0.0);
        QCOMPARE(sample(metrics, "trelvo_unit_messages_sent_total{unit=\"1\"}"), 2.0);
        QCOMPARE(sample(metrics, "trelvo_listener_open{listener=\"0\"}"), 1.0);
        QCOMPARE(sample(metrics, "trelvo_listener_datagrams_total{listener=\"0\"}"), 1.0);
        QCOMPARE(sample(metrics, "trelvo_listener_datagrams_total{listener=\"1\"}"), 1.0);
        QCOMPARE(sample(metrics, "trelvo_listener_datagrams_refused_total{listener=\"0\","
                                 "reason=\"control_character\"}"),
                 1.0);
        QVERIFY(sample(metrics, "trelvo_unit_logins_total{unit=\"1\"}") >= 1.0);
        const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
        // On CI, where CI=true, a missing promtool fails the test; elsewhere the format check is
        // skipped.
        QVERIFY2(!promtool.isEmpty() || qEnvironmentVariable("CI") != QLatin1String("true"),
                 "promtool is missing (apt install prometheus)");
        if (!promtool.isEmpty()) {
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
            // promtool check metrics reads the exposition text from standard input.
            check.write(metrics);
            check.closeWriteChannel();
            QVERIFY(check.waitForFinished(30000));
            QVERIFY2(check.exitCode() == 0, check.readAll().constData());
        }

        // A client that sends an endless header is cut off; the relay goes on.
        QTcpSocket flood;
        flood.connectToHost(address, port);
        QVERIFY(flood.waitForConnected(5000));
        flood.write("GET /health HTTP/1.1\r\nX-Flood: ");
        const QByteArray chunk(4096, 'a');
        for (int i = 0; i < 64 && flood.state() == QAbstractSocket::ConnectedState; ++i) {
            flood.write(chunk);
            flood.waitForBytesWritten(1000);
            QTest::qWait(10);
        }
        QVERIFY(QTest::qWaitFor([&] { return flood.state() == QAbstractSocket::UnconnectedState; },
                                15000));
        ProgramProcess::send(rds, "<RDS:PS><Msg:SOIR>");
        QVERIFY(QTest::qWaitFor([&] { return sim.received().contains("rds.ps=SOIR"); }, 10000));

        // The page shows the unit and the latest relayed text, but neither the password nor the
        // token.
        const QByteArray page = request(base, QStringLiteral("/")).body;
        QVERIFY(page.contains("Sound4 N° 1"));
        QVERIFY(page.contains("SOIR"));
        QVERIFY(!page.contains("ravin") && !page.contains(Token));

        // Unit 2 has logged in since refusals were turned off, so /health, HEAD included, and
        // --status all report every unit up.
        QVERIFY(waitForHealth(base, 200));
        QCOMPARE(request(base, QStringLiteral("/health"), "HEAD").status, 200);
        QCOMPARE(runStatus(root.path()), 0);

        // The unit goes down: 503 naming it, then 200 once it is back.
        QVERIFY(sim.control("power-cycle 3000"));
        QVERIFY(waitForHealth(base, 503));
        // The body is JSON with status "degraded" and the name of the unit that is down.
        const QJsonObject health =
            QJsonDocument::fromJson(request(base, QStringLiteral("/health")).body).object();
        QCOMPARE(health.value(QStringLiteral("status")).toString(), QStringLiteral("degraded"));
        QVERIFY(QJsonDocument(health).toJson().contains("unit 1"));
        QCOMPARE(runStatus(root.path()), 1);
        // A message for it logs it in again once it is on.
        QTest::qWait(3500);
        // The message is sent after the wait, so that it is what brings unit 1 back to a login.
        ProgramProcess::send(rds, "<RDS:PS><Msg:RETOUR>");
        QVERIFY(waitForHealth(base, 200));
        const QByteArray after = request(base, QStringLiteral("/metrics")).body;
        QVERIFY(sample(after, "trelvo_unit_sessions_lost_total{unit=\"1\"}") >= 1.0);
        // Its preset given again; its name is the newer one held meanwhile.
        QCOMPARE(sample(after, "trelvo_unit_state_restores_total{unit=\"1\"}"), 1.0);
        // Exactly 1: unit 1's power cycle did not make unit 2 log in again.
        QCOMPARE(sample(after, "trelvo_unit_logins_total{unit=\"2\"}"), 1.0);

        program.process().terminate();
        QVERIFY(program.process().waitForFinished(30000));
        // After the stop, --status is back to 2, as before the start.
        QCOMPARE(runStatus(root.path()), 2);
    }

    // A unit whose user is blank takes no login: once its session is open it is up,
    // for the health, --status and the metrics alike, though never logged in.
    void unitWithoutLoginIsUp() {
        SimulatorProcess sim;
        QVERIFY(sim.port() != 0);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        const QString address = ownLoopbackAddress();
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // User_0 is blank, and no PW_0 is given, matching a simulator started without
            // --password.
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(sim.port()) +
                      "\r\nUser_0=\r\nConnected_0=1\r\n[Supervision]\r\nPort=9189\r\nAdresse=" +
                      address.toLatin1() + "\r\n");
        }
        ProgramProcess program(
            {QStringLiteral("--headless"), QStringLiteral("--root"), root.path()}, "(headless)");
        QVERIFY(program.waitUntilRunning());
        const QString base = QStringLiteral("http://%1:9189").arg(address);
        QVERIFY(waitForHealth(base, 200));
        const QByteArray metrics = request(base, QStringLiteral("/metrics")).body;
        // Connected and up, yet not logged in. The simulator lines below show that no login was
        // ever sent.
        QCOMPARE(sample(metrics, "trelvo_unit_connected{unit=\"1\"}"), 1.0);
        QCOMPARE(sample(metrics, "trelvo_unit_logged_in{unit=\"1\"}"), 0.0);
        QCOMPARE(sample(metrics, "trelvo_unit_up{unit=\"1\"}"), 1.0);
        QByteArray said;
        QCOMPARE(runStatus(root.path(), &said), 0);
        QVERIFY2(said.contains("unit 1: ok: 127.0.0.1:" + QByteArray::number(sim.port()) +
                               ": connected (no login: its user is blank)"),
                 said.constData());
        for (const QByteArray& line : sim.received()) {
            QVERIFY2(!line.startsWith("login"), line.constData());
        }
    }

    // Without a token, the status page as a browser shows it; and with Port 0,
    // nothing listens.
    void statusPageInABrowser() {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty()) {
            // On CI a missing chromium fails the test; elsewhere the test is skipped.
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("chromium is missing");
            }
            QSKIP("chromium is not installed");
        }
        SimulatorProcess sim({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(sim.port() != 0);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        const QString address = ownLoopbackAddress();
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(sim.port()) +
                      "\r\nPW_0=ravin\r\nConnected_0=1\r\n[Supervision]\r\nPort=9188\r\nAdresse=" +
                      address.toLatin1() + "\r\n");
        }
        ProgramProcess program(
            {QStringLiteral("--headless"), QStringLiteral("--root"), root.path()}, "(headless)");
        QVERIFY(program.waitUntilRunning());
        const QString base = QStringLiteral("http://%1:9188").arg(address);
        QVERIFY(waitForHealth(base, 200));
        QProcess browser;
        // --dump-dom prints the page's DOM after it has loaded, so text written by the page's
        // scripts is checked as well.
        browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                 QStringLiteral("--disable-gpu"), QStringLiteral("--dump-dom"),
                                 base + QStringLiteral("/")});
        QVERIFY(browser.waitForFinished(90000));
        const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
        QVERIFY2(dom.contains(QStringLiteral("Sound4 N° 1")), qPrintable(dom));
        QVERIFY(dom.contains(QStringLiteral("Sound4 N° 1 : connectée")));
        // Settings index 2 is absent from the settings, yet the page still lists unit 3 and shows
        // it as not configured.
        QVERIFY(dom.contains(QStringLiteral("Sound4 N° 3 : non configurée")));
        QVERIFY(!dom.contains(QStringLiteral("ravin")));
    }
};

QTEST_GUILESS_MAIN(TestHeadlessSupervision)
#include "tst_headless_supervision.moc"
