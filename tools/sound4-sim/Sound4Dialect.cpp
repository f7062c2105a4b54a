/*
 * Simulates the line-based control protocol of an audio processor unit for tests. LineAssembler
 * cuts incoming bytes into lines, UnitState holds one unit's values keyed "section.command" and
 * seeded from the static tables, and DialectSession answers each line for one connection against a
 * UnitState it holds by reference. The tables of sections and commands drive help listings,
 * command lookup, allowed operations, ranges and initial values, with one channel section standing
 * for CH1 to CH8. answer resets the session's failure flag and changed key, then handles login and
 * logout, refuses anything else until logged in, and passes help topics and commands on.
 * DialectOptions change the replies: login check, help ending, bare or keyed values, unreadable
 * keys and ps length.
 */
#include "Sound4Dialect.h"

#include <cctype>
#include <span>

namespace sound4sim {

namespace {

// Number values are range-checked on set and listed in help as min to max; Info is composed at
// read time from the unit's number and serial.
enum class Kind { Text, Number, List, Fixed, Info };

// One command of a section. The markers are the ones the unit lists in its help:
// ? get, = set, ! and * alert on and off, += and -= add and remove, ' dimensions.
struct Command {
    const char* name;
    const char* markers;
    const char* description;
    Kind kind;
    // min and max matter only for Kind::Number; initial is the value each unit starts with.
    int min = 0;
    int max = 0;
    const char* initial = "";
    const char* values = ""; // the "Values : " detail, ranges are written from min and max
};

struct Section {
    const char* name; // as listed by "help"
    const char* description;
    std::span<const Command> commands;
};

const Command rdsCommands[] = {
    {"ps", "?=", "Program service name", Kind::Text, 0, 0, "RADIO", "text, 8 characters on air"},
    {"rt", "?=", "Radio text", Kind::Text, 0, 0, "", "text, up to 64 characters"},
    {"pi", "?", "Program identification", Kind::Fixed, 0, 0, "F201",
     "4 hexadecimal digits, read only"},
    {"pty", "?=", "Program type", Kind::Number, 0, 31, "10"},
    {"af", "?+=-='", "Alternative frequencies", Kind::List, 0, 0, "87.6,101.2",
     "list of frequencies in MHz"},
};
const Command presetCommands[] = {
    {"current", "?=!*", "Current preset", Kind::Number, 1, 16, "1"},
    {"name", "?=", "Name of the current preset", Kind::Text, 0, 0, "Talk", "text"},
};
const Command channelCommands[] = {
    {"gain", "?=!*", "Input gain in dB", Kind::Number, -24, 24, "0"},
    {"mute", "?=", "Input mute", Kind::Number, 0, 1, "0"},
};
const Command systemCommands[] = {
    {"info", "?", "Unit information", Kind::Info, 0, 0, "",
     "model, serial, unit and firmware, read only"},
    {"name", "?=", "Unit name", Kind::Text, 0, 0, "", "text"},
    // An action, not a value: taken and answered, the simulator itself goes on.
    {"reboot", "=", "Restart the unit", Kind::Number, 0, 1, "0"},
};

// Help lists sections in this order; channelSection points at index 2, so reordering must keep it
// on the channel entry.
const Section sections[] = {
    {"rds", "RDS encoder", rdsCommands},
    {"preset", "Presets", presetCommands},
    {"CH1 to CH8", "Channel inputs", channelCommands},
    {"system", "System", systemCommands},
};
const Section& channelSection = sections[2];

const QByteArray badUtf8Tail("\xC3\x28");

bool sameText(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section named by a command or help topic, and the name the unit answers with:
// "rds", or "CH3" for one of the channel inputs.
const Section* findSection(const QByteArray& name, QByteArray* canonical) {
    // The channel entry is skipped by name, since "CH1 to CH8" is not something a command starts
    // with; a case-insensitive "ch3" instead maps to it with canonical "CH3", while "CH9" or
    // "CH10" find nothing.
    for (const Section& section : sections) {
        if (&section != &channelSection && sameText(name, section.name)) {
            *canonical = section.name;
            return &section;
        }
    }
    if (name.size() == 3 && name.toUpper().startsWith("CH") && name[2] >= '1' && name[2] <= '8') {
        *canonical = "CH" + name.right(1);
        return &channelSection;
    }
    return nullptr;
}

const Command* findCommand(const Section& section, const QByteArray& name) {
    for (const Command& command : section.commands) {
        if (sameText(name, command.name)) {
            return &command;
        }
    }
    return nullptr;
}

enum class Op { Get, Set, Add, Remove, AlertOn, AlertOff, Dimensions };

// The two-character markers are taken out before single ones are checked, so their '=' is not read
// as Set. For af, "?+=-='" loses "+=" then "-=", leaving "?'": get, add, remove and dimensions,
// but no set.
bool allows(const Command& command, Op op) {
    QByteArray markers(command.markers);
    const bool add = markers.contains("+=");
    const bool remove = markers.contains("-=");
    markers.replace("+=", "").replace("-=", "");
    switch (op) {
    case Op::Get:
        return markers.contains('?');
    case Op::Set:
        return markers.contains('=');
    case Op::Add:
        return add;
    case Op::Remove:
        return remove;
    case Op::AlertOn:
        return markers.contains('!');
    case Op::AlertOff:
        return markers.contains('!') || markers.contains('*');
    case Op::Dimensions:
        return markers.contains('\'');
    }
    return false;
}

QByteArray valuesText(const Command& command) {
    if (command.kind == Kind::Number) {
        // For pty this gives "0 to 31"; other kinds return the values text, which may be empty.
        return QByteArray::number(command.min) + " to " + QByteArray::number(command.max);
    }
    return command.values;
}

// The end of a help listing, as the options want it.
QByteArrayList finishHelp(QByteArrayList lines, HelpEnd end) {
    switch (end) {
    case HelpEnd::Ok:
        lines.append("OK");
        break;
    case HelpEnd::None:
        break;
    case HelpEnd::Plus:
        // Plus prefixes '+' to every line but the last, so a three-line listing becomes "+a",
        // "+b", "c"; an empty or one-line listing is unchanged.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            lines[i].prepend('+');
        }
        break;
    }
    return lines;
}

} // namespace

QByteArrayList LineAssembler::feed(const QByteArray& bytes) {
    QByteArrayList lines;
    for (const char c : bytes) {
        // A LF or NUL right after a CR is swallowed, so CR LF and CR NUL end one line, not two;
        // the flag lives in the member, so a pair split between two feed calls still counts once.
        // Two LFs give an empty line.
        if (m_afterCr && (c == '\n' || c == '\0')) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = false;
        if (c == '\r' || c == '\n') {
            lines.append(m_pending);
            m_pending.clear();
            m_afterCr = c == '\r';
            continue;
        }
        // When the pending text holds a bare logout, it is sent as a logout line before the next
        // character is added.
        if (holdsBareLogout()) {
            lines.append(takeBareLogout());
        }
        // At MaxLine characters the pending text is dropped and the line starts again from this
        // character.
        if (m_pending.size() >= MaxLine) {
            m_pending.clear();
        }
        m_pending.append(c);
    }
    return lines;
}

QByteArray LineAssembler::takeBareLogout() {
    if (!holdsBareLogout()) {
        return {};
    }
    m_pending.clear();
    return "logout";
}

UnitState::UnitState(int unitNumber, QByteArray unitSerial)
    : number(unitNumber), serial(std::move(unitSerial)) {
    // Each channel command is seeded eight times, CH1.gain to CH8.mute; system.name gets a number
    // one above the unit number, so unit 0 is named "Unit 1".
    for (const Section& section : sections) {
        for (const Command& command : section.commands) {
            QByteArray initial(command.initial);
            if (&section == &channelSection) {
                for (int channel = 1; channel <= 8; ++channel) {
                    values.insert("CH" + QByteArray::number(channel) + '.' + command.name, initial);
                }
                continue;
            }
            if (QByteArray(section.name) == "system" && QByteArray(command.name) == "name") {
                initial = "Unit " + QByteArray::number(number + 1);
            }
            values.insert(QByteArray(section.name) + '.' + command.name, initial);
        }
    }
}

DialectSession::DialectSession(UnitState& unit, const DialectOptions& options)
    : m_unit(unit), m_options(options) {}

QByteArrayList DialectSession::error(const QByteArray& text) {
    // Sets the failure flag the caller reads after answer, and replies with a single "ERROR :
    // text" line.
    m_failed = true;
    return {"ERROR : " + text};
}

QByteArray DialectSession::valueLine(const QByteArray& key, const QByteArray& value) const {
    const QByteArray tail = m_options.badUtf8 ? badUtf8Tail : QByteArray();
    // With bareValues only the value is sent, otherwise "key=value", as in "rds.pty=10"; the
    // badUtf8 tail goes after either form.
    return (m_options.bareValues ? value : key + '=' + value) + tail;
}

QByteArrayList DialectSession::answer(const QByteArray& line) {
    // The failure flag and changed key are cleared for every line, so they only describe the last
    // answer.
    m_failed = false;
    m_changed.clear();
    const QByteArray text = line.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    const qsizetype blank = text.indexOf(' ');
    const QByteArray verb = (blank < 0 ? text : text.left(blank)).toLower();
    if (verb == "login") {
        // mid(6) skips "login" and one character; a failed login also drops the alert
        // subscriptions.
        m_loggedIn = login(text.mid(6).trimmed());
        m_failed = !m_loggedIn;
        if (!m_loggedIn) {
            m_alerts.clear();
        }
        return {m_loggedIn ? m_options.loginReply : m_options.refusal};
    }
    // Only the exact word logs out; "logout now" falls through as a command.
    if (verb == "logout" && text.size() == 6) {
        m_loggedIn = false;
        m_alerts.clear();
        return {"OK : LOGOUT"};
    }
    if (!m_loggedIn) {
        return error("Login required");
    }
    if (verb == "help") {
        return help(text.mid(5).trimmed());
    }
    // Values keep their trailing blanks: only the blanks before the command go.
    qsizetype start = 0;
    // Reads the untrimmed line, so a value set with '=' keeps its trailing blanks; a non-blank
    // character exists because text was not empty, which ends the loop.
    while (line[start] == ' ' || line[start] == '\t') {
        ++start;
    }
    return command(line.mid(start));
}

bool DialectSession::login(const QByteArray& credentials) const {
    if (m_options.refuseLogin) {
        return false;
    }
    const QByteArrayList fields = credentials.split(',');
    // The password is everything after the user, commas included.
    const auto matches = [&](qsizetype userField) {
        // The user must sit at the given field and at least one field must follow it; the rest,
        // joined back with commas, must equal the password, so "admin,a,b" matches user admin with
        // password "a,b".
        if (fields.size() < userField + 2 || fields[userField] != m_options.user) {
            return false;
        }
        return fields.mid(userField + 1).join(',') == m_options.password;
    };
    // With a serial set, it must come first: "serial,user,password". Otherwise "user,password" is
    // tried, then any first field followed by user and password.
    if (!m_options.serial.isEmpty()) {
        return fields.size() >= 3 && fields[0] == m_options.serial && matches(1);
    }
    return matches(0) || (fields.size() >= 3 && matches(1));
}

QByteArrayList DialectSession::help(const QByteArray& topic) {
    QByteArrayList lines;
    if (topic.isEmpty()) {
        for (const Section& section : sections) {
            lines.append(QByteArray("Section '") + section.name + "': " + section.description);
        }
        return finishHelp(lines, m_options.helpEnd);
    }
    const qsizetype dot = topic.indexOf('.');
    QByteArray sectionName;
    const Section* section = nullptr;
    // The channel entry's listed name, taken whole, lists the channel commands; "CH3" reaches them
    // through findSection.
    if (dot < 0 && sameText(topic, channelSection.name)) {
        section = &channelSection;
    } else {
        section = findSection(topic.left(dot < 0 ? topic.size() : dot).trimmed(), &sectionName);
    }
    if (dot < 0) {
        if (section == nullptr) {
            return error("Unknown section '" + topic + "'");
        }
        for (const Command& command : section->commands) {
            lines.append(QByteArray("-") + command.name + " (" + command.markers +
                         ") : " + command.description);
        }
        return finishHelp(lines, m_options.helpEnd);
    }
    const Command* command =
        section == nullptr ? nullptr : findCommand(*section, topic.mid(dot + 1).trimmed());
    if (command == nullptr) {
        return error("Unknown command '" + topic + "'");
    }
    // For "rds.ps" this gives "rds.ps : Program service name" then "Values : text, 8 characters on
    // air".
    lines.append(sectionName + '.' + command->name + " : " + command->description);
    lines.append("Values : " + valuesText(*command));
    return finishHelp(lines, m_options.helpEnd);
}

QByteArrayList DialectSession::command(const QByteArray& line) {
    const QByteArray unknownText = "Unknown command '" + line + "'";
    const auto unknown = [&] { return error(unknownText); };
    const qsizetype dot = line.indexOf('.');
    QByteArray sectionName;
    const Section* section =
        dot < 0 ? nullptr : findSection(line.left(dot).trimmed(), &sectionName);
    if (section == nullptr) {
        return unknown();
    }
    qsizetype end = dot + 1;
    // The command name runs over letters, digits and underscores after the dot; what follows is
    // the operator and argument.
    while (end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '_')) {
        ++end;
    }
    const Command* command = findCommand(*section, line.mid(dot + 1, end - dot - 1));
    if (command == nullptr) {
        return unknown();
    }
    const QByteArray key = sectionName + '.' + command->name;
    const QByteArray rest = line.mid(end);
    const QByteArray bare = rest.trimmed();
    Op op;
    QByteArray argument;
    // The operator must touch the name except for ?, !, * and ', which are compared after
    // trimming: "rds.pty=5" sets, "rds.ps ?" reads, but "rds.pty =5" is unknown.
    if (bare == "?") {
        op = Op::Get;
    } else if (rest.startsWith("+=")) {
        op = Op::Add;
        argument = rest.mid(2).trimmed();
    } else if (rest.startsWith("-=")) {
        op = Op::Remove;
        argument = rest.mid(2).trimmed();
    } else if (rest.startsWith('=')) {
        op = Op::Set;
        argument = rest.mid(1);
    } else if (bare == "!") {
        op = Op::AlertOn;
    } else if (bare == "*") {
        op = Op::AlertOff;
    } else if (bare == "'") {
        op = Op::Dimensions;
    } else {
        return unknown();
    }
    if (!allows(*command, op)) {
        return error("Operation not allowed");
    }
    // The reference writes the change straight into the UnitState, with before kept to tell
    // whether it changed.
    QByteArray& value = m_unit.values[key];
    const QByteArray before = value;
    // An empty value gives no items, so the dimension of an empty list is 0 rather than 1.
    QByteArrayList items = value.isEmpty() ? QByteArrayList() : value.split(',');
    switch (op) {
    case Op::Get:
        // Unreadable keys are compared in lower case, so "CH3.gain" is listed as "ch3.gain".
        if (m_options.unreadable.contains(key.toLower())) {
            return error("Read not allowed");
        }
        if (command->kind == Kind::Info) {
            const QByteArray serial = m_unit.serial.isEmpty() ? "none" : m_unit.serial;
            // One reply per command, as the units write it: the facts on one line.
            return {valueLine(key, "model Trelvo Sound4 simulator, serial " + serial + ", unit " +
                                       QByteArray::number(m_unit.number + 1) + ", firmware 1.0")};
        }
        return {valueLine(key, value)};
    case Op::Set:
        // The number is stored as parsed, so "007" becomes "7"; 25 for gain falls outside -24 to
        // 24 and is refused.
        if (command->kind == Kind::Number) {
            bool ok = false;
            const int number = argument.trimmed().toInt(&ok);
            if (!ok || number < command->min || number > command->max) {
                return error("Value out of range");
            }
            argument = QByteArray::number(number);
        }
        if (m_options.psLength > 0 && key == "rds.ps") {
            argument.truncate(m_options.psLength); // as a unit that shows 8 characters keeps it
        }
        value = argument;
        break;
    case Op::Add:
        // A comma is refused because items are kept comma-joined; adding an item already present
        // still answers OK, and the unchanged value reports no change.
        if (argument.isEmpty() || argument.contains(',')) {
            return error("Bad value");
        }
        if (!items.contains(argument)) {
            items.append(argument);
        }
        value = items.join(',');
        break;
    case Op::Remove:
        // Every equal item is removed; none found is an error.
        if (items.removeAll(argument) == 0) {
            return error("Value not found");
        }
        value = items.join(',');
        break;
    case Op::AlertOn:
        // Alerts change no value, so the changed key stays empty.
        m_alerts.insert(key);
        break;
    case Op::AlertOff:
        m_alerts.remove(key);
        break;
    case Op::Dimensions:
        // The key gets an apostrophe, as in "rds.af'=2" for the two initial frequencies.
        return {valueLine(key + '\'', QByteArray::number(items.size()))};
    }
    // A value set again as it was is no change: nobody is told.
    if (value != before) {
        m_changed = key;
    }
    return {"OK"};
}

} // namespace sound4sim
