/*
 * Runs the --status command. It prepares the program offline for the command line, reads
 * [Supervision] from the settings file, sends one GET to the endpoint's /health path and turns the
 * JSON answer into printed lines and an exit code. A settings problem, supervision being off, or
 * any answer other than HTTP 200 or 503 gives Unknown. Otherwise a status of "ok" gives Healthy
 * and anything else gives Degraded.
 */
#include "shell/StatusCommand.h"

#include "shell/OfflineSetup.h"
#include "shell/Program.h"
#include "supervision/SupervisionSettings.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QTimer>

int StatusCommand::run(const QString& commandLine) {
    OfflineSetup(m_program).prepare(commandLine);
    const QString file = m_program.settings.settingsFile();
    const SupervisionSettings settings = SupervisionSettings::read(m_program.ini.snapshot(file));
    if (!settings.problem.isEmpty()) {
        m_out << "KZ3_Trelvo: " << settings.problem << " in " << file << Qt::endl;
        return Unknown;
    }
    if (!settings.enabled()) {
        m_out << "KZ3_Trelvo: the supervision is off (no [Supervision] Port in " << file << ")"
              << Qt::endl;
        return Unknown;
    }
    const QString url = settings.url() + QStringLiteral("/health");
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    // A transfer that moves no data for TimeoutMs is aborted, so the wait below always ends with
    // finished.
    request.setTransferTimeout(TimeoutMs);
    // The bearer header is sent only when a token is set.
    if (!settings.token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + settings.token.toUtf8());
    }
    QNetworkReply* reply = network.get(request);
    // A local event loop blocks until the reply finishes.
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    // Deletion is deferred to a later event loop, so the reply can still be read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject health = QJsonDocument::fromJson(reply->readAll()).object();
    // A 503 still carries a health body to print. Status 0 means no HTTP answer at all, such as a
    // refused connection or a timeout, and its error text is shown instead.
    if (status != 200 && status != 503) {
        m_out << "KZ3_Trelvo: no health from " << url << ": "
              << (status == 0 ? reply->errorString()
                              : QStringLiteral("HTTP ") + QString::number(status))
              << " (is the program running on " << m_program.paths.root() << "?)" << Qt::endl;
        return Unknown;
    }
    // Any status other than "ok", or a body that is not a JSON object, counts as degraded.
    const bool ok = health.value(QStringLiteral("status")).toString() == QLatin1String("ok");
    m_out << "Trelvo at " << settings.url() << ": " << (ok ? "ok" : "degraded") << Qt::endl;
    // A check with missing fields prints empty text, and a missing "ok" prints "NOT OK".
    for (const QJsonValue& value : health.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject check = value.toObject();
        m_out << "  " << check.value(QStringLiteral("name")).toString() << ": "
              << (check.value(QStringLiteral("ok")).toBool() ? "ok" : "NOT OK") << ": "
              << check.value(QStringLiteral("detail")).toString() << Qt::endl;
    }
    return ok ? Healthy : Degraded;
}
