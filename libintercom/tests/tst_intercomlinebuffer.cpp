/*
 * Feeds byte sequences, cut at chosen points, to a fresh IntercomLineBuffer and checks which lines
 * come out. The table covers short input and its splits, and the two other tests cover a line
 * spread over many reads and one past the length bound.
 */
#include "intercomlinebuffer.h"

#include <QtTest>

class tst_IntercomLineBuffer : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void longLineArrivesWhole();
    void overlongLineIsRefusedAndTheNextOneKept();
};

void tst_IntercomLineBuffer::lines_data() {
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one line") << QList<QByteArray>{"cont\n"} << QStringList{"cont"};
    QTest::newRow("two lines in one read")
        << QList<QByteArray>{"cont\nquit\n"} << QStringList{"cont", "quit"};
    // No newline, so the expected list is empty; the "empty line" row below differs in that it
    // yields one empty string.
    QTest::newRow("partial line waits") << QList<QByteArray>{"plugin:E::a"} << QStringList{};
    QTest::newRow("line in three reads")
        << QList<QByteArray>{"plu", "gin:E::", "a::b\n"} << QStringList{"plugin:E::a::b"};
    QTest::newRow("empty line") << QList<QByteArray>{"\n"} << QStringList{""};
    // The first é is the byte pair c3 a9, divided between the reads. Decoding each read by itself
    // would turn both halves into replacement characters, so decoding has to wait for the whole
    // line.
    QTest::newRow("utf-8 split inside a character")
        << QList<QByteArray>{"merge:\xc3", "\xa9t\xc3\xa9\n"} << QStringList{QString::fromUtf8("merge:été")};
}

void tst_IntercomLineBuffer::lines() {
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, expected);
    IntercomLineBuffer buffer;
    QStringList got;
    // Results of all reads are joined, so a row checks the lines and their order, not which read
    // completed them.
    for (const QByteArray &read : reads)
        got += buffer.append(read);
    QCOMPARE(got, expected);
}

void tst_IntercomLineBuffer::longLineArrivesWhole() {
    // Far beyond one socket read: must come out as one message, not as pieces.
    const QByteArray payload(100 * 1024, 'p');
    IntercomLineBuffer buffer;
    QStringList got;
    // 102400 bytes in steps of 2047 make 51 appends, the last one of 50 bytes.
    for (qsizetype at = 0; at < payload.size(); at += 2047)
        got += buffer.append(payload.mid(at, 2047));
    QVERIFY(got.isEmpty());
    got += buffer.append("\n");
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().size(), payload.size());
}

void tst_IntercomLineBuffer::overlongLineIsRefusedAndTheNextOneKept() {
    IntercomLineBuffer buffer;
    // Has to be announced before the append that triggers it; the test fails if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, "Refusing intercom message longer than 1048576 bytes");
    const QByteArray tooLong(IntercomLineBuffer::kMaxLineBytes + 1, 'x');
    // 600000 bytes are still under the bound and simply wait; the other 448577 bring the line to
    // 1048577, one too many.
    QVERIFY(buffer.append(tooLong.left(600000)).isEmpty());
    QVERIFY(buffer.append(tooLong.mid(600000)).isEmpty());
    // Neither the refused line's tail nor its end become a message; the next line does.
    QCOMPARE(buffer.append("xxxx\ncont\n"), QStringList{"cont"});
    // A line exactly at the bound is still taken.
    const QByteArray atBound(IntercomLineBuffer::kMaxLineBytes, 'y');
    QCOMPARE(buffer.append(atBound + "\n").value(0).size(), IntercomLineBuffer::kMaxLineBytes);
}

QTEST_GUILESS_MAIN(tst_IntercomLineBuffer)
#include "tst_intercomlinebuffer.moc"
