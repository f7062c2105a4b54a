#pragma once

#include "platform/UdpSocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <deque>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>

// The UDP socket on a Linux socket, IPv4 only, watched by a QSocketNotifier.
// Everything runs on the thread that owns the object, driven by the event loop; no
// call waits for the network, except a host name lookup by resolve, or by bind or
// connectSocket given a name, which waits for the system resolver. resolveLater
// asks the resolver on the toolkit's lookup threads and answers with resolved(),
// the first IPv4 address of the name.
//
// Listening: bind(address, port, 17) opens a socket bound to a dotted IPv4
// address ("0.0.0.0" or a blank address: every interface) or to the first IPv4
// address of a host name. The port is not shared: a port that another socket
// holds fails with 10048, whatever that socket's own reuse options.
// Results: 0, or -1 with lastError(): 10048 port in use, 10049 address not on this host (or not
// IPv4), 10013 permission denied (a port below 1024 without the privilege), 11001 name not
// resolved, 10014 port outside 0..65535, 10043 a protocol other than 17, 10056 a socket that is
// already open (disconnect it first).
//
// Receive buffer: every bound socket asks for ReceiveBufferBytes (8 MiB) of kernel
// receive buffer, so that a burst of datagrams arriving while the program is busy
// waits in the kernel instead of being dropped. The kernel doubles the value for
// its own book-keeping and charges each queued datagram its buffer overhead too,
// about 830 bytes for a datagram of 100 bytes on Linux: 8 MiB holds some 20 000
// such datagrams. With the CAP_NET_ADMIN privilege (root) the size is forced
// (SO_RCVBUFFORCE); without it the kernel caps it at net.core.rmem_max (Debian's
// default, 212 992 bytes, holds only about 500 datagrams): raise that limit on a
// station that runs unprivileged, e.g. sysctl -w net.core.rmem_max=8388608.
// receiveBufferSize() tells what the kernel granted.
//
// Reading: readyRead is emitted once per waiting datagram, from the event loop,
// never from inside a call of this class. The reader takes ONE datagram per
// readyRead with read(); as long as datagrams remain after a read, another readyRead
// follows, so none is left behind. A readyRead left unanswered (no read) is not
// repeated until the next read. read() returns the datagram's size (at most
// maxLength bytes; the rest of a longer datagram is discarded), 0 when nothing is
// waiting (an empty datagram also reads as 0), -1 with lastError() on failure:
// 10054 when the peer reported that no one listens (Linux reports it on a
// connected socket only, the emitter), 10038 on a closed socket.
// The datagrams waiting when the event loop looks are handed out in one go, at
// most DeliveryBudget of them, and delivered() follows the last of them: a reader
// may act on what it has read then, in the same turn of the loop. A reader that
// lets events run meanwhile hears of the datagrams that arrive in between.
// Dense traffic is read in steps: a delivery that empties the socket less than
// DensePauseMs after the previous one is followed by a pause of DensePauseMs in
// which the notifier is off; the datagrams of the pause are delivered together at
// its end, in one wake instead of one each. A datagram after a quiet moment is
// delivered at once; a delivery that leaves datagrams waiting is followed by the
// next at once, as without pauses.
//
// Emitting: setHostAddress or setHostName (the address wins when both are set) and
// setRemotePort, then connectSocket(17) opens a socket on any local port, connected
// to the target: 0, or 11001 name not resolved, 10049 no target or a port outside
// 1..65535, 10043, 10056 as for bind. write() sends the bytes as one datagram: the
// count, or -1 with 10057 not connected, 10040 more than 65 507 bytes, 10035 the
// kernel's send buffer is full, 10054 the target reported that no one listens
// (after an earlier datagram). An empty write sends nothing and returns 0.
//
// Events, all delivered from the event loop after the call that caused them has
// returned: connected() after a successful connectSocket, disconnected() after
// disconnectSocket closed an open socket, written() after each successful write.
// Every failure is returned by a call: errorOccurred is never emitted.
//
// setBlocking is recorded and has no effect: the socket never blocks.
class KeptDescriptors;
class ReplyPacing;

// Kept sockets: with the descriptors a previous process kept, a listener bound to an
// address and port that one of them has takes that socket over (with what waits
// in it), and every bound listener is kept in the store in turn, so that what
// arrives while the program is down waits for the next one. A listener closed on
// purpose (disconnectSocket) leaves the store; one closed by the process's end
// stays.
class LinuxUdpSocket final : public UdpSocket {
    Q_OBJECT

public:
    static constexpr qint32 ReceiveBufferBytes = 8 * 1024 * 1024;
    static constexpr qint32 MaxDatagramBytes = 65507;
    // Waiting datagrams handed out in one turn of the event loop at most.
    static constexpr int DeliveryBudget = 64;
    // Datagrams taken from the system in one call at most. A call that takes fewer
    // found the socket empty: the delivery stops there, without one more call to
    // learn what the notifier will tell anyway.
    static constexpr int ReadBatch = 4;
    static constexpr int DensePauseMs = 2;

    // With a pacing, the units' replies held there are read in the wake for a
    // datagram.
    explicit LinuxUdpSocket(ReplyPacing* pacing = nullptr, QObject* parent = nullptr);
    ~LinuxUdpSocket() override;

    // Listeners taken over from, and kept for, another process (see above).
    void setKept(KeptDescriptors* kept) { m_kept = kept; }
    // DensePauseMs unless set; 0: no pauses.
    void setDensePause(int ms) { m_densePauseMs = ms; }

    qint32 disconnectSocket() override;
    qint32 handle() const override { return m_fd; }
    qint32 resolve(const QString& hostName, QString& address) override;
    void resolveLater(const QString& hostName) override;
    void setBlocking(bool blocking) override { m_blocking = blocking; }
    qint32 bind(const QString& address, qint32 port, qint32 protocol) override;
    qint32 read(QByteArray& data, qint32 maxLength) override;
    qint32 lastError() const override { return m_error; }
    QString lastErrorString() const override { return m_errorText; }
    QString remoteAddress() const override { return m_remoteAddress; }
    qint32 remotePort() const override { return m_remotePort; }

    void setHostAddress(const QString& address) override { m_hostAddress = address; }
    void setHostName(const QString& name) override { m_hostName = name; }
    void setRemotePort(qint32 port) override { m_targetPort = port; }
    qint32 connectSocket(qint32 protocol) override;
    qint32 write(const QByteArray& data) override;
    qint32 localPort() const override;
    void stopReading() override;
    ReceiveBuffer receiveBuffer() const override {
        return m_fd == -1 ? ReceiveBuffer{}
                          : ReceiveBuffer{receiveBufferSize() / 2, ReceiveBufferBytes};
    }

    bool blocking() const { return m_blocking; }
    // The kernel's receive buffer of the open socket in bytes (as the kernel
    // reports it, twice the size granted), 0 when closed.
    qint32 receiveBufferSize() const;

    // The English text of a Windows-socket-style code.
    static QString describe(qint32 code);

private:
    qint32 fail(qint32 code);
    qint32 failFromErrno(int error);
    // A dotted IPv4 address, or the first IPv4 address of a host name.
    qint32 toIPv4(const QString& text, QHostAddress& address);
    // A fresh non-blocking socket, or -1 with the failure recorded.
    int openSocket();
    // Watches the open socket from the event loop.
    void watch();
    void closeSocket();
    void enlargeReceiveBuffer();
    void keepInStore(const sockaddr_in& bound);
    struct Datagram {
        qint64 count = -1; // the datagram's full size; -1 on error
        QByteArray data;
        QString address;
        qint32 port = 0;
        int error = 0; // errno when count is -1
    };
    // The next waiting datagram, or nothing when none waits.
    std::optional<Datagram> receive();
    // Takes up to ReadBatch datagrams from the system into the read-ahead; the
    // failure when the system gave an error instead.
    std::optional<Datagram> readBatch();
    // The datagram in slot of the last batch, n bytes long as the system said.
    Datagram datagramOf(int slot, ssize_t n, const sockaddr_in& from, socklen_t fromLength);
    void onReadable();
    // The notifier watches while nothing read ahead waits for the reader; datagrams
    // read ahead with no reader's notice to come are delivered from the event loop.
    void updateNotifier();
    // After a delivery: pauses the notifier when the traffic is dense (see above).
    void pauseIfDense();

    ReplyPacing* m_pacing = nullptr;
    KeptDescriptors* m_kept = nullptr;
    QByteArray m_keptName; // the name the bound socket is kept under

    int m_fd = -1;
    bool m_connected = false; // an emitter's socket, connected to its target
    QPointer<QSocketNotifier> m_notifier;
    bool m_blocking = false;
    qint32 m_error = 0;
    QString m_errorText;
    QString m_remoteAddress;
    qint32 m_remotePort = 0;
    QString m_hostAddress;
    QString m_hostName;
    qint32 m_targetPort = 0;
    // Bumped at every open and close: a delivery for an earlier socket stops.
    quint64 m_generation = 0;
    // Inside the delivery of waiting datagrams.
    bool m_delivering = false;
    // A datagram read ahead of the reader, handed out by the next read.
    std::optional<Datagram> m_held;
    // The rest of the last batch, handed out before the system is asked again.
    std::deque<Datagram> m_readAhead;
    bool m_drained = false;        // the last batch found the socket empty
    bool m_readingStopped = false; // nothing more is taken from the system
    bool m_deliveryPosted = false; // a delivery of the read-ahead is on its way
    int m_densePauseMs = DensePauseMs;
    QTimer m_pause;                              // runs while dense traffic waits for its next step
    QElapsedTimer m_sinceDelivery;               // since the end of the last delivery
    bool m_pauseEnded = false;                   // the delivery at the end of a pause is running
    std::array<QByteArray, ReadBatch> m_buffers; // each with room for the largest datagram
    // The sender of the last datagram and its text: a player sends from one address.
    quint32 m_lastSender = 0;
    QString m_lastSenderText;
};
