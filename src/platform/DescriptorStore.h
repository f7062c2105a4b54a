#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Where the program keeps open files that must outlive its process: the service
// manager's file-descriptor store. What the program keeps there is given back to
// its next process (after a restart, an upgrade, a crash), so that a listener's
// socket keeps what the player sends meanwhile, a unit's session stays logged in,
// and a memory file keeps what the program was doing.
//
// A name may hold several descriptors; keeping one under a name does not replace
// the others of that name. Without a store (a plain run, the windowed program)
// nothing is kept and nothing is given back.
class DescriptorStore {
public:
    struct Inherited {
        QByteArray name;
        int fd = -1;
    };

    virtual ~DescriptorStore() = default;

    // Whether descriptors can be kept at all; when not, under a service manager, why.
    virtual bool available() const = 0;
    virtual QString problem() const { return {}; }
    // What the previous process kept, as this process received it, in its order.
    // The caller owns them from now on (they stay in the store until forgotten).
    virtual std::vector<Inherited> takeInherited() = 0;
    // Keeps a copy of the descriptor under the name (printable ASCII, no ':').
    virtual bool keep(int fd, const QByteArray& name) = 0;
    // Drops every descriptor kept under the name.
    virtual void forget(const QByteArray& name) = 0;
    // Waits until the store has taken every keep and forget sent before (so that a
    // crash right after cannot undo them); false when it could not tell.
    virtual bool settle() = 0;
    // Whether the stop under way is one half of a restart (the service manager
    // starts the program again at once), rather than a stop.
    virtual bool stopIsRestart() = 0;
};
