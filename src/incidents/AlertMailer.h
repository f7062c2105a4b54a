#pragma once

#include "incidents/AlertMail.h"
#include "incidents/MailMessage.h"
#include "platform/SmtpClient.h"

#include <functional>
#include <memory>

class AppVersion;
class Clock;
class DialogsHost;
class ErrorReporter;
class ErrorTrap;
class EventPump;
class FrmSetup;
class Frm_Main;
class IniAccess;
class SystemInfo;
class TraceSink;
class UptimeCounter;
struct ProgramState;

// The alert and test mails. Each mail describes the station and the machine, then
// carries the caller's message; it leaves through the SMTP relay of the settings
// file (section "Email", read at each mail). The SMTP session runs on a helper
// thread while this thread keeps handling its events. An alert asked for meanwhile
// (by one of those events) waits and leaves right after, in order; at most
// MaxWaitingMails wait, the oldest kept: a later one is dropped, and one incident
// line counts the alerts dropped once the queue is empty again. A test mail asked
// for meanwhile is turned away, silently.
//
// A mail never leaves without a sender: with neither a sender address nor an
// account that is an address, no connection is tried; a test mail says why in
// its failure box, an alert is not sent and the first one logs the reason as an
// incident (once, until a mail has a sender again).
//
// Alerts for support go to the maker's two support mailboxes instead of the
// operator's addresses; test mails copy those mailboxes blindly, or the
// reseller's mailbox alone on a reseller's station, which also gets a blind copy
// of the other alerts. With no relay set, or nobody to send to, no connection is
// tried: a warning line, then the mail's failure report.
class AlertMailer final : public AlertMail {
public:
    using SmtpFactory = std::function<std::unique_ptr<SmtpClient>()>;

    struct Parts {
        ProgramState& state;
        const FrmSetup& setup;
        const Frm_Main& main;
        IniAccess& ini;
        std::function<QString()> settingsFile; // the settings file's Windows path
        SystemInfo& system;
        UptimeCounter& uptime;
        const AppVersion& version;
        DialogsHost& dialogs;
        TraceSink& trace;
        ErrorReporter& errors;
        EventPump& events;
        const Clock& clock;
        SmtpFactory makeSmtp; // one client per mail
    };

    // Keys of section "Email" of the settings file.
    struct Keys {
        static inline const QString SenderName = QStringLiteral("Expediteur_Nom");
        static inline const QString SenderAddress = QStringLiteral("Expediteur_Adresse");
        static inline const QString Support1Name = QStringLiteral("Support1_Nom");
        static inline const QString Support1Address = QStringLiteral("Support1_Adresse");
        static inline const QString Support2Name = QStringLiteral("Support2_Nom");
        static inline const QString Support2Address = QStringLiteral("Support2_Adresse");
        static inline const QString ResellerName = QStringLiteral("Revendeur_Nom");
        static inline const QString ResellerAddress = QStringLiteral("Revendeur_Adresse");
        static inline const QString Host = QStringLiteral("Smtp_Serveur");
        static inline const QString Port = QStringLiteral("Smtp_Port");
        static inline const QString Security = QStringLiteral("Smtp_Securite");
        static inline const QString Account = QStringLiteral("Smtp_Compte");
        static inline const QString Password = QStringLiteral("Smtp_MotDePasse");
        static inline const QString Timeout = QStringLiteral("Smtp_Delai");
    };
    static inline const QString DefaultSenderName = QStringLiteral("Ondelia Assistance");
    static constexpr qint32 DefaultTimeoutSeconds = 30;
    static constexpr qint32 MaxTimeoutSeconds = 600;

    static constexpr int MaxWaitingMails = 8;

    static constexpr qint32 KindTest = -1;
    static constexpr qint32 KindAlert = 0;

    explicit AlertMailer(Parts parts);

    // kind -1 a test mail (reported in a message box), 0 an alert (reported in the
    // trace log when it fails). "|" in the message starts a new line; an empty
    // subject is the main window's caption without "Ondelia: ".
    bool EnvoiMail(qint32 kind, const QString& recipients, const QString& message,
                   const QString& subject, bool support) override;

    // The settings window's "Tester" button: a test mail to the addresses typed,
    // or a message box asking for one. Returns whether the relay took the mail.
    bool CommandEmailTest_Click();

    // Whether this station (PbINoRadio) belongs to a reseller's customer.
    bool EstCeUneRadioRevendeur() const;
    static bool isResellerStation(qint32 stationNumber);

    // A duration as "[d J h H |h H ]m Min s Sec", from seconds rounded half to even;
    // a negative or unreadable duration counts as none.
    static QString LibDuree(double seconds);

    bool busy() const { return m_busy; }
    int waiting() const { return int(m_waiting.size()); }

    // The mail's sender: the configured address when it is one, else the relay's
    // account when it is an address, else none ("").
    static QString senderAddress(const QString& configured, const QString& account);
    // "local@domain", without blanks: something a relay can take as a sender.
    static bool isAddress(const QString& text);
    // Why a mail without a sender is not sent, for the log and for the operator.
    static inline const QString NoSenderReason =
        QStringLiteral("No sender address (Email, Expediteur_Adresse, or an account "
                       "Smtp_Compte that is an address): the mail is not sent");
    static inline const QString NoSenderText =
        QStringLiteral("Aucune adresse d'exp\u00e9diteur n'est param\u00e9tr\u00e9e : "
                       "renseignez Expediteur_Adresse (section Email des options), ou un compte "
                       "SMTP (Smtp_Compte) qui est une adresse.");

private:
    struct Setup {
        MailAddress sender;
        MailAddress support[2];
        MailAddress reseller;
        SmtpClient::Relay relay;
        QString problem; // why no session can be tried, empty when one can
    };
    struct Request {
        qint32 kind;
        QString recipients;
        QString message;
        QString subject;
        bool support;
    };

    bool send(const Request& request);
    // The alerts that waited for the mail before them, in order.
    void sendWaiting();
    Setup readSetup(const QString& settingsFile);
    QString body(const QString& message, const QDateTime& now);
    // One step of the session off this thread; a failure closes the session and is
    // reported (an incident), or only logged when "report" is false. Returns whether
    // the step completed.
    bool sessionStep(ErrorTrap& trap, qint32 step, SmtpClient& smtp, bool report,
                     const std::function<AppError()>& call);

    Parts m_parts;
    bool m_busy = false;
    QList<Request> m_waiting;
    int m_dropped = 0;             // alerts dropped while the queue was full
    bool m_noSenderLogged = false; // the missing sender was logged as an incident
    // An alert mail failed at the relay and no mail has left since: the outage of the
    // alert path was told once, as an incident; its next failures are plain lines.
    bool m_relayFailing = false;
};
