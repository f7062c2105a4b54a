#pragma once

#include <QtGlobal>

// How often one unit may be sent a login: the one rule every login written goes
// through, whatever asked for it (a new session, a refusal, a lapse, a reset, a
// reload, a quick reconnection, a raw logout the unit took).
//
// The first login goes at once; each one after it at least SpacingMs after the one
// before. A login "holds" once the unit takes a command after it (any reply to a
// command, a query or a listing that is neither a refusal of the login nor a lapse);
// while logins do not hold, the spacing doubles after each, up to MaxSpacingMs. So a
// unit that takes every login and then answers "Login required" is sent one login
// per 30 s at first and one per 5 minutes after a few, never one per reply. The
// operator's click may log in at once (it still counts).
class LoginBudget {
public:
    static constexpr qint64 SpacingMs = 30000;
    static constexpr qint64 MaxSpacingMs = 300000;

    // When the next login may be written (uptime ms); 0 before the first.
    qint64 dueAt() const;
    bool due(qint64 now) const { return now >= dueAt(); }
    // A login was written at "now".
    void written(qint64 now);
    // The unit took a command: the last login holds. The logins that did not hold
    // before it, in a row (0: nothing to say).
    int held();
    // Whether the last login written holds (true before the first).
    bool holds() const { return m_holds; }
    // Logins written in a row that did not hold, the last one not counted.
    int failedInRow() const { return m_failedInRow; }

private:
    qint64 m_lastAt = 0;
    bool m_written = false;
    bool m_holds = true;
    int m_failedInRow = 0;
};
