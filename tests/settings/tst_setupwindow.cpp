/*
 * Drives SetupWindow's handlers directly against FrmSetup's model fields, with no widgets: layout
 * in twips, hiding instead of unloading, tab fallback on activation, and the order of busy cursors
 * around a save. Each test builds a fresh SetupFixture, sets model fields, calls one handler, then
 * reads the fields and the shared program state back. ScriptedDialogs records the questions asked
 * and supplies scripted answers, so a test can check that nothing was asked or answer what is
 * asked.
 */
#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "settings/SetupWindow.h"

#include <QtTest>

namespace {

// Members initialise in declaration order, so dialogs exists before the ProgramFixture that
// receives its address, and each reference binds to a part of the program built just above it.
struct SetupFixture {
    ScriptedDialogs dialogs;
    ProgramFixture f{nullptr, &dialogs};
    Program& p = f.program;
    FrmSetup& setup = p.frmSetup;
    SetupWindow& window = p.setupWindow;
};

} // namespace

class TestSetupWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resize_data() {
        QTest::addColumn<int>("formHeight");
        QTest::addColumn<int>("lookFamily");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<int>("buttonsTop");
        QTest::addColumn<int>("tabsHeight");
        // Buttons 405 high, tab strip at top 60, 60 above the buttons.
        QTest::newRow("as drawn") << 10800 << 0 << false << 9900 << 9780;
        QTest::newRow("taller") << 15000 << 0 << false << 14100 << 13980;
        // Family 1 lifts the buttons by 30 twips, 10800 - 930 = 9870, and the tabs follow at 9870
        // - 120 = 9750.
        QTest::newRow("frame family 1") << 10800 << 1 << false << 9870 << 9750;
        QTest::newRow("another family") << 10800 << 2 << false << 9900 << 9780;
        // At 1020 the buttons land at 120, exactly the 120 twips the strip needs above and below,
        // so its height reaches 0; one twip more gives it 1.
        QTest::newRow("tab strip just gone") << 1020 << 0 << false << 120 << 0;
        QTest::newRow("one twip of tab strip") << 1021 << 0 << false << 121 << 1;
        // Here the buttons' top goes negative, 600 - 900 = -300, while the tab height is held at 0
        // instead of going negative.
        QTest::newRow("shorter than the buttons") << 600 << 0 << false << -300 << 0;
        // A minimised form is not laid out: the values stay as drawn for 10800 although the height
        // says 600.
        QTest::newRow("minimised") << 600 << 0 << true << 9900 << 9780;
    }
    void resize() {
        QFETCH(int, formHeight);
        QFETCH(int, lookFamily);
        QFETCH(bool, minimised);
        SetupFixture s;
        s.p.state.PbLLookFamille = lookFamily;
        // The width is the same in every row, so only the vertical layout varies between rows.
        s.setup.Form.Geometry.resize(14400, formHeight);
        if (minimised) {
            s.setup.Form.setWindowState(FormField::WindowState::Minimized);
        }
        s.window.Form_Resize();
        QTEST(s.setup.CommandFermerGeometry.top(), "buttonsTop");
        QTEST(s.setup.CommandSaveGeometry.top(), "buttonsTop");
        QTEST(s.setup.SftTabsOptions.Geometry.height(), "tabsHeight");
        // Only the tops and the height move.
        QCOMPARE(s.setup.CommandFermerGeometry.left(), 12780);
        QCOMPARE(s.setup.CommandSaveGeometry.left(), 11160);
        QCOMPARE(s.setup.CommandFermerGeometry.height(), 405);
        QCOMPARE(s.setup.SftTabsOptions.Geometry.top(), 60);
        QCOMPARE(s.setup.SftTabsOptions.Geometry.width(), 14280);
    }

    void queryUnload_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shownAfter");
        QTest::addColumn<int>("cancelAfter");
        // Only the close box cancels the unload and hides the form; every other mode leaves the
        // form shown and the cancel flag at 0.
        QTest::newRow("close box") << int(SetupWindow::FormControlMenu) << false << 1;
        QTest::newRow("the program's unload") << int(SetupWindow::FormCode) << true << 0;
        // Modes 2 and 3 have no named constants here, so they are passed as raw numbers.
        QTest::newRow("the session ends") << 2 << true << 0;
        QTest::newRow("the task manager") << 3 << true << 0;
    }
    void queryUnload() {
        QFETCH(int, mode);
        SetupFixture s;
        s.setup.Form.setVisible(true);
        // An unsaved edit, which must survive the close and still count as a modified option.
        s.setup.TexteSound4IP[0].setText(QStringLiteral("10.0.0.9"));
        qint16 cancel = 0;
        s.window.Form_QueryUnload(cancel, qint16(mode));
        QTEST(s.setup.Form.visible(), "shownAfter");
        QTEST(int(cancel), "cancelAfter");
        // Hiding discards nothing and asks nothing.
        QCOMPARE(s.setup.TexteSound4IP[0].text(), QStringLiteral("10.0.0.9"));
        QVERIFY(s.p.state.PbBOptionsModifiees);
        QVERIFY(s.dialogs.questions.isEmpty());
    }

    // Fermer acts like the close box: the form hides, a peripheral edit stays with its change flag
    // set, and no question is asked.
    void fermerHidesAndKeepsEdits() {
        SetupFixture s;
        s.setup.Form.setVisible(true);
        s.setup.TexteUDPIPCible[4].setText(QStringLiteral("192.168.1.20"));
        s.window.CommandFermer_Click();
        QVERIFY(!s.setup.Form.visible());
        QCOMPARE(s.setup.TexteUDPIPCible[4].text(), QStringLiteral("192.168.1.20"));
        QVERIFY(s.p.state.PbBPeripheriquesModifies);
        QVERIFY(s.dialogs.questions.isEmpty());
    }

    void activate_data() {
        QTest::addColumn<QList<int>>("unavailable");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("currentAfter");
        // Form_Activate keeps the current tab if it is available, or else moves to the lowest
        // available index (with tabs 0 and 2 gone, 1 wins). When no tab is available, the index is
        // left as it was.
        QTest::newRow("available stays") << QList<int>{1} << 2 << 2;
        QTest::newRow("first available") << QList<int>{0, 2} << 2 << 1;
        QTest::newRow("lowest index wins") << QList<int>{2} << 2 << 0;
        QTest::newRow("none available") << QList<int>{0, 1, 2, 3} << 3 << 3;
    }
    void activate() {
        QFETCH(QList<int>, unavailable);
        QFETCH(int, current);
        SetupFixture s;
        TabStripField& tabs = s.setup.SftTabsOptions;
        tabs.setCurrent(current);
        for (int tab : unavailable) {
            tabs.setAvailable(tab, false);
        }
        s.window.Form_Activate();
        QTEST(tabs.current(), "currentAfter");
    }

    // "Enregistrer" saves the edited settings with both windows busy meanwhile, and
    // gives the cursors back, this window first.
    void saveShowsTheBusyCursor() {
        SetupFixture s;
        QStringList cursors;
        // Qt calls slots in connection order, and both windows log into one list, so the list
        // gives the overall order of cursor changes.
        QObject::connect(&s.p.frmMain.Form, &FormField::busyChanged, [&](bool busy) {
            cursors << (busy ? QStringLiteral("main on") : QStringLiteral("main off"));
        });
        QObject::connect(&s.setup.Form, &FormField::busyChanged, [&](bool busy) {
            cursors << (busy ? QStringLiteral("setup on") : QStringLiteral("setup off"));
        });
        QString savedDuringTheSave;
        // Connected after the logger, this reads the settings file at the moment this window stops
        // being busy, so a match proves the value was written before the cursor came back.
        QObject::connect(&s.setup.Form, &FormField::busyChanged, [&](bool busy) {
            if (!busy) {
                savedDuringTheSave =
                    s.p.ini.LectureIni(s.p.settings.settingsFile(), QStringLiteral("Sound4"),
                                       QStringLiteral("IP_0"), QStringLiteral("<none>"));
            }
        });
        s.setup.TexteSound4IP[0].setText(QStringLiteral("10.1.2.3"));
        // The main form is passed in; it is the one that turns busy first and is freed last.
        s.window.CommandSave_Click(s.p.frmMain.Form);
        QCOMPARE(cursors, (QStringList{QStringLiteral("main on"), QStringLiteral("setup on"),
                                       QStringLiteral("setup off"), QStringLiteral("main off")}));
        QCOMPARE(savedDuringTheSave, QStringLiteral("10.1.2.3"));
        QVERIFY(!s.p.state.PbBOptionsModifiees);
        QVERIFY(!s.setup.Form.busy() && !s.p.frmMain.Form.busy());
    }

    // The save after the unload question shows the busy cursor, as "Enregistrer"
    // does; its failure box is titled with the main window's caption.
    void unloadSaveIsBusyAndItsFailureTitled() {
        SetupFixture s;
        s.p.frmMain.Caption.setText(QStringLiteral("Ondelia: Trelvo - 2024.0131.0905 - Nord"));
        // A folder where the settings file should be: it cannot be written.
        QVERIFY(QDir().mkpath(s.p.paths.toNative(s.p.settings.settingsFile())));
        QStringList cursors;
        // Each lambda captures its own form pointer, so the logged text comes from FormField::name
        // and not from which connection fired.
        for (FormField* form : {&s.p.frmMain.Form, &s.setup.Form}) {
            QObject::connect(form, &FormField::busyChanged, [&cursors, form](bool busy) {
                cursors << form->name() + (busy ? QStringLiteral(" on") : QStringLiteral(" off"));
            });
        }
        s.setup.TexteSound4IP[0].setText(QStringLiteral("10.1.2.3"));
        // Yes answers the unload question, so the save runs and fails; the failure box is the
        // second recorded question.
        s.dialogs.answers = {DialogsHost::Answer::Yes};
        s.window.Form_Unload(0);
        QCOMPARE(cursors,
                 (QStringList{"Frm_Main on", "FrmSetup on", "FrmSetup off", "Frm_Main off"}));
        QCOMPARE(s.dialogs.questions.size(), 2);
        QVERIFY(s.dialogs.questions[1].text.startsWith(
            QStringLiteral("Les options n'ont pas pu \u00eatre enregistr\u00e9es")));
        QCOMPARE(s.dialogs.questions[1].title, s.p.frmMain.Caption.text());
    }
};

QTEST_GUILESS_MAIN(TestSetupWindow)
#include "tst_setupwindow.moc"
