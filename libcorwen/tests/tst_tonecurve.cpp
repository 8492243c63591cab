/*
 * Checks the built-in tone curve in its three forms, as a table, as a function and as an inverse,
 * and then the toning of RGB triples that rests on the table. The expected triples are built from
 * three known table entries, with the middle channel worked out by proportion. The last test shows
 * that loading a profile's own points leaves the curve as it was.
 */
#include "tonecurve.h"

#include <QtTest>

namespace {
// Table entries are floats of the 16-bit scale; the expected values below are the curve's
// polynomials evaluated by hand to two decimals.
constexpr float kTableTolerance = 0.02f;
// x = 100 / 65535 lies in the first segment, where the linear term gives 79.036 and the cubic one
// adds about 0.003.
constexpr float kT100 = 79.04f;
// 32768 / 65535 is slightly above 0.5, in the third segment. f is about 0.700475 there, which is
// then scaled by 65535.
constexpr float kT32768 = 45905.62f;
constexpr float kT65535 = 65530.41f; // f(1) = 0.99993
} // namespace

class tst_ToneCurve : public QObject {
    Q_OBJECT
private slots:
    void table();
    void curveValues_data();
    void curveValues();
    void apply_data();
    void apply();
    void inverse_data();
    void inverse();
    void applyTone();
    void keepsNeutralAndEqualChannels();
    void profileCurveChangesNothing();
};

void tst_ToneCurve::table() {
    const ToneCurve curve;
    const QList<float> t = curve.getCurve();
    QCOMPARE(t.size(), 65536);
    QVERIFY(!curve.isEmpty());
    QVERIFY(curve.isDefault());
    QCOMPARE(t.at(0), 0.0f);
    QVERIFY(qAbs(t.at(100) - kT100) < kTableTolerance);
    QVERIFY(qAbs(t.at(32768) - kT32768) < kTableTolerance);
    QVERIFY(qAbs(t.at(65535) - kT65535) < kTableTolerance);
    // The segments are separate polynomials, so a step down could hide at a joint. A falling table
    // would swap the order of channels that apply() relies on.
    for (int i = 1; i < t.size(); ++i)
        QVERIFY2(t.at(i) >= t.at(i - 1), qPrintable(QString::number(i)));
}

void tst_ToneCurve::curveValues_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::newRow("below 0") << -0.2 << 0.0;
    QTest::newRow("first segment") << 0.05 << 0.0408885; // 0.79036 * 0.05 + 10.964 * 0.05^3
    // A joint belongs to the segment below it: 0.079036 + 0.010964 = 0.09.
    QTest::newRow("first joint") << 0.1 << 0.09;
    QTest::newRow("second joint") << 0.32 << 0.429999;
    QTest::newRow("third joint") << 0.66 << 0.869975;
    QTest::newRow("end") << 1.0 << 0.99993;
    QTest::newRow("above 1") << 1.5 << 1.0;
}

void tst_ToneCurve::curveValues() {
    QFETCH(double, x);
    QFETCH(double, y);
    // The tolerance leaves room for the cubes that the curve computes in single precision.
    QVERIFY(qAbs(ToneCurve().getValue(x) - y) < 1e-6);
}

void tst_ToneCurve::apply_data() {
    QTest::addColumn<QList<float>>("in");
    QTest::addColumn<QList<float>>("out");
    QTest::newRow("grey") << QList<float>{32768, 32768, 32768} << QList<float>{kT32768, kT32768, kT32768};
    // Red largest, green smallest: blue keeps its place between them.
    QTest::newRow("red, blue, green")
        << QList<float>{65535, 0, 32768} << QList<float>{kT65535, 0, 32768 * kT65535 / 65535};
    // The middle channel is 32768 * 65530.41 / 65535, about 32765.7. It is not the table's
    // 45905.62 for the same input.
    QTest::newRow("green largest") << QList<float>{0, 65535, 32768}
                                   << QList<float>{0, kT65535, 32768 * kT65535 / 65535};
    QTest::newRow("blue largest") << QList<float>{32768, 0, 65535}
                                  << QList<float>{32768 * kT65535 / 65535, 0, kT65535};
    // With no channel in range the toned result is discarded and the input stays.
    QTest::newRow("all above range kept")
        << QList<float>{70000, 70000, 70000} << QList<float>{70000, 70000, 70000};
    // One channel in range is enough for the whole triple to be replaced, so 70000 is clipped to
    // 65535 and toned.
    QTest::newRow("one above range clamped")
        << QList<float>{70000, 100, 100} << QList<float>{kT65535, kT100, kT100};
    // Red clips to 0 and becomes the smallest channel. Blue is then placed at (100 - 0) * kT100 /
    // (100 - 0), which is again kT100.
    QTest::newRow("negative clamped") << QList<float>{-5, 100, 100} << QList<float>{0, kT100, kT100};
}

void tst_ToneCurve::apply() {
    QFETCH(QList<float>, in);
    QFETCH(QList<float>, out);
    float r = in[0], g = in[1], b = in[2];
    ToneCurve().apply(r, g, b);
    QVERIFY2(qAbs(r - out[0]) < kTableTolerance, qPrintable(QString::number(r)));
    QVERIFY2(qAbs(g - out[1]) < kTableTolerance, qPrintable(QString::number(g)));
    QVERIFY2(qAbs(b - out[2]) < kTableTolerance, qPrintable(QString::number(b)));
}

// The expected x values are the inverse polynomials worked out directly, not a round trip through
// getValue().
void tst_ToneCurve::inverse_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("x");
    QTest::newRow("first segment") << 0.05 << 0.056841; // 1.1483 * 0.05 - 4.589 * 0.05^3
    QTest::newRow("third segment") << 0.5 << 0.3370875;
    QTest::newRow("last segment") << 0.9 << 0.730094;
}

void tst_ToneCurve::inverse() {
    QFETCH(double, y);
    QFETCH(double, x);
    QVERIFY(qAbs(ToneCurve().getValueInverse(y) - x) < 1e-6);
}

void tst_ToneCurve::applyTone() {
    // Red and blue through the table, green placed between them from the unclamped inputs.
    float r = 65535, g = 32768, b = 0;
    // With blue at 0 the proportion reduces to g * outR / r.
    ToneCurve().applyTone(r, g, b);
    QVERIFY(qAbs(r - kT65535) < kTableTolerance);
    QCOMPARE(b, 0.0f);
    QVERIFY(qAbs(g - 32768 * kT65535 / 65535) < kTableTolerance);
    QCOMPARE(ToneCurve().clip(-3), 0.0f);
    QCOMPARE(ToneCurve().clip(70000), 65535.0f);
}

void tst_ToneCurve::keepsNeutralAndEqualChannels() {
    const ToneCurve curve;
    // Steps of 997 give 66 levels from 0 to 64805, black included, where all channels are equal
    // and a proportion would divide by zero.
    for (float v = 0; v <= 65535; v += 997) {
        float r = v, g = v, b = v;
        curve.apply(r, g, b);
        QCOMPARE(g, r);
        QCOMPARE(b, r);
        // Two equal channels stay equal within single precision.
        float r2 = v, g2 = v * 0.5f, b2 = v * 0.5f;
        curve.apply(r2, g2, b2);
        QVERIFY(qAbs(g2 - b2) <= 0.01f);
    }
}

void tst_ToneCurve::profileCurveChangesNothing() {
    // 130 floats make 65 pairs whose inputs rise while the outputs fall, starting with 0 and about
    // 0.992. Such a curve could not be mistaken for the built-in one if it were used.
    QList<float> points(130);
    for (int i = 0; i < points.size(); ++i)
        points[i] = float(i % 2 ? 1 - i / 130.0 : i / 130.0);
    ToneCurve loaded;
    loaded.load(points.constData(), unsigned(points.size()));
    ToneCurve reset;
    reset.loadDefault();
    QVERIFY(loaded.isDefault());
    // Comparing with both a reset curve and a new one shows that all three ways of getting a curve
    // end in the same table.
    QCOMPARE(loaded.getCurve(), reset.getCurve());
    QCOMPARE(loaded.getCurve(), ToneCurve().getCurve());
}

QTEST_GUILESS_MAIN(tst_ToneCurve)
#include "tst_tonecurve.moc"
