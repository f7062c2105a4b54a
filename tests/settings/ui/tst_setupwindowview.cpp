/*
 * Builds the Qt widget window over the setup model and checks it from the user's side. Each
 * control must exist once under its object name, with the name a screen reader speaks, and the tab
 * strips must read as drawn. Edits, clicks and closes must go through the model fields and not
 * around them. Every test makes a fresh ViewFixture holding the program and a SetupWindowView over
 * it. The fixture shows the window through the model's visibility and waits for exposure. Geometry
 * is checked in twips on the model side and in pixels on the widget side, and listener binds are
 * read from fake sockets.
 */
#include "FakeUdpSocket.h"
#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "SpokenNames.h"
#include "settings/ui/SetupWindowView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Dialogs and the program are built before the view over them, and, by reverse destruction order,
// the view goes first.
struct ViewFixture {
    ScriptedDialogs dialogs;
    ProgramFixture f{nullptr, &dialogs};
    Program& p = f.program;
    FrmSetup& setup = p.frmSetup;
    SetupWindowView view{p};

    // Returns null for a missing name and for a duplicated one, so a successful lookup also proves
    // the object name is unique.
    template <typename Widget> Widget* find(const QString& name) {
        const QList<Widget*> found = view.findChildren<Widget*>(name);
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Shows through the model, not the widget, and waits until the platform exposes the window so
    // that later clicks and key presses land.
    void show() {
        setup.Form.setVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // The static_cast requires listener i to be a FakeUdpSocket; the tests read its recorded
    // binds.
    FakeUdpSocket& listener(int i) {
        return static_cast<FakeUdpSocket&>(*p.reception.SocketWrenchUDPIn[i]);
    }
};

} // namespace

class TestSetupWindowView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        // The row name serves both as the data-row tag and as the object name looked up.
        const auto row = [](const char* name, const QString& accessible) {
            QTest::newRow(name) << QString::fromUtf8(name) << accessible;
        };
        row("SftTabsOptions", QStringLiteral("Sound4, Périphériques divers, Email, Log"));
        row("SftTabsSound4", QStringLiteral("Détail commande, Log"));
        row("SftTabsPeripheriques", QStringLiteral("Réseau"));
        row("SftTabsPeripheriquesReseau", QStringLiteral("Emission, Réception"));
        row("SftTabsPeripheriquesReseauEmission", QStringLiteral("UDP"));
        row("MyFrameSound4", QStringLiteral("Liste des Sound4"));
        row("MyFrameMail", QStringLiteral("Email"));
        // Per-unit controls are suffixed from 0 but spoken from 1, so TexteSound4IP_0 reads as N°
        // 1, while the UDP rows below keep their 0-based index in the spoken name.
        row("TexteSound4IP_0", QStringLiteral("Adresse IP Sound4 N° 1"));
        row("TexteSound4IP_3", QStringLiteral("Adresse IP Sound4 N° 4"));
        row("TexteSound4Port_2", QStringLiteral("Port Sound4 N° 3"));
        row("TexteSound4NoSerie_1", QStringLiteral("N° de série Sound4 N° 2"));
        row("TexteSound4User_0", QStringLiteral("Utilisateur Sound4 N° 1"));
        row("TexteSound4PW_3", QStringLiteral("Mot de passe Sound4 N° 4"));
        row("CheckSound4AutoLogin_2", QStringLiteral("Auto-Login Sound4 N° 3"));
        row("CommandSound4Login_0", QStringLiteral("Login"));
        row("ShapeNoSound4_3", QStringLiteral("Sound4 N° 4 : déconnecté"));
        row("ComboSound4Section_1", QStringLiteral("Section Sound4 N° 2"));
        row("CommandSound4Help_2", QStringLiteral("Liste"));
        row("CommandSound4HelpSection_3", QStringLiteral("Détail"));
        row("ComboSound4SectionDetail_0", QStringLiteral("Commande Sound4 N° 1"));
        row("CommandSound4DetailCommande_1", QStringLiteral("Détail"));
        row("ListeSectionCommande", QStringLiteral("Détail commande"));
        row("ListeTelNet", QStringLiteral("Log"));
        row("CommandSound4Purger", QStringLiteral("Purger"));
        row("ComboSound4NoCart", QStringLiteral("N° de carte Sound4"));
        row("TexteCommandeATester", QStringLiteral("Commande à tester"));
        row("CommandSound4CommandeATester", QStringLiteral("Envoyer"));
        row("ListeResultat", QStringLiteral("Résultat"));
        row("TexteUDPIPSource_0", QStringLiteral("Adresse IP UDP 0"));
        row("CheckUDPInActif_5", QStringLiteral("Actif UDP 5"));
        row("TexteUDPIPCible_9", QStringLiteral("Adresse IP UDP 9"));
        // TexteUDPPortCible is spoken as Port 1 and TexteUDPPortBCible as Port 2 of the same row.
        row("TexteUDPPortCible_0", QStringLiteral("Port 1 UDP 0"));
        row("TexteUDPPortBCible_4", QStringLiteral("Port 2 UDP 4"));
        row("TexteUDPDonneeEnvoyees_7", QStringLiteral("Données à envoyer UDP 7"));
        row("CheckUDPOutActif_2", QStringLiteral("Actif UDP 2"));
        row("BtnUDPSend_9", QStringLiteral("Envoyer"));
        row("TexteEmailsAdresses", QStringLiteral("Emails"));
        row("CheckEmail_0", QStringLiteral("Problème de connexion à la Sound 4"));
        row("CheckEmail_1", QStringLiteral("Alerte 1"));
        row("CommandEmailTest", QStringLiteral("Tester"));
        row("ListeLog", QStringLiteral("Log"));
        row("TexteLogNbMaxlignes", QStringLiteral("Nombre de lignes avant écriture"));
        row("TexteComputerNameAdresse_0", QStringLiteral("Nom de l'ordinateur"));
        row("CommandSave", QStringLiteral("Enregistrer"));
        row("CommandFermer", QStringLiteral("Fermer"));
    }
    // Each control once, under its name, with the name a screen reader says.
    void controls() {
        QFETCH(QString, name);
        ViewFixture s;
        QWidget* control = s.find<QWidget>(name);
        QVERIFY2(control, qPrintable(name));
        QTEST(spoken::name(control), "accessibleName");
    }

    // No control without a name of its own, nor read out by it; the window reads
    // as a window under its caption.
    void everyControlIsNamed() {
        ViewFixture s;
        int controls = 0;
        // unnamedControls lists the controls with no name of their own and reports how many it
        // visited; the count guards against a walk that finds almost nothing and so passes
        // trivially.
        QCOMPARE(spoken::unnamedControls(s.view, &controls), QStringList());
        QVERIFY(controls > 150);
        s.setup.Caption.setText(QStringLiteral("Options: Ondelia: Trelvo - 2024.0131.0905"));
        // The window's spoken name is taken from the model caption set just above.
        QCOMPARE(spoken::role(&s.view), QAccessible::Window);
        QCOMPARE(spoken::name(&s.view),
                 QStringLiteral("Options: Ondelia: Trelvo - 2024.0131.0905"));
    }

    void tabStrips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("options") << "SftTabsOptions"
                                 << QStringList{QStringLiteral("Sound4"),
                                                QStringLiteral("Périphériques divers"),
                                                QStringLiteral("Email"), QStringLiteral("Log")};
        QTest::newRow("Sound4") << "SftTabsSound4"
                                << QStringList{QStringLiteral("Détail commande"),
                                               QStringLiteral("Log")};
        QTest::newRow("peripherals")
            << "SftTabsPeripheriques" << QStringList{QStringLiteral("Réseau")};
        QTest::newRow("network") << "SftTabsPeripheriquesReseau"
                                 << QStringList{QStringLiteral("Emission"),
                                                QStringLiteral("Réception")};
        QTest::newRow("emitters") << "SftTabsPeripheriquesReseauEmission"
                                  << QStringList{QStringLiteral("UDP")};
        QTest::newRow("listeners")
            << "SftTabsPeripheriquesReseauReception" << QStringList{QStringLiteral("UDP")};
    }
    // The tabs read as drawn, and each strip opens on its first tab.
    void tabStrips() {
        QFETCH(QString, name);
        ViewFixture s;
        QTabWidget* tabs = s.find<QTabWidget>(name);
        QVERIFY(tabs);
        QStringList texts;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            texts << tabs->tabText(tab);
        }
        QTEST(texts, "texts");
        QCOMPARE(tabs->currentIndex(), 0);
    }

    void captions() {
        ViewFixture s;
        s.setup.Caption.setText(QStringLiteral("Options: Ondelia: Trelvo - 2024.0131.0905"));
        QCOMPARE(s.view.windowTitle(), QStringLiteral("Options: Ondelia: Trelvo - 2024.0131.0905"));
        QCOMPARE(s.find<QPushButton>(QStringLiteral("CommandEmailTest"))->toolTip(),
                 QStringLiteral("Tester l'envoi d'un mail à l'expéditeur"));
        // Every one of the NbSound4 password fields hides its text, not only the first.
        for (int i = 0; i < FrmSetup::NbSound4; ++i) {
            QLineEdit* password = s.find<QLineEdit>(QStringLiteral("TexteSound4PW_%1").arg(i));
            QCOMPARE(password->echoMode(), QLineEdit::Password);
        }
    }

    // Typing reaches the model and its change flag; a model change shows, once.
    void editsGoThroughTheModel() {
        ViewFixture s;
        s.show();
        QLineEdit* host = s.find<QLineEdit>(QStringLiteral("TexteSound4IP_1"));
        QVERIFY(!s.p.state.PbBOptionsModifiees);
        // Typing a unit's address sets the options flag but not the peripherals flag, which the
        // UDP fields set.
        QTest::keyClicks(host, QStringLiteral("10.0.0.5"));
        QCOMPARE(s.setup.TexteSound4IP[1].text(), QStringLiteral("10.0.0.5"));
        QVERIFY(s.p.state.PbBOptionsModifiees);
        QVERIFY(!s.p.state.PbBPeripheriquesModifies);

        // The spy counts the field's own signal; if the view wrote the shown text back into the
        // field, the count would be 2.
        QSignalSpy changes(&s.setup.TexteSound4IP[2], &TextField::textChanged);
        s.setup.TexteSound4IP[2].setText(QStringLiteral("studio-b"));
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("TexteSound4IP_2"))->text(),
                 QStringLiteral("studio-b"));
        QCOMPARE(changes.count(), 1); // not echoed back

        // The enabled state also flows from the field to the widget.
        s.setup.TexteUDPIPSource[6].setEnabled(false);
        QVERIFY(!s.find<QLineEdit>(QStringLiteral("TexteUDPIPSource_6"))->isEnabled());
    }

    void loginCaptionIsTheModels() {
        ViewFixture s;
        QPushButton* login = s.find<QPushButton>(QStringLiteral("CommandSound4Login_2"));
        QCOMPARE(login->text(), QStringLiteral("Login"));
        // The caption change also changes the spoken name, and only on unit 2's button.
        s.setup.CommandSound4Login[2].setCaption(QStringLiteral("Logout"));
        QCOMPARE(login->text(), QStringLiteral("Logout"));
        QCOMPARE(spoken::name(login), QStringLiteral("Logout"));
        QCOMPARE(s.find<QPushButton>(QStringLiteral("CommandSound4Login_1"))->text(),
                 QStringLiteral("Login"));
        QWidget* shape = s.find<QWidget>(QStringLiteral("ShapeNoSound4_2"));
        s.show();
        // The shape stays hidden even after the window shows; once made visible, its spoken text
        // switches to connected.
        QVERIFY(!shape->isVisible());
        s.setup.ShapeNoSound4[2].setVisible(true);
        QVERIFY(shape->isVisible());
        QCOMPARE(spoken::name(shape), QStringLiteral("Sound4 N° 3 : connecté"));
    }

    void closing_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Fermer") << false;
        QTest::newRow("close box") << true;
    }
    // Closing only hides: shown again, the window holds the unsaved edit.
    void closing() {
        QFETCH(bool, closeBox);
        ViewFixture s;
        s.show();
        QLineEdit* mails = s.find<QLineEdit>(QStringLiteral("TexteEmailsAdresses"));
        QTest::keyClicks(mails, QStringLiteral("regie@radio.fr"));
        if (closeBox) {
            // The platform's close request is refused, yet the view still ends up hidden, just as
            // with Fermer.
            QVERIFY(s.view.windowHandle()->close() == false); // refused: the window stays
        } else {
            QTest::mouseClick(s.find<QPushButton>(QStringLiteral("CommandFermer")), Qt::LeftButton);
        }
        QVERIFY(!s.view.isVisible());
        QVERIFY(!s.setup.Form.visible());
        QVERIFY(s.dialogs.questions.isEmpty());
        // Showing again through the model brings back the typed text, in both the widget and the
        // field.
        s.setup.Form.setVisible(true);
        QVERIFY(s.view.isVisible());
        QCOMPARE(mails->text(), QStringLiteral("regie@radio.fr"));
        QCOMPARE(s.setup.TexteEmailsAdresses.text(), QStringLiteral("regie@radio.fr"));
        QVERIFY(s.p.state.PbBOptionsModifiees);
    }

    // Hidden by the program, the window hides; hidden by the platform, the model
    // follows.
    void visibilityFollowsTheModel() {
        ViewFixture s;
        QVERIFY(!s.view.isVisible());
        s.show();
        QVERIFY(s.view.isVisible());
        s.setup.Form.setVisible(false);
        QVERIFY(!s.view.isVisible());
        // Showing or hiding the widget directly, as the platform would, is written back into the
        // model's visibility.
        s.view.show();
        QVERIFY(s.setup.Form.visible());
        s.view.hide();
        QVERIFY(!s.setup.Form.visible());
    }

    // The size in twips, and the buttons kept at the bottom of the new size.
    void resizingLaysOut() {
        ViewFixture s;
        s.show();
        // At 15 twips per pixel, 1000 x 800 pixels is 15000 x 12000 twips. The buttons go to 12000
        // - 900 = 11100 twips, which is 740 pixels, and the tabs fill (11100 - 120) / 15 = 732
        // pixels.
        s.view.resize(1000, 800);
        QCOMPARE(s.setup.Form.Geometry.width(), 15000);
        QCOMPARE(s.setup.Form.Geometry.height(), 12000);
        QCOMPARE(s.setup.CommandFermerGeometry.top(), 12000 - 405 - 495);
        QCOMPARE(s.find<QPushButton>(QStringLiteral("CommandFermer"))->y(), 740);
        QCOMPARE(s.find<QPushButton>(QStringLiteral("CommandSave"))->y(), 740);
        QCOMPARE(s.view.tabs()->height(), (12000 - 405 - 495 - 60 - 60) / 15);

        // Moving the model moves the window: 3000 and 1500 twips divided by 15 give 200 and 100
        // pixels.
        s.setup.Form.Geometry.move(3000, 1500);
        QCOMPARE(s.view.pos(), QPoint(200, 100));
    }

    void listenerRow_data() {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("clicked in the window") << true;
        QTest::newRow("set by code, as headless") << false;
    }
    // Ticking a listener's box opens it exactly as the headless program does.
    void listenerRow() {
        QFETCH(bool, byClick);
        ViewFixture s;
        s.show();
        s.setup.TexteUDPIPSource[3].setText(QStringLiteral("192.168.10.5"));
        s.setup.TexteUDPPortSource[3].setText(QStringLiteral("5003"));
        // Cleared so that the check below proves the tick itself marks the peripherals as changed.
        s.p.state.PbBPeripheriquesModifies = false;
        // Tab 1 of the options strip and tab 1 of the network strip bring the reception page
        // forward, so the box can be clicked.
        s.view.tabs()->setCurrentIndex(1);
        s.find<QTabWidget>(QStringLiteral("SftTabsPeripheriquesReseau"))->setCurrentIndex(1);
        QCheckBox* box = s.find<QCheckBox>(QStringLiteral("CheckUDPInActif_3"));
        if (byClick) {
            QTest::mouseClick(box, Qt::LeftButton);
        } else {
            s.setup.CheckUDPInActif[3].setValue(1);
        }
        QCOMPARE(s.setup.CheckUDPInActif[3].value(), 1);
        QVERIFY(box->isChecked());
        // Exactly one bind, to the address and port typed into row 3, whether the tick came from a
        // click or from code.
        QCOMPARE(s.listener(3).binds,
                 (QList<QPair<QString, qint32>>{{QStringLiteral("192.168.10.5"), 5003}}));
        QVERIFY(s.p.state.PbBPeripheriquesModifies);
        // Bound: the address and port cannot be edited.
        QVERIFY(!s.find<QLineEdit>(QStringLiteral("TexteUDPIPSource_3"))->isEnabled());
        QVERIFY(!s.find<QLineEdit>(QStringLiteral("TexteUDPPortSource_3"))->isEnabled());

        if (byClick) {
            // A second click unticks the box, and the address becomes editable again.
            QTest::mouseClick(box, Qt::LeftButton);
            QCOMPARE(s.setup.CheckUDPInActif[3].value(), 0);
            QVERIFY(s.find<QLineEdit>(QStringLiteral("TexteUDPIPSource_3"))->isEnabled());
        }
    }

    // A grey box shows grey; a click ticks it.
    void greyCheckBox() {
        ViewFixture s;
        s.show();
        QCheckBox* box = s.find<QCheckBox>(QStringLiteral("CheckSound4AutoLogin_0"));
        // Value 2 is the grey state and shows as partially checked; a click then moves to ticked,
        // and the next one to unticked.
        s.setup.CheckSound4AutoLogin[0].setValue(2);
        QCOMPARE(box->checkState(), Qt::PartiallyChecked);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(s.setup.CheckSound4AutoLogin[0].value(), 1);
        QCOMPARE(box->checkState(), Qt::Checked);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(s.setup.CheckSound4AutoLogin[0].value(), 0);
        QCOMPARE(box->checkState(), Qt::Unchecked);
    }

    // A combo that fills shows the model's choice and chooses nothing by itself:
    // choosing a command runs the console's click, and only the person does that.
    void combosChooseOnlyWhatTheModelChose() {
        ViewFixture s;
        s.show();
        QComboBox* commands = s.find<QComboBox>(QStringLiteral("ComboSound4SectionDetail_0"));
        ListField& field = s.setup.ComboSound4SectionDetail[0];
        QSignalSpy chosen(&field, &ListField::selectionChanged);
        // Adding rows leaves the selection at -1 on both sides and fires no selectionChanged.
        field.addItem(QStringLiteral("volume"));
        field.addItem(QStringLiteral("preset"));
        QCOMPARE(commands->count(), 2);
        QCOMPARE(field.selection(), -1);
        QCOMPARE(commands->currentIndex(), -1);
        QCOMPARE(chosen.count(), 0);
        field.setSelection(1);
        QCOMPARE(commands->currentIndex(), 1);

        // The unit combo starts on its first entry, "1"; a Down key from the person moves the
        // model's selection to index 1.
        QComboBox* unit = s.find<QComboBox>(QStringLiteral("ComboSound4NoCart"));
        QCOMPARE(unit->currentText(), QStringLiteral("1"));
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key_Down); // the person picks the next unit
        QCOMPARE(s.setup.ComboSound4NoCart.selection(), 1);
    }
};

QTEST_MAIN(TestSetupWindowView)
#include "tst_setupwindowview.moc"
