#pragma once

#include "base/AppError.h"
#include "sound4/AwaitedAnswers.h"
#include "sound4/QuickReconnection.h"
#include "sound4/SessionFailures.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

class Clock;
class ErrorReporter;
class EventPump;
class FrmSetup;
class Sound4Link;
class TraceSink;
class UptimeCounter;
struct ProgramState;

// The telnet session of each Sound4 unit: connect, log in and out, follow the
// connection's reports, re-connect a dropped unit, and the one write on a unit's
// connection. The waits let events run and never spin.
//
// A unit that stops answering, or will not take the login, is handled here too:
// - a session on which the unit has written nothing at all for AnswerTimeoutMs
//   after a request is hung: it is reset, and tried again at the cadence;
// - a login refused, or left unanswered that long, closes the session and the next
//   attempt backs off (SessionFailures); a login acknowledged late still logs the
//   unit in;
// - a command answered "Login required" (a lapsed login) logs in again on the same
//   session at once.
// Each outage is one incident line; repeated failures are counted. A session that was
// on air and is lost is tried again every few seconds for a while (QuickReconnection),
// so that a unit that rebooted is back on air soon after it takes connections.
class Sound4Sessions final : public QObject {
    Q_OBJECT

public:
    // A wait for a connection or a login acknowledgement.
    static constexpr qint64 WaitMs = 500;
    static constexpr qint64 ReconnectDelayMs = 30000;
    // A unit that has written nothing at all this long after a request is hung.
    static constexpr qint64 AnswerTimeoutMs = 10000;
    // An edit of a unit's settings is taken this long after the last keystroke.
    static constexpr int SettingsSettleMs = 1000;

    Sound4Sessions(ProgramState& state, FrmSetup& setup, Sound4Link& link, TraceSink& trace,
                   ErrorReporter& errors, UptimeCounter& uptime, EventPump& events,
                   const Clock& clock);

    // Writes the text unchanged on the unit's connection. 10057 or 10053 when the
    // connection is not open, 9 for a unit outside 0 to 3. A written line awaits the
    // answer of its kind; "ticket" (when given) receives the name of that answer.
    AppError Sound4Send(int unit, const QByteArray& text,
                        Sound4Request request = Sound4Request::Console, quint64* ticket = nullptr);

    // Logs the unit in (connecting first) when its button reads "Login", else out.
    void CommandSound4Login_Click(qint16 unit);
    // The operator's click on the button: the same, and a unit whose logins kept
    // failing is tried at once and backs off from the start again.
    void operatorClick(qint16 unit);
    // Logs the unit in on a new session: out first when it shows logged in, or the
    // open session closed. "Try to Logout/Login Sound4 #n" lines.
    void logInAgain(int unit);
    // The same from the event loop, outside the caller's pass: the caller goes on
    // at once (other units' messages are not held up by this unit's waits).
    void logInAgainSoon(int unit);
    // Opens (True) or closes the unit's connection and waits for the outcome.
    void CommandSound4Connecter_Click(qint16 unit, bool connect);

    // The connection's reports.
    void TelnetSound4_State(qint16 unit);
    void TelnetSound4_Error(qint16 unit, qint32 code, const QString& description);
    // Every 30 s: re-connects the units whose connection dropped 30 s ago or more.
    void Timer30s_Timer();

    // Whether a login of the unit is under way (connecting, or waiting for its
    // acknowledgement): nothing else may be written on its session meanwhile.
    bool loggingIn(int unit) const { return unit >= 0 && unit < 4 && m_loggingIn[size_t(unit)]; }
    // Whether the unit's session may carry commands: open, and logged in (or the unit
    // takes no login: its user is blank), with no login under way.
    bool authorised(int unit) const;
    // Whether an automatic attempt to bring the unit back may be made now: not while
    // a failed login's back-off lasts.
    bool retryDue(int unit);
    const SessionFailures& failures(int unit) const { return m_failures[size_t(unit)]; }
    // Whether the program is bringing the unit back: a session of it that was on air
    // (logged in, or connected with a blank user) was lost otherwise than by a
    // logout, and it is not on air again. A logout ends it; a blank host too. Its
    // reconnection flag may read false meanwhile (between two attempts).
    bool beingBroughtBack(int unit) const;
    // Whether a help listing is awaited or being read on the unit's session: a line
    // written now could not be told from the listing's own lines.
    bool listingOpen(int unit) const;
    // Takes the listing being read as over (the operator moved on).
    void closeListing(int unit);

    // Sessions that another process kept open and logged in, offered to the first
    // login of each unit: the descriptor of the unit's session, -1 when none.
    using KeptSessions = std::function<int(int unit)>;
    void setKeptSessions(KeptSessions kept) { m_keptSessions = std::move(kept); }

    // What the reader found in the unit's answers (on the session open now).
    void loginRefused(int unit, const QString& words);
    void loginLapsed(int unit, const QString& words);
    // The unit took a raw "logout" (the player's or the console's): logged in again
    // before its next command, within its login budget.
    void loggedOut(int unit);
    // The unit took a command: its login holds.
    void commandTaken(int unit);

Q_SIGNALS:
    // A login of the unit starts, and has ended (acknowledged or not).
    void loginStarted(int unit);
    void loginEnded(int unit);
    // An error the unit's connection reported, as logged ("Sound4 N° 1: Err: ...").
    void unitError(int unit, const QString& text);
    // The unit's session was judged hung and is about to be reset: what was written
    // on it and not answered goes back to its sender. The unit is tried again at
    // the cadence.
    void sessionHung(int unit);

private:
    bool validUnit(qint16 unit, const char* procedure);
    void addTelnetRow(const QString& row);
    void clearHelpFlags(int unit);
    void logIn(qint16 unit);
    void logInSteps(qint16 unit);
    // Takes over the session kept for the unit, logged in as it was; false when
    // none was kept or it cannot be taken (the login goes on as usual).
    bool takeKeptSession(int unit);
    void logOut(qint16 unit);
    void connectUnit(qint16 unit);
    void disconnectUnit(qint16 unit);
    // Writes the login line on the open session; false when nothing was written (a
    // blank user, or the unit's login budget).
    bool sendLogin(qint16 unit);
    // Whether the unit's login budget holds its login back now: then the session is
    // closed and the reconnection armed for when the login is due.
    bool loginDeferred(int unit);
    // A failed or held-back unit is tried again when due, not at the next 30 s tick.
    void reconnectionDueIn(qint64 delay);
    // Every second while requests are awaited: a unit silent since one is hung.
    void checkAnswers();
    void loginFailed(int unit, const QString& incident, bool abortIt);
    void hung(int unit);
    // Ends the session and arms the next automatic attempt in "delay" ms.
    void endSession(int unit, bool abortIt, qint64 delay);
    void report(int unit, const SessionFailures::Failure& failure, const QString& incident);
    void loggedIn(int unit);
    void settingsChanged(int unit);
    void quickAttempt(int unit);
    void endQuickReconnection(int unit);
    QString unitTag(int unit) const;

    ProgramState& m_state;
    FrmSetup& m_setup;
    Sound4Link& m_link;
    TraceSink& m_trace;
    ErrorReporter& m_errors;
    UptimeCounter& m_uptime;
    EventPump& m_events;
    const Clock& m_clock;
    std::array<bool, 4> m_loggingIn{};
    std::array<quint64, 4> m_session{}; // changes with each connect
    std::array<SessionFailures, 4> m_failures{};
    std::array<qint64, 4> m_retryAt{}; // no automatic attempt before (uptime ms)
    std::array<QTimer, 4> m_settingsSettle;
    QTimer m_answerWatch;
    QTimer m_dueTick;
    std::array<QuickReconnection, 4> m_quick;
    std::array<QTimer, 4> m_quickTimer;
    int m_quickAttempt = -1;                // the unit whose quick attempt is under way
    std::array<qint64, 4> m_onAirSince{};   // uptime when its session went on air
    std::array<qint64, 4> m_deferralTold{}; // the due time last told
    std::array<qint64, 4> m_lapseToldAt{};  // uptime of the last lapse line
    std::array<int, 4> m_lapsesUntold{};
    std::array<bool, 4> m_broughtBack{}; // lost while on air, not logged out since
    bool m_operator = false;             // the running login was asked for by the operator
    KeptSessions m_keptSessions;
};
