/*
 * Builds the French HTML status page from one RelaySnapshot. render writes a header with the
 * version, uptime and time of the snapshot, then one card per unit, then a table each for the
 * listeners and emitters in use, and finally the last incidents. Helpers turn a unit's state into
 * a label and a colour class, times into dates or ages, and on-air read-backs into table rows. All
 * snapshot text passes through esc before it enters the markup, and the page is returned as UTF-8
 * bytes that reload every RefreshSeconds.
 */
#include "supervision/StatusPage.h"

#include "supervision/RelaySnapshot.h"

#include <QDateTime>

namespace {

// Qt escapes <, >, & and double quotes, so addresses, captions, incidents and unit answers show as
// written instead of being read as markup.
QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// In the snapshot, 0 stands for never, so it prints jamais rather than the epoch's first day.
// Other values are shown in local time as day/month/year.
QString when(qint64 ms) {
    return ms == 0
               ? QStringLiteral("jamais")
               : QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The tests run from a logged-in unit, to one up without a login, to one open but not logged in,
// to a closed one. A closed unit that is still wanted awaits reconnection. Otherwise the text
// names Connected_ with the zero-based index, so unit 1 gives Connected_0=0.
QString unitState(const RelaySnapshot::Unit& unit) {
    if (!unit.configured) {
        return QStringLiteral("non configurée");
    }
    if (unit.loggedIn) {
        return QStringLiteral("connectée");
    }
    if (unit.up) {
        return QStringLiteral("connectée (sans identification)");
    }
    if (unit.connected) {
        return QStringLiteral("connectée, non identifiée");
    }
    return unit.wanted ? QStringLiteral("déconnectée (reconnexion en attente)")
                       : QStringLiteral("déconnectée (Connected_") +
                             QString::number(unit.number - 1) + QStringLiteral("=0)");
}

// Both label and value are escaped here, so callers pass raw text.
QString row(const QString& label, const QString& value) {
    return QStringLiteral("<tr><th>") + esc(label) + QStringLiteral("</th><td>") + esc(value) +
           QStringLiteral("</td></tr>");
}

QString cell(const QString& text) {
    return QStringLiteral("<td>") + esc(text) + QStringLiteral("</td>");
}

// "vérifié il y a 12 s", "différent : OTHER": what the read-back found of one value.
QString onAirText(const RelaySnapshot::Unit::OnAir& value, qint64 nowMs) {
    // A Confirmed value shows its age against the snapshot's now; a value read 12,400 ms earlier
    // gives vérifié il y a 12 s. Different shows both what was read and what was asked. Unread
    // breaks out to the closing return.
    switch (value.status) {
    case OnAirCheck::Status::Confirmed:
        return value.value + QStringLiteral(" — vérifié il y a ") +
               StatusPage::age(nowMs - value.readMs);
    case OnAirCheck::Status::Different:
        return QStringLiteral("différent : ") + value.value + QStringLiteral(" (demandé : ") +
               value.expected + QLatin1Char(')');
    case OnAirCheck::Status::Unreadable:
        return value.expected + QStringLiteral(" — illisible sur l'unité, non vérifié");
    case OnAirCheck::Status::Unread:
        break;
    }
    return value.expected + QStringLiteral(" — pas encore vérifié");
}

// The programme-service name and radio text on air, then any other value read
// otherwise.
QString onAirRows(const RelaySnapshot::Unit& unit, qint64 nowMs) {
    // The first pass keeps the PS and RT rows, whatever their status, in the order onAir holds
    // them. The second pass adds other keys only when they read Different, so matching or unread
    // values stay off the page.
    QString rows;
    for (const RelaySnapshot::Unit::OnAir& value : unit.onAir) {
        if (value.key == QLatin1String("rds.ps")) {
            rows += row(QStringLiteral("PS à l'antenne"), onAirText(value, nowMs));
        } else if (value.key == QLatin1String("rds.rt")) {
            rows += row(QStringLiteral("RT à l'antenne"), onAirText(value, nowMs));
        }
    }
    for (const RelaySnapshot::Unit::OnAir& value : unit.onAir) {
        if (value.status == OnAirCheck::Status::Different && value.key != QLatin1String("rds.ps") &&
            value.key != QLatin1String("rds.rt")) {
            rows += row(value.key, onAirText(value, nowMs));
        }
    }
    return rows;
}

// The stylesheet is inline, so the page needs nothing fetched elsewhere. ok and ko give light
// green and light red backgrounds, and off greys the text.
const char* Style = "body{font-family:sans-serif;margin:0.5em;font-size:16px}"
                    "h1{font-size:1.3em}h2{font-size:1.1em;margin-top:1.2em}"
                    "h3{font-size:1em;margin:0 0 0.3em}"
                    ".card{border:1px solid #bbb;border-radius:4px;padding:0.4em;margin:0.4em 0}"
                    ".card th{width:9em;font-weight:normal;color:#444}"
                    "table{border-collapse:collapse;width:100%}"
                    "td,th{border:1px solid #bbb;padding:0.3em;text-align:left;vertical-align:top;"
                    "overflow-wrap:break-word}"
                    ".ok{background:#dfd}.ko{background:#fdd}.off{color:#777}"
                    "ul{padding-left:1.2em}";

} // namespace

// Example: 273,906,000 ms is 273,906 s, giving 3 days and a remainder of 14,706 s, written 3 j
// 04:05:06. Below one day the day part is left out, and a negative input is clamped to 00:00:00.
QString StatusPage::duration(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    const qint64 days = seconds / 86400;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                             .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QString::number(days) + QStringLiteral(" j ") + time : time;
}

// Integer division truncates. 119 s gives 119 s, 120 s gives 2 min, 7199 s gives 119 min and 7200
// s gives 2 h; a negative input reads 0 s.
QString StatusPage::age(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    if (seconds < 120) {
        return QString::number(seconds) + QStringLiteral(" s");
    }
    if (seconds < 7200) {
        return QString::number(seconds / 60) + QStringLiteral(" min");
    }
    return QString::number(seconds / 3600) + QStringLiteral(" h");
}

QByteArray StatusPage::render(const RelaySnapshot& s, const QString& caption) {
    QString html;
    html.reserve(16000);
    // The refresh delay is filled in by arg before the caption and stylesheet are appended. A % in
    // either, such as the stylesheet's width:100%, is therefore never taken for a placeholder.
    html +=
        QStringLiteral("<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<meta http-equiv=\"refresh\" content=\"%1\"><title>")
            .arg(RefreshSeconds);
    html += esc(caption) + QStringLiteral("</title><style>") + QLatin1String(Style) +
            QStringLiteral("</style></head><body><h1>") + esc(caption) + QStringLiteral("</h1>");
    html += QStringLiteral("<p>Version ") + esc(s.version) +
            QStringLiteral(" &mdash; en service depuis ") + esc(duration(s.nowMs - s.startMs)) +
            QStringLiteral(" &mdash; ") + esc(when(s.nowMs)) + QStringLiteral("</p>");
    if (s.alertActive) {
        html += QStringLiteral("<p class=\"ko\">Des incidents sont signalés.</p>");
    }

    // One card per unit: narrow screens read it without scrolling sideways.
    html += QStringLiteral("<h2>Sound4</h2>");
    for (const RelaySnapshot::Unit& unit : s.units) {
        // The card is off for a unit with no address or one nobody wants open, ok when it can
        // carry commands, and ko when it should be open and is not. An operator's logout therefore
        // shows grey, not red.
        const char* cardClass =
            !unit.configured ? "off" : (unit.up ? "ok" : (unit.wanted ? "ko" : "off"));
        html += QStringLiteral("<div class=\"card ") + QLatin1String(cardClass) +
                QStringLiteral("\"><h3>") +
                esc(QStringLiteral("Sound4 N° ") + QString::number(unit.number)) +
                QStringLiteral(" : ") + esc(unitState(unit)) + QStringLiteral("</h3>");
        // An unconfigured unit gets only its heading. The failure and refusal rows appear only
        // once their counts are above 0.
        if (unit.configured) {
            html += QStringLiteral("<table>") +
                    row(QStringLiteral("Adresse"), unit.address + QLatin1Char(':') + unit.port) +
                    row(QStringLiteral("En attente"), QString::number(unit.held)) +
                    row(QStringLiteral("Dernière réponse"), when(unit.lastAnswerMs)) +
                    row(QStringLiteral("Dernier PS"), unit.programmeService) +
                    row(QStringLiteral("Dernier RT"), unit.radioText) + onAirRows(unit, s.nowMs) +
                    (unit.loginsFailed == 0 ? QString()
                                            : row(QStringLiteral("Connexions échouées"),
                                                  QString::number(unit.loginsFailed))) +
                    (unit.commandsRefused == 0
                         ? QString()
                         : row(QStringLiteral("Commandes refusées"),
                               QString::number(unit.commandsRefused) +
                                   QStringLiteral(", la dernière : ") + unit.lastRefusal)) +
                    QStringLiteral("</table>");
        }
        html += QStringLiteral("</div>");
    }

    html +=
        QStringLiteral("<h2>Réception UDP</h2><table><tr><th>N°</th><th>Adresse</th><th>État</th>"
                       "<th>Reçus</th><th>Refusés</th></tr>");
    for (const RelaySnapshot::Listener& l : s.listeners) {
        // A listener is listed when it is ticked or has ever taken a datagram, so an unticked one
        // with history still shows, greyed.
        if (!l.ticked && l.datagrams == 0) {
            continue;
        }
        const char* rowClass = !l.ticked ? "off" : (l.open ? "ok" : "ko");
        html += QStringLiteral("<tr class=\"") + QLatin1String(rowClass) + QStringLiteral("\">") +
                cell(QString::number(l.index)) + cell(l.address + QLatin1Char(':') + l.port) +
                cell(!l.ticked ? QStringLiteral("inactive")
                               : (l.open ? QStringLiteral("ouverte") : QStringLiteral("fermée"))) +
                cell(QString::number(l.datagrams)) + cell(QString::number(l.refused)) +
                QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h2>Émission UDP</h2><table><tr><th>N°</th><th>Cible</th><th>État</th>"
                           "<th>Envoyés</th><th>Erreurs</th></tr>");
    for (const RelaySnapshot::Emitter& e : s.emitters) {
        // Emitters follow the same rule: an unticked one stays listed while its sent or error
        // count is not 0.
        if (!e.ticked && e.sent == 0 && e.errors == 0) {
            continue;
        }
        html += QStringLiteral("<tr class=\"") + QLatin1String(e.ticked ? "ok" : "off") +
                QStringLiteral("\">") + cell(QString::number(e.index)) +
                cell(e.address + QLatin1Char(':') + e.port) +
                cell(e.ticked ? QStringLiteral("active") : QStringLiteral("inactive")) +
                cell(QString::number(e.sent)) + cell(QString::number(e.errors)) +
                QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h2>Derniers incidents</h2>");
    // lastIncidents is already in display order and holds at most RelaySources::LastIncidents
    // entries; each entry is escaped.
    if (s.lastIncidents.isEmpty()) {
        html += QStringLiteral("<p>Aucun incident.</p>");
    } else {
        html += QStringLiteral("<ul>");
        for (const QString& incident : s.lastIncidents) {
            html += QStringLiteral("<li>") + esc(incident) + QStringLiteral("</li>");
        }
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("</body></html>\n");
    // The page is built as a QString and encoded once, matching the charset=utf-8 in ContentType.
    return html.toUtf8();
}
