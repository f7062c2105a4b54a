#include "ProgramProcess.h"
#include "SimulatorProcess.h"
#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <unistd.h>

// The settings file read again on SIGHUP by the real headless program, as the
// service manager's reload asks: what changed is applied end to end (units,
// [Supervision], the read-back options), a file that cannot be read keeps the
// program relaying as it was, and the windowed program ignores the signal.
namespace {

const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");

// A loopback address of this test process alone: fixed ports on it meet no other test's.
QString ownLoopback() {
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.%1.%2.11").arg(1 + pid % 250).arg((pid / 250) % 250);
}

// The HTTP status of a GET on the endpoint; 0 when nothing answered.
int status(quint16 port, const QString& path, QByteArray* body = nullptr) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://%1:%2%3").arg(ownLoopback()).arg(port).arg(path))));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) {
        reply->abort();
    }
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body) {
        *body = reply->readAll();
    }
    delete reply;
    return code;
}

// One sample of the endpoint's /metrics ("trelvo_unit_up{unit=\"1\"}"); -1 when absent.
double sample(quint16 port, const QByteArray& name) {
    QByteArray metrics;
    status(port, QStringLiteral("/metrics"), &metrics);
    for (const QByteArray& line : metrics.split('\n')) {
        if (line.startsWith(name + ' ')) {
            return line.mid(name.size() + 1).toDouble();
        }
    }
    return -1;
}

// The established TCP connections to a loopback port, from the kernel's table: the
// program's sessions on a simulated unit.
int sessionsTo(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n').mid(1)) {
        const QList<QByteArray> f = line.simplified().split(' ');
        count += f.size() > 3 && f.at(3) == "01" && f.at(2).endsWith(remote) ? 1 : 0;
    }
    return count;
}

// The environment without what would make the trace lines carry a priority.
QProcessEnvironment
withoutJournal(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    return env;
}

// The program with its trace lines on standard error too, read as they come (the
// daily file is written in batches).
class TracedProgram : public ProgramProcess {
public:
    TracedProgram(QStringList arguments, const QByteArray& marker,
                  const QProcessEnvironment& environment = withoutJournal())
        : ProgramProcess(arguments << QStringLiteral("--log-stderr"), marker, environment) {}

    // The whole trace lines so far that contain a text.
    QList<QByteArray> lines(const QByteArray& text) {
        m_err += process().readAllStandardError();
        QList<QByteArray> found;
        for (const QByteArray& line : m_err.left(m_err.lastIndexOf('\n') + 1).split('\n')) {
            if (line.contains(text)) {
                found << line.trimmed();
            }
        }
        return found;
    }

    // SIGHUP; the trace line of the reload it caused (empty when none came).
    QByteArray reload() {
        const qsizetype before = lines("Settings: reload").size();
        if (::kill(pid_t(process().processId()), SIGHUP) != 0) {
            return {};
        }
        QList<QByteArray> now;
        if (!QTest::qWaitFor([&] { return (now = lines("Settings: reload")).size() > before; },
                             10000)) {
            qWarning("no reload line; the trace ends with:\n%s", m_err.right(3000).constData());
            return {};
        }
        return now.at(before);
    }

private:
    QByteArray m_err;
};

qsizetype countOf(const QList<QByteArray>& lines, const QByteArray& line) {
    return lines.count(line);
}

// A unit that acknowledges every line: "OK : LOGIN" to a login, "OK" to anything
// else, a query included. The lines received are kept.
class AcknowledgingUnit {
public:
    AcknowledgingUnit() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* session = m_server.nextPendingConnection()) {
                QObject::connect(session, &QTcpSocket::readyRead, [this, session] {
                    while (session->canReadLine()) {
                        const QByteArray line = session->readLine().trimmed();
                        m_received << line;
                        session->write(line.startsWith("login") ? "OK : LOGIN\r\n" : "OK\r\n");
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    const QList<QByteArray>& received() const { return m_received; }

private:
    QTcpServer m_server;
    QList<QByteArray> m_received;
};

// The settings of a station with unit 0 and, optionally, unit 1; the raw listener
// (0) on a port of the system's choosing; the endpoint on ownLoopback().
struct StationSettings {
    QByteArray ip0 = "127.0.0.1";
    quint16 port0 = 0;
    quint16 port1 = 0; // 0: no unit 1
    quint16 supervision = 9187;
    QByteArray sound4Extra; // more lines of [Sound4]

    QByteArray text() const {
        QByteArray ini = "[Sound4]\r\nIP_0=" + ip0 + "\r\nPort_0=" + QByteArray::number(port0) +
                         "\r\nPW_0=ravin\r\nConnected_0=1\r\n";
        if (port1 != 0) {
            ini += "IP_1=127.0.0.1\r\nPort_1=" + QByteArray::number(port1) +
                   "\r\nPW_1=ravin\r\nConnected_1=1\r\n";
        }
        return ini + sound4Extra +
               "[Peripheriques_Reseau_Reception_UDP_0]\r\nIP=127.0.0.1\r\nPort=0\r\nActif=1\r\n"
               "[Supervision]\r\nPort=" +
               QByteArray::number(supervision) + "\r\nAdresse=" + ownLoopback().toLatin1() + "\r\n";
    }
};

QString settingsFile(const QString& root) {
    return root + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini");
}

bool writeSettings(const QString& root, const StationSettings& settings) {
    QDir().mkpath(root + SettingsFolder);
    QFile ini(settingsFile(root));
    return ini.open(QIODevice::WriteOnly) && ini.write(settings.text()) > 0;
}

std::unique_ptr<TracedProgram> startHeadless(const QString& root) {
    return std::make_unique<TracedProgram>(
        QStringList{QStringLiteral("--headless"), QStringLiteral("--root"), root}, "(headless)");
}

enum class Edit { MoveUnit, MoveSupervision, RemoveFile, UnreadableFile, BlankAddress };

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestHeadlessReload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appliedEndToEnd_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArrayList>("said"); // in the reload's trace line
        QTest::addColumn<int>("relaysTo");        // the simulator a message reaches; -1 none
        QTest::addColumn<bool>("endpointMoved");  // the second supervision port answers
        const QByteArrayList unread{
            "Err: Settings: reload: ", ") cannot be read: ", ": the running settings are kept"};
        QTest::newRow("unit moved to another simulator")
            << Edit::MoveUnit
            << QByteArrayList{"Settings: reloaded from ", "Sound4 #0 new session on "} << 1
            << false;
        QTest::newRow("[Supervision] port moved")
            << Edit::MoveSupervision
            << QByteArrayList{"Settings: reloaded from ", "supervision http://"} << 0 << true;
        QTest::newRow("file removed") << Edit::RemoveFile << unread << 0 << false;
        QTest::newRow("file unreadable") << Edit::UnreadableFile << unread << 0 << false;
        QTest::newRow("unit address blanked")
            << Edit::BlankAddress
            << QByteArrayList{"Settings: reloaded from ", "Sound4 #0 disconnected (no address)"}
            << -1 << false;
    }
    void appliedEndToEnd() {
        QFETCH(Edit, edit);
        QFETCH(QByteArrayList, said);
        QFETCH(int, relaysTo);
        QFETCH(bool, endpointMoved);
        if (edit == Edit::UnreadableFile && ::geteuid() == 0) {
            QSKIP("root reads a file of mode 000");
        }
        SimulatorProcess first({QStringLiteral("--password"), QStringLiteral("ravin")});
        SimulatorProcess second({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(first.port() != 0 && second.port() != 0);
        const std::array<SimulatorProcess*, 2> sims{&first, &second};
        QTemporaryDir root;
        StationSettings settings;
        settings.port0 = first.port();
        QVERIFY(writeSettings(root.path(), settings));
        const auto program = startHeadless(root.path());
        QVERIFY(program->waitUntilRunning());
        const quint16 raw = program->listenerPort(0);
        QVERIFY(raw != 0);
        QTRY_COMPARE_WITH_TIMEOUT(sample(settings.supervision, "trelvo_unit_up{unit=\"1\"}"), 1.0,
                                  10000);
        QCOMPARE(sessionsTo(first.port()), 1);

        switch (edit) {
        case Edit::MoveUnit:
            settings.port0 = second.port();
            said.last() += "127.0.0.1:" + QByteArray::number(second.port());
            break;
        case Edit::MoveSupervision:
            settings.supervision = 9188;
            said.last() += ownLoopback().toLatin1() + ":9188";
            break;
        case Edit::BlankAddress:
            settings.ip0.clear();
            break;
        case Edit::RemoveFile:
        case Edit::UnreadableFile:
            break;
        }
        if (edit == Edit::RemoveFile) {
            QVERIFY(QFile::remove(settingsFile(root.path())));
        } else if (edit == Edit::UnreadableFile) {
            QVERIFY(QFile::setPermissions(settingsFile(root.path()), {}));
        } else {
            QVERIFY(writeSettings(root.path(), settings));
        }
        const QByteArray line = program->reload();
        for (const QByteArray& part : said) {
            QVERIFY2(line.contains(part), line.constData());
        }
        QCOMPARE(program->process().state(), QProcess::Running);

        // The endpoint answers where the running settings say, and only there.
        const quint16 endpoint = endpointMoved ? 9188 : 9187;
        QTRY_VERIFY_WITH_TIMEOUT(status(endpoint, QStringLiteral("/health")) != 0, 10000);
        QCOMPARE(status(endpointMoved ? 9187 : 9188, QStringLiteral("/health")), 0);

        // A player message after the reload: on the unit's session of now, if any.
        const QByteArray command = "rds.ps=AFTER";
        ProgramProcess::send(raw, "<SD4:" + command + "><NoSound4:0>");
        if (relaysTo >= 0) {
            SimulatorProcess& to = *sims[size_t(relaysTo)];
            QTRY_VERIFY_WITH_TIMEOUT(to.received().contains(command), 10000);
            QCOMPARE(countOf(to.received(), "login admin,ravin"), qsizetype(1));
            QCOMPARE(sessionsTo(to.port()), 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(sample(endpoint, "trelvo_unit_connected{unit=\"1\"}"), 0.0,
                                      10000);
            QTest::qWait(1000); // time enough for the message, had it a session to go to
        }
        const int otherSim = relaysTo == 0 ? 1 : 0;
        QVERIFY(!sims[size_t(otherSim)]->received().contains(command));
        QTRY_COMPARE_WITH_TIMEOUT(sessionsTo(sims[size_t(otherSim)]->port()), 0, 10000);
        QCOMPARE(program->process().state(), QProcess::Running);
    }

    // The read-back's options taken from the file at each reload: turned on, its
    // period applies; with Corriger_Etat a value found otherwise is set again; turned
    // off, no query goes to the units. A unit that answers a query "OK" took it as a
    // command: that is no value on air, the key is not verified on that unit.
    void readBackOptionsFollowTheFile() {
        SimulatorProcess sim({QStringLiteral("--password"), QStringLiteral("ravin")});
        AcknowledgingUnit acknowledging;
        QVERIFY(sim.port() != 0 && acknowledging.port() != 0);
        QTemporaryDir root;
        StationSettings settings;
        settings.port0 = sim.port();
        settings.port1 = acknowledging.port();
        settings.sound4Extra = "Verifier_Etat=0\r\nCorriger_Etat=0\r\n";
        QVERIFY(writeSettings(root.path(), settings));
        const auto program = startHeadless(root.path());
        QVERIFY(program->waitUntilRunning());
        const quint16 raw = program->listenerPort(0);
        QVERIFY(raw != 0);
        QTRY_COMPARE_WITH_TIMEOUT(sample(settings.supervision, "trelvo_unit_up{unit=\"2\"}"), 1.0,
                                  10000);
        ProgramProcess::send(raw, "<SD4:rds.ps=MATIN><NoSound4:0>");
        ProgramProcess::send(raw, "<SD4:rds.ps=MATIN><NoSound4:1>");
        QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains("rds.ps=MATIN"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(acknowledging.received().contains("rds.ps=MATIN"), 10000);

        // On, every 10 s (the shortest period), correcting.
        settings.sound4Extra = "Verifier_Etat=10\r\nCorriger_Etat=1\r\n";
        QVERIFY(writeSettings(root.path(), settings));
        QByteArray line = program->reload();
        QVERIFY2(line.contains("Settings: reloaded from ") &&
                     line.contains(": state options (Corriger_Etat=1, Verifier_Etat=10)"),
                 line.constData());
        // The first round a period after the reload.
        QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains("rds.ps?"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(acknowledging.received().contains("rds.ps?"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            program->lines("TELNET: Sound4 #1: rds.ps cannot be read back (OK): not verified")
                .size(),
            qsizetype(1), 10000);

        // Changed as from the unit's front panel: read otherwise, set again at once.
        QVERIFY(sim.control("set rds.ps AUTRE"));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(sim.received(), "rds.ps=MATIN"), qsizetype(2), 30000);
        // Its trace line is written off the event loop: it may come after the unit's line.
        QTRY_COMPARE_WITH_TIMEOUT(
            program
                ->lines("Err: TELNET: Sound4 #0: rds.ps on air is 'AUTRE', the player set 'MATIN'")
                .size(),
            qsizetype(1), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            sample(settings.supervision, "trelvo_unit_onair_different{unit=\"1\"}"), 0.0, 10000);

        // "OK" was never taken as the value on air: no incident, nothing set again,
        // and the key not asked again.
        QVERIFY(program->lines("on air is 'OK'").isEmpty());
        QCOMPARE(sample(settings.supervision, "trelvo_unit_onair_mismatches_total{unit=\"2\"}"),
                 0.0);
        QCOMPARE(sample(settings.supervision, "trelvo_unit_onair_different{unit=\"2\"}"), 0.0);
        QCOMPARE(countOf(acknowledging.received(), "rds.ps=MATIN"), qsizetype(1));
        QCOMPARE(countOf(acknowledging.received(), "rds.ps?"), qsizetype(1));

        // Off: no query goes to the unit for longer than a period.
        settings.sound4Extra = "Verifier_Etat=0\r\nCorriger_Etat=1\r\n";
        QVERIFY(writeSettings(root.path(), settings));
        line = program->reload();
        QVERIFY2(line.contains(": state options (Verifier_Etat=0)"), line.constData());
        QVERIFY(sim.control("set rds.ps NUIT"));
        const qsizetype asked = countOf(sim.received(), "rds.ps?");
        QTest::qWait(12000);
        QCOMPARE(countOf(sim.received(), "rds.ps?"), asked);
        QCOMPARE(countOf(sim.received(), "rds.ps=MATIN"), qsizetype(2));
        QCOMPARE(program->process().state(), QProcess::Running);
    }

    // The windowed program's settings change in its window: SIGHUP neither ends it
    // nor reloads the file.
    void windowedProgramIgnoresIt() {
        XServer x;
        if (x.display().isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("no X server (apt install xvfb)");
            }
            QSKIP("Xvfb is not installed");
        }
        SimulatorProcess first({QStringLiteral("--password"), QStringLiteral("ravin")});
        SimulatorProcess second({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(first.port() != 0 && second.port() != 0);
        QTemporaryDir root;
        StationSettings settings;
        settings.port0 = first.port();
        QVERIFY(writeSettings(root.path(), settings));
        // The suite's data file is where the site says: no question at start.
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/c/KZ_Data")));
        QFile data(root.path() + QStringLiteral("/c/KZ_Data/FRAD000.bt6"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(512, '\0'));
        data.close();
        TracedProgram program({QStringLiteral("--root"), root.path()}, "(windows)",
                              withoutJournal(x.environment()));
        QVERIFY2(program.waitUntilRunning(), program.process().readAllStandardError().constData());
        const quint16 raw = program.listenerPort(0);
        QVERIFY(raw != 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.received().contains("login admin,ravin"), 10000);

        settings.port0 = second.port();
        QVERIFY(writeSettings(root.path(), settings));
        const QByteArray line = program.reload();
        QVERIFY2(line.contains("Settings: reload asked (SIGHUP): ignored"), line.constData());
        ProgramProcess::send(raw, "<SD4:rds.ps=STILL><NoSound4:0>");
        QTRY_VERIFY_WITH_TIMEOUT(first.received().contains("rds.ps=STILL"), 10000);
        QVERIFY(second.received().isEmpty());
        QCOMPARE(program.process().state(), QProcess::Running);
        QVERIFY(program.lines("Settings: reloaded").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHeadlessReload)
#include "tst_headless_reload.moc"
