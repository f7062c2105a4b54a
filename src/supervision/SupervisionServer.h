#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One answer of the endpoint.
struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// Takes connections within bounds: a few at a time, each cut off when it sends more
// than a request may hold or stays idle too long, so a client that sends slowly or
// floods costs the relay nothing.
class BoundedTcpServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        int connections = 8;
        qint64 requestBytes = 16 * 1024; // a request's line, headers and body
        int idleMs = 10000;              // from the connection or its last answer
    };

    explicit BoundedTcpServer(Limits limits, QObject* parent = nullptr)
        : QTcpServer(parent), m_limits(limits) {}

    // A request was answered on the socket: its byte count and idle time start again.
    void answered(QTcpSocket* socket);
    int openConnections() const { return m_open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Limits m_limits;
    int m_open = 0;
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
