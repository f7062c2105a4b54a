/*
 * Tests how the program reads the current user and a rights string from the registry store, turns
 * the Options menu on or off by right 44, runs an external user tool until it gets an acceptable
 * user, and how start-up and the menu react when no authorised user remains. Each test builds a
 * UsersFixture, which wraps a ProgramFixture with scripted dialogs (or none, headless), writes
 * registry values and stages what each tool run leaves. It then calls UserRights, Startup or
 * MainWindow and checks the menus, the program state, the recorded dialogs, the tool runs and the
 * log. Because the tool is a script that picks its staged registry by run count, the order of
 * toolLeaves calls sets what each run hands back.
 */
#include "FakeInstanceLock.h"
#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"
#include "users/UserRights.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Icon = DialogsHost::Icon;

// Every fixture puts this caption on the main form; the tests expect it as the title of each
// dialog and quoted in the headless log line.
const QString Caption = QStringLiteral("Ondelia: Trelvo - 2024.0131.0905 - Radio Nord");
// Windows-style path of the user tool. installTool maps it through the program's path translation,
// and missingTool expects it verbatim at the end of the message.
const QString ToolPath = QStringLiteral("C:\\Mirevox\\Ondelia\\KZ3_Tools_User.exe");
const QString SystemIni = QStringLiteral("C:\\Mirevox\\Ondelia\\Config\\KZ3_Systeme.ini");

// A rights string of 68 digits, all 0 but the given characters (1-based).
QString rights(std::initializer_list<std::pair<int, char>> set = {}, int length = 68) {
    // Positions are 1-based, so {33, '1'} writes index 32; a position above length would index
    // past the end, so callers keep positions within length.
    QString text(length, QLatin1Char('0'));
    for (const auto& [position, digit] : set) {
        text[position - 1] = QLatin1Char(digit);
    }
    return text;
}
// Character 33 maps to right 44 (k + 11, see rightsByPosition), the right that enables Options;
// Refused has every digit at 0.
const QString Allowed = rights({{33, '1'}});
const QString Refused = rights();

// What the user tool leaves in the registry.
struct User {
    QString id;
    QString name;
    QString rightsText;
    // "Fermer" instead of the default marks a user whose tool window was closed rather than
    // confirmed, which the tests expect to end the search for a user.
    QString button = QStringLiteral("Valider");
};

} // namespace

// Registers User with Qt's metatype system so QTest data columns can carry User and QList<User>.
Q_DECLARE_METATYPE(User)

namespace {

// Owns the program under test; p points into f and stays valid as long as the fixture lives.
struct UsersFixture {
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<ProgramFixture> f;
    Program* p = nullptr;

    // Headless leaves dialogs null, so ProgramFixture gets no dialog host and questions() must not
    // be called. The form is made visible so selectUserRunsTheTool can see it hidden and shown
    // again.
    explicit UsersFixture(bool headless = false) {
        if (!headless) {
            dialogs = std::make_unique<ScriptedDialogs>();
        }
        f = std::make_unique<ProgramFixture>(nullptr, dialogs.get());
        p = &f->program;
        p->frmMain.Caption.setText(Caption);
        p->frmMain.Form.setVisible(true);
    }
    UserRights& users() { return p->users; }
    QString root() const { return f->root.path(); }
    QList<ScriptedDialogs::Question>& questions() { return dialogs->questions; }

    // Writes the four REG_SZ values under UserRights::RegistryKey in HKEY_LOCAL_MACHINE; each
    // setValue must return 0. A failing QCOMPARE only returns from the lambda, so the later values
    // are still written while the test is marked failed.
    static void write(RegistryStore& store, const User& user) {
        const auto set = [&store](const char* name, const QString& text) {
            QCOMPARE(store.setValue(RegistryStore::HKEY_LOCAL_MACHINE, UserRights::RegistryKey,
                                    QLatin1String(name),
                                    RegistryValue::fromText(RegistryStore::REG_SZ, text)),
                     0);
        };
        set("KZ_User", user.id);
        set("KZ_User_Name", user.name);
        set("KZ_User_Droits", user.rightsText);
        set("KZ_User_Button", user.button);
    }
    // The registry as it stands now.
    void registryHolds(const User& user) { write(p->registryStore, user); }
    // What the tool leaves at its n-th run (from 1); a run without a user staged
    // leaves the registry as it was.
    void toolLeaves(int run, const User& user) {
        // Each run gets its own file, user-<run>.reg in the fixture root, which the script copies
        // over the program's registry file on its run-th run.
        RegistryStore staged(root() + QStringLiteral("/user-%1.reg").arg(run));
        write(staged, user);
    }
    // A shell script stands in for the suite's user tool: it records its arguments,
    // then puts the registry staged for this run in place.
    void installTool() {
        // The tool's folder is created in the translated tree first, or the script could not be
        // opened for writing.
        const QString native = p->paths.toNative(ToolPath);
        QDir().mkpath(QFileInfo(native).path());
        QFile script(native);
        QVERIFY(script.open(QIODevice::WriteOnly));
        const QString r = root();
        // The script appends "$*" as one line, takes the line count as its run number n and copies
        // user-n.reg into place. With runs 1 and 2 staged, a third run finds no file and the
        // registry keeps what run 2 left.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$*\" >> '%1/tool-runs.txt'\n"
                                    "n=$(wc -l < '%1/tool-runs.txt')\n"
                                    "if [ -f \"%1/user-$n.reg\" ]; then\n"
                                    "  cp \"%1/user-$n.reg\" '%2'\n"
                                    "fi\n")
                         .arg(r, RegistryStore::filePath(p->paths))
                         .toUtf8());
        script.close();
        // Without the owner execute bit the script could not be run as a program.
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    // One entry per run holding that run's arguments; an empty list when the tool never ran and
    // the file is absent. Because of SkipEmptyParts, a run with no arguments, which writes an
    // empty line, is not counted.
    QStringList toolRuns() const {
        QFile runs(root() + QStringLiteral("/tool-runs.txt"));
        if (!runs.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(runs.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Writes Actif in section DroitsUsers of the system ini; the tests use "1" for mandatory users
    // and "0" or no key for optional ones.
    void usersMandatory(const QString& actif) {
        QVERIFY(p->ini.EcritureIni(SystemIni, QStringLiteral("DroitsUsers"),
                                   QStringLiteral("Actif"), actif));
    }
    // The base's data files are found: the start-up asks nothing about them.
    void dataFilesPresent() {
        // The data file path is translated like the tool path, and a few bytes are written so the
        // file exists when Startup::run looks for it.
        const QString native = p->paths.toNative(QStringLiteral("C:\\KZ_Data\\FRAD000.bt6"));
        QDir().mkpath(QFileInfo(native).path());
        QFile data(native);
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("FRAD");
    }
    QString log() const {
        // Joins the temporary log of frmMainBis and the setup log, so one contains or count
        // searches both.
        return (p->frmMainBis.ListeLogTemp.rows() + p->frmSetup.ListeLog.rows()).join('\n');
    }
};

} // namespace

class TestUserRights : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The registry's user sets the menu: the name, and "Options..." by right 44.
    void gestionDroitsUser_data() {
        // id, rightsText and button are staged in the registry; showAfterClose is
        // GestionDroitsUser's second argument; optionsBefore is the menu state set beforehand;
        // refused, optionsAfter and message are the expected out value, menu state and single
        // critical dialog.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("rightsText");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("showAfterClose");
        QTest::addColumn<bool>("optionsBefore");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("optionsAfter");
        QTest::addColumn<bool>("message");
        const QString ok = QStringLiteral("Valider");
        const QString closed = QStringLiteral("Fermer");
        // With an empty or blank id nobody is identified: nothing is refused, no dialog appears
        // and the Options menu keeps whatever state it had, even when the rights would allow it.
        QTest::newRow("nobody") << "" << Allowed << ok << true << false << false << false << false;
        QTest::newRow("nobody, options on")
            << "" << Refused << ok << true << true << false << true << false;
        QTest::newRow("blanks") << "   " << Refused << ok << true << true << false << true << false;
        // An identified user with right 44 turns Options on; without it Options goes off, the user
        // is refused and one refusal dialog shows.
        QTest::newRow("right 44") << "jdupont" << Allowed << ok << false << false << false << true
                                  << false;
        QTest::newRow("without right 44")
            << "jdupont" << Refused << ok << false << true << true << false << true;
        // Thirty-two ones stop short of character 33, and an 'x' there is not a digit, so in both
        // rows right 44 counts as absent.
        QTest::newRow("shorter than 33") << "jdupont" << rights({}, 32).replace('0', '1') << ok
                                         << false << true << true << false << true;
        QTest::newRow("not a digit")
            << "jdupont" << rights({{33, 'x'}}) << ok << false << true << true << false << true;
        // A refused user closed with "Fermer" gets the refusal dialog only when showAfterClose is
        // true; an allowed user closed the same way is neither refused nor told.
        QTest::newRow("closed with Fermer")
            << "jdupont" << Refused << closed << false << true << true << false << false;
        QTest::newRow("closed, told at start")
            << "jdupont" << Refused << closed << true << true << true << false << true;
        QTest::newRow("closed, allowed")
            << "jdupont" << Allowed << closed << true << false << false << true << false;
    }
    void gestionDroitsUser() {
        QFETCH(QString, id);
        QFETCH(QString, rightsText);
        QFETCH(QString, button);
        QFETCH(bool, showAfterClose);
        QFETCH(bool, optionsBefore);
        QFETCH(bool, refused);
        QFETCH(bool, optionsAfter);
        QFETCH(bool, message);
        UsersFixture s;
        Frm_Main& frm = s.p->frmMain;
        frm.Mnu01Options.setEnabled(optionsBefore);
        frm.Mnu01CurrentUser.setVisible(true);
        s.registryHolds({id, QStringLiteral("Jean Dupont"), rightsText, button});
        // Starts as the opposite of the expected value, so the check proves GestionDroitsUser
        // writes the out parameter instead of leaving it.
        bool wasRefused = !refused;
        s.users().GestionDroitsUser(wasRefused, showAfterClose);
        QCOMPARE(wasRefused, refused);
        QCOMPARE(frm.Mnu01Options.enabled(), optionsAfter);
        // Only the trimmed id decides whether a user is known: it drives UtilisateurConnu, the
        // visibility of the menu entry and the name after its caption.
        const bool identified = !id.trimmed().isEmpty();
        QCOMPARE(s.p->state.UtilisateurConnu, identified);
        QCOMPARE(frm.Mnu01CurrentUser.visible(), identified);
        QCOMPARE(frm.Mnu01CurrentUser.caption(),
                 identified ? QStringLiteral("Utilisateur en cours: Jean Dupont")
                            : QStringLiteral("Utilisateur en cours"));
        QCOMPARE(s.questions().size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(s.questions().at(0).text,
                     QStringLiteral("Utilisateur (Jean Dupont) non autorisé"));
            QCOMPARE(s.questions().at(0).title, Caption);
            QCOMPARE(s.questions().at(0).icon, Icon::Critical);
        }
    }

    // Character k of the rights string is right k + 11; nobody read keeps them.
    void rightsByPosition() {
        UsersFixture s;
        // The string is 70 characters: the 68 built ones plus "55". Character 1 ('7') lands in
        // Droits[12], character 33 ('1') in Droits[44], character 68 ('9') in Droits[79], and
        // character 2 ('0') in Droits[13].
        s.registryHolds({QStringLiteral("a"), QStringLiteral("A"),
                         rights({{1, '7'}, {33, '1'}, {68, '9'}}) + QStringLiteral("55")});
        bool refused = false;
        s.users().GestionDroitsUser(refused, false);
        const auto& droits = s.p->state.Droits;
        QCOMPARE(droits[12], qint16(7));
        QCOMPARE(droits[44], qint16(1));
        QCOMPARE(droits[79], qint16(9));
        QCOMPARE(droits[13], qint16(0));
        // Empty id, name and rights make the next read find nobody: ChaineDroits is emptied, yet
        // hasRight(44) still answers from the previous read.
        s.registryHolds({QString(), QString(), QString()});
        s.users().GestionDroitsUser(refused, false);
        QVERIFY(s.users().hasRight(44));
        QVERIFY(s.p->state.ChaineDroits.isEmpty());
    }

    // The tool runs with " /Close", the main window hidden until it ends, and the
    // user it leaves is read.
    void selectUserRunsTheTool() {
        UsersFixture s;
        s.installTool();
        s.toolLeaves(1, {QStringLiteral("mmartin"), QStringLiteral("Marie Martin"), Allowed});
        s.p->frmMain.Mnu01Options.setEnabled(false);
        // Two emissions, false then true, prove the form was hidden while the tool ran and shown
        // again afterwards.
        QSignalSpy shown(&s.p->frmMain.Form, &FormField::visibleChanged);
        // Starts true so the test proves SelectUser clears it when the tool was found and ran.
        bool stop = true;
        s.users().SelectUser(stop);
        QVERIFY(!stop);
        QCOMPARE(s.toolRuns(), QStringList{QStringLiteral("/Close")});
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).at(0).toBool(), false);
        QCOMPARE(shown.at(1).at(0).toBool(), true);
        QCOMPARE(s.p->state.UtilisateurCourant, QStringLiteral("mmartin"));
        QCOMPARE(s.p->frmMain.Mnu01CurrentUser.caption(),
                 QStringLiteral("Utilisateur en cours: Marie Martin"));
        // The staged user carries Allowed, so reading it after the run turns back on the Options
        // menu that was switched off above.
        QVERIFY(s.p->frmMain.Mnu01Options.enabled());
    }

    // Without the tool: the message ends with its full path after two line breaks.
    void missingTool() {
        UsersFixture s;
        // No installTool here, so the tool path does not exist.
        bool stop = false;
        s.users().SelectUser(stop);
        QVERIFY(stop);
        QCOMPARE(s.questions().size(), 1);
        // The message separates its text from the path with two CR LF pairs and uses the warning
        // icon.
        QCOMPARE(s.questions().at(0).text,
                 QStringLiteral("Programme non trouvé:\r\n\r\n") + ToolPath);
        QCOMPARE(s.questions().at(0).icon, Icon::Warning);
        QCOMPARE(s.questions().at(0).title, Caption);
        // The form is never hidden because the tool never starts.
        QVERIFY(s.p->frmMain.Form.visible());
    }

    // Headless, the message goes to the trace log with its answer.
    void missingToolHeadless() {
        UsersFixture s(true);
        bool stop = false;
        s.users().SelectUser(stop);
        QVERIFY(stop);
        // Headless, each line break of the message shows as one blank, hence two blanks before the
        // path, and the automatic answer OK is appended.
        QVERIFY(s.log().contains(QStringLiteral("Dialog: ") + Caption +
                                 QStringLiteral(": Programme non trouvé:  ") + ToolPath +
                                 QStringLiteral(" |Answer (headless): OK")));
    }

    // Optional users ("Actif" missing or "0"): the tool runs once and the program
    // never stops, whoever it leaves.
    void optionalUsers_data() {
        QTest::addColumn<QString>("actif");
        QTest::addColumn<QString>("id");
        // An empty actif means the setting is not written at all.
        QTest::newRow("missing, nobody") << ""
                                         << "";
        QTest::newRow("0, refused") << "0"
                                    << "jdupont";
    }
    void optionalUsers() {
        QFETCH(QString, actif);
        QFETCH(QString, id);
        UsersFixture s;
        if (!actif.isEmpty()) {
            s.usersMandatory(actif);
        }
        s.installTool();
        s.toolLeaves(1, {id, QStringLiteral("Jean Dupont"), Refused});
        // Marks the main form as loaded, as it is after start-up; with mandatory users this flag
        // decides whether nobody chosen means a stop.
        s.p->state.PbBFrmMainChargee = true;
        QVERIFY(!s.users().UserObligatoire());
        QVERIFY(!s.users().Mnu01User_Click());
        QCOMPARE(s.toolRuns().size(), 1);
        // Even with the refused user the tool left, the start-up check lets the program go on.
        QVERIFY(s.users().startupCheck());
    }

    // Mandatory users: the tool runs again until an authorised user, "Fermer", or
    // nobody.
    void mandatoryUsers_data() {
        // Run i + 1 of the tool leaves runs[i]; a run beyond the list leaves the registry as the
        // last one left it.
        QTest::addColumn<QList<User>>("runs"); // what each run of the tool leaves
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("toolRuns");
        QTest::addColumn<bool>("mustStop");
        const User refused{QStringLiteral("jdupont"), QStringLiteral("Jean Dupont"), Refused};
        const User allowed{QStringLiteral("mmartin"), QStringLiteral("Marie Martin"), Allowed};
        User closed = refused;
        closed.button = QStringLiteral("Fermer");
        const User nobody{};
        // A refused user twice then an allowed one takes 3 runs and no stop; "Fermer" after a
        // refusal takes 2 runs and stops. Nobody stops only once the main form is loaded, and is
        // accepted during start-up.
        QTest::newRow("authorised at once") << QList<User>{allowed} << true << 1 << false;
        QTest::newRow("refused, then authorised")
            << QList<User>{refused, refused, allowed} << true << 3 << false;
        QTest::newRow("closed with Fermer") << QList<User>{refused, closed} << true << 2 << true;
        QTest::newRow("nobody, started") << QList<User>{nobody} << true << 1 << true;
        QTest::newRow("nobody, starting") << QList<User>{nobody} << false << 1 << false;
    }
    void mandatoryUsers() {
        QFETCH(QList<User>, runs);
        QFETCH(bool, loaded);
        QFETCH(int, toolRuns);
        QFETCH(bool, mustStop);
        UsersFixture s;
        s.usersMandatory(QStringLiteral("1"));
        s.installTool();
        for (int i = 0; i < runs.size(); ++i) {
            s.toolLeaves(i + 1, runs.at(i));
        }
        s.p->state.PbBFrmMainChargee = loaded;
        // The return value is whether the program must stop.
        QCOMPARE(s.users().Mnu01User_Click(), mustStop);
        QCOMPARE(s.toolRuns().size(), toolRuns);
    }

    // A refused user and no tool to choose another: the program stops instead of
    // asking for the missing tool again and again.
    void refusedUserWithoutTool() {
        UsersFixture s;
        s.usersMandatory(QStringLiteral("1"));
        // A refused user is in the registry and no tool is installed.
        s.registryHolds({QStringLiteral("jdupont"), QStringLiteral("Jean Dupont"), Refused});
        bool refused = false;
        // showAfterClose is true, so the refusal shows one critical dialog before the menu is
        // tried.
        s.users().GestionDroitsUser(refused, true);
        QVERIFY(refused);
        s.p->state.PbBFrmMainChargee = true;
        QVERIFY(s.users().Mnu01User_Click());
        QCOMPARE(s.questions().size(), 2); // the refusal, then the missing tool once
        QVERIFY(s.questions().at(1).text.startsWith(QStringLiteral("Programme non trouvé:")));
    }

    // The setting is read once per run.
    void mandatoryIsReadOnce() {
        UsersFixture s;
        s.usersMandatory(QStringLiteral("1"));
        QVERIFY(s.users().UserObligatoire());
        // Written after the first read; the second call still answers true because the value read
        // first is kept.
        s.usersMandatory(QStringLiteral("0"));
        QVERIFY(s.users().UserObligatoire());
    }

    // At start-up, with users mandatory: a refused user runs the tool; "Fermer"
    // stops the program, which unloads; nobody identified starts as it is. Headless,
    // the registry's user is taken as it is: a refusal is logged once, no tool runs.
    void startup_data() {
        // Outcomes are stored as int so the data columns need no metatype for Startup::Outcome.
        QTest::addColumn<User>("registered");
        QTest::addColumn<QList<User>>("runs");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("toolRuns");
        QTest::addColumn<int>("messages");
        const User refused{QStringLiteral("jdupont"), QStringLiteral("Jean Dupont"), Refused};
        const User allowed{QStringLiteral("mmartin"), QStringLiteral("Marie Martin"), Allowed};
        User closed = refused;
        closed.button = QStringLiteral("Fermer");
        const int running = int(Startup::Outcome::Running);
        const int noUser = int(Startup::Outcome::NoUser);
        const QList<User> none;
        QTest::newRow("authorised") << allowed << none << false << running << 0 << 0;
        QTest::newRow("refused, then Fermer")
            << refused << QList<User>{closed} << false << noUser << 1 << 1;
        QTest::newRow("refused, then authorised")
            << refused << QList<User>{allowed} << false << running << 1 << 1;
        QTest::newRow("refused, then nobody")
            << refused << QList<User>{User{}} << false << noUser << 1 << 1;
        QTest::newRow("nobody") << User{} << none << false << running << 0 << 0;
        // Headless, the refused registry user is only logged once and kept: no tool runs and the
        // program keeps running.
        QTest::newRow("headless, refused") << refused << none << true << running << 0 << 1;
        QTest::newRow("headless, nobody") << User{} << none << true << running << 0 << 0;
    }
    void startup() {
        QFETCH(User, registered);
        QFETCH(QList<User>, runs);
        QFETCH(bool, headless);
        QFETCH(int, outcome);
        QFETCH(int, toolRuns);
        QFETCH(int, messages);
        UsersFixture s(headless);
        s.usersMandatory(QStringLiteral("1"));
        s.installTool();
        s.registryHolds(registered);
        for (int i = 0; i < runs.size(); ++i) {
            s.toolLeaves(i + 1, runs.at(i));
        }
        // Needed so Startup::run reaches the user check without stopping at the data files.
        s.dataFilesPresent();
        FakeInstanceLock lock;
        Startup startup(*s.p, lock);
        // Runs start-up with an empty string argument and compares the outcome as int.
        QCOMPARE(int(startup.run(QString())), outcome);
        QCOMPARE(s.toolRuns().size(), toolRuns);
        // Headless rows count log lines ending the refusal with its automatic answer; the others
        // count recorded dialogs.
        QCOMPARE(headless ? int(s.log().count(QStringLiteral(") non autorisé |Answer (headless)")))
                          : int(s.questions().size()),
                 messages);
        // Only the NoUser outcome must set the quitting flag and log the closing line; every row
        // expects the main form marked loaded, even when stopping.
        const bool stopped = outcome == int(Startup::Outcome::NoUser);
        QCOMPARE(s.p->state.PbBQuitterEnCours, stopped);
        QCOMPARE(s.log().contains(QStringLiteral("Application closed: no authorised user")),
                 stopped);
        QVERIFY(s.p->state.PbBFrmMainChargee);
    }

    // From the menu, once started: a stop quits through the unload.
    void menuEntryQuits() {
        UsersFixture s;
        s.usersMandatory(QStringLiteral("1"));
        s.installTool();
        s.toolLeaves(1, User{});
        s.p->state.PbBFrmMainChargee = true;
        MainWindow window(*s.p);
        QSignalSpy unloads(&window, &MainWindow::unloadRequested);
        // The only run leaves nobody while users are mandatory and the main form is loaded, so the
        // menu entry stops: one unload request and the quitting flag set.
        window.Mnu01User_Click();
        QCOMPARE(unloads.size(), 1);
        QVERIFY(s.p->state.PbBQuitterEnCours);
    }

    // A user without right 44 cannot open the settings window, from any menu.
    void optionsNeedsTheRight() {
        UsersFixture s;
        s.p->state.PbBFrmMainChargee = true;
        MainWindow window(*s.p);
        s.p->frmMain.Mnu01Options.setEnabled(false);
        // The click goes by the menu item's enabled state: disabled, the setup form stays hidden;
        // enabled, it opens.
        window.Mnu01Options_Click();
        QVERIFY(!s.p->frmSetup.Form.visible());
        s.p->frmMain.Mnu01Options.setEnabled(true);
        window.Mnu01Options_Click();
        QVERIFY(s.p->frmSetup.Form.visible());
    }
};

// QTEST_GUILESS_MAIN builds a main that runs every private slot, each _data row in turn, under a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestUserRights)
#include "tst_userrights.moc"
