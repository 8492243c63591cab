#pragma once

#include <QObject>
#include <QString>

/// Display texts of numbers for QML (context property `TFormat`), in the default locale.
/// Stateless; any thread may call it.
class TFormat : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// A byte count in decimal units without a blank: "0B", "999B", "1.5KB", "2.0MB", "1.0GB".
    /// The unit is chosen before rounding, so 999999 bytes give "1000.0KB".
    Q_INVOKABLE QString formatMemoryString(float bytes, int numDecimals = 1) const;
    /// The number in general notation, fitted to the range and decimals as a double
    /// validator's fix-up does.
    Q_INVOKABLE QString format(double number, double bottom, double top, int decimals = 2) const;
};
