#pragma once

#include <QString>
#include <QtGlobal>

// The connection attempts that follow the loss of a session that was on air. A unit
// that reboots refuses connections (or answers none) for a minute or so and is
// then back: tried only at the 30 s reconnection, it would stay off the air for up
// to a minute after it came back. So, for ForMs after the loss, a connection is
// attempted every EveryMs, each with a time-out of its own; a refused connection
// costs the unit nothing. The attempts end when the unit is back, when a
// connection opens (a refused or unanswered login then backs off as usual, and a
// session reset before its login's reply waits for the 30 s reconnection), or after
// ForMs, when the 30 s reconnection takes over. Attempts that fail are
// counted and told in one line when the attempts end, not one line each.
class QuickReconnection {
public:
    static constexpr qint64 EveryMs = 2000;
    static constexpr qint64 ForMs = 3 * 60 * 1000;
    // Each attempt's connection time-out: a unit that does not answer at all is
    // given up before the next attempt.
    static constexpr qint32 AttemptTimeoutMs = 1500;

    // A session on air lasts at least this long for its loss to start attempts
    // again within ForMs of the last loss that started them.
    static constexpr qint64 SteadySessionMs = 10000;

    // A session that was on air for "sessionMs" was lost at "now" (uptime ms):
    // attempts start, unless the session was short and the last loss that started
    // attempts is less than ForMs old (a unit that drops each session soon after
    // its login is tried at the usual cadence, not every EveryMs). Whether they
    // started.
    bool lost(qint64 now, qint64 sessionMs);
    bool active() const { return m_lostAt >= 0; }
    // An attempt is about to be made: false when the attempts are over (ForMs
    // passed), true otherwise, counted.
    bool attempt(qint64 now);
    // Whether the running attempt is one after the first: its lines are counted.
    bool quiet() const { return m_attempting && m_attempts > 1; }
    // The running attempt is over: "connected" when it opened a connection.
    void attemptEnded(bool connected);
    // A failure of the running attempt, as the connection reported it.
    void failed(const QString& how);
    // The attempts end: the line that tells the failures counted (empty when there
    // is nothing to tell beyond what was logged).
    QString end(qint64 now, const QString& unitTag);

private:
    qint64 m_lostAt = -1;     // the loss the running attempts follow; -1: none
    qint64 m_lastLossAt = -1; // the last loss that started attempts
    int m_attempts = 0;
    int m_failures = 0;
    bool m_attempting = false;
    QString m_lastFailure;
};
