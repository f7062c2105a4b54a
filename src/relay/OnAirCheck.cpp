#include "relay/OnAirCheck.h"

#include "base/Blanks.h"
#include "base/Clock.h"
#include "base/TextFormat.h"
#include "base/TraceSink.h"
#include "model/FrmSetup.h"
#include "relay/DataArrival.h"
#include "relay/OnAirMemory.h"
#include "sound4/Sound4Link.h"
#include "sound4/Sound4Receiver.h"
#include "sound4/Sound4Sessions.h"

#include <algorithm>

namespace {

bool validUnit(int unit) {
    return unit >= 0 && unit < Sound4Link::NbSound4;
}

// The value without the blanks around it, nor a pair of double quotes around it.
QString bareValue(const QString& value) {
    QString text = trimBlanks(value);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = trimBlanks(text.mid(1, text.size() - 2));
    }
    return text;
}

// "OK", "OK : ...": a unit that took the query for a command, not a value.
bool isAcknowledgement(const QString& line) {
    const QString text = trimBlanks(line);
    return text.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0 ||
           text.startsWith(QLatin1String("OK :"), Qt::CaseInsensitive);
}

QString quoted(const QString& value) {
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

} // namespace

int OnAirCheck::periodOf(const QString& text, bool* valid) {
    bool ok = false;
    const QString trimmed = trimBlanks(text);
    const qlonglong seconds = trimmed.toLongLong(&ok);
    if (valid) {
        *valid = ok && seconds >= 0;
    }
    if (!ok || seconds < 0) {
        return DefaultPeriodS;
    }
    if (seconds == 0) {
        return 0;
    }
    return int(std::clamp<qlonglong>(seconds, MinPeriodS, MaxPeriodS));
}

QString OnAirCheck::valueRead(const QString& answer, const QString& key) {
    const QString text = trimBlanks(answer);
    if (text.startsWith(key, Qt::CaseInsensitive)) {
        const QString rest = trimBlanks(text.mid(key.size()));
        if (rest.startsWith(QLatin1Char('='))) {
            return rest.mid(1); // "key=value", "key = value"
        }
    }
    return text;
}

bool OnAirCheck::sameValue(const QString& read, const QString& set) {
    return bareValue(read) == bareValue(set);
}

bool OnAirCheck::formOf(const QString& read, const QString& set) {
    const QString r = bareValue(read);
    const QString s = bareValue(set);
    if (r.isEmpty() || r.size() > s.size()) {
        return false;
    }
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar a = r.at(i);
        const QChar b = s.at(i);
        if (a == b || a.toUpper() == b.toUpper()) {
            continue;
        }
        // A character the unit cannot show, replaced by one it can.
        if (b.unicode() >= 0x80 || a == u'?' || a == u'_' || a == u' ') {
            continue;
        }
        return false;
    }
    return true;
}

OnAirCheck::OnAirCheck(FrmSetup& setup, DataArrival& relay, Sound4Sessions& sessions,
                       Sound4Receiver& receiver, TraceSink& trace, const Clock& clock)
    : m_setup(setup), m_relay(relay), m_sessions(sessions), m_trace(trace), m_clock(clock) {
    connect(&receiver, &Sound4Receiver::answered, this,
            [this](int unit, const Sound4Answer& answer) {
                if (answer.request == Sound4Request::Check && validUnit(unit)) {
                    answered(unit, answer);
                }
            });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &OnAirCheck::tick);
    m_timer.start();
}

int OnAirCheck::period() const {
    return periodOf(m_setup.TexteSound4VerifierEtat.text());
}

QString OnAirCheck::tag(int unit) const {
    return QStringLiteral("TELNET: Sound4 #") + QString::number(unit) + QStringLiteral(": ");
}

void OnAirCheck::tick() {
    const int seconds = period();
    if (seconds == 0) {
        return;
    }
    const qint64 now = qint64(m_clock.millisecondsSinceBoot());
    for (int unit = 0; unit < Sound4Link::NbSound4; ++unit) {
        UnitCheck& u = m_units[size_t(unit)];
        const QString address = m_relay.addressOf(unit);
        if (u.address != address) {
            u = UnitCheck{}; // another unit: nothing read from the old one holds
            u.address = address;
        }
        if (!m_sessions.authorised(unit)) {
            u.asked.clear(); // the session is gone, and the answers with it
            continue;
        }
        if (!u.started || now >= u.dueAtMs) {
            if (u.toAsk.empty() && u.asked.empty()) {
                for (const QString& key : m_relay.onAir().keys(unit, address)) {
                    const auto known = u.keys.constFind(key);
                    if (known == u.keys.cend() || known->reading.status != Status::Unreadable) {
                        u.toAsk.push_back(key);
                    }
                }
            }
            // The first round a period after the unit is first seen logged in: what
            // it was just given needs no reading yet.
            u.dueAtMs = now + qint64(seconds) * 1000;
            if (!std::exchange(u.started, true)) {
                u.toAsk.clear();
            }
        }
        pump(unit);
    }
}

void OnAirCheck::pump(int unit) {
    UnitCheck& u = m_units[size_t(unit)];
    while (u.asked.size() < MaxQueries && (!u.followUps.isEmpty() || !u.toAsk.empty()) &&
           m_relay.quiet(unit)) {
        QString key;
        if (!u.followUps.isEmpty()) {
            key = *u.followUps.begin();
            u.followUps.erase(u.followUps.begin());
        } else {
            key = u.toAsk.front();
            u.toAsk.pop_front();
        }
        quint64 ticket = 0;
        const AppError error =
            m_sessions.Sound4Send(unit, UTF8_Encode_System(key + QLatin1Char('?')) + "\r\n",
                                  Sound4Request::Check, &ticket);
        if (error.number != 0) {
            return; // the player's next message finds the session gone and says it
        }
        u.asked.push_back({ticket, key});
    }
}

void OnAirCheck::answered(int unit, const Sound4Answer& answer) {
    UnitCheck& u = m_units[size_t(unit)];
    while (!u.asked.empty() && u.asked.front().ticket < answer.ticket) {
        u.asked.pop_front(); // left unanswered: read again at the next round
    }
    if (u.asked.empty() || u.asked.front().ticket != answer.ticket) {
        return;
    }
    const QString key = u.asked.front().key;
    u.asked.pop_front();
    // A query's answer is a value: one equal to what was set confirms it, whatever
    // it starts with ("Error...", "+44...", "OK : LOGIN" are titles too). Only one
    // that differs is read for an error's form.
    const QString line = UTF8_Decode_System(answer.line);
    // A bare value may itself read "key=...": the line whole is the value then.
    const QString value =
        matchesSet(unit, key, valueRead(line, key)) || !matchesSet(unit, key, trimBlanks(line))
            ? valueRead(line, key)
            : trimBlanks(line);
    ++u.figures.checks;
    if (!answer.error || matchesSet(unit, key, value)) {
        judge(unit, key, value, line);
    } else if (!AwaitedAnswers::saysLoginRequired(answer.line)) {
        unreadable(unit, key, line);
    } // else the session's login lapsed: the key is read again at the next round
    pump(unit);
}

bool OnAirCheck::matchesSet(int unit, const QString& key, const QString& onAir) const {
    const UnitCheck& u = m_units[size_t(unit)];
    const HeldMessage* set = m_relay.onAir().find(unit, u.address, key);
    if (!set) {
        return false;
    }
    const QString expected = OnAirMemory::valueOf(set->command);
    const auto known = u.keys.constFind(key);
    if (known != u.keys.cend()) {
        const auto form = known->forms.constFind(expected);
        if (form != known->forms.cend() && sameValue(onAir, *form)) {
            return true;
        }
    }
    return sameValue(onAir, expected);
}

void OnAirCheck::unreadable(int unit, const QString& key, const QString& line) {
    UnitCheck& u = m_units[size_t(unit)];
    KeyState& state = u.keys[key];
    state.reading.key = key;
    state.reading.status = Status::Unreadable;
    state.reading.readAtMs = qint64(m_clock.millisecondsSinceBoot());
    if (!u.unreadableTold.contains(key)) {
        u.unreadableTold.insert(key);
        m_trace.line(tag(unit) + key + QStringLiteral(" cannot be read back (") + line +
                     QStringLiteral("): not verified"));
    }
}

void OnAirCheck::judge(int unit, const QString& key, const QString& onAir, const QString& line) {
    UnitCheck& u = m_units[size_t(unit)];
    const HeldMessage* set = m_relay.onAir().find(unit, u.address, key);
    if (!set) {
        return;
    }
    const QString expected = OnAirMemory::valueOf(set->command);
    KeyState& state = u.keys[key];
    const bool fresh = state.reading.expected != expected || state.reading.status == Status::Unread;
    if (state.reading.expected != expected) {
        state.setsAgain = 0; // another value: its own spell
        state.awaitingSetAgain = false;
    }
    const bool afterSetAgain = std::exchange(state.awaitingSetAgain, false);
    state.reading.key = key;
    state.reading.expected = expected;
    state.reading.onAir = onAir;
    state.reading.readAtMs = qint64(m_clock.millisecondsSinceBoot());
    const auto form = state.forms.constFind(expected);
    if (sameValue(onAir, expected) || (form != state.forms.cend() && sameValue(onAir, *form))) {
        confirm(unit, state, onAir, !afterSetAgain);
        return;
    }
    if (isAcknowledgement(line)) {
        // Not a value: a unit that takes the query as a command.
        unreadable(unit, key, line);
        return;
    }
    if (afterSetAgain && sameValue(onAir, state.formBefore) && formOf(onAir, expected)) {
        // Set twice, read twice in the same form: how this unit keeps that value.
        if (state.forms.size() >= MaxForms && !state.formOrder.isEmpty()) {
            state.forms.remove(state.formOrder.takeFirst());
        }
        state.forms.insert(expected, bareValue(onAir));
        state.formOrder.append(expected);
        m_trace.line(tag(unit) + key + QLatin1Char('=') + expected +
                     QStringLiteral(" is kept as ") + quoted(bareValue(onAir)) +
                     QStringLiteral(": taken as set from now on"));
        confirm(unit, state, onAir, true);
        return;
    }
    if (!afterSetAgain && fresh && state.setsAgain == 0 && formOf(onAir, expected)) {
        // Read right after the relay set it, in a form of the unit's own: the
        // player's own value, not another controller's. Set once more to learn it.
        setAgain(unit, state, onAir, *set);
        return;
    }
    differs(unit, state, onAir, *set);
}

void OnAirCheck::confirm(int unit, KeyState& state, const QString& onAir, bool endsSpell) {
    UnitCheck& u = m_units[size_t(unit)];
    const bool wasDifferent = state.reading.status == Status::Different;
    state.reading.status = Status::Confirmed;
    u.figures.lastConfirmedMs = state.reading.readAtMs;
    if (wasDifferent) {
        m_trace.line(tag(unit) + state.reading.key + QStringLiteral(" on air is ") +
                     quoted(bareValue(onAir)) + QStringLiteral(" again"));
    }
    if (endsSpell) {
        // Found as set by a reading of its own, not only right after the relay set it
        // again: a change after this is another spell.
        state.incidentTold = false;
        state.setsAgain = 0;
    }
}

void OnAirCheck::differs(int unit, KeyState& state, const QString& onAir, const HeldMessage& set) {
    UnitCheck& u = m_units[size_t(unit)];
    state.reading.status = Status::Different;
    if (!state.incidentTold) {
        state.incidentTold = true;
        ++u.figures.mismatches;
        m_trace.line(QStringLiteral("Err: ") + tag(unit) + state.reading.key +
                         QStringLiteral(" on air is ") + quoted(bareValue(onAir)) +
                         (set.listener < 0 ? QStringLiteral(", the operator set ")
                                           : QStringLiteral(", the player set ")) +
                         quoted(state.reading.expected),
                     true);
    }
    if (m_setup.CheckSound4CorrigerEtat.value() == 1 && state.setsAgain == 0) {
        setAgain(unit, state, onAir, set);
    }
}

void OnAirCheck::setAgain(int unit, KeyState& state, const QString& onAir, const HeldMessage& set) {
    ++state.setsAgain;
    state.formBefore = bareValue(onAir);
    state.awaitingSetAgain = true;
    m_trace.line(tag(unit) + state.reading.key + QStringLiteral(" set again to ") +
                 quoted(state.reading.expected));
    m_relay.setAgain(unit, set);
    m_units[size_t(unit)].followUps.insert(state.reading.key);
}

std::vector<OnAirCheck::Reading> OnAirCheck::readings(int unit) const {
    std::vector<Reading> list;
    if (!validUnit(unit)) {
        return list;
    }
    const UnitCheck& u = m_units[size_t(unit)];
    // In the order the values were set, as the memory keeps them.
    for (const QString& key : m_relay.onAir().keys(unit, u.address)) {
        const auto known = u.keys.constFind(key);
        if (known != u.keys.cend()) {
            list.push_back(known->reading);
        }
    }
    return list;
}

OnAirCheck::UnitFigures OnAirCheck::figures(int unit) const {
    return validUnit(unit) ? m_units[size_t(unit)].figures : UnitFigures{};
}
