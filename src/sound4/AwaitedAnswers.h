#pragma once

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <deque>
#include <optional>

// What a line written to a unit asks for, so that its answer can be told apart from
// the other lines the unit writes.
enum class Sound4Request {
    Player,    // a player command: its final answer settles it
    Console,   // a command typed in the console
    Help,      // the console's help listing, read into its section and command lists
    HelpQuery, // the console's query of a command's value, read into the detail list
    Login,     // answered by its first reply: an error refuses it, anything else takes it
    Logout,    // answered by its first reply, if the unit answers at all
    Check,     // the relay's own query of a value it set: answered like a command, not shown
};

// How the reply to a line is shaped, from the line alone (never from the reply's
// words): one line, or a listing ("help ..."): lines until "OK", an error, its
// last "+" line or a pause.
bool isListingRequest(const QByteArray& line);
// Whether a line is the session's "logout" (a raw one too), or a "login".
bool isLogoutRequest(const QByteArray& line);
bool isLoginRequest(const QByteArray& line);
// Whether a line asks for a value ("key?"): its reply is a value, whatever it says.
bool isQueryRequest(const QByteArray& line);

// The answer that one received line completes.
struct Sound4Answer {
    quint64 ticket = 0;
    Sound4Request request = Sound4Request::Console;
    // The unit refused the login, or answered a command that it needs a login (its
    // words, less the command's own text the reply may quote). Never set for a query
    // or a listing: their replies can hold any text.
    bool loginRequired = false;
    bool error = false; // the answer is an error ("ERROR ...")
    QByteArray line;    // the line that completed it (empty: a listing that paused)
    QByteArray sent;    // the line it answers, as written (without its line end)
};

// Where one line the unit wrote belongs.
enum class LinePlace {
    Greeting,     // the unit's prompt on a new session ("READY"), before any reply
    Echo,         // the unit wrote back the line it was sent
    Notification, // "key=value" for a key the unit was asked to notify ("key!")
    Unplaced,     // nothing awaits it: a line of the unit's own
    Continuation, // a line of a listing still open
    Final,        // the line that completes the oldest request
};

struct LinePlacement {
    LinePlace place = LinePlace::Unplaced;
    Sound4Request request = Sound4Request::Console; // the request it belongs to, if any
    std::optional<Sound4Answer> answer;             // set for Final
};

// The requests written on one unit's session and not yet answered, oldest first, and
// what the session taught about the unit's way of writing. This is the one place
// where a reply is matched to its line. A unit answers in the order of the lines,
// one reply each, so the first reply after a line is its answer, whatever its
// words (which may be the player's own text: a value read back, a title quoted in
// an error). Only a listing ("help ...") has more than one line: it runs until
// "OK", an error, its last line in "+" form or a pause. Lines that are no reply
// complete nothing: the prompt a unit writes on a new session before any reply,
// the echo of a line it was sent (a unit that echoes echoes every line), and a
// notification of a key it was asked to notify.
class AwaitedAnswers {
public:
    // A console that keeps asking a unit that never answers must not grow this
    // without bound: beyond it, the oldest request is forgotten.
    static constexpr std::size_t Capacity = 1024;

    // Records a written request; the ticket names it in its answer. "sentAt" is
    // when it was written (milliseconds of the clock), "heard" how many lines the
    // unit had written by then, "text" the line written (without its line end).
    quint64 expect(Sound4Request request, qint64 sentAt = 0, quint64 heard = 0,
                   const QByteArray& text = {});
    // Where this line (without its line end) belongs.
    LinePlacement place(const QByteArray& line);
    // The request that this line completes, if any.
    std::optional<Sound4Answer> settle(const QByteArray& line) { return place(line).answer; }
    // Ends the listing being read, one whose end the unit does not write (it
    // paused, or the operator moved on). Its answer, if one was being read: a
    // listing not started yet is left to come.
    std::optional<Sound4Answer> closeListing(bool unstartedToo = false);
    // The oldest request, when it is a listing: whether the unit wrote lines of it
    // yet, and when it was written.
    struct Listing {
        bool started = false;
        qint64 sentAt = 0;
    };
    std::optional<Listing> oldestListing() const;
    // The session is gone: nothing written on it will be answered, and the next
    // session is learnt anew.
    void clear();

    // A request written at least limitMs before "now" after which the unit wrote
    // nothing at all ("heard" lines still): the unit has stopped answering. The
    // oldest such request, if any. A request left unanswered while later ones were
    // answered is no such sign (the unit skipped an answer).
    std::optional<Sound4Request> unansweredSince(quint64 heard, qint64 now, qint64 limitMs) const;
    // A login written at least limitMs before "now" that has no reply yet, whatever
    // else the unit wrote meanwhile.
    bool loginUnansweredSince(qint64 now, qint64 limitMs) const;
    // A help listing is awaited or being read: a line written now could not be told
    // from the listing's own lines, so nothing else should be written meanwhile.
    bool listingOpen() const;

    bool isEmpty() const { return m_awaited.empty(); }
    std::size_t size() const { return m_awaited.size(); }

    // Whether an error reply says that the unit wants a login first; "sent" is the
    // line it answers, whose text (and value) the reply may quote and which never
    // counts.
    static bool saysLoginRequired(const QByteArray& line, const QByteArray& sent = {});
    static bool isError(const QByteArray& line);

private:
    struct Awaited {
        quint64 ticket;
        Sound4Request request;
        qint64 sentAt;
        quint64 heard;
        QByteArray text;
        bool listing = false; // its reply is a listing
        bool echoed = false;
        bool plusForm = false; // a listing whose lines start with "+"
        bool started = false;  // a listing with lines read already
    };
    enum class Echo { Unknown, Yes, No };

    bool isNotification(const QByteArray& line, const Awaited* oldest) const;
    void noteWritten(const QByteArray& command);
    LinePlacement complete(const QByteArray& line, bool refused);

    std::deque<Awaited> m_awaited;
    quint64 m_nextTicket = 1;
    bool m_replied = false; // the unit has replied on this session
    Echo m_echo = Echo::Unknown;
    QSet<QByteArray> m_notified; // keys (lower case) the unit was asked to notify
};
