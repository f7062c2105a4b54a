#include "sound4/QuickReconnection.h"

void QuickReconnection::lost(qint64 now) {
    *this = QuickReconnection{};
    m_lostAt = now;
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
    *this = QuickReconnection{};
    return told;
}
