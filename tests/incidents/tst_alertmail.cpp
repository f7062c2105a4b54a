/*
 * Drives the program's alert mailer end to end against a local SMTP sink. It checks recipients,
 * headers, the exact body, failure reporting, incident counting and the waiting queue. MailFixture
 * builds a whole Program over fake host, desktop, power, socket and dialog services, with a manual
 * clock and the real Qt event loop; it writes relay settings into the program's ini file and reads
 * back the log lists. Each test sets its relay through relay() or set() before it sends. The
 * header() and bodyOf() helpers split a captured raw message at its first blank line so tests can
 * compare single headers and the body byte for byte.
 */
#include "FakeDesktop.h"
#include "FakeHostInfo.h"
#include "FakePower.h"
#include "FakeTelnetConnection.h"
#include "FakeUdpSocket.h"
#include "ManualClock.h"
#include "ProgramFixture.h"
#include "RefusingPort.h"
#include "ScriptedDialogs.h"
#include "SmtpSink.h"
#include "platform/LinuxProcessControl.h"
#include "platform/QtEventPump.h"
#include "shell/Program.h"

#include <QTimer>
#include <QtTest>

namespace {

// Ini file that set() writes into, under the "Email" section.
const QString SettingsIni =
    QStringLiteral("C:\\Mirevox\\Ondelia\\Settings\\KZ3_Trelvo\\KZ3_Trelvo.Ini");
// Window caption given to the main form; dialog titles are compared to it, and testMailRecipients
// expects the mail subject to be this caption without its leading "Ondelia: ".
const QString Caption = QStringLiteral("Ondelia: Trelvo - 2024.0131.0905 - Radio Nord");

// The whole program on the real event loop (the mail's session runs on a helper
// thread), a manual clock, fake sockets and scripted dialogs.
struct MailFixture {
    // Its path goes to ProgramFixture::launchFor, so each fixture starts from its own fresh
    // directory.
    QTemporaryDir root;
    ManualClock clock;
    QtEventPump events;
    FakeHostInfo host;
    LinuxProcessControl processes;
    FakeDesktop desktop;
    FakePower power;
    ScriptedDialogs dialogs;
    FixedScreen screen;
    // Declared after every fake it is built from: members are constructed in declaration order, so
    // moving p above them would hand it references to objects not yet constructed.
    Program p;
    // Bound after p, for the same ordering reason.
    AlertMailer& mailer = p.mailer;

    // The two lambdas are factories, so each telnet or UDP socket the program opens is a new fake;
    // wouldBlockAlertLeavesThroughTheRelay relies on this when it casts a listener to
    // FakeUdpSocket.
    MailFixture()
        : p(ProgramFixture::launchFor(root.path()),
            ProgramPlatform{clock, events, host, processes, desktop, power, screen,
                            [] { return std::make_unique<FakeTelnetConnection>(); },
                            [] { return std::make_unique<FakeUdpSocket>(); }, &dialogs, nullptr}) {
        // Only the part before the first dot is expected in the body: alertBodyIsExact checks for
        // "Ordinateur: studio1".
        host.name = QStringLiteral("studio1.radio-nord.test");
        // 42 * 1024 * 1024 bytes of resident memory, which the body is expected to report as
        // "Mémoire: 42 Mo".
        host.resident = quint64(42) * 1024 * 1024;
        p.state.PbSIdRadio = QStringLiteral("Radio Nord");
        // Start time 3725 seconds back: 3725 = 3600 + 120 + 5, hence "Application démarrée depuis:
        // 1 H 2 Min 5 Sec" in the expected body.
        p.state.PbDDateDemarrage = clock.localDateTime().addSecs(-3725);
        p.frmMain.Caption.setText(Caption);
        set(AlertMailer::Keys::SenderAddress, "alertes@ondelia.test");
        set(AlertMailer::Keys::Support1Address, "support1@ondelia.test");
        set(AlertMailer::Keys::Support1Name, "Premier Support");
        set(AlertMailer::Keys::Support2Address, "support2@ondelia.test");
        set(AlertMailer::Keys::Support2Name, "Second Support");
        set(AlertMailer::Keys::ResellerAddress, "support@revendeur.test");
        set(AlertMailer::Keys::ResellerName, "Revendeur");
    }

    // A failed write fails the running test; the QVERIFY returns only from set itself, so the
    // calling test goes on afterwards.
    void set(const QString& key, const QString& value) {
        QVERIFY(p.ini.EcritureIni(SettingsIni, QStringLiteral("Email"), key, value));
    }
    // Points the mailer at a sink on localhost, with default credentials that match those every
    // SmtpSink here is built with; passing another password gives the "wrong password" case.
    // Security is cleared, so a test that wants STARTTLS must set it after this call.
    void relay(quint16 port, const QString& account = QStringLiteral("compte"),
               const QString& password = QStringLiteral("secret")) {
        set(AlertMailer::Keys::Host, QStringLiteral("127.0.0.1"));
        set(AlertMailer::Keys::Port, QString::number(port));
        set(AlertMailer::Keys::Account, account);
        set(AlertMailer::Keys::Password, password);
        set(AlertMailer::Keys::Timeout, QStringLiteral("10"));
        set(AlertMailer::Keys::Security, QString());
    }
    // Rows of the main form's temporary log followed by those of the setup form's log.
    QStringList log() const {
        return p.frmMainBis.ListeLogTemp.rows() + p.frmSetup.ListeLog.rows();
    }
    // Counts rows that end with ":" followed by exactly message, so a row with further text after
    // the message is not counted.
    int logged(const QString& message) const {
        int n = 0;
        for (const QString& row : log()) {
            n += row.endsWith(QLatin1Char(':') + message) ? 1 : 0;
        }
        return n;
    }
    // Substring search over all rows joined by newlines, so a part may also match across two
    // adjacent rows.
    bool loggedContaining(const QString& part) const {
        return log().join(QLatin1Char('\n')).contains(part);
    }
};

// Returns the value of the last header named name in the block before the first blank line, with
// folded continuation lines appended, their leading whitespace kept. For "Subject: a\r\n b" it
// returns "a b"; an absent header gives an empty array.
QByteArray header(const QByteArray& raw, const QByteArray& name) {
    const qsizetype end = raw.indexOf("\r\n\r\n");
    QByteArray value;
    bool in = false;
    for (const QByteArray& line : raw.left(end).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A line starting with a space or tab continues the previous header, and it is kept only
        // while that header is the one asked for.
        if (l.startsWith(' ') || l.startsWith('\t')) {
            if (in) {
                value += l;
            }
            continue;
        }
        in = l.startsWith(name + ": ");
        if (in) {
            value = l.mid(name.size() + 2);
        }
    }
    return value;
}

// Everything after the first CRLF CRLF, the separator between headers and body.
QByteArray bodyOf(const QByteArray& raw) {
    return raw.mid(raw.indexOf("\r\n\r\n") + 4);
}

// Warning box text for a failed test mail; mailWithoutSenderIsNotSent expects the missing-sender
// reason appended after a blank line.
const QString Failure = QStringLiteral("Un problème est survenu lors de l'envoi du mail.\r\n\r\n"
                                       "Vérifiez votre paramétrage.");
// Information box text after a test mail is accepted.
const QString Success = QStringLiteral("Vérifiez dans votre boite mail si vous recevez bien ce "
                                       "mail de test.\r\n\r\nPensez à vérifier dans vos spams.");

} // namespace

class TestAlertMail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both rows hold no address once blanks are ignored.
    void testButtonAsksForAnAddress_data() {
        QTest::addColumn<QString>("addresses");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
    }
    void testButtonAsksForAnAddress() {
        QFETCH(QString, addresses);
        MailFixture f;
        f.p.frmSetup.TexteEmailsAdresses.setText(addresses);
        // With no address the button warns instead of sending, and no log line mentions a mail.
        f.mailer.CommandEmailTest_Click();
        QCOMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(f.dialogs.questions[0].title, Caption);
        QCOMPARE(f.dialogs.questions[0].text,
                 QStringLiteral("Veuillez renseigner un ou plusieurs emails (séparés pas des ;)."));
        QCOMPARE(f.dialogs.questions[0].icon, DialogsHost::Icon::Warning);
        QVERIFY(!f.loggedContaining(QStringLiteral("Mail")));
        // An alert with nobody to send to is dropped without a word.
        QVERIFY(!f.mailer.EnvoiMail(0, addresses, QStringLiteral("x"), QStringLiteral("s"), false));
        QVERIFY(f.log().isEmpty());
    }

    // The operator's addresses are the visible recipients, as typed; the maker's
    // support mailboxes, or the reseller's alone, are blind copies.
    void testMailRecipients_data() {
        // PbINoRadio chooses the blind copies: station 57 gets the reseller's mailbox alone,
        // station 12 the two support mailboxes.
        QTest::addColumn<int>("station");
        QTest::addColumn<QList<QByteArray>>("envelope");
        QTest::newRow("maker's customer")
            << 12
            << QList<QByteArray>{"a@x", "b@y", "support1@ondelia.test", "support2@ondelia.test"};
        QTest::newRow("reseller's station 57")
            << 57 << QList<QByteArray>{"a@x", "b@y", "support@revendeur.test"};
    }
    void testMailRecipients() {
        QFETCH(int, station);
        QFETCH(QList<QByteArray>, envelope);
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        QVERIFY(sink.port() != 0);
        MailFixture f;
        f.relay(sink.port());
        f.p.state.PbINoRadio = qint16(station);
        // Spaces and empty entries between semicolons are dropped: this text yields "a@x, b@y" in
        // To, and those two lead the envelope.
        f.p.frmSetup.TexteEmailsAdresses.setText(QStringLiteral("a@x ; b@y;;"));
        f.mailer.CommandEmailTest_Click();

        QCOMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(f.dialogs.questions[0].text, Success);
        QCOMPARE(f.dialogs.questions[0].icon, DialogsHost::Icon::Information);
        QCOMPARE(f.dialogs.questions[0].title, Caption);
        const QList<SmtpSink::Message> got = sink.messages();
        QCOMPARE(got.size(), 1);
        // The envelope lists the visible recipients first, then the blind copies.
        QCOMPARE(got[0].recipients, envelope);
        QCOMPARE(got[0].sender, QByteArray("alertes@ondelia.test"));
        QCOMPARE(got[0].login, QByteArray("compte"));
        QCOMPARE(header(got[0].raw, "To"), QByteArray("a@x, b@y"));
        QCOMPARE(header(got[0].raw, "From"),
                 QByteArray("\"Ondelia Assistance\" <alertes@ondelia.test>"));
        QCOMPARE(header(got[0].raw, "Subject"), QByteArray("Trelvo - 2024.0131.0905 - Radio Nord"));
        // Blind copies live only in the envelope; no support address is written into the raw
        // message.
        QVERIFY(!got[0].raw.contains("support"));
        QVERIFY(bodyOf(got[0].raw).endsWith("Message: Test d'envoi de mail.\r\n"));
    }

    // The body's lines, byte for byte in iso-8859-1; the subject as given, encoded.
    void alertBodyIsExact() {
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        MailFixture f;
        f.relay(sink.port());
        // The "|" in the message becomes a line break in the body, as the last two expected lines
        // show.
        QVERIFY(f.mailer.EnvoiMail(AlertMailer::KindAlert, QStringLiteral("ops@station.test"),
                                   QStringLiteral("Première ligne|Deuxième ligne"),
                                   QStringLiteral("Réception coupée"), false));
        const QList<SmtpSink::Message> got = sink.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].recipients, QList<QByteArray>{"ops@station.test"});
        const QString expected =
            QStringLiteral("Radio: Radio Nord\r\n"
                           "Ordinateur: studio1\r\n"
                           "OS: ") +
            f.p.systemInfo.GetOSDisplayString() +
            QStringLiteral("\r\n"
                           "Mémoire: 42 Mo\r\n"
                           "\r\n"
                           "Date du poste: 31/01/2024 09:05:03\r\n"
                           "Poste démarré depuis: 16 Min 40 Sec\r\n"
                           "Application démarrée depuis: 1 H 2 Min 5 Sec\r\n"
                           "\r\n"
                           "Application: C:\\Mirevox\\Ondelia\\KZ3_Trelvo.exe\r\n"
                           "Version: 2024.0131.0905\r\n"
                           "\r\n"
                           "Message: Première ligne\r\n"
                           "Deuxième ligne\r\n");
        // The whole body is compared as Latin-1 bytes, matching the iso-8859-1 charset checked
        // below.
        QCOMPARE(bodyOf(got[0].raw), expected.toLatin1());
        // \xe9 is é in Latin-1, so this fails if the body was encoded as UTF-8.
        QVERIFY(bodyOf(got[0].raw).contains("M\xe9moire: 42 Mo"));
        QCOMPARE(header(got[0].raw, "Content-Type"), QByteArray("text/plain; charset=iso-8859-1"));
        // The subject is one RFC 2047 encoded word: the base64 of its UTF-8 bytes.
        QCOMPARE(header(got[0].raw, "Subject"),
                 "=?UTF-8?B?" + QStringLiteral("Réception coupée").toUtf8().toBase64() + "?=");
        QVERIFY(!header(got[0].raw, "Date").isEmpty());
        QVERIFY(f.dialogs.questions.isEmpty());
        QVERIFY(!f.loggedContaining(QStringLiteral("Err: ")));
    }

    // For support: the maker's two mailboxes only, whatever the operator typed.
    void supportAlertGoesToSupportOnly_data() {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<int>("station");
        // Rows vary the typed address and the station; neither changes the recipients when
        // EnvoiMail's last argument is true.
        QTest::newRow("no address typed") << QString() << 0;
        QTest::newRow("operator's address") << QStringLiteral("ops@station.test") << 0;
        QTest::newRow("reseller's station") << QStringLiteral("ops@station.test") << 57;
    }
    void supportAlertGoesToSupportOnly() {
        QFETCH(QString, recipients);
        QFETCH(int, station);
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        MailFixture f;
        f.relay(sink.port());
        f.p.state.PbINoRadio = qint16(station);
        // Last argument true: the mail goes to the two support mailboxes only.
        QVERIFY(f.mailer.EnvoiMail(0, recipients, QStringLiteral("x"), QStringLiteral("s"), true));
        const QList<SmtpSink::Message> got = sink.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].recipients,
                 (QList<QByteArray>{"support1@ondelia.test", "support2@ondelia.test"}));
        // Support recipients appear in To with their configured display names.
        QCOMPARE(header(got[0].raw, "To"),
                 QByteArray("\"Premier Support\" <support1@ondelia.test>, "
                            "\"Second Support\" <support2@ondelia.test>"));
    }

    // A relay that cannot be used: the failure box for a test mail, the failure
    // line for an alert, and the next mail leaves normally.
    void failedRelayThenASecondMail_data() {
        QTest::addColumn<QString>("relay");
        QTest::addColumn<QString>("reported");
        // reported is a piece of the log expected for each kind of relay failure.
        QTest::newRow("refused") << QStringLiteral("refused")
                                 << QStringLiteral("Lib_Sound4:EnvoiMail:100 (Source: libcurl)");
        QTest::newRow("wrong password")
            << QStringLiteral("password") << QStringLiteral("(SMTP 535)");
        // The account never crosses a connection that could not be secured.
        QTest::newRow("no STARTTLS offered")
            << QStringLiteral("starttls") << QStringLiteral("Err: 64 (STARTTLS not supported.)");
        // No relay() call for this row, so no host key is written at all.
        QTest::newRow("none set") << QString()
                                  << QStringLiteral("Warning: Mail: No SMTP relay set (Email, "
                                                    "Smtp_Serveur) |Sub: Lib_Sound4:EnvoiMail");
    }
    void failedRelayThenASecondMail() {
        QFETCH(QString, relay);
        QFETCH(QString, reported);
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        MailFixture f;
        // Built in every row but used only by "refused", whose port turns connections away.
        const RefusingPort refusing;
        if (relay == u"refused") {
            f.relay(refusing.port());
        } else if (relay == u"password") {
            f.relay(sink.port(), QStringLiteral("compte"), QStringLiteral("wrong"));
        } else if (relay == u"starttls") {
            f.relay(sink.port());
            // Set after relay(), which clears it; the sink offers no STARTTLS, so the mailer must
            // stop before the account is sent.
            f.set(AlertMailer::Keys::Security, QStringLiteral("STARTTLS"));
        }
        f.p.frmSetup.TexteEmailsAdresses.setText(QStringLiteral("ops@station.test"));
        // The test mail reports its failure through the box; the alert just after fails too.
        f.mailer.CommandEmailTest_Click();
        QCOMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(f.dialogs.questions[0].text, Failure);
        QCOMPARE(f.dialogs.questions[0].icon, DialogsHost::Icon::Warning);
        QVERIFY(!f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("x"),
                                    QStringLiteral("s"), false));
        // Across the failed test mail and the failed alert, exactly one "Not sended" line is
        // logged.
        QCOMPARE(f.logged(QStringLiteral("Err: Mail: Not sended")), 1);
        QVERIFY2(f.loggedContaining(reported), qPrintable(f.log().join('\n')));
        // With no relay set no connection is attempted, so no inactive-connection line is
        // expected.
        if (!relay.isEmpty()) {
            // Sending after a failed opening finds no session.
            QVERIFY(f.loggedContaining(
                QStringLiteral("Err: -2147418113: Connection to the server not active |Sub: "
                               "Lib_Sound4:EnvoiMail:110")));
        }
        // A failed send leaves the mailer free for the next mail.
        QVERIFY(!f.mailer.busy());

        // With a working relay the next alert leaves, and the "Not sended" count stays at one.
        f.relay(sink.port());
        QVERIFY(f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("y"),
                                   QStringLiteral("s"), false));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(f.logged(QStringLiteral("Err: Mail: Not sended")), 1);
    }

    // A relay that refuses the alerts is one incident an outage (its reason and
    // "Not sended"), not one a mail; the outage ends when a mail leaves. A station
    // with no relay set sends no mail by choice: no incident at all.
    void relayOutageIsOneIncident_data() {
        // firstIncidents is how much relayCounters.incidents rises on the first failed alert.
        QTest::addColumn<bool>("relaySet");
        QTest::addColumn<quint64>("firstIncidents");
        QTest::newRow("refused") << true << quint64(2);
        QTest::newRow("none set") << false << quint64(0);
    }
    void relayOutageIsOneIncident() {
        QFETCH(bool, relaySet);
        QFETCH(quint64, firstIncidents);
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        MailFixture f;
        const RefusingPort refusing;
        // With relaySet false the host is then cleared, turning a broken relay into no relay at
        // all.
        const auto breakRelay = [&] {
            f.relay(refusing.port());
            if (!relaySet) {
                f.set(AlertMailer::Keys::Host, QString());
            }
        };
        // Sends that many alerts and returns how much the incident counter rose; 999 marks an
        // alert that was sent, which no expected value matches.
        const auto incidentsOfFailedAlerts = [&f](int mails) {
            const quint64 before = f.p.state.relayCounters.incidents;
            for (int i = 0; i < mails; ++i) {
                if (f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("x"),
                                       QStringLiteral("s"), false)) {
                    return quint64(999); // sent: the relay was not broken
                }
            }
            return f.p.state.relayCounters.incidents - before;
        };
        breakRelay();
        // First failure of an outage: 2 incidents when refused, the reason and "Not sended"; 0
        // with no relay.
        QCOMPARE(incidentsOfFailedAlerts(1), firstIncidents);
        // Further failures in the same outage add none.
        QCOMPARE(incidentsOfFailedAlerts(3), quint64(0));
        // Yet each of the four failed alerts still logs "Not sended", with or without a relay.
        QCOMPARE(f.logged(QStringLiteral("Err: Mail: Not sended")), 4);
        if (relaySet) { // every failure still says why
            QCOMPARE(f.log().filter(QStringLiteral("Lib_Sound4:EnvoiMail:100")).size(), 4);
        }
        f.relay(sink.port());
        // A sent mail ends the outage.
        QVERIFY(f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("y"),
                                   QStringLiteral("s"), false));
        breakRelay();
        // The next failures therefore start a new outage and are counted as at its start.
        QCOMPARE(incidentsOfFailedAlerts(2), firstIncidents);
    }

    // Events run while a slow relay takes the message; an alert asked for by one of
    // them waits and leaves right after the first; a test mail is turned away.
    void callDuringSlowSendIsQueued() {
        // The third argument makes the sink slow, so the first send is still under way when the
        // timer fires.
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"), 1.0);
        MailFixture f;
        f.relay(sink.port());
        int nested = -1;
        bool nestedWhileBusy = false;
        // Fires during the first EnvoiMail, since events keep being handled while it sends; it
        // queues a support alert, then tries a test mail.
        QTimer::singleShot(200, [&f, &nested, &nestedWhileBusy] {
            nestedWhileBusy = f.mailer.busy();
            nested = f.mailer.EnvoiMail(0, QStringLiteral("other@station.test"),
                                        QStringLiteral("second"), QStringLiteral("s"), true);
            // A test mail while busy is turned away: only two messages reach the sink and no
            // dialog is shown.
            f.mailer.EnvoiMail(AlertMailer::KindTest, QStringLiteral("x@station.test"),
                               QStringLiteral("test"), QString(), true);
        });
        // Returns only after the queued alert has left too, as the sink holds both messages right
        // afterwards.
        QVERIFY(f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("first"),
                                   QStringLiteral("s"), false));
        QVERIFY(nestedWhileBusy);
        // The queued call returns 0 because its mail has not left yet.
        QCOMPARE(nested, 0); // not sent yet: it waits
        const QList<SmtpSink::Message> got = sink.messages();
        QCOMPARE(got.size(), 2);
        QVERIFY(bodyOf(got[0].raw).endsWith("Message: first\r\n"));
        QVERIFY(bodyOf(got[1].raw).endsWith("Message: second\r\n"));
        // The queued alert keeps its support-only recipients.
        QCOMPARE(got[1].recipients,
                 (QList<QByteArray>{"support1@ondelia.test", "support2@ondelia.test"}));
        QVERIFY(f.dialogs.questions.isEmpty());
        // Neither the queued alert nor the refused test mail writes a log line mentioning a mail.
        QVERIFY(!f.loggedContaining(QStringLiteral("Mail")));
        QVERIFY(!f.mailer.busy());
    }

    // Beyond the queue's size the later alerts are dropped, and one incident line
    // counts them once the queue is empty.
    void fullQueueDropsTheLatest() {
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        MailFixture f;
        f.relay(sink.port());
        // The first event handled while the first mail is on its way.
        QTimer::singleShot(0, [&f] {
            // Queues MaxWaitingMails + 2 alerts; the last two find the queue full and are dropped.
            for (int i = 1; i <= AlertMailer::MaxWaitingMails + 2; ++i) {
                f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"),
                                   QStringLiteral("alert ") + QString::number(i),
                                   QStringLiteral("s"), false);
            }
        });
        // Alert 0 leaves directly; alerts 1 to MaxWaitingMails follow from the queue in order, as
        // the loop below checks.
        QVERIFY(f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("alert 0"),
                                   QStringLiteral("s"), false));
        const QList<SmtpSink::Message> got = sink.messages();
        QCOMPARE(got.size(), 1 + AlertMailer::MaxWaitingMails);
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY(
                bodyOf(got[i].raw).endsWith("Message: alert " + QByteArray::number(i) + "\r\n"));
        }
        QCOMPARE(f.mailer.waiting(), 0);
        // The dropped alerts are reported as one line in the first incident list once the queue
        // has drained.
        QVERIFY(f.p.frmMain.ListeIncidents[0].rows().join('\n').contains(
            QStringLiteral("Err: Mail: 2 alert mails not sent: 8 were already waiting")));
    }

    // No sender address, and an account that is none: the test mail's failure box
    // says why; alerts are not sent, and the reason is an incident once.
    void mailWithoutSenderIsNotSent() {
        SmtpSink sink(QStringLiteral("compte@relais.test"), QStringLiteral("secret"));
        MailFixture f;
        f.relay(sink.port());
        f.set(AlertMailer::Keys::SenderAddress, QString());
        f.p.frmSetup.TexteEmailsAdresses.setText(QStringLiteral("ops@station.test"));
        // Returns false; the box shows Failure followed by the missing-sender text.
        QVERIFY(!f.mailer.CommandEmailTest_Click());
        QCOMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(f.dialogs.questions[0].text,
                 Failure + QStringLiteral("\r\n\r\n") + AlertMailer::NoSenderText);
        // Three refused alerts produce a single incident naming the reason.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("x"),
                                        QStringLiteral("s"), false));
        }
        QVERIFY(sink.messages().isEmpty());
        QCOMPARE(f.p.frmMain.ListeIncidents[0].rows().filter(AlertMailer::NoSenderReason).size(),
                 1);
        // The account as the sender, once it is an address.
        f.set(AlertMailer::Keys::Account, QStringLiteral("compte@relais.test"));
        // Once the account is an address it becomes the envelope sender and also matches the
        // sink's login.
        QVERIFY(f.mailer.EnvoiMail(0, QStringLiteral("ops@station.test"), QStringLiteral("y"),
                                   QStringLiteral("s"), false));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.messages()[0].sender, QByteArray("compte@relais.test"));
    }

    // A listener that reports a blocking read is closed, announced to support
    // through the relay, and bound again.
    void wouldBlockAlertLeavesThroughTheRelay() {
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        MailFixture f;
        f.relay(sink.port());
        // Row 1 of the UDP inputs: source address, port, and its active box set to 1.
        FrmSetup& s = f.p.frmSetup;
        s.TexteEmailsAdresses.setText(QStringLiteral("ops@station.test"));
        s.TexteUDPIPSource[1].setText(QStringLiteral("127.0.0.1"));
        s.TexteUDPPortSource[1].setText(QStringLiteral("5001"));
        s.CheckUDPInActif[1].setValue(1);
        // The socket factory builds FakeUdpSocket objects, so the listener can be cast back to its
        // fake.
        auto& listener = static_cast<FakeUdpSocket&>(*f.p.reception.SocketWrenchUDPIn[1]);
        // The listener's next read fails with this code.
        listener.readFailure = 10035;
        // Delivering a datagram makes the program read and hit that failure; by the next line the
        // support mail has already reached the sink.
        listener.arrive("x");

        const QList<SmtpSink::Message> got = sink.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].recipients,
                 (QList<QByteArray>{"support1@ondelia.test", "support2@ondelia.test"}));
        // The subject is the listener's name.
        QCOMPARE(header(got[0].raw, "Subject"), QByteArray("SocketWrenchUDPIn"));
        QVERIFY(
            bodyOf(got[0].raw)
                .endsWith(
                    "Message: Re-Init SocketWrenchUDPIn due to swErrorOperationWouldBlock\r\n"));
        // Two binds: the first one and the one after the close.
        QCOMPARE(listener.binds.size(), 2);
        // The listener holds an open handle again.
        QVERIFY(listener.handle() != -1);
        // The alert left, so no "Not sended" line.
        QCOMPARE(f.logged(QStringLiteral("Err: Mail: Not sended")), 0);
    }
};

// A main without a GUI application, enough for the event loop and timers; the moc include below is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAlertMail)
#include "tst_alertmail.moc"
