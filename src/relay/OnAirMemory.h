#pragma once

#include "relay/UnitHold.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <vector>

// What the player last set on each unit and the unit took: the values a unit that
// comes back from an outage with its start-up values is given again, and that the
// read-back compares with. Only plain sets ("key=value") of state keys are kept, one
// per key, in the order they were last set. A state key holds what is on air (the
// programme-service name and the radio text, and the keys the station lists): a
// value written again is the same state again. Any other key may be an action
// ("system.reboot=1"): written again at each new session, it would be done again at
// each one, so it is written once and never kept. Lists ("+=", "-="), alerts,
// queries and help change nothing that a replay could restore. Kept in memory only
// (a restart of the program does not restart the units); a service's restart hands
// it to the next process with the units' sessions.
class OnAirMemory {
public:
    static constexpr int NbUnits = 4;
    // Keys per unit: beyond it the key set longest ago is forgotten.
    static constexpr std::size_t Capacity = 64;
    // The state keys whatever the settings list: the programme-service name and the
    // radio text.
    static const QStringList& builtInStateKeys();

    // The key a command line sets, in lower case, when it is a plain set; empty
    // for anything else.
    static QString keyOf(const QString& command);
    // The value a plain set gives its key: what follows the first "=", blanks trimmed.
    static QString valueOf(const QString& command);
    // The keys of a comma-separated list ("Rejouer_Cles"), each trimmed of its blanks,
    // in lower case; empty items left out.
    static QStringList keysOfList(const QString& list);
    // Whether a listed key can name a plain set: not empty, no "=", blank, "?", "!",
    // "*", "'" in it, and not ending in "+" or "-".
    static bool isPlainKey(const QString& key);

    // The state keys besides the built-in ones (in any case). Taking a key off the
    // list stops its replay and read-back at once. Its value stays kept as long as
    // the key is not set again (a set off the list forgets it), so a key listed
    // again gives back what the unit last took, or nothing.
    void setStateKeys(const QStringList& keys);
    // Whether a key (in any case) is a state key.
    bool isStateKey(const QString& key) const;

    // A message the unit at "address" took: kept when it sets a state key; a plain
    // set of any other key forgets what that key held. A unit whose address changed
    // is another unit: what the old one was given is forgotten first.
    void remember(int unit, const QString& address, const HeldMessage& message);
    // What to give the unit at "address" again, oldest set first; nothing (and
    // forgotten) when the address changed since.
    std::vector<HeldMessage> recall(int unit, const QString& address);
    void forget(int unit);
    // The state values kept for the unit.
    std::size_t size(int unit) const;
    // The keys remembered for the unit at "address", oldest set first (none when
    // its address changed since).
    QStringList keys(int unit, const QString& address) const;
    // The message that last set the key on the unit at "address"; null when none did.
    const HeldMessage* find(int unit, const QString& address, const QString& key) const;

private:
    struct Set {
        QString key;
        HeldMessage message;
    };
    struct UnitMemory {
        QString address;
        std::deque<Set> sets; // oldest set first
    };
    std::array<UnitMemory, NbUnits> m_units;
    QSet<QString> m_listedKeys; // in lower case
};
