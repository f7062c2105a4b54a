#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The senders a player listener takes datagrams from: the key "Sources" of its
// section in the peripherals file, addresses and networks (IPv4 and IPv6, a network
// written address/prefix-length) separated by commas, for example
// "192.168.10.20, 192.168.10.0/24". A blank value takes any sender.
class ListenerSources {
public:
    // The longest value the profile reader returns whole: a longer one comes back
    // cut, which could name another address than the one written.
    static constexpr int MaxLength = 253;

    // Any sender.
    ListenerSources() = default;

    // The sources of a value, or none with the reason when one entry is not an
    // address or a network, or the value may have been cut.
    static std::optional<ListenerSources> parse(const QString& text, QString& reason);

    bool any() const { return m_networks.isEmpty(); }
    bool allows(const QHostAddress& sender) const;
    // "any", or the entries as read, each in its canonical form.
    QString describe() const;

private:
    QList<QPair<QHostAddress, int>> m_networks;
};
