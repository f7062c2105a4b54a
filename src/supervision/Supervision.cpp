#include "supervision/Supervision.h"

#include "base/TraceSink.h"
#include "supervision/HealthReport.h"
#include "supervision/MetricsExposition.h"
#include "supervision/StatusPage.h"

Supervision::Supervision(RelaySources sources, TraceSink& trace, std::function<QString()> caption)
    : m_sources(std::move(sources)), m_trace(trace), m_caption(std::move(caption)) {}

Supervision::~Supervision() = default;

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
    auto server = std::make_unique<SupervisionServer>(
        settings.token, [this](const QString& path) { return page(path); });
    QString reason;
    if (!server->listenOn(QHostAddress(settings.address), settings.port, reason)) {
        m_trace.line(QStringLiteral("Err: Supervision: cannot listen on ") + settings.address +
                         QLatin1Char(':') + QString::number(settings.port) + QStringLiteral(": ") +
                         reason,
                     true);
        return false;
    }
    m_server = std::move(server);
    m_trace.line(QStringLiteral("Supervision: listening on ") + settings.url() +
                 (settings.token.isEmpty() ? QString() : QStringLiteral(" (token required)")));
    return true;
}

void Supervision::stop() {
    if (m_server) {
        m_server.reset();
        m_trace.line(QStringLiteral("Supervision: closed"));
    }
}

quint16 Supervision::port() const {
    return m_server ? m_server->port() : 0;
}

HttpReply Supervision::page(const QString& path) const {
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
