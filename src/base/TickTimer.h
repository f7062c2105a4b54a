#pragma once

#include <QObject>
#include <QTimer>

// A repeating timer that is cheap to switch on and off many times a second.
//
// Switching a QTimer on and off registers and unregisters it with the event loop
// (a clock read, a list insertion, a removal) each time. This one only notes the
// switch: switched off, it keeps its system timer until that timer's next tick,
// which then stops it without a word; switched on again before that tick, it goes
// on with the running timer's phase, so its first tick may come sooner than a full
// interval. While off it never emits timeout().
class TickTimer final : public QObject {
    Q_OBJECT

public:
    explicit TickTimer(QObject* parent = nullptr) : QObject(parent) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_on) {
                Q_EMIT timeout();
            } else {
                m_timer.stop(); // off since the last tick: the quiet costs nothing
            }
        });
    }

    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }

    void start() {
        m_on = true;
        if (!m_timer.isActive()) {
            m_timer.start();
        }
    }
    void stop() { m_on = false; }
    bool isActive() const { return m_on; }
    // Milliseconds to the next tick; -1 while off.
    int remainingTime() const { return m_on ? m_timer.remainingTime() : -1; }

Q_SIGNALS:
    void timeout();

private:
    QTimer m_timer;
    bool m_on = false;
};
