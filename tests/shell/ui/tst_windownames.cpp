#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "SpokenNames.h"
#include "shell/MainWindow.h"
#include "shell/ui/AboutWindowView.h"
#include "shell/ui/MainWindowView.h"
#include "shell/ui/ProgressWindowView.h"
#include "users/ui/FrmSelectBaseView.h"

#include <QtTest>

// The program's windows other than the settings window, as a screen reader reads
// them (offscreen): each a window under its caption, every control named in words.
namespace {

struct Windows {
    ScriptedDialogs dialogs;
    ProgramFixture f{nullptr, &dialogs};
    Program& p = f.program;
    MainWindow procedures{p};
    MainWindowView main{p, procedures, 15.0};
    AboutWindowView about{p.frmAbout, p.about, 15.0, &main};
    ProgressWindowView progress{p.frmMsg, 15.0};
    FrmSelectBaseView bases{DialogsHost::BaseChoice{{QStringLiteral("Radio A")}, 0, 0, {}}};

    QWidget* window(const QString& name) {
        for (QWidget* w : QList<QWidget*>{&main, &about, &progress, &bases}) {
            if (w->objectName() == name) {
                return w;
            }
        }
        return nullptr;
    }
};

} // namespace

class TestWindowNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::newRow("main") << "Frm_Main" << int(QAccessible::Window);
        QTest::newRow("about") << "FrmAbout" << int(QAccessible::Dialog);
        QTest::newRow("progress") << "FrmMsg" << int(QAccessible::Window);
        QTest::newRow("base choice") << "FrmSelectBase" << int(QAccessible::Dialog);
    }
    void windows() {
        QFETCH(QString, window);
        Windows s;
        QWidget* shown = s.window(window);
        QVERIFY(shown);
        QTEST(int(spoken::role(shown)), "role");
        QVERIFY(!shown->windowTitle().isEmpty());
        QCOMPARE(spoken::name(shown), shown->windowTitle());
        QCOMPARE(spoken::unnamedControls(*shown), QStringList());
    }

    void controls_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("tab page") << "Frm_Main"
                                  << "ListeEmission"
                                  << "Upload";
        QTest::newRow("tab strip") << "Frm_Main"
                                   << "SftTabsMain"
                                   << "Upload, Download, Incidents";
        QTest::newRow("picture") << "FrmAbout"
                                 << "picIcon"
                                 << "Icône du programme";
        QTest::newRow("shortcut mark") << "FrmAbout"
                                       << "cmdSysInfo"
                                       << "Infos système...";
        QTest::newRow("label") << "FrmMsg"
                               << "LabelMsgInit"
                               << "Ondelia";
        QTest::newRow("buddy") << "FrmSelectBase"
                               << "ComboBase"
                               << "Base";
    }
    void controls() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        Windows s;
        auto* found = s.window(window)->findChild<QWidget*>(control);
        QVERIFY2(found, qPrintable(control));
        QTEST(spoken::name(found), "name");
    }
};

QTEST_MAIN(TestWindowNames)
#include "tst_windownames.moc"
