#include "model/ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace accessible_names {

namespace {

// The role a widget takes from the program rather than from Qt; NoRole: Qt's own.
QAccessible::Role ownRole(const QWidget& widget) {
    const QVariant chosen = widget.property(RoleProperty);
    if (chosen.isValid()) {
        return QAccessible::Role(chosen.toInt());
    }
    // Qt reads a top-level plain widget as a filler inside the program. A popup menu
    // is a window too, but Qt reads it as a menu with its entries: it keeps Qt's.
    const QMetaObject* type = widget.metaObject();
    if (widget.isWindow() && !widget.inherits("QMenu") &&
        (type == &QWidget::staticMetaObject || type->superClass() == &QWidget::staticMetaObject)) {
        return QAccessible::Window;
    }
    return QAccessible::NoRole;
}

// Qt asks the factories about each class of an object, the most derived first, so
// this one answers for the program's own classes before Qt answers for their bases.
QAccessibleInterface* programClasses(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    const QAccessible::Role role = ownRole(*widget);
    return role == QAccessible::NoRole ? nullptr : new QAccessibleWidget(widget, role);
}

// An interface made while the widget was still being built (its base class then
// answered) is dropped: the next look-up makes it again with its own role.
void applyRole(QWidget& widget) {
    const QAccessible::Role role = ownRole(widget);
    if (role == QAccessible::NoRole) {
        return;
    }
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    if (made && made->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

// A caption as read: without its shortcut marks and a closing colon.
QString spoken(QString text) {
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text.trimmed();
}

// The caption shown on the control itself; Qt reads it as it changes.
QString caption(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        return spoken(button->text());
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return spoken(label->text());
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(&control)) {
        return spoken(frame->title());
    }
    return QString();
}

QString buddyText(const QWidget& control, const QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() == &control) {
            return spoken(label->text());
        }
    }
    return QString();
}

QString labelAt(const QGridLayout& grid, int row, int column) {
    const QLayoutItem* item = grid.itemAtPosition(row, column);
    const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
    return label ? spoken(label->text()) : QString();
}

// In a grid, the heading of the control's column (first row) and the label of its
// row (first column): "Adresse IP Sound4 N° 1".
QString gridCell(const QWidget& control) {
    const QWidget* parent = control.parentWidget();
    const auto* grid = parent ? qobject_cast<const QGridLayout*>(parent->layout()) : nullptr;
    const int index = grid ? grid->indexOf(&control) : -1;
    if (index < 0) {
        return QString();
    }
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    QStringList parts;
    if (row > 0) {
        parts << labelAt(*grid, 0, column);
    }
    if (column > 0) {
        parts << labelAt(*grid, row, 0);
    }
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// The caption of the tab the control is or sits on, or of the frame around it.
QString enclosingCaption(const QWidget& control, const QWidget& window) {
    for (const QWidget* page = &control; page && page != &window; page = page->parentWidget()) {
        const QWidget* stack = page->parentWidget();
        if (const auto* tabs =
                stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr) {
            const int tab = tabs->indexOf(const_cast<QWidget*>(page));
            if (tab >= 0) {
                return spoken(tabs->tabText(tab));
            }
        }
        if (const auto* frame = qobject_cast<const QGroupBox*>(page); frame && page != &control) {
            return spoken(frame->title());
        }
    }
    return QString();
}

// What a person works with: the widgets that need a name to be read out.
bool isControl(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) ||
           qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
           qobject_cast<const QAbstractItemView*>(&widget) ||
           qobject_cast<const QTabWidget*>(&widget) ||
           qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QTextEdit*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget);
}

bool unnamed(const QWidget& widget) {
    return widget.accessibleName().isEmpty() || widget.accessibleName() == widget.objectName();
}

// A tab strip reads as its tabs: "Sound4, Périphériques divers, Email, Log".
QString tabCaptions(const QWidget& control) {
    const auto* tabs = qobject_cast<const QTabWidget*>(&control);
    QStringList captions;
    for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
        captions << spoken(tabs->tabText(tab));
    }
    return captions.join(QStringLiteral(", "));
}

// The name of a control without a caption of its own, empty when nothing names it.
QString readableName(const QWidget& control, const QWidget& window) {
    for (const QString& name : {tabCaptions(control), buddyText(control, window), gridCell(control),
                                enclosingCaption(control, window)}) {
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QString();
}

} // namespace

void nameControls(QWidget& window) {
    QAccessible::installFactory(programClasses); // once: Qt keeps a factory only once
    applyRole(window);
    if (unnamed(window)) {
        window.setAccessibleName(QString()); // Qt reads the caption as it changes
    }
    // A menu reads as its title ("Fichier"), as the entry that opens it does.
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        if (unnamed(*menu)) {
            menu->setAccessibleName(spoken(menu->title()));
        }
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Qt's own parts (a combo's list, a scroll area's bars) are left as they are.
        if (widget->window() != &window || widget->objectName().startsWith(QLatin1String("qt_"))) {
            continue;
        }
        applyRole(*widget);
        if (!unnamed(*widget)) {
            continue;
        }
        // A caption on the control is read live; any other name is set here.
        widget->setAccessibleName(isControl(*widget) && caption(*widget).isEmpty()
                                      ? readableName(*widget, window)
                                      : QString());
    }
}

} // namespace accessible_names
