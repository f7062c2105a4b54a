/*
 * Checks the configuration without starting the relay and reports what it would do and which
 * values it cannot use. run prepares the offline setup, checks the site, loads the settings and
 * peripherals into a private settings form, then runs the unit, listener, emitter, mail and
 * supervision checks in that order. m_setup and m_judged are only valid while run runs, and the
 * checks read them through tell. All output goes to the m_printed buffer through m_out, and
 * flushLines writes each complete line to the terminal with its control characters made visible.
 * Each unusable value is printed under its heading and also collected for the closing summary and
 * the exit status.
 */
#include "shell/ConfigurationCheck.h"

#include "base/Blanks.h"
#include "base/NumberReading.h"
#include "base/TextFormat.h"
#include "base/VisibleText.h"
#include "incidents/AlertMailer.h"
#include "platform/LinuxUdpSocket.h"
#include "platform/ProfileFile.h"
#include "relay/ListenerSources.h"
#include "relay/OnAirCheck.h"
#include "relay/OnAirMemory.h"
#include "relay/UdpReception.h"
#include "shell/OfflineSetup.h"
#include "shell/Program.h"
#include "supervision/SupervisionSettings.h"
#include "system/UdpPortHolders.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTextStream>

#include <algorithm>

namespace {

// The section that checkMail reads the mail relay keys from, straight from the settings file.
const QString EmailSection = QStringLiteral("Email");

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Gives the two-digit suffix of a base section name; checkSite appends it to "Base_" for the
// chosen base number.
QString twoDigits(int n) {
    return N2S(n, 2, 0, QStringLiteral("0"));
}

} // namespace

// Only references are kept, so the program and the terminal stream must outlive the check.
ConfigurationCheck::ConfigurationCheck(Program& program, QTextStream& out)
    : m_program(program), m_terminal(out) {}

// Writes only up to the last newline and keeps a trailing partial line. For example, "a\nb\nc"
// gives end 3: "a" and "b" reach the terminal and "c" stays in the buffer for the next call.
void ConfigurationCheck::flushLines() {
    // m_out buffers its writes, so it must be flushed before m_printed holds everything printed so
    // far.
    m_out.flush();
    const qsizetype end = m_printed.lastIndexOf(u'\n');
    // No complete line yet: nothing is written and the text is kept.
    if (end < 0) {
        return;
    }
    // Every line passes through withVisibleControls, so text from the files never reaches the
    // terminal raw.
    for (const QStringView line : QStringView(m_printed).first(end).split(u'\n')) {
        m_terminal << withVisibleControls(line.toString()) << '\n';
    }
    m_terminal.flush();
    // Drops the lines just written and the newline after the last of them, leaving only the
    // partial line.
    m_printed.remove(0, end + 1);
}

// Reads the profile's index at its native path under the root. Each over-long value gives a
// warning only, never an unusable entry.
void ConfigurationCheck::checkLengths(const QString& file) {
    const QString native = m_program.paths.toNative(IniAccess::profilePath(file));
    const ProfileIndex index = ProfileFile::readIndex(native);
    for (const ProfileIndex::OverLong& value : index.overLong()) {
        // The value itself is not printed: it may be a password.
        m_out << "  warning: " << value.key << " of [" << value.section << "] is " << value.length
              << " characters long: only its first " << ProfileFile::MaxValueLength << " are read"
              << Qt::endl;
    }
}

// Literal addresses are skipped. A name is looked up synchronously, so this call blocks while the
// resolver works. A failed lookup only warns, because the name may resolve later.
void ConfigurationCheck::checkResolves(const QString& host, const QString& key,
                                       const QString& consequence) {
    const QString name = host.trimmed();
    if (!QHostAddress(name).isNull()) {
        return; // an address: nothing to look up
    }
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        m_out << "  warning: " << quoted(name) << " (" << key
              << ") does not resolve: " << consequence << Qt::endl;
    }
}

// The any-addresses and loopback count as local. Otherwise the address must equal one of the
// interface addresses. reason is set only when false is returned.
bool ConfigurationCheck::localAddress(const QString& address, QString& reason) {
    const QList<QHostAddress> mine = QNetworkInterface::allAddresses();
    const auto isMine = [&mine](const QHostAddress& a) {
        if (a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6 || a.isLoopback()) {
            return true;
        }
        for (const QHostAddress& m : mine) {
            if (m.isEqual(a, QHostAddress::TolerantConversion)) {
                return true;
            }
        }
        return false;
    };
    const QString text = address.trimmed();
    QHostAddress parsed;
    // A literal address is judged as it is and never looked up.
    if (parsed.setAddress(text)) {
        if (isMine(parsed)) {
            return true;
        }
        reason = QStringLiteral("is not an address of this computer");
        return false;
    }
    const QHostInfo info = QHostInfo::fromName(text);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        reason = QStringLiteral("is an unknown name");
        return false;
    }
    // One local address among those the name resolves to is enough.
    for (const QHostAddress& a : info.addresses()) {
        if (isMine(a)) {
            return true;
        }
    }
    reason = QStringLiteral("names no address of this computer");
    return false;
}

// Prints at once under the current heading and also keeps "where: what" for the summary that run
// prints at the end.
void ConfigurationCheck::unusable(const QString& where, const QString& what) {
    m_unusable << where + QStringLiteral(": ") + what;
    m_out << "  unusable: " << what << Qt::endl;
}

// An empty key matches every key at that place and index. Each match is printed with consequence
// appended to its message. Callers use the result to skip the machine checks of a value already
// judged unusable. m_judged is only filled while run runs.
bool ConfigurationCheck::tell(SettingValues::Place place, int index, const QString& key,
                              const QString& consequence) {
    bool told = false;
    for (const SettingValues::Unusable& u : m_judged) {
        if (u.place == place && u.index == index && (key.isEmpty() || u.key == key)) {
            unusable(u.where(), u.message + consequence);
            told = true;
        }
    }
    return told;
}

int ConfigurationCheck::run(const QString& commandLine) {
    // Prepares paths and program state from the command line; everything below reads through them.
    OfflineSetup(m_program).prepare(commandLine);
    m_out << "Root: " << m_program.paths.root() << Qt::endl;
    // The site is checked from program state alone, before any settings are read.
    checkSite();
    flushLines();
    // The settings as the program loads them, into controls of their own: the
    // program's settings window would open the listeners it ticks.
    FrmSetup read;
    // m_setup points to a local form and is reset to nullptr before the form goes out of scope.
    m_setup = &read;
    Settings settings(m_program.state, read, m_program.ini, m_program.errors, m_program.trace,
                      m_program.platform.events, m_program.sessions, m_program.dialogs,
                      m_program.settings.settingsFile(), m_program.settings.peripheralsFile());
    settings.InitSettings();
    settings.InitSettingsPeripheriques(false);
    m_out << "Settings: " << settings.settingsFile() << Qt::endl;
    checkLengths(settings.settingsFile());
    m_out << "Peripherals: " << settings.peripheralsFile() << Qt::endl;
    checkLengths(settings.peripheralsFile());
    // Judges each value on its own, against a snapshot of the settings file; the steps below
    // report these results through tell.
    m_judged = SettingValues::judge(read, m_program.ini.snapshot(settings.settingsFile()));
    // The order of the steps is the order of the report. Flushing after each step puts its lines
    // on the terminal before the next step's lookups and probes, which may block.
    for (void (ConfigurationCheck::*step)() :
         {&ConfigurationCheck::checkUnits, &ConfigurationCheck::checkListeners,
          &ConfigurationCheck::checkEmitters, &ConfigurationCheck::checkMail,
          &ConfigurationCheck::checkSupervision}) {
        (this->*step)();
        flushLines();
    }
    m_setup = nullptr;
    m_judged.clear();
    // Exit 0 only when no step recorded an unusable value.
    if (m_unusable.isEmpty()) {
        m_out << "Every value can be used." << Qt::endl;
        flushLines();
        return 0;
    }
    m_out << m_unusable.size() << (m_unusable.size() == 1 ? " value" : " values")
          << " cannot be used:" << Qt::endl;
    for (const QString& line : m_unusable) {
        m_out << "  " << line << Qt::endl;
    }
    flushLines();
    return 1;
}

// Reports the site and the chosen base's folders. Missing data only warns, since the relay runs on
// without them.
void ConfigurationCheck::checkSite() {
    ProgramState& state = m_program.state;
    SiteConfiguration& site = m_program.site;
    IniAccess& ini = m_program.ini;
    const QString config = state.PbSFichierConfig;
    const qint16 bases = site.DetermineDossierConfig_Bases_Nombre(config);
    // A site of several bases starts on the base chosen last, else the first.
    qint16 number = 1;
    // For example, with 3 bases, NoBase "2" gives base 2, while NoBase "7" or an unreadable value
    // gives base 1.
    if (bases > 1) {
        const qint32 last = Settings::leadingNumber(
            ini.LectureIni(config, QStringLiteral("Site"), QStringLiteral("NoBase"), QString()));
        number = last >= 1 && last <= bases ? qint16(last) : qint16(1);
    }
    m_out << "Site: " << config << ", " << bases << (bases == 1 ? " base" : " bases")
          << ", station " << quoted(state.PbSIdRadio) << Qt::endl;
    const QString folder = site.DetermineDossierConfig_Bases_Dossier(config, number, true);
    const QString system = folder + QStringLiteral("KZ3_Systeme.ini");
    // Base 2 first reads [Base_02]. If that section has no Lib, the keys are read from [Base_01]
    // instead.
    QString section = QStringLiteral("Base_") + twoDigits(number);
    if (isBlank(ini.LectureIni(system, section, QStringLiteral("Lib"), QString()))) {
        section = QStringLiteral("Base_01"); // a system file of that base alone
    }
    const auto folderKey = [&](const QString& key, const QString& defaultValue) {
        return CheckRep(ini.LectureIni(system, section, key, defaultValue));
    };
    const QString label = ini.LectureIni(system, section, QStringLiteral("Lib"),
                                         QStringLiteral("Base ") + QString::number(number));
    // These defaults apply when the chosen section lacks the key.
    const QString log = folderKey(QStringLiteral("Dossier_Log"), QStringLiteral("C:\\AudioLog\\"));
    const QString data = folderKey(QStringLiteral("Dossier_Data"), QStringLiteral("C:\\KZ_Data\\"));
    const QString where = QStringLiteral("Base ") + QString::number(number);
    m_out << where << " " << quoted(label) << ": " << system << ", log " << log
          << "Histo_KZ3_Trelvo\\, data " << data << Qt::endl;
    // The configured Windows-style paths are converted to native paths under the root before being
    // tested.
    const QFileInfo dataFolder(m_program.paths.toNative(data));
    const QFileInfo database(m_program.paths.toNative(data + QStringLiteral("FRAD000.bt6")));
    // The relay runs without the suite's database (the start-up asks once, then goes
    // on without data files): worth knowing, not a value that stops it.
    if (!dataFolder.isDir()) {
        m_out << "  warning: data folder " << data << " (Dossier_Data of [" << section
              << "]) does not exist: the relay runs without the suite's data files" << Qt::endl;
    } else if (!database.isFile()) {
        m_out << "  warning: data folder " << data
              << " holds no database (FRAD000.bt6): the relay runs without the suite's data "
                 "files"
              << Qt::endl;
    }
}

// Unit slots are counted from 1 in the headings and from 0 in the keys, so "Sound4 1" reads IP_0
// and Port_0. A blank address turns the unit off and skips all its other checks.
void ConfigurationCheck::checkUnits() {
    const FrmSetup& setup = *m_setup;
    const QString file = m_program.settings.settingsFile();
    for (int i = 0; i < FrmSetup::NbSound4; ++i) {
        const QString where = QStringLiteral("Sound4 ") + QString::number(i + 1);
        const QString host = setup.TexteSound4IP[i].text();
        if (isBlank(host)) {
            m_out << where << ": off (no address)" << Qt::endl;
            continue;
        }
        const QString portText = setup.TexteSound4Port[i].text();
        const std::optional<quint16> port = SettingValues::portNumber(portText, 1);
        // Read straight from the file. Only the exact text "1" means connect at start; a missing
        // key reads as "0".
        const bool atStart =
            m_program.ini.LectureIni(file, QStringLiteral("Sound4"),
                                     QStringLiteral("Connected_") + QString::number(i),
                                     QStringLiteral("0")) == u"1";
        const QString user = trimBlanks(setup.TexteSound4User[i].text());
        m_out << where << ": connect to " << host << ':' << portText
              << (user.isEmpty() ? QStringLiteral(", no login (no user)")
                                 : QStringLiteral(", login as ") + user)
              << (atStart ? ", at start" : ", on Login") << Qt::endl;
        if (!atStart) {
            m_out << "  warning: Connected_" << i
                  << " is not 1: it will be logged in only by its Login button or the first "
                     "player message for it; set Connected_"
                  << i << "=1 to log it in at start" << Qt::endl;
        }
        // With no key given, any judged value of this unit skips the resolve check and the port
        // warning.
        const bool judged = tell(SettingValues::Place::Unit, i);
        if (!judged) {
            // Not unusable: the name may resolve once the network is up.
            checkResolves(host, QStringLiteral("IP_") + QString::number(i),
                          QStringLiteral("the unit cannot be reached until it does"));
        }
        // An empty optional never equals the port, so a port that cannot be read gives no warning
        // here.
        if (!judged && port == SilentCommandPort) {
            // The unit takes commands there too but never answers them, and the relay
            // waits for an answer to each one.
            m_out << "  warning: port " << SilentCommandPort << " (Port_" << i
                  << ") is the units' port that executes commands without replying: every "
                     "command would be judged unanswered; the command port is "
                  << CommandPort << Qt::endl;
        }
    }
    m_out << "Sound4: state given again after an outage: "
          << (setup.CheckSound4RejouerEtat.value() == 1 ? "on" : "off (Rejouer_Etat=0)")
          << Qt::endl;
    // The state keys, given again and read back; any other set is written once.
    QStringList stateKeys = OnAirMemory::builtInStateKeys();
    // Entries are split on commas and trimmed. Blanks and keys already listed (case-insensitively)
    // are skipped. For "Gain, ,gain", the blank is skipped, Gain is added once if it is plain and
    // not built in, and "gain" is dropped as a duplicate.
    QStringList notKeys;
    for (const QString& item : setup.TexteSound4RejouerCles.text().split(QLatin1Char(','))) {
        const QString key = trimBlanks(item);
        if (key.isEmpty() || stateKeys.contains(key, Qt::CaseInsensitive)) {
            continue;
        }
        (OnAirMemory::isPlainKey(key) ? stateKeys : notKeys) << key;
    }
    m_out << "Sound4: state keys (given again, read back): " << stateKeys.join(QStringLiteral(", "))
          << Qt::endl;
    for (const QString& key : notKeys) {
        m_out << "  warning: Rejouer_Cles lists " << quoted(key)
              << ", which is not a key name (it holds \"=\", a blank, \"?\", \"!\", \"*\" or "
                 "\"'\", or ends in \"+\" or \"-\"): no set is ever kept for it"
              << Qt::endl;
    }
    // Reports the judged messages of the state options, whatever was printed above.
    tell(SettingValues::Place::StateOptions, 0);
    const int period = OnAirCheck::periodOf(setup.TexteSound4VerifierEtat.text());
    // A period of 0 turns the read-back off; any other value is printed as seconds.
    if (period == 0) {
        m_out << "Sound4: on-air read-back: off (Verifier_Etat=0)" << Qt::endl;
    } else {
        m_out << "Sound4: on-air read-back: every " << period << " s, a value read otherwise "
              << (setup.CheckSound4CorrigerEtat.value() == 1 ? "is set again (Corriger_Etat=1)"
                                                             : "is reported, not set again")
              << Qt::endl;
    }
}

// Only enabled listeners are checked. The address is judged first, then checked against this
// computer. The port is probed only when its own judgment passed, it is non-zero and the address
// is usable, since port 0 leaves the choice to the system.
void ConfigurationCheck::checkListeners() {
    const FrmSetup& setup = *m_setup;
    for (int i = 0; i < FrmSetup::NbUdp; ++i) {
        const QString where = QStringLiteral("Listener ") + QString::number(i);
        const QString section = QStringLiteral("[Peripheriques_Reseau_Reception_UDP_") +
                                QString::number(i) + QLatin1Char(']');
        if (setup.CheckUDPInActif[i].value() != 1) {
            m_out << where << ": off" << Qt::endl;
            continue;
        }
        const QString address = setup.TexteUDPIPSource[i].text();
        const QString portText = setup.TexteUDPPortSource[i].text();
        m_out << where << ": bind " << address << ':'
              << (isBlank(portText) ? QStringLiteral("(a port of the system's choosing)")
                                    : portText)
              << (i == 0   ? ", raw Sound4 commands"
                  : i == 1 ? ", player messages"
                           : "")
              << Qt::endl;
        const auto place = SettingValues::Place::Listener;
        QString reason;
        // A judged IP message makes the address unusable without the local lookup.
        bool addressUsable = !tell(place, i, QStringLiteral("IP"));
        if (addressUsable && !localAddress(address, reason)) {
            addressUsable = false;
            unusable(where, QStringLiteral("address ") + quoted(address) +
                                QStringLiteral(" (IP of ") + section + QStringLiteral(") ") +
                                reason);
        }
        const std::optional<quint16> port = SettingValues::listenerPort(portText);
        if (!tell(place, i, QStringLiteral("Port")) && port && *port != 0 && addressUsable) {
            checkPortFree(where, section, address, *port);
        }
        // Sources are checked even when the address or port is unusable.
        checkSources(i, section, address);
    }
}

void ConfigurationCheck::checkSources(int i, const QString& section, const QString& address) {
    // A judged Sources value is reported with its consequence, and nothing more is said about the
    // senders.
    if (tell(SettingValues::Place::Listener, i, QStringLiteral("Sources"),
             QStringLiteral(": the listener stays closed"))) {
        return;
    }
    QString reason;
    const std::optional<ListenerSources> sources =
        ListenerSources::parse(m_setup->UdpInSources[i], reason);
    if (!sources) {
        return;
    }
    m_out << "  sources: " << sources->describe() << Qt::endl;
    // The warning needs all three conditions: listener 0, sources accepting any sender, and an
    // address that is not loopback only.
    if (i == 0 && sources->any() && !loopbackOnly(address)) {
        m_out << "  warning: listener 0 turns any datagram into a Sound4 command and takes it "
                 "from any sender on "
              << address << ": set Sources of " << section << " to the player's address"
              << Qt::endl;
    }
}

// A literal address must itself be loopback. A name must resolve to at least one address, all of
// them loopback; an unresolved name gives false.
bool ConfigurationCheck::loopbackOnly(const QString& address) {
    const QString text = address.trimmed();
    QHostAddress parsed;
    if (parsed.setAddress(text)) {
        return parsed.isLoopback();
    }
    const QList<QHostAddress> found = QHostInfo::fromName(text).addresses();
    return !found.isEmpty() && std::all_of(found.cbegin(), found.cend(),
                                           [](const QHostAddress& a) { return a.isLoopback(); });
}

void ConfigurationCheck::checkPortFree(const QString& where, const QString& section,
                                       const QString& address, quint16 port) {
    LinuxUdpSocket probe;
    // A bind result of 0 means the port is free. The probe is released at once so that it does not
    // hold the port it was testing.
    if (probe.bind(address, port, UdpReception::ProtocolUdp) == 0) {
        if (const std::optional<QString> warning =
                UdpReception::smallBufferWarning(probe.receiveBuffer())) {
            m_out << "  warning: " << *warning << Qt::endl;
        }
        probe.disconnectSocket();
        return;
    }
    const QString what = QStringLiteral("port ") + QString::number(port) +
                         QStringLiteral(" (Port of ") + section + QLatin1Char(')');
    // Any error code other than 10048 makes the value unusable, with the socket's own error text.
    // 10048 goes on to look for the port's holders.
    if (probe.lastError() != 10048) {
        unusable(where, address + QLatin1Char(':') + QString::number(port) + QStringLiteral(" (") +
                            section + QStringLiteral(") cannot be bound: ") +
                            probe.lastErrorString());
        return;
    }
    // The running program holds its own listeners: that is no conflict. It is known
    // by the process number in its lock file.
    const qint64 running = UdpPortHolders::runningLockHolder(m_program.paths.toNative(
        m_program.state.PbSDossierApplication + QStringLiteral("KZ3_Trelvo.lock")));
    const UdpPortHolders holders(port);
    QStringList others;
    bool ours = false;
    for (const UdpPortHolders::Holder& h : holders.holders()) {
        if (h.pid == running) {
            ours = true;
        } else {
            others << h.name + QStringLiteral(" (pid ") + QString::number(h.pid) + QLatin1Char(')');
        }
    }
    // Other holders win even when the running program also holds the port. For example, holders
    // 812 (the running program) and 900 make the port unusable, naming only 900. No visible holder
    // with a running program is only reported, since another user's sockets may not be listed.
    if (!others.isEmpty()) {
        unusable(where, what + QStringLiteral(" is held by another program: ") +
                            others.join(QStringLiteral(", ")));
    } else if (ours) {
        m_out << "  port " << port << " is held by the running program (pid " << running << ")"
              << Qt::endl;
    } else if (running != 0) {
        m_out << "  port " << port << " is in use, by the running program (pid " << running
              << ") as far as this user can tell: run the check as its user to see its holder"
              << Qt::endl;
    } else {
        unusable(where, what + QStringLiteral(" is already in use by another program"));
    }
}

// Only enabled emitters are checked. A second port counts only when it is non-blank and reads as
// non-zero, so "0" or unreadable text shows a single target.
void ConfigurationCheck::checkEmitters() {
    const FrmSetup& setup = *m_setup;
    for (int i = 0; i < FrmSetup::NbUdp; ++i) {
        const QString where = QStringLiteral("Emitter ") + QString::number(i);
        if (setup.CheckUDPOutActif[i].value() != 1) {
            m_out << where << ": off" << Qt::endl;
            continue;
        }
        const QString address = setup.TexteUDPIPCible[i].text();
        const QString port1 = setup.TexteUDPPortCible[i].text();
        const QString port2 = setup.TexteUDPPortBCible[i].text();
        const bool second = !isBlank(port2) && Val(port2).value_or(0.0) != 0.0;
        m_out << where << ": send to " << address << ':' << port1
              << (second ? QStringLiteral(" and ") + address + QLatin1Char(':') + port2 : QString())
              << Qt::endl;
        // A host name is looked up only when no value of this emitter was judged unusable.
        if (!tell(SettingValues::Place::Emitter, i)) {
            checkResolves(address,
                          QStringLiteral("IP of [Peripheriques_Reseau_Emission_UDP_") +
                              QString::number(i) + QLatin1Char(']'),
                          QStringLiteral("no datagram is sent while it does not"));
        }
    }
}

// Host and port are read straight from the file's mail section. A blank host means no relay, yet
// judged mail values are still reported afterwards.
void ConfigurationCheck::checkMail() {
    const QString file = m_program.settings.settingsFile();
    const auto email = [this, &file](const QString& key) {
        return m_program.ini.LectureIni(file, EmailSection, key, QString());
    };
    const QString where = QStringLiteral("Mail");
    const QString host = email(AlertMailer::Keys::Host).trimmed();
    const QString port = email(AlertMailer::Keys::Port);
    const bool alert = m_setup->CheckEmail[0].value() == 1;
    if (host.isEmpty()) {
        m_out << where << ": off (no relay, Smtp_Serveur)" << Qt::endl;
    } else {
        m_out << where << ": relay " << host
              << (isBlank(port) ? QString() : QLatin1Char(':') + port) << ", to "
              << quoted(m_setup->TexteEmailsAdresses.text()) << ", unit-down alert "
              << (alert ? "on" : "off") << Qt::endl;
    }
    tell(SettingValues::Place::Mail, 0);
}

// The settings are read from a snapshot of the file. Judged values stop the check before any
// address or port probe.
void ConfigurationCheck::checkSupervision() {
    const QString file = m_program.settings.settingsFile();
    const SupervisionSettings settings = SupervisionSettings::read(m_program.ini.snapshot(file));
    const QString where = QStringLiteral("Supervision");
    if (tell(SettingValues::Place::Supervision, 0)) {
        return;
    }
    if (!settings.enabled()) {
        m_out << "Supervision: off" << Qt::endl;
        return;
    }
    m_out << "Supervision: " << settings.url() << "/metrics, /health, /"
          << (settings.token.isEmpty() ? " (no token)" : " (token required)") << Qt::endl;
    // The listening address is shown only when it differs from the URL.
    if (settings.listening() != settings.url()) {
        m_out << "  listening on " << settings.listening() << Qt::endl;
    }
    QString reason;
    if (!localAddress(settings.address, reason)) {
        unusable(where, QStringLiteral("Adresse ") + settings.address + QLatin1Char(' ') + reason);
        return;
    }
    QTcpServer probe;
    // On success, the probe server closes as it goes out of scope on return.
    if (probe.listen(QHostAddress(settings.address), settings.port)) {
        return;
    }
    if (probe.serverError() != QAbstractSocket::AddressInUseError) {
        unusable(where,
                 settings.url() + QStringLiteral(" cannot be opened: ") + probe.errorString());
        return;
    }
    // Another holder cannot be named here: a running program from the lock file is assumed to be
    // the holder, and without one the port is unusable.
    const qint64 running = UdpPortHolders::runningLockHolder(m_program.paths.toNative(
        m_program.state.PbSDossierApplication + QStringLiteral("KZ3_Trelvo.lock")));
    if (running != 0) {
        m_out << "  port " << settings.port << " is in use, by the running program (pid " << running
              << ") as far as this check can tell: KZ3_Trelvo --status asks it" << Qt::endl;
    } else {
        unusable(where, QStringLiteral("port ") + QString::number(settings.port) +
                            QStringLiteral(
                                " (Port of [Supervision]) is already in use by another program"));
    }
}
