/*
 * Implements the UDP socket on a non-blocking Linux IPv4 descriptor. bind or connectSocket opens
 * the descriptor and watch() attaches a read notifier. onReadable pulls datagrams through receive
 * and readBatch into m_readAhead and m_held, and emits one readyRead per datagram, which read()
 * answers by taking m_held. updateNotifier keeps the notifier off while anything is held, read
 * ahead or paused, and queues a delivery for datagrams no notice would announce. m_generation,
 * bumped at every open and close, lets queued work see that its socket is gone. Failures are
 * recorded by fail() as Windows-socket-style codes, and signals are queued so they come after the
 * call returns.
 */
#include "platform/LinuxUdpSocket.h"

#include "platform/DescriptorStore.h"
#include "platform/KeptDescriptors.h"

#include "platform/ReplyPacing.h"

#include <QHostInfo>
#include <QMetaObject>

#include <fcntl.h>
#include <utility>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The IP protocol number of UDP; bind and connectSocket refuse any other value with 10043.
constexpr qint32 Udp = 17;

// Codes returned by lastError(); describe() gives the text for each of them.
constexpr qint32 ErrInvalidArgument = 10014;
constexpr qint32 ErrWouldBlock = 10035;
constexpr qint32 ErrNotSocket = 10038;
constexpr qint32 ErrMessageTooBig = 10040;
constexpr qint32 ErrProtocolNotSupported = 10043;
constexpr qint32 ErrAddressNotAvailable = 10049;
constexpr qint32 ErrAlreadyOpen = 10056;
constexpr qint32 ErrNotConnected = 10057;
constexpr qint32 ErrHostNotFound = 11001;

// A failure of the socket layer as a Windows-socket code. A refused datagram is
// reported as a reset, as Windows sockets do for UDP.
qint32 codeOf(int error) {
    // Any errno not listed falls to 10050, described as the network being down. For example,
    // ECONNREFUSED becomes 10054, the reset that read() reports after the target of a connected
    // socket refused an earlier datagram.
    switch (error) {
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return ErrAddressNotAvailable;
    case EACCES:
    case EPERM:
        return 10013;
    case ECONNREFUSED:
    case ECONNRESET:
        return 10054;
    case EMSGSIZE:
        return ErrMessageTooBig;
    case ENETUNREACH:
        return 10051;
    case EHOSTUNREACH:
        return 10065;
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
        return 10055;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this case covers both.
    case EAGAIN:
        return ErrWouldBlock;
    case EAFNOSUPPORT:
        return 10047;
    case EBADF:
    case ENOTSOCK:
        return ErrNotSocket;
    case EINVAL:
        return ErrInvalidArgument;
    case ETIMEDOUT:
        return 10060;
    case ENOTCONN:
        return ErrNotConnected;
    default:
        return 10050;
    }
}

sockaddr_in socketAddressOf(const QHostAddress& address, quint16 port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address.toIPv4Address());
    return in;
}

} // namespace

// The pause lasts only milliseconds, so its timer is precise and single-shot. At its end the
// notifier is switched back on before the delivery runs, and m_pauseEnded tells pauseIfDense that
// these datagrams came during a pause, so traffic that keeps coming is paced again.
LinuxUdpSocket::LinuxUdpSocket(ReplyPacing* pacing, QObject* parent)
    : UdpSocket(parent), m_pacing(pacing) {
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        updateNotifier();
        m_pauseEnded = true;
        onReadable(); // what came during the pause, if anything
        m_pauseEnded = false;
    });
}

// Closing here leaves a kept descriptor's name in the store; only disconnectSocket forgets it.
LinuxUdpSocket::~LinuxUdpSocket() {
    closeSocket();
}

// Covers every code this file produces, plus a few it never returns; anything else reads as
// "Unknown error".
QString LinuxUdpSocket::describe(qint32 code) {
    switch (code) {
    case 10013:
        return QStringLiteral("Permission denied");
    case 10014:
        return QStringLiteral("Invalid argument");
    case 10035:
        return QStringLiteral("The operation would block");
    case 10038:
        return QStringLiteral("The socket is not open");
    case 10040:
        return QStringLiteral("Message too long");
    case 10043:
        return QStringLiteral("Protocol not supported");
    case 10047:
        return QStringLiteral("Address family not supported");
    case 10048:
        return QStringLiteral("Address already in use");
    case 10049:
        return QStringLiteral("Address not available");
    case 10050:
        return QStringLiteral("Network is down");
    case 10051:
        return QStringLiteral("Network is unreachable");
    case 10052:
        return QStringLiteral("Network dropped connection on reset");
    case 10053:
        return QStringLiteral("Connection aborted");
    case 10054:
        return QStringLiteral("Connection reset by peer");
    case 10055:
        return QStringLiteral("No buffer space available");
    case 10056:
        return QStringLiteral("The socket is already open");
    case 10057:
        return QStringLiteral("Socket is not connected");
    case 10058:
        return QStringLiteral("The socket has been shut down");
    case 10060:
        return QStringLiteral("Connection timed out");
    case 10061:
        return QStringLiteral("Connection refused");
    case 10065:
        return QStringLiteral("No route to host");
    case 11001:
        return QStringLiteral("Host not found");
    case 11002:
        return QStringLiteral("Host not found, try again");
    case 11003:
        return QStringLiteral("Non-recoverable name server error");
    case 11004:
        return QStringLiteral("No address for the host name");
    default:
        return QStringLiteral("Unknown error");
    }
}

// Each failure path returns this -1, so callers write return fail(code). A later success does not
// clear the code or text; only the next failure overwrites them.
qint32 LinuxUdpSocket::fail(qint32 code) {
    m_error = code;
    m_errorText = describe(code);
    return -1;
}

qint32 LinuxUdpSocket::failFromErrno(int error) {
    return fail(codeOf(error));
}

// Returns 0 with the address set, or a code with the address untouched: 11001 for blank text or a
// name with no IPv4 answer, and 10049 for an IPv6 literal. A name goes through
// QHostInfo::fromName, which blocks the calling thread until the resolver answers.
qint32 LinuxUdpSocket::toIPv4(const QString& text, QHostAddress& address) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return ErrHostNotFound;
    }
    QHostAddress literal;
    if (literal.setAddress(trimmed)) {
        if (literal.protocol() != QAbstractSocket::IPv4Protocol) {
            return ErrAddressNotAvailable;
        }
        address = literal;
        return 0;
    }
    // The system resolver answers from its files or the network; the caller
    // needs the address at once.
    const QHostInfo info = QHostInfo::fromName(trimmed);
    // The first IPv4 answer in the resolver's order wins; IPv6 answers are skipped.
    for (const QHostAddress& found : info.addresses()) {
        if (found.protocol() == QAbstractSocket::IPv4Protocol) {
            address = found;
            return 0;
        }
    }
    return ErrHostNotFound;
}

// Blank text and literals are answered without the resolver, but still through a queued call, so
// resolved() never fires inside this call. A name goes to QHostInfo::lookupHost with this object
// as context. In both cases resolved() reports hostName exactly as given, untrimmed.
void LinuxUdpSocket::resolveLater(const QString& hostName) {
    const QString trimmed = hostName.trimmed();
    QHostAddress literal;
    if (trimmed.isEmpty() || literal.setAddress(trimmed)) {
        QHostAddress address;
        const qint32 code = toIPv4(trimmed, address);
        const QString dotted = code == 0 ? address.toString() : QString();
        QMetaObject::invokeMethod(
            this,
            [this, hostName, code, dotted] {
                // Only a failure is recorded, so lastError() holds the same code that resolved()
                // reports.
                if (code != 0) {
                    fail(code);
                }
                Q_EMIT resolved(hostName, code, dotted);
            },
            Qt::QueuedConnection);
        return;
    }
    QHostInfo::lookupHost(trimmed, this, [this, hostName](const QHostInfo& info) {
        for (const QHostAddress& found : info.addresses()) {
            if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                Q_EMIT resolved(hostName, 0, found.toString());
                return;
            }
        }
        fail(ErrHostNotFound); // for lastError() and its text
        Q_EMIT resolved(hostName, ErrHostNotFound, QString());
    });
}

// The blocking form: a failure comes back as -1 with the code in lastError(), not as the code
// itself.
qint32 LinuxUdpSocket::resolve(const QString& hostName, QString& address) {
    QHostAddress found;
    if (const qint32 code = toIPv4(hostName, found); code != 0) {
        return fail(code);
    }
    address = found.toString();
    return 0;
}

// Returns 0 both when closed and when getsockname fails. For a socket opened by connectSocket,
// this is the port the kernel chose.
qint32 LinuxUdpSocket::localPort() const {
    if (m_fd == -1) {
        return 0;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

// Returns what SO_RCVBUF reports, which on Linux is twice the size granted; receiveBuffer() halves
// it before comparing it with ReceiveBufferBytes.
qint32 LinuxUdpSocket::receiveBufferSize() const {
    if (m_fd == -1) {
        return 0;
    }
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) {
        return 0;
    }
    return size;
}

// The socket is non-blocking and close-on-exec from creation. The error is already recorded on
// failure, so callers only need to return -1.
int LinuxUdpSocket::openSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        failFromErrno(errno);
    }
    return fd;
}

// Must run after m_fd is set. Bumping the generation and dropping held and read-ahead datagrams
// makes any delivery queued for an earlier socket do nothing.
void LinuxUdpSocket::watch() {
    ++m_generation;
    m_held.reset();
    m_readAhead.clear();
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinuxUdpSocket::onReadable);
}

// With nothing open, this only resets the state again. Stopping the pause and invalidating
// m_sinceDelivery make the first delivery on a new socket count as one after a quiet moment.
void LinuxUdpSocket::closeSocket() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // Not deleted here: the close may come from inside its own notice.
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd != -1) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_connected = false;
    ++m_generation;
    m_held.reset();
    m_readAhead.clear();
    m_pause.stop();
    m_sinceDelivery.invalidate();
}

// The name is remembered so that disconnectSocket can remove it from the store later.
void LinuxUdpSocket::keepInStore(const sockaddr_in& bound) {
    m_keptName = KeptDescriptors::datagramName(bound);
    m_kept->store().keep(m_fd, m_keptName);
}

// Always returns 0. The store entry is forgotten even with no descriptor open, but disconnected()
// is queued only when a descriptor was actually closed.
qint32 LinuxUdpSocket::disconnectSocket() {
    if (m_kept && !m_keptName.isEmpty()) {
        // Closed on purpose: the next process must not listen there.
        m_kept->store().forget(std::exchange(m_keptName, QByteArray()));
    }
    if (m_fd == -1) {
        return 0;
    }
    closeSocket();
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT disconnected(); }, Qt::QueuedConnection);
    return 0;
}

// The checks run in order: protocol, already open, port range, then address. For example,
// bind("x", 70000, 6) fails with 10043 before the port is looked at. A blank address binds every
// interface.
qint32 LinuxUdpSocket::bind(const QString& address, qint32 port, qint32 protocol) {
    if (protocol != Udp) {
        return fail(ErrProtocolNotSupported);
    }
    if (m_fd != -1) {
        return fail(ErrAlreadyOpen);
    }
    if (port < 0 || port > 65535) {
        return fail(ErrInvalidArgument);
    }
    QHostAddress local(QHostAddress::AnyIPv4);
    if (!address.trimmed().isEmpty()) {
        if (const qint32 code = toIPv4(address, local); code != 0) {
            return fail(code);
        }
    }
    const sockaddr_in in = socketAddressOf(local, quint16(port));
    // Port 0 asks the kernel for any port, so it never takes a kept socket. An inherited
    // descriptor is given the non-blocking and close-on-exec flags that openSocket would have set.
    if (m_kept && port != 0) {
        // The same listener of the previous process, with what waits in it.
        if (const int kept = m_kept->takeDatagramSocket(in); kept != -1) {
            ::fcntl(kept, F_SETFL, ::fcntl(kept, F_GETFL) | O_NONBLOCK);
            ::fcntl(kept, F_SETFD, FD_CLOEXEC);
            m_fd = kept;
            enlargeReceiveBuffer();
            watch();
            keepInStore(in);
            return 0;
        }
    }
    const int fd = openSocket();
    if (fd == -1) {
        return -1;
    }
    // No address reuse: a port held by another socket must fail here rather than
    // split the traffic between the two.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return failFromErrno(error);
    }
    m_fd = fd;
    enlargeReceiveBuffer();
    watch();
    // The kept name comes from getsockname, so a bind to port 0 is kept under the port the kernel
    // chose. If getsockname fails, the socket stays unkept.
    if (m_kept) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
            keepInStore(bound);
        }
    }
    return 0;
}

// Failure of the fallback is ignored: the socket runs with whatever buffer the kernel grants,
// which receiveBufferSize reports.
void LinuxUdpSocket::enlargeReceiveBuffer() {
    int size = ReceiveBufferBytes;
    // Forced past net.core.rmem_max when privileged, else capped by the kernel.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
}

// Read-ahead datagrams go out before the system is asked again, and they still go out after
// stopReading. A system error comes back as a Datagram with count -1 rather than as nothing.
std::optional<LinuxUdpSocket::Datagram> LinuxUdpSocket::receive() {
    if (m_readAhead.empty() && m_readingStopped) {
        return std::nullopt; // what waits in the system stays there
    }
    if (m_readAhead.empty()) {
        if (std::optional<Datagram> failed = readBatch()) {
            return failed;
        }
    }
    if (m_readAhead.empty()) {
        return std::nullopt;
    }
    Datagram next = std::move(m_readAhead.front());
    m_readAhead.pop_front();
    return next;
}

// Each of the ReadBatch slots gets a buffer from m_buffers, which is kept between calls so it is
// sized only once. Because of MSG_TRUNC, msg_len gives a datagram's real size even when it is
// larger than its slot.
std::optional<LinuxUdpSocket::Datagram> LinuxUdpSocket::readBatch() {
    std::array<mmsghdr, ReadBatch> messages{};
    std::array<iovec, ReadBatch> parts{};
    std::array<sockaddr_in, ReadBatch> senders{};
    for (int i = 0; i < ReadBatch; ++i) {
        QByteArray& buffer = m_buffers[size_t(i)];
        if (buffer.size() < MaxDatagramBytes + 1) {
            buffer.resize(MaxDatagramBytes + 1);
        }
        parts[size_t(i)] = iovec{buffer.data(), size_t(buffer.size())};
        msghdr& header = messages[size_t(i)].msg_hdr;
        header.msg_iov = &parts[size_t(i)];
        header.msg_iovlen = 1;
        header.msg_name = &senders[size_t(i)];
        header.msg_namelen = sizeof(sockaddr_in);
    }
    // MSG_TRUNC: each datagram's full size, however little of it fits.
    const int taken =
        ::recvmmsg(m_fd, messages.data(), ReadBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    // EAGAIN means the socket is empty and EINTR only an interruption. Both return nothing, but
    // only EAGAIN sets m_drained. Any other errno, such as ECONNREFUSED on a connected socket,
    // becomes a failed Datagram.
    if (taken < 0) {
        m_drained = errno == EAGAIN || errno == EWOULDBLOCK;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return std::nullopt;
        }
        Datagram failed;
        failed.error = errno;
        return failed;
    }
    // Fewer than ReadBatch datagrams means the queue ran dry. With ReadBatch 4, a call that takes
    // 3 sets m_drained, so onReadable stops without another system call.
    m_drained = taken < ReadBatch;
    for (int i = 0; i < taken; ++i) {
        const mmsghdr& message = messages[size_t(i)];
        m_readAhead.push_back(datagramOf(i, ssize_t(message.msg_len), senders[size_t(i)],
                                         message.msg_hdr.msg_namelen));
    }
    return std::nullopt;
}

// n can exceed the slot when MSG_TRUNC reports a longer datagram, so the copy is capped at the
// buffer size while count keeps n. A sender address that is short or not AF_INET leaves the
// address empty and the port 0. Consecutive datagrams from one sender reuse the cached text.
LinuxUdpSocket::Datagram LinuxUdpSocket::datagramOf(int slot, ssize_t n, const sockaddr_in& from,
                                                    socklen_t fromLength) {
    const QByteArray& buffer = m_buffers[size_t(slot)];
    Datagram datagram;
    datagram.count = qint64(n);
    datagram.data = QByteArray(buffer.constData(), qMin<qsizetype>(n, buffer.size()));
    if (fromLength >= socklen_t(sizeof from) && from.sin_family == AF_INET) {
        const quint32 sender = ntohl(from.sin_addr.s_addr);
        if (sender != m_lastSender || m_lastSenderText.isEmpty()) {
            m_lastSender = sender;
            m_lastSenderText = QHostAddress(sender).toString();
        }
        datagram.address = m_lastSenderText;
        datagram.port = ntohs(from.sin_port);
    }
    return datagram;
}

// Example: with two datagrams read ahead and no delivery running, the notifier turns off and a
// queued onReadable hands them out instead. m_deliveryPosted keeps at most one such call queued,
// and the captured generation makes it do nothing if the socket closed or reopened first.
void LinuxUdpSocket::updateNotifier() {
    const bool watching =
        !m_delivering && !m_held && m_readAhead.empty() && !m_pause.isActive() && !m_readingStopped;
    // Switching a notifier costs the event loop a wake-up: only when it changes.
    if (m_notifier && m_notifier->isEnabled() != watching) {
        m_notifier->setEnabled(watching);
    }
    if (!m_delivering && !m_held && !m_readAhead.empty() && !m_deliveryPosted) {
        // Already out of the system, they would wait for a notice that never comes.
        m_deliveryPosted = true;
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                m_deliveryPosted = false;
                if (generation == m_generation) {
                    onReadable();
                }
            },
            Qt::QueuedConnection);
    }
}

// Stops only taking from the system; datagrams already held or read ahead are still delivered.
void LinuxUdpSocket::stopReading() {
    m_readingStopped = true;
    updateNotifier();
}

// Each pass fills m_held if it is empty and emits readyRead, whose reader empties it through
// read(). A datagram still held after the emit means the notice went unanswered, so delivery stops
// until read() calls updateNotifier. The loop also ends after DeliveryBudget passes, when the
// system runs dry, or when the socket closes. The QPointer catches a reader that deleted this
// object.
void LinuxUdpSocket::onReadable() {
    if (m_fd == -1) {
        return;
    }
    if (m_pacing) {
        m_pacing->release(); // the replies waiting now are read in this wake
    }
    if (m_delivering) {
        // A reader let events run while datagrams wait: they come after its
        // notice, not from inside it, and the loop does not spin on them meanwhile.
        updateNotifier();
        return;
    }
    if (m_pause.isActive()) {
        return; // a delivery posted before the pause began: the pause's end takes it
    }
    const quint64 generation = m_generation;
    const QPointer<LinuxUdpSocket> alive(this);
    m_delivering = true;
    bool handedOut = false;
    for (int n = 0; n < DeliveryBudget; ++n) {
        if (!m_held) {
            // The first pass always asks the system, even with m_drained left set by an earlier
            // wake, because this wake may bring new data.
            if (handedOut && m_readAhead.empty() && m_drained) {
                break; // the last batch found the socket empty: the notifier tells the rest
            }
            m_held = receive();
        }
        if (!m_held) {
            break; // nothing more waiting
        }
        Q_EMIT readyRead();
        if (!alive) {
            return;
        }
        handedOut = true;
        if (generation != m_generation || m_held) {
            break; // closed meanwhile, or a notice left unanswered
        }
    }
    if (generation == m_generation) {
        // Watching again: what is still waiting comes at the next turn of the loop.
        m_delivering = false;
        // Only a wake that handed something out counts toward the traffic's pace.
        if (handedOut) {
            pauseIfDense();
        }
        updateNotifier();
    }
    // delivered() follows whenever anything was handed out, even if the socket closed during the
    // delivery.
    if (handedOut) {
        Q_EMIT delivered();
    }
}

// With the default of 2 ms: a delivery that empties the socket 1 ms after the previous one starts
// a 2 ms pause, while one 5 ms later does not, unless it is the delivery at a pause's end. A
// delivery that leaves datagrams waiting never pauses. The clock restarts at every delivery that
// handed something out.
void LinuxUdpSocket::pauseIfDense() {
    const bool emptied = !m_held && m_readAhead.empty() && m_drained;
    // Datagrams came during the pause, or soon after the last delivery.
    const bool dense =
        m_pauseEnded || (m_sinceDelivery.isValid() && m_sinceDelivery.elapsed() < m_densePauseMs);
    m_sinceDelivery.start();
    if (emptied && dense && m_densePauseMs > 0) {
        m_pause.start(m_densePauseMs);
    }
}

// Takes the held datagram, else the next one from the system. Outside a delivery, updateNotifier
// then turns watching back on or queues the next delivery; inside one, onReadable's loop does
// that. Returns 0 both when nothing waits and for an empty datagram.
qint32 LinuxUdpSocket::read(QByteArray& data, qint32 maxLength) {
    data.clear();
    if (m_fd == -1) {
        return fail(ErrNotSocket);
    }
    if (maxLength <= 0) {
        return fail(ErrInvalidArgument);
    }
    std::optional<Datagram> datagram = std::exchange(m_held, std::nullopt);
    if (!datagram) {
        datagram = receive();
    }
    if (!m_delivering) {
        updateNotifier(); // a notice left unanswered is answered now
    }
    if (!datagram) {
        return 0; // nothing was waiting
    }
    if (datagram->count < 0) {
        return failFromErrno(datagram->error);
    }
    data = std::move(datagram->data);
    if (data.size() > maxLength) {
        data.truncate(maxLength); // the rest of a longer datagram is discarded
    }
    // The sender is updated only by a datagram actually read; failures and empty reads keep the
    // previous one.
    m_remoteAddress = datagram->address;
    m_remotePort = datagram->port;
    return qint32(data.size());
}

// The host address is used when it is not blank, otherwise the host name. Either may be a dotted
// address or a name, and a name is resolved here with a blocking lookup.
qint32 LinuxUdpSocket::connectSocket(qint32 protocol) {
    if (protocol != Udp) {
        return fail(ErrProtocolNotSupported);
    }
    if (m_fd != -1) {
        return fail(ErrAlreadyOpen);
    }
    if (m_targetPort < 1 || m_targetPort > 65535) {
        return fail(ErrAddressNotAvailable);
    }
    const QString target = m_hostAddress.trimmed().isEmpty() ? m_hostName : m_hostAddress;
    if (target.trimmed().isEmpty()) {
        return fail(ErrAddressNotAvailable);
    }
    QHostAddress address;
    if (const qint32 code = toIPv4(target, address); code != 0) {
        return fail(code);
    }
    const int fd = openSocket();
    if (fd == -1) {
        return -1;
    }
    // A UDP connect only records the peer: the socket is connected on return,
    // bound to a port of the kernel's choosing.
    const sockaddr_in in = socketAddressOf(address, quint16(m_targetPort));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        const int error = errno;
        ::close(fd);
        return failFromErrno(error);
    }
    m_fd = fd;
    // write() requires this flag, so a socket opened by bind cannot send.
    m_connected = true;
    watch(); // the target's refusal of a datagram reads as an error
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT connected(); }, Qt::QueuedConnection);
    return 0;
}

// Size checks run before any system call. A 65 508-byte payload fails with 10040, and an empty one
// returns 0 without sending. Sends never block, and written() is queued after each datagram the
// kernel accepts.
qint32 LinuxUdpSocket::write(const QByteArray& data) {
    if (m_fd == -1 || !m_connected) {
        return fail(ErrNotConnected);
    }
    if (data.size() > MaxDatagramBytes) {
        return fail(ErrMessageTooBig);
    }
    if (data.isEmpty()) {
        return 0;
    }
    const ssize_t count =
        ::send(m_fd, data.constData(), size_t(data.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0) {
        return failFromErrno(errno); // EAGAIN: the kernel's send buffer is full
    }
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT written(); }, Qt::QueuedConnection);
    return qint32(count);
}
