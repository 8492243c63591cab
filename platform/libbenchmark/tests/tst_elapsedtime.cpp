/*
 * Checks the plain and the aligned text of a duration against a table, with most rows at or near
 * the limits where the unit changes.
 */
#include <benchmark/elapsedtime.h>

#include <QtTest>

class tst_ElapsedTime : public QObject {
    Q_OBJECT
private slots:
    void toString_data();
    void toString();
};

void tst_ElapsedTime::toString_data() {
    QTest::addColumn<qulonglong>("ns");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("aligned");
    // This is the Greek letter mu (U+03BC), which differs from the micro sign U+00B5 although they
    // look alike.
    const QString mu = QString::fromUtf16(u"\u03bcs");
    QTest::newRow("999 ns") << 999ULL << "999 ns"
                            << "999.00 ns";
    QTest::newRow("1000 ns") << 1000ULL << QString("1 " + mu) << QString("  1.00 " + mu);
    QTest::newRow("1.5 ms") << 1'500'000ULL << "1.5 ms"
                            << "  1.50 ms";
    // Plain text keeps six significant digits (12.3457), aligned text two decimals (12.35) padded
    // to six columns.
    QTest::newRow("12.345678 ms") << 12'345'678ULL << "12.3457 ms"
                                  << " 12.35 ms";
    // The unit is chosen before rounding: one nanosecond short of a minute still counts in seconds
    // and then rounds to 60.
    QTest::newRow("just under a minute") << 59'999'999'999ULL << "60 s"
                                         << " 60.00  s";
    QTest::newRow("one minute") << 60'000'000'000ULL << "1 m"
                                << "  1.00  m";
    QTest::newRow("90 s") << 90'000'000'000ULL << "1.5 m"
                          << "  1.50  m";
    QTest::newRow("one hour") << 3'600'000'000'000ULL << "1 h"
                              << "  1.00  h";
    QTest::newRow("one day") << 86'400'000'000'000ULL << "1 d"
                             << "  1.00  d";
    // Days are the last unit, so longer times just give larger numbers.
    QTest::newRow("two days") << 172'800'000'000'000ULL << "2 d"
                              << "  2.00  d";
    QTest::newRow("zero") << 0ULL << "0 ns"
                          << "  0.00 ns";
}

void tst_ElapsedTime::toString() {
    QFETCH(qulonglong, ns);
    QFETCH(QString, plain);
    QFETCH(QString, aligned);
    const benchmark::ElapsedTime t{std::chrono::nanoseconds(ns)};
    QCOMPARE(t.toString(false), plain);
    QCOMPARE(t.toString(true), aligned);
}

QTEST_GUILESS_MAIN(tst_ElapsedTime)
#include "tst_elapsedtime.moc"
