#pragma once

#include <QByteArray>

// A file in memory only (memfd): what the program writes there survives its
// process when the descriptor is kept elsewhere (the service manager's store) and
// is gone with the last descriptor. Appends are single writes: a process killed
// between two of them leaves whole records only.
class MemoryFile {
public:
    // A new, empty file; valid() tells whether the system made one.
    explicit MemoryFile(const char* name);
    // Takes a descriptor given back (the caller's no longer).
    static MemoryFile adopt(int fd);
    MemoryFile(MemoryFile&& other) noexcept;
    MemoryFile& operator=(MemoryFile&& other) noexcept;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile();

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Appends the bytes at the end in one write; false when the system took less.
    bool append(const QByteArray& bytes);
    // Everything from the start.
    QByteArray readAll() const;
    qint64 size() const;
    // Whether the descriptor is a memory file (and not some other kept descriptor).
    static bool isMemoryFile(int fd);

private:
    MemoryFile() = default;
    int m_fd = -1;
};
