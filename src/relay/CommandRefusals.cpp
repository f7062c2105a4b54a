#include "relay/CommandRefusals.h"

#include <utility>

bool CommandRefusals::refused(int unit, qint64 now) {
    if (!valid(unit)) {
        return false;
    }
    Spell& spell = m_units[size_t(unit)];
    if (spell.start < 0) {
        spell.start = now;
    }
    ++spell.count;
    return due(unit, now);
}

bool CommandRefusals::due(int unit, qint64 now) {
    if (!valid(unit)) {
        return false;
    }
    Spell& spell = m_units[size_t(unit)];
    if (spell.start < 0 || spell.told || now - spell.start < SpellMs) {
        return false;
    }
    spell.told = true;
    return true;
}

int CommandRefusals::accepted(int unit) {
    if (!valid(unit)) {
        return 0;
    }
    const Spell spell = std::exchange(m_units[size_t(unit)], Spell{});
    return spell.told ? spell.count : 0;
}
