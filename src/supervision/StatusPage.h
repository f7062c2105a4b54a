#pragma once

#include <QByteArray>
#include <QString>

struct RelaySnapshot;

// The status page for people: the units, listeners and emitters, the last
// incidents, the version and how long the program has run. One page in French,
// readable on a phone, that reloads itself; no script, nothing fetched elsewhere,
// never a password or a token.
class StatusPage {
public:
    static constexpr int RefreshSeconds = 5;
    static inline const QByteArray ContentType = QByteArrayLiteral("text/html; charset=utf-8");

    static QByteArray render(const RelaySnapshot& snapshot, const QString& caption);
    // "3 j 04:05:06", "04:05:06".
    static QString duration(qint64 ms);
    // "12 s", "5 min", "3 h": how long ago a value was read.
    static QString age(qint64 ms);
};
