#include "relay/PlayerQueues.h"

#include <QtTest>

// When the dispatcher's pass is asked for: at once after a quiet moment (every queue
// empty), at the tick otherwise.
class TestPlayerQueues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstPassAfterAQuietMoment_data() {
        QTest::addColumn<bool>("timerRunning"); // for messages held for a unit
        QTest::addColumn<bool>("alreadyQueued");
        QTest::addColumn<bool>("read"); // read from a listener, or queued by the program
        QTest::addColumn<int>("passes");
        QTest::newRow("read, timer off") << false << false << true << 1;
        QTest::newRow("read, timer on for held messages") << true << false << true << 1;
        QTest::newRow("read behind a queued one") << true << true << true << 0;
        QTest::newRow("queued, timer off") << false << false << false << 1;
        QTest::newRow("queued, timer on for held messages") << true << false << false << 1;
        QTest::newRow("queued behind a queued one") << true << true << false << 0;
    }
    void firstPassAfterAQuietMoment() {
        QFETCH(bool, timerRunning);
        QFETCH(bool, alreadyQueued);
        QFETCH(bool, read);
        QFETCH(int, passes);
        PlayerQueues queues;
        int ran = 0;
        queues.firstPass = [&ran] { ++ran; };
        if (alreadyQueued) {
            queues.ListeDataArrival[3].addItem(QStringLiteral("<SD4:older>"));
        }
        if (timerRunning) {
            queues.TimerDataArrival.start();
        }
        if (read) {
            queues.appendRead(0, QStringLiteral("<SD4:preset.name=A>"));
            queues.deliveryEnded();
        } else {
            queues.append(0, QStringLiteral("<SD4:preset.name=A>"));
            QCoreApplication::processEvents(); // the posted pass
        }
        QCOMPARE(ran, passes);
        QVERIFY(queues.TimerDataArrival.isActive()); // the tick follows in every case
    }
};

QTEST_GUILESS_MAIN(TestPlayerQueues)
#include "tst_playerqueues.moc"
