// Units that speak otherwise than the relay was first written for, on real sockets:
// a prompt on connection, a bare "OK" to the login, other words, other line ends,
// echoes, notifications, listings with or without their end, a port that replies
// to nothing. Each is either relayed to, or refused with an incident that names why.
#include "RelayFaultFixture.h"
#include "SimulatorProcess.h"

#include <QtTest>

namespace {

// A simulated unit that also records what it applied (taken, logged in, no error).
struct DialectUnit {
    QTemporaryDir dir;
    QString applied = dir.path() + QStringLiteral("/applied.txt");
    SimulatorProcess sim;

    explicit DialectUnit(const QStringList& options)
        : sim(options + QStringList{QStringLiteral("--applied"), applied}) {}
    QList<QByteArray> appliedLines() const {
        QFile file(applied);
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>{};
    }
};

QString incidents(const FaultFixture& f) {
    return f.program.frmMain.ListeIncidents[0].rows().join('\n');
}

} // namespace

class TestDialects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachDialect_data();
    void eachDialect();
    void answersStayWithTheirCommands_data();
    void answersStayWithTheirCommands();
};

// The player's programme-service name reaches the air, or nothing is written and
// the incident says why.
void TestDialects::eachDialect_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("incident"); // empty: the name is applied
    QTest::addColumn<QString>("told");     // a trace line that must be there
    QTest::newRow("classic") << QStringList{} << QString() << QString();
    QTest::newRow("as the maker documents: READY, bare OK, bare values")
        << QStringList{"--dialect", "maker"} << QString() << QString();
    QTest::newRow("a prompt, then the classic replies")
        << QStringList{"--greeting", "READY"} << QString() << QString();
    QTest::newRow("the login taken in other words")
        << QStringList{"--login-reply", "Welcome admin"} << QString()
        << "TELNET: Sound4 #0: login answered: Welcome admin";
    QTest::newRow("lines ending with LF")
        << QStringList{"--dialect", "maker", "--line-end", "lf"} << QString() << QString();
    QTest::newRow("lines ending with CR")
        << QStringList{"--line-end", "cr"} << QString() << QString();
    QTest::newRow("every line written back")
        << QStringList{"--echo", "--dialect", "maker"} << QString() << QString();
    QTest::newRow("refused with a bare ERROR")
        << QStringList{"--dialect", "maker", "--refuse-login"} << "Err: TELNET: Sound4 #0: ERROR"
        << QString();
    QTest::newRow("refused in words of its own")
        << QStringList{"--refuse-login", "--refusal", "ERROR : Bad password"}
        << "Err: TELNET: Sound4 #0: ERROR : Bad password" << QString();
    QTest::newRow("the port that replies to nothing")
        << QStringList{"--no-replies"}
        << "Err: TELNET: Sound4 #0: no answer to the login in 10 s: the unit wrote nothing"
        << QString();
    QTest::newRow("the login written back, and no reply")
        << QStringList{"--echo", "--login-reply", ""}
        << "Err: TELNET: Sound4 #0: no answer to the login in 10 s: the unit wrote nothing"
        << QString();
    QTest::newRow("a prompt, and an empty line to the login")
        << QStringList{"--greeting", "READY", "--login-reply", ""}
        << "Err: TELNET: Sound4 #0: no answer to the login in 10 s: the unit wrote 'READY'"
        << QString();
}

void TestDialects::eachDialect() {
    QFETCH(QStringList, options);
    QFETCH(QString, incident);
    QFETCH(QString, told);
    DialectUnit unit(options);
    FaultFixture f;
    f.unitOn(0, unit.sim.port());
    f.send("<SD4:rds.ps=MORNING>");
    if (incident.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(unit.appliedLines().contains("rds.ps=MORNING"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.program.state.relayCounters.units[0].messagesSent, quint64(1),
                                  5000);
        QVERIFY2(incidents(f).isEmpty(), qPrintable(incidents(f)));
        QVERIFY(f.program.sessions.authorised(0));
        // Read back in its own words, a period on: on air as set.
        QTest::qWait(200);
        f.program.onAirCheck.tick();
        f.clock.advance(61000);
        f.program.onAirCheck.tick();
        const auto confirmed = [&f] {
            const std::vector<OnAirCheck::Reading> read = f.program.onAirCheck.readings(0);
            return read.size() == 1 && read[0].status == OnAirCheck::Status::Confirmed;
        };
        QTRY_VERIFY_WITH_TIMEOUT(confirmed(), 5000);
        QVERIFY2(incidents(f).isEmpty(), qPrintable(incidents(f)));
    } else {
        f.clock.advance(11000); // past the login's 10 s, for a unit that says nothing
        QTRY_VERIFY_WITH_TIMEOUT(incidents(f).contains(incident), 5000);
        QTest::qWait(300);
        QCOMPARE(linesStarting(unit.sim.received(), "rds.ps="), QList<QByteArray>{});
        QCOMPARE(f.program.dataArrival.hold(0).size(), qsizetype(1)); // kept, not lost
    }
    if (!told.isEmpty()) {
        QVERIFY(f.traceText().contains(told));
        QCOMPARE(f.traceText().count(QStringLiteral("login answered")), 1);
    }
}

// The console's help listing in each form, then twenty player commands written
// right behind it: each is judged by its own reply, the refused one too.
void TestDialects::answersStayWithTheirCommands_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("listing ending with OK") << QStringList{};
    QTest::newRow("listing without its end") << QStringList{"--help-end", "none"};
    QTest::newRow("listing in + form") << QStringList{"--help-end", "plus"};
    QTest::newRow("as the maker documents, echoed")
        << QStringList{"--dialect", "maker", "--echo", "--help-end", "none"};
}

void TestDialects::answersStayWithTheirCommands() {
    QFETCH(QStringList, options);
    DialectUnit unit(options);
    FaultFixture f;
    f.unitOn(0, unit.sim.port());
    QVERIFY(f.program.sessions.authorised(0));
    f.program.console.CommandSound4Help_Click(0);
    for (int i = 1; i <= 20; ++i) {
        f.send("<SD4:rds.pty=" + QByteArray::number(i == 10 ? 99 : i) + ">");
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.program.state.relayCounters.units[0].messagesSent, quint64(20),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.program.dataArrival.hold(0).isEmpty(), 5000);
    QTest::qWait(500); // the last answers
    // Past the 10 s a command waits for its answer: one the unit skipped would now be
    // taken as delivered and said so.
    f.clock.advance(11000);
    f.program.dataArrival.Timer30s_Timer();
    const RelayCounters::Unit& counts = f.program.state.relayCounters.units[0];
    QCOMPARE(counts.commandsRefused, quint64(1));
    QVERIFY(f.program.supervision.page(QStringLiteral("/metrics"))
                .body.contains("\ntrelvo_unit_commands_refused_total{unit=\"1\"} 1\n"));
    QVERIFY2(counts.lastRefusal.startsWith(QStringLiteral("rds.pty=99: ERROR")),
             qPrintable(counts.lastRefusal));
    QCOMPARE(f.program.frmSetup.ComboSound4Section[0].count(), 11); // rds, preset, CH1-8, system
    QCOMPARE(unit.appliedLines().count("rds.pty=20"), 1);
    const QString log = f.traceText();
    QVERIFY2(!log.contains(QStringLiteral("taken as delivered")), qPrintable(log.right(3000)));
    QVERIFY(incidents(f).isEmpty());
}

QTEST_GUILESS_MAIN(TestDialects)
#include "tst_sound4link_dialects.moc"
