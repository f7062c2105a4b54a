#pragma once

#include <QByteArray>

struct RelaySnapshot;

// The snapshot in the Prometheus text exposition format (version 0.0.4): every name
// starts with "trelvo_"; units are labelled 1 to 4, listeners and emitters 0 to 9,
// as the settings window numbers them.
class MetricsExposition {
public:
    static inline const QByteArray ContentType =
        QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8");

    static QByteArray render(const RelaySnapshot& snapshot);
    // A label value with its backslashes, quotes and line ends escaped.
    static QByteArray labelValue(const QString& value);
};
