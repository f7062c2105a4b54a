#pragma once

#include "relay/UnitHold.h"

#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <vector>

// What the player last set on each unit and the unit took: the values a unit that
// comes back from an outage with its start-up values is given again. Only plain
// sets ("key=value") are kept, one per key, in the order they were last set; lists
// ("+=", "-="), alerts, queries and help change nothing that a replay could
// restore. Kept in memory only: a restart of the program does not restart the units.
class OnAirMemory {
public:
    static constexpr int NbUnits = 4;
    // Keys per unit: beyond it the key set longest ago is forgotten.
    static constexpr std::size_t Capacity = 64;

    // The key a command line sets, in lower case, when it is a plain set; empty
    // for anything else.
    static QString keyOf(const QString& command);
    // The value a plain set gives its key: what follows the first "=", blanks trimmed.
    static QString valueOf(const QString& command);

    // A message the unit at "address" took. A unit whose address changed is another
    // unit: what the old one was given is forgotten first.
    void remember(int unit, const QString& address, const HeldMessage& message);
    // What to give the unit at "address" again, oldest set first; nothing (and
    // forgotten) when the address changed since.
    std::vector<HeldMessage> recall(int unit, const QString& address);
    void forget(int unit);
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
};
