#pragma once

#include <QObject>
#include <QTimer>

#include <vector>

// Replies that do not wake the program on their own.
//
// A unit answers each command within a fraction of a millisecond. Woken for each
// answer, the program would sleep and wake twice per player message: once for the
// message, once for its answer. A connection that has just written holds its socket
// here: the system is asked (its receive low-water mark) to report the socket only
// once HeldBytes wait in it. The held sockets are handed back to the event loop (the
// mark drops to one byte) when the program wakes for the next player message, or
// MaxDelayMs after the first hold at the latest; their replies are then read in the
// same wake, without a sleep of their own. An end of connection, a reset and a
// flood of HeldBytes are reported at once whatever the mark, and a reply is read at
// most MaxDelayMs late.
class ReplyPacing final : public QObject {
    Q_OBJECT

public:
    static constexpr int HeldBytes = 32 * 1024;
    static constexpr int MaxDelayMs = 2;

    explicit ReplyPacing(QObject* parent = nullptr);

    // A connected stream socket that has just written.
    void hold(int fd);
    // The socket is about to close: its number may soon name another one.
    void forget(int fd);
    // Every held socket is reported again as soon as a byte waits in it.
    void release();

    bool isHeld(int fd) const;
    // MaxDelayMs unless set.
    void setMaxDelay(int ms) { m_deadline.setInterval(ms); }

private:
    static void setMark(int fd, int bytes);

    std::vector<int> m_held;
    QTimer m_deadline;
};
