#pragma once

#include "platform/TelnetConnection.h"
#include "sound4/AwaitedAnswers.h"
#include "sound4/LoginBudget.h"

#include <memory>

// One Sound4 unit as the program sees it: its telnet connection, the one state of
// its session, and the answers it owes. The state changes only through
// Sound4Link::setState, which sets the flags and the login button's caption that
// follow from it.
class Sound4Unit {
public:
    enum class State {
        Disconnected, // no session (or one the program no longer uses)
        Connecting,   // a connection is being opened
        Connected,    // open, not logged in
        LoggingIn,    // the login is written, its acknowledgement awaited
        LoggedIn,     // the unit acknowledged the login
        LoggingOut,   // the logout is being written
    };

    State state() const { return m_state; }

    std::unique_ptr<TelnetConnection> connection;
    AwaitedAnswers awaited;
    // When the unit may be sent its next login (every login written asks it).
    LoginBudget logins;
    // Complete lines the unit has written, on every session: whether it wrote
    // anything at all since a request.
    quint64 linesHeard = 0;
    // The first line the unit wrote on the open session (cut), to name it when the
    // session cannot be used.
    QByteArray firstLine;

private:
    friend class Sound4Link;
    State m_state = State::Disconnected;
};
