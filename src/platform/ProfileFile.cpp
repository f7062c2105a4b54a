/*
 * Reads and rewrites profile text while leaving the bytes it does not edit as they were. Raw bytes
 * first pass through unwrap, which notes the byte-order mark and any trailing Ctrl-Z characters
 * and yields 8-bit text. splitLines cuts that text into byte ranges, and parse sorts each range
 * into a header, key, comment, blank or other line. find and index walk those lines for lookups;
 * update splices one "key=value" line into the text by its offsets, and wrap then restores the
 * mark and the Ctrl-Z characters. writeAll chains update over every entry on one copy of the
 * content before a single atomic replacement.
 */
#include "platform/ProfileFile.h"

#include "base/TextFormat.h"
#include "platform/AtomicFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

namespace {

// How the file's text is stored. Windows' profile functions read a file with a
// UTF-16 LE or a UTF-8 byte-order mark as well as an 8-bit one; a write keeps the
// file's encoding and mark. The lines are parsed on an 8-bit form of the text: the
// Windows-1252 bytes themselves, or UTF-8 for a file that had a mark.
enum class Encoding { Ansi, Utf8, Utf16Le };

// Converts between text and the 8-bit parse form: Windows-1252 for an unmarked file, UTF-8 for
// both marked encodings, since unwrap has already turned UTF-16 into UTF-8.
struct Codec {
    Encoding encoding = Encoding::Ansi;

    QString decode(QByteArrayView bytes) const {
        return encoding == Encoding::Ansi ? fromWindows1252(bytes.toByteArray())
                                          : QString::fromUtf8(bytes);
    }
    QByteArray encode(const QString& text) const {
        return encoding == Encoding::Ansi ? toWindows1252(text) : text.toUtf8();
    }
};

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LeMark = QByteArrayLiteral("\xFF\xFE");
constexpr char CtrlZ = '\x1A'; // a DOS end of file: not part of the last value

// A file's content as the parser reads it: its 8-bit text (without the mark and a
// trailing Ctrl-Z), and what the write must put back around it.
struct Unwrapped {
    Codec codec;
    QByteArray text;
    qsizetype ctrlZ = 0; // trailing Ctrl-Z characters, kept on a write
};

// The UTF-16 mark is tested before the UTF-8 one and sliced off, and UTF-16 text is turned into
// UTF-8, so the parser only ever sees 8-bit text. Ctrl-Z is stripped after that conversion, so a
// UTF-16 file ending in two U+001A characters gives ctrlZ = 2.
Unwrapped unwrap(const QByteArray& raw) {
    Unwrapped u;
    if (raw.startsWith(Utf16LeMark)) {
        u.codec.encoding = Encoding::Utf16Le;
        const QByteArray body = raw.sliced(2);
        u.text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2)
                .toUtf8();
    } else if (raw.startsWith(Utf8Mark)) {
        u.codec.encoding = Encoding::Utf8;
        u.text = raw.sliced(3);
    } else {
        u.text = raw;
    }
    while (u.text.endsWith(CtrlZ)) {
        u.text.chop(1);
        ++u.ctrlZ;
    }
    return u;
}

// The text passed in is the edited one, not u.text; the counted Ctrl-Z characters go back before
// re-encoding, so they end the file in its own encoding.
QByteArray wrap(const Unwrapped& u, const QByteArray& text) {
    const QByteArray body = text + QByteArray(u.ctrlZ, CtrlZ);
    switch (u.codec.encoding) {
    case Encoding::Utf16Le: {
        // wide.size() counts UTF-16 units, so twice it is the byte length of the body after the
        // mark.
        const QString wide = QString::fromUtf8(body);
        return Utf16LeMark +
               QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    }
    case Encoding::Utf8:
        return Utf8Mark + body;
    case Encoding::Ansi:
        break;
    }
    return body;
}

// One line of the file: its bytes are [start, end), its line end [end, next).
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;

    // The last line of a file without a final CR or LF has next == end.
    bool terminated() const { return next > end; }
};

// Other is a "[" line without "]" or a non-blank line without "=" that is no comment.
enum class Kind { Blank, Comment, Header, Key, Other };

struct Parsed {
    Kind kind = Kind::Blank;
    QString name; // section or key name, trimmed
    QString value;
};

// CR LF counts as one line end, and a lone CR or LF as one each. For example, "a\r\r\nb" gives
// three lines: "a" ending in CR, an empty line ending in CR LF, and "b" with no end. Empty content
// gives no lines, and a final line end adds no empty line after it.
QList<Line> splitLines(const QByteArray& content) {
    QList<Line> lines;
    const qsizetype n = content.size();
    qsizetype pos = 0;
    while (pos < n) {
        Line line;
        line.start = pos;
        qsizetype i = pos;
        while (i < n && content.at(i) != '\r' && content.at(i) != '\n') {
            ++i;
        }
        line.end = i;
        if (i + 1 < n && content.at(i) == '\r' && content.at(i + 1) == '\n') {
            i += 2;
        } else if (i < n) {
            ++i;
        }
        line.next = i;
        lines << line;
        pos = i;
    }
    return lines;
}

// The line end new lines get: the file's own (its first one), CR LF for a file
// that has none yet.
QByteArray lineEndOf(const QByteArray& content) {
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content.at(i) == '\n') {
            return QByteArrayLiteral("\n");
        }
        if (content.at(i) == '\r') {
            return i + 1 < content.size() && content.at(i + 1) == '\n' ? QByteArrayLiteral("\r\n")
                                                                       : QByteArrayLiteral("\r");
        }
    }
    return QByteArrayLiteral("\r\n");
}

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Only blanks and tabs are removed, as the header's rules require; other whitespace stays in the
// name or value.
QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlankOrTab(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isBlankOrTab(text.back())) {
        text.chop(1);
    }
    return text;
}

// One pair of enclosing quotes, double or single, goes.
QByteArrayView unquoted(QByteArrayView value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.sliced(1, value.size() - 2);
    }
    return value;
}

// The first character that is not a blank decides the kind. A header name runs to the first "]",
// and the rest of the line is ignored, so "[Main] x" names Main. A key runs to the first "=", so
// "a=b=c" is key a with value b=c. "=v" is a Key with an empty name, which no lookup matches.
Parsed parse(QByteArrayView text, const Codec& codec) {
    Parsed p;
    qsizetype i = 0;
    while (i < text.size() && isBlankOrTab(text.at(i))) {
        ++i;
    }
    if (i == text.size()) {
        return p;
    }
    if (text.at(i) == '[') {
        const qsizetype close = text.indexOf(']', i + 1);
        if (close < 0) {
            p.kind = Kind::Other;
            return p;
        }
        p.kind = Kind::Header;
        p.name = codec.decode(trimmed(text.sliced(i + 1, close - i - 1)));
        return p;
    }
    if (text.at(i) == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        p.kind = Kind::Other;
        return p;
    }
    p.kind = Kind::Key;
    p.name = codec.decode(trimmed(text.first(equals)));
    p.value = codec.decode(unquoted(trimmed(text.sliced(equals + 1))));
    return p;
}

Parsed parse(const QByteArray& content, const Line& line, const Codec& codec) {
    return parse(QByteArrayView(content).sliced(line.start, line.end - line.start), codec);
}

// The caller's name is trimmed, then put through the file's codec, so it compares like a name
// parsed from that file.
QString trimmedName(const QString& name, const Codec& codec) {
    qsizetype first = 0;
    qsizetype last = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (first < last && blank(name.at(first))) {
        ++first;
    }
    while (last > first && blank(name.at(last - 1))) {
        --last;
    }
    // The name as it reads back from the file (in an 8-bit file, characters without a
    // Windows-1252 code having become "?").
    return codec.decode(codec.encode(name.mid(first, last - first)));
}

// Matches ignoring case; the index matches by case-folded hash keys instead.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name or value containing any of these is refused by updateText.
bool breaksLine(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(u'\0'));
}

// The new 8-bit text, or nothing when the write must be refused.
std::optional<QByteArray> updateText(const QByteArray& content, const Codec& codec,
                                     const QString& section, const QString& key,
                                     const QString& value);

} // namespace

// No isFile check here: a path that cannot be opened gives an empty list. Empty header names are
// left out, and a duplicate section is listed each time it appears.
QStringList ProfileFile::sections(const QString& nativePath) {
    QFile file(nativePath);
    QStringList names;
    if (!file.open(QIODevice::ReadOnly)) {
        return names;
    }
    const Unwrapped u = unwrap(file.readAll());
    for (const Line& line : splitLines(u.text)) {
        const Parsed p = parse(u.text, line, u.codec);
        if (p.kind == Kind::Header && !p.name.isEmpty()) {
            names << p.name;
        }
    }
    return names;
}

// Lines are scanned in order with inSection starting false, so keys before any header never match.
// The first header matching s opens the section, and any header after it ends the search, so a key
// in a second [s] is never found. A value found is cut to MaxValueLength (254) characters.
std::optional<QString> ProfileFile::find(const QByteArray& raw, const QString& section,
                                         const QString& key) {
    const Unwrapped u = unwrap(raw);
    const QByteArray& content = u.text;
    const QString s = trimmedName(section, u.codec);
    const QString k = trimmedName(key, u.codec);
    if (s.isEmpty() || k.isEmpty()) {
        return std::nullopt;
    }
    bool inSection = false;
    for (const Line& line : splitLines(content)) {
        const Parsed p = parse(content, line, u.codec);
        if (p.kind == Kind::Header) {
            if (inSection) {
                return std::nullopt; // only the first matching section counts
            }
            inSection = sameName(p.name, s);
        } else if (inSection && p.kind == Kind::Key && sameName(p.name, k)) {
            return p.value.left(MaxValueLength);
        }
    }
    return std::nullopt;
}

// The text is edited unwrapped and then wrapped with the original mark and Ctrl-Z count, so the
// file keeps its encoding.
std::optional<QByteArray> ProfileFile::update(const QByteArray& raw, const QString& section,
                                              const QString& key, const QString& value) {
    const Unwrapped u = unwrap(raw);
    const std::optional<QByteArray> updated = updateText(u.text, u.codec, section, key, value);
    if (!updated) {
        return std::nullopt;
    }
    return wrap(u, *updated);
}

namespace {

// Each refusal keeps the line from parsing back as written: "]" in a section ends its header
// early, "=" in a key moves the split, and a key starting with "[" or ";" reads as a header or a
// comment. The key is trimmed first, so a leading blank cannot hide one of these characters.
std::optional<QByteArray> updateText(const QByteArray& content, const Codec& codec,
                                     const QString& section, const QString& key,
                                     const QString& value) {
    const QString s = trimmedName(section, codec);
    const QString k = trimmedName(key, codec);
    if (s.isEmpty() || k.isEmpty() || breaksLine(s) || breaksLine(k) || breaksLine(value) ||
        s.contains(QLatin1Char(']')) || k.contains(QLatin1Char('=')) ||
        k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';'))) {
        return std::nullopt; // it would not read back as this section and key
    }
    const QList<Line> lines = splitLines(content);
    // Taken once from the original content, so lines added to a file whose line ends are CR only
    // also end in CR.
    const QByteArray eol = lineEndOf(content);
    // The value is written untrimmed and with any quotes it has; on a later read, parse trims and
    // unquotes it, so " x " reads back as x.
    const QByteArray keyLine = codec.encode(k + QLatin1Char('=') + value);

    qsizetype header = -1;
    qsizetype lastContent = -1; // the header, or the section's last key or other line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Parsed p = parse(content, lines.at(i), codec);
        if (p.kind == Kind::Header) {
            // A second header after the matching one ends the section, so later duplicates are
            // never edited.
            if (header >= 0) {
                break;
            }
            if (sameName(p.name, s)) {
                header = lastContent = i;
            }
            continue;
        }
        if (header < 0) {
            continue;
        }
        if (p.kind == Kind::Key && sameName(p.name, k)) {
            const Line& line = lines.at(i);
            // Only the line's bytes are replaced; its own line end and everything after it stay.
            // For example, "a = 1\r\n" with key A and value 2 becomes "A=2\r\n".
            return content.first(line.start) + keyLine + content.sliced(line.end);
        }
        // Comments and blank lines do not move lastContent, so a new key lands right after the
        // last key or other line, ahead of any trailing comments or blank lines.
        if (p.kind == Kind::Key || p.kind == Kind::Other) {
            lastContent = i;
        }
    }

    if (header >= 0) {
        // A last content line without a line end (at the end of the file) gets one before the new
        // key line: "[S]\r\na=1" with key b and value 2 gives "[S]\r\na=1\r\nb=2\r\n".
        const Line& after = lines.at(lastContent);
        QByteArray out = content.first(after.next);
        if (!after.terminated()) {
            out += eol;
        }
        return out + keyLine + eol + content.sliced(after.next);
    }
    // No matching section: a line end is added if the file's last line lacks one, then a new
    // header and the key line go at the end. Empty content becomes "[S]\r\nk=v\r\n".
    QByteArray out = content;
    if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r')) {
        out += eol;
    }
    return out + '[' + codec.encode(s) + ']' + eol + keyLine + eol;
}

} // namespace

// An empty path, or anything that is not a regular file, gives nothing before any open.
std::optional<QString> ProfileFile::read(const QString& nativePath, const QString& section,
                                         const QString& key) {
    if (nativePath.isEmpty()) {
        return std::nullopt;
    }
    QFile file(nativePath);
    if (!QFileInfo(nativePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return find(file.readAll(), section, key);
}

ProfileFile::WriteStatus ProfileFile::write(const QString& nativePath, const QString& section,
                                            const QString& key, const QString& value) {
    return writeAll(nativePath, {Entry{section, key, value}});
}

// A missing file starts as empty content, so the first update creates it. An existing path that is
// not a file, or cannot be read, fails before any parsing. Each entry edits the content left by
// the one before it, so a later entry for the same key wins, and one refusal returns before the
// file is replaced.
ProfileFile::WriteStatus ProfileFile::writeAll(const QString& nativePath,
                                               const QList<Entry>& entries) {
    QByteArray content;
    const QFileInfo info(nativePath);
    if (info.exists()) {
        QFile file(nativePath);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            return WriteStatus::Failed;
        }
        content = file.readAll();
        // A read error after a successful open also fails, so a partial read never becomes the
        // base of a write.
        if (file.error() != QFileDevice::NoError) {
            return WriteStatus::Failed;
        }
    }
    for (const Entry& entry : entries) {
        const std::optional<QByteArray> updated =
            update(content, entry.section, entry.key, entry.value);
        if (!updated) {
            return WriteStatus::Refused;
        }
        content = *updated;
    }
    // Any AtomicFile result other than Written counts as Failed.
    return AtomicFile::replace(nativePath, content) == AtomicFile::Result::Written
               ? WriteStatus::Written
               : WriteStatus::Failed;
}

// Follows the rules of find. Only the first header of each case-folded name opens a section; a
// later duplicate sets current to null, so its keys are dropped rather than merged. In a section,
// the first key of each folded name is kept, cut to MaxValueLength, and a longer one is recorded
// with the spelling of its section's first header.
ProfileIndex ProfileFile::index(const QByteArray& raw) {
    const Unwrapped u = unwrap(raw);
    ProfileIndex index;
    // Tells ProfileIndex::find whether to normalise names as UTF-8 (any marked file) or as
    // Windows-1252.
    index.m_utf8 = u.codec.encoding != Encoding::Ansi;
    QSet<QString> seen; // sections met so far, the first of each counts
    QHash<QString, QString>* current = nullptr;
    QString section; // as the file spells it
    for (const Line& line : splitLines(u.text)) {
        const Parsed p = parse(u.text, line, u.codec);
        if (p.kind == Kind::Header) {
            const QString name = p.name.toCaseFolded();
            current = nullptr;
            if (!seen.contains(name)) {
                seen.insert(name);
                current = &index.m_sections[name];
                section = p.name;
            }
        } else if (current && p.kind == Kind::Key && !p.name.isEmpty()) {
            const QString name = p.name.toCaseFolded();
            if (!current->contains(name)) {
                current->insert(name, p.value.left(MaxValueLength));
                if (p.value.size() > MaxValueLength) {
                    index.m_overLong << ProfileIndex::OverLong{section, p.name, p.value.size()};
                }
            }
        }
    }
    return index;
}

// A missing or unreadable file gives an empty index, whose find always answers nothing.
ProfileIndex ProfileFile::readIndex(const QString& nativePath) {
    QFile file(nativePath);
    if (nativePath.isEmpty() || !QFileInfo(nativePath).isFile() ||
        !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return index(file.readAll());
}

// Normalises the names as ProfileFile::find would, with the encoding noted at index time, then
// looks up their case-folded forms. Section " Main " and key "KEY" find the value of key under
// [main].
std::optional<QString> ProfileIndex::find(const QString& section, const QString& key) const {
    Codec codec;
    codec.encoding = m_utf8 ? Encoding::Utf8 : Encoding::Ansi;
    const QString s = trimmedName(section, codec);
    const QString k = trimmedName(key, codec);
    if (s.isEmpty() || k.isEmpty()) {
        return std::nullopt;
    }
    const auto found = m_sections.constFind(s.toCaseFolded());
    if (found == m_sections.constEnd()) {
        return std::nullopt;
    }
    const auto value = found->constFind(k.toCaseFolded());
    if (value == found->constEnd()) {
        return std::nullopt;
    }
    return *value;
}
