/*
 * Pins down the format lists, extension choices, path handling and image sizes that TImageUtils
 * offers, and finally calls some of them through QML. There is no shared fixture: a test that
 * needs files makes its own temporary directory, and a _data slot feeds rows to the test of the
 * same name. The format and extension functions are called on the class itself, the others on an
 * object. That matters for imageSize(), whose cache belongs to the object and depends on file
 * change times, so the tests around it rely on a strict order of steps.
 */
#include "timageutils.h"

#include <logcapture.h>
#include <testfixtures.h>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// The dimensions are those stored in the file; Orientation 6 means a quarter turn, so the size
// reported for it is 480x720.
const QString kOrient6Jpeg =
    QStringLiteral("images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg"); // 720x480
// Its size differs from the other picture's in both dimensions, so an answer reveals which file
// was read.
const QString kUprightJpeg = QStringLiteral("images/Nikon_P6000_DSCN0010_gps.jpg"); // 640x480
} // namespace

class tst_TImageUtils : public QObject {
    Q_OBJECT
private slots:
    void formatLists();
    void anyCaseGlobMatchesEveryLetterCase();
    void isRawFile_data();
    void isRawFile();
    void getExportExtension_data();
    void getExportExtension();
    void pathParts();
    void urlToString();
    void imageSizeOfOrientedJpegIsCached();
    void imageSizeOfUnreadableFile();
    void imageHelpers();
    void qmlModule();
};

void tst_TImageUtils::formatLists() {
    // The lists are compared element by element, so the order counts as well as the content.
    const QStringList ordinary =
        QStringLiteral("bmp heic heif jpg jpeg jp2 j2k tif tiff png tga webp ppm pgm pbm pnm").split(' ');
    const QStringList raw =
        QStringLiteral("3fr ari arw sr2 srf bay bmq cap iiq cine crw cr2 cr3 cs1 dc2 dcr drf dsc "
                       "kc2 k25 kdc dng erf exr fff hdr mos ia mef mdc mrw nef nrw orf pef ptx "
                       "pxn qtk raf raw rdc rw2 rwl rwz srw sti x3f")
            .split(' ');
    // Guards the literals above against a dropped or doubled entry; 16 + 47 gives the 63 checked
    // below.
    QCOMPARE(ordinary.size(), 16);
    QCOMPARE(raw.size(), 47);
    QCOMPARE(TImageUtils::nonRawFileFormats(), ordinary);
    QCOMPARE(TImageUtils::rawFileFormats(), raw);
    QCOMPARE(TImageUtils::supportedFileFormats(), ordinary + raw);
    QCOMPARE(TImageUtils::supportedFileFormats().size(), 63);
}

void tst_TImageUtils::anyCaseGlobMatchesEveryLetterCase() {
    // A digit has no case and stays as it is, while each letter becomes a pair: 3, f, r turns into
    // 3[fF][rR].
    QCOMPARE(TImageUtils::anyCaseGlob(QStringLiteral("3fr")), QStringLiteral("*.3[fF][rR]"));
    // Matched as file dialogs and QDir match name filters.
    for (const QString &extension : TImageUtils::supportedFileFormats()) {
        // Matching is case-sensitive on purpose, so that the bracket pairs alone have to cover the
        // letter cases.
        const QRegularExpression glob =
            QRegularExpression::fromWildcard(TImageUtils::anyCaseGlob(extension), Qt::CaseSensitive);
        QString mixed = extension;
        // Gives "Jpg" for "jpg"; for "3fr" the first character is a digit, so the result equals
        // the lower-case form.
        mixed[0] = mixed.at(0).toUpper();
        for (const QString &suffix : {extension, extension.toUpper(), mixed})
            QVERIFY2(glob.match("IMG_0001." + suffix).hasMatch(), qPrintable(suffix));
        // The wildcard covers the whole name, so a supported extension in the middle must not
        // match.
        QVERIFY2(!glob.match("IMG_0001." + extension + ".txt").hasMatch(), qPrintable(extension));
    }
}

void tst_TImageUtils::isRawFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("raw");
    QTest::newRow("upper-case CR2") << "/photos/IMG_0001.CR2" << true;
    // Only the last suffix decides: a.jpg.nef is raw, and a.nef.jpg further down is not.
    QTest::newRow("two suffixes, last nef") << "/photos/a.jpg.nef" << true;
    QTest::newRow("EXR counts as raw") << "scene.EXR" << true;
    QTest::newRow("dng") << "x.dng" << true;
    QTest::newRow("jpeg") << "/photos/a.nef.jpg" << false;
    // The name equals a raw extension but has no dot, so it has no suffix at all.
    QTest::newRow("no dot") << "/photos/nef" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_TImageUtils::isRawFile() {
    QFETCH(QString, path);
    QFETCH(bool, raw);
    QCOMPARE(TImageUtils::isRawFile(path), raw);
}

void tst_TImageUtils::getExportExtension_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output"); // null: the one-argument form
    QTest::addColumn<QString>("expected");
    // Without a source extension the answer is empty, whatever output is asked for.
    QTest::newRow("empty source") << ""
                                  << "jpeg"
                                  << "";
    QTest::newRow("empty source, preserve") << ""
                                            << "preserve"
                                            << "";
    // Only an ordinary source keeps its own extension under "preserve"; a raw one becomes dng.
    QTest::newRow("raw, preserve") << "CR2"
                                   << "preserve"
                                   << "dng";
    QTest::newRow("ordinary, preserve keeps case") << "JPG"
                                                   << "preserve"
                                                   << "JPG";
    QTest::newRow("raw to dng") << "nef"
                                << "dng"
                                << "dng";
    // The dng output is granted to raw sources only; an ordinary one gets tiff, in whichever case
    // dng was written.
    QTest::newRow("ordinary to dng") << "png"
                                     << "dng"
                                     << "tiff";
    QTest::newRow("ordinary to DNG") << "png"
                                     << "DNG"
                                     << "tiff";
    QTest::newRow("raw to jpeg") << "cr3"
                                 << "jpeg"
                                 << "jpeg";
    // A null string, as opposed to an empty one, selects the one-argument call in the test body.
    QTest::newRow("default output") << "cr3" << QString() << "tiff";
    // The keyword is recognised in any case, whereas the source's extension is returned as given.
    QTest::newRow("Preserve, upper-case source") << "TIFF"
                                                 << "Preserve"
                                                 << "TIFF";
    QTest::newRow("output keeps case") << "heic"
                                       << "PNG"
                                       << "PNG";
}

void tst_TImageUtils::getExportExtension() {
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    const QString result = output.isNull() ? TImageUtils::getExportExtension(source)
                                           : TImageUtils::getExportExtension(source, output);
    QCOMPARE(result, expected);
}

void tst_TImageUtils::pathParts() {
    TImageUtils utils;
    const QString path = QStringLiteral("/photos/trip/IMG.final.NEF");
    QCOMPARE(utils.getFilename(path), QStringLiteral("IMG.final.NEF"));
    // Just the last suffix is removed, so the inner dot stays.
    QCOMPARE(utils.getBaseName(path), QStringLiteral("IMG.final"));
    QCOMPARE(utils.getPath(path), QStringLiteral("/photos/trip"));
    QCOMPARE(utils.getExtension(path), QStringLiteral("NEF"));
    QCOMPARE(utils.getExtension(QStringLiteral("/photos/noext")), QString());
    QCOMPARE(utils.stringToUrl(path), QUrl(QStringLiteral("file:///photos/trip/IMG.final.NEF")));
}

void tst_TImageUtils::urlToString() {
    TImageUtils utils;
    // The space and the # are escaped inside the URL and must come back as plain characters.
    QCOMPARE(utils.urlToString(QUrl::fromLocalFile(QStringLiteral("/a b/#1.jpg"))),
             QStringLiteral("/a b/#1.jpg"));

    const QUrl web(QStringLiteral("https://example.org/a%20b.jpg"));
    // One call logs three warnings, announced here in the order they are expected; the %20 is
    // printed as a space.
    QTest::ignoreMessage(QtWarningMsg,
                         "urlToString got a non-file URL. Conversion may miss special characters.");
    QTest::ignoreMessage(QtWarningMsg, "URL: QUrl(\"https://example.org/a b.jpg\")");
    QTest::ignoreMessage(QtWarningMsg, "URL to String: \"https://example.org/a b.jpg\"");
    QCOMPARE(utils.urlToString(web), QStringLiteral("https://example.org/a b.jpg"));
}

void tst_TImageUtils::imageSizeOfOrientedJpegIsCached() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The link's target decides the answer; the older target is made first, so that pointing
    // the link at it leaves a metadata-change time that the cached entry does not precede.
    const QString older = TestFixtures::copy(kUprightJpeg, dir.path(), QStringLiteral("older.jpg"));
    QVERIFY(!older.isEmpty());
    // Keeps the two files' change times measurably apart, with older.jpg clearly the earlier one.
    QThread::msleep(50);
    const QString oriented = TestFixtures::copy(kOrient6Jpeg, dir.path(), QStringLiteral("oriented.jpg"));
    QVERIFY(!oriented.isEmpty());
    const QString link = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(QFile::link(oriented, link));

    TImageUtils utils;
    // Fills the cache under the link's path, together with the change time of oriented.jpg.
    QCOMPARE(utils.imageSize(link), QSize(480, 720)); // stored 720x480, Orientation 6

    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(older, link));
    // The link now leads to the 640x480 picture, so the old size can only come from the cache.
    QCOMPARE(utils.imageSize(link), QSize(480, 720)); // unchanged time: served from the cache

    // Rewriting the file moves its change time past the cached one: read again.
    QThread::msleep(50);
    QFile rewrite(older);
    // ReadWrite does not truncate, so the bytes can be read and then written back unchanged; only
    // the change time moves.
    QVERIFY(rewrite.open(QIODevice::ReadWrite));
    const QByteArray bytes = rewrite.readAll();
    // Reading left the position at the end; without the seek the bytes would be appended.
    QVERIFY(rewrite.seek(0));
    QCOMPARE(rewrite.write(bytes), bytes.size());
    // The data must be flushed before imageSize() looks at the file again.
    rewrite.close();
    QCOMPARE(utils.imageSize(link), QSize(640, 480));

    // Another object has a cache of its own.
    TImageUtils other;
    QCOMPARE(other.imageSize(oriented), QSize(480, 720));
}

void tst_TImageUtils::imageSizeOfUnreadableFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("not an image") > 0);
    file.close();

    TImageUtils utils;
    // The missing path comes twice because a failure must not be cached: the second request has to
    // try, and log, again.
    for (const QString &path : {missing, missing, garbage}) {
        // A new capture in each round keeps the expected count at 1.
        LogCapture log;
        QCOMPARE(utils.imageSize(path), QSize(-1, -1));
        QCOMPARE(log.count(QStringLiteral("Could not get image size:")), 1);
    }

    // A file that disappears after it was cached is not answered from the cache.
    const QString photo = TestFixtures::copy(kUprightJpeg, dir.path());
    QVERIFY(!photo.isEmpty());
    // Puts the size into the cache, so that the failure after the removal shows that the file
    // itself is still consulted.
    QCOMPARE(utils.imageSize(photo), QSize(640, 480));
    QVERIFY(QFile::remove(photo));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not get image size:"));
    QCOMPARE(utils.imageSize(photo), QSize(-1, -1));
}

void tst_TImageUtils::imageHelpers() {
    TImageUtils utils;
    QCOMPARE(utils.imageSize(std::shared_ptr<ImageData>()), QSize(-1, -1));
    // The arguments are width and height, in the order QSize takes them.
    auto image = std::make_shared<ImageData>(30, 20, CV_16UC3);
    QCOMPARE(utils.imageSize(image), QSize(30, 20));
    QVERIFY(utils.isEmpty(std::shared_ptr<ImageData>()));
    // An ImageData without pixels counts as empty just as a null pointer does.
    QVERIFY(utils.isEmpty(std::make_shared<ImageData>()));
    QVERIFY(!utils.isEmpty(image));
    QVERIFY(!utils.isEmpty(QRect(0, 0, 1, 1)));
    QVERIFY(utils.isEmpty(QRect()));
    QVERIFY(!utils.blankImage());
    QVERIFY(!utils.isValidVariant(QVariant()));
    // Zero is still a value: what counts is that the variant holds something, not what it holds.
    QVERIFY(utils.isValidVariant(QVariant(0)));
}

void tst_TImageUtils::qmlModule() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The ImageData import accompanies the binding that hands blankImage()'s result back to
    // isEmpty(). That result is a null pointer, and QML has to pass it to the image overload
    // rather than the one for rectangles.
    component.setData("import ImageData 1.0\nimport TImageUtils 1.0\n"
                      "TImageUtils { property var formats: supportedFileFormats();"
                      " property string ext: getExportExtension(\"nef\", \"preserve\");"
                      " property bool blank: isEmpty(blankImage()) }",
                      QUrl());
    // Declared after the engine and therefore destroyed before it, as QML objects should be.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<TImageUtils *>(object.get()));
    QCOMPARE(object->property("formats").toStringList().size(), 63);
    QCOMPARE(object->property("ext").toString(), QStringLiteral("dng"));
    QCOMPARE(object->property("blank").toBool(), true);
}

// Creates a QCoreApplication only, so the tests run without a display or platform plugin.
QTEST_GUILESS_MAIN(tst_TImageUtils)
#include "tst_timageutils.moc"
