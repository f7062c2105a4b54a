#include "sound4/SessionFailures.h"

#include <QtTest>

class TestSessionFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backOff_data() {
        QTest::addColumn<QString>("events"); // l: a failed login, s: a failed session
        QTest::addColumn<QList<qint64>>("delays");
        QTest::newRow("logins keep failing")
            << "lllll" << QList<qint64>{30000, 60000, 120000, 300000, 300000};
        QTest::newRow("a hung session stays at the cadence")
            << "slsl" << QList<qint64>{30000, 30000, 30000, 60000};
    }
    void backOff() {
        QFETCH(QString, events);
        QFETCH(QList<qint64>, delays);
        SessionFailures f;
        QList<qint64> got;
        for (const QChar event : events) {
            got << (event == QLatin1Char('l') ? f.loginFailed(0) : f.sessionFailed(0)).retryInMs;
        }
        QCOMPARE(got, delays);
    }

    // The first failure is the incident, the others are counted and told at most once
    // an hour; the outage's end says how many there were.
    void reportsOfAnOutage() {
        SessionFailures f;
        QCOMPARE(f.loginFailed(0).report, SessionFailures::Report::Incident);
        qint64 now = 0;
        int summaries = 0;
        int lastCount = 0;
        for (int i = 0; i < 2 * 12 * 24; ++i) { // two days of attempts every 5 minutes
            now += 300000;
            const SessionFailures::Failure failure = f.loginFailed(now);
            QVERIFY(failure.report != SessionFailures::Report::Incident);
            if (failure.report == SessionFailures::Report::Summary) {
                ++summaries;
                lastCount = failure.counted;
            }
        }
        QCOMPARE(summaries, 48); // two days of attempts: one line an hour
        QCOMPARE(lastCount, 12);
        QCOMPARE(f.loginAccepted(), 1 + 2 * 12 * 24);
        QVERIFY(!f.inOutage());
        QCOMPARE(f.loginFailed(now).report, SessionFailures::Report::Incident); // a new outage
        QCOMPARE(f.loginAccepted(), 1);
        QCOMPARE(f.loginAccepted(), 0); // no outage, nothing to tell
    }

    // The operator's click starts the back-off again without ending the outage.
    void restartBackOff() {
        SessionFailures f;
        f.loginFailed(0);
        f.loginFailed(0);
        QCOMPARE(f.loginFailed(0).retryInMs, 120000);
        f.restartBackOff();
        const SessionFailures::Failure failure = f.loginFailed(0);
        QCOMPARE(failure.retryInMs, 30000);
        QCOMPARE(failure.report, SessionFailures::Report::Counted);
    }
};

QTEST_GUILESS_MAIN(TestSessionFailures)
#include "tst_sessionfailures.moc"
