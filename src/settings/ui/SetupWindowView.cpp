/*
 * Builds the setup window from FrmSetup: the options tab widget with its four tab views, two
 * read-only computer fields, and the Save and Close buttons. Widgets are placed from the model's
 * twip geometries through FormBinding's conversion to pixels, and are placed again whenever one of
 * those geometries changes. Resize, window-state, activation and close events are forwarded to
 * SetupWindow's handlers. The FormBinding is created last, and applyLayout does nothing until it
 * exists, so geometry signals raised during construction are harmless.
 */
#include "settings/ui/SetupWindowView.h"

#include "model/ui/AccessibleNames.h"
#include "model/ui/FormBinding.h"
#include "platform/Screen.h"
#include "settings/ui/EmailTabView.h"
#include "settings/ui/LogTabView.h"
#include "settings/ui/PeripheralsTabView.h"
#include "settings/ui/SetupControls.h"
#include "settings/ui/Sound4TabView.h"
#include "shell/Program.h"

#include <QCloseEvent>

using namespace setup_controls;

namespace {

// The computer's name and address, left of the buttons on the same line (twips).
constexpr int ComputerFieldWidth = 3000;
// Horizontal space in twips between the name field and the address field.
constexpr int ComputerFieldGap = 120;

} // namespace

SetupWindowView::SetupWindowView(Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), m_program(program) {
    FrmSetup& setup = program.frmSetup;
    setObjectName(setup.Form.name());
    setWindowTitle(setup.Caption.text());
    // The title follows every later change of the Caption field.
    connect(&setup.Caption, &TextField::textChanged, this, &QWidget::setWindowTitle);

    // The four views are given in the order of SftTabsOptions' tabs, since tabs are bound by
    // position.
    m_tabs = tabWidget(setup.SftTabsOptions, QStringLiteral("SftTabsOptions"),
                       {new Sound4TabView(program), new PeripheralsTabView(program),
                        new EmailTabView(program), new LogTabView(program)},
                       this);

    m_computerName = lineEdit(setup.TexteComputerNameAdresse[0],
                              controlName(QStringLiteral("TexteComputerNameAdresse"), 0),
                              QStringLiteral("Nom de l'ordinateur"), this);
    m_computerAddress = lineEdit(setup.TexteComputerNameAdresse[1],
                                 controlName(QStringLiteral("TexteComputerNameAdresse"), 1),
                                 QStringLiteral("Adresse de l'ordinateur"), this);
    // Read-only blocks typing only; the fields can still set the text.
    for (QLineEdit* fact : {m_computerName, m_computerAddress}) {
        fact->setReadOnly(true); // facts of this computer, read at load
    }

    m_save = button(QStringLiteral("CommandSave"), QStringLiteral("Enregistrer"), this);
    connect(m_save, &QPushButton::clicked, this,
            [this] { m_program.setupWindow.CommandSave_Click(m_program.frmMain.Form); });
    m_close = button(QStringLiteral("CommandFermer"), QStringLiteral("Fermer"), this);
    connect(m_close, &QPushButton::clicked, this,
            [this] { m_program.setupWindow.CommandFermer_Click(); });

    // An unusable listening address is told in a message box while this window is
    // on screen, in the trace log otherwise.

    for (GeometryField* g : {&setup.SftTabsOptions.Geometry, &setup.CommandSaveGeometry,
                             &setup.CommandFermerGeometry}) {
        // A change in any of the three geometries places all five widgets again.
        connect(g, &GeometryField::geometryChanged, this, &SetupWindowView::applyLayout);
    }
    // Last: the binding shows the window when the model says it is shown.
    m_form = new FormBinding(*this, setup.Form, program.platform.screen.twipsPerPixel());
    // This first placement happens only now that m_form exists to convert twips.
    applyLayout();
    accessible_names::nameControls(*this);
}

void SetupWindowView::applyLayout() {
    // Until the FormBinding exists, there is no twips-to-pixels conversion to use.
    if (!m_form) {
        return;
    }
    const FrmSetup& setup = m_program.frmSetup;
    const auto place = [this](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(m_form->toPixels(left), m_form->toPixels(top), m_form->toPixels(width),
                            m_form->toPixels(height));
    };
    const GeometryField& tabs = setup.SftTabsOptions.Geometry;
    place(m_tabs, tabs.left(), tabs.top(), tabs.width(), tabs.height());
    const GeometryField& save = setup.CommandSaveGeometry;
    place(m_save, save.left(), save.top(), save.width(), save.height());
    const GeometryField& close = setup.CommandFermerGeometry;
    place(m_close, close.left(), close.top(), close.width(), close.height());
    // Both computer fields share the Close button's top and height and start at the tabs' left
    // edge. For example, with tabs.left 120, the name spans 120–3120 and the address starts at
    // 3240.
    place(m_computerName, tabs.left(), close.top(), ComputerFieldWidth, close.height());
    place(m_computerAddress, tabs.left() + ComputerFieldWidth + ComputerFieldGap, close.top(),
          ComputerFieldWidth, close.height());
}

void SetupWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_program.setupWindow.Form_Resize();
}

void SetupWindowView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        m_program.setupWindow.Form_Resize(); // restored: laid out again
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_program.setupWindow.Form_Activate();
    }
}

void SetupWindowView::closeEvent(QCloseEvent* event) {
    // The close box only hides the window: it stays loaded until the program ends,
    // and the program unloads it without closing it.
    qint16 cancel = 0;
    // cancel is an output parameter, and FormControlMenu tells the handler that the close box
    // caused the request.
    m_program.setupWindow.Form_QueryUnload(cancel, SetupWindow::FormControlMenu);
    if (cancel != 0) {
        // An ignored close event leaves the window open.
        event->ignore();
    } else {
        QWidget::closeEvent(event);
    }
}
