/*
 * Checks the exact bytes a StderrTraceMirror writes for one trace line, by sending them through an
 * OffThreadLineWriter into a pipe and reading them back. In journal format each line starts with a
 * syslog priority: <3> (err) when the incident flag is set, <4> (warning) when the message begins
 * with "Warning:", and <6> (info) otherwise. Plain format adds no prefix.
 */
#include "log/StderrTraceMirror.h"
#include "platform/OffThreadLineWriter.h"

#include <QtTest>

#include <unistd.h>

// What the journal is told of each trace line: its priority, so that `-p err` lists
// the incidents and `-p warning` the warnings too.
class TestStderrTraceMirror : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void priorityOfEachLine_data() {
        QTest::addColumn<bool>("journal");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("incident");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("incident") << true << QStringLiteral("Err: Unable to connect to Sound4 #1")
                                  << true
                                  << QByteArray("<3>12:00:00 Err: Unable to connect to Sound4 #1");
        QTest::newRow("warning") << true << QStringLiteral("Warning: UDP: datagram refused")
                                 << false
                                 << QByteArray("<4>12:00:00 Warning: UDP: datagram refused");
        // The incident flag outranks the leading "Warning:", so this row gets <3> rather than <4>.
        QTest::newRow("a warning that is an incident stays an error")
            << true << QStringLiteral("Warning: x") << true << QByteArray("<3>12:00:00 Warning: x");
        QTest::newRow("'Warning:' further in the line is no warning")
            << true << QStringLiteral("TELNET: Result: Warning: low level") << false
            << QByteArray("<6>12:00:00 TELNET: Result: Warning: low level");
        QTest::newRow("any other line")
            << true << QStringLiteral("FrmMain: Init General: Start") << false
            << QByteArray("<6>12:00:00 FrmMain: Init General: Start");
        // Plain format writes no priority, even for a message that starts with "Warning:".
        QTest::newRow("plain, on a terminal")
            << false << QStringLiteral("Warning: x") << false << QByteArray("12:00:00 Warning: x");
    }
    void priorityOfEachLine() {
        QFETCH(bool, journal);
        QFETCH(QString, message);
        QFETCH(bool, incident);
        QFETCH(QByteArray, written);
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        {
            OffThreadLineWriter writer(fds[1], 10);
            StderrTraceMirror mirror(writer, journal ? StderrTraceMirror::Format::Journal
                                                     : StderrTraceMirror::Format::Plain);
            mirror.traceLine(QStringLiteral("12:00:00 "), message, incident);
            // The flush waits up to 10 s for the background writer to put the line into the pipe,
            // before the writer and the mirror leave scope.
            QVERIFY(writer.flush(10000));
        }
        ::close(fds[1]);
        QByteArray all(4096, '\0');
        // One read of up to 4096 bytes is enough, because only one short line sits in the pipe and
        // its write end is already closed.
        const ssize_t n = ::read(fds[0], all.data(), all.size());
        ::close(fds[0]);
        // left(n) drops the zero padding the read did not fill, and the line must end in exactly
        // one newline.
        QCOMPARE(all.left(n), written + '\n');
    }
};

QTEST_GUILESS_MAIN(TestStderrTraceMirror)
#include "tst_stderrtracemirror.moc"
