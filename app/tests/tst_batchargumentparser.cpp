/*
 * Feeds command lines to BatchArgumentParser and compares the resulting options, the returned
 * inputs and the exact text on standard error. initTestCase builds a small file tree in a
 * temporary directory and makes that the working directory, so the tables can use short relative
 * names. Each table row gets a new parser, so no option carries over from one row to the next. An
 * empty result can mean an error or simply no inputs, so the tests also look at argumentsValid and
 * the error text.
 */
#include "batchargumentparser.h"

#include "stderrcapture.h"
#include "testfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Format = BatchOptions::OutputFileFormat;
using Compression = BatchOptions::TiffCompression;

class tst_BatchArgumentParser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void optionCombinations_data();
    void optionCombinations();
    void parsingErrors_data();
    void parsingErrors();
    void inputs_data();
    void inputs();
    void unrepresentableNamesFailAlone();

private:
    // A member, because the tests run with this directory as their working directory;
    // QTemporaryDir deletes the tree when the test object is destroyed.
    QTemporaryDir m_dir;
};

void tst_BatchArgumentParser::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(TestFixtures::makeFile(m_dir.filePath("a.jpg")));
    // Exists on disk, so the row with "--" depends on how the name is parsed and not on a missing
    // file.
    QVERIFY(TestFixtures::makeFile(m_dir.filePath("-dash.png")));
    QVERIFY(TestFixtures::makeFile(m_dir.filePath("in/b.tif")));
    // One level below in/, so it is found only when folders are searched recursively.
    QVERIFY(TestFixtures::makeFile(m_dir.filePath("in/sub/c.png")));
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void tst_BatchArgumentParser::optionCombinations_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("flags"); // o overwrite, r recursive, s showSettings, k skipProcessing

    // Where a row does not set a value, it repeats the default seen here: Preserve, quality 95, 16
    // bits, no compression and an empty folder.
    QTest::newRow("defaults") << QStringList{"--cli"} << Format::Preserve << 95 << 16 << Compression::None
                              << QString() << "";
    // out/deeper does not exist at this point. It is still accepted and kept as typed, unlike a
    // path below an ordinary file.
    QTest::newRow("tiff for an archive") << QStringList{"--tiff", "-d", "8", "-tc", "Zip", "-o", "out/deeper"}
                                         << Format::TIFF << 95 << 8 << Compression::Zip << "out/deeper"
                                         << "";
    QTest::newRow("every switch with jpeg")
        << QStringList{"-r", "--overwrite", "--showsettings", "--SkipProcessing", "-f", "jpeg", "-q", "60"}
        << Format::JPEG << 60 << 16 << Compression::None << QString() << "orsk";
    // Both spellings set the same option, so the later -f DNG replaces PNG.
    QTest::newRow("bare format then value format") << QStringList{"--png", "-f", "DNG"} << Format::DNG << 95
                                                   << 16 << Compression::None << QString() << "";
    QTest::newRow("repeated value: last wins")
        << QStringList{"-q", "10", "--quality", "20"} << Format::Preserve << 20 << 16 << Compression::None
        << QString() << "";
    // Asking for help does not stop the parsing: the -o after it still sets the folder.
    QTest::newRow("help with options")
        << QStringList{"-h", "-o", "."} << Format::Preserve << 95 << 16 << Compression::None << "."
        << "";
}

void tst_BatchArgumentParser::optionCombinations() {
    QFETCH(QStringList, arguments);
    QFETCH(Format, format);
    QFETCH(int, quality);
    QFETCH(int, bitDepth);
    QFETCH(Compression, compression);
    QFETCH(QString, folder);
    QFETCH(QString, flags);
    BatchArgumentParser parser;
    StderrCapture errors;
    // No row names an input, so the list is empty on success too. The empty error text and
    // argumentsValid are what tell success from failure here.
    QVERIFY(parser.parseArgs(arguments).isEmpty());
    QCOMPARE(errors.text(), QString());
    QVERIFY(parser.argumentsValid());
    const BatchOptions &options = parser.options();
    QCOMPARE(options.outputFormat, format);
    QCOMPARE(options.jpegQuality, quality);
    // No row passes a PNG level, so this is the default throughout.
    QCOMPARE(options.pngCompression, 2);
    QCOMPARE(options.tiffBitDepth, bitDepth);
    QCOMPARE(options.tiffCompression, compression);
    QCOMPARE(options.outputFolder, folder);
    QCOMPARE(options.overwriteFiles, flags.contains('o'));
    QCOMPARE(options.recurseDirectories, flags.contains('r'));
    QCOMPARE(options.showSettings, flags.contains('s'));
    QCOMPARE(options.skipProcessing, flags.contains('k'));
}

void tst_BatchArgumentParser::parsingErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("valid"); // a missing input empties the list but is no invalid option

    QTest::newRow("unknown option") << QStringList{"a.jpg", "--bogus"} << "Unknown argument: --bogus\n"
                                    << false;
    QTest::newRow("missing value") << QStringList{"a.jpg", "-o"} << "Missing value for option: -o\n" << false;
    // The comparison covers the whole message, and the value is echoed in lower case: GIF is
    // given, gif is reported.
    QTest::newRow("format") << QStringList{"-f", "GIF"}
                            << "Invalid file format specified:gifExpected one of: jpg, jpeg, png, tif, tiff, "
                               "dng, or preserve."
                            << false;
    QTest::newRow("quality range") << QStringList{"-q", "101"}
                                   << "[CLI] Invalid JPEG quality given\nExpected number from 0 to 100, but "
                                      "got 101\n"
                                   << false;
    QTest::newRow("png level text") << QStringList{"-c", "max"}
                                    << "[CLI] Invalid PNG compression given: max\nExpected number from 0 to "
                                       "10\n"
                                    << false;
    QTest::newRow("bit depth") << QStringList{"-d", "12"}
                               << "Invalid bit depth given\nExpected either 8 or 16, but got 12\n"
                               << false;
    QTest::newRow("tiff compression") << QStringList{"-tc", "JPEG"}
                                      << "Invalid TIFF compression given: jpeg\nExpected one of \"none\", "
                                         "\"lzw\", or \"zip\"\n"
                                      << false;
    // a.jpg is an ordinary file made by initTestCase, so no folder can be created below it.
    QTest::newRow("output under a file")
        << QStringList{"-o", "a.jpg/out"} << "Invalid output path: a.jpg/out\n"
        << false;
    QTest::newRow("empty output") << QStringList{"-o", ""} << "Invalid output path: \n" << false;
    // The bad quality after the missing file would print its own message and make the arguments
    // invalid. Neither happens, so parsing ended at nothing.jpg, and a.jpg, though it exists, is
    // dropped from the result as well.
    QTest::newRow("missing input") << QStringList{"a.jpg", "nothing.jpg", "-q", "x"}
                                   << "[CLI] Invalid file or directory path:nothing.jpg\n"
                                   << true;
    // Both values are out of range, but only the message for the first may appear.
    QTest::newRow("first error stops parsing")
        << QStringList{"-d", "9", "-q", "500"}
        << "Invalid bit depth given\nExpected either 8 or 16, but got 9\n"
        << false;
}

void tst_BatchArgumentParser::parsingErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, valid);
    BatchArgumentParser parser;
    StderrCapture errors;
    QVERIFY(parser.parseArgs(arguments).isEmpty());
    QCOMPARE(errors.text(), message);
    QCOMPARE(parser.argumentsValid(), valid);
}

void tst_BatchArgumentParser::inputs_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files"); // a folder's files in any order

    QTest::newRow("files in order") << QStringList{"in/b.tif", "a.jpg"} << QStringList{"in/b.tif", "a.jpg"};
    QTest::newRow("folder, top level") << QStringList{"in"} << QStringList{"in/b.tif"};
    // The switch counts even though it follows the folder's name, so the search depth may not be
    // settled when the folder is met.
    QTest::newRow("folder, -r after it")
        << QStringList{"in", "-r"} << QStringList{"in/b.tif", "in/sub/c.png"};
    QTest::newRow("-- lets a name begin with a dash")
        << QStringList{"a.jpg", "--", "-dash.png"} << QStringList{"a.jpg", "-dash.png"};
}

void tst_BatchArgumentParser::inputs() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    BatchArgumentParser parser;
    QStringList found = parser.parseArgs(arguments);
    // Only a folder's listing is sorted, as its order is not promised. Files named one by one must
    // keep the order of the command line: sorting would turn in/b.tif, a.jpg into a.jpg, in/b.tif
    // and hide a wrong order.
    if (arguments.first() == "in")
        found.sort();
    QCOMPARE(found, files);
    QVERIFY(parser.argumentsValid());
    QVERIFY(parser.unrepresentableInputs().isEmpty());
    QVERIFY(parser.unreadableFolders().isEmpty());
}

// A name no text can carry names no file the run can open: it is set aside, and the other
// inputs go on.
void tst_BatchArgumentParser::unrepresentableNamesFailAlone() {
    // The byte 0xff never occurs in valid UTF-8, so the decoded name cannot stand for it as
    // ordinary text.
    const QString bad = QFile::decodeName("bad\xff.jpg");
    // The constructor is told which names are unrepresentable. When such a name turns up among the
    // inputs it goes to unrepresentableInputs, and a.jpg stays in the result, whereas a missing
    // input would empty the list.
    BatchArgumentParser parser({bad});
    QCOMPARE(parser.parseArgs({bad, "a.jpg"}), QStringList{"a.jpg"});
    QVERIFY(parser.argumentsValid());
    QCOMPARE(parser.unrepresentableInputs(), QStringList{bad});
    // As an output folder it is refused outright.
    BatchArgumentParser output({bad});
    StderrCapture errors;
    // a.jpg is a good input, yet it is not returned: a refused output folder fails the whole
    // command line.
    QVERIFY(output.parseArgs({"-o", bad, "a.jpg"}).isEmpty());
    QCOMPARE(errors.text(), "Invalid output path: " + bad + "\n");
    QVERIFY(!output.argumentsValid());
}

QTEST_GUILESS_MAIN(tst_BatchArgumentParser)
#include "tst_batchargumentparser.moc"
