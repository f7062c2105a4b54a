#include "supervision/SupervisionServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char* ByteCountProperty = "trelvoRequestBytes";

QTimer* idleTimer(QTcpSocket* socket) {
    return socket->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

// Compares without stopping at the first difference, so the time taken says
// nothing of how much of the token was right.
bool sameText(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace

void BoundedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (m_open >= m_limits.connections) {
        socket->abort(); // too many at once: the newest waits for nothing
        socket->deleteLater();
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleMs);
    connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start();
    // Connected before the HTTP server's own reader, which takes what arrived.
    const qint64 limit = m_limits.requestBytes;
    connect(socket, &QTcpSocket::readyRead, socket, [socket, limit] {
        const qint64 bytes =
            socket->property(ByteCountProperty).toLongLong() + socket->bytesAvailable();
        socket->setProperty(ByteCountProperty, bytes);
        if (bytes > limit) {
            socket->abort();
        }
    });
    addPendingConnection(socket);
}

void BoundedTcpServer::answered(QTcpSocket* socket) {
    socket->setProperty(ByteCountProperty, qint64(0));
    if (QTimer* idle = idleTimer(socket)) {
        idle->start();
    }
}

SupervisionServer::SupervisionServer(QString token, Pages pages, BoundedTcpServer::Limits limits,
                                     QObject* parent)
    : QAbstractHttpServer(parent), m_token(std::move(token)), m_pages(std::move(pages)),
      m_tcp(new BoundedTcpServer(limits, this)) {}

bool SupervisionServer::listenOn(const QHostAddress& address, quint16 port, QString& reason) {
    if (!m_tcp->listen(address, port)) {
        reason = m_tcp->errorString();
        return false;
    }
    bind(m_tcp);
    return true;
}

quint16 SupervisionServer::port() const {
    return m_tcp->serverPort();
}

bool SupervisionServer::authorised(const QHttpServerRequest& request) const {
    if (m_token.isEmpty()) {
        return true;
    }
    return sameText(request.value(QByteArrayLiteral("authorization")),
                    QByteArrayLiteral("Bearer ") + m_token.toUtf8());
}

bool SupervisionServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const auto method = request.method();
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        reply(request, socket, {405, "text/plain; charset=utf-8", "Method Not Allowed\n"},
              {{"Allow", "GET, HEAD"}});
        return true;
    }
    if (!authorised(request)) {
        reply(request, socket, {401, "text/plain; charset=utf-8", "Unauthorized\n"},
              {{"WWW-Authenticate", "Bearer"}});
        return true;
    }
    reply(request, socket, m_pages(request.url().path()));
    return true;
}

void SupervisionServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    reply(request, socket, {404, "text/plain; charset=utf-8", "Not Found\n"});
}

void SupervisionServer::reply(const QHttpServerRequest& request, QTcpSocket* socket,
                              const HttpReply& answer,
                              const QList<std::pair<QByteArray, QByteArray>>& extra) {
    m_tcp->answered(socket);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
    responder.writeHeader("Content-Type", answer.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& [name, value] : extra) {
        responder.writeHeader(name, value);
    }
    // A HEAD request is told the length of what GET would send, without it.
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray()
                                                                             : answer.body);
}
