#include "supervision/SupervisionServer.h"

#include "platform/AcceptedDescriptor.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// What a request that arrived with its connection may be looked at for: a monitor's,
// a browser's, is well within.
constexpr qsizetype PeekBytes = 8 * 1024;
// How often the connections waiting for a place are looked at (no watch of their own
// each: hundreds of them would weigh on every turn of the event loop).
constexpr int WaitingLookMs = 20;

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

// The header lines of a request's head (its request line left out), each as name and
// value, the name in lower case.
QList<std::pair<QByteArray, QByteArray>> headerLines(const QByteArray& head) {
    QList<std::pair<QByteArray, QByteArray>> headers;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            headers.append(
                {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
    }
    return headers;
}

// Where the first request in these bytes ends (its head, then as much body as its
// Content-Length says); -1 while it is not whole, or when its head does not tell where
// it ends (a chunked body: the parser finds its end, the request's time bounds it).
qsizetype requestEnd(const QByteArray& bytes) {
    const qsizetype crlf = bytes.indexOf("\r\n\r\n");
    const qsizetype lf = bytes.indexOf("\n\n");
    qsizetype headEnd = -1;
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        headEnd = crlf + 4;
    } else if (lf >= 0) {
        headEnd = lf + 2;
    }
    if (headEnd < 0) {
        return -1;
    }
    qsizetype end = headEnd;
    for (const auto& [name, value] : headerLines(bytes.left(headEnd))) {
        if (name == "transfer-encoding") {
            return -1;
        }
        if (name == "content-length") {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            if (!ok || length < 0 || length > bytes.size() - headEnd) {
                return -1; // not whole yet, or the parser refuses it
            }
            end = headEnd + qsizetype(length);
        }
    }
    return end <= bytes.size() ? end : -1;
}

// Whether the client keeps the connection for another request: HTTP/1.1 unless it
// says "Connection: close", HTTP/1.0 only when it says "Connection: keep-alive".
bool keepsAlive(const QByteArray& request) {
    const QByteArray line = request.left(request.indexOf('\n')).trimmed();
    const bool http10 = line.endsWith("HTTP/1.0");
    bool close = false;
    bool keepAlive = false;
    for (const auto& [name, value] : headerLines(request)) {
        if (name != "connection") {
            continue;
        }
        for (const QByteArray& token : value.split(',')) {
            const QByteArray option = token.trimmed().toLower();
            close = close || option == "close";
            keepAlive = keepAlive || option == "keep-alive";
        }
    }
    return !close && (!http10 || keepAlive);
}

} // namespace

BoundedTcpServer::BoundedTcpServer(Limits limits, QObject* parent)
    : QTcpServer(parent), m_limits(limits) {
    m_clock.start();
    m_deadlines.setSingleShot(true);
    connect(&m_deadlines, &QTimer::timeout, this, &BoundedTcpServer::expire);
    m_waitingLook.setInterval(WaitingLookMs);
    connect(&m_waitingLook, &QTimer::timeout, this, &BoundedTcpServer::lookAtWaiting);
    setListenBacklogSize(m_limits.backlog);
}

BoundedTcpServer::~BoundedTcpServer() {
    // The sockets are children and go after this; they must not call back into it.
    for (const Connection& c : m_connections) {
        if (c.alive) {
            c.alive->disconnect(this);
        }
    }
    for (const Waiting& w : m_waiting) {
        AcceptedDescriptor::refuse(w.descriptor);
    }
}

void BoundedTcpServer::incomingConnection(qintptr descriptor) {
    const QHostAddress peer = AcceptedDescriptor::peer(descriptor);
    if (peer.isNull()) {
        AcceptedDescriptor::refuse(descriptor);
        return;
    }
    // A request already whole costs its place only for the time of its answer.
    const bool whole = requestEnd(AcceptedDescriptor::peek(descriptor, PeekBytes)) >= 0;
    if (admit(peer, whole)) {
        take(descriptor, peer, whole);
    } else if (whole) {
        AcceptedDescriptor::refuse(descriptor);
    } else {
        wait(descriptor, peer);
    }
}

void BoundedTcpServer::take(qintptr descriptor, const QHostAddress& peer, bool whole) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        AcceptedDescriptor::refuse(descriptor);
        return;
    }
    const qint64 at = now();
    m_connections.push_back({socket, socket, peer, at, at, whole, {}});
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    // Connected before the HTTP server's own reader, which takes what arrived.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received(socket); });
    rearm();
    addPendingConnection(socket);
}

// The newest connection found no place; a client's request usually follows its
// connection by a moment: it waits for it, unread, and is taken once it is whole.
void BoundedTcpServer::wait(qintptr descriptor, const QHostAddress& peer) {
    if (qsizetype(m_waiting.size()) >= m_limits.waiting) {
        release(m_waiting.begin(), true);
    }
    m_waiting.push_back({descriptor, peer, now()});
    if (!m_waitingLook.isActive()) {
        m_waitingLook.start();
    }
}

// Looks at a waiting connection: taken when what it sent is a whole request; turned
// away when it sent part of one (a request in pieces waits for no place), or when
// `last` (its time is up, or a newer one needs its spot). True when its wait ended.
bool BoundedTcpServer::release(std::deque<Waiting>::iterator waiting, bool last) {
    const qintptr descriptor = waiting->descriptor;
    const QHostAddress peer = waiting->peer;
    const QByteArray sent = AcceptedDescriptor::peek(descriptor, PeekBytes);
    const bool whole = requestEnd(sent) >= 0;
    if (sent.isEmpty() && !last) {
        return false;
    }
    m_waiting.erase(waiting);
    if (!whole || !admit(peer, true)) {
        AcceptedDescriptor::refuse(descriptor);
        return true;
    }
    take(descriptor, peer, true);
    Q_EMIT newConnection();
    return true;
}

void BoundedTcpServer::lookAtWaiting() {
    const qint64 at = now();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const qsizetype index = it - m_waiting.begin();
        const bool ended = release(it, it->since + m_limits.yieldAfterMs <= at);
        it = m_waiting.begin() + (ended ? index : index + 1);
    }
    if (m_waiting.empty()) {
        m_waitingLook.stop();
    }
}

bool BoundedTcpServer::admit(const QHostAddress& peer, bool whole) {
    const auto total = qsizetype(m_connections.size());
    if (whole) {
        return total < 2 * m_limits.connections;
    }
    const auto fromPeer = std::count_if(m_connections.begin(), m_connections.end(),
                                        [&](const Connection& c) { return c.peer == peer; });
    const bool peerFull = fromPeer >= m_limits.perAddress;
    if (!peerFull && total < m_limits.connections) {
        return true;
    }
    // The place of the one that has waited longest without a whole request, from the
    // same address when that address has its share; none waited long enough: refused.
    const Connection* oldest = nullptr;
    for (const Connection& c : m_connections) {
        if (!c.whole && (!peerFull || c.peer == peer) &&
            (!oldest || c.waitingSince < oldest->waitingSince)) {
            oldest = &c;
        }
    }
    if (!oldest || now() - oldest->waitingSince < m_limits.yieldAfterMs) {
        return false;
    }
    drop(oldest->socket);
    return true;
}

BoundedTcpServer::Connection* BoundedTcpServer::find(QTcpSocket* socket) {
    for (Connection& c : m_connections) {
        if (c.socket == socket) {
            return &c;
        }
    }
    return nullptr;
}

void BoundedTcpServer::received(QTcpSocket* socket) {
    Connection* c = find(socket);
    if (!c) {
        return;
    }
    // What the HTTP server's reader has not taken yet: the bytes new since last time.
    const QByteArray bytes = socket->peek(socket->bytesAvailable());
    if (bytes.isEmpty()) {
        return;
    }
    if (c->requestStart < 0) {
        c->requestStart = now();
    }
    c->request += bytes;
    if (c->request.size() > m_limits.requestBytes) {
        drop(socket);
        return;
    }
    c->whole = requestEnd(c->request) >= 0;
    rearm();
}

bool BoundedTcpServer::answered(QTcpSocket* socket) {
    Connection* c = find(socket);
    if (!c) {
        return false;
    }
    const qsizetype end = requestEnd(c->request);
    const bool keepAlive = keepsAlive(end >= 0 ? c->request.left(end) : c->request);
    // What followed the request is the start of the next one.
    c->request = end >= 0 ? c->request.mid(end) : QByteArray();
    c->whole = requestEnd(c->request) >= 0;
    c->waitingSince = now();
    c->requestStart = c->request.isEmpty() ? -1 : c->waitingSince;
    const QHostAddress peer = c->peer;
    rearm();
    const auto fromPeer = std::count_if(m_connections.begin(), m_connections.end(),
                                        [&](const Connection& o) { return o.peer == peer; });
    return keepAlive && qsizetype(m_connections.size()) <= m_limits.connections &&
           fromPeer <= m_limits.perAddress;
}

void BoundedTcpServer::drop(QTcpSocket* socket) {
    const Connection* c = find(socket);
    if (!c) {
        return;
    }
    const QPointer<QTcpSocket> alive = c->alive;
    forget(socket);
    if (alive) {
        alive->abort();
    }
}

void BoundedTcpServer::forget(QTcpSocket* socket) {
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [socket](const Connection& c) { return c.socket == socket; });
    if (it == m_connections.end()) {
        return;
    }
    if (it->alive) {
        it->alive->disconnect(this);
        it->alive->deleteLater();
    }
    m_connections.erase(it);
    rearm();
}

qint64 BoundedTcpServer::deadline(const Connection& c) const {
    return c.requestStart >= 0 ? c.requestStart + m_limits.requestMs
                               : c.waitingSince + m_limits.idleMs;
}

void BoundedTcpServer::expire() {
    const qint64 at = now();
    QList<QTcpSocket*> late;
    for (const Connection& c : m_connections) {
        if (deadline(c) <= at || !c.alive ||
            c.alive->state() == QAbstractSocket::UnconnectedState) {
            late.append(c.socket);
        }
    }
    for (QTcpSocket* socket : late) {
        drop(socket);
    }
    rearm();
}

void BoundedTcpServer::rearm() {
    if (m_connections.empty()) {
        m_deadlines.stop();
        return;
    }
    qint64 next = deadline(m_connections.front());
    for (const Connection& c : m_connections) {
        next = std::min(next, deadline(c));
    }
    m_deadlines.start(int(std::max<qint64>(0, next - now())));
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
    const bool keepOpen = m_tcp->answered(socket);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
    responder.writeHeader("Content-Type", answer.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("Connection", keepOpen ? "keep-alive" : "close");
    for (const auto& [name, value] : extra) {
        responder.writeHeader(name, value);
    }
    // A HEAD request is told the length of what GET would send, without it.
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray()
                                                                             : answer.body);
    if (!keepOpen) {
        // Closed as soon as the answer is written: the client waits for nothing more.
        socket->disconnectFromHost();
    }
}
