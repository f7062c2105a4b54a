// The settings file read again while the relay runs, on real sockets: a unit whose
// port changed gets a new session and its messages follow, the other unit's session
// is not touched and loses nothing, a listener whose port changed is opened on the
// new one (before the old one closes), and a value that cannot be used keeps
// everything as it runs.
#include "RelayFaultFixture.h"
#include "SimulatorProcess.h"

#include "shell/SettingsReload.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// A loopback address of this test process alone, so that a fixed port on it meets
// no other test's.
QString ownLoopback() {
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.%1.%2.9").arg(1 + pid % 250).arg((pid / 250) % 250);
}

// The numbers of the messages "<prefix>n" a unit received, in order.
QList<int> numbers(const QList<QByteArray>& lines, const QByteArray& prefix) {
    QList<int> out;
    for (const QByteArray& line : linesStarting(lines, prefix)) {
        out << line.mid(prefix.size()).toInt();
    }
    return out;
}

// The local port of this process's established TCP connection to a loopback port
// (the kernel's table): the same before and after means the same session.
quint16 localPortTo(quint16 remotePort) {
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : table.readAll().split('\n').mid(1)) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "sl local_address rem_address st ...": addresses as HEXIP:HEXPORT, 01 established.
        if (f.size() > 3 && f.at(3) == "01" &&
            f.at(2).endsWith(':' +
                             QByteArray::number(remotePort, 16).toUpper().rightJustified(4, '0'))) {
            return quint16(f.at(1).mid(f.at(1).indexOf(':') + 1).toUShort(nullptr, 16));
        }
    }
    return 0;
}

struct ReloadRig {
    SimulatorProcess unit0, unit1, unit1Moved;
    FaultFixture f;
    QString settingsFile = f.program.settings.settingsFile();
    int sent = 0;
    QTimer player;

    ReloadRig() {
        f.unitOn(0, unit0.port());
        f.unitOn(1, unit1.port());
        FrmSetup& s = f.program.frmSetup;
        s.TexteUDPIPSource[1].setText(ownLoopback());
        s.TexteUDPPortSource[1].setText(QStringLiteral("5600"));
        s.CheckUDPInActif[1].setValue(1);
        // The file says what runs.
        f.program.settings.SaveSettings();
        f.program.settings.SaveSettingsPeripheriques();
        // 20 messages a second to each unit.
        player.setInterval(50);
        QObject::connect(&player, &QTimer::timeout, [this] {
            f.send("<SD4:preset.name=A" + QByteArray::number(sent) + "><NoSound4:0>");
            f.send("<SD4:preset.name=B" + QByteArray::number(sent) + "><NoSound4:1>");
            ++sent;
        });
    }
    void write(const QString& section, const QString& key, const QString& value) {
        QVERIFY(f.program.ini.EcritureIni(settingsFile, section, key, value));
    }
    bool reload() { return SettingsReload(f.program).run(); }
    quint16 listenerPort(int i) const {
        return quint16(f.program.reception.SocketWrenchUDPIn[size_t(i)]->localPort());
    }
};

} // namespace

class TestReload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unitMovedWhileTheOtherRelays();
    void listenerMovedAndBadValueRefused();
    void listenerNeverLeftClosed();
    void endpointOpensBeforeItCloses();
};

void TestReload::unitMovedWhileTheOtherRelays() {
    ReloadRig r;
    QVERIFY(r.f.program.sessions.authorised(0) && r.f.program.sessions.authorised(1));
    const quint16 session = localPortTo(r.unit0.port());
    QVERIFY(session != 0);
    r.player.start();
    QTest::qWait(1000);
    r.write(QStringLiteral("Sound4"), QStringLiteral("Port_1"),
            QString::number(r.unit1Moved.port()));
    QVERIFY(r.reload());
    QTest::qWait(1500);
    r.player.stop();
    const int sent = r.sent;
    QTRY_COMPARE_WITH_TIMEOUT(numbers(r.unit0.received(), "preset.name=A").size(), qsizetype(sent),
                              10000);
    // Unit 1: one session all along, every message once and in order.
    QList<int> expected;
    for (int i = 0; i < sent; ++i) {
        expected << i;
    }
    QCOMPARE(numbers(r.unit0.received(), "preset.name=A"), expected);
    QCOMPARE(linesStarting(r.unit0.received(), "login ").size(), qsizetype(1));
    QCOMPARE(localPortTo(r.unit0.port()), session); // the same TCP connection
    // Unit 2: on its new port, what it was sent during the move arrives there; the
    // messages reach one unit or the other, none is lost, the new one in order.
    QTRY_VERIFY_WITH_TIMEOUT(!numbers(r.unit1Moved.received(), "preset.name=B").isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(numbers(r.unit1Moved.received(), "preset.name=B").last() == sent - 1,
                             10000);
    const QList<int> moved = numbers(r.unit1Moved.received(), "preset.name=B");
    QVERIFY(std::is_sorted(moved.begin(), moved.end()));
    QSet<int> arrived(moved.begin(), moved.end());
    const QList<int> before = numbers(r.unit1.received(), "preset.name=B");
    arrived.unite(QSet<int>(before.begin(), before.end()));
    QCOMPARE(arrived.size(), qsizetype(sent));
    const QString log = r.f.traceText();
    QVERIFY2(log.contains(QStringLiteral("Settings: reloaded from ")) &&
                 log.contains(QStringLiteral("Sound4 #1 new session on 127.0.0.1:") +
                              QString::number(r.unit1Moved.port())),
             qPrintable(log.right(3000)));
    QVERIFY(!log.contains(QStringLiteral("Sound4 #0 new session")));
}

void TestReload::listenerMovedAndBadValueRefused() {
    ReloadRig r;
    const QString section = QStringLiteral("Peripheriques_Reseau_Reception_UDP_1");
    QCOMPARE(r.listenerPort(1), quint16(5600));
    r.write(section, QStringLiteral("Port"), QStringLiteral("5601"));
    r.write(QStringLiteral("Sound4"), QStringLiteral("Rejouer_Cles"),
            QStringLiteral(" Preset.Name"));
    QVERIFY(!r.f.program.dataArrival.onAir().isStateKey(QStringLiteral("preset.name")));
    QVERIFY(r.reload());
    QCOMPARE(r.listenerPort(1), quint16(5601));
    // The keys given again after an outage take the file's list at once.
    QVERIFY(r.f.program.dataArrival.onAir().isStateKey(QStringLiteral("preset.name")));
    QUdpSocket socket;
    socket.writeDatagram("<RDS:PS><Msg:MOVED>", QHostAddress(ownLoopback()), 5601);
    QTRY_VERIFY_WITH_TIMEOUT(r.unit0.received().contains("rds.ps=MOVED"), 5000);
    // The old port is free again.
    QUdpSocket old;
    QVERIFY(old.bind(QHostAddress(ownLoopback()), 5600));

    // A value that cannot be used: nothing changes, one incident names it.
    r.write(section, QStringLiteral("Sources"), QStringLiteral("300.1.2.3/99"));
    r.write(QStringLiteral("Sound4"), QStringLiteral("Port_1"),
            QString::number(r.unit1Moved.port()));
    QVERIFY(!r.reload());
    QCOMPARE(r.listenerPort(1), quint16(5601));
    QCOMPARE(r.f.program.frmSetup.TexteSound4Port[1].text(), QString::number(r.unit1.port()));
    const QString incidents = r.f.program.frmMain.ListeIncidents[0].rows().join(u'\n');
    QCOMPARE(incidents.count(QStringLiteral("refused, the running settings are kept")), 1);
    QVERIFY(incidents.contains(
        QStringLiteral("(Sources of [Peripheriques_Reseau_Reception_UDP_1]) cannot be read")));
    QVERIFY(r.f.program.sessions.authorised(1));

    // An unchanged file: nothing touched.
    r.write(section, QStringLiteral("Sources"), QString());
    r.write(QStringLiteral("Sound4"), QStringLiteral("Port_1"), QString::number(r.unit1.port()));
    QVERIFY(r.reload());
    QVERIFY(r.f.traceText().contains(QStringLiteral(": nothing changed")));
}

// Whatever the reload brings, the player's listener relays all along: a datagram that
// waits in its socket when the reload runs is relayed too.
void TestReload::listenerNeverLeftClosed() {
    ReloadRig r;
    const QString section = QStringLiteral("Peripheriques_Reseau_Reception_UDP_1");
    QUdpSocket player;
    int sent = 0;
    // Sent before the reload, read after it: waits in the listener's socket meanwhile.
    const auto waiting = [&](quint16 port) {
        const QByteArray name = "W" + QByteArray::number(++sent);
        player.writeDatagram("<RDS:PS><Msg:" + name + ">", QHostAddress(ownLoopback()), port);
        return "rds.ps=" + name;
    };
    const auto relayed = [&r](const QByteArray& line) {
        return QTest::qWaitFor([&] { return r.unit0.received().contains(line); }, 5000);
    };
    const auto incidents = [&r](const QString& what) {
        return r.f.program.frmMain.ListeIncidents[0].rows().filter(what).size();
    };
    // An address that is no address: the judge refuses the file.
    r.write(section, QStringLiteral("IP"), QStringLiteral("300.1.1.1"));
    QByteArray line = waiting(5600);
    QVERIFY(!r.reload());
    QVERIFY(relayed(line));
    QCOMPARE(incidents(QStringLiteral("IP of [") + section + QStringLiteral("])")), 1);
    // An address of another machine: only binding tells; the listener stays.
    r.write(section, QStringLiteral("IP"), QStringLiteral("192.0.2.1"));
    r.write(section, QStringLiteral("Port"), QStringLiteral("5601"));
    line = waiting(5600);
    QVERIFY(r.reload());
    QVERIFY(relayed(line));
    QCOMPARE(incidents(QStringLiteral("cannot move to 192.0.2.1:5601")), 1);
    QCOMPARE(r.listenerPort(1), quint16(5600));
    QCOMPARE(r.f.program.frmSetup.TexteUDPIPSource[1].text(), ownLoopback());
    QVERIFY(!r.f.program.reception.cannotOpen(1));
    // New senders alone: the same socket goes on.
    r.write(section, QStringLiteral("IP"), ownLoopback());
    r.write(section, QStringLiteral("Port"), QStringLiteral("5600"));
    r.write(section, QStringLiteral("Sources"), QStringLiteral("127.0.0.0/8"));
    line = waiting(5600);
    QVERIFY(r.reload());
    QVERIFY(relayed(line));
    // Moved: bound on the new port, then the old one read and closed.
    r.write(section, QStringLiteral("Port"), QStringLiteral("5601"));
    line = waiting(5600);
    QVERIFY(r.reload());
    QVERIFY(relayed(line));
    QCOMPARE(r.listenerPort(1), quint16(5601));
    QUdpSocket old;
    QVERIFY(old.bind(QHostAddress(ownLoopback()), 5600));
    player.writeDatagram("<RDS:PS><Msg:AFTER>", QHostAddress(ownLoopback()), 5601);
    QTRY_VERIFY_WITH_TIMEOUT(r.unit0.received().contains("rds.ps=AFTER"), 5000);
    QCOMPARE(incidents(QStringLiteral("Err: UDP")), 1); // the move refused, nothing else
    // A name is looked up without waiting, the old socket serving meanwhile.
    r.write(section, QStringLiteral("IP"), QStringLiteral("no-such-host.invalid"));
    QVERIFY(r.reload());
    QTRY_COMPARE(incidents(QStringLiteral("cannot move to no-such-host.invalid:5601: the name "
                                          "does not resolve: it goes on at ") +
                           ownLoopback() + QStringLiteral(":5601")),
                 1);
    QCOMPARE(r.listenerPort(1), quint16(5601));
    r.write(section, QStringLiteral("IP"), QStringLiteral("localhost"));
    r.write(section, QStringLiteral("Port"), QStringLiteral("0"));
    QVERIFY(r.reload());
    QTRY_VERIFY(r.listenerPort(1) != 5601);
    player.writeDatagram("<RDS:PS><Msg:NAMED>", QHostAddress::LocalHost, r.listenerPort(1));
    QVERIFY(relayed("rds.ps=NAMED"));
    QCOMPARE(incidents(QStringLiteral("Err: UDP")), 2);
}

// The supervision endpoint likewise: a new address that cannot be opened keeps the
// old endpoint answering; a new port opens beside it before it closes.
void TestReload::endpointOpensBeforeItCloses() {
    ReloadRig r;
    const QString section = QStringLiteral("Supervision");
    const auto answers = [](quint16 port) {
        QTcpSocket client;
        client.connectToHost(QHostAddress(ownLoopback()), port);
        return client.waitForConnected(2000);
    };
    r.write(section, QStringLiteral("Adresse"), ownLoopback());
    r.write(section, QStringLiteral("Port"), QStringLiteral("5700"));
    QVERIFY(r.reload());
    QCOMPARE(r.f.program.supervision.port(), quint16(5700));
    r.write(section, QStringLiteral("Adresse"), QStringLiteral("192.0.2.1"));
    QVERIFY(r.reload());
    QCOMPARE(r.f.program.supervision.port(), quint16(5700));
    QVERIFY(answers(5700));
    const QStringList incidents =
        r.f.program.frmMain.ListeIncidents[0].rows().filter(QStringLiteral("Supervision"));
    QCOMPARE(incidents.size(), 1);
    QVERIFY2(incidents[0].contains(QStringLiteral("192.0.2.1:5700")) &&
                 incidents[0].contains(QStringLiteral("goes on at")),
             qPrintable(incidents[0]));
    r.write(section, QStringLiteral("Adresse"), ownLoopback());
    r.write(section, QStringLiteral("Port"), QStringLiteral("5701"));
    QVERIFY(r.reload());
    QCOMPARE(r.f.program.supervision.port(), quint16(5701));
    QVERIFY(answers(5701));
    QTcpServer old;
    QVERIFY(old.listen(QHostAddress(ownLoopback()), 5700));
}

QTEST_GUILESS_MAIN(TestReload)
#include "tst_sound4link_reload.moc"
