/*
 * Checks TRawData from LibRaw's fields through to colour-converted pixels. Most tests build it
 * from a hand-filled libraw_data_t, call parse() and inspect the levels, pattern and balance it
 * derived; one goes through a synthetic DNG that LibRaw decodes. Pixel tests hand a mosaic to
 * bayer2rgb(), which rescales that mosaic in place, returns the demosaiced image and fills
 * packedMosaic(), on which the region and crop tests build. So parse() has to come before
 * bayer2rgb(), and a mosaic needed twice has to be cloned.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cameraprofile.h>
#include <logcapture.h>
#include <texiftoolmetadata.h>
#include <trawdata.h>

#include "cfadng.h"

#include <libraw/libraw.h>

#include <cmath>
#include <memory>

namespace {

using Floats = QList<float>;
using Ints = QList<int>;

// LibRaw's packed filter word for the colour-letter indices of positions 0 to 3.
constexpr unsigned filtersOf(unsigned p0, unsigned p1, unsigned p2, unsigned p3) {
    // Two bits per position, position 0 lowest. RGGB gives 0 | 1 << 2 | 3 << 4 | 2 << 6 = 0xB4;
    // letter 3 is the second green, so red, green and blue keep 0, 1 and 2.
    return p0 | p1 << 2 | p2 << 4 | p3 << 6;
}
constexpr unsigned kRggb = filtersOf(0, 1, 3, 2); // letters R G B G
constexpr unsigned kGrbg = filtersOf(1, 0, 2, 3);
constexpr unsigned kBggr = filtersOf(2, 1, 3, 0);

// The defaults describe a neutral camera: unity balance and a range of 16383 - 512 = 15871 raw
// steps, on which the expected pixel values below are based. A test changes just the field it is
// about.
struct RawFields {
    unsigned filters = kRggb;
    Floats camMul{1, 1, 1, 1};
    unsigned black = 512;
    unsigned white = 16383;
    Floats analog; ///< set: a linear DNG with this AnalogBalance
};

// The struct starts zeroed, and multipliers past the end of a list become 0. The colour matrix is
// the identity, so pixel tests see the sRGB curve alone unless they alter rgb_cam.
std::unique_ptr<libraw_data_t> rawData(const RawFields &f) {
    auto data = std::make_unique<libraw_data_t>();
    data->idata.filters = f.filters;
    // Five bytes, so that the terminator is copied along with the four letters.
    std::memcpy(data->idata.cdesc, "RGBG", 5);
    for (int i = 0; i < 4; ++i)
        data->color.cam_mul[i] = f.camMul.value(i);
    data->color.black = f.black;
    data->color.maximum = f.white;
    for (int i = 0; i < 3; ++i)
        data->color.rgb_cam[i][i] = 1.0f;
    // The DNG block repeats the ordinary black and white, so an analog test differs in its balance
    // and not in its levels.
    if (!f.analog.isEmpty()) {
        data->idata.dng_version = 0x01040000;
        data->color.dng_levels.dng_black = f.black;
        data->color.dng_levels.dng_whitelevel[0] = f.white;
        for (int i = 0; i < 4; ++i)
            data->color.dng_levels.analogbalance[i] = f.analog.value(i);
    }
    return data;
}

// Inserted last, so it replaces a photometric value passed under the same key. The IFD0 key used
// by the black level rows is a different one and stays beside it.
QVariantMap cfaMetadata(QVariantMap extra = {}) {
    extra.insert(QStringLiteral("EXIF:PhotometricInterpretation"), 32803);
    return extra;
}

/// A parsed TRawData over hand-made LibRaw fields.
std::unique_ptr<TRawData> parsed(const RawFields &fields, QVariantMap metadata = cfaMetadata()) {
    // Both data and meta are destroyed on return while the caller goes on using raw, so anything
    // needed after parse() must be held by the TRawData itself.
    const auto data = rawData(fields);
    // Overwrites the CFA value from cfaMetadata(); together with the DNG version set in rawData()
    // this makes the snapshot linear.
    if (!fields.analog.isEmpty())
        metadata.insert(QStringLiteral("EXIF:PhotometricInterpretation"), 34892);
    const TExifToolMetadata meta(metadata);
    auto raw = std::make_unique<TRawData>(data.get(), meta, true);
    raw->parse(meta);
    return raw;
}

/// One LibRaw decode: the visible mosaic, black not subtracted, and LibRaw's data block.
struct Decoded {
    // Kept beside the mosaic because imgdata belongs to this LibRaw object, and the caller builds
    // its TRawData from it after decoding.
    std::unique_ptr<LibRaw> libraw = std::make_unique<LibRaw>();
    cv::Mat mosaic;
};

// Stops after unpack(), before any LibRaw processing, so the samples are still the raw values of
// the file. Returns false when a step fails or when there is no single-channel raw image;
// out.mosaic is then left untouched.
bool decodeDng(const QString &path, Decoded &out) {
    if (out.libraw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS ||
        out.libraw->unpack() != LIBRAW_SUCCESS || !out.libraw->imgdata.rawdata.raw_image)
        return false;
    const libraw_image_sizes_t &s = out.libraw->imgdata.sizes;
    // A view on LibRaw's buffer without a copy. raw_pitch is the row length in bytes, which is
    // what cv::Mat takes as its step; it may exceed raw_width * 2.
    const cv::Mat full(s.raw_height, s.raw_width, CV_16UC1, out.libraw->imgdata.rawdata.raw_image,
                       s.raw_pitch);
    // The margins are cut off so that position 0 is the first visible sample. The clone gives a
    // mosaic of its own, which bayer2rgb() can rescale without writing into LibRaw's buffer.
    out.mosaic = full(cv::Rect(s.left_margin, s.top_margin, s.width, s.height)).clone();
    return true;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot with the _data suffix first
// to fill the table for its namesake. QFETCH finds a column by the variable's name, so a column
// and its variable must be renamed together and keep the same type.
class tst_TRawData : public QObject {
    Q_OBJECT
private slots:
    void pattern_data();
    void pattern();
    void whiteBalance_data();
    void whiteBalance();
    void blackLevel_data();
    void blackLevel();
    void summaryLines();
    void invalidSnapshotDoesNotParse();

    void normaliseSyntheticDng_data();
    void normaliseSyntheticDng();
    void oddSizeAndOrientation();
    void packedMosaicTurns_data();
    void packedMosaicTurns();
    void balanceSaturates();
    void naiveDemosaicForUnknownPattern();
    void equalLevelsAreAnError();
    void flatColourSurvivesDemosaicing();

    void rawToSrgb_data();
    void rawToSrgb();
    void rawToSrgbMixesChannels();
    void srgbToRaw();
    void singularMatrixGivesEmpty();
    void wrongTypeRaises();
    void undoWhiteBalance_data();
    void undoWhiteBalance();

    void bayerRoi();
    void cropBayerMargin();
    void cameraProfile();
    void linearDngColourData();
};

void tst_TRawData::pattern_data() {
    QTest::addColumn<unsigned>("filters");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Ints>("indices");
    // The expected indices count red, first green, second green, blue, whereas the filter letters
    // run R G B G. Blue therefore goes from 2 to 3 and the second green from 3 to 2: RGGB's
    // letters 0 1 3 2 become 0 1 2 3.
    QTest::newRow("RGGB") << kRggb << "RGGB" << Ints{0, 1, 2, 3};
    QTest::newRow("GRBG") << kGrbg << "GRBG" << Ints{1, 0, 3, 2};
    QTest::newRow("BGGR") << kBggr << "BGGR" << Ints{3, 1, 2, 0};
    // A zero filter word reads as letter 0 at all four positions, hence four reds instead of an
    // empty pattern.
    QTest::newRow("filters 0") << 0u << "RRRR" << Ints{0, 0, 0, 0};
}

void tst_TRawData::pattern() {
    QFETCH(unsigned, filters);
    QFETCH(QString, pattern);
    QFETCH(Ints, indices);
    RawFields fields;
    fields.filters = filters;
    // Must exist before parsed(), since the pattern line is logged while the object is being built
    // and parsed.
    LogCapture log;
    const auto raw = parsed(fields);
    QCOMPARE(raw->cfaPattern(), pattern);
    for (int p = 0; p < 4; ++p)
        QCOMPARE(raw->cfaChannelIndices()[p], indices[p]);
    QVERIFY(log.contains("CFA Pattern: \"" + pattern + "\"", QtDebugMsg));
}

void tst_TRawData::whiteBalance_data() {
    QTest::addColumn<unsigned>("filters");
    QTest::addColumn<Floats>("camMul");
    QTest::addColumn<Floats>("balance");
    QTest::addColumn<Floats>("analog");
    QTest::addColumn<QString>("line");
    // The zero fourth multiplier takes the green value 1024, then all are divided by the smallest,
    // also 1024: 2, 1, 1.5 and 1. By position in RGGB that is 2 1 1 1.5.
    QTest::newRow("second green filled, divided by smallest")
        << kRggb << Floats{2048, 1024, 1536, 0} << Floats{2, 1, 1, 1.5} << Floats{}
        << "Able to get camera white balance";
    // The divisor is at least 1. Dividing by the smallest, 0.4, would give 1.25 and 2; instead the
    // multipliers stay as they are and are only put in position order.
    QTest::newRow("smallest below 1 divides by 1")
        << kRggb << Floats{0.5, 0.4f, 0.8f, 0.4f} << Floats{0.5, 0.4f, 0.4f, 0.8f} << Floats{}
        << "Able to get camera white balance";
    // The same multipliers land elsewhere under another pattern: green 1, red 2, blue 1.5, green
    // 1.
    QTest::newRow("GRBG by position") << kGrbg << Floats{2048, 1024, 1536, 1024} << Floats{1, 2, 1.5, 1}
                                      << Floats{} << "Able to get camera white balance";
    // No balance at all would render black: unity keeps the picture.
    QTest::newRow("no camera balance") << kRggb << Floats{0, 0, 0, 0} << Floats{1, 1, 1, 1} << Floats{}
                                       << "Cannot read camera white balance. Output color will be bad.";
    // Filters 0 gives no usable pattern, so the three analog values go out in fixed red, green,
    // green, blue order. The plausible camMul is there to show that it is not used.
    QTest::newRow("analog balance, in position order")
        << 0u << Floats{2, 1, 1.5, 1} << Floats{0.5, 1, 1, 0.8f} << Floats{0.5, 1, 0.8f}
        << "Able to get camera white balance from analog balance 0.5 1 0.8";
    // The same filters without an analog balance: good multipliers do not help when the pattern is
    // RRRR, and unity is the result.
    QTest::newRow("one green position, no analog")
        << 0u << Floats{2, 1, 1.5, 1} << Floats{1, 1, 1, 1} << Floats{}
        << "Cannot read camera white balance. Output color will be bad.";
}

void tst_TRawData::whiteBalance() {
    QFETCH(unsigned, filters);
    QFETCH(Floats, camMul);
    QFETCH(Floats, balance);
    QFETCH(Floats, analog);
    QFETCH(QString, line);
    RawFields fields;
    fields.filters = filters;
    fields.camMul = camMul;
    fields.analog = analog;
    LogCapture log;
    const auto raw = parsed(fields);
    for (int p = 0; p < 4; ++p)
        QCOMPARE(raw->cfaWhiteBalance()[p], balance[p]);
    QVERIFY(log.contains(line));
}

void tst_TRawData::blackLevel_data() {
    QTest::addColumn<unsigned>("libRawBlack");
    QTest::addColumn<QVariantMap>("metadata");
    QTest::addColumn<Floats>("levels");
    // A list from this tag replaces LibRaw's value even when that is higher, as in the row with
    // 2000, where the result is 1024.
    const QVariantMap fuji{{"RAF:BlackLevel", "1024 1024 1024 1024"}};
    const QVariantMap shortFuji{{"RAF:BlackLevel", "1000 1010"}};
    // For a CFA DNG the higher of the metadata and LibRaw's value wins: 200 against 256 gives 256,
    // 300 against 256 gives 300. Three values in the tag still fill four positions.
    const QVariantMap dng{{"File:FileType", "DNG"},
                          {"IFD0:BlackLevel", "256 256 256"},
                          {"IFD0:PhotometricInterpretation", 32803}};
    // Differs from dng in the photometric value alone, which is enough to have the metadata black
    // ignored, so LibRaw's 200 stays although 256 is higher.
    const QVariantMap linearDng{{"File:FileType", "DNG"},
                                {"IFD0:BlackLevel", "256 256 256"},
                                {"IFD0:PhotometricInterpretation", 34892}};
    QTest::newRow("LibRaw") << 512u << QVariantMap{} << Floats{512, 512, 512, 512};
    QTest::newRow("Fuji overrides higher") << 2000u << fuji << Floats{1024, 1024, 1024, 1024};
    QTest::newRow("short Fuji list repeats its last") << 0u << shortFuji << Floats{1000, 1010, 1010, 1010};
    QTest::newRow("DNG metadata above LibRaw") << 200u << dng << Floats{256, 256, 256, 256};
    QTest::newRow("DNG metadata below LibRaw") << 300u << dng << Floats{300, 300, 300, 300};
    QTest::newRow("DNG metadata of a linear image") << 200u << linearDng << Floats{200, 200, 200, 200};
}

void tst_TRawData::blackLevel() {
    QFETCH(unsigned, libRawBlack);
    QFETCH(QVariantMap, metadata);
    QFETCH(Floats, levels);
    RawFields fields;
    fields.black = libRawBlack;
    const auto raw = parsed(fields, cfaMetadata(metadata));
    for (int p = 0; p < 4; ++p)
        QCOMPARE(raw->blackLevels()[p], levels[p]);
}

void tst_TRawData::summaryLines() {
    RawFields fields;
    fields.camMul = {2048, 1024, 1536, 0};
    LogCapture log;
    // The result is dropped at once; only the lines logged on the way matter here.
    parsed(fields);
    const QStringList expected{"Parsed RAW Metadata:",           "Orientation 1",
                               "Black level 512 512 512 512",    "White level 16383 16383 16383 16383",
                               "CFA pattern \"RGGB\" - 0 1 2 3", "Red and Blue balance 2 1.5",
                               "White balance (CFA) 2 1 1 1.5",  "camera2sRGB\n1 0 0\n0 1 0\n0 0 1"};
    // Keeps info lines in the order they were logged, so the comparison covers order and
    // completeness too. The white balance line starting with "Able to" is left out because
    // whiteBalance() checks it.
    QStringList info;
    for (const auto &line : log.lines())
        if (line.type == QtInfoMsg && !line.message.startsWith("Able to"))
            info << line.message;
    QCOMPARE(info, expected);
}

void tst_TRawData::invalidSnapshotDoesNotParse() {
    const TExifToolMetadata meta(cfaMetadata());
    // A null data pointer must give an object that can still be asked and parsed: parse() logs one
    // line and returns without setting a pattern.
    TRawData raw(nullptr, meta, true);
    QVERIFY(!raw.isValid());
    QTest::ignoreMessage(QtInfoMsg, "RAW data is not valid, cannot parse.");
    raw.parse(meta);
    QVERIFY(raw.cfaPattern().isEmpty());

    const auto data = rawData({});
    // The third argument matters for a mosaic: the same fields that are valid with true are
    // rejected with false.
    QVERIFY(!TRawData(data.get(), meta, false).isValid());
}

void tst_TRawData::normaliseSyntheticDng_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Ints>("indices");
    QTest::newRow("RGGB") << "RGGB" << Ints{0, 1, 2, 3};
    QTest::newRow("GRBG") << "GRBG" << Ints{1, 0, 3, 2};
}

void tst_TRawData::normaliseSyntheticDng() {
    QFETCH(QString, pattern);
    QFETCH(Ints, indices);
    // Black 512, white 16383, unity balance: each sample value has a known normalised value.
    const QList<QPair<int, int>> cases{{512, 0}, {16383, 65535}, {8448, 32769}, {8447, 32765}};
    cv::Mat mosaic(32, 32, CV_16UC1); // LibRaw refuses images under 22 pixels
    for (int y = 0; y < mosaic.rows; ++y)
        for (int x = 0; x < mosaic.cols; ++x)
            mosaic.at<uint16_t>(y, x) = uint16_t(cases[(x + 3 * y) % 4].first);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("synthetic.dng");
    QString error;
    CfaDng::Spec spec;
    spec.pattern = pattern;
    QVERIFY2(CfaDng::write(path, mosaic, spec, &error), qPrintable(error));
    Decoded decoded;
    QVERIFY(decodeDng(path, decoded));
    QCOMPARE(decoded.mosaic.size(), mosaic.size());

    // The file type is given by hand because the metadata is not read from the written DNG; levels
    // and pattern come from LibRaw's decode of it.
    const TExifToolMetadata meta(cfaMetadata({{"File:FileType", "DNG"}}));
    TRawData raw(&decoded.libraw->imgdata, meta, true);
    raw.parse(meta);
    QCOMPARE(raw.cfaPattern(), pattern);
    for (int p = 0; p < 4; ++p) {
        QCOMPARE(raw.cfaChannelIndices()[p], indices[p]);
        QCOMPARE(raw.blackLevels()[p], 512.0f);
        QCOMPARE(raw.whiteLevels()[p], 16383.0f);
        QCOMPARE(raw.cfaWhiteBalance()[p], 1.0f);
    }
    // From here on decoded.mosaic holds normalised values, which the loop below compares instead
    // of the raw ones.
    const cv::Mat rgb = raw.bayer2rgb(decoded.mosaic);
    QCOMPARE(rgb.type(), CV_16UC3);
    QCOMPARE(rgb.size(), mosaic.size());
    for (int y = 0; y < mosaic.rows; ++y)
        for (int x = 0; x < mosaic.cols; ++x) {
            const int expected = cases[(x + 3 * y) % 4].second;
            QCOMPARE(int(decoded.mosaic.at<uint16_t>(y, x)), expected);
            // Position inside the 2 x 2 cell, row first: 0 and 1 on even rows, 2 and 3 on odd
            // ones. The packed mosaic has one pixel per cell, and indices[p] names the channel
            // that this position was stored in.
            const int p = 2 * (y & 1) + (x & 1);
            QCOMPARE(int(raw.packedMosaic().at<cv::Vec4w>(y / 2, x / 2)[indices[p]]), expected);
        }
}

void tst_TRawData::oddSizeAndOrientation() {
    const auto data = rawData({});
    const TExifToolMetadata meta(cfaMetadata({{"EXIF:Orientation", 6}}));
    TRawData raw(data.get(), meta, true);
    raw.parse(meta);
    QCOMPARE(raw.orientation(), 6);
    // 101 x 75 samples hold 50 x 37 whole cells, so 100 x 74 samples are used. Orientation 6 turns
    // the packed mosaic, whose size becomes 37 wide and 50 high.
    cv::Mat mosaic(75, 101, CV_16UC1, cv::Scalar(4000));
    const cv::Mat rgb = raw.bayer2rgb(mosaic);
    QCOMPARE(rgb.size(), cv::Size(100, 74)); // the result itself is not turned
    QCOMPARE(raw.packedMosaic().size(), cv::Size(37, 50));
    // A normalised 4000 would read 14402, so an unchanged value shows that the odd edge was not
    // touched.
    QCOMPARE(int(mosaic.at<uint16_t>(74, 100)), 4000); // last row and column ignored
}

void tst_TRawData::packedMosaicTurns_data() {
    QTest::addColumn<int>("orientation");
    QTest::newRow("1 as is") << 1;
    QTest::newRow("3 half turn") << 3;
    QTest::newRow("6 clockwise") << 6;
    QTest::newRow("8 counter-clockwise") << 8;
}

void tst_TRawData::packedMosaicTurns() {
    QFETCH(int, orientation);
    // 2 x 3 cells of 2 x 2 samples; every cell has a value of its own (a b c / d e f).
    constexpr int kRows = 2, kCols = 3;
    // The six values run from 1000 to 11000 in steps of 2000, inside the black to white range, so
    // none clips and the cells stay distinct after normalisation.
    cv::Mat mosaic(2 * kRows, 2 * kCols, CV_16UC1);
    for (int y = 0; y < mosaic.rows; ++y)
        for (int x = 0; x < mosaic.cols; ++x)
            mosaic.at<uint16_t>(y, x) = uint16_t(1000 + 2000 * ((y / 2) * kCols + x / 2));
    const auto data = rawData({});
    const TExifToolMetadata upright(cfaMetadata());
    // An upright run serves as the reference, which keeps this test independent of how values are
    // scaled or channels ordered.
    TRawData reference(data.get(), upright, true);
    reference.parse(upright);
    // Cloned because bayer2rgb() rescales its argument; the second run would otherwise start from
    // normalised samples and differ in value, not just in place.
    QVERIFY(!reference.bayer2rgb(mosaic.clone()).empty());
    const cv::Mat cells = reference.packedMosaic();
    QCOMPARE(cells.size(), cv::Size(kCols, kRows));

    const TExifToolMetadata meta(cfaMetadata({{"EXIF:Orientation", orientation}}));
    TRawData raw(data.get(), meta, true);
    raw.parse(meta);
    QVERIFY(!raw.bayer2rgb(mosaic.clone()).empty());
    const cv::Mat turned = raw.packedMosaic();
    const bool sideways = orientation == 6 || orientation == 8;
    // cv::Size takes width before height, so upright is (kCols, kRows) and a quarter turn swaps
    // the two.
    QCOMPARE(turned.size(), sideways ? cv::Size(kRows, kCols) : cv::Size(kCols, kRows));
    // Where each cell of the turned mosaic comes from: clockwise, the first row is the
    // first column read upwards (d a / e b / f c).
    for (int y = 0; y < turned.rows; ++y) {
        for (int x = 0; x < turned.cols; ++x) {
            // Points are (column, row). For orientation 6 the turned cell (0, 0) comes from (0,
            // 1), which is d, and (1, 0) from (0, 0), which is a. Orientation 8 starts with c from
            // (2, 0), followed by f.
            cv::Point from(x, y);
            if (orientation == 3)
                from = cv::Point(kCols - 1 - x, kRows - 1 - y);
            else if (orientation == 6)
                from = cv::Point(y, kRows - 1 - x);
            else if (orientation == 8)
                from = cv::Point(kCols - 1 - y, x);
            QVERIFY2(turned.at<cv::Vec4w>(y, x) == cells.at<cv::Vec4w>(from),
                     qPrintable(QString("cell %1,%2").arg(x).arg(y)));
        }
    }
}

void tst_TRawData::balanceSaturates() {
    RawFields fields;
    fields.camMul = {2, 1, 1, 1}; // red balance 2
    const auto raw = parsed(fields);
    cv::Mat mosaic(4, 4, CV_16UC1, cv::Scalar(9000)); // above the midpoint 8447.5
    raw->bayer2rgb(mosaic);
    // Red is 35048.9 * 2, about 70098, which must stop at 65535 and not wrap around in 16 bits.
    QCOMPARE(int(mosaic.at<uint16_t>(0, 0)), 65535);
    QCOMPARE(int(mosaic.at<uint16_t>(0, 1)), 35048); // (9000 - 512) / 15871 * 65535, truncated
}

void tst_TRawData::naiveDemosaicForUnknownPattern() {
    RawFields fields;
    // Letters G B R R form no Bayer layout, so no edge-aware conversion code fits. The fallback
    // must still return a full-size three-channel image, with a warning.
    fields.filters = filtersOf(1, 2, 0, 0); // positions 2 and 3 both red
    const auto raw = parsed(fields);
    QCOMPARE(raw->cfaChannelIndices()[2], 0);
    QCOMPARE(raw->cfaChannelIndices()[3], 0);
    cv::Mat mosaic(10, 12, CV_16UC1, cv::Scalar(16383));
    QTest::ignoreMessage(QtWarningMsg, "Naive demosaicing, should not be here");
    const cv::Mat rgb = raw->bayer2rgb(mosaic);
    QCOMPARE(rgb.size(), cv::Size(12, 10));
    QCOMPARE(rgb.type(), CV_16UC3);
}

void tst_TRawData::equalLevelsAreAnError() {
    RawFields fields;
    // White minus black is the divisor of the normalisation and would be 0 here. The contract is
    // an empty result with a critical message, and no packed mosaic left behind.
    fields.black = 4095;
    fields.white = 4095;
    const auto raw = parsed(fields);
    cv::Mat mosaic(4, 4, CV_16UC1, cv::Scalar(4000));
    LogCapture log;
    QVERIFY(raw->bayer2rgb(mosaic).empty());
    QVERIFY(log.contains("Invalid RAW levels", QtCriticalMsg));
    QVERIFY(raw->packedMosaic().empty());
}

void tst_TRawData::flatColourSurvivesDemosaicing() {
    // A flat colour stays that colour through normalisation, edge-aware demosaicing and the
    // sRGB curve, whatever the pattern: checks that the conversion code matches the pattern.
    // Raw levels truncated to integers move the encoded value by up to 3; interior pixels
    // of a flat field demosaic exactly.
    constexpr int kFlatTolerance = 4;
    // The last word adds GBRG, so that all four Bayer layouts are covered.
    for (unsigned filters : {kRggb, kGrbg, kBggr, filtersOf(1, 2, 0, 3)}) {
        RawFields fields;
        fields.filters = filters;
        const auto raw = parsed(fields);
        const QString pattern = raw->cfaPattern();
        // Linear raw levels 0.2, 0.5, 0.8 of the range for red, green and blue.
        const cv::Vec3w rgb(uint16_t(512 + 0.2 * 15871), uint16_t(512 + 0.5 * 15871),
                            uint16_t(512 + 0.8 * 15871));
        // The samples are placed by the pattern that TRawData reported. A wrong conversion code
        // would then exchange red and blue, 31751 against 59395, far beyond the tolerance.
        cv::Mat mosaic = CfaDng::flatMosaic(16, 16, pattern, rgb);
        const cv::Mat out = raw->bayer2rgb(mosaic);
        // The centre of a 16 x 16 image is far enough from the border to be free of edge handling.
        const cv::Vec3w centre = out.at<cv::Vec3w>(8, 8);
        const int expected[3] = {31751, 48190, 59395}; // (1.055 * v^0.4167 - 0.055) * 65535
        for (int c = 0; c < 3; ++c)
            QVERIFY2(
                std::abs(int(centre[c]) - expected[c]) <= kFlatTolerance,
                qPrintable(
                    QString("%1 channel %2: %3 vs %4").arg(pattern).arg(c).arg(centre[c]).arg(expected[c])));
    }
}

void tst_TRawData::rawToSrgb_data() {
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    // 131 is 0.002 of full scale, below the curve's switch at 0.0031308, so the linear part
    // applies: 131 * 12.92 = 1692.5, truncated to 1692.
    QTest::newRow("below the linear threshold") << 131 << 1692;
    QTest::newRow("full scale") << 65535 << 65535;
    QTest::newRow("black") << 0 << 0;
    QTest::newRow("mid grey") << 13107 << 31751; // 0.2: (1.055 * 0.2^0.4167 - 0.055) * 65535
}

void tst_TRawData::rawToSrgb() {
    QFETCH(int, in);
    QFETCH(int, out);
    const auto raw = parsed({});
    cv::Mat image(2, 3, CV_16UC3, cv::Scalar::all(in));
    raw->convertColor_raw2srgb(image);
    // Looks at the last pixel and the first, in different channels, so a loop that stops early is
    // noticed. The image is converted in place.
    QCOMPARE(int(image.at<cv::Vec3w>(1, 2)[0]), out);
    QCOMPARE(int(image.at<cv::Vec3w>(0, 0)[2]), out);
}

void tst_TRawData::rawToSrgbMixesChannels() {
    constexpr int kRounding = 1; // float arithmetic against the exact values below
    // Built by hand and not through parsed(), because rgb_cam has to be changed before the
    // TRawData is constructed.
    auto data = rawData({});
    const float matrix[3][3] = {{0.5f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.25f, 0.75f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            data->color.rgb_cam[r][c] = matrix[r][c];
    const TExifToolMetadata meta(cfaMetadata());
    TRawData raw(data.get(), meta, true);
    raw.parse(meta);
    // Camera RGB 0.4, 0.2, 0.8 of full scale; linear sRGB by rows of the matrix:
    // 0.5 * 0.4 + 0.5 * 0.2 = 0.3, 0.2, 0.25 * 0.2 + 0.75 * 0.8 = 0.65, then encoded
    // (1.055 v^0.4167 - 0.055) * 65535. The transposed matrix would give 0.2, 0.6, 0.6.
    cv::Mat image(1, 1, CV_16UC3, cv::Scalar(26214, 13107, 52428));
    raw.convertColor_raw2srgb(image);
    const cv::Vec3w px = image.at<cv::Vec3w>(0, 0);
    const int expected[3] = {38259, 31751, 54174};
    for (int c = 0; c < 3; ++c)
        QVERIFY2(std::abs(int(px[c]) - expected[c]) <= kRounding,
                 qPrintable(QString("channel %1: %2").arg(c).arg(px[c])));
}

void tst_TRawData::srgbToRaw() {
    const auto identity = parsed({});
    // White and black are fixed points of the sRGB curve, so with the identity matrix they must
    // come back exactly.
    const cv::Mat white(2, 2, CV_16UC3, cv::Scalar::all(65535));
    const cv::Mat black(2, 2, CV_16UC3, cv::Scalar::all(0));
    QCOMPARE(int(identity->convertColor_srgb2raw(white).at<cv::Vec3w>(1, 1)[1]), 65535);
    QCOMPARE(int(identity->convertColor_srgb2raw(black).at<cv::Vec3w>(1, 1)[1]), 0);

    // Half the identity: its inverse doubles, so white saturates.
    auto data = rawData({});
    for (int i = 0; i < 3; ++i)
        data->color.rgb_cam[i][i] = 0.5f;
    const TExifToolMetadata meta(cfaMetadata());
    TRawData halved(data.get(), meta, true);
    halved.parse(meta);
    QCOMPARE(int(halved.convertColor_srgb2raw(white).at<cv::Vec3w>(0, 0)[0]), 65535);
}

void tst_TRawData::singularMatrixGivesEmpty() {
    auto data = rawData({});
    // Leaves diag(1, 1, 0), whose determinant is 0. The failure is reported by a warning and an
    // empty image, not by an exception, so callers have to test for empty().
    data->color.rgb_cam[2][2] = 0.0f;
    const TExifToolMetadata meta(cfaMetadata());
    TRawData raw(data.get(), meta, true);
    raw.parse(meta);
    QTest::ignoreMessage(QtWarningMsg, "Camera to sRGB matrix has no inverse");
    QVERIFY(raw.convertColor_srgb2raw(cv::Mat(2, 2, CV_16UC3, cv::Scalar::all(30000))).empty());
}

void tst_TRawData::wrongTypeRaises() {
    const auto raw = parsed({});
    cv::Mat eight(2, 2, CV_8UC3, cv::Scalar::all(1));
    try {
        raw->convertColor_raw2srgb(eight);
        // Reached only when the call above returns normally.
        QFAIL("no exception");
    } catch (const cv::Exception &e) {
        QCOMPARE(e.code, cv::Error::StsAssert);
        // The texts come from the checked expression and the function name, so renaming the
        // parameter or the method means updating them here.
        QCOMPARE(QString::fromStdString(e.err), QStringLiteral("demosaic.type() == CV_16UC3"));
        QCOMPARE(QString::fromStdString(e.func), QStringLiteral("convertColor_raw2srgb"));
    }
    QVERIFY_THROWS_EXCEPTION(cv::Exception, raw->convertColor_srgb2raw(eight));
}

void tst_TRawData::undoWhiteBalance_data() {
    QTest::addColumn<Floats>("camMul");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("blue");
    QTest::addColumn<bool>("shared");
    // neutral = (m1 / m0, 1, m1 / m2); multipliers that give no camera's balance leave the
    // neutral at unity, which changes nothing.
    QTest::newRow("neutral 0.5 1 0.8") << Floats{2, 1, 1.25, 0} << 20000 << 32000 << false;
    // An infinite red multiplier would give a neutral of 1 / infinity = 0 and wipe out red; in the
    // next row the tiny blue one would give 12000 and saturate blue.
    QTest::newRow("neutral 0 1 1") << Floats{INFINITY, 1, 1, 0} << 40000 << 40000 << true;
    QTest::newRow("neutral 1 1 12000") << Floats{1, 1, 1.0f / 12000, 0} << 40000 << 40000 << true;
}

void tst_TRawData::undoWhiteBalance() {
    QFETCH(Floats, camMul);
    QFETCH(int, red);
    QFETCH(int, blue);
    QFETCH(bool, shared);
    RawFields fields;
    fields.camMul = camMul;
    const auto raw = parsed(fields);
    const cv::Mat image(2, 2, CV_16UC3, cv::Scalar(40000, 40000, 40000));
    const cv::Mat out = raw->undoWhiteBalance(image);
    // When nothing has to change the result shares the input's pixels, so writing to it would
    // alter the input; otherwise it is a separate image and the input stays intact.
    QCOMPARE(out.data == image.data, shared);
    const cv::Vec3w px = out.at<cv::Vec3w>(1, 1);
    QCOMPARE(int(px[0]), red);
    QCOMPARE(int(px[1]), 40000);
    QCOMPARE(int(px[2]), blue);
}

void tst_TRawData::bayerRoi() {
    const auto raw = parsed({});
    cv::Mat mosaic(20, 20, CV_16UC1, cv::Scalar(1000));
    raw->bayer2rgb(mosaic);
    // QRect's right and bottom are inclusive. Halving gives cell columns 1 to 3 and rows 1 to 2,
    // so 3 x 2 cells. These start at sample column 2, one before the wanted 3, hence left_margin
    // 1; the other edges fall on cell borders.
    const QRect rect(3, 2, 5, 4); // right 7, bottom 5
    const std::map<std::string, int> expected{{"top", 1},         {"left", 1},        {"width", 3},
                                              {"height", 2},      {"top_margin", 0},  {"bottom_margin", 0},
                                              {"left_margin", 1}, {"right_margin", 0}};
    QVERIFY(raw->calculate_bayerROImargin(rect) == expected);
    QCOMPARE(raw->getBayer_fromImageROI(rect).size(), cv::Size(3, 2));
    cv::Mat demosaiced(4, 6, CV_16UC3); // full resolution of those 3 x 2 cells
    // Cuts the surplus samples off again: 6 x 4 less one column on the left is the 5 x 4 that was
    // asked for.
    QCOMPARE(raw->cropDemosaic_fromImageROI(rect, demosaiced).size(), cv::Size(5, 4));
}

void tst_TRawData::cropBayerMargin() {
    const auto raw = parsed({});
    cv::Mat mosaic(40, 60, CV_16UC1);
    // Random samples make it unlikely that a crop taken at the wrong offset matches the remembered
    // corner.
    cv::randu(mosaic, 512, 16383);
    raw->bayer2rgb(mosaic);
    // Copied out before the crop: column 5, row 3 is the crop's origin and must become cell (0,
    // 0).
    const cv::Vec4w corner = raw->packedMosaic().at<cv::Vec4w>(3, 5);
    raw->crop_bayerMargin(cv::Rect(5, 3, 20, 10));
    QCOMPARE(raw->packedMosaic().size(), cv::Size(20, 10));
    QCOMPARE(raw->packedMosaic().at<cv::Vec4w>(0, 0), corner);
    // Columns 15 to 24 would fit the original 30 but not the remaining 20, so the crop is judged
    // against the current mosaic and raises instead of clipping.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, raw->crop_bayerMargin(cv::Rect(15, 0, 10, 10)));
}

void tst_TRawData::cameraProfile() {
    const auto raw = parsed({});
    const TExifToolMetadata noName(cfaMetadata());
    QTest::ignoreMessage(QtWarningMsg, "Could not load camera profile: \"\"");
    QVERIFY(!raw->getCameraProfile(noName).isLoaded());

    cv::Mat image(2, 2, CV_16UC3, cv::Scalar::all(1234));
    // An expected message covers one occurrence, so it has to be registered again for the second
    // lookup.
    QTest::ignoreMessage(QtWarningMsg, "Could not load camera profile: \"\"");
    QVERIFY(!raw->applyCameraProfile(image, noName));
    // On failure the method returns false and the image keeps its values, so a caller can go on
    // with it.
    QCOMPARE(int(image.at<cv::Vec3w>(0, 0)[0]), 1234);

    // A camera of the embedded profile set.
    const TExifToolMetadata canon(cfaMetadata({{"EXIF:Make", "Canon"}, {"EXIF:Model", "Canon EOS 6D"}}));
    QTest::ignoreMessage(QtInfoMsg, "Loaded camera profile: \"Canon EOS 6D\"");
    QVERIFY(raw->applyCameraProfile(image, canon));
    QVERIFY(int(image.at<cv::Vec3w>(0, 0)[0]) != 1234);
}

void tst_TRawData::linearDngColourData() {
    auto data = rawData({});
    // rawData() leaves the version at 0 without an analog balance, so it is set here to have the
    // fields taken as a linear DNG.
    data->idata.dng_version = 0x01040000;
    data->color.dng_color[0].illuminant = 17;
    data->color.dng_color[1].illuminant = 21;
    data->color.dng_color[0].colormatrix[0][0] = 0.12345678f; // x 10000, truncated: 1234
    data->color.dng_color[0].colormatrix[2][2] = -0.56789f;   // toward zero: -5678
    data->color.dng_color[1].forwardmatrix[1][2] = 0.5f;
    const TExifToolMetadata meta(QVariantMap{{"EXIF:PhotometricInterpretation", 34892}});
    // No mosaic is involved, so the third argument is false, the value that makes CFA data invalid
    // in invalidSnapshotDoesNotParse().
    TRawData raw(data.get(), meta, false);
    raw.parse(meta);
    QTest::ignoreMessage(QtInfoMsg, "Using native DNG information instead of camera profile defaults");
    const CameraProfile profile = raw.getCameraProfile(meta);
    QCOMPARE(profile.colorMatrix1().size(), 9);
    QCOMPARE(profile.colorMatrix1()[0], (SRational{1234, 10000}));
    // Matrices are flattened row by row, so [2][2] is element 2 * 3 + 2 = 8 and the forward
    // matrix's [1][2] is element 5.
    QCOMPARE(profile.colorMatrix1()[8], (SRational{-5678, 10000}));
    QCOMPARE(profile.forwardMatrix2()[5], (SRational{5000, 10000}));
    QCOMPARE(profile.calibrationIlluminant1().toInt(), 17u);
    QCOMPARE(profile.calibrationIlluminant2().toInt(), 21u);
}

// Supplies a main() with a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_TRawData)
#include "tst_trawdata.moc"
