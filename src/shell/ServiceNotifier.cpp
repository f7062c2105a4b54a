/*
 * Sends the service manager its state lines through m_manager.notify, and sends nothing unless the
 * manager is listening. ready() sends READY=1 only once. When the manager gives a watchdog period,
 * ready() also starts the coarse timer whose timeout lambda sends each beat. reloading() and
 * reloaded() only speak after ready() and before stopping(), which raises its flag once.
 */
#include "shell/ServiceNotifier.h"

#include "platform/ServiceManager.h"

#include <algorithm>
#include <limits>

ServiceNotifier::ServiceNotifier(ServiceManager& manager) : m_manager(manager) {
    m_beats.setTimerType(Qt::CoarseTimer);
    connect(&m_beats, &QTimer::timeout, this,
            [this] { m_manager.notify(QByteArrayLiteral("WATCHDOG=1")); });
}

void ServiceNotifier::ready() {
    if (m_ready || !m_manager.listening()) {
        return;
    }
    m_ready = true;
    m_manager.notify(QByteArrayLiteral("READY=1"));
    const qint64 period = m_manager.watchdogPeriodMs();
    if (period > 0) {
        // Half the period, as systemd advises; beats also go on during the stop,
        // which lets events run while it saves the settings.
        const qint64 half = std::clamp<qint64>(period / 2, 1, std::numeric_limits<int>::max());
        // A 30000 ms period gives 15000 ms beats. The clamp turns a 1 ms period (half is 0) into
        // 1, and keeps a huge period within QTimer's int range.
        m_beats.start(int(half));
        // The first beat goes out at once rather than one interval later.
        m_manager.notify(QByteArrayLiteral("WATCHDOG=1"));
    }
}

void ServiceNotifier::stopping() {
    if (m_stopping || !m_manager.listening()) {
        return;
    }
    m_stopping = true;
    m_manager.notify(QByteArrayLiteral("STOPPING=1"));
}

void ServiceNotifier::reloading() {
    if (m_ready && !m_stopping && m_manager.listening()) {
        m_manager.notify(QByteArrayLiteral("RELOADING=1"));
    }
}

void ServiceNotifier::reloaded() {
    if (m_ready && !m_stopping && m_manager.listening()) {
        m_manager.notify(QByteArrayLiteral("READY=1"));
    }
}
