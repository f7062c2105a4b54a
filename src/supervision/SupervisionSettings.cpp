/*
 * Reads the supervision section's three values into settings and renders where the endpoint
 * listens. from() checks the port first and returns at once when it is not a number from 0 to
 * 65535, so the address and token keep their defaults. An address that is not an IP address is
 * recorded as a problem, but the token is still read.
 */
#include "supervision/SupervisionSettings.h"

#include "config/IniAccess.h"

#include <QHostAddress>

QString SupervisionSettings::url() const {
    QHostAddress host(address);
    // A server bound to every address is asked on the loopback.
    if (host == QHostAddress::AnyIPv4) {
        host = QHostAddress::LocalHost;
    } else if (host == QHostAddress::AnyIPv6) {
        host = QHostAddress::LocalHostIPv6;
    }
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                             : host.toString();
    return QStringLiteral("http://") + name + QLatin1Char(':') + QString::number(port);
}

QString SupervisionSettings::listening() const {
    const QHostAddress host(address);
    if (host != QHostAddress::AnyIPv4 && host != QHostAddress::AnyIPv6) {
        return url();
    }
    return (host == QHostAddress::AnyIPv4 ? QStringLiteral("every IPv4 address")
                                          : QStringLiteral("every address")) +
           QStringLiteral(", port ") + QString::number(port) + QStringLiteral(" (") + url() +
           QStringLiteral(" here)");
}

SupervisionSettings SupervisionSettings::read(const IniSnapshot& file) {
    return from(file.LectureIni(Section, PortKey, QString()),
                file.LectureIni(Section, AddressKey, QString()),
                file.LectureIni(Section, TokenKey, QString()));
}

SupervisionSettings SupervisionSettings::from(const QString& port, const QString& address,
                                              const QString& token) {
    SupervisionSettings settings;
    const QString portText = port.trimmed();
    bool ok = true;
    // A missing or blank port reads as 0, which turns the endpoint off without a problem. "70000"
    // parses but is refused; "-1" does not parse.
    const uint number = portText.isEmpty() ? 0 : portText.toUInt(&ok);
    if (!ok || number > 65535) {
        settings.problem = QStringLiteral("Port \"") + portText +
                           QStringLiteral("\" is not a port number (0 to 65535)");
        return settings;
    }
    settings.port = quint16(number);
    // A blank address keeps the default loopback address.
    if (!address.trimmed().isEmpty()) {
        settings.address = address.trimmed();
    }
    if (QHostAddress(settings.address).isNull()) {
        settings.problem = QStringLiteral("Adresse \"") + settings.address +
                           QStringLiteral("\" is not an IP address");
    }
    settings.token = token.trimmed();
    return settings;
}
