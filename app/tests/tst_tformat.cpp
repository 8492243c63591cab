/*
 * Pins the text TFormat produces for byte counts and for plain numbers. Data rows carry an input
 * and its expected string, and the slot paired with them feeds both to a temporary TFormat. The
 * output depends on the process-wide default QLocale, so each test sets that locale before it
 * formats and no test relies on what an earlier one left behind. The last test goes through the
 * meta-object system instead of a direct call.
 */
#include "tformat.h"

#include <QLocale>
#include <QtTest>

class tst_TFormat : public QObject {
    Q_OBJECT
private slots:
    void formatMemoryString_data();
    void formatMemoryString();
    void followsDefaultLocale();
    void format_data();
    void format();
    void invokableFromQml();
};

void tst_TFormat::formatMemoryString_data() {
    QTest::addColumn<float>("bytes");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.f << 1 << "0B";
    QTest::newRow("999.4") << 999.4f << 1 << "999B";
    QTest::newRow("999.5 rounds to 1000 bytes") << 999.5f << 1 << "1,000B";
    QTest::newRow("negative") << -2.5f << 1 << "-3B";
    QTest::newRow("1000") << 1000.f << 1 << "1.0KB";
    // The unit is picked before rounding: 999999 is below 1e6, so it is divided by 1000, and
    // 999.999 then rounds to 1,000.0 with the unit still KB.
    QTest::newRow("999999 stays KB") << 999999.f << 1 << "1,000.0KB";
    QTest::newRow("1500000 two decimals") << 1500000.f << 2 << "1.50MB";
    QTest::newRow("1e6") << 1e6f << 1 << "1.0MB";
    QTest::newRow("1e9") << 1e9f << 1 << "1.0GB";
    QTest::newRow("whole megabytes") << 25400000.f << 0 << "25MB";
    // NaN compares false with any limit, and the expected text carries the largest unit used here.
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 1 << "nanGB";
}

void tst_TFormat::formatMemoryString() {
    QFETCH(float, bytes);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(TFormat().formatMemoryString(bytes, decimals), text);
}

void tst_TFormat::followsDefaultLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Without a decimals argument one decimal is shown; the comma is the German decimal separator,
    // 1.234567 rounded to 1,2.
    QCOMPARE(TFormat().formatMemoryString(1234567.f), QString("1,2MB"));
    QCOMPARE(TFormat().formatMemoryString(1500.f), QString("1,5KB"));
}

void tst_TFormat::format_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // A whole number drops its decimals: "2", not "2.0".
    QTest::newRow("2 in 1..4") << 2.0 << 1.0 << 4.0 << 1 << "2";
    QTest::newRow("upscale factor") << 2.41 << 1.0 << 6.0 << 2 << "2.41";
    QTest::newRow("decimals rounded") << 2.4567 << 1.0 << 6.0 << 2 << "2.46";
}

void tst_TFormat::format() {
    QFETCH(double, number);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(TFormat().format(number, bottom, top, decimals), text);
}

void tst_TFormat::invokableFromQml() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TFormat formatter;
    QString text;
    // invokeMethod() matches by name and argument types, so leaving out decimals works only while
    // the default argument exists.
    QVERIFY(QMetaObject::invokeMethod(&formatter, "formatMemoryString", Q_RETURN_ARG(QString, text),
                                      Q_ARG(float, 2000.f)));
    QCOMPARE(text, QString("2.0KB"));
    QVERIFY(QMetaObject::invokeMethod(&formatter, "format", Q_RETURN_ARG(QString, text), Q_ARG(double, 3),
                                      Q_ARG(double, 1), Q_ARG(double, 4)));
    QCOMPARE(text, QString("3"));
}

QTEST_GUILESS_MAIN(tst_TFormat)
#include "tst_tformat.moc"
