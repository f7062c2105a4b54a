#pragma once

#include <QString>

// Whether another copy of the program runs on the same program folder. The first
// copy to ask holds the folder for the rest of its run.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    virtual bool otherCopyRunning() = 0;
    // After otherCopyRunning: the lock is another user's file that this user cannot
    // open, and no process holds it. Nothing runs, yet this copy cannot take it.
    virtual bool unreadableAndFree() const { return false; }
    // Where the lock is, for the message that says so.
    virtual QString path() const { return {}; }
};

// An advisory lock (flock) on a file of the program folder: the system releases it
// when the process ends, however it ends, so a crashed copy never blocks the next.
// A copy of another user, who cannot write the file, tests the lock on the file
// opened for reading; one who cannot open it at all counts the other copy as
// running, and tells whether any process holds it (the system's list of locks).
class FileInstanceLock final : public InstanceLock {
public:
    explicit FileInstanceLock(QString nativePath) : m_path(std::move(nativePath)) {}
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    bool otherCopyRunning() override;
    bool unreadableAndFree() const override { return m_unreadableAndFree; }
    QString path() const override { return m_path; }

    // Whether a process holds an advisory lock on the file (the system's list of
    // locks, /proc/locks); false when the file or the list cannot be read.
    static bool lockedBySomeone(const QString& nativePath);

private:
    QString m_path;
    int m_fd = -1;
    bool m_held = false;
    bool m_unreadableAndFree = false;
};
