/*
 * Acts as a scripted device on a localhost TCP port. accept gives each connection a Session whose
 * Dialect is drawn from the seeded generator. read cuts the incoming bytes into lines. handle
 * records each line in m_lines and applies the login rules before passing it to help or command.
 * Replies go through write, which either sends at once or queues them for flush while replies are
 * slowed. The fault calls set spells measured on the test's clock; tick must be called to open the
 * listener again once they pass, and m_store, m_applied, m_answers and the journal keep what the
 * test checks afterwards.
 */
#include "RandomUnit.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>

namespace {

// Readable keys. The constructor and reboot reset each of them to its startupValue; ActionKeys are
// known but can never be read.
const QByteArrayList StateKeys = {"rds.ps", "rds.rt",      "rds.pty",
                                  "rds.af", "preset.name", "preset.current"};
const QByteArrayList ActionKeys = {"test.pulse", "system.reboot"};
// note keeps at most this many journal lines, dropping the oldest first.
constexpr qsizetype JournalLines = 400;

// command takes the key as the longest run of these characters from the start, so "rds.ps=X"
// splits into "rds.ps" and "=X".
bool keyChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_';
}

} // namespace

// Per-connection state. pending holds bytes not yet ending in a line end, notified holds the keys
// subscribed with "!" (cleared on logout), and a hung session still records lines but writes
// nothing.
struct RandomUnit::Session {
    int id = 0;
    QTcpSocket* socket = nullptr;
    Dialect dialect;
    QByteArray pending;
    bool loggedIn = false;
    int lapseAfter = -1; // commands still taken before the login lapses; -1: it holds
    bool hung = false;
    bool closed = false;
    int slowMs = 0;
    QSet<QByteArray> notified;
    // A queued reply: dueReal is on the m_real timer, and record indexes m_lines, or is -1 for
    // lines that answer no received line (greeting, echo, notification).
    struct Out {
        qint64 dueReal = 0;
        QByteArray line;
        int record = -1;
    };
    std::deque<Out> outgoing;
    QTimer flusher;
};

// A key outside the table gets an empty QByteArray.
QByteArray RandomUnit::startupValue(const QByteArray& key) {
    static const QHash<QByteArray, QByteArray> values = {
        {"rds.ps", "STARTUP PS"}, {"rds.rt", "STARTUP RT"}, {"rds.pty", "10"},
        {"rds.af", "87.6,101.2"}, {"preset.name", "Talk"},  {"preset.current", "1"},
    };
    return values.value(key);
}

// Used for the journal. ends follows the HelpEnd order Ok, Plus, None, and any line end other than
// "\r\n" or "\r" is shown as "lf".
QByteArray RandomUnit::Dialect::describe() const {
    static const char* const ends[] = {"ok", "plus", "none"};
    QByteArray end = lineEnd == "\r\n" ? "crlf" : lineEnd == "\r" ? "cr" : "lf";
    return QByteArray(greeting ? "READY, " : "") + "login '" + loginReply + "', " + end +
           (echo ? ", echo" : "") + (bareValues ? ", bare values" : ", key=value") + ", help end " +
           ends[int(helpEnd)];
}

// m_real starts before anything calls note. m_port is still 0 here, so the first listen takes any
// free port.
RandomUnit::RandomUnit(quint32 seed, const Clock& clock) : m_clock(clock), m_rng(seed) {
    m_real.start();
    for (const QByteArray& key : StateKeys) {
        m_store.insert(key, startupValue(key));
    }
    connect(&m_server, &QTcpServer::newConnection, this, &RandomUnit::accept);
    listen();
}

// The sockets were taken from the server's ownership in accept, so they are deleted here.
// Disconnecting first keeps the handlers set up in accept from running during the abort.
RandomUnit::~RandomUnit() {
    for (const std::unique_ptr<Session>& s : m_sessions) {
        s->socket->disconnect(this);
        s->socket->abort();
        delete s->socket;
    }
}

// Once a port is known it is reused, so the relay finds the unit at the same port after a reboot
// or refused spell. A failure is only journalled; tick tries again.
void RandomUnit::listen() {
    if (m_server.listen(QHostAddress::LocalHost, m_port)) {
        m_port = m_server.serverPort();
        note("listening");
    } else {
        note("cannot listen again: " + m_server.errorString().toUtf8());
    }
}

void RandomUnit::note(const QByteArray& what) {
    // The clock's time, and the real time since the unit started.
    m_journal << "[" + QByteArray::number(now()) + " +" + QByteArray::number(m_real.elapsed()) +
                     "] " + what;
    if (m_journal.size() > JournalLines) {
        m_journal.removeFirst();
    }
}

bool RandomUnit::known(const QByteArray& key) const {
    return StateKeys.contains(key) || ActionKeys.contains(key);
}

bool RandomUnit::readable(const QByteArray& key) const {
    return StateKeys.contains(key);
}

// Keys never queried get a shared empty set, so the returned reference is always valid.
const QSet<QByteArray>& RandomUnit::answersTo(const QByteArray& key) const {
    static const QSet<QByteArray> none;
    const auto found = m_answers.constFind(key);
    return found == m_answers.cend() ? none : *found;
}

// Reopens the listener only when both the reboot downtime and the refused-connections spell have
// passed on the clock; heal also calls it.
void RandomUnit::tick() {
    if (m_server.isListening()) {
        return;
    }
    const qint64 t = now();
    if (t >= m_downUntil && t >= m_refuseUntil) {
        listen();
    }
}

// The draws happen in a fixed order for each connection, so the same seed and the same events give
// the same dialects. Each lambda keeps a raw Session pointer, which stays valid because sessions
// are never removed from m_sessions.
void RandomUnit::accept() {
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        socket->setParent(nullptr);
        auto session = std::make_unique<Session>();
        Session* s = session.get();
        s->id = m_nextSession++;
        s->socket = socket;
        static const QByteArray replies[] = {"OK : LOGIN", "OK", "Welcome admin"};
        static const QByteArray ends[] = {"\r\n", "\r", "\n"};
        s->dialect.greeting = chance(40);
        s->dialect.loginReply = replies[draw(3)];
        s->dialect.lineEnd = ends[draw(3)];
        s->dialect.echo = chance(25);
        s->dialect.bareValues = chance(50);
        s->dialect.helpEnd = HelpEnd(draw(3));
        // A session opened during a slow spell is slow too.
        s->slowMs = m_slowMs;
        s->flusher.setSingleShot(true);
        connect(&s->flusher, &QTimer::timeout, this, [this, s] { flush(*s); });
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { read(*s); });
        // drop marks the session closed before closing it, so this only journals closes started by
        // the relay.
        connect(socket, &QTcpSocket::disconnected, this, [this, s] {
            if (!s->closed) {
                s->closed = true;
                note("s" + QByteArray::number(s->id) + " closed by the relay");
            }
        });
        m_sessions.push_back(std::move(session));
        note("s" + QByteArray::number(s->id) + " opened: " + s->dialect.describe());
        if (s->dialect.greeting) {
            write(*s, "READY", -1);
        }
    }
}

// Any '\r' or '\n' ends a line, and a '\r' followed by '\n' or '\0' consumes both. For example,
// "rds.ps?\r\nrds.rt?\n" gives two lines. "logout\r\n" takes the ordinary path because pending[6]
// is '\r'.
void RandomUnit::read(Session& s) {
    if (s.closed) {
        return;
    }
    s.pending += s.socket->readAll();
    while (!s.closed) {
        // The relay writes its logout without a line end: the next line follows it.
        if (s.pending.startsWith("logout") &&
            (s.pending.size() == 6 || (s.pending[6] != '\r' && s.pending[6] != '\n'))) {
            s.pending.remove(0, 6);
            handle(s, "logout");
            continue;
        }
        qsizetype end = -1;
        for (qsizetype i = 0; i < s.pending.size(); ++i) {
            if (s.pending[i] == '\r' || s.pending[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0) {
            return;
        }
        const QByteArray line = s.pending.left(end);
        qsizetype skip = end + 1;
        if (s.pending[end] == '\r' && skip < s.pending.size() &&
            (s.pending[skip] == '\n' || s.pending[skip] == '\0')) {
            ++skip;
        }
        s.pending.remove(0, skip);
        // Blank lines are neither recorded nor answered.
        if (!line.trimmed().isEmpty()) {
            handle(s, line);
        }
    }
}

// The line is recorded before anything else, and its loggedIn counts a lapsed login (lapseAfter 0)
// as logged out. Its index is the record that replies attach to.
void RandomUnit::handle(Session& s, const QByteArray& line) {
    const int record = int(m_lines.size());
    m_lines.push_back({s.id, s.loggedIn && s.lapseAfter != 0, now(), line, {}, -1, false});
    note("s" + QByteArray::number(s.id) + (s.hung ? " (hung) < " : " < ") + line.left(120));
    if (s.hung) {
        return;
    }
    if (s.dialect.echo) {
        write(s, line, -1);
    }
    const QByteArray text = line.trimmed();
    const qsizetype blank = text.indexOf(' ');
    const QByteArray verb = (blank < 0 ? text : text.left(blank)).toLower();
    // The verb is compared lower-cased, so "LOGIN x" logs in too. Any argument is accepted.
    if (verb == "login") {
        if (now() < m_refusalUntil) {
            s.loggedIn = false;
            write(s, m_refusal, record);
            return;
        }
        s.loggedIn = true;
        // Inside a lapse window the login reply is still sent, but the next command meets the
        // lapse below.
        s.lapseAfter = now() < m_lapseUntil ? 0 : -1;
        write(s, s.dialect.loginReply, record);
        return;
    }
    // Matched on the exact trimmed text, and answered even when not logged in.
    if (text == "logout") {
        s.loggedIn = false;
        s.notified.clear();
        write(s, "OK : LOGOUT", record);
        return;
    }
    // With lapseAfter(2), two commands are taken, decrementing the count to 0, and the third gets
    // LapseWords.
    if (s.loggedIn && s.lapseAfter == 0) {
        s.loggedIn = false;
        s.lapseAfter = -1;
        note("s" + QByteArray::number(s.id) + ": the login lapsed");
    }
    if (!s.loggedIn) {
        write(s, LapseWords, record);
        return;
    }
    if (s.lapseAfter > 0) {
        --s.lapseAfter;
    }
    // "help rds" gives the topic "rds". Help counts as a command toward a lapse.
    if (verb == "help") {
        help(s, text.mid(4).trimmed(), record);
        return;
    }
    command(s, text, record);
}

// Operators must follow the key directly: "rds.ps ?" leaves the rest " ?" and gets the
// unknown-command error.
void RandomUnit::command(Session& s, const QByteArray& text, int record) {
    qsizetype i = 0;
    while (i < text.size() && keyChar(text[i])) {
        ++i;
    }
    const QByteArray key = text.left(i).toLower();
    const QByteArray rest = text.mid(i);
    const QByteArray unknown = "ERROR : unknown command " + text;
    if (!known(key)) {
        write(s, unknown, record);
        return;
    }
    if (rest == "?") {
        if (!readable(key)) {
            write(s, "ERROR : Read not allowed", record);
            return;
        }
        const QByteArray v = m_store.value(key);
        const QByteArray shown = v.isEmpty() ? QByteArray("\"\"") : v;
        // Only the bare form shows an empty value as "". Both the answer and the raw value go into
        // m_answers, so "X" under key=value records {"rds.ps=X", "X"}.
        const QByteArray answer = s.dialect.bareValues ? shown : key + '=' + v;
        m_answers[key].insert(answer);
        m_answers[key].insert(v);
        write(s, answer, record);
        return;
    }
    // "!" subscribes this session to notifications of the key and "*" unsubscribes it; only
    // readable keys allow either.
    if (rest == "!" || rest == "*") {
        if (!readable(key)) {
            write(s, "ERROR : Operation not allowed", record);
            return;
        }
        if (rest == "!") {
            s.notified.insert(key);
        } else {
            s.notified.remove(key);
        }
        write(s, "OK", record);
        return;
    }
    // Only rds.af takes list edits. Empty items are dropped, so an empty value splits to no items.
    // An add of an item already present still calls apply with the same list, e.g. "87.6,101.2" +=
    // "87.6".
    if (rest.startsWith("+=") || rest.startsWith("-=")) {
        if (key != "rds.af") {
            write(s, "ERROR : Operation not allowed", record);
            return;
        }
        const QByteArray item = rest.mid(2).trimmed();
        QByteArrayList items = m_store.value(key).split(',');
        items.removeAll(QByteArray());
        if (rest.startsWith('-') && !items.contains(item)) {
            write(s, "ERROR : Value not found", record);
            return;
        }
        if (rest.startsWith('+')) {
            if (!items.contains(item)) {
                items << item;
            }
        } else {
            items.removeAll(item);
        }
        apply(key, items.join(','), record);
        write(s, "OK", record);
        return;
    }
    // A known key with no recognised operator gets the same unknown-command error.
    if (!rest.startsWith('=')) {
        write(s, unknown, record);
        return;
    }
    const QByteArray value = rest.mid(1).trimmed();
    if (key == "system.reboot") {
        write(s, "OK", record);
        if (value == "1") {
            // draw(18) gives 0 to 17, so the unit stays down from 2000 to 19000 ms. The reboot is
            // not an apply, and the store is left as it was until the reboot resets it.
            const qint64 downMs = 2000 + draw(18) * 1000;
            // Once its "OK" is on its way: the relay reads it before the session ends.
            QTimer::singleShot(30, this, [this, downMs] { reboot(downMs); });
        }
        return;
    }
    if (key == "test.pulse") {
        write(s, "OK", record);
        return;
    }
    // Any value is taken for a state key. The notification goes only to this session, if
    // subscribed, and a coin decides whether it comes before or after "OK".
    apply(key, value, record);
    const QByteArray notification = key + '=' + value;
    const bool notifies = s.notified.contains(key);
    const bool before = chance(50);
    if (notifies && before) {
        write(s, notification, -1);
    }
    write(s, "OK", record);
    if (notifies && !before) {
        write(s, notification, -1);
    }
}

// "test" and "system" are listed as sections but asking for them gives the unknown-section error.
void RandomUnit::help(Session& s, const QByteArray& topic, int record) {
    QByteArrayList lines;
    const QByteArray section = topic.toLower();
    if (section.isEmpty()) {
        lines = {"Section 'rds': RDS encoder", "Section 'preset': Presets", "Section 'test': Tests",
                 "Section 'system': System"};
    } else if (section == "rds") {
        lines = {"-ps (?=) : Program service name", "-rt (?=) : Radio text",
                 "-pty (?=) : Program type", "-af (?+=-=) : Alternative frequencies"};
    } else if (section == "preset") {
        lines = {"-current (?=!*) : Current preset", "-name (?=) : Name of the preset"};
    } else {
        write(s, "ERROR : Unknown section '" + topic + "'", record);
        return;
    }
    switch (s.dialect.helpEnd) {
    case HelpEnd::Ok:
        lines << "OK";
        break;
    // Every line but the last gets '+'; with None nothing marks the end.
    case HelpEnd::Plus:
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            lines[i].prepend('+');
        }
        break;
    case HelpEnd::None:
        break;
    }
    for (const QByteArray& line : lines) {
        write(s, line, record);
    }
}

// record must index m_lines; every caller passes the record of the line being handled.
void RandomUnit::apply(const QByteArray& key, const QByteArray& value, int record) {
    m_store.insert(key, value);
    m_applied.push_back({key, value, record});
    m_lines[size_t(record)].applied = true;
}

// A reply joins replies at once, even when queued, but repliedAtMs is set only when it is really
// written. A reply still queued when the session closes keeps -1. Once anything is queued, later
// lines queue behind it even with no delay, so the order holds.
void RandomUnit::write(Session& s, const QByteArray& line, int record) {
    if (s.closed || s.hung) {
        return;
    }
    if (record >= 0) {
        m_lines[size_t(record)].replies << line;
    }
    if (s.slowMs > 0 || !s.outgoing.empty()) {
        s.outgoing.push_back({m_real.elapsed() + s.slowMs, line, record});
        if (!s.flusher.isActive()) {
            s.flusher.start(
                int(std::max<qint64>(0, s.outgoing.front().dueReal - m_real.elapsed())));
        }
        return;
    }
    s.socket->write(line + s.dialect.lineEnd);
    if (record >= 0) {
        m_lines[size_t(record)].repliedAtMs = now();
    }
    note("s" + QByteArray::number(s.id) + " > " + line.left(120));
}

// With slowMs 0 the loop drains the whole queue without looking at due times; otherwise it writes
// what is due and rearms the timer for the next front.
void RandomUnit::flush(Session& s) {
    while (!s.closed && !s.hung && !s.outgoing.empty() &&
           (s.slowMs == 0 || s.outgoing.front().dueReal <= m_real.elapsed())) {
        const Session::Out out = s.outgoing.front();
        s.outgoing.pop_front();
        s.socket->write(out.line + s.dialect.lineEnd);
        if (out.record >= 0) {
            m_lines[size_t(out.record)].repliedAtMs = now();
        }
        note("s" + QByteArray::number(s.id) + " > " + out.line.left(120) + " (late)");
    }
    if (s.closed || s.hung) {
        s.outgoing.clear();
    } else if (!s.outgoing.empty()) {
        s.flusher.start(int(std::max<qint64>(0, s.outgoing.front().dueReal - m_real.elapsed())));
    }
}

// Counts queued replies on open sessions that are not hung.
int RandomUnit::pendingReplies() const {
    int n = 0;
    for (const std::unique_ptr<Session>& s : m_sessions) {
        if (!s->closed && !s->hung) {
            n += int(s->outgoing.size());
        }
    }
    return n;
}

// The most recently opened session still open; a hung one counts.
RandomUnit::Session* RandomUnit::newest() {
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it) {
        if (!(*it)->closed) {
            return it->get();
        }
    }
    return nullptr;
}

// Marking closed before the socket call keeps the disconnected handler quiet and stops further
// writes. Abort sends a reset; disconnectFromHost closes in order.
void RandomUnit::drop(Session& s, bool abortIt, const char* why) {
    if (s.closed) {
        return;
    }
    s.closed = true;
    s.outgoing.clear();
    s.flusher.stop();
    note("s" + QByteArray::number(s.id) + " " + why + (abortIt ? " (reset)" : " (closed)"));
    if (abortIt) {
        s.socket->abort();
    } else {
        s.socket->disconnectFromHost();
    }
}

// Does nothing unless the newest session is logged in.
void RandomUnit::lapseAfter(int commands) {
    if (Session* s = newest(); s && s->loggedIn) {
        s->lapseAfter = commands;
        note("s" + QByteArray::number(s->id) + ": the login lapses after " +
             QByteArray::number(commands) + " commands");
    }
}

void RandomUnit::lapseLogins(qint64 forMs) {
    m_lapseUntil = now() + forMs;
    note("logins lapse at once for " + QByteArray::number(forMs) + " ms");
}

// Sessions already logged in keep their login.
void RandomUnit::refuseLogins(qint64 forMs, const QByteArray& words) {
    m_refusalUntil = now() + forMs;
    m_refusal = words;
    note("logins refused with '" + words + "' for " + QByteArray::number(forMs) + " ms");
}

void RandomUnit::reset() {
    if (Session* s = newest()) {
        drop(*s, true, "dropped");
    }
}

// Queued replies are discarded and the socket stays open, so the relay sees silence.
void RandomUnit::hang() {
    if (Session* s = newest()) {
        s->hung = true;
        s->outgoing.clear();
        note("s" + QByteArray::number(s->id) + " hangs");
    }
}

// Setting 0 does not flush at once; queued lines wait for the flusher, and that flush then drains
// the whole queue.
void RandomUnit::slow(int ms) {
    m_slowMs = ms;
    for (const std::unique_ptr<Session>& s : m_sessions) {
        s->slowMs = ms;
    }
    note("replies wait " + QByteArray::number(ms) + " ms");
}

// Open sessions are untouched, and the refused spell can only be extended, never shortened.
void RandomUnit::refuseConnections(qint64 forMs) {
    m_server.close();
    m_refuseUntil = std::max(m_refuseUntil, now() + forMs);
    note("connections refused for " + QByteArray::number(forMs) + " ms");
}

// chance(50) is drawn for every session, closed ones included, before drop skips them. The store
// goes back to startup values while m_applied keeps its history.
void RandomUnit::reboot(qint64 downMs) {
    ++m_reboots;
    for (const std::unique_ptr<Session>& s : m_sessions) {
        drop(*s, chance(50), "ended by a reboot");
    }
    m_server.close();
    m_downUntil = now() + downMs;
    for (const QByteArray& key : StateKeys) {
        m_store.insert(key, startupValue(key));
    }
    note("reboots, down for " + QByteArray::number(downMs) + " ms");
}

// Queues are flushed at once and pending lapse counts cleared. Sessions already lapsed stay logged
// out, and hung ones stay hung.
void RandomUnit::heal() {
    m_slowMs = 0;
    for (const std::unique_ptr<Session>& s : m_sessions) {
        s->slowMs = 0;
        s->lapseAfter = -1;
        flush(*s);
    }
    m_downUntil = 0;
    m_refuseUntil = 0;
    m_lapseUntil = 0;
    m_refusalUntil = 0;
    note("healed");
    tick();
}

bool RandomUnit::hungSession() const {
    for (const std::unique_ptr<Session>& s : m_sessions) {
        if (!s->closed && s->hung) {
            return true;
        }
    }
    return false;
}

void RandomUnit::abortHung() {
    for (const std::unique_ptr<Session>& s : m_sessions) {
        if (s->hung) {
            drop(*s, true, "hung, ended");
        }
    }
}

// Walks the later lines of the same session. It returns false at the next identical login line. It
// returns true at the first line that is not a login, came while logged in, and got a first reply
// other than LapseWords. Lines without replies (hung, queued) are passed over.
bool RandomUnit::loginHeld(size_t index, const QByteArray& login) const {
    const Line& l = m_lines[index];
    for (size_t j = index + 1; j < m_lines.size(); ++j) {
        const Line& next = m_lines[j];
        if (next.session != l.session) {
            continue;
        }
        const QByteArray text = next.text.trimmed();
        if (text == login) {
            return false;
        }
        if (!text.toLower().startsWith("login ") && next.loggedIn && !next.replies.isEmpty() &&
            next.replies.first() != LapseWords) {
            return true;
        }
    }
    return false;
}

// At most three following lines of the same session, stopping at a login line and cutting each
// line and its replies to 60 characters.
QByteArray RandomUnit::sessionAfter(size_t index) const {
    const Line& l = m_lines[index];
    QByteArrayList said{"s" + QByteArray::number(l.session) + ": '" + l.text + "' -> '" +
                        l.replies.join(" | ") + "'"};
    for (size_t j = index + 1; j < m_lines.size() && said.size() < 4; ++j) {
        const Line& next = m_lines[j];
        if (next.session != l.session) {
            continue;
        }
        if (next.text.trimmed().toLower().startsWith("login ")) {
            break;
        }
        said << "'" + next.text.left(60) + "' -> '" + next.replies.join(" | ").left(60) + "'";
    }
    return said.join(", ");
}

// A digit directly before the '#' rules a line out: for 3, "x7#3" is not found and "x #3" is. A
// text that is only the mark matches.
std::vector<size_t> RandomUnit::linesNumbered(int n) const {
    const QByteArray mark = "#" + QByteArray::number(n);
    std::vector<size_t> found;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const QByteArray t = m_lines[i].text.trimmed();
        const qsizetype before = t.size() - mark.size() - 1;
        if (t.endsWith(mark) &&
            (before < 0 || std::isdigit(static_cast<unsigned char>(t[before])) == 0)) {
            found.push_back(i);
        }
    }
    return found;
}
