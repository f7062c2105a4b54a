/*
 * Keeps a list of sockets whose receive low-water mark is raised to HeldBytes, and one single-shot
 * deadline timer. release and the timer's timeout both drop every held mark back to one byte and
 * empty the list.
 */
#include "platform/ReplyPacing.h"

#include <sys/socket.h>

#include <algorithm>

ReplyPacing::ReplyPacing(QObject* parent) : QObject(parent) {
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(MaxDelayMs);
    connect(&m_deadline, &QTimer::timeout, this, &ReplyPacing::release);
}

void ReplyPacing::hold(int fd) {
    if (fd < 0 || isHeld(fd)) {
        return;
    }
    setMark(fd, HeldBytes);
    m_held.push_back(fd);
    // Started only when idle, so later holds do not push back the deadline set by the first.
    if (!m_deadline.isActive()) {
        m_deadline.start();
    }
}

void ReplyPacing::forget(int fd) {
    const auto it = std::find(m_held.begin(), m_held.end(), fd);
    if (it == m_held.end()) {
        return;
    }
    // The mark is dropped before the number leaves the list; the timer stops once no socket is
    // held.
    setMark(fd, 1);
    m_held.erase(it);
    if (m_held.empty()) {
        m_deadline.stop();
    }
}

void ReplyPacing::release() {
    if (m_held.empty()) {
        return;
    }
    for (const int fd : m_held) {
        setMark(fd, 1);
    }
    m_held.clear();
    m_deadline.stop();
}

bool ReplyPacing::isHeld(int fd) const {
    return std::find(m_held.begin(), m_held.end(), fd) != m_held.end();
}

void ReplyPacing::setMark(int fd, int bytes) {
    // Only a number that is not an open socket fails, and there is nothing to undo.
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}
