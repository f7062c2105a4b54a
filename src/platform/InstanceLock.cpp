#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileInstanceLock::~FileInstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
    }
}

bool FileInstanceLock::otherCopyRunning() {
    if (m_held) {
        return false;
    }
    if (m_fd < 0) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        const QByteArray path = QFile::encodeName(m_path);
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            // The file of a copy that another user started: flock takes a lock
            // whatever the file was opened for, so reading is enough to ask.
            m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        }
        if (m_fd < 0) {
            // A file there that this user cannot even read (or a folder it cannot
            // look into) belongs to another user's copy, which may run: never two
            // copies on one folder.
            struct stat info {};
            return ::stat(path.constData(), &info) == 0 || errno != ENOENT;
        }
    }
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    m_held = rc == 0;
    if (m_held) {
        // The holder's process number, for the station engineer who looks.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(m_fd, 0) == 0) {
            (void)!::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0);
        }
    }
    return !m_held;
}
