// The logins of Sound4Sessions: the one place a login line is written, the unit's
// login budget that every login asks, and what the reader's findings on a login
// mean for the session (refused, lapsed, a raw logout taken, a command taken).
#include "sound4/Sound4Sessions.h"

#include "base/Blanks.h"
#include "base/ErrorTrap.h"
#include "base/TextFormat.h"
#include "base/TraceSink.h"
#include "base/UptimeCounter.h"
#include "model/FrmSetup.h"
#include "model/ProgramState.h"
#include "sound4/Sound4Link.h"

#include <algorithm>

namespace {

QString callerName(const char* procedure) {
    return QStringLiteral("FrmSetup:") + QLatin1String(procedure);
}

} // namespace

bool Sound4Sessions::sendLogin(qint16 unit) {
    ErrorTrap trap(m_errors, callerName("CommandSound4Login_Click"));
    trap.at(30);
    const QString serial = trimBlanks(m_setup.TexteSound4NoSerie[unit].text());
    const QString user = trimBlanks(m_setup.TexteSound4User[unit].text());
    const QString password = trimBlanks(m_setup.TexteSound4PW[unit].text());
    if (user.isEmpty()) {
        return false;
    }
    if (loginDeferred(unit)) {
        return false;
    }
    m_link.unit(unit).logins.written(m_uptime.TickCountMilliSec());
    trap.at(40);
    m_link.setState(unit, Sound4Link::State::LoggingIn);
    const QString credentials =
        serial.isEmpty() ? user + QLatin1Char(',') + password
                         : serial + QLatin1Char(',') + user + QLatin1Char(',') + password;
    clearHelpFlags(unit);
    trap.at(50);
    trap.fail(Sound4Send(unit, toWindows1252(QStringLiteral("login ") + credentials) + "\r\n",
                         Sound4Request::Login));
    return true;
}

void Sound4Sessions::loginRefused(int unit, const QString& words) {
    if (unit < 0 || unit >= Sound4Link::NbSound4) {
        return;
    }
    // From the event loop: the reader is still reading the session it would close.
    const quint64 session = m_session[size_t(unit)];
    const QString incident =
        QStringLiteral("Err: TELNET: ") + unitTag(unit) + QStringLiteral(": ") + words;
    QMetaObject::invokeMethod(
        this,
        [this, unit, session, incident] {
            if (session == m_session[size_t(unit)] && !m_state.PbBQuitterEnCours) {
                loginFailed(unit, incident, false);
            }
        },
        Qt::QueuedConnection);
}

bool Sound4Sessions::loginDeferred(int unit) {
    const LoginBudget& budget = m_link.unit(unit).logins;
    const qint64 now = m_uptime.TickCountMilliSec();
    if (m_operator || budget.due(now) || isBlank(m_setup.TexteSound4User[unit].text())) {
        return false; // the operator's click is not held back; a blank user logs in never
    }
    // Not now: the session, if one is open, is of no use without its login. The unit
    // is tried again by the reconnection once the login is due, as after a failure.
    const qint64 due = budget.dueAt();
    TelnetConnection& connection = *m_link.connection(unit);
    if (connection.state() == TelnetConnection::Connected ||
        connection.state() == TelnetConnection::Connecting) {
        connection.abort(); // at once: its closed report must come before the arming below
    }
    if (m_link.state(unit) != Sound4Link::State::Disconnected) {
        m_link.setState(unit, Sound4Link::State::Disconnected);
    }
    m_state.PbBSound4Reconnect[unit] = true;
    m_state.PbCySound4ReconnectAt[unit] = due - 1;
    m_retryAt[size_t(unit)] = std::max(m_retryAt[size_t(unit)], due);
    reconnectionDueIn(due - now);
    if (std::exchange(m_deferralTold[size_t(unit)], due) != due) {
        m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                     QStringLiteral(": next login in ") +
                     QString::number((due - now + 999) / 1000) +
                     (budget.holds() ? QStringLiteral(" s: at most one login every ") +
                                           QString::number(LoginBudget::SpacingMs / 1000) +
                                           QStringLiteral(" s")
                                     : QStringLiteral(" s: the last one did not hold")));
    }
    return true;
}

void Sound4Sessions::loginLapsed(int unit, const QString& words) {
    if (unit < 0 || unit >= Sound4Link::NbSound4) {
        return;
    }
    const quint64 session = m_session[size_t(unit)];
    QMetaObject::invokeMethod(
        this,
        [this, unit, session, words] {
            if (session != m_session[size_t(unit)] || m_state.PbBQuitterEnCours ||
                m_loggingIn[size_t(unit)] || m_link.state(unit) != Sound4Link::State::Connected ||
                m_link.connection(unit)->state() != TelnetConnection::Connected) {
                return; // that session is gone, or already logging in again
            }
            if (isBlank(m_setup.TexteSound4User[unit].text())) {
                // It wants a login that it was never given: asking again would loop.
                loginFailed(unit,
                            QStringLiteral("Err: TELNET: ") + unitTag(unit) +
                                QStringLiteral(": the unit asks for a login and its user is blank"),
                            false);
                return;
            }
            if (!m_link.unit(unit).logins.holds()) {
                // Taken, and then the next command refused for want of it: the login
                // did not work, whatever the unit answered to it.
                loginFailed(unit,
                            QStringLiteral("Err: TELNET: ") + unitTag(unit) +
                                QStringLiteral(": the unit took the login, then answered '") +
                                words + QLatin1Char('\''),
                            false);
                return;
            }
            // A login that worked has lapsed (a unit's idle time-out): logged in again
            // on the same session, told at most once an hour.
            const qint64 now = m_uptime.TickCountMilliSec();
            ++m_lapsesUntold[size_t(unit)];
            if (m_lapseToldAt[size_t(unit)] == 0 ||
                now - m_lapseToldAt[size_t(unit)] >= SessionFailures::SummaryEveryMs) {
                m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) +
                             QStringLiteral(": the login lapsed (") + words +
                             QStringLiteral("): logging in again") +
                             (m_lapsesUntold[size_t(unit)] > 1
                                  ? QStringLiteral(" (") +
                                        QString::number(m_lapsesUntold[size_t(unit)]) +
                                        QStringLiteral(" lapses since the last line)")
                                  : QString()));
                m_lapseToldAt[size_t(unit)] = now;
                m_lapsesUntold[size_t(unit)] = 0;
            }
            logIn(qint16(unit)); // on the same session
        },
        Qt::QueuedConnection);
}

void Sound4Sessions::loggedOut(int unit) {
    if (!Sound4Link::validUnit(unit)) {
        return;
    }
    const quint64 session = m_session[size_t(unit)];
    QMetaObject::invokeMethod(
        this,
        [this, unit, session] {
            if (session != m_session[size_t(unit)] || m_state.PbBQuitterEnCours ||
                m_loggingIn[size_t(unit)] || m_link.state(unit) != Sound4Link::State::Connected ||
                m_link.connection(unit)->state() != TelnetConnection::Connected) {
                return;
            }
            m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                         QStringLiteral(": logged out by a command: logging in again"));
            logIn(qint16(unit));
        },
        Qt::QueuedConnection);
}

void Sound4Sessions::commandTaken(int unit) {
    if (!Sound4Link::validUnit(unit)) {
        return;
    }
    const int failed = m_link.unit(unit).logins.held();
    if (failed > 0) {
        m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                     QStringLiteral(": a login holds again after ") + QString::number(failed) +
                     QStringLiteral(" that did not"));
    }
}

void Sound4Sessions::loginFailed(int unit, const QString& incident, bool abortIt) {
    endQuickReconnection(unit); // a connection was made: the login's back-off rules
    ++m_state.relayCounters.units[size_t(unit)].loginsFailed;
    const SessionFailures::Failure failure =
        m_failures[size_t(unit)].loginFailed(m_uptime.TickCountMilliSec());
    report(unit, failure, incident);
    endSession(unit, abortIt, failure.retryInMs);
}

void Sound4Sessions::report(int unit, const SessionFailures::Failure& failure,
                            const QString& incident) {
    switch (failure.report) {
    case SessionFailures::Report::Incident:
        m_trace.line(incident, true);
        break;
    case SessionFailures::Report::Summary:
        m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) +
                     QStringLiteral(": still failing: ") + QString::number(failure.counted) +
                     QStringLiteral(" more failures in the last hour, the last: ") + incident +
                     QStringLiteral(" |next attempt in ") +
                     QString::number(failure.retryInMs / 1000) + QStringLiteral(" s"));
        break;
    case SessionFailures::Report::Counted:
        break;
    }
}
