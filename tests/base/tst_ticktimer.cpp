#include "base/TickTimer.h"

#include <QSignalSpy>
#include <QTest>

class TestTickTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Switched off between ticks, it says nothing until switched on again, and then
    // ticks as before: switching is only noted.
    void offMeansSilent() {
        TickTimer timer;
        timer.setInterval(10);
        QSignalSpy ticks(&timer, &TickTimer::timeout);
        QCOMPARE(timer.remainingTime(), -1);
        timer.start();
        QVERIFY(timer.isActive());
        QTRY_VERIFY(ticks.count() >= 2);
        timer.stop();
        QVERIFY(!timer.isActive());
        QCOMPARE(timer.remainingTime(), -1);
        ticks.clear();
        QTest::qWait(60);
        QCOMPARE(ticks.count(), 0);
        timer.start();
        QVERIFY(timer.remainingTime() >= 0);
        QTRY_VERIFY(ticks.count() >= 1);
    }

    // Switched on and off many times within one interval: no tick while off, and
    // the ticks go on once it stays on.
    void manySwitchesWithinATick() {
        TickTimer timer;
        timer.setInterval(20);
        QSignalSpy ticks(&timer, &TickTimer::timeout);
        for (int i = 0; i < 1000; ++i) {
            timer.start();
            timer.stop();
        }
        QTest::qWait(60);
        QCOMPARE(ticks.count(), 0);
        timer.start();
        QTRY_VERIFY(ticks.count() >= 1);
    }
};

QTEST_GUILESS_MAIN(TestTickTimer)
#include "tst_ticktimer.moc"
