/*
 * Checks the path, format and extension that OutputNamer::chooseOutput() picks for an input under
 * given BatchOptions. Each test row starts in an empty temporary directory made current, so the
 * relative names in the tables refer to files there. One table covers clashes with files on disk
 * and with names given earlier by the same namer, the other covers how the asked format and the
 * input's extension decide the result, and a last test checks the unnumbered path kept beside a
 * numbered one.
 */
#include "outputnamer.h"

#include "testfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Format = BatchOptions::OutputFileFormat;

class tst_OutputNamer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void naming_data();
    void naming();
    void formats_data();
    void formats();
    void numberedNameKeepsItsBase();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row, not just each function, so files made for one row can't
// take names in the next.
void tst_OutputNamer::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path())); // relative paths stay relative, as typed
}

void tst_OutputNamer::naming_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("present"); // files on disk before the run
    QTest::addColumn<QStringList>("inputs");  // named one after another in one run
    QTest::addColumn<QStringList>("outputs");

    QTest::newRow("beside its input, free") << Format::JPEG << false << QString() << QStringList{"a.png"}
                                            << QStringList{"a.png"} << QStringList{"a.jpeg"};
    // Preserve keeps the extension, so the wanted name is the input's own file; without overwrite
    // that counts as taken and a.jpg becomes a-1.jpg.
    QTest::newRow("replacing its input takes -1")
        << Format::Preserve << false << QString() << QStringList{"a.jpg"} << QStringList{"a.jpg"}
        << QStringList{"a-1.jpg"};
    QTest::newRow("-1 and -2 taken on disk")
        << Format::PNG << false << QString() << QStringList{"a.tif", "a.png", "a-1.png", "a-2.png"}
        << QStringList{"a.tif"} << QStringList{"a-3.png"};
    // Numbers are tried upwards from 1 and the first free one wins: a-1.png is used although
    // a-2.png exists.
    QTest::newRow("a gap is filled") << Format::PNG << false << QString()
                                     << QStringList{"a.tif", "a.png", "a-2.png"} << QStringList{"a.tif"}
                                     << QStringList{"a-1.png"};
    // The first input takes a.jpeg, so the second gets a-1.jpeg although a.jpeg isn't among the
    // files prepared on disk. The third already has a JPEG extension and keeps it; a.jpg is on
    // disk, giving a-1.jpg, which doesn't clash with a-1.jpeg.
    QTest::newRow("names taken earlier in the run")
        << Format::JPEG << false << QString() << QStringList{"a.png", "a.tif", "a.jpg"}
        << QStringList{"a.png", "a.tif", "a.jpg"} << QStringList{"a.jpeg", "a-1.jpeg", "a-1.jpg"};
    QTest::newRow("overwrite replaces on disk")
        << Format::PNG << true << QString() << QStringList{"a.png", "a-1.png"} << QStringList{"a.png"}
        << QStringList{"a.png"};
    // Overwrite lifts the check against the disk but not the one within the run: a.jpeg is
    // replaced for the first input, and the second moves on to a-1.jpeg rather than destroy the
    // first result.
    QTest::newRow("overwrite never gives one name twice")
        << Format::JPEG << true << QString() << QStringList{"a.png", "a.tif", "a.jpeg"}
        << QStringList{"a.png", "a.tif"} << QStringList{"a.jpeg", "a-1.jpeg"};
    // Both checks act together: out/a.tiff on disk pushes the first input to -1, and that choice
    // pushes the second to -2.
    QTest::newRow("into a folder, inputs from two folders")
        << Format::TIFF << false << "out" << QStringList{"x/a.png", "y/a.png", "out/a.tiff"}
        << QStringList{"x/a.png", "y/a.png"} << QStringList{"out/a-1.tiff", "out/a-2.tiff"};
    QTest::newRow("a folder of its own is not a clash")
        << Format::JPEG << false << QString() << QStringList{"x/a.png", "y/a.png"}
        << QStringList{"x/a.png", "y/a.png"} << QStringList{"x/a.jpeg", "y/a.jpeg"};
}

void tst_OutputNamer::naming() {
    QFETCH(Format, format);
    QFETCH(bool, overwrite);
    QFETCH(QString, folder);
    QFETCH(QStringList, present);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    for (const QString &file : present)
        QVERIFY(TestFixtures::makeFile(file));
    BatchOptions options;
    options.outputFormat = format;
    options.overwriteFiles = overwrite;
    options.outputFolder = folder;
    // One namer serves all inputs of a row, since the names already given are remembered per
    // object; a new one for each input would repeat names.
    OutputNamer namer(options);
    QStringList chosen;
    for (const QString &input : inputs)
        chosen << namer.chooseOutput(input).path;
    QCOMPARE(chosen, outputs);
}

void tst_OutputNamer::formats_data() {
    // "asked" is the requested format and "format" the resolved one. Both columns have the same
    // type, so swapping them in a row compiles and passes Qt Test's type check.
    QTest::addColumn<Format>("asked");
    QTest::addColumn<QString>("input");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("output");

    QTest::newRow("preserve jpeg") << Format::Preserve << "p.jpeg" << Format::JPEG << "o/p.jpeg";
    QTest::newRow("preserve PNG") << Format::Preserve << "p.PNG" << Format::PNG << "o/p.PNG";
    QTest::newRow("preserve tif") << Format::Preserve << "p.tif" << Format::TIFF << "o/p.tif";
    // A raw input can't be written back in its own format, so Preserve resolves to DNG with a new
    // lower-case extension, while an input that is DNG already keeps its spelling, as in p.Dng.
    QTest::newRow("preserve raw: dng") << Format::Preserve << "p.NEF" << Format::DNG << "o/p.dng";
    QTest::newRow("preserve Dng") << Format::Preserve << "p.Dng" << Format::DNG << "o/p.Dng";
    // An unrecognised extension leaves the format unresolved: Preserve comes back and the
    // extension stays.
    QTest::newRow("preserve unknown") << Format::Preserve << "p.webp" << Format::Preserve << "o/p.webp";
    QTest::newRow("jpeg keeps JPG") << Format::JPEG << "p.JPG" << Format::JPEG << "o/p.JPG";
    QTest::newRow("jpeg from raw") << Format::JPEG << "p.cr2" << Format::JPEG << "o/p.jpeg";
    QTest::newRow("png from tiff") << Format::PNG << "p.tiff" << Format::PNG << "o/p.png";
    QTest::newRow("tiff keeps TIF") << Format::TIFF << "p.TIF" << Format::TIFF << "o/p.TIF";
    QTest::newRow("tiff from jpeg") << Format::TIFF << "p.jpg" << Format::TIFF << "o/p.tiff";
    QTest::newRow("dng from png") << Format::DNG << "p.png" << Format::DNG << "o/p.dng";
    // The dot in the folder v1.2 must not be taken for the start of an extension, and p.x keeps
    // its inner dot. The next row has no other dot, so the extension is added to p.
    QTest::newRow("last dot of the name only") << Format::PNG << "v1.2/p.x.jpg" << Format::PNG << "o/p.x.png";
    QTest::newRow("no extension") << Format::PNG << "v1.2/p" << Format::PNG << "o/p.png";
}

void tst_OutputNamer::formats() {
    QFETCH(Format, asked);
    QFETCH(QString, input);
    QFETCH(Format, format);
    QFETCH(QString, output);
    BatchOptions options;
    options.outputFormat = asked;
    options.outputFolder = "o";
    // No files are made here, so nothing clashes and the paths show the extension rule alone; a
    // new namer per row keeps earlier names out too.
    const OutputNamer::Output chosen = OutputNamer(options).chooseOutput(input);
    QCOMPARE(chosen.format, format);
    QCOMPARE(chosen.path, output);
    // The extension is expected without its dot and with its case kept: o/p.PNG gives PNG.
    QCOMPARE(chosen.extension, output.mid(output.lastIndexOf('.') + 1));
}

// The writer numbers from the plain name itself when it saves, so the plain name travels
// beside the numbered one.
void tst_OutputNamer::numberedNameKeepsItsBase() {
    QVERIFY(TestFixtures::makeFile("a.jpg"));
    QVERIFY(TestFixtures::makeFile("a-1.jpg"));
    // Default options are enough here: they keep the .jpg extension and don't overwrite, so the
    // two files on disk push the choice to a-2.jpg.
    BatchOptions options;
    OutputNamer namer(options);
    const OutputNamer::Output output = namer.chooseOutput("a.jpg");
    QCOMPARE(output.path, QString("a-2.jpg"));
    QCOMPARE(output.basePath, QString("a.jpg"));
}

// Needs only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(tst_OutputNamer)
#include "tst_outputnamer.moc"
