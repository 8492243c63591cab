#pragma once

#include <QList>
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

/// The upper-left 3x3 of a matrix indexed m[row][column], row by row, as rationals over
/// denominator (each value times denominator, truncated towards zero).
template <typename Matrix> QList<SRational> rationals3x3(const Matrix &m, qint32 denominator = 10000) {
    QList<SRational> out;
    out.reserve(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.append(SRational{qint32(m[r][c] * float(denominator)), denominator});
    return out;
}
