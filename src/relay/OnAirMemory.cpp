/*
 * Remembers, per unit, the last plain set of each state key the unit took, so the values can be
 * replayed to it or read back. remember finds the key with keyOf, drops any older set of the same
 * key, and appends the new one only when the key is a state key, so each unit's deque stays
 * ordered from the oldest set to the newest. Whether a key is a state key is asked again at every
 * read (recall, size, keys, find) instead of when it is stored, so a change made by setStateKeys
 * applies at once to sets already kept. A unit's memory belongs to one address: remember and
 * recall wipe it when the address differs.
 */
#include "relay/OnAirMemory.h"

#include "base/Blanks.h"

#include <algorithm>

namespace {

bool validUnit(int unit) {
    return unit >= 0 && unit < OnAirMemory::NbUnits;
}

bool plainKey(QStringView key) {
    // "k+=v" and "k-=v" edit a list; a key with a blank is a command with
    // arguments ("help x=y"); queries and alerts set nothing.
    if (key.isEmpty() || key.endsWith(u'+') || key.endsWith(u'-')) {
        return false;
    }
    for (const QChar c : key) {
        // Any blank, "=", "?", "!", "*" or quote rejects the key, so "rds.ps" passes but "help x"
        // and "rds.ps " (a blank before the "=") do not.
        if (c.isSpace() || c == u'=' || c == u'?' || c == u'!' || c == u'*' || c == u'\'') {
            return false;
        }
    }
    return true;
}

} // namespace

const QStringList& OnAirMemory::builtInStateKeys() {
    static const QStringList keys{QStringLiteral("rds.ps"), QStringLiteral("rds.rt")};
    return keys;
}

QString OnAirMemory::keyOf(const QString& command) {
    const QString line = trimBlanks(command);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // No "=" gives -1 and a line opening with "=" gives 0, and neither has a key; for "rds.ps=Hi"
    // the "=" is at 6 and the key is "rds.ps".
    if (equals <= 0) {
        return {};
    }
    const QStringView key = QStringView(line).left(equals);
    // Lower-casing makes "RDS.PS=x" and "rds.ps=y" fill the same slot.
    return plainKey(key) ? key.toString().toLower() : QString();
}

QStringList OnAirMemory::keysOfList(const QString& list) {
    QStringList keys;
    for (const QString& item : list.split(QLatin1Char(','))) {
        const QString key = trimBlanks(item).toLower();
        if (!key.isEmpty()) {
            keys.append(key);
        }
    }
    return keys;
}

bool OnAirMemory::isPlainKey(const QString& key) {
    return plainKey(key);
}

void OnAirMemory::setStateKeys(const QStringList& keys) {
    m_listedKeys.clear();
    for (const QString& key : keys) {
        m_listedKeys.insert(trimBlanks(key).toLower());
    }
}

bool OnAirMemory::isStateKey(const QString& key) const {
    const QString lower = key.toLower();
    return builtInStateKeys().contains(lower) || m_listedKeys.contains(lower);
}

QString OnAirMemory::valueOf(const QString& command) {
    const qsizetype equals = command.indexOf(QLatin1Char('='));
    // Everything after the first "=" is taken, so "rds.rt=a=b" gives "a=b".
    return equals < 0 ? QString() : trimBlanks(command.mid(equals + 1));
}

void OnAirMemory::remember(int unit, const QString& address, const HeldMessage& message) {
    if (!validUnit(unit)) {
        return;
    }
    QString key = keyOf(message.command);
    if (key.isEmpty()) {
        return;
    }
    UnitMemory& memory = m_units[size_t(unit)];
    if (memory.address != address) {
        memory.sets.clear();
        memory.address = address;
    }
    // The old set is dropped even when the key is no longer a state key, so a plain set of an
    // unlisted key erases what that key held.
    const auto same = std::find_if(memory.sets.begin(), memory.sets.end(),
                                   [&key](const Set& set) { return set.key == key; });
    if (same != memory.sets.end()) {
        memory.sets.erase(same); // what it held is not on air any more
    }
    if (!isStateKey(key)) {
        return; // written once, never again
    }
    // Sets kept for keys taken off the list still count towards Capacity; with 64 sets kept, a
    // 65th key pushes out the oldest.
    if (memory.sets.size() >= Capacity) {
        memory.sets.pop_front();
    }
    memory.sets.push_back({std::move(key), message});
}

std::vector<HeldMessage> OnAirMemory::recall(int unit, const QString& address) {
    if (!validUnit(unit)) {
        return {};
    }
    UnitMemory& memory = m_units[size_t(unit)];
    // Unlike keys and find, which only answer nothing, recall also clears the memory when the
    // address has changed.
    if (memory.address != address) {
        forget(unit);
        return {};
    }
    std::vector<HeldMessage> messages;
    messages.reserve(memory.sets.size());
    for (const Set& set : memory.sets) {
        if (isStateKey(set.key)) { // a key taken off the list since is not given again
            messages.push_back(set.message);
        }
    }
    return messages;
}

void OnAirMemory::forget(int unit) {
    if (validUnit(unit)) {
        m_units[size_t(unit)].sets.clear();
        m_units[size_t(unit)].address.clear();
    }
}

std::size_t OnAirMemory::size(int unit) const {
    if (!validUnit(unit)) {
        return 0;
    }
    const std::deque<Set>& sets = m_units[size_t(unit)].sets;
    // Counts only the sets whose key is a state key now, not the deque's length, and does not
    // check the address.
    return std::size_t(std::count_if(sets.begin(), sets.end(),
                                     [this](const Set& set) { return isStateKey(set.key); }));
}

QStringList OnAirMemory::keys(int unit, const QString& address) const {
    QStringList keys;
    if (validUnit(unit) && m_units[size_t(unit)].address == address) {
        for (const Set& set : m_units[size_t(unit)].sets) {
            if (isStateKey(set.key)) {
                keys.append(set.key);
            }
        }
    }
    return keys;
}

const HeldMessage* OnAirMemory::find(int unit, const QString& address, const QString& key) const {
    if (!validUnit(unit) || m_units[size_t(unit)].address != address) {
        return nullptr;
    }
    const std::deque<Set>& sets = m_units[size_t(unit)].sets;
    const auto found =
        std::find_if(sets.begin(), sets.end(), [&key](const Set& set) { return set.key == key; });
    // The key is compared as given with the stored lower-case keys, so callers must pass it in
    // lower case for it to be found.
    return found == sets.end() || !isStateKey(key) ? nullptr : &found->message;
}
