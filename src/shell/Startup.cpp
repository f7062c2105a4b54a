/*
 * Starts the program in two steps: Form_Initialize records the start time and normalises the
 * application folder, then Form_Load takes the suite marker, refuses a second copy, reads the
 * command-line switches and calls InitGeneral. InitGeneral shows the progress window, sets up the
 * paths and the site, loads the settings window, opens the working base's data files and names the
 * station. Each procedure opens an ErrorTrap and marks its steps with numbered trap.at calls.
 * Form_Load turns the first failure into an Outcome, and whatever happened it clears the loading
 * flag and marks the main window loaded. Incidents held during the load are replayed only when the
 * outcome is Running.
 */
#include "shell/Startup.h"

#include "base/Blanks.h"
#include "base/Clock.h"
#include "base/ErrorTrap.h"
#include "base/NumberReading.h"
#include "base/TextFormat.h"
#include "platform/EventPump.h"
#include "platform/InstanceLock.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The name given to each ErrorTrap is the procedure's, prefixed with the main window's name, e.g.
// "Frm_Main:Form_Load".
QString caller(const char* procedure) {
    return QStringLiteral("Frm_Main:") + QLatin1String(procedure);
}

} // namespace

Startup::Startup(Program& program, InstanceLock& instances)
    : m_program(program), m_instances(instances) {}

// Initialisation always runs before the load, and the load's outcome is the run's.
Startup::Outcome Startup::run(const QString& commandLine) {
    Form_Initialize();
    return Form_Load(commandLine);
}

void Startup::Form_Initialize() {
    ErrorTrap trap(m_program.errors, caller("Form_Initialize"));
    trap.at(10);
    m_program.state.PbDDateDemarrage = m_program.platform.clock.localDateTime();
    // The suite's shared components ship with this program: nothing to check.
    trap.at(20);
    m_program.state.PbSDossierApplication = CheckRep(m_program.state.PbSDossierApplication);
}

Startup::Outcome Startup::Form_Load(const QString& commandLine) {
    ProgramState& state = m_program.state;
    ErrorTrap trap(m_program.errors, caller("Form_Load"));
    // Starts as Running and is overwritten by the first failure. The branches below are nested, so
    // a later step runs only when every earlier one succeeded.
    Outcome outcome = Outcome::Running;
    trap.at(10);
    state.PbBInModeLoadingFrmMain = true;
    trap.at(15);
    // Other suite programs can see that one of theirs runs on this root.
    m_suiteMarker = std::make_unique<SuiteMarker>(m_program.paths.toNative(SuiteMarkerFile));
    if (!m_suiteMarker->hold()) {
        m_program.trace.line(QStringLiteral("Warning: the suite's marker ") + SuiteMarkerFile +
                             QStringLiteral(" cannot be held"));
    }
    trap.at(20);
    // Another copy is given up to 5000 ms to go away and is not asked to stop. If it is still
    // there, the start is Refused and nothing below runs.
    if (!TesterPrevInstance(false, 5000)) {
        outcome = Outcome::Refused;
    } else {
        trap.at(30);
        // Reading the system's name settles the uptime counter's source (the 64-bit
        // count where there is one): the duration below never spans that switch,
        // which after 49.7 days of uptime would add them to it.
        m_program.systemInfo.GetOSDisplayString();
        const qint64 start = m_program.uptime.TickCountMilliSec();
        trap.at(40);
        state.PbSLigneCommande = commandLine;
        // An empty or all-blank command line leaves instance 0. Any other line is parsed, and
        // parsing also starts from instance 0.
        if (!isBlank(commandLine)) {
            AnalyseChaineCommand(commandLine);
        } else {
            state.PbINoInstance = 0;
        }
        trap.at(45);
        m_program.look.InitGeneralLook(GeneralLook::FromRegistry);
        trap.at(50);
        if (!InitGeneral()) {
            // The flag tells the two failures apart. Data files that could not be opened give
            // Aborted. A failed site set-up, where the flag stays false, gives Abandoned.
            outcome = m_dataFilesAborted ? Outcome::Aborted : Outcome::Abandoned;
        } else {
            trap.at(60);
            progressStep(QStringLiteral("Trelvo: Init: Create Object"));
            progressStep(QStringLiteral("Trelvo: Init: Display"));
            QString suffix;
            m_program.placement.PositionFeuille(m_program.frmMain.Form, suffix);
            progressStep(QStringLiteral("Trelvo: Init: Tableur"));
            progressStep(QStringLiteral("Trelvo: Init: Fin"));
            // Once the progress window is unloaded and the flag is cleared, later progressStep
            // calls do nothing.
            m_program.placement.unloadProgressWindow(m_program.frmMsg);
            state.PbBAfficheMsgInit = false;
            trap.at(70);
            m_program.frmMain.Form.setVisible(true);
            // Pending events run so the window is drawn before it is marked shown and before the
            // duration is taken.
            m_program.platform.events.processPendingEvents();
            state.PbBFrmMainAffichee = true;
            // The duration covers everything from reading the command line to showing the window.
            // For example, a start at tick 1000 and a tick of 3400 here trace "2400 ms".
            const qint64 elapsed = m_program.uptime.TickCountMilliSec() - start;
            m_program.trace.TraceLogEncadre(-1, -1,
                                            QStringLiteral("----- Init: Duration: ") +
                                                QString::number(elapsed) + QStringLiteral(" ms"),
                                            QStringLiteral("="), false);
            trap.at(80);
            // The switch is matched case-insensitively anywhere in the line. It arms the standby
            // timer rather than entering standby at once.
            if (commandLine.contains(QStringLiteral("/Veille=True"), Qt::CaseInsensitive)) {
                m_program.frmMain.VeilleDemandee = true;
                m_program.frmMain.TimerVeille.start();
            }
            trap.at(85);
            // This is skipped when no main window was given through setMainWindow.
            if (m_mainWindow) {
                m_mainWindow->ResizeCurrentOngletMain();
            }
            trap.at(88);
            // When the user check fails, the window stays loaded: quitting is flagged and the
            // outcome becomes NoUser.
            if (!m_program.users.startupCheck()) {
                state.PbBQuitterEnCours = true;
                m_program.trace.TraceLogEncadre(
                    -1, -1, QStringLiteral("Application closed: no authorised user"),
                    QStringLiteral("*"), false);
                outcome = Outcome::NoUser;
            }
        }
    }
    trap.at(90);
    // These two flags are set for every outcome, Refused and the failures included.
    state.PbBInModeLoadingFrmMain = false;
    state.PbBFrmMainChargee = true;
    // An incident flagged while the window was loading alerts now: with the load
    // over, it also makes the "Incidents" tab available.
    if (outcome == Outcome::Running) {
        m_program.incidentAlert.replayAtLoadEnd();
    }
    return outcome;
}

void Startup::progressStep(const QString& text) {
    // The text is shown only between InitGeneral showing the progress window and Form_Load
    // unloading it.
    if (!m_program.state.PbBAfficheMsgInit) {
        return;
    }
    m_program.frmMsg.LabelMsgInit.setText(text);
    // Pending events run so the label is redrawn while the long steps of the start block the
    // thread.
    m_program.platform.events.processPendingEvents();
    m_program.trace.line(QStringLiteral("----- ") + text + QStringLiteral(" -----"));
}

bool Startup::InitGeneral() {
    ProgramState& state = m_program.state;
    ErrorTrap trap(m_program.errors, caller("InitGeneral"));
    trap.at(10);
    m_program.trace.line(QStringLiteral("FrmMain: Init General: Start"));
    trap.at(20);
    // The caption is built once here. After the station is known it gets " - " and the station's
    // label.
    const QString caption =
        QStringLiteral("Ondelia: Trelvo - ") + m_program.appVersion.VersionApplication();
    m_program.incidentAlert.setNormalCaption(caption);
    trap.at(30);
    m_program.placement.loadProgressWindow(m_program.frmMsg);
    m_program.frmMsg.Form.setVisible(true);
    m_program.site.setProgressWindow(&m_program.frmMsg.Form);
    state.PbBAfficheMsgInit = true;
    m_program.platform.events.processPendingEvents();
    m_program.frmMsg.LabelMsgInit.setText(QStringLiteral("Trelvo: Init: General"));
    trap.at(40);
    state.PbSFormatDate = QStringLiteral("dd/MM/yyyy");
    state.PbSFormatHeure = QStringLiteral("HH:MM:SS");
    trap.at(50);
    InitGeneralSysteme();
    trap.at(60);
    progressStep(QStringLiteral("Init: InitGeneralPath"));
    qint16 allBases = -1;
    m_program.site.InitGeneralPath(allBases);
    trap.at(70);
    progressStep(QStringLiteral("Init: InitGeneralSite"));
    // A site that cannot be set up ends InitGeneral with m_dataFilesAborted still false, so
    // Form_Load reports Abandoned.
    if (!m_program.site.InitGeneralSite()) {
        return false;
    }
    trap.at(80);
    progressStep(QStringLiteral("Trelvo: Init: General"));
    trap.at(90);
    // The settings window loads before the data files open, so its listeners and units are already
    // up when the files are opened.
    m_program.setupWindow.Form_Load();
    trap.at(95);
    // The data files of the working base, for each of its stations.
    if (!m_program.dataFiles.PervasiveOuvertureFichiers(
            0, 1, state.PbTParametresSite.Base[0].NbStation)) {
        m_dataFilesAborted = true;
        return false;
    }
    trap.at(100);
    progressStep(QStringLiteral("Trelvo: Init: Bases"));
    trap.at(105);
    // Until the first incident.
    m_program.incidentAlert.setIncidentsTabAvailable(false);
    trap.at(110);
    m_program.site.NomFichierSettings(QString(), QStringLiteral(".Ini"));
    trap.at(120);
    m_program.trace.line(QStringLiteral("FrmMain: Init General: End"));
    trap.at(130);
    state.PbSIdRadio = stationIdentifier();
    state.PbINoRadio = stationNumber();
    // A site without a label leaves the caption ending in " - ".
    m_program.incidentAlert.setNormalCaption(caption + QStringLiteral(" - ") + state.PbSIdRadio);
    m_program.trace.TraceLogEncadre(-1, -1, QStringLiteral("Id Radio: ") + state.PbSIdRadio,
                                    QStringLiteral("="), false);
    return true;
}

void Startup::InitGeneralSysteme() {
    ErrorTrap trap(m_program.errors, caller("InitGeneralSysteme"));
    trap.at(10);
    m_program.systemInfo.GetOSDisplayString();
    trap.at(20);
    m_program.state.PbSFormatDate = QStringLiteral("dd/MM/yyyy");
    m_program.state.PbSFormatHeure = QStringLiteral("HH:MM:SS");
    trap.at(30);
    // The settings folder is worked out only when it is blank, so a folder set before this point
    // is kept.
    if (isBlank(m_program.state.PbSDossierSettings)) {
        m_program.site.NomDossierSettings();
    }
}

QString Startup::stationIdentifier() {
    // A missing key or section gives the empty default.
    return m_program.ini.LectureIni(m_program.state.PbSFichierConfig, QStringLiteral("Site"),
                                    QStringLiteral("Lib"), QString());
}

qint16 Startup::stationNumber() {
    const QString text =
        m_program.ini.LectureIni(m_program.state.PbSFichierConfig, QStringLiteral("Site"),
                                 QStringLiteral("NoRadio"), QString());
    // The header's examples: "12" gives 12, while "40000" does not fit 16 bits and gives 0, as
    // does text with no leading number.
    const std::optional<double> value = Val(text);
    const std::optional<qint16> number = value ? ToInt16(*value) : std::nullopt;
    return number ? *number : 0;
}

std::optional<QString> Startup::switchValue(const QString& commandLine, const QString& name,
                                            bool allowPoints) {
    // Only the first case-insensitive occurrence counts. A switch that is present but has no
    // digits after it gives an empty string, not nullopt.
    const qsizetype at = commandLine.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0) {
        return std::nullopt;
    }
    // Example: for "/Wait=  2000x", the two blanks are skipped, the digit run "2000" is kept and
    // the run stops at "x".
    qsizetype i = at + name.size();
    while (i < commandLine.size() && commandLine.at(i) == QLatin1Char(' ')) {
        ++i;
    }
    const qsizetype first = i;
    while (i < commandLine.size() &&
           ((commandLine.at(i) >= QLatin1Char('0') && commandLine.at(i) <= QLatin1Char('9')) ||
            (allowPoints && commandLine.at(i) == QLatin1Char('.')))) {
        ++i;
    }
    return commandLine.mid(first, i - first);
}

// Only digits are expected, as switchValue gives them. For example, "42" with max 32767 gives 42,
// and "" gives 0.
qint64 Startup::digitsValue(const QString& digits, qint64 max) {
    qint64 value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        // The cap is checked after every digit, so the value never goes past max*10+9. For
        // example, "99999" stops at its fifth digit and gives 32767.
        if (value >= max) {
            return max; // and no overflow on a long run of digits
        }
    }
    return value;
}

void Startup::AnalyseChaineCommand(const QString& commandLine) {
    ProgramState& state = m_program.state;
    TraceSink& trace = m_program.trace;
    ErrorTrap trap(m_program.errors, caller("AnalyseChaineCommand"));
    trap.at(10);
    trace.TraceLogEncadre(-1, -1,
                          QStringLiteral("Command Line: '") + commandLine + QStringLiteral("'"),
                          QStringLiteral("="), false);
    trap.at(20);
    state.PbINoInstance = 0;
    std::optional<QString> instance = switchValue(commandLine, QStringLiteral("/Instance="));
    m_program.platform.events.processPendingEvents();
    if (!instance) {
        instance = switchValue(commandLine, QStringLiteral("/I="));
    }
    if (instance) {
        // The instance always ends up between 1 and 10: "/I=3" gives 3, "/I=25" gives 10, and
        // "/I=0" or "/I=" gives 1.
        state.PbINoInstance = qint16(std::clamp<qint64>(digitsValue(*instance, 32767), 1, 10));
    }
    trace.line(QStringLiteral("Instance: ") + QString::number(state.PbINoInstance));
    trap.at(30);
    if (const std::optional<QString> wait = switchValue(commandLine, QStringLiteral("/Wait="))) {
        // The wait is capped at the largest 32-bit count of milliseconds. An empty value gives 0,
        // and the pause then returns at once.
        const qint32 ms = qint32(digitsValue(*wait, std::numeric_limits<qint32>::max()));
        trace.line(QStringLiteral("WaitDuration: ") + QString::number(ms));
        pauseFor(ms);
    }
    trap.at(40);
    if (const std::optional<QString> ip = switchValue(commandLine, QStringLiteral("/IP="), true)) {
        state.PbSIPCible = *ip;
        trace.line(QStringLiteral("Target IP Address: ") + state.PbSIPCible);
    }
}

void Startup::pauseFor(qint32 ms) {
    // Waiting goes through waitForEvents so events keep being handled, and each wait is bounded by
    // the time still left. std::abs keeps a counter that went backwards from giving a negative
    // elapsed time.
    const qint64 start = m_program.uptime.TickCountMilliSec();
    for (;;) {
        const qint64 elapsed = std::abs(m_program.uptime.TickCountMilliSec() - start);
        // A stop request is noticed only when the wait wakes, either on an event or when the
        // remaining time runs out.
        if (elapsed >= ms || (m_stopRequested && m_stopRequested())) {
            return;
        }
        m_program.platform.events.waitForEvents(ms - elapsed);
    }
}

// The check runs once, and again after waitMs when a copy is seen and waitMs is at least 1. With
// stopOther false, a copy still seen shows a box and returns false.
bool Startup::TesterPrevInstance(bool stopOther, qint32 waitMs) {
    ErrorTrap trap(m_program.errors, caller("TesterPrevInstance"));
    trap.at(10);
    bool running = m_instances.otherCopyRunning();
    if (running && waitMs >= 1) {
        trap.at(20);
        m_program.waits.WaitOnDuration(waitMs);
        running = m_instances.otherCopyRunning();
    }
    trap.at(30);
    // This case is checked before the general one, so a lock that is unreadable but free gets its
    // own message rather than the "still loaded" one.
    if (running && !stopOther && m_instances.unreadableAndFree()) {
        // Not another copy: a lock left by another user (the service's), which this
        // user may not open. Saying that a copy runs would send the engineer looking
        // for one.
        m_program.dialogs.ask(
            m_program.frmMain.Caption.text(),
            QStringLiteral("Le verrou ") + m_instances.path() +
                QStringLiteral(" appartient à un autre utilisateur et ne peut pas être lu. "
                               "Aucune copie ne tourne, mais celle-ci ne peut pas le prendre."
                               "\r\n\r\nLancez le programme sous l'utilisateur propriétaire "
                               "du verrou (celui du service), ou sur une autre racine (--root)."),
            DialogsHost::Buttons::Ok, DialogsHost::Icon::Critical, DialogsHost::Answer::Ok);
        return false;
    }
    if (running && !stopOther) {
        m_program.dialogs.ask(
            m_program.frmMain.Caption.text(),
            QStringLiteral("Application encore chargée en mémoire.\r\n\r\nVeuillez la quitter "
                           "avant de relancer une autre instance de cette application."),
            DialogsHost::Buttons::Ok, DialogsHost::Icon::Critical, DialogsHost::Answer::Ok);
        return false;
    }
    return true;
}
