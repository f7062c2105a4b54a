#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

// The ways the system asks the program to stop, each turned into one request on the
// event loop: a real SIGTERM, and the quit request with which the session manager
// ends the session.
class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalBecomesARequest() {
        TerminationSignals signals;
        QSignalSpy requests(&signals, &TerminationSignals::terminationRequested);
        QCOMPARE(::raise(SIGTERM), 0);
        QVERIFY(requests.wait(10000));
        QCOMPARE(requests.at(0).at(0).toInt(), SIGTERM);
    }

    // The quit request becomes a termination and goes no further: the application
    // neither leaves its loop nor closes its windows on its own.
    void sessionEndBecomesARequest() {
        TerminationSignals signals;
        QSignalSpy requests(&signals, &TerminationSignals::terminationRequested);
        QEventLoop loop;
        // As the session manager's connection does it: sent, from the running loop.
        QMetaObject::invokeMethod(
            &loop,
            [] {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
            },
            Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.exit(7); }, Qt::QueuedConnection);
        QCOMPARE(loop.exec(), 7);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toInt(), int(TerminationSignals::SessionEnd));
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
