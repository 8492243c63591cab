/*
 * Checks how a host image's settings record turns back into edit controls, and how records survive
 * on disk. The first half calls the static functions with hand-built maps: a record and the
 * current controls go in, and a merged set of controls, or an empty map when the record is
 * refused, comes out. The second half saves and loads through a store in a temporary folder, with
 * two images, with damaged files and with a write that cannot finish. Data functions supply the
 * rows, the test of the same name fetches them, and expected warnings are registered before the
 * call that logs them.
 */
#include "hostsettingsstore.h"

#include <filesizelimit.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

/// The current controls of an image before its record is restored.
QVariantMap currentControls() {
    // Sharpen, Enhance and the subject settings carry a model here, while the stored entries below
    // may leave it out. That makes merging visible: a field missing from a record must come back
    // from this map.
    return {
        {"Sharpen",
         QVariantMap{{"enabled", false}, {"model", "Standard"}, {"params", QVariantMap{{"strength", 0.5}}}}},
        {"Enhance",
         QVariantMap{
             {"enabled", true},
             {"model", "Standard"},
             {"params",
              QVariantMap{{"scale", 2}, {"width", 0}, {"height", 0}, {"mode", "scale"}, {"face", 1}}}}},
        {"subjectSettings", QVariantMap{{"model", "Subject"}}},
        {"autoPilot", 3},
    };
}

// Comparing texts instead of maps hides number types, as an int that has passed through JSON may
// return as another numeric type. The value must be a map or a list, since
// QJsonDocument::fromVariant takes no bare number or string.
QString json(const QVariant &value) {
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

/// A version-1 record set by hand, with the given entries.
QVariantMap manualRecord(const QVariantMap &entries) {
    // The two markers go in after the entries and would overwrite entries of the same name. A row
    // that wants another version therefore changes it on the returned map.
    QVariantMap record = entries;
    record.insert("version", 1);
    record.insert("manual", true);
    return record;
}

// This is a partial entry without a model. Laid over the current Sharpen it turns enabled from
// false to true and strength from 0.5 to 0.42, and "Standard" stays, which gives kRestoredSharpen.
const QVariantMap kStoredSharpen{{"enabled", true}, {"params", QVariantMap{{"strength", 0.42}}}};
const QVariantMap kRestoredSharpen{
    {"enabled", true}, {"model", "Standard"}, {"params", QVariantMap{{"strength", 0.42}}}};

/// Larger than the record of a few small entries, far smaller than a record of many.
constexpr qint64 kSmallFileLimit = 4096;

} // namespace

/// The record format hosts keep with their images, written and read by one class: which
/// records restore which controls, which are refused with what log line, and which stored
/// file belongs to which image.
class tst_HostSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void restoredControls_data();
    void restoredControls();
    void fixedSize_data();
    void fixedSize();
    void writtenRecordRestoresTheControls();

    void storeKeepsOneRecordPerPath();
    void storeRefusesForeignOrBrokenFiles_data();
    void storeRefusesForeignOrBrokenFiles();
    void failedWriteKeepsTheEarlierRecord_data();
    void failedWriteKeepsTheEarlierRecord();
};

void tst_HostSettingsStore::restoredControls_data() {
    QTest::addColumn<QVariantMap>("record");
    // The entries expected to differ from the current controls; null: nothing restored.
    QTest::addColumn<QVariantMap>("changed");
    // Needed beside "changed" because an empty "changed" has two meanings: with false the result
    // must be an empty map, with true it must equal the current controls.
    QTest::addColumn<bool>("restores");
    QTest::addColumn<QString>("log");

    // A record holds an entry as JSON text, not as a nested map.
    const QVariantMap sharpen{{"Sharpen", json(kStoredSharpen)}};
    const QVariantMap restoredSharpen{{"Sharpen", kRestoredSharpen}};
    // Version 0 is what the store answers for an image without a record, so it restores nothing
    // and expects no log line. A record lacking the version altogether is a different case,
    // further down.
    QTest::newRow("nothing stored") << QVariantMap{{"version", 0}} << QVariantMap{} << false << QString();
    QTest::newRow("set by hand") << manualRecord(sharpen) << restoredSharpen << true << QString();
    QVariantMap automatic = sharpen;
    automatic.insert("version", 1);
    QTest::newRow("not set by hand") << automatic << QVariantMap{} << false << QString();
    // QVariant would convert the text "true" to true, so this row holds only if the type of the
    // marker is checked and not just its converted value.
    QVariantMap manualText = automatic;
    manualText.insert("manual", "true");
    QTest::newRow("manual as text") << manualText << QVariantMap{} << false << QString();

    // Anchored at the start and open at the end, so the rest of the log line may vary.
    const QString unknownVersion =
        QStringLiteral("^Unable to load settings from plugin with unknown format version");
    QVariantMap version2 = manualRecord(sharpen);
    version2.insert("version", 2);
    QTest::newRow("unknown version") << version2 << QVariantMap{} << false << unknownVersion;
    // The text "1" converts to the number 1, yet it counts as unknown: the version must be stored
    // as a number.
    QVariantMap versionText = manualRecord(sharpen);
    versionText.insert("version", "1");
    QTest::newRow("version as text") << versionText << QVariantMap{} << false << unknownVersion;
    QVariantMap noVersion = manualRecord(sharpen);
    noVersion.remove("version");
    QTest::newRow("no version") << noVersion << QVariantMap{} << false << unknownVersion;

    // A refused entry leaves the others restored.
    const auto withSharpen = [&sharpen](const QString &key, const QVariant &value) {
        // Works on a copy of the good Sharpen entry, so the rows below stay independent and can
        // show that Sharpen still returns beside the refused entry.
        QVariantMap entries = sharpen;
        entries.insert(key, value);
        return manualRecord(entries);
    };
    // Filled in per row: arg("Bogus") gives a pattern for the line naming "Bogus" in quotes.
    const QString ignoring = QStringLiteral("^Ignoring stored settings entry \"%1\"");
    QTest::newRow("unparsable entry") << withSharpen("Denoise", "{oops") << restoredSharpen << true
                                      << QStringLiteral("^Failed to parse settings \"Denoise\" \"\\{oops\"");
    QTest::newRow("unknown key") << withSharpen("Bogus", "{}") << restoredSharpen << true
                                 << ignoring.arg("Bogus");
    // The content would be fine as JSON text; it is refused because the map was stored directly.
    QTest::newRow("entry not text") << withSharpen("Denoise", QVariantMap{{"enabled", true}})
                                    << restoredSharpen << true << ignoring.arg("Denoise");
    QTest::newRow("subject settings not a map")
        << withSharpen("subjectSettings", "42") << restoredSharpen << true << ignoring.arg("subjectSettings");
    // Valid JSON is not enough, as a category has to be a map. The next row does the same with a
    // number.
    QTest::newRow("category a list") << withSharpen("Denoise", "[1, 2]") << restoredSharpen << true
                                     << ignoring.arg("Denoise");
    QTest::newRow("category a number")
        << withSharpen("Denoise", "0.5") << restoredSharpen << true << ignoring.arg("Denoise");
    // One field of the wrong type refuses the whole entry. Denoise is missing from the expected
    // controls in these rows, so no part of it may be taken over.
    for (const auto &[field, value] : {std::pair<QString, QVariant>{"enabled", "yes"},
                                       {"model", 3},
                                       {"category", QVariant::fromValue(nullptr)},
                                       {"params", QVariantList{1}}}) {
        QTest::addRow("%s of the wrong type", qPrintable(field))
            << withSharpen("Denoise", json(QVariantMap{{field, value}})) << restoredSharpen << true
            << ignoring.arg("Denoise");
    }

    // Strokes are stored apart under "maskStrokes" and return inside the subject settings under
    // "strokes". Here one stroke, with points 1 and 2, is wrapped in a list.
    const QVariantMap strokes{{"points", QVariantList{1, 2}}};
    const QVariantMap subject{{"subjectSettings", json(QVariantMap{{"model", "Sky"}})},
                              {"maskStrokes", json(QVariantList{strokes})}};
    QTest::newRow("strokes into the subject settings")
        << manualRecord(subject)
        << QVariantMap{{"subjectSettings", QVariantMap{{"model", "Sky"}, {"strokes", QVariantList{strokes}}}}}
        << true << QString();
    // The record is still accepted, but with no stored subject settings to receive them the
    // strokes are dropped and the current controls come back as they were.
    QTest::newRow("strokes without subject settings")
        << manualRecord({{"maskStrokes", json(QVariantList{strokes})}}) << QVariantMap{} << true
        << QStringLiteral("^Failed to parse strokes");
    // The good subject settings survive a bad stroke entry: the model becomes "Sky" and no
    // "strokes" key appears.
    QVariantMap strokesMap = subject;
    strokesMap.insert("maskStrokes", "{}");
    QTest::newRow("strokes not a list")
        << manualRecord(strokesMap) << QVariantMap{{"subjectSettings", QVariantMap{{"model", "Sky"}}}} << true
        << QStringLiteral("^Failed to parse strokes \"\\{\\}\"");
}

void tst_HostSettingsStore::restoredControls() {
    QFETCH(QVariantMap, record);
    QFETCH(QVariantMap, changed);
    QFETCH(bool, restores);
    QFETCH(QString, log);

    // Must precede the call. QTest also fails the row if the announced message does not arrive, so
    // this checks the warning as well as silencing it.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
    const QVariantMap restored = HostSettingsStore::restoredControls(record, currentControls(), std::nullopt);
    if (!restores) {
        QCOMPARE(restored, QVariantMap());
        return;
    }
    // Unlisted controls must keep their current values. An entry in "changed" replaces the whole
    // top-level entry, so it has to be written out in full.
    QVariantMap expected = currentControls();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(json(restored), json(expected));
}

void tst_HostSettingsStore::fixedSize_data() {
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QSize>("hostSize");
    QTest::addColumn<QVariantMap>("params");

    const QVariantMap stored{
        {"Enhance", json(QVariantMap{{"params", QVariantMap{{"scale", 4}, {"width", 12000}}}})}};
    // The stored scale 4 and width 12000 give way to scale 1 and the host's 3000 by 2000, while
    // mode and face come from the current controls.
    QTest::newRow("stored Enhance")
        << manualRecord(stored) << QSize(3000, 2000)
        << QVariantMap{{"scale", 1}, {"width", 3000}, {"height", 2000}, {"mode", "scale"}, {"face", 1}};
    QTest::newRow("no stored Enhance")
        << manualRecord({}) << QSize(3000, 2000)
        << QVariantMap{{"scale", 1}, {"width", 3000}, {"height", 2000}, {"mode", "scale"}, {"face", 1}};
    // An invalid size of -1 by -1 is raised to 1 by 1, so the parameters hold no negative size.
    QTest::newRow("unreadable host image")
        << manualRecord(stored) << QSize(-1, -1)
        << QVariantMap{{"scale", 1}, {"width", 1}, {"height", 1}, {"mode", "scale"}, {"face", 1}};
}

// A host that takes no resized results gets Enhance at scale 1 and its own size.
void tst_HostSettingsStore::fixedSize() {
    QFETCH(QVariantMap, record);
    QFETCH(QSize, hostSize);
    QFETCH(QVariantMap, params);

    const QVariantMap restored = HostSettingsStore::restoredControls(record, currentControls(), hostSize);
    QCOMPARE(json(restored.value("Enhance").toMap().value("params")), json(params));
    // Fixing the size must touch the parameters alone; the model, absent from the record, still
    // comes from the current controls.
    QCOMPARE(restored.value("Enhance").toMap().value("model").toString(), QStringLiteral("Standard"));
}

// What the writer stores, the reader restores, and no Autopilot state comes back with it.
void tst_HostSettingsStore::writtenRecordRestoresTheControls() {
    // Starts from the full control set, so untouched Enhance takes the round trip too, and strokes
    // must be split off and joined again.
    QVariantMap exported = currentControls();
    exported.insert("Sharpen", kRestoredSharpen);
    exported.insert("subjectSettings",
                    QVariantMap{{"model", "Sky"}, {"strokes", QVariantList{QVariantMap{{"x", 1}}}}});
    exported.insert("autoPilot", 1);
    exported.insert("autoPilotSettings", QVariantMap{{"Sharpen", QVariantMap{}}});

    const QVariantMap restored = HostSettingsStore::restoredControls(HostSettingsStore::recordOf(exported),
                                                                     currentControls(), std::nullopt);
    QVariantMap expected = exported;
    // The exported status 1 is not written, so the current 3 stays; the proposals have no current
    // value and must be missing.
    expected.insert("autoPilot", currentControls().value("autoPilot"));
    expected.remove("autoPilotSettings");
    QCOMPARE(json(restored), json(expected));
}

// Two images of one name in two folders, or one path written two ways, are told apart by the
// full path.
void tst_HostSettingsStore::storeKeepsOneRecordPerPath() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    // The "store" folder does not exist yet, so the first save has to create it.
    const HostSettingsStore store(dir.filePath("store"));
    const QString first = dir.filePath("a/photo.tif");
    const QString second = dir.filePath("b/photo.tif");
    QVERIFY(store.save(first, {{"Sharpen", kRestoredSharpen}}));
    QVERIFY(store.save(second, {{"Sharpen", QVariantMap{{"enabled", false}}}}));

    QCOMPARE(store.load(first).value("Sharpen").toString(), json(kRestoredSharpen));
    QCOMPARE(store.load(second).value("Sharpen").toString(), json(QVariantMap{{"enabled", false}}));
    // "b/../a" is resolved before the lookup and finds the record of the first image.
    QCOMPARE(store.load(dir.filePath("b/../a/photo.tif")), store.load(first));
    QCOMPARE(store.load(dir.filePath("c/photo.tif")), (QVariantMap{{"version", 0}}));
}

void tst_HostSettingsStore::storeRefusesForeignOrBrokenFiles_data() {
    QTest::addColumn<QByteArray>("content");
    // Builds the file's outer form: the image path beside the record, which lets a reader notice a
    // file that belongs to another image.
    const auto stored = [](const QVariant &path, const QVariant &record) {
        return QJsonDocument::fromVariant(QVariantMap{{"path", path}, {"record", record}}).toJson();
    };
    const QVariantMap record{{"version", 1}, {"manual", true}, {"Sharpen", json(kStoredSharpen)}};
    QTest::newRow("another image's record") << stored("/elsewhere/photo.tif", record);
    QTest::newRow("no path") << QJsonDocument::fromVariant(QVariantMap{{"record", record}}).toJson();
    // "%1" becomes the real image path in the test, so the path matches and the record, a text
    // where a map belongs, is the sole reason to refuse.
    QTest::newRow("record not a map") << stored("%1", json(record));
    QTest::newRow("not JSON") << QByteArray("{\"path\": ");
    QTest::newRow("empty") << QByteArray();
}

// A file that is not this image's record is never restored: it reads as no record, with a log line.
void tst_HostSettingsStore::storeRefusesForeignOrBrokenFiles() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HostSettingsStore store(dir.filePath("store"));
    const QString image = dir.filePath("photo.tif");
    // A real save first creates the folder and the file, whose name comes from fileOf(); the
    // content is then overwritten in place.
    QVERIFY(store.save(image, {{"Sharpen", kRestoredSharpen}}));
    content.replace("%1", image.toUtf8());
    QFile file(store.fileOf(image));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(content) == content.size());
    // Closing flushes the content, so load() reads the bytes of this row.
    file.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring unreadable host settings"));
    QCOMPARE(store.load(image), (QVariantMap{{"version", 0}}));
}

void tst_HostSettingsStore::failedWriteKeepsTheEarlierRecord_data() {
    // Both sizes must exceed the limit of 4096 bytes. An entry takes at least 28 characters as
    // JSON text inside JSON, so 200 entries pass 5600.
    QTest::addColumn<int>("entries");
    // Qt keeps a small write in its buffer and meets the full disk only when it flushes; it
    // hands a large one to the file system at once, which takes what fits.
    QTest::newRow("record held in the write buffer") << 200;
    QTest::newRow("record written at once") << 1000;
}

// A record that cannot be written whole leaves the earlier one as it was.
void tst_HostSettingsStore::failedWriteKeepsTheEarlierRecord() {
    QFETCH(int, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HostSettingsStore store(dir.filePath("store"));
    const QString image = dir.filePath("photo.tif");
    QVERIFY(store.save(image, {{"Sharpen", kRestoredSharpen}}));
    QVariantMap large;
    for (int i = 0; i < entries; ++i)
        large.insert(QStringLiteral("Module%1").arg(i), QVariantMap{{"strength", i}});

    // Starts as true, so the check after the block passes only if save() itself reported failure.
    bool saved = true;
    {
        // The block ends the guard's life before the store is read again and the test continues.
        const FileSizeLimit limit(kSmallFileLimit); // refuses the larger record
        QVERIFY(limit.isSet());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write host settings"));
        saved = store.save(image, large);
    }

    QVERIFY(!saved);
    // QVariantMap sorts its keys with upper case first, hence this order. A "Module" key here
    // would mean the failed record got through.
    QCOMPARE(store.load(image).keys(), (QStringList{"Sharpen", "manual", "version"}));
    QCOMPARE(store.load(image).value("Sharpen").toString(), json(kRestoredSharpen));
    // Hidden files count as well, so a partly written temporary file left behind would fail this.
    QCOMPARE(QDir(dir.filePath("store")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// No window is needed, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_HostSettingsStore)
#include "tst_hostsettingsstore.moc"
