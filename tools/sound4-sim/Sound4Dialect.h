// The command dialect of a simulated Sound4 unit: received lines in, answer lines out.
// No sockets here, so that the tests can drive it line by line.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QSet>

namespace sound4sim {

// How help listings end: a last line "OK", nothing more, or "+" before every line but the last.
enum class HelpEnd { Ok, None, Plus };

// What a unit accepts at login, the wording of its answers and their faults.
struct DialectOptions {
    QByteArray user = "admin";
    QByteArray password;
    QByteArray serial;        // empty: the login may carry any serial, or none
    bool refuseLogin = false; // every login is refused
    bool badUtf8 = false;     // value answers end with an invalid UTF-8 sequence
    QByteArray loginReply = "OK : LOGIN";
    QByteArray refusal = "ERROR : LOGIN refused";
    bool bareValues = false; // "rds.ps?" is answered "RADIO" rather than "rds.ps=RADIO"
    HelpEnd helpEnd = HelpEnd::Ok;
    int psLength = 0;          // "rds.ps=" keeps this many characters (0: all), answered OK
    QByteArrayList unreadable; // keys (lower case) whose query is answered with an error
};

// Cuts the received bytes into lines. A line ends with LF, CR LF, CR NUL or a lone CR.
// The client sends "logout" without any line end: a pending "logout" becomes a line as soon
// as another byte that is not a line end follows it, or when the sender goes idle
// (takeBareLogout, called by the server after a short quiet time).
class LineAssembler {
public:
    static constexpr qsizetype MaxLine = 65536; // a longer unfinished line is dropped

    QByteArrayList feed(const QByteArray& bytes);
    bool holdsBareLogout() const { return m_pending == "logout"; }
    QByteArray takeBareLogout();
    const QByteArray& pending() const { return m_pending; }

private:
    QByteArray m_pending;
    bool m_afterCr = false;
};

// The values of one unit, shared by every session on that unit.
struct UnitState {
    explicit UnitState(int number = 0, QByteArray serial = {});

    int number;                           // 0 based; people see number + 1
    QByteArray serial;                    // shown by system.info
    QHash<QByteArray, QByteArray> values; // "rds.ps" -> bytes as received
};

// One telnet session on a unit: its login and its answers.
class DialectSession {
public:
    DialectSession(UnitState& unit, const DialectOptions& options);

    // The answer to one received line (without its line end): zero or more lines, without
    // line ends. Every line but the last of a multi-line value answer starts with "+".
    QByteArrayList answer(const QByteArray& line);
    bool loggedIn() const { return m_loggedIn; }
    // The login lapses: later commands are answered "Login required".
    void lapse() { m_loggedIn = false; }
    // The front panel: commands without a login.
    void assumeLogin() { m_loggedIn = true; }
    // Whether the last answered line was refused (an error, or a refused login).
    bool failed() const { return m_failed; }
    // The key ("CH3.gain") whose value the last answered line changed; empty if none.
    const QByteArray& changed() const { return m_changed; }
    // Whether this session asked ("key!") to be told of the key's changes. A logout ends
    // every such request.
    bool notifies(const QByteArray& key) const { return m_loggedIn && m_alerts.contains(key); }

private:
    bool login(const QByteArray& credentials) const;
    QByteArrayList help(const QByteArray& topic);
    QByteArrayList command(const QByteArray& line);
    QByteArrayList error(const QByteArray& text);
    QByteArray valueLine(const QByteArray& key, const QByteArray& value) const;

    UnitState& m_unit;
    const DialectOptions& m_options;
    QSet<QByteArray> m_alerts;
    QByteArray m_changed;
    bool m_loggedIn = false;
    bool m_failed = false;
};

} // namespace sound4sim
