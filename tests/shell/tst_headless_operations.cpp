/*
 * Runs the real executable with --test-mail and with --check-config on a temporary root, then
 * checks the exit code and the merged output. A snapshot of every entry under the root, taken
 * before and after, proves that neither operation writes anything, not even a log. testMail points
 * the settings at an SMTP sink or at a refusing port. checkConfig builds a whole station with
 * station() and varies the unit's port, the listener's address and the listener's keys. A UDP
 * socket of the test process holds a port for the rows that need an occupied one.
 */
#include "RefusingPort.h"
#include "SmtpSink.h"
#include "platform/LinuxUdpSocket.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The operations of the command line, on the real executable: the test mail of the
// settings, and the configuration check, which writes nothing.
namespace {

const QString SettingsFolder = QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Trelvo");

// QVERIFY in this void helper records a failure and returns from the helper only; the calling test
// goes on after it.
void write(const QString& path, const QByteArray& text) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

struct Run {
    int exitCode = -1;
    QByteArray out;
};

// Standard output and standard error are merged into one stream. A timeout or a crash leaves
// exitCode at -1, and whatever output exists is read in either case.
Run run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TRELVO_EXE_PATH), args);
    Run r;
    if (p.waitForFinished(60000)) {
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    r.out = p.readAll();
    return r;
}

// Every entry under the root with its bytes and its modification time.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Each entry's facts are its modification time in milliseconds, followed, for a readable
        // file, by a space and the hex SHA-256 of its bytes. A directory therefore compares by its
        // time alone.
        QByteArray facts = QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        QFile f(path);
        if (info.isFile() && f.open(QIODevice::ReadOnly)) {
            facts +=
                ' ' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        // The root prefix is removed, so keys start with '/' and two snapshots of the same root
        // compare equal.
        entries.insert(path.mid(root.size()), facts);
    }
    return entries;
}

// A station: its name, its registry, a database, a unit, a listener and an emitter.
void station(const QString& root, const QByteArray& port, const QByteArray& listenerAddress,
             const QByteArray& listenerKeys = "Port=5001\r\n") {
    // The station has a site file, a database file in the data folder, a registry export, and
    // settings with unit 0, an email sender, listener 1 and emitter 0.
    write(root + QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Config.ini"),
          "[Site]\r\nLib=Radio Nord\r\nNoRadio=12\r\n");
    write(root + QStringLiteral("/c/KZ_Data/FRAD000.bt6"), "data");
    write(root + QStringLiteral("/registry.reg"),
          "Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_LOCAL_MACHINE\\Software\\Mirevox\\Ondelia\\Look]\r\n\"Style\"=\"\"\r\n");
    write(root + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"),
          "[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=" + port +
              "\r\nConnected_0=1\r\n[Email]\r\nSmtp_Serveur=127.0.0.1\r\n"
              "Expediteur_Adresse=alertes@radio-nord.test\r\n"
              "[Peripheriques_Reseau_Reception_UDP_1]\r\nIP=" +
              listenerAddress + "\r\n" + listenerKeys +
              "Actif=1\r\n"
              "[Peripheriques_Reseau_Emission_UDP_0]\r\nIP=127.0.0.1\r\nPort1=7000\r\nActif=1\r\n");
    // The older place of the listeners, which a start would move: left as it is.
    write(root + QStringLiteral("/c/Windows/KZ3_Trelvo.Ini"),
          "[Peripheriques_Reseau_Reception_UDP_2]\r\nIP=127.0.0.1\r\nPort=5002\r\nActif=1\r\n");
}

} // namespace

class TestHeadlessOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void testMail_data() {
        QTest::addColumn<bool>("relayListens");
        QTest::addColumn<QByteArray>("sender");
        QTest::newRow("the relay takes it") << true << QByteArray("a@ondelia.test");
        QTest::newRow("the relay's port refuses") << false << QByteArray("a@ondelia.test");
        // Neither a sender address nor an account that is one: refused before any
        // connection, with the reason; the configuration check names it too.
        QTest::newRow("no sender") << true << QByteArray();
    }
    void testMail() {
        QFETCH(bool, relayListens);
        QFETCH(QByteArray, sender);
        // The sink expects the same account and password that Smtp_Compte and Smtp_MotDePasse give
        // below.
        SmtpSink sink(QStringLiteral("compte"), QStringLiteral("secret"));
        QVERIFY(sink.port() != 0);
        RefusingPort refusing;
        QTemporaryDir root;
        write(root.path() + QStringLiteral("/c/Mirevox/Ondelia/Settings/KZ3_Config.ini"),
              "[Site]\r\nLib=Radio Nord\r\n");
        // The port is either the sink's or one that refuses connections, so the same settings can
        // reach the relay or fail at the connect.
        const quint16 port = relayListens ? sink.port() : refusing.port();
        // Emails holds two addresses separated by " ; "; Support1_Adresse is expected as a third
        // recipient.
        write(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"),
              "[Email]\r\nEmails=ops@radio-nord.test ; chef@radio-nord.test\r\n"
              "Smtp_Serveur=127.0.0.1\r\nSmtp_Port=" +
                  QByteArray::number(port) +
                  "\r\nSmtp_Compte=compte\r\nSmtp_MotDePasse=secret\r\nSmtp_Delai=10\r\n"
                  "Support1_Adresse=support1@ondelia.test\r\nExpediteur_Adresse=" +
                  sender + "\r\n");
        // The snapshot is taken after every file is written, so only the program's own writes
        // could make it differ.
        const QMap<QString, QByteArray> before = snapshot(root.path());

        const Run r = run({QStringLiteral("--test-mail"), QStringLiteral("--root"), root.path()});
        qInfo("%s", r.out.constData());
        // With no sender the mail is refused before any connection, which is why the sink holds
        // nothing; the configuration check is then run on the same root and must name the same
        // cause.
        if (sender.isEmpty()) {
            QCOMPARE(r.exitCode, 1);
            QVERIFY(r.out.contains("Test mail not sent"));
            QVERIFY(r.out.contains("No sender address (Email, Expediteur_Adresse"));
            QVERIFY(sink.messages().isEmpty());
            const Run check =
                run({QStringLiteral("--check-config"), QStringLiteral("--root"), root.path()});
            QCOMPARE(check.exitCode, 1);
            QVERIFY(check.out.contains("unusable: no sender address (Expediteur_Adresse"));
        } else if (relayListens) {
            QCOMPARE(r.exitCode, 0);
            QVERIFY(r.out.contains("Test mail sent"));
            const QList<SmtpSink::Message> got = sink.messages();
            QCOMPARE(got.size(), 1);
            // The recipients come in order: the two Emails entries first, then the support
            // address.
            QCOMPARE(got[0].recipients,
                     (QList<QByteArray>{"ops@radio-nord.test", "chef@radio-nord.test",
                                        "support1@ondelia.test"}));
            QVERIFY(got[0].raw.contains("Subject: Trelvo - "));
            QVERIFY(got[0].raw.contains(" - Radio Nord\r\n"));
            QVERIFY(got[0].raw.contains("Message: Test d'envoi de mail."));
        } else {
            QCOMPARE(r.exitCode, 1);
            QVERIFY(r.out.contains("Test mail not sent"));
            // Only the substring "connect" is checked, since the rest of the relay's reason is not
            // pinned.
            QVERIFY(r.out.contains("connect")); // the relay's reason, as reported
            QVERIFY(sink.messages().isEmpty());
        }
        // Neither the settings nor a log: nothing under the root changed.
        QCOMPARE(snapshot(root.path()), before);
    }

    void checkConfig_data() {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QByteArray>("listenerAddress");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArrayList>("named");
        QTest::addColumn<QByteArray>("listenerKeys"); // PORT: a port this test holds
        QTest::addColumn<bool>("runningProgramHoldsIt");
        const QByteArray keys = "Port=5001\r\n";
        // Unit 0 of the settings, from Port_0, is reported as unit 1; listener 1 and emitter 0
        // keep their own numbers.
        QTest::newRow("usable") << QByteArray("3003") << QByteArray("127.0.0.1") << 0
                                << QByteArrayList{"Sound4 1: connect to 127.0.0.1:3003",
                                                  "Listener 1: bind 127.0.0.1:5001",
                                                  "  sources: any",
                                                  "Emitter 0: send to 127.0.0.1:7000",
                                                  "Every value can be used."}
                                << keys << false;
        QTest::newRow("bad port, foreign listener")
            << QByteArray("30x3") << QByteArray("192.0.2.77") << 1
            << QByteArrayList{"port \"30x3\" (Port_0) is not a port number",
                              "address \"192.0.2.77\" (IP of "
                              "[Peripheriques_Reseau_Reception_UDP_1]) is not an address of "
                              "this computer",
                              "2 values cannot be used"}
            << keys << false;
        QTest::newRow("no database: a warning")
            << QByteArray("3003") << QByteArray("127.0.0.1") << 0
            << QByteArrayList{"  warning: data folder C:\\KZ_Data\\ holds no database "
                              "(FRAD000.bt6): the relay runs without the suite's data files",
                              "Every value can be used."}
            << keys << false;
        QTest::newRow("port out of range")
            << QByteArray("70000") << QByteArray("0.0.0.0") << 1
            << QByteArrayList{"port \"70000\" (Port_0)", "1 value cannot be used"} << keys << false;
        // PORT is replaced by the holder's port. The program named is this test process, whose
        // name the system cuts to 15 characters: tst_headless_op.
        QTest::newRow("port held by another program")
            << QByteArray("3003") << QByteArray("127.0.0.1") << 1
            << QByteArrayList{"(Port of [Peripheriques_Reseau_Reception_UDP_1]) is held by "
                              "another program: tst_headless_op"}
            << QByteArray("Port=PORT\r\n") << false;
        // The lock file written by the test carries this process's pid, so the port's holder
        // counts as the running program and the exit code stays 0.
        QTest::newRow("port held by the running program")
            << QByteArray("3003") << QByteArray("127.0.0.1") << 0
            << QByteArrayList{"is held by the running program (pid", "Every value can be used."}
            << QByteArray("Port=PORT\r\n") << true;
        // 3004 is accepted with a warning that names 3003 as the command port, so the exit code
        // stays 0.
        QTest::newRow("the port that replies to nothing: a warning")
            << QByteArray("3004") << QByteArray("127.0.0.1") << 0
            << QByteArrayList{"Sound4 1: connect to 127.0.0.1:3004",
                              "  warning: port 3004 (Port_0) is the units' port that executes "
                              "commands without replying: every command would be judged "
                              "unanswered; the command port is 3003\n",
                              "Every value can be used."}
            << keys << false;
        // The keys are taken from the Rejouer_Cles line that checkConfig inserts; the printed list
        // differs from the written one in case and in order.
        QTest::newRow("state keys, one that is no key name: a warning")
            << QByteArray("3003") << QByteArray("127.0.0.1") << 0
            << QByteArrayList{"Sound4: state keys (given again, read back): rds.ps, rds.rt, "
                              "Preset.Name\n",
                              "  warning: Rejouer_Cles lists \"rds.ps=A\", which is not a key name",
                              "Every value can be used."}
            << keys << false;
        // Sources separated by "; " cannot be read; the listener stays closed and the exit code is
        // 1.
        QTest::newRow("unreadable sources")
            << QByteArray("3003") << QByteArray("127.0.0.1") << 1
            << QByteArrayList{"sources \"192.168.10.20; 192.168.10.21\" (Sources of "
                              "[Peripheriques_Reseau_Reception_UDP_1]) cannot be read",
                              "the listener stays closed"}
            << QByteArray("Port=5001\r\nSources=192.168.10.20; 192.168.10.21\r\n") << false;
    }
    void checkConfig() {
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, listenerAddress);
        QFETCH(int, exitCode);
        QFETCH(QByteArrayList, named);
        QFETCH(QByteArray, listenerKeys);
        QFETCH(bool, runningProgramHoldsIt);
        QTemporaryDir root;
        LinuxUdpSocket holder;
        // The holder is bound on loopback with port 0, so the system picks a free port; the socket
        // lives until the end of the test, so the port stays taken during the run.
        QCOMPARE(holder.bind(QStringLiteral("127.0.0.1"), 0, 17), 0);
        listenerKeys.replace("PORT", QByteArray::number(holder.localPort()));
        station(root.path(), port, listenerAddress, listenerKeys);
        if (runningProgramHoldsIt) { // the lock file of a copy that runs on this root
            write(root.path() + QStringLiteral("/c/Mirevox/Ondelia/KZ3_Trelvo.lock"),
                  QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        }
        // Row-specific edits happen before the snapshot, so they are not counted as the program's
        // changes.
        if (QByteArray(QTest::currentDataTag()).startsWith("state keys")) {
            QFile ini(root.path() + SettingsFolder + QStringLiteral("/KZ3_Trelvo.Ini"));
            QVERIFY(ini.open(QIODevice::ReadWrite));
            const QByteArray text = ini.readAll().replace(
                "[Sound4]\r\n", "[Sound4]\r\nRejouer_Cles= Preset.Name , rds.ps=A,RDS.RT\r\n");
            // The new text is longer than the old one, so writing it from offset 0 covers the
            // whole old content without a truncation.
            QVERIFY(ini.seek(0) && ini.write(text) == text.size());
        }
        if (QByteArray(QTest::currentDataTag()).startsWith("no database")) {
            QVERIFY(QFile::remove(root.path() + QStringLiteral("/c/KZ_Data/FRAD000.bt6")));
        }
        const QMap<QString, QByteArray> before = snapshot(root.path());
        QTest::qWait(20); // a write now would show in the times

        const Run r =
            run({QStringLiteral("--check-config"), QStringLiteral("--root"), root.path()});
        QCOMPARE(r.exitCode, exitCode);
        for (const QByteArray& text : named) {
            QVERIFY2(r.out.contains(text), text.constData());
        }
        // The 3004 warning must appear exactly when the port is 3004; no other row may print it.
        QCOMPARE(r.out.contains("warning: port 3004"), port == "3004");
        // Equal snapshots mean that no file was created, changed or touched, whatever the exit
        // code was.
        QCOMPARE(snapshot(root.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessOperations)
#include "tst_headless_operations.moc"
