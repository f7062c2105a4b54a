#include "sound4/QuickReconnection.h"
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

    // The attempts after a lost session, as times in seconds: "L" the loss of a
    // session on air for a minute, "l" of one on air for a second, "a" an attempt
    // (failed), "c" one that connected, "e" the attempts end, "+n" time passing.
    // Per attempt: "y" made, "n" the attempts are over; per loss: "S" started or "-".
    void quickReconnection_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("told"); // what the end says, empty: nothing
        QTest::newRow("a reboot of 6 s") << "L +2 a +2 a +2 c e"
                                         << "Syyy"
                                         << "TELNET: Sound4 #0: 2 connection attempts failed in "
                                            "6 s, the last: refused";
        QTest::newRow("back at the first attempt") << "L +2 c e"
                                                   << "Sy"
                                                   << "";
        QTest::newRow("3 minutes, then the cadence")
            << "L +100 a +80 a +1 a e"
            << "Syyn"
            << "TELNET: Sound4 #0: 2 connection attempts failed in 181 s, the last: refused";
        QTest::newRow("a short session lost soon after: the cadence") << "L +2 c e +5 l +200 l"
                                                                      << "Sy-S"
                                                                      << "";
        QTest::newRow("a steady session lost soon after: attempts again") << "L +2 c e +60 L"
                                                                          << "SyS"
                                                                          << "";
    }
    void quickReconnection() {
        QFETCH(QString, script);
        QFETCH(QString, got);
        QFETCH(QString, told);
        QuickReconnection quick;
        qint64 now = 0;
        QString seen;
        QString said;
        for (const QString& step : script.split(u' ')) {
            if (step.startsWith(u'+')) {
                now += qint64(step.mid(1).toInt()) * 1000;
            } else if (step == u"L" || step == u"l") {
                seen += quick.lost(now, step == u"L" ? 60000 : 1000) ? u'S' : u'-';
            } else if (step == u"e") {
                said = quick.end(now, QStringLiteral("Sound4 #0"));
            } else {
                const bool made = quick.attempt(now);
                seen += made ? u'y' : u'n';
                if (made && step == u"a") {
                    quick.failed(QStringLiteral("refused"));
                }
                quick.attemptEnded(step == u"c");
            }
        }
        QCOMPARE(seen, got);
        QCOMPARE(said, told);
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
