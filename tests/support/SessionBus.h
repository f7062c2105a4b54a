#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

// A private D-Bus session bus (dbus-daemon), so that tests side by side never meet
// on a bus. Services it is asked for start on it: the AT-SPI bus launcher
// (at-spi2-core) for the accessibility tests.
class SessionBus {
public:
    // base: the environment of the bus and of what it starts (the X display).
    explicit SessionBus(const QProcessEnvironment& base) : m_environment(base) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        m_daemon.setProcessEnvironment(base);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n') && m_daemon.state() != QProcess::NotRunning;
             ++i) {
            m_daemon.waitForReadyRead(100);
            out += m_daemon.readAllStandardOutput();
        }
        m_address = QString::fromUtf8(out.trimmed());
        if (!m_address.isEmpty()) {
            m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        }
    }
    ~SessionBus() {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(3000);
            }
        }
    }
    // Empty when no bus could be started.
    const QString& address() const { return m_address; }
    // base, with the bus's address.
    const QProcessEnvironment& environment() const { return m_environment; }

private:
    QProcess m_daemon;
    QString m_address;
    QProcessEnvironment m_environment;
};
