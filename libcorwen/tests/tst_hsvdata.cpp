/*
 * Exercises a hue, saturation and value correction table and the RGB conversions that go with it.
 * table() builds a flat list of hue shift, saturation scale and value scale, loaded() passes it to
 * HSVData::load, and the tests then read the derived strides, correct single colours with apply()
 * or blend two tables. Colours carry hue on a 0..6 scale while table shifts are in degrees, so 60
 * degrees equals 1. Each function ending in _data supplies the rows that the test of the same name
 * fetches.
 */
#include "hsvdata.h"

#include <QtTest>

namespace {

// Interpolation and conversions run in single precision.
constexpr float kFloatTolerance = 1e-4f;

// The result holds 3 * entries floats. HSVData::load is given that float count, not the entry
// count, so a 90x30x1 table passes 8100.
QList<float> table(int entries, float hueShift, float satScale, float valScale) {
    QList<float> v;
    for (int i = 0; i < entries; ++i)
        v << hueShift << satScale << valScale;
    return v;
}

HSVData loaded(QVector3D dims, const QList<float> &values) {
    HSVData d;
    d.load(dims, values.constData(), unsigned(values.size()));
    return d;
}

} // namespace

class tst_HSVData : public QObject {
    Q_OBJECT
private slots:
    void loadNumbers_data();
    void loadNumbers();
    void neutralTableChangesNothing_data();
    void neutralTableChangesNothing();
    void corrections_data();
    void corrections();
    void lastHueBlendsWithFirst();
    void toRgb_data();
    void toRgb();
    void fromRgb();
    void mix();
    void debugText();
};

// Entries run through saturation first, then hue, then value. The hue step is therefore the number
// of saturations, and the value step is hues times saturations: 36x8x16 gives 8 and 36 * 8 = 288.
void tst_HSVData::loadNumbers_data() {
    QTest::addColumn<QVector3D>("dims");
    QTest::addColumn<QList<int>>("numbers"); // last hue, last sat start, last val start, hue step, val step
    QTest::addColumn<QList<float>>("scales");
    // Interpolation starts at most at the second last saturation, 30 - 2 = 28. A single value
    // plane gives 1 - 2 = -1, which marks the table as 2-D. The scales are 90 / 6 = 15 and 30 - 1
    // = 29.
    QTest::newRow("90x30x1") << QVector3D(90, 30, 1) << QList<int>{89, 28, -1, 30, 2700}
                             << QList<float>{15, 29, 0};
    QTest::newRow("36x8x16") << QVector3D(36, 8, 16) << QList<int>{35, 6, 14, 8, 288}
                             << QList<float>{6, 7, 15};
    // With one hue there is nothing to interpolate along that axis, so the hue scale is 0 and not
    // 1 / 6.
    QTest::newRow("one hue") << QVector3D(1, 2, 1) << QList<int>{0, 0, -1, 2, 2} << QList<float>{0, 1, 0};
}

void tst_HSVData::loadNumbers() {
    QFETCH(QVector3D, dims);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<float>, scales);
    const int entries = int(dims.x() * dims.y() * dims.z());
    const HSVData d = loaded(dims, table(entries, 0, 1, 1));
    QCOMPARE(int(d.count()), entries);
    QCOMPARE(d.hueDivisions(), int(dims.x()));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{d.lastHueIndex(), d.lastSatStart(), d.lastValStart(), d.hueStep(), d.valStep()}),
             numbers);
    QCOMPARE((QList<float>{d.hueScale(), d.satScale(), d.valScale()}), scales);
}

void tst_HSVData::neutralTableChangesNothing_data() {
    QTest::addColumn<QVector3D>("dims");
    QTest::newRow("2-D 90x30x1") << QVector3D(90, 30, 1);
    QTest::newRow("3-D 36x8x16") << QVector3D(36, 8, 16);
    QTest::newRow("small 8x2x1") << QVector3D(8, 2, 1);
}

void tst_HSVData::neutralTableChangesNothing() {
    QFETCH(QVector3D, dims);
    const HSVData d = loaded(dims, table(int(dims.x() * dims.y() * dims.z()), 0, 1, 1));
    // 5.99 falls between the last hue column and the first, and a saturation or value of 1 sits on
    // the top edge of the table, so the loops also reach the places where an index could run over.
    for (float h : {0.0f, 1.3f, 3.0f, 5.99f}) {
        for (float s : {0.0f, 0.25f, 1.0f}) {
            for (float v : {0.0f, 0.6f, 1.0f}) {
                // apply() changes its arguments in place, so it gets copies and the loop variables
                // stay as the reference.
                float h2 = h, s2 = s, v2 = v;
                d.apply(h2, s2, v2);
                QVERIFY(qAbs(h2 - h) < kFloatTolerance);
                QVERIFY(qAbs(s2 - s) < kFloatTolerance);
                QVERIFY(qAbs(v2 - v) < kFloatTolerance);
            }
        }
    }
}

// A table that is the same everywhere interpolates to that very entry, so one expected result
// serves every table shape.
void tst_HSVData::corrections_data() {
    QTest::addColumn<QList<float>>("entry"); // the same entry everywhere
    QTest::addColumn<QList<float>>("in");
    QTest::addColumn<QList<float>>("out");
    // 60 degrees is one hue unit: 5.5 + 1 = 6.5, which wraps to 0.5.
    QTest::newRow("+60 degrees wraps")
        << QList<float>{60, 1, 1} << QList<float>{5.5f, 0.5f, 0.5f} << QList<float>{0.5f, 0.5f, 0.5f};
    QTest::newRow("-60 degrees wraps")
        << QList<float>{-60, 1, 1} << QList<float>{0.5f, 0.5f, 0.5f} << QList<float>{5.5f, 0.5f, 0.5f};
    // 0.7 * 2 = 1.4 is cut to 1.
    QTest::newRow("saturation clamped")
        << QList<float>{0, 2, 1} << QList<float>{1, 0.7f, 0.5f} << QList<float>{1, 1, 0.5f};
    QTest::newRow("value halved") << QList<float>{0, 1, 0.5f} << QList<float>{1, 0.7f, 0.5f}
                                  << QList<float>{1, 0.7f, 0.25f};
}

void tst_HSVData::corrections() {
    QFETCH(QList<float>, entry);
    QFETCH(QList<float>, in);
    QFETCH(QList<float>, out);
    // The first shape has a single value plane and the second has 16, so both the 2-D and the 3-D
    // lookup are covered.
    for (const QVector3D dims : {QVector3D(90, 30, 1), QVector3D(36, 8, 16)}) {
        const HSVData d =
            loaded(dims, table(int(dims.x() * dims.y() * dims.z()), entry[0], entry[1], entry[2]));
        float h = in[0], s = in[1], v = in[2];
        d.apply(h, s, v);
        QVERIFY2(qAbs(h - out[0]) < kFloatTolerance, qPrintable(QString::number(h)));
        QVERIFY(qAbs(s - out[1]) < kFloatTolerance);
        QVERIFY(qAbs(v - out[2]) < kFloatTolerance);
    }
}

void tst_HSVData::lastHueBlendsWithFirst() {
    // 90 hue columns of 30 saturations; only the first column shifts hue, by 60 degrees.
    QList<float> values = table(2700, 0, 1, 1);
    // The first 30 entries are the saturations of hue column 0. Index 3 * s is the hue shift of
    // entry s, from 0 up to 87.
    for (int s = 0; s < 30; ++s)
        values[3 * s] = 60;
    const HSVData d = loaded(QVector3D(90, 30, 1), values);
    // h = 5.99 lies 0.85 of the way from column 89 to column 0: 0.85 * 60 degrees = 0.85 hue.
    float h = 5.99f, s = 0.5f, v = 0.5f;
    d.apply(h, s, v);
    // 5.99 * 15 = 89.85 gives the fraction 0.85. The shifted hue 6.84 wraps to 0.84.
    QVERIFY2(qAbs(h - (5.99f + 0.85f - 6)) < 1e-3f, qPrintable(QString::number(h)));
}

void tst_HSVData::toRgb_data() {
    QTest::addColumn<QList<float>>("hsv");
    QTest::addColumn<QList<float>>("rgb");
    QTest::newRow("white") << QList<float>{0, 0, 1} << QList<float>{65535, 65535, 65535};
    QTest::newRow("green") << QList<float>{2, 1, 1} << QList<float>{0, 65535, 0};
    // Hue 6 is the same angle as hue 0 and must not fall outside the six sectors.
    QTest::newRow("hue 6 is red") << QList<float>{6, 1, 1} << QList<float>{65535, 0, 0};
    QTest::newRow("blue") << QList<float>{4, 1, 0.5f} << QList<float>{0, 0, 32767.5f};
    QTest::newRow("yellow") << QList<float>{1, 1, 1} << QList<float>{65535, 65535, 0};
}

void tst_HSVData::toRgb() {
    QFETCH(QList<float>, hsv);
    QFETCH(QList<float>, rgb);
    float r, g, b;
    HSV::toRgb(hsv[0], hsv[1], hsv[2], r, g, b);
    QCOMPARE((QList<float>{r, g, b}), rgb);
}

void tst_HSVData::fromRgb() {
    float h = -1, s = -1, v = -1;
    HSV::fromRgb(1, 0.5f, 0.5f, h, s, v);
    // The maximum 1 and minimum 0.5 give saturation 0.5 / 1, and equal green and blue put the hue
    // at 0.
    QCOMPARE((QList<float>{h, s, v}), (QList<float>{0, 0.5f, 1}));
    // Red sector below 0 wraps to just below 6 in one conversion and clamps to 0 in the other.
    HSV::fromRgb(1, 0.4f, 0.6f, h, s, v);
    // (0.4 - 0.6) / (1 - 0.4) is about -0.333, which wraps to about 5.667.
    QVERIFY(qAbs(h - (6 - 0.2f / 0.6f)) < kFloatTolerance);
    QVERIFY(HSV::fromRgbDcp(65535, 0.4f * 65535, 0.6f * 65535, h, s, v));
    QCOMPARE(h, 0.0f);
    QCOMPARE(v, 1.0f);
    // The value 7 is a marker: a rejected triple must leave all three outputs untouched.
    h = s = v = 7;
    QVERIFY(!HSV::fromRgbDcp(100, -1, 100, h, s, v));
    QCOMPARE((QList<float>{h, s, v}), (QList<float>{7, 7, 7}));
    // Grey has no spread between its channels, so hue and saturation must come out as 0 and not as
    // the result of a division by zero.
    QVERIFY(HSV::fromRgbDcp(300, 300, 300, h, s, v));
    QCOMPARE((QList<float>{h, s}), (QList<float>{0, 0}));
}

void tst_HSVData::mix() {
    const HSVData a = loaded(QVector3D(2, 2, 1), table(4, 10, 1, 2));
    const HSVData b = loaded(QVector3D(1, 2, 2), table(4, 20, 3, 4));
    const HSVData quarter(a, b, 0.25);
    QCOMPARE(quarter.count(), 4u);
    QCOMPARE(quarter.at(3).hue(), 17.5f);
    QCOMPARE(quarter.at(3).sat(), 2.5f);
    QCOMPARE(quarter.hueDivisions(), 2);
    QCOMPARE(HSVData(a, b, 1).data().first().hue(), 10.0f);
    // Weight 0 takes the entries of b, yet the divisions still come from a.
    const HSVData none(a, b, 0);
    QCOMPARE(none.data().first().val(), 4.0f);
    QCOMPARE(none.valDivisions(), 1);

    // The expected message has to be announced before the call that logs it. The test also fails
    // if the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, "Mixing HSVData requires same sized maps");
    const HSVData mismatched(loaded(QVector3D(90, 30, 1), table(2700, 0, 1, 1)),
                             loaded(QVector3D(8, 2, 1), table(16, 0, 1, 1)), 0.5);
    QVERIFY(mismatched.isEmpty());
    QCOMPARE(mismatched.hueDivisions(), 0);
}

void tst_HSVData::debugText() {
    QString text;
    // The temporary QDebug ends with the statement, so the text is complete by the next line. The
    // space before "next" shows that printing an HSV leaves automatic spacing on.
    QDebug(&text) << HSV(1, 2.5f, 3) << "next";
    QCOMPARE(text, QString("(1, 2.5, 3) next "));
}

QTEST_GUILESS_MAIN(tst_HSVData)
#include "tst_hsvdata.moc"
