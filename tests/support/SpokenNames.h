#pragma once

#include "model/ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>

// What a screen reader reads of a window's widgets, through their accessible
// interfaces (widget tests only).
namespace spoken {

// The name read out. Qt reads a combo box on Linux by its item, and its name
// through the label relation: for a combo, the name it is given.
inline QString name(QWidget* widget) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->accessibleName();
    }
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    return read ? read->text(QAccessible::Name) : QString();
}

inline QAccessible::Role role(QWidget* widget) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    return read ? read->role() : QAccessible::NoRole;
}

// The window's controls read without a name, or by their object name: "objectName
// 'name'" each; how many controls there are in count.
inline QStringList unnamedControls(QWidget& window, int* count = nullptr) {
    QStringList unnamed;
    int controls = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QTabWidget*>(w) ||
                             w->property(accessible_names::RoleProperty).isValid(); // a light
        if (!control || w->window() != &window || qobject_cast<QComboBox*>(w->parentWidget()) ||
            w->objectName().startsWith(QLatin1String("qt_"))) {
            continue; // Qt's own parts
        }
        ++controls;
        const QString read = name(w);
        if (read.trimmed().isEmpty() || read == w->objectName()) {
            unnamed << w->objectName() + QStringLiteral(" '") + read + QLatin1Char('\'');
        }
    }
    if (count) {
        *count = controls;
    }
    return unnamed;
}

} // namespace spoken
