#pragma once

#include "base/Clock.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <memory>
#include <random>
#include <vector>

class QTcpSocket;

// A Sound4 unit in the test's own process whose ways are drawn from a seed: each
// session picks its greeting, its login reply, its line end, whether it writes back
// each line and how it answers a query; the test adds faults at the moments it
// draws (a lapsed or refused login, a reset, a hang, slow replies, refused
// connections, a reboot). It keeps a store key -> value and records every line it
// received, with its session, whether that session was logged in, the clock's time
// and what it wrote back, so that a test can check the relay's rules against what
// the unit really saw and said.
//
// Keys: rds.ps, rds.rt, rds.pty, preset.name, preset.current (state, readable),
// rds.af (a list: += and -=), test.pulse and system.reboot (actions: written, never
// read; "system.reboot=1" reboots the unit). Any other key is unknown, and the error
// quotes the command.
class RandomUnit final : public QObject {
    Q_OBJECT

public:
    // The values a unit has after a start, before anybody set anything.
    static QByteArray startupValue(const QByteArray& key);
    // Its answer to every command once its login lapsed, until the next login.
    static constexpr const char* LapseWords = "ERROR : Login required";

    enum class HelpEnd { Ok, Plus, None };
    // How one session speaks.
    struct Dialect {
        bool greeting = false; // "READY" on connection
        QByteArray loginReply = "OK : LOGIN";
        QByteArray lineEnd = "\r\n";
        bool echo = false;       // every line written back first
        bool bareValues = false; // "rds.ps?" answered "X", not "rds.ps=X"
        HelpEnd helpEnd = HelpEnd::Ok;
        QByteArray describe() const;
    };

    // One line the unit received.
    struct Line {
        int session = 0;
        bool loggedIn = false; // its session was logged in (and not lapsed) when it came
        qint64 atMs = 0;       // the clock's time when it came
        QByteArray text;       // without its line end
        QByteArrayList replies;
        qint64 repliedAtMs = -1; // when its last reply was written; -1: never
        bool applied = false;    // a set that changed the store
    };
    // A value the unit took for a key.
    struct Applied {
        QByteArray key;
        QByteArray value;
        int line = 0; // index in received()
    };

    RandomUnit(quint32 seed, const Clock& clock);
    ~RandomUnit() override;

    quint16 port() const { return m_port; }
    bool listening() const { return m_server.isListening(); }
    // Comes back when a reboot or a spell of refused connections is over.
    void tick();

    // Faults, on the newest session (or every one), or for a while of the clock.
    void lapseAfter(int commands);  // the login lapses after that many commands
    void lapseLogins(qint64 forMs); // every login taken meanwhile lapses at once
    void refuseLogins(qint64 forMs, const QByteArray& words);
    void reset();      // aborts the newest session
    void hang();       // the newest session answers nothing more
    void slow(int ms); // replies wait that long (real time)
    void refuseConnections(qint64 forMs);
    void reboot(qint64 downMs);
    // Every fault ends: the unit comes back, answers at once, takes logins.
    void heal();
    bool hungSession() const;
    void abortHung();

    int pendingReplies() const;
    const std::vector<Line>& received() const { return m_lines; }
    const std::vector<Applied>& applied() const { return m_applied; }
    QByteArray value(const QByteArray& key) const { return m_store.value(key); }
    bool readable(const QByteArray& key) const;
    bool known(const QByteArray& key) const;
    // The replies it wrote to queries of a key, over the run.
    const QSet<QByteArray>& answersTo(const QByteArray& key) const;
    int sessions() const { return m_nextSession - 1; }
    int reboots() const { return m_reboots; }
    // Whether the login line received at "index" led to a command the unit took on
    // its session: a reply that is no lapse, to a line that is no login (a logout
    // is a command), before the next such login line ("login") there.
    bool loginHeld(size_t index, const QByteArray& login) const;
    // The line at "index", what the unit answered, and the next lines of its session.
    QByteArray sessionAfter(size_t index) const;
    // The lines received that end with the mark "#n".
    std::vector<size_t> linesNumbered(int n) const;
    // What happened, one line an event, for a failure's report.
    const QByteArrayList& journal() const { return m_journal; }

private:
    struct Session;

    qint64 now() const { return qint64(m_clock.millisecondsSinceBoot()); }
    int draw(int below) { return int(m_rng() % quint32(below)); }
    bool chance(int percent) { return draw(100) < percent; }
    void accept();
    void read(Session& s);
    void handle(Session& s, const QByteArray& line);
    void command(Session& s, const QByteArray& line, int record);
    void help(Session& s, const QByteArray& topic, int record);
    void write(Session& s, const QByteArray& line, int record);
    void flush(Session& s);
    void apply(const QByteArray& key, const QByteArray& value, int record);
    void note(const QByteArray& what);
    Session* newest();
    void drop(Session& s, bool abortIt, const char* why);
    void listen();

    const Clock& m_clock;
    std::mt19937 m_rng;
    QTcpServer m_server;
    quint16 m_port = 0;
    QElapsedTimer m_real;
    std::vector<std::unique_ptr<Session>> m_sessions;
    int m_nextSession = 1;
    QHash<QByteArray, QByteArray> m_store;
    std::vector<Line> m_lines;
    std::vector<Applied> m_applied;
    QHash<QByteArray, QSet<QByteArray>> m_answers;
    QByteArrayList m_journal;
    int m_slowMs = 0;
    qint64 m_downUntil = 0;    // rebooting
    qint64 m_refuseUntil = 0;  // connections refused
    qint64 m_lapseUntil = 0;   // logins lapse at once
    qint64 m_refusalUntil = 0; // logins refused
    QByteArray m_refusal;
    int m_reboots = 0;
    bool m_wantsUp = true;
};
