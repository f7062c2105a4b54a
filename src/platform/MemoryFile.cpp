/*
 * Owns one descriptor of an anonymous in-memory file, either created with memfd_create or adopted,
 * and closes it on destruction. A move transfers the descriptor and leaves -1 behind. Bytes are
 * appended at the current end and read back whole with positional reads. A negative descriptor, as
 * a failed memfd_create gives, makes append fail, size return -1 and readAll return empty.
 */
#include "platform/MemoryFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MemoryFile::MemoryFile(const char* name) : m_fd(::memfd_create(name, MFD_CLOEXEC)) {}

// Takes ownership of fd and marks it close-on-exec, so programs this process executes do not
// inherit it.
MemoryFile MemoryFile::adopt(int fd) {
    MemoryFile file;
    file.m_fd = fd;
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return file;
}

MemoryFile::MemoryFile(MemoryFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

MemoryFile& MemoryFile::operator=(MemoryFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

MemoryFile::~MemoryFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Succeeds only when one pwrite takes every byte; it is retried only on EINTR, and a short write
// returns false. Appending zero bytes succeeds.
bool MemoryFile::append(const QByteArray& bytes) {
    if (m_fd < 0) {
        return false;
    }
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0) {
        return false;
    }
    ssize_t n = 0;
    do {
        n = ::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), end);
    } while (n < 0 && errno == EINTR);
    return n == bytes.size();
}

// Reads until size() bytes are in, or until pread returns 0 or fails, then trims the result to
// what was read.
QByteArray MemoryFile::readAll() const {
    const qint64 total = size();
    if (total <= 0) {
        return {};
    }
    QByteArray bytes(total, Qt::Uninitialized);
    qint64 at = 0;
    while (at < total) {
        const ssize_t n = ::pread(m_fd, bytes.data() + at, size_t(total - at), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        at += n;
    }
    bytes.truncate(at);
    return bytes;
}

qint64 MemoryFile::size() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        return -1;
    }
    return st.st_size;
}

bool MemoryFile::isMemoryFile(int fd) {
    // A memory file takes seals; a socket or a disk file does not answer so.
    return ::fcntl(fd, F_GET_SEALS) >= 0;
}
