#include "sound4/SessionFailures.h"

#include <algorithm>

SessionFailures::Failure SessionFailures::fail(qint64 now, bool login) {
    Failure failure;
    if (login) {
        // 30 s, 60 s, 120 s, then the longest delay.
        const int shift = std::min(m_loginFailures, 3);
        failure.retryInMs = shift < 3 ? CadenceMs << shift : MaxDelayMs;
        ++m_loginFailures;
    }
    ++m_failures;
    if (m_failures == 1) {
        m_lastLineAt = now;
        m_sinceLine = 0;
        failure.report = Report::Incident;
        return failure;
    }
    ++m_sinceLine;
    if (now - m_lastLineAt >= SummaryEveryMs) {
        failure.report = Report::Summary;
        failure.counted = m_sinceLine;
        m_lastLineAt = now;
        m_sinceLine = 0;
    } else {
        failure.report = Report::Counted;
    }
    return failure;
}

int SessionFailures::loginAccepted() {
    const int failures = m_failures;
    m_failures = 0;
    m_loginFailures = 0;
    m_sinceLine = 0;
    return failures;
}
