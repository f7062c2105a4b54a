// A reply means what its place says, never what the player's text says: the whole
// program against the simulator on real sockets, with texts a player can send and
// units that refuse in words of their own.
#include "RelayFaultFixture.h"
#include "SimulatorProcess.h"
#include "UnitTerminal.h"

#include <QtTest>

namespace {

struct Station {
    SimulatorProcess unit;
    FaultFixture f;

    explicit Station(const QStringList& options, bool readBack = false, bool corrects = false)
        : unit(options) {
        f.program.frmSetup.TexteSound4VerifierEtat.setText(readBack ? QStringLiteral("60")
                                                                    : QStringLiteral("0"));
        f.program.frmSetup.CheckSound4CorrigerEtat.setValue(corrects ? 1 : 0);
        f.unitOn(0, unit.port());
        f.program.onAirCheck.tick();
    }
    int linesOf(const QByteArray& prefix) const {
        return int(linesStarting(unit.received(), prefix).size());
    }
    QStringList incidents() const { return f.program.frmMain.ListeIncidents[0].rows(); }
    // The player's raw commands, each answered before the next step ("last": the
    // last line as the unit receives it).
    void play(const QList<QByteArray>& commands, QByteArray last = {}) {
        for (const QByteArray& command : commands) {
            f.send("<SD4:" + command + ">");
        }
        if (last.isEmpty()) {
            last = commands.last();
        }
        QVERIFY(QTest::qWaitFor([&] { return unit.received().endsWith(last); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return f.program.dataArrival.hold(0).isEmpty(); }, 5000));
        QTest::qWait(200);
    }
    // The 30 s reconnection falls due (a login that waited for its budget too).
    void reconnectionTick() {
        f.reconnectionTick();
        QTest::qWait(300);
    }
    // A read-back period passes and its answers are read.
    void round() {
        f.clock.advance(61000);
        f.program.onAirCheck.tick();
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(250);
            f.program.onAirCheck.tick();
        }
    }
    QString reading(const QString& key) const { return f.onAirReading(key); }
};

} // namespace

class TestReplyMeaning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loginsStayWithinTheBudget_data();
    void loginsStayWithinTheBudget();
    void playerTextsAreValues_data();
    void playerTextsAreValues();
    void rawLoginAndLogoutAreCommands_data();
    void rawLoginAndLogoutAreCommands();
    void ampersandIsReadBackAsWritten();
    void typedHelpIsAResult();
};

void TestReplyMeaning::loginsStayWithinTheBudget_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("healthy");
    QTest::newRow("login taken in the usual words, every command: Login required")
        << QStringList{QStringLiteral("--refuse-login"), QStringLiteral("--refusal"),
                       QStringLiteral("OK : LOGIN")}
        << QByteArray("<SD4:preset.name=A>") << false;
    QTest::newRow("a refusal worded without ERROR")
        << QStringList{QStringLiteral("--refuse-login"), QStringLiteral("--refusal"),
                       QStringLiteral("Invalid password")}
        << QByteArray("<SD4:preset.name=A>") << false;
    QTest::newRow("an error that quotes the player's 'Login Required'")
        << QStringList{} << QByteArray("<SD4:song.title=Login Required><NoSound4:0>") << true;
}

// 40 s of a message a second: at most 3 logins and 3 incidents, never a loop.
void TestReplyMeaning::loginsStayWithinTheBudget() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, datagram);
    QFETCH(bool, healthy);
    Station s(options);
    for (int second = 0; second < 40; ++second) {
        s.f.send(datagram);
        QTest::qWait(30);
        s.f.clock.advance(1000);
        if (second % 10 == 9) {
            s.f.program.sessions.Timer30s_Timer();
            s.f.program.dataArrival.Timer30s_Timer();
        }
    }
    QTest::qWait(300);
    const int logins = s.linesOf("login ");
    QVERIFY2(logins <= 3, qPrintable(QString::number(logins)));
    QVERIFY2(s.incidents().size() <= 3, qPrintable(s.incidents().join(u'\n')));
    if (healthy) {
        QCOMPARE(logins, 1);
        QVERIFY(s.f.program.state.PbBSound4LoggedIn[0]);
    } else {
        QVERIFY(logins >= 2); // tried again, not given up
        QVERIFY(s.f.traceText().contains(QStringLiteral("the unit took the login, then answered")));
    }
}

void TestReplyMeaning::playerTextsAreValues_data() {
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QByteArray>("text");
    for (const char* dialect : {"maker", "classic"}) {
        for (const char* text :
             {"+44 When Your Heart Stops Beating", "OK : LOGIN", "Error: Login Required (Live)"}) {
            QTest::addRow("%s: %s", dialect, text)
                << QString::fromLatin1(dialect) << QByteArray(text);
        }
    }
}

// The read-back's answer is the player's own text: read as a value, whatever it
// starts with, and every later reply stays with its own line.
void TestReplyMeaning::playerTextsAreValues() {
    QFETCH(QString, dialect);
    QFETCH(QByteArray, text);
    Station s({QStringLiteral("--dialect"), dialect}, true);
    s.play({"rds.ps=MORNING", "rds.rt=" + text, "preset.name=AFTER"});
    s.round();
    s.round();
    QCOMPARE(s.reading(QStringLiteral("rds.rt")),
             QStringLiteral("confirmed ") + QString::fromLatin1(text));
    QCOMPARE(s.reading(QStringLiteral("rds.ps")), QStringLiteral("confirmed MORNING"));
    QVERIFY2(s.incidents().isEmpty(), qPrintable(s.incidents().join(u'\n')));
    QCOMPARE(s.linesOf("login "), 1);
    QVERIFY(s.f.program.state.PbBSound4LoggedIn[0]);
    // A refusal after them is the refused command's.
    s.play({"rds.pty=99"});
    QVERIFY(QTest::qWaitFor(
        [&] { return s.f.program.state.relayCounters.units[0].commandsRefused == 1; }, 3000));
    QVERIFY2(s.f.program.state.relayCounters.units[0].lastRefusal.startsWith(u"rds.pty=99: "),
             qPrintable(s.f.program.state.relayCounters.units[0].lastRefusal));
}

void TestReplyMeaning::rawLoginAndLogoutAreCommands_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("logins"); // the relay's own
    QTest::newRow("logout") << QByteArray("logout") << 2;
    QTest::newRow("login") << QByteArray("login admin,") << 1;
}

// A raw login or logout line shifts no reply; a logout the unit took is followed by
// the relay's own login before its next command.
void TestReplyMeaning::rawLoginAndLogoutAreCommands() {
    QFETCH(QByteArray, raw);
    QFETCH(int, logins);
    Station s({}, true);
    for (const QByteArray& command :
         {QByteArray("rds.ps=BEFORE"), raw, QByteArray("rds.ps=AFTER"), QByteArray("rds.rt=T4")}) {
        s.f.send("<SD4:" + command + ">");
    }
    QTest::qWait(500);
    s.reconnectionTick(); // a logout is followed by a login, within the budget
    QVERIFY(QTest::qWaitFor([&] { return s.f.program.dataArrival.hold(0).isEmpty(); }, 5000));
    QTest::qWait(300);
    s.round();
    QVERIFY2(s.reading(QStringLiteral("rds.ps")) == QStringLiteral("confirmed AFTER"),
             qPrintable(s.f.traceText()));
    QCOMPARE(s.reading(QStringLiteral("rds.rt")), QStringLiteral("confirmed T4"));
    QVERIFY2(s.incidents().isEmpty(), qPrintable(s.incidents().join(u'\n')));
    const int rawLogins = raw.startsWith("login") ? 1 : 0;
    QCOMPARE(s.linesOf("login ") - rawLogins, logins);
    QVERIFY(s.f.program.state.PbBSound4LoggedIn[0]);
    UnitTerminal terminal(s.unit.port());
    QVERIFY(terminal.open());
    QVERIFY(terminal.write("rds.ps?", "rds.ps=AFTER"));
}

// "&" goes on the wire as " et ": what is on air is that, and it is read back as set.
void TestReplyMeaning::ampersandIsReadBackAsWritten() {
    Station s({}, true, true);
    s.play({"rds.rt=Simon & Garfunkel"}, "rds.rt=Simon et Garfunkel");
    s.round();
    QCOMPARE(s.reading(QStringLiteral("rds.rt")), QStringLiteral("confirmed Simon et Garfunkel"));
    QVERIFY2(s.incidents().isEmpty(), qPrintable(s.incidents().join(u'\n')));
    QCOMPARE(s.linesOf("rds.rt="), 1); // never set again
}

// A typed "help ..." is a listing whose lines are the command's result, and its end
// ends the result: a line the unit writes later is no result of it.
void TestReplyMeaning::typedHelpIsAResult() {
    Station s({});
    FrmSetup& setup = s.f.program.frmSetup;
    setup.ComboSound4NoCart.setSelection(0);
    setup.TexteCommandeATester.setText(QStringLiteral("help rds"));
    s.f.program.console.CommandSound4CommandeATester_Click();
    QVERIFY(QTest::qWaitFor([&] { return setup.ListeResultat.count() > 2; }, 3000));
    QVERIFY(QTest::qWaitFor([&] { return !s.f.program.state.PbBSound4TestResult[0]; }, 3000));
    QVERIFY(s.f.traceText().contains(QStringLiteral("TELNET: Result: ")));
    QVERIFY2(setup.ListeResultat.rows().join(u'\n').contains(QStringLiteral("ps")),
             qPrintable(setup.ListeResultat.rows().join(u'\n')));
}

QTEST_GUILESS_MAIN(TestReplyMeaning)
#include "tst_sound4link_replies.moc"
