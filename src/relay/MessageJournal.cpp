/*
 * Keeps an append-only journal of relayed messages in a memory file, and reads such files back.
 * Each record holds a 4-byte length, a kind byte, the content and a 16-bit checksum. read()
 * replays "R", "W" and "S" records into a map of live messages keyed by sequence number, and stops
 * at the first short or failing record. recover() keeps the highest-generation file that has a
 * readable header of the current version. An instance runs open(), then commit(), then
 * received/taken/written/settleAbsent, each appending a record and mirroring it in m_live,
 * m_untaken and m_taken; compactIfDue() rewrites the live records once m_bytes reaches
 * CompactBytes.
 */
#include "relay/MessageJournal.h"

#include "platform/DescriptorStore.h"

#include <QtEndian>

#include <unistd.h>

namespace {

const QByteArray Magic = QByteArrayLiteral("TRLVJRN");
// Layout is 7 magic bytes, a zero byte, the version at offset 8 and the generation at offset 12,
// 20 bytes in all.
constexpr qsizetype HeaderBytes = 7 + 1 + 4 + 8; // magic, 0, version, generation
// A stored length above this is taken as a torn record, so a damaged length cannot make read()
// reach far past the data.
constexpr qsizetype MaxRecord = 1024 * 1024;

void putU16(QByteArray& out, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}
void putU32(QByteArray& out, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}
void putU64(QByteArray& out, quint64 v) {
    const quint64 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 8);
}
// One record: length, kind, content, checksum of kind and content.
QByteArray recordOf(char kind, const QByteArray& content) {
    QByteArray record;
    record.reserve(7 + content.size());
    putU32(record, quint32(content.size()));
    record.append(kind);
    record.append(content);
    // The checksum skips the 4 length bytes and covers the kind and content: for 8 bytes of
    // content the record is 4+1+8+2 = 15 bytes, checksummed over bytes 4 to 12.
    putU16(record, qChecksum(QByteArrayView(record.constData() + 4, 1 + content.size())));
    return record;
}
QByteArray seqOnly(quint64 seq) {
    QByteArray content;
    putU64(content, seq);
    return content;
}
// Content is seq at 0, listener at 8 as its 16-bit pattern (read back through qint16, so negatives
// survive), and UTF-8 text from 10.
QByteArray messageRecord(quint64 seq, qint16 listener, const QString& text) {
    QByteArray content;
    putU64(content, seq);
    putU16(content, quint16(listener));
    content.append(text.toUtf8());
    return recordOf('R', content);
}

template <typename T> T get(const QByteArray& in, qsizetype at) {
    return qFromLittleEndian<T>(in.constData() + at);
}

struct Reading {
    bool headerOk = false;
    quint32 version = 0;
    quint64 generation = 0;
    std::map<quint64, MessageJournal::Pending> live;
    bool torn = false;
};

Reading read(const QByteArray& bytes) {
    Reading r;
    if (bytes.size() < HeaderBytes || !bytes.startsWith(Magic) || bytes.at(7) != '\0') {
        return r;
    }
    r.version = get<quint32>(bytes, 8);
    r.generation = get<quint64>(bytes, 12);
    r.headerOk = true;
    // With a foreign version the header still counts as read but no record is parsed, so recover()
    // can name the version.
    if (r.version != MessageJournal::FormatVersion) {
        return r;
    }
    qsizetype at = HeaderBytes;
    while (at < bytes.size()) {
        // length (4), kind (1), content, checksum (2)
        if (bytes.size() - at < 7) {
            r.torn = true;
            break;
        }
        const quint32 length = get<quint32>(bytes, at);
        // 7 + length cannot overflow here, because length was first capped by MaxRecord.
        if (length > MaxRecord || bytes.size() - at < qsizetype(7 + length)) {
            r.torn = true;
            break;
        }
        const QByteArrayView body(bytes.constData() + at + 4, 1 + qsizetype(length));
        if (qChecksum(body) != get<quint16>(bytes, at + 5 + qsizetype(length))) {
            r.torn = true;
            break;
        }
        const char kind = body.at(0);
        const QByteArray content(body.constData() + 1, qsizetype(length));
        // A record under 8 bytes, an "R" under 10, or a "W" for an unknown seq is ignored, but
        // scanning goes on past it.
        if (content.size() >= 8) {
            const quint64 seq = get<quint64>(content, 0);
            if (kind == 'R' && content.size() >= 10) {
                // A repeated "R" for the same seq replaces the earlier entry and clears its
                // written flag.
                r.live[seq] = MessageJournal::Pending{qint16(get<quint16>(content, 8)),
                                                      QString::fromUtf8(content.mid(10)), false};
            } else if (kind == 'W') {
                if (auto it = r.live.find(seq); it != r.live.end()) {
                    it->second.written = true;
                }
            } else if (kind == 'S') {
                r.live.erase(seq);
            }
        }
        at += 7 + qsizetype(length);
    }
    return r;
}

} // namespace

bool MessageJournal::isJournalName(const QByteArray& name) {
    return name.startsWith("journal-");
}

QByteArray MessageJournal::nameOf(quint64 generation) const {
    return QByteArrayLiteral("journal-") + QByteArray::number(generation);
}

MessageJournal::Recovered MessageJournal::recover(const std::vector<int>& fds) {
    Recovered best;
    bool haveBest = false;
    for (const int fd : fds) {
        if (!MemoryFile::isMemoryFile(fd)) {
            best.problem = QStringLiteral("a kept journal is not a memory file");
            continue;
        }
        // The file is read through a duplicate of fd, not fd itself.
        const QByteArray bytes = MemoryFile::adopt(::dup(fd)).readAll();
        const Reading r = read(bytes);
        // found is set for any memory file, even one whose header fails.
        best.found = true;
        if (!r.headerOk) {
            best.problem = QStringLiteral("a kept journal is damaged (no header)");
            continue;
        }
        if (r.version != FormatVersion) {
            best.problem = QStringLiteral("a kept journal has format version ") +
                           QString::number(r.version) + QStringLiteral(", this program reads ") +
                           QString::number(FormatVersion);
            continue;
        }
        // An equal generation does not replace the best, so the first file seen of that generation
        // wins.
        if (haveBest && r.generation <= best.generation) {
            continue;
        }
        haveBest = true;
        best.generation = r.generation;
        best.pending.clear();
        // Pending comes out oldest first because std::map iterates in seq order.
        for (const auto& [seq, pending] : r.live) {
            best.pending.push_back(pending);
        }
        best.problem =
            r.torn ? QStringLiteral("the kept journal ends in a damaged record") : QString();
    }
    // Once a file was read, complaints about other files are dropped; a torn-record note from the
    // chosen file stays, since its wording differs.
    if (haveBest && best.problem.startsWith(QStringLiteral("a kept journal"))) {
        best.problem.clear(); // an older or odd copy beside the one read
    }
    return best;
}

MessageJournal::MessageJournal(DescriptorStore& store) : m_store(store) {}

QByteArray MessageJournal::header() const {
    QByteArray h = Magic;
    h.append('\0');
    putU32(h, FormatVersion);
    putU64(h, m_generation);
    return h;
}

bool MessageJournal::open(quint64 after) {
    m_file = MemoryFile("trelvo-journal");
    // The new generation is one above the given one, so after a crash recover() prefers this file
    // over the one it replaces.
    m_generation = after + 1;
    m_kept = false;
    m_bytes = 0;
    if (!m_file.valid() || !m_file.append(header())) {
        m_file = MemoryFile::adopt(-1);
        return false;
    }
    m_bytes = HeaderBytes;
    return true;
}

// Runs at most once per file; previous names other than this file's are forgotten even when keep()
// failed.
void MessageJournal::commit(const std::vector<QByteArray>& previousNames) {
    if (!m_file.valid() || m_kept) {
        return;
    }
    m_kept = m_store.keep(m_file.fd(), nameOf(m_generation));
    m_store.settle();
    for (const QByteArray& name : previousNames) {
        if (name != nameOf(m_generation)) {
            m_store.forget(name);
        }
    }
}

// m_bytes grows only by what was actually appended, so it drives compaction from real file size.
void MessageJournal::write(const QByteArray& record) {
    if (!m_file.valid()) {
        return;
    }
    if (m_file.append(record)) {
        m_bytes += record.size();
    }
}

// Sequence numbers start at 1, so 0 means nothing was recorded (no file, or a listener outside the
// 10 queues).
quint64 MessageJournal::received(qint16 listener, const QString& text) {
    if (!m_file.valid() || listener < 0 || size_t(listener) >= m_untaken.size()) {
        return 0;
    }
    const quint64 seq = m_next++;
    write(messageRecord(seq, listener, text));
    m_live[seq] = Entry{listener, text, false};
    m_untaken[size_t(listener)].push_back(seq);
    return seq;
}

// No record is written: in the file a taken message is still only an "R" until written() or
// settle().
quint64 MessageJournal::taken(qint16 listener) {
    if (listener < 0 || size_t(listener) >= m_untaken.size() ||
        m_untaken[size_t(listener)].empty()) {
        return 0;
    }
    const quint64 seq = m_untaken[size_t(listener)].front();
    m_untaken[size_t(listener)].pop_front();
    m_taken[seq] = false;
    return seq;
}

// A second call for the same seq, or one for a seq never taken, writes nothing.
void MessageJournal::written(quint64 seq) {
    auto it = m_taken.find(seq);
    if (it == m_taken.end() || it->second) {
        return;
    }
    it->second = true;
    m_live[seq].written = true;
    write(recordOf('W', seqOnly(seq)));
}

// Does not touch m_taken; settleAbsent() erases that entry itself.
void MessageJournal::settle(quint64 seq) {
    write(recordOf('S', seqOnly(seq)));
    m_live.erase(seq);
}

void MessageJournal::settleAbsent(const QSet<quint64>& present) {
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        settle(it->first);
        // erase() returns the next iterator, keeping the loop valid while entries are removed.
        it = m_taken.erase(it);
    }
    compactIfDue();
}

void MessageJournal::compactIfDue() {
    if (!m_file.valid() || m_bytes < CompactBytes) {
        return;
    }
    // The live records alone, in a file of the next generation.
    const quint64 old = m_generation;
    ++m_generation;
    QByteArray image = header();
    // Each "W" follows its "R", so read() finds the entry it marks.
    for (const auto& [seq, entry] : m_live) {
        image.append(messageRecord(seq, entry.listener, entry.text));
        if (entry.written) {
            image.append(recordOf('W', seqOnly(seq)));
        }
    }
    MemoryFile fresh("trelvo-journal");
    if (!fresh.valid() || !fresh.append(image)) {
        // No room for a second file: the file in use goes on, compacted at a later try.
        m_generation = old;
        // The next attempt comes once about half of CompactBytes more is written, 128 KiB with the
        // 256 KiB limit.
        m_bytes = CompactBytes / 2;
        return;
    }
    // A file that was never kept is just replaced, with no store calls.
    if (m_kept) {
        // The new file is in the store before the old one leaves it: a crash in
        // between finds both and reads the newer. One the store refuses is used all
        // the same (the file never grows without bound), and the old one leaves the
        // store: a crash then loses what waits rather than send again what was
        // delivered.
        m_kept = m_store.keep(fresh.fd(), nameOf(m_generation));
        m_store.settle();
        m_store.forget(nameOf(old));
    }
    m_file = std::move(fresh);
    // The fresh file's size becomes the new measure, so compaction is not due again until it
    // regrows.
    m_bytes = image.size();
}
