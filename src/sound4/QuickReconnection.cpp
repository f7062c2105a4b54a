#include "sound4/QuickReconnection.h"

bool QuickReconnection::lost(qint64 now, qint64 sessionMs) {
    if (active() ||
        (sessionMs < SteadySessionMs && m_lastLossAt >= 0 && now - m_lastLossAt < ForMs)) {
        return false;
    }
    *this = QuickReconnection{};
    m_lostAt = now;
    m_lastLossAt = now;
    return true;
}

bool QuickReconnection::attempt(qint64 now) {
    if (!active() || now - m_lostAt > ForMs) {
        return false;
    }
    ++m_attempts;
    m_attempting = true;
    return true;
}

void QuickReconnection::attemptEnded(bool connected) {
    if (m_attempting && !connected) {
        ++m_failures;
    }
    m_attempting = false;
}

void QuickReconnection::failed(const QString& how) {
    if (m_attempting) {
        m_lastFailure = how;
    }
}

QString QuickReconnection::end(qint64 now, const QString& unitTag) {
    QString told;
    // The first attempt's failure was logged as it happened.
    if (active() && m_failures > 1) {
        told = QStringLiteral("TELNET: ") + unitTag + QStringLiteral(": ") +
               QString::number(m_failures) + QStringLiteral(" connection attempts failed in ") +
               QString::number((now - m_lostAt) / 1000) + QStringLiteral(" s, the last: ") +
               m_lastFailure;
    }
    const qint64 lastLoss = m_lastLossAt;
    *this = QuickReconnection{};
    m_lastLossAt = lastLoss;
    return told;
}
