/*
 * Runs the supervision HTTP server and answers its three pages. start, reopen and stop manage the
 * single SupervisionServer held in m_server and write each failure to the trace. The server calls
 * back into page for every request. page takes a fresh snapshot from m_sources each time, so each
 * answer shows the relay as it is at that request.
 */
#include "supervision/Supervision.h"

#include "base/TraceSink.h"
#include "supervision/HealthReport.h"
#include "supervision/MetricsExposition.h"
#include "supervision/StatusPage.h"

Supervision::Supervision(RelaySources sources, TraceSink& trace, std::function<QString()> caption)
    : m_sources(std::move(sources)), m_trace(trace), m_caption(std::move(caption)) {}

Supervision::~Supervision() = default;

// A settings problem or a failed listen returns false after a trace line. Disabled settings return
// true with no server opened.
bool Supervision::start(const SupervisionSettings& settings) {
    if (!settings.problem.isEmpty()) {
        m_trace.line(QStringLiteral("Err: Supervision: ") + settings.problem +
                         QStringLiteral(": the supervision is off"),
                     true);
        return false;
    }
    if (!settings.enabled()) {
        return true;
    }
    QString reason;
    std::unique_ptr<SupervisionServer> server = open(settings, reason);
    if (!server) {
        m_trace.line(QStringLiteral("Err: Supervision: cannot listen on ") + settings.address +
                         QLatin1Char(':') + QString::number(settings.port) + QStringLiteral(": ") +
                         reason,
                     true);
        return false;
    }
    m_server = std::move(server);
    opened(settings);
    return true;
}

std::unique_ptr<SupervisionServer> Supervision::open(const SupervisionSettings& settings,
                                                     QString& reason) {
    // The handler captures this, so the server must not outlive this Supervision; keeping it in
    // m_server holds that order.
    auto server = std::make_unique<SupervisionServer>(
        settings.token, [this](const QString& path) { return page(path); });
    if (!server->listenOn(QHostAddress(settings.address), settings.port, reason)) {
        return nullptr;
    }
    return server;
}

void Supervision::opened(const SupervisionSettings& settings) {
    m_trace.line(QStringLiteral("Supervision: listening on ") + settings.listening() +
                 (settings.token.isEmpty() ? QString() : QStringLiteral(" (token required)")));
}

bool Supervision::reopen(const SupervisionSettings& now, const SupervisionSettings& before) {
    if (!m_server || !now.enabled()) {
        stop();
        return start(now);
    }
    const QHostAddress from(before.address);
    const QHostAddress to(now.address);
    const auto everyAddress = [](const QHostAddress& a) {
        return a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6 || a == QHostAddress::Any;
    };
    // Two servers cannot hold one port where their addresses meet.
    const bool samePort =
        now.port == before.port && (from.isEqual(to, QHostAddress::TolerantConversion) ||
                                    everyAddress(from) || everyAddress(to));
    QString reason;
    std::unique_ptr<SupervisionServer> server;
    if (!samePort) {
        server = open(now, reason); // beside the old one, which closes once it listens
    } else {
        m_server.reset();
        server = open(now, reason);
        if (!server) {
            QString again;
            m_server = open(before, again); // back on the old settings
        }
    }
    if (!server) {
        m_trace.line(QStringLiteral("Err: Supervision: cannot listen on ") + now.address +
                         QLatin1Char(':') + QString::number(now.port) + QStringLiteral(": ") +
                         reason +
                         (m_server ? QStringLiteral(": it goes on at ") + before.listening()
                                   : QStringLiteral(": the supervision is off")),
                     true);
        return false;
    }
    // The move destroys the old server only now that the new one listens.
    m_server = std::move(server);
    opened(now);
    return true;
}

void Supervision::stop() {
    if (m_server) {
        m_server.reset();
        m_trace.line(QStringLiteral("Supervision: closed"));
    }
}

// Returns 0 while nothing listens.
quint16 Supervision::port() const {
    return m_server ? m_server->port() : 0;
}

HttpReply Supervision::page(const QString& path) const {
    // Paths must match exactly, so /metrics/ gets the 404 answer. /health answers 503 when the
    // report is not ok, so a checker can judge by the status code alone.
    if (path == QLatin1String("/metrics")) {
        return {200, MetricsExposition::ContentType, MetricsExposition::render(m_sources.take())};
    }
    if (path == QLatin1String("/health")) {
        const HealthReport report = HealthReport::of(m_sources.take());
        return {report.ok() ? 200 : 503, "application/json", report.json()};
    }
    if (path == QLatin1String("/")) {
        return {200, StatusPage::ContentType, StatusPage::render(m_sources.take(), m_caption())};
    }
    return {404, "text/plain; charset=utf-8", "Not Found\n"};
}
