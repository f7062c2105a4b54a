/*
 * Drives UdpReception through ProgramFixture with fake sockets and a recorded alert mail, so each
 * test controls binds, name lookups, read failures and arriving datagrams without a network.
 * ReceptionFixture gathers the program parts a test needs and reads back the log, incident and
 * reception lists the checks compare against. The tests cover opening and closing a listener from
 * the setup box, how bind and read failures are reported and whether the listener reopens, and
 * which datagrams are refused, rewritten or queued. They also cover the phase of the data arrival
 * timer, the mapping from error codes to names, and how a click failure is reported depending on
 * whether the settings window is shown.
 */
#include "ProgramFixture.h"
#include "RecordingAlertMail.h"
#include "base/ErrorTrap.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

// One program per test. mail is declared before f so that it exists when f is built with its
// address, and the references below bind to parts of that program, so they depend on f being
// declared first.
struct ReceptionFixture {
    RecordingAlertMail mail;
    ProgramFixture f{&mail};
    Program& p = f.program;
    UdpReception& reception = p.reception;
    FrmSetup& setup = p.frmSetup;

    // The cast assumes the listener at index i is a FakeUdpSocket; it gives the tests access to
    // binds, names, failures and arrive().
    FakeUdpSocket& in(int i) {
        return static_cast<FakeUdpSocket&>(*p.reception.SocketWrenchUDPIn[i]);
    }
    // Joins the temporary log with the setup log, so a check finds a line whichever of the two it
    // went to.
    QStringList log() const { return p.frmMainBis.ListeLogTemp.rows() + setup.ListeLog.rows(); }
    // A row matches only when message follows a colon and ends the row, so a message cannot match
    // as the tail of a longer one.
    bool logged(const QString& message) const {
        for (const QString& row : log()) {
            if (row.endsWith(QLatin1Char(':') + message)) {
                return true;
            }
        }
        return false;
    }
    // Incidents match by ending alone, with no colon needed, and only list 0 of ListeIncidents is
    // read.
    bool incident(const QString& message) const {
        for (const QString& row : p.frmMain.ListeIncidents[0].rows()) {
            if (row.endsWith(message)) {
                return true;
            }
        }
        return false;
    }
    bool loggedContaining(const QString& part) const {
        for (const QString& row : log()) {
            if (row.contains(part)) {
                return true;
            }
        }
        return false;
    }
    // Fills address and port before ticking the box, since the tick makes the open attempt.
    void open(int i, const QString& address, const QString& port) {
        setup.TexteUDPIPSource[i].setText(address);
        setup.TexteUDPPortSource[i].setText(port);
        setup.CheckUDPInActif[i].setValue(1);
    }
    // Both fields editable means the listener is not bound; a successful bind locks them.
    bool fieldsEnabled(int i) const {
        return setup.TexteUDPIPSource[i].enabled() && setup.TexteUDPPortSource[i].enabled();
    }
};

} // namespace

class TestUdpReception : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blankAddressOpensNothing();
    void hostNameResolvedThenBound();
    void bindFailureKeepsFieldsEnabled_data();
    void bindFailureKeepsFieldsEnabled();
    void foreignAddressOnScreenShowsTheBox();
    void untickingCloses();
    void unreadablePortIsReported();
    void blankDatagramLoggedOnly();
    void badDatagramsRefusedWhole_data();
    void badDatagramsRefusedWhole();
    void radioTextLineBreaksBecomeBlanks_data();
    void radioTextLineBreaksBecomeBlanks();
    void datagramsQueuedInOrderShownNewestFirst();
    void activeTimerKeepsItsPhase();
    void resetClosesForGood();
    void wouldBlockRecovers();
    void wouldBlockRespectsAnUntickedBox();
    void otherReadErrorLeavesListener();
    void closingProgramReadsNothing();
    void errorEventLine();
    void libSockectErr_data();
    void libSockectErr();
    void clickFailures_data();
    void clickFailures();
};

void TestUdpReception::blankAddressOpensNothing() {
    ReceptionFixture r;
    // An all-blank address stops the click before any bind, yet still marks the peripherals as
    // modified.
    r.open(2, QStringLiteral("   "), QStringLiteral("5000"));
    QVERIFY(
        r.logged(QStringLiteral("Err: Unable to Check CheckUDPInActif due to IP source is empty")));
    QVERIFY(r.in(2).binds.isEmpty());
    QCOMPARE(r.in(2).handle(), -1);
    QVERIFY(r.p.state.PbBPeripheriquesModifies);
}

void TestUdpReception::hostNameResolvedThenBound() {
    ReceptionFixture r;
    r.in(0).names.insert(QStringLiteral("player-pc"), QStringLiteral("10.1.2.3"));
    r.open(0, QStringLiteral("player-pc"), QStringLiteral("5000"));
    QVERIFY(r.in(0).binds.isEmpty()); // the name is looked up first, without waiting
    QCoreApplication::processEvents();
    // After one turn of the event loop the log holds, in order, the resolved name, the bind
    // attempt and the bound address.
    QVERIFY(r.logged(QStringLiteral(
        "UDP: SocketWrenchUDPIn.Resolve: HostName changed to HostAddress: player-pc to 10.1.2.3")));
    QVERIFY(
        r.logged(QStringLiteral("UDP: SocketWrenchUDPIn: Try to Bind: 10.1.2.3:5000 (Index: 0)")));
    QVERIFY(r.logged(QStringLiteral("UDP: SocketWrenchUDPIn.Binded to: 10.1.2.3:5000 (Index: 0)")));
    QCOMPARE(r.in(0).binds, (QList<QPair<QString, qint32>>{{QStringLiteral("10.1.2.3"), 5000}}));
    // The bound socket is non-blocking, and the address and port fields stay locked while it is
    // open.
    QVERIFY(!r.in(0).blocking);
    QVERIFY(!r.setup.TexteUDPIPSource[0].enabled());
    QVERIFY(!r.setup.TexteUDPPortSource[0].enabled());
}

// The same bind failure path with two codes: 10048 is logged as Err and 11001 only as Warning,
// both with index 1 and the click's name.
void TestUdpReception::bindFailureKeepsFieldsEnabled_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("address in use") << 10048
                                    << "Err: UDP: SocketWrenchUDPIn.Bind: 10048: Error 10048 "
                                       "(Index: 1) |SubFrmSetup:CheckUDPInActif_Click";
    QTest::newRow("host not found is a warning")
        << 11001
        << "Warning: UDP: SocketWrenchUDPIn.Bind: 11001: Error 11001 (Index: 1) "
           "|SubFrmSetup:CheckUDPInActif_Click";
}

void TestUdpReception::bindFailureKeepsFieldsEnabled() {
    QFETCH(qint32, code);
    QFETCH(QString, line);
    ReceptionFixture r;
    r.in(1).bindResult = code;
    r.open(1, QStringLiteral("192.168.0.10"), QStringLiteral("5001"));
    QVERIFY(r.logged(line));
    // A failed bind leaves the fields editable and the handle at -1, so the user can correct them
    // and tick again.
    QVERIFY(r.fieldsEnabled(1));
    QCOMPARE(r.in(1).handle(), -1);
}

// The box tells the person at the window; the incident stays once it is gone.
void TestUdpReception::foreignAddressOnScreenShowsTheBox() {
    ReceptionFixture r;
    r.p.frmMain.Caption.setText(QStringLiteral("Ondelia: Trelvo - 1 - S1"));
    // Making the setup form visible is what turns the 10049 failure into a dialog carrying the
    // main window's caption.
    r.setup.Form.setVisible(true);
    r.in(1).bindResult = 10049;
    r.open(1, QStringLiteral("192.0.2.1"), QStringLiteral("5001"));
    QVERIFY2(r.loggedContaining(
                 QStringLiteral("Dialog: Ondelia: Trelvo - 1 - S1: Adresse d'écoute non valide.")),
             qPrintable(r.log().join('\n')));
    QVERIFY(r.incident(QStringLiteral(
        "Err: AddressNotAvailable: 192.0.2.1:5001 |Idx: 1 |FrmSetup:CheckUDPInActif_Click:40")));
    QVERIFY(r.reception.cannotOpen(1));
}

void TestUdpReception::untickingCloses() {
    ReceptionFixture r;
    r.open(4, QStringLiteral("10.0.0.5"), QStringLiteral("6000"));
    // Unticking alone closes the listener; no timer or other call is needed, and the fields become
    // editable again.
    r.setup.CheckUDPInActif[4].setValue(0);
    QVERIFY(r.logged(QStringLiteral("UDP: SocketWrenchUDPIn.Disconnected  (Index: 4)")));
    QCOMPARE(r.in(4).handle(), -1);
    QVERIFY(r.fieldsEnabled(4));
}

void TestUdpReception::unreadablePortIsReported() {
    ReceptionFixture r;
    // "1e12" does not read as a port, so the click fails at position 20 and no bind is tried.
    r.open(0, QStringLiteral("10.0.0.5"), QStringLiteral("1e12"));
    QVERIFY(r.loggedContaining(QStringLiteral("FrmSetup:CheckUDPInActif_Click:20")));
    QVERIFY(r.in(0).binds.isEmpty());
}

void TestUdpReception::blankDatagramLoggedOnly() {
    ReceptionFixture r;
    r.open(0, QStringLiteral("10.0.0.5"), QStringLiteral("5000"));
    // A datagram of blanks is logged as added, but it is not queued or shown and does not start
    // TimerDataArrival.
    r.in(0).arrive("   ");
    QVERIFY(r.logged(QStringLiteral("UDP: Data arrival: Added to ListeDataArrival:    ")));
    QVERIFY(r.p.playerQueues.ListeDataArrival[0].isEmpty());
    QVERIFY(r.p.frmMain.ListeReception.isEmpty());
    QVERIFY(!r.p.playerQueues.TimerDataArrival.isActive());
}

void TestUdpReception::badDatagramsRefusedWhole_data() {
    QTest::addColumn<int>("listener");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("warning"); // empty: the datagram is queued
    // fill makes the command plus its NoSound4 tag exactly 1024 bytes: the fixed text is 30 bytes,
    // so fill holds 994 'x'. The 1025 row adds one more 'x'.
    const QByteArray fill(1024 - int(qstrlen("<SD4:preset.name=><NoSound4:1>")), 'x');
    // The warning names the tag whose field holds the bad byte and echoes the datagram with each
    // such byte written as <CR>, <LF>, <NUL> or <0xHH>. On listener 1 an escape refuses the whole
    // radio text even though its CR LF alone would only be replaced.
    QTest::newRow("CR LF in a command")
        << 0 << QByteArray("<SD4:rds.ps=A\r\nlogout\r\n>")
        << "datagram refused (a control character in <SD4:): <SD4:rds.ps=A<CR><LF>logout<CR><LF>>";
    // The explicit length 22 keeps the NUL byte, where the plain char pointer constructor would
    // stop at it.
    QTest::newRow("NUL in a unit number")
        << 0 << QByteArray("<SD4:a=1><NoSound4:1\0>", 22)
        << "datagram refused (a control character in <NoSound4:): <SD4:a=1><NoSound4:1<NUL>>";
    QTest::newRow("escape in a radio text")
        << 1 << QByteArray("<RDS:RT><Msg:Now playing:\r\nX\x1b>")
        << "datagram refused (a control character in <Msg:): <RDS:RT><Msg:Now playing:<CR><LF>"
           "X<0x1B>>";
    QTest::newRow("an undefined Windows-1252 byte in a command")
        << 0 << QByteArray("<SD4:rds.ps=A\x81\x9D>")
        << "datagram refused (a control character in <SD4:): <SD4:rds.ps=A<0x81><0x9D>>";
    // On listener 0 a line feed in Msg is refused, unlike listener 1 where
    // radioTextLineBreaksBecomeBlanks shows it replaced.
    QTest::newRow("LF in a radio text on the raw listener")
        << 0 << QByteArray("<SD4:a=1><Msg:X\ny>")
        << "datagram refused (a control character in <Msg:): <SD4:a=1><Msg:X<LF>y>";
    QTest::newRow("escape in an RDS item")
        << 1 << QByteArray("<RDS:P\x1bS><Msg:x>")
        << "datagram refused (a control character in <RDS:): <RDS:P<0x1B>S><Msg:x>";
    // A line end after the last field lies in no field, so it is kept and the datagram is queued.
    QTest::newRow("line end after the fields is kept")
        << 1 << QByteArray("<RDS:PS><Msg:MORNING>\r\n") << QString();
    QTest::newRow("1 024 bytes fit")
        << 0 << "<SD4:preset.name=" + fill + "><NoSound4:1>" << QString();
    // The warning echoes only the start of the datagram, so the check matches its first
    // characters.
    QTest::newRow("1 025 bytes refused")
        << 0 << "<SD4:preset.name=" + fill + "x><NoSound4:1>"
        << "a datagram longer than 1024 bytes is refused: <SD4:preset.name=xxx";
}

// A datagram with a control character in a field, or longer than a player may send,
// reaches no queue and leaves one warning that shows it as it came.
void TestUdpReception::badDatagramsRefusedWhole() {
    QFETCH(int, listener);
    QFETCH(QByteArray, datagram);
    QFETCH(QString, warning);
    ReceptionFixture r;
    r.open(listener, QStringLiteral("10.0.0.5"), QStringLiteral("5000"));
    r.in(listener).arrive(datagram);
    // An empty warning means the row expects the datagram queued once with no warning at all.
    if (warning.isEmpty()) {
        QCOMPARE(r.p.playerQueues.ListeDataArrival[listener].count(), 1);
        QVERIFY(!r.loggedContaining(QStringLiteral("Warning: UDP:")));
        return;
    }
    QVERIFY(r.p.playerQueues.ListeDataArrival[listener].isEmpty());
    QVERIFY(r.p.frmMain.ListeReception.isEmpty());
    QVERIFY2(r.loggedContaining(QStringLiteral("Warning: UDP: ") + warning),
             qPrintable(r.log().join('\n')));
    QVERIFY(!r.loggedContaining(QStringLiteral("Added to ListeDataArrival")));
}

void TestUdpReception::radioTextLineBreaksBecomeBlanks_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("told");
    QTest::newRow("LF") << QByteArray("<RDS:RT><Msg:Now playing: X\nsystem.reboot!>")
                        << "<RDS:RT><Msg:Now playing: X system.reboot!>"
                        << "<RDS:RT><Msg:Now playing: X system.reboot!>";
    // The CR, LF and TAB run inside Msg collapses to one blank, while the CR LF after the fields
    // stays in the queued text and appears in the log as <CR><LF>.
    QTest::newRow("a run of CR LF TAB, a line end after the fields")
        << QByteArray("<RDS:PS><Msg:A\r\n\tB>\r\n") << "<RDS:PS><Msg:A B>\r\n"
        << "<RDS:PS><Msg:A B><CR><LF>";
}

// A radio text broken over lines is queued on one line, and one line says so; the
// trace line holds no line break of its own.
void TestUdpReception::radioTextLineBreaksBecomeBlanks() {
    QFETCH(QByteArray, datagram);
    QFETCH(QString, queued);
    QFETCH(QString, told);
    ReceptionFixture r;
    r.open(1, QStringLiteral("10.0.0.5"), QStringLiteral("5001"));
    r.in(1).arrive(datagram);
    QCOMPARE(r.p.playerQueues.ListeDataArrival[1].rows(), QStringList{queued});
    const QString line = QStringLiteral("UDP: line breaks in the radio text replaced by blanks: ");
    QVERIFY2(r.logged(line + told), qPrintable(r.log().join('\n')));
    // filter counts rows containing the line, proving it is written once for the datagram.
    QCOMPARE(r.log().filter(line).size(), 1);
    QVERIFY(!r.loggedContaining(QStringLiteral("Warning: UDP:")));
    // No log row may hold a raw CR, LF or TAB; they appear written out or replaced.
    for (const QString& row : r.log()) {
        QVERIFY(!row.contains(QLatin1Char('\r')) && !row.contains(QLatin1Char('\n')) &&
                !row.contains(QLatin1Char('\t')));
    }
}

void TestUdpReception::datagramsQueuedInOrderShownNewestFirst() {
    ReceptionFixture r;
    r.open(3, QStringLiteral("10.0.0.5"), QStringLiteral("5003"));
    r.in(3).arrive("<SD4:first>");
    // The byte 0xE9 is decoded on arrival, so the queue holds é.
    r.in(3).arrive("caf\xe9"); // Windows-1252 on the wire
    // The queue keeps arrival order, while ListeReception shows the newest row first.
    QCOMPARE(r.p.playerQueues.ListeDataArrival[3].rows(),
             (QStringList{QStringLiteral("<SD4:first>"), QStringLiteral("caf\u00e9")}));
    const QStringList shown = r.p.frmMain.ListeReception.rows();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].endsWith(QStringLiteral(" :caf\u00e9")));
    QVERIFY(shown[1].endsWith(QStringLiteral(" :<SD4:first>")));
    QVERIFY(r.p.playerQueues.TimerDataArrival.isActive());
}

void TestUdpReception::activeTimerKeepsItsPhase() {
    ReceptionFixture r;
    r.open(0, QStringLiteral("10.0.0.5"), QStringLiteral("5000"));
    TickTimer& timer = r.p.playerQueues.TimerDataArrival;
    r.p.state.PbBInModeLoadingFrmMain = true; // the passes leave the messages queued
    r.in(0).arrive("a");
    QVERIFY(!r.loggedContaining(QStringLiteral("PbBInModeLoadingFrmMain = True")));
    // After a quiet moment the first pass is asked for at the end of the listener's
    // delivery and runs at the next turn of the event loop, then the tick.
    r.in(0).endDelivery();
    QCoreApplication::processEvents();
    QVERIFY(r.loggedContaining(QStringLiteral("PbBInModeLoadingFrmMain = True")));
    // Once a pass has run, the timer ticks every 100 ms.
    QCOMPARE(timer.interval(), 100);
    QVERIFY(timer.isActive());
    // A datagram 40 ms later must not restart the timer: a restart would put the remaining time
    // back near 100 ms, so less than 80 proves the phase is kept.
    QTest::qWait(40);
    r.in(0).arrive("b");
    QVERIFY(timer.remainingTime() < 80);
}

void TestUdpReception::resetClosesForGood() {
    ReceptionFixture r;
    r.open(0, QStringLiteral("10.0.0.5"), QStringLiteral("5000"));
    // Code 10054 maps to ConnectionReset. The read fails, the listener disconnects and its fields
    // unlock. A later datagram makes no new bind, so binds stays at 1, and no alert mail is sent.
    r.in(0).readFailure = 10054;
    r.in(0).arrive("x");
    QVERIFY(r.incident(QStringLiteral(
        "Err: UDP: SocketWrenchUDPIn_OnRead: There is no server running on the specified host "
        "address and/or port number |Remote: 192.0.2.7:4000")));
    QVERIFY(r.logged(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: 10054: Error 10054")));
    QVERIFY(r.logged(QStringLiteral("UDP: SocketWrenchUDPIn.Disconnect: True")));
    QCOMPARE(r.in(0).handle(), -1);
    QVERIFY(r.fieldsEnabled(0));
    r.in(0).arrive("y");
    QCOMPARE(r.in(0).binds.size(), 1);
    QCOMPARE(r.in(0).handle(), -1);
    QVERIFY(r.mail.mails.isEmpty());
}

void TestUdpReception::wouldBlockRecovers() {
    ReceptionFixture r;
    // An address is set so the alert for the would-block failure has a recipient.
    r.setup.TexteEmailsAdresses.setText(QStringLiteral("ops@station.example"));
    r.open(1, QStringLiteral("10.0.0.5"), QStringLiteral("5001"));
    r.in(1).readFailure = 10035;
    r.in(1).arrive("x");
    QVERIFY(r.logged(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: The specified operation "
                                    "would block the current thread")));
    QVERIFY(r.logged(QStringLiteral("UDP: SocketWrenchUDPIn.Disconnect: True")));
    QCOMPARE(r.mail.mails.size(), 1);
    const RecordingAlertMail::Mail& m = r.mail.mails[0];
    QCOMPARE(m.kind, 0);
    QCOMPARE(m.recipients, QStringLiteral("ops@station.example"));
    QCOMPARE(m.message,
             QStringLiteral("Re-Init SocketWrenchUDPIn due to swErrorOperationWouldBlock"));
    QCOMPARE(m.subject, QStringLiteral("SocketWrenchUDPIn"));
    QVERIFY(m.support);
    // After the alert the listener is bound again: the first bind and the rebind make 2, and the
    // fields stay locked.
    QCOMPARE(r.in(1).binds.size(), 2);
    QVERIFY(r.in(1).handle() != -1);
    QVERIFY(!r.fieldsEnabled(1));
}

void TestUdpReception::wouldBlockRespectsAnUntickedBox() {
    ReceptionFixture r;
    r.open(1, QStringLiteral("10.0.0.5"), QStringLiteral("5001"));
    // Unticking the box while the alert is being sent must stop the rebind, so binds stays at 1
    // and the handle is -1.
    r.mail.whileSending = [&r] { r.setup.CheckUDPInActif[1].setValue(0); };
    r.in(1).readFailure = 10035;
    r.in(1).arrive("x");
    QCOMPARE(r.mail.mails.size(), 1);
    QCOMPARE(r.in(1).binds.size(), 1);
    QCOMPARE(r.in(1).handle(), -1);
}

void TestUdpReception::otherReadErrorLeavesListener() {
    ReceptionFixture r;
    r.open(0, QStringLiteral("10.0.0.5"), QStringLiteral("5000"));
    // Unlike 10054 and 10035, this code neither closes nor rebinds: an incident is logged and the
    // listener stays bound.
    r.in(0).readFailure = 10050;
    r.in(0).arrive("x");
    QVERIFY(r.incident(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnRead: 10050: Error 10050 "
                                      "|SubFrm_MainBis:SocketWrenchUDPIn_OnRead")));
    QVERIFY(r.in(0).handle() != -1);
    QCOMPARE(r.in(0).disconnects, 1); // the one before binding
}

void TestUdpReception::closingProgramReadsNothing() {
    ReceptionFixture r;
    r.open(0, QStringLiteral("10.0.0.5"), QStringLiteral("5000"));
    // With the closing and setup-loaded flags set, an arriving datagram is dropped before it is
    // logged or queued.
    r.p.state.PbBFermetureApplication = true;
    r.p.state.PbBFrmSetupChargee = true;
    r.in(0).arrive("<SD4:late>");
    QVERIFY(r.p.playerQueues.ListeDataArrival[0].isEmpty());
    QVERIFY(!r.loggedContaining(QStringLiteral("<SD4:late>")));
}

void TestUdpReception::errorEventLine() {
    ReceptionFixture r;
    // Emitting the error signal directly checks the log format for index 6 without any bind.
    Q_EMIT r.in(6).errorOccurred(10040, QStringLiteral("Message too long"));
    QVERIFY(r.logged(QStringLiteral("Err: UDP: SocketWrenchUDPIn_OnError: Index: 6 ErrorCode: "
                                    "10040 Description: Message too long")));
}

void TestUdpReception::libSockectErr_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("name");
    // Both 10014 and 40014 map to InvalidArgument; codes without a name, including 0, give an
    // empty string.
    QTest::newRow("7") << 7 << "OutOfMemory";
    QTest::newRow("10014") << 10014 << "InvalidArgument";
    QTest::newRow("10048") << 10048 << "AddressInUse";
    QTest::newRow("10049") << 10049 << "AddressNotAvailable";
    QTest::newRow("10054") << 10054 << "ConnectionReset";
    QTest::newRow("40014") << 40014 << "InvalidArgument";
    QTest::newRow("40026") << 40026 << "WrongProtocol";
    QTest::newRow("unlisted 10039") << 10039 << "";
    QTest::newRow("zero") << 0 << "";
}

void TestUdpReception::libSockectErr() {
    QFETCH(qint32, code);
    QFETCH(QString, name);
    QCOMPARE(UdpReception::LibSockectErr(code), name);
}

void TestUdpReception::clickFailures_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("asIncident");
    // Shared tail of the expected lines: address, port, index 4 and the position 30 set on the
    // trap below.
    const QString context =
        QStringLiteral("10.0.0.5:5000 |Idx: 4 |FrmSetup:CheckUDPInActif_Click:30");
    // 126 gives a warning and no incident. 10049 gives a dialog when the settings window is
    // visible and an Err incident when it is hidden. 10048 is an incident either way. Any other
    // code falls back to the trap's own error report.
    QTest::newRow("126 warning") << 126 << true << "Warning: 126: " + context << false;
    QTest::newRow("10049 on screen")
        << 10049 << true
        << "Dialog: Ondelia: Trelvo - 1 - S1: Adresse d'écoute non valide. |Answer (headless): OK"
        << false;
    QTest::newRow("10049 hidden") << 10049 << false << "Err: AddressNotAvailable: " + context
                                  << true;
    QTest::newRow("10048") << 10048 << true << "Err: AddressInUse: " + context << true;
    QTest::newRow("other: error report")
        << 5 << false << "Err: FrmSetup:CheckUDPInActif_Click:30" << true;
}

void TestUdpReception::clickFailures() {
    QFETCH(qint32, code);
    QFETCH(bool, visible);
    QFETCH(QString, line);
    QFETCH(bool, asIncident);
    ReceptionFixture r;
    r.p.frmMain.Caption.setText(QStringLiteral("Ondelia: Trelvo - 1 - S1"));
    // Visibility is supplied as a function, so each row chooses it without showing a form.
    r.reception.setSettingsVisible([visible] { return visible; });
    // The trap names the click, and at(30) sets the position that appears as ":30" in the expected
    // lines.
    ErrorTrap trap(r.p.errors, QStringLiteral("FrmSetup:CheckUDPInActif_Click"));
    trap.at(30);
    r.reception.reportClickFailure(trap, 4, QStringLiteral("10.0.0.5"), QStringLiteral("5000"),
                                   AppError::runtime(code));
    QVERIFY2(r.loggedContaining(line), qPrintable(r.log().join(QLatin1Char('\n'))));
    // incident() is compared both ways, so a row with asIncident false proves the line stays out
    // of the incident list.
    QCOMPARE(r.incident(line), asIncident);
}

QTEST_GUILESS_MAIN(TestUdpReception)
#include "tst_udpreception.moc"
