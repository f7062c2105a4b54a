/*
 * Tests the about box of the program built by a test fixture. Show must centre it over the main
 * window and put it in the placement list once, until OK unloads it. The system-information button
 * must start the first candidate that exists, in this order: the tool path named in the registry,
 * the MSINFO32.EXE under the registry-named shared folder, then an installed desktop program. When
 * none exists it must ask a one-button question instead. AboutFixture supplies scripted dialogs, a
 * fixed local clock and a program finder that answers from its own list.
 */
#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "shell/AboutBox.h"

#include <QtTest>

namespace {

constexpr quint32 HKLM = RegistryStore::HKEY_LOCAL_MACHINE;

// Members are built in declaration order, which matters here: dialogs must exist before f takes
// its address, and p binds to f.program once f is built.
struct AboutFixture {
    ScriptedDialogs dialogs;
    ProgramFixture f{nullptr, &dialogs};
    Program& p = f.program;
    QStringList installed; // the desktop programs on the PATH

    AboutFixture() {
        f.clock.setLocal(QDateTime(QDate(2031, 6, 15), QTime(10, 0)));
        // The finder gives /usr/bin/<name> only for names in installed and an empty string
        // otherwise, which the about box takes as "not installed"; installed can be set after
        // construction because the lambda reads it through this.
        p.about.setProgramFinder([this](const QString& name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        });
    }
    // A program file at a Windows path of the root.
    QString createTool(const QString& windowsPath) {
        // The Windows path is mapped under the fixture's root, and any missing parent folders are
        // created so the open below can succeed.
        const QString native = p.paths.toNative(windowsPath);
        QDir().mkpath(QFileInfo(native).absolutePath());
        QFile file(native);
        // An empty result tells the caller that the file could not be created; the tests check it
        // with QVERIFY.
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write("#!/bin/sh\n");
        file.close();
        // The owner execute bit makes the file a runnable program; the absolute native path
        // returned is what the desktop fake is expected to be asked to start.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return QFileInfo(native).absoluteFilePath();
    }
};

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsOverTheMainWindowOnceUntilOk();
    void systemInformation_data();
    void systemInformation();
};

void TestAboutBox::showsOverTheMainWindowOnceUntilOk() {
    AboutFixture s;
    s.p.frmMain.Form.Geometry.setGeometry(3000, 1500, 9000, 6000);
    // Show is called twice so the count below proves that a second call adds no second entry to
    // the placement list.
    s.p.about.Show();
    s.p.about.Show();
    const GeometryField& box = s.p.frmAbout.Form.Geometry;
    // Integer centring: for a box 4000 wide, left = 3000 + (9000 - 4000) / 2 = 5500.
    QCOMPARE(box.left(), 3000 + (9000 - box.width()) / 2);
    QCOMPARE(box.top(), 1500 + (6000 - box.height()) / 2);
    QVERIFY(s.p.frmAbout.Form.visible());
    QCOMPARE(
        std::count(s.p.placement.forms().begin(), s.p.placement.forms().end(), &s.p.frmAbout.Form),
        1);
    // OK must hide the box, unload it and take it out of the placement list; each of these is
    // checked in turn.
    s.p.about.cmdOK_Click(); // no longer a loaded window
    QVERIFY(!s.p.frmAbout.Form.visible());
    QVERIFY(!s.p.about.loaded());
    QCOMPARE(
        std::count(s.p.placement.forms().begin(), s.p.placement.forms().end(), &s.p.frmAbout.Form),
        0);
}

void TestAboutBox::systemInformation_data() {
    QTest::addColumn<QString>("toolValue"); // "PATH" of the MSINFO key
    QTest::addColumn<bool>("toolExists");
    QTest::addColumn<QString>("folderValue"); // "MSINFO" of Shared Tools Location
    QTest::addColumn<bool>("folderToolExists");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("started"); // the Windows path, or the desktop program
    const QString tool = QStringLiteral("C:\\Program Files\\Outils\\msinfo.sh");
    const QString folder = QStringLiteral("C:\\Program Files\\Common Files\\MSInfo");
    QTest::newRow("the named tool")
        << tool << true << folder << true << QStringList{"hardinfo"} << true << tool;
    // The tool is named in the registry but its file is never created, so the tool under the
    // folder is the one started.
    QTest::newRow("named tool absent: the folder's")
        << tool << false << folder << true << QStringList{} << true
        << folder + QStringLiteral("\\MSINFO32.EXE");
    // Both names are installed, yet the second one is expected, so the order of this list does not
    // decide which program starts.
    QTest::newRow("folder without the tool: the desktop's")
        << QString() << false << folder << false << QStringList{"lshw-gtk", "kinfocenter"} << true
        << "/usr/bin/kinfocenter";
    QTest::newRow("registry names nothing: the desktop's")
        << QString() << false << QString() << false << QStringList{"gnome-system-monitor"} << true
        << "/usr/bin/gnome-system-monitor";
    // Both registry values name paths, but neither file exists and nothing is installed: only the
    // question appears.
    QTest::newRow("nothing anywhere")
        << tool << false << folder << false << QStringList{} << false << QString();
    QTest::newRow("nothing named")
        << QString() << false << QString() << false << QStringList{} << false << QString();
}

void TestAboutBox::systemInformation() {
    QFETCH(QString, toolValue);
    QFETCH(bool, toolExists);
    QFETCH(QString, folderValue);
    QFETCH(bool, folderToolExists);
    QFETCH(QStringList, installed);
    QFETCH(bool, starts);
    QFETCH(QString, started);
    AboutFixture s;
    s.installed = installed;
    // An empty value leaves the registry value unset, rather than writing an empty string.
    if (!toolValue.isEmpty()) {
        s.p.registry.Reg_SetValue(HKLM, AboutBox::ToolKey, AboutBox::ToolValue, toolValue, 1);
    }
    if (!folderValue.isEmpty()) {
        s.p.registry.Reg_SetValue(HKLM, AboutBox::ToolFolderKey, AboutBox::ToolFolderValue,
                                  folderValue, 1);
    }
    if (toolExists) {
        QVERIFY(!s.createTool(toolValue).isEmpty());
    }
    if (folderToolExists) {
        QVERIFY(!s.createTool(folderValue + QStringLiteral("\\MSINFO32.EXE")).isEmpty());
    }
    s.p.about.Show();
    s.p.about.cmdSysInfo_Click();

    if (!starts) {
        QVERIFY(s.f.desktop.calls.isEmpty());
        QCOMPARE(s.dialogs.questions.size(), 1);
        QCOMPARE(s.dialogs.questions[0].text,
                 QStringLiteral("Les informations système ne sont pas disponibles actuellement"));
        QCOMPARE(s.dialogs.questions[0].buttons, DialogsHost::Buttons::Ok);
        QCOMPARE(s.dialogs.questions[0].title, s.p.frmMain.Caption.text());
        return;
    }
    QVERIFY(s.dialogs.questions.isEmpty());
    QCOMPARE(s.f.desktop.calls.size(), 1);
    QVERIFY(s.f.desktop.calls[0].program);
    // Desktop rows expect the finder's /usr/bin path as it is; Windows-path rows expect the
    // absolute native path that createTool made for that path.
    const QString expected = started.startsWith(QLatin1Char('/'))
                                 ? started
                                 : QFileInfo(s.p.paths.toNative(started)).absoluteFilePath();
    QCOMPARE(s.f.desktop.calls[0].target, expected);
}

QTEST_GUILESS_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
