#pragma once

#include <QtGlobal>

// The failures of one unit's sessions during one outage (from the first failure to
// the next accepted login): when the next login may be tried, and what is worth a
// trace line. A unit that refuses the login for days must neither be hammered nor
// fill the log: the first failure is an incident, the ones that follow are counted
// and summed up at most once an hour, and once more when the outage ends.
//
// The next attempt comes at the reconnection cadence (30 s), then backs off while
// logins keep failing: 30 s, 60 s, 120 s, then every 300 s. A session that hung
// while logged in is tried again at the cadence.
class SessionFailures {
public:
    static constexpr qint64 CadenceMs = 30000;
    static constexpr qint64 MaxDelayMs = 300000;
    static constexpr qint64 SummaryEveryMs = 3600000;

    enum class Report {
        Incident, // the first failure of the outage
        Summary,  // an hour since the last line: the failures counted meanwhile
        Counted,  // counted only
    };
    struct Failure {
        Report report = Report::Incident;
        qint64 retryInMs = CadenceMs;
        int counted = 0; // failures since the last line (for a summary)
    };

    // A login refused or left unanswered (backs off); a session that hung, or a
    // connection that could not be opened (at the cadence).
    Failure loginFailed(qint64 now) { return fail(now, true); }
    Failure sessionFailed(qint64 now) { return fail(now, false); }

    // A login was accepted: the outage is over. The failures it had (0: there was
    // no outage, nothing to say).
    int loginAccepted();

    // The operator asked for a login, or changed the unit's settings: the next
    // failure starts the back-off again from the cadence.
    void restartBackOff() { m_loginFailures = 0; }

    bool inOutage() const { return m_failures > 0; }
    int failures() const { return m_failures; }

private:
    Failure fail(qint64 now, bool login);

    int m_failures = 0;      // in this outage
    int m_loginFailures = 0; // in a row, for the back-off
    int m_sinceLine = 0;     // failures not yet told
    qint64 m_lastLineAt = 0;
};
