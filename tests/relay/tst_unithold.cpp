/*
 * Exercises four pieces that decide what a unit is sent and how its replies are read. A UnitHold
 * of capacity 3 is filled and drained, showing which queued commands survive and how many were
 * dropped. AwaitedAnswers is given requests in the order they were written and then the unit's
 * lines, showing which line completes which request, which lines are listings, echoes or
 * notifications, and which carry a login error. OnAirMemory is fed commands a unit accepted and
 * then asked what to replay at an address. The read-back keys must match that replay, and a
 * changed address must empty the memory.
 */
#include "relay/OnAirMemory.h"
#include "relay/UnitHold.h"
#include "sound4/AwaitedAnswers.h"

#include <QtTest>

// What waits for a unit and what settles it: its hold (raw commands in order, only the
// newest programme-service name and radio text, the oldest dropped and counted beyond
// its capacity), the answers that complete its requests, and what is remembered to
// be given to it again after an outage.
class TestUnitHold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsWhatIsWorthSending_data();
    void keepsWhatIsWorthSending();
    void settlesAnswersInOrder_data();
    void settlesAnswersInOrder();
    void placesEveryDialect_data();
    void placesEveryDialect();
    void remembersPlainSets_data();
    void remembersPlainSets();
};

namespace {

// Builds a held message from bare command text: the first field is zero and the command is given
// twice, with its kind taken from HeldMessage::kindOf. Steps and expectations can therefore be
// written as plain strings.
HeldMessage held(const QString& command) {
    return {0, command, HeldMessage::kindOf(command), command};
}

} // namespace

// "+x" appends x; "<x y" puts x, y back at the head (written, then lost).
void TestUnitHold::keepsWhatIsWorthSending_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("dropped");
    QTest::newRow("raw in order") << QStringList{"+a=1", "+b=2", "+c=3"}
                                  << QStringList{"a=1", "b=2", "c=3"} << 0;
    // Only one programme-service name is kept: the newer rds.ps removes the older one from its
    // place, and a=1 keeps its position ahead.
    QTest::newRow("newer ps replaces older") << QStringList{"+rds.ps=OLD", "+a=1", "+rds.ps=NEW"}
                                             << QStringList{"a=1", "rds.ps=NEW"} << 0;
    // Kind matching ignores case, since RDS.PS=Q replaces rds.ps=P while rds.rt stays. A replaced
    // name is not counted as dropped.
    QTest::newRow("ps and rt apart") << QStringList{"+rds.ps=P", "+rds.rt=R", "+RDS.PS=Q"}
                                     << QStringList{"rds.rt=R", "RDS.PS=Q"} << 0;
    // With capacity 3, appending five commands leaves the last three; a=1 and b=2 are dropped,
    // giving a count of 2.
    QTest::newRow("full: oldest dropped") << QStringList{"+a=1", "+b=2", "+c=3", "+d=4", "+e=5"}
                                          << QStringList{"c=3", "d=4", "e=5"} << 2;
    QTest::newRow("put back before newer")
        << QStringList{"+c=3", "<a=1 b=2"} << QStringList{"a=1", "b=2", "c=3"} << 0;
    // A name put back is older than the one already held, so it is discarded and the held name
    // keeps its place after a=1.
    QTest::newRow("put back ps older than held one")
        << QStringList{"+rds.ps=NEW", "<rds.ps=OLD a=1"} << QStringList{"a=1", "rds.ps=NEW"} << 0;
    QTest::newRow("put back keeps only its newest ps")
        << QStringList{"<rds.ps=A rds.ps=B"} << QStringList{"rds.ps=B"} << 0;
    // Putting a=1 and b=2 back ahead of c and d makes four commands for three places. The oldest,
    // a=1, is dropped and counted.
    QTest::newRow("put back beyond capacity")
        << QStringList{"+c=3", "+d=4", "<a=1 b=2"} << QStringList{"b=2", "c=3", "d=4"} << 1;
}

void TestUnitHold::keepsWhatIsWorthSending() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(int, dropped);
    // Capacity 3 is what the "full" rows rely on.
    UnitHold hold(3);
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            hold.append(held(step.mid(1)));
        } else {
            std::deque<HeldMessage> older;
            for (const QString& command : step.mid(1).split(QLatin1Char(' '))) {
                older.push_back(held(command));
            }
            // The deque is in oldest-first order, as it would have been written.
            hold.putBack(older);
        }
    }
    // The drop count is read before draining, so taking messages out cannot affect it.
    QCOMPARE(hold.takeDropped(), qsizetype(dropped));
    QStringList left;
    while (!hold.isEmpty()) {
        left << hold.takeFirst().message;
    }
    QCOMPARE(left, expected);
}

// Requests written in order (P player, C console, H help, L login, O logout), then
// the unit's lines: which requests each line completes.
void TestUnitHold::settlesAnswersInOrder_data() {
    QTest::addColumn<QString>("requests");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("completed"); // one letter per completing line, "-" none
    // "!" where the answer says a login is wanted, "e" where it is another error.
    QTest::addColumn<QString>("loginLost");
    QTest::newRow("player answers") << "PP" << QByteArrayList{"OK", "ERROR : bad value"} << "PP"
                                    << ".e";
    // Only the first line completes the player request; the "+" lines that follow are not treated
    // as a continuation of it and complete nothing.
    QTest::newRow("a '+' line answers a command: no continuation")
        << "P" << QByteArrayList{"+ 1", "+ 2", "3"} << "P--"
        << "...";
    QTest::newRow("nothing awaited") << "" << QByteArrayList{"Section 'rds': RDS", "OK"} << "--"
                                     << "..";
    // Section lines belong to the help listing and complete nothing. The OK after them completes
    // the help request, and the last OK completes the second player request.
    QTest::newRow("help listing between player commands")
        << "PHP" << QByteArrayList{"OK", "Section 'rds': RDS", "Section 'preset': P", "OK", "OK"}
        << "P--HP"
        << ".....";
    // "OK : LOGIN" completes the login request at the head, and the plain OK after it then goes to
    // the player request.
    QTest::newRow("login acknowledgement is no answer to a command")
        << "LP" << QByteArrayList{"OK : LOGIN", "OK"} << "LP"
        << "..";
    // With only a player request waiting, "OK : LOGOUT" completes it, and the later OK finds
    // nothing to complete.
    QTest::newRow("a logout's words answer the command waiting")
        << "P" << QByteArrayList{"OK : LOGOUT", "OK"} << "P-"
        << "..";
    QTest::newRow("login required")
        << "PP" << QByteArrayList{"ERROR : Login required", "ERROR : Login required"} << "PP"
        << "!!";
    QTest::newRow("login refused") << "L" << QByteArrayList{"ERROR : LOGIN refused"} << "L"
                                   << "!";
    // An error for an unknown section is an error but not a login demand, so it is marked "e"
    // rather than "!".
    QTest::newRow("help refused") << "H" << QByteArrayList{"ERROR : Unknown section 'x'"} << "H"
                                  << "e";
    QTest::newRow("console then logout") << "CO" << QByteArrayList{"42", "OK : LOGOUT"} << "CO"
                                         << "..";
}

void TestUnitHold::settlesAnswersInOrder() {
    QFETCH(QString, requests);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, completed);
    QFETCH(QString, loginLost);
    const QHash<QChar, Sound4Request> kinds{
        {u'P', Sound4Request::Player}, {u'C', Sound4Request::Console}, {u'H', Sound4Request::Help},
        {u'L', Sound4Request::Login},  {u'O', Sound4Request::Logout},
    };
    // The reverse table turns each completed request back into its letter for the comparison
    // string.
    const QHash<Sound4Request, QChar> letters{
        {Sound4Request::Player, u'P'}, {Sound4Request::Console, u'C'}, {Sound4Request::Help, u'H'},
        {Sound4Request::Login, u'L'},  {Sound4Request::Logout, u'O'},
    };
    AwaitedAnswers awaited;
    QList<quint64> tickets;
    for (const QChar c : requests) {
        // expect hands back a ticket for each request, kept in the order the requests were
        // written.
        tickets << awaited.expect(kinds.value(c));
    }
    QString got;
    QString lost;
    QList<quint64> settled;
    for (const QByteArray& line : lines) {
        const std::optional<Sound4Answer> answer = awaited.settle(line);
        got += answer ? letters.value(answer->request) : u'-';
        // A line that completes nothing scores ".". Otherwise a login demand takes priority over a
        // plain error, and a success is ".".
        lost += !answer ? u'.' : answer->loginRequired ? u'!' : answer->error ? u'e' : u'.';
        if (answer) {
            settled << answer->ticket;
        }
    }
    QCOMPARE(got, completed);
    QCOMPARE(lost, loginLost);
    // Completed tickets must be the oldest ones in their original order. For "PHP" with five
    // lines, three tickets settle and they must equal the first three issued.
    QCOMPARE(settled, tickets.mid(0, settled.size())); // oldest first
}

// Lines of units that speak otherwise: where each one is placed, by the order of
// the requests ("L login admin,": the kind's letter, then the line written). Per
// line: G greeting, E echo, N notification, U unplaced, + more to come, or the
// letter of the request it completes ("!" after it: refused); "~" is a pause of the
// unit's, which ends a listing that has no end of its own.
void TestUnitHold::placesEveryDialect_data() {
    // Each request string is the kind's letter, a blank, then the exact line written, which is
    // what an echo is compared against.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("places");
    QTest::newRow("prompt, bare OK, bare value")
        << QStringList{"L login admin,", "P rds.ps=A", "P rds.ps?"}
        << QByteArrayList{"READY", "OK", "OK", "MORNING"} << "GLPP";
    QTest::newRow("a value READY after a reply is a reply")
        << QStringList{"P a=1", "P rds.ps?"} << QByteArrayList{"OK", "READY"} << "PP";
    QTest::newRow("login taken in other words")
        << QStringList{"L login admin,"} << QByteArrayList{"Welcome admin"} << "L";
    QTest::newRow("login refused in any words")
        << QStringList{"L login a,", "L login a,"}
        << QByteArrayList{"ERROR", "error : Bad password"} << "L!L!";
    // Each request's own text comes back first as an echo, then its answer. For the console, "+1"
    // completes the request, so the "2" after it has no place.
    QTest::newRow("each line written back first")
        << QStringList{"L login admin,", "P rds.ps=A", "C x.y?"}
        << QByteArrayList{"login admin,", "OK", "rds.ps=A", "OK", "x.y?", "+1", "2"} << "ELEPECU";
    QTest::newRow("a reply like the line, from a unit that does not echo")
        << QStringList{"P a=1", "P b=2"} << QByteArrayList{"OK", "b=2"} << "PP";
    QTest::newRow("notification between replies")
        << QStringList{"P preset.current!", "P rds.ps=A", "P preset.current?"}
        << QByteArrayList{"OK", "preset.current=3", "OK", "preset.current=3"} << "PNPP";
    // In the "+" form, the first line without "+" closes the listing and completes help, so the OK
    // goes to the player request.
    QTest::newRow("listing in + form")
        << QStringList{"H help", "P a=1"}
        << QByteArrayList{"+Section 'a': x", "Section 'b': y", "OK"} << "+HP";
    // Without a closing line the section lines stay continuations until the pause, which closes
    // the listing and completes help.
    QTest::newRow("listing without its end, then a pause")
        << QStringList{"H help", "P a=1"}
        << QByteArrayList{"Section 'a': x", "Section 'b': y", "~", "OK"} << "++HP";
    // A pause with no listing open closes nothing, and the listing that follows is then ended by
    // its OK.
    QTest::newRow("a pause before the listing ends nothing")
        << QStringList{"H help"} << QByteArrayList{"~", "Section 'a': x", "OK"} << "-+H";
    // A value query completes on its first line; the lines after it are not taken as continuation.
    QTest::newRow("the console's query of a value")
        << QStringList{"Q rds.ps?"} << QByteArrayList{"+x", "y", "z"} << "QUU";
    // The player's own texts, read back or quoted, mean what their place says.
    QTest::newRow("titles read back as bare values")
        << QStringList{"P rds.rt?", "P rds.rt?", "P rds.rt?", "P rds.ps=A"}
        << QByteArrayList{"+44 When Your Heart Stops Beating", "OK : LOGIN",
                          "Error: Login Required (Live)", "OK"}
        << "PPPP";
    // The first error quotes the player's own text, so it is only an error. The second asks for a
    // login and is marked with "!".
    QTest::newRow("an error that quotes the player's words")
        << QStringList{"P song.title=Login Required", "P a=1"}
        << QByteArrayList{"ERROR : Unknown command 'song.title=Login Required'",
                          "ERROR : Login required"}
        << "PP!";
    QTest::newRow("raw logout and login are commands")
        << QStringList{"P logout", "P login admin,", "P rds.ps=A"}
        << QByteArrayList{"OK : LOGOUT", "OK : LOGIN", "OK"} << "PPP";
    QTest::newRow("the player's raw help is a listing")
        << QStringList{"P help", "P a=1"} << QByteArrayList{"Section 'a': x", "OK", "OK"} << "+PP";
}

void TestUnitHold::placesEveryDialect() {
    QFETCH(QStringList, requests);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, places);
    const QHash<QChar, Sound4Request> kinds{
        {u'P', Sound4Request::Player}, {u'C', Sound4Request::Console},
        {u'H', Sound4Request::Help},   {u'Q', Sound4Request::HelpQuery},
        {u'L', Sound4Request::Login},  {u'O', Sound4Request::Logout},
    };
    AwaitedAnswers awaited;
    for (const QString& request : requests) {
        // Only the letter and the text after the blank are taken from the row; the two zeros are
        // passed as given.
        awaited.expect(kinds.value(request.at(0)), 0, 0, request.mid(2).toUtf8());
    }
    QString got;
    for (const QByteArray& line : lines) {
        if (line == "~") {
            // A pause that ends an open listing counts as the help request being completed, scored
            // "H".
            got += awaited.closeListing() ? u'H' : u'-';
            continue;
        }
        const LinePlacement placed = awaited.place(line);
        switch (placed.place) {
        case LinePlace::Greeting:
            got += u'G';
            break;
        case LinePlace::Echo:
            got += u'E';
            break;
        case LinePlace::Notification:
            got += u'N';
            break;
        case LinePlace::Unplaced:
            got += u'U';
            break;
        case LinePlace::Continuation:
            got += u'+';
            break;
        case LinePlace::Final:
            // Reverse lookup from request kind to letter; each kind has a single letter in the
            // table, so the letter found is unambiguous.
            got += kinds.key(placed.request);
            // The answer is read only for a final line, the one place the table expects it to be
            // present.
            if (placed.answer->loginRequired) {
                got += u'!';
            }
            break;
        }
    }
    // Blanks in an expected string are removed before comparing, so they can be used to group
    // letters.
    QCOMPARE(got, places.remove(u' '));
}

namespace {

QStringList numberedSets(int count) {
    QStringList sets;
    for (int i = 0; i < count; ++i) {
        // Both %1 markers take the same index, giving k0=0, k1=1 and so on.
        sets << QStringLiteral("k%1=%1").arg(i);
    }
    return sets;
}

// Their keys as Rejouer_Cles lists them.
QString listedNumberedKeys(int count) {
    QStringList keys;
    for (const QString& set : numberedSets(count)) {
        keys << set.section(u'=', 0, 0);
    }
    // For three sets this yields "#k0,k1,k2", which the test turns into a key list.
    return QStringLiteral("#") + keys.join(u',');
}

} // namespace

// Commands a unit took, in order ("@a" moves the unit to address a, "#k1, k2" lists
// the state keys as Rejouer_Cles does): what a replay gives it again at the address
// it ends at, and what the read-back asks it for.
void TestUnitHold::remembersPlainSets_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QStringList>("replayed");
    // All 65 numbered keys are listed, so every numbered set qualifies and only the memory's size
    // limit decides what is forgotten.
    const QString allNumbered = listedNumberedKeys(65);
    QTest::newRow("state only by default: name and text, however written")
        << QStringList{"rds.ps=A", "RDS.RT=x", "system.reboot=1", "preset.name=B"}
        << QStringList{"rds.ps=A", "RDS.RT=x"};
    // Case and blanks in the list are ignored and empty entries are skipped, so preset.name=B is
    // kept; system.reboot is not on the list and is not kept.
    QTest::newRow("a listed key, in any case and with blanks")
        << QStringList{"# Preset.NAME , ,x.y", "system.reboot=1", "preset.name=B"}
        << QStringList{"preset.name=B"};
    // The name is remembered even with a list that omits it. Replay follows the order of the last
    // set, so RDS.PS=B comes after preset.current=3.
    QTest::newRow("last value per key, in the order last set")
        << QStringList{"#preset.current", "rds.ps=A", "preset.current=3", "RDS.PS=B"}
        << QStringList{"preset.current=3", "RDS.PS=B"};
    // Only a plain key=value set counts. List edits, alerts, queries, help and a set with no key
    // are all ignored; a second "=" stays part of the value.
    QTest::newRow("no list, alert, query nor help, even listed")
        << QStringList{"#rds.af,preset.current,preset.name",
                       "rds.af+=99.1",
                       "rds.af-=87.6",
                       "preset.current!",
                       "preset.current*",
                       "rds.ps?",
                       "help rds",
                       "help x=y",
                       "=v",
                       "rds.af'",
                       "preset.name=A=B"}
        << QStringList{"preset.name=A=B"};
    // preset.name=B is set while the list is empty, so it is not kept and the earlier A is lost
    // too. preset.current=1 was not set meanwhile and comes back once listed again.
    QTest::newRow("off the list: not given; set meanwhile: forgotten")
        << QStringList{"#preset.name,preset.current",
                       "preset.name=A",
                       "preset.current=1",
                       "#",
                       "preset.name=B",
                       "rds.ps=P",
                       "#Preset.Name, PRESET.CURRENT"}
        << QStringList{"preset.current=1", "rds.ps=P"};
    QTest::newRow("an empty value is a set") << QStringList{"rds.rt="} << QStringList{"rds.rt="};
    // Sixty-five distinct keys exceed the memory, so k0, the oldest, is the one forgotten.
    QTest::newRow("65 keys: the oldest forgotten")
        << QStringList{allNumbered} + numberedSets(65) << numberedSets(65).mid(1);
    // Setting k0 again moves it to the newest place. When k64 then overflows, k1 is forgotten,
    // leaving k2 to k63, then k0=again and k64=64.
    QTest::newRow("set again: kept, as the newest")
        << QStringList{allNumbered} + numberedSets(64) + QStringList{"k0=again", "k64=64"}
        << numberedSets(64).mid(2) + QStringList{"k0=again", "k64=64"};
    // Moving the unit to another address discards what was remembered for the old one.
    QTest::newRow("another address: forgotten")
        << QStringList{"#preset.current", "rds.ps=A", "@10.0.0.2:3003", "preset.current=2"}
        << QStringList{"preset.current=2"};
}

void TestUnitHold::remembersPlainSets() {
    QFETCH(QStringList, taken);
    QFETCH(QStringList, replayed);
    OnAirMemory memory;
    QString address = QStringLiteral("10.0.0.1:3003");
    for (const QString& command : taken) {
        if (command.startsWith(QLatin1Char('@'))) {
            address = command.mid(1);
        } else if (command.startsWith(QLatin1Char('#'))) {
            // The text after "#" is parsed the same way as the saved key list.
            memory.setStateKeys(OnAirMemory::keysOfList(command.mid(1)));
        } else {
            // Every command here is recorded for unit 1 at its current address.
            memory.remember(1, address, held(command));
        }
    }
    QStringList got;
    for (const HeldMessage& message : memory.recall(1, address)) {
        got << message.command;
    }
    QCOMPARE(got, replayed);
    // The read-back asks for the same keys.
    QStringList keys;
    for (const QString& command : replayed) {
        keys << OnAirMemory::keyOf(command);
    }
    // The read-back asks for exactly the replayed keys, in the same order.
    QCOMPARE(memory.keys(1, address), keys);
    QCOMPARE(memory.size(1), std::size_t(replayed.size()));
    QCOMPARE(memory.size(0), std::size_t(0)); // each unit its own
    // The unit moved since: nothing to give it, and nothing kept.
    QVERIFY(memory.recall(1, QStringLiteral("10.9.9.9:3003")).empty());
    QCOMPARE(memory.size(1), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestUnitHold)
#include "tst_unithold.moc"
