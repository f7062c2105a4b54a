/*
 * Builds the main window as a Qt view over the Frm_Main model. It has menus whose entries call
 * MainWindow's procedures, a tab strip with the emission, reception and incidents pages, and
 * window events passed on to the procedures. Tab visibility, the current tab, and the geometry of
 * the strip and the incidents page follow the model through signals, and a tab switch made by the
 * user is written back to the model. Model geometry is converted by m_form, so layout calls made
 * before it exists return early.
 */
#include "shell/ui/MainWindowView.h"

#include "model/ui/AccessibleNames.h"
#include "model/ui/FormBinding.h"
#include "settings/ui/FieldBinding.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"

#include <QAction>
#include <QCloseEvent>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

namespace {

QListView* listView(ListField& field, const QString& name, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(name);
    bindListView(view, field);
    return view;
}

// A menu entry shows its field: caption, visible and enabled.
void bindAction(QAction* action, ButtonField& field) {
    // The lambda holds the field by reference, so the field must outlive the action. It runs once
    // now and again on every change of the field.
    const auto show = [action, &field] {
        action->setText(field.caption());
        action->setVisible(field.visible());
        action->setEnabled(field.enabled());
    };
    show();
    QObject::connect(&field, &ButtonField::changed, action, show);
}

} // namespace

MainWindowView::MainWindowView(Program& program, MainWindow& procedures, double twipsPerPixel,
                               QWidget* parent)
    : QMainWindow(parent), m_program(program), m_procedures(procedures) {
    Frm_Main& model = program.frmMain;
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(model.Caption.text());
    connect(&model.Caption, &TextField::textChanged, this, &QWidget::setWindowTitle);
    buildMenus();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Frm_Main_Client"));
    setCentralWidget(central);
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("SftTabsMain"));
    // The pages are added in the order of the model's tab indexes, 0, 1 and 2, since titles and
    // availability are looked up by index.
    m_tabs->addTab(listView(model.ListeEmission, QStringLiteral("ListeEmission"), m_tabs),
                   model.SftTabsMain.text(0));
    m_tabs->addTab(listView(model.ListeReception, QStringLiteral("ListeReception"), m_tabs),
                   model.SftTabsMain.text(1));
    m_tabs->addTab(buildIncidentsPage(), model.SftTabsMain.text(2));
    for (int tab = 0; tab < model.SftTabsMain.count(); ++tab) {
        m_tabs->setTabVisible(tab, model.SftTabsMain.available(tab));
    }
    m_tabs->setCurrentIndex(model.SftTabsMain.current());
    connect(&model.SftTabsMain, &TabStripField::availabilityChanged, m_tabs,
            [this](int tab, bool available) { m_tabs->setTabVisible(tab, available); });
    // Setting the index only when it differs stops the loop in which currentChanged writes the
    // model, which emits switched again.
    connect(&model.SftTabsMain, &TabStripField::switched, m_tabs, [this](int tab) {
        if (m_tabs->currentIndex() != tab) {
            m_tabs->setCurrentIndex(tab);
        }
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        m_program.frmMain.SftTabsMain.setCurrent(tab); // the switch runs the procedure
        // The incidents page's origin depends on whether the page is visible, so the layout is
        // redone on every switch.
        applyIncidentsLayout();
    });
    connect(&model.SftTabsMain.Geometry, &GeometryField::geometryChanged, this,
            &MainWindowView::applyTabStrip);
    connect(&model.IncidentsGeometry, &GeometryField::geometryChanged, this,
            &MainWindowView::applyIncidentsLayout);
    connect(&model.PurgeGeometry, &GeometryField::geometryChanged, this,
            &MainWindowView::applyIncidentsLayout);

    // m_form is created only now, after the signals are connected. The two calls below then give
    // the first layout.
    m_form = new FormBinding(*this, model.Form, twipsPerPixel);
    applyTabStrip();
    applyIncidentsLayout();
    accessible_names::nameControls(*this);
}

QAction* MainWindowView::addEntry(QMenu* menu, const QString& name, const QString& caption,
                                  const QKeySequence& shortcut) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    return action;
}

void MainWindowView::buildMenus() {
    MainWindow& p = m_procedures;
    QMenu* file = menuBar()->addMenu(QStringLiteral("Fichier"));
    file->setObjectName(QStringLiteral("Mnu01"));
    // The entry starts with no caption: its caption, visibility and enabled state come from the
    // model field.
    bindAction(addEntry(file, QStringLiteral("Mnu01CurrentUser"), QString()),
               m_program.frmMain.Mnu01CurrentUser);
    connect(addEntry(file, QStringLiteral("Mnu01User"), QStringLiteral("Changer d'utilisateur...")),
            &QAction::triggered, this, [&p] { p.Mnu01User_Click(); });
    file->addSeparator()->setObjectName(QStringLiteral("Mnu01Sep10"));
    connect(addEntry(file, QStringLiteral("Mnu01Veille"), QStringLiteral("Mise en veille")),
            &QAction::triggered, this, [&p] { p.Mnu01Veille_Click(); });
    file->addSeparator()->setObjectName(QStringLiteral("Mnu01Sep20"));
    // Like the current-user entry, Options takes its caption and state from its field, and it also
    // runs a procedure.
    QAction* options = addEntry(file, QStringLiteral("Mnu01Options"), QString(),
                                QKeySequence(Qt::CTRL | Qt::Key_O));
    bindAction(options, m_program.frmMain.Mnu01Options);
    connect(options, &QAction::triggered, this, [&p] { p.Mnu01Options_Click(); });
    file->addSeparator()->setObjectName(QStringLiteral("Mnu01Sep60"));
    connect(addEntry(file, QStringLiteral("Mnu01Log"), QStringLiteral("Log technique..."),
                     QKeySequence(Qt::CTRL | Qt::Key_F2)),
            &QAction::triggered, this, [&p] { p.Mnu01Log_Click(); });
    file->addSeparator()->setObjectName(QStringLiteral("Mnu01Sep90"));
    connect(addEntry(file, QStringLiteral("MnuQuitter"), QStringLiteral("Quitter"),
                     QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, [&p] { p.MnuQuitter_Click(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("Mnu99"));
    // Both entries call the same procedure, with 0 for the local history and 1 for the history on
    // the net.
    connect(addEntry(help, QStringLiteral("MnuWhatNews_0"),
                     QStringLiteral("Historique des révisions (en local)...")),
            &QAction::triggered, this, [&p] { p.MnuWhatNews_Click(0); });
    connect(addEntry(help, QStringLiteral("MnuWhatNews_1"),
                     QStringLiteral("Historique des révisions (sur le net)...")),
            &QAction::triggered, this, [&p] { p.MnuWhatNews_Click(1); });
    help->addSeparator()->setObjectName(QStringLiteral("Mnu99Sep99"));
    connect(addEntry(help, QStringLiteral("Mnu99APropos"), QStringLiteral("A propos...")),
            &QAction::triggered, this, [&p] { p.Mnu99APropos_Click(); });
}

QWidget* MainWindowView::buildIncidentsPage() {
    Frm_Main& model = m_program.frmMain;
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("OngletIncidents"));
    // Only element 0 of the model's incident list and purge button arrays is shown.
    m_incidents = listView(model.ListeIncidents[0], QStringLiteral("ListeIncidents_0"), page);
    m_purge = new QPushButton(model.CommandIncidentsPurge[0].caption(), page);
    m_purge->setObjectName(QStringLiteral("CommandIncidentsPurge_0"));
    bindButton(m_purge, model.CommandIncidentsPurge[0]);
    // Purge goes to the incident alert's procedure, not to MainWindow's.
    connect(m_purge, &QPushButton::clicked, this,
            [this] { m_program.incidentAlert.CommandIncidentsPurge_Click(0); });
    return page;
}

void MainWindowView::applyTabStrip() {
    if (!m_form) {
        return;
    }
    const GeometryField& g = m_program.frmMain.SftTabsMain.Geometry;
    m_tabs->setGeometry(m_form->toPixels(g.left()), m_form->toPixels(g.top()),
                        m_form->toPixels(g.width()), m_form->toPixels(g.height()));
    // The incidents page sits inside the strip, so moving the strip moves the incidents' origin.
    applyIncidentsLayout();
}

void MainWindowView::applyIncidentsLayout() {
    if (!m_form) {
        return;
    }
    // The model's places are the window's; the page sits inside the tab strip.
    const GeometryField& list = m_program.frmMain.IncidentsGeometry;
    const GeometryField& purge = m_program.frmMain.PurgeGeometry;
    QWidget* page = m_incidents->parentWidget();
    // A visible page gives its real top-left corner in the central widget. A hidden page is
    // estimated as the strip's position plus the tab bar's height: for a strip at (8, 8) with a
    // 24-pixel bar, the origin is (8, 32).
    const QPoint origin = page->isVisible() ? page->mapTo(centralWidget(), QPoint(0, 0))
                                            : m_tabs->pos() + QPoint(0, m_tabs->tabBar()->height());
    const auto place = [this, origin](QWidget* w, const GeometryField& g) {
        // Model places are relative to the window. For a list at a model top of 40 pixels and an
        // origin top of 32, the list goes to 8. A place above or left of the page is clamped to 0,
        // and the size is kept.
        w->setGeometry(qMax(0, m_form->toPixels(g.left()) - origin.x()),
                       qMax(0, m_form->toPixels(g.top()) - origin.y()), m_form->toPixels(g.width()),
                       m_form->toPixels(g.height()));
    };
    place(m_incidents, list);
    place(m_purge, purge);
}

void MainWindowView::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize first, so the procedures see the new size.
    QMainWindow::resizeEvent(event);
    m_procedures.Form_Resize();
}

void MainWindowView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        m_procedures.Form_Resize(); // restored: the current tab is laid out again
    }
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    // The close box asks; a confirmed quit unloads the program, which then ends.
    qint16 cancel = 0;
    m_procedures.Form_QueryUnload(cancel, 0);
    // The event is always ignored, so Qt never closes the window itself. Closing is left to what
    // Form_QueryUnload does.
    event->ignore();
}
