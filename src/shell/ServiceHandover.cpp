/*
 * Carries the service's state from one process to the next through a descriptor store. At start-up
 * it takes back the state file and the message journals the previous process kept; at a restart's
 * stop it keeps the units' sessions and a new state file. The calls come in order: begin before
 * the start-up, then listenersOpened once the listeners are open (or from started at the latest),
 * then started at the end of the start-up, and finally restartComing, drain and handOver at the
 * stop. begin wires the relay's reception, data arrival, sessions and setup window to this object
 * only when the store and the journal are usable, and the destructor unhooks them. The recovered
 * state and messages are held until listenersOpened replays them, then cleared.
 */
#include "shell/ServiceHandover.h"

#include "base/Blanks.h"
#include "platform/DescriptorStore.h"
#include "platform/EventPump.h"
#include "platform/KeptDescriptors.h"
#include "platform/MemoryFile.h"
#include "shell/Program.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include <unistd.h>

// The state file's descriptor is kept under this name by handOver and taken back by it in begin.
const QByteArray ServiceHandover::StateName = QByteArrayLiteral("handover");

namespace {

// Each unit's session descriptor is named by its number; unit 2, for example, gives unit-2.
// keptSession, handOver and handOver's failure path all use this name.
QByteArray sessionName(int unit) {
    return QByteArrayLiteral("unit-") + QByteArray::number(unit);
}

// Setup fields are stored and compared with their blanks trimmed, so a trailing space in a field
// does not count as a change of settings.
QString trimmed(const TextField& field) {
    return trimBlanks(field.text());
}

} // namespace

ServiceHandover::ServiceHandover(Program& program, DescriptorStore& store, KeptDescriptors& kept)
    : m_program(program), m_store(store), m_kept(kept), m_journal(store) {}

// The relay members hold a pointer and callbacks into this object; they are cleared so none of
// them reaches it once it is gone.
ServiceHandover::~ServiceHandover() {
    m_program.reception.setJournal(nullptr);
    m_program.dataArrival.setJournal(nullptr);
    m_program.sessions.setKeptSessions(nullptr);
    m_program.setupWindow.listenersOpened = nullptr;
}

// These five keys are what keptSession compares. handOver adds window and onAir to the same
// object, and the comparison ignores those two.
QJsonObject ServiceHandover::unitState(int unit, const QString& host, const QString& port,
                                       const QString& user, bool loggedIn) {
    return QJsonObject{{QStringLiteral("unit"), unit},
                       {QStringLiteral("host"), host},
                       {QStringLiteral("port"), port},
                       {QStringLiteral("user"), user},
                       {QStringLiteral("loggedIn"), loggedIn}};
}

// Any problem leaves m_state empty and puts the reason in m_stateProblem, which listenersOpened
// traces later.
void ServiceHandover::readState(int fd) {
    const MemoryFile file = MemoryFile::adopt(fd);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON that is not an object, such as an array, counts as damaged too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_stateProblem = QStringLiteral("it is damaged");
        return;
    }
    const QJsonObject state = document.object();
    // A missing or non-numeric format reads as -1. It is then told as: its format version is -1,
    // this program reads 1.
    const int format = state.value(QStringLiteral("format")).toInt(-1);
    if (format != FormatVersion) {
        m_stateProblem = QStringLiteral("its format version is ") + QString::number(format) +
                         QStringLiteral(", this program reads ") + QString::number(FormatVersion);
        return;
    }
    m_state = state;
}

void ServiceHandover::begin() {
    // With no state descriptor, m_state stays empty and no problem is set: a fresh start that no
    // line reports.
    if (const int fd = m_kept.takeNamed(StateName, true); fd >= 0) {
        readState(fd);
    }
    std::vector<int> journals;
    // Every kept descriptor with a journal name is taken. Their names are remembered so that
    // listenersOpened can commit the new journal over them.
    for (const DescriptorStore::Inherited& kept : m_kept.takeAll(MessageJournal::isJournalName)) {
        journals.push_back(kept.fd);
        m_previousJournals.push_back(kept.name);
    }
    // The pending messages and the generation are held in m_recovered, so the descriptors can be
    // closed right after.
    m_recovered = MessageJournal::recover(journals);
    for (const int fd : journals) {
        ::close(fd);
    }
    // The state is cleared only when there is a problem and nothing pending. A problem that comes
    // with recovered messages keeps the state.
    if (!m_recovered.problem.isEmpty() && m_recovered.pending.empty()) {
        // Any doubt about what was delivered: nothing is sent again, and no session
        // is taken over (its unit may have been written to past the journal).
        m_state = QJsonObject();
        // A problem already found in the state file comes first, so only one reason is told.
        if (m_stateProblem.isEmpty()) {
            m_stateProblem = m_recovered.problem;
        }
    }
    // The warning goes to m_toTell instead of the trace, and the relay is left unwired: there is
    // no journal and no kept session.
    if (!m_store.available()) {
        // Nothing can be kept: the program runs as it always did.
        if (!m_store.problem().isEmpty()) {
            m_toTell << QStringLiteral("Warning: Service: nothing is kept across a restart or "
                                       "a crash: ") +
                            m_store.problem();
        }
        return;
    }
    // The new journal continues from the recovered generation. If it fails to open, the relay is
    // left unwired as well.
    if (!m_journal.open(m_recovered.generation)) {
        m_toTell << QStringLiteral("Warning: Service: no journal of the messages read (no "
                                   "memory file): a crash loses what was not delivered yet");
        return;
    }
    // The wiring comes only after both checks have passed, so the relay never writes to a journal
    // that is not open.
    m_program.reception.setJournal(&m_journal);
    m_program.dataArrival.setJournal(&m_journal);
    m_program.sessions.setKeptSessions([this](int unit) { return keptSession(unit); });
    m_program.setupWindow.listenersOpened = [this] { listenersOpened(); };
}

// Gives the sessions a unit's kept descriptor, or -1 so that the unit logs in anew. Only the first
// entry for the unit marked logged in is looked at. If the host, port or user now in the settings
// differs, say user a kept and user b now, the answer is -1.
int ServiceHandover::keptSession(int unit) {
    const QJsonArray units = m_state.value(QStringLiteral("units")).toArray();
    for (const QJsonValue& value : units) {
        const QJsonObject kept = value.toObject();
        if (kept.value(QStringLiteral("unit")).toInt(-1) != unit ||
            !kept.value(QStringLiteral("loggedIn")).toBool()) {
            continue;
        }
        const FrmSetup& setup = m_program.frmSetup;
        // Settings changed meanwhile (another unit, another user): a login anew.
        const QJsonObject now = unitState(unit, trimmed(setup.TexteSound4IP[unit]),
                                          trimmed(setup.TexteSound4Port[unit]),
                                          trimmed(setup.TexteSound4User[unit]), true);
        for (auto it = now.begin(); it != now.end(); ++it) {
            // QJsonValue comparison includes the type, so the unit is compared as a number and the
            // texts as strings.
            if (kept.value(it.key()) != it.value()) {
                return -1;
            }
        }
        // If no descriptor was kept under the unit's name, -1 is returned and the window is not
        // taken over.
        const int fd = m_kept.takeNamed(sessionName(unit), true);
        if (fd >= 0) {
            // The window is read as a number; a missing one gives 0, and a negative one is raised
            // to 0.
            m_program.dataArrival.takeOverWindow(
                unit, std::size_t(std::max<qint64>(
                          0, qint64(kept.value(QStringLiteral("window")).toDouble()))));
        }
        return fd;
    }
    return -1;
}

void ServiceHandover::listenersOpened() {
    // Runs only once. started calls it again for start-ups that never reach the settings window,
    // and that second call returns here.
    if (std::exchange(m_replayed, true)) {
        return;
    }
    // Told now: the lines of the start-up's first steps reach the trace file only.
    for (const QString& line : std::exchange(m_toTell, {})) {
        m_program.trace.line(line);
    }
    if (!m_stateProblem.isEmpty()) {
        m_program.trace.line(
            QStringLiteral("Service: what the previous process kept is not used (") +
            m_stateProblem + QStringLiteral("): a fresh start, units logged in anew"));
    }
    // What was on air, as the previous process knew it.
    for (const QJsonValue& value : m_state.value(QStringLiteral("units")).toArray()) {
        const QJsonObject kept = value.toObject();
        const int unit = kept.value(QStringLiteral("unit")).toInt(-1);
        // Entries with a missing unit, read as -1, or a unit outside 0 to NbSound4 - 1 are
        // skipped.
        if (unit < 0 || unit >= ProgramState::NbSound4) {
            continue;
        }
        for (const QJsonValue& set : kept.value(QStringLiteral("onAir")).toArray()) {
            const QString command = set.toString();
            // Each on-air command is remembered as text, with its kind taken from the text by
            // kindOf.
            m_program.dataArrival.rememberOnAir(
                unit, HeldMessage{-1, command, HeldMessage::kindOf(command), command, false});
        }
    }
    // The messages read and not delivered, first and in their order.
    int again = 0;
    int skipped = 0;
    for (const MessageJournal::Pending& pending : m_recovered.pending) {
        if (pending.written) {
            ++skipped; // a list edit its unit may have taken: not twice
            continue;
        }
        // A listener number out of range is dropped without being counted.
        if (pending.listener < 0 || pending.listener >= PlayerQueues::NbListeners) {
            continue;
        }
        // Each message is written to the new journal before it is queued, so the new journal holds
        // it before it can be delivered.
        m_journal.received(pending.listener, pending.text);
        m_program.playerQueues.append(pending.listener, pending.text);
        ++again;
    }
    // For example, 3 replayed and 1 skipped gives: 3 messages read by the previous process and not
    // delivered are sent again (1 list edits it wrote are not). When both are zero, no line is
    // written.
    if (again > 0 || skipped > 0) {
        m_program.trace.line(QStringLiteral("Service: ") + QString::number(again) +
                             QStringLiteral(" messages read by the previous process and not "
                                            "delivered are sent again") +
                             (skipped > 0 ? QStringLiteral(" (") + QString::number(skipped) +
                                                QStringLiteral(" list edits it wrote are not)")
                                          : QString()));
    }
    // The commit names the previous journals only after every replayed message is in the new one.
    m_journal.commit(m_previousJournals);
    // Cleared so the recovered messages cannot be replayed again.
    m_recovered = {};
}

void ServiceHandover::started() {
    listenersOpened(); // a start-up that never loaded the settings window
    // From here on, no login takes a kept descriptor; the sessions log in as usual.
    m_program.sessions.setKeptSessions(nullptr);
    m_kept.release();
    m_state = QJsonObject();
}

bool ServiceHandover::restartComing() {
    // Decided on the first call and kept. If the journal never opened, the answer is no, and drain
    // and handOver then do nothing.
    if (m_restart < 0) {
        m_restart = m_journal.active() && m_store.stopIsRestart() ? 1 : 0;
    }
    return m_restart == 1;
}

void ServiceHandover::drain() {
    if (!restartComing()) {
        return;
    }
    // Writes to the units stop first, so the answers already owed can settle.
    m_program.dataArrival.holdWrites();
    // What the listeners read already is queued (and written down); the rest stays
    // in their sockets for the next process.
    m_program.reception.stopReading();
    m_program.platform.events.processPendingEvents(); // the datagrams read ahead
    const qint64 start = m_program.uptime.TickCountMilliSec();
    for (;;) {
        const qint64 elapsed = m_program.uptime.TickCountMilliSec() - start;
        // The wait ends when every session is at rest, or when DrainMs (3000) have passed on the
        // uptime counter. It also ends if the elapsed time comes out negative, which the upper
        // bound alone would never catch.
        if (m_program.dataArrival.allAtRest() || elapsed < 0 || elapsed > DrainMs) {
            break;
        }
        // Each pass lets events run, so the answers arriving from the units are handled.
        m_program.platform.events.waitForEvents(50);
    }
}

bool ServiceHandover::handOver() {
    if (!restartComing()) {
        return false;
    }
    m_program.dataArrival.settleJournal();
    QJsonArray units;
    int sessions = 0;
    for (int unit = 0; unit < ProgramState::NbSound4; ++unit) {
        TelnetConnection* connection = m_program.sound4Link.connection(unit);
        const FrmSetup& setup = m_program.frmSetup;
        const QString user = trimmed(setup.TexteSound4User[unit]);
        const Sound4Link::State state = m_program.sound4Link.state(unit);
        // A unit counts as on air when it is logged in, or when it is connected and its user is
        // blank.
        const bool onAir = state == Sound4Link::State::LoggedIn ||
                           (state == Sound4Link::State::Connected && isBlank(user));
        // loggedIn starts false and becomes true only once the descriptor is kept, so keptSession
        // passes over every other unit.
        QJsonObject kept = unitState(unit, trimmed(setup.TexteSound4IP[unit]),
                                     trimmed(setup.TexteSound4Port[unit]), user, false);
        QString why;
        // A unit that is not on air still gets an entry, with its on-air sets, but no line is
        // traced for it.
        if (!onAir || !connection) {
            why = QString(); // nothing to keep
        } else if (!m_program.dataArrival.sessionAtRest(unit)) {
            why = QStringLiteral("it owes answers (") +
                  QString::number(m_program.sound4Link.unit(unit).awaited.size()) +
                  QStringLiteral(")");
        } else if (!m_store.keep(connection->descriptor(), sessionName(unit))) {
            why = QStringLiteral("the store did not take it");
        } else {
            kept[QStringLiteral("loggedIn")] = true;
            // A unit that kept up takes the backlog of the restart in large writes.
            kept[QStringLiteral("window")] = qint64(m_program.dataArrival.window(unit));
            ++sessions;
        }
        if (!why.isEmpty()) {
            m_program.trace.line(QStringLiteral("Service: restart: Sound4 #") +
                                 QString::number(unit) +
                                 QStringLiteral(": the session is closed, the next process logs "
                                                "in anew: ") +
                                 why);
        }
        QJsonArray onAirSets;
        const QString address = m_program.dataArrival.addressOf(unit);
        // The on-air sets are gathered at the unit's current address, whether or not its session
        // was kept.
        for (const QString& key : m_program.dataArrival.onAir().keys(unit, address)) {
            if (const HeldMessage* set = m_program.dataArrival.onAir().find(unit, address, key)) {
                onAirSets.append(set->command);
            }
        }
        kept[QStringLiteral("onAir")] = onAirSets;
        units.append(kept);
    }
    // The format lets readState turn away a state written in another version.
    const QJsonObject state{{QStringLiteral("format"), FormatVersion},
                            {QStringLiteral("units"), units}};
    MemoryFile file("trelvo-handover");
    // If the memory file cannot be made, written or kept, every unit's session name is forgotten
    // in the store. The next process then finds no session without a state to match it.
    if (!file.valid() || !file.append(QJsonDocument(state).toJson(QJsonDocument::Compact)) ||
        !m_store.keep(file.fd(), StateName)) {
        for (int unit = 0; unit < ProgramState::NbSound4; ++unit) {
            m_store.forget(sessionName(unit));
        }
        m_program.trace.line(QStringLiteral("Warning: Service: restart: the state could not be "
                                            "kept: the next process logs in anew"));
        return false;
    }
    m_store.settle();
    // The line counts the sessions kept and the journal's live messages.
    m_program.trace.line(QStringLiteral("Service: restart: ") + QString::number(sessions) +
                         QStringLiteral(" unit sessions, the messages not delivered (") +
                         QString::number(m_journal.live()) +
                         QStringLiteral(") and what is on air handed to the next process"));
    return true;
}
