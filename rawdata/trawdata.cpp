/*
 * Turns a sensor mosaic into 16-bit sRGB and can take sRGB back to camera colour. parse() must run
 * first: it fills the levels, channel order, balance and matrix that bayer2rgb() uses, and without
 * it the levels leave no range. bayer2rgb() normalises through lookup tables, keeps a half-size
 * four-channel mosaic in m_packedMosaic, then demosaics and colour-converts. The crop and region
 * methods work on that stored mosaic, so they follow bayer2rgb(). Pixel work sits in loop bodies
 * that handle separate row ranges.
 */
#include "trawdata.h"

#include <QDebug>
#include <QStringList>

#include <cameraprofile.h>
#include <tmetadata.h>

#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kCfaPhotometric = 32803;
constexpr float kFullScale = 65535.0f;
constexpr int kSampleValues = 65536;

// The negated test sends NaN to 0 along with negatives. Both limits are checked before the cast
// because converting an out-of-range float to an integer is undefined.
uint16_t truncToUInt16(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= kFullScale)
        return 65535;
    return static_cast<uint16_t>(v);
}

/// Normalised, balanced value of every possible sample, one table per mosaic position.
using PositionTables = std::array<std::vector<uint16_t>, 4>;

// Positions run top-left, top-right, bottom-left, bottom-right within a 2x2 cell. With black 1000,
// range 15000 and balance 2, a sample of 4000 gives 3000 / 15000 * 2 = 0.4 and is stored as 26214;
// samples up to 1000 give 0 and those from 8500 up clip to 65535. The range must be positive,
// which bayer2rgb() checks beforehand.
PositionTables buildNormalisationTables(const std::array<float, 4> &black, const std::array<float, 4> &range,
                                        const std::array<float, 4> &balance) {
    PositionTables tables;
    for (int p = 0; p < 4; ++p) {
        tables[p].resize(kSampleValues);
        for (int v = 0; v < kSampleValues; ++v) {
            const float n =
                std::clamp((static_cast<float>(v) - black[p]) / range[p] * balance[p], 0.0f, 1.0f);
            tables[p][v] = static_cast<uint16_t>(n * kFullScale);
        }
    }
    return tables;
}

/// Normalises the two mosaic rows of each cell row in place and fills the packed mosaic.
class ParallelNormalise : public cv::ParallelLoopBody {
public:
    ParallelNormalise(cv::Mat region, cv::Mat packed, const PositionTables &tables,
                      const std::array<int32_t, 4> &channelIndex) :
        m_region(region),
        m_packed(packed), m_tables(tables), m_channel(channelIndex) {}

    void operator()(const cv::Range &cellRows) const override {
        cv::Mat region = m_region, packedMosaic = m_packed; // writable headers of the shared pixels
        // Cell row y owns mosaic rows 2y and 2y + 1 and packed row y, so separate ranges write to
        // separate pixels.
        for (int y = cellRows.start; y < cellRows.end; ++y) {
            uint16_t *even = region.ptr<uint16_t>(2 * y);
            uint16_t *odd = region.ptr<uint16_t>(2 * y + 1);
            auto *packed = packedMosaic.ptr<cv::Vec4w>(y);
            for (int x = 0; x < packedMosaic.cols; ++x) {
                // This order must match the position order of the tables and of the channel
                // indices.
                uint16_t *samples[4] = {even + 2 * size_t(x), even + 2 * size_t(x) + 1, odd + 2 * size_t(x),
                                        odd + 2 * size_t(x) + 1};
                for (int p = 0; p < 4; ++p) {
                    // The normalised value goes to two places: back into the mosaic for
                    // demosaicing and into the packed cell. For a BGGR pattern the indices are 3,
                    // 1, 2, 0, so the bottom-right sample lands in channel 0.
                    const uint16_t out = m_tables[p][*samples[p]];
                    *samples[p] = out;
                    packed[x][m_channel[p]] = out;
                }
            }
        }
    }

private:
    cv::Mat m_region;
    cv::Mat m_packed;
    // The tables and indices are held by reference and must outlive the loop; the tables are a
    // local of bayer2rgb().
    const PositionTables &m_tables;
    const std::array<int32_t, 4> &m_channel;
};

class ParallelRawToSrgb : public cv::ParallelLoopBody {
public:
    ParallelRawToSrgb(cv::Mat image, const cv::Matx33f &matrix) : m_image(image), m_matrix(matrix) {}

    void operator()(const cv::Range &rows) const override {
        const cv::Matx33f m = m_matrix;
        cv::Mat image = m_image;
        for (int y = rows.start; y < rows.end; ++y) {
            auto *px = image.ptr<cv::Vec3w>(y);
            for (int x = 0; x < image.cols; ++x) {
                // All three inputs are read before the inner loop because it overwrites the same
                // pixel.
                const float r = px[x][0], g = px[x][1], b = px[x][2];
                for (int c = 0; c < 3; ++c) {
                    // Row c of the matrix gives output channel c. The result may be negative or
                    // above 1; negatives take the straight-line branch below, so pow() does not
                    // see them, and the clamp then cuts both ends. A linear 0.5 encodes to about
                    // 0.735.
                    const float lin = (m(c, 0) * r + m(c, 1) * g + m(c, 2) * b) / kFullScale;
                    // Encoded in double, kept in float: full scale then stays exactly 1.
                    float e;
                    if (static_cast<double>(lin) <= 0.0031308)
                        e = lin * 12.92f;
                    else
                        e = static_cast<float>(1.055 * static_cast<double>(std::pow(lin, 0.4167f)) - 0.055);
                    e = std::clamp(e, 0.0f, 1.0f);
                    px[x][c] = static_cast<uint16_t>(e * kFullScale);
                }
            }
        }
    }

private:
    cv::Mat m_image;
    cv::Matx33f m_matrix;
};

/// Linear, quantised value of every sRGB sample.
std::vector<uint16_t> buildSrgbToLinearTable() {
    // One entry for each 16-bit value lets the loop index with a raw sample and no bounds check.
    // Sample 32768 is about 0.5 encoded and 0.214 linear, so its entry is near 14000.
    std::vector<uint16_t> table(kSampleValues);
    for (int v = 0; v < kSampleValues; ++v) {
        const float s = static_cast<float>(v / 65535.0);
        float lin = s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
        lin = std::clamp(lin, 0.0f, 1.0f);
        table[v] = static_cast<uint16_t>(lin * kFullScale);
    }
    return table;
}

// Linearises through the table first and applies the inverse matrix second, since the matrix holds
// for linear light only. Table values are already on the 0 to 65535 scale, so the product needs no
// further scaling before it is truncated.
class ParallelSrgbToRaw : public cv::ParallelLoopBody {
public:
    ParallelSrgbToRaw(const cv::Mat &in, cv::Mat out, const cv::Matx33f &inverse,
                      const std::vector<uint16_t> &toLinear) :
        m_in(in),
        m_out(out), m_inverse(inverse), m_toLinear(toLinear) {}

    void operator()(const cv::Range &rows) const override {
        const cv::Matx33f m = m_inverse;
        cv::Mat out = m_out;
        for (int y = rows.start; y < rows.end; ++y) {
            const auto *src = m_in.ptr<cv::Vec3w>(y);
            auto *dst = out.ptr<cv::Vec3w>(y);
            for (int x = 0; x < m_in.cols; ++x) {
                const float q0 = m_toLinear[src[x][0]], q1 = m_toLinear[src[x][1]],
                            q2 = m_toLinear[src[x][2]];
                for (int c = 0; c < 3; ++c)
                    dst[x][c] = truncToUInt16(m(c, 0) * q0 + m(c, 1) * q1 + m(c, 2) * q2);
            }
        }
    }

private:
    // A reference to the caller's header and, below, to the table: both must stay alive while the
    // loop runs.
    const cv::Mat &m_in;
    cv::Mat m_out;
    cv::Matx33f m_inverse;
    const std::vector<uint16_t> &m_toLinear;
};

class ParallelScaleRedBlue : public cv::ParallelLoopBody {
public:
    ParallelScaleRedBlue(cv::Mat image, float red, float blue) : m_image(image), m_red(red), m_blue(blue) {}

    void operator()(const cv::Range &rows) const override {
        cv::Mat image = m_image;
        for (int y = rows.start; y < rows.end; ++y) {
            auto *px = image.ptr<cv::Vec3w>(y);
            for (int x = 0; x < image.cols; ++x) {
                // A factor of 0.5 turns 40000 into 20000; a factor of 2 would saturate it at 65535
                // rather than wrap. Green in px[x][1] is left alone.
                px[x][0] = truncToUInt16(px[x][0] * m_red);
                px[x][2] = truncToUInt16(px[x][2] * m_blue);
            }
        }
    }

private:
    cv::Mat m_image;
    float m_red;
    float m_blue;
};

// Packed channels 1 and 2 hold the first and second green.
bool isGreen(int channelIndex) {
    return channelIndex == 1 || channelIndex == 2;
}

/// The edge-aware Bayer conversion for the colours of positions 3 and 2, or -1.
int demosaicCode(int c3, int c2) {
    // OpenCV names its Bayer codes after the second and third pixels of the second row, which in a
    // repeating cell are positions 3 and 2. RGGB has indices 0, 1, 2, 3, so blue and green are
    // found there and the BG code is right for it.
    if (c3 == 3 && isGreen(c2))
        return cv::COLOR_BayerBG2RGB_EA;
    if (isGreen(c3) && c2 == 0)
        return cv::COLOR_BayerGR2RGB_EA;
    if (isGreen(c3) && c2 == 3)
        return cv::COLOR_BayerGB2RGB_EA;
    if (c3 == 0 && isGreen(c2))
        return cv::COLOR_BayerRG2RGB_EA;
    // Indices left at 0 by an incomplete pattern end up here, and bayer2rgb() then uses the naive
    // path.
    return -1;
}

} // namespace

// The matrix gets its size and float type here because parse() writes it element by element. Until
// then it is zero and has no inverse, so convertColor_srgb2raw() returns an empty image.
TRawData::TRawData(const libraw_data_t *data, const TMetadata &metadata, bool pipeline) :
    m_pipeline(pipeline), m_libdrumlin(data, metadata), m_cameraToSrgb(3, 3, CV_32F, cv::Scalar(0)) {}

bool TRawData::isValid() const {
    return m_pipeline && m_libdrumlin.isValid();
}

void TRawData::parse(const TMetadata &metadata) {
    // This tests the LibRaw copy and not isValid(), so an object outside the raw pipeline is still
    // parsed.
    if (!m_libdrumlin.isValid()) {
        qInfo() << "RAW data is not valid, cannot parse.";
        return;
    }
    // The order matters: parseWhiteBalance() looks up positions in the pattern, and
    // parseDngBlackLevel() compares its value with the levels set here.
    parseLevels(metadata);
    parsePattern();
    parseWhiteBalance();
    const auto &rgbCam = m_libdrumlin.cameraToSrgb();
    // LibRaw's matrix has four columns; the fourth is dropped because demosaiced pixels have one
    // green.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_cameraToSrgb.at<float>(r, c) = rgbCam[r][c];
    m_orientation = metadata.orientation();
    parseDngBlackLevel(metadata);
    logSummary();
}

void TRawData::parseLevels(const TMetadata &metadata) {
    for (int i = 0; i < 4; ++i) {
        // The common black is added to the per-channel part as integers: 500 with 12, 10, 10, 12
        // gives 512, 510, 510, 512.
        m_blackLevels[i] =
            static_cast<float>(uint32_t(m_libdrumlin.channelBlack()[i] + m_libdrumlin.black()));
        m_whiteLevels[i] = static_cast<float>(m_libdrumlin.whiteLevel());
    }
    const QString fujiKey = QStringLiteral("RAF:BlackLevel");
    if (!metadata.hasKey(fujiKey))
        return;
    const QList<int> fuji = metadata.toIntList(metadata.getKey(fujiKey).toString());
    if (fuji.isEmpty())
        return;
    // Fewer than four values: the last one stands for the missing positions.
    QList<int> levels;
    // A list of 1022, 1023 becomes 1022, 1023, 1023, 1023.
    for (int i = 0; i < 4; ++i)
        levels.append(fuji.value(i, fuji.last()));
    qDebug() << "Has Fuji black level:" << levels[0] << levels[1] << levels[2] << levels[3];
    // These replace the LibRaw sums instead of adding to them.
    for (int i = 0; i < 4; ++i)
        m_blackLevels[i] = static_cast<float>(levels[i]);
}

void TRawData::parsePattern() {
    const auto &letters = m_libdrumlin.colorLetters();
    const QString text = QString::fromUtf8(letters.data(), 4);
    int greens = 0;
    for (int p = 0; p < 4; ++p) {
        // The filter word holds two bits per position, lowest first, and each pair indexes the
        // colour letters. A low byte of 0x94 reads 0, 1, 1, 2, which with the letters RGBG spells
        // RGGB.
        const int index = (m_libdrumlin.filters() >> (2 * p)) & 3;
        const QChar letter = index < text.size() ? text.at(index) : QChar();
        // Stopping at a missing or non-Latin-1 letter leaves a short pattern and zero indices for
        // the rest; parseWhiteBalance() then may not find its four colours.
        if (letter.isNull() || letter.unicode() > 0xFF)
            break;
        // The string must start empty, because a letter's index in it is later used as its mosaic
        // position.
        m_cfaPattern.append(letter);
        // Red goes to channel 0 and blue to 3, while greens count up from 1 in scan order. Any
        // other letter keeps index 0.
        if (letter == u'R')
            m_cfaChannelIndex[p] = 0;
        else if (letter == u'B')
            m_cfaChannelIndex[p] = 3;
        else if (letter == u'G')
            m_cfaChannelIndex[p] = ++greens;
    }
    qDebug() << "CFA Pattern:" << m_cfaPattern;
}

void TRawData::parseWhiteBalance() {
    const int rPos = m_cfaPattern.indexOf(u'R');
    const int g1Pos = m_cfaPattern.indexOf(u'G');
    const int g2Pos = m_cfaPattern.lastIndexOf(u'G');
    const int bPos = m_cfaPattern.indexOf(u'B');
    // Two different green positions are required; with a single green, both searches return the
    // same index.
    if (g1Pos != g2Pos && rPos >= 0 && g1Pos >= 0 && g2Pos >= 0 && bPos >= 0) {
        // Multipliers follow the order of the colour letters, not of the mosaic, so they are
        // looked up by letter and stored by position. Pattern letters were picked from this same
        // string, so these lookups cannot return -1.
        const QString letters = QString::fromUtf8(m_libdrumlin.colorLetters().data(), 4);
        const auto mul = m_libdrumlin.whiteBalanceMultipliers();
        float r = mul[letters.indexOf(u'R')];
        float g1 = mul[letters.indexOf(u'G')];
        float g2 = mul[letters.lastIndexOf(u'G')];
        float b = mul[letters.indexOf(u'B')];
        // A missing green borrows the other: 2000, 1000, 1500, 0 is treated as if both greens were
        // 1000.
        if (g1 == 0.0f && g2 != 0.0f)
            g1 = g2;
        if (g2 == 0.0f && g1 != 0.0f)
            g2 = g1;
        // Multipliers of 0 would blacken their positions: such a file has no camera balance.
        if (r > 0.0f && g1 > 0.0f && g2 > 0.0f && b > 0.0f) {
            // Dividing by the smallest multiplier turns 2048, 1024, 1536, 1024 into 2, 1, 1.5, 1.
            // Without it the tables would clip nearly every sample above black. When the smallest
            // is below 1 the divisor is 1 and the values stay as they are.
            const float m = std::max(1.0f, std::min({r, g1, g2, b}));
            r /= m;
            g1 /= m;
            g2 /= m;
            b /= m;
            qInfo() << "Able to get camera white balance";
            m_cfaWhiteBalance[rPos] = r;
            m_cfaWhiteBalance[g1Pos] = g1;
            m_cfaWhiteBalance[g2Pos] = g2;
            m_cfaWhiteBalance[bPos] = b;
            m_redBalance = r;
            m_blueBalance = b;
            return;
        }
    }
    // Reached when the pattern lacks one of its four colours or a multiplier is not positive.
    // Files that are not linear DNGs hold zeros here and so take the unity branch.
    const auto &a = m_libdrumlin.analogBalance();
    if (a[0] == 0.0f || a[1] == 0.0f || a[2] == 0.0f) {
        // Unity balance keeps the picture visible, if with a colour cast.
        qCritical() << "Cannot read camera white balance. Output color will be bad.";
        m_cfaWhiteBalance = {1.0f, 1.0f, 1.0f, 1.0f};
        m_redBalance = 1.0f;
        m_blueBalance = 1.0f;
        return;
    }
    qInfo() << "Able to get camera white balance from analog balance" << a[0] << a[1] << a[2];
    m_cfaWhiteBalance = {a[0], a[1], a[1], a[2]};
    m_redBalance = a[0];
    m_blueBalance = a[2];
}

void TRawData::parseDngBlackLevel(const TMetadata &metadata) {
    const QVariantMap &map = metadata.metadata();
    if (map.value(QStringLiteral("File:FileType")).toString().toLower() != QLatin1String("dng"))
        return;
    // The starting value lies below any level of zero or more, so finding no match changes
    // nothing.
    double candidate = -1.0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String("BlackLevel")))
            continue;
        // Swapping the tag name keeps the prefix, so a black level is judged by the photometric
        // value of its own image and not by that of another image in the file.
        QString photometricKey = it.key();
        photometricKey.replace(QLatin1String("BlackLevel"), QLatin1String("PhotometricInterpretation"));
        bool ok = false;
        const int photometric = map.value(photometricKey).toInt(&ok);
        // The first number stands for all positions: "256 256 256 256" gives 256. With several
        // matches the last in key order wins.
        if (ok && photometric == kCfaPhotometric)
            candidate = it.value().toString().split(u' ').first().toDouble();
    }
    // The value replaces the levels only if it exceeds all four: 256 replaces 0, 0, 0, 0, but 511
    // leaves 512, 510, 510, 512 untouched.
    if (std::all_of(m_blackLevels.begin(), m_blackLevels.end(), [&](float b) { return candidate > b; })) {
        m_blackLevels.fill(static_cast<float>(candidate));
        qDebug() << "DNG metadata: Assign blacklevel from dng metadata" << candidate;
    }
}

void TRawData::logSummary() const {
    const auto &b = m_blackLevels;
    const auto &w = m_whiteLevels;
    const auto &i = m_cfaChannelIndex;
    const auto &wb = m_cfaWhiteBalance;
    qInfo() << "Parsed RAW Metadata:";
    qInfo() << "Orientation" << m_orientation;
    qInfo() << "Black level" << b[0] << b[1] << b[2] << b[3];
    qInfo() << "White level" << w[0] << w[1] << w[2] << w[3];
    qInfo() << "CFA pattern" << m_cfaPattern << "-" << i[0] << i[1] << i[2] << i[3];
    qInfo() << "Red and Blue balance" << m_redBalance << m_blueBalance;
    qInfo() << "White balance (CFA)" << wb[0] << wb[1] << wb[2] << wb[3];
    QString matrix = QStringLiteral("camera2sRGB");
    for (int r = 0; r < 3; ++r)
        matrix += QStringLiteral("\n%1 %2 %3")
                      .arg(m_cameraToSrgb.at<float>(r, 0))
                      .arg(m_cameraToSrgb.at<float>(r, 1))
                      .arg(m_cameraToSrgb.at<float>(r, 2));
    qInfo().noquote() << matrix;
}

cv::Mat TRawData::bayer2rgb(const cv::Mat &mosaic) {
    // Clearing the lowest bit drops an odd last row or column, so a width of 4001 becomes 4000 and
    // one of 1 becomes 0, which counts as empty.
    const cv::Size even(mosaic.cols & ~1, mosaic.rows & ~1);
    if (mosaic.empty() || even.empty()) {
        qInfo() << "Empty bayer data in the raw pipeline";
        return {};
    }
    CV_Assert(mosaic.type() == CV_16UC1);
    std::array<float, 4> range;
    for (int p = 0; p < 4; ++p) {
        range[p] = m_whiteLevels[p] - m_blackLevels[p];
        // This guards the division in the table builder. The negated form rejects NaN too.
        if (!(range[p] > 0.0f)) {
            qCritical() << "Invalid RAW levels: white level" << m_whiteLevels[p] << "is not above black level"
                        << m_blackLevels[p];
            return {};
        }
    }
    // A view, not a copy: normalising it writes to the caller's pixels, so passing the same mosaic
    // in again would normalise it twice.
    cv::Mat region = mosaic(cv::Rect(cv::Point(0, 0), even));
    // Zero fill matters because a channel that no position maps to is not written by the loop.
    cv::Mat packed(even.height / 2, even.width / 2, CV_16UC4, cv::Scalar::all(0));

    qInfo() << "raw_pipeline: Start mosaicing";
    const PositionTables tables = buildNormalisationTables(m_blackLevels, range, m_cfaWhiteBalance);
    parallelLoop(cv::Range(0, packed.rows), ParallelNormalise(region, packed, tables, m_cfaChannelIndex));

    // Only the stored mosaic is turned; the returned picture keeps the sensor's orientation. Other
    // values, mirrored ones included, leave the mosaic unturned.
    switch (m_orientation) {
    case 3:
        cv::rotate(packed, m_packedMosaic, cv::ROTATE_180);
        break;
    case 6:
        cv::rotate(packed, m_packedMosaic, cv::ROTATE_90_CLOCKWISE);
        break;
    case 8:
        cv::rotate(packed, m_packedMosaic, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        m_packedMosaic = packed;
    }

    qInfo() << "raw_pipeline: Start demosaicing";
    cv::Mat rgb;
    const int code = demosaicCode(m_cfaChannelIndex[3], m_cfaChannelIndex[2]);
    if (code >= 0) {
        // An odd mosaic width leaves a gap at the end of each row of the view, so the region is
        // copied into one block first.
        cv::demosaicing(region.isContinuous() ? region : region.clone(), rgb, code);
    } else {
        qWarning() << "Naive demosaicing, should not be here";
        rgb = naiveDemosaic(packed, even);
    }
    qInfo() << "raw:pipeline: Start color correction";
    convertColor_raw2srgb(rgb);
    return rgb;
}

// Builds one RGB pixel per cell and enlarges the result to the full even size, so fine detail is
// lost. It takes the unturned mosaic, which keeps it in line with the demosaiced path.
cv::Mat TRawData::naiveDemosaic(const cv::Mat &packed, cv::Size size) const {
    std::vector<cv::Mat> planes;
    cv::split(packed, planes);
    cv::Mat green;
    // Averages the two greens, so 1000 and 1010 give 1005.
    cv::addWeighted(planes[1], 0.5, planes[2], 0.5, 0.0, green);
    cv::Mat half, full;
    cv::merge(std::vector<cv::Mat>{planes[0], green, planes[3]}, half);
    cv::resize(half, full, size, 0.0, 0.0, cv::INTER_LINEAR);
    return full;
}

void TRawData::convertColor_raw2srgb(cv::Mat &demosaic) const {
    CV_Assert(demosaic.type() == CV_16UC3);
    parallelLoop(cv::Range(0, demosaic.rows), ParallelRawToSrgb(demosaic, cv::Matx33f(m_cameraToSrgb)));
}

cv::Mat TRawData::convertColor_srgb2raw(const cv::Mat &srgbImage) const {
    CV_Assert(srgbImage.type() == CV_16UC3);
    cv::Mat inverse;
    // With this method OpenCV returns exactly 0 for a singular matrix.
    if (cv::invert(m_cameraToSrgb, inverse, cv::DECOMP_LU) == 0.0) {
        qWarning() << "Camera to sRGB matrix has no inverse";
        return {};
    }
    // Built on the first call and shared by later ones; initialising a local static is thread-safe
    // in C++.
    static const std::vector<uint16_t> toLinear = buildSrgbToLinearTable();
    cv::Mat out(srgbImage.size(), CV_16UC3);
    parallelLoop(cv::Range(0, srgbImage.rows),
                 ParallelSrgbToRaw(srgbImage, out, cv::Matx33f(inverse), toLinear));
    return out;
}

cv::Mat TRawData::undoWhiteBalance(const cv::Mat &image) const {
    const auto [nr, ng, nb] = m_libdrumlin.neutral();
    Q_UNUSED(ng)
    const bool unity = nr == 1.0f && nb == 1.0f;
    // The returned header shares its pixels with the input, so writing to the result would change
    // the input too.
    if (unity || nr >= 10000.0f || nr <= 0.0f || nb <= 0.0f || nb >= 10000.0f)
        return image;
    CV_Assert(image.type() == CV_16UC3);
    // The loop body works in place, so the clone is what protects the input.
    cv::Mat out = image.clone();
    parallelLoop(cv::Range(0, out.rows), ParallelScaleRedBlue(out, nr, nb));
    return out;
}

// A failed load is only logged and the profile is returned regardless, so callers must test
// isLoaded() as applyCameraProfile() does.
CameraProfile TRawData::getCameraProfile(const TMetadata &metadata) const {
    CameraProfile profile;
    const QString name = metadata.cameraName();
    if (!name.isEmpty() && profile.load(QStringLiteral(":/profiles/") + name + QStringLiteral(".gz")))
        qInfo() << "Loaded camera profile:" << name;
    else
        qWarning() << "Could not load camera profile:" << name;
    // Runs after the load so that the file's own matrices and illuminants replace those of the
    // loaded profile.
    if (m_libdrumlin.isLinearDng()) {
        qInfo() << "Using native DNG information instead of camera profile defaults";
        profile.setColorMatrix1(rationals3x3(m_libdrumlin.firstColorMatrix()));
        profile.setColorMatrix2(rationals3x3(m_libdrumlin.secondColorMatrix()));
        profile.setForwardMatrix1(rationals3x3(m_libdrumlin.firstForwardMatrix()));
        profile.setForwardMatrix2(rationals3x3(m_libdrumlin.secondForwardMatrix()));
        profile.setCalibrationIlluminant1(m_libdrumlin.firstIlluminant());
        profile.setCalibrationIlluminant2(m_libdrumlin.secondIlluminant());
    }
    return profile;
}

bool TRawData::applyCameraProfile(cv::Mat &image, const TMetadata &metadata) const {
    CameraProfile profile = getCameraProfile(metadata);
    if (!profile.isLoaded())
        return false;
    // The exposure is set on this local profile before apply() runs, so nothing carries over to
    // the next image.
    profile.setBaseLineExposure(metadata.iso());
    qInfo() << "Applying camera profile";
    return profile.apply(image);
}

// The result is a view into the same buffer. Later region calls count cells from the new corner.
void TRawData::crop_bayerMargin(cv::Rect rect) {
    m_packedMosaic = m_packedMosaic(rect);
}

// QRect's right and bottom are inclusive, hence the + 1 in the sizes. For x from 3 to 8 the cells
// are 1 to 4: left 1, width 4. Those cover pixels 2 to 9, so one pixel is trimmed on either side
// and 6 remain.
std::map<std::string, int> TRawData::calculate_bayerROImargin(const QRect &rect) const {
    // Rounds down for negatives as well: -1 belongs to cell -1, where integer division would give
    // 0.
    const auto cell = [](int v) { return static_cast<int>(std::floor(v / 2.0)); };
    const auto odd = [](int v) { return v % 2 != 0; };
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    return {
        {"top", std::max(cell(y1), 0)},   {"width", std::min(cell(x2) - cell(x1) + 1, m_packedMosaic.cols)},
        {"left", std::max(cell(x1), 0)},  {"height", std::min(cell(y2) - cell(y1) + 1, m_packedMosaic.rows)},
        {"top_margin", odd(y1) ? 1 : 0},  {"bottom_margin", odd(y2) ? 0 : 1},
        {"left_margin", odd(x1) ? 1 : 0}, {"right_margin", odd(x2) ? 0 : 1},
    };
}

cv::Mat TRawData::getBayer_fromImageROI(const QRect &rect) const {
    auto roi = calculate_bayerROImargin(rect);
    const int top = roi["top"], left = roi["left"];
    // The end is capped again because a start above 0 plus the capped size can still pass the edge
    // of the mosaic.
    const cv::Range rows(top, std::min(top + roi["height"], m_packedMosaic.rows));
    const cv::Range cols(left, std::min(left + roi["width"], m_packedMosaic.cols));
    return m_packedMosaic(rows, cols);
}

// The image must be the full-resolution rendering of the cells that getBayer_fromImageROI() gives
// for the same rectangle. In the example of x from 3 to 8, an image 8 pixels wide keeps columns 1
// to 6.
cv::Mat TRawData::cropDemosaic_fromImageROI(const QRect &rect, cv::Mat &image) const {
    auto roi = calculate_bayerROImargin(rect);
    return image(cv::Range(roi["top_margin"], image.rows - roi["bottom_margin"]),
                 cv::Range(roi["left_margin"], image.cols - roi["right_margin"]));
}
