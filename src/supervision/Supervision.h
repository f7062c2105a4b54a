#pragma once

#include "supervision/RelaySnapshot.h"
#include "supervision/SupervisionServer.h"
#include "supervision/SupervisionSettings.h"

#include <QString>

#include <functional>
#include <memory>

class TraceSink;

// The view that monitoring systems have of the relay: "/metrics" for Prometheus,
// "/health" for checks and load balancers, "/" for people. Off unless the settings
// give it a port; a failure to open it is an incident, never a stop.
class Supervision {
public:
    Supervision(RelaySources sources, TraceSink& trace, std::function<QString()> caption);
    ~Supervision();

    // Opens the endpoint when the settings ask for it; false when they ask for it and
    // it cannot open (the incident is logged).
    bool start(const SupervisionSettings& settings);
    bool listening() const { return m_server != nullptr; }
    // Closes the endpoint, if open.
    void stop();
    // The endpoint's settings changed (from `before`, which it runs on): the new one
    // is opened before the old one closes, so monitors see no gap; where both would
    // hold the same port (the same address, or one of them every address), the old
    // one closes first. When the new one cannot be opened, the old one goes on as
    // it was (opened again if it had to close first): false, one incident.
    bool reopen(const SupervisionSettings& now, const SupervisionSettings& before);
    quint16 port() const;

    // The answer to a GET of this path.
    HttpReply page(const QString& path) const;

private:
    // A server listening as the settings say; none with the reason.
    std::unique_ptr<SupervisionServer> open(const SupervisionSettings& settings, QString& reason);
    void opened(const SupervisionSettings& settings);

    RelaySources m_sources;
    TraceSink& m_trace;
    std::function<QString()> m_caption;
    std::unique_ptr<SupervisionServer> m_server;
};
