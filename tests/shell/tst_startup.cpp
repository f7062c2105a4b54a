/*
 * Tests the startup sequence, and through it the stop, against a program built by ProgramFixture
 * and a fake instance lock. Each test builds a StartupFixture and seeds INI keys through the
 * program's own ini reader and writer. It then calls Startup::run or AnalyseChaineCommand and
 * checks program state, form fields, fake sockets and the combined log. Several tests then run
 * Shutdown::Form_Unload on the same program and read back what the stop wrote to the same files.
 */
#include "FakeInstanceLock.h"
#include "ProgramFixture.h"
#include "shell/Shutdown.h"
#include "shell/Startup.h"

#include <QtTest>

namespace {

// Windows-style paths: the tests pass them through p.paths.toNative whenever they touch the real
// file, so they are keys into the fixture's path mapping and not host paths.
const QString SettingsIni =
    QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Trelvo\\KZ3_Trelvo.Ini");
const QString PositionsIni =
    QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Trelvo\\KZ3_Trelvo_Positions.Ini");

// Members are initialised in declaration order: f first, then p bound to f.program, then lock, and
// last startup, which takes both p and lock. Moving startup above them would hand it references to
// members not yet built.
struct StartupFixture {
    ProgramFixture f;
    Program& p = f.program;
    FakeInstanceLock lock;
    Startup startup{p, lock};

    // A QVERIFY inside this void helper returns from the helper only, so a failed write marks the
    // test failed while the caller goes on running.
    void write(const QString& file, const char* section, const char* key, const QString& value) {
        QVERIFY(p.ini.EcritureIni(file, QLatin1String(section), QLatin1String(key), value));
    }
    QString read(const QString& file, const char* section, const char* key) {
        return p.ini.LectureIni(file, QLatin1String(section), QLatin1String(key),
                                QStringLiteral("<none>"));
    }
    // The main window's temporary log rows come first, then the setup window's rows, so a search
    // finds a message whichever list received it.
    QString log() const {
        return (p.frmMainBis.ListeLogTemp.rows() + p.frmSetup.ListeLog.rows()).join('\n');
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows hold the command line, the expected instance, target IP and minimum wait in ms.
    // Out-of-range instances are clamped, 0 to 1 and 25 or a 20-digit overflow to 10. Leading
    // digits are read up to the first non-digit ("7x" gives 7), and a leading letter gives 1.
    // /Instance wins over /I, and a line with only /IP and /Port leaves the instance at 0.
    void commandLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("instance");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("waited");
        QTest::newRow("case and wait") << "/instance=3 /wait=2000" << 3 << "" << 2000;
        QTest::newRow("zero") << "/Instance=0" << 1 << "" << 0;
        QTest::newRow("above ten") << "/Instance=25" << 10 << "" << 0;
        QTest::newRow("huge") << "/Instance=99999999999999999999" << 10 << "" << 0;
        QTest::newRow("digits then letter") << "/Instance=7x" << 7 << "" << 0;
        QTest::newRow("letter first") << "/Instance=x7" << 1 << "" << 0;
        QTest::newRow("short form") << "/I=4" << 4 << "" << 0;
        QTest::newRow("long form wins") << "/I=4 /Instance=2" << 2 << "" << 0;
        QTest::newRow("ip") << "/IP= 192.168.1.20 /Port=5000" << 0 << "192.168.1.20" << 0;
    }
    void commandLine() {
        QFETCH(QString, line);
        QFETCH(int, instance);
        QFETCH(QString, ip);
        QFETCH(int, waited);
        StartupFixture s;
        // Uptime taken before parsing: with /wait=2000 the parse must block at least 2000 ms on
        // the program's clock, while rows with no wait only need a difference of 0 or more.
        const qint64 before = s.p.uptime.TickCountMilliSec();
        s.startup.AnalyseChaineCommand(line);
        QCOMPARE(int(s.p.state.PbINoInstance), instance);
        QCOMPARE(s.p.state.PbSIPCible, ip);
        QVERIFY(s.log().contains(QStringLiteral("Command Line: '") + line + QLatin1Char('\'')));
        QVERIFY(s.log().contains(QStringLiteral("Instance: ") + QString::number(instance)));
        // The comparison with a bool means rows without a wait also prove that no "WaitDuration: "
        // line is logged.
        QCOMPARE(s.log().contains(QStringLiteral("WaitDuration: ")), waited > 0);
        QVERIFY(s.p.uptime.TickCountMilliSec() - before >= waited);
    }

    // A fresh root with a unit that was connected and a stored listener: the start
    // reads the site, opens the listener, logs the unit in and names the station.
    void startsAndStops() {
        StartupFixture s;
        s.write(SettingsIni, "Sound4", "IP_2", QStringLiteral("s4-studio"));
        s.write(SettingsIni, "Sound4", "Connected_2", QStringLiteral("1"));
        s.write(SettingsIni, "Peripheriques_Reseau_Reception_UDP_1", "IP", "127.0.0.1");
        s.write(SettingsIni, "Peripheriques_Reseau_Reception_UDP_1", "Port", "5001");
        s.write(SettingsIni, "Peripheriques_Reseau_Reception_UDP_1", "Actif", "1");
        // The file is made readable by others before the start, so the permission check further
        // down proves that run narrowed it to the owner.
        QFile::setPermissions(s.p.paths.toNative(SettingsIni),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

        s.write(QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Config.ini"), "Site", "Lib",
                QStringLiteral("Radio Nord"));
        s.write(QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Config.ini"), "Site", "NoRadio",
                QStringLiteral("57"));
        const QString marker = s.p.paths.toNative(Startup::SuiteMarkerFile);
        // No holder before run, so the holder seen afterwards is the one run took.
        QVERIFY(!SuiteMarker::anyHolder(marker));
        QCOMPARE(s.startup.run(QString()), Startup::Outcome::Running);
        // The suite's marker: held for the run, and shared with any other suite program.
        QVERIFY(SuiteMarker::anyHolder(marker));
        // A second SuiteMarker on the same path still holds, so the marker is shared, not
        // exclusive.
        SuiteMarker another(marker);
        QVERIFY(another.hold());
        const ProgramState& st = s.p.state;
        QCOMPARE(st.PbINoRadio, qint16(57));
        // With station number 57 read from the site file, the mailer's check returns true.
        QVERIFY(s.p.mailer.EstCeUneRadioRevendeur());
        QVERIFY(st.PbBFrmMainChargee && !st.PbBInModeLoadingFrmMain && st.PbBFrmSetupChargee);
        QCOMPARE(s.p.frmMain.Caption.text(),
                 QStringLiteral("Ondelia: Trelvo - 2024.0131.0905 - Radio Nord"));
        QVERIFY(s.log().contains(QStringLiteral("Id Radio: Radio Nord")));
        // Only unit 2, the one stored as connected, gets a connect; unit 0 gets none.
        QCOMPARE(s.f.telnet(2).connects.size(), 1);
        QCOMPARE(s.f.telnet(0).connects.size(), 0);
        // Index 1 matches the section "Peripheriques_Reseau_Reception_UDP_1". The listener is
        // bound once, and its source-port field in the setup window is disabled.
        auto& listener = static_cast<FakeUdpSocket&>(*s.p.reception.SocketWrenchUDPIn[1]);
        QCOMPARE(listener.binds.size(), 1);
        QVERIFY(!s.p.frmSetup.TexteUDPPortSource[1].enabled());
        // Loading the stored listener does not count as a change to the peripherals.
        QVERIFY(!st.PbBPeripheriquesModifies);
        // It holds the units' passwords.
        QCOMPARE(QFile::permissions(s.p.paths.toNative(SettingsIni)),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        // Stopped by the system: nothing asked, an edit is not saved and one line says
        // so, the connected units are recorded.
        s.p.frmSetup.TexteSound4IP[0].setText(QStringLiteral("edited"));
        Shutdown(s.p, Shutdown::Cause::System).Form_Unload();
        QVERIFY(s.p.state.PbBFermetureApplication && !s.p.state.PbBFrmSetupChargee);
        // The stop's message goes to the day's trace file, not to log(), so the file is read
        // through the path mapping.
        const QString log = s.f.readNative(
            s.p.trace.todayFileName().prepend(QStringLiteral("C:\\AudioLog\\Histo_KZ3_Trelvo\\")) +
            QStringLiteral(".Log"));
        QVERIFY(!log.contains(QStringLiteral("Voulez-vous enregistrer")));
        QCOMPARE(log.count(QStringLiteral("edited settings not saved")), 1);
        // IP_0 stays absent: the edited text in TexteSound4IP[0] was not saved.
        QCOMPARE(s.read(SettingsIni, "Sound4", "IP_0"), QStringLiteral("<none>"));
        QCOMPARE(s.read(SettingsIni, "Sound4", "Connected_2"), QStringLiteral("1"));
        // Units not connected are written with 0, and unit 2 keeps 1.
        QCOMPARE(s.read(SettingsIni, "Sound4", "Connected_0"), QStringLiteral("0"));
        QCOMPARE(s.read(QStringLiteral("C:\\Mirevox\\Ondelia\\Config\\MX_PRG.ini"), "Data_Backup",
                        "Start"),
                 QStringLiteral("0FF"));
    }

    // After 49.7 days of uptime the counter's source changes from the 32-bit to the
    // 64-bit count while the system is named: never in the middle of the duration.
    void durationAfter50DaysOfUptime() {
        StartupFixture s;
        // 50 days is 50 × 24 × 3600 × 1000 = 4,320,000,000 ms, above 2^32 = 4,294,967,296, so a
        // 32-bit count has wrapped. The quint64 cast keeps the product from overflowing int.
        s.f.clock.setUptime(quint64(50) * 24 * 3600 * 1000);
        // The host is named x86_64, after which TickCount64Disponible must report the 64-bit count
        // as available.
        s.f.host.architecture = QStringLiteral("x86_64");
        QCOMPARE(s.startup.run(QString()), Startup::Outcome::Running);
        QVERIFY(s.p.uptime.TickCount64Disponible());
        // The duration line may be in the trace file or in the window logs, so both are searched
        // together.
        const QRegularExpression line(QStringLiteral("----- Init: Duration: (\\d+) ms"));
        const QRegularExpressionMatch m =
            line.match(s.f.readNative(QStringLiteral("C:\\AudioLog\\Histo_KZ3_Trelvo\\") +
                                      s.p.trace.todayFileName() + QStringLiteral(".Log")) +
                       s.log());
        QVERIFY(m.hasMatch());
        // A duration measured across the change of source would be near the wrap size; an hour is
        // far above any real start and far below the wrap.
        QVERIFY2(m.captured(1).toLongLong() < 3600 * 1000, qPrintable(m.captured(0)));
    }

    // Rows give whether the lock file is unreadable and the dialog text expected in the log.
    void refusesWhileAnotherCopyRuns_data() {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("said");
        QTest::newRow("another copy runs")
            << false
            << QStringLiteral("Dialog: Ondelia: Trelvo: Application encore chargée en mémoire.");
        // The service's lock (mode 0640) met by another user while nothing runs.
        QTest::newRow("another user's lock, nobody holds it")
            << true
            << QStringLiteral(
                   "Dialog: Ondelia: Trelvo: Le verrou /var/lib/trelvo/c/KZ3_Trelvo.lock "
                   "appartient à un autre utilisateur et ne peut pas être lu. Aucune "
                   "copie ne tourne");
    }
    void refusesWhileAnotherCopyRuns() {
        QFETCH(bool, unreadable);
        QFETCH(QString, said);
        StartupFixture s;
        // The fake lock reports another holder for every ask.
        s.lock.otherRunning = true;
        s.lock.unreadable = unreadable;
        const qint64 before = s.p.uptime.TickCountMilliSec();
        QCOMPARE(s.startup.run(QString()), Startup::Outcome::Refused);
        // The lock is asked twice, with at least 5000 ms on the program's clock between the asks.
        QVERIFY(s.p.uptime.TickCountMilliSec() - before >= 5000); // asked again after 5 s
        QCOMPARE(s.lock.asked, 2);
        QVERIFY2(s.log().contains(said), qPrintable(s.log().right(800)));
        // A refused start loads no setup window and connects no unit.
        QVERIFY(!s.p.state.PbBFrmSetupChargee);
        QCOMPARE(s.f.telnet(0).connects.size(), 0);
    }

    // Installations kept their listeners and emitters in the Windows folder; an
    // instance reads them from the shared peripherals file, moved there once.
    void peripheralsMoveIntoTheSettingsFolder() {
        StartupFixture s;
        // The settings of an earlier installation, in the Windows folder.
        const QString legacy = QStringLiteral("C:\\Windows\\KZ3_Trelvo.Ini");
        s.write(legacy, "Peripheriques_Reseau_Emission_UDP_4", "IP", QStringLiteral("10.0.0.9"));
        // /Instance=3 makes the instance's own file KZ3_Trelvo_3.Ini, yet the emitter comes from
        // the shared file without suffix, filled from the old one.
        QCOMPARE(s.startup.run(QStringLiteral("/Instance=3")), Startup::Outcome::Running);
        QCOMPARE(s.p.settings.settingsFile(),
                 QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Trelvo\\KZ3_Trelvo_3.Ini"));
        QCOMPARE(s.p.frmSetup.TexteUDPIPCible[4].text(), QStringLiteral("10.0.0.9"));
        QCOMPARE(s.read(SettingsIni, "Peripheriques_Reseau_Emission_UDP_4", "IP"),
                 QStringLiteral("10.0.0.9"));
        // The copy is not counted as a user change to the peripherals.
        QVERIFY(!s.p.state.PbBPeripheriquesModifies);
        // From now on the settings folder's file rules.
        s.write(legacy, "Peripheriques_Reseau_Emission_UDP_4", "IP", QStringLiteral("10.0.0.1"));
        s.p.settings.InitSettingsPeripheriques();
        QCOMPARE(s.p.frmSetup.TexteUDPIPCible[4].text(), QStringLiteral("10.0.0.9"));
    }

    // The main window and the settings window come back where they were, and a stop
    // by the system records where they are: the main window only when neither
    // minimised nor maximised.
    void windowsPlacedAndSaved_data() {
        // Rows give the main window's state at the stop and the left and top expected afterwards.
        // A normal window saves its new 2000/1000, while a minimised or maximised one leaves the
        // stored 1500/900.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("mainLeft");
        QTest::addColumn<QString>("mainTop");
        QTest::newRow("normal") << int(FormField::WindowState::Normal) << "2000"
                                << "1000";
        QTest::newRow("minimised") << int(FormField::WindowState::Minimized) << "1500"
                                   << "900";
        QTest::newRow("maximised") << int(FormField::WindowState::Maximized) << "1500"
                                   << "900";
    }
    void windowsPlacedAndSaved() {
        QFETCH(int, state);
        StartupFixture s;
        s.write(PositionsIni, "FrmPos", "Frm_Main_Left", QStringLiteral("1500"));
        s.write(PositionsIni, "FrmPos", "Frm_Main_Top", QStringLiteral("900"));
        s.write(PositionsIni, "FrmPos", "FrmSetup_Left", QStringLiteral("300"));
        // A top of 99999 is off the screen and is replaced by 8100, which is 540 pixels × 15.
        s.write(PositionsIni, "FrmPos", "FrmSetup_Top", QStringLiteral("99999"));
        QCOMPARE(s.startup.run(QString()), Startup::Outcome::Running);
        const GeometryField& main = s.p.frmMain.Form.Geometry;
        QCOMPARE(main.left(), 1500);
        QCOMPARE(main.top(), 900);
        QCOMPARE(s.p.frmSetup.Form.Geometry.left(), 300);
        QCOMPARE(s.p.frmSetup.Form.Geometry.top(), 8100); // half of a 1080-pixel screen
        QVERIFY(s.p.frmMain.Form.visible());
        QVERIFY(!s.p.frmSetup.Form.visible()); // loaded hidden
        QVERIFY(!s.p.frmMsg.Form.visible() && !s.p.frmMsg.Form.topmost());
        // Tab 2 holds the incidents and is not available when the start logged none.
        QVERIFY(!s.p.frmMain.SftTabsMain.available(2));

        s.p.frmMain.Form.Geometry.move(2000, 1000);
        s.p.frmMain.Form.setWindowState(FormField::WindowState(state));
        s.p.frmSetup.Form.Geometry.move(400, 500);
        Shutdown(s.p).Form_Unload();
        // QTEST compares against this row's "mainLeft" column.
        QTEST(s.read(PositionsIni, "FrmPos", "Frm_Main_Left"), "mainLeft");
        QTEST(s.read(PositionsIni, "FrmPos", "Frm_Main_Top"), "mainTop");
        QCOMPARE(s.read(PositionsIni, "FrmPos", "FrmSetup_Left"), QStringLiteral("400"));
        QCOMPARE(s.read(PositionsIni, "FrmPos", "FrmSetup_Top"), QStringLiteral("500"));
    }

    // An incident while the window loads alerts at once and makes the "Incidents"
    // tab available at the end of the load, under the caption with the station.
    void incidentDuringTheLoadAlertsAtTheEnd() {
        StartupFixture s;
        s.write(QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Config.ini"), "Site", "Lib",
                QStringLiteral("Radio Nord"));
        bool logged = false;
        // The hook runs on each event pass. The logged flag makes it act once, on the first pass
        // after the setup window is loaded, while the main window's load is still going. It adds
        // an error line and checks that tab 2 is not yet offered.
        s.f.events.setOnEvents([&] {
            if (!logged && s.p.state.PbBFrmSetupChargee) {
                logged = true;
                s.p.trace.line(QStringLiteral("Err: early"), true);
                QVERIFY(!s.p.frmMain.SftTabsMain.available(2));
            }
        });
        QCOMPARE(s.startup.run(QString()), Startup::Outcome::Running);
        QVERIFY(logged);
        const Frm_Main& frm = s.p.frmMain;
        // The error adds "Err: " in front of the caption.
        QCOMPARE(frm.Caption.text(),
                 QStringLiteral("Err: Ondelia: Trelvo - 2024.0131.0905 - Radio Nord"));
        QVERIFY(frm.TimerFlash.isActive());
        QVERIFY(frm.SftTabsMain.available(2));
        // The tab becomes available without being switched to, so tab 0 stays current.
        QCOMPARE(frm.SftTabsMain.current(), 0);
        QCOMPARE(frm.CheckIncidentsFeuilleNonChargee.value(), 0);
        // The one error line gives one incident.
        QCOMPARE(frm.ListeIncidents[0].count(), 1);
    }
};

// GUILESS_MAIN creates no QApplication, since the forms here are program fields and not widgets.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
