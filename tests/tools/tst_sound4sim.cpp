/*
 * Tests the simulator in two layers: first the dialect classes in process (LineAssembler splitting
 * bytes into lines, DialectSession answering them against a UnitState under DialectOptions), then
 * the built executable over TCP. Simulator launches the process on ephemeral ports, learning each
 * unit's port from its "listening on" stdout lines, and stop() asserts a clean exit with nothing
 * on stderr. Client gathers the raw bytes a unit writes, only while the event loop spins inside
 * the QTRY waits, and readLines reads back the file that --record fills. Each executable test
 * starts a Simulator before any Client uses its ports and ends with stop().
 */
#include "Sound4Dialect.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace sound4sim;

namespace {

// Every process start, every process finish and every QTRY wait uses this limit, so raising it
// only slows runs that fail.
constexpr int Patience = 15000; // ms; generous, for loaded and sanitized runs

// A simulator process on ephemeral ports.
struct Simulator {
    // Kept so tests can write to stdin and read stdout directly, as the control and negotiation
    // tests do.
    QProcess process;
    // Filled by start() in the order the listening lines appear; ports[0] is the first unit.
    QList<quint16> ports;

    bool start(const QStringList& arguments, int units = 1) {
        process.setProgram(QStringLiteral(SOUND4_SIM_PATH));
        process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} +
                             arguments);
        // Keeps stderr apart so stop() can read it alone and the port parse sees only stdout.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(Patience)) {
            return false;
        }
        QByteArray out;
        QDeadlineTimer deadline(Patience);
        while (out.count('\n') < units && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        // Drains stdout, so anything the simulator printed before the clients connect never
        // reaches the tests' own reads.
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("listening on 127.0.0.1:")) {
                // The port is the text after the last colon; toUShort yields 0 for text that is
                // not a number.
                ports.append(line.mid(line.lastIndexOf(':') + 1).toUShort());
            }
        }
        // Too few or too many listening lines both make start() fail.
        return ports.size() == units;
    }
    // Ends the process with SIGTERM: it must exit cleanly, with nothing on stderr (the
    // sanitizers report there).
    bool stop() {
        process.terminate();
        if (!process.waitForFinished(Patience)) {
            return false;
        }
        // Read only after the exit, so everything the process wrote is there; qWarning shows a
        // sanitizer report in the failing run's log.
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty()) {
            qWarning("%s", errors.constData());
        }
        // A crash is reported as CrashExit, so a zero exit code alone would not prove a clean end.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
               errors.isEmpty();
    }
    // Reached with the process still running only when a test fails before stop(); stderr is not
    // checked here.
    ~Simulator() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(Patience);
        }
    }
};

// A client that collects the answer lines and counts its reads.
struct Client {
    // Connected to the test's unit port; tests also read its state to see whether the unit dropped
    // the session.
    QTcpSocket socket;
    // Raw bytes in arrival order; the Client never clears them, so tests clear them between steps
    // to compare only new answers.
    QByteArray received;
    // One per readyRead signal, so it counts reads, not bytes or lines.
    int reads = 0;

    explicit Client(quint16 port) {
        // Runs only while the event loop spins, in practice inside the QTRY macros, so received
        // grows only during those waits.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            received += socket.readAll();
            ++reads;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    // Splits on LF, drops the piece after the last LF (an unfinished line), and strips one
    // trailing CR per line: "OK\r\nrds.p" gives {"OK"}. Answers ended by a bare CR are never split
    // here, which is why dialectsOverTcp compares raw bytes.
    QByteArrayList lines() const {
        QByteArrayList lines = received.split('\n');
        lines.removeLast(); // after the last line end
        for (QByteArray& line : lines) {
            line.chop(line.endsWith('\r') ? 1 : 0);
        }
        return lines;
    }
};

// Lines of a --record file, split like Client::lines but with CRs kept; a file not yet written
// gives an empty list, so QTRY waits on it simply keep polling.
QByteArrayList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArrayList lines = file.readAll().split('\n');
    // Drops the piece after the final LF, which is empty once the last line is complete.
    lines.removeLast();
    return lines;
}

} // namespace

// The slots before sessionOverTcpIsRecorded drive the dialect classes in process; the rest launch
// the executable.
class TestSound4Sim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Dialect
    void lineEnds_data();
    void lineEnds();
    void login_data();
    void login();
    void sessionNeedsLoginAndLogoutEndsIt();
    void helpListsSectionsCommandsAndDetails();
    void valuesAreKeptPerUnit();
    void operationsFollowTheMarkers();
    void infoAndBadUtf8Answers();
    // The real executable
    void sessionOverTcpIsRecorded();
    void dropAfterRepeatsPerSession();
    void fragmentedAndDelayedAnswers();
    void negotiationAnnouncesTheTerminalType();
    void unitsListenOnTheirOwnPorts();
    void dialectsOverTcp_data();
    void dialectsOverTcp();
    void notificationsReachEverySubscriber();
    void unknownChoicesAreRefused_data();
    void unknownChoicesAreRefused();
};

// chunks are fed to one assembler in order; lines are all lines it hands back, pending the
// unfinished remainder, and bareLogout whether it holds a "logout" that has no line end.
void TestSound4Sim::lineEnds_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<bool>("bareLogout");
    QTest::newRow("CR LF") << QByteArrayList{"a\r\nb\r\n"} << QByteArrayList{"a", "b"}
                           << QByteArray() << false;
    QTest::newRow("LF") << QByteArrayList{"a\nb\n"} << QByteArrayList{"a", "b"} << QByteArray()
                        << false;
    // A CR and the LF after it arriving in separate chunks still make a single line end, not an
    // extra empty line.
    QTest::newRow("CR | LF") << QByteArrayList{"a\r", "\nb\r", "\n"} << QByteArrayList{"a", "b"}
                             << QByteArray() << false;
    // The length 6 is given because the literal contains a NUL, which would otherwise end the
    // array after "a\r".
    QTest::newRow("CR NUL") << QByteArrayList{QByteArray("a\r\0b\r\n", 6)}
                            << QByteArrayList{"a", "b"} << QByteArray() << false;
    // An empty line is delivered as an empty entry, not skipped.
    QTest::newRow("empty line") << QByteArrayList{"\r\n"} << QByteArrayList{""} << QByteArray()
                                << false;
    // Bytes after the last line end stay pending and are not yet a line.
    QTest::newRow("unfinished") << QByteArrayList{"a\r\nrds.p"} << QByteArrayList{"a"}
                                << QByteArray("rds.p") << false;
    // "logout" split over two chunks with no line end is held as pending and flagged, not
    // delivered as a line.
    QTest::newRow("bare logout") << QByteArrayList{"log", "out"} << QByteArrayList{}
                                 << QByteArray("logout") << true;
    // A pending "logout" becomes a line of its own when more bytes arrive, rather than being
    // joined to "login admin,".
    QTest::newRow("logout, login")
        << QByteArrayList{"logout", "login admin,\r\n"} << QByteArrayList{"logout", "login admin,"}
        << QByteArray() << false;
    QTest::newRow("logout CR LF") << QByteArrayList{"logout\r\n"} << QByteArrayList{"logout"}
                                  << QByteArray() << false;
    // Multibyte UTF-8 passes through byte for byte.
    QTest::newRow("UTF-8") << QByteArrayList{"rds.ps=\xc3\xa9t\xc3\xa9\r\n"}
                           << QByteArrayList{"rds.ps=\xc3\xa9t\xc3\xa9"} << QByteArray() << false;
}

// got concatenates every feed's output; takeBareLogout must give "logout" once when flagged and an
// empty array otherwise, and must clear the flag either way.
void TestSound4Sim::lineEnds() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, pending);
    QFETCH(bool, bareLogout);
    LineAssembler assembler;
    QByteArrayList got;
    for (const QByteArray& chunk : chunks) {
        got += assembler.feed(chunk);
    }
    QCOMPARE(got, lines);
    QCOMPARE(assembler.pending(), pending);
    QCOMPARE(assembler.holdsBareLogout(), bareLogout);
    QCOMPARE(assembler.takeBareLogout(), bareLogout ? QByteArray("logout") : QByteArray());
    QCOMPARE(assembler.holdsBareLogout(), false);
}

// An empty serial means none is required and an empty password accepts "admin," with nothing after
// the comma; refuse sets refuseLogin.
void TestSound4Sim::login_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray ok("OK : LOGIN");
    const QByteArray refused("ERROR : LOGIN refused");
    QTest::newRow("user, empty password")
        << QByteArray() << QByteArray() << false << QByteArray("login admin,") << ok;
    QTest::newRow("user and password")
        << QByteArray() << QByteArray("pw") << false << QByteArray("login admin,pw") << ok;
    // Everything after the user's comma is the password, commas included.
    QTest::newRow("password with a comma")
        << QByteArray() << QByteArray("p,w") << false << QByteArray("login admin,p,w") << ok;
    // With no serial configured, a leading serial field is accepted whatever its value.
    QTest::newRow("any serial") << QByteArray() << QByteArray("pw") << false
                                << QByteArray("login 1234,admin,pw") << ok;
    QTest::newRow("wrong password")
        << QByteArray() << QByteArray("pw") << false << QByteArray("login admin,px") << refused;
    QTest::newRow("wrong user") << QByteArray() << QByteArray() << false
                                << QByteArray("login root,") << refused;
    QTest::newRow("no comma") << QByteArray() << QByteArray() << false << QByteArray("login admin")
                              << refused;
    QTest::newRow("nothing") << QByteArray() << QByteArray() << false << QByteArray("login")
                             << refused;
    // Once a serial is configured, a login without it is refused even with the right password.
    QTest::newRow("serial required") << QByteArray("S4-7") << QByteArray("pw") << false
                                     << QByteArray("login admin,pw") << refused;
    QTest::newRow("serial given") << QByteArray("S4-7") << QByteArray("pw") << false
                                  << QByteArray("login S4-7,admin,pw") << ok;
    QTest::newRow("wrong serial") << QByteArray("S4-7") << QByteArray("pw") << false
                                  << QByteArray("login S4-8,admin,pw") << refused;
    // refuseLogin refuses even correct credentials.
    QTest::newRow("refused") << QByteArray() << QByteArray() << true << QByteArray("login admin,")
                             << refused;
}

// Each row gets a fresh unit and session, and loggedIn must be true exactly when the answer was
// "OK : LOGIN".
void TestSound4Sim::login() {
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, password);
    QFETCH(bool, refuse);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);
    DialectOptions options;
    options.serial = serial;
    options.password = password;
    options.refuseLogin = refuse;
    UnitState unit;
    DialectSession session(unit, options);
    QCOMPARE(session.answer(line), QByteArrayList{answer});
    QCOMPARE(session.loggedIn(), answer == "OK : LOGIN");
}

// Before a login, every non-empty line gets "Login required", help included, while an empty line
// gets no answer at all.
void TestSound4Sim::sessionNeedsLoginAndLogoutEndsIt() {
    DialectOptions options;
    UnitState unit;
    DialectSession session(unit, options);
    const QByteArrayList required{"ERROR : Login required"};
    QCOMPARE(session.answer("rds.ps?"), required);
    QCOMPARE(session.answer("help"), required);
    QCOMPARE(session.answer(""), QByteArrayList{});
    QCOMPARE(session.answer("login admin,"), QByteArrayList{"OK : LOGIN"});
    QCOMPARE(session.answer("rds.ps?"), QByteArrayList{"rds.ps=RADIO"});
    QCOMPARE(session.answer("logout"), QByteArrayList{"OK : LOGOUT"});
    QVERIFY(!session.loggedIn());
    QCOMPARE(session.answer("rds.ps?"), required);
    // A refused login ends an earlier one.
    QCOMPARE(session.answer("login admin,"), QByteArrayList{"OK : LOGIN"});
    QCOMPARE(session.answer("login admin,wrong"), QByteArrayList{"ERROR : LOGIN refused"});
    QCOMPARE(session.answer("rds.ps?"), required);
}

// help with no argument lists sections, with a section name lists its commands, and with
// section.command gives details; each listing ends with "OK", errors do not.
void TestSound4Sim::helpListsSectionsCommandsAndDetails() {
    DialectOptions options;
    UnitState unit;
    DialectSession session(unit, options);
    session.answer("login admin,");
    QCOMPARE(
        session.answer("help"),
        (QByteArrayList{"Section 'rds': RDS encoder", "Section 'preset': Presets",
                        "Section 'CH1 to CH8': Channel inputs", "Section 'system': System", "OK"}));
    // The markers in parentheses are the operations a command accepts: rds.pi carries only "?", so
    // operationsFollowTheMarkers expects "rds.pi=1234" to be refused.
    QCOMPARE(session.answer("help rds"),
             (QByteArrayList{"-ps (?=) : Program service name", "-rt (?=) : Radio text",
                             "-pi (?) : Program identification", "-pty (?=) : Program type",
                             "-af (?+=-=') : Alternative frequencies", "OK"}));
    const QByteArrayList channel{"-gain (?=!*) : Input gain in dB", "-mute (?=) : Input mute",
                                 "OK"};
    // Any channel from CH1 to CH8, in either case, and the section's own name "CH1 to CH8" all
    // give the same listing; CH9 is outside the range and counts as unknown.
    QCOMPARE(session.answer("help CH3"), channel);
    QCOMPARE(session.answer("help ch8"), channel);
    QCOMPARE(session.answer("help CH1 to CH8"), channel);
    QCOMPARE(session.answer("help rds.ps"),
             (QByteArrayList{"rds.ps : Program service name", "Values : text, 8 characters on air",
                             "OK"}));
    QCOMPARE(session.answer("help CH2.gain"),
             (QByteArrayList{"CH2.gain : Input gain in dB", "Values : -24 to 24", "OK"}));
    QCOMPARE(session.answer("help tuner"), QByteArrayList{"ERROR : Unknown section 'tuner'"});
    QCOMPARE(session.answer("help CH9"), QByteArrayList{"ERROR : Unknown section 'CH9'"});
    QCOMPARE(session.answer("help rds.xx"), QByteArrayList{"ERROR : Unknown command 'rds.xx'"});
}

// a and b share one UnitState, c has its own: a value set through a is read by b, while c still
// sees the default.
void TestSound4Sim::valuesAreKeptPerUnit() {
    DialectOptions options;
    UnitState first(0);
    UnitState second(1);
    DialectSession a(first, options);
    DialectSession b(first, options);
    DialectSession c(second, options);
    for (DialectSession* session : {&a, &b, &c}) {
        session->answer("login admin,");
    }
    QCOMPARE(a.answer("rds.ps=MORNING"), QByteArrayList{"OK"});
    QCOMPARE(b.answer("rds.ps?"), QByteArrayList{"rds.ps=MORNING"});
    QCOMPARE(c.answer("rds.ps?"), QByteArrayList{"rds.ps=RADIO"});
    // Command names match whatever their case.
    QCOMPARE(a.answer("RDS.PS?"), QByteArrayList{"rds.ps=MORNING"});
    // Bytes are stored as received, UTF-8 or not, trailing blanks included.
    QCOMPARE(a.answer("rds.rt=Caf\xc3\xa9 \xe2\x82\xac "), QByteArrayList{"OK"});
    QCOMPARE(b.answer("rds.rt?"), QByteArrayList{"rds.rt=Caf\xc3\xa9 \xe2\x82\xac "});
    // Set through lowercase "ch5", read back through "CH5".
    QCOMPARE(a.answer("ch5.gain=-6"), QByteArrayList{"OK"});
    QCOMPARE(a.answer("CH5.gain?"), QByteArrayList{"CH5.gain=-6"});
    // A channel gain never set reads 0.
    QCOMPARE(a.answer("CH4.gain?"), QByteArrayList{"CH4.gain=0"});
    // The UnitState index plus one is the unit's number in its name: index 0 gives "Unit 1", index
    // 1 gives "Unit 2".
    QCOMPARE(a.answer("system.name?"), QByteArrayList{"system.name=Unit 1"});
    QCOMPARE(c.answer("system.name?"), QByteArrayList{"system.name=Unit 2"});
}

// One session runs through the operations: "?" query, "=" set, "+=" add, "-=" remove, "'" count,
// and "!"/"*", which the notification rows show subscribing and unsubscribing. Any operation a
// command's markers lack gets "Operation not allowed".
void TestSound4Sim::operationsFollowTheMarkers() {
    DialectOptions options;
    UnitState unit;
    DialectSession s(unit, options);
    s.answer("login admin,");
    const QByteArrayList ok{"OK"};
    const QByteArrayList notAllowed{"ERROR : Operation not allowed"};
    const QByteArrayList range{"ERROR : Value out of range"};
    QCOMPARE(s.answer("rds.pi?"), QByteArrayList{"rds.pi=F201"});
    QCOMPARE(s.answer("rds.pi=1234"), notAllowed);
    QCOMPARE(s.answer("rds.pty=31"), ok);
    // 31 is taken and 32 is refused, and a value that is not a number is also out of range rather
    // than a syntax error.
    QCOMPARE(s.answer("rds.pty=32"), range);
    QCOMPARE(s.answer("rds.pty=x"), range);
    QCOMPARE(s.answer("rds.pty?"), QByteArrayList{"rds.pty=31"});
    QCOMPARE(s.answer("rds.af'"), QByteArrayList{"rds.af'=2"});
    // The list starts with two entries; adding 99.0 and removing 87.6 leaves "101.2,99.0", so an
    // added value goes to the end.
    QCOMPARE(s.answer("rds.af+=99.0"), ok);
    QCOMPARE(s.answer("rds.af-=87.6"), ok);
    QCOMPARE(s.answer("rds.af?"), QByteArrayList{"rds.af=101.2,99.0"});
    // Removing a value that is not in the list is its own error.
    QCOMPARE(s.answer("rds.af-=87.6"), QByteArrayList{"ERROR : Value not found"});
    QCOMPARE(s.answer("rds.af=1"), notAllowed);
    QCOMPARE(s.answer("rds.ps+=X"), notAllowed);
    QCOMPARE(s.answer("rds.ps!"), notAllowed);
    QCOMPARE(s.answer("preset.current!"), ok);
    QCOMPARE(s.answer("preset.current*"), ok);
    QCOMPARE(s.answer("preset.current=0"), range);
    QCOMPARE(s.answer("CH1.mute'"), notAllowed);
    // A name with no operation is an unknown command, and the error quotes the whole line as sent.
    QCOMPARE(s.answer("rds.ps"), QByteArrayList{"ERROR : Unknown command 'rds.ps'"});
    QCOMPARE(s.answer("rds.zz?"), QByteArrayList{"ERROR : Unknown command 'rds.zz?'"});
    QCOMPARE(s.answer("tuner.f?"), QByteArrayList{"ERROR : Unknown command 'tuner.f?'"});
    QCOMPARE(s.answer("reboot"), QByteArrayList{"ERROR : Unknown command 'reboot'"});
}

// UnitState(2, "S4-7") is reported as unit 3 with serial S4-7 in system.info.
void TestSound4Sim::infoAndBadUtf8Answers() {
    DialectOptions options;
    UnitState unit(2, "S4-7");
    DialectSession s(unit, options);
    s.answer("login admin,");
    QCOMPARE(s.answer("system.info?"),
             QByteArrayList{
                 "system.info=model Trelvo Sound4 simulator, serial S4-7, unit 3, firmware 1.0"});

    // The second session shares the first's unit but is built with badUtf8 set, so both query
    // answers end in the same two extra bytes while a set still answers a plain "OK".
    options.badUtf8 = true;
    DialectSession bad(unit, options);
    bad.answer("login admin,");
    QCOMPARE(bad.answer("rds.ps?"), QByteArrayList{"rds.ps=RADIO\xc3\x28"});
    const QByteArrayList infoAnswer = bad.answer("system.info?");
    QCOMPARE(infoAnswer.size(), 1);
    QVERIFY(infoAnswer.first().endsWith("\xc3\x28"));
    QCOMPARE(bad.answer("rds.ps=X"), QByteArrayList{"OK"});
}

// Against the real process with a password and a record file: the login answer plus help's five
// lines make the six waited for.
void TestSound4Sim::sessionOverTcpIsRecorded() {
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    Simulator sim;
    QVERIFY(sim.start({"--record", record, "--password", "pw"}));
    Client client(sim.ports[0]);
    client.send("login admin,pw\r\nhelp\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(client.lines().size() >= 6, Patience);
    QCOMPARE(
        client.lines(),
        (QByteArrayList{"OK : LOGIN", "Section 'rds': RDS encoder", "Section 'preset': Presets",
                        "Section 'CH1 to CH8': Channel inputs", "Section 'system': System", "OK"}));
    // Answers end with CR LF by default.
    QVERIFY(client.received.endsWith("OK\r\n"));
    client.received.clear();
    // Mixes a CR LF end, a bare LF end and a final "logout" with no line end, which is still
    // answered.
    client.send("rds.ps=MORNING \xc3\xa9\r\nrds.ps?\nlogout");
    QTRY_VERIFY_WITH_TIMEOUT(client.lines().size() >= 3, Patience);
    QCOMPARE(client.lines(), (QByteArrayList{"OK", "rds.ps=MORNING \xc3\xa9", "OK : LOGOUT"}));
    client.received.clear();
    client.send("rds.ps?\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(client.lines(), QByteArrayList{"ERROR : Login required"}, Patience);
    // A logout ends the login but leaves the TCP session open, so the next query needs a login
    // again.
    QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
    // Every line received is recorded as received, including the one after the logout.
    QCOMPARE(readLines(record), (QByteArrayList{"login admin,pw", "help", "rds.ps=MORNING \xc3\xa9",
                                                "rds.ps?", "logout", "rds.ps?"}));

    // Values outlive the session.
    Client again(sim.ports[0]);
    again.send("login admin,pw\r\nrds.ps?\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(again.lines(),
                              (QByteArrayList{"OK : LOGIN", "rds.ps=MORNING \xc3\xa9"}), Patience);
    // A bare "logout" right before the client closes is still recorded.
    again.send("logout");
    again.socket.disconnectFromHost();
    // Six lines from the first client plus three from the second make nine.
    QTRY_COMPARE_WITH_TIMEOUT(readLines(record).size(), 9, Patience);
    QCOMPARE(readLines(record).mid(6), (QByteArrayList{"login admin,pw", "rds.ps?", "logout"}));
    QVERIFY(sim.stop());
}

// With --drop-after 3 the third line of each session closes the connection unanswered; the count
// restarts with every session and the dropped line is still recorded.
void TestSound4Sim::dropAfterRepeatsPerSession() {
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    Simulator sim;
    QVERIFY(sim.start({"--drop-after", "3", "--record", record}));
    for (int session = 0; session < 2; ++session) {
        Client client(sim.ports[0]);
        client.send("login admin,\r\nrds.pi?\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(client.lines(), (QByteArrayList{"OK : LOGIN", "rds.pi=F201"}),
                                  Patience);
        client.send("rds.ps?\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState,
                                  Patience);
        QCOMPARE(client.lines().size(), 2); // the third line is not answered
    }
    QCOMPARE(readLines(record), (QByteArrayList{"login admin,", "rds.pi?", "rds.ps?",
                                                "login admin,", "rds.pi?", "rds.ps?"}));

    // A second process, so --refuse-login does not affect the first one's sessions.
    Simulator refusing;
    QVERIFY(refusing.start({"--refuse-login"}));
    Client client(refusing.ports[0]);
    client.send("login admin,\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(client.lines(), QByteArrayList{"ERROR : LOGIN refused"}, Patience);
    QVERIFY(refusing.stop());
    QVERIFY(sim.stop());
}

// --fragment and --delay make the unit write its answers in pieces with pauses; the lines must
// still reassemble exactly.
void TestSound4Sim::fragmentedAndDelayedAnswers() {
    Simulator sim;
    QVERIFY(sim.start({"--fragment", "4", "--delay", "20"}));
    Client client(sim.ports[0]);
    client.send("login admin,\r\nhelp\r\nrds.ps=A\r\nrds.ps?\r\n");
    // Login, five help lines, the set's "OK" and the query answer make eight.
    QTRY_VERIFY_WITH_TIMEOUT(client.lines().size() >= 8, Patience);
    QCOMPARE(client.lines(),
             (QByteArrayList{"OK : LOGIN", "Section 'rds': RDS encoder",
                             "Section 'preset': Presets", "Section 'CH1 to CH8': Channel inputs",
                             "Section 'system': System", "OK", "OK", "rds.ps=A"}));
    // Over thirty chunks, 5 ms apart: they cannot all arrive in one read.
    QVERIFY2(client.reads > 1, qPrintable(QString::number(client.reads)));
    QVERIFY(sim.stop());
}

// With --negotiate the unit opens with an option offer, asks for the terminal type once the client
// agrees to send one, and reports the type received on its stdout.
void TestSound4Sim::negotiationAnnouncesTheTerminalType() {
    Simulator sim;
    QVERIFY(sim.start({"--negotiate"}));
    Client client(sim.ports[0]);
    const QByteArray iac("\xff");
    const QByteArray offer = iac + "\xfd\x18" + iac + "\xfb\x01" + iac + "\xfb\x03"; // DO TTYPE..
    QTRY_VERIFY_WITH_TIMEOUT(client.received.startsWith(offer), Patience);
    client.received.clear();
    client.send(iac + "\xfb\x18"); // WILL TTYPE
    const QByteArray sendRequest = iac + "\xfa\x18\x01" + iac + "\xf0";
    QTRY_VERIFY_WITH_TIMEOUT(client.received.contains(sendRequest), Patience);
    client.received.clear();
    // The NUL is appended as its own one-byte array because a "\0" inside a string literal would
    // end that literal there.
    client.send(iac + "\xfa\x18" + QByteArray(1, '\0') + "tty" + iac + "\xf0");
    QByteArray out;
    // out accumulates across polls because each readAllStandardOutput drains what it returns.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += sim.process.readAllStandardOutput()).contains("terminal type: tty\n"), Patience);
    // IAC bytes inside the data are stripped from the received line.
    client.send("login " + iac + "\xf1" + "admin,\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(client.received.contains("OK : LOGIN\r\n"), Patience);
    QVERIFY(sim.stop());
}

// --units 2 starts two units on separate ports with separate values: a set on the first is not
// seen by the second.
void TestSound4Sim::unitsListenOnTheirOwnPorts() {
    Simulator sim;
    QVERIFY(sim.start({"--units", "2"}, 2));
    QVERIFY(sim.ports[0] != sim.ports[1]);
    Client first(sim.ports[0]);
    Client second(sim.ports[1]);
    first.send("login admin,\r\nrds.ps=ONE\r\nsystem.name?\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(first.lines(),
                              (QByteArrayList{"OK : LOGIN", "OK", "system.name=Unit 1"}), Patience);
    second.send("login admin,\r\nrds.ps?\r\nsystem.name?\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(second.lines(),
                              (QByteArrayList{"OK : LOGIN", "rds.ps=RADIO", "system.name=Unit 2"}),
                              Patience);
    QVERIFY(sim.stop());
}

// Each row sends its whole script in one write; replies must match byte for byte, and applied is
// the number of stdout lines --applied writes.
void TestSound4Sim::dialectsOverTcp_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("replies"); // every byte the unit writes
    QTest::addColumn<int>("applied");        // lines recorded by --applied
    const auto row = [](const char* name, const QStringList& arguments, const char* script,
                        const QByteArray& replies, int applied) {
        QTest::newRow(name) << arguments << QByteArray(script) << replies << applied;
    };
    // The detail lines for "help rds.pi", reused by rows that change line ends through replace().
    const QByteArray pi = "rds.pi : Program identification\r\nValues : 4 hexadecimal digits, "
                          "read only\r\n";
    // The greeting comes first, before any line is read, and --login-reply replaces "OK : LOGIN".
    row("greeting, login reply", {"--greeting", "READY", "--login-reply", "Welcome admin"},
        "login admin,\r\nrds.pi?\r\n", "READY\r\nWelcome admin\r\nrds.pi=F201\r\n", 1);
    // --refusal replaces the refused-login text, and the session stays logged out.
    row("refusal", {"--password", "pw", "--refusal", "ERROR : Bad password"},
        "login admin,x\r\nrds.pi?\r\n", "ERROR : Bad password\r\nERROR : Login required\r\n", 0);
    row("line end lf", {"--line-end", "lf"}, "login admin,\r\nhelp rds.pi\r\n",
        QByteArray("OK : LOGIN\r\n" + pi + "OK\r\n").replace("\r\n", "\n"), 1);
    // With --help-end none the help details are followed directly by the next answer, with no
    // closing "OK".
    row("line end cr, help end none", {"--line-end", "cr", "--help-end", "none"},
        "login admin,\r\nhelp rds.pi\r\nrds.pi?\r\n",
        QByteArray("OK : LOGIN\r\n" + pi + "rds.pi=F201\r\n").replace("\r\n", "\r"), 2);
    // With --help-end plus the listing opens with a "+" before its first line and has no closing
    // "OK".
    row("help end plus", {"--help-end", "plus"}, "login admin,\r\nhelp CH1\r\n",
        "OK : LOGIN\r\n+-gain (?=!*) : Input gain in dB\r\n-mute (?=) : Input mute\r\n", 1);
    // A value that reads like an error is still a value the unit applied.
    row("bare values", {"--query-reply", "bare"},
        "login admin,\r\nrds.ps=ERROR 5\r\nrds.ps?\r\nrds.af'\r\nsystem.info?\r\n",
        "OK : LOGIN\r\nOK\r\nERROR 5\r\n2\r\nmodel Trelvo Sound4 simulator, serial none, unit 1, "
        "firmware 1.0\r\n",
        4);
    // Each line is echoed with CR LF before its answer, even one sent with a bare LF, and the
    // final "logout" with no line end is echoed and answered too.
    row("echo, bare logout", {"--echo"}, "login admin,\r\nrds.pi?\nlogout",
        "login admin,\r\nOK : LOGIN\r\nrds.pi?\r\nrds.pi=F201\r\nlogout\r\nOK : LOGOUT\r\n", 1);
    // With --no-replies nothing at all is written, not the greeting, the echoes or any answer.
    row("no replies", {"--no-replies", "--greeting", "READY", "--echo"},
        "login admin,\r\nrds.ps=X\r\nrds.ps?\r\n", "", 2);
    // Only a change is told, after the setter's own answer, until "*".
    row("notifications", {"--query-reply", "bare"},
        "login admin,\r\npreset.current!\r\npreset.current=3\r\npreset.current=3\r\n"
        "preset.current?\r\npreset.current*\r\npreset.current=4\r\n",
        "OK : LOGIN\r\nOK\r\nOK\r\npreset.current=3\r\nOK\r\n3\r\nOK\r\nOK\r\n", 6);
    // Taken, then kept otherwise or not read back at all.
    row("name kept cut, text unreadable", {"--ps-length", "8", "--unreadable", "RDS.RT"},
        "login admin,\r\nrds.ps=GOOD MORNING\r\nrds.ps?\r\nrds.rt=x\r\nrds.rt?\r\n",
        "OK : LOGIN\r\nOK\r\nrds.ps=GOOD MOR\r\nOK\r\nERROR : Read not allowed\r\n", 3);
    // The maker dialect greets with READY, answers a refused login with a bare ERROR, a login with
    // a bare OK and queries with bare values.
    row("maker", {"--dialect", "maker"},
        "login admin,x\r\nlogin admin,\r\nrds.ps?\r\nhelp rds.pi\r\n",
        "READY\r\nERROR\r\nOK\r\nRADIO\r\n" + pi + "OK\r\n", 2);
    // Explicit options override the dialect's defaults: key=value replies and LF ends, while the
    // READY greeting stays.
    row("maker, overridden",
        {"--query-reply", "keyvalue", "--dialect", "maker", "--line-end", "lf"},
        "login admin,\r\nrds.ps?\r\n", "READY\nOK\nrds.ps=RADIO\n", 1);
}

void TestSound4Sim::dialectsOverTcp() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, replies);
    QFETCH(int, applied);
    Simulator sim;
    QVERIFY(sim.start(arguments + QStringList{"--applied", "-"}));
    Client client(sim.ports[0]);
    client.send(script);
    QByteArray out;
    // start() already drained the listening line, so every line end counted here comes from
    // --applied.
    QTRY_VERIFY_WITH_TIMEOUT((out += sim.process.readAllStandardOutput()).count('\n') == applied &&
                                 client.received.size() >= replies.size(),
                             Patience);
    client.socket.waitForReadyRead(100); // nothing more may come
    QCOMPARE(client.received, replies);
    QVERIFY(sim.stop());
}

// With --control the simulator also takes "set name value" on stdin, acting as the front panel.
void TestSound4Sim::notificationsReachEverySubscriber() {
    Simulator sim;
    QVERIFY(sim.start({"--control"}));
    Client watcher(sim.ports[0]);
    Client setter(sim.ports[0]);
    watcher.send("login admin,\r\nCH2.gain!\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.received, QByteArray("OK : LOGIN\r\nOK\r\n"), Patience);
    setter.send("login admin,\r\nch2.gain=5\r\nCH3.gain=5\r\n");
    // mid(2) skips the watcher's login and subscribe answers; the exact compare proves CH3's
    // change was not told, and the subscription matched "ch2.gain" whatever its case.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lines().mid(2), QByteArrayList{"CH2.gain=5"}, Patience);
    // The front panel: no session set it, the watcher is told all the same.
    sim.process.write("set CH2.gain -3\nset rds.pi 1234\n");
    QByteArray out;
    // Stdin commands are acknowledged on stdout, and rds.pi stays read only even from the panel.
    QTRY_COMPARE_WITH_TIMEOUT(out += sim.process.readAllStandardOutput(),
                              QByteArray("ok: set CH2.gain -3\nerror: Operation not allowed\n"),
                              Patience);
    // A logout ends the request: the next change is not told.
    watcher.send("logout\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lines().mid(3),
                              (QByteArrayList{"CH2.gain=-3", "OK : LOGOUT"}), Patience);
    // Waits for the setter's "OK" so the change has happened before the watcher checks.
    setter.send("CH2.gain=1\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(setter.lines(), (QByteArrayList{"OK : LOGIN", "OK", "OK", "OK"}),
                              Patience);
    watcher.send("login admin,\r\nCH2.gain?\r\n");
    // mid(5) must be exactly these two lines, which also proves no notification for the change to
    // 1 arrived after the logout.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lines().mid(5), (QByteArrayList{"OK : LOGIN", "CH2.gain=1"}),
                              Patience);
    QVERIFY(sim.stop());
}

// Each row gives one choice option a value it does not know.
void TestSound4Sim::unknownChoicesAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("dialect") << QStringList{"--dialect", "telnet"};
    QTest::newRow("line end") << QStringList{"--line-end", "crlf2"};
    QTest::newRow("query reply") << QStringList{"--query-reply", "json"};
    QTest::newRow("help end") << QStringList{"--help-end", "OK"};
}

// The process must exit with code 2 before listening and name the bad value on stderr, so it is
// run directly rather than through Simulator, whose start() waits for a port.
void TestSound4Sim::unknownChoicesAreRefused() {
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(SOUND4_SIM_PATH), QStringList{"--port", "0"} + arguments);
    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains(arguments.last().toUtf8()));
}

// The sockets and processes need the event loop of QCoreApplication, which this main runs without
// a GUI.
QTEST_GUILESS_MAIN(TestSound4Sim)
#include "tst_sound4sim.moc"
