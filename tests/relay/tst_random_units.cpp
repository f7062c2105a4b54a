// Units whose ways and faults are drawn from a seed, against the whole relay on
// real sockets, with player texts drawn from a hostile set: after each run the
// relay's rules are checked against what the unit really received and wrote.
//   1. Logins within the budget: the first at once, each later one 30 s after the one
//      before at least; after logins that did not lead to a command the unit took,
//      twice that after each, up to 300 s.
//   2. What the relay believes is on air is what the unit holds; no incident says a
//      value differs that does not, no message is said unanswered that was
//      answered, no key the unit reads is said to be unreadable.
//   3. Nothing lost, nothing out of order: the numbers the unit took for a key only
//      grow, and the player's last name and text are on air at the end.
//   4. No reply counted for another line: each value read is one the unit answered
//      to that very query.
//   5. No action written again by the replay.
// One seed alone: TRELVO_SEED=1234 build/tests/tst_random_units; more seeds:
// TRELVO_SEEDS=1000 (from TRELVO_SEED_FIRST, 1 by default); what a run did, even when
// it passed: TRELVO_SHOW=1.
#include "RandomPlayer.h"
#include "RandomUnit.h"
#include "RelayFaultFixture.h"

#include "base/TextFormat.h"
#include "relay/OnAirMemory.h"

#include <QRegularExpression>
#include <QUdpSocket>
#include <QtTest>

#include <cstdio>
#include <map>
#include <random>

namespace {

constexpr int DefaultSeeds = 150; // about 2.5 minutes on two cores
constexpr int Steps = 24;
constexpr int PeriodS = 10; // Verifier_Etat: the shortest period
constexpr qint64 SpacingMs = 30000;
constexpr qint64 MaxSpacingMs = 300000;
constexpr qint64 SlackMs = 500;
const QByteArray RelayLogin = "login admin,secret";

// Seeds that showed a fault, and what it was; each is run under its own name.
struct KnownSeed {
    quint32 seed;
    const char* showed;
};
const KnownSeed KnownSeeds[] = {
    // The player's raw "help" answered by a listing with no end of its own: the relay
    // never takes the listing as over, says the unit did not answer it, and holds
    // every later message for that unit for good.
    {4, "a listing with no end holds the unit's messages for good"},
    // The same listing, ended by a pause the clock saw but no timer yet: the values
    // to give back after the unit's reboot waited behind it, and the unit stayed on
    // its start-up name and text.
    {18, "values to give back stuck behind a listing with no end"},
    // The player set rds.ps to "rds.ps=Fake #1"; the unit answers its query with the
    // bare value "rds.ps=Fake #1", which the relay reads as "Fake #1": an incident
    // that says the name on air differs.
    {35, "a value that starts with its own key read back as differing"},
    // The unit answers the login "Invalid password" (no "ERROR"), then "Login
    // required" to everything: a login every 30 s, no back-off.
    {31, "a login taken in words that refuse it, logged in again every 30 s"},
    // Each login lapses at once: logins 30 s apart where 60 s, then 120 s are due.
    {76, "logins that lapse at once are not backed off"},
};

class Run {
public:
    explicit Run(quint32 seed) : m_seed(seed), m_rng(seed), m_unit(seed * 7919u + 1u, f.clock) {
        FrmSetup& s = f.program.frmSetup;
        s.TexteSound4VerifierEtat.setText(QString::number(PeriodS));
        s.CheckSound4CorrigerEtat.setValue(chance(50) ? 1 : 0);
        s.CheckSound4RejouerEtat.setValue(1);
        m_rdsPort = f.listen(1);
        m_faultRate = draw(3) * 8; // some seeds without faults, some with many
        f.configureUnit(0, m_unit.port(), QString(), QStringLiteral("admin"),
                        QStringLiteral("secret"));
        m_startMs = now();
        f.program.sessions.CommandSound4Login_Click(0);
        f.program.onAirCheck.tick();
    }

    void play() {
        for (int step = 0; step < Steps; ++step) {
            m_unit.tick();
            const int r = draw(100);
            if (r < 55) {
                playerMessage();
            } else if (r < 70) {
                advance();
            } else if (r < 70 + m_faultRate) {
                fault();
            }
            QTest::qWait(10 + draw(10));
        }
    }

    // Every fault ends and the relay is given the time it needs to bring the unit
    // back, hand over what it holds and read back what it set.
    void settle() {
        m_unit.heal();
        waitForReplies(); // the replies held back by a slow spell are out now
        if (m_unit.hungSession()) {
            f.clock.advance(11000); // the relay judges the silent session hung
            (void)QTest::qWaitFor([&] { return !m_unit.hungSession(); }, 1500);
            m_unit.abortHung();
        }
        for (int i = 0; i < 20; ++i) {
            if (!m_unit.listening()) {
                m_unit.heal(); // rebooting on a reboot the player asked for: back at once
            }
            tick30s();
            QTest::qWait(30);
            waitForReplies();
            if (quiet()) {
                QTest::qWait(80); // a reboot asked for follows its "OK"
                if (quiet() && m_unit.listening()) {
                    break;
                }
            }
        }
        // One more read-back round once all is written.
        f.clock.advance(PeriodS * 1000 + 500);
        for (int i = 0; i < 12; ++i) {
            f.program.onAirCheck.tick();
            QTest::qWait(25);
            if (i >= 2 && f.program.sound4Link.unit(0).awaited.isEmpty()) {
                break;
            }
        }
        QTest::qWait(30);
    }

    QStringList check() {
        m_trace = traceText();
        checkLogins();
        checkOnAir();
        checkOrder();
        checkPlacement();
        checkActions();
        m_failures.removeDuplicates();
        return m_failures;
    }

    QString report() const {
        QString text =
            QStringLiteral("seed %1 broke %2 rule(s):\n").arg(m_seed).arg(m_failures.size());
        for (const QString& failure : m_failures.mid(0, 20)) {
            text += QStringLiteral("  ") + failure + u'\n';
        }
        text += QStringLiteral("the unit's last events:\n");
        const QByteArrayList& journal = m_unit.journal();
        for (const QByteArray& line : journal.mid(std::max<qsizetype>(0, journal.size() - 70))) {
            text += QStringLiteral("    ") + QString::fromUtf8(line) + u'\n';
        }
        text += QStringLiteral("the relay's trace (sessions, incidents, warnings):\n");
        QStringList kept;
        static const QRegularExpression told(QStringLiteral(
            "Err:|Warning:|Try to|restored|login answered|Player Send|Re-Added|cannot be read|"
            "kept as|set again|Closed \\||Connected \\|"));
        for (const QString& line : m_trace.split(u'\n')) {
            if (told.match(line).hasMatch()) {
                kept << line.left(220);
            }
        }
        for (const QString& line : kept.mid(std::max<qsizetype>(0, kept.size() - 60))) {
            text += QStringLiteral("    ") + line + u'\n';
        }
        text +=
            QStringLiteral("run it alone: TRELVO_SEED=%1 build/tests/tst_random_units").arg(m_seed);
        return text;
    }

private:
    qint64 now() const { return qint64(f.clock.millisecondsSinceBoot()); }
    int draw(int below) { return int(m_rng() % quint32(below)); }
    bool chance(int percent) { return draw(100) < percent; }

    void fail(int rule, const QString& what) {
        m_failures << QStringLiteral("rule %1: ").arg(rule) + what;
    }

    // --- The player ---------------------------------------------------------

    QString text() {
        if (chance(12)) {
            return Exact[draw(3)];
        }
        QString base = Hostile[draw(int(std::size(Hostile)))];
        if (base.isEmpty()) {
            base = QStringLiteral("A long radio text");
            while (base.size() < 210) {
                base += QStringLiteral(" and more of it");
            }
        }
        return base + QStringLiteral(" #") + QString::number(++m_number);
    }

    void send(int listener, const QString& datagram, Sent sent, const QString& command) {
        sent.message = datagram;
        sent.number = numberOf(sent.value);
        sent.command = command;
        m_sent.push_back(sent);
        QUdpSocket socket;
        socket.writeDatagram(toWindows1252(datagram), QHostAddress::LocalHost,
                             listener == 0 ? f.player : m_rdsPort);
    }

    void sd4(const QString& command, Sent sent) {
        send(0, QStringLiteral("<SD4:") + command + QStringLiteral("><NoSound4:0>"), sent, command);
    }

    void set(const QString& key, const QString& value) {
        sd4(key + u'=' + value, sentOf(Sent::Kind::Set, key, value));
    }

    void playerMessage() {
        static const QString readable[] = {QStringLiteral("rds.ps"), QStringLiteral("rds.rt"),
                                           QStringLiteral("preset.name"),
                                           QStringLiteral("preset.current")};
        const int r = draw(100);
        if (r < 22) {
            const QString t = text();
            send(1, QStringLiteral("<RDS:PS><Msg:") + t + u'>',
                 sentOf(Sent::Kind::Set, QStringLiteral("rds.ps"), t),
                 QStringLiteral("rds.ps=") + t);
        } else if (r < 40) {
            const QString t = text();
            send(1, QStringLiteral("<RDS:RT><Msg:") + t + u'>',
                 sentOf(Sent::Kind::Set, QStringLiteral("rds.rt"), t),
                 QStringLiteral("rds.rt=") + t);
        } else if (r < 50) {
            static const QString keys[] = {QStringLiteral("rds.ps"), QStringLiteral("rds.rt"),
                                           QStringLiteral("preset.name")};
            set(keys[draw(3)], text());
        } else if (r < 56) {
            static const QString keys[] = {QStringLiteral("rds.pty"),
                                           QStringLiteral("preset.current")};
            set(keys[draw(2)], QStringLiteral("#") + QString::number(++m_number));
        } else if (r < 62) {
            const QString key = readable[draw(4)];
            sd4(key + u'?', sentOf(Sent::Kind::Query, key, QString()));
        } else if (r < 67) {
            const QString item = QString::number(88 + draw(20)) + QStringLiteral(".1");
            sd4(QStringLiteral("rds.af") +
                    (chance(60) ? QStringLiteral("+=") : QStringLiteral("-=")) + item,
                sentOf(Sent::Kind::ListEdit, QStringLiteral("rds.af"), QString()));
        } else if (r < 71) {
            const QString key = readable[draw(4)];
            sd4(key + (chance(70) ? u'!' : u'*'), sentOf(Sent::Kind::Notify, key, QString()));
        } else if (r < 80) {
            const QString value = QStringLiteral("pulse #") + QString::number(++m_number);
            sd4(QStringLiteral("test.pulse=") + value,
                sentOf(Sent::Kind::Action, QStringLiteral("test.pulse"), value));
        } else if (r < 82) {
            sd4(QStringLiteral("system.reboot=1"),
                sentOf(Sent::Kind::Reboot, QStringLiteral("system.reboot"), QStringLiteral("1")));
        } else if (r < 90) {
            const QString t = text();
            sd4(QStringLiteral("song.title=") + t,
                sentOf(Sent::Kind::Unknown, QStringLiteral("song.title"), t));
        } else {
            static const QString raw[] = {QStringLiteral("login admin,player"),
                                          QStringLiteral("logout"), QStringLiteral("help"),
                                          QStringLiteral("help rds")};
            const QString line = raw[draw(4)];
            sd4(line, sentOf(Sent::Kind::Raw, QString(), line));
        }
    }

    // --- Time and faults ----------------------------------------------------

    // The unit's slow replies are out, and the relay had the time to read what the
    // unit wrote: a reply late only because the clock jumped is no fault of the relay's.
    void waitForReplies() {
        (void)QTest::qWaitFor([&] { return m_unit.pendingReplies() == 0; }, 600);
        (void)QTest::qWaitFor([&] { return f.program.sound4Link.unit(0).awaited.isEmpty(); }, 200);
    }

    void tick30s() {
        f.reconnectionTick();
        f.program.onAirCheck.tick();
    }

    // The clock moves on without waiting: the 30 s reconnection, or a read-back
    // period. Slow replies are let out first: a reply late by the clock alone is no
    // fault of the relay's.
    void advance() {
        waitForReplies();
        if (chance(55)) {
            tick30s();
        } else {
            f.clock.advance(PeriodS * 1000 + 500);
            f.program.onAirCheck.tick();
        }
    }

    void fault() {
        static const QByteArray refusals[] = {"ERROR : bad password", "Invalid password",
                                              "Login failed"};
        switch (draw(9)) {
        case 0:
            m_unit.lapseAfter(draw(3));
            break;
        case 1:
            m_unit.lapseLogins(30000 + draw(6) * 30000);
            break;
        case 2:
            m_unit.refuseLogins(30000 + draw(6) * 30000, refusals[draw(3)]);
            break;
        case 3:
        case 4:
            m_unit.reset();
            break;
        case 5:
            m_unit.hang();
            break;
        case 6:
            m_unit.slow(40 + draw(200));
            break;
        case 7:
            m_unit.refuseConnections(3000 + draw(40) * 1000);
            break;
        case 8:
            m_unit.reboot(2000 + draw(30) * 1000);
            break;
        }
    }

    bool quiet() {
        return f.program.sessions.authorised(0) && f.program.dataArrival.hold(0).isEmpty() &&
               !f.program.dataArrival.unitDown(0) &&
               f.program.sound4Link.unit(0).awaited.isEmpty() && m_unit.pendingReplies() == 0;
    }

    QString traceText() {
        f.program.trace.TraceLogForce(f.program.frmSetup.ListeLog);
        const QDir folder(
            f.program.paths.toNative(f.program.state.PbTParametresSite.Base[0].Dossier_Histo));
        QString all;
        for (const QString& name :
             folder.entryList({QStringLiteral("*.Log")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                all += fromWindows1252(file.readAll());
            }
        }
        return all;
    }

    // --- What the unit saw --------------------------------------------------

    using Line = RandomUnit::Line;
    const std::vector<Line>& lines() const { return m_unit.received(); }

    static bool isLogin(const QByteArray& text) {
        return text.trimmed().toLower().startsWith("login ");
    }

    bool held(size_t login) const { return m_unit.loginHeld(login, RelayLogin); }
    QString sessionAfter(size_t login) const {
        return QString::fromUtf8(m_unit.sessionAfter(login));
    }

    // The unit's receipts of a message: the lines that end with its number's mark,
    // or, for one without a number, the very line (an unnumbered set is ambiguous).
    std::vector<size_t> receiptsOf(const Sent& s) const {
        if (s.number >= 0) {
            return m_unit.linesNumbered(s.number);
        }
        std::vector<size_t> found;
        for (size_t i = 0;
             s.kind != Sent::Kind::Set && s.kind != Sent::Kind::Unknown && i < lines().size();
             ++i) {
            if (QString::fromUtf8(lines()[i].text.trimmed()) == s.command) {
                found.push_back(i);
            }
        }
        return found;
    }

    bool givenUp(const QString& message) const {
        return m_trace.contains(QStringLiteral("given up: ") + message);
    }

    // --- Rule 1: logins within the budget -----------------------------------

    void checkLogins() {
        std::vector<size_t> logins;
        for (size_t i = 0; i < lines().size(); ++i) {
            if (lines()[i].text.trimmed() == RelayLogin) {
                logins.push_back(i);
            }
        }
        if (logins.empty()) {
            fail(1, QStringLiteral("no login reached the unit"));
            return;
        }
        if (lines()[logins[0]].atMs - m_startMs > 1000) {
            fail(1, QStringLiteral("the first login came %1 ms after the start")
                        .arg(lines()[logins[0]].atMs - m_startMs));
        }
        int unheld = 0;
        for (size_t n = 1; n < logins.size(); ++n) {
            const size_t before = logins[n - 1];
            unheld = held(before) ? 0 : unheld + 1;
            const qint64 needed =
                std::min(SpacingMs << std::min(std::max(unheld - 1, 0), 8), MaxSpacingMs);
            const qint64 gap = lines()[logins[n]].atMs - lines()[before].atMs;
            if (gap + SlackMs < needed) {
                fail(1, QStringLiteral("a login %1 ms after the one before (%2 in a row that "
                                       "did not hold, %3 s due): %4")
                            .arg(gap)
                            .arg(unheld)
                            .arg(needed / 1000)
                            .arg(sessionAfter(before)));
            }
        }
        // A lapse is the unit's answer that it wants a login, never the player's text
        // quoted or read back.
        static const QRegularExpression incident(QStringLiteral("Err: TELNET: Sound4 #0: (.*)$"));
        QSet<QString> lapseWords;
        for (const Line& l : lines()) {
            if (isLogin(l.text)) {
                continue;
            }
            for (const QByteArray& reply : l.replies) {
                if (reply != RandomUnit::LapseWords && reply.toLower().contains("login required")) {
                    lapseWords.insert(QString::fromUtf8(reply));
                }
            }
        }
        for (const QString& line : m_trace.split(u'\n')) {
            const QRegularExpressionMatch m = incident.match(line.trimmed());
            if (m.hasMatch() && lapseWords.contains(m.captured(1).trimmed())) {
                fail(1, QStringLiteral("a reply that is no lapse was read as one: '%1'")
                            .arg(m.captured(1).trimmed()));
            }
        }
    }

    // --- Rule 2: what is on air ---------------------------------------------

    void checkOnAir() {
        const OnAirMemory& memory = f.program.dataArrival.onAir();
        const QString address = f.program.dataArrival.addressOf(0);
        for (const QString& key : memory.keys(0, address)) {
            const HeldMessage* set = memory.find(0, address, key);
            if (!set || !m_unit.readable(key.toUtf8())) {
                continue;
            }
            const QString believed = OnAirMemory::valueOf(set->command).trimmed();
            const QString onUnit = QString::fromUtf8(m_unit.value(key.toUtf8())).trimmed();
            if (believed != onUnit && !givenUp(set->message)) {
                fail(2, QStringLiteral("%1: the unit holds '%2', the relay believes '%3'")
                            .arg(key, onUnit.left(80), believed.left(80)));
            }
        }
        for (const char* key : {"rds.ps", "rds.rt"}) {
            const bool setByRelay =
                std::any_of(m_unit.applied().begin(), m_unit.applied().end(),
                            [&](const RandomUnit::Applied& a) { return a.key == key; });
            if (setByRelay && !memory.find(0, address, QLatin1String(key))) {
                fail(2, QStringLiteral("%1: set on the unit ('%2'), the relay believes nothing")
                            .arg(QLatin1String(key))
                            .arg(QString::fromUtf8(m_unit.value(key)).left(80)));
            }
        }
        static const QRegularExpression onAirIs(
            QStringLiteral("Err: TELNET: Sound4 #0: (\\S+) on air is '(.*)', the "
                           "(?:player|operator) set '(.*)'$"));
        static const QRegularExpression unreadable(QStringLiteral(
            "TELNET: Sound4 #0: (\\S+) cannot be read back \\((.*)\\): not verified"));
        static const QRegularExpression notAnswered(
            QStringLiteral("did not answer in 10 s: taken as delivered: (.*)$"));
        for (const QString& raw : m_trace.split(u'\n')) {
            const QString line = raw.trimmed();
            if (const QRegularExpressionMatch m = onAirIs.match(line); m.hasMatch()) {
                const QString key = m.captured(1);
                const QString read = m.captured(2);
                const QString set = m.captured(3);
                if (!answered(key, read)) {
                    if (const QString answer = answerHolding(key, read); !answer.isEmpty()) {
                        fail(2, QStringLiteral("false incident: %1 on air is '%2', set '%3' "
                                               "(read from the answer '%4')")
                                    .arg(key, read.left(80), set.left(80), answer.left(80)));
                    } else {
                        fail(4,
                             QStringLiteral("%1 read as '%2', which the unit never answered to %1?")
                                 .arg(key, read.left(80)));
                    }
                } else if (read != QString::fromUtf8(RandomUnit::startupValue(key.toUtf8()))) {
                    QString why = QStringLiteral("the unit answered it, and it is what the relay "
                                                 "wrote");
                    if (numberOf(read) >= 0 && numberOf(read) != numberOf(set)) {
                        why = QStringLiteral("the unit holds another message than the relay "
                                             "remembers");
                    }
                    fail(2, QStringLiteral("false incident: %1 on air is '%2', set '%3' (%4)")
                                .arg(key, read.left(80), set.left(80), why));
                }
            } else if (const QRegularExpressionMatch u = unreadable.match(line); u.hasMatch()) {
                const QString key = u.captured(1);
                if (m_unit.readable(key.toUtf8())) {
                    if (answered(key, u.captured(2))) {
                        fail(2, QStringLiteral("%1 said not readable from its own value '%2'")
                                    .arg(key, u.captured(2).left(80)));
                    } else {
                        fail(4, QStringLiteral("%1 said not readable from '%2', no answer to %1?")
                                    .arg(key, u.captured(2).left(80)));
                    }
                }
            } else if (const QRegularExpressionMatch d = notAnswered.match(line); d.hasMatch()) {
                const QString message = d.captured(1);
                for (const Sent& s : m_sent) {
                    if (s.message != message) {
                        continue;
                    }
                    const std::vector<size_t> got = receiptsOf(s);
                    const bool allAnswered =
                        !got.empty() && std::all_of(got.begin(), got.end(), [&](size_t i) {
                            const Line& l = lines()[i];
                            return l.repliedAtMs >= 0 && l.repliedAtMs - l.atMs < 10000;
                        });
                    if (allAnswered) {
                        fail(2, QStringLiteral("said unanswered, answered '%1' at once: %2")
                                    .arg(QString::fromUtf8(lines()[got.back()].replies.join(" | ")),
                                         message.left(80)));
                    }
                    break;
                }
            }
        }
    }

    // Whether the unit answered a query of the key with that value (or line).
    bool answered(const QString& key, const QString& value) const {
        const QString wanted = bare(value);
        for (const QByteArray& a : m_unit.answersTo(key.toUtf8())) {
            if (bare(QString::fromUtf8(a)) == wanted) {
                return true;
            }
        }
        return false;
    }

    // A bare answer to a query of the key that reads "key=value", whose value part
    // is "value": empty when none.
    QString answerHolding(const QString& key, const QString& value) const {
        for (const QByteArray& a : m_unit.answersTo(key.toUtf8())) {
            const QString line = QString::fromUtf8(a);
            if (line.startsWith(key + u'=') && bare(line.mid(key.size() + 1)) == bare(value)) {
                return line;
            }
        }
        return {};
    }

    // --- Rule 3: nothing lost, nothing out of order ---------------------------

    void checkOrder() {
        std::map<QByteArray, std::pair<int, size_t>> last; // key -> number, line
        for (const RandomUnit::Applied& a : m_unit.applied()) {
            const int n = numberOf(QString::fromUtf8(a.value));
            if (n < 0) {
                continue;
            }
            const auto before = last.find(a.key);
            if (before != last.end() && n < before->second.first) {
                const Sent* newer = sentNumber(before->second.first);
                if (!newer || !givenUp(newer->message)) {
                    fail(3, QStringLiteral("%1 went back from #%2 to #%3 (s%4: '%5')")
                                .arg(QString::fromUtf8(a.key))
                                .arg(before->second.first)
                                .arg(n)
                                .arg(lines()[size_t(a.line)].session)
                                .arg(QString::fromUtf8(lines()[size_t(a.line)].text.left(80))));
                }
            }
            last[a.key] = {n, size_t(a.line)};
        }
        for (const char* key : {"rds.ps", "rds.rt"}) {
            const Sent* lastSent = nullptr;
            for (const Sent& s : m_sent) {
                if (s.kind == Sent::Kind::Set && s.key == QLatin1String(key)) {
                    lastSent = &s;
                }
            }
            if (!lastSent || givenUp(lastSent->message) || !m_unit.listening()) {
                continue;
            }
            const QString onUnit = QString::fromUtf8(m_unit.value(key)).trimmed();
            const bool same = lastSent->number >= 0 ? numberOf(onUnit) == lastSent->number
                                                    : onUnit == lastSent->value;
            if (!same) {
                fail(3, QStringLiteral("%1 on the unit is '%2', the player's last was '%3'")
                            .arg(QLatin1String(key), onUnit.left(80), lastSent->value.left(80)));
            }
        }
        // Every other numbered command reached the unit at least once.
        for (const Sent& s : m_sent) {
            if (s.number < 0 || s.key == QLatin1String("rds.ps") ||
                s.key == QLatin1String("rds.rt") || givenUp(s.message)) {
                continue;
            }
            if (receiptsOf(s).empty()) {
                fail(3, QStringLiteral("never reached the unit: %1").arg(s.message.left(100)));
            }
        }
    }

    const Sent* sentNumber(int n) const {
        for (const Sent& s : m_sent) {
            if (s.number == n) {
                return &s;
            }
        }
        return nullptr;
    }

    // --- Rule 4: each reply counted for its own line --------------------------

    void checkPlacement() {
        for (const OnAirCheck::Reading& r : f.program.onAirCheck.readings(0)) {
            if ((r.status != OnAirCheck::Status::Confirmed &&
                 r.status != OnAirCheck::Status::Different) ||
                r.onAir.isEmpty() || answered(r.key, r.onAir)) {
                continue;
            }
            if (const QString line = answerHolding(r.key, r.onAir); !line.isEmpty()) {
                fail(2, QStringLiteral("%1 read as '%2' from the unit's answer '%3': a value "
                                       "that starts with its own key taken for its key")
                            .arg(r.key, r.onAir.left(80), line.left(80)));
            } else {
                fail(4, QStringLiteral("%1 read as '%2', which the unit never answered to %1?")
                            .arg(r.key, r.onAir.left(80)));
            }
        }
        const QString refusal = f.program.state.relayCounters.units[0].lastRefusal;
        if (!refusal.isEmpty()) {
            bool paired = false;
            // "command: reply", the command as the player gave it (the unit may have
            // received it encoded otherwise: it is known by its number).
            for (const Line& l : lines()) {
                for (const QByteArray& reply : l.replies) {
                    const QString words = QStringLiteral(": ") + QString::fromUtf8(reply);
                    if (!refusal.endsWith(words)) {
                        continue;
                    }
                    const QString command = refusal.chopped(words.size());
                    const QString text = QString::fromUtf8(l.text.trimmed());
                    paired = paired || command == text ||
                             (numberOf(command) >= 0 && numberOf(command) == numberOf(text));
                }
            }
            if (!paired) {
                fail(4, QStringLiteral("a refusal paired with a line the unit did not refuse "
                                       "so: '%1'")
                            .arg(refusal.left(160)));
            }
        }
        static const QRegularExpression keptAs(QStringLiteral(
            "TELNET: Sound4 #0: (\\S+?)=(.*) is kept as '(.*)': taken as set from now on"));
        for (const QString& line : m_trace.split(u'\n')) {
            if (const QRegularExpressionMatch m = keptAs.match(line); m.hasMatch()) {
                fail(4, QStringLiteral("%1 learnt as kept in a form of its own: '%2' for '%3'")
                            .arg(m.captured(1), m.captured(3).left(80), m.captured(2).left(80)));
            }
        }
    }

    // --- Rule 5: actions written once ---------------------------------------

    void checkActions() {
        int reboots = 0;
        for (const Sent& s : m_sent) {
            const qsizetype again =
                m_trace.count(QStringLiteral("Re-Added to ListeDataArrival: ") + s.message);
            if (s.kind == Sent::Kind::Reboot) {
                ++reboots;
                continue;
            }
            if (s.kind != Sent::Kind::Action) {
                continue;
            }
            const qsizetype got = qsizetype(receiptsOf(s).size());
            if (got > 1 + again) {
                fail(5, QStringLiteral("%1 written %2 times, sent once, resent %3 times")
                            .arg(s.message)
                            .arg(got)
                            .arg(again));
            }
        }
        qsizetype rebootLines = 0;
        for (const Line& l : lines()) {
            rebootLines += l.text.trimmed() == "system.reboot=1" ? 1 : 0;
        }
        const qsizetype again =
            m_trace.count(QStringLiteral("Re-Added to ListeDataArrival: <SD4:system.reboot=1>"));
        if (rebootLines > reboots + again) {
            fail(5, QStringLiteral("system.reboot=1 written %1 times, sent %2, resent %3 (the unit "
                                   "rebooted %4 times)")
                        .arg(rebootLines)
                        .arg(reboots)
                        .arg(again)
                        .arg(m_unit.reboots()));
        }
    }

    quint32 m_seed;
    std::mt19937 m_rng;
    FaultFixture f;
    RandomUnit m_unit;
    quint16 m_rdsPort = 0;
    int m_faultRate = 0;
    int m_number = 0;
    qint64 m_startMs = 0;
    std::vector<Sent> m_sent;
    QString m_trace;
    QStringList m_failures;
};

} // namespace

class TestRandomUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rulesHold_data();
    void rulesHold();
};

void TestRandomUnits::rulesHold_data() {
    QTest::addColumn<quint32>("seed");
    const QByteArray one = qgetenv("TRELVO_SEED");
    if (!one.isEmpty()) {
        QTest::newRow(("seed " + one).constData()) << one.toUInt();
        return;
    }
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("TRELVO_SEEDS", &ok);
    bool fromSet = false;
    const int from = qEnvironmentVariableIntValue("TRELVO_SEED_FIRST", &fromSet);
    const quint32 first = fromSet && from > 0 ? quint32(from) : 1;
    QSet<quint32> named;
    for (const KnownSeed& known : KnownSeeds) {
        if (first == 1) { // the named seeds run with the first range only
            named.insert(known.seed);
            QTest::newRow(qPrintable(
                QStringLiteral("seed %1: %2").arg(known.seed).arg(QLatin1String(known.showed))))
                << known.seed;
        }
    }
    for (quint32 seed = first; seed < first + quint32(ok && count > 0 ? count : DefaultSeeds);
         ++seed) {
        if (!named.contains(seed)) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
        }
    }
}

void TestRandomUnits::rulesHold() {
    QFETCH(quint32, seed);
    Run run(seed);
    run.play();
    run.settle();
    const QStringList failures = run.check();
    if (!failures.isEmpty() || qEnvironmentVariableIsSet("TRELVO_SHOW")) {
        // In full on standard error: a test's message is cut.
        std::fprintf(stderr, "%s\n", qPrintable(run.report()));
    }
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(seed) +
                                            failures.join(QStringLiteral("; ")).left(900)));
}

QTEST_GUILESS_MAIN(TestRandomUnits)
#include "tst_random_units.moc"
