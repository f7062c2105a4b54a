#pragma once

#include "platform/DescriptorStore.h"

#include <QByteArray>

#include <vector>

#include <netinet/in.h>

// What the previous process kept in the store, as this one takes it over: the
// listeners' sockets (found by the address and port they are bound to), the units'
// sessions and the memory files (found by their names). What start-up claims is
// the claimer's; release() closes the rest and drops it from the store.
class KeptDescriptors {
public:
    explicit KeptDescriptors(DescriptorStore& store);
    ~KeptDescriptors();
    KeptDescriptors(const KeptDescriptors&) = delete;
    KeptDescriptors& operator=(const KeptDescriptors&) = delete;

    DescriptorStore& store() { return m_store; }
    bool any() const { return !m_left.empty(); }

    // The kept IPv4 datagram socket bound to exactly this address and port, -1
    // when none. It stays in the store (under the name the listener keeps it by).
    int takeDatagramSocket(const sockaddr_in& local);
    // The first descriptor kept under the name, -1 when none; dropped from the
    // store when "forget" (a session's stays only while one process holds it).
    int takeNamed(const QByteArray& name, bool forget);
    // Every descriptor kept under a name that "accepts", in their order.
    template <typename Accept> std::vector<DescriptorStore::Inherited> takeAll(Accept&& accepts) {
        std::vector<DescriptorStore::Inherited> taken;
        for (Entry& e : m_left) {
            if (e.fd >= 0 && accepts(e.name)) {
                taken.push_back({e.name, e.fd});
                e.fd = -1;
            }
        }
        return taken;
    }
    // Closes what nobody claimed and drops it from the store.
    void release();

    // The name a listener's socket is kept under.
    static QByteArray datagramName(const sockaddr_in& local);

private:
    struct Entry {
        QByteArray name;
        int fd = -1;
    };
    DescriptorStore& m_store;
    std::vector<Entry> m_left;
};
