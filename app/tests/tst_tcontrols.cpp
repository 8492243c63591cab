/*
 * Drives a TControls object, which holds the settings of every loaded image, and checks its state
 * together with the exact order of the signals it emits. A fixed model description and an injected
 * size source replace the engine and most image files, so many paths name no file at all. init()
 * builds a fresh object for every test row and must hand over the model description before any
 * image is loaded, because new images copy their defaults from it. A recorder logs signal names,
 * and tests clear it between steps to see what each call alone emits. Loading, closing, editing,
 * copying between images and Autopilot proposals are covered in turn.
 */
#include "logcapture.h"
#include "tcontrols.h"
#include "testfixtures.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

/// A model description in the engine's shape: category, model, "gui", "parameters",
/// parameter name, "default".
QVariantMap modelInfo() {
    // Turns a flat list of defaults into the nested form: {"param1": 0.5} becomes gui, parameters,
    // param1, with default 0.5 and a range of 0 to 1. The "label" is an extra key that
    // currentGui() must hand back untouched.
    const auto model = [](const QVariantMap &defaults) {
        QVariantMap parameters;
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            parameters.insert(it.key(), QVariantMap{{"default", it.value()}, {"min", 0}, {"max", 1}});
        return QVariantMap{{"gui", QVariantMap{{"parameters", parameters}, {"label", "x"}}}};
    };
    // QVariantMap sorts its keys, so the order written here does not matter. The first model of
    // Denoise is Low Light and the first of RAW is Linear RAW, and those are what a newly loaded
    // image gets.
    return {
        {"Denoise", QVariantMap{{"Severe Noise", model({{"auto", true}, {"param1", 0.8}})},
                                {"Low Light", model({{"auto", true}, {"param1", 0.5}})}}},
        {"Enhance", QVariantMap{{"Standard", model({{"mode", "scale"}, {"scale", 1.0}, {"param1", 0.1}})}}},
        {"Face Recovery", QVariantMap{{"Standard", model({{"param1", 0.5}})}}},
        {"RAW", QVariantMap{{"RAW", model({{"auto", true}, {"param1", 0.5}})},
                            {"Linear RAW", model({{"auto", true}, {"param1", 0.5}})},
                            {"RAW Strong", model({{"auto", true}, {"param1", 0.9}})}}},
        {"Sharpen", QVariantMap{{"Standard", model({{"param1", 0.5}})}}}};
}

// Has the shape of one category entry in a controls map, so entries can be compared whole and
// written back through setControls().
QVariantMap categoryMap(const QString &category, const QString &model, const QVariantMap &params,
                        bool enabled) {
    return {{"category", category}, {"model", model}, {"params", params}, {"enabled", enabled}};
}

/// Records the names of every signal a TControls emits, in order.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    // Connects to every signal through the meta-object, so a signal added to TControls later is
    // recorded as well and makes the exact-order checks fail until they name it.
    explicit SignalRecorder(TControls *controls) {
        const QMetaObject *meta = controls->metaObject();
        // Connecting by QMetaMethod needs the slot as a method object, so it is looked up by its
        // normalized signature. Renaming record() breaks this lookup at run time, not at compile
        // time.
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting at methodOffset() leaves out the signals inherited from base classes, such as
        // QObject's destroyed().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(controls, meta->method(i), this, record);
        }
        m_sender = controls;
    }
    QStringList names;
    void clear() { names.clear(); }
public slots:
    // senderSignalIndex() is valid only while a signal is calling this slot. Both objects live in
    // one thread, so the call is direct and the names are stored in the order of emission.
    void record() {
        names.append(QString::fromLatin1(m_sender->metaObject()->method(senderSignalIndex()).name()));
    }

private:
    // Not owned. It is read only while the controls are emitting, so it need not be cleared when
    // they are destroyed.
    QObject *m_sender = nullptr;
};

// The burst that tells listeners to read everything about the current image again, in its exact
// order. A change of index emits currentIndexChanged first, which makes 11 signals in all.
// setControls() emits these ten alone, because the index stays.
const QStringList kPropagated{
    "currentControlsChanged",  "subjectSettingsChanged",       "currentImageDataChanged",
    "currentImageChanged",     "currentCategoryChanged",       "currentModelChanged",
    "currentGuiChanged",       "hasS3UploadableImagesChanged", "isRawChanged",
    "areFiltersEnabledChanged"};

// The signals of an edit. The last one belongs to edits that switch a category on or off, so tests
// of plain value edits take only the first two with mid(0, 2).
const QStringList kSettingsChanged{"currentControlsChanged", "hasS3UploadableImagesChanged",
                                   "areFiltersEnabledChanged"};

} // namespace

class tst_TControls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void modelTables();
    void loadingRegistersEachPathOnce();
    void loadingSeedsDefaults();
    void loadingReadsFileHeaders();
    void upscalingDefaults_data();
    void upscalingDefaults();
    void upscalingFactorTruncates();
    void unknownSizeGetsNoUpscaling_data();
    void unknownSizeGetsNoUpscaling();
    void currentIndexSignals();
    void outOfRangeIndices_data();
    void outOfRangeIndices();
    void closingFollowsViewHistory_data();
    void closingFollowsViewHistory();
    void closingSignals();
    void reset();
    void setControlsStatus_data();
    void setControlsStatus();
    void setControlsRoundTrip();
    void setModel();
    void editingSignals();
    void editsWithoutCurrentImageUseScratchEntry();
    void autopilotOfOtherImage();
    void uploadable_data();
    void uploadable();
    void subjectModified();
    void conversionStrategy_data();
    void conversionStrategy();
    void copyRawToJpeg();
    void copyLinearRawUsesTargetProposal();
    void copyNothingNew();

private:
    /// Loads paths with the given sizes (no files needed); the first becomes current.
    void load(const QStringList &paths, const QSize &size = QSize(1000, 1000));

    // Rebuilt for each test row. It outlives the recorders and spies that test methods create on
    // the stack.
    std::unique_ptr<TControls> m_controls;
    // The sizes the injected source answers with, by path. A path without an entry gets (-1, -1),
    // the size of an unreadable image.
    QHash<QString, QSize> m_sizes;
};

void tst_TControls::init() {
    m_controls = std::make_unique<TControls>();
    m_sizes.clear();
    // The lambda reads m_sizes at the time of the call, so load() can add sizes after the source
    // has been installed.
    m_controls->setImageSizeSource(
        [this](const QString &path) { return m_sizes.value(path, QSize(-1, -1)); });
    // With upscaling off, the Enhance defaults stay those of modelInfo(). Tests of upscaling set
    // their own type before they load.
    m_controls->setAutoUpscalingType("none");
    m_controls->setDefaultSubjectType("Auto");
    m_controls->setModelParamInfo(modelInfo());
}

// Destroys the object after each row, so no images, view history or connections reach the next
// one.
void tst_TControls::cleanup() {
    m_controls.reset();
}

// The sizes go in first because loadImages() works out the upscaling defaults from them while it
// registers the images.
void tst_TControls::load(const QStringList &paths, const QSize &size) {
    for (const QString &path : paths)
        m_sizes.insert(path, size);
    m_controls->loadImages(paths);
}

void tst_TControls::modelTables() {
    TControls controls;
    SignalRecorder recorder(&controls);
    QVariantMap info = modelInfo();
    // A number where a map of models belongs: the category is kept but has no models, which is the
    // case the "Broken" checks below rely on.
    info.insert("Broken", 5);
    // A parameter without a default reads as 0.
    QVariantMap sharpen = info["Sharpen"].toMap();
    // "Extra" sorts before "Standard" and so becomes the default model of Sharpen, which makes its
    // parameter without a default show up in a newly loaded image.
    sharpen.insert("Extra",
                   QVariantMap{{"gui", QVariantMap{{"parameters", QVariantMap{{"param9", QVariantMap()}}}}}});
    // toMap() returns a copy, so the changed map has to be put back into the description.
    info["Sharpen"] = sharpen;
    controls.setModelParamInfo(info);
    QCOMPARE(recorder.names, (QStringList{"modelParamInfoChanged", "modelNamesChanged"}));
    QCOMPARE(controls.modelParamInfo(), info);
    const QVariantMap names = controls.modelNames();
    QCOMPARE(names.keys(), (QStringList{"Broken", "Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen"}));
    QCOMPARE(names["RAW"].toList(), (QVariantList{"Linear RAW", "RAW", "RAW Strong"}));
    QCOMPARE(names["Broken"].toList(), QVariantList());

    // A new image takes the first model of each category; a category without models
    // gets an empty model without parameters.
    controls.setImageSizeSource([](const QString &) { return QSize(100, 100); });
    controls.loadImages({"/img/a.jpg"});
    // The category still gets an entry, so code that walks the categories finds all four keys even
    // when there is no model to choose.
    QCOMPARE(controls.getControls(0)["Broken"].toMap(), categoryMap("Broken", "", {}, false));
    QCOMPARE(controls.getControls(0)["Sharpen"].toMap(),
             categoryMap("Sharpen", "Extra", {{"param9", 0}}, false));

    // The same map again rebuilds and notifies again.
    recorder.clear();
    controls.setModelParamInfo(info);
    QCOMPARE(recorder.names, (QStringList{"modelParamInfoChanged", "modelNamesChanged"}));
}

void tst_TControls::loadingRegistersEachPathOnce() {
    SignalRecorder recorder(m_controls.get());
    QSignalSpy opened(m_controls.get(), &TControls::imagesOpened);
    // The second a.jpg is dropped, and the first new image becomes current.
    load({"/img/a.jpg", "/img/b.jpg", "/img/a.jpg"});
    QCOMPARE(m_controls->loadedImages(), (QStringList{"/img/a.jpg", "/img/b.jpg"}));
    QCOMPARE(m_controls->currentIndex(), 0);
    // The index moves before the list is announced: a handler of currentIndexChanged runs before
    // loadedImagesChanged and imagesOpened.
    QCOMPARE(recorder.names, (QStringList{"currentIndexChanged"} + kPropagated +
                              QStringList{"loadedImagesChanged", "imagesOpened"}));
    QCOMPARE(opened.count(), 1);
    // The signal carries the paths that were added, each once, not the list that was passed in.
    QCOMPARE(opened.at(0).at(0).toStringList(), (QStringList{"/img/a.jpg", "/img/b.jpg"}));

    recorder.clear();
    // Loading only known paths is silent, so it does not make b.jpg current either.
    load({"/img/b.jpg"});
    QVERIFY(recorder.names.isEmpty());

    load({"/img/c.jpg", "/img/d.jpg", "/img/e.jpg"});
    recorder.clear();
    load({"/img/f.jpg", "/img/g.jpg"});
    // Five images were loaded before, so the first new one has index 5 and becomes current.
    QCOMPARE(m_controls->currentIndex(), 5);
    QCOMPARE(m_controls->currentImage(), QString("/img/f.jpg"));
    // Skips currentIndexChanged and the ten propagated signals, which were already checked in full
    // for the first load.
    QCOMPARE(recorder.names.mid(11), (QStringList{"loadedImagesChanged", "imagesOpened"}));
    QCOMPARE(opened.last().at(0).toStringList(), (QStringList{"/img/f.jpg", "/img/g.jpg"}));

    TControls quiet;
    quiet.setImageSizeSource([](const QString &) { return QSize(10, 10); });
    SignalRecorder quietRecorder(&quiet);
    // With true as the second argument the images are registered but none becomes current: the
    // index stays -1 and none of the current-image signals are sent.
    quiet.loadImages({"/img/a.jpg"}, true);
    QCOMPARE(quiet.currentIndex(), -1);
    QCOMPARE(quiet.property("currentIndex").toInt(), -1);
    QCOMPARE(quietRecorder.names, (QStringList{"loadedImagesChanged", "imagesOpened"}));
}

void tst_TControls::loadingSeedsDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is no image. The file size is read from disk, while the image size comes from
    // the injected source, so 1234 bytes can go with 640 x 480.
    QCOMPARE(file.write(QByteArray(1234, 'x')), 1234);
    file.close();
    load({path}, QSize(640, 480));

    const QVariantMap controls = m_controls->currentControls();
    // Loaded images start with every category off and with the first model in sorted order, here
    // Low Light, then Linear RAW for RAW.
    QCOMPARE(controls["Denoise"].toMap(),
             categoryMap("Denoise", "Low Light", {{"auto", true}, {"param1", 0.5}}, false));
    QCOMPARE(controls["RAW"].toMap(),
             categoryMap("RAW", "Linear RAW", {{"auto", true}, {"param1", 0.5}}, false));
    QCOMPARE(controls["Enhance"].toMap(),
             categoryMap("Enhance", "Standard", {{"mode", "scale"}, {"scale", 1.0}, {"param1", 0.1}}, false));
    // A new image waits for its Autopilot result: its status is Processing and its proposal is
    // empty.
    QCOMPARE(controls["autoPilot"], QVariant(int(TImageSettings::Processing)));
    QCOMPARE(controls["autoPilotSettings"].toMap(), QVariantMap());
    QCOMPARE(controls["subjectSettings"].toMap().value("model"), QVariant("Auto"));
    QCOMPARE(m_controls->subjectSettings(), controls["subjectSettings"].toMap());
    QCOMPARE(m_controls->currentImageData(),
             (QVariantMap{{"fileSize", qint64(1234)}, {"imageSize", QSize(640, 480)}}));
    QCOMPARE(m_controls->getImageData(0), m_controls->currentImageData());
    // size() counts the stored settings entries, one for this single image.
    QCOMPARE(m_controls->size(), size_t(1));
    QVERIFY(!m_controls->areFiltersEnabled());
    QVERIFY(!m_controls->isRaw());
}

void tst_TControls::loadingReadsFileHeaders() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = TestFixtures::copy("images/Nikon_P6000_DSCN0010_gps.jpg", dir.path());
    QVERIFY(!path.isEmpty());
    TControls controls; // without an injected source: the file header is read
    controls.setModelParamInfo(modelInfo());
    controls.setAutoUpscalingType("auto");
    controls.loadImages({path});
    // The fixture is a real JPEG, so 640 x 480 has to come from its header; TControls falls back
    // to reading the file when no source was injected.
    QCOMPARE(controls.currentImageData(),
             (QVariantMap{{"fileSize", QFileInfo(path).size()}, {"imageSize", QSize(640, 480)}}));
    // 640 x 480: sqrt(12,000,000 / 307,200) = 6.25, capped at 4.
    QCOMPARE(controls.currentControls()["Enhance"].toMap()["params"].toMap()["scale"], QVariant(4.0f));
}

// Each row gives type, factor, image size and the Enhance parameters that end up different from
// the model's defaults. An empty map means the defaults stay as they are.
void tst_TControls::upscalingDefaults_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVariantMap>("added"); // Enhance parameters beyond the model defaults

    // The automatic scale is the square root of 12,000,000 over the pixel count, rounded to
    // hundredths: sqrt(12) = 3.464 gives 3.46. For 1920 x 1080 it is sqrt(5.787) = 2.406, which
    // gives 2.41, so it is not cut off.
    QTest::newRow("auto 1000x1000") << "auto" << 0 << QSize(1000, 1000) << QVariantMap{{"scale", 3.46f}};
    QTest::newRow("auto 1920x1080") << "auto" << 0 << QSize(1920, 1080) << QVariantMap{{"scale", 2.41f}};
    QTest::newRow("auto 2000x1500") << "auto" << 0 << QSize(2000, 1500) << QVariantMap{{"scale", 2.0f}};
    QTest::newRow("auto 2560x1440") << "auto" << 0 << QSize(2560, 1440) << QVariantMap{{"scale", 1.8f}};
    QTest::newRow("auto 3000x1777") << "auto" << 0 << QSize(3000, 1777) << QVariantMap{{"scale", 1.5f}};
    // The root would be sqrt(1200), about 34.6, and is held at 4.
    QTest::newRow("auto 100x100 capped") << "auto" << 0 << QSize(100, 100) << QVariantMap{{"scale", 4.0f}};
    // Exactly 12,000,000 pixels give a scale of 1, so nothing is added and the model's default of
    // 1.0 stays in place.
    QTest::newRow("auto 4000x3000 none") << "auto" << 0 << QSize(4000, 3000) << QVariantMap();
    // A scale of 4 would make the image 40000 pixels wide, so it comes back reduced to 3, which
    // gives 30000.
    QTest::newRow("scale 4 on 10000x8000")
        << "scale" << 4 << QSize(10000, 8000) << QVariantMap{{"mode", "scale"}, {"scale", 3.0f}};
    QTest::newRow("scale 6 on 20000x10000")
        << "scale" << 6 << QSize(20000, 10000) << QVariantMap{{"mode", "scale"}, {"scale", 2.0f}};
    QTest::newRow("scale 2 on 1000x1000")
        << "scale" << 2 << QSize(1000, 1000) << QVariantMap{{"mode", "scale"}, {"scale", 2.0f}};
    QTest::newRow("width 3840 on 1920x1080")
        << "width" << 3840 << QSize(1920, 1080) << QVariantMap{{"mode", "width"}, {"width", 3840.0f}};
    // The target is below the image's own width, so the width of 6000 is kept: the default does
    // not shrink an image.
    QTest::newRow("width 3840 on 6000x4000")
        << "width" << 3840 << QSize(6000, 4000) << QVariantMap{{"mode", "width"}, {"width", 6000.0f}};
    // A width of 3840 would make the height 76800. The height may reach 32000, a factor of 1.6, so
    // the width becomes 1600.
    QTest::newRow("width 3840 on 1000x20000")
        << "width" << 3840 << QSize(1000, 20000) << QVariantMap{{"mode", "width"}, {"width", 1600.0f}};
    // The request would enlarge 32 times. The result of 6000 is six times the width of 1000,
    // although 32000 is not above the size limit.
    QTest::newRow("width 32000 on 1000x500")
        << "width" << 32000 << QSize(1000, 500) << QVariantMap{{"mode", "width"}, {"width", 6000.0f}};
    QTest::newRow("height 2160 on 1920x1080")
        << "height" << 2160 << QSize(1920, 1080) << QVariantMap{{"mode", "height"}, {"height", 2160.0f}};
    // Mirrors the tall image of the width rows: the long side allows a factor of 32000 / 20000 =
    // 1.6, so the height ends at 1600 instead of 2160.
    QTest::newRow("height 2160 on 20000x1000")
        << "height" << 2160 << QSize(20000, 1000) << QVariantMap{{"mode", "height"}, {"height", 1600.0f}};
    // An unknown type is stored as the mode as it stands, without a size of its own. The scale
    // stays at the model's default.
    QTest::newRow("other text") << "fit" << 2 << QSize(1000, 1000) << QVariantMap{{"mode", "fit"}};
    QTest::newRow("none") << "none" << 2 << QSize(1000, 1000) << QVariantMap();
}

void tst_TControls::upscalingDefaults() {
    QFETCH(QString, type);
    QFETCH(int, factor);
    QFETCH(QSize, size);
    QFETCH(QVariantMap, added);
    // Type and factor apply while an image is being loaded, so they have to be set before load().
    m_controls->setAutoUpscalingType(type);
    m_controls->setAutoUpscalingFactor(factor);
    load({"/img/a.jpg"}, size);

    // These are the Enhance defaults of modelInfo() and have to change along with them. The row's
    // additions are laid on top and replace entries of the same name.
    QVariantMap expected{{"mode", "scale"}, {"scale", 1.0}, {"param1", 0.1}};
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        expected.insert(it.key(), it.value());
    const QVariantMap params = m_controls->currentControls()["Enhance"].toMap()["params"].toMap();
    QCOMPARE(params, expected);
    // Computed values are stored as float, while the defaults are doubles. QVariant compares the
    // two by value, so the type needs a check of its own.
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        QCOMPARE(params[it.key()].metaType(), it.value().metaType());
    // Only Enhance gets upscaling defaults.
    QCOMPARE(m_controls->currentControls()["Sharpen"].toMap()["params"].toMap(),
             (QVariantMap{{"param1", 0.5}}));
}

// The setter takes a fraction but keeps an int, cut off towards zero: -2.9 becomes -2, not -3.
void tst_TControls::upscalingFactorTruncates() {
    m_controls->setAutoUpscalingFactor(2.9);
    QCOMPARE(m_controls->autopilotUpscalingFactor(), 2);
    m_controls->setAutoUpscalingFactor(-2.9);
    QCOMPARE(m_controls->autopilotUpscalingFactor(), -2);
    // setProperty() returns true only for a declared property that can be written, so this also
    // checks the names used from QML.
    QVERIFY(m_controls->setProperty("autopilotUpscalingFactor", 4));
    QCOMPARE(m_controls->autopilotUpscalingFactor(), 4);
    QVERIFY(m_controls->setProperty("autopilotUpscalingType", "auto"));
    QCOMPARE(m_controls->autopilotUpscalingType(), QString("auto"));
}

// Takes each type that calculates with the image size. With (-1, -1) there is nothing sensible to
// calculate, so the defaults have to stay.
void tst_TControls::unknownSizeGetsNoUpscaling_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("factor");
    QTest::newRow("auto") << "auto" << 0;
    QTest::newRow("scale") << "scale" << 4;
    QTest::newRow("width") << "width" << 3840;
    QTest::newRow("height") << "height" << 2160;
}

void tst_TControls::unknownSizeGetsNoUpscaling() {
    QFETCH(QString, type);
    QFETCH(int, factor);
    m_controls->setAutoUpscalingType(type);
    m_controls->setAutoUpscalingFactor(factor);
    load({"/img/unreadable.jpg"}, QSize(-1, -1));
    QCOMPARE(m_controls->currentControls()["Enhance"].toMap()["params"].toMap(),
             (QVariantMap{{"mode", "scale"}, {"scale", 1.0}, {"param1", 0.1}}));
    // The unknown size is passed on as it is, so users of the image data have to cope with (-1,
    // -1).
    QCOMPARE(m_controls->currentImageData()["imageSize"].toSize(), QSize(-1, -1));
}

void tst_TControls::currentIndexSignals() {
    TControls empty;
    SignalRecorder emptyRecorder(&empty);
    // An index of -1 means no current image and is accepted even when nothing is loaded. Setting
    // the index already in effect emits nothing.
    empty.setCurrentIndex(-1);
    QVERIFY(emptyRecorder.names.isEmpty());
    // The second argument forces the whole burst without a change of index, which makes listeners
    // read everything again.
    empty.setCurrentIndex(-1, true);
    QCOMPARE(emptyRecorder.names, QStringList{"currentIndexChanged"} + kPropagated);

    load({"/img/a.jpg", "/img/b.jpg"});
    SignalRecorder recorder(m_controls.get());
    QSignalSpy subject(m_controls.get(), &TControls::subjectSettingsChanged);
    m_controls->setCurrentIndex(0);
    QVERIFY(recorder.names.isEmpty());
    m_controls->setCurrentIndex(0, true);
    QCOMPARE(recorder.names, QStringList{"currentIndexChanged"} + kPropagated);
    QCOMPARE(subject.count(), 1);
    // This signal carries the settings themselves, so a handler need not ask for them.
    QCOMPARE(subject.at(0).at(0).toMap(), m_controls->subjectSettings());

    // Handlers run inside the call and already see the new index.
    qint64 seen = -2;
    // currentImageChanged comes in the middle of the burst. Reading the index inside the handler
    // shows that the state is updated before the first signal goes out; -2 stands for "not
    // called".
    connect(m_controls.get(), &TControls::currentImageChanged, this,
            [&] { seen = m_controls->currentIndex(); });
    recorder.clear();
    // Writing the property takes the same path as the setter, with the same signals in the same
    // order.
    QVERIFY(m_controls->setProperty("currentIndex", 1));
    QCOMPARE(seen, 1);
    QCOMPARE(recorder.names, QStringList{"currentIndexChanged"} + kPropagated);
    QCOMPARE(m_controls->currentImage(), QString("/img/b.jpg"));
    QCOMPARE(m_controls->property("currentIndex").toInt(), 1);
}

// Each row names a method by text, an index outside the list and the exact message it must log.
// For setCurrentIndex() -1 is legal, so its negative case is -2; the other methods reject -1 as
// well.
void tst_TControls::outOfRangeIndices_data() {
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("message");
    QTest::newRow("set index, none loaded")
        << 0 << "setCurrentIndex" << qint64(0)
        << "Attempted to set index out of range: 0 images loaded, but setting "
           "index to 0";
    QTest::newRow("set index -2")
        << 2 << "setCurrentIndex" << qint64(-2)
        << "Attempted to set index out of range: 2 images loaded, but setting index to -2";
    QTest::newRow("set index past the end")
        << 2 << "setCurrentIndex" << qint64(2)
        << "Attempted to set index out of range: 2 images loaded, but setting index to 2";
    QTest::newRow("close -1")
        << 2 << "closeImage" << qint64(-1)
        << "Attempted to close image index out of range: 2 images loaded, but closing index -1";
    QTest::newRow("close past the end")
        << 2 << "closeImage" << qint64(2)
        << "Attempted to close image index out of range: 2 images loaded, but closing index 2";
    QTest::newRow("image data")
        << 2 << "getImageData" << qint64(5)
        << "Getting data from an invalid index: 2 images loaded, but using index of 5";
    QTest::newRow("get controls")
        << 2 << "getControls" << qint64(-1)
        << "Getting controls from an invalid index: 2 images loaded, but using index of -1";
    QTest::newRow("set controls")
        << 1 << "setControls" << qint64(1)
        << "Attempting to set controls of an invalid index: 1 images loaded, but using index of 1";
}

void tst_TControls::outOfRangeIndices() {
    QFETCH(int, loaded);
    QFETCH(QString, operation);
    QFETCH(qint64, index);
    QFETCH(QString, message);
    const QStringList paths{"/img/a.jpg", "/img/b.jpg"};
    load(paths.mid(0, loaded));
    // Taken before the call so that the end of the test can prove that a rejected index changed
    // nothing.
    const QVariantMap before = m_controls->currentControls();
    const qint64 current = m_controls->currentIndex();
    SignalRecorder recorder(m_controls.get());

    // Registered ahead of the call. The row fails if this critical message does not appear with
    // exactly this text.
    QTest::ignoreMessage(QtCriticalMsg, message.toUtf8().constData());
    if (operation == "setCurrentIndex") {
        // Forced on purpose: the range check comes before forcing, so even here no signal may go
        // out.
        m_controls->setCurrentIndex(index, true);
    } else if (operation == "closeImage") {
        m_controls->closeImage(index);
    } else if (operation == "getImageData") {
        QVERIFY(m_controls->getImageData(index).isEmpty());
    } else if (operation == "getControls") {
        QVERIFY(m_controls->getControls(index).isEmpty());
    } else {
        // Writing with force and a real change must still be refused for an index outside the
        // list.
        m_controls->setControls(index, {{"Sharpen", QVariantMap{{"enabled", true}}}}, true);
    }
    QVERIFY(recorder.names.isEmpty());
    QCOMPARE(m_controls->loadedImages(), paths.mid(0, loaded));
    QCOMPARE(m_controls->currentIndex(), current);
    QCOMPARE(m_controls->currentControls(), before);
    // For the index -2, -1 or past the end, asking for filter names gives an empty string.
    QCOMPARE(m_controls->getFilterNamesForFilename(index), QString());
}

void tst_TControls::closingFollowsViewHistory_data() {
    QTest::addColumn<QStringList>("viewed"); // after loading, which makes the first current
    QTest::addColumn<QStringList>("closed"); // closed one after the other
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("index");
    // Loading views W, then come Z and X. Closing X goes back to Z, the image viewed before it,
    // which is at index 2 once X has gone.
    QTest::newRow("closing X after Z, X")
        << QStringList{"Z", "X"} << QStringList{"X"} << QStringList{"W", "Y", "Z"} << "Z" << 2;
    // No other image was viewed, so the one that moves into the freed place takes over: X, now at
    // index 0.
    QTest::newRow("closing W, nothing else viewed")
        << QStringList() << QStringList{"W"} << QStringList{"X", "Y", "Z"} << "X" << 0;
    // The closed image is not the current one. Z stays current, but its index drops from 3 to 2
    // because an image before it has gone.
    QTest::newRow("closing Y before the current Z")
        << QStringList{"Z"} << QStringList{"Y"} << QStringList{"W", "X", "Z"} << "Z" << 2;
    QTest::newRow("closing Z after the current X")
        << QStringList{"X"} << QStringList{"Z"} << QStringList{"W", "X", "Y"} << "X" << 1;
    // The views are W, X, Z, Y. Z is closed first, so when Y is closed the history passes over Z
    // and reaches X.
    QTest::newRow("a closed image viewed earlier is skipped")
        << QStringList{"X", "Z", "Y"} << QStringList{"Z", "Y"} << QStringList{"W", "X"} << "X" << 1;
    // Closing Y goes back to W. Closing W then leaves no viewed image, so X at index 0 becomes
    // current.
    QTest::newRow("closing every viewed image")
        << QStringList{"Y"} << QStringList{"Y", "W"} << QStringList{"X", "Z"} << "X" << 0;
}

void tst_TControls::closingFollowsViewHistory() {
    QFETCH(QStringList, viewed);
    QFETCH(QStringList, closed);
    QFETCH(QStringList, remaining);
    QFETCH(QString, current);
    QFETCH(int, index);
    const QStringList paths{"W", "X", "Y", "Z"};
    load(paths);
    for (const QString &path : viewed)
        m_controls->setCurrentIndex(paths.indexOf(path));
    for (const QString &path : closed) {
        // The position is looked up again for every path, since each close moves the images behind
        // it.
        const qint64 position = m_controls->loadedImages().indexOf(path);
        QVERIFY(position >= 0);
        m_controls->closeImage(position);
    }
    QCOMPARE(m_controls->loadedImages(), remaining);
    QCOMPARE(m_controls->currentImage(), current);
    QCOMPARE(m_controls->currentIndex(), index);
}

void tst_TControls::closingSignals() {
    load({"W", "X", "Y"});
    m_controls->setCurrentIndex(1);
    SignalRecorder recorder(m_controls.get());
    QSignalSpy closed(m_controls.get(), &TControls::imagesClosed);

    // After the current image: the index stays, no current-image signals.
    m_controls->closeImage(2);
    QCOMPARE(recorder.names, (QStringList{"loadedImagesChanged", "imagesClosed"}));
    QCOMPARE(m_controls->currentImage(), QString("X"));

    // Before the current image: the same image stays current one index lower.
    recorder.clear();
    m_controls->closeImage(0);
    QCOMPARE(recorder.names, (QStringList{"currentIndexChanged"} + kPropagated +
                              QStringList{"loadedImagesChanged", "imagesClosed"}));
    QCOMPARE(m_controls->currentIndex(), 0);
    QCOMPARE(m_controls->currentImage(), QString("X"));

    recorder.clear();
    // The last image goes: the index becomes -1 and the full burst is sent, so listeners drop what
    // they show.
    m_controls->closeImage(0);
    QCOMPARE(recorder.names, (QStringList{"currentIndexChanged"} + kPropagated +
                              QStringList{"loadedImagesChanged", "imagesClosed"}));
    QCOMPARE(m_controls->currentIndex(), -1);
    QVERIFY(m_controls->currentImageData().isEmpty());
    // Each close sends its own imagesClosed with a count of 1, whether or not the current image
    // was affected.
    QCOMPARE(closed.count(), 3);
    for (const QList<QVariant> &arguments : closed)
        QCOMPARE(arguments.at(0).toInt(), 1);
}

void tst_TControls::reset() {
    load({"/img/a.jpg", "/img/b.jpg", "/img/c.jpg"});
    m_controls->setCurrentIndex(2);
    m_controls->setActiveCategory("Sharpen");
    SignalRecorder recorder(m_controls.get());
    QSignalSpy closed(m_controls.get(), &TControls::imagesClosed);
    m_controls->reset();
    // The order is the reverse of closeImage(): the list is announced first and the index
    // afterwards. A handler of loadedImagesChanged must not rely on having seen the new index
    // signal.
    QCOMPARE(recorder.names,
             (QStringList{"loadedImagesChanged", "imagesClosed", "currentIndexChanged"} + kPropagated));
    QCOMPARE(closed.count(), 1);
    // A reset reports all three images in one signal.
    QCOMPARE(closed.at(0).at(0).toInt(), 3);
    QVERIFY(m_controls->loadedImages().isEmpty());
    QCOMPARE(m_controls->currentIndex(), -1);
    QCOMPARE(m_controls->size(), size_t(0));
    // The active category and the model tables belong to the session as a whole and survive the
    // reset; only what belongs to images goes.
    QCOMPARE(m_controls->currentCategory(), QString("Sharpen"));
    QCOMPARE(m_controls->modelNames().size(), 5);

    // With nothing loaded only the scratch entry goes; nothing is emitted.
    m_controls->setParam("Sharpen", "enabled", true);
    QCOMPARE(m_controls->size(), size_t(1));
    recorder.clear();
    m_controls->reset();
    QVERIFY(recorder.names.isEmpty());
    QCOMPARE(m_controls->size(), size_t(0));

    // A path loaded again after a reset starts afresh.
    load({"/img/b.jpg"});
    QCOMPARE(m_controls->currentControls()["Sharpen"].toMap()["enabled"], QVariant(false));

    // The view history outlives a reset: c.jpg, viewed last before it, takes over when the
    // first image of the next session is closed.
    m_controls->reset();
    load({"/img/a.jpg", "/img/b.jpg", "/img/c.jpg"});
    // Views b.jpg and then c.jpg, so c.jpg is the latest entry in the history when the reset
    // comes.
    m_controls->setCurrentIndex(1);
    m_controls->setCurrentIndex(2);
    m_controls->reset();
    load({"/img/a.jpg", "/img/b.jpg", "/img/c.jpg"});
    QCOMPARE(m_controls->currentImage(), QString("/img/a.jpg"));
    m_controls->closeImage(0);
    QCOMPARE(m_controls->currentImage(), QString("/img/c.jpg"));
}

// The rows follow one order of precedence. An "autoPilot" of 0 gives status 0, even with an edit
// and force. Otherwise a changed category or force gives 1. Otherwise the status becomes 3,
// whatever it was before. Signals go out only for the current image, and only if something changed
// or force was set without an effect of its own.
void tst_TControls::setControlsStatus_data() {
    QTest::addColumn<bool>("current");       // the image written is the current one
    QTest::addColumn<int>("initial");        // its status before
    QTest::addColumn<bool>("edit");          // the map changes a parameter
    QTest::addColumn<QVariant>("autoPilot"); // the map's "autoPilot" entry
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("propagated");
    const QVariant none;
    QTest::newRow("not current, edited") << false << 3 << true << QVariant(3) << false << 1 << false;
    QTest::newRow("current, edited") << true << 3 << true << QVariant(3) << false << 1 << true;
    QTest::newRow("current, unchanged, autoPilot 3")
        << true << 1 << false << QVariant(3) << false << 3 << true;
    QTest::newRow("current, unchanged, already On")
        << true << 3 << false << QVariant(3) << false << 3 << false;
    QTest::newRow("current, unchanged, forced") << true << 3 << false << QVariant(3) << true << 1 << true;
    QTest::newRow("autoPilot 0 turns Off") << true << 3 << false << QVariant(0) << false << 0 << true;
    // Numbers from script may arrive as doubles, so 0.0 must be recognised as 0 and not treated as
    // some other type.
    QTest::newRow("autoPilot 0.0 from QML") << true << 3 << false << QVariant(0.0) << false << 0 << true;
    QTest::newRow("autoPilot 0, already Off") << true << 0 << false << QVariant(0) << false << 0 << false;
    QTest::newRow("autoPilot 0 beats an edit") << true << 3 << true << QVariant(0) << true << 0 << true;
    // A missing entry is not the same as 0: the status becomes 3, as if the map had asked for
    // Autopilot.
    QTest::newRow("missing autoPilot") << true << 1 << false << none << false << 3 << true;
    // The status in the map is not simply copied. The map says 2, but the edit decides and the
    // result is 1.
    QTest::newRow("autoPilot Manual is not copied") << true << 3 << true << QVariant(2) << false << 1 << true;
}

void tst_TControls::setControlsStatus() {
    QFETCH(bool, current);
    QFETCH(int, initial);
    QFETCH(bool, edit);
    QFETCH(QVariant, autoPilot);
    QFETCH(bool, force);
    QFETCH(int, status);
    QFETCH(bool, propagated);
    load({"/img/a.jpg", "/img/b.jpg"});
    const int target = current ? 0 : 1;
    // The map is fetched before the initial status is set, so its own "autoPilot" entry is
    // replaced or removed below to match the row.
    QVariantMap controls = m_controls->getControls(target);
    // setAutoPilotStatus() works on the current image only, so the target is made current for a
    // moment and image 0 is brought back before recording starts.
    m_controls->setCurrentIndex(target);
    m_controls->setAutoPilotStatus(TImageSettings::AutoPilotStatus(initial));
    m_controls->setCurrentIndex(0);
    if (edit)
        controls["Sharpen"] = categoryMap("Sharpen", "Standard", {{"param1", 0.75}}, true);
    if (autoPilot.isValid())
        controls["autoPilot"] = autoPilot;
    else
        controls.remove("autoPilot");

    SignalRecorder recorder(m_controls.get());
    m_controls->setControls(target, controls, force);
    QCOMPARE(m_controls->getControls(target)["autoPilot"].toInt(), status);
    // Writing a whole map sends the ten propagated signals, not the short edit list, and without
    // currentIndexChanged.
    QCOMPARE(recorder.names, propagated ? kPropagated : QStringList());
    // The category edit is stored in every row, also when "autoPilot" is 0 or the image is not the
    // current one.
    QCOMPARE(m_controls->getControls(target)["Sharpen"].toMap()["enabled"].toBool(), edit);
}

void tst_TControls::setControlsRoundTrip() {
    load({"/img/a.jpg"});
    m_controls->setParam("Sharpen", "enabled", true);
    m_controls->setAutopilotSettings(
        {{"Sharpen", categoryMap("Sharpen", "Standard", {{"param1", 0.2}}, true)}});
    const QVariantMap controls = m_controls->getControls(0);
    QCOMPARE(controls, m_controls->currentControls());
    // Besides the categories the map holds three entries that are no categories. They start in
    // lower case and so sort behind the category names; code that walks the map has to tell them
    // apart.
    QCOMPARE(controls.keys(), (QStringList{"Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen",
                                           "autoPilot", "autoPilotSettings", "subjectSettings"}));

    // A controls map carries no Autopilot settings back in.
    QVariantMap edited = controls;
    edited["autoPilotSettings"] = QVariantMap();
    m_controls->setControls(0, edited);
    // The map that was written had an empty proposal, yet the stored one survives. Only
    // setAutopilotSettings() is used to set it here.
    QVERIFY(m_controls->isAutopilotCalculated("/img/a.jpg"));
    QCOMPARE(m_controls->getControls(0)["autoPilotSettings"], controls["autoPilotSettings"]);
}

void tst_TControls::setModel() {
    load({"/img/a.jpg"});
    LogCapture log;
    SignalRecorder recorder(m_controls.get());

    // An empty model name makes the whole call do nothing, so the active category does not change
    // either.
    m_controls->setModel("Denoise", "");
    QVERIFY(recorder.names.isEmpty());

    m_controls->setModel("Denoise", "Low Light"); // new category, its model already
    // setModel() also makes its category the active one. The control signals go out although the
    // image's settings are the same, and the log gets its entry for that.
    QCOMPARE(recorder.names, (QStringList{"currentCategoryChanged", "currentControlsChanged",
                                          "hasS3UploadableImagesChanged"}));
    QCOMPARE(log.count("Controls changed"), 1);

    recorder.clear();
    m_controls->setModel("Denoise", "Low Light");
    QVERIFY(recorder.names.isEmpty());
    QCOMPARE(log.count("Controls changed"), 1);

    m_controls->setModel("Denoise", "Severe Noise");
    // The category is already active, so only the model and the controls are announced.
    QCOMPARE(recorder.names,
             (QStringList{"currentModelChanged", "currentControlsChanged", "hasS3UploadableImagesChanged"}));
    QCOMPARE(m_controls->currentModel(), QString("Severe Noise"));
    QCOMPARE(m_controls->currentGui(), modelInfo()["Denoise"].toMap()["Severe Noise"].toMap()["gui"].toMap());
    QVERIFY(log.contains("Controls changed", QtInfoMsg));

    recorder.clear();
    m_controls->setActiveCategory("Sharpen");
    // Changing the category alone edits no settings, so no control signals are sent, but the
    // current model is now that of another category.
    QCOMPARE(recorder.names, (QStringList{"currentCategoryChanged", "currentModelChanged"}));
    QCOMPARE(m_controls->currentModel(), QString("Standard"));
    m_controls->setActiveCategory("Sharpen");
    // The recorder was not cleared, so the count of 2 shows that repeating the call added nothing.
    QCOMPARE(recorder.names.size(), 2);
    // A category that the model description does not know is accepted and gives an empty gui map.
    m_controls->setActiveCategory("Lighting");
    QVERIFY(m_controls->currentGui().isEmpty());
}

void tst_TControls::editingSignals() {
    load({"/img/a.jpg"});
    SignalRecorder recorder(m_controls.get());
    QSignalSpy subject(m_controls.get(), &TControls::subjectSettingsChanged);

    // The value 0.5 is already the default, so nothing is sent; 0.7 is a change of value that
    // leaves every category's switch alone.
    m_controls->setParam("Sharpen", "param1", 0.5);
    QVERIFY(recorder.names.isEmpty());
    m_controls->setParam("Sharpen", "param1", 0.7);
    QCOMPARE(recorder.names, kSettingsChanged.mid(0, 2));
    recorder.clear();
    m_controls->setParam("Sharpen", "enabled", true);
    QCOMPARE(recorder.names, kSettingsChanged);
    QVERIFY(m_controls->areFiltersEnabled());
    // Each category that is on adds a dash and its name in lower case.
    QCOMPARE(m_controls->getFilterNamesForFilename(0), QString("-sharpen"));

    recorder.clear();
    // setParams() returns whether anything changed, and without a change it emits nothing.
    QVERIFY(!m_controls->setParams("Sharpen", {{"enabled", true}}));
    QVERIFY(recorder.names.isEmpty());
    QVERIFY(m_controls->setParams("Sharpen", {{"param1", 0.1}}));
    QCOMPARE(recorder.names, kSettingsChanged.mid(0, 2));
    recorder.clear();
    QVERIFY(m_controls->setParams("Sharpen", {{"enabled", false}}));
    QCOMPARE(recorder.names, kSettingsChanged);

    recorder.clear();
    // Processing is the status an image has after loading, so setting it again is silent.
    m_controls->setAutoPilotStatus(TImageSettings::Processing);
    QVERIFY(recorder.names.isEmpty());
    m_controls->setAutoPilotStatus(TImageSettings::On);
    QCOMPARE(recorder.names, kSettingsChanged.mid(0, 2));

    recorder.clear();
    // The default sensitivity is 0.5 already, hence no signal. The change to 0.6 sends only its
    // own signal and leaves the control signals out.
    m_controls->setSubjectSettings({{"sensitivity", 0.5}});
    QVERIFY(recorder.names.isEmpty());
    m_controls->setSubjectSettings({{"sensitivity", 0.6}});
    QCOMPARE(recorder.names, QStringList{"subjectSettingsChanged"});
    QCOMPARE(subject.last().at(0).toMap().value("sensitivity"), QVariant(0.6));

    recorder.clear();
    // The proposal goes straight into the current controls here: param1 moves from 0.1 to 0.2 and
    // Sharpen, switched off before, is on again.
    m_controls->setAutopilotSettings(
        {{"Sharpen", categoryMap("Sharpen", "Standard", {{"param1", 0.2}}, true)}});
    QCOMPARE(recorder.names, kSettingsChanged);
    QCOMPARE(m_controls->currentControls()["Sharpen"].toMap(),
             categoryMap("Sharpen", "Standard", {{"param1", 0.2}}, true));
    recorder.clear();
    // The controls already equal the proposal, so applying it changes nothing and stays silent.
    m_controls->applyAutopilotToImage();
    QVERIFY(recorder.names.isEmpty());
    m_controls->setParam("Sharpen", "param1", 0.9);
    recorder.clear();
    m_controls->applyAutopilotToImage();
    // All three signals come although Sharpen was on before and after. Applying Autopilot does not
    // leave out areFiltersEnabledChanged the way a value edit does.
    QCOMPARE(recorder.names, kSettingsChanged);
    QVERIFY(!m_controls->isModifiedFromAutopilot("/img/a.jpg"));
}

void tst_TControls::editsWithoutCurrentImageUseScratchEntry() {
    QCOMPARE(m_controls->size(), size_t(0));
    // Without a current image the edit lands in a scratch entry, which is created on the first
    // write.
    m_controls->setParam("Sharpen", "enabled", true);
    QCOMPARE(m_controls->size(), size_t(1));
    QCOMPARE(m_controls->currentControls()["Sharpen"].toMap()["enabled"], QVariant(true));
    // The scratch entry has Sharpen on, but questions about the current image still answer as if
    // there were none.
    QVERIFY(!m_controls->areFiltersEnabled());
    QVERIFY(!m_controls->isRaw());
    QCOMPARE(m_controls->currentImage(), QString());
    QVERIFY(m_controls->currentImageData().isEmpty());
    // Reads never create the scratch entry.
    TControls fresh;
    // Without a model description the map is still not empty, as it holds entries beyond the
    // categories.
    QVERIFY(!fresh.currentControls().isEmpty());
    QCOMPARE(fresh.currentModel(), QString());
    QCOMPARE(fresh.size(), size_t(0));
}

void tst_TControls::autopilotOfOtherImage() {
    load({"/img/a.jpg", "/img/b.jpg"});
    SignalRecorder recorder(m_controls.get());
    QVariantMap controls = m_controls->getControls(1);
    controls["Sharpen"] = categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, true);
    m_controls->setControls(1, controls);
    // Writing to an image that is not current sends nothing, so a view of that image has to ask
    // for its controls again itself.
    QVERIFY(recorder.names.isEmpty());
    // Without a proposal the image as a whole is modified (something is on), while one
    // category compared with no proposed entry is not.
    QVERIFY(m_controls->isModifiedFromAutopilot("/img/b.jpg"));
    QVERIFY(!m_controls->isModifiedFromAutopilot("/img/b.jpg", "Sharpen"));

    // Without a proposal, applying Autopilot turns the other image's categories off.
    m_controls->applyAutopilotToImage("/img/b.jpg");
    // Unlike setControls(), applying Autopilot to another image does send the edit signals.
    QCOMPARE(recorder.names, kSettingsChanged);
    QCOMPARE(m_controls->getFilterNamesForFilename(1), QString());
    QVERIFY(!m_controls->isAutopilotCalculated("/img/b.jpg"));
    // An unknown path gives a plain false, the same as a loaded image without a proposal.
    QVERIFY(!m_controls->isAutopilotCalculated("/img/unknown.jpg"));
}

// A file qualifies when it is raw, not empty and smaller than 73,400,320 bytes, which is 70 x 1024
// x 1024. The limit itself is already too large.
void tst_TControls::uploadable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("uploadable");
    QTest::newRow("raw of 0 bytes") << "a.nef" << qint64(0) << false;
    QTest::newRow("raw of 1 byte") << "a.nef" << qint64(1) << true;
    QTest::newRow("raw of 73,400,319 bytes") << "a.cr2" << qint64(73400319) << true;
    QTest::newRow("raw of 73,400,320 bytes") << "a.cr2" << qint64(73400320) << false;
    QTest::newRow("upper-case suffix") << "a.NEF" << qint64(100) << true;
    QTest::newRow("jpeg") << "a.jpg" << qint64(100) << false;
    // A second dot in the name rules the file out for upload, although isRaw() still takes it for
    // a raw file.
    QTest::newRow("two dots") << "a.b.cr2" << qint64(100) << false;
}

void tst_TControls::uploadable() {
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(bool, uploadable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(bytes)); // sparse: no real disk use
    file.close();

    // The file exists on disk but is not loaded yet, so the answer is false whatever its type and
    // size.
    QVERIFY(!m_controls->isFileUploadable(path));
    load({path});
    QCOMPARE(m_controls->isFileUploadable(path), uploadable);
    // The list as a whole has nothing to upload until a category is switched on, even if the file
    // itself qualifies.
    QVERIFY(!m_controls->hasS3UploadableImages());
    m_controls->setParam("Sharpen", "enabled", true);
    QCOMPARE(m_controls->hasS3UploadableImages(), uploadable);
    // isRaw() looks at the type only. The empty, the oversized and the two-dot files are raw
    // although they cannot be uploaded.
    QCOMPARE(m_controls->isRaw(), name != "a.jpg");
}

void tst_TControls::subjectModified() {
    load({"/img/a.nef"});
    QVERIFY(!m_controls->isSubjectModified("/img/a.nef"));
    m_controls->setSubjectSettings({{"strokes", QVariantList{QVariantMap{{"x", 1}}}}});
    QVERIFY(m_controls->isSubjectModified("/img/a.nef"));
    // Starts capturing only now, so log lines from loading and editing do not disturb the check
    // that an unknown path is silent.
    LogCapture log;
    QVERIFY(!m_controls->isSubjectModified("/img/other.nef"));
    QVERIFY(log.lines().isEmpty());
}

// The keys say how controls change on their way to the target. Key 0 goes from raw to non-raw and
// key 1 the other way. Keys 2 and 3 replace them when the current or the target image uses Linear
// RAW and the target has a proposal to offer. Key 4 is added on its own whenever the target has
// selected faces.
void tst_TControls::conversionStrategy_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("currentRawModel");
    QTest::addColumn<QString>("targetRawModel");
    QTest::addColumn<bool>("targetProposal"); // the target has Autopilot settings
    QTest::addColumn<bool>("targetRawVisible");
    QTest::addColumn<bool>("targetFaces");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("linearCategory"); // category of the key 2 or 3 map

    QTest::newRow("raw to JPEG") << "a.nef"
                                 << "b.jpg"
                                 << "RAW"
                                 << "RAW" << false << true << false << QList<int>{0} << "";
    QTest::newRow("raw to JPEG with faces") << "a.nef"
                                            << "b.jpg"
                                            << "RAW"
                                            << "RAW" << true << true << true << QList<int>{0, 4} << "";
    QTest::newRow("JPEG to raw") << "a.jpg"
                                 << "b.dng"
                                 << "RAW"
                                 << "RAW Strong" << false << true << false << QList<int>{1} << "";
    QTest::newRow("both raw") << "a.nef"
                              << "b.cr2"
                              << "RAW"
                              << "RAW" << true << true << false << QList<int>() << "";
    QTest::newRow("neither raw") << "a.jpg"
                                 << "b.png"
                                 << "RAW"
                                 << "RAW" << false << true << true << QList<int>{4} << "";
    QTest::newRow("current Linear RAW, target proposal")
        << "a.nef"
        << "b.jpg"
        << "Linear RAW"
        << "RAW" << true << true << false << QList<int>{2} << "RAW";
    // Both files are raw, yet key 2 carries a Denoise map. What decides between the two proposals
    // is the target's RAW parameter "auto", not its file type.
    QTest::newRow("current Linear RAW, target RAW hidden")
        << "a.nef"
        << "b.nef"
        << "Linear RAW"
        << "RAW" << true << false << false << QList<int>{2} << "Denoise";
    // Linear RAW needs the target's proposal. Without one the pair is handled like any other raw
    // to JPEG copy.
    QTest::newRow("current Linear RAW, no target proposal")
        << "a.nef"
        << "b.jpg"
        << "Linear RAW"
        << "RAW" << false << true << false << QList<int>{0} << "";
    QTest::newRow("target Linear RAW, target proposal")
        << "a.jpg"
        << "b.nef"
        << "RAW"
        << "Linear RAW" << true << true << true << QList<int>{3, 4} << "RAW";
    // With "auto" off, the Linear RAW of the target is not considered, and the ordinary JPEG to
    // raw key 1 applies despite the proposal.
    QTest::newRow("target Linear RAW hidden")
        << "a.jpg"
        << "b.nef"
        << "RAW"
        << "Linear RAW" << true << false << false << QList<int>{1} << "";
    // Both images use the same model on raw files, so nothing needs translating, even with a
    // proposal at hand.
    QTest::newRow("both Linear RAW") << "a.nef"
                                     << "b.nef"
                                     << "Linear RAW"
                                     << "Linear RAW" << true << true << false << QList<int>() << "";
}

void tst_TControls::conversionStrategy() {
    QFETCH(QString, current);
    QFETCH(QString, target);
    QFETCH(QString, currentRawModel);
    QFETCH(QString, targetRawModel);
    QFETCH(bool, targetProposal);
    QFETCH(bool, targetRawVisible);
    QFETCH(bool, targetFaces);
    QFETCH(QList<int>, keys);
    QFETCH(QString, linearCategory);

    load({current, target});
    // The two proposals differ in model and param1, so the test can tell which of them the
    // strategy carries. Both are off, which lets the enabled flag show where it came from.
    const QVariantMap proposedRaw = categoryMap("RAW", "RAW Strong", {{"param1", 0.3}}, false);
    const QVariantMap proposedDenoise = categoryMap("Denoise", "Severe Noise", {{"param1", 0.4}}, false);
    QVariantMap controls = m_controls->getControls(1);
    QVariantMap raw = controls["RAW"].toMap();
    raw["model"] = targetRawModel;
    raw["params"] = QVariantMap{{"auto", targetRawVisible}};
    controls["RAW"] = raw;
    if (targetFaces)
        controls["Face Recovery"] = QVariantMap{{"params", QVariantMap{{"selectedFaces", QVariantList{1}}}}};
    m_controls->setControls(1, controls);
    if (targetProposal) {
        // A proposal can be set for the current image only, so the target becomes current first
        // and the source is brought back at the end.
        m_controls->setCurrentIndex(1);
        m_controls->setAutopilotSettings({{"RAW", proposedRaw}, {"Denoise", proposedDenoise}});
        // The reconciliation of an untouched image applies the proposal; put the RAW model back.
        m_controls->setModel("RAW", targetRawModel);
        m_controls->setParams("RAW", {{"auto", targetRawVisible}});
        m_controls->setCurrentIndex(0);
    }
    m_controls->setModel("RAW", currentRawModel);
    m_controls->setParam("Denoise", "enabled", true);

    const TImageSettings::ConversionStrategy strategy = m_controls->conversionStrategyFor(target);
    QCOMPARE(strategy.keys(), keys);
    if (!linearCategory.isEmpty()) {
        // The proposal supplies model and parameters, but whether it is on is taken from the
        // current image, not from the proposal.
        QVariantMap expected = linearCategory == "RAW" ? proposedRaw : proposedDenoise;
        expected["enabled"] = true; // the current image has Denoise on
        QCOMPARE(strategy.first().toMap(), expected);
    }
    // Keys 0 and 1 are mere markers with the value true. In the rows that have one it is the
    // lowest key, so first() finds it even when key 4 is present.
    if (keys.contains(0) || keys.contains(1))
        QCOMPARE(strategy.first(), QVariant(true));
    if (targetFaces)
        QCOMPARE(strategy.value(4), QVariant(QVariantList{1}));
}

void tst_TControls::copyRawToJpeg() {
    load({"/img/a.nef", "/img/b.jpg"});
    // A raw file loads with Linear RAW. Plain RAW is chosen so that the ordinary translation to
    // Denoise is tested, not the Linear RAW rule.
    m_controls->setModel("RAW", "RAW");
    m_controls->setParam("RAW", "enabled", true);
    m_controls->setParam("RAW", "param1", 0.7);
    m_controls->setParam("Sharpen", "enabled", true);
    QVERIFY(!m_controls->doCurrentControlsMatchImage("/img/b.jpg"));

    SignalRecorder recorder(m_controls.get());
    QVERIFY(m_controls->applyCurrentControlsToImage("/img/b.jpg"));
    // The target is not the current image, but copying controls to it still sends the edit
    // signals.
    QCOMPARE(recorder.names, kSettingsChanged);
    const QVariantMap target = m_controls->getControls(1);
    // RAW arrives as Denoise: the model RAW becomes Low Light, param1 0.7 is carried over and the
    // category is on. The target's own RAW is off, so noise reduction does not run twice.
    QCOMPARE(target["Denoise"].toMap(),
             categoryMap("Denoise", "Low Light", {{"auto", true}, {"param1", 0.7}}, true));
    QCOMPARE(target["RAW"].toMap()["enabled"], QVariant(false));
    QCOMPARE(target["Sharpen"].toMap()["enabled"], QVariant(true));
    QCOMPARE(target["autoPilot"], QVariant(int(TImageSettings::Processing)));
    // Matching uses the same translation as copying. A plain comparison would fail, since the
    // source has RAW on and the target has Denoise on.
    QVERIFY(m_controls->doCurrentControlsMatchImage("/img/b.jpg"));
    QCOMPARE(m_controls->getFilterNamesForFilename(1), QString("-denoise-sharpen"));

    // And back: the JPEG's Denoise becomes the raw file's RAW.
    m_controls->setCurrentIndex(1);
    // Severe Noise translates to RAW Strong, so the raw file ends up with another model than the
    // one it started from.
    m_controls->setModel("Denoise", "Severe Noise");
    QVERIFY(m_controls->applyCurrentControlsToImage("/img/a.nef"));
    const QVariantMap source = m_controls->getControls(0);
    QCOMPARE(source["RAW"].toMap()["model"], QVariant("RAW Strong"));
    QCOMPARE(source["Denoise"].toMap()["enabled"], QVariant(false));
    QVERIFY(m_controls->doCurrentControlsMatchImage("/img/a.nef"));
}

void tst_TControls::copyLinearRawUsesTargetProposal() {
    load({"/img/a.nef", "/img/b.nef"});
    m_controls->setCurrentIndex(1);
    // The param1 of 0.3 differs from the default of 0.5, which shows later that the target kept
    // its own proposed value.
    const QVariantMap proposedRaw = categoryMap("RAW", "RAW Strong", {{"auto", true}, {"param1", 0.3}}, true);
    m_controls->setAutopilotSettings({{"RAW", proposedRaw}});
    m_controls->setCurrentIndex(0);
    QCOMPARE(m_controls->currentControls()["RAW"].toMap()["model"], QVariant("Linear RAW"));
    // The source needs Autopilot settings of its own for the target's proposal to count.
    m_controls->setAutopilotSettings({{"RAW", categoryMap("RAW", "Linear RAW", {{"auto", true}}, true)}});
    // The proposal of an untouched image takes effect at once, so RAW is on in the source before
    // anything is copied.
    QVERIFY(m_controls->currentControls()["RAW"].toMap()["enabled"].toBool());

    QVERIFY(m_controls->applyCurrentControlsToImage("/img/b.nef"));
    const QVariantMap target = m_controls->getControls(1)["RAW"].toMap();
    // The source's Linear RAW is not copied. The target gets the model and parameters of its own
    // proposal and takes only the switch from the source.
    QCOMPARE(target["model"], QVariant("RAW Strong"));
    QCOMPARE(target["params"].toMap()["param1"], QVariant(0.3));
    QCOMPARE(target["enabled"], QVariant(true));
    // Source and target now hold different RAW models and still match, because the comparison also
    // goes by the target's proposal.
    QVERIFY(m_controls->doCurrentControlsMatchImage("/img/b.nef"));
}

void tst_TControls::copyNothingNew() {
    load({"/img/a.jpg", "/img/b.jpg"});
    SignalRecorder recorder(m_controls.get());
    // Two images loaded with the same defaults match from the start, so the copy changes nothing,
    // returns false and stays silent.
    QVERIFY(m_controls->doCurrentControlsMatchImage("/img/b.jpg"));
    QVERIFY(!m_controls->applyCurrentControlsToImage("/img/b.jpg"));
    // An empty path is no target: copying to it does nothing, and asking whether it matches gives
    // true, so there is no outstanding difference to report.
    QVERIFY(!m_controls->applyCurrentControlsToImage(""));
    QVERIFY(m_controls->doCurrentControlsMatchImage(""));
    QVERIFY(recorder.names.isEmpty());
}

QTEST_GUILESS_MAIN(tst_TControls)
#include "tst_tcontrols.moc"
