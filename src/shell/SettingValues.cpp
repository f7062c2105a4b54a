/*
 * Judges each setting value on its own and gathers every unusable one as an Unusable record.
 * judge() runs a Judgement first over the loaded FrmSetup (units, read-back period, ticked
 * listeners, ticked emitters), then over the file snapshot ([Email], [Supervision]). Each check
 * appends into the caller's list through add(), in that order. addressProblem(), portNumber(),
 * listenerPort() and secondPort() are the value rules the checks rest on, and they are public so
 * callers can apply the same rules.
 */
#include "shell/SettingValues.h"

#include "base/Blanks.h"
#include "base/VisibleText.h"
#include "config/IniAccess.h"
#include "incidents/AlertMailer.h"
#include "incidents/Sound4OutageAlert.h"
#include "model/FrmSetup.h"
#include "platform/SmtpClient.h"
#include "relay/ListenerSources.h"
#include "relay/OnAirCheck.h"
#include "supervision/SupervisionSettings.h"

#include <QHostAddress>

namespace {

const QString EmailSection = QStringLiteral("Email");

// Wraps the value in double quotes so that a blank or spaced value shows its edges in the message.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Section name as the messages show it, e.g. i = 3 gives "[Peripheriques_Reseau_Reception_UDP_3]".
QString listenerSection(int i) {
    return QStringLiteral("[Peripheriques_Reseau_Reception_UDP_") + QString::number(i) +
           QLatin1Char(']');
}

QString emitterSection(int i) {
    return QStringLiteral("[Peripheriques_Reseau_Emission_UDP_") + QString::number(i) +
           QLatin1Char(']');
}

// For text "80a" and key "Port_1" this gives: port "80a" (Port_1) is not a port number.
QString notAPort(const QString& text, const QString& key) {
    return QStringLiteral("port ") + quoted(text) + QStringLiteral(" (") + key +
           QStringLiteral(") is not a port number");
}

// A whole number of seconds within [min, max], blanks around allowed.
bool seconds(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    // toLongLong takes the trimmed text whole, so " 30 " passes while "30s" or "1.5" leave ok
    // false. The range check then refuses e.g. "0" when min is 1.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= min && n <= max;
}

// Holds the caller's list by reference, so the list must outlive it. Each public method judges one
// area and appends zero or more records through add().
class Judgement {
public:
    explicit Judgement(QList<SettingValues::Unusable>& out) : m_out(out) {}

    // Each unit with an address can give up to five records: address, port, serial, user and
    // password.
    void units(const FrmSetup& read) {
        for (int i = 0; i < FrmSetup::NbSound4; ++i) {
            // A unit without an address is off: its port is never used.
            if (isBlank(read.TexteSound4IP[i].text())) {
                continue;
            }
            const auto place = SettingValues::Place::Unit;
            const QString n = QString::number(i);
            const QString host = read.TexteSound4IP[i].text();
            // ipv4Only is false here: a unit may be named by a host name or an IPv6 address,
            // unlike listeners and emitters.
            if (const QString why = SettingValues::addressProblem(host, false); !why.isEmpty()) {
                add(place, i, QStringLiteral("IP_") + n,
                    QStringLiteral("address ") + quoted(host) + QStringLiteral(" (IP_") + n +
                        QStringLiteral(") ") + why);
            }
            const QString key = QStringLiteral("Port_") + n;
            const QString port = read.TexteSound4Port[i].text();
            // min 1: a unit's port may not be 0 or blank, unlike a listener's or a second emitter
            // port.
            if (!SettingValues::portNumber(port, 1)) {
                add(place, i, key, notAPort(port, key));
            }
            // The login line carries them to the unit, where a control character
            // would end the line early or act on the session.
            const auto login = [&](const TextField& field, const char* what, const char* name,
                                   bool shown) {
                // With shown false the text stays out of the message and only the key is named,
                // e.g. password (PW_2) holds a control character...
                const QString text = field.text();
                if (hasControlCharacter(text)) {
                    const QString k = QLatin1String(name) + n;
                    add(place, i, k,
                        QLatin1String(what) +
                            (shown ? QLatin1Char(' ') + quoted(text) : QString()) +
                            QStringLiteral(" (") + k +
                            QStringLiteral(") holds a control character, which the login line "
                                           "would carry to the unit"));
                }
            };
            login(read.TexteSound4NoSerie[i], "serial", "NoSerie_", true);
            login(read.TexteSound4User[i], "user", "User_", true);
            login(read.TexteSound4PW[i], "password", "PW_", false); // never shown
        }
    }

    void stateOptions(const FrmSetup& read) {
        const QString period = read.TexteSound4VerifierEtat.text();
        bool valid = true;
        // Only the validity flag matters here; the period it returns is discarded.
        OnAirCheck::periodOf(period, &valid);
        if (!valid) {
            add(SettingValues::Place::StateOptions, 0, QStringLiteral("Verifier_Etat"),
                quoted(period) +
                    QStringLiteral(" (Verifier_Etat of [Sound4]) is not a number of seconds "
                                   "(0: off)"));
        }
    }

    void listeners(const FrmSetup& read) {
        for (int i = 0; i < FrmSetup::NbUdp; ++i) {
            // Only a box ticked to exactly 1 is judged; an unticked listener's values are not
            // checked at all.
            if (read.CheckUDPInActif[i].value() != 1) {
                continue;
            }
            const QString section = listenerSection(i);
            const auto place = SettingValues::Place::Listener;
            const QString address = read.TexteUDPIPSource[i].text();
            // A blank listening address is refused here, whereas a unit with a blank address is
            // simply skipped as off.
            if (isBlank(address)) {
                add(place, i, QStringLiteral("IP"),
                    QStringLiteral("no listening address (IP of ") + section + QLatin1Char(')'));
            } else if (const QString why = SettingValues::addressProblem(address, true);
                       !why.isEmpty()) {
                add(place, i, QStringLiteral("IP"),
                    QStringLiteral("address ") + quoted(address) + QStringLiteral(" (IP of ") +
                        section + QStringLiteral(") ") + why);
            }
            const QString port = read.TexteUDPPortSource[i].text();
            // listenerPort accepts blank or 0 as a port of the system's choosing, so only junk or
            // values over 65535 are reported.
            if (!SettingValues::listenerPort(port)) {
                add(place, i, QStringLiteral("Port"),
                    notAPort(port, QStringLiteral("Port of ") + section));
            }
            const QString sources = read.UdpInSources[i];
            QString reason;
            // parse fills reason when it fails, and the message carries that reason on.
            if (!ListenerSources::parse(sources, reason)) {
                add(place, i, QStringLiteral("Sources"),
                    QStringLiteral("sources ") + quoted(sources) + QStringLiteral(" (Sources of ") +
                        section + QStringLiteral(") cannot be read, ") + reason);
            }
        }
    }

    void emitters(const FrmSetup& read) {
        for (int i = 0; i < FrmSetup::NbUdp; ++i) {
            if (read.CheckUDPOutActif[i].value() != 1) {
                continue;
            }
            const QString section = emitterSection(i);
            const auto place = SettingValues::Place::Emitter;
            const QString address = read.TexteUDPIPCible[i].text();
            if (isBlank(address)) {
                add(place, i, QStringLiteral("IP"),
                    QStringLiteral("no target address (IP of ") + section + QLatin1Char(')'));
            } else if (const QString why = SettingValues::addressProblem(address, true);
                       !why.isEmpty()) {
                add(place, i, QStringLiteral("IP"),
                    QStringLiteral("address ") + quoted(address) + QStringLiteral(" (IP of ") +
                        section + QStringLiteral(") ") + why);
            }
            const QString port1 = read.TexteUDPPortCible[i].text();
            // The first target port needs 1 to 65535, while the second may be blank or 0 through
            // secondPort.
            if (!SettingValues::portNumber(port1, 1)) {
                add(place, i, QStringLiteral("Port1"),
                    notAPort(port1, QStringLiteral("Port1 of ") + section));
            }
            const QString port2 = read.TexteUDPPortBCible[i].text();
            if (!SettingValues::secondPort(port2)) {
                add(place, i, QStringLiteral("Port2"),
                    notAPort(port2, QStringLiteral("Port2 of ") + section));
            }
        }
    }

    // The keys the mail and the outage alert read from the file at each use.
    void mail(const IniSnapshot& file) {
        const auto email = [&file](const QString& key) {
            // An absent key reads as an empty string, so a missing key and a blank one are judged
            // alike.
            return file.LectureIni(EmailSection, key, QString());
        };
        const auto place = SettingValues::Place::Mail;
        const QString port = email(AlertMailer::Keys::Port);
        // A blank port is not reported; only a typed value that is no port number is.
        if (!isBlank(port) && !SettingValues::portNumber(port, 1)) {
            add(place, 0, AlertMailer::Keys::Port,
                notAPort(port, AlertMailer::Keys::Port + QStringLiteral(" of [Email]")));
        }
        // A missing sender is only reported when the host key is not blank. senderAddress gets
        // both the sender key and the account, and an empty result means neither gave an address.
        if (!email(AlertMailer::Keys::Host).trimmed().isEmpty() &&
            AlertMailer::senderAddress(email(AlertMailer::Keys::SenderAddress),
                                       email(AlertMailer::Keys::Account))
                .isEmpty()) {
            add(place, 0, AlertMailer::Keys::SenderAddress,
                QStringLiteral("no sender address (Expediteur_Adresse of [Email], or an account "
                               "Smtp_Compte that is an address): no mail is sent"));
        }
        const QString security = email(AlertMailer::Keys::Security);
        // Unlike the port and time-out, the security value is judged even when blank, so
        // securityFrom alone decides whether blank is accepted.
        if (!SmtpClient::securityFrom(security)) {
            add(place, 0, AlertMailer::Keys::Security,
                QStringLiteral("security ") + quoted(security) +
                    QStringLiteral(" (Smtp_Securite of [Email]) is not none, starttls or tls"));
        }
        const QString timeout = email(AlertMailer::Keys::Timeout);
        if (!isBlank(timeout) && !seconds(timeout, 1, AlertMailer::MaxTimeoutSeconds)) {
            add(place, 0, AlertMailer::Keys::Timeout,
                quoted(timeout) +
                    QStringLiteral(" (Smtp_Delai of [Email]) is not a number of "
                                   "seconds from 1 to ") +
                    QString::number(AlertMailer::MaxTimeoutSeconds));
        }
        // Both delay keys share one rule: blank allowed, otherwise whole seconds from 0 to
        // MaxDelaySeconds.
        for (const QString& key :
             {Sound4OutageAlert::AlertDelayKey, Sound4OutageAlert::BackDelayKey}) {
            const QString value = email(key);
            if (!isBlank(value) && !seconds(value, 0, Sound4OutageAlert::MaxDelaySeconds)) {
                add(place, 0, key,
                    quoted(value) + QStringLiteral(" (") + key +
                        QStringLiteral(" of [Email]) is not a number of seconds"));
            }
        }
    }

    void supervision(const IniSnapshot& file) {
        const SupervisionSettings settings = SupervisionSettings::read(file);
        if (!settings.problem.isEmpty()) {
            // The problem belongs to the section rather than one key, so the key is left empty.
            add(SettingValues::Place::Supervision, 0, QString(),
                settings.problem + QStringLiteral(" (section [Supervision])"));
        }
        // The token as written (the settings keep it trimmed): never shown.
        const QString token =
            file.LectureIni(SupervisionSettings::Section, SupervisionSettings::TokenKey, QString());
        const auto place = SettingValues::Place::Supervision;
        const QString key = SupervisionSettings::TokenKey;
        // The control-character test comes first, so a token that is blanks plus a control
        // character gets only this message.
        if (hasControlCharacter(token)) {
            add(place, 0, key,
                QStringLiteral("Jeton (of [Supervision]) holds a control character, which no "
                               "client can send: every request would be refused (401)"));
        } else if (!token.isEmpty() && token.trimmed().isEmpty()) {
            add(place, 0, key,
                QStringLiteral("Jeton (of [Supervision]) is only blanks: it would be taken as no "
                               "token, the endpoint open to anyone"));
        }
    }

private:
    void add(SettingValues::Place place, int index, const QString& key, const QString& message) {
        m_out << SettingValues::Unusable{place, index, key, message};
    }

    QList<SettingValues::Unusable>& m_out;
};

} // namespace

// Units are numbered from 1 in this text, listeners and emitters keep their index, e.g. Unit index
// 0 gives "Sound4 1", Listener index 0 gives "Listener 0".
QString SettingValues::Unusable::where() const {
    switch (place) {
    case Place::Unit:
        return QStringLiteral("Sound4 ") + QString::number(index + 1);
    case Place::StateOptions:
        return QStringLiteral("Sound4");
    case Place::Listener:
        return QStringLiteral("Listener ") + QString::number(index);
    case Place::Emitter:
        return QStringLiteral("Emitter ") + QString::number(index);
    case Place::Mail:
        return QStringLiteral("Mail");
    case Place::Supervision:
        return QStringLiteral("Supervision");
    }
    // Reached only for a value outside the enum.
    return QString();
}

// The records come out in call order, which is the order callers list them in.
QList<SettingValues::Unusable> SettingValues::judge(const FrmSetup& read, const IniSnapshot& file) {
    QList<Unusable> unusable;
    Judgement judgement(unusable);
    judgement.units(read);
    judgement.stateOptions(read);
    judgement.listeners(read);
    judgement.emitters(read);
    judgement.mail(file);
    judgement.supervision(file);
    return unusable;
}

QString SettingValues::addressProblem(const QString& text, bool ipv4Only) {
    const QString address = text.trimmed();
    QHostAddress parsed;
    if (parsed.setAddress(address)) {
        if (ipv4Only && parsed.protocol() != QAbstractSocket::IPv4Protocol) {
            return QStringLiteral("is not an IPv4 address (listeners and emitters take IPv4 "
                                  "only)");
        }
        return QString();
    }
    bool numeric = true; // digits and dots only: meant as an address, not a name
    for (const QChar c : address) {
        // Reached only after parsing failed, so a valid IPv6 address has already returned before
        // any colon is seen.
        if (c == QLatin1Char(':')) {
            return QStringLiteral("is not an IP address nor a host name (a port is a key of "
                                  "its own)");
        }
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('_')) {
            return QStringLiteral("is not an IP address nor a host name");
        }
        // Stays true only while every character is a digit or a dot, e.g. "1.2.3" stays numeric
        // while "1.2.a" does not.
        numeric = numeric && (c == QLatin1Char('.') || (c >= u'0' && c <= u'9'));
    }
    if (numeric) {
        return QStringLiteral("is not an IPv4 address (four numbers from 0 to 255)");
    }
    // Letters, digits, dots, dashes and underscores form a possible host name; whether it resolves
    // is not judged here.
    return QString();
}

std::optional<quint16> SettingValues::portNumber(const QString& text, int min) {
    const QString digits = text.trimmed();
    // More than five characters can never be a port, e.g. "065535" is refused here even though its
    // value fits.
    if (digits.isEmpty() || digits.size() > 5) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        // Only ASCII digits pass, so a sign, an inner blank ("8 0") or a non-ASCII digit is
        // refused before toInt.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // At most five digits, so n is at most 99999 and fits an int. Leading zeros read as expected,
    // "080" gives 80.
    const int n = digits.toInt();
    if (n < min || n > 65535) {
        return std::nullopt;
    }
    return quint16(n);
}

std::optional<quint16> SettingValues::listenerPort(const QString& text) {
    // Blank gives 0 directly; "0" also gives 0 through portNumber with min 0.
    return text.trimmed().isEmpty() ? std::optional<quint16>(0) : portNumber(text, 0);
}

std::optional<quint16> SettingValues::secondPort(const QString& text) {
    // Same rule as listenerPort: blank and "0" both give 0, here meaning no second port.
    return text.trimmed().isEmpty() ? std::optional<quint16>(0) : portNumber(text, 0);
}
