#pragma once

#include <QtGlobal>

/// An unsigned TIFF rational as a camera profile stores it: numerator, then denominator.
struct Rational {
    quint32 numerator = 0;
    quint32 denominator = 0;
};

/// A signed TIFF rational: numerator, then denominator. Camera matrices are lists of them,
/// row by row.
struct SRational {
    qint32 numerator = 0;
    qint32 denominator = 0;

    friend bool operator==(const SRational &a, const SRational &b) {
        return a.numerator == b.numerator && a.denominator == b.denominator;
    }
    friend bool operator!=(const SRational &a, const SRational &b) { return !(a == b); }
};

Q_DECLARE_TYPEINFO(Rational, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(SRational, Q_PRIMITIVE_TYPE);
