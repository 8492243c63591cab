#include "generatedfile.h"

#include <filesizelimit.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr char kEarlier[] = "earlier output\n";
constexpr qint64 kSmallFileLimit = 64;
} // namespace

/// The build-time tools' outputs: a file the disk cannot take whole keeps what it held.
class tst_GeneratedFile : public QObject {
    Q_OBJECT
private slots:
    void cutShortKeepsTheEarlierFile_data();
    void cutShortKeepsTheEarlierFile();
};

void tst_GeneratedFile::cutShortKeepsTheEarlierFile_data() {
    QTest::addColumn<bool>("onlyIfChanged");
    QTest::addColumn<int>("size");
    // Qt keeps a small write in its buffer and meets the full disk only when it flushes; it
    // hands a large one to the file system at once, which takes what fits.
    QTest::newRow("write, held in the buffer") << false << 1000;
    QTest::newRow("write, written at once") << false << 100000;
    QTest::newRow("write if changed") << true << 1000;
}

void tst_GeneratedFile::cutShortKeepsTheEarlierFile() {
    QFETCH(bool, onlyIfChanged);
    QFETCH(int, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("resources.qrc");
    QVERIFY(GeneratedFile::write(path, kEarlier));

    const QByteArray bytes(size, 'x');
    bool written = true;
    {
        const FileSizeLimit limit(kSmallFileLimit);
        QVERIFY(limit.isSet());
        written =
            onlyIfChanged ? GeneratedFile::writeIfChanged(path, bytes) : GeneratedFile::write(path, bytes);
    }

    QVERIFY(!written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(kEarlier));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"resources.qrc"});
}

QTEST_GUILESS_MAIN(tst_GeneratedFile)
#include "tst_generatedfile.moc"
