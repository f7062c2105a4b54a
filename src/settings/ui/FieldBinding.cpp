/*
 * Connects window-model fields to Qt widgets in both directions. Each bind function first shows
 * the field's current state, then routes only the person's actions (textEdited, clicked,
 * activated, currentChanged) into the field's setters. It also routes the field's change signals
 * back into the widget, comparing first so that a value the widget already shows is not set again.
 * ListFieldModel keeps its own snapshot of a list field's rows and applies each insertion or
 * removal as one row change, or resets when the counts do not add up. After each change it emits
 * followed, so the combo and list bindings can put the field's selection back.
 */
#include "settings/ui/FieldBinding.h"

#include "model/Fields.h"
#include "model/WindowFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

#include <memory>

// The snapshot is copied before the connections are made, so every later signal is measured
// against rows the views have already seen.
ListFieldModel::ListFieldModel(ListField& field, QObject* parent)
    : QAbstractListModel(parent), m_field(field), m_rows(field.rows()) {
    connect(&field, &ListField::rowInserted, this, &ListFieldModel::onInserted);
    connect(&field, &ListField::rowsRemoved, this, &ListFieldModel::onRemoved);
    connect(&field, &ListField::cleared, this, &ListFieldModel::onCleared);
}

int ListFieldModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ListFieldModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // An index kept from before a reset can point past the snapshot; such an index gets an empty
    // value rather than an out-of-range read.
    if (!index.isValid() || row < 0 || row >= m_rows.size()) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // a row wider than the list reads in full
    case Qt::AccessibleTextRole:
        return m_rows.at(row);
    default:
        return QVariant();
    }
}

void ListFieldModel::onInserted(int row) {
    // The rollback keeps following() true through the followed emission too, and restores it
    // however the handler ends.
    const QScopedValueRollback<bool> guard(m_following, true);
    // The insertion is taken as one row only when the field is exactly one row longer than the
    // snapshot. For example, with a snapshot of 3 and a field of 4, row 3 is appended. Any other
    // count resets the model.
    if (row >= 0 && row <= m_rows.size() && row < m_field.count() &&
        m_rows.size() + 1 == m_field.count()) {
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(row, m_field.at(row));
        endInsertRows();
    } else {
        resync();
    }
    Q_EMIT followed();
}

void ListFieldModel::onRemoved(int first, int count) {
    const QScopedValueRollback<bool> guard(m_following, true);
    // One block is removed only if it lies inside the snapshot and the field now has exactly that
    // many fewer rows. For example, with a snapshot of 5, first 1 and count 2, rows 1–2 go and 3
    // remain, matching the field.
    if (first >= 0 && count > 0 && first + count <= m_rows.size() &&
        m_rows.size() - count == m_field.count()) {
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        m_rows.remove(first, count);
        endRemoveRows();
    } else {
        resync();
    }
    Q_EMIT followed();
}

void ListFieldModel::onCleared() {
    const QScopedValueRollback<bool> guard(m_following, true);
    // A clear always resets, taking whatever rows the field then holds.
    resync();
    Q_EMIT followed();
}

void ListFieldModel::resync() {
    // A reset makes views drop every index and selection, which is why the bindings restore the
    // selection on followed.
    beginResetModel();
    m_rows = m_field.rows();
    endResetModel();
}

QString controlName(const QString& control, int index) {
    // For example, controlName("X", 0) gives "X_0" and controlName("X") gives "X".
    return index < 0 ? control : control + QLatin1Char('_') + QString::number(index);
}

void nameControl(QWidget* widget, const QString& objectName, const QString& accessibleName) {
    // With the default argument, the accessible name is set to an empty string.
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
}

void bindLineEdit(QLineEdit* edit, TextField& field) {
    edit->setText(field.text());
    edit->setEnabled(field.enabled());
    // textEdited: the person's typing only, never a text set from the field.
    QObject::connect(edit, &QLineEdit::textEdited, &field,
                     [&field](const QString& text) { field.setText(text); });
    // QLineEdit::setText moves the cursor to the end and clears undo. Skipping it when the field
    // echoes back the typed text keeps the cursor where the person left it.
    QObject::connect(&field, &TextField::textChanged, edit, [edit](const QString& text) {
        if (edit->text() != text) {
            edit->setText(text);
        }
    });
    QObject::connect(&field, &TextField::enabledChanged, edit, &QWidget::setEnabled);
}

namespace {

void showValue(QCheckBox* box, int value) {
    // The box is tristate only while the value is 2, so only the field can put it in the grey
    // state.
    box->setTristate(value == 2);
    box->setCheckState(value == 0   ? Qt::Unchecked
                       : value == 1 ? Qt::Checked
                                    : Qt::PartiallyChecked);
}

} // namespace

void bindCheckBox(QCheckBox* box, CheckField& field) {
    showValue(box, field.value());
    box->setEnabled(field.enabled());
    // clicked: the person's click only. The field decides the value; the box then
    // shows it, whatever state the click left it in.
    QObject::connect(box, &QCheckBox::clicked, &field, [box, &field] {
        // A value of 1 becomes 0, and 0 or 2 becomes 1. The box then shows what the field holds
        // after setValue, not the computed value.
        field.setValue(field.value() == 1 ? 0 : 1);
        showValue(box, field.value());
    });
    QObject::connect(&field, &CheckField::clicked, box,
                     [box](int value) { showValue(box, value); });
    QObject::connect(&field, &CheckField::enabledChanged, box, &QWidget::setEnabled);
}

void bindButton(QPushButton* button, ButtonField& field) {
    // The same lambda serves the first display and every changed signal. Because changed carries
    // no arguments, all three properties are reread each time.
    const auto apply = [button, &field] {
        button->setText(field.caption());
        button->setHidden(!field.visible());
        button->setEnabled(field.enabled());
    };
    apply();
    QObject::connect(&field, &ButtonField::changed, button, apply);
}

void bindIndicator(QWidget* indicator, IndicatorField& field) {
    QSizePolicy policy = indicator->sizePolicy();
    // The hidden widget keeps its space, so the layout does not shift when the indicator toggles.
    policy.setRetainSizeWhenHidden(true);
    indicator->setSizePolicy(policy);
    indicator->setHidden(!field.visible());
    QObject::connect(&field, &IndicatorField::visibleChanged, indicator, &QWidget::setVisible);
}

void bindComboBox(QComboBox* combo, ListField& field) {
    // Parented to the combo, the model is deleted with it, which ties the binding's life to the
    // widget.
    auto* model = new ListFieldModel(field, combo);
    combo->setModel(model);
    combo->setCurrentIndex(field.selection());
    // activated: the person's choice only; the combo's own moves (its first item
    // taken when it fills) are undone after each change of the rows.
    QObject::connect(combo, &QComboBox::activated, &field,
                     [&field](int index) { field.setSelection(index); });
    // Neither this nor the followed correction below writes back to the field, because
    // setCurrentIndex does not emit activated.
    QObject::connect(&field, &ListField::selectionChanged, combo, [combo](int row) {
        if (combo->currentIndex() != row) {
            combo->setCurrentIndex(row);
        }
    });
    QObject::connect(model, &ListFieldModel::followed, combo, [combo, &field] {
        if (combo->currentIndex() != field.selection()) {
            combo->setCurrentIndex(field.selection());
        }
    });
}

namespace {

void showSelection(QListView* view, const ListFieldModel* model, int row) {
    QItemSelectionModel* selection = view->selectionModel();
    // Any row outside the model, including -1, clears the view's selection.
    if (row < 0 || row >= model->rowCount()) {
        selection->clear();
        return;
    }
    const QModelIndex index = model->index(row);
    // The selection is set only when it differs, so showing the same row again raises no further
    // currentChanged.
    if (selection->currentIndex() != index || !selection->isSelected(index)) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    view->scrollTo(index);
}

} // namespace

void bindListView(QListView* view, ListField& field) {
    auto* model = new ListFieldModel(field, view);
    view->setModel(model);
    view->setUniformItemSizes(true); // long lists stay cheap to lay out
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The flag lives on the heap because it is shared by the show lambda and the currentChanged
    // lambda, both of which outlive this function.
    auto applying = std::make_shared<bool>(false);
    const auto show = [view, model, applying](int row) {
        // While the flag is true, the currentChanged raised by showSelection is not mistaken for
        // the person's choice.
        const QScopedValueRollback<bool> guard(*applying, true);
        showSelection(view, model, row);
    };
    show(field.selection());
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, &field,
                     [&field, model, applying](const QModelIndex& current) {
                         // Two cases are not the person's choice: the binding moving the selection
                         // itself, and a model reset clearing the current index while following().
                         if (!*applying && !model->following()) {
                             // An invalid current index, with nothing selected, is stored as -1.
                             field.setSelection(current.isValid() ? current.row() : -1);
                         }
                     });
    QObject::connect(&field, &ListField::selectionChanged, view, show);
    // After each row change, the field's selection is shown again, since a reset leaves the view
    // with none.
    QObject::connect(model, &ListFieldModel::followed, view,
                     [show, &field] { show(field.selection()); });
}

void bindTabWidget(QTabWidget* tabs, TabStripField& field) {
    // Tabs are matched by position, so tab i of the widget is field tab i.
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setTabVisible(tab, field.available(tab));
    }
    // A current tab out of range leaves the widget's own current tab in place.
    if (field.current() >= 0 && field.current() < tabs->count()) {
        tabs->setCurrentIndex(field.current());
    }
    QObject::connect(&field, &TabStripField::availabilityChanged, tabs,
                     [tabs](int tab, bool available) { tabs->setTabVisible(tab, available); });
    QObject::connect(&field, &TabStripField::switched, tabs, [tabs](int tab) {
        if (tab >= 0 && tabs->currentIndex() != tab) {
            tabs->setCurrentIndex(tab);
        }
    });
    // currentChanged also fires for the switches made above, so setCurrent receives the tab the
    // field has just switched to. The value -1, sent when no tab is current, is ignored.
    QObject::connect(tabs, &QTabWidget::currentChanged, &field, [&field](int tab) {
        if (tab >= 0) {
            field.setCurrent(tab);
        }
    });
}
