/*
 * Presents an indicator field as a frame with an image role whose accessible name is renamed on
 * each visibleChanged, and leaves showing and hiding to bindIndicator.
 */
#include "settings/ui/StatusLight.h"

#include "model/Fields.h"
#include "model/ui/AccessibleNames.h"
#include "settings/ui/FieldBinding.h"

#include <QAccessible>

StatusLight::StatusLight(IndicatorField& field, const QString& shownName, const QString& hiddenName,
                         QWidget* parent)
    : QFrame(parent) {
    setProperty(accessible_names::RoleProperty, int(QAccessible::Graphic));
    // Both names are copied into the lambda, so it can be called after the constructor returns.
    const auto name = [this, shownName, hiddenName](bool shown) {
        setAccessibleName(shown ? shownName : hiddenName);
    };
    name(field.visible());
    connect(&field, &IndicatorField::visibleChanged, this, name);
    bindIndicator(this, field);
}
