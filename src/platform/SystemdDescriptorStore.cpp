/*
 * Puts the descriptor store on libsystemd and the system bus. The constructor asks the service
 * manager which unit owns this process id, then reads that unit's FileDescriptorStoreMax to decide
 * availability and, when it can't, keeps a problem text. takeInherited hands over, once, the
 * descriptors passed in at start with their names. keep, forget and settle send notifications to
 * the manager. stopIsRestart opens a fresh bus connection on each call and reads the type of the
 * unit's pending job; no connection outlives the call that opened it.
 */
#include "platform/SystemdDescriptorStore.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>

#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

const char* const Manager = "org.freedesktop.systemd1";

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

// sd_bus_flush_close_unref sends what is queued, closes and drops the reference, so a Bus frees
// its connection on every return path.
struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

// The system bus, and the object of the unit this process runs in.
struct UnitObject {
    Bus bus;
    CString path;
};

// Gives nullopt with "problem" filled when the bus can't be opened or the manager names no unit;
// the result keeps the bus so the path is used on the same connection.
std::optional<UnitObject> unitObject(QString& problem) {
    sd_bus* raw = nullptr;
    if (const int r = sd_bus_open_system(&raw); r < 0) {
        problem = QStringLiteral("the system bus does not answer (") +
                  QString::fromLocal8Bit(strerror(-r)) + QLatin1Char(')');
        return std::nullopt;
    }
    // Owned from here, so the early return below still closes the bus.
    UnitObject object{Bus(raw), nullptr};
    // Asked of the manager by process number: working it out from /proc would need
    // the manager's own entry there, which the service's sandbox hides.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    const int r = sd_bus_call_method(object.bus.get(), Manager, "/org/freedesktop/systemd1",
                                     "org.freedesktop.systemd1.Manager", "GetUnitByPID", &error,
                                     &reply, "u", uint32_t(::getpid()));
    // "path" points into the reply, which is released just below, so it is copied with strdup
    // first.
    if (r >= 0 && sd_bus_message_read(reply, "o", &path) >= 0 && path) {
        object.path.reset(strdup(path));
    } else {
        problem = QStringLiteral("the program's unit is not known (") +
                  QString::fromUtf8(error.message ? error.message : strerror(-r)) +
                  QLatin1Char(')');
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (!object.path) {
        return std::nullopt;
    }
    return object;
}

// FDNAME= takes 1 to 255 printable ASCII bytes without ':': "conn-1" passes, "conn:1", an empty
// name or one with a space does not.
bool validName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 255) {
        return false;
    }
    for (const char c : name) {
        if (c < 0x21 || c > 0x7e || c == ':') {
            return false;
        }
    }
    return true;
}

} // namespace

SystemdDescriptorStore::SystemdDescriptorStore() {
    // With no NOTIFY_SOCKET no manager listens: the store stays unavailable and the problem stays
    // empty.
    if (qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) {
        return;
    }
    std::optional<UnitObject> object = unitObject(m_problem);
    if (!object) {
        return;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t max = 0;
    if (const int r = sd_bus_get_property_trivial(object->bus.get(), Manager, object->path.get(),
                                                  "org.freedesktop.systemd1.Service",
                                                  "FileDescriptorStoreMax", &error, 'u', &max);
        r >= 0) {
        m_capacity = max;
        // A successful read of 0 still leaves the store unavailable, with its own problem text.
        if (max == 0) {
            m_problem = QStringLiteral("the unit keeps none (FileDescriptorStoreMax=0)");
        }
    } else {
        m_problem = QStringLiteral("the unit's FileDescriptorStoreMax cannot be read (") +
                    QString::fromUtf8(error.message ? error.message : strerror(-r)) +
                    QLatin1Char(')');
    }
    sd_bus_error_free(&error);
    m_available = m_capacity > 0;
}

std::vector<DescriptorStore::Inherited> SystemdDescriptorStore::takeInherited() {
    std::vector<Inherited> inherited;
    // A second call finds m_taken already true and returns an empty list.
    if (std::exchange(m_taken, true)) {
        return inherited;
    }
    char** names = nullptr;
    // The environment is cleared: a child of the program must not take them too.
    const int n = sd_listen_fds_with_names(1, &names);
    // n is negative on error, so the loop then runs zero times; descriptors are consecutive from
    // SD_LISTEN_FDS_START, and a missing name becomes an empty one.
    for (int i = 0; i < n; ++i) {
        inherited.push_back(Inherited{names && names[i] ? QByteArray(names[i]) : QByteArray(),
                                      SD_LISTEN_FDS_START + i});
    }
    // The name array ends with a null entry; each string and then the array are freed.
    if (names) {
        for (char** p = names; *p; ++p) {
            std::free(*p);
        }
        std::free(names);
    }
    return inherited;
}

bool SystemdDescriptorStore::keep(int fd, const QByteArray& name) {
    if (!m_available || fd < 0 || !validName(name)) {
        return false;
    }
    const QByteArray state = QByteArrayLiteral("FDSTORE=1\nFDNAME=") + name;
    // True only when the notification was sent (result above 0); 0 means no socket was there.
    return sd_pid_notify_with_fds(0, 0, state.constData(), &fd, 1) > 0;
}

void SystemdDescriptorStore::forget(const QByteArray& name) {
    // Checks only the notify socket, not m_available, and ignores whether the message went out.
    if (!validName(name) || qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) {
        return;
    }
    const QByteArray state = QByteArrayLiteral("FDSTOREREMOVE=1\nFDNAME=") + name;
    sd_notify(0, state.constData());
}

bool SystemdDescriptorStore::settle() {
    if (qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) {
        return false;
    }
    // 5 * 1000 * 1000 µs is a 5 s wait for the manager to confirm it handled the earlier
    // notifications.
    return sd_notify_barrier(0, 5 * 1000 * 1000) > 0;
}

bool SystemdDescriptorStore::stopIsRestart() {
    if (!m_available) {
        return false;
    }
    QString problem;
    std::optional<UnitObject> object = unitObject(problem);
    if (!object) {
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool restart = false;
    if (sd_bus_get_property(object->bus.get(), Manager, object->path.get(),
                            "org.freedesktop.systemd1.Unit", "Job", &error, &reply, "(uo)") >= 0) {
        uint32_t id = 0;
        const char* jobPath = nullptr;
        // Job is a (uo) pair; id 0 means no pending job, so restart stays false.
        if (sd_bus_message_read(reply, "(uo)", &id, &jobPath) >= 0 && id != 0 && jobPath) {
            char* type = nullptr;
            // The first call's error is freed before the second call reuses it.
            sd_bus_error_free(&error);
            if (sd_bus_get_property_string(object->bus.get(), Manager, jobPath,
                                           "org.freedesktop.systemd1.Job", "JobType", &error,
                                           &type) >= 0 &&
                type) {
                const QByteArray jobType(type);
                // Only "restart" and "try-restart" count; "stop" and every other type give false.
                restart = jobType == "restart" || jobType == "try-restart";
                std::free(type);
            }
        }
        sd_bus_message_unref(reply);
    }
    sd_bus_error_free(&error);
    return restart;
}
