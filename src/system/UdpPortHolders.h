#pragma once

#include <QList>
#include <QString>

// The processes that hold a local UDP port, as far as this user may see them: the
// system's socket tables (/proc/net/udp and udp6) name the sockets bound to the
// port, and each process's open descriptors tell whose they are. Another user's
// process shows only to a privileged user; the sockets themselves always show.
class UdpPortHolders {
public:
    struct Holder {
        qint64 pid = 0;
        QString name; // the process's command name
    };

    explicit UdpPortHolders(quint16 port);

    // Sockets bound to the port, whether or not their process can be seen.
    int sockets() const { return m_sockets; }
    const QList<Holder>& holders() const { return m_holders; }

    // The process number written in a lock file, when that process still runs.
    static qint64 runningLockHolder(const QString& lockFile);

private:
    int m_sockets = 0;
    QList<Holder> m_holders;
};
