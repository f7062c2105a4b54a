/*
 * Runs player listeners on real loopback sockets through RealProgramFixture and checks three
 * behaviours. A port already held elsewhere is reported once as an incident and reopens by itself
 * on a later tick. The Sources text decides whose datagrams reach the reception list. Sources that
 * cannot be read keep a listener closed. The parse cases then call ListenerSources::parse alone,
 * comparing describe() with the expected text and checking that a reason is given exactly on
 * refusal. Each test builds its own fixture, so nothing is shared between rows.
 */
#include "RealProgramFixture.h"
#include "relay/ListenerSources.h"

#include <QUdpSocket>
#include <QtTest>

// Player listeners on real sockets: one that cannot open, and who may send to one.
namespace {

// Counts the rows that contain part anywhere, so a check can prove that a log line appears exactly
// once rather than at least once.
int rowsContaining(const QStringList& rows, const QString& part) {
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [&part](const QString& row) { return row.contains(part); }));
}

} // namespace

class TestUdpListeners : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A port held by another socket is one incident; the box stays ticked, the ticks
    // retry silently, and the listener opens by itself once the port is free.
    void heldPortIsAnIncidentUntilItOpens() {
        RealProgramFixture f;
        // Binding to port 0 lets the system choose a free port, and a return of 0 is success here;
        // holder keeps that port taken, so the listener's own bind on it fails.
        LinuxUdpSocket holder;
        QCOMPARE(holder.bind(QStringLiteral("127.0.0.1"), 0, 17), 0);
        const QString port = QString::number(holder.localPort());
        FrmSetup& s = f.program.frmSetup;
        UdpReception& reception = f.program.reception;
        // Address and port are filled before the box is ticked, because ticking is what makes the
        // open attempt; the checks below run right after setValue with no event processing.
        s.TexteUDPIPSource[2].setText(QStringLiteral("127.0.0.1"));
        s.TexteUDPPortSource[2].setText(port);
        s.CheckUDPInActif[2].setValue(1);

        const ListField& incidents = f.program.frmMain.ListeIncidents[0];
        // The bind failed, so the handle is -1, yet the box stays ticked and exactly one incident
        // names the address, port and index 2.
        QCOMPARE(reception.SocketWrenchUDPIn[2]->handle(), -1);
        QCOMPARE(s.CheckUDPInActif[2].value(), 1);
        QCOMPARE(incidents.rows().size(), 1);
        QVERIFY(incidents.rows()[0].contains(QStringLiteral("Err: AddressInUse: 127.0.0.1:") +
                                             port + QStringLiteral(" |Idx: 2")));
        // Two manual ticks while the port is still held must add neither an incident nor a log
        // line, which is what makes the retries silent.
        const int lines = int(f.program.frmMainBis.ListeLogTemp.rows().size());
        reception.Timer30s_Timer();
        reception.Timer30s_Timer();
        QCOMPARE(incidents.rows().size(), 1);
        QCOMPARE(int(f.program.frmMainBis.ListeLogTemp.rows().size()), lines);

        // Releasing the port and cutting Timer30s to 1 ms lets the program's own timer, not a
        // manual call, make the retry that succeeds within QTRY_VERIFY's wait.
        holder.disconnectSocket();
        f.program.sound4Link.Timer30s.setInterval(1); // the program's own tick
        QTRY_VERIFY(reception.SocketWrenchUDPIn[2]->handle() != -1);
        QVERIFY(!reception.cannotOpen(2));
        // The reopen line counts the failures: the one when the box was ticked plus the two manual
        // ticks make 3.
        QCOMPARE(
            rowsContaining(f.program.frmMainBis.ListeLogTemp.rows(),
                           QStringLiteral("UDP: SocketWrenchUDPIn.Binded to: 127.0.0.1:") + port +
                               QStringLiteral(" (Index: 2), open again after 3 failed attempts")),
            1);
        // A datagram sent to the reopened port must show up in ListeReception, proving the
        // listener receives and does not merely bind.
        QUdpSocket player;
        player.writeDatagram("<SD4:a=1>", QHostAddress::LocalHost, quint16(port.toUInt()));
        QTRY_COMPARE(f.program.frmMain.ListeReception.rows().size(), 1);
    }

    void sourcesDecideWhoMaySend_data() {
        QTest::addColumn<QString>("sources");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("taken");
        QTest::newRow("an allowed address") << "127.0.0.1"
                                            << "127.0.0.1" << true;
        QTest::newRow("another address") << "127.0.0.1"
                                         << "127.0.0.2" << false;
        QTest::newRow("in the network") << "::1, 127.0.0.0/30"
                                        << "127.0.0.2" << true;
        QTest::newRow("outside the network") << "127.0.0.0/31"
                                             << "127.0.0.2" << false;
        QTest::newRow("no sources: any sender") << ""
                                                << "127.0.0.2" << true;
    }
    // A refused datagram is counted and logged once, and never reaches the relay.
    void sourcesDecideWhoMaySend() {
        QFETCH(QString, sources);
        QFETCH(QString, sender);
        QFETCH(bool, taken);
        RealProgramFixture f;
        // Sources are set before listen(1) so the listener opens with them.
        f.program.frmSetup.UdpInSources[1] = sources;
        const quint16 port = f.listen(1);
        QVERIFY(port != 0);
        QUdpSocket player;
        // Binding the player to the sender address makes that address the datagram's source, which
        // is what the listener compares with Sources.
        QVERIFY(player.bind(QHostAddress(sender), 0));
        // Two datagrams are sent so the test can tell each refusal is counted while the warning is
        // logged only once.
        for (int n = 0; n < 2; ++n) {
            player.writeDatagram("<RDS:PS><Msg:MORNING>", QHostAddress::LocalHost, port);
        }
        // A reference to the live counter, so QTRY_COMPARE reads it again while events are
        // processed.
        const quint64& refused = f.program.state.relayCounters.listeners[1].refused;
        if (taken) {
            QTRY_COMPARE(f.program.frmMain.ListeReception.rows().size(), 2);
            QCOMPARE(refused, 0u);
            return;
        }
        QTRY_COMPARE(refused, 2u);
        QVERIFY(f.program.frmMain.ListeReception.rows().isEmpty());
        QCOMPARE(rowsContaining(f.program.frmMainBis.ListeLogTemp.rows(),
                                QStringLiteral("Warning: UDP: datagram refused, its sender ") +
                                    sender + QStringLiteral(" is not one of the Sources")),
                 1);
        // No "Added to ListeDataArrival" line shows the refused datagrams never got as far as the
        // queue.
        QCOMPARE(rowsContaining(f.program.frmMainBis.ListeLogTemp.rows(),
                                QStringLiteral("Added to ListeDataArrival")),
                 0);
    }

    // Sources that cannot be read never open the listener to every sender.
    void unreadableSourcesLeaveTheListenerClosed() {
        RealProgramFixture f;
        // The second address has an octet above 255, so the whole list is unreadable and listen
        // returns 0 instead of a port.
        f.program.frmSetup.UdpInSources[0] = QStringLiteral("192.168.10.20, 192.168.10.300");
        QCOMPARE(f.listen(0), 0);
        // A tick must not open the listener either, so unreadable Sources never fall back to
        // taking every sender.
        f.program.reception.Timer30s_Timer();
        QCOMPARE(f.program.reception.SocketWrenchUDPIn[0]->handle(), -1);
        const QStringList incidents = f.program.frmMain.ListeIncidents[0].rows();
        QCOMPARE(incidents.size(), 1);
        QVERIFY(incidents[0].contains(QStringLiteral(
            "Sources cannot be read, the listener stays closed: \"192.168.10.300\"")));
    }

    // Each row pairs input text with describe() of the result; an empty expected value means
    // refusal. Blank text reads as "any", and entries come back separated by a comma and one
    // blank. The last row is 261 characters long and is refused although its only entry is a valid
    // address.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // empty: refused
        QTest::newRow("blank") << "  "
                               << "any";
        QTest::newRow("address and network") << " 192.168.10.20, 192.168.10.0/24 "
                                             << "192.168.10.20, 192.168.10.0/24";
        QTest::newRow("IPv6 network") << "fe80::/10,::1"
                                      << "fe80::/10, ::1";
        QTest::newRow("short IPv4") << "10.1"
                                    << "";
        QTest::newRow("prefix too long") << "10.0.0.0/33"
                                         << "";
        QTest::newRow("host name") << "player.example"
                                   << "";
        QTest::newRow("commas only") << " , "
                                     << "";
        QTest::newRow("may have been cut") << QString(254, QLatin1Char(' ')) + "1.2.3.4"
                                           << "";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QString reason;
        const std::optional<ListenerSources> sources = ListenerSources::parse(text, reason);
        // An empty string stands for refusal, so describe() is compared only when parsing
        // succeeded.
        QCOMPARE(sources ? sources->describe() : QString(), read);
        // A reason is set exactly when parsing fails, so the optional and the reason never
        // disagree.
        QCOMPARE(reason.isEmpty(), sources.has_value());
    }
};

QTEST_GUILESS_MAIN(TestUdpListeners)
#include "tst_udplisteners.moc"
