// What is on air, read back from the unit on real sockets: a value another
// controller changed is told (and set again when the station asks for it), a
// value the unit keeps in a form of its own is learnt, a key the unit will not
// read is left alone, the operator's console sets count, and no query ever goes
// ahead of the player's commands.
#include "RelayFaultFixture.h"
#include "SimulatorProcess.h"
#include "UnitTerminal.h"

#include "supervision/HealthReport.h"

#include <QtTest>

namespace {

// A session of the test's own on the unit, as another controller would open.
bool setFromElsewhere(quint16 port, const QByteArray& command) {
    UnitTerminal terminal(port);
    return terminal.open() && terminal.write(command, "OK");
}

struct ReadBack {
    SimulatorProcess unit;
    FaultFixture f;

    explicit ReadBack(const QStringList& options = {}, bool corrects = false) : unit(options) {
        f.program.frmSetup.TexteSound4VerifierEtat.setText(QStringLiteral("60"));
        f.program.frmSetup.CheckSound4CorrigerEtat.setValue(corrects ? 1 : 0);
        f.unitOn(0, unit.port());
        f.program.onAirCheck.tick(); // the unit is seen: its first round a period on
    }
    // The player's messages, each answered before the next step.
    void play(const QList<QByteArray>& commands) {
        for (const QByteArray& command : commands) {
            f.send("<SD4:" + command + ">");
        }
        QVERIFY(QTest::qWaitFor([&] { return unit.received().endsWith(commands.last()); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return f.program.dataArrival.hold(0).isEmpty(); }, 5000));
        QTest::qWait(200); // the last answer
    }
    // A period passes: every value is asked for, and the answers read (with what
    // they lead to: a value set again and read back at once).
    void round() {
        f.clock.advance(61000);
        f.program.onAirCheck.tick();
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(250);
            f.program.onAirCheck.tick(); // the queries that could not go yet
        }
    }
    QString status(const QString& key) const { return f.onAirReading(key); }
    QString page() const {
        return QString::fromUtf8(f.program.supervision.page(QStringLiteral("/")).body);
    }
    HttpReply health() const { return f.program.supervision.page(QStringLiteral("/health")); }
    int sets(const QByteArray& prefix) const {
        return int(linesStarting(unit.received(), prefix).size());
    }
    // Unit 0's sample of a /metrics family ("unit_onair_checks_total"); NaN when absent.
    double metric(const QByteArray& name) const {
        const QByteArray body = f.program.supervision.page(QStringLiteral("/metrics")).body;
        const QByteArray sample = "\ntrelvo_" + name + "{unit=\"1\"} ";
        const qsizetype at = body.indexOf(sample);
        if (at < 0) {
            return qQNaN();
        }
        const qsizetype from = at + sample.size();
        return body.mid(from, body.indexOf('\n', from) - from).toDouble();
    }
    // When a key was last read back, on the program's clock (ms since boot).
    qint64 readAt(const QString& key) const {
        for (const OnAirCheck::Reading& reading : f.program.onAirCheck.readings(0)) {
            if (reading.key == key) {
                return reading.readAtMs;
            }
        }
        return 0;
    }
    // The confirmation's timestamp in /metrics is the time of the last reading (the
    // radio text is confirmed every round), as the program's clock told it.
    bool confirmedWhenLastRead() const {
        const qint64 readMs =
            std::max(readAt(QStringLiteral("rds.ps")), readAt(QStringLiteral("rds.rt")));
        const qint64 epochMs = f.clock.localDateTime().toMSecsSinceEpoch() -
                               (qint64(f.clock.millisecondsSinceBoot()) - readMs);
        const double lag =
            metric("unit_onair_confirmed_timestamp_seconds") * 1000 - double(epochMs);
        if (qAbs(lag) > 2) {
            qWarning("confirmed %+.0f ms off", lag);
            return false;
        }
        return true;
    }
};

} // namespace

class TestReadBack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anotherControllerChangesAValue_data();
    void anotherControllerChangesAValue();
    void formOfTheUnitIsLearnt();
    void keyTheUnitWillNotRead();
    void operatorSetAtTheConsole();
    void queriesNeverGoAheadOfThePlayer();
};

void TestReadBack::anotherControllerChangesAValue_data() {
    QTest::addColumn<bool>("corrects");
    QTest::newRow("told only (Corriger_Etat=0)") << false;
    QTest::newRow("set again (Corriger_Etat=1)") << true;
}

// One incident for the spell, /health names the key, the metric counts it; set
// again when the station asks for it, and then healthy again.
void TestReadBack::anotherControllerChangesAValue() {
    QFETCH(bool, corrects);
    ReadBack r({}, corrects);
    r.play({"rds.ps=MORNING", "rds.rt=The breakfast show"});
    r.round();
    QCOMPARE(r.status(QStringLiteral("rds.ps")), QStringLiteral("confirmed MORNING"));
    QCOMPARE(r.health().status, 200);
    QCOMPARE(r.metric("unit_onair_checks_total"), 2.0); // one round, two keys
    QCOMPARE(r.metric("unit_onair_different"), 0.0);
    QVERIFY(r.confirmedWhenLastRead());
    // The clock 17.5 s past the reading, however long the round took in real time.
    r.f.clock.advance(r.readAt(QStringLiteral("rds.ps")) + 17500 -
                      qint64(r.f.clock.millisecondsSinceBoot()));
    QVERIFY(
        r.page().contains(QStringLiteral("PS à l'antenne</th><td>MORNING — vérifié il y a 17 s")));

    QVERIFY(setFromElsewhere(r.unit.port(), "rds.ps=OTHER"));
    r.round();
    r.round(); // the same spell: told once
    const QString incident = QStringLiteral(
        "Err: TELNET: Sound4 #0: rds.ps on air is 'OTHER', the player set 'MORNING'");
    QCOMPARE(r.f.traceText().count(incident), 1);
    QVERIFY(r.f.program.frmMain.ListeIncidents[0].rows().join(u'\n').contains(
        QStringLiteral("rds.ps on air is 'OTHER'")));
    const QByteArray metrics = r.f.program.supervision.page(QStringLiteral("/metrics")).body;
    QVERIFY(metrics.contains("trelvo_unit_onair_mismatches_total{unit=\"1\"} 1\n"));
    QCOMPARE(r.status(QStringLiteral("rds.rt")), QStringLiteral("confirmed The breakfast show"));
    // Three rounds of two keys, and the value set again read back at once.
    QCOMPARE(r.metric("unit_onair_checks_total"), corrects ? 7.0 : 6.0);
    QCOMPARE(r.metric("unit_onair_different"), corrects ? 0.0 : 1.0);
    QVERIFY(r.confirmedWhenLastRead());
    if (!corrects) {
        QCOMPARE(r.health().status, 503);
        QVERIFY(r.health().body.contains("rds.ps on air is 'OTHER', set 'MORNING'"));
        QVERIFY(r.page().contains(QStringLiteral("différent : OTHER (demandé : MORNING)")));
        QCOMPARE(r.sets("rds.ps=MORNING"), 1);
        return;
    }
    QCOMPARE(r.sets("rds.ps=MORNING"), 2); // set again once, whatever the rounds
    QCOMPARE(r.status(QStringLiteral("rds.ps")), QStringLiteral("confirmed MORNING"));
    QCOMPARE(r.health().status, 200);
    QVERIFY(r.f.traceText().contains(
        QStringLiteral("TELNET: Sound4 #0: rds.ps on air is 'MORNING' again")));
}

// A unit that keeps the name cut to 8 characters: set twice, read twice in the same
// form, it is learnt; nothing is told and nothing set after that.
void TestReadBack::formOfTheUnitIsLearnt() {
    ReadBack r({QStringLiteral("--ps-length"), QStringLiteral("8")});
    r.play({"rds.ps=MORNING SHOW"});
    r.round();
    r.round();
    r.round();
    QCOMPARE(r.sets("rds.ps="), 2);
    QCOMPARE(r.status(QStringLiteral("rds.ps")), QStringLiteral("confirmed MORNING"));
    const QString log = r.f.traceText();
    QCOMPARE(
        log.count(QStringLiteral("TELNET: Sound4 #0: rds.ps=MORNING SHOW is kept as 'MORNING': "
                                 "taken as set from now on")),
        1);
    QVERIFY2(!log.contains(QStringLiteral("on air is")), qPrintable(log.right(3000)));
    QCOMPARE(r.health().status, 200);
}

// A key whose query the unit refuses: one line, no incident, the others still read.
void TestReadBack::keyTheUnitWillNotRead() {
    ReadBack r({QStringLiteral("--unreadable"), QStringLiteral("rds.rt")});
    r.play({"rds.rt=The breakfast show", "rds.ps=MORNING"});
    r.round();
    r.round();
    const QString log = r.f.traceText();
    QCOMPARE(log.count(QStringLiteral("TELNET: Sound4 #0: rds.rt cannot be read back")), 1);
    QVERIFY(!log.contains(QStringLiteral("Err: TELNET: Sound4 #0: rds.")));
    QVERIFY(r.status(QStringLiteral("rds.rt")).startsWith(QStringLiteral("unreadable")));
    QCOMPARE(r.status(QStringLiteral("rds.ps")), QStringLiteral("confirmed MORNING"));
    QCOMPARE(linesStarting(r.unit.received(), "rds.rt?").size(), qsizetype(1)); // asked once
    QCOMPARE(r.health().status, 200);
}

// The operator's value, set at the console, is what should be on air.
void TestReadBack::operatorSetAtTheConsole() {
    ReadBack r;
    r.play({"rds.ps=MORNING"});
    r.f.program.frmSetup.ComboSound4NoCart.setSelection(0);
    r.f.program.frmSetup.TexteCommandeATester.setText(QStringLiteral("rds.ps=LIVE"));
    r.f.program.console.CommandSound4CommandeATester_Click();
    QVERIFY(QTest::qWaitFor([&] { return r.unit.received().endsWith("rds.ps=LIVE"); }, 5000));
    QTest::qWait(200);
    r.round();
    QCOMPARE(r.status(QStringLiteral("rds.ps")), QStringLiteral("confirmed LIVE"));
    QVERIFY(!r.f.traceText().contains(QStringLiteral("on air is")));
}

// A slow unit and a stream of player messages: the queries wait for the messages
// that wait, and the messages arrive all, in order.
void TestReadBack::queriesNeverGoAheadOfThePlayer() {
    ReadBack r({QStringLiteral("--delay"), QStringLiteral("30")});
    r.f.program.frmSetup.TexteSound4RejouerCles.setText(QStringLiteral("preset.current"));
    r.play({"rds.ps=MORNING", "preset.current=1"});
    // The period passes while nothing is written (the unit's answers are timed on
    // the same clock); the round falls due once the messages wait.
    r.f.clock.advance(61000);
    QList<QByteArray> sent;
    for (int i = 0; i < 40; ++i) {
        sent << "preset.current=" + QByteArray::number(1 + i % 9);
    }
    for (const QByteArray& command : sent) {
        r.f.send("<SD4:" + command + ">");
    }
    QVERIFY(QTest::qWaitFor([&] { return !r.f.program.dataArrival.hold(0).isEmpty(); }, 5000));
    r.f.program.onAirCheck.tick();
    QVERIFY(QTest::qWaitFor(
        [&] {
            r.f.program.onAirCheck.tick();
            return !linesStarting(r.unit.received(), "rds.ps?").isEmpty();
        },
        10000));
    const QList<QByteArray> received = r.unit.received();
    QCOMPARE(linesStarting(received, "preset.current=").mid(1), sent);
    const qsizetype lastPreset = received.lastIndexOf(sent.last());
    QVERIFY(received.indexOf("rds.ps?") > lastPreset);
    QVERIFY(received.indexOf("preset.current?") > lastPreset);
}

QTEST_GUILESS_MAIN(TestReadBack)
#include "tst_sound4link_readback.moc"
