/*
 * Builds a health report from a relay snapshot and renders it as JSON. `of` walks the snapshot's
 * configured units and ticked listeners. It appends one check for each such unit, one failing
 * check for each on-air value that differs from its setting, and one check for each such listener.
 * `ok` holds only when every check passes, and `json` uses it to choose the status field.
 */
#include "supervision/HealthReport.h"

#include "supervision/RelaySnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A report with no checks, as from a snapshot with nothing configured or ticked, counts as ok.
bool HealthReport::ok() const {
    for (const Check& check : checks) {
        if (!check.ok) {
            return false;
        }
    }
    return true;
}

QByteArray HealthReport::json() const {
    QJsonArray list;
    for (const Check& check : checks) {
        list.append(QJsonObject{{QStringLiteral("name"), check.name},
                                {QStringLiteral("ok"), check.ok},
                                {QStringLiteral("detail"), check.detail}});
    }
    const QJsonObject root{
        {QStringLiteral("status"), ok() ? QStringLiteral("ok") : QStringLiteral("degraded")},
        {QStringLiteral("checks"), list}};
    // One compact line ended by a newline, e.g. {"status":"ok","checks":[]} followed by '\n' for
    // an empty report.
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

HealthReport HealthReport::of(const RelaySnapshot& s) {
    HealthReport report;
    for (const RelaySnapshot::Unit& unit : s.units) {
        if (!unit.configured) {
            continue;
        }
        QString detail = unit.address + QLatin1Char(':') + unit.port + QStringLiteral(": ");
        // The setting key is numbered from zero, so unit 1 is told as Connected_0=0.
        if (!unit.wanted) {
            // Neither logged in at start nor brought back: an operator's choice, told
            // (its Login button, or Connected_i=1 for the next start) without failing.
            report.checks.append({QStringLiteral("unit ") + QString::number(unit.number), true,
                                  detail + QStringLiteral("not connected (Connected_") +
                                      QString::number(unit.number - 1) + QStringLiteral("=0)")});
            continue;
        }
        // The check passes on unit.up alone; loggedIn only picks the wording, and held messages
        // are told only for a unit that is not up.
        if (unit.loggedIn) {
            detail += QStringLiteral("logged in");
        } else if (unit.up) {
            detail += QStringLiteral("connected (no login: its user is blank)");
        } else {
            detail += unit.connected ? QStringLiteral("connected, not logged in")
                                     : QStringLiteral("not connected");
            if (unit.held > 0) {
                detail += QStringLiteral(", ") + QString::number(unit.held) +
                          QStringLiteral(" messages held");
            }
        }
        report.checks.append(
            {QStringLiteral("unit ") + QString::number(unit.number), unit.up, detail});
        // A value that matches its setting adds no check; only a Different one does, and that
        // check fails.
        for (const RelaySnapshot::Unit::OnAir& value : unit.onAir) {
            if (value.status == OnAirCheck::Status::Different) {
                report.checks.append({QStringLiteral("unit ") + QString::number(unit.number) +
                                          QStringLiteral(" ") + value.key,
                                      false,
                                      value.key + QStringLiteral(" on air is '") + value.value +
                                          QStringLiteral("', set '") + value.expected +
                                          QLatin1Char('\'')});
            }
        }
    }
    // A ticked listener's check passes exactly when it is open.
    for (const RelaySnapshot::Listener& listener : s.listeners) {
        if (!listener.ticked) {
            continue;
        }
        const QString where = listener.address + QLatin1Char(':') + listener.port;
        report.checks.append(
            {QStringLiteral("listener ") + QString::number(listener.index), listener.open,
             where + (listener.open ? QStringLiteral(": open") : QStringLiteral(": closed"))});
    }
    return report;
}
