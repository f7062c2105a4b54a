/*
 * Turns a listener's "Sources" value into address/prefix-length pairs and checks datagram senders
 * against them. parse splits the text on commas, reads each address strictly with inet_pton, then
 * its optional prefix, and stops with a reason at the first bad entry. allows and describe walk
 * the same list, where an empty list means any sender.
 */
#include "relay/ListenerSources.h"

#include <QStringList>

#include <arpa/inet.h>

namespace {

// A literal address, strictly: four decimal parts for IPv4 (no "10.1" shorthands,
// which would name another host than the one meant), the usual forms for IPv6.
std::optional<QHostAddress> literal(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    // A colon picks the IPv6 parser. Anything else must be a full dotted quad, so "10.1" fails
    // here.
    if (text.contains(QLatin1Char(':'))) {
        in6_addr six{};
        if (::inet_pton(AF_INET6, bytes.constData(), &six) == 1) {
            return QHostAddress(reinterpret_cast<const quint8*>(&six));
        }
        return std::nullopt;
    }
    in_addr four{};
    if (::inet_pton(AF_INET, bytes.constData(), &four) == 1) {
        // inet_pton stores s_addr in network order. ntohl turns it into the host-order value that
        // QHostAddress(quint32) takes.
        return QHostAddress(ntohl(four.s_addr));
    }
    return std::nullopt;
}

} // namespace

std::optional<ListenerSources> ListenerSources::parse(const QString& text, QString& reason) {
    ListenerSources sources;
    // Blank text returns the default empty list, which allows any sender.
    if (text.trimmed().isEmpty()) {
        return sources;
    }
    if (text.size() > MaxLength) {
        reason = QStringLiteral("longer than %1 characters").arg(MaxLength);
        return std::nullopt;
    }
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty()) {
            continue;
        }
        const QString addressText = entry.section(QLatin1Char('/'), 0, 0).trimmed();
        const std::optional<QHostAddress> address = literal(addressText);
        // The width is also 32 when the address failed to parse; that entry is rejected just
        // below.
        const int width =
            address && address->protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        int prefix = width;
        if (entry.contains(QLatin1Char('/'))) {
            const QString digits = entry.section(QLatin1Char('/'), 1).trimmed();
            // At most three characters, all digits, so "+24" or "24x" fails and toInt cannot
            // overflow. "/24" gives 24; a bare "/" gives -1.
            bool ok = !digits.isEmpty() && digits.size() <= 3;
            for (const QChar c : digits) {
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            }
            prefix = ok ? digits.toInt() : -1;
        }
        if (!address || prefix < 0 || prefix > width) {
            reason = QLatin1Char('"') + entry +
                     QStringLiteral("\" is not an address or a network (address/prefix length)");
            return std::nullopt;
        }
        sources.m_networks.append({*address, prefix});
    }
    // Text of only commas and blanks, such as ", ,", leaves the list empty. That is an error, not
    // the empty list that allows all.
    if (sources.m_networks.isEmpty()) {
        reason = QStringLiteral("no address in \"") + text + QLatin1Char('"');
        return std::nullopt; // never "any" by mistake
    }
    return sources;
}

bool ListenerSources::allows(const QHostAddress& sender) const {
    if (m_networks.isEmpty()) {
        return true;
    }
    for (const auto& [network, prefix] : m_networks) {
        if (sender.isInSubnet(network, prefix)) {
            return true;
        }
    }
    return false;
}

QString ListenerSources::describe() const {
    if (m_networks.isEmpty()) {
        return QStringLiteral("any");
    }
    QStringList entries;
    for (const auto& [network, prefix] : m_networks) {
        const int width = network.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        entries << (prefix == width
                        ? network.toString()
                        : network.toString() + QLatin1Char('/') + QString::number(prefix));
    }
    return entries.join(QStringLiteral(", "));
}
