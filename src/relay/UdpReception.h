#pragma once

#include "base/AppError.h"
#include "model/FrmSetup.h"
#include "model/RelayCounters.h"
#include "platform/UdpSocket.h"
#include "relay/ListenerSources.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTime>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AlertMail;
class Clock;
class DialogsHost;
class ErrorReporter;
class ErrorTrap;
class EventPump;
class Frm_Main;
class MessageJournal;
class PlayerQueues;
class TraceSink;
struct ProgramState;

// The player's listeners SocketWrenchUDPIn(0..9): opened and closed by their check
// boxes in the settings window, each arriving datagram queued for the dispatcher
// and shown in the main window's reception list. A listener that reports a blocking
// read is closed, announced by mail and bound again.
//
// A listener's address and port fields are disabled exactly while it is bound:
// every close, whatever its cause, enables them again.
//
// A listener that cannot open (its port held by another program, an address that
// is not this computer's, a port out of range) is an incident once; its box stays
// ticked and it is bound again at every 30 s tick, silently, until it opens (one
// line then) or its box is unticked.
//
// A listener with sources (UdpInSources) refuses a datagram from any other sender
// before reading it as a message: counted per listener, and one warning per sender
// and listener an hour. Sources that cannot be read leave the listener closed.
//
// A datagram refused for what it holds (a control character in a tag, longer than
// a player may send) is counted per listener and cause. The first of a spell is
// written in full; the next of the spell are told as counts, in one line per
// listener a minute at most. A spell ends when a minute passes without a refusal of
// its cause, so a flood from anyone who can reach a listener costs the trace log a
// few lines a minute, not one per datagram.
class UdpReception final : public QObject {
    Q_OBJECT

public:
    static constexpr qint32 MaxDatagram = 1024; // bytes read per datagram
    static constexpr qint32 ProtocolUdp = 17;

    static constexpr int NbListeners = FrmSetup::NbUdp;

    UdpReception(ProgramState& state, FrmSetup& setup, Frm_Main& main, PlayerQueues& queues,
                 const UdpSocketFactory& makeUdp, TraceSink& trace, ErrorReporter& errors,
                 EventPump& events, DialogsHost& dialogs, AlertMail& mail, const Clock& clock);

    // Whether the settings window is on screen (decides how an unusable listening
    // address is reported). Headless: never.
    void setSettingsVisible(std::function<bool()> visible) {
        m_settingsVisible = std::move(visible);
    }

    // Opens listener i when its box is ticked (1), closes it otherwise.
    void CheckUDPInActif_Click(qint16 i);
    // One datagram per event.
    void SocketWrenchUDPIn_OnRead(qint16 i);
    // Where each message read is written down before it is queued (none: nowhere).
    void setJournal(MessageJournal* journal) { m_journal = journal; }
    // The listeners take nothing more from the system (another process takes over
    // their sockets); what they read already is still queued.
    void stopReading();
    // What to say of a listener whose receive buffer is smaller than asked; none
    // when it is not.
    static std::optional<QString> smallBufferWarning(const UdpSocket::ReceiveBuffer& buffer);
    void SocketWrenchUDPIn_OnError(qint16 i, qint32 code, const QString& description);
    // Binds again the listeners that could not open and whose box is still ticked.
    void Timer30s_Timer();

    // Whether the listener's box is ticked and it could not open (it is retried).
    bool cannotOpen(int i) const;

    // What new values did to an open listener (moveListener).
    enum class Move {
        Kept,    // the same address and port: the socket stays open, the sources are new
        Moved,   // bound on the new address or port, then the old socket closed
        Pending, // the new address is a name being looked up; the old socket serves meanwhile
        Refused, // the new values cannot be bound: the listener goes on as it was
    };
    // New values for listener i, open and ticked (a reload of the settings): the
    // same address and port keep the open socket and take the new sources; another
    // address or port is bound by a socket of its own first (a name looked up
    // without waiting), and the old socket, once what waits in it is read, closes
    // only then; the listener's fields take the new values. Where both would hold
    // the same port (the same address spelled otherwise, or one of them every
    // address) the old socket closes first and is bound again should the new one
    // fail. Values that cannot be bound leave the listener as it was, values and
    // all: one incident.
    Move moveListener(qint16 i, const QString& address, const QString& port,
                      const QString& sources);

    // Once an hour per sender and listener at most, a refused sender is logged.
    static constexpr quint64 RefusalLogIntervalMs = 3600 * 1000;
    // A spell of refusals of one cause ends after this long without one; the count
    // line of a listener is written at most this often.
    static constexpr quint64 RefusalSpellMs = 60 * 1000;

    // The name of a socket error code, empty for a code without one.
    static QString LibSockectErr(qint32 code);

    // The listeners, one per row of the settings window.
    std::array<std::unique_ptr<UdpSocket>, NbListeners> SocketWrenchUDPIn;

    // How CheckUDPInActif_Click reports a failure raised while it runs (as opposed to
    // the socket's own results, which the binding logs itself): 126 is a warning line;
    // 10049 with the settings window on screen a message box; the codes that have a
    // name an incident "Err: " name ": " context; any other the common error report.
    // Pending events then run and the procedure goes on. Today the failures that
    // reach it are an index outside 0 to 9 and a port that does not fit 32 bits.
    void reportClickFailure(ErrorTrap& trap, qint16 i, const QString& address, const QString& port,
                            const AppError& error);

private:
    UdpSocket* listener(qint16 i, ErrorTrap& trap);
    // Steps 2 to 7 of the binding, "caller" names the procedure in the error lines.
    // A listener address given by name is looked up first, without waiting.
    void bindListener(qint16 i, const QString& address, qint32 port, const QString& caller);
    void onResolved(qint16 i, const QString& name, qint32 code, const QString& address);
    void bindAddress(qint16 i, const QString& local, qint32 port, const QString& caller);
    // A bind that failed: an incident at the start of an outage, silence at a retry.
    void bindFailed(qint16 i, const QString& local, qint32 port, qint32 code,
                    const QString& caller);
    // The listener's sources read again from its setting; false (and an incident)
    // when they cannot be read.
    bool takeSources(qint16 i);
    // Whether the sender of the datagram just read may send to the listener; a
    // refusal is counted and logged.
    bool fromAllowedSender(qint16 i, const UdpSocket& socket);
    using Refusal = RelayCounters::Listener::Refusal;
    // Counts a datagram refused for what it holds; true when it starts a spell of its
    // cause (the caller writes it in full), false when the count line tells it.
    bool refusalStartsSpell(qint16 i, Refusal cause);
    // The listener's count line, when refusals of its spells are not told yet.
    void tellRefusals(qint16 i);
    // Disconnects after a read error; the log lines of the read event.
    void closeAfterReadError(qint16 i);
    void recoverWouldBlock(qint16 i);
    void setFieldsEnabled(qint16 i, bool enabled);
    // Listens to the signals of listener i's socket.
    void wireListener(qint16 i);
    // A move of listener i: the socket bound for it and the values it brings.
    struct PendingMove {
        std::unique_ptr<UdpSocket> socket;
        QString address;
        QString portField;
        qint32 port = 0;
        QString sources;
        QString from; // the address and port it leaves, as "address:port"
    };
    void onMoveResolved(qint16 i, const UdpSocket* socket, qint32 code, const QString& local);
    Move bindMove(qint16 i, std::unique_ptr<PendingMove> move, const QString& local);
    // The move's socket becomes the listener's; the old one closes.
    void adoptMove(qint16 i, PendingMove& move);
    Move refuseMove(qint16 i, const PendingMove& move, const QString& why);
    // Reads what waits in listener i's socket (before it closes).
    void drain(qint16 i);

    ProgramState& m_state;
    FrmSetup& m_setup;
    Frm_Main& m_main;
    PlayerQueues& m_queues;
    TraceSink& m_trace;
    ErrorReporter& m_errors;
    EventPump& m_events;
    DialogsHost& m_dialogs;
    AlertMail& m_mail;
    const Clock& m_clock;
    // The settings window's own visibility unless a test says otherwise.
    std::function<bool()> m_settingsVisible = [this] { return m_setup.Form.visible(); };
    struct PendingBind {
        QString name;
        qint32 port = 0;
        QString caller;
    };
    // A binding that waits for its name lookup; dropped when the listener is closed.
    std::array<std::optional<PendingBind>, NbListeners> m_pendingBinds;
    struct Listener {
        ListenerSources sources;
        bool down = false;  // ticked, and could not open
        int retries = 0;    // failed binds at the ticks of this outage
        QString lastSender; // the last sender checked, and whether it was allowed
        bool lastAllowed = false;
        QHash<QString, quint64> refusalLogged; // sender -> when last logged
        // Per cause of refusal: when its spell's last refusal came (none: no spell),
        // and how many of the spell are not told yet.
        std::array<std::optional<quint64>, Refusal::Refusals> spellLastMs;
        std::array<quint64, Refusal::Refusals> untold{};
        quint64 toldMs = 0; // the last count line, or the start of the last spell
        QTime untoldSince;  // the time of day of the first refusal not told yet
    };
    std::array<Listener, NbListeners> m_listeners;
    MessageJournal* m_journal = nullptr;
    UdpSocketFactory m_makeUdp;
    std::array<std::unique_ptr<PendingMove>, NbListeners> m_moves; // names being looked up
};
