#pragma once

#include "model/RelayCounters.h"
#include "relay/OnAirCheck.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

class Clock;
class DataArrival;
class Frm_Main;
class FrmSetup;
class IncidentAlert;
class Sound4Link;
class UdpReception;
struct ProgramState;

// How the relay is at one moment, as the monitoring systems are told: copied from
// the subsystems in one go, so that one answer never mixes two moments.
struct RelaySnapshot {
    struct Unit {
        int number = 0;          // as people read it: 1 to 4
        bool configured = false; // it has an address
        bool wanted = false;     // its session should be open
        bool connected = false;
        bool loggedIn = false;
        // Its session can carry commands: logged in, or open for a unit that takes
        // no login (a blank user). What the health, the status page and the alerts
        // judge it by; up without being logged in: a unit that takes no login.
        bool up = false;
        QString address;
        QString port;
        quint64 sent = 0;
        quint64 held = 0;
        quint64 dropped = 0;
        quint64 givenUp = 0;
        quint64 resent = 0;
        quint64 sessionsLost = 0;
        quint64 statesRestored = 0;
        quint64 logins = 0;
        quint64 loginsFailed = 0;
        quint64 commandsRefused = 0;
        QString lastRefusal;     // "command: reply"
        qint64 lastAnswerMs = 0; // ms since the epoch; 0: never
        QString programmeService;
        QString radioText;
        // The read-back of what is on air, one row per value the relay set and read.
        struct OnAir {
            QString key;
            QString expected; // what the player (or the operator) set
            QString value;    // what the unit answered
            OnAirCheck::Status status = OnAirCheck::Status::Unread;
            qint64 readMs = 0; // when it was read, ms since the epoch; 0: never
        };
        QList<OnAir> onAir;
        quint64 onAirChecks = 0;
        quint64 onAirMismatches = 0;
        qint64 onAirConfirmedMs = 0; // the last confirmation, ms since the epoch; 0: never
        // The rows read otherwise now.
        int onAirDifferent() const;
    };
    struct Listener {
        int index = 0;
        bool ticked = false;
        bool open = false;
        QString address;
        QString port;
        quint64 datagrams = 0;
        quint64 refused = 0;
        std::array<quint64, RelayCounters::Listener::Refusals> refusedFor{}; // per cause
    };
    struct Emitter {
        int index = 0;
        bool ticked = false;
        QString address;
        QString port;
        quint64 sent = 0;
        quint64 errors = 0;
    };

    QString version;
    qint64 nowMs = 0;   // ms since the epoch
    qint64 startMs = 0; // ms since the epoch
    std::array<Unit, 4> units;
    std::array<Listener, 10> listeners;
    std::array<Emitter, 10> emitters;
    quint64 incidents = 0;
    bool alertActive = false;
    quint64 mailsSent = 0;
    quint64 mailsFailed = 0;
    quint64 traceLinesDropped = 0;
    QStringList lastIncidents; // newest first
};

// Where a snapshot is read from: the subsystems themselves, read only.
struct RelaySources {
    const ProgramState& state;
    const FrmSetup& setup;
    const Frm_Main& main;
    const Sound4Link& link;
    const DataArrival& relay;
    const OnAirCheck& check;
    const UdpReception& reception;
    const IncidentAlert& alert;
    const Clock& clock;
    QString version;
    qint64 startMs = 0; // when the program started, ms since the epoch

    static constexpr int LastIncidents = 20;

    RelaySnapshot take() const;
};
