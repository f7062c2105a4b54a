// The single copy on a root: a second lock on the same file is refused while the
// first is held, and the system's list of locks tells whether anyone holds it (what
// a user who cannot open another user's lock is told).
#include "platform/InstanceLock.h"

#include <QTemporaryDir>
#include <QtTest>

class TestInstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void heldOnceAndSeenHeld() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/KZ3_Trelvo.lock");
        QVERIFY(!FileInstanceLock::lockedBySomeone(path)); // no file yet
        {
            FileInstanceLock first(path);
            QVERIFY(!first.otherCopyRunning());
            QVERIFY(FileInstanceLock::lockedBySomeone(path));
            FileInstanceLock second(path);
            QVERIFY(second.otherCopyRunning());
            QVERIFY(!second.unreadableAndFree());
        }
        QVERIFY(!FileInstanceLock::lockedBySomeone(path)); // released with its holder
        FileInstanceLock again(path);
        QVERIFY(!again.otherCopyRunning());
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
