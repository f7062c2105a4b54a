#pragma once

#include <QFrame>

class IndicatorField;

// A round light, shown while its indicator field is and hidden (keeping its place)
// while it is not. Screen readers read it as an image whose name tells the state in
// words, and follows it: "Sound4 N° 1 : connecté", "Sound4 N° 1 : déconnecté".
class StatusLight final : public QFrame {
    Q_OBJECT

public:
    StatusLight(IndicatorField& field, const QString& shownName, const QString& hiddenName,
                QWidget* parent = nullptr);
};
