#pragma once

#include "platform/MemoryFile.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <vector>

class DescriptorStore;

// The player messages the program has read and not yet delivered, written down as
// they come and go where a crash cannot take them: a memory file kept in the
// service manager's store. The next process reads it back and sends those messages
// again, in their order: after a crash or a restart nothing read from a listener is
// lost. A message that a unit may have taken is sent again (at least once, as after
// a lost session), except a list edit written to its unit (written twice, it would
// change the list twice).
//
// The file: a header ("TRLVJRN", a format version, a generation), then records,
// each one write: its length, its kind, its content and a checksum. "R" a message
// read (number, listener, text), "W" a list edit written to its unit, "S" a message
// settled (answered, replaced, given up). When the file has grown, the live records
// are copied to a fresh file of the next generation ("journal-<generation>" in the
// store), which is kept before the old one is dropped.
class MessageJournal {
public:
    static constexpr quint32 FormatVersion = 1;
    // A file grows to this size before it is compacted.
    static constexpr qint64 CompactBytes = 256 * 1024;

    struct Pending {
        qint16 listener = 0;
        QString text;
        bool written = false; // a list edit its unit may have taken
    };
    // What a previous process left: its messages not delivered (oldest first), or
    // why the files could not be read.
    struct Recovered {
        std::vector<Pending> pending;
        quint64 generation = 0;
        QString problem; // empty: read (or nothing to read)
        bool found = false;
    };
    // The names the files are kept under.
    static bool isJournalName(const QByteArray& name);
    // Reads the files given back (memory files kept under a journal name), the
    // newest generation that reads.
    static Recovered recover(const std::vector<int>& fds);

    explicit MessageJournal(DescriptorStore& store);

    // A fresh file after the given generation; kept in the store by commit().
    bool open(quint64 after);
    // Keeps the file in the store and drops the previous process's files: what it
    // left is in this one from now on.
    void commit(const std::vector<QByteArray>& previousNames);
    bool active() const { return m_file.valid(); }

    // A message read from a listener: its number (0 when nothing is written).
    quint64 received(qint16 listener, const QString& text);
    // The oldest message of the listener not yet taken by the dispatcher (queues are
    // first in, first out): its number, 0 when none.
    quint64 taken(qint16 listener);
    // A list edit was written to its unit.
    void written(quint64 seq);
    // Every taken message that is not among "present" (waiting for a unit or
    // written and unanswered) is settled.
    void settleAbsent(const QSet<quint64>& present);
    // Messages read and not settled.
    std::size_t live() const { return m_live.size(); }
    // Taken from the queues and not settled.
    const std::map<quint64, bool>& takenLive() const { return m_taken; }

private:
    struct Entry {
        qint16 listener = 0;
        QString text;
        bool written = false;
    };
    void write(const QByteArray& record);
    void settle(quint64 seq);
    void compactIfDue();
    QByteArray header() const;
    QByteArray nameOf(quint64 generation) const;

    DescriptorStore& m_store;
    MemoryFile m_file = MemoryFile::adopt(-1);
    quint64 m_generation = 0;
    bool m_kept = false;
    quint64 m_next = 1;
    qint64 m_bytes = 0;
    std::map<quint64, Entry> m_live;
    std::array<std::deque<quint64>, 10> m_untaken; // per listener, oldest first
    std::map<quint64, bool> m_taken;               // seq -> written
};
