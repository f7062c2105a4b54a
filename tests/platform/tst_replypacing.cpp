#include "platform/LinuxUdpSocket.h"
#include "platform/ReplyPacing.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Patience = 15000; // ms, generous for loaded machines and sanitizers

// What poll() reports for the socket now, without waiting.
short readiness(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 ? p.revents : short(0);
}

// A connected loopback pair: ours, a plain socket that only poll() and recv() look
// at, and the peer that answers.
struct Pair {
    QTcpServer server;
    int ours = -1;
    QTcpSocket* peer = nullptr;

    ~Pair() {
        if (ours >= 0) {
            ::close(ours);
        }
    }
    bool open() {
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        ours = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(server.serverPort());
        if (::connect(ours, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
            !server.waitForNewConnection(Patience)) {
            return false;
        }
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    int fd() const { return ours; }
    // The peer's bytes, waiting in our socket.
    bool answer(const QByteArray& bytes) {
        peer->write(bytes);
        int waiting = 0;
        return QTest::qWaitFor(
            [&] { return ::ioctl(ours, FIONREAD, &waiting) == 0 && waiting >= bytes.size(); },
            Patience);
    }
};

} // namespace

class TestReplyPacing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A held socket is not reported for a reply; released, forgotten or at the
    // deadline, it is.
    void heldUntilReleased_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("released") << QStringLiteral("release");
        QTest::newRow("forgotten before its close") << QStringLiteral("forget");
        QTest::newRow("at the deadline") << QStringLiteral("deadline");
    }
    void heldUntilReleased() {
        QFETCH(QString, how);
        Pair pair;
        QVERIFY(pair.open());
        ReplyPacing pacing;
        pacing.setMaxDelay(how == QLatin1String("deadline") ? 50 : Patience * 10);
        pacing.hold(pair.fd());
        QVERIFY(pacing.isHeld(pair.fd()));
        QVERIFY(pair.answer("OK\r\n"));
        if (pacing.isHeld(pair.fd())) { // a loaded machine may already be past a deadline
            QCOMPARE(readiness(pair.fd()) & POLLIN, 0);
        }
        // What waits is still read in full when the program reads anyway.
        if (how == QLatin1String("release")) {
            pacing.release();
        } else if (how == QLatin1String("forget")) {
            pacing.forget(pair.fd());
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !pacing.isHeld(pair.fd()); }, Patience));
        }
        QVERIFY(!pacing.isHeld(pair.fd()));
        QVERIFY(readiness(pair.fd()) & POLLIN);
        char bytes[16];
        QCOMPARE(::recv(pair.fd(), bytes, sizeof bytes, MSG_DONTWAIT), 4);
    }

    // The end of a unit's connection, and a flood, are news at once, held or not.
    void endAndFloodNotHeld_data() {
        QTest::addColumn<bool>("flood");
        QTest::newRow("peer closes") << false;
        QTest::newRow("peer floods") << true;
    }
    void endAndFloodNotHeld() {
        QFETCH(bool, flood);
        Pair pair;
        QVERIFY(pair.open());
        ReplyPacing pacing;
        pacing.hold(pair.fd());
        if (flood) {
            QVERIFY(pair.answer(QByteArray(ReplyPacing::HeldBytes, 'x')));
        } else {
            pair.peer->disconnectFromHost();
            QVERIFY(QTest::qWaitFor([&] { return readiness(pair.fd()) != 0; }, Patience));
        }
        QVERIFY(readiness(pair.fd()) & POLLIN);
        QVERIFY(pacing.isHeld(pair.fd()));
    }

    // A datagram's wake releases the held replies: they are read in that wake.
    void datagramReleases() {
        Pair pair;
        QVERIFY(pair.open());
        ReplyPacing pacing;
        pacing.setMaxDelay(Patience * 10);
        LinuxUdpSocket listener(&pacing);
        QCOMPARE(listener.bind(QStringLiteral("127.0.0.1"), 0, 17), 0);
        int reads = 0;
        bool heldAtRead = true;
        connect(&listener, &UdpSocket::readyRead, this, [&] {
            QByteArray data;
            listener.read(data, 100);
            heldAtRead = pacing.isHeld(pair.fd());
            ++reads;
        });
        pacing.hold(pair.fd());
        QVERIFY(pair.answer("OK\r\n"));
        QUdpSocket player;
        player.writeDatagram("x", 1, QHostAddress::LocalHost, quint16(listener.localPort()));
        QVERIFY(QTest::qWaitFor([&] { return reads == 1; }, Patience));
        QVERIFY(!heldAtRead);
        QVERIFY(readiness(pair.fd()) & POLLIN);
    }
};

QTEST_GUILESS_MAIN(TestReplyPacing)
#include "tst_replypacing.moc"
