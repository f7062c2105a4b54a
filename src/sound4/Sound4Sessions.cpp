/*
 * Opens, logs in, watches and reopens the telnet sessions of the Sound4 units. A login runs
 * through logIn and logInSteps: a session kept by the previous process, the login budget,
 * connectUnit, then the login line, each step waiting in a nested event loop. The observer on the
 * link's state counts logins and losses, tracks when a unit went on air, and starts or ends the
 * quick reconnection. Failures go through SessionFailures to report and endSession, which arm the
 * reconnection that Timer30s_Timer, or the earlier m_dueTick, carries out. m_session numbers each
 * session, so callbacks queued for an older one do nothing.
 */
#include "sound4/Sound4Sessions.h"

#include "base/Blanks.h"
#include "base/Clock.h"
#include "base/ErrorTrap.h"
#include "base/NumberReading.h"
#include "base/TextFormat.h"
#include "base/TimeStamp.h"
#include "base/TraceSink.h"
#include "base/UptimeCounter.h"
#include "model/FrmSetup.h"
#include "model/ProgramState.h"
#include "platform/EventPump.h"
#include "sound4/Sound4Link.h"
#include <unistd.h>

namespace {

// Compared with the button's caption: equal means the click logs in, anything else logs out.
const QString LoginCaption = QStringLiteral("Login");

// Names the procedure for ErrorTrap under the form it belongs to. For example, "Timer30s_Timer"
// gives "Frm_MainBis:Timer30s_Timer", while "CommandSound4Login_Click" gives
// "FrmSetup:CommandSound4Login_Click".
QString callerName(const char* procedure) {
    const QString name = QLatin1String(procedure);
    const bool onHiddenForm = name.startsWith(QLatin1String("TelnetSound4")) ||
                              name.startsWith(QLatin1String("Timer30s"));
    return (onHiddenForm ? QStringLiteral("Frm_MainBis:") : QStringLiteral("FrmSetup:")) + name;
}

} // namespace

// Wires every timer and signal once. Units without a connection get no state or error handlers.
Sound4Sessions::Sound4Sessions(ProgramState& state, FrmSetup& setup, Sound4Link& link,
                               TraceSink& trace, ErrorReporter& errors, UptimeCounter& uptime,
                               EventPump& events, const Clock& clock)
    : m_state(state), m_setup(setup), m_link(link), m_trace(trace), m_errors(errors),
      m_uptime(uptime), m_events(events), m_clock(clock) {
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        TelnetConnection* connection = m_link.connection(unit);
        if (!connection) {
            continue;
        }
        // The handlers take a qint16 unit, so the index is narrowed once and captured.
        const qint16 u = qint16(unit);
        connect(connection, &TelnetConnection::stateChanged, this,
                [this, u] { TelnetSound4_State(u); });
        connect(connection, &TelnetConnection::errorOccurred, this,
                [this, u](qint32 code, const QString& description) {
                    TelnetSound4_Error(u, code, description);
                });
    }
    // The 30 s timer and m_dueTick both run Timer30s_Timer, so a due reconnection is tried by
    // whichever fires first.
    connect(&m_link.Timer30s, &QTimer::timeout, this, &Sound4Sessions::Timer30s_Timer);
    m_link.Timer30s.start();
    m_dueTick.setSingleShot(true);
    // Not early: a tick before the time would find nothing due and leave the unit to
    // the next 30 s tick.
    m_dueTick.setTimerType(Qt::PreciseTimer);
    connect(&m_dueTick, &QTimer::timeout, this, &Sound4Sessions::Timer30s_Timer);
    // Started by Sound4Send when a request is written, and stopped by checkAnswers once no unit
    // awaits an answer.
    m_answerWatch.setInterval(1000);
    connect(&m_answerWatch, &QTimer::timeout, this, &Sound4Sessions::checkAnswers);
    // Runs on each state change of any unit. A unit counts as on air when it is logged in, or
    // connected with a blank user, which needs no login.
    m_link.addStateObserver([this](int unit, Sound4Link::State before, Sound4Link::State after) {
        RelayCounters::Unit& counts = m_state.relayCounters.units[size_t(unit)];
        if (after == Sound4Link::State::LoggedIn) {
            ++counts.logins;
            loggedIn(unit);
        } else if (before == Sound4Link::State::LoggedIn &&
                   after == Sound4Link::State::Disconnected) {
            ++counts.sessionsLost; // a logout goes through LoggingOut
        }
        const bool blankUser = isBlank(m_setup.TexteSound4User[unit].text());
        const bool onAir = before == Sound4Link::State::LoggedIn ||
                           (before == Sound4Link::State::Connected && blankUser);
        const qint64 now = m_uptime.TickCountMilliSec();
        // m_broughtBack is set only when an on-air session is lost. It is cleared by a logout
        // (LoggingOut) or by going on air again.
        if (onAir && after == Sound4Link::State::Disconnected) {
            m_broughtBack[size_t(unit)] = true; // lost, not logged out: the program wants it back
        } else if (after == Sound4Link::State::LoggingOut) {
            m_broughtBack[size_t(unit)] = false;
        }
        // lost() is given the time spent on air (now minus m_onAirSince); only when it returns
        // true is the first quick attempt scheduled. Nothing is scheduled while the program quits.
        if (onAir && after == Sound4Link::State::Disconnected && !m_state.PbBQuitterEnCours) {
            // Lost, not logged out: tried again often while it reboots.
            if (m_quick[size_t(unit)].lost(now, now - m_onAirSince[size_t(unit)])) {
                m_quickTimer[size_t(unit)].start();
            }
        } else if (after == Sound4Link::State::LoggingOut ||
                   after == Sound4Link::State::Connected) {
            endQuickReconnection(unit); // logged out, or a connection opened
        }
        // Records when the unit went on air, so that a later loss can tell lost() how long the
        // session lasted.
        if (after == Sound4Link::State::LoggedIn ||
            (after == Sound4Link::State::Connected && blankUser)) {
            m_onAirSince[size_t(unit)] = now;
            m_broughtBack[size_t(unit)] = false; // back on air
        }
    });
    // Single-shot: quickAttempt restarts it for each next attempt, and endQuickReconnection stops
    // it.
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        QTimer& quick = m_quickTimer[size_t(unit)];
        quick.setSingleShot(true);
        quick.setInterval(int(QuickReconnection::EveryMs));
        connect(&quick, &QTimer::timeout, this, [this, unit] { quickAttempt(unit); });
    }
    // Each edit to one of the five fields restarts the single-shot timer, so settingsChanged runs
    // once, SettingsSettleMs after the last keystroke.
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        QTimer& settle = m_settingsSettle[size_t(unit)];
        settle.setSingleShot(true);
        settle.setInterval(SettingsSettleMs);
        connect(&settle, &QTimer::timeout, this, [this, unit] { settingsChanged(unit); });
        // settle is captured by reference; it is an element of the member array and lives as long
        // as this object.
        const auto edited = [this, unit, &settle] {
            // Another address or other credentials: its next login is a first one.
            m_link.unit(unit).logins = LoginBudget();
            settle.start();
        };
        connect(&m_setup.TexteSound4IP[unit], &TextField::textChanged, this, edited);
        connect(&m_setup.TexteSound4Port[unit], &TextField::textChanged, this, edited);
        connect(&m_setup.TexteSound4NoSerie[unit], &TextField::textChanged, this, edited);
        connect(&m_setup.TexteSound4User[unit], &TextField::textChanged, this, edited);
        connect(&m_setup.TexteSound4PW[unit], &TextField::textChanged, this, edited);
    }
}

// Uses the zero-based index ("Sound4 #0" for unit 0), whereas the "Sound4 N°" messages below show
// unit + 1.
QString Sound4Sessions::unitTag(int unit) const {
    return QStringLiteral("Sound4 #") + QString::number(unit);
}

// True only on an open connection with the connected flag set and no login under way. The state
// must also be LoggedIn, or Connected with a blank user.
bool Sound4Sessions::authorised(int unit) const {
    if (unit < 0 || unit >= Sound4Link::NbSound4) {
        return false;
    }
    const TelnetConnection* connection = m_link.connection(unit);
    if (!connection || connection->state() != TelnetConnection::Connected ||
        !m_state.PbBSound4Connected[size_t(unit)] || m_loggingIn[size_t(unit)]) {
        return false;
    }
    const Sound4Link::State state = m_link.state(unit);
    return state == Sound4Link::State::LoggedIn ||
           (state == Sound4Link::State::Connected && isBlank(m_setup.TexteSound4User[unit].text()));
}

// A unit lost while on air, and not logged out, whose address is still filled in.
bool Sound4Sessions::beingBroughtBack(int unit) const {
    return Sound4Link::validUnit(unit) && m_broughtBack[size_t(unit)] &&
           !isBlank(m_setup.TexteSound4IP[unit].text());
}

bool Sound4Sessions::listingOpen(int unit) const {
    return Sound4Link::validUnit(unit) && m_link.unit(unit).awaited.listingOpen();
}

void Sound4Sessions::closeListing(int unit) {
    if (Sound4Link::validUnit(unit)) {
        m_link.unit(unit).awaited.closeListing();
    }
}

// m_retryAt is 0 when no wait is due. endSession and loginDeferred move it forward; loggedIn,
// operatorClick and settingsChanged reset it.
bool Sound4Sessions::retryDue(int unit) {
    return unit >= 0 && unit < Sound4Link::NbSound4 &&
           m_uptime.TickCountMilliSec() >= m_retryAt[size_t(unit)];
}

// A unit is valid when the link has a connection for it; otherwise a subscript error is reported
// under the procedure's name.
bool Sound4Sessions::validUnit(qint16 unit, const char* procedure) {
    if (m_link.connection(unit)) {
        return true;
    }
    ErrorTrap trap(m_errors, callerName(procedure));
    trap.at(10);
    trap.fail(AppError::subscriptOutOfRange());
    return false;
}

// The expected answer is registered only after a successful write, so a failed send leaves nothing
// awaited. It is stamped with the boot-clock time and the unit's linesHeard count; the optional
// ticket receives its number.
AppError Sound4Sessions::Sound4Send(int unit, const QByteArray& text, Sound4Request request,
                                    quint64* ticket) {
    TelnetConnection* connection = m_link.connection(unit);
    if (!connection) {
        return AppError::subscriptOutOfRange();
    }
    const AppError error = connection->send(text);
    if (error.number == 0) {
        Sound4Unit& written = m_link.unit(unit);
        const quint64 awaited = written.awaited.expect(
            request, qint64(m_clock.millisecondsSinceBoot()), written.linesHeard, text);
        if (ticket) {
            *ticket = awaited;
        }
        if (!m_answerWatch.isActive()) {
            m_answerWatch.start();
        }
    }
    return error;
}

// Selecting the last row keeps the newest line in view.
void Sound4Sessions::addTelnetRow(const QString& row) {
    m_setup.ListeTelNet.addCapped(row);
    m_setup.ListeTelNet.setSelection(m_setup.ListeTelNet.count() - 1);
}

// Drops any help listing under way, so that lines of a new session are not read into an older
// listing.
void Sound4Sessions::clearHelpFlags(int unit) {
    m_state.PbBSound4HelpListe[unit] = false;
    m_state.PbBSound4HelpSection[unit] = false;
    m_state.PbBSound4HelpDetail[unit] = false;
}

void Sound4Sessions::CommandSound4Login_Click(qint16 unit) {
    if (!validUnit(unit, "CommandSound4Login_Click")) {
        return;
    }
    if (m_setup.CommandSound4Login[unit].caption() == LoginCaption) {
        logIn(unit);
    } else {
        logOut(unit);
    }
}

// m_operator is set only for the length of the click, which runs synchronously through its nested
// waits. While it is set, loginDeferred holds nothing back and a failed connection is told each
// time. The back-off restarts and the retry wait is cleared first.
void Sound4Sessions::operatorClick(qint16 unit) {
    if (unit >= 0 && unit < Sound4Link::NbSound4) {
        m_failures[size_t(unit)].restartBackOff();
        m_retryAt[size_t(unit)] = 0;
    }
    m_operator = true;
    CommandSound4Login_Click(unit);
    m_operator = false;
}

// When the caption reads "Logout", the session is logged out, or closed if not logged in. The
// pending events are then processed, so that those reports are handled before the new login
// starts.
void Sound4Sessions::logInAgain(int unit) {
    if (!m_link.connection(unit)) {
        return;
    }
    if (m_setup.CommandSound4Login[unit].caption() == QLatin1String("Logout")) {
        m_trace.line(QStringLiteral("Try to Logout Sound4 #") + QString::number(unit));
        if (m_state.PbBSound4LoggedIn[unit]) {
            CommandSound4Login_Click(qint16(unit));
        } else {
            m_link.connection(unit)->close(); // open but not logged in: a new session logs in
        }
        m_events.processPendingEvents();
    }
    m_trace.line(QStringLiteral("Try to Login Sound4 #") + QString::number(unit));
    m_link.setState(unit, Sound4Link::State::Disconnected); // a new session logs in
    CommandSound4Login_Click(qint16(unit));
}

// Deferred to the event loop. Whether a login is needed is checked again then, since another login
// may have started meanwhile.
void Sound4Sessions::logInAgainSoon(int unit) {
    if (!m_link.connection(unit)) {
        return;
    }
    QTimer::singleShot(0, this, [this, unit] {
        if (m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours || loggingIn(unit) ||
            authorised(unit)) {
            return; // closing, or another login got there first
        }
        logInAgain(unit);
    });
}

// logInSteps waits in nested event loops, so while it runs other handlers see loggingIn true:
// loginLapsed, loggedOut, quickAttempt and authorised all check it. The flag is cleared before
// loginEnded is emitted.
void Sound4Sessions::logIn(qint16 unit) {
    m_loggingIn[size_t(unit)] = true;
    Q_EMIT loginStarted(unit);
    logInSteps(unit);
    m_loggingIn[size_t(unit)] = false;
    Q_EMIT loginEnded(unit);
}

// The order matters: a kept session is taken without any login, and a deferred login opens no
// connection. Connecting and the login line come only after both checks.
void Sound4Sessions::logInSteps(qint16 unit) {
    ErrorTrap trap(m_errors, callerName("CommandSound4Login_Click"));
    trap.at(10);
    if (takeKeptSession(unit)) {
        return;
    }
    if (loginDeferred(unit)) {
        return; // no connection is opened for a login that may not be written yet
    }
    if (!m_state.PbBSound4Connected[unit]) {
        CommandSound4Connecter_Click(unit, true);
    }
    trap.at(20);
    // Still unconnected after connectUnit's own wait: counted as a session failure. The message
    // names the unit as unit + 1.
    if (!m_state.PbBSound4Connected[unit]) {
        const QString incident =
            QStringLiteral("Err: Unable to connect to Sound4 #") + QString::number(unit + 1);
        const SessionFailures::Failure failure =
            m_failures[size_t(unit)].sessionFailed(m_uptime.TickCountMilliSec());
        if (m_operator) {
            m_trace.line(incident, true); // the operator asked: told every time
        } else {
            report(unit, failure, incident);
        }
        return;
    }
    trap.at(30);
    // sendLogin returns false for a blank user or a deferred login. Nothing is then written and
    // nothing is waited for.
    if (!sendLogin(unit)) {
        return;
    }

    trap.at(60);
    // Polls until the login is acknowledged, the state leaves LoggingIn, the program quits, or
    // WaitMs passes. The wait is WaitMs + 1 - elapsed, so with elapsed equal to WaitMs it is still
    // 1 ms, never zero or negative.
    const qint64 start = m_uptime.TickCountMilliSec();
    for (;;) {
        const qint64 elapsed = qAbs(m_uptime.TickCountMilliSec() - start);
        if (elapsed > WaitMs) {
            break;
        }
        if (m_state.PbBSound4LoggedIn[unit] || m_link.state(unit) != Sound4Link::State::LoggingIn) {
            break; // acknowledged, or the session ended (a refusal closes it)
        }
        if (m_state.PbBQuitterEnCours) {
            break; // quitting: the program must not wait on a unit
        }
        m_events.waitForEvents(WaitMs + 1 - elapsed);
    }
    trap.at(70);
    // The session stays open in Connected; the awaited login answer is still checked by
    // checkAnswers.
    if (m_link.state(unit) == Sound4Link::State::LoggingIn) {
        m_link.setState(unit, Sound4Link::State::Connected); // not acknowledged in time
    }
    // Done whatever the outcome, once the login line was written.
    m_state.PbBSound4LoginPending[unit] = false;
    m_setup.ShapeNoSound4[unit].setVisible(true);
}

// m_keptSessions gives the descriptor a previous process left open for a unit, or a negative value
// when there is none. It is used only when the unit is not connected.
bool Sound4Sessions::takeKeptSession(int unit) {
    if (!m_keptSessions || m_state.PbBSound4Connected[unit]) {
        return false;
    }
    const int fd = m_keptSessions(unit);
    if (fd < 0) {
        return false;
    }
    // Wraps the old function so this unit's descriptor is returned once; later calls for it give
    // -1.
    m_keptSessions = [keep = std::move(m_keptSessions), unit](int u) {
        return u == unit ? -1 : keep(u); // taken once
    };
    TelnetConnection& connection = *m_link.connection(unit);
    // The session number moves on before the takeover, so callbacks queued for the old session are
    // ignored.
    ++m_session[size_t(unit)];
    m_state.PbBSound4Reconnect[unit] = false;
    clearHelpFlags(unit);
    // If the descriptor cannot be adopted it is closed here, and the caller goes on to an ordinary
    // login.
    if (!connection.adopt(fd)) {
        ::close(fd);
        m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                     QStringLiteral(": the session kept by the previous process cannot be taken "
                                    "over: logged in anew"));
        return false;
    }
    // Connected comes first, then LoggedIn for a non-blank user. The observer's LoggedIn branch
    // then counts the login and runs loggedIn, although no login line was written.
    if (m_link.state(unit) != Sound4Link::State::Connected) {
        m_link.setState(unit, Sound4Link::State::Connected);
    }
    if (!isBlank(m_setup.TexteSound4User[unit].text())) {
        m_link.setState(unit, Sound4Link::State::LoggedIn);
    }
    m_state.PbBSound4LoginPending[unit] = false;
    m_setup.ShapeNoSound4[unit].setVisible(true);
    m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                 QStringLiteral(": the session of the previous process taken over, as it was "
                                "(no new login)"));
    return true;
}

// Runs each second while answers are awaited. A unit with awaited answers keeps the watch running
// even while skipped, until its queue empties. An unanswered login ends the session with an abort;
// any other unanswered request counts as a hang.
void Sound4Sessions::checkAnswers() {
    const qint64 now = qint64(m_clock.millisecondsSinceBoot());
    bool awaiting = false;
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        const Sound4Unit& u = m_link.unit(unit);
        if (u.awaited.isEmpty() || !u.connection) {
            continue;
        }
        awaiting = true;
        // Skipped: quitting, a connection not open, or a session logged out (Disconnected).
        if (m_state.PbBQuitterEnCours || u.connection->state() != TelnetConnection::Connected ||
            u.state() == Sound4Link::State::Disconnected) {
            continue; // no session, or one the program no longer uses (logged out)
        }
        // The incident quotes the unit's first line, if it wrote one, to show what it answered
        // instead.
        if (u.awaited.loginUnansweredSince(now, AnswerTimeoutMs)) {
            // No reply that the login could take: a unit that wrote nothing, or only
            // lines that answer nothing (a greeting, an echo).
            const QString wrote = u.firstLine.isEmpty()
                                      ? QStringLiteral(": the unit wrote nothing")
                                      : QStringLiteral(": the unit wrote '") +
                                            fromWindows1252(u.firstLine) + QLatin1Char('\'');
            loginFailed(unit,
                        QStringLiteral("Err: TELNET: ") + unitTag(unit) +
                            QStringLiteral(": no answer to the login in ") +
                            QString::number(AnswerTimeoutMs / 1000) + QStringLiteral(" s") + wrote,
                        true);
            continue;
        }
        if (u.awaited.unansweredSince(u.linesHeard, now, AnswerTimeoutMs)) {
            hung(unit);
        }
    }
    if (!awaiting) {
        m_answerWatch.stop();
    }
}

// Emits sessionHung, counts a session failure, then aborts the session and re-arms the
// reconnection for the delay that failure gives.
void Sound4Sessions::hung(int unit) {
    Q_EMIT sessionHung(unit);
    const SessionFailures::Failure failure =
        m_failures[size_t(unit)].sessionFailed(m_uptime.TickCountMilliSec());
    report(unit, failure,
           QStringLiteral("Err: TELNET: ") + unitTag(unit) + QStringLiteral(": no answer for ") +
               QString::number(AnswerTimeoutMs / 1000) +
               QStringLiteral(" s: the session is reset"));
    endSession(unit, true, failure.retryInMs);
}

// abortIt drops the connection at once, while close asks the peer politely. Either way the state
// becomes Disconnected before the reconnection is armed.
void Sound4Sessions::endSession(int unit, bool abortIt, qint64 delay) {
    TelnetConnection& connection = *m_link.connection(unit);
    if (connection.state() == TelnetConnection::Connected ||
        connection.state() == TelnetConnection::Connecting) {
        if (abortIt) {
            connection.abort(); // a unit that takes nothing would hold a polite close
        } else {
            connection.close();
        }
    }
    if (m_link.state(unit) != Sound4Link::State::Disconnected) {
        m_link.setState(unit, Sound4Link::State::Disconnected);
    }
    // The closed report disarmed the reconnection: armed again, for the delay.
    const qint64 now = m_uptime.TickCountMilliSec();
    m_state.PbBSound4Reconnect[unit] = true;
    // For example, with a delay of 60000 at uptime 1000, the reconnection is due at 61000, and
    // Timer30s_Timer tries once the uptime is past it.
    m_state.PbCySound4ReconnectAt[unit] = now + delay;
    m_retryAt[size_t(unit)] = now + delay;
    reconnectionDueIn(delay);
}

// Timer30s_Timer needs the uptime strictly past the due time, hence the extra millisecond. A delay
// of 0, or a negative one, gives a 1 ms tick, and no tick is later than MaxSpacingMs + 1.
void Sound4Sessions::reconnectionDueIn(qint64 delay) {
    // The 30 s tick would make it up to 30 s late: a tick of its own at the time.
    const int wait = int(std::clamp<qint64>(delay + 1, 1, LoginBudget::MaxSpacingMs + 1));
    // Only an earlier tick replaces a running one, so the nearest due unit is always served.
    if (!m_dueTick.isActive() || m_dueTick.remainingTime() > wait) {
        m_dueTick.start(wait);
    }
}

// Called by the state observer on LoggedIn. loginAccepted returns the number of failures since the
// last login that held, which is told once here.
void Sound4Sessions::loggedIn(int unit) {
    endQuickReconnection(unit);
    m_retryAt[size_t(unit)] = 0;
    const int failures = m_failures[size_t(unit)].loginAccepted();
    if (failures > 0) {
        m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                     QStringLiteral(": logged in again after ") + QString::number(failures) +
                     QStringLiteral(" failed attempts"));
    }
}

// end() returns the summary to trace, or an empty string when there is nothing to tell.
void Sound4Sessions::endQuickReconnection(int unit) {
    m_quickTimer[size_t(unit)].stop();
    const QString told = m_quick[size_t(unit)].end(m_uptime.TickCountMilliSec(), unitTag(unit));
    if (!told.isEmpty()) {
        m_trace.line(told);
    }
}

// A blank address, quitting, or a unit already authorised ends the quick reconnection.
void Sound4Sessions::quickAttempt(int unit) {
    if (m_state.PbBQuitterEnCours || m_state.PbBFermetureApplication ||
        isBlank(m_setup.TexteSound4IP[unit].text())) {
        endQuickReconnection(unit);
        return;
    }
    if (authorised(unit)) {
        endQuickReconnection(unit);
        return;
    }
    QuickReconnection& quick = m_quick[size_t(unit)];
    // Restarted before logIn, which blocks in nested waits, so the schedule keeps its pace.
    m_quickTimer[size_t(unit)].start(); // the next one, whatever this one takes
    if (loggingIn(unit)) {
        return; // another login is under way
    }
    // A login that may not be written yet is neither tried nor counted; the timer simply tries
    // again.
    if (!m_link.unit(unit).logins.due(m_uptime.TickCountMilliSec()) &&
        !isBlank(m_setup.TexteSound4User[unit].text())) {
        return; // its login may not be written yet: no attempt counted
    }
    // Once attempt() refuses, the quick reconnection ends and the 30 s reconnection takes over.
    if (!quick.attempt(m_uptime.TickCountMilliSec())) {
        endQuickReconnection(unit); // the 30 s reconnection takes over
        return;
    }
    if (!quick.quiet()) {
        m_trace.line(QStringLiteral("Try to re-connect Sound4 N° ") + QString::number(unit + 1));
    }
    // Marks the unit so that connectUnit gives it the short attempt timeout; it is reset right
    // after.
    m_quickAttempt = unit;
    logIn(qint16(unit));
    m_quickAttempt = -1;
    quick.attemptEnded(m_state.PbBSound4Connected[unit]);
}

// Runs SettingsSettleMs after the last edit. The back-off always restarts, but a login is tried
// again only for a unit in an outage that is idle, not authorised, and has an address.
void Sound4Sessions::settingsChanged(int unit) {
    SessionFailures& failures = m_failures[size_t(unit)];
    failures.restartBackOff();
    m_retryAt[size_t(unit)] = 0;
    if (!failures.inOutage() || m_state.PbBQuitterEnCours || m_state.PbBFermetureApplication ||
        loggingIn(unit) || authorised(unit) || isBlank(m_setup.TexteSound4IP[unit].text())) {
        return;
    }
    // A unit that kept failing may work with what the operator just changed.
    logInAgain(unit);
}

void Sound4Sessions::logOut(qint16 unit) {
    ErrorTrap trap(m_errors, callerName("CommandSound4Login_Click"));
    trap.at(110);
    if (!m_state.PbBSound4LoggedIn[unit]) {
        return;
    }
    clearHelpFlags(unit);
    trap.at(120);
    // LoggingOut comes before the send, so the observer clears m_broughtBack and ends the quick
    // reconnection. The following LoggingOut to Disconnected step is not counted as a lost
    // session.
    m_link.setState(unit, Sound4Link::State::LoggingOut);
    trap.fail(Sound4Send(unit, QByteArrayLiteral("logout"), Sound4Request::Logout));
    trap.at(130);
    // The session stays open on the unit's side; the program no longer uses it.
    m_link.setState(unit, Sound4Link::State::Disconnected);
    // Reconnection disarmed: a logged-out unit is not brought back by the timers.
    m_state.PbBSound4Reconnect[unit] = false;
    m_setup.ShapeNoSound4[unit].setVisible(false);
}

void Sound4Sessions::CommandSound4Connecter_Click(qint16 unit, bool connectIt) {
    if (!validUnit(unit, "CommandSound4Connecter_Click")) {
        return;
    }
    if (connectIt) {
        connectUnit(unit);
    } else {
        disconnectUnit(unit);
    }
}

// A blank host returns before any state changes. A port that does not read as a number becomes 0.
void Sound4Sessions::connectUnit(qint16 unit) {
    ErrorTrap trap(m_errors, callerName("CommandSound4Connecter_Click"));
    TelnetConnection& connection = *m_link.connection(unit);
    trap.at(10);
    const QString host = m_setup.TexteSound4IP[unit].text();
    const qint32 port =
        ToInt32(Val(m_setup.TexteSound4Port[unit].text()).value_or(0.0)).value_or(0);
    if (isBlank(host)) {
        return;
    }
    trap.at(20);
    // Moving m_session on makes queued callbacks of the previous session find a different number
    // and do nothing.
    ++m_session[size_t(unit)];
    m_link.setState(unit, Sound4Link::State::Connecting);
    m_state.PbBSound4Reconnect[unit] = false;
    clearHelpFlags(unit);

    trap.at(30);
    // Auto-login 1 gives a 10 s timeout. 0 gives no timeout and option negotiation only on port
    // 23. Any other value leaves the connection's settings as they were.
    switch (m_setup.CheckSound4AutoLogin[unit].value()) {
    case 1:
        connection.setTimeout(10000);
        connection.setTerminalType(QStringLiteral("tty"));
        break;
    case 0:
        connection.setTerminalType(QStringLiteral("tty"));
        connection.setOptionNegotiation(false);
        connection.setTimeout(0);
        if (port == 23) {
            connection.setOptionNegotiation(true);
        }
        break;
    default:
        break;
    }
    if (m_quickAttempt == unit) {
        // A unit that answers nothing is given up before the next attempt.
        connection.setTimeout(QuickReconnection::AttemptTimeoutMs);
    }
    trap.at(40);
    connection.connectToHost(host, port);

    trap.at(50);
    const qint64 start = m_uptime.TickCountMilliSec();
    // Waits up to WaitMs for the connected flag, and stops early if the program quits.
    for (;;) {
        const qint64 elapsed = qAbs(m_uptime.TickCountMilliSec() - start);
        if (elapsed > WaitMs || m_state.PbBSound4Connected[unit] || m_state.PbBQuitterEnCours) {
            break;
        }
        m_events.waitForEvents(WaitMs + 1 - elapsed);
    }
}

// Only for a unit flagged connected. The state becomes Disconnected once the flag drops within
// WaitMs; otherwise the state is left as it was.
void Sound4Sessions::disconnectUnit(qint16 unit) {
    ErrorTrap trap(m_errors, callerName("CommandSound4Connecter_Click"));
    TelnetConnection& connection = *m_link.connection(unit);
    trap.at(110);
    if (!m_state.PbBSound4Connected[unit]) {
        return;
    }
    clearHelpFlags(unit);
    trap.at(120);
    if (connection.state() == TelnetConnection::Connected) {
        connection.close();
    }
    trap.at(130);
    const qint64 start = m_uptime.TickCountMilliSec();
    for (;;) {
        const qint64 elapsed = qAbs(m_uptime.TickCountMilliSec() - start);
        if (elapsed > WaitMs) {
            break;
        }
        if (!m_state.PbBSound4Connected[unit]) {
            m_link.setState(unit, Sound4Link::State::Disconnected);
            break;
        }
        m_events.waitForEvents(WaitMs + 1 - elapsed);
    }
}

// Closed and Connected set the link state and disarm the reconnection; Connecting and Closing are
// only shown. Any other state adds no row. The trace line is skipped during a quiet quick
// reconnection, but the telnet row is always added.
void Sound4Sessions::TelnetSound4_State(qint16 unit) {
    if (!validUnit(unit, "TelnetSound4_State")) {
        return;
    }
    const QString prefix = TimingMilliSec(m_clock) + QStringLiteral(" :") + QString::number(unit) +
                           QStringLiteral(": ");
    QString name;
    switch (m_link.connection(unit)->state()) {
    case TelnetConnection::Closed:
        name = QStringLiteral("Closed");
        m_link.setState(unit, Sound4Link::State::Disconnected);
        m_state.PbBSound4Reconnect[unit] = false;
        break;
    case TelnetConnection::Connecting:
        name = QStringLiteral("Connecting");
        break;
    case TelnetConnection::Connected:
        name = QStringLiteral("Connected");
        m_link.setState(unit, Sound4Link::State::Connected);
        m_state.PbBSound4Reconnect[unit] = false;
        break;
    case TelnetConnection::Closing:
        name = QStringLiteral("Closing");
        break;
    default:
        return;
    }
    if (!m_quick[size_t(unit)].quiet()) {
        m_trace.line(name + QStringLiteral(" |Sub: Frm_MainBis:TelnetSound4_State"));
    }
    addTelnetRow(prefix + name);
}

// Ignored while quitting. Code 11103 is neither signalled nor logged.
void Sound4Sessions::TelnetSound4_Error(qint16 unit, qint32 code, const QString& description) {
    if (m_state.PbBQuitterEnCours) {
        return;
    }
    if (!validUnit(unit, "TelnetSound4_Error")) {
        return;
    }
    const QString text = QStringLiteral("Sound4 N° ") + QString::number(unit + 1) +
                         QStringLiteral(": Err: ") + QString::number(code) + QStringLiteral(": ") +
                         description;
    if (code != 11103) {
        Q_EMIT unitError(unit, text);
    }
    switch (code) {
    // The session is marked lost, and a reconnection is armed after ReconnectDelayMs.
    case 10053:
    case 10057:
        m_trace.line(text);
        if (m_link.state(unit) != Sound4Link::State::Disconnected) {
            m_link.setState(unit, Sound4Link::State::Disconnected);
        }
        m_state.PbBSound4Connected[unit] = false;
        m_state.PbCySound4ReconnectAt[unit] = m_uptime.TickCountMilliSec() + ReconnectDelayMs;
        m_state.PbBSound4Reconnect[unit] = true;
        break;
    case 10060:
        // Counted by the quick reconnection, which may keep it quiet until its attempts end.
        m_quick[size_t(unit)].failed(text);
        if (!m_quick[size_t(unit)].quiet()) {
            m_trace.line(text);
        }
        break;
    case 11103:
        break;
    default:
        addTelnetRow(text);
        m_quick[size_t(unit)].failed(text);
        if (m_quick[size_t(unit)].quiet()) {
            break; // counted, told when the attempts end
        }
        // In an outage that was already reported, the same failure at each attempt is
        // no new incident (a unit switched off for a day is one incident, not 2 880).
        m_trace.line(text, m_operator || !m_failures[size_t(unit)].inOutage());
        break;
    }
}

// Also run by m_dueTick. The quitting flag is checked for each unit, because a login click blocks
// in nested waits.
void Sound4Sessions::Timer30s_Timer() {
    if (m_state.PbBFermetureApplication) {
        return;
    }
    for (int unit = 0; unit < int(m_setup.TexteSound4IP.size()); ++unit) {
        if (m_state.PbBQuitterEnCours) {
            return;
        }
        // Strictly past: this is why reconnectionDueIn adds 1 ms, and why loginDeferred arms at
        // due - 1.
        if (!m_state.PbBSound4Connected[unit] && m_state.PbBSound4Reconnect[unit] &&
            m_uptime.TickCountMilliSec() > m_state.PbCySound4ReconnectAt[unit]) {
            m_trace.line(QStringLiteral("Try to re-connect Sound4 N° ") +
                         QString::number(unit + 1));
            CommandSound4Login_Click(qint16(unit));
        }
    }
}
