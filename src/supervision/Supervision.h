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
    // Closes the endpoint, if open (its settings changed: it is opened again).
    void stop();
    quint16 port() const;

    // The answer to a GET of this path.
    HttpReply page(const QString& path) const;

private:
    RelaySources m_sources;
    TraceSink& m_trace;
    std::function<QString()> m_caption;
    std::unique_ptr<SupervisionServer> m_server;
};
