/*
 * Starts the real executable on Xvfb with a private session bus and accessibility forced on, with
 * unit 0 pointing at a simulator. It then runs an external Python script that walks the
 * accessibility tree. The script's exit status is the verdict, and its merged output becomes the
 * failure message. The program is stopped with SIGTERM afterwards and must exit with code 0.
 */
#include "ProgramProcess.h"
#include "SessionBus.h"
#include "SimulatorProcess.h"
#include "XServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The windowed program as a screen reader sees it: the real executable on Xvfb, on a
// private session bus with the AT-SPI bus, walked by accessibility_tree.py (pyatspi).
namespace {

const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");
// A fixed interpreter path, the same one used by the probe and by the reader.
const QString Python = QStringLiteral("/usr/bin/python3");

// The probe checks that the interpreter imports pyatspi within 30 s and that the AT-SPI bus
// launcher exists. Any failure counts as not installed.
bool atSpiInstalled() {
    QProcess probe;
    probe.start(Python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0 &&
           QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
}

} // namespace

class TestWindowedAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Windows under their captions, every control of the settings window named in
    // words, and unit 1's light read as connected, then disconnected after "Logout".
    void screenReaderReadsTheWindows() {
        XServer x;
        if (x.display().isEmpty() || !atSpiInstalled()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("no X server or AT-SPI (apt install xvfb at-spi2-core python3-pyatspi)");
            }
            QSKIP("Xvfb, at-spi2-core or python3-pyatspi is not installed");
        }
        // The session bus is built on the X server's environment; an empty address means it did
        // not start.
        SessionBus bus(x.environment());
        QVERIFY(!bus.address().isEmpty());
        SimulatorProcess sim({QStringLiteral("--password"), QStringLiteral("ravin")});
        QVERIFY(sim.port() != 0);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + SettingsFolder));
        {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Unit 0 is stored as connected so the script can read its light as connected before
            // its own logout.
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + QByteArray::number(sim.port()) +
                      "\r\nPW_0=ravin\r\nConnected_0=1\r\n");
        }
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/c/KZ_Data")));
        {
            QFile data(root.path() + QStringLiteral("/c/KZ_Data/FRAD000.bt6"));
            QVERIFY(data.open(QIODevice::WriteOnly));
            data.write(QByteArray(512, '\0'));
        }

        QProcessEnvironment env = bus.environment();
        // Makes Qt expose its accessibility interface on the bus without waiting for a screen
        // reader to register.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        ProgramProcess program({QStringLiteral("--root"), root.path()}, "(windows)", env);
        QVERIFY2(program.waitUntilRunning(), program.process().readAllStandardError().constData());

        QProcess reader;
        // The reader gets the same environment so it reaches the same session bus and display as
        // the program.
        reader.setProcessEnvironment(env);
        // Merged channels put the script's errors into the failure message too.
        reader.setProcessChannelMode(QProcess::MergedChannels);
        reader.start(Python, {QStringLiteral(TRELVO_TEST_SUPPORT_DIR "/accessibility_tree.py")});
        // Up to 180 s, as the script walks every window through the bus.
        QVERIFY(reader.waitForFinished(180000));
        const QByteArray said = reader.readAll();
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
                 said.constData());

        // The program is stopped only after the reader finished, so the tree stays up for the
        // whole walk.
        program.process().terminate();
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWindowedAccessibility)
#include "tst_windowed_accessibility.moc"
