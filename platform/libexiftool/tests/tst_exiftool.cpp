/*
 * Checks the exiftool C interface against real image files: value kinds, key order, writes, null
 * handles and use from several threads. Most tests get a configured handle from rawHandle and read
 * through tagOf, which extracts the file again on each call. Results sit in Value or Handle
 * objects, so they are released even when a failing QVERIFY returns early. Tests that write work
 * on copies in one shared temporary directory, each under its own file name, which leaves the
 * fixtures unchanged. The last test also takes the process locale lock directly.
 */
#include "exiftool.h"
#include "processlocalelock.h"

#include <testfixtures.h>

#include <QColorSpace>
#include <QtTest>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <thread>

namespace {

constexpr char kGpsJpeg[] = "images/Nikon_P6000_DSCN0010_gps.jpg";
constexpr char kAdobeTiff[] = "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff";

struct HandleDeleter {
    void operator()(ExifTool *et) const { exiftool_Destroy(et); }
};
using Handle = std::unique_ptr<ExifTool, HandleDeleter>;

/// A value released with its handle's library when it goes out of scope.
class Value {
public:
    explicit Value(ExifData *value = nullptr) : m_value(value) {}
    // No handle is passed: values are plain copies outside Perl, so releasing one does not depend
    // on the handle that produced it.
    ~Value() { exifdata_Destroy(nullptr, m_value); }
    // A copy would release the same pointer twice. Deleting the copy operations also leaves no
    // move, so functions can return a Value only as a fresh expression such as "return
    // Value(...)", never as a named local.
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    // Ownership stays here, so the pointer is good only while this object lives. It is non-const
    // even from a const Value, because exifdata_Append and exifdata_RewindKeys need a mutable one.
    ExifData *get() const { return m_value; }

private:
    ExifData *m_value;
};

// Returns an owning raw pointer that the caller must wrap in a Value. The strings belong to the
// list and go with it.
ExifData *strings(std::initializer_list<const char *> texts) {
    ExifData *list = exifdata_CreateList();
    for (const char *text : texts)
        exifdata_Append(nullptr, list, exifdata_CreateString(text));
    return list;
}

// Gives an empty Handle when either the creation or the options fail, so one QVERIFY on the result
// covers both.
Handle rawHandle() {
    Handle et(exiftool_Create());
    if (et) {
        const Value options(exifdata_CreateList());
        // With PrintConv at 0, Image::ExifTool returns raw values instead of readable
        // descriptions, so Orientation comes back as the number 1.
        exifdata_Append(et.get(), options.get(), exifdata_CreateString("PrintConv"));
        exifdata_Append(et.get(), options.get(), exifdata_CreateNumber(0));
        // The whole ICC profile is extracted as one block only when it is asked for by name; the
        // tests that read ICC_Profile depend on this.
        exifdata_Append(et.get(), options.get(), exifdata_CreateString("RequestTags"));
        exifdata_Append(et.get(), options.get(), exifdata_CreateString("ICC_Profile:ICC_Profile"));
        if (!exiftool_Options(et.get(), options.get()))
            et.reset();
    }
    return et;
}

/// The file's value of one tag, extracted afresh.
Value tagOf(ExifTool *et, const QString &path, const char *tag) {
    const Value none(exifdata_CreateList());
    // The extraction replaces the handle's previous one, so a later exiftool_GetInfo on the same
    // handle sees this file. A failed extraction and an absent tag both end in an empty Value.
    if (!exiftool_ExtractInfo(et, QFile::encodeName(path).constData(), none.get()))
        return Value();
    // The same text narrows the request and then serves as the hash key, so callers give the name
    // without a group: "Description", although it is written as "XMP-dc:Description".
    const Value tags(strings({tag}));
    const Value info(exiftool_GetInfo(et, tags.get()));
    const ExifData *value = exifdata_Value(info.get(), tag);
    if (!value)
        return Value();
    // Copy it out of its hash so that it outlives the hash.
    switch (exifdata_Type(value)) {
    case exifdata_TypeNumber:
        return Value(exifdata_CreateNumber(exifdata_Number(value)));
    case exifdata_TypeBuffer: {
        size_t length = 0;
        const void *bytes = exifdata_Buffer(value, &length);
        return Value(exifdata_CreateBuffer(bytes, length));
    }
    // Lists and hashes land here too; exifdata_String gives null for them, so the copy is a string
    // value without text.
    default:
        return Value(exifdata_CreateString(exifdata_String(value)));
    }
}

// Copies the bytes by length, so embedded zeros survive and the result may outlive the Value,
// which is often a temporary. A null pointer gives an empty array.
QByteArray bufferOf(const Value &value) {
    size_t length = 0;
    const void *bytes = exifdata_Buffer(value.get(), &length);
    return QByteArray(static_cast<const char *>(bytes), qsizetype(length));
}

} // namespace

// QtTest runs the private slots in declaration order; valueKinds_data supplies the rows for
// valueKinds and is not a test itself.
class tst_ExifTool : public QObject {
    Q_OBJECT
private slots:
    // When this check fails, QtTest runs none of the tests, so they can use m_dir without checking
    // it again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void valueKinds_data();
    void valueKinds();
    void tagNamesAndGroups();
    void tagListFollowsTheFile();
    void pathsAndValuesAreData();
    void binaryValuesRoundTrip();
    void pendingValuesAndWriteResult();
    void builtValues();
    void nullHandleIsHarmless();
    void handlesWorkAtOnce();
    void handleMovesBetweenThreads();
    void startWaitsAloneAheadOfCalls();

private:
    // Removed with its contents when the test object is destroyed. Files in it must have distinct
    // names across tests.
    QTemporaryDir m_dir;
};

void tst_ExifTool::valueKinds_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected"); // number or text; for buffers the length
    QTest::newRow("orientation is a number")
        << kGpsJpeg << "Orientation" << int(exifdata_TypeNumber) << QVariant(1.0);
    QTest::newRow("fraction is a number")
        << kGpsJpeg << "FNumber" << int(exifdata_TypeNumber) << QVariant(5.9);
    // As a number this would become 220 and lose its leading zero, so it has to arrive as text.
    QTest::newRow("leading zero stays text")
        << kGpsJpeg << "ExifVersion" << int(exifdata_TypeString) << QVariant("0220");
    QTest::newRow("several numbers are text")
        << kGpsJpeg << "ImageSize" << int(exifdata_TypeString) << QVariant("640 480");
    QTest::newRow("make is text") << kGpsJpeg << "Make" << int(exifdata_TypeString) << QVariant("NIKON");
    // The invalid QVariant means no fixed length is expected; valueKinds then only requires the
    // buffer to hold something.
    QTest::newRow("thumbnail is a buffer")
        << kGpsJpeg << "ThumbnailImage" << int(exifdata_TypeBuffer) << QVariant();
    QTest::newRow("ICC profile is a buffer")
        << kAdobeTiff << "ICC_Profile" << int(exifdata_TypeBuffer) << QVariant(560);
}

void tst_ExifTool::valueKinds() {
    QFETCH(QString, fixture);
    QFETCH(QString, tag);
    QFETCH(int, type);
    QFETCH(QVariant, expected);
    const Handle et = rawHandle();
    QVERIFY(et);
    const Value value = tagOf(et.get(), TestFixtures::path(fixture), tag.toUtf8().constData());
    QVERIFY(value.get());
    QCOMPARE(exifdata_Type(value.get()), type);
    if (type == exifdata_TypeNumber) {
        // Leaves room for rounding in the last bits: doubles near 5.9 lie about 9e-16 apart, so
        // this allows roughly a thousand steps.
        constexpr double kRationalTolerance = 1e-12;
        QVERIFY(qAbs(exifdata_Number(value.get()) - expected.toDouble()) < kRationalTolerance);
    } else if (type == exifdata_TypeString) {
        QCOMPARE(QString::fromUtf8(exifdata_String(value.get())), expected.toString());
    } else if (expected.isValid()) {
        QCOMPARE(bufferOf(value).size(), expected.toInt());
    } else {
        QVERIFY(!bufferOf(value).isEmpty());
    }
}

void tst_ExifTool::tagNamesAndGroups() {
    const Handle et = rawHandle();
    QVERIFY(et);
    const Value none(exifdata_CreateList());
    // The group lookups below concern a key of the last extraction, so the file is read first.
    QVERIFY(exiftool_ExtractInfo(et.get(), QFile::encodeName(TestFixtures::path(kGpsJpeg)).constData(),
                                 none.get()));
    const Value name(exiftool_GetTagName(et.get(), "Orientation (1)"));
    QCOMPARE(exifdata_String(name.get()), "Orientation");
    // One tag, two families: family 0 gives the general group, family 1 the more specific one
    // inside it.
    const Value family0(exiftool_GetGroup(et.get(), "GPSLatitudeRef", "0"));
    const Value family1(exiftool_GetGroup(et.get(), "GPSLatitudeRef", "1"));
    QCOMPARE(exifdata_String(family0.get()), "EXIF");
    QCOMPARE(exifdata_String(family1.get()), "GPS");
}

void tst_ExifTool::tagListFollowsTheFile() {
    const Handle et = rawHandle();
    QVERIFY(et);
    const Value none(exifdata_CreateList());
    QVERIFY(exiftool_ExtractInfo(et.get(), QFile::encodeName(TestFixtures::path(kGpsJpeg)).constData(),
                                 none.get()));
    const Value info(exiftool_GetInfo(et.get(), nullptr));
    const Value tags(exiftool_GetTagList(et.get(), info.get()));
    // Equal counts, together with the lookup of each key in the loop, show that the ordered list
    // neither drops nor invents keys.
    QCOMPARE(exifdata_Length(tags.get()), exifdata_Length(info.get()));
    QStringList keys;
    for (size_t i = 0; i < exifdata_Length(tags.get()); ++i) {
        const char *key = exifdata_String(exifdata_Item(tags.get(), i));
        QVERIFY(exifdata_Value(info.get(), key));
        keys << QString::fromUtf8(key);
    }
    // The file's own order: the file system's tags, then the EXIF block's, Composite last.
    QVERIFY(keys.indexOf("FileName") < keys.indexOf("Make"));
    QVERIFY(keys.indexOf("Make") < keys.indexOf("Model"));
    QVERIFY(keys.indexOf("Model") < keys.indexOf("GPSPosition"));
    QVERIFY(keys.contains("Sharpness (1)")); // a duplicate keeps its copy suffix

    // Hash iteration promises no order, so the keys are gathered in a set and only their number is
    // compared with the list's.
    QSet<QString> seen;
    exifdata_RewindKeys(info.get());
    while (const char *key = exifdata_NextKey(info.get()))
        seen.insert(QString::fromUtf8(key));
    QCOMPARE(seen.size(), keys.size());
}

void tst_ExifTool::pathsAndValuesAreData() {
    // Texts that Perl would run if they were ever pasted into source.
    const QString marker = m_dir.filePath("ran");
    // Mixes quotes, "$0", an "@{[ ]}" block, backticks and a trailing backslash. arg() fills both
    // places of %1, so running either the Perl block or the shell command would create the marker
    // file.
    const QString hostile = QString("it's \"$0\" @{[ open my $f, '>', '%1' ]} `touch %1`; \\").arg(marker);
    // The file name carries the same kinds of special characters, which puts the path to the test
    // as well as the value.
    const QString path = TestFixtures::copy(kGpsJpeg, m_dir.path(), "name ' \" $x @{[ 1 ]} ; ` .jpg");
    QVERIFY(!path.isEmpty());
    const Handle et = rawHandle();
    QVERIFY(et);
    const Value description(exifdata_CreateString(hostile.toUtf8().constData()));
    QCOMPARE(exiftool_SetNewValue(et.get(), "XMP-dc:Description", description.get(), nullptr), 1);
    QCOMPARE(exiftool_WriteInfo(et.get(), QFile::encodeName(path).constData()), 1);
    const Value written = tagOf(et.get(), path, "Description");
    QCOMPARE(QString::fromUtf8(exifdata_String(written.get())), hostile);
    // Reading the name back shows that the whole path reached Image::ExifTool unaltered.
    const Value fileName = tagOf(et.get(), path, "FileName");
    QCOMPARE(QString::fromUtf8(exifdata_String(fileName.get())), QFileInfo(path).fileName());
    QVERIFY(!QFileInfo::exists(marker));
}

void tst_ExifTool::binaryValuesRoundTrip() {
    const QString path = TestFixtures::copy(kGpsJpeg, m_dir.path(), "binary.jpg");
    QVERIFY(!path.isEmpty());
    const QByteArray icc = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
    // Without a zero byte the round trip would not show that the length, rather than a terminator,
    // decides where the value ends.
    QVERIFY(icc.contains('\0'));
    const Handle et = rawHandle();
    QVERIFY(et);
    const Value buffer(exifdata_CreateBuffer(icc.constData(), size_t(icc.size())));
    // Starts the name and value pair that the next line completes with 1. ICC_Profile is a
    // protected tag, which Image::ExifTool sets only when this option allows it.
    const Value options(strings({"Protected"}));
    exifdata_Append(et.get(), options.get(), exifdata_CreateNumber(1));
    QCOMPARE(exiftool_SetNewValue(et.get(), "ICC_Profile", buffer.get(), options.get()), 1);
    QCOMPARE(exiftool_WriteInfo(et.get(), QFile::encodeName(path).constData()), 1);
    QCOMPARE(bufferOf(tagOf(et.get(), path, "ICC_Profile")), icc);
}

void tst_ExifTool::pendingValuesAndWriteResult() {
    const QString first = TestFixtures::copy(kGpsJpeg, m_dir.path(), "pending-1.jpg");
    const QString second = TestFixtures::copy(kGpsJpeg, m_dir.path(), "pending-2.jpg");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const Handle et = rawHandle();
    QVERIFY(et);
    const Value three(exifdata_CreateNumber(3));
    // The name has no group, so the number of tags set is left open; the check only needs at least
    // one.
    QVERIFY(exiftool_SetNewValue(et.get(), "Orientation", three.get(), nullptr) > 0);
    QCOMPARE(exiftool_WriteInfo(et.get(), QFile::encodeName(first).constData()), 1);
    QCOMPARE(exifdata_Number(tagOf(et.get(), first, "Orientation").get()), 3.0);

    // Image::ExifTool keeps pending values across writes; a null tag clears them.
    exiftool_SetNewValue(et.get(), nullptr, nullptr, nullptr);
    // The answer 2, written without changes, is possible only if the clearing left nothing
    // pending; with the 3 still set, this copy would change as the first one did.
    QCOMPARE(exiftool_WriteInfo(et.get(), QFile::encodeName(second).constData()), 2);
    QCOMPARE(exifdata_Number(tagOf(et.get(), second, "Orientation").get()), 1.0);

    // A failed write answers 0 and leaves its reason under "Error".
    QVERIFY(exiftool_SetNewValue(et.get(), "Orientation", three.get(), nullptr) > 0);
    // The directory "missing" is never created, so the write has nothing to open.
    QCOMPARE(exiftool_WriteInfo(et.get(), QFile::encodeName(m_dir.filePath("missing/x.jpg")).constData()), 0);
    const Value tags(strings({"Error"}));
    const Value info(exiftool_GetInfo(et.get(), tags.get()));
    QVERIFY(exifdata_String(exifdata_Value(info.get(), "Error")));

    // A source that cannot be read.
    const Value all(strings({"*"}));
    QCOMPARE(exiftool_SetNewValuesFromFile(et.get(), "/no/such/file.jpg", all.get()), 0);
    QCOMPARE(exiftool_SetNewValuesFromFile(et.get(), QFile::encodeName(first).constData(), all.get()), 1);
}

// Needs no interpreter: values are built, appended and read with a null handle throughout.
void tst_ExifTool::builtValues() {
    const Value list(exifdata_CreateList());
    QCOMPARE(exifdata_Append(nullptr, list.get(), exifdata_CreateString("a")), 1);
    QCOMPARE(exifdata_Append(nullptr, list.get(), exifdata_CreateNumber(2.5)), 1);
    // A null text still makes an item: it counts towards the length and keeps the string kind, and
    // only its text is null.
    QCOMPARE(exifdata_Append(nullptr, list.get(), exifdata_CreateString(nullptr)), 1);
    // The zero in the middle shows that all 3 bytes are kept, not just those before it.
    const char bytes[] = {'x', '\0', 'y'};
    QCOMPARE(exifdata_Append(nullptr, list.get(), exifdata_CreateBuffer(bytes, sizeof bytes)), 1);
    QCOMPARE(exifdata_Length(list.get()), size_t(4));
    QCOMPARE(exifdata_String(exifdata_Item(list.get(), 0)), "a");
    QCOMPARE(exifdata_Number(exifdata_Item(list.get(), 1)), 2.5);
    QCOMPARE(exifdata_Type(exifdata_Item(list.get(), 2)), int(exifdata_TypeString));
    QVERIFY(!exifdata_String(exifdata_Item(list.get(), 2)));
    size_t length = 0;
    QVERIFY(exifdata_Buffer(exifdata_Item(list.get(), 3), &length));
    QCOMPARE(length, sizeof bytes);
    // Valid indices are 0 to 3; the first one past the end gives null.
    QVERIFY(!exifdata_Item(list.get(), 4));
    // Appending to something that is not a list releases the value and says so.
    const Value text(exifdata_CreateString("not a list"));
    // The failed append releases the number, so the caller must not keep or destroy the pointer
    // after passing it.
    QCOMPARE(exifdata_Append(nullptr, text.get(), exifdata_CreateNumber(1)), 0);
    QCOMPARE(exifdata_Type(nullptr), -1);
    QVERIFY(!exifdata_Value(list.get(), "a"));
}

// Without a handle, each call gives its failure answer: 0 from those returning int, null from
// those returning a value. The list is a real one, so the missing handle alone decides the result.
void tst_ExifTool::nullHandleIsHarmless() {
    const Value list(exifdata_CreateList());
    QCOMPARE(exiftool_Options(nullptr, list.get()), 0);
    QCOMPARE(exiftool_ExtractInfo(nullptr, "/x.jpg", list.get()), 0);
    QVERIFY(!exiftool_GetInfo(nullptr, nullptr));
    QVERIFY(!exiftool_GetTagList(nullptr, nullptr));
    QVERIFY(!exiftool_GetTagName(nullptr, "Make"));
    QVERIFY(!exiftool_GetGroup(nullptr, "Make", "0"));
    QCOMPARE(exiftool_SetNewValuesFromFile(nullptr, "/x.jpg", list.get()), 0);
    QCOMPARE(exiftool_SetNewValue(nullptr, "Orientation", list.get(), nullptr), 0);
    QCOMPARE(exiftool_WriteInfo(nullptr, "/x.jpg"), 0);
    exiftool_Destroy(nullptr);
}

void tst_ExifTool::handlesWorkAtOnce() {
    // Each thread creates, uses and destroys its own interpreters, all at the same time.
    constexpr int kThreads = 4;
    // With 4 threads and 2 rounds each, this makes 8 interpreters and 120 extractions in all.
    constexpr int kReads = 15;
    const QByteArray files[] = {QFile::encodeName(TestFixtures::path(kGpsJpeg)),
                                QFile::encodeName(TestFixtures::path(kAdobeTiff))};
    // Matches files by index: makes[n] is the expected make of files[n].
    const char *makes[] = {"NIKON", "FUJIFILM"};
    // The threads count their errors instead of using QCOMPARE, which would only return from the
    // lambda and let the test go on. It is atomic because all the threads may add to it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value since the loop goes on changing it. The rest is
        // captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                // Destroyed at the end of each round, so interpreters start and end while other
                // threads are still reading.
                const Handle et = rawHandle();
                if (!et) {
                    ++wrong;
                    return;
                }
                for (int i = 0; i < kReads; ++i) {
                    // Switches file on each read, and neighbouring threads begin on different
                    // ones: thread 0 reads 0, 1, 0 while thread 1 reads 1, 0, 1.
                    const int which = (t + i) % 2;
                    const Value make = tagOf(et.get(), QFile::decodeName(files[which]), "Make");
                    // qstrcmp accepts a null text and finds it unequal, so a read without text
                    // counts as wrong.
                    if (qstrcmp(exifdata_String(make.get()), makes[which]) != 0)
                        ++wrong;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

void tst_ExifTool::handleMovesBetweenThreads() {
    // Two handles used in turn, one of them also from another thread: each call must run in
    // its own handle's interpreter, whichever was current on the thread before.
    const QString nikon = TestFixtures::path(kGpsJpeg);
    const QString fuji = TestFixtures::path(kAdobeTiff);
    const Handle first = rawHandle();
    const Handle second = rawHandle();
    QVERIFY(first && second);
    QCOMPARE(exifdata_String(tagOf(first.get(), nikon, "Make").get()), "NIKON");
    QCOMPARE(exifdata_String(tagOf(second.get(), fuji, "Make").get()), "FUJIFILM");
    QByteArray fromThread;
    // The immediate join keeps the handle with one thread at a time. The assignment copies the
    // text before the temporary Value releases it.
    std::thread([&] { fromThread = exifdata_String(tagOf(first.get(), fuji, "Make").get()); }).join();
    QCOMPARE(fromThread, QByteArray("FUJIFILM"));
    // The second handle's last extraction is still its own.
    const Value tags(strings({"Make"}));
    const Value info(exiftool_GetInfo(second.get(), tags.get()));
    QCOMPARE(exifdata_String(exifdata_Value(info.get(), "Make")), "FUJIFILM");
    // This extraction ran on the other thread, yet its result is read here: it belongs to the
    // handle, not to the thread.
    const Value firstInfo(exiftool_GetInfo(first.get(), tags.get()));
    QCOMPARE(exifdata_String(exifdata_Value(firstInfo.get(), "Make")), "FUJIFILM");
    QCOMPARE(exifdata_String(tagOf(first.get(), nikon, "Make").get()), "NIKON");
    // The first handle has just read the other file; the second must still answer from its own
    // extraction, without reading again.
    const Value secondAgain(exiftool_GetInfo(second.get(), tags.get()));
    QCOMPARE(exifdata_String(exifdata_Value(secondAgain.get(), "Make")), "FUJIFILM");
}

void tst_ExifTool::startWaitsAloneAheadOfCalls() {
    // A call in progress elsewhere, as the process's locale lock sees it.
    ProcessLocaleLock &lock = ProcessLocaleLock::instance();
    // Held until the explicit unlock below. No exiftool call may run on this thread before then,
    // as it would nest a second shared hold.
    std::shared_lock<ProcessLocaleLock> running(lock);
    std::atomic<bool> started{false};
    Handle et;
    std::thread starter([&] {
        // Blocks inside the creation, which needs the lock alone, for as long as the shared hold
        // above lasts.
        et.reset(exiftool_Create());
        started = true;
    });
    // The start waits for the call to end, and no call begins while it waits: a long run of
    // calls cannot keep it waiting.
    const bool waitsAhead = QTest::qWaitFor([&] {
        if (!lock.try_lock_shared())
            return true;
        // Given back before the next poll; a leftover shared hold would keep the starter waiting
        // even after running is released.
        lock.unlock_shared();
        return false;
    });
    // Must be read before the unlock, since the start may finish at any moment after it.
    const bool startedBeside = started;
    running.unlock();
    // Comes before the checks: a failing QVERIFY returns from the function, and destroying a
    // thread that has not been joined ends the program.
    starter.join();
    QVERIFY(waitsAhead);
    QVERIFY(!startedBeside);
    QVERIFY(et);
    // The handle was created on a thread that has since ended and still works here. It has default
    // options, which is enough for a plain text tag.
    QCOMPARE(exifdata_String(tagOf(et.get(), TestFixtures::path(kGpsJpeg), "Make").get()), "NIKON");
}

// Runs the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_ExifTool)
#include "tst_exiftool.moc"
