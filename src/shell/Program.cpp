/*
 * Builds and wires the whole program from how it was started and the platform it runs on, and
 * gives the daily trace log the facts for its banner. The constructor hands each helper references
 * to the ones it needs. Members are built in declaration order, so a helper that needs one
 * declared later, such as the mailer needing settings, gets a callback that reads it only when
 * called. Links that need a member before it exists are set in the body. startSupervision is
 * called on its own, once the settings file can be read.
 */
#include "shell/Program.h"

#include "platform/CurlSmtpClient.h"
#include "platform/FreedMemory.h"
#include "system/MachineShutdown.h"

#include <QDir>

// Each banner fact is read from its helper at every call, so the banner shows the helpers as they
// are when the log writes, not when the log was built.
QString ProgramBannerFacts::version() {
    return m_version.VersionApplication();
}

QString ProgramBannerFacts::executable() {
    // The path is the application folder held in the program state with the executable's file name
    // appended to it as it stands.
    return m_state.PbSDossierApplication + QStringLiteral("KZ3_Trelvo.exe");
}

QString ProgramBannerFacts::productName() {
    return m_version.info().productName;
}

QString ProgramBannerFacts::computerName() {
    return m_system.ComputerName();
}

QString ProgramBannerFacts::themeActiveValue() {
    QString value;
    // What Reg_GetValue returns is not looked at: the banner gets whatever it left in value, which
    // starts empty.
    m_registry.Reg_GetValue(
        RegistryStore::HKEY_CURRENT_USER,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"),
        QStringLiteral("ThemeActive"), value);
    return value;
}

QString ProgramBannerFacts::operatingSystem() {
    return m_system.GetOSDisplayString();
}

// The banner facts are handed to the trace log before the helpers they read are
// built; the log reads them only when it writes, long after construction.
Program::Program(const ProgramLaunch& launch, ProgramPlatform platform_)
    : platform(platform_), uptime(platform.clock), paths(launch.root),
      trace(state, platform.clock, uptime, paths,
            TraceLogLists{frmMainBis.ListeLogTemp, frmSetup.ListeLog, frmSetup.TexteLogNbMaxlignes,
                          frmMain.ListeIncidents[0], frmMain.CheckIncidents[0]},
            bannerFacts),
      errors(state, trace, platform.clock, platform.events),
      registryStore(RegistryStore::filePath(paths)), registry(registryStore, errors),
      appVersion(launch.version, errors), systemInfo(state, uptime, platform.host),
      bannerFacts(state, appVersion, systemInfo, registry), files(paths, trace, errors, uptime),
      folders(paths, trace, errors, [this] { return registry.RegistryShares(); }),
      ini(paths, errors, folders, files),
      startupShortcut(state, paths, trace, errors, files, launch.shortcut),
      launcher(paths, platform.desktop, trace, errors),
      waits(state, uptime, platform.events, platform.processes),
      logViewer(trace, frmSetup.ListeLog, paths, platform.desktop, nullptr), headlessDialogs(trace),
      dialogs(platform.dialogs ? *platform.dialogs : headlessDialogs),
      incidentAlert(state, frmMain, dialogs, errors),
      sound4Link(platform.makeTelnet, state, frmSetup),
      sessions(state, frmSetup, sound4Link, trace, errors, uptime, platform.events, platform.clock),
      receiver(state, frmSetup, sound4Link, trace, errors, platform.events, platform.clock),
      console(state, frmSetup, frmMain, sessions, waits, dialogs, trace, errors),
      mailer(AlertMailer::Parts{state, frmSetup, frmMain, ini,
                                [this] { return settings.settingsFile(); }, systemInfo, uptime,
                                appVersion, dialogs, trace, errors, platform.events, platform.clock,
                                [] { return std::make_unique<CurlSmtpClient>(); }}),
      mail(platform.mail ? *platform.mail : mailer),
      outageAlert(Sound4OutageAlert::Parts{state, frmSetup, ini,
                                           [this] { return settings.settingsFile(); }, mail, trace,
                                           uptime, platform.clock}),
      reception(state, frmSetup, frmMain, playerQueues, platform.makeUdp, trace, errors,
                platform.events, dialogs, mail, platform.clock),
      emission(state, state, frmSetup, frmMain, platform.makeUdp, trace, errors, platform.events,
               uptime, platform.clock),
      dataArrival(state, frmSetup, playerQueues, sound4Link, sessions, receiver, trace, errors,
                  platform.events, uptime),
      site(state, ini, files, folders, systemInfo, registry, appVersion, dialogs, frmMain, trace,
           errors, platform.events),
      placement(site, ini, platform.screen, platform.events, errors),
      settings(state, frmSetup, ini, errors, trace, platform.events, sessions, dialogs),
      setupWindow(SetupWindow::Parts{state, frmSetup, frmMsg, frmMain, settings, site, ini, folders,
                                     systemInfo, appVersion, paths, dialogs, trace, errors,
                                     platform.events, placement}),
      look(state, registry, errors),
      users(UserRights::Parts{state, frmMain, registry, ini, site, files, waits, platform.processes,
                              paths, dialogs, errors, platform.events,
                              platform.dialogs == nullptr}),
      fileEngine(paths), btrieve(platform.btrieve ? *platform.btrieve : fileEngine),
      erreursBTR(ErreursBTrieve::Parts{state, frmMain, tablesBTR, catalogue, dialogs, trace,
                                       platform.clock, uptime}),
      dataFiles(FichiersPervasive::Parts{state, catalogue, tablesBTR, btrieve, files, erreursBTR,
                                         trace, errors}) {
    // Drive C: always exists on a station; folder chains are created below it.
    QDir().mkpath(paths.root() + QStringLiteral("/c"));
    // The error report is built after the trace and takes the trace in its constructor, so the
    // trace can only be given the reporter here.
    trace.setErrorReporter(&errors);
    // Likewise the file helper is built after the trace with the trace as an argument. The trace
    // deletes its files through File_Delete, passing the caller's name on and the two zeros as
    // they stand.
    trace.setFileDeleter([this](const QString& path, const QString& caller) {
        return files.File_Delete(path, caller, 0, 0);
    });
    // The restart needs the start-up shortcut and the platform's power, which the error report
    // does not hold, so it calls back into Program.
    errors.setMachineRestart([this] { restartMachine(); });
    // The windows in the order they load.
    placement.addForm(frmMain.Form);
    placement.addForm(frmMsg.Form);
    placement.addForm(frmSetup.Form);
    // The observers and connections are added in the constructor, before any event runs, so the
    // outage alert sees each unit's first state change.
    followSessions();
    // On the 30 s tick that already runs: freed memory goes back to the system
    // without a wake-up of its own.
    QObject::connect(&sound4Link.Timer30s, &QTimer::timeout, [] { returnFreedMemory(); });
    // Listeners that could not open are bound again at the same tick.
    QObject::connect(&sound4Link.Timer30s, &QTimer::timeout, &reception,
                     &UdpReception::Timer30s_Timer);
}

void Program::followSessions() {
    // Only changes to LoggedIn or Disconnected reach the outage alert; every other transition is
    // ignored.
    sound4Link.addStateObserver(
        [this](int unit, Sound4Link::State before, Sound4Link::State after) {
            using State = Sound4Link::State;
            if (after == State::LoggedIn) {
                outageAlert.unitLoggedIn(unit);
            } else if (after == State::Disconnected) {
                // The previous state tells a requested logout from a lost link: LoggingOut to
                // Disconnected counts as a logout, while Connected or LoggedIn to Disconnected
                // counts as a loss.
                if (before == State::LoggingOut) {
                    outageAlert.unitLoggedOut(unit);
                } else {
                    outageAlert.unitLost(unit);
                }
            }
        });
    // The sessions' connection errors reach the outage alert as signals, alongside the state
    // observer above.
    QObject::connect(&sessions, &Sound4Sessions::unitError, &outageAlert,
                     &Sound4OutageAlert::unitError);
    // What the reader finds in the answers about the login, the sessions act on.
    QObject::connect(&receiver, &Sound4Receiver::loginRefused, &sessions,
                     &Sound4Sessions::loginRefused);
    QObject::connect(&receiver, &Sound4Receiver::loginLapsed, &sessions,
                     &Sound4Sessions::loginLapsed);
    QObject::connect(&receiver, &Sound4Receiver::loggedOut, &sessions, &Sound4Sessions::loggedOut);
    QObject::connect(&receiver, &Sound4Receiver::commandTaken, &sessions,
                     &Sound4Sessions::commandTaken);
}

// The start-up entry is written before the shutdown is asked for, so the program is started again
// when the machine comes back.
void Program::restartMachine() {
    qint32 delay = 10000;
    // The delay and the caller's name are handed to the shortcut as they stand.
    startupShortcut.CreateShortCutStartUp(true, delay,
                                          QStringLiteral("Lib_Public:GestionDesErreurs"));
    ShutdownWindows(platform.power, 2);
}

void Program::startSupervision() {
    // The settings are read from the file that Settings names at this call. They are stored in
    // supervisionSettings before the start, so the member holds what the endpoint was started
    // with.
    supervisionSettings = SupervisionSettings::read(ini.snapshot(settings.settingsFile()));
    supervision.start(supervisionSettings);
}
