#include "sound4/LoginBudget.h"

#include <algorithm>
#include <utility>

qint64 LoginBudget::dueAt() const {
    if (!m_written) {
        return 0;
    }
    // 30 s after a login that held or after the first that did not, then 60 s,
    // 120 s, 240 s, then every 300 s.
    const int failed = m_failedInRow + (m_holds ? 0 : 1);
    const int shift = std::min(std::max(failed - 1, 0), 4);
    return m_lastAt + std::min(SpacingMs << shift, MaxSpacingMs);
}

void LoginBudget::written(qint64 now) {
    if (m_written && !m_holds) {
        ++m_failedInRow;
    }
    m_written = true;
    m_holds = false;
    m_lastAt = now;
}

int LoginBudget::held() {
    m_holds = true;
    return std::exchange(m_failedInRow, 0);
}
