#include "sound4/AwaitedAnswers.h"

#include <algorithm>

namespace {

bool sameNoCase(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first word of a line, in lower case.
QByteArray verbOf(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    const qsizetype blank = text.indexOf(' ');
    return (blank < 0 ? text : text.left(blank)).toLower();
}

// "text" without every copy of "part" (compared without regard to case).
QByteArray without(QByteArray text, const QByteArray& part) {
    if (part.size() < 2) {
        return text; // a one-letter value would take letters of the unit's own words
    }
    const QByteArray upperPart = part.toUpper();
    for (qsizetype at = text.toUpper().indexOf(upperPart); at >= 0;
         at = text.toUpper().indexOf(upperPart, at)) {
        text.remove(at, part.size());
    }
    return text;
}

} // namespace

bool isListingRequest(const QByteArray& line) {
    return verbOf(line) == "help";
}

bool isLogoutRequest(const QByteArray& line) {
    return line.trimmed().compare("logout", Qt::CaseInsensitive) == 0;
}

bool isQueryRequest(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    return text.endsWith('?') && !text.contains(' ');
}

bool isLoginRequest(const QByteArray& line) {
    return verbOf(line) == "login";
}

bool AwaitedAnswers::isError(const QByteArray& line) {
    // Read for every reply: no copy of the line.
    const QByteArrayView text = QByteArrayView(line).trimmed();
    return text.size() >= 5 && text.first(5).compare("ERROR", Qt::CaseInsensitive) == 0;
}

bool AwaitedAnswers::saysLoginRequired(const QByteArray& line, const QByteArray& sent) {
    if (!isError(line)) {
        return false;
    }
    // An error may quote the line it answers ("ERROR : unknown command x=Login
    // Required"): the player's words are not the unit's.
    QByteArray words = line.mid(5);
    const QByteArray command = sent.trimmed();
    words = without(words, command);
    const qsizetype equals = command.indexOf('=');
    if (equals >= 0) {
        words = without(words, command.mid(equals + 1).trimmed());
    }
    return words.toUpper().contains("LOGIN REQUIRED");
}

void AwaitedAnswers::noteWritten(const QByteArray& command) {
    // "key!" asks the unit to write the key's new values as they change; "key*"
    // stops it.
    if (command.size() < 2 || (!command.endsWith('!') && !command.endsWith('*')) ||
        command.contains(' ') || command.contains('=')) {
        return;
    }
    const QByteArray key = command.chopped(1).toLower();
    if (command.endsWith('!')) {
        m_notified.insert(key);
    } else if (command.endsWith('*')) {
        m_notified.remove(key);
    }
}

quint64 AwaitedAnswers::expect(Sound4Request request, qint64 sentAt, quint64 heard,
                               const QByteArray& text) {
    if (m_awaited.size() >= Capacity) {
        m_awaited.pop_front();
    }
    QByteArray command = text.trimmed();
    noteWritten(command);
    const quint64 ticket = m_nextTicket++;
    const bool listing = request == Sound4Request::Help || isListingRequest(command);
    m_awaited.push_back({ticket, request, sentAt, heard, std::move(command), listing});
    return ticket;
}

void AwaitedAnswers::clear() {
    m_awaited.clear();
    m_replied = false;
    m_echo = Echo::Unknown;
    m_notified.clear();
}

bool AwaitedAnswers::isNotification(const QByteArray& line, const Awaited* oldest) const {
    if (m_notified.isEmpty()) {
        return false;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0) {
        return false;
    }
    const QByteArray key = line.left(equals).trimmed().toLower();
    if (!m_notified.contains(key)) {
        return false;
    }
    // The answer to a query of that very key has the same form: by the order, it
    // is the query's.
    return !oldest || oldest->text.toLower() != key + '?';
}

LinePlacement AwaitedAnswers::complete(const QByteArray& line, bool refused) {
    const Awaited oldest = m_awaited.front();
    m_awaited.pop_front();
    // Only a command's answer can say that the login lapsed: a query's answer is a
    // value and a listing's lines are texts, whatever their words.
    const bool command =
        !oldest.listing && !isQueryRequest(oldest.text) &&
        (oldest.request == Sound4Request::Player || oldest.request == Sound4Request::Console);
    LinePlacement placed{LinePlace::Final, oldest.request, std::nullopt};
    placed.answer = Sound4Answer{
        oldest.ticket, oldest.request, refused || (command && saysLoginRequired(line, oldest.text)),
        isError(line), line,           oldest.text};
    return placed;
}

LinePlacement AwaitedAnswers::place(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    if (!m_replied && sameNoCase(text, "READY")) {
        return {LinePlace::Greeting, Sound4Request::Console, std::nullopt};
    }
    Awaited* oldest = m_awaited.empty() ? nullptr : &m_awaited.front();
    if (oldest && !oldest->echoed && m_echo != Echo::No && !oldest->text.isEmpty() &&
        text == oldest->text) {
        oldest->echoed = true;
        m_echo = Echo::Yes;
        return {LinePlace::Echo, oldest->request, std::nullopt};
    }
    if (isNotification(text, oldest)) {
        return {LinePlace::Notification, Sound4Request::Console, std::nullopt};
    }
    if (!oldest) {
        return {};
    }
    if (!oldest->echoed && m_echo == Echo::Unknown) {
        m_echo = Echo::No; // it replied without writing the line back first
    }
    m_replied = true;
    if (oldest->request == Sound4Request::Login) {
        return complete(text, isError(text));
    }
    if (!oldest->listing) {
        return complete(text, false); // one line, whatever it says
    }
    oldest->started = true;
    if (text.startsWith('+')) {
        oldest->plusForm = true;
        return {LinePlace::Continuation, oldest->request, std::nullopt};
    }
    if (sameNoCase(text, "OK") || isError(text) || oldest->plusForm) {
        return complete(text, false); // its end, or its last line in "+" form
    }
    return {LinePlace::Continuation, oldest->request, std::nullopt};
}

std::optional<AwaitedAnswers::Listing> AwaitedAnswers::oldestListing() const {
    if (m_awaited.empty() || !m_awaited.front().listing) {
        return std::nullopt;
    }
    return Listing{m_awaited.front().started, m_awaited.front().sentAt};
}

std::optional<Sound4Answer> AwaitedAnswers::closeListing(bool unstartedToo) {
    if (m_awaited.empty()) {
        return std::nullopt;
    }
    const Awaited& oldest = m_awaited.front();
    if (!oldest.listing || (!oldest.started && !unstartedToo)) {
        return std::nullopt; // not a listing, or not started
    }
    const Sound4Answer answer{oldest.ticket, oldest.request, false, false, {}, oldest.text};
    m_awaited.pop_front();
    return answer;
}

std::optional<Sound4Request> AwaitedAnswers::unansweredSince(quint64 heard, qint64 now,
                                                             qint64 limitMs) const {
    for (const Awaited& awaited : m_awaited) {
        if (now - awaited.sentAt < limitMs) {
            break; // the newer ones were written later still
        }
        if (awaited.heard == heard) {
            return awaited.request;
        }
    }
    return std::nullopt;
}

bool AwaitedAnswers::loginUnansweredSince(qint64 now, qint64 limitMs) const {
    return std::any_of(m_awaited.begin(), m_awaited.end(), [&](const Awaited& a) {
        return a.request == Sound4Request::Login && now - a.sentAt >= limitMs;
    });
}

bool AwaitedAnswers::listingOpen() const {
    return std::any_of(m_awaited.begin(), m_awaited.end(),
                       [](const Awaited& a) { return a.listing; });
}
