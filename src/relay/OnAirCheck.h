#pragma once

#include "sound4/AwaitedAnswers.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <vector>

class Clock;
class DataArrival;
class FrmSetup;
class Sound4Receiver;
class Sound4Sessions;
class TraceSink;
struct HeldMessage;

// The read-back of what is on air. Every period ("Verifier_Etat" seconds) each
// logged-in unit is asked, on its own session, for each value the relay remembers
// it took ("key?"), and the answer (the bare value or "key=value") is compared with
// it. The queries go only when no player message waits for the unit, so they come
// after the messages written and never ahead of one, and a few at a time.
//
// A value read as set is confirmed. One read otherwise is an incident once per key
// and spell (a spell ends when a regular reading finds it as set again); with
// "Corriger_Etat" the value is set again, once a spell, and read back at once.
// A unit that keeps a value in a form of its own (cut to its length, upper-cased,
// characters it cannot show replaced) reads that form right after the relay set
// it: the value is set once more, and when the same form comes back it is taken
// as how this unit keeps that value, from then on. So a value is never set more
// than twice. A key the unit will not read (a query answered with an error) is not
// verified, and said once.
class OnAirCheck final : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultPeriodS = 60;
    static constexpr int MinPeriodS = 10;
    static constexpr int MaxPeriodS = 86400;
    // Queries written and unanswered per unit at most.
    static constexpr std::size_t MaxQueries = 4;
    // Forms learnt per key (one per value set); beyond it the oldest is forgotten.
    static constexpr int MaxForms = 16;

    // The period a settings text asks for, in seconds: 0 is off; a blank, a text
    // that is no whole number or a negative one is the default (and not "valid");
    // others are kept within MinPeriodS and MaxPeriodS.
    static int periodOf(const QString& text, bool* valid = nullptr);
    // The value a query's answer gives for a key: "key=value" or the bare value.
    static QString valueRead(const QString& answer, const QString& key);
    // Whether a value read is the value set (blanks around and a pair of quotes
    // around are not the value).
    static bool sameValue(const QString& read, const QString& set);
    // Whether a value read can be the value set as a unit keeps it: cut, in other
    // case, characters it cannot show replaced.
    static bool formOf(const QString& read, const QString& set);

    enum class Status {
        Unread,     // not read back yet
        Confirmed,  // read as set (or in the form this unit keeps it)
        Different,  // read otherwise
        Unreadable, // the unit will not read it
    };
    // What the read-back knows of one key of a unit.
    struct Reading {
        QString key;
        QString expected; // the value set, when last read
        QString onAir;    // the value read
        Status status = Status::Unread;
        qint64 readAtMs = 0; // machine clock (ms since boot) of the last reading
    };
    struct UnitFigures {
        quint64 checks = 0;         // answers read
        quint64 mismatches = 0;     // spells of a value read otherwise
        qint64 lastConfirmedMs = 0; // machine clock; 0: never
    };

    OnAirCheck(FrmSetup& setup, DataArrival& relay, Sound4Sessions& sessions,
               Sound4Receiver& receiver, TraceSink& trace, const Clock& clock);

    // Starts the rounds that are due and writes the queries that can go; runs every
    // second (a test calls it after moving its clock).
    void tick();
    int period() const;

    std::vector<Reading> readings(int unit) const;
    UnitFigures figures(int unit) const;

private:
    struct KeyState {
        Reading reading;
        bool incidentTold = false; // this spell's incident is told
        int setsAgain = 0;         // of the value expected now (a spell of its own)
        QString formBefore;        // the value read before it was set again
        bool awaitingSetAgain = false;
        QHash<QString, QString> forms; // value set -> the form this unit keeps it in
        QStringList formOrder;         // oldest learnt first
    };
    struct Asked {
        quint64 ticket = 0;
        QString key;
    };
    struct UnitCheck {
        QString address; // the unit the keys were read from
        qint64 dueAtMs = 0;
        bool started = false;
        std::deque<QString> toAsk; // this round's keys not written yet
        QSet<QString> followUps;   // keys to read right after they were set again
        std::deque<Asked> asked;
        QHash<QString, KeyState> keys;
        QSet<QString> unreadableTold;
        UnitFigures figures;
    };

    void answered(int unit, const Sound4Answer& answer);
    void pump(int unit);
    // "line": the answer as the unit wrote it, "onAir" the value it gives.
    void judge(int unit, const QString& key, const QString& onAir, const QString& line);
    // "endsSpell": read by a reading of its own, not only right after it was set again.
    void confirm(int unit, KeyState& state, const QString& onAir, bool endsSpell);
    void differs(int unit, KeyState& state, const QString& onAir, const HeldMessage& set);
    void setAgain(int unit, KeyState& state, const QString& onAir, const HeldMessage& set);
    // Whether a value read is the one set on the unit (or its learnt form).
    bool matchesSet(int unit, const QString& key, const QString& onAir) const;
    void unreadable(int unit, const QString& key, const QString& line);
    QString tag(int unit) const;

    std::array<UnitCheck, 4> m_units;
    QTimer m_timer;
    FrmSetup& m_setup;
    DataArrival& m_relay;
    Sound4Sessions& m_sessions;
    TraceSink& m_trace;
    const Clock& m_clock;
};
