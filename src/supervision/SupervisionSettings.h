#pragma once

#include <QString>
#include <QtGlobal>

class IniSnapshot;

// Section "Supervision" of the settings file: where the monitoring systems may ask
// the relay how it is. Off unless a port is set.
struct SupervisionSettings {
    static inline const QString Section = QStringLiteral("Supervision");
    static inline const QString PortKey = QStringLiteral("Port");
    static inline const QString AddressKey = QStringLiteral("Adresse");
    static inline const QString TokenKey = QStringLiteral("Jeton");
    static inline const QString DefaultAddress = QStringLiteral("127.0.0.1");

    quint16 port = 0; // 0: off
    QString address = DefaultAddress;
    QString token;   // empty: no token asked for
    QString problem; // why the values cannot be used; empty when they can

    bool enabled() const { return port != 0 && problem.isEmpty(); }
    // The base of the endpoint's addresses as this computer asks it,
    // "http://127.0.0.1:9100" (the loopback for a server bound to every address).
    QString url() const;
    // Where the endpoint listens, for the operator: the url, or, bound to every
    // address, "every address, port 9100 (http://127.0.0.1:9100 here)".
    QString listening() const;

    static SupervisionSettings read(const IniSnapshot& file);
    // From the values as the file gives them (null: the key is missing).
    static SupervisionSettings from(const QString& port, const QString& address,
                                    const QString& token);
};
