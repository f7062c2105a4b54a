/*
 * Exercises LinuxUdpSocket on loopback against QUdpSocket peers: binding and its failure codes,
 * blocking and queued name resolution, and reading. Reading must give exactly one readyRead per
 * datagram, even during bursts, nested event processing or a notice left unanswered. The tests
 * also cover the pause for dense traffic and sending through a connected socket. Failures are
 * checked through return values, lastError() and lastErrorString(), and every test also confirms
 * that errorOccurred never fires for them. Protocol 17 is the IP number for UDP and is passed to
 * each bind and connect.
 */
#include "CiGuard.h"
#include "RefusingPort.h"
#include "platform/LinuxUdpSocket.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <utility>

#include <unistd.h>

namespace {

// The same string serves as a bind address and as the text expected back from remoteAddress() and
// resolve().
const QString Loopback = QStringLiteral("127.0.0.1");

// Reads one datagram per readyRead, as the listeners do.
struct Reader {
    // One Reader per socket, so a test that rebinds the same socket keeps counting across the
    // rebind.
    explicit Reader(LinuxUdpSocket& reading) : socket(reading) {
        QObject::connect(&reading, &UdpSocket::readyRead, [this] { onReadyRead(); });
    }
    void onReadyRead() {
        ++events;
        QByteArray data;
        // A read returns the datagram's length up to 1024 bytes, 0 when nothing waits, or -1 on
        // error. Only positive reads are kept, but every count is recorded.
        const qint32 n = socket.read(data, 1024);
        counts.push_back(n);
        if (n > 0) {
            datagrams.push_back(data);
        }
        if (duringEvent) {
            // std::exchange clears duringEvent before calling it. A readyRead that arrives inside
            // the hook's processEvents() therefore runs only the plain read and does not run the
            // hook a second time.
            std::exchange(duringEvent, nullptr)();
        }
    }
    LinuxUdpSocket& socket;
    int events = 0;
    QList<qint32> counts;
    QList<QByteArray> datagrams;
    std::function<void()> duringEvent;
};

} // namespace

class TestLinuxUdpSocket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindReadAndClose();
    void bindFailures();
    void oneReadyReadPerDatagram();
    void burstWhileBusy();
    void noticeLeftUnansweredWithMoreReadAhead();
    void denseTrafficInSteps();
    void emitter();
    void emitterFailures();
};

void TestLinuxUdpSocket::bindReadAndClose() {
    LinuxUdpSocket socket;
    QSignalSpy errors(&socket, &UdpSocket::errorOccurred);
    QCOMPARE(socket.handle(), -1);
    // Port 0 lets the system pick a port; localPort() then reports the chosen one.
    QCOMPARE(socket.bind(Loopback, 0, 17), 0); // the system chooses the port
    QVERIFY(socket.handle() != -1);
    const qint32 port = socket.localPort();
    QVERIFY(port > 0);

    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress::LocalHost, 0));
    sender.writeDatagram("hello", QHostAddress::LocalHost, quint16(port));
    sender.writeDatagram(QByteArray(2000, 'x'), QHostAddress::LocalHost, quint16(port));
    sender.writeDatagram("next", QHostAddress::LocalHost, quint16(port));
    Reader reader(socket);
    QTRY_COMPARE_WITH_TIMEOUT(reader.events, 3, 10000);
    // The 2000-byte datagram is read as 1024 bytes, the read size, and its other 976 bytes are
    // dropped rather than returned by the next read.
    QCOMPARE(reader.counts, (QList<qint32>{5, 1024, 4}));
    QCOMPARE(reader.datagrams.at(0), QByteArray("hello"));
    QCOMPARE(reader.datagrams.at(1), QByteArray(1024, 'x')); // the rest is discarded
    QCOMPARE(reader.datagrams.at(2), QByteArray("next"));
    QCOMPARE(socket.remoteAddress(), Loopback);
    // remoteAddress() and remotePort() describe the sender of the last datagram read.
    QCOMPARE(socket.remotePort(), qint32(sender.localPort()));

    QByteArray data;
    // With nothing pending, a read returns 0 rather than -1, and sets no error.
    QCOMPARE(socket.read(data, 1024), 0); // nothing waiting

    QCOMPARE(socket.disconnectSocket(), 0);
    QCOMPARE(socket.handle(), -1);
    // Closing twice is harmless, returning 0 both times. A read after the close fails with 10038.
    QCOMPARE(socket.disconnectSocket(), 0);
    QCOMPARE(socket.read(data, 1024), -1);
    QCOMPARE(socket.lastError(), 10038);
    // Bound to every interface, on the same port again.
    QCOMPARE(socket.bind(QStringLiteral("0.0.0.0"), port, 17), 0);
    sender.writeDatagram("again", QHostAddress::LocalHost, quint16(port));
    QTRY_COMPARE_WITH_TIMEOUT(reader.events, 4, 10000);
    QCOMPARE(reader.datagrams.last(), QByteArray("again"));
    QCOMPARE(errors.count(), 0);
}

void TestLinuxUdpSocket::bindFailures() {
    LinuxUdpSocket first;
    QCOMPARE(first.bind(Loopback, 0, 17), 0);
    const qint32 port = first.localPort();

    LinuxUdpSocket socket;
    QSignalSpy errors(&socket, &UdpSocket::errorOccurred);
    QCOMPARE(socket.bind(Loopback, port, 17), -1);
    QCOMPARE(socket.lastError(), 10048);
    QCOMPARE(socket.lastErrorString(), QStringLiteral("Address already in use"));
    QCOMPARE(socket.handle(), -1);
    // A holder that allows reuse does not let this socket share the port either.
    QUdpSocket holder;
    // Even when the holder itself allows address reuse, this socket is refused with the same
    // 10048.
    QVERIFY(holder.bind(QHostAddress::LocalHost, 0,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    const qint32 shared = holder.localPort();
    QCOMPARE(socket.bind(Loopback, shared, 17), -1);
    QCOMPARE(socket.lastError(), 10048);

    QCOMPARE(socket.bind(QStringLiteral("192.0.2.1"), port, 17), -1);
    QCOMPARE(socket.lastError(), 10049);
    // Names under .invalid never resolve, which gives the 11001 that describe() names "Host not
    // found".
    QCOMPARE(socket.bind(QStringLiteral("no-such-host.invalid"), port, 17), -1);
    QCOMPARE(socket.lastError(), 11001);
    // 70000 is above 65535, the highest port number.
    QCOMPARE(socket.bind(Loopback, 70000, 17), -1);
    QCOMPARE(socket.lastError(), 10014);
    // Protocol 6 (TCP) is refused; only 17 is accepted here.
    QCOMPARE(socket.bind(Loopback, port, 6), -1);
    QCOMPARE(socket.lastError(), 10043);
    // Ports below 1024 need privilege, so this check runs only when not root.
    if (::geteuid() != 0) {
        QCOMPARE(socket.bind(Loopback, 1, 17), -1);
        QCOMPARE(socket.lastError(), 10013);
    }
    QCOMPARE(socket.handle(), -1);

    // A host name is resolved; an open socket must be closed before binding again.
    QCOMPARE(socket.bind(QStringLiteral("localhost"), 0, 17), 0);
    // The socket bound just above is still open, so a second bind fails with 10056 instead of
    // replacing it.
    QCOMPARE(socket.bind(Loopback, 0, 17), -1);
    QCOMPARE(socket.lastError(), 10056);

    QString address;
    // The blocking resolve writes the dotted address into the out-parameter and returns 0, or
    // returns -1 and sets lastError.
    QCOMPARE(socket.resolve(QStringLiteral("localhost"), address), 0);
    QCOMPARE(address, Loopback);
    QCOMPARE(socket.resolve(QStringLiteral("no-such-host.invalid"), address), -1);
    QCOMPARE(socket.lastError(), 11001);
    QCOMPARE(LinuxUdpSocket::describe(11001), QStringLiteral("Host not found"));
    QCOMPARE(errors.count(), 0);

    // Without waiting: the event loop runs on until the answers come, in any order.
    QMap<QString, QPair<qint32, QString>> answers;
    connect(&socket, &UdpSocket::resolved, this,
            [&answers](const QString& name, qint32 code, const QString& found) {
                answers.insert(name, {code, found});
            });
    bool loopRan = false;
    // The zero-delay timer fires on the first turn of the event loop. loopRan is true only if no
    // answer had arrived by then, which shows resolveLater() answers only later, from the loop.
    QTimer::singleShot(0, this, [&] { loopRan = answers.isEmpty(); });
    socket.resolveLater(QStringLiteral("localhost"));
    socket.resolveLater(QStringLiteral("no-such-host.invalid"));
    socket.resolveLater(QStringLiteral("10.1.2.3"));
    QVERIFY(answers.isEmpty());
    // The long timeout leaves room for the lookup failure of the .invalid name.
    QTRY_VERIFY_WITH_TIMEOUT(answers.size() == 3, 60000);
    QVERIFY(loopRan);
    QCOMPARE(answers.value(QStringLiteral("localhost")), qMakePair(0, Loopback));
    // A literal address comes back as itself, with code 0.
    QCOMPARE(answers.value(QStringLiteral("10.1.2.3")), qMakePair(0, QStringLiteral("10.1.2.3")));
    QCOMPARE(answers.value(QStringLiteral("no-such-host.invalid")).first, 11001);
}

void TestLinuxUdpSocket::oneReadyReadPerDatagram() {
    LinuxUdpSocket socket;
    QCOMPARE(socket.bind(Loopback, 0, 17), 0);
    const qint32 port = socket.localPort();
    Reader reader(socket);
    // The end of each delivery follows its datagrams, in the same turn of the loop.
    int eventsAtEnd = -1;
    QSignalSpy delivered(&socket, &UdpSocket::delivered);
    // Records how many readyReads had fired when a delivery ends. The expected value of 3 shows
    // the end signal follows all the datagrams it carried.
    connect(&socket, &UdpSocket::delivered, this, [&] { eventsAtEnd = reader.events; });
    QUdpSocket sender;
    for (const char* text : {"one", "two", "three"}) {
        sender.writeDatagram(text, QHostAddress::LocalHost, quint16(port));
    }
    QTRY_COMPARE_WITH_TIMEOUT(reader.events, 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(eventsAtEnd, 3, 10000);
    // Depending on timing, the three datagrams can arrive in one, two or three deliveries.
    QVERIFY(delivered.count() >= 1 && delivered.count() <= 3);
    // A reader that lets events run inside its handler while more datagrams arrive.
    reader.duringEvent = [&] {
        sender.writeDatagram("four", QHostAddress::LocalHost, quint16(port));
        sender.writeDatagram("five", QHostAddress::LocalHost, quint16(port));
        QCoreApplication::processEvents();
    };
    sender.writeDatagram("go", QHostAddress::LocalHost, quint16(port));
    QTRY_COMPARE_WITH_TIMEOUT(reader.datagrams.size(), 6, 10000);
    QTest::qWait(100); // no event without a datagram behind it
    // Six datagrams give exactly six events: the nesting neither duplicates a notice nor invents
    // one.
    QCOMPARE(reader.events, 6);
    QCOMPARE(reader.datagrams, (QList<QByteArray>{"one", "two", "three", "go", "four", "five"}));
}

void TestLinuxUdpSocket::burstWhileBusy() {
    constexpr int Burst = 10000;
    LinuxUdpSocket socket;
    QCOMPARE(socket.bind(Loopback, 0, 17), 0);
    const qint32 port = socket.localPort();
    // The burst below must fit in the kernel's receive buffer. The test is skipped, or in CI
    // failed, when the system caps that buffer below ReceiveBufferBytes.
    if (socket.receiveBufferSize() < LinuxUdpSocket::ReceiveBufferBytes) {
        SKIP_OR_FAIL_IN_CI(
            "receive buffer capped by net.core.rmem_max; raise it or run privileged");
    }
    Reader reader(socket);
    QUdpSocket sender;
    // The event loop does not run while the burst arrives.
    for (int i = 0; i < Burst; ++i) {
        // Each datagram is its index padded with dots to 100 bytes, for example "42" followed by
        // 98 dots, so its order can be checked.
        QByteArray datagram = QByteArray::number(i).leftJustified(100, '.');
        QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, quint16(port)), 100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(reader.datagrams.size(), Burst, 120000);
    // Even 10000 datagrams queued with no event loop running still produce one readyRead each.
    QCOMPARE(reader.events, Burst);
    // Spot checks at 0, 997, 1994 … 9970, eleven in all, confirm the order was kept.
    for (int i = 0; i < Burst; i += 997) {
        QCOMPARE(reader.datagrams.at(i), QByteArray::number(i).leftJustified(100, '.'));
    }
}

// The system hands over several datagrams at once. A reader that leaves one notice
// unanswered and reads later still gets every other datagram of that batch, each
// with a notice of its own, and nothing is read twice or lost.
void TestLinuxUdpSocket::noticeLeftUnansweredWithMoreReadAhead() {
    LinuxUdpSocket socket;
    QCOMPARE(socket.bind(Loopback, 0, 17), 0);
    const qint32 port = socket.localPort();
    int notices = 0;
    QList<QByteArray> got;
    const auto readOne = [&] {
        QByteArray data;
        if (socket.read(data, 1024) > 0) {
            got.push_back(data);
        }
    };
    connect(&socket, &UdpSocket::readyRead, this, [&] {
        // The first notice is ignored; each later notice reads one datagram.
        if (++notices > 1) {
            readOne();
        }
    });
    QUdpSocket sender;
    for (const char* text : {"one", "two", "three", "four", "five", "six"}) {
        sender.writeDatagram(text, QHostAddress::LocalHost, quint16(port));
    }
    QTRY_COMPARE_WITH_TIMEOUT(notices, 1, 10000);
    QTest::qWait(50); // the first notice stays unanswered
    // No second notice comes while the first is unanswered.
    QCOMPARE(notices, 1);
    readOne(); // read outside any notice
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 6, 10000);
    QCOMPARE(got, (QList<QByteArray>{"one", "two", "three", "four", "five", "six"}));
    QTest::qWait(50);
    // The unanswered notice plus one notice for each of the five datagrams left after the manual
    // read gives 6.
    QCOMPARE(notices, 6);
}

// After a quiet moment a datagram is delivered at once; two deliveries in a row
// start a pause, and what comes meanwhile is delivered together when it ends.
void TestLinuxUdpSocket::denseTrafficInSteps() {
    constexpr int PauseMs = 5000; // far longer than the checks below take
    LinuxUdpSocket socket;
    // The pause is set before binding, so it covers the first datagrams.
    socket.setDensePause(PauseMs);
    QCOMPARE(socket.bind(Loopback, 0, 17), 0);
    const quint16 port = quint16(socket.localPort());
    Reader reader(socket);
    int deliveries = 0;
    connect(&socket, &UdpSocket::delivered, this, [&deliveries] { ++deliveries; });
    QUdpSocket sender;
    sender.writeDatagram("a", QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(reader.events, 1, 10000);
    sender.writeDatagram("b", QHostAddress::LocalHost, port);
    // A second delivery right after the first counts as dense traffic and starts the pause.
    QTRY_COMPARE_WITH_TIMEOUT(reader.events, 2, 10000); // a second delivery: dense
    const int before = deliveries;
    sender.writeDatagram("c", QHostAddress::LocalHost, port);
    sender.writeDatagram("d", QHostAddress::LocalHost, port);
    QTest::qWait(200);
    // During the pause, c and d have arrived but are not yet delivered.
    QCOMPARE(reader.events, 2); // paused
    QTRY_COMPARE_WITH_TIMEOUT(reader.events, 4, PauseMs + 10000);
    // After the pause, c and d come in one delivery but still as two readyRead events.
    QCOMPARE(deliveries, before + 1); // together
    QCOMPARE(reader.datagrams, (QList<QByteArray>{"a", "b", "c", "d"}));
}

void TestLinuxUdpSocket::emitter() {
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
    LinuxUdpSocket socket;
    QSignalSpy connects(&socket, &UdpSocket::connected);
    QSignalSpy writes(&socket, &UdpSocket::written);
    QSignalSpy disconnects(&socket, &UdpSocket::disconnected);
    QSignalSpy errors(&socket, &UdpSocket::errorOccurred);
    socket.setHostAddress(Loopback);
    socket.setRemotePort(listener.localPort());
    // connectSocket() returns 0 at once, while the connected signal comes later from the event
    // loop.
    QCOMPARE(socket.connectSocket(17), 0);
    QCOMPARE(connects.count(), 0); // reported from the event loop
    QCOMPARE(socket.write("abc"), 3);
    QCOMPARE(socket.write("defg"), 4);
    // The written signal fires once for each write.
    QTRY_COMPARE_WITH_TIMEOUT(writes.count(), 2, 10000);
    QCOMPARE(connects.count(), 1);
    for (const QByteArray& expected : {QByteArray("abc"), QByteArray("defg")}) {
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray data(100, '\0');
        // readDatagram returns the datagram's length, and the buffer is cut to it.
        data.truncate(listener.readDatagram(data.data(), data.size(), &from, &fromPort));
        QCOMPARE(data, expected);
        // The source port matches the socket's localPort(), so the socket has a local port once
        // connected.
        QCOMPARE(qint32(fromPort), socket.localPort());
    }
    QCOMPARE(socket.disconnectSocket(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(disconnects.count(), 1, 10000);

    // A host name as the target.
    socket.setHostAddress(QString());
    socket.setHostName(QStringLiteral("localhost"));
    QCOMPARE(socket.connectSocket(17), 0);
    QCOMPARE(socket.write("name"), 4);
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
    QCOMPARE(listener.receiveDatagram().data(), QByteArray("name"));
    QCOMPARE(errors.count(), 0);
}

void TestLinuxUdpSocket::emitterFailures() {
    LinuxUdpSocket socket;
    QSignalSpy errors(&socket, &UdpSocket::errorOccurred);
    // Writing before any connect fails with 10057.
    QCOMPARE(socket.write("abc"), -1);
    QCOMPARE(socket.lastError(), 10057);
    socket.setHostName(QStringLiteral("no-such-host.invalid"));
    socket.setRemotePort(9);
    // An unresolvable name makes connect fail with 11001 and leaves the socket without a handle.
    QCOMPARE(socket.connectSocket(17), -1);
    QCOMPARE(socket.lastError(), 11001);
    QCOMPARE(socket.handle(), -1);
    socket.setHostAddress(Loopback);
    socket.setRemotePort(0);
    // Remote port 0 is refused with 10049.
    QCOMPARE(socket.connectSocket(17), -1);
    QCOMPARE(socket.lastError(), 10049);

    // No one listens on the target port: the peer's refusal reads as 10054.
    const RefusingPort refusing(RefusingPort::Protocol::Udp);
    QVERIFY(refusing.port() != 0);
    socket.setRemotePort(refusing.port());
    // Connecting succeeds even though no one listens, because connecting a UDP socket sends
    // nothing.
    QCOMPARE(socket.connectSocket(17), 0);
    // A datagram one byte over MaxDatagramBytes is refused with 10040, and the socket stays usable
    // for the next write.
    QCOMPARE(socket.write(QByteArray(LinuxUdpSocket::MaxDatagramBytes + 1, 'x')), -1);
    QCOMPARE(socket.lastError(), 10040);
    QSignalSpy readable(&socket, &UdpSocket::readyRead);
    QCOMPARE(socket.write("abc"), 3);
    // The peer's refusal arrives as readyRead, and reading it fails with 10054.
    QTRY_COMPARE_WITH_TIMEOUT(readable.count(), 1, 10000);
    QByteArray data;
    QCOMPARE(socket.read(data, 1024), -1);
    QCOMPARE(socket.lastError(), 10054);
    QCOMPARE(socket.lastErrorString(), QStringLiteral("Connection reset by peer"));
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestLinuxUdpSocket)
#include "tst_linuxudpsocket.moc"
