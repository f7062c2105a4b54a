/*
 * Runs the settings window's UDP listeners, from opening and closing them to reading and screening
 * what arrives. A click on a listener's box goes to CheckUDPInActif_Click, which reads the Sources
 * and binds. A numeric address is bound at once; a name is looked up first, and the answer comes
 * back through the socket's resolved signal to onResolved. A bind that fails marks the listener
 * down, and Timer30s_Timer retries it quietly while its box stays ticked. Each datagram read is
 * checked in order for sender, length and content, then journalled, queued for the players and
 * shown in the reception list. The per-listener state in m_listeners and m_pendingBinds is shared
 * by all these paths.
 */
#include "relay/UdpReception.h"

#include "base/Blanks.h"
#include "base/Clock.h"
#include "base/ErrorTrap.h"
#include "base/NumberReading.h"
#include "base/TextFormat.h"
#include "base/TimeStamp.h"
#include "base/TraceSink.h"
#include "base/VisibleText.h"
#include "incidents/AlertMail.h"
#include "model/FrmSetup.h"
#include "model/Frm_Main.h"
#include "model/ProgramState.h"
#include "platform/DialogsHost.h"
#include "platform/EventPump.h"
#include "platform/UdpSocket.h"
#include "relay/MessageJournal.h"
#include "relay/PlayerMessage.h"
#include "relay/PlayerQueues.h"

#include <QHostAddress>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// bindFailed compares the caller to this tag: only a failure from the click is raised to the
// click's own report, and only there is it left out of the incidents.
const QString ClickCaller = QStringLiteral("FrmSetup:CheckUDPInActif_Click");
// Tags failures in the read path and in the rebind after a would-block error.
const QString ReadCaller = QStringLiteral("Frm_MainBis:SocketWrenchUDPIn_OnRead");
// The silent binds of a listener that could not open.
const QString RetryCaller = QStringLiteral("Frm_MainBis:Timer30s_Timer");
// Refused senders remembered per listener for their hourly line: a flood of forged
// senders cannot grow the table without end.
constexpr int MaxRefusedSenders = 256;
// How much of a rewritten message its line shows: the whole one is logged next.
constexpr qsizetype ToldLength = 120;

QString num(qint64 n) {
    return QString::number(n);
}

// For example, index 3 gives " (Index: 3)".
QString indexTag(qint16 i) {
    return QStringLiteral(" (Index: ") + num(i) + QLatin1Char(')');
}

// Decides whether bindListener binds directly or looks the text up first. "192.…" counts as an
// address, while any other first character, and empty text, sends it to the resolver.
bool startsWithDigit(const QString& text) {
    return !text.isEmpty() && text.front() >= QLatin1Char('0') && text.front() <= QLatin1Char('9');
}

// A port field read the classic way and rounded into 32 bits; none when it overflows.
std::optional<qint32> portOf(const QString& field) {
    // None whenever Val cannot read the field or ToInt32 gives none. Callers then open nothing.
    const std::optional<double> value = Val(field);
    return value ? ToInt32(*value) : std::nullopt;
}

} // namespace

// The constructor builds one socket per listener from the factory, then wires each box and socket
// to handlers that carry the listener's index.
UdpReception::UdpReception(ProgramState& state, FrmSetup& setup, Frm_Main& main,
                           PlayerQueues& queues, const UdpSocketFactory& makeUdp, TraceSink& trace,
                           ErrorReporter& errors, EventPump& events, DialogsHost& dialogs,
                           AlertMail& mail, const Clock& clock)
    : m_state(state), m_setup(setup), m_main(main), m_queues(queues), m_trace(trace),
      m_errors(errors), m_events(events), m_dialogs(dialogs), m_mail(mail), m_clock(clock),
      m_makeUdp(makeUdp) {
    // The sockets must exist before wireListener connects to them. A null socket from the factory
    // leaves that listener unwired, and listener() reports it as out of range.
    for (auto& socket : SocketWrenchUDPIn) {
        socket = makeUdp();
    }
    for (int index = 0; index < NbListeners; ++index) {
        const qint16 i = qint16(index);
        // The index is captured by value, so each box reports its own listener.
        connect(&m_setup.CheckUDPInActif[index], &CheckField::clicked, this,
                [this, i] { CheckUDPInActif_Click(i); });
        wireListener(i);
    }
}

// Connects one socket's read, delivery, error and lookup signals, each tagged with the listener
// index i.
void UdpReception::wireListener(qint16 i) {
    UdpSocket* socket = SocketWrenchUDPIn[size_t(i)].get();
    if (!socket) {
        return;
    }
    connect(socket, &UdpSocket::readyRead, this, [this, i] { SocketWrenchUDPIn_OnRead(i); });
    // The messages of one delivery go to the air in the same turn of the loop.
    connect(socket, &UdpSocket::delivered, this, [this] {
        // The pump is told that events just ran before the queues hear that the delivery ended.
        m_events.eventsJustRan();
        m_queues.deliveryEnded();
    });
    connect(socket, &UdpSocket::errorOccurred, this,
            [this, i](qint32 code, const QString& description) {
                SocketWrenchUDPIn_OnError(i, code, description);
            });
    // Lookup answers asked for by bindListener come back here, tagged with the listener index.
    connect(socket, &UdpSocket::resolved, this,
            [this, i](const QString& name, qint32 code, const QString& address) {
                onResolved(i, name, code, address);
            });
}

// Returns null after trap.fail with subscriptOutOfRange when i is outside 0..NbListeners-1 or its
// socket is null. Callers stop at null.
UdpSocket* UdpReception::listener(qint16 i, ErrorTrap& trap) {
    if (i >= 0 && i < NbListeners && SocketWrenchUDPIn[i]) {
        return SocketWrenchUDPIn[i].get();
    }
    trap.fail(AppError::subscriptOutOfRange());
    return nullptr;
}

// The address and port fields are disabled once a bind succeeds. They are enabled again after a
// disconnect.
void UdpReception::setFieldsEnabled(qint16 i, bool enabled) {
    m_setup.TexteUDPIPSource[i].setEnabled(enabled);
    m_setup.TexteUDPPortSource[i].setEnabled(enabled);
}

// Unknown codes give an empty name. reportClickFailure reads that as a sign to pass the error to
// the trap instead of writing a line. Codes 10014 and 40014 share one name.
QString UdpReception::LibSockectErr(qint32 code) {
    switch (code) {
    case 7:
        return QStringLiteral("OutOfMemory");
    case 380:
        return QStringLiteral("InvalidPropertyValue");
    case 383:
        return QStringLiteral("SetNotSupported");
    case 394:
        return QStringLiteral("GetNotSupported");
    case 10004:
        return QStringLiteral("OpCanceled");
    case 10014:
    case 40014:
        return QStringLiteral("InvalidArgument");
    case 10035:
        return QStringLiteral("AddWouldBlock");
    case 10037:
        return QStringLiteral("AlreadyComplete");
    case 10038:
        return QStringLiteral("NotSocket");
    case 10040:
        return QStringLiteral("MsgTooBig");
    case 10043:
        return QStringLiteral("PortNotSupported");
    case 10048:
        return QStringLiteral("AddressInUse");
    case 10049:
        return QStringLiteral("AddressNotAvailable");
    case 10050:
        return QStringLiteral("NetworkSubsystemFailed");
    case 10051:
        return QStringLiteral("NetworkUnreachable");
    case 10052:
        return QStringLiteral("NetReset");
    case 10053:
        return QStringLiteral("ConnectAborted");
    case 10054:
        return QStringLiteral("ConnectionReset");
    case 10055:
        return QStringLiteral("NoBufferSpace");
    case 10056:
        return QStringLiteral("AlreadyConnected");
    case 10057:
        return QStringLiteral("NotConnected");
    case 10058:
        return QStringLiteral("SocketShutdown");
    case 10060:
        return QStringLiteral("Timedout");
    case 10061:
        return QStringLiteral("ConnectionRefused");
    case 10093:
        return QStringLiteral("NotInitialized");
    case 11001:
        return QStringLiteral("HostNotFound");
    case 11002:
        return QStringLiteral("HostNotFoundTryAgain");
    case 11003:
        return QStringLiteral("NonRecoverableError");
    case 11004:
        return QStringLiteral("NoData");
    case 40006:
        return QStringLiteral("BadState");
    case 40017:
        return QStringLiteral("Success");
    case 40018:
        return QStringLiteral("Unsupported");
    case 40020:
        return QStringLiteral("InvalidOp");
    case 40021:
        return QStringLiteral("OutOfRange");
    case 40026:
        return QStringLiteral("WrongProtocol");
    default:
        return QString();
    }
}

namespace {

// For example, with address "host", port "5000", listener 2 and trap step 40, the result is
// "host:5000 |Idx: 2 |FrmSetup:CheckUDPInActif_Click:40".
QString clickContext(const ErrorTrap& trap, qint16 i, const QString& address, const QString& port) {
    return address + QLatin1Char(':') + port + QStringLiteral(" |Idx: ") + num(i) +
           QStringLiteral(" |FrmSetup:CheckUDPInActif_Click:") + num(trap.line());
}

} // namespace

// The first matching case wins. Code 126 gives only a warning line. Code 10049
// (AddressNotAvailable) gives a box when m_settingsVisible() holds. Any other code with a name in
// LibSockectErr gives an incident line, and the rest go to trap.fail. Pending events are processed
// in every case.
void UdpReception::reportClickFailure(ErrorTrap& trap, qint16 i, const QString& address,
                                      const QString& port, const AppError& error) {
    const QString context = clickContext(trap, i, address, port);
    const QString name = LibSockectErr(error.number);
    if (error.number == 126) {
        m_trace.line(QStringLiteral("Warning: 126: ") + context);
    } else if (error.number == 10049 && m_settingsVisible()) {
        m_dialogs.ask(m_main.Caption.text(), QStringLiteral("Adresse d'écoute non valide."),
                      DialogsHost::Buttons::Ok, DialogsHost::Icon::Warning,
                      DialogsHost::Answer::Ok);
    } else if (!name.isEmpty()) {
        m_trace.line(QStringLiteral("Err: ") + name + QStringLiteral(": ") + context, true);
    } else {
        trap.fail(error);
    }
    m_events.processPendingEvents();
}

// A name is stored as the pending bind, with its port and caller, and the lookup does not wait.
// The answer arrives later in onResolved.
void UdpReception::bindListener(qint16 i, const QString& address, qint32 port,
                                const QString& caller) {
    if (!startsWithDigit(address)) {
        m_pendingBinds[size_t(i)] = PendingBind{address, port, caller};
        SocketWrenchUDPIn[i]->resolveLater(address);
        return;
    }
    // Binding a literal address drops any pending lookup, so a late answer for an earlier name
    // cannot bind over it.
    m_pendingBinds[size_t(i)].reset();
    bindAddress(i, address, port, caller);
}

// Only an answer matching the pending name is used. Closing or re-setting the listener clears or
// replaces the pending bind, and a stale answer then does nothing.
void UdpReception::onResolved(qint16 i, const QString& name, qint32 code, const QString& address) {
    std::optional<PendingBind>& pending = m_pendingBinds[size_t(i)];
    if (!pending || pending->name != name) {
        return; // the listener was closed or set again meanwhile
    }
    // The pending bind is cleared before binding, so a second answer for the same name is ignored.
    const PendingBind bind = *std::exchange(pending, std::nullopt);
    UdpSocket& socket = *SocketWrenchUDPIn[i];
    // Retries from the timer write nothing until they succeed. The outage was already reported
    // once.
    const bool quiet = bind.caller == RetryCaller;
    if (code == 0) {
        if (!quiet) {
            m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn.Resolve: HostName changed to "
                                        "HostAddress: ") +
                         name + QStringLiteral(" to ") + address);
        }
        bindAddress(i, address, bind.port, bind.caller);
        return;
    }
    if (!quiet) {
        m_trace.line(QStringLiteral("Warning: UDP: SocketWrenchUDPIn.Resolve: ") +
                     num(socket.lastError()) + QStringLiteral(": ") + socket.lastErrorString() +
                     QStringLiteral(" |Sub: ") + bind.caller);
        // An unknown name cannot be bound to either; the resolver is not asked twice.
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn: Try to Bind: ") + name +
                     QLatin1Char(':') + num(bind.port) + indexTag(i));
    }
    // The failure is reported under the name that could not be looked up, not under an address.
    bindFailed(i, name, bind.port, socket.lastError(), bind.caller);
}

// A bind returning 0 counts as success. It clears down and retries, locks the fields and checks
// the receive buffer; any other result goes to bindFailed.
void UdpReception::bindAddress(qint16 i, const QString& local, qint32 port, const QString& caller) {
    UdpSocket& socket = *SocketWrenchUDPIn[i];
    Listener& listener = m_listeners[size_t(i)];
    const bool quiet = caller == RetryCaller;
    socket.setBlocking(false);
    const QString endpoint = local + QLatin1Char(':') + num(port) + indexTag(i);
    if (!quiet) {
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn: Try to Bind: ") + endpoint);
    }
    // On a quiet retry, the success line counts the first failure too. After 4 failed retries,
    // retries is 4 and the line says "after 5 failed attempts".
    if (socket.bind(local, port, ProtocolUdp) == 0) {
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn.Binded to: ") + endpoint +
                     (quiet ? QStringLiteral(", open again after ") + num(listener.retries + 1) +
                                  QStringLiteral(" failed attempts")
                            : QString()));
        listener.down = false;
        listener.retries = 0;
        setFieldsEnabled(i, false);
        if (const std::optional<QString> warning = smallBufferWarning(socket.receiveBuffer())) {
            m_trace.line(QStringLiteral("Warning: UDP: listener ") + num(i) + QStringLiteral(": ") +
                         *warning);
        }
        return;
    }
    bindFailed(i, local, port, socket.lastError(), caller);
}

// A retry failure only raises the retry count. Any other failure marks the listener down, resets
// retries and writes a line. That line is a warning for 11001 (HostNotFound) and an error
// otherwise, and it is an incident unless the click caused it.
void UdpReception::bindFailed(qint16 i, const QString& local, qint32 port, qint32 code,
                              const QString& caller) {
    Listener& listener = m_listeners[size_t(i)];
    if (caller == RetryCaller) {
        ++listener.retries; // the outage is already an incident
        return;
    }
    listener.down = true;
    listener.retries = 0;
    const QString text = SocketWrenchUDPIn[i]->lastErrorString();
    // From the box, the failure is raised to the click's own report below, which
    // makes it the incident; elsewhere this line is.
    m_trace.line((code == 11001 ? QStringLiteral("Warning: ") : QStringLiteral("Err: ")) +
                     QStringLiteral("UDP: SocketWrenchUDPIn.Bind: ") + num(code) +
                     QStringLiteral(": ") + text + indexTag(i) + QStringLiteral(" |Sub") + caller,
                 caller != ClickCaller);
    // Failures from a lookup after a would-block read, or from elsewhere, stop at the line above.
    if (caller != ClickCaller) {
        return;
    }
    ErrorTrap trap(m_errors, ClickCaller);
    trap.at(40);
    // Computed before the report, whose event processing can change what m_settingsVisible()
    // gives. This keeps it matching the choice reportClickFailure makes before that processing.
    const bool box = code == 10049 && m_settingsVisible();
    reportClickFailure(trap, i, local, num(port),
                       AppError{code, text, QStringLiteral("SocketWrenchUDPIn")});
    if (box) {
        // The box told the person at the window; the listener still stays down, which
        // the incident list keeps telling once the box is gone.
        m_trace.line(QStringLiteral("Err: ") + LibSockectErr(code) + QStringLiteral(": ") +
                         clickContext(trap, i, local, num(port)),
                     true);
    }
}

// Clears the cached sender verdict, so datagrams after a click are checked against the newly read
// Sources. Returns false, and the listener is not bound, when the Sources cannot be parsed.
bool UdpReception::takeSources(qint16 i) {
    Listener& listener = m_listeners[size_t(i)];
    listener.lastSender.clear();
    QString reason;
    const std::optional<ListenerSources> sources =
        ListenerSources::parse(m_setup.UdpInSources[i], reason);
    if (!sources) {
        // Never open to every sender by mistake.
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn: Sources cannot be read, the "
                                    "listener stays closed: ") +
                         reason + indexTag(i) + QStringLiteral(" |Sub") + ClickCaller,
                     true);
        return false;
    }
    listener.sources = *sources;
    // A line is written only when the Sources restrict senders.
    if (!sources->any()) {
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn: Sources: ") + sources->describe() +
                     indexTag(i));
    }
    return true;
}

// Every sender passes when the Sources accept any. Otherwise the verdict for the last sender is
// cached, so a run of datagrams from one sender calls allows() once. An empty lastSender forces a
// fresh check.
bool UdpReception::fromAllowedSender(qint16 i, const UdpSocket& socket) {
    Listener& listener = m_listeners[size_t(i)];
    if (listener.sources.any()) {
        return true;
    }
    const QString sender = socket.remoteAddress();
    if (listener.lastSender.isEmpty() || sender != listener.lastSender) {
        listener.lastSender = sender;
        listener.lastAllowed = listener.sources.allows(QHostAddress(sender));
    }
    if (listener.lastAllowed) {
        return true;
    }
    RelayCounters::Listener& counts = m_state.relayCounters.listeners[size_t(i)];
    ++counts.refusedFor[Refusal::Source];
    const quint64 refused = ++counts.refused;
    const quint64 now = m_clock.millisecondsSinceBoot();
    const auto logged = listener.refusalLogged.constFind(sender);
    // A refused sender gets at most one line per RefusalLogIntervalMs, measured from its last
    // logged line. Its datagrams are still counted each time.
    if (logged != listener.refusalLogged.cend() && now - *logged < RefusalLogIntervalMs) {
        return false;
    }
    // When a new sender arrives with MaxRefusedSenders already remembered, the whole table is
    // cleared. Senders logged before may then get a line again early.
    if (logged == listener.refusalLogged.cend() &&
        listener.refusalLogged.size() >= MaxRefusedSenders) {
        listener.refusalLogged.clear();
    }
    listener.refusalLogged.insert(sender, now);
    m_trace.line(QStringLiteral("Warning: UDP: datagram refused, its sender ") + sender +
                 QStringLiteral(" is not one of the Sources") + indexTag(i) + QStringLiteral(" (") +
                 num(qint64(refused)) +
                 QStringLiteral(" refused on this listener; one line an hour per sender)"));
    return false;
}

// Counts the refusal and says whether its line should be written. A refusal less than
// RefusalSpellMs after the previous one of the same cause continues that cause's spell, and each
// refusal restarts the measure. The first refusal of a spell first tells the untold counts, then
// returns true.
bool UdpReception::refusalStartsSpell(qint16 i, Refusal cause) {
    RelayCounters::Listener& counts = m_state.relayCounters.listeners[size_t(i)];
    ++counts.refused;
    ++counts.refusedFor[cause];
    Listener& listener = m_listeners[size_t(i)];
    const quint64 now = m_clock.millisecondsSinceBoot();
    std::optional<quint64>& last = listener.spellLastMs[cause];
    const bool inSpell = last && now - *last < RefusalSpellMs;
    last = now;
    if (!inSpell) {
        tellRefusals(i); // what came before is told before the new spell's first line
        listener.toldMs = now;
        return true;
    }
    // untoldSince is set only by the first untold refusal across all causes. The summary's "since"
    // time is therefore the oldest untold one.
    if (std::all_of(listener.untold.cbegin(), listener.untold.cend(),
                    [](quint64 n) { return n == 0; })) {
        listener.untoldSince = m_clock.localTime();
    }
    ++listener.untold[cause];
    // A spell that never pauses is still summed up at least once per RefusalSpellMs.
    if (now - listener.toldMs >= RefusalSpellMs) {
        tellRefusals(i);
    }
    return false;
}

// For example, untold counts of 3 sender refusals and 2 too-long ones give "5 more datagrams
// refused on listener i since hh:mm:ss: sender not in Sources 3, too long 2". The names in causes
// must follow the order of the Refusal values.
void UdpReception::tellRefusals(qint16 i) {
    Listener& listener = m_listeners[size_t(i)];
    static const char* const causes[Refusal::Refusals] = {"sender not in Sources",
                                                          "control character", "too long"};
    quint64 total = 0;
    QString parts;
    for (int cause = 0; cause < Refusal::Refusals; ++cause) {
        // Each count is read and zeroed in one step, so it is told once only.
        const quint64 n = std::exchange(listener.untold[size_t(cause)], 0);
        if (n == 0) {
            continue;
        }
        total += n;
        if (!parts.isEmpty()) {
            parts += QStringLiteral(", ");
        }
        parts += QLatin1String(causes[cause]) + QLatin1Char(' ') + num(qint64(n));
    }
    // When nothing is untold, toldMs keeps its value and no line is written.
    if (total == 0) {
        return;
    }
    listener.toldMs = m_clock.millisecondsSinceBoot();
    m_trace.line(
        QStringLiteral("Warning: UDP: ") + num(qint64(total)) +
        (total == 1 ? QStringLiteral(" more datagram") : QStringLiteral(" more datagrams")) +
        QStringLiteral(" refused on listener ") + num(i) + QStringLiteral(" since ") +
        listener.untoldSince.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") + parts);
}

// Out-of-range indexes give false.
bool UdpReception::cannotOpen(int i) const {
    return i >= 0 && i < NbListeners && m_listeners[size_t(i)].down;
}

// Does nothing while the program closes or quits. For each listener, it first tells spell counts
// left untold for RefusalSpellMs. It then retries only listeners that are down, whose socket
// exists without an open handle (-1), and that have no lookup pending.
void UdpReception::Timer30s_Timer() {
    if (m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours) {
        return;
    }
    const quint64 now = m_clock.millisecondsSinceBoot();
    for (int index = 0; index < NbListeners; ++index) {
        const qint16 i = qint16(index);
        Listener& listener = m_listeners[size_t(index)];
        // The counts of a spell that has ended, or goes on without a refusal that
        // would tell them, are not left untold.
        if (now - listener.toldMs >= RefusalSpellMs) {
            tellRefusals(i);
        }
        UdpSocket* socket = SocketWrenchUDPIn[size_t(index)].get();
        if (!listener.down || !socket || socket->handle() != -1 || m_pendingBinds[size_t(index)]) {
            continue;
        }
        // An unticked box ends the retries without binding.
        if (m_setup.CheckUDPInActif[index].value() != 1) {
            listener.down = false;
            continue;
        }
        const QString address = m_setup.TexteUDPIPSource[index].text();
        const std::optional<qint32> port = portOf(m_setup.TexteUDPPortSource[index].text());
        // A blank address or unreadable port leaves the listener down, to be tried again on the
        // next tick.
        if (!isBlank(address) && port) {
            bindListener(i, address, *port, RetryCaller);
        }
    }
}

// Failing to get the socket still marks the peripherals modified. The trap.at steps set the step
// number that clickContext puts into failure lines.
void UdpReception::CheckUDPInActif_Click(qint16 i) {
    ErrorTrap trap(m_errors, ClickCaller);
    trap.at(10);
    UdpSocket* socket = listener(i, trap);
    if (!socket) {
        m_events.processPendingEvents();
        m_state.PbBPeripheriquesModifies = true;
        return;
    }
    // Fields are unlocked only when the disconnect returns 0.
    const auto disconnectLine = [&](const QString& success) {
        if (socket->disconnectSocket() == 0) {
            m_trace.line(success + indexTag(i));
            setFieldsEnabled(i, true);
        } else {
            m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn.Disconnect: ") +
                         num(socket->lastError()) + QStringLiteral(": ") +
                         socket->lastErrorString() + indexTag(i) +
                         QStringLiteral(" |SubFrmSetup:CheckUDPInActif_Click"));
        }
    };

    // A click clears down, and a bind that fails below sets it again.
    m_listeners[size_t(i)].down = false; // a click starts afresh
    if (m_setup.CheckUDPInActif[i].value() == 1) {
        trap.at(20);
        const QString address = m_setup.TexteUDPIPSource[i].text();
        const QString portField = m_setup.TexteUDPPortSource[i].text();
        if (isBlank(address)) {
            m_trace.line(
                QStringLiteral("Err: Unable to Check CheckUDPInActif due to IP source is empty"));
        } else if (const std::optional<qint32> port = portOf(portField); !port) {
            // A port that cannot be a port: reported, and nothing is opened on a
            // number the user never typed.
            reportClickFailure(trap, i, address, portField, AppError::overflow());
        } else {
            trap.at(30);
            m_state.PbLErreurNumero = 0;
            disconnectLine(QStringLiteral("UDP: SocketWrenchUDPIn.Disconnected"));
            trap.at(40);
            // A bind follows only when the socket has no handle after the disconnect and the
            // Sources could be read.
            if (socket->handle() == -1 && takeSources(i)) {
                bindListener(i, address, *port, ClickCaller);
            }
        }
    } else {
        trap.at(50);
        // Dropping the pending lookup keeps a late answer from reopening an unticked listener.
        m_pendingBinds[size_t(i)].reset();
        disconnectLine(QStringLiteral("UDP: SocketWrenchUDPIn.Disconnected "));
        // The fields are unlocked even when the disconnect failed.
        setFieldsEnabled(i, true);
    }
    trap.at(60);
    m_state.PbBPeripheriquesModifies = true;
}

// The read returns 0 when nothing came and a negative count on a socket error. Positive counts go
// through the sender, length and content checks in that order.
void UdpReception::SocketWrenchUDPIn_OnRead(qint16 i) {
    ErrorTrap trap(m_errors, ReadCaller);
    trap.at(10);
    if (m_state.PbBFermetureApplication) {
        return;
    }
    UdpSocket* socket = listener(i, trap);
    if (!socket) {
        return;
    }
    trap.at(20);
    QByteArray data;
    // One byte more than a player may send tells a longer datagram from one that fits.
    const qint32 n = socket->read(data, MaxDatagram + 1);
    // A datagram from a refused sender is counted only as a source refusal, even when it is also
    // too long.
    if (n > 0 && !fromAllowedSender(i, *socket)) {
        return; // not read as a message, whatever it holds
    }
    if (n > MaxDatagram) {
        // Cut, it could lose the tag that names its unit and reach another one.
        if (refusalStartsSpell(i, Refusal::TooLong)) {
            m_trace.line(QStringLiteral("Warning: UDP: a datagram longer than ") +
                         num(MaxDatagram) + QStringLiteral(" bytes is refused: ") +
                         withVisibleControls(fromWindows1252(data.left(80))) +
                         QStringLiteral("..."));
        }
        return;
    }
    if (n > 0) {
        trap.at(30);
        // The bytes are decoded as Windows-1252. Line breaks may then be replaced by
        // radioTextOnOneLine, and the control-character check runs on that rewritten text.
        const QString received = fromWindows1252(data.left(n));
        const std::optional<QString> oneLine = radioTextOnOneLine(i, received);
        const QString& text = oneLine ? *oneLine : received;
        if (const std::optional<QString> why = refusalOf(text)) {
            if (refusalStartsSpell(i, Refusal::ControlCharacter)) {
                // The refusal line shows the datagram as it arrived, not the rewritten text.
                m_trace.line(QStringLiteral("Warning: UDP: datagram refused (") + *why +
                             QStringLiteral("): ") + withVisibleControls(received));
            }
            return;
        }
        if (oneLine) {
            m_trace.line(QStringLiteral("UDP: line breaks in the radio text replaced by blanks: ") +
                         withVisibleControls(text.left(ToldLength)) +
                         (text.size() > ToldLength ? QStringLiteral("...") : QString()));
        }
        m_trace.lineOf({u"UDP: Data arrival: Added to ListeDataArrival: ", text});
        // Blank text is logged but not counted, journalled, queued or listed.
        if (!isBlank(text)) {
            ++m_state.relayCounters.listeners[size_t(i)].datagrams;
            if (m_journal) {
                m_journal->received(i, text);
            }
            m_queues.appendRead(i, text);
            QString row = TimingMilliSec(m_clock, 2 + text.size());
            row += u" :";
            row += text;
            m_main.ListeReception.addCapped(row, true);
        }
        return;
    }
    if (n == 0) {
        return;
    }
    trap.at(40);
    const qint32 code = socket->lastError();
    const QString description = socket->lastErrorString();
    // Code 10054 (ConnectionReset) closes the listener after two lines, and the box stays as it
    // is. Code 10035 (AddWouldBlock) closes the listener and reopens it.
    if (code == 10054) {
        m_trace.line(
            QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: There is no server running "
                           "on the specified host address and/or port number |Remote: ") +
                socket->remoteAddress() + QLatin1Char(':') + num(socket->remotePort()),
            true);
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: ") + num(code) +
                     QStringLiteral(": ") + description);
        trap.at(50);
        closeAfterReadError(i);
    } else if (code == 10035) {
        trap.at(60);
        recoverWouldBlock(i);
    } else {
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: ") + num(code) +
                         QStringLiteral(": ") + description +
                         QStringLiteral(" |SubFrm_MainBis:SocketWrenchUDPIn_OnRead"),
                     true);
    }
}

// An already-closed socket is left alone. A disconnect returning 0 unlocks the fields.
void UdpReception::closeAfterReadError(qint16 i) {
    UdpSocket& socket = *SocketWrenchUDPIn[i];
    if (socket.handle() == -1) {
        return;
    }
    if (socket.disconnectSocket() == 0) {
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn.Disconnect: True"));
        setFieldsEnabled(i, true);
    } else {
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn.Disconnect: ") +
                     num(socket.lastError()) + QStringLiteral(": ") + socket.lastErrorString() +
                     QStringLiteral(" |SubFrm_MainBis:SocketWrenchUDPIn_OnRead"));
    }
}

void UdpReception::recoverWouldBlock(qint16 i) {
    m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: The specified operation would "
                                "block the current thread"));
    closeAfterReadError(i);
    // The mail is sent before rebinding, and the listener stays closed until the bind below.
    m_mail.EnvoiMail(0, m_setup.TexteEmailsAdresses.text(),
                     QStringLiteral("Re-Init SocketWrenchUDPIn due to swErrorOperationWouldBlock"),
                     QStringLiteral("SocketWrenchUDPIn"), true);
    // Events run while the mail leaves: a listener unticked or a program closing
    // meanwhile is not opened again behind the user's back.
    if (m_state.PbBFermetureApplication || m_setup.CheckUDPInActif[i].value() != 1) {
        return;
    }
    const QString address = m_setup.TexteUDPIPSource[i].text();
    if (isBlank(address)) {
        return;
    }
    const QString portField = m_setup.TexteUDPPortSource[i].text();
    const std::optional<qint32> port = portOf(portField);
    if (!port) {
        // A port that cannot be read goes to the trap, and the listener stays closed.
        ErrorTrap trap(m_errors, ReadCaller);
        trap.at(70);
        trap.fail(AppError::overflow());
        return;
    }
    // A name is looked up again through bindListener, like any other bind.
    bindListener(i, address, *port, ReadCaller);
}

// Only writes a line, and the listener's state is left unchanged.
void UdpReception::SocketWrenchUDPIn_OnError(qint16 i, qint32 code, const QString& description) {
    m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnError: Index: ") + num(i) +
                 QStringLiteral(" ErrorCode: ") + num(code) + QStringLiteral(" Description: ") +
                 description);
}

// No warning when the granted size is 0 or less, or at least what was asked. For example, granted
// 212992 gives 212992 × 2 / 830 = 513 messages, the division dropping the remainder.
std::optional<QString> UdpReception::smallBufferWarning(const UdpSocket::ReceiveBuffer& buffer) {
    if (buffer.granted <= 0 || buffer.granted >= buffer.asked) {
        return std::nullopt;
    }
    // A datagram of a hundred bytes costs the kernel some 830 bytes of the buffer,
    // which it counts twice the size granted.
    const qint64 messages = qint64(buffer.granted) * 2 / 830;
    return QStringLiteral("the system gives a receive buffer of ") + num(buffer.granted) +
           QStringLiteral(" bytes (") + num(buffer.asked) + QStringLiteral(" asked): about ") +
           QString::number(messages) +
           QStringLiteral(" messages wait while the program is busy or restarting, the next "
                          "are lost; raise net.core.rmem_max (sysctl)");
}

// Sockets the factory left null are skipped.
void UdpReception::stopReading() {
    for (const std::unique_ptr<UdpSocket>& socket : SocketWrenchUDPIn) {
        if (socket) {
            socket->stopReading();
        }
    }
}
