/*
 * Translates between the filter plug-in's shared records and what the window works with, in both
 * directions. Pixels go from planes of 15-bit samples to an interleaved 16-bit image with to16()
 * and return with to15(); settings go between fixed-size text fields and a map. The two directions
 * have to stay mirror images, so they share the field table of fieldsOf() and the scaling
 * constant. No state is kept between calls; the caller owns the planes and the parameters.
 */
#include "filterimageexchange.h"

#include "hostsettingsstore.h"

#include <parallelloop.h>

#include <QColorSpace>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using filterchannel::FilterParameters;
using filterchannel::IPCParams;

// The top level is 32768 itself, not 32767. That is why a shift by one does not do: 32768 << 1 is
// 65536, one more than 16 bits hold.
constexpr std::uint32_t kFull15 = 0x8000;
/// The RAW category as every document of the host has it: the host keeps no entry for it, and
/// its documents are never raw files.
constexpr const char *kOrdinaryRawEntry = R"({"category":"RAW","enabled":false,"model":"RAW"})";

/// One settings text of the parameters and the record key it stands for.
struct SettingsField {
    const char *key;
    char *text;
    std::size_t size;
};

// One table serves reading and writing, so a field added here is carried both ways. The cast drops
// const for the sake of settingsOf(), which may only read through the pointers.
template <typename P> std::array<SettingsField, 6> fieldsOf(P &p) {
    auto *m = const_cast<FilterParameters *>(&p);
    return {{{"Denoise", m->m_denoise, sizeof m->m_denoise},
             {"Sharpen", m->m_sharpen, sizeof m->m_sharpen},
             {"Enhance", m->m_enhance, sizeof m->m_enhance},
             {"Face Recovery", m->m_faceRecovery, sizeof m->m_faceRecovery},
             {"subjectSettings", m->m_subjectSettings, sizeof m->m_subjectSettings},
             {"maskStrokes", m->m_maskStrokes, sizeof m->m_maskStrokes}}};
}

/// The text of a field, bounded by the field whatever the peer left there.
QString fieldText(const SettingsField &f) {
    return QString::fromUtf8(f.text, qsizetype(strnlen(f.text, f.size - 1)));
}

std::uint16_t sampleAt(const unsigned char *row, std::int32_t x) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

} // namespace

std::uint16_t FilterImageExchange::to16(std::uint16_t sample15) {
    // Values above the full level are clamped first. Adding half the divisor rounds to nearest:
    // 16384 gives (16384 * 65535 + 16384) / 32768 = 32768, and 32768 gives 65535. The largest sum,
    // 2147467264, fits 32 bits.
    const std::uint32_t v = std::min<std::uint32_t>(sample15, kFull15);
    return std::uint16_t((v * 65535u + kFull15 / 2) / kFull15);
}

std::uint16_t FilterImageExchange::to15(std::uint16_t sample16) {
    // Rounds the same way with 65535 as divisor: 65535 gives 32768, and 32768 gives 16384. A
    // 15-bit sample that went through to16() comes back as the same number, so untouched pixels do
    // not drift.
    return std::uint16_t((std::uint32_t(sample16) * kFull15 + 65535u / 2) / 65535u);
}

std::shared_ptr<ImageData> FilterImageExchange::imageFromPlanes(const IPCParams &params,
                                                                const unsigned char *const planes[3],
                                                                const unsigned char *mask,
                                                                const QByteArray &icc) {
    const int width = params.width;
    const int height = params.height;
    const std::size_t rowBytes = std::size_t(params.rowBytes);
    cv::Mat colour(height, width, CV_16UC3);
    cv::Mat alpha;
    if (mask)
        alpha.create(height, width, CV_16UC1);
    const int source[3] = {0, params.grayscale ? 0 : 1, params.grayscale ? 0 : 2};
    parallelLoop(cv::Range(0, height), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            auto *out = colour.ptr<std::uint16_t>(y);
            for (int c = 0; c < 3; ++c) {
                const unsigned char *row = planes[source[c]] + std::size_t(y) * rowBytes;
                for (int x = 0; x < width; ++x)
                    out[3 * x + c] = to16(sampleAt(row, x));
            }
            if (mask) {
                const unsigned char *row = mask + std::size_t(y) * rowBytes;
                auto *a = alpha.ptr<std::uint16_t>(y);
                for (int x = 0; x < width; ++x)
                    a[x] = to16(sampleAt(row, x));
            }
        }
    });
    auto image = std::make_shared<ImageData>(colour, alpha);
    const QColorSpace space = icc.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(icc);
    image->setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return image;
}

QString FilterImageExchange::planesFromImage(const ImageData &image, const IPCParams &params,
                                             unsigned char *const planes[3], unsigned char *mask) {
    // Checked before the first write, because the loops below run over the record's size, not the
    // image's. Both error returns leave the planes as they were.
    if (image.width() != params.width || image.height() != params.height)
        return QStringLiteral("The result is %1 x %2 pixels; the host's image is %3 x %4.")
            .arg(image.width())
            .arg(image.height())
            .arg(params.width)
            .arg(params.height);
    cv::Mat colour = image.mat();
    if (colour.depth() != CV_8U && colour.depth() != CV_16U)
        return QStringLiteral("The result has a sample type the host does not take.");
    // 65535 / 255 is 257, so an 8-bit 255 becomes 65535 and 128 becomes 32896, which to15() takes
    // to 16448.
    const double scale = colour.depth() == CV_8U ? 65535.0 / 255.0 : 1.0;
    cv::Mat wide = colour; // a 16-bit result is read where it is
    if (colour.depth() == CV_8U)
        colour.convertTo(wide, CV_MAKETYPE(CV_16U, colour.channels()), scale);
    // The grey result has another type and so gets a new buffer; the pixels of image, which wide
    // may still share, are not overwritten.
    if (params.grayscale && wide.channels() == 3)
        cv::cvtColor(wide, wide, cv::COLOR_RGB2GRAY);
    cv::Mat alpha;
    if (mask && image.hasAlpha())
        image.alphaMat().convertTo(alpha, CV_16U, scale);
    const int channels = wide.channels();
    const int planeCount = params.grayscale ? 1 : 3;
    const std::size_t rowBytes = std::size_t(params.rowBytes);
    parallelLoop(cv::Range(0, params.height), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto *in = wide.ptr<std::uint16_t>(y);
            for (int p = 0; p < planeCount; ++p) {
                unsigned char *row = planes[p] + std::size_t(y) * rowBytes;
                for (int x = 0; x < params.width; ++x) {
                    // A one-channel result can fill a colour document: min(p, 0) is 0 for the
                    // three planes. With three channels p picks its own.
                    const std::uint16_t v = to15(in[channels * x + std::min(p, channels - 1)]);
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
            // Without an alpha in the result the mask keeps what the host put there.
            if (!alpha.empty()) {
                const auto *a = alpha.ptr<std::uint16_t>(y);
                unsigned char *row = mask + std::size_t(y) * rowBytes;
                for (int x = 0; x < params.width; ++x) {
                    const std::uint16_t v = to15(a[x]);
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
        }
    });
    return QString();
}

QVariantMap FilterImageExchange::settingsOf(const FilterParameters &params) {
    QVariantMap record;
    bool stored = false;
    for (const SettingsField &f : fieldsOf(params)) {
        const QString text = fieldText(f);
        // An empty text, {} and [] count as defaults; a single field with other content makes the
        // whole record a stored one.
        stored = stored || (text != QLatin1String("{}") && text != QLatin1String("[]") && !text.isEmpty());
        record.insert(QString::fromLatin1(f.key), text);
    }
    if (!stored)
        return {{QStringLiteral("version"), 0}};
    record.insert(QStringLiteral("version"), 1);
    record.insert(QStringLiteral("manual"), params.m_manual != 0);
    // Without it a restored image would keep a new image's first RAW model, "Linear RAW", and
    // be reconciled as a linear raw file once Autopilot answers, which turns the restored
    // noise reduction off.
    record.insert(QStringLiteral("RAW"), QString::fromLatin1(kOrdinaryRawEntry));
    return record;
}

QString FilterImageExchange::storeSettings(const QVariantMap &controls, FilterParameters &params) {
    const QVariantMap record = HostSettingsStore::recordOf(controls);
    QStringList tooLong;
    for (const SettingsField &f : fieldsOf(params)) {
        const QString key = QString::fromLatin1(f.key);
        if (!record.contains(key))
            continue;
        const QByteArray text = record.value(key).toString().toUtf8();
        // The length counts UTF-8 bytes, and equality is already too long, as the closing zero
        // needs a place: a field of 4 bytes takes 3.
        if (std::size_t(text.size()) >= f.size) {
            tooLong.append(key);
            continue;
        }
        // Clears the remains of a longer former text and leaves the closing zero.
        std::memset(f.text, 0, f.size);
        std::memcpy(f.text, text.constData(), std::size_t(text.size()));
    }
    params.m_version = 1;
    params.m_manual = record.value(QStringLiteral("manual")).toBool() ? 1 : 0;
    return tooLong.isEmpty() ? QString()
                             : QStringLiteral("Settings too long for the host: ") + tooLong.join(", ");
}
