#pragma once

#include "platform/DescriptorStore.h"

// systemd's file-descriptor store (FileDescriptorStoreMax= in the unit), through
// libsystemd: sd_listen_fds_with_names for what the previous process kept,
// FDSTORE=1 / FDSTOREREMOVE=1 with FDNAME= to keep and forget, a barrier to settle.
// Whether a stop is a restart is asked of the manager over the system bus: the job
// of the program's unit is then a "restart" (systemctl restart, an upgrade's
// try-restart), not a "stop".
//
// Available only under a service manager (NOTIFY_SOCKET) whose unit allows a store:
// the unit's FileDescriptorStoreMax, read over the bus, is not 0.
class SystemdDescriptorStore final : public DescriptorStore {
public:
    SystemdDescriptorStore();

    bool available() const override { return m_available; }
    std::vector<Inherited> takeInherited() override;
    bool keep(int fd, const QByteArray& name) override;
    void forget(const QByteArray& name) override;
    bool settle() override;
    bool stopIsRestart() override;

    // The unit's capacity as the manager said it, 0 when unknown.
    unsigned capacity() const { return m_capacity; }
    QString problem() const override { return m_problem; }

private:
    bool m_available = false;
    unsigned m_capacity = 0;
    bool m_taken = false;
    QString m_problem;
};
