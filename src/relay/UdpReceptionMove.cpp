// A listener given new values while it runs (a reload of the settings): the new
// socket is bound before the old one closes, so that the player's messages never
// find the listener closed, and values that cannot be bound leave it as it was.
#include "relay/UdpReception.h"

#include "base/NumberReading.h"
#include "base/TraceSink.h"
#include "model/ProgramState.h"
#include "relay/PlayerQueues.h"

#include <QHostAddress>

#include <utility>

namespace {

constexpr qint32 AddressInUse = 10048;
// What waits in a socket that closes is read first, up to this many datagrams (a
// socket holds what came since the last turn of the event loop: a handful).
constexpr int DrainLimit = 256;

QString indexTag(qint16 i) {
    return QStringLiteral(" (Index: ") + QString::number(i) + QLatin1Char(')');
}

// A port field read as the listener's box reads it; none when it is no number.
std::optional<qint32> portOf(const QString& field) {
    const std::optional<double> value = Val(field);
    return value ? ToInt32(*value) : std::nullopt;
}

// A listener's address as a socket address: blank is every address.
QHostAddress hostOf(const QString& address) {
    const QString text = address.trimmed();
    return QHostAddress(text.isEmpty() ? QStringLiteral("0.0.0.0") : text);
}

bool everyAddress(const QString& address) {
    return hostOf(address) == QHostAddress::AnyIPv4;
}

bool sameAddress(const QString& a, const QString& b) {
    if (a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress x = hostOf(a);
    return !x.isNull() && x.isEqual(hostOf(b), QHostAddress::TolerantConversion);
}

QString endpoint(const QString& address, const QString& port) {
    return address.trimmed() + QLatin1Char(':') + port.trimmed();
}

} // namespace

UdpReception::Move UdpReception::moveListener(qint16 i, const QString& address, const QString& port,
                                              const QString& sources) {
    m_moves[size_t(i)].reset(); // a move under way gives way to the newest values
    auto move = std::make_unique<PendingMove>();
    move->address = address;
    move->portField = port;
    move->sources = sources;
    move->from = endpoint(m_setup.TexteUDPIPSource[i].text(), m_setup.TexteUDPPortSource[i].text());
    const std::optional<qint32> number = portOf(port);
    QString reason;
    if (!number) {
        return refuseMove(i, *move, QStringLiteral("the port is not a number"));
    }
    move->port = *number;
    if (!ListenerSources::parse(sources, reason)) {
        return refuseMove(i, *move, QStringLiteral("the sources cannot be read, ") + reason);
    }
    const std::optional<qint32> current = portOf(m_setup.TexteUDPPortSource[i].text());
    if (current == number && sameAddress(m_setup.TexteUDPIPSource[i].text(), address)) {
        adoptMove(i, *move); // no socket of its own: the open one stays
        return Move::Kept;
    }
    move->socket = m_makeUdp();
    if (!move->socket) {
        return refuseMove(i, *move, QStringLiteral("no socket"));
    }
    move->socket->setBlocking(false);
    const QString trimmed = address.trimmed();
    if (!trimmed.isEmpty() && hostOf(trimmed).isNull()) {
        // A name: looked up without waiting, the old socket serving meanwhile.
        UdpSocket* socket = move->socket.get();
        connect(socket, &UdpSocket::resolved, this,
                [this, i, socket](const QString&, qint32 code, const QString& local) {
                    onMoveResolved(i, socket, code, local);
                });
        m_moves[size_t(i)] = std::move(move);
        socket->resolveLater(trimmed);
        return Move::Pending;
    }
    return bindMove(i, std::move(move), trimmed);
}

void UdpReception::onMoveResolved(qint16 i, const UdpSocket* socket, qint32 code,
                                  const QString& local) {
    std::unique_ptr<PendingMove>& slot = m_moves[size_t(i)];
    if (!slot || slot->socket.get() != socket) {
        return;
    }
    std::unique_ptr<PendingMove> move = std::move(slot);
    // Inside the socket's own notice: it is deleted once the notice has returned.
    const auto release = [&move] {
        if (move->socket) {
            move->socket.release()->deleteLater();
        }
    };
    const UdpSocket* open = SocketWrenchUDPIn[size_t(i)].get();
    if (m_setup.CheckUDPInActif[i].value() != 1 || !open || open->handle() == -1 ||
        endpoint(m_setup.TexteUDPIPSource[i].text(), m_setup.TexteUDPPortSource[i].text()) !=
            move->from) {
        release(); // closed or set otherwise meanwhile: the move is moot
        return;
    }
    if (code != 0) {
        refuseMove(i, *move, QStringLiteral("the name does not resolve"));
        release();
        return;
    }
    m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn.Resolve: HostName changed to "
                                "HostAddress: ") +
                 move->address.trimmed() + QStringLiteral(" to ") + local);
    bindMove(i, std::move(move), local);
}

UdpReception::Move UdpReception::bindMove(qint16 i, std::unique_ptr<PendingMove> move,
                                          const QString& local) {
    UdpSocket& fresh = *move->socket;
    const auto done = [&move] {
        if (move->socket) {
            move->socket.release()->deleteLater();
        }
    };
    m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn: Try to Bind: ") + local +
                 QLatin1Char(':') + QString::number(move->port) + indexTag(i) +
                 QStringLiteral(", beside ") + move->from);
    if (fresh.bind(local, move->port, ProtocolUdp) == 0) {
        adoptMove(i, *move);
        return Move::Moved;
    }
    UdpSocket& old = *SocketWrenchUDPIn[size_t(i)];
    const QString oldAddress = m_setup.TexteUDPIPSource[i].text();
    const bool overlap =
        fresh.lastError() == AddressInUse && move->port != 0 && move->port == old.localPort() &&
        (sameAddress(oldAddress, local) || everyAddress(oldAddress) || everyAddress(local));
    if (!overlap) {
        const Move refused = refuseMove(i, *move,
                                        QString::number(fresh.lastError()) + QStringLiteral(": ") +
                                            fresh.lastErrorString());
        done();
        return refused;
    }
    // The two sockets would hold one port: the old one closes first.
    drain(i);
    old.disconnectSocket();
    if (fresh.bind(local, move->port, ProtocolUdp) == 0) {
        adoptMove(i, *move);
        return Move::Moved;
    }
    const QString why =
        QString::number(fresh.lastError()) + QStringLiteral(": ") + fresh.lastErrorString();
    done();
    // Back where it was; should that fail too, the box's rule applies: an
    // incident, and a bind again at each tick.
    const std::optional<qint32> oldPort = portOf(m_setup.TexteUDPPortSource[i].text());
    if (old.bind(oldAddress.trimmed(), oldPort.value_or(0), ProtocolUdp) != 0) {
        m_listeners[size_t(i)].down = true;
        m_listeners[size_t(i)].retries = 0;
        m_trace.line(QStringLiteral("Err: UDP: listener ") + QString::number(i) +
                         QStringLiteral(" cannot move to ") +
                         endpoint(move->address, move->portField) + QStringLiteral(": ") + why +
                         QStringLiteral(", nor open again at ") + move->from +
                         QStringLiteral(": ") + QString::number(old.lastError()) +
                         QStringLiteral(": ") + old.lastErrorString() +
                         QStringLiteral(": it is bound again at each 30 s tick") + indexTag(i),
                     true);
        setFieldsEnabled(i, true);
        return Move::Refused;
    }
    return refuseMove(i, *move, why);
}

void UdpReception::adoptMove(qint16 i, PendingMove& move) {
    const bool moved = move.socket != nullptr;
    if (moved) {
        drain(i); // read before the old socket closes: the move loses none of it
        std::unique_ptr<UdpSocket> old =
            std::exchange(SocketWrenchUDPIn[size_t(i)], std::move(move.socket));
        old->disconnect(this);
        SocketWrenchUDPIn[size_t(i)]->disconnect(this); // its lookup's notice
        wireListener(i);
        old->disconnectSocket();
        old.release()->deleteLater(); // possibly inside one of its notices
        m_listeners[size_t(i)].down = false;
        m_listeners[size_t(i)].retries = 0;
    }
    // The listener's values are the new ones: what runs is what the file says.
    const bool edited = m_state.PbBPeripheriquesModifies;
    m_setup.TexteUDPIPSource[i].setText(move.address);
    m_setup.TexteUDPPortSource[i].setText(move.portField);
    m_setup.UdpInSources[i] = move.sources;
    takeSources(i); // read already: they can be
    m_state.PbBPeripheriquesModifies = edited;
    setFieldsEnabled(i, false);
    if (!moved) {
        return;
    }
    const UdpSocket& socket = *SocketWrenchUDPIn[size_t(i)];
    m_trace.line(QStringLiteral("UDP: SocketWrenchUDPIn.Binded to: ") +
                 endpoint(move.address, QString::number(socket.localPort())) + indexTag(i) +
                 QStringLiteral(", moved from ") + move.from);
    if (const std::optional<QString> warning = smallBufferWarning(socket.receiveBuffer())) {
        m_trace.line(QStringLiteral("Warning: UDP: listener ") + QString::number(i) +
                     QStringLiteral(": ") + *warning);
    }
}

UdpReception::Move UdpReception::refuseMove(qint16 i, const PendingMove& move, const QString& why) {
    m_trace.line(QStringLiteral("Err: UDP: listener ") + QString::number(i) +
                     QStringLiteral(" cannot move to ") + endpoint(move.address, move.portField) +
                     QStringLiteral(": ") + why + QStringLiteral(": it goes on at ") + move.from +
                     indexTag(i),
                 true);
    return Move::Refused;
}

void UdpReception::drain(qint16 i) {
    const RelayCounters::Listener& counts = m_state.relayCounters.listeners[size_t(i)];
    for (int n = 0; n < DrainLimit && SocketWrenchUDPIn[size_t(i)]->handle() != -1; ++n) {
        const quint64 before = counts.datagrams + counts.refused;
        SocketWrenchUDPIn_OnRead(i);
        if (counts.datagrams + counts.refused == before) {
            break; // nothing more was waiting (or a blank datagram, which counts for nothing)
        }
    }
    m_queues.deliveryEnded();
}
