#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// What the relay has done since the program started, counted by each subsystem
// where the event happens, for the monitoring systems to read. Counters only go up;
// the "last" values are replaced.
struct RelayCounters {
    struct Unit {
        quint64 messagesSent = 0;    // player messages written on its session
        quint64 messagesGivenUp = 0; // the unit dropped its session on them too often
        quint64 resent = 0;          // went back to the hold after a lost session
        quint64 sessionsLost = 0;    // a logged-in session dropped, reset or hung
        quint64 logins = 0;          // logins the unit acknowledged
        // logins refused, unanswered, or taken and then not holding (the next
        // command answered that a login is required)
        quint64 loginsFailed = 0;
        quint64 statesRestored = 0;  // logins after an outage that gave its values again
        quint64 commandsRefused = 0; // player commands it answered with an error
        QString lastRefusal;         // the last one: "command: reply"
        quint64 lastLineAtMs = 0; // the clock's milliseconds since boot at its last line; 0: none
        QString lastProgrammeService; // the last "rds.ps=" value written to it
        QString lastRadioText;        // the last "rds.rt=" value written to it
    };
    struct Listener {
        // Why a datagram is refused before it is read as a player message.
        enum Refusal : int {
            Source,           // its sender is not one of the listener's Sources
            ControlCharacter, // a control character in a tag
            TooLong,          // longer than a player may send
            Refusals          // how many causes
        };
        quint64 datagrams = 0;                      // datagrams taken as player messages
        quint64 refused = 0;                        // datagrams refused, whatever the cause
        std::array<quint64, Refusals> refusedFor{}; // the same, per cause
    };
    struct Emitter {
        quint64 sent = 0;   // datagrams sent to its peripheral
        quint64 errors = 0; // sends that failed
    };
    std::array<Unit, 4> units;
    std::array<Listener, 10> listeners;
    std::array<Emitter, 10> emitters;
    quint64 incidents = 0;         // "Err:" lines added to the incident list
    quint64 mailsSent = 0;         // mails the relay accepted
    quint64 mailsFailed = 0;       // mails that could not leave
    quint64 traceLinesDropped = 0; // trace lines the log writer could not keep
};

// The concern as a part of the program-wide values.
struct RelayCountersState {
    RelayCounters relayCounters;
};
