/*
 * Sends text datagrams for the NbEmitters rows of the setup window, each to the row's address on
 * its first port and then, after a short pause, on its B port. Each datagram goes into the
 * m_waiting queue, and sendWaiting sends the queue in order, one datagram at a time. m_sending
 * stops events handled during a send from starting a second drain, and m_lookingUp stops the queue
 * while a host name is being looked up. The lookup's answer reaches onResolved, which finishes the
 * front datagram and starts the queue again. Each send closes the socket's previous connection,
 * connects to the target, writes the text in Windows-1252, counts the result per socket and
 * reports it to a callback.
 */
#include "relay/UdpEmission.h"

#include "base/Blanks.h"
#include "base/ErrorTrap.h"
#include "base/NumberReading.h"
#include "base/TextFormat.h"
#include "base/TimeStamp.h"
#include "base/TraceSink.h"
#include "base/UptimeCounter.h"
#include "model/FrmSetup.h"
#include "model/Frm_Main.h"
#include "model/SettingsState.h"
#include "platform/EventPump.h"
#include "platform/UdpSocket.h"

namespace {

QString num(qint64 n) {
    return QString::number(n);
}

bool startsWithDigit(const QString& text) {
    return !text.isEmpty() && text.front() >= QLatin1Char('0') && text.front() <= QLatin1Char('9');
}

bool validIndex(qint16 i) {
    return i >= 0 && i < UdpEmission::NbEmitters;
}

} // namespace

UdpEmission::UdpEmission(SettingsState& state, RelayCountersState& counts, FrmSetup& setup,
                         Frm_Main& main, const UdpSocketFactory& makeUdp, TraceSink& trace,
                         ErrorReporter& errors, EventPump& events, UptimeCounter& uptime,
                         const Clock& clock)
    : m_state(state), m_setup(setup), m_main(main), m_trace(trace), m_errors(errors),
      m_events(events), m_uptime(uptime), m_clock(clock), m_counts(counts.relayCounters.emitters) {
    // One socket per emitter. A null socket gets no event connections below, and startOne refuses
    // any datagram for it.
    for (auto& socket : SocketWrenchUDPOut) {
        socket = makeUdp();
    }
    for (int index = 0; index < NbEmitters; ++index) {
        const qint16 i = qint16(index);
        // The check box is connected even for a row with no socket, so the row's fields can still
        // be locked.
        connect(&m_setup.CheckUDPOutActif[index], &CheckField::clicked, this,
                [this, i] { CheckUDPOutActif_Click(i); });
        UdpSocket* socket = SocketWrenchUDPOut[index].get();
        if (!socket) {
            continue;
        }
        connect(socket, &UdpSocket::connected, this,
                [this, i] { SocketWrenchUDPOut_OnConnect(i); });
        connect(socket, &UdpSocket::disconnected, this,
                [this, i] { SocketWrenchUDPOut_OnDisconnect(i); });
        connect(socket, &UdpSocket::written, this, [this, i] { SocketWrenchUDPOut_OnWrite(i); });
        connect(socket, &UdpSocket::errorOccurred, this,
                [this, i](qint32 code, const QString& description) {
                    SocketWrenchUDPOut_OnError(i, code, description);
                });
        connect(socket, &UdpSocket::resolved, this,
                [this, i](const QString& name, qint32 code, const QString& address) {
                    onResolved(i, name, code, address);
                });
    }
}

void UdpEmission::BtnUDPSend_Click(qint16 i) {
    ErrorTrap trap(m_errors, QStringLiteral("FrmSetup:BtnUDPSend_Click"));
    trap.at(10);
    if (!validIndex(i)) {
        trap.fail(AppError::subscriptOutOfRange());
        return;
    }
    const QString text = m_setup.TexteUDPDonneeEnvoyees[i].text();
    // An unreadable port is read as 0, so a blank address, a port that is not above zero or blank
    // text sends nothing. Only the first port is checked here; the B port is checked in
    // sendToPort.
    if (isBlank(m_setup.TexteUDPIPCible[i].text()) ||
        Val(m_setup.TexteUDPPortCible[i].text()).value_or(0.0) == 0.0 || isBlank(text)) {
        return;
    }
    trap.at(20);
    SendMessageUDP(i, trimBlanks(text));
}

void UdpEmission::SendMessageUDP(qint16 i, const QString& text) {
    if (!validIndex(i)) {
        ErrorTrap trap(m_errors, QStringLiteral("FrmSetup:SendMessageUDP"));
        trap.at(10);
        trap.fail(AppError::subscriptOutOfRange());
        return;
    }
    // The first port is sent to, events are let run, then the pause, then the B port, both to the
    // same address.
    sendToPort(i, m_setup.TexteUDPPortCible[i].text(), text);
    m_events.processPendingEvents();
    pause();
    sendToPort(i, m_setup.TexteUDPPortBCible[i].text(), text);
}

// The three steps of one port: announce, send, report; nothing for a port that is
// not above 0.
void UdpEmission::sendToPort(qint16 i, const QString& portField, const QString& text) {
    ErrorTrap trap(m_errors, QStringLiteral("FrmSetup:SendMessageUDP"));
    trap.at(20);
    const std::optional<double> value = Val(portField);
    if (!value) {
        // Text that cannot be read as a number is reported as an overflow. A port of zero or below
        // is skipped below with no trace at all.
        trap.fail(AppError::overflow());
        return;
    }
    if (*value <= 0.0) {
        return;
    }
    const QString address = m_setup.TexteUDPIPCible[i].text();
    const QString target = address + QLatin1Char(':') + portField + QLatin1Char(' ') + text;
    m_trace.line(QStringLiteral("UDP: NoAddress: ") + num(i) + QStringLiteral("| ") + target);
    trap.at(30);
    // Captures target by value: the report may run later, from onResolved, after this call has
    // returned.
    const auto report = [this, target](bool sent, qint32 code) {
        if (sent) {
            m_trace.line(QStringLiteral("UDP: Send to: ") + target);
            return;
        }
        // The two failures a station meets most (a bad address, a peer out of reach)
        // are told in the procedure's own words; the next port is still tried. Only
        // this send's own error counts: the socket's last one may be a previous send's.
        if (code == 10014) {
            m_trace.line(QStringLiteral(
                "Err: 10014: Invalid argument/Bad address |Source:FrmSetup:SendMessageUDP:30"));
        } else if (code == 10065) {
            m_trace.line(QStringLiteral(
                "Err: 10065: The server is unreachable |Source:FrmSetup:SendMessageUDP:30"));
        }
        // The datagram did not leave: no line may say it was sent.
        m_trace.line(QStringLiteral("Warning: UDP: Not sent to: ") + target);
    };
    if (const std::optional<qint32> port = ToInt32(*value)) {
        SendDataUDPSocketWrench(0, address, *port, text, report);
    } else {
        // A port outside 32 bits is reported as not sent with code 0, so only the generic warning
        // line is written.
        trap.fail(AppError::overflow());
        trap.at(40);
        report(false, 0);
    }
}

// A short pause that lets events run and costs no processor time.
void UdpEmission::pause() {
    const qint64 start = m_uptime.TickCountMilliSec();
    for (;;) {
        // waitForEvents may return as soon as an event is handled, so the loop waits again for the
        // time that is left until PauseMs has passed.
        const qint64 elapsed = qAbs(m_uptime.TickCountMilliSec() - start);
        if (elapsed >= PauseMs) {
            return;
        }
        m_events.waitForEvents(PauseMs - elapsed);
    }
}

void UdpEmission::SendDataUDPSocketWrench(qint16 s, const QString& address, qint32 port,
                                          const QString& text, SendOutcome sent) {
    // Queued first even when the queue is idle, so a datagram never overtakes ones already
    // waiting.
    m_waiting.push_back({s, address, port, text, std::move(sent)});
    sendWaiting();
}

void UdpEmission::sendWaiting() {
    // Re-entered from events run inside a send or during a lookup: the datagram then only waits in
    // the queue.
    if (m_sending || m_lookingUp) {
        return; // the running send, or the lookup's answer, sends the rest
    }
    m_sending = true;
    while (!m_waiting.isEmpty()) {
        // A copy: events handled inside the send may queue more datagrams.
        const Datagram head = m_waiting.front();
        bool sent = false;
        qint32 error = 0;
        // A false return means a lookup has started. The datagram stays at the front and waits for
        // onResolved.
        if (!startOne(head, sent, error)) {
            m_lookingUp = true;
            break;
        }
        // Removed only after its send ends, so a nested call during the send sees a non-empty
        // queue and m_sending set.
        const Datagram done = m_waiting.takeFirst();
        if (done.sent) {
            done.sent(sent, error);
        }
    }
    m_sending = false;
}

bool UdpEmission::startOne(const Datagram& datagram, bool& sent, qint32& error) {
    ErrorTrap trap(m_errors, QStringLiteral("Frm_MainBis:SendDataUDPSocketWrench"));
    trap.at(10);
    const qint16 s = datagram.socket;
    if (!validIndex(s) || !SocketWrenchUDPOut[s]) {
        trap.fail(AppError::subscriptOutOfRange());
        // A bad index or a missing socket counts as done and not sent, so the queue moves past the
        // datagram instead of stopping.
        return true;
    }
    if (isBlank(datagram.address)) {
        return true;
    }
    trap.at(20);
    if (!startsWithDigit(datagram.address)) {
        // The answer comes later through the socket's resolved signal, to onResolved.
        SocketWrenchUDPOut[s]->resolveLater(datagram.address);
        return false;
    }
    sent = sendTo(datagram, datagram.address, error);
    return true;
}

void UdpEmission::onResolved(qint16 s, const QString& name, qint32 code, const QString& address) {
    // The answer must match the front datagram's socket and name. Any other answer is ignored and
    // leaves the queue as it was.
    if (!m_lookingUp || m_waiting.isEmpty() || m_waiting.front().socket != s ||
        m_waiting.front().address != name) {
        return; // an answer nobody waits for any more
    }
    m_lookingUp = false;
    Datagram head = m_waiting.takeFirst();
    UdpSocket& socket = *SocketWrenchUDPOut[s];
    bool sent = false;
    // Starts as the lookup's code, so a failed lookup reports that code to the callback.
    qint32 error = code;
    if (code == 0) {
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPOut.Resolve: HostName changed to "
                                    "HostAddress: ") +
                     name + QStringLiteral(" to ") + address);
        // Set during the send so that datagrams queued by events handled inside it wait for the
        // sendWaiting call at the end.
        m_sending = true;
        sent = sendTo(head, address, error);
        m_sending = false;
    } else {
        const QString reason =
            num(socket.lastError()) + QStringLiteral(": ") + socket.lastErrorString();
        m_trace.line(QStringLiteral("Warning: UDP: SocketWrenchUDPOut.Resolve: ") + reason +
                     QStringLiteral(" |Sub: Frm_MainBis:SendDataUDPSocketWrench"));
        // The send goes on with the name: the socket of the previous datagram is
        // closed first, as for any target.
        if (socket.handle() != -1) {
            if (socket.disconnectSocket() == 0) {
                m_trace.line(QStringLiteral("UDP: SocketWrenchUDPOut.Disconnected"));
            } else {
                m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Disconnect: ") +
                             num(socket.lastError()) + QStringLiteral(": ") +
                             socket.lastErrorString() +
                             QStringLiteral(" |SubFrm_MainBis:SendDataUDPSocketWrench"));
            }
            m_events.processPendingEvents();
        }
        // A name the resolver does not know cannot be connected to either; asking
        // the resolver a second time would only wait twice as long.
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Connect: ") + reason +
                     QStringLiteral(" |SubFrm_MainBis:SendDataUDPSocketWrench"));
    }
    if (head.sent) {
        head.sent(sent, error);
    }
    // Sends whatever was queued while the lookup waited.
    sendWaiting();
}

bool UdpEmission::sendTo(const Datagram& datagram, const QString& target, qint32& error) {
    ErrorTrap trap(m_errors, QStringLiteral("Frm_MainBis:SendDataUDPSocketWrench"));
    trap.at(20);
    const qint16 s = datagram.socket;
    const qint32 port = datagram.port;
    UdpSocket& socket = *SocketWrenchUDPOut[s];
    if (target == QLatin1String("127.0.0.1")) {
        // Refused with error left at 0, so the report writes only the generic warning.
        return false; // nothing goes to the local loop-back address
    }
    trap.at(30);
    // A socket still holding a handle is connected to the previous target and is closed first.
    if (socket.handle() != -1) {
        if (socket.disconnectSocket() == 0) {
            m_trace.line(QStringLiteral("UDP: SocketWrenchUDPOut.Disconnected"));
        } else {
            error = socket.lastError();
            m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Disconnect: ") + num(error) +
                         QStringLiteral(": ") + socket.lastErrorString() +
                         QStringLiteral(" |SubFrm_MainBis:SendDataUDPSocketWrench"));
        }
        m_events.processPendingEvents();
    }
    trap.at(40);
    // Only a socket opened towards this target may carry the datagram: one that
    // could not be closed still points at the previous target.
    if (socket.handle() != -1) {
        return false;
    }
    // The name of any earlier target is cleared, so only the address given here is used.
    socket.setHostAddress(target);
    socket.setHostName(QString());
    socket.setRemotePort(port);
    const bool opened = socket.connectSocket(ProtocolUdp) == 0;
    if (opened) {
        m_trace.line(QStringLiteral("UDP: SocketWrenchUDPOut.Connected to: ") + target +
                     QLatin1Char(':') + num(port));
    } else {
        error = socket.lastError();
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Connect: ") + num(error) +
                     QStringLiteral(": ") + socket.lastErrorString() +
                     QStringLiteral(" |SubFrm_MainBis:SendDataUDPSocketWrench"));
    }
    m_events.processPendingEvents();
    if (!opened) {
        // A failed connect counts as an error for this socket. A refused loop-back address or a
        // socket that could not be closed counts nothing.
        ++m_counts[size_t(s)].errors;
        return false;
    }
    trap.at(50);
    // Trimmed and cut to MaxDatagram characters before encoding. The trace below shows the full
    // text, the emission list the text that was sent.
    const QString data = trimBlanks(datagram.text).left(MaxDatagram);
    if (socket.write(toWindows1252(data)) < 0) {
        error = socket.lastError();
        m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Write: ") + num(error) +
                         QStringLiteral(": ") + socket.lastErrorString(),
                     true);
        ++m_counts[size_t(s)].errors;
        return false;
    }
    trap.at(60);
    ++m_counts[size_t(s)].sent;
    m_trace.line(QStringLiteral("UDP: SocketWrenchUDPOut.Write: Data Sent to: ") + target +
                 QLatin1Char(':') + num(port) + QStringLiteral(" |Data: ") + datagram.text);
    m_main.ListeEmission.addCapped(TimingMilliSec(m_clock) + QStringLiteral(" :") + data, true);
    return true;
}

void UdpEmission::CheckUDPOutActif_Click(qint16 i) {
    ErrorTrap trap(m_errors, QStringLiteral("FrmSetup:CheckUDPOutActif_Click"));
    trap.at(10);
    if (!validIndex(i)) {
        trap.fail(AppError::subscriptOutOfRange());
        return;
    }
    // Only a value of 1 locks the row's address and ports; any other value unlocks them. Either
    // way the devices are marked as changed.
    const bool unlocked = m_setup.CheckUDPOutActif[i].value() != 1;
    m_setup.TexteUDPIPCible[i].setEnabled(unlocked);
    m_setup.TexteUDPPortCible[i].setEnabled(unlocked);
    m_setup.TexteUDPPortBCible[i].setEnabled(unlocked);
    m_state.PbBPeripheriquesModifies = true;
}

void UdpEmission::eventLine(const char* event, qint16 s) {
    m_trace.line(QStringLiteral("UDP: SocketWrenchUDPOut_On") + QLatin1String(event) +
                 QStringLiteral(": Index: ") + num(s));
}

void UdpEmission::SocketWrenchUDPOut_OnAccept(qint16 s) {
    eventLine("Accept", s);
}
void UdpEmission::SocketWrenchUDPOut_OnCancel(qint16 s) {
    eventLine("Cancel", s);
}
void UdpEmission::SocketWrenchUDPOut_OnConnect(qint16 s) {
    eventLine("Connect", s);
}
void UdpEmission::SocketWrenchUDPOut_OnDisconnect(qint16 s) {
    eventLine("Disconnect", s);
}
void UdpEmission::SocketWrenchUDPOut_OnProgress(qint16 s) {
    eventLine("Progress", s);
}
void UdpEmission::SocketWrenchUDPOut_OnTimeout(qint16 s) {
    eventLine("Timeout", s);
}
void UdpEmission::SocketWrenchUDPOut_OnWrite(qint16 s) {
    eventLine("Write", s);
}

void UdpEmission::SocketWrenchUDPOut_OnError(qint16 s, qint32 code, const QString& description) {
    // An out-of-range index is still traced but counts nothing.
    if (validIndex(s)) {
        ++m_counts[size_t(s)].errors;
    }
    m_trace.line(QStringLiteral("Err: UDP: SocketWrenchUDPOut_OnError: Index: ") + num(s) +
                 QStringLiteral(" ErrorCode: ") + num(code) + QStringLiteral(" Description: ") +
                 description);
}
