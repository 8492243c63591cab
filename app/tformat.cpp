/*
 * Turns numbers into display text in the default locale: byte counts through a ladder of decimal
 * units, other numbers through six significant digits that a validator then adjusts.
 */
#include "tformat.h"

#include <QDoubleValidator>
#include <QLocale>

#include <cmath>

QString TFormat::formatMemoryString(float bytes, int numDecimals) const {
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("0B");
    if (bytes < 1000) // std::round: halves away from zero, also for negative sizes
        return locale.toString(std::round(double(bytes)), 'f', 0) + QLatin1Char('B');
    if (bytes < 1000000)
        return locale.toString(double(bytes) / 1000, 'f', numDecimals) + QStringLiteral("KB");
    if (bytes < 1000000000)
        return locale.toString(double(bytes) / 1000000, 'f', numDecimals) + QStringLiteral("MB");
    // The division runs in float and is widened afterwards, while the two smaller units widen
    // first and divide in double.
    return locale.toString(double(bytes / 1e9f), 'f', numDecimals) + QStringLiteral("GB");
}

QString TFormat::format(double number, double bottom, double top, int decimals) const {
    QString text = QLocale().toString(number, 'g', 6);
    QDoubleValidator validator(bottom, top, decimals);
    validator.setNotation(QDoubleValidator::StandardNotation);
    validator.fixup(text);
    return text;
}
