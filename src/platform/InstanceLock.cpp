#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
            const bool there = ::stat(path.constData(), &info) == 0 || errno != ENOENT;
            m_unreadableAndFree = there && !lockedBySomeone(m_path);
            return there;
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

bool FileInstanceLock::lockedBySomeone(const QString& nativePath) {
    struct stat info {};
    if (::stat(QFile::encodeName(nativePath).constData(), &info) != 0) {
        return false;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the file as
    // major:minor:inode, the device numbers in hexadecimal.
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') +
                            ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(quint64(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A blocked request ("->") holds nothing.
        if (fields.size() >= 6 && fields.at(1) != "->" && fields.at(5) == file) {
            return true;
        }
    }
    return false;
}
