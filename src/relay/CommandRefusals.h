#pragma once

#include <QtGlobal>

#include <array>

// The player commands a unit refuses (its answer starts with "ERROR": RDS switched
// off, a user whose access level forbids the command, a key the product lacks).
// One refusal is the unit's answer and is logged with it; a unit that refuses every
// command for SpellMs is an incident, once per such spell: the station's messages
// are not reaching the air, and nothing else would say so.
class CommandRefusals {
public:
    static constexpr qint64 SpellMs = 5 * 60 * 1000;
    static constexpr int NbUnits = 4;

    // A command the unit refused at "now" (uptime ms). True when the spell it
    // belongs to has just become an incident.
    bool refused(int unit, qint64 now);
    // The spell, if any, has lasted SpellMs and is not told yet: told from now on.
    bool due(int unit, qint64 now);
    // A command the unit took: its spell ends. The refusals of a spell that was
    // told (0: none, or it was not told).
    int accepted(int unit);
    // The refusals of the unit's running spell.
    int inSpell(int unit) const { return valid(unit) ? m_units[size_t(unit)].count : 0; }

private:
    struct Spell {
        qint64 start = -1; // uptime of its first refusal; -1: no spell
        int count = 0;
        bool told = false;
    };
    static bool valid(int unit) { return unit >= 0 && unit < NbUnits; }

    std::array<Spell, NbUnits> m_units;
};
