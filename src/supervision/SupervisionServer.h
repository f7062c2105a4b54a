#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class QTcpSocket;

// One answer of the endpoint.
struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// Takes connections within bounds, so that a client that sends slowly, floods or holds
// connections open costs the relay nothing and never keeps a monitor from its answer:
// a few connections at a time and fewer from one address; each request whole within a
// short time of its start, or cut off; when every place is taken, the connection that
// has waited longest without a whole request gives its place to the newest; a newest
// that finds no place waits a little, unread, for its request: a connection whose whole
// request has arrived is always taken.
class BoundedTcpServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        int connections = 8;             // at once; a whole request beyond, up to twice as many
        int perAddress = 4;              // at once from one peer address
        qint64 requestBytes = 16 * 1024; // a request's line, headers and body
        int requestMs = 2000;   // a request whole within this of the connection (or its first byte)
        int idleMs = 10000;     // from an answer to the first byte of the next request
        int yieldAfterMs = 500; // waiting this long without a whole request, a connection
                                // gives its place to a newer one
        int waiting = 256;      // connections without a place, waiting unread for their
                                // whole request, each for yieldAfterMs at most
        int backlog = 512;      // connections the system holds until they are taken
    };

    explicit BoundedTcpServer(Limits limits, QObject* parent = nullptr);
    ~BoundedTcpServer() override;

    // A request on the socket is being answered: true when the connection stays open for
    // another (the client keeps it alive and there is room), false when it is closed
    // once this answer is written.
    bool answered(QTcpSocket* socket);
    int openConnections() const { return int(m_connections.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection {
        QTcpSocket* socket = nullptr; // who it is, even once deleted
        QPointer<QTcpSocket> alive;
        QHostAddress peer;
        qint64 waitingSince = 0; // its accept, or its last answer
        qint64 requestStart = 0; // the start of the request under way; -1 when none
        bool whole = false;      // a whole request waits for its answer
        QByteArray request;      // the bytes of the request under way
    };

    // A connection without a place, not read yet.
    struct Waiting {
        qintptr descriptor = -1;
        QHostAddress peer;
        qint64 since = 0;
    };

    qint64 now() const { return m_clock.elapsed(); }
    bool admit(const QHostAddress& peer, bool whole);
    void take(qintptr descriptor, const QHostAddress& peer, bool whole);
    void wait(qintptr descriptor, const QHostAddress& peer);
    bool release(std::deque<Waiting>::iterator waiting, bool last);
    void lookAtWaiting();
    Connection* find(QTcpSocket* socket);
    void received(QTcpSocket* socket);
    // Closes a connection the server gives up on; its entry goes first.
    void drop(QTcpSocket* socket);
    void forget(QTcpSocket* socket);
    qint64 deadline(const Connection& connection) const;
    void expire();
    void rearm();

    Limits m_limits;
    std::vector<Connection> m_connections;
    std::deque<Waiting> m_waiting; // oldest first
    QElapsedTimer m_clock;
    QTimer m_deadlines;
    QTimer m_waitingLook;
};

// The read-only HTTP endpoint of the supervision, on the program's event loop: GET
// and HEAD only, with the bearer token when one is set; what each path answers is
// the caller's.
class SupervisionServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Pages = std::function<HttpReply(const QString& path)>;

    SupervisionServer(QString token, Pages pages, BoundedTcpServer::Limits limits = {},
                      QObject* parent = nullptr);

    // Opens the endpoint; false with the reason when it cannot.
    bool listenOn(const QHostAddress& address, quint16 port, QString& reason);
    quint16 port() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void reply(const QHttpServerRequest& request, QTcpSocket* socket, const HttpReply& answer,
               const QList<std::pair<QByteArray, QByteArray>>& extra = {});
    bool authorised(const QHttpServerRequest& request) const;

    QString m_token;
    Pages m_pages;
    BoundedTcpServer* m_tcp;
};
