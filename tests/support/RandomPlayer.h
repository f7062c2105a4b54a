#pragma once

// The player's side of the random unit behaviours: texts hostile to a reader that
// goes by words, and what each datagram sent asked for.
#include <QRegularExpression>
#include <QString>

// Texts a player may well send, each hostile to a reader that goes by words.
inline const QString Hostile[] = {
    QStringLiteral("+44 When Your Heart Stops Beating"),
    QStringLiteral("OK : LOGIN"),
    QStringLiteral("OK"),
    QStringLiteral("Error: Login Required (Live)"),
    QStringLiteral("Login Required"),
    QStringLiteral("Simon & Garfunkel"),
    QStringLiteral("READY"),
    QStringLiteral("Édith Piaf — Non, je ne regrette rien"),
    QStringLiteral("Who=Me? Is it"),
    QStringLiteral("rds.ps=Fake"),
    QStringLiteral("Morning show"),
    QString(), // the long one
};
// Sent as they are, without a number: a reader that matches whole lines meets them.
inline const QString Exact[] = {QStringLiteral("OK"), QStringLiteral("OK : LOGIN"),
                                QStringLiteral("READY")};

inline const QRegularExpression NumberAtEnd(QStringLiteral("#(\\d+)$"));

inline int numberOf(const QString& value) {
    const QRegularExpressionMatch m = NumberAtEnd.match(value.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One datagram the player sent.
struct Sent {
    enum class Kind { Set, Query, ListEdit, Notify, Action, Reboot, Unknown, Raw };
    Kind kind = Kind::Set;
    QString message; // as the relay names it in its trace
    QString key;     // the key it sets (lower case), if any
    QString value;   // as the player wrote it
    int number = -1;
    QString command; // the line it asks the relay to write
};

inline Sent sentOf(Sent::Kind kind, const QString& key, const QString& value) {
    Sent sent;
    sent.kind = kind;
    sent.key = key;
    sent.value = value;
    return sent;
}

inline QString bare(const QString& value) {
    QString text = value.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}
