#pragma once

#include "sound4/AwaitedAnswers.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

class Clock;
class ErrorReporter;
class EventPump;
class FrmSetup;
class Sound4Link;
class TraceSink;
struct ProgramState;

// Reads what the Sound4 units write: cuts it into lines and routes each one — the
// login acknowledgement, the answer to a pending player or console command, the
// other traffic into the telnet list, and the help listings into the console's lists.
//
// A line ends at CR LF, CR or LF; a line cut across two arrivals is kept until its
// end arrives (an incomplete tail per unit, dropped when the connection closes).
// Each line is placed by the order of the requests written (AwaitedAnswers): the
// first reply after a request is its answer, whatever its words, and a line that
// answers nothing (a greeting, an echo, a notification) completes nothing.
class Sound4Receiver final : public QObject {
    Q_OBJECT

public:
    // A tail longer than this without a CR is handled as a line of its own.
    static constexpr qsizetype MaxTail = 65536;
    // Such a line is read, at its end, as its first MaxTail - CutEndKept bytes and
    // its last CutEndKept bytes: what ends it (a unit's answer) is not lost.
    static constexpr qsizetype CutEndKept = 4096;
    // Bytes of complete lines read from one unit in each 100 ms: a unit that floods is read at
    // that pace (the rest waits in the system, which slows the unit down), so it
    // cannot take the machine's time from the others.
    static constexpr qsizetype ReadBudget = 64 * 1024;
    static constexpr qint64 BudgetWindowMs = 100;
    // The lines of one answer beyond this many are neither logged nor listed.
    static constexpr int MaxResultLines = 100;
    // A help listing that the unit does not end ("OK") is over after this pause.
    static constexpr int ListingQuietMs = 300;
    static constexpr qint64 ListingUnstartedMs = 10000;
    // What is kept of a session's first line, to name it in an incident.
    static constexpr qsizetype MaxQuotedLine = 200;

    Sound4Receiver(ProgramState& state, FrmSetup& setup, Sound4Link& link, TraceSink& trace,
                   ErrorReporter& errors, EventPump& events, const Clock& clock);

    void TelnetSound4_Receive(qint16 unit);
    // Ends the listing being read on the unit's session when, by the clock, the unit
    // has paused after its lines (ListingQuietMs), or has written none of it for
    // ListingUnstartedMs: a listing the unit does not end must not hold its session.
    void closeQuietListing(int unit);

Q_SIGNALS:
    // A unit finished answering one request written on its session (its final
    // answer line, in the order of the requests).
    void answered(int unit, const Sound4Answer& answer);
    // The unit refused the login written on its session (its words).
    void loginRefused(int unit, const QString& words);
    // The unit answered a command that it wants a login first (its words).
    void loginLapsed(int unit, const QString& words);
    // The unit took a "logout" line written as a command (the player's or the
    // console's): its session is logged out.
    void loggedOut(int unit);
    // The unit took a command after its login: the login holds.
    void commandTaken(int unit);

private:
    void handleLine(int unit, QByteArrayView piece);
    // The final answer to a request written on the session.
    void settled(int unit, const Sound4Answer& answer);
    void loginTaken(int unit, const QByteArray& line);
    // A line written when no answer is awaited: read by the awaited-answer flags.
    void readUnawaited(int unit, const QByteArray& line);
    // A line of the answer to a player or console command.
    void showResult(int unit, const QByteArray& line, bool final);
    // A line of traffic, into the telnet list; "helpText" (when given) is read by the
    // help listing that the unit's flags name.
    void showLine(int unit, const QByteArray& line, const QByteArray* helpText);
    // The unit answered that it needs a login, or took a logout: it is not logged in.
    void loginLost(int unit);
    // The answer to a player or console command is complete (its last line, or a
    // listing that paused): the result flags are down.
    void endResult(int unit);
    // Whether the unit has had its share of this window; if so, it is read again
    // when the next window opens.
    bool overBudget(int unit);
    void traceResult(int unit, const QByteArray& line);
    void flushRepeats(int unit);
    void readSectionLine(int unit, const QString& w);
    void readCommandLine(int unit, const QString& w);
    void readDetailLine(const QString& w);

    ProgramState& m_state;
    FrmSetup& m_setup;
    Sound4Link& m_link;
    TraceSink& m_trace;
    ErrorReporter& m_errors;
    EventPump& m_events;
    const Clock& m_clock;
    std::array<QByteArray, 4> m_tail;
    std::array<bool, 4> m_busy{};
    std::array<bool, 4> m_more{};
    std::array<bool, 4> m_loginWordsTold{};  // this session's login words are told
    std::array<QTimer, 4> m_listingQuiet;    // a listing without an end: the pause
    std::array<qint64, 4> m_listingLineMs{}; // when its last line came (clock ms)
    // The listing being read is over: its answer settles it.
    void listingEnded(int unit, bool unstartedToo);
    std::array<bool, 4> m_cutting{};       // dropping the rest of an over-long line
    std::array<QByteArray, 4> m_cutLine{}; // what is kept of an over-long line
    std::array<int, 4> m_resultLines{};    // lines of the answer being read
    std::array<QByteArray, 4> m_lastResult{};
    std::array<int, 4> m_resultRepeats{}; // times the last result line came again
    std::array<quint64, 4> m_windowStart{};
    std::array<qsizetype, 4> m_windowBytes{};
    std::array<bool, 4> m_readLater{};
};
