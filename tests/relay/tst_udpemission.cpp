/*
 * Drives the program's UDP emitters against a fake socket. Each test fills an emitter's target
 * fields in the setup form, then sends through BtnUDPSend_Click, SendMessageUDP or
 * SendDataUDPSocketWrench directly. It then checks the targets and bytes the fake recorded and the
 * rows added to the two log lists. Failures are set up before the send through the fake's
 * connectResult, disconnectResult and holdLookups switches. Each test builds its own
 * EmissionFixture, so no state carries from one test to the next.
 */
#include "ProgramFixture.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

using Targets = QList<QPair<QString, qint32>>;

struct EmissionFixture : ProgramFixture {
    // These references are bound to the base fixture's program, which is already built because
    // base subobjects are constructed before members.
    UdpEmission& emission = program.emission;
    FrmSetup& setup = program.frmSetup;

    // Each socket slot is read as the fixture's FakeUdpSocket, whose written, datagramsSent,
    // lastError and failure switches the tests use; static_cast does no runtime check.
    FakeUdpSocket& out(int s) {
        return static_cast<FakeUdpSocket&>(*program.emission.SocketWrenchUDPOut[s]);
    }
    // Temporary-log rows come first, then setup-log rows; hostNames depends on this order when it
    // looks at the row right after a warning.
    QStringList log() const {
        return program.frmMainBis.ListeLogTemp.rows() + setup.ListeLog.rows();
    }
    bool logged(const QString& message) const {
        for (const QString& row : log()) {
            if (row.endsWith(QLatin1Char(':') + message)) {
                return true;
            }
        }
        return false;
    }
    // Fills the four target fields of emitter i; an empty port2 means only the first port is used.
    void emitter(int i, const QString& address, const QString& port1, const QString& port2,
                 const QString& text) {
        setup.TexteUDPIPCible[i].setText(address);
        setup.TexteUDPPortCible[i].setText(port1);
        setup.TexteUDPPortBCible[i].setText(port2);
        setup.TexteUDPDonneeEnvoyees[i].setText(text);
    }
};

} // namespace

class TestUdpEmission : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void incompleteEmitterSendsNothing_data();
    void incompleteEmitterSendsNothing();
    void secondPortEmptySendsOne();
    void bothPortsFirstPortFirst();
    void loopbackSendsNothing();
    void longTextCut();
    void hostNames();
    void connectFailureSendsNothing_data();
    void connectFailureSendsNothing();
    void laterRefusalDoesNotRepeatAnOldError_data();
    void laterRefusalDoesNotRepeatAnOldError();
    void socketThatWillNotCloseSendsNothing();
    void sendFromInsideASendKeepsTargets();
    void emitterSevenUsesSocketZero();
    void checkBoxLocksTargetFields();
};

void TestUdpEmission::incompleteEmitterSendsNothing_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("text");
    // Each row leaves one required part empty, blank or unusable, with the other two set.
    QTest::newRow("empty text") << "10.0.0.9"
                                << "7001"
                                << "";
    QTest::newRow("blank text") << "10.0.0.9"
                                << "7001"
                                << "   ";
    QTest::newRow("blank address") << "  "
                                   << "7001"
                                   << "hello";
    QTest::newRow("port 0") << "10.0.0.9"
                            << "0"
                            << "hello";
    QTest::newRow("port not a number") << "10.0.0.9"
                                       << "abc"
                                       << "hello";
}

void TestUdpEmission::incompleteEmitterSendsNothing() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, text);
    EmissionFixture f;
    f.emitter(0, address, port, QStringLiteral("7002"), text);
    // The log size is taken first, so the check below proves that the refusal adds no row at all,
    // not even a warning.
    const int before = int(f.log().size());
    f.emission.BtnUDPSend_Click(0);
    QVERIFY(f.out(0).written.isEmpty());
    QCOMPARE(int(f.log().size()), before);
}

void TestUdpEmission::secondPortEmptySendsOne() {
    EmissionFixture f;
    // Emitter 2 with padded text: the datagram is recorded on socket 0, and the text goes out
    // trimmed to "hello".
    f.emitter(2, QStringLiteral("10.0.0.9"), QStringLiteral("7001"), QString(),
              QStringLiteral("  hello "));
    f.emission.BtnUDPSend_Click(2);
    QCOMPARE(f.out(0).datagramsSent, (Targets{{QStringLiteral("10.0.0.9"), 7001}}));
    QCOMPARE(f.out(0).written, (QList<QByteArray>{"hello"}));
    // The NoAddress row names the emitter's index, here 2, before its target.
    QVERIFY(f.logged(QStringLiteral("UDP: NoAddress: 2| 10.0.0.9:7001 hello")));
    QVERIFY(f.logged(QStringLiteral("UDP: SocketWrenchUDPOut.Connected to: 10.0.0.9:7001")));
    QVERIFY(f.logged(
        QStringLiteral("UDP: SocketWrenchUDPOut.Write: Data Sent to: 10.0.0.9:7001 |Data: hello")));
    QVERIFY(f.logged(QStringLiteral("UDP: Send to: 10.0.0.9:7001 hello")));
    QCOMPARE(f.program.frmMain.ListeEmission.count(), 1);
    QVERIFY(f.program.frmMain.ListeEmission.at(0).endsWith(QStringLiteral(" :hello")));
}

void TestUdpEmission::bothPortsFirstPortFirst() {
    EmissionFixture f;
    f.emitter(1, QStringLiteral("10.0.0.9"), QStringLiteral("7001"), QStringLiteral("7002"),
              QStringLiteral("PLAY"));
    // Read from the fixture's clock, so the pause between the two ports can be measured without
    // real waiting.
    const quint64 start = f.clock.millisecondsSinceBoot();
    f.emission.BtnUDPSend_Click(1);
    QCOMPARE(f.out(0).datagramsSent,
             (Targets{{QStringLiteral("10.0.0.9"), 7001}, {QStringLiteral("10.0.0.9"), 7002}}));
    QVERIFY(
        f.logged(QStringLiteral("UDP: SocketWrenchUDPOut.Disconnected"))); // reopened per datagram
    // The two datagrams are separated by at least UdpEmission::PauseMs on the fixture's clock.
    QVERIFY(f.clock.millisecondsSinceBoot() - start >= quint64(UdpEmission::PauseMs));
    QCOMPARE(f.program.frmMain.ListeEmission.count(), 2);
}

void TestUdpEmission::loopbackSendsNothing() {
    EmissionFixture f;
    f.emitter(0, QStringLiteral("127.0.0.1"), QStringLiteral("7001"), QString(),
              QStringLiteral("hello"));
    f.emission.BtnUDPSend_Click(0);
    QVERIFY(f.logged(QStringLiteral("UDP: NoAddress: 0| 127.0.0.1:7001 hello")));
    // Nothing left, and the log says so rather than "Send to:".
    QVERIFY(f.logged(QStringLiteral("Warning: UDP: Not sent to: 127.0.0.1:7001 hello")));
    QVERIFY(!f.logged(QStringLiteral("UDP: Send to: 127.0.0.1:7001 hello")));
    QVERIFY(f.out(0).written.isEmpty());
    // A handle of -1 shows the socket was never opened for the loop-back target.
    QCOMPARE(f.out(0).handle(), -1);
    QVERIFY(f.program.frmMain.ListeEmission.isEmpty());
}

void TestUdpEmission::longTextCut() {
    EmissionFixture f;
    // A leading space, one é and 1500 x: the space is trimmed and é becomes the single byte 0xE9,
    // so the bytes exceed MaxDatagram and are cut to exactly that size. The log still carries the
    // text as given.
    const QString text = QStringLiteral(" \u00e9") + QString(1500, QLatin1Char('x'));
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("10.0.0.9"), 7001, text);
    QCOMPARE(f.out(0).written.size(), 1);
    QCOMPARE(f.out(0).written[0].size(), UdpEmission::MaxDatagram);
    QCOMPARE(f.out(0).written[0].at(0), '\xe9'); // Windows-1252 on the wire
    QVERIFY(f.logged(
        QStringLiteral("UDP: SocketWrenchUDPOut.Write: Data Sent to: 10.0.0.9:7001 |Data: ") +
        text));
}

// Names are looked up without waiting: a datagram to a name, and those asked for
// after it, leave in order once the answer came; an unknown name sends nothing, and
// its outcome carries the lookup's error.
void TestUdpEmission::hostNames() {
    EmissionFixture f;
    // Only amp-rack has an answer, so the lookup of lost-box fails.
    f.out(0).names.insert(QStringLiteral("amp-rack"), QStringLiteral("10.0.0.20"));
    // Lookups stay pending until answerLookups is called, which shows that sends do not block.
    f.out(0).holdLookups = true;
    QStringList outcomes;
    // Builds one callback per label, which appends "a+" when the datagram is sent or "b-<error>"
    // when it fails.
    const auto record = [&outcomes](const QString& what) {
        return [&outcomes, what](bool sent, qint32 error) {
            outcomes << what + (sent ? QStringLiteral("+") : QStringLiteral("-%1").arg(error));
        };
    };
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("amp-rack"), 7001, QStringLiteral("a"),
                                       record("a"));
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("lost-box"), 7001, QStringLiteral("b"),
                                       record("b"));
    // c is already an address, yet it is queued behind the two pending names and leaves only after
    // them.
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("10.0.0.9"), 7002, QStringLiteral("c"),
                                       record("c"));
    // Nothing waited: the program goes on while the resolver works.
    QVERIFY(outcomes.isEmpty());
    QVERIFY(f.out(0).datagramsSent.isEmpty());

    // Each call answers pending lookups; processEvents lets the queued outcomes run before the
    // next answer.
    f.out(0).answerLookups(); // amp-rack
    QCoreApplication::processEvents();
    f.out(0).answerLookups(); // lost-box
    QCoreApplication::processEvents();
    // b fails with the lookup's own code 11001 and gives no datagram, while c still goes after it.
    QCOMPARE(outcomes, (QStringList{"a+", "b-11001", "c+"})); // its own error
    QVERIFY(f.logged(QStringLiteral("UDP: SocketWrenchUDPOut.Resolve: HostName changed to "
                                    "HostAddress: amp-rack to 10.0.0.20")));
    QVERIFY(f.logged(QStringLiteral("Warning: UDP: SocketWrenchUDPOut.Resolve: 11001: Error 11001 "
                                    "|Sub: Frm_MainBis:SendDataUDPSocketWrench")));
    // The send goes on with the name: the socket of amp-rack's datagram is closed.
    const QStringList lines = f.log();
    // Finds the resolve warning's row in the combined log so that the row right after it can be
    // checked.
    const qsizetype failed = lines.indexOf(
        QRegularExpression(QStringLiteral(".*Warning: UDP: SocketWrenchUDPOut.Resolve: 11001.*")));
    QVERIFY(failed >= 0 && failed + 1 < lines.size() &&
            lines.at(failed + 1).endsWith(QStringLiteral("UDP: SocketWrenchUDPOut.Disconnected")));
    QCOMPARE(f.out(0).datagramsSent,
             (Targets{{QStringLiteral("10.0.0.20"), 7001}, {QStringLiteral("10.0.0.9"), 7002}}));
}

// A send that fails: said by the socket's step, and the two failures a station meets
// most in the sending procedure's words; the second port is tried all the same.
void TestUdpEmission::connectFailureSendsNothing_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told"); // empty: no line of the procedure's own
    // Codes 10065 and 10014 get wording of the procedure's own; the 10050 row expects no such
    // line.
    QTest::newRow("unreachable") << 10065
                                 << "Err: 10065: The server is unreachable "
                                    "|Source:FrmSetup:SendMessageUDP:30";
    QTest::newRow("bad address") << 10014
                                 << "Err: 10014: Invalid argument/Bad address "
                                    "|Source:FrmSetup:SendMessageUDP:30";
    QTest::newRow("network down") << 10050 << QString();
}

void TestUdpEmission::connectFailureSendsNothing() {
    QFETCH(int, code);
    QFETCH(QString, told);
    EmissionFixture f;
    // Makes the fake's connect fail with the row's code.
    f.out(0).connectResult = code;
    f.emitter(0, QStringLiteral("10.0.0.9"), QStringLiteral("7001"), QStringLiteral("7002"),
              QStringLiteral("a"));
    f.emission.SendMessageUDP(0, QStringLiteral("a"));
    QVERIFY(f.logged(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Connect: %1: Error %1 "
                                    "|SubFrm_MainBis:SendDataUDPSocketWrench")
                         .arg(code)));
    QVERIFY(f.out(0).written.isEmpty());
    const QStringList lines = f.log().filter(QStringLiteral("|Source:FrmSetup:SendMessageUDP"));
    // Two rows, because the second port is tried after the first fails.
    QCOMPARE(lines.size(), told.isEmpty() ? 0 : 2); // once for each port
    QVERIFY(told.isEmpty() || lines.first().endsWith(told));
}

void TestUdpEmission::laterRefusalDoesNotRepeatAnOldError_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::newRow("loop-back address") << "127.0.0.1"
                                       << "7001";
    QTest::newRow("port out of range") << "10.0.0.9"
                                       << "99999999999";
}

// A send that fails on an unreachable peer, then one refused before it reaches the
// socket: the second is not told in the first one's words.
void TestUdpEmission::laterRefusalDoesNotRepeatAnOldError() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    EmissionFixture f;
    // The first send fails with 10065, and the fake keeps it as lastError.
    f.out(0).connectResult = 10065;
    f.emitter(0, QStringLiteral("10.0.0.9"), QStringLiteral("7001"), QString(),
              QStringLiteral("a"));
    f.emission.SendMessageUDP(0, QStringLiteral("a"));
    const QString unreachable = QStringLiteral("Err: 10065: The server is unreachable");
    QCOMPARE(f.log().filter(unreachable).size(), 1);
    QCOMPARE(f.out(0).lastError(), 10065); // the socket still holds it

    // Connect now succeeds, but the loop-back address or the out-of-range port refuses the second
    // send before the socket is used.
    f.out(0).connectResult = 0;
    f.emitter(0, address, port, QString(), QStringLiteral("b"));
    f.emission.SendMessageUDP(0, QStringLiteral("b"));
    QVERIFY(f.logged(QStringLiteral("Warning: UDP: Not sent to: ") + address + QLatin1Char(':') +
                     port + QStringLiteral(" b")));
    // Still one: the refusal is logged as "Not sent to" and not in the stale 10065 words.
    QCOMPARE(f.log().filter(unreachable).size(), 1);
}

// A socket still pointing at the previous target must not carry the next datagram.
void TestUdpEmission::socketThatWillNotCloseSendsNothing() {
    EmissionFixture f;
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("10.0.0.9"), 7001, QStringLiteral("a"));
    f.out(0).disconnectResult = 10038;
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("10.0.0.30"), 9000, QStringLiteral("b"));
    QVERIFY(f.logged(QStringLiteral("Err: UDP: SocketWrenchUDPOut.Disconnect: 10038: Error 10038 "
                                    "|SubFrm_MainBis:SendDataUDPSocketWrench")));
    // Only the first datagram is recorded, so the second target was never written through the
    // unclosed socket.
    QCOMPARE(f.out(0).datagramsSent, (Targets{{QStringLiteral("10.0.0.9"), 7001}}));
}

void TestUdpEmission::sendFromInsideASendKeepsTargets() {
    EmissionFixture f;
    bool nested = false;
    // The hook runs while the outer send processes events; std::exchange lets it start exactly one
    // nested send.
    f.events.setOnEvents([&] {
        if (!std::exchange(nested, true)) {
            f.emission.SendDataUDPSocketWrench(0, QStringLiteral("10.0.0.30"), 9000,
                                               QStringLiteral("inner"));
        }
    });
    f.emission.SendDataUDPSocketWrench(0, QStringLiteral("10.0.0.9"), 7001,
                                       QStringLiteral("outer"));
    // Both targets are recorded, outer first, so the nested send neither lost nor swapped the
    // outer send's target.
    QCOMPARE(f.out(0).datagramsSent,
             (Targets{{QStringLiteral("10.0.0.9"), 7001}, {QStringLiteral("10.0.0.30"), 9000}}));
    QCOMPARE(f.out(0).written, (QList<QByteArray>{"outer", "inner"}));
}

void TestUdpEmission::emitterSevenUsesSocketZero() {
    EmissionFixture f;
    f.emitter(7, QStringLiteral("10.0.0.9"), QStringLiteral("7001"), QString(),
              QStringLiteral("x"));
    // Emitter 7 writes through socket 0, and slot 7 gets nothing.
    f.emission.BtnUDPSend_Click(7);
    QCOMPARE(f.out(0).written.size(), 1);
    QVERIFY(f.out(7).written.isEmpty());
    UdpSocket& socket = f.out(0); // the fake's record of writes hides the signal
    // Each signal is emitted by hand on socket 0, and each handler must log Index 0.
    Q_EMIT socket.connected();
    Q_EMIT socket.written();
    Q_EMIT socket.disconnected();
    Q_EMIT socket.errorOccurred(10051, QStringLiteral("Network unreachable"));
    QVERIFY(f.logged(QStringLiteral("UDP: SocketWrenchUDPOut_OnConnect: Index: 0")));
    QVERIFY(f.logged(QStringLiteral("UDP: SocketWrenchUDPOut_OnWrite: Index: 0")));
    QVERIFY(f.logged(QStringLiteral("UDP: SocketWrenchUDPOut_OnDisconnect: Index: 0")));
    QVERIFY(f.logged(QStringLiteral("Err: UDP: SocketWrenchUDPOut_OnError: Index: 0 ErrorCode: "
                                    "10051 Description: Network unreachable")));
}

void TestUdpEmission::checkBoxLocksTargetFields() {
    EmissionFixture f;
    f.emitter(3, QStringLiteral("10.0.0.9"), QStringLiteral("7001"), QString(),
              QStringLiteral("x"));
    // Checking the box locks the address and both port fields, leaves the text editable and marks
    // the peripherals as modified.
    f.setup.CheckUDPOutActif[3].setValue(1);
    QVERIFY(!f.setup.TexteUDPIPCible[3].enabled());
    QVERIFY(!f.setup.TexteUDPPortCible[3].enabled());
    QVERIFY(!f.setup.TexteUDPPortBCible[3].enabled());
    QVERIFY(f.setup.TexteUDPDonneeEnvoyees[3].enabled());
    QVERIFY(f.program.state.PbBPeripheriquesModifies);
    // An active emitter still sends from its button.
    f.emission.BtnUDPSend_Click(3);
    QCOMPARE(f.out(0).written.size(), 1);
    // Unchecking unlocks the target fields again.
    f.setup.CheckUDPOutActif[3].setValue(0);
    QVERIFY(f.setup.TexteUDPIPCible[3].enabled());
}

// Supplies the QCoreApplication that processEvents and the socket signals need.
QTEST_GUILESS_MAIN(TestUdpEmission)
#include "tst_udpemission.moc"
