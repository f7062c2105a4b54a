#include "sound4/AwaitedAnswers.h"

#include <algorithm>

namespace {

bool containsNoCase(const QByteArray& line, const char* text) {
    return line.toUpper().contains(text);
}

bool sameNoCase(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The acknowledgement of a session's login or logout is never the answer to a
// command, wherever it comes from.
bool isSessionAcknowledgement(const QByteArray& line) {
    return sameNoCase(line, "OK : LOGIN") || sameNoCase(line, "OK : LOGOUT");
}

} // namespace

bool AwaitedAnswers::isError(const QByteArray& line) {
    // Read for every reply: no copy of the line.
    const QByteArrayView text = QByteArrayView(line).trimmed();
    return text.size() >= 5 && text.first(5).compare("ERROR", Qt::CaseInsensitive) == 0;
}

bool AwaitedAnswers::saysLoginRequired(const QByteArray& line) {
    return isError(line) && containsNoCase(line, "LOGIN REQUIRED");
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
    m_awaited.push_back({ticket, request, sentAt, heard, std::move(command)});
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
    LinePlacement placed{LinePlace::Final, oldest.request, std::nullopt};
    placed.answer = Sound4Answer{oldest.ticket, oldest.request, refused || saysLoginRequired(line),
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
    const LinePlacement more{LinePlace::Continuation, oldest->request, std::nullopt};
    switch (oldest->request) {
    case Sound4Request::Login:
        return complete(text, isError(text));
    case Sound4Request::Logout:
        return complete(text, false);
    case Sound4Request::Player:
    case Sound4Request::Console:
    case Sound4Request::HelpQuery:
    case Sound4Request::Check:
        if (text.startsWith('+')) {
            return more;
        }
        if (isSessionAcknowledgement(text)) {
            return {}; // left from a session's login or logout, not this command's
        }
        return complete(text, false);
    case Sound4Request::Help:
        oldest->started = true;
        if (text.startsWith('+')) {
            oldest->plusForm = true;
            return more;
        }
        if (sameNoCase(text, "OK") || isError(text) || oldest->plusForm) {
            return complete(text, false); // its end, or its last line in "+" form
        }
        return more;
    }
    return {};
}

std::optional<Sound4Answer> AwaitedAnswers::closeListing() {
    if (m_awaited.empty()) {
        return std::nullopt;
    }
    const Awaited& oldest = m_awaited.front();
    if (oldest.request != Sound4Request::Help || !oldest.started) {
        return std::nullopt; // not a listing, or not started
    }
    const Sound4Answer answer{oldest.ticket, Sound4Request::Help, false, false, {}, oldest.text};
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
                       [](const Awaited& a) { return a.request == Sound4Request::Help; });
}
