#include "FakeDescriptorStore.h"
#include "platform/MemoryFile.h"
#include "relay/MessageJournal.h"

#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

// The journal of messages read and not delivered, as the next process reads it back
// from the store: what is settled is gone, what a unit holds or owes stays, a list
// edit written is marked, damage and other formats are told, and a compaction
// loses nothing.
class TestMessageJournal : public QObject {
    Q_OBJECT

private:
    static MessageJournal::Recovered recoverFrom(const FakeDescriptorStore& store) {
        return MessageJournal::recover(store.keptUnder("journal-"));
    }
    static QStringList texts(const MessageJournal::Recovered& r) {
        QStringList out;
        for (const MessageJournal::Pending& p : r.pending) {
            out << QString::number(p.listener) + QLatin1Char(':') + p.text +
                       (p.written ? QStringLiteral("!") : QString());
        }
        return out;
    }

private Q_SLOTS:
    // Script: "r<listener>:<text>" read, "t<listener>" taken, "w" the last taken
    // written, "s" settle all taken but those held ("h" holds the last taken).
    void recoversWhatIsNotDelivered_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("pending");
        QTest::newRow("read, not taken")
            << QStringList{"r0:a", "r1:b", "r0:c"} << QStringList{"0:a", "1:b", "0:c"};
        QTest::newRow("taken and answered")
            << QStringList{"r0:a", "r0:b", "t0", "s"} << QStringList{"0:b"};
        QTest::newRow("taken and held")
            << QStringList{"r0:a", "r0:b", "t0", "h", "t0", "s"} << QStringList{"0:a"};
        QTest::newRow("list edit written")
            << QStringList{"r2:<Sound4:1><Cmd:k+=1>", "t2", "w", "h", "s"}
            << QStringList{"2:<Sound4:1><Cmd:k+=1>!"};
        QTest::newRow("hostile text kept whole")
            << QStringList{"r0:+OK & Error\tl\u00e9", "r0:", "t0", "h", "s"}
            << QStringList{"0:+OK & Error\tl\u00e9", "0:"};
    }
    void recoversWhatIsNotDelivered() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, pending);
        FakeDescriptorStore store;
        MessageJournal journal(store);
        QVERIFY(journal.open(0));
        journal.commit({});
        QSet<quint64> held;
        quint64 last = 0;
        for (const QString& step : script) {
            const qint16 listener = qint16(step.mid(1, 1).toInt());
            switch (step.at(0).toLatin1()) {
            case 'r':
                journal.received(listener, step.mid(3));
                break;
            case 't':
                last = journal.taken(listener);
                QVERIFY(last != 0);
                break;
            case 'w':
                journal.written(last);
                break;
            case 'h':
                held.insert(last);
                break;
            case 's':
                journal.settleAbsent(held);
                break;
            }
        }
        const MessageJournal::Recovered r = recoverFrom(store);
        QVERIFY(r.problem.isEmpty());
        QCOMPARE(texts(r), pending);
        QCOMPARE(qsizetype(journal.live()), pending.size());
    }

    // What the next process makes of a file it cannot trust.
    void damagedOrForeignFiles_data() {
        QTest::addColumn<int>("cut");     // bytes cut off the end
        QTest::addColumn<int>("version"); // written over the format version; 0: kept
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<QString>("problem");
        QTest::newRow("whole") << 0 << 0 << QStringList{"0:a", "0:b"} << QString();
        QTest::newRow("torn last record")
            << 3 << 0 << QStringList{"0:a"} << QStringLiteral("damaged record");
        QTest::newRow("another format") << 0 << 7 << QStringList{} << QStringLiteral("version 7");
    }
    void damagedOrForeignFiles() {
        QFETCH(int, cut);
        QFETCH(int, version);
        QFETCH(QStringList, pending);
        QFETCH(QString, problem);
        FakeDescriptorStore store;
        MessageJournal journal(store);
        QVERIFY(journal.open(0));
        journal.commit({});
        journal.received(0, QStringLiteral("a"));
        journal.received(0, QStringLiteral("b"));
        const int fd = store.keptUnder("journal-").front();
        if (cut > 0) {
            QCOMPARE(::ftruncate(fd, MemoryFile::adopt(::dup(fd)).size() - cut), 0);
        }
        if (version != 0) {
            const quint32 v = quint32(version);
            QCOMPARE(::pwrite(fd, &v, 4, 8), ssize_t(4));
        }
        const MessageJournal::Recovered r = recoverFrom(store);
        QCOMPARE(texts(r), pending);
        QVERIFY2(problem.isEmpty() ? r.problem.isEmpty() : r.problem.contains(problem),
                 qPrintable(r.problem));
        // Not a memory file at all: refused, not read.
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        QVERIFY(!MessageJournal::recover({pipeEnds[0]}).problem.isEmpty());
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }

    // A long run: the file is replaced by a smaller one of the next generation, the
    // old one dropped from the store, and what is live survives; the next process
    // starts the generation after it.
    void compactionLosesNothing() {
        FakeDescriptorStore store;
        MessageJournal journal(store);
        QVERIFY(journal.open(0));
        journal.commit({});
        journal.received(3, QStringLiteral("held for ever"));
        const quint64 held = journal.taken(3);
        const QString text(200, QLatin1Char('x'));
        for (int i = 0; i < 3000; ++i) {
            journal.received(0, text);
            journal.taken(0);
            journal.settleAbsent({held});
        }
        journal.received(1, QStringLiteral("last"));
        QCOMPARE(store.keptUnder("journal-").size(), std::size_t(1));
        QVERIFY(store.kept().front().name != "journal-1");
        const MessageJournal::Recovered r = recoverFrom(store);
        QCOMPARE(texts(r), (QStringList{"3:held for ever", "1:last"}));
        QVERIFY(r.generation > 1);
        QVERIFY(MemoryFile::adopt(::dup(store.keptUnder("journal-").front())).size() <
                MessageJournal::CompactBytes);
    }
};

QTEST_GUILESS_MAIN(TestMessageJournal)
#include "tst_messagejournal.moc"
