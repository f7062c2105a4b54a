/*
 * Runs the real executable as a child process with its windows on a private X server and a unit
 * simulator. The first test writes settings under a temporary root and waits for the main window.
 * It checks that the unit is logged in and that a message sent to the UDP listener reaches the
 * unit as an RDS command. The second test drives keys through xdotool to leave an unsaved edit in
 * the settings window. Both end with SIGTERM, then check exit status 0 and what the stop wrote to
 * the positions, settings and log files.
 */
#include "ProgramProcess.h"
#include "SimulatorProcess.h"
#include "XServer.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The program as a station starts it on a desktop: the real executable with its
// windows on a real X server, still relaying, stopped by SIGTERM.
namespace {

// The program runs with --root, so files it writes as C:\... paths are found under the temporary
// root plus this path.
const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");

// Returns an empty array when the file cannot be opened, so the checks fail on content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// xdotool on the test's X server; its standard output.
QString xdotool(const XServer& x, const QStringList& arguments) {
    // Runs with the X server's environment so xdotool acts on the test's display. It waits at most
    // 10 s, and the output is trimmed of its newline so a window id can be passed straight to the
    // next call.
    QProcess p;
    p.setProcessEnvironment(x.environment());
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestWindowed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsItsWindowRelaysAndStops() {
        XServer x;
        // An empty display means Xvfb could not start. Under CI that is a failure, and elsewhere
        // the test is skipped.
        if (x.display().isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("no X server (apt install xvfb)");
            }
            QSKIP("Xvfb is not installed");
        }
        // The simulator accepts the login only with this password; port 0 means it is not
        // listening.
        SimulatorProcess sim({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(sim.port() != 0);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Unit 0 points at the simulator with its password and is stored as connected.
            // Listener 1 asks for port 0, so the port actually bound is read later through
            // listenerPort(1).
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(sim.port()) +
                      "\r\nPW_0=ravin\r\nConnected_0=1\r\n"
                      "[Peripheriques_Reseau_Reception_UDP_1]\r\nIP=127.0.0.1\r\nPort=0\r\n"
                      "Actif=1\r\n");
        }

        // The suite's data file is where the site says: no question at start.
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/c/KZ_Data")));
        {
            // A 512-byte data file where the site expects it, so the start asks nothing.
            QFile data(root.path() + QStringLiteral("/c/KZ_Data/FRAD000.bt6"));
            QVERIFY(data.open(QIODevice::WriteOnly));
            data.write(QByteArray(512, '\0'));
        }

        ProgramProcess program({QStringLiteral("--root"), root.path()}, "(windows)",
                               x.environment());
        QVERIFY2(program.waitUntilRunning(), program.process().readAllStandardError().constData());
        // The opening quote anchors the match to the start of a window name in the tree dump.
        QTRY_VERIFY_WITH_TIMEOUT(x.windowTree().contains(QStringLiteral("\"Ondelia: Trelvo - ")),
                                 10000);

        const quint16 port = program.listenerPort(1);
        QVERIFY(port != 0);
        // The program logs in unit 0 with the stored password as soon as it runs.
        QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains("login admin,ravin"), 10000);
        // A tagged message to listener 1 must reach the simulator as an rds.ps assignment.
        ProgramProcess::send(port, QByteArrayLiteral("<RDS:PS><Msg:ONAIR>"));
        QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains("rds.ps=ONAIR"), 10000);

        program.process().terminate(); // SIGTERM: no question
        QVERIFY(program.process().waitForFinished(30000));
        // Normal exit with code 0 shows that SIGTERM went through the program's own stop and did
        // not kill it.
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        // The stop writes the main window's position even though the test never moved it.
        const QByteArray positions =
            readAll(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo_Positions.Ini"));
        QVERIFY2(positions.contains("[FrmPos]"), positions.constData());
        QVERIFY(positions.contains("Frm_Main_Left="));
        QVERIFY(positions.contains("Frm_Main_Top="));
    }

    // SIGTERM while the settings window holds an edit: no question, the edit is not
    // saved and one line says so, the Connected_ keys are written, status 0.
    void systemStopAsksNothing() {
        XServer x;
        // Both Xvfb and xdotool are needed, and a missing one skips even under CI.
        if (x.display().isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("Xvfb or xdotool is not installed");
        }
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/c/KZ_Data")));
        QFile data(root.path() + QStringLiteral("/c/KZ_Data/FRAD000.bt6"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(512, '\0'));
        data.close();
        ProgramProcess program({QStringLiteral("--root"), root.path()}, "(windows)",
                               x.environment());
        QVERIFY2(program.waitUntilRunning(), program.process().readAllStandardError().constData());
        // --sync makes xdotool wait until a visible window's name matches the anchored pattern.
        const QString main = xdotool(x, {QStringLiteral("search"), QStringLiteral("--sync"),
                                         QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QStringLiteral("^Ondelia: Trelvo - ")});
        QVERIFY(!main.isEmpty());
        xdotool(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main,
                    QStringLiteral("key"), QStringLiteral("ctrl+o")}); // "Options..."
        const QString setup = xdotool(x, {QStringLiteral("search"), QStringLiteral("--sync"),
                                          QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QStringLiteral("^Options: ")});
        QVERIFY(!setup.isEmpty());
        // Past the tab strip, into the first text field.
        xdotool(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), setup,
                    QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("type"),
                    QStringLiteral("zq7")});
        // "Options..." again hides the window, edit kept: once it is hidden, the
        // program has read the keys typed before.
        xdotool(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main,
                    QStringLiteral("key"), QStringLiteral("ctrl+o")});
        // This search has no --sync, so it returns empty once no visible window matches; the loop
        // polls until the settings window is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(
            xdotool(x, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), QStringLiteral("^Options: ")})
                .isEmpty(),
            10000);

        program.process().terminate();
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        const QByteArray settings =
            readAll(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
        // Connected_3 is written with 0 although no unit 3 was configured here.
        QVERIFY2(settings.contains("Connected_3=0"), settings.constData());
        QVERIFY(!settings.contains("zq7"));
        const QDir logs(root.path() + QStringLiteral("/c/AudioLog/Histo_KZ3_Trelvo"));
        QByteArray log;
        // The log's name depends on the day, so every .Log file in the folder is read and joined.
        for (const QString& name : logs.entryList({QStringLiteral("*.Log")}, QDir::Files)) {
            log += readAll(logs.filePath(name));
        }
        QVERIFY(log.contains("Application closed by the system (SIGTERM)"));
        QCOMPARE(log.count("edited settings not saved"), 1);
    }
};

QTEST_GUILESS_MAIN(TestWindowed)
#include "tst_windowed.moc"
