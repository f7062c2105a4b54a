#pragma once

#include <QList>
#include <QString>

#include <optional>

class FrmSetup;
class IniSnapshot;

// Whether each value of the settings, as the program reads them, can be used, judged
// on its own: a unit's address, port, serial, user and password (no control
// character: the login line carries them), a ticked listener's address, port and
// senders, a ticked emitter's address and ports, the read-back period, the mail
// relay's port, security, sender, time-out and alert delays, and section
// [Supervision] (its token too: no control character, not blanks only). What
// depends on the machine (whether an address is this computer's, whether a port is
// free) is not judged here: only opening tells, which --check-config tries and a
// reload does. --check-config and the reload both ask this, so a value one calls
// unusable the other refuses.
class SettingValues {
public:
    enum class Place { Unit, StateOptions, Listener, Emitter, Mail, Supervision };

    struct Unusable {
        Place place;
        int index = 0; // the unit (0 to 3), the listener or emitter (0 to 9); 0 otherwise
        QString key;   // the setting's key ("Port_0", "IP", "Sources", "Smtp_Port", ...)
        QString message;

        // "Sound4 1" (units counted from 1), "Listener 0", "Emitter 0", "Sound4",
        // "Mail", "Supervision".
        QString where() const;
    };

    // read: the settings and peripherals as loaded; file: the settings file, for
    // the sections read at each use ([Email]) or at each reload ([Supervision]).
    // In the order --check-config tells them: units, state options, listeners,
    // emitters, mail, supervision.
    static QList<Unusable> judge(const FrmSetup& read, const IniSnapshot& file);

    // Why an address typed in a setting (not blank) can never be used, whatever the
    // machine: neither an IP address nor a host name, or digits and dots that are no
    // IPv4 address ("300.1.1.1"); with ipv4Only, an IPv6 address too. Empty when it
    // may be used: whether a name resolves, or an address is this computer's, only
    // trying tells.
    static QString addressProblem(const QString& text, bool ipv4Only);
    // A port typed in a setting: digits only (blanks around allowed), within
    // [min, 65535]; none otherwise.
    static std::optional<quint16> portNumber(const QString& text, int min);
    // A listener's port: blank or 0 is one of the system's choosing (0).
    static std::optional<quint16> listenerPort(const QString& text);
    // An emitter's second port: blank or 0 is none (0).
    static std::optional<quint16> secondPort(const QString& text);
};
