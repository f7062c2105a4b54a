#include "relay/DataArrival.h"

#include "base/Blanks.h"
#include "base/ErrorTrap.h"
#include "base/TextFormat.h"
#include "base/TraceSink.h"
#include "base/UptimeCounter.h"
#include "model/FrmSetup.h"
#include "model/ProgramState.h"
#include "platform/EventPump.h"
#include "relay/MessageJournal.h"
#include "relay/PlayerMessage.h"
#include "relay/PlayerQueues.h"
#include "sound4/Sound4Link.h"
#include "sound4/Sound4Receiver.h"
#include "sound4/Sound4Sessions.h"

#include <QSet>

#include <algorithm>

namespace {

const QString Caller = QStringLiteral("Frm_MainBis:UDPDataArrival");
// A unit that is down is tried again at the 30 s reconnection, never sooner than
// this after the last attempt (a tick of the 30 s timer may come a little early).
constexpr qint64 ReconnectGapMs = 25000;

QString unitTag(int unit) {
    return QStringLiteral("Sound4 #") + QString::number(unit);
}

bool validUnit(int unit) {
    return unit >= 0 && unit < Sound4Link::NbSound4;
}

} // namespace

DataArrival::DataArrival(ProgramState& state, FrmSetup& setup, PlayerQueues& queues,
                         Sound4Link& link, Sound4Sessions& sessions, Sound4Receiver& receiver,
                         TraceSink& trace, ErrorReporter& errors, EventPump& events,
                         UptimeCounter& uptime)
    : m_state(state), m_setup(setup), m_queues(queues), m_link(link), m_sessions(sessions),
      m_receiver(receiver), m_trace(trace), m_errors(errors), m_events(events), m_uptime(uptime) {
    configureMemory();
    connect(&m_queues.TimerDataArrival, &TickTimer::timeout, this,
            &DataArrival::TimerDataArrival_Timer);
    m_queues.firstPass = [this] { TimerDataArrival_Timer(); };
    connect(&receiver, &Sound4Receiver::answered, this,
            [this](int unit, const Sound4Answer& answer) {
                if (!validUnit(unit)) {
                    return;
                }
                if (answer.request == Sound4Request::Player) {
                    answered(unit, answer);
                    return;
                }
                if (answer.request == Sound4Request::Console) {
                    operatorSet(unit, answer);
                }
                if (!unitAt(unit).hold.isEmpty()) {
                    scheduleFlush(); // a listing that held its messages back may be over
                }
            });
    m_answerCheck.setInterval(1000);
    connect(&m_answerCheck, &QTimer::timeout, this, [this] {
        bool waiting = false;
        for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
            expireUnanswered(unit);
            waiting = waiting || !unitAt(unit).inFlight.empty();
        }
        if (!waiting) {
            m_answerCheck.stop();
        }
    });
    // After the sessions' own reconnection of the same tick, which runs first.
    connect(&m_link.Timer30s, &QTimer::timeout, this, &DataArrival::Timer30s_Timer);
    connect(&m_sessions, &Sound4Sessions::loginStarted, this, [this](int unit) {
        if (validUnit(unit)) {
            unitAt(unit).lastLogin = m_uptime.TickCountMilliSec();
            unitAt(unit).tried = true;
            unitAt(unit).answered = 0;
        }
    });
    // A unit back from a login outside a pass: its held messages leave at the next tick.
    connect(&m_sessions, &Sound4Sessions::loginEnded, this, [this](int unit) {
        if (validUnit(unit) && (unitAt(unit).down || !unitAt(unit).hold.isEmpty()) && ready(unit)) {
            m_queues.wake();
        }
    });
    // A login acknowledged late, or made without a wait: the same, once it is.
    m_link.addStateObserver([this](int unit, Sound4Link::State, Sound4Link::State after) {
        followSession(unit, after);
        if (after == Sound4Link::State::LoggedIn && !unitAt(unit).hold.isEmpty()) {
            scheduleFlush();
            m_queues.wake();
        }
    });
    // A hung session is reset: what it was given goes back to the hold, and the unit
    // is tried again at the reconnection's cadence, not at once.
    connect(&m_sessions, &Sound4Sessions::sessionHung, this, [this](int unit) {
        if (validUnit(unit)) {
            requeueInFlight(unit);
            unitAt(unit).down = true;
            unitAt(unit).loginWanted = false;
            unitAt(unit).answered = 0;
        }
    });
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        TelnetConnection* connection = m_link.connection(unit);
        if (connection) {
            connect(connection, &TelnetConnection::stateChanged, this, [this, unit, connection] {
                if (connection->state() == TelnetConnection::Closed) {
                    requeueInFlight(unit);
                }
            });
        }
    }
}

DataArrival::~DataArrival() {
    m_queues.firstPass = nullptr;
}

void DataArrival::answered(int unit, const Sound4Answer& answer) {
    std::deque<InFlight>& pending = unitAt(unit).inFlight;
    // Answers come in the order of the requests. One for a message that already went
    // back to the hold (its session was given up) names a ticket older than any here.
    while (!pending.empty() && pending.front().ticket < answer.ticket) {
        pending.pop_front(); // the unit went past it without a word of its own
    }
    if (pending.empty() || pending.front().ticket != answer.ticket) {
        return;
    }
    if (answer.loginRequired) {
        loginLost(unit);
        return;
    }
    judged(unit, pending.front().message, answer);
    if (!answer.error) {
        // What is on air is what was written and taken, in the form written ("&"
        // became " et " on the wire), never a value the unit refused.
        HeldMessage taken = pending.front().message;
        taken.restored = false;
        taken.command = trimBlanks(UTF8_Decode_System(answer.sent));
        m_onAir.remember(unit, addressOf(unit), taken);
    }
    m_resends.remove(pending.front().message.message);
    pending.pop_front();
    scheduleJournalSettle();
    ++unitAt(unit).answered;
    unitAt(unit).window = std::min(unitAt(unit).window + 1, MaxWindow);
    if (!unitAt(unit).hold.isEmpty()) {
        scheduleFlush();
    }
}

void DataArrival::judged(int unit, const HeldMessage& sent, const Sound4Answer& answer) {
    RelayCounters::Unit& counts = m_state.relayCounters.units[size_t(unit)];
    if (!answer.error) {
        const int refused = m_refusals.accepted(unit);
        if (refused > 0) {
            m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                         QStringLiteral(": commands taken again after ") +
                         QString::number(refused) + QStringLiteral(" refused"));
        }
        return;
    }
    ++counts.commandsRefused;
    counts.lastRefusal =
        trimBlanks(sent.command) + QStringLiteral(": ") + UTF8_Decode_System(answer.line);
    if (m_refusals.refused(unit, m_uptime.TickCountMilliSec())) {
        refusalSpellTold(unit);
    }
}

void DataArrival::refusalSpellTold(int unit) {
    m_trace.line(QStringLiteral("Err: TELNET: ") + unitTag(unit) +
                     QStringLiteral(": every player command refused for ") +
                     QString::number(CommandRefusals::SpellMs / 60000) +
                     QStringLiteral(" minutes (") + QString::number(m_refusals.inSpell(unit)) +
                     QStringLiteral(" refused), the last: ") +
                     m_state.relayCounters.units[size_t(unit)].lastRefusal,
                 true);
}

void DataArrival::loginLost(int unit) {
    // The sessions log the unit in again, within its login budget; what it refused
    // waits for that. The refused message counts a resend, so that one the unit
    // always refuses this way is given up like one it always drops the session on;
    // a list edit it refused was not applied and is written again.
    requeueInFlight(unit, Requeue::LoginLapsed);
    unitAt(unit).down = true;
    unitAt(unit).loginWanted = false;
}

void DataArrival::expireUnanswered(int unit) {
    // A listing the unit ended by a pause is over, by the clock: its answer is due
    // before any message is taken as delivered.
    m_receiver.closeQuietListing(unit);
    std::deque<InFlight>& pending = unitAt(unit).inFlight;
    const qint64 now = m_uptime.TickCountMilliSec();
    const quint64 heard = m_link.unit(unit).linesHeard;
    bool expired = false;
    // Only a message the unit went past (it wrote something since): a unit that
    // wrote nothing at all is hung, and the sessions reset it.
    while (!pending.empty() && now - pending.front().sentAt > AnswerTimeoutMs &&
           heard != pending.front().heard) {
        m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) +
                     QStringLiteral(" did not answer in ") +
                     QString::number(AnswerTimeoutMs / 1000) +
                     QStringLiteral(" s: taken as delivered: ") + pending.front().message.message);
        // Taken as delivered, it is what should be on air: a unit that applied it
        // and skipped its answer is not read back as differing.
        HeldMessage taken = pending.front().message;
        taken.restored = false;
        m_onAir.remember(unit, addressOf(unit), taken);
        m_resends.remove(pending.front().message.message);
        pending.pop_front();
        expired = true;
    }
    if (expired && !unitAt(unit).hold.isEmpty()) {
        scheduleFlush();
    }
}

void DataArrival::requeueInFlight(int unit, Requeue why) {
    const bool countDrop = why != Requeue::Quietly;
    unitAt(unit).window = Window; // the session was lost: open again from the start
    std::deque<InFlight> pending;
    pending.swap(unitAt(unit).inFlight);
    if (m_resends.size() > qsizetype(UnitHold::Capacity) * Sound4Link::NbSound4) {
        m_resends.clear(); // only messages never answered nor given up stay: forget them
    }
    std::deque<HeldMessage> again;
    bool oldest = true;
    for (const InFlight& sent : pending) {
        const HeldMessage& m = sent.message;
        // Only the oldest counts the drop: the others were waiting behind it in the
        // stream, and the unit may never have read them.
        if (why == Requeue::SessionLost && HeldMessage::isListEdit(m.command)) {
            // The unit may have applied it before the session was lost: written
            // again, it would add or remove twice. At most once, and said.
            ++m_state.relayCounters.units[size_t(unit)].messagesGivenUp;
            m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) +
                         QStringLiteral(": the session was lost before it answered a list "
                                        "edit: not written again: ") +
                         m.message);
            continue;
        }
        const bool counts = countDrop && std::exchange(oldest, false);
        if (counts && ++m_resends[m.message] > MaxResends) {
            m_resends.remove(m.message);
            ++m_state.relayCounters.units[size_t(unit)].messagesGivenUp;
            m_trace.line(QStringLiteral("Warning: TELNET: Sound4 #") + QString::number(unit) +
                         (why == Requeue::LoginLapsed ? QStringLiteral(" asked for a login ")
                                                      : QStringLiteral(" dropped the session ")) +
                         QString::number(MaxResends + 1) +
                         QStringLiteral(" times on this message: given up: ") + m.message);
            continue;
        }
        m_trace.line(QStringLiteral("TELNET: Data Re-Added to ListeDataArrival: ") + m.message);
        ++m_state.relayCounters.units[size_t(unit)].resent;
        again.push_back(m);
    }
    if (again.empty()) {
        return;
    }
    UnitHold& held = unitAt(unit).hold;
    const qsizetype droppedBefore = held.dropped();
    held.setCapacity(UnitHold::Capacity); // the session is gone: the unit is down
    held.putBack(again);
    if (droppedBefore == 0 && held.dropped() > 0) {
        m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) + QStringLiteral(": ") +
                     QString::number(held.capacity()) +
                     QStringLiteral(" messages held: the oldest are dropped from now on"));
    }
    if (!unitAt(unit).down || unitAt(unit).answered > 0) {
        // Lost with a session that worked: the next pass logs the unit in again, once.
        unitAt(unit).down = true;
        unitAt(unit).loginWanted = true;
        unitAt(unit).answered = 0;
    }
    scheduleFlush(); // as soon as the event loop is free, not at the next tick
}

bool DataArrival::holdsWork() const {
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        if (unitAt(unit).loginWanted || canFlush(unit)) {
            return true;
        }
    }
    return false;
}

bool DataArrival::canFlush(int unit) const {
    return !unitAt(unit).hold.isEmpty() && ready(unit) &&
           unitAt(unit).inFlight.size() < unitAt(unit).window && !m_sessions.listingOpen(unit);
}

void DataArrival::scheduleFlush() {
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_flushScheduled = false;
        if (m_passRunning || m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours ||
            m_state.PbBInModeLoadingFrmMain || m_writesHeld) {
            return; // the running (or next) pass sends them
        }
        m_passRunning = true;
        flushHolds();
        m_passRunning = false;
        startLoginsAfterPass();
        if (anyQueued()) {
            // Messages read while the held ones left found a pass running and did
            // not start theirs: they go now, not at the next tick.
            TimerDataArrival_Timer();
        } else if (holdsWork()) {
            m_queues.wake();
        }
    });
}

bool DataArrival::ready(int unit) const {
    // Logged in: a session whose login was refused or not yet acknowledged carries
    // no player command (an acknowledgement that comes late still logs the unit in).
    return m_sessions.authorised(unit);
}

bool DataArrival::opening(int unit) const {
    const TelnetConnection* connection = m_link.connection(unit);
    if (!connection || m_sessions.authorised(unit)) {
        return false;
    }
    return m_sessions.loggingIn(unit) || connection->state() == TelnetConnection::Connecting ||
           (connection->state() == TelnetConnection::Connected &&
            m_state.PbBSound4Connected[size_t(unit)]);
}

void DataArrival::holdMessage(int unit, const HeldMessage& message, bool down) {
    UnitHold& held = unitAt(unit).hold;
    const qsizetype droppedBefore = held.dropped();
    held.setCapacity(unitAt(unit).down ? UnitHold::Capacity : UnitHold::BusyCapacity);
    held.append(message);
    if (down) {
        m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) +
                     QStringLiteral(" is down: message held: ") + message.message);
    }
    if (droppedBefore == 0 && held.dropped() > 0) {
        m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) + QStringLiteral(": ") +
                     QString::number(held.capacity()) +
                     QStringLiteral(" messages held: the oldest are dropped from now on"));
    }
}

void DataArrival::countSent(int unit, const HeldMessage& entry, const QString& command) {
    RelayCounters::Unit& counts = m_state.relayCounters.units[size_t(unit)];
    ++counts.messagesSent;
    const qsizetype value = command.indexOf(QLatin1Char('=')) + 1;
    if (entry.kind == HeldMessage::Kind::ProgrammeService) {
        counts.lastProgrammeService = command.mid(value);
    } else if (entry.kind == HeldMessage::Kind::RadioText) {
        counts.lastRadioText = command.mid(value);
    }
}

void DataArrival::operatorSet(int unit, const Sound4Answer& answer) {
    if (answer.error || answer.loginRequired) {
        return;
    }
    const QString command = trimBlanks(UTF8_Decode_System(answer.sent)); // as the console wrote it
    if (OnAirMemory::keyOf(command).isEmpty()) {
        return;
    }
    // Listener -1: the operator's, not a player's.
    HeldMessage set{-1, command, HeldMessage::kindOf(command), command, false};
    m_onAir.remember(unit, addressOf(unit), set);
}

bool DataArrival::quiet(int unit) const {
    return validUnit(unit) && ready(unit) && !unitAt(unit).down && !unitAt(unit).sessionLost &&
           unitAt(unit).hold.isEmpty() && !m_sessions.listingOpen(unit) && !m_passRunning &&
           !anyQueued();
}

void DataArrival::setAgain(int unit, const HeldMessage& message) {
    if (!validUnit(unit)) {
        return;
    }
    holdMessage(unit, message, false);
    scheduleFlush();
    m_queues.wake();
}

bool DataArrival::restoresState() const {
    return m_setup.CheckSound4RejouerEtat.value() == 1;
}

void DataArrival::configureMemory() {
    // The listed state keys follow the control: the settings' load, a reload and an
    // edit in the settings window all set its text.
    const auto apply = [this] {
        m_onAir.setStateKeys(OnAirMemory::keysOfList(m_setup.TexteSound4RejouerCles.text()));
    };
    apply();
    connect(&m_setup.TexteSound4RejouerCles, &TextField::textChanged, this, apply);
}

QString DataArrival::addressOf(int unit) const {
    return trimBlanks(m_setup.TexteSound4IP[unit].text()) + QLatin1Char(':') +
           trimBlanks(m_setup.TexteSound4Port[unit].text());
}

void DataArrival::followSession(int unit, Sound4Link::State after) {
    RelayUnit& u = unitAt(unit);
    switch (after) {
    case Sound4Link::State::LoggingOut:
        u.onAir = false; // logged out, by the operator or before a new login
        break;
    case Sound4Link::State::Disconnected:
        // Lost again while its values were being given back: what is left of them
        // waits in its hold and goes first at the next login; those the unit took
        // are not written again, so a unit that drops every few lines still moves on.
        if (std::exchange(u.onAir, false) && !restoreUnderWay(unit)) {
            u.sessionLost = true;
        }
        break;
    case Sound4Link::State::Connected:
        if (!isBlank(m_setup.TexteSound4User[unit].text())) {
            break; // a unit that takes a login is on air once logged in
        }
        [[fallthrough]];
    case Sound4Link::State::LoggedIn:
        u.onAir = true;
        if (std::exchange(u.sessionLost, false)) {
            restoreState(unit);
        }
        break;
    default:
        break;
    }
}

bool DataArrival::restoreUnderWay(int unit) const {
    bool found = false;
    unitAt(unit).hold.forEach([&found](const HeldMessage& m) { found = found || m.restored; });
    const std::deque<InFlight>& sent = unitAt(unit).inFlight;
    return found || std::any_of(sent.begin(), sent.end(),
                                [](const InFlight& f) { return f.message.restored; });
}

void DataArrival::restoreState(int unit) {
    if (!restoresState()) {
        return;
    }
    std::vector<HeldMessage> sets = m_onAir.recall(unit, addressOf(unit));
    UnitHold& held = unitAt(unit).hold;
    if (!sets.empty() && !held.isEmpty()) {
        QSet<QString> heldKeys;
        held.forEach([&heldKeys](const HeldMessage& m) {
            const QString key = OnAirMemory::keyOf(m.command);
            if (!key.isEmpty()) {
                heldKeys.insert(key);
            }
        });
        std::erase_if(sets, [&heldKeys](const HeldMessage& m) {
            return heldKeys.contains(OnAirMemory::keyOf(m.command));
        });
    }
    if (sets.empty()) {
        return;
    }
    ++m_state.relayCounters.units[size_t(unit)].statesRestored;
    m_trace.line(QStringLiteral("TELNET: ") + unitTag(unit) + QStringLiteral(": state restored: ") +
                 QString::number(sets.size()) + QStringLiteral(" values"));
    std::deque<HeldMessage> replay;
    for (HeldMessage& set : sets) {
        set.restored = true;
        replay.push_back(std::move(set));
    }
    held.putBack(replay);
    scheduleFlush();
    m_queues.wake();
}

void DataArrival::reportDropped(int unit) {
    const qsizetype dropped = unitAt(unit).hold.takeDropped();
    if (dropped > 0) {
        m_trace.line(QStringLiteral("Warning: TELNET: ") + unitTag(unit) + QStringLiteral(": ") +
                     QString::number(dropped) +
                     QStringLiteral(" held messages were dropped while it was down"));
    }
}

void DataArrival::flushHolds() {
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        UnitHold& held = unitAt(unit).hold;
        if (unitAt(unit).loginWanted) {
            unitAt(unit).loginWanted = false;
            if (!ready(unit) && !m_sessions.loggingIn(unit) && m_sessions.retryDue(unit)) {
                loginAfterPass(unit); // it holds back no other unit
            }
        }
        while (canFlush(unit)) {
            const HeldMessage next = held.takeFirst();
            m_flushing = unit;
            const quint64 outer =
                std::exchange(m_arriving, next.journalSeq); // present until placed
            if (next.command.isEmpty()) {
                UDPDataArrival(next.listener, next.message);
            } else {
                m_state.PbBSound4PlayerResult[unit] = true;
                send(next.listener, next.message, next.command, unit, next.restored);
            }
            m_arriving = outer;
            m_flushing = -1;
            if (m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours) {
                return;
            }
            m_events.processPendingEvents();
        }
        if (unitAt(unit).down && held.isEmpty() && ready(unit)) {
            unitAt(unit).down = false;
            reportDropped(unit);
        }
    }
}

void DataArrival::Timer30s_Timer() {
    if (m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours || m_passRunning) {
        return;
    }
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        expireUnanswered(unit);
        if (m_refusals.due(unit, m_uptime.TickCountMilliSec())) {
            refusalSpellTold(unit); // refused, and nothing taken since
        }
    }
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        // A unit whose messages wait for it, or whose session was lost while idle:
        // the sessions' own reconnection tries it once, and a unit still rebooting
        // then would stay off the air until the player's next message.
        const bool wanted =
            (unitAt(unit).down && !unitAt(unit).hold.isEmpty()) || unitAt(unit).sessionLost;
        if (!wanted || ready(unit) || m_sessions.loggingIn(unit) ||
            isBlank(m_setup.TexteSound4IP[unit].text())) {
            continue;
        }
        if (m_state.PbBSound4Reconnect[unit] || !m_sessions.retryDue(unit)) {
            continue; // the sessions' reconnection has its own time for it
        }
        if (unitAt(unit).tried &&
            m_uptime.TickCountMilliSec() - unitAt(unit).lastLogin < ReconnectGapMs) {
            continue; // the sessions' own reconnection has just tried it
        }
        m_trace.line(QStringLiteral("Try to re-connect Sound4 N° ") + QString::number(unit + 1));
        m_sessions.logInAgain(unit);
        if (ready(unit)) {
            m_queues.wake();
        }
        if (m_state.PbBQuitterEnCours) {
            return;
        }
    }
}

void DataArrival::loginAfterPass(int unit) {
    if (m_passRunning) {
        unitAt(unit).loginAfterPass = true;
    } else {
        m_sessions.logInAgainSoon(unit);
    }
}

void DataArrival::startLoginsAfterPass() {
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        if (std::exchange(unitAt(unit).loginAfterPass, false)) {
            m_sessions.logInAgainSoon(unit);
        }
    }
}

QString DataArrival::timerState() const {
    return m_queues.TimerDataArrival.isActive() ? QStringLiteral("True") : QStringLiteral("False");
}

void DataArrival::TimerDataArrival_Timer() {
    TickTimer& timer = m_queues.TimerDataArrival;
    if (m_writesHeld) {
        return; // the messages wait in their queues (and the journal) for the next process
    }
    if (m_state.PbBFermetureApplication) {
        timer.stop();
        m_trace.line(
            QStringLiteral("UDP: PbBFermetureApplication = True TimerDataArrival.Enabled : ") +
            timerState() + QStringLiteral(" |Sub: Frm_MainBis:TimerDataArrival_Timer:A"));
    } else if (m_state.PbBInModeLoadingFrmMain) {
        m_trace.line(
            QStringLiteral("UDP: PbBInModeLoadingFrmMain = True TimerDataArrival.Enabled : ") +
            timerState() + QStringLiteral(" |Sub: Frm_MainBis:TimerDataArrival_Timer:B"));
        m_events.processPendingEvents();
    } else if (!m_passRunning) {
        // A tick that comes while a pass lets events run does not start a second pass.
        m_passRunning = true;
        // The held messages that can leave go first, then the queues, then what the
        // sends let through; a message read meanwhile is taken by this pass, not left
        // for the next tick.
        do {
            flushHolds();
            drainQueues();
            flushHolds();
        } while (!m_state.PbBFermetureApplication && !m_state.PbBQuitterEnCours && anyQueued());
        m_passRunning = false;
        startLoginsAfterPass();
        timer.stop();
        if (holdsWork()) {
            // A unit came back, was lost, or answered while the pass ran: the held
            // messages that can leave go as soon as the event loop is free, not a
            // tick later (a flush asked for during the pass was left to it).
            timer.start();
            scheduleFlush();
        }
        for (const ListField& queue : m_queues.ListeDataArrival) {
            if (!queue.isEmpty()) {
                timer.start();
                m_trace.line(QStringLiteral("UDP: TimerDataArrival.Enabled : ") + timerState() +
                             QStringLiteral(" |Sub: Frm_MainBis:TimerDataArrival_Timer:D"));
                break;
            }
        }
    } else {
        return;
    }
    // Two fixed texts: the line every pass ends with builds no string.
    m_trace.line(timer.isActive() ? QStringLiteral("UDP: TimerDataArrival.Enabled : True |Sub: "
                                                   "Frm_MainBis:TimerDataArrival_Timer:C")
                                  : QStringLiteral("UDP: TimerDataArrival.Enabled : False |Sub: "
                                                   "Frm_MainBis:TimerDataArrival_Timer:C"));
}

void DataArrival::drainQueues() {
    // The ten queues are swept in order until all are empty: a message that arrives
    // while the pass lets events run is taken by this pass, not a tick later.
    do {
        for (int i = 0; i < PlayerQueues::NbListeners; ++i) {
            if (!drainQueue(i)) {
                return;
            }
        }
    } while (anyQueued());
}

bool DataArrival::anyQueued() const {
    return std::any_of(m_queues.ListeDataArrival.begin(), m_queues.ListeDataArrival.end(),
                       [](const ListField& queue) { return !queue.isEmpty(); });
}

bool DataArrival::drainQueue(int i) {
    ListField& queue = m_queues.ListeDataArrival[i];
    while (!queue.isEmpty()) {
        const QString message = queue.takeFirst();
        m_trace.lineOf({u"TimerDataArrival_Timer: Chaine: ", message, u" |Index: ",
                        DecimalDigits(i).view(), u" |Nb: 1/", DecimalDigits(queue.count()).view()});
        m_arriving = m_journal ? m_journal->taken(qint16(i)) : 0;
        if (!isBlank(message)) {
            UDPDataArrival(qint16(i), message);
        }
        m_arriving = 0;
        scheduleJournalSettle();
        if (m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours) {
            return false;
        }
        m_events.processPendingEvents(); // after each message; an empty queue costs none
    }
    return !(m_state.PbBFermetureApplication || m_state.PbBQuitterEnCours);
}

void DataArrival::UDPDataArrival(qint16 listener, const QString& message) {
    ErrorTrap trap(m_errors, Caller);
    trap.at(10);
    const PlayerCommand cmd = playerCommandFor(listener, message, m_errors);
    if (cmd.action == PlayerCommand::Action::Nothing) {
        return;
    }
    trap.at(20);
    int unit = 0;
    if (cmd.unit) {
        unit = *cmd.unit;
    } else {
        trap.fail(AppError::overflow()); // no unit can be addressed: nothing is sent
        unit = -1;
    }
    trap.at(30);
    if (validUnit(unit)) {
        m_state.PbBSound4PlayerResult[unit] = true;
    } else {
        trap.fail(AppError::subscriptOutOfRange());
    }
    if (cmd.action == PlayerCommand::Action::Send) {
        send(listener, message, cmd.command, unit);
        return;
    }
    trap.at(70);
    m_events.processPendingEvents();
    m_trace.line(QStringLiteral("TELNET: Player Sended"));
}

void DataArrival::send(qint16 listener, const QString& message, const QString& cmd, int unit,
                       bool restored) {
    ErrorTrap trap(m_errors, Caller);
    trap.at(40);
    HeldMessage entry{listener, message, HeldMessage::kindOf(cmd), cmd, restored};
    if (listener >= 0 && !restored) {
        entry.journalSeq = m_arriving;
    }
    if (validUnit(unit) && m_flushing != unit) {
        if (unitAt(unit).down) {
            holdMessage(unit, entry, true); // behind the messages already waiting for it
            return;
        }
        if (!unitAt(unit).hold.isEmpty() || unitAt(unit).inFlight.size() >= unitAt(unit).window ||
            m_sessions.listingOpen(unit)) {
            // Its window is full, or a help listing is being read (its answer could
            // not be told from the listing's lines): it waits its turn.
            holdMessage(unit, entry, false);
            return;
        }
        if (opening(unit)) {
            // Its session is being opened, or its login is not taken yet: written
            // there, the command would be refused. It waits for the login.
            unitAt(unit).down = true;
            holdMessage(unit, entry, true);
            return;
        }
    }
    const QString trimmed = trimBlanks(cmd);
    m_trace.lineOf({u"TELNET: Player Send: ", trimmed});
    trap.at(50);
    m_setup.TexteCommandeATester.setText(cmd);
    m_setup.ListeResultat.clear();
    trap.at(60);
    quint64 ticket = 0;
    if (m_journal && entry.journalSeq != 0 && HeldMessage::isListEdit(cmd)) {
        // Before the write: a crash right after it must not write the edit again.
        m_journal->written(entry.journalSeq);
    }
    const AppError error = m_sessions.Sound4Send(unit, UTF8_Encode_System(trimmed) + "\r\n",
                                                 Sound4Request::Player, &ticket);
    if (error.number == 10053 || error.number == 10057) {
        m_trace.line(QStringLiteral("Err: TELNET: ") + QString::number(error.number) +
                     QStringLiteral(": ") + error.description + QStringLiteral(" |Sub: ") + Caller +
                     QLatin1Char(':') + QString::number(trap.line()));
        // The unanswered messages go back in front of this one, once it is held.
        std::deque<InFlight> unanswered;
        unanswered.swap(unitAt(unit).inFlight);
        m_link.connection(unit)->close();
        if (isBlank(m_setup.TexteSound4IP[unit].text())) {
            // A unit with no host can never be reached: retrying would stall every
            // queue for ever. The message is dropped, once, with a warning.
            m_trace.line(QStringLiteral("Warning: TELNET: Sound4 #") + QString::number(unit) +
                         QStringLiteral(" has no host: message dropped: ") + message);
            return;
        }
        m_trace.line(QStringLiteral("TELNET: Data Re-Added to ListeDataArrival: ") + message);
        // At the head of the unit's hold: a newer message behind it must not reach
        // the unit first (an older RDS text would overwrite a newer one). The
        // unanswered ones written before it go back before it.
        const bool newLoss = !unitAt(unit).down || unitAt(unit).answered > 0;
        unitAt(unit).hold.putBack({entry});
        unanswered.swap(unitAt(unit).inFlight);
        requeueInFlight(unit);
        unitAt(unit).down = true;
        if ((newLoss || unitAt(unit).loginWanted) && m_sessions.retryDue(unit)) {
            // The first failure logs the unit in at once, outside this pass, so that
            // the other units' messages leave meanwhile; after that, the 30 s
            // reconnection tries it.
            unitAt(unit).loginWanted = false;
            loginAfterPass(unit);
        }
        return;
    }
    if (!trap.fail(error) && validUnit(unit)) {
        countSent(unit, entry, trimmed);
        unitAt(unit).inFlight.push_back(
            {entry, ticket, m_uptime.TickCountMilliSec(), m_link.unit(unit).linesHeard});
        if (!m_answerCheck.isActive()) {
            m_answerCheck.start();
        }
    }
    trap.at(70);
    m_events.processPendingEvents();
    m_trace.line(QStringLiteral("TELNET: Player Sended"));
}

void DataArrival::scheduleJournalSettle() {
    if (!m_journal || m_settleScheduled) {
        return;
    }
    m_settleScheduled = true;
    // At most every SettleEveryMs: the journal's reckoning walks every held message,
    // and settling a little late only means that a crash meanwhile may send again a
    // message already answered (at least once).
    QTimer::singleShot(SettleEveryMs, Qt::CoarseTimer, this, [this] {
        m_settleScheduled = false;
        settleJournal();
    });
}

void DataArrival::settleJournal() {
    if (!m_journal || m_journal->takenLive().empty()) {
        return;
    }
    QSet<quint64> present;
    if (m_arriving != 0) {
        present.insert(m_arriving);
    }
    for (const RelayUnit& u : m_units) {
        u.hold.forEach([&present](const HeldMessage& m) {
            if (m.journalSeq != 0) {
                present.insert(m.journalSeq);
            }
        });
        for (const InFlight& sent : u.inFlight) {
            if (sent.message.journalSeq != 0) {
                present.insert(sent.message.journalSeq);
            }
        }
    }
    m_journal->settleAbsent(present);
}

bool DataArrival::allAtRest() const {
    for (int unit = 0; unit < int(m_units.size()); ++unit) {
        if (m_link.state(unit) != Sound4Link::State::Disconnected && !sessionAtRest(unit)) {
            return false;
        }
    }
    return true;
}

bool DataArrival::sessionAtRest(int unit) const {
    return validUnit(unit) && unitAt(unit).inFlight.empty() &&
           m_link.unit(unit).awaited.isEmpty() && !m_sessions.listingOpen(unit);
}
