/*
 * Tests SupervisionServer's bounds against crowds of loopback clients. Endpoint builds a server
 * with token t and a fixed JSON answer on a free loopback port. answerOn reads one response by
 * waiting for the head and then Content-Length bytes, and closed waits for a socket to drop. Each
 * test sets BoundedTcpServer::Limits so that only the rule under test can act within its waits:
 * the place given up by an old connection, the request timer, or the close after an answer that
 * keep-alive does not cover.
 */
#include "supervision/SupervisionServer.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

// The endpoint against clients that hold its connections without finishing a request,
// on the same address as the monitor: the monitor with the token still gets its
// answer, a request that does not come whole in time is cut, and a client that does
// not keep the connection sees it closed right after its answer.
namespace {

// A whole request ending in its blank line, carrying the bearer token t that Endpoint is built
// with.
const QByteArray Health =
    "GET /health HTTP/1.1\r\nHost: station\r\nAuthorization: Bearer t\r\n\r\n";

struct Endpoint {
    explicit Endpoint(BoundedTcpServer::Limits limits)
        : server(
              QStringLiteral("t"),
              [](const QString&) {
                  return HttpReply{200, "application/json", "{\"status\":\"ok\"}"};
              },
              limits) {
        QString reason;
        // Port 0 asks for any free port, which port() returns afterwards. On failure listening
        // stays false, and every test checks it first.
        listening = server.listenOn(QHostAddress::LocalHost, 0, reason);
    }
    SupervisionServer server;
    bool listening = false;
};

// One answer read whole (its head, then the body its Content-Length tells, but to a
// HEAD); empty when none comes.
QByteArray answerOn(QTcpSocket& socket, bool head = false) {
    // The qWaitFor result is ignored: whatever arrived within 5 s, possibly nothing, is returned
    // for the caller to check.
    QByteArray data;
    (void)QTest::qWaitFor(
        [&] {
            data += socket.readAll();
            const qsizetype headEnd = data.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                return false;
            }
            const qsizetype at = data.indexOf("Content-Length: ");
            const qsizetype length = data.mid(at + 16, data.indexOf('\r', at) - at - 16).toInt();
            // Done once the head, its 4-byte blank line and the body are in; for HEAD no body is
            // awaited. E.g. headEnd 100 and Content-Length 15 need 119 bytes.
            return data.size() >= headEnd + 4 + (head ? 0 : length);
        },
        5000);
    return data;
}

// True once the socket is unconnected within 5 s.
bool closed(QTcpSocket& socket) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                           5000);
}

} // namespace

class TestSupervisionOutsiders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void monitorAnsweredWhileOthersHold_data() {
        QTest::addColumn<QByteArray>("outsidersSend");
        QTest::addColumn<bool>("outsidersReturn");
        QTest::addColumn<int>("monitorDelayMs");
        // Outsiders send nothing, half a head, or only a request line. With outsidersReturn each
        // one reconnects as soon as it is cut, and monitorDelayMs holds back the monitor's request
        // after it connects.
        QTest::newRow("silent outsiders") << QByteArray() << false << 0;
        QTest::newRow("half a head")
            << QByteArray("GET /health HTTP/1.1\r\nHost: x\r\n") << false << 0;
        QTest::newRow("outsiders back as soon as cut")
            << QByteArray("GET /health HTTP/1.1\r\n") << true << 0;
        // Later than a connection without a place waits: only the place given up lets it in.
        QTest::newRow("the monitor's request well after its connection")
            << QByteArray("GET / HTTP/1.1\r\n") << false << 300;
    }
    // 50 unfinished connections from the monitor's own address, never cut for their
    // time: only the limits and the place given up by the oldest leave room.
    void monitorAnsweredWhileOthersHold() {
        QFETCH(QByteArray, outsidersSend);
        QFETCH(bool, outsidersReturn);
        QFETCH(int, monitorDelayMs);
        BoundedTcpServer::Limits limits;
        // The request and idle limits are a minute, so neither cuts an outsider during the test;
        // only the 100 ms yieldAfterMs can make room.
        limits.requestMs = 60000;
        limits.idleMs = 60000;
        limits.yieldAfterMs = 100;
        Endpoint endpoint(limits);
        QVERIFY(endpoint.listening);
        const quint16 port = endpoint.server.port();
        std::vector<std::unique_ptr<QTcpSocket>> outsiders;
        for (int i = 0; i < 50; ++i) {
            auto* s = outsiders.emplace_back(std::make_unique<QTcpSocket>()).get();
            // Each outsider writes its partial request as soon as it connects, including after a
            // reconnect.
            connect(s, &QTcpSocket::connected, s, [s, outsidersSend] { s->write(outsidersSend); });
            if (outsidersReturn) {
                // Queued, so the reconnect runs from the event loop after the disconnect has been
                // handled.
                connect(
                    s, &QTcpSocket::disconnected, s,
                    [s, port] { s->connectToHost(QHostAddress::LocalHost, port); },
                    Qt::QueuedConnection);
            }
            s->connectToHost(QHostAddress::LocalHost, port);
        }
        // 300 ms lets all 50 outsiders connect and grow older than yieldAfterMs before the monitor
        // arrives.
        QTest::qWait(3 * limits.yieldAfterMs);
        // Five monitors in turn must each get 200 and the JSON body while the outsiders keep
        // pressing.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpSocket monitor;
            monitor.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(monitor.waitForConnected(5000));
            if (monitorDelayMs > 0) {
                QTest::qWait(monitorDelayMs);
            }
            monitor.write(Health);
            const QByteArray answer = answerOn(monitor);
            QVERIFY2(answer.startsWith("HTTP/1.1 200") && answer.endsWith("{\"status\":\"ok\"}"),
                     answer.constData());
        }
        // Some outsiders were held all along: room was made, not found.
        QVERIFY(std::any_of(outsiders.begin(), outsiders.end(), [](const auto& s) {
            return s->state() == QAbstractSocket::ConnectedState;
        }));
    }

    void requestNotWholeInTimeIsCut_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("then");
        QTest::addColumn<bool>("cut");
        QTest::newRow("nothing sent") << QByteArray() << QByteArray() << true;
        QTest::newRow("half a head")
            << QByteArray("GET /health HTTP/1.1\r\nHo") << QByteArray() << true;
        // Content-Length says 10 but only 3 body bytes follow, so the request is never whole.
        QTest::newRow("a body short of its length")
            << QByteArray("GET / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc") << QByteArray()
            << true;
        QTest::newRow("the next request half-way")
            << Health << QByteArray("GET / HTTP/1.1\r\n") << true;
        // After a whole request, the idle limit (a minute here) applies instead of the request
        // limit, so the connection stays.
        QTest::newRow("idle between requests: its own, longer time")
            << Health << QByteArray() << false;
    }
    void requestNotWholeInTimeIsCut() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, then);
        QFETCH(bool, cut);
        BoundedTcpServer::Limits limits;
        limits.requestMs = 200;
        limits.idleMs = 60000;
        Endpoint endpoint(limits);
        QVERIFY(endpoint.listening);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, endpoint.server.port());
        QVERIFY(client.waitForConnected(5000));
        client.write(first);
        // The first request is answered before then is written, so then starts a second request
        // that must also be whole within 200 ms.
        if (first == Health) {
            QVERIFY(answerOn(client).startsWith("HTTP/1.1 200"));
            client.write(then);
        }
        if (cut) {
            QVERIFY(closed(client));
        } else {
            // 600 ms, three times requestMs, with no cut shows the request timer does not run
            // between requests.
            QTest::qWait(3 * limits.requestMs);
            QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
        }
    }

    // HTTP/1.0 closes unless keep-alive is asked, and HTTP/1.1 keeps the connection unless close
    // is asked. The header name and options are matched whatever their case, and close is found
    // inside a list.
    void closedAfterAnswerWhenNotKept_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("kept");
        QTest::newRow("HTTP/1.0") << QByteArray("GET /health HTTP/1.0\r\n") << false;
        QTest::newRow("HTTP/1.0, HEAD") << QByteArray("HEAD /health HTTP/1.0\r\n") << false;
        QTest::newRow("HTTP/1.0 with keep-alive")
            << QByteArray("GET /health HTTP/1.0\r\nConnection: keep-alive\r\n") << true;
        QTest::newRow("Connection: close")
            << QByteArray("GET /health HTTP/1.1\r\nConnection: close\r\n") << false;
        QTest::newRow("close among the options")
            << QByteArray("GET /health HTTP/1.1\r\nconnection: Keep-Alive, Close\r\n") << false;
        QTest::newRow("HTTP/1.1") << QByteArray("GET /health HTTP/1.1\r\n") << true;
    }
    // Nothing but this rule closes the connection within the test's time.
    void closedAfterAnswerWhenNotKept() {
        QFETCH(QByteArray, request);
        QFETCH(bool, kept);
        BoundedTcpServer::Limits limits;
        limits.requestMs = 60000;
        limits.idleMs = 60000;
        Endpoint endpoint(limits);
        QVERIFY(endpoint.listening);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, endpoint.server.port());
        QVERIFY(client.waitForConnected(5000));
        // Appends the token header and the blank line that end the head.
        const QByteArray whole = request + "Authorization: Bearer t\r\n\r\n";
        client.write(whole);
        // A HEAD answer carries Content-Length but no body, so none is awaited.
        const QByteArray answer = answerOn(client, request.startsWith("HEAD"));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(
            answer.contains(kept ? "\r\nConnection: keep-alive\r\n" : "\r\nConnection: close\r\n"));
        if (!kept) {
            QVERIFY(closed(client));
            // Nothing followed the answer before the close.
            QVERIFY(client.readAll().isEmpty()); // the end of the answer, then the close
            return;
        }
        // A kept connection must answer a second request on the same socket and stay open
        // afterwards.
        client.write(whole);
        QVERIFY(answerOn(client).startsWith("HTTP/1.1 200"));
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    }
};

QTEST_GUILESS_MAIN(TestSupervisionOutsiders)
#include "tst_supervision_outsiders.moc"
