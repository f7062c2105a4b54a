/*
 * Finds the processes holding a local UDP port. It first reads the IPv4 and IPv6 UDP socket tables
 * and collects the inodes of the sockets whose local port matches. Then it walks each numeric
 * /proc entry's descriptor links, looking for a "socket:[inode]" target. Each matching process is
 * recorded once, with its pid and command name. A static helper reads a pid from a lock file and
 * probes it with signal 0.
 */
#include "system/UdpPortHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <csignal>

namespace {

// The inodes of the sockets bound to the port in one table: "sl local rem st ...
// inode", the local address written hex-address:hex-port.
void socketsOnPort(const QString& table, quint16 port, QSet<QByteArray>& inodes) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    file.readLine(); // the header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        // The local field looks like "0100007F:1F90", so its port is 0x1F90, which is 8080. Lines
        // with ten fields or fewer are skipped.
        if (fields.size() > 9 && fields[1].split(':').value(1).toUInt(nullptr, 16) == port) {
            inodes.insert(fields[9]);
        }
    }
}

} // namespace

UdpPortHolders::UdpPortHolders(quint16 port) {
    QSet<QByteArray> inodes;
    socketsOnPort(QStringLiteral("/proc/net/udp"), port, inodes);
    socketsOnPort(QStringLiteral("/proc/net/udp6"), port, inodes);
    // Counted from the merged set, so an inode listed in both tables counts once.
    m_sockets = int(inodes.size());
    // With no socket on the port, /proc is not scanned.
    if (inodes.isEmpty()) {
        return;
    }
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Skips /proc entries that are not process numbers.
        if (!number) {
            continue;
        }
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // A process whose descriptors this user may not read lists nothing here, so it is never
        // found.
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray target = QFile::encodeName(fd.symLinkTarget().section('/', -1));
            // "socket:[12345]" gives "12345": mid(8) drops the prefix and chopped(1) drops the
            // closing bracket.
            if (target.startsWith("socket:[") && inodes.contains(target.mid(8).chopped(1))) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                const QString name = comm.open(QIODevice::ReadOnly)
                                         ? QString::fromUtf8(comm.readAll().trimmed())
                                         : QString();
                m_holders.append(Holder{pid, name});
                // Stops at the first matching descriptor, so each process is listed once even when
                // it holds several sockets.
                break;
            }
        }
    }
}

qint64 UdpPortHolders::runningLockHolder(const QString& lockFile) {
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    bool number = false;
    const qint64 pid = file.readLine().trimmed().toLongLong(&number);
    // Rejects 0 and negative numbers, which kill() would take as process groups.
    if (!number || pid <= 0) {
        return 0;
    }
    // Another user's process answers "not permitted", which still says it runs.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM ? pid : 0;
}
