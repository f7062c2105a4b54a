#pragma once

#include "relay/MessageJournal.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

class DescriptorStore;
class KeptDescriptors;
class Program;

// What one process of the service hands to the next through the service manager's
// store, so that a restart, an upgrade or a crash loses no player message and a
// restart keeps the units' sessions:
// - the listeners' sockets, kept from the start (what the player sends while the
//   program is down waits in them);
// - the journal of the messages read and not yet delivered, written as they come
//   and go (MessageJournal), sent again by the next process, in order;
// - at a restart only (not at a stop, where the sessions close as always): each
//   unit's session that is logged in with nothing unanswered on it, and a state
//   file ("handover": format version, each unit's address, user and login, what is
//   on air), so that the next process carries on without a new login.
// A state or journal the program cannot read (another format, damage) is not used:
// the start is a fresh one (sessions closed, logins anew), told in one line.
class ServiceHandover {
public:
    static constexpr int FormatVersion = 1;
    static const QByteArray StateName;

    ServiceHandover(Program& program, DescriptorStore& store, KeptDescriptors& kept);
    ~ServiceHandover();

    // Before the start-up: reads what the previous process left and wires the relay
    // to the journal and the kept sessions.
    void begin();
    // The listeners are open, the settings read, nothing read yet: the messages
    // left undelivered go to the queues first, and the journal takes over.
    void listenersOpened();
    // The start-up is over: what it did not claim is closed and dropped.
    void started();
    // At the stop's request: whether it is a restart (then the next process carries
    // on with what this one hands over), asked once.
    bool restartComing();
    // Before the stop of a restart: nothing more is written to the units, and their
    // answers to what was written are awaited (at most DrainMs), so that their
    // sessions can be handed over at rest.
    void drain();
    static constexpr qint64 DrainMs = 3000;
    // At the stop: when it is a restart, the sessions at rest and the state go to
    // the store. Whether anything was handed over.
    bool handOver();

    // The state of a session kept for the next process (for the tests).
    static QJsonObject unitState(int unit, const QString& host, const QString& port,
                                 const QString& user, bool loggedIn);

private:
    int keptSession(int unit);
    void readState(int fd);

    Program& m_program;
    DescriptorStore& m_store;
    KeptDescriptors& m_kept;
    MessageJournal m_journal;
    MessageJournal::Recovered m_recovered;
    std::vector<QByteArray> m_previousJournals;
    QJsonObject m_state;    // what the previous process handed over; empty: nothing
    QString m_stateProblem; // why it is not used
    bool m_replayed = false;
    int m_restart = -1;   // unknown, no, yes
    QStringList m_toTell; // lines for the trace once it reaches the journal too
};
