#include "FakeDescriptorStore.h"
#include "ProgramFixture.h"
#include "platform/KeptDescriptors.h"
#include "platform/MemoryFile.h"
#include "relay/MessageJournal.h"
#include "shell/ServiceHandover.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

// What a process of the service makes of what the previous one kept: a session is
// taken over only from a state it can read that names the same unit, address and
// user; anything else is a fresh start, told in one line, the kept session closed
// (its unit sees the end) and never logged in on twice; the undelivered messages
// go to the queues first, in order, and a list edit already written does not.
class TestServiceHandover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takesOverOnlyWhatItCanTrust_data() {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("takenOver");
        QTest::addColumn<QString>("told");
        const auto state = [](int format, const QString& host) {
            QJsonObject unit = ServiceHandover::unitState(0, host, QStringLiteral("3003"),
                                                          QStringLiteral("admin"), true);
            unit[QStringLiteral("onAir")] = QJsonArray{QStringLiteral("rds.ps=RADIO")};
            return QJsonDocument(QJsonObject{{QStringLiteral("format"), format},
                                             {QStringLiteral("units"), QJsonArray{unit}}})
                .toJson();
        };
        QTest::newRow("same unit") << state(1, QStringLiteral("10.0.0.5")) << true << QString();
        QTest::newRow("unit moved meanwhile")
            << state(1, QStringLiteral("10.0.0.6")) << false << QString();
        QTest::newRow("another format")
            << state(2, QStringLiteral("10.0.0.5")) << false
            << QStringLiteral("not used (its format version is 2, this program reads 1)");
        QTest::newRow("damaged") << QByteArray("{\"format\":1,\"units\":[") << false
                                 << QStringLiteral("not used (it is damaged)");
    }
    void takesOverOnlyWhatItCanTrust() {
        QFETCH(QByteArray, state);
        QFETCH(bool, takenOver);
        QFETCH(QString, told);

        FakeDescriptorStore store;
        // The previous process: its journal (two messages, a list edit it wrote), its
        // state and the session of unit 0, whose far end plays the unit.
        {
            MessageJournal journal(store);
            QVERIFY(journal.open(0));
            journal.commit({});
            journal.received(0, QStringLiteral("<Sound4:1><Cmd:k+=1>"));
            journal.written(journal.taken(0));
            journal.received(1, QStringLiteral("first & +OK"));
            journal.received(0, QStringLiteral("second"));
            journal.settleAbsent({1});
        }
        MemoryFile file("state");
        QVERIFY(file.append(state));
        store.keep(file.fd(), ServiceHandover::StateName);
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        store.keep(pair[0], "unit-0");
        ::close(pair[0]);
        store.handOn();

        ProgramFixture f;
        Program& p = f.program;
        p.frmSetup.TexteSound4IP[0].setText(QStringLiteral("10.0.0.5"));
        p.frmSetup.TexteSound4Port[0].setText(QStringLiteral("3003"));
        p.frmSetup.TexteSound4User[0].setText(QStringLiteral("admin"));
        KeptDescriptors kept(store);
        ServiceHandover handover(p, store, kept);
        handover.begin();
        handover.listenersOpened();
        // The messages not delivered, in order; the list edit it wrote, not again.
        QCOMPARE(p.playerQueues.ListeDataArrival[1].rows(), QStringList{"first & +OK"});
        QCOMPARE(p.playerQueues.ListeDataArrival[0].rows(), QStringList{"second"});
        p.sessions.CommandSound4Login_Click(0);
        handover.started();

        QCOMPARE(f.telnet(0).adopted != -1, takenOver);
        QCOMPARE(f.telnet(0).connects.isEmpty(), takenOver); // a login anew otherwise
        const QStringList lines = p.frmMainBis.ListeLogTemp.rows() + p.frmSetup.ListeLog.rows();
        const bool toldIt = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) {
            return !told.isEmpty() && l.contains(told);
        });
        QCOMPARE(toldIt, !told.isEmpty());
        // Not taken over, the kept session is closed: the unit sees its end.
        char byte = 0;
        if (!takenOver) {
            QCOMPARE(::recv(pair[1], &byte, 1, MSG_DONTWAIT), ssize_t(0));
        } else {
            ::close(f.telnet(0).adopted);
        }
        ::close(pair[1]);
        // Nothing of the previous process is left in the store but the listeners'.
        QCOMPARE(store.keptUnder("unit-").size(), std::size_t(0));
        QCOMPARE(store.keptUnder(ServiceHandover::StateName).size(), std::size_t(0));
        QCOMPARE(store.keptUnder("journal-").size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestServiceHandover)
#include "tst_servicehandover.moc"
