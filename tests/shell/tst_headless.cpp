/*
 * Runs the real executable headless as a separate process on a temporary root, with a settings
 * file written first. Simulator processes stand for the units, and UDP datagrams reach the program
 * over loopback. The tests check three things. First, a message is relayed, and a second copy on
 * the same root exits with code 3 and leaves the first still relaying. Second, a second copy
 * started as another user is refused as well. Third, SIGTERM ends the program with code 0 and the
 * settings and log written, even while one unit refuses connections. The helpers poll a
 * simulator's received lines and join the daily log files in name order.
 */
#include "CiGuard.h"
#include "ProgramProcess.h"
#include "RefusingPort.h"
#include "SimulatorProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <unistd.h>

// The program as a station runs it: the real executable, headless, on a fresh root,
// relaying real datagrams to the simulator, stopped by SIGTERM.
namespace {

const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");

class HeadlessProgram : public ProgramProcess {
public:
    explicit HeadlessProgram(const QString& root)
        : ProgramProcess({QStringLiteral("--headless"), QStringLiteral("--root"), root},
                         "(headless)") {}
};

void send(quint16 port, const QByteArray& datagram) {
    ProgramProcess::send(port, datagram);
}

bool waitForLine(const SimulatorProcess& sim, const QByteArray& line) {
    // This polls up to 100 times with 50 ms waits, about five seconds in all; qWait runs the event
    // loop between checks.
    for (int i = 0; i < 100; ++i) {
        if (sim.received().contains(line)) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, so the contains checks that follow fail
    // instead of aborting.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray logText(const QString& root) {
    QByteArray text;
    const QDir dir(root + QStringLiteral("/c/AudioLog/Histo_KZ3_Trelvo"));
    // Only the .Log files are read, sorted by name, so the logs of several days are joined in
    // order.
    for (const QString& name : dir.entryList({QStringLiteral("*.Log")}, QDir::Files, QDir::Name)) {
        text += readAll(dir.filePath(name));
    }
    return text;
}

} // namespace

class TestHeadless : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relaysUntilStoppedAndRefusesASecondCopy() {
        // The simulator demands this password; PW_0 in the settings must match it for the "login
        // admin,ravin" line to appear.
        SimulatorProcess sim({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(sim.port() != 0);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Port=0 for listener 1 lets the system pick its port; listenerPort(1) below reads the
            // port it got, with 1 matching the _1 suffix of the section.
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(sim.port()) +
                      "\r\nPW_0=ravin\r\nConnected_0=1\r\n"
                      "[Peripheriques_Reseau_Reception_UDP_1]\r\nIP=127.0.0.1\r\nPort=0\r\n"
                      "Actif=1\r\n");
        }

        HeadlessProgram first(root.path());
        QVERIFY(first.waitUntilRunning());
        const quint16 udpPort = first.listenerPort(1); // port 0: the system chose it
        QVERIFY(udpPort != 0);
        // Logged in at start because its Connected_ key read "1".
        QVERIFY(waitForLine(sim, QByteArrayLiteral("login admin,ravin")));

        send(udpPort, QByteArrayLiteral("<RDS:PS><Msg:MORNING>"));
        QVERIFY(waitForLine(sim, QByteArrayLiteral("rds.ps=MORNING")));

        // A second copy on the same root gives up and leaves the first alone.
        QProcess second;
        // The second copy is a plain QProcess, so its exit can be awaited and its code read
        // directly.
        second.start(QStringLiteral(TRELVO_EXE_PATH),
                     {QStringLiteral("--headless"), QStringLiteral("--root"), root.path()});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 3);
        QVERIFY(logText(root.path())
                    .contains("Application encore charg\xe9"
                              "e en m\xe9moire."));
        // The first copy must still relay after the refused start.
        send(udpPort, QByteArrayLiteral("<RDS:PS><Msg:AGAIN>"));
        QVERIFY(waitForLine(sim, QByteArrayLiteral("rds.ps=AGAIN")));

        QElapsedTimer stopping;
        stopping.start();
        // The time between SIGTERM and the exit is logged so that a slow shutdown shows up in the
        // test output.
        first.process().terminate(); // SIGTERM
        QVERIFY(first.process().waitForFinished(30000));
        qInfo("headless program stopped %lld ms after SIGTERM", stopping.elapsed());
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);

        const QByteArray settings =
            readAll(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
        // The settings are written back on the way out: Connected_0 keeps 1, and a Connected_1=0
        // line appears although the file written above had no unit 1.
        QVERIFY(settings.contains("Connected_0=1\r\n"));
        QVERIFY(settings.contains("Connected_1=0\r\n"));
        QVERIFY(logText(root.path()).contains("---------- FrmSetup: Form_Unload: End"));
        QVERIFY(readAll(root.path() + QStringLiteral("/c/Mirevox/Ondelia/Config/MX_PRG.ini"))
                    .contains("Start=0FF"));
    }

    // A copy started by another user, who cannot write the first copy's lock file,
    // is refused all the same.
    void refusesASecondCopyOfAnotherUser() {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Changing to another user needs root and the setpriv tool; without them this test is not
        // run here.
        if (::geteuid() != 0 || setpriv.isEmpty()) {
            SKIP_OR_FAIL_IN_CI("needs root and setpriv to start a copy as nobody");
        }
        QTemporaryDir root;
        // Owner rwx and others r-x: the nobody user can enter the root and read it, but cannot
        // create or write files there, so it cannot write the first copy's lock file.
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        HeadlessProgram first(root.path());
        QVERIFY(first.waitUntilRunning());
        QProcess second;
        // The setpriv options drop the user, the group and the supplementary groups before the
        // executable runs.
        second.start(setpriv,
                     {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), QStringLiteral(TRELVO_EXE_PATH),
                      QStringLiteral("--headless"), QStringLiteral("--root"), root.path()});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 3);
        QVERIFY(second.readAllStandardError().contains("another copy runs"));
        // The refused copy must not have disturbed the first one.
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    // SIGTERM while unit 0 is switched off and its messages wait, and unit 2 floods
    // lines: the program ends at once and cleanly, and unit 1 was relayed meanwhile.
    void stopsDuringAnOutage() {
        RefusingPort off;
        SimulatorProcess unit1({QStringLiteral("--password"), QStringLiteral("ravin")});
        SimulatorProcess flooding(
            {QStringLiteral("--password"), QStringLiteral("ravin"), QStringLiteral("--flood")});
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Unit 0 points at the refusing port, unit 1 at a normal simulator and unit 2 at the
            // flooding one; listener 0 gets a port of the system's choice.
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(off.port()) +
                      "\r\nConnected_0=1\r\nIP_1=127.0.0.1\r\nPort_1=" +
                      QByteArray::number(unit1.port()) +
                      "\r\nConnected_1=1\r\nIP_2=127.0.0.1\r\nPort_2=" +
                      QByteArray::number(flooding.port()) +
                      "\r\nConnected_2=1\r\n"
                      "[Peripheriques_Reseau_Reception_UDP_0]\r\nIP=127.0.0.1\r\nPort=0\r\n"
                      "Actif=1\r\n");
        }
        HeadlessProgram program(root.path());
        QVERIFY(program.waitUntilRunning());
        const quint16 udpPort = program.listenerPort(0);
        QVERIFY(udpPort != 0);
        // The unit index alternates as i % 2: the 50 even messages go to the refused unit 0 and
        // are held, and the 50 odd ones go to unit 1. The last one, i = 99, is odd, which is why
        // S99 is awaited on unit 1. Unit 2 is sent none of them.
        for (int i = 0; i < 100; ++i) {
            send(udpPort, "<SD4:preset.name=S" + QByteArray::number(i) +
                              "><NoSound4:" + QByteArray::number(i % 2) + ">");
            QTest::qWait(5);
        }
        QVERIFY(waitForLine(unit1, QByteArrayLiteral("preset.name=S99")));

        QElapsedTimer stopping;
        stopping.start();
        program.process().terminate(); // SIGTERM
        QVERIFY(program.process().waitForFinished(30000));
        qInfo("stopped %lld ms after SIGTERM during an outage", stopping.elapsed());
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        const QByteArray settings =
            readAll(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
        // Unit 1 keeps Connected_1=1; for unit 0 only the presence of the key is checked, not its
        // value.
        QVERIFY(settings.contains("Connected_1=1\r\n"));
        QVERIFY(settings.contains("Connected_0="));
        const QByteArray log = logText(root.path());
        QVERIFY(log.contains("is down: message held: <SD4:preset.name=S"));
        QVERIFY(log.contains("---------- FrmSetup: Form_Unload: End"));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
