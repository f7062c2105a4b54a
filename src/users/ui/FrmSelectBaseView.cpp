/*
 * Builds the modal "Choix de la base" dialog, with a title, a prompt, a combo box of the choice's
 * labels, and Valider and Abandonner buttons. Both buttons go through CommandFermer_Click with
 * their index. It stores the combo's current index on Valider, or -1 otherwise, and ends the
 * dialog as Accepted or Rejected. Escape and the close box also leave -1, so a stored choice of -1
 * means nothing was validated. The optional entrySelected callback is told of each entry the user
 * activates.
 */
#include "users/ui/FrmSelectBaseView.h"

#include "model/ui/AccessibleNames.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* widget = new QLabel(text, parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

FrmSelectBaseView::FrmSelectBaseView(const DialogsHost::BaseChoice& choice, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSelectBase"));
    setWindowTitle(QStringLiteral("Choix de la base"));
    setModal(true);

    QLabel* title = label(QStringLiteral("LabelOndelia"), QStringLiteral("Ondelia"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Scales the default title font by one and a half.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    QLabel* prompt =
        label(QStringLiteral("LabelSelection"), QStringLiteral("Sélectionnez la base"), this);
    QLabel* base = label(QStringLiteral("LabelBase"), QStringLiteral("Base:"), this);

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ComboBase"));
    m_combo->addItems(choice.labels);
    // The preselection is clamped to the list. With 3 labels, 7 gives 2 and -5 gives 0. With no
    // labels there is no current entry, so Valider stores -1.
    m_combo->setCurrentIndex(choice.labels.isEmpty()
                                 ? -1
                                 : qBound(0, choice.preselected, int(choice.labels.size()) - 1));
    base->setBuddy(m_combo);
    if (choice.entrySelected) {
        // activated is emitted only for the user's own choices, so the preselection above does not
        // call the callback.
        connect(m_combo, &QComboBox::activated, this, choice.entrySelected);
    }

    auto* validate = new QPushButton(QStringLiteral("Valider"), this);
    validate->setObjectName(QStringLiteral("CommandFermer_0"));
    // Enter validates.
    validate->setDefault(true);
    connect(validate, &QPushButton::clicked, this, [this] { CommandFermer_Click(Validate); });
    auto* giveUp = new QPushButton(QStringLiteral("Abandonner"), this);
    giveUp->setObjectName(QStringLiteral("CommandFermer_1"));
    connect(giveUp, &QPushButton::clicked, this, [this] { CommandFermer_Click(GiveUp); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(prompt, 1, 0, 1, 2);
    grid->addWidget(base, 2, 0);
    grid->addWidget(m_combo, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(validate);
    buttons->addWidget(giveUp);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setTabOrder(m_combo, validate);
    setTabOrder(validate, giveUp);
    m_combo->setFocus();
    // Called last, so every control already exists with its object name.
    accessible_names::nameControls(*this);
}

void FrmSelectBaseView::CommandFermer_Click(int index) {
    // Abandonner stores -1 whatever the combo shows.
    m_choice = index == Validate ? m_combo->currentIndex() : -1;
    done(index == Validate ? Accepted : Rejected);
}

void FrmSelectBaseView::reject() {
    m_choice = -1; // Escape, as the close box
    QDialog::reject();
}

void FrmSelectBaseView::closeEvent(QCloseEvent* event) {
    m_choice = -1;
    QDialog::closeEvent(event);
}
