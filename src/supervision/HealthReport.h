#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct RelaySnapshot;

// Whether the relay does its work: every unit whose session should be open is up
// (logged in, or open when it takes no login), every ticked listener is open, and
// no value read back from a unit differs from what was set on it.
// What is wrong is named.
struct HealthReport {
    struct Check {
        QString name;
        bool ok = true;
        QString detail;
    };
    QList<Check> checks;

    bool ok() const;
    // {"status":"ok"|"degraded","checks":[{"name":...,"ok":...,"detail":...}]}
    QByteArray json() const;

    static HealthReport of(const RelaySnapshot& snapshot);
};
