/*
 * Starts the program in headless mode against a temporary root holding a settings file written by
 * the test, and checks how it talks to systemd. NotifySocket plays the service manager's datagram
 * socket: it collects every state update, and the tests poll it with waitFor and read.
 * notifiesTheServiceManager starts the program through ProgramProcess with NOTIFY_SOCKET and
 * WATCHDOG_USEC set, then checks readiness, watchdog beats, a SIGHUP reload and a SIGTERM stop, in
 * that order. traceLinesOnStandardError starts it with a plain QProcess whose standard error goes
 * to a file, and compares those lines, with or without the journal priority prefix, against the
 * daily log files under the root. cleanEnvironment drops the runner's own systemd variables, so
 * each row sets only the ones it means to.
 */
#include "ProgramProcess.h"
#include "RefusingPort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The real program as systemd runs it: it reports to a notification socket of the
// test, and its trace lines go to standard error, for the journal or plainly.
namespace {

// Appended to the temporary root that is passed with --root, so the program reads the test's
// settings and no real ones.
const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");

// A datagram socket like systemd's NOTIFY_SOCKET, under a folder of the test.
class NotifySocket {
public:
    // The address is zero-initialized, so the copied path stays terminated. If socket() fails or
    // the encoded path is too long, m_bound stays false and the caller's QVERIFY(notify.bound())
    // fails the test.
    explicit NotifySocket(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_DGRAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The >= keeps at least one zero byte after the path inside sun_path.
        if (m_fd < 0 || size_t(native.size()) >= sizeof address.sun_path) {
            return;
        }
        memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // Binding creates the socket file inside the caller's QTemporaryDir, which removes it with
        // the folder.
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // m_fd is negative when socket() failed, and then there is nothing to close.
    ~NotifySocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool bound() const { return m_bound; }
    // Every state update received so far, in order.
    const QList<QByteArray>& read() {
        // Drains the queue without blocking: MSG_DONTWAIT makes recv fail (n < 0) once nothing is
        // waiting, which ends the loop. Each datagram becomes one entry, trimmed so that it
        // compares equal to e.g. "READY=1".
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                // The list only grows, so counts taken from it are totals since construction, not
                // since the last call.
                return m_messages;
            }
            m_messages << QByteArray(buffer, qsizetype(n)).trimmed();
        }
    }
    // Waits (events running) until the update arrives; false when it did not.
    bool waitFor(const QByteArray& message) {
        // 600 passes of 50 ms give up to about 30 s; each pass drains the socket again while qWait
        // keeps events running.
        for (int i = 0; i < 600; ++i) {
            if (read().contains(message)) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

private:
    int m_fd;
    bool m_bound = false;
    QList<QByteArray> m_messages;
};

// A failing QVERIFY here returns from this helper only; the test is marked failed, but its caller
// keeps running.
void writeSettings(const QString& root, const QByteArray& text) {
    QVERIFY(QDir().mkpath(root + SettingsFolder));
    QFile ini(root + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(text);
}

// The lines of every daily file, without their line ends.
QList<QByteArray> logLines(const QString& root) {
    // A missing folder gives an empty list. Stripping '\r' makes CRLF and LF files compare the
    // same, and the empty entry that split leaves after a final newline does not affect the
    // lookups.
    QList<QByteArray> lines;
    const QDir dir(root + QStringLiteral("/c/AudioLog/Histo_KZ3_Trelvo"));
    for (const QString& name : dir.entryList({QStringLiteral("*.Log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                lines << (line.endsWith('\r') ? line.chopped(1) : line);
            }
        }
    }
    return lines;
}

// Matching on the end skips whatever precedes the message on the line. Returns the first match, or
// an empty array that callers test with isEmpty.
QByteArray lineEndingWith(const QList<QByteArray>& lines, const QByteArray& end) {
    for (const QByteArray& line : lines) {
        if (line.endsWith(end)) {
            return line;
        }
    }
    return QByteArray();
}

// Without this, a run under a systemd unit or from a terminal attached to the journal would pass
// the runner's own socket, watchdog or journal stream to the program.
QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "JOURNAL_STREAM"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

} // namespace

class TestHeadlessService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notifiesTheServiceManager_data() {
        // The second row names pid 1, which is never the program's own, and expects no WATCHDOG=1
        // at all.
        QTest::addColumn<QString>("watchdogPid"); // empty: not set
        QTest::addColumn<bool>("beats");
        QTest::newRow("watchdog for this process") << QString() << true;
        QTest::newRow("watchdog of another process") << QStringLiteral("1") << false;
    }
    void notifiesTheServiceManager() {
        QFETCH(QString, watchdogPid);
        QFETCH(bool, beats);
        QTemporaryDir root;
        QTemporaryDir sockets;
        // Port 0 lets the system choose a free port; the check after readiness reads it back
        // through listenerPort(1).
        writeSettings(root.path(), "[Peripheriques_Reseau_Reception_UDP_1]\r\nIP=127.0.0.1\r\n"
                                   "Port=0\r\nActif=1\r\n");
        const QString socketPath = sockets.path() + QStringLiteral("/notify");
        NotifySocket notify(socketPath);
        QVERIFY(notify.bound());
        QProcessEnvironment env = cleanEnvironment();
        env.insert(QStringLiteral("NOTIFY_SOCKET"), socketPath);
        // 2 000 000 µs is 2 s. The beat count below expects about one beat a second from this.
        env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("2000000"));
        if (!watchdogPid.isEmpty()) {
            env.insert(QStringLiteral("WATCHDOG_PID"), watchdogPid);
        }
        ProgramProcess program(
            {QStringLiteral("--headless"), QStringLiteral("--root"), root.path()}, "(headless)",
            env);

        QVERIFY(notify.waitFor("READY=1"));
        // Ready once started: the listener was open when it said so.
        QVERIFY(program.waitUntilRunning());
        QVERIFY(program.listenerPort(1) != 0);
        // READY=1 must be the very first update. read() cannot be empty here, because waitFor has
        // just found the message.
        QCOMPARE(notify.read().first(), QByteArray("READY=1"));

        // Half of 2 s: about one beat a second; counted loosely over 4 s.
        const auto beatCount = [&notify] { return notify.read().count("WATCHDOG=1"); };
        // Beats received during startup are set aside, so that for example 5 beats before and 9
        // after count as 4 within the window. The check asks for only 2 to allow for a slow
        // machine. In the other row the total, not the difference, must be zero.
        const qsizetype before = beatCount();
        QTest::qWait(4000);
        const qsizetype during = beatCount() - before;
        if (beats) {
            QVERIFY2(during >= 2, qPrintable(QString::number(during)));
        } else {
            QCOMPARE(beatCount(), 0);
        }

        // systemctl reload: SIGHUP, the file read again, the service manager told
        // that a reload runs and then that it is over.
        QCOMPARE(::kill(pid_t(program.process().processId()), SIGHUP), 0);
        // The second READY=1 may take up to 5 s. The index check then proves it came after
        // RELOADING=1, not before it.
        QVERIFY(notify.waitFor("RELOADING=1"));
        QTRY_COMPARE_WITH_TIMEOUT(notify.read().count("READY=1"), 2, 5000);
        QVERIFY(notify.read().indexOf("RELOADING=1") < notify.read().lastIndexOf("READY=1"));

        // A clean stop exits with code 0. STOPPING=1 is still queued in the socket after the
        // process has exited, and the count of 2 shows that no third READY=1 was sent while
        // stopping.
        program.process().terminate(); // SIGTERM
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY(notify.waitFor("STOPPING=1"));
        QCOMPARE(notify.read().count("READY=1"), 2);
        // The reload read the same file again, so the daily file must record that nothing changed.
        QVERIFY(!lineEndingWith(logLines(root.path()), ": nothing changed").isEmpty());
    }

    void traceLinesOnStandardError_data() {
        QTest::addColumn<bool>("option");  // --log-stderr
        QTest::addColumn<bool>("journal"); // JOURNAL_STREAM names standard error
        QTest::newRow("--log-stderr") << true << false;
        QTest::newRow("journal") << false << true;
        QTest::newRow("journal and --log-stderr") << true << true;
        QTest::newRow("neither") << false << false;
    }
    void traceLinesOnStandardError() {
        QFETCH(bool, option);
        QFETCH(bool, journal);
        // Nothing accepts on this port, so the start of the program logs an incident about unit 1
        // (index 0 in the settings).
        RefusingPort off; // unit 0 cannot be reached: an incident at start
        QTemporaryDir root;
        QTemporaryDir outputs;
        writeSettings(root.path(), "[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" +
                                       QByteArray::number(off.port()) + "\r\nConnected_0=1\r\n");
        const QString errFile = outputs.path() + QStringLiteral("/stderr");
        // Creates the file empty before the start, so that stat below can read its device and
        // inode.
        QVERIFY(QFile(errFile).open(QIODevice::WriteOnly));
        QProcessEnvironment env = cleanEnvironment();
        if (journal) {
            // JOURNAL_STREAM is "device:inode" of the stream. Naming the very file that receives
            // standard error makes the program find its standard error attached to the journal.
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(errFile).constData(), &info), 0);
            env.insert(QStringLiteral("JOURNAL_STREAM"),
                       QString::number(qulonglong(info.st_dev)) + QLatin1Char(':') +
                           QString::number(qulonglong(info.st_ino)));
        }
        QStringList args{QStringLiteral("--headless"), QStringLiteral("--root"), root.path()};
        if (option) {
            args << QStringLiteral("--log-stderr");
        }
        QProcess program;
        program.setProcessEnvironment(env);
        // Append keeps the file, and so the device and inode already placed in JOURNAL_STREAM.
        program.setStandardErrorFile(errFile, QIODevice::Append);
        program.start(QStringLiteral(TRELVO_EXE_PATH), args);
        QByteArray out;
        // Up to 300 waits of 100 ms, about 30 s, for the startup marker on standard output.
        for (int i = 0; i < 300 && !out.contains("(headless)"); ++i) {
            program.waitForReadyRead(100);
            out += program.readAllStandardOutput();
        }
        QVERIFY(out.contains("(headless)"));
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);

        QFile err(errFile);
        QVERIFY(err.open(QIODevice::ReadOnly));
        const QList<QByteArray> stderrLines = err.readAll().split('\n');
        const QList<QByteArray> fileLines = logLines(root.path());
        const QByteArray incident = lineEndingWith(stderrLines, "Unable to connect to Sound4 #1");
        const QByteArray ordinary = lineEndingWith(stderrLines, "FrmMain: Init General: Start");
        // With neither option nor journal, standard error gets no trace lines, while the daily
        // file still gets them.
        if (!option && !journal) {
            QVERIFY(incident.isEmpty());
            QVERIFY(ordinary.isEmpty());
            QVERIFY(!lineEndingWith(fileLines, "FrmMain: Init General: Start").isEmpty());
            return;
        }
        QVERIFY(!incident.isEmpty());
        QVERIFY(!ordinary.isEmpty());
        QByteArray incidentText = incident;
        QByteArray ordinaryText = ordinary;
        // In journal format each line starts with its priority: <3> for the error, <6> for the
        // ordinary line. mid(3) removes that prefix, so the rest must equal a daily-file line
        // exactly.
        if (journal) {
            QVERIFY(incident.startsWith("<3>"));
            QVERIFY(ordinary.startsWith("<6>"));
            incidentText = incident.mid(3);
            ordinaryText = ordinary.mid(3);
        } else {
            QVERIFY(!incident.startsWith('<'));
            QVERIFY(!ordinary.startsWith('<'));
        }
        // The daily file holds the very same lines.
        QVERIFY(fileLines.contains(incidentText));
        QVERIFY(fileLines.contains(ordinaryText));
        // And the last lines of the stop reached standard error too.
        QVERIFY(!lineEndingWith(stderrLines, "FrmSetup: Form_Unload: End").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHeadlessService)
#include "tst_headless_service.moc"
