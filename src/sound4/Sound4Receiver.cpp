#include "sound4/Sound4Receiver.h"

#include "base/Blanks.h"
#include "base/Clock.h"
#include "base/ErrorTrap.h"
#include "base/TextFormat.h"
#include "base/TimeStamp.h"
#include "base/TraceSink.h"
#include "model/FrmSetup.h"
#include "model/ProgramState.h"
#include "platform/EventPump.h"
#include "sound4/Sound4Link.h"

#include <QTimer>

#include <algorithm>

namespace {

bool isSpaces(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' '; });
}

// A line as read, without the blanks at either end (a NUL after a line end, as
// telnet sends a bare CR, counts as a blank).
QByteArray lineOf(QByteArrayView piece) {
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    qsizetype first = 0;
    qsizetype last = piece.size();
    while (first < last && blank(piece.at(first))) {
        ++first;
    }
    while (last > first && blank(piece.at(last - 1))) {
        --last;
    }
    return piece.sliced(first, last - first).toByteArray();
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// A line ends at CR LF, CR or LF (the empty line between a CR and its LF is
// ignored): the first line end at or after "from", -1 when none.
qsizetype lineEnd(QByteArrayView text, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (isLineEnd(text.at(i))) {
            return i;
        }
    }
    return -1;
}

qsizetype lastLineEnd(QByteArrayView text) {
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (isLineEnd(text.at(i))) {
            return i;
        }
    }
    return -1;
}

bool sameNoCase(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

Sound4Receiver::Sound4Receiver(ProgramState& state, FrmSetup& setup, Sound4Link& link,
                               TraceSink& trace, ErrorReporter& errors, EventPump& events,
                               const Clock& clock)
    : m_state(state), m_setup(setup), m_link(link), m_trace(trace), m_errors(errors),
      m_events(events), m_clock(clock) {
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        TelnetConnection* connection = m_link.connection(unit);
        if (!connection) {
            continue;
        }
        const qint16 u = qint16(unit);
        connect(connection, &TelnetConnection::dataReceived, this,
                [this, u] { TelnetSound4_Receive(u); });
        QTimer& quiet = m_listingQuiet[size_t(unit)];
        quiet.setSingleShot(true);
        quiet.setInterval(ListingQuietMs);
        // The listing had no end of its own: it is over once the unit paused.
        connect(&quiet, &QTimer::timeout, this, [this, unit] { listingEnded(unit, false); });
        connect(connection, &TelnetConnection::stateChanged, this, [this, unit, connection] {
            if (connection->state() == TelnetConnection::Closed) {
                m_tail[unit].clear(); // a line cut by the drop never completes
                m_link.unit(unit).awaited.clear();
                m_cutting[size_t(unit)] = false;
                m_cutLine[size_t(unit)].clear();
                flushRepeats(unit);
                m_loginWordsTold[size_t(unit)] = false;
                m_link.unit(unit).firstLine.clear();
                m_listingQuiet[size_t(unit)].stop();
                endResult(unit); // nothing written on it will be answered
            }
        });
    }
}

void Sound4Receiver::TelnetSound4_Receive(qint16 unit) {
    if (m_state.PbBQuitterEnCours) {
        return;
    }
    if (!m_link.connection(unit)) {
        ErrorTrap trap(m_errors, QStringLiteral("Frm_MainBis:TelnetSound4_Receive"));
        trap.fail(AppError::subscriptOutOfRange());
        return;
    }
    if (!m_state.PbBSound4Connected[unit]) {
        return; // left unread
    }
    if (m_busy[unit]) {
        m_more[unit] = true; // the running event reads it, in order
        return;
    }
    if (overBudget(unit)) {
        return;
    }
    m_busy[unit] = true;
    TelnetConnection& connection = *m_link.connection(unit);
    do {
        m_more[unit] = false;
        // One chunk per event: the connection announces the rest from the event
        // loop, so a unit that floods never holds up the others.
        QByteArray block = connection.receive();
        if (m_cutting[unit]) {
            QByteArray& kept = m_cutLine[size_t(unit)];
            const qsizetype end = lineEnd(block);
            kept += end < 0 ? block : block.left(end);
            if (kept.size() > MaxTail) {
                // Its start and its last CutEndKept bytes so far.
                kept.remove(MaxTail - CutEndKept, kept.size() - MaxTail);
            }
            if (end < 0) {
                continue; // still the over-long line
            }
            block.remove(0, end + 1);
            m_cutting[unit] = false;
            // Read as one line, its start and its end: an answer that ends it is
            // not lost with its middle, and the unit's window does not wait for
            // the answer's timeout.
            handleLine(unit, std::exchange(kept, QByteArray()));
        }
        QByteArray& tail = m_tail[unit];
        tail += block;
        if (isSpaces(tail)) {
            if (tail.size() > MaxTail) {
                tail.clear();
            }
            continue;
        }
        // The complete lines are read from a text of their own: handling one may
        // end the session, which empties the tail.
        const QByteArray text = std::exchange(tail, QByteArray());
        const qsizetype lastEnd = lastLineEnd(text);
        if (lastEnd + 1 < text.size()) {
            tail = lastEnd < 0 ? text : text.mid(lastEnd + 1);
        }
        // What counts against the unit's share is the lines it makes the program
        // handle; bytes that only wait for a line end, or are dropped, cost next to
        // nothing and are read at full speed.
        m_windowBytes[size_t(unit)] += text.size() - tail.size();
        if (lastEnd >= 0) {
            m_state.relayCounters.units[size_t(unit)].lastLineAtMs =
                m_clock.millisecondsSinceBoot();
        }
        for (qsizetype start = 0; start <= lastEnd;) {
            const qsizetype end = lineEnd(text, start);
            handleLine(unit, QByteArrayView(text).sliced(start, end - start));
            start = end + 1;
        }
        if (tail.size() > MaxTail) {
            // Kept no further: its first part is read as a line, the rest dropped
            // up to its end.
            m_trace.line(QStringLiteral("Warning: TELNET: Sound4 #") + QString::number(unit) +
                         QStringLiteral(": a line longer than ") + QString::number(MaxTail) +
                         QStringLiteral(" bytes: the rest of it is dropped"));
            // Kept: its start, then its last bytes as they come, up to its end.
            m_cutLine[size_t(unit)] = tail.left(MaxTail - CutEndKept) + tail.right(CutEndKept);
            tail.clear();
            m_cutting[unit] = true;
        }
    } while (m_more[unit] && !m_state.PbBQuitterEnCours && !overBudget(unit));
    m_busy[unit] = false;
}

void Sound4Receiver::listingEnded(int unit, bool unstartedToo) {
    m_listingQuiet[size_t(unit)].stop();
    if (const std::optional<Sound4Answer> end =
            m_link.unit(unit).awaited.closeListing(unstartedToo)) {
        if (end->request == Sound4Request::Player || end->request == Sound4Request::Console) {
            endResult(unit);
        }
        settled(unit, *end);
    }
}

void Sound4Receiver::closeQuietListing(int unit) {
    if (!Sound4Link::validUnit(unit)) {
        return;
    }
    const std::optional<AwaitedAnswers::Listing> listing =
        m_link.unit(unit).awaited.oldestListing();
    if (!listing) {
        return;
    }
    const qint64 now = qint64(m_clock.millisecondsSinceBoot());
    if (listing->started && now - m_listingLineMs[size_t(unit)] >= ListingQuietMs) {
        listingEnded(unit, false);
    } else if (!listing->started && now - listing->sentAt >= ListingUnstartedMs) {
        listingEnded(unit, true);
    }
}

bool Sound4Receiver::overBudget(int unit) {
    const quint64 now = m_clock.millisecondsSinceBoot();
    const size_t u = size_t(unit);
    if (now - m_windowStart[u] >= quint64(BudgetWindowMs) || now < m_windowStart[u]) {
        m_windowStart[u] = now;
        m_windowBytes[u] = 0;
    }
    if (m_windowBytes[u] < ReadBudget) {
        return false;
    }
    if (!m_readLater[u]) {
        m_readLater[u] = true;
        const int wait = int(qint64(BudgetWindowMs) - qint64(now - m_windowStart[u])) + 1;
        QTimer::singleShot(wait, this, [this, unit] {
            m_readLater[size_t(unit)] = false;
            TelnetSound4_Receive(qint16(unit));
        });
    }
    return true;
}

void Sound4Receiver::handleLine(int unit, QByteArrayView piece) {
    const QByteArray line = lineOf(piece);
    if (line.isEmpty()) {
        return; // an empty line, or the one between a CR and its LF
    }
    Sound4Unit& sender = m_link.unit(unit);
    ++sender.linesHeard;
    const bool awaiting = !sender.awaited.isEmpty();
    const LinePlacement placed = sender.awaited.place(line);
    if (sender.firstLine.isEmpty() && placed.place != LinePlace::Echo) {
        // Quoted in an incident: never the login line written back, which holds
        // the password.
        sender.firstLine = line.left(MaxQuotedLine);
    }
    switch (placed.place) {
    case LinePlace::Echo:
        return; // the line it was sent, written back
    case LinePlace::Greeting:
    case LinePlace::Notification:
        showLine(unit, line, nullptr);
        return;
    case LinePlace::Unplaced:
        if (awaiting) {
            showLine(unit, line, nullptr); // no answer to what awaits one
        } else {
            readUnawaited(unit, line);
        }
        return;
    case LinePlace::Continuation:
    case LinePlace::Final:
        break;
    }
    const bool final = placed.place == LinePlace::Final;
    // Only a listing has lines before its last: one that does not write its end is
    // over once the unit pauses.
    if (final) {
        m_listingQuiet[size_t(unit)].stop();
    } else {
        m_listingQuiet[size_t(unit)].start();
        m_listingLineMs[size_t(unit)] = qint64(m_clock.millisecondsSinceBoot());
    }
    switch (placed.request) {
    case Sound4Request::Player:
    case Sound4Request::Console:
        showResult(unit, line, final);
        break;
    case Sound4Request::Help:
    case Sound4Request::HelpQuery: {
        // A listing in "+" form: its lines are read without their mark.
        const QByteArray read = line.startsWith('+') ? line.mid(1) : line;
        showLine(unit, line, &read);
        break;
    }
    case Sound4Request::Login:
    case Sound4Request::Logout:
        showLine(unit, line, nullptr);
        break;
    case Sound4Request::Check:
        break; // the relay's own reading: neither the console's nor the operator's
    }
    if (final) {
        settled(unit, *placed.answer);
    }
}

void Sound4Receiver::settled(int unit, const Sound4Answer& answer) {
    // What a reply means for the session, from its place and its request's kind.
    switch (answer.request) {
    case Sound4Request::Login:
        if (answer.loginRequired) {
            Q_EMIT loginRefused(unit, fromWindows1252(answer.line));
        } else {
            loginTaken(unit, answer.line);
        }
        break;
    case Sound4Request::Logout:
        break;
    case Sound4Request::Player:
    case Sound4Request::Console:
        if (answer.loginRequired) {
            loginLost(unit);
            Q_EMIT loginLapsed(unit, fromWindows1252(answer.line));
            break;
        }
        if (!answer.error && isLogoutRequest(answer.sent)) {
            // A raw logout the unit took: the session is no longer logged in.
            loginLost(unit);
            Q_EMIT loggedOut(unit);
            break;
        }
        if (!answer.error) {
            Q_EMIT commandTaken(unit);
        }
        break;
    case Sound4Request::Help:
    case Sound4Request::HelpQuery:
    case Sound4Request::Check:
        // An error proves nothing of the login (a unit that wants one refuses every
        // query too): only a reply that is none counts.
        if (!answer.error) {
            Q_EMIT commandTaken(unit);
        }
        break;
    }
    Q_EMIT answered(unit, answer);
}

void Sound4Receiver::loginTaken(int unit, const QByteArray& line) {
    const Sound4Link::State state = m_link.state(unit);
    if (state == Sound4Link::State::LoggingIn) {
        m_link.setState(unit, Sound4Link::State::LoggedIn);
    } else if (state == Sound4Link::State::Connected) {
        // Acknowledged after the login's wait: the unit is logged in all the same.
        m_link.setState(unit, Sound4Link::State::LoggedIn);
        m_setup.ShapeNoSound4[unit].setVisible(true);
    }
    // The reply is the login's by its place; words other than the usual ones are
    // told once a session, so that an engineer sees how this unit speaks.
    if (!sameNoCase(line, "OK : LOGIN") && !sameNoCase(line, "OK") &&
        !std::exchange(m_loginWordsTold[size_t(unit)], true)) {
        m_trace.line(QStringLiteral("TELNET: Sound4 #") + QString::number(unit) +
                     QStringLiteral(": login answered: ") +
                     fromWindows1252(line.left(MaxQuotedLine)));
    }
}

void Sound4Receiver::readUnawaited(int unit, const QByteArray& line) {
    // Nothing was written that this line could answer: it is no result nor login
    // acknowledgement, whatever its words; the console's help readers may read it.
    showLine(unit, line, &line);
}

void Sound4Receiver::showResult(int unit, const QByteArray& line, bool final) {
    // Answer to a player or console command; "+" announces more lines.
    const int n = ++m_resultLines[size_t(unit)];
    if (n <= MaxResultLines) {
        m_setup.ListeResultat.addItem(UTF8_Decode_System(line));
        traceResult(unit, line);
    } else if (n == MaxResultLines + 1) {
        m_trace.line(QStringLiteral("Warning: TELNET: Sound4 #") + QString::number(unit) +
                     QStringLiteral(": an answer longer than ") + QString::number(MaxResultLines) +
                     QStringLiteral(" lines: the rest is not logged"));
    }
    if (final) {
        endResult(unit);
    }
}

void Sound4Receiver::endResult(int unit) {
    m_state.PbBSound4TestResult[unit] = false;
    m_state.PbBSound4PlayerResult[unit] = false;
    m_resultLines[size_t(unit)] = 0;
    flushRepeats(unit);
}

void Sound4Receiver::showLine(int unit, const QByteArray& line, const QByteArray* helpText) {
    QString prefix = TimingMilliSec(m_clock);
    prefix += u" :";
    appendDecimal(prefix, unit);
    prefix += u": ";
    QString text = fromWindows1252(line);
    // Most lines hold neither marker: looked for first, replaced only when there.
    const auto swap = [](QString& where, const QString& from, const QString& to) {
        if (indexOfIgnoringCase(where, from) >= 0) {
            where.replace(from, to, Qt::CaseInsensitive);
        }
    };
    qsizetype p = 0;
    QString rest = text;
    if (text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('*'))) {
        swap(text, QStringLiteral("LIVEWIRE+"), QStringLiteral("LIVEWIRE*"));
        swap(text, QStringLiteral("+="), QStringLiteral("*="));
        // A separator ("+ ", or " +" before it) after the first character.
        p = text.indexOf(QStringLiteral("+ "), 1) + 1;
        const qsizetype q = text.indexOf(QStringLiteral(" +"), 1) + 1;
        if (q != 0 && q < p) {
            p = q + 1;
        }
        rest = text;
        swap(rest, QStringLiteral("LIVEWIRE*"), QStringLiteral("LIVEWIRE+"));
        swap(rest, QStringLiteral("*="), QStringLiteral("+="));
    }
    m_setup.ListeTelNet.addCapped(prefix + rest);
    // A line with a separator is shown whole but is not a help line.
    if (helpText && p == 0) {
        const QString help = helpText == &line ? rest : fromWindows1252(*helpText);
        if (m_state.PbBSound4HelpListe[unit]) {
            readSectionLine(unit, help);
        } else if (m_state.PbBSound4HelpSection[unit]) {
            readCommandLine(unit, help);
        } else if (m_state.PbBSound4HelpDetail[unit]) {
            readDetailLine(help);
        }
    }
    m_setup.ListeTelNet.setSelection(m_setup.ListeTelNet.count() - 1);
}

void Sound4Receiver::traceResult(int unit, const QByteArray& line) {
    // A unit that says the same thing over and over fills the log with one line.
    if (!line.isEmpty() && line == m_lastResult[size_t(unit)]) {
        ++m_resultRepeats[size_t(unit)];
        return;
    }
    flushRepeats(unit);
    m_lastResult[size_t(unit)] = line;
    m_trace.lineOf({u"TELNET: Result: ", fromWindows1252(line)});
}

void Sound4Receiver::flushRepeats(int unit) {
    const int repeats = std::exchange(m_resultRepeats[size_t(unit)], 0);
    if (repeats > 0) {
        m_trace.line(
            QStringLiteral("TELNET: Result: ") + fromWindows1252(m_lastResult[size_t(unit)]) +
            QStringLiteral(" ... repeated ") + QString::number(repeats) + QStringLiteral(" times"));
    }
    m_lastResult[size_t(unit)].clear();
}

void Sound4Receiver::loginLost(int unit) {
    // What is told of it, and when the unit is logged in again, is the sessions'.
    if (m_link.state(unit) == Sound4Link::State::LoggedIn) {
        m_link.setState(unit, Sound4Link::State::Connected);
    }
    m_state.PbBSound4LoggedIn[unit] = false;
}

void Sound4Receiver::readSectionLine(int unit, const QString& w) {
    const qsizetype p = w.indexOf(QStringLiteral("Section '"), 0, Qt::CaseInsensitive);
    if (p < 0) {
        return;
    }
    const qsizetype q = w.indexOf(QStringLiteral("': "), p + 1, Qt::CaseInsensitive);
    if (q < 0 || q < p + 9) {
        return;
    }
    const QString name = w.mid(p + 9, q - p - 9).trimmed();
    ListField& sections = m_setup.ComboSound4Section[unit];
    if (name == QLatin1String("CH1 to CH8")) {
        for (int ch = 1; ch <= 8; ++ch) {
            sections.addItem(QStringLiteral("CH") + QString::number(ch));
        }
    } else {
        sections.addItem(name);
    }
    if (sections.count() > 0 && sections.selection() < 0) {
        sections.setSelection(0);
    }
}

void Sound4Receiver::readCommandLine(int unit, const QString& w) {
    const qsizetype p = w.indexOf(QStringLiteral(" ("), 0, Qt::CaseInsensitive);
    if (p < 0) {
        return;
    }
    const qsizetype q = w.indexOf(QStringLiteral(") : "), p + 1, Qt::CaseInsensitive);
    if (q < 0) {
        return;
    }
    // 0-based: the name skips the first character and ends before " (".
    const QString name = w.mid(1, p).trimmed();
    const QString operations = w.mid(p, q - p + 1).trimmed();
    const QString description = w.mid(q + 3).trimmed();
    m_setup.ComboSound4SectionDetail[unit].addItem(name);
    m_setup.ComboSound4SectionDetailLib[unit].addItem(description);
    m_setup.ComboSound4SectionDetailOperation[unit].addItem(operations);
    ListField& commands = m_setup.ComboSound4SectionDetail[unit];
    if (commands.count() > 0 && commands.selection() < 0) {
        commands.setSelection(0);
    }
    m_events.processPendingEvents();
}

void Sound4Receiver::readDetailLine(const QString& w) {
    if (!isBlank(w)) {
        m_setup.ListeSectionCommande.addItem(UTF8_Decode_System(toWindows1252(w)));
    }
    m_events.processPendingEvents();
}
