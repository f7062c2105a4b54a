/*
 * Inspects an accepted connection through system calls on its raw descriptor, before any socket
 * object owns it.
 */
#include "platform/AcceptedDescriptor.h"

#include <sys/socket.h>
#include <unistd.h>

namespace AcceptedDescriptor {

QHostAddress peer(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

QByteArray peek(qintptr descriptor, qsizetype limit) {
    QByteArray bytes(limit, Qt::Uninitialized);
    // MSG_PEEK leaves the bytes queued; MSG_DONTWAIT avoids blocking, and an error (-1) or closed
    // peer (0) gives an empty array.
    const ssize_t n = ::recv(int(descriptor), bytes.data(), size_t(limit), MSG_PEEK | MSG_DONTWAIT);
    bytes.truncate(n > 0 ? qsizetype(n) : 0);
    return bytes;
}

void refuse(qintptr descriptor) {
    ::close(int(descriptor));
}

} // namespace AcceptedDescriptor
