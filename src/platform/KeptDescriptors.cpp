/*
 * Holds the descriptors inherited from the store as name and descriptor entries; each take sets an
 * entry's descriptor to -1 so it is handed out once, and release or the destructor closes the
 * rest. Datagram sockets are matched by their bound address, others by name.
 */
#include "platform/KeptDescriptors.h"

#include "platform/DescriptorStore.h"

#include <QSet>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

KeptDescriptors::KeptDescriptors(DescriptorStore& store) : m_store(store) {
    for (const DescriptorStore::Inherited& kept : store.takeInherited()) {
        m_left.push_back(Entry{kept.name, kept.fd});
    }
}

// Closes what nobody took, but does not forget it in the store, unlike release.
KeptDescriptors::~KeptDescriptors() {
    for (const Entry& e : m_left) {
        if (e.fd >= 0) {
            ::close(e.fd);
        }
    }
}

QByteArray KeptDescriptors::datagramName(const sockaddr_in& local) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return QByteArrayLiteral("udp-") + text + '-' + QByteArray::number(ntohs(local.sin_port));
}

int KeptDescriptors::takeDatagramSocket(const sockaddr_in& local) {
    for (Entry& e : m_left) {
        if (e.fd < 0 || !e.name.startsWith("udp-")) {
            continue;
        }
        int type = 0;
        socklen_t typeLength = sizeof type;
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        // The name only narrows the search; the socket itself must be a datagram socket bound to
        // the same IPv4 address and port, both compared in network byte order.
        if (::getsockopt(e.fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
            type != SOCK_DGRAM ||
            ::getsockname(e.fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
            bound.sin_family != AF_INET || bound.sin_port != local.sin_port ||
            bound.sin_addr.s_addr != local.sin_addr.s_addr) {
            continue;
        }
        const int fd = e.fd;
        e.fd = -1;
        return fd;
    }
    return -1;
}

int KeptDescriptors::takeNamed(const QByteArray& name, bool forget) {
    for (Entry& e : m_left) {
        if (e.fd >= 0 && e.name == name) {
            const int fd = e.fd;
            e.fd = -1;
            if (forget) {
                m_store.forget(name);
            }
            return fd;
        }
    }
    return -1;
}

void KeptDescriptors::release() {
    QSet<QByteArray> names;
    for (Entry& e : m_left) {
        if (e.fd >= 0) {
            ::close(e.fd);
            e.fd = -1;
            // A set, so each name is forgotten once.
            names.insert(e.name);
        }
    }
    for (const QByteArray& name : names) {
        m_store.forget(name);
    }
    m_left.clear();
}
