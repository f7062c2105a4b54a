#include "platform/SuiteMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int lockFile(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

SuiteMarker::~SuiteMarker() {
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
    }
}

bool SuiteMarker::hold() {
    if (m_fd >= 0) {
        return true;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray path = QFile::encodeName(m_path);
    // Readable by every user, as the suite's programs may run as several: a shared
    // lock needs only to open the file.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return false;
    }
    if (lockFile(fd, LOCK_SH) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool SuiteMarker::anyHolder(const QString& nativePath) {
    const int fd = ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false; // no file: no suite program ever held it here
    }
    // A lock of this process's own would be converted, not refused: a fresh open is
    // a lock of its own, refused while another open file holds the shared one.
    const bool free = lockFile(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}
