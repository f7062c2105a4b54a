#pragma once

#include "relay/CommandRefusals.h"
#include "relay/OnAirMemory.h"
#include "relay/UnitHold.h"
#include "sound4/AwaitedAnswers.h"
#include "sound4/Sound4Link.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>

class ErrorReporter;
class MessageJournal;
class EventPump;
class FrmSetup;
class PlayerQueues;
class Sound4Receiver;
class Sound4Sessions;
class TraceSink;
class UptimeCounter;
struct ProgramState;

// The player relay's dispatcher: a pass drains the ten queues of received player
// messages, in listener order, and hands each message to UDPDataArrival, which sends
// the command it carries to the addressed Sound4 unit. The first pass after a quiet
// moment runs as soon as events do, the ones that follow every 100 ms.
//
// A unit that is down holds back no other unit. A message whose send finds the
// session dropped goes into that unit's hold and the unit is logged in once;
// while it stays down, its later messages join the hold (in order) and the other
// units' messages go on. It is tried again at the 30 s reconnection, not in a
// loop, and once its session is back its held messages leave first, in order.
// Each message written stays "in flight" until the unit's final answer to it (at
// most the unit's window of them; the rest wait in the hold), and goes back to the
// head of the hold, in order, when the session is lost first (the unit may then see
// it twice). What the hold keeps is said in UnitHold.
//
// What a unit took is remembered (OnAirMemory, state keys only) and, when its
// session was lost and it is logged in again, written to it first, before its held
// messages: a unit that rebooted between two messages is on air again with what the
// player last set, not with its start-up values. A command that is not state (an
// action such as a reboot) is written once, never again. A logout (the operator's)
// loses nothing.
class DataArrival final : public QObject {
    Q_OBJECT

public:
    // A message the unit has not answered this long after it was written, while it
    // answered later ones, counts as delivered (a unit that skipped an answer must
    // not stall its messages). A unit that wrote nothing at all is hung: the
    // sessions reset it and the message goes back to the hold.
    static constexpr qint64 AnswerTimeoutMs = 10000;
    // A message the unit dropped the session on this many times is given up: a unit
    // that always drops on it must not hold back the messages behind it for ever.
    static constexpr int MaxResends = 3;
    // How many player messages may be written and unanswered per unit; the rest
    // wait in its hold. The window opens by one with each answer, up to MaxWindow,
    // so a unit that keeps up takes a burst in large writes, and closes back to
    // Window when the session is lost, so a unit that drops its session after a few
    // lines still gets its messages through a few at a time.
    static constexpr std::size_t Window = 32;
    static constexpr std::size_t MaxWindow = 256;

    DataArrival(ProgramState& state, FrmSetup& setup, PlayerQueues& queues, Sound4Link& link,
                Sound4Sessions& sessions, Sound4Receiver& receiver, TraceSink& trace,
                ErrorReporter& errors, EventPump& events, UptimeCounter& uptime);
    ~DataArrival() override;

    void TimerDataArrival_Timer();
    void UDPDataArrival(qint16 listener, const QString& message);

    // Every 30 s (after the sessions' own reconnection): one login for each unit
    // that is down and holds messages, or whose session was lost.
    void Timer30s_Timer();

    bool passRunning() const { return m_passRunning; }
    // The messages waiting for a unit that is down.
    const UnitHold& hold(int unit) const { return unitAt(unit).hold; }
    // Whether the relay is bringing the unit back: its messages wait for it, or its
    // session was lost (not logged out) and it is not logged in again yet.
    bool unitDown(int unit) const { return unitAt(unit).down || unitAt(unit).sessionLost; }
    // The values given again to the unit after an outage.
    std::size_t remembered(int unit) const { return m_onAir.size(unit); }
    // What the player (or the operator, at the console) last set on each unit and
    // the unit took: what should be on air.
    const OnAirMemory& onAir() const { return m_onAir; }
    QString addressOf(int unit) const;
    // Whether a query of the relay's own can be written to the unit now: it is
    // logged in, and no player message waits for it, in its hold or in the queues
    // (a query must never go ahead of them), and no listing is being read.
    bool quiet(int unit) const;
    // Writes a value again, as the player's next message to the unit: behind the
    // messages written already, in its hold if the unit cannot take it now.
    void setAgain(int unit, const HeldMessage& message);

    // Where the messages read are written down until delivered (none: nowhere).
    void setJournal(MessageJournal* journal) { m_journal = journal; }
    // Settles in the journal every message taken from the queues that no unit
    // holds or owes an answer for any more.
    void settleJournal();
    static constexpr int SettleEveryMs = 100;
    // Whether the unit's session has nothing written and unanswered, nothing half
    // read: it could be handed to another process as it is.
    bool sessionAtRest(int unit) const;
    bool allAtRest() const;
    // Nothing more is written to the units (a restart is coming): the messages read
    // wait in their queues, the held ones in their holds, while the units answer
    // what they were written.
    void holdWrites() { m_writesHeld = true; }
    // How many messages may be written to the unit and unanswered now; a session
    // taken over from another process keeps the window it had there.
    std::size_t window(int unit) const { return unitAt(unit).window; }
    void takeOverWindow(int unit, std::size_t window) {
        unitAt(unit).window = std::clamp(window, Window, MaxWindow);
    }
    // What another process knew to be on air on the unit (a value it set and the
    // unit took), remembered as if this one had set it.
    void rememberOnAir(int unit, const HeldMessage& set) {
        m_onAir.remember(unit, addressOf(unit), set);
    }

private:
    void drainQueues();
    bool anyQueued() const;
    // Drains one listener's queue; false when the program is closing.
    bool drainQueue(int i);
    // "restored": a remembered value given back to the unit after an outage.
    void send(qint16 listener, const QString& message, const QString& cmd, int unit,
              bool restored = false);
    QString timerState() const;
    // The unanswered messages of a unit go back to the head of its hold; when the
    // session dropped, the oldest counts a drop (it may be the one the unit drops on).
    enum class Requeue {
        SessionLost, // the oldest counts a resend; list edits are not written again
        LoginLapsed, // the oldest counts a resend; the unit refused them all
        Quietly,     // nothing counted
    };
    void requeueInFlight(int unit, Requeue why = Requeue::SessionLost);
    void answered(int unit, const Sound4Answer& answer);
    // The unit's verdict on a player command: refusals counted, a spell told.
    void judged(int unit, const HeldMessage& sent, const Sound4Answer& answer);
    void refusalSpellTold(int unit);
    // The unit rejected a player command for want of a login: the command and those
    // written after it go back to the hold, and the session is opened again.
    void loginLost(int unit);
    void expireUnanswered(int unit);
    // Logs the unit in again from the event loop once the running pass has ended:
    // its waits must not hold back the other units' messages of the pass (the pass
    // lets events run, which would start a login posted at once).
    void loginAfterPass(int unit);
    void startLoginsAfterPass();
    // Whether the unit's session can take its held messages now.
    bool ready(int unit) const;
    // Whether its session is being opened or logged in, or is open without a
    // login: a command written now would not be taken.
    bool opening(int unit) const;
    // Whether a pass has a login to make or held messages to send now.
    bool holdsWork() const;
    // Sends the held messages of every unit that is back, then of none other.
    void flushHolds();
    // Sends held messages as soon as the event loop is free (after an answer freed
    // room in a unit's window), unless a pass runs and will do it.
    void scheduleFlush();
    bool canFlush(int unit) const;
    // Holds a message; "down" says why, for the trace line (a full window is silent).
    void holdMessage(int unit, const HeldMessage& message, bool down);
    void reportDropped(int unit);
    // A player message written to the unit: counted, and what it set on air kept.
    void countSent(int unit, const HeldMessage& entry, const QString& command);
    // Follows a unit's session: lost (not logged out) and then logged in again, the
    // unit is given its remembered values.
    void followSession(int unit, Sound4Link::State after);
    // The remembered values of the unit go to the head of its hold, except those a
    // held message sets anew (it is newer, and sent once, in its place).
    void restoreState(int unit);
    // Whether values given back to the unit wait in its hold or for its answer.
    bool restoreUnderWay(int unit) const;
    bool restoresState() const;
    // The memory's state keys: the built-in ones and those of "Rejouer_Cles".
    void configureMemory();
    // The operator set a value at the console and the unit took it: it is what
    // should be on air from now on, as if the player had set it.
    void operatorSet(int unit, const Sound4Answer& answer);

    // A message written to a unit and not yet answered.
    struct InFlight {
        HeldMessage message;
        quint64 ticket = 0; // the answer it awaits
        qint64 sentAt = 0;  // uptime when it was written
        quint64 heard = 0;  // lines the unit had written by then
    };
    // Everything the relay knows of one unit, in one place.
    struct RelayUnit {
        UnitHold hold;                 // messages waiting for it
        std::deque<InFlight> inFlight; // written, not yet answered (oldest first)
        bool down = false;             // its messages go to its hold
        bool loginWanted = false;      // a drop asks the next pass for one login
        bool loginAfterPass = false;   // a login to start once the running pass ends
        bool tried = false;            // a login was attempted at least once
        qint64 lastLogin = 0;          // uptime of the last login attempt
        // Player messages it answered since its last login: a session that did work
        // and then dropped is logged in again at once; one that did none waits for
        // the 30 s reconnection, so a unit that resets every session costs one
        // attempt per 30 s, not one per tick.
        int answered = 0;
        std::size_t window = Window;
        bool onAir = false;       // logged in, and not logged out since
        bool sessionLost = false; // lost while on air: restored at the next login
    };
    RelayUnit& unitAt(int unit) { return m_units[size_t(unit)]; }
    const RelayUnit& unitAt(int unit) const { return m_units[size_t(unit)]; }

    std::array<RelayUnit, 4> m_units;
    OnAirMemory m_onAir;
    CommandRefusals m_refusals;
    QHash<QString, int> m_resends; // message -> times it went back after a drop
    // Runs while messages are in flight: a unit that never answers is noticed.
    QTimer m_answerCheck;
    int m_flushing = -1; // the unit whose held messages are being sent
    bool m_flushScheduled = false;

    ProgramState& m_state;
    FrmSetup& m_setup;
    PlayerQueues& m_queues;
    Sound4Link& m_link;
    Sound4Sessions& m_sessions;
    Sound4Receiver& m_receiver;
    TraceSink& m_trace;
    ErrorReporter& m_errors;
    EventPump& m_events;
    UptimeCounter& m_uptime;
    bool m_passRunning = false;
    MessageJournal* m_journal = nullptr;
    quint64 m_arriving = 0; // the journal's number of the message being dispatched
    bool m_settleScheduled = false;
    bool m_writesHeld = false;
    void scheduleJournalSettle();
};
