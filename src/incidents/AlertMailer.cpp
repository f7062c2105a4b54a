/*
 * Builds the station's alert and test mails and sends them through an SMTP relay whose settings
 * are read from the settings file for each mail. EnvoiMail is the entry point. When no mail is on
 * its way, it runs send, which reads the setup, chooses To and Bcc, builds the body and runs the
 * open, send and close steps through sessionStep; sendWaiting then sends the alerts queued in the
 * meantime. m_busy, held for the whole of send by BusyFlag, is what detects a re-entrant call made
 * by an event handled while a session step runs off this thread. Results go to the relay counters
 * in ProgramState and to the trace sink; m_noSenderLogged and m_relayFailing keep repeated
 * failures from each becoming an incident.
 */
#include "incidents/AlertMailer.h"

#include "base/AppVersion.h"
#include "base/Clock.h"
#include "base/ErrorTrap.h"
#include "base/NumberReading.h"
#include "base/TraceSink.h"
#include "base/UptimeCounter.h"
#include "config/IniAccess.h"
#include "log/ErrorReport.h"
#include "model/FrmSetup.h"
#include "model/Frm_Main.h"
#include "model/ProgramState.h"
#include "platform/DialogsHost.h"
#include "system/OffThread.h"
#include "system/SystemInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Procedure name given to the error traps, and appended after "Sub:" in the trace lines.
const QString Caller = QStringLiteral("Lib_Sound4:EnvoiMail");
const QString EmailSection = QStringLiteral("Email");
const QString Crlf = QStringLiteral("\r\n");

// Station numbers that isResellerStation looks up with a linear search.
constexpr std::array<qint32, 17> ResellerStations{39,  57,  76,  79,  80,  93,  99,  118, 122,
                                                  139, 158, 168, 171, 174, 184, 192, 195};

// The session's steps, as the trace lines and the error report name them.
constexpr qint32 StepOpen = 100;
constexpr qint32 StepSend = 110;
constexpr qint32 StepClose = 120;

// Clears the busy flag however the call ends.
struct BusyFlag {
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    // As a local object, it clears the flag on every way out of send, early returns included;
    // copying is deleted so only one object resets a given flag.
    ~BusyFlag() { m_flag = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& m_flag;
};

// A whole number within [0, max] from the leading number of a setting, or none.
std::optional<qint64> settingNumber(const QString& text, qint64 max) {
    const std::optional<double> v = Val(text);
    // Unreadable, infinite, below-1 or above-max text gives none. For example, a timeout of "0.4"
    // or "700" both fall back to the caller's default.
    if (!v || !std::isfinite(*v) || *v < 1 || *v > double(max)) {
        return std::nullopt;
    }
    // Rounded half to even, so "24.5" gives 24 and "25.5" gives 26.
    return qint64(RoundHalfEven(*v));
}

} // namespace

AlertMailer::AlertMailer(Parts parts) : m_parts(std::move(parts)) {}

bool AlertMailer::isResellerStation(qint32 stationNumber) {
    return std::find(ResellerStations.begin(), ResellerStations.end(), stationNumber) !=
           ResellerStations.end();
}

bool AlertMailer::EstCeUneRadioRevendeur() const {
    return isResellerStation(m_parts.state.PbINoRadio);
}

// Worked case: 90061 s gives 1501 min and 1 s, then 25 h and 1 min, then 1 day and 1 h, so the
// text is "1 J 1 H 1 Min 1 Sec".
QString AlertMailer::LibDuree(double seconds) {
    qint64 s = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // The clamp keeps the rounded value inside the qint64 range; NaN and values of zero or
        // less stay 0, giving "0 Min 0 Sec".
        s = qint64(RoundHalfEven(std::min(seconds, 9.0e15)));
    }
    qint64 minutes = s / 60;
    const qint64 secs = s % 60;
    qint64 hours = 0;
    qint64 days = 0;
    if (minutes >= 60) {
        hours = minutes / 60;
        minutes %= 60;
        if (hours >= 24) {
            days = hours / 24;
            hours %= 24;
        }
    }
    QString text;
    if (days >= 1) {
        text = QString::number(days) + QStringLiteral(" J ") + QString::number(hours) +
               QStringLiteral(" H ");
    } else if (hours >= 1) {
        text = QString::number(hours) + QStringLiteral(" H ");
    }
    return text + QString::number(minutes) + QStringLiteral(" Min ") + QString::number(secs) +
           QStringLiteral(" Sec");
}

AlertMailer::Setup AlertMailer::readSetup(const QString& file) {
    // Every key comes from section "Email" of the given file, read afresh at each call, so edits
    // to the file apply to the next mail.
    const auto read = [this, &file](const QString& key, const QString& defaultValue = QString()) {
        return m_parts.ini.LectureIni(file, EmailSection, key, defaultValue);
    };
    Setup s;
    s.sender = {QString(), read(Keys::SenderName, DefaultSenderName)};
    s.support[0] = {read(Keys::Support1Address), read(Keys::Support1Name)};
    s.support[1] = {read(Keys::Support2Address), read(Keys::Support2Name)};
    s.reseller = {read(Keys::ResellerAddress), read(Keys::ResellerName)};
    SmtpClient::Relay& r = s.relay;
    r.host = read(Keys::Host).trimmed();
    // A missing or out-of-range port becomes 0.
    r.port = quint16(settingNumber(read(Keys::Port), 65535).value_or(0));
    r.account = read(Keys::Account);
    r.password = read(Keys::Password);
    // Seconds in 1..600, else 30, converted to milliseconds; at most 600000, so it fits in qint32.
    r.timeoutMs =
        qint32(
            settingNumber(read(Keys::Timeout), MaxTimeoutSeconds).value_or(DefaultTimeoutSeconds)) *
        1000;
    // Needs the account already read, because the account is the fallback sender.
    s.sender.address = senderAddress(read(Keys::SenderAddress), r.account);
    const QString security = read(Keys::Security);
    if (const std::optional<SmtpClient::Security> known = SmtpClient::securityFrom(security)) {
        r.security = *known;
    } else {
        s.problem = QStringLiteral("Unknown SMTP security '") + security +
                    QStringLiteral("' (Email, ") + Keys::Security +
                    QStringLiteral(": none, starttls or tls)");
    }
    // Checked after the security setting, so a missing host replaces any security message as the
    // one problem reported.
    if (r.host.isEmpty()) {
        s.problem = QStringLiteral("No SMTP relay set (Email, ") + Keys::Host + QLatin1Char(')');
    }
    return s;
}

bool AlertMailer::isAddress(const QString& text) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    // There must be at least one character on each side of the last '@': "a@b" passes, while "@b"
    // and "a@" fail.
    if (at <= 0 || at >= text.size() - 1) {
        return false;
    }
    // Spaces, control characters, DEL and angle brackets reject the text, since the address is put
    // inside the brackets of an SMTP envelope. Non-ASCII characters are accepted.
    for (const QChar c : text) {
        if (c.unicode() <= 32 || c.unicode() == 127 || c == QLatin1Char('<') ||
            c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
}

QString AlertMailer::senderAddress(const QString& configured, const QString& account) {
    // A relay that takes the account as sender needs no sender address of its own.
    for (const QString& candidate : {configured.trimmed(), account.trimmed()}) {
        if (isAddress(candidate)) {
            return candidate;
        }
    }
    return QString();
}

QString AlertMailer::body(const QString& message, const QDateTime& now) {
    ProgramState& state = m_parts.state;
    // The machine's uptime comes from a millisecond tick count; the application's running time is
    // counted in seconds from the program's start date to the mail's date.
    const double uptime = double(m_parts.uptime.TickCountMilliSec()) / 1000.0;
    const double running = double(state.PbDDateDemarrage.secsTo(now));
    QString text = message;
    // '|' becomes CRLF, as described in the header.
    text.replace(QLatin1Char('|'), Crlf);
    const QStringList lines{
        QStringLiteral("Radio: ") + state.PbSIdRadio,
        QStringLiteral("Ordinateur: ") + m_parts.system.ComputerName(),
        QStringLiteral("OS: ") + m_parts.system.GetOSDisplayString(),
        QStringLiteral("Mémoire: ") + QString::number(m_parts.system.GetMemoryUsage()) +
            QStringLiteral(" Mo"),
        QString(),
        QStringLiteral("Date du poste: ") + now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
        QStringLiteral("Poste démarré depuis: ") + LibDuree(uptime),
        QStringLiteral("Application démarrée depuis: ") + LibDuree(running),
        QString(),
        QStringLiteral("Application: ") + state.PbSDossierApplication +
            QStringLiteral("KZ3_Trelvo.exe"),
        QStringLiteral("Version: ") + m_parts.version.VersionApplication(),
        QString(),
        QStringLiteral("Message: ") + text,
    };
    // The empty entries give blank lines between the groups, and the final CRLF ends the last
    // line.
    return lines.join(Crlf) + Crlf;
}

bool AlertMailer::sessionStep(ErrorTrap& trap, qint32 step, SmtpClient& smtp, bool report,
                              const std::function<AppError()>& call) {
    // Records the step number, so a reported failure names the step where the session stopped.
    trap.at(step);
    AppError error;
    // The call runs off this thread while events keep being handled here, which is why EnvoiMail
    // can be re-entered during it.
    runOffThread(m_parts.events, [&error, &call] { error = call(); });
    if (!error) {
        return true;
    }
    // Any failed step closes the session, so a half-open connection is not left behind.
    runOffThread(m_parts.events, [&smtp] { smtp.close(); });
    // A session that was not connected gets one fixed trace line rather than an error report.
    if (error.number == SmtpClient::NotConnectedError) {
        m_parts.trace.line(
            QStringLiteral("Err: -2147418113: Connection to the server not active |Sub: ") +
            Caller + QLatin1Char(':') + QString::number(step));
    } else if (report) {
        trap.fail(error);
    } else {
        // The same words as the report, without making it an incident again.
        m_parts.trace.line(
            ErrorReport::message(error.number, error.description, error.source, Caller, step));
    }
    return false;
}

bool AlertMailer::EnvoiMail(qint32 kind, const QString& recipients, const QString& message,
                            const QString& subject, bool support) {
    // Not busy: send this mail, then the alerts that queued while it was on its way.
    if (!m_busy) {
        const bool sent = send({kind, recipients, message, subject, support});
        sendWaiting();
        return sent;
    }
    // Busy: any kind other than an alert is refused without being queued or counted.
    if (kind != KindAlert) {
        return false; // a test mail asked for while a mail is on its way
    }
    if (m_waiting.size() < MaxWaitingMails) {
        m_waiting.push_back({kind, recipients, message, subject, support});
    } else {
        // A full queue drops the newer alert. It counts as failed now, and sendWaiting reports it
        // later.
        ++m_dropped;
        ++m_parts.state.relayCounters.mailsFailed;
    }
    return false;
}

void AlertMailer::sendWaiting() {
    // Each send may queue more alerts from events handled during its session; the loop picks them
    // up in order until the queue is empty.
    while (!m_waiting.isEmpty() && !m_busy) {
        if (m_parts.state.PbBFermetureApplication) {
            // The program ends: no more sessions, which could hold its stop.
            m_parts.trace.line(
                QStringLiteral("Err: Mail: ") + QString::number(m_waiting.size()) +
                    QStringLiteral(" alert mails not sent: the program ends |Sub: ") + Caller,
                true);
            // All alerts still waiting count as failed and are discarded, with one line for them.
            m_parts.state.relayCounters.mailsFailed += quint64(m_waiting.size());
            m_waiting.clear();
            break;
        }
        send(m_waiting.takeFirst());
    }
    // The drop report waits until nothing is busy, so it covers every alert dropped during the
    // burst; the count is then reset.
    if (m_dropped > 0 && !m_busy) {
        m_parts.trace.line(QStringLiteral("Err: Mail: ") + QString::number(m_dropped) +
                               QStringLiteral(" alert mails not sent: ") +
                               QString::number(MaxWaitingMails) +
                               QStringLiteral(" were already waiting for the mail on its way "
                                              "|Sub: ") +
                               Caller,
                           true);
        m_dropped = 0;
    }
}

bool AlertMailer::send(const Request& request) {
    const qint32 kind = request.kind;
    const QString& recipients = request.recipients;
    const QString& message = request.message;
    const QString& subject = request.subject;
    const bool support = request.support;
    const BusyFlag busy(m_busy);
    // Only an alert to the support mailboxes may come without typed recipients. Otherwise a blank
    // list returns false before any counter or trap is touched.
    if (!support && recipients.trimmed().isEmpty()) {
        return false;
    }
    ErrorTrap trap(m_parts.errors, Caller);
    trap.at(30);
    const QDateTime now = m_parts.clock.localDateTime();
    const Setup setup = readSetup(m_parts.settingsFile());
    MailMessage mail;
    mail.date = now;
    mail.from = setup.sender;

    trap.at(40);
    const bool reseller = EstCeUneRadioRevendeur();
    // The test branch is checked first, so a test mail goes to the typed addresses even when
    // support is true.
    if (kind == KindTest) {
        mail.to = MailMessage::recipientsList(recipients);
        if (reseller) {
            mail.bcc = {setup.reseller};
        } else {
            mail.bcc = {setup.support[0], setup.support[1]};
        }
    } else if (support) {
        mail.to = {setup.support[0], setup.support[1]};
    } else {
        mail.to = MailMessage::recipientsList(recipients);
        if (reseller) {
            mail.bcc = {setup.reseller};
        }
    }

    trap.at(60);
    mail.body = body(message, now);
    trap.at(70);
    mail.subject = subject;
    // A blank subject takes the main window's caption, with the prefix removed regardless of case.
    if (subject.trimmed().isEmpty()) {
        mail.subject = m_parts.main.Caption.text();
        mail.subject.remove(QStringLiteral("Ondelia: "), Qt::CaseInsensitive);
    }

    trap.at(80);
    bool failed = false;
    bool relayFailed = false; // the session with the relay failed
    const QList<QByteArray> envelope = mail.envelopeRecipients();
    // A missing sender is only considered when the setup has no other problem, so a missing host
    // or an unknown security setting is reported first.
    const bool noSender = setup.problem.isEmpty() && setup.sender.address.isEmpty();
    // A setup problem takes precedence over an empty recipient list.
    const QString problem =
        !setup.problem.isEmpty()
            ? setup.problem
            : (envelope.isEmpty() ? QStringLiteral("No recipient for this mail") : QString());
    if (noSender) {
        // Many relays and mailboxes refuse or bin a mail without a sender: it is not
        // sent, and an alert says so once, as an incident, not at every mail.
        if (kind == KindTest) {
            m_parts.trace.line(QStringLiteral("Warning: Mail: ") + NoSenderReason +
                               QStringLiteral(" |Sub: ") + Caller);
        } else if (!std::exchange(m_noSenderLogged, true)) {
            m_parts.trace.line(QStringLiteral("Err: Mail: ") + NoSenderReason +
                                   QStringLiteral(" |Sub: ") + Caller,
                               true);
        }
        failed = true;
    } else if (!problem.isEmpty()) {
        m_parts.trace.line(QStringLiteral("Warning: Mail: ") + problem + QStringLiteral(" |Sub: ") +
                           Caller);
        failed = true;
    } else {
        m_noSenderLogged = false;
        const QString sender = setup.sender.address.trimmed();
        // The domain is the text after the sender's last '@'; without an '@', the computer name is
        // used.
        const QString domain = sender.contains(QLatin1Char('@'))
                                   ? sender.section(QLatin1Char('@'), -1)
                                   : m_parts.system.ComputerName();
        const QByteArray bytes = mail.toBytes(domain);
        const QByteArray from = mail.envelopeSender();
        const std::unique_ptr<SmtpClient> smtp = m_parts.makeSmtp();
        const SmtpClient::Relay& relay = setup.relay;
        SmtpClient& client = *smtp;
        // A test mail's failure is always reported: the operator asked for it.
        const bool report = kind == KindTest || !m_relayFailing;
        // The result of each step is OR-ed in, so a failure at any of the three steps marks the
        // relay as failed.
        relayFailed |= !sessionStep(trap, StepOpen, client, report,
                                    [&client, &relay] { return client.open(relay); });
        relayFailed |=
            !sessionStep(trap, StepSend, client, report, [&client, &from, &envelope, &bytes] {
                return client.send(from, envelope, bytes);
            });
        relayFailed |=
            !sessionStep(trap, StepClose, client, report, [&client] { return client.close(); });
        failed |= relayFailed;
    }

    trap.at(90);
    // Every mail that reaches this point adds one to either the sent count or the failed count.
    ++(failed ? m_parts.state.relayCounters.mailsFailed : m_parts.state.relayCounters.mailsSent);
    if (kind == KindTest) {
        QString text =
            failed ? QStringLiteral("Un problème est survenu lors de l'envoi du mail.\r\n\r\n"
                                    "Vérifiez votre paramétrage.")
                   : QStringLiteral("Vérifiez dans votre boite mail si vous recevez bien ce mail "
                                    "de test.\r\n\r\nPensez à vérifier dans vos spams.");
        // A test mail without a sender also tells the operator how to set one.
        if (noSender) {
            text += QStringLiteral("\r\n\r\n") + NoSenderText;
        }
        m_parts.dialogs.ask(m_parts.main.Caption.text(), text, DialogsHost::Buttons::Ok,
                            failed ? DialogsHost::Icon::Warning : DialogsHost::Icon::Information,
                            DialogsHost::Answer::Ok);
    } else if (failed) {
        // A relay that refuses the alerts leaves the station without them: the first
        // refused alert is an incident, the next ones are not, until a mail leaves.
        const bool outageStarts = relayFailed && !std::exchange(m_relayFailing, true);
        m_parts.trace.line(QStringLiteral("Err: Mail: Not sended"), outageStarts);
    }
    // Any mail that left, test mails included, ends the outage, so the next relay failure is an
    // incident again.
    if (!failed) {
        m_relayFailing = false;
    }
    return !failed;
}

bool AlertMailer::CommandEmailTest_Click() {
    ErrorTrap trap(m_parts.errors, QStringLiteral("FrmSetup:CommandEmailTest_Click"));
    trap.at(10);
    const QString addresses = m_parts.setup.TexteEmailsAdresses.text();
    // Blank addresses get a warning box, and no mail is attempted.
    if (addresses.trimmed().isEmpty()) {
        m_parts.dialogs.ask(
            m_parts.main.Caption.text(),
            QStringLiteral("Veuillez renseigner un ou plusieurs emails (séparés pas des ;)."),
            DialogsHost::Buttons::Ok, DialogsHost::Icon::Warning, DialogsHost::Answer::Ok);
        return false;
    }
    trap.at(20);
    // Returns false without sending when another mail is already on its way, because EnvoiMail
    // turns test mails away then.
    return EnvoiMail(KindTest, addresses, QStringLiteral("Test d'envoi de mail."), QString(), true);
}
