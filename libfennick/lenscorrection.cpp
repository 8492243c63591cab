#include "lenscorrection.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <lensfun.h>
#include <processlocalelock.h>

#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString databasePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/lensfun/db");
}

std::unique_ptr<lfDatabase> loadDatabase(const QString &path) {
    auto database = std::make_unique<lfDatabase>();
    bool loaded = false;
    {
        // Loading sets the process's numeric locale for a while, which an embedded interpreter
        // cannot bear while it starts or runs.
        const std::unique_lock<ProcessLocaleLock> alone(ProcessLocaleLock::instance());
        loaded = database->LoadDirectory(QFile::encodeName(path).constData());
    }
    if (loaded)
        qInfo() << "Loaded lensfun database from" << path;
    else if (!QFileInfo(path).isDir())
        qCritical() << "Could not find lensfun database at path:" << path;
    else
        qCritical() << "Could not load lensfun database at path due to invalid format:" << path;
    return database;
}

/// The process-wide lens database: loaded once, by whoever needs it first or beforehand on a
/// thread of its own, which is joined before the database goes (the process may end while it
/// loads; the exiting thread never holds the locale lock that the load waits for).
class DatabaseLoader {
public:
    ~DatabaseLoader() {
        if (m_thread.joinable())
            m_thread.join();
    }

    void preload() {
        // Asked for again, it returns at once, never waiting for a load in progress.
        if (m_preloadAsked.exchange(true))
            return;
        const QMutexLocker lock(&m_mutex);
        // The database is looked at only when no thread can be writing it.
        if (m_thread.joinable() || m_database)
            return;
        // The loading thread never takes the mutex, so a waiter may join it holding the mutex.
        m_thread = std::thread([this, path = databasePath()] { m_database = loadDatabase(path); });
    }

    const lfDatabase &get() {
        const QMutexLocker lock(&m_mutex);
        if (m_thread.joinable())
            m_thread.join();
        if (!m_database)
            m_database = loadDatabase(databasePath());
        return *m_database;
    }

private:
    QMutex m_mutex;
    std::atomic<bool> m_preloadAsked{false};
    std::thread m_thread;
    std::unique_ptr<lfDatabase> m_database;
};

DatabaseLoader g_database;

constexpr int kModifyFlags = LF_MODIFY_TCA | LF_MODIFY_VIGNETTING | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
constexpr int kMinFillSize = 512;

QString mlstr(const lfMLstr text) {
    return QString::fromUtf8(text ? lf_mlstr_get(text) : "");
}

/// Source positions of all three colour channels for rows [firstRow, firstRow + maps' rows) of
/// the image, from the lens modifier, in three two-channel float maps of the image's width.
void buildMaps(const lfModifier &modifier, int firstRow, cv::Mat (&maps)[3]) {
    const int width = maps[0].cols;
    std::vector<float> buffer(6 * size_t(width), 0.0f);
    for (int r = 0; r < maps[0].rows; ++r) {
        const int y = firstRow + r;
        const bool done = modifier.ApplySubpixelGeometryDistortion(0.0f, float(y), width, 1, buffer.data());
        for (int c = 0; c < 3; ++c) {
            auto *row = maps[c].ptr<cv::Vec2f>(r);
            for (int x = 0; x < width; ++x)
                row[x] = done ? cv::Vec2f(buffer[6 * size_t(x) + 2 * c], buffer[6 * size_t(x) + 2 * c + 1])
                              : cv::Vec2f(float(x), float(y));
        }
    }
}

/// Maps for rows [firstRow, endRow) of an image width pixels wide.
void makeMaps(const lfModifier &modifier, int firstRow, int endRow, int width, cv::Mat (&maps)[3]) {
    for (cv::Mat &map : maps)
        map.create(endRow - firstRow, width, CV_32FC2);
    buildMaps(modifier, firstRow, maps);
}

/// Calls fn(firstRow, endRow) for bands of rows [begin, end) in parallel. The maps are made
/// band by band where they are used: whole, three of them take 24 bytes a pixel, several times
/// the image they correct.
void forEachBand(int begin, int end, const std::function<void(int, int)> &fn) {
    constexpr int kBandRows = 32;
    const int bands = (end - begin + kBandRows - 1) / kBandRows;
    parallelIndices(0, bands, [&](int band) {
        const int first = begin + band * kBandRows;
        fn(first, std::min(end, first + kBandRows));
    });
}

/// Marks the pixels of rows [firstRow, firstRow + maps' rows) whose source lies inside the
/// image in all three channels.
void markValid(const cv::Mat (&maps)[3], int firstRow, cv::Mat &valid) {
    const float maxX = float(valid.cols - 1), maxY = float(valid.rows - 1);
    for (int r = 0; r < maps[0].rows; ++r) {
        uchar *out = valid.ptr<uchar>(firstRow + r);
        for (int x = 0; x < valid.cols; ++x) {
            bool inside = true;
            for (const cv::Mat &map : maps) {
                const cv::Vec2f s = map.ptr<cv::Vec2f>(r)[x];
                inside = inside && s[0] >= 0.0f && s[0] <= maxX && s[1] >= 0.0f && s[1] <= maxY;
            }
            out[x] = inside ? 1 : 0;
        }
    }
}

/// Largest-area rectangle of valid pixels (row histograms with a stack, one pass).
QRect largestValidRect(const cv::Mat &valid) {
    const int width = valid.cols;
    std::vector<int> heights(size_t(width) + 1, 0);
    std::vector<int> stack;
    stack.reserve(size_t(width) + 1);
    QRect best;
    qint64 bestArea = 0;
    for (int y = 0; y < valid.rows; ++y) {
        const uchar *row = valid.ptr<uchar>(y);
        for (int x = 0; x < width; ++x)
            heights[x] = row[x] ? heights[x] + 1 : 0;
        stack.clear();
        for (int x = 0; x <= width; ++x) {
            while (!stack.empty() && heights[stack.back()] >= heights[x]) {
                const int h = heights[stack.back()];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const qint64 area = qint64(h) * (x - left);
                if (area > bestArea) {
                    bestArea = area;
                    best = QRect(left, y - h + 1, x - left, h);
                }
            }
            stack.push_back(x);
        }
    }
    return best;
}

/// The source rectangle that each channel's map needs for a requested region.
class ParallelFillRoi : public cv::ParallelLoopBody {
public:
    ParallelFillRoi(QRect region, const cv::Mat *red, const cv::Mat *green, const cv::Mat *blue) :
        m_maps{red, green, blue}, m_rects{region, region, region} {}

    void operator()(const cv::Range &range) const override {
        for (int i = range.start; i < range.end; ++i)
            findMinRect(*m_maps[i], m_rects[i]);
    }

    void findMinRect(const cv::Mat &map, QRect &rect) const {
        const int w = map.cols, h = map.rows;
        int x1, y1, x2, y2;
        rect.getCoords(&x1, &y1, &x2, &y2);
        const int c0 = std::max(x1, 0), c1 = std::min(x2, w), r0 = std::max(y1, 0), r1 = std::min(y2, h);
        const auto sx = [&](int r, int c) { return map.ptr<cv::Vec2f>(r)[c][0]; };
        const auto sy = [&](int r, int c) { return map.ptr<cv::Vec2f>(r)[c][1]; };
        const auto allColumns = [&](auto test) {
            for (int c = c0; c < c1; ++c)
                if (!test(c))
                    return false;
            return true;
        };
        const auto allRows = [&](auto test) {
            for (int r = r0; r < r1; ++r)
                if (!test(r))
                    return false;
            return true;
        };

        int top = 0;
        if (y1 > 0 && x1 >= x2) {
            top = y1;
        } else if (y1 > 0) {
            for (int r = std::min(y1, h - 1); r >= 1; --r)
                if (allColumns([&](int c) { return sy(r, c) - r >= r - y1; })) {
                    top = r;
                    break;
                }
        }
        int bottom = h;
        if (y2 < h && x1 >= x2) {
            bottom = y2;
        } else if (y2 < h) {
            for (int r = std::max(y2, 0); r < h; ++r)
                if (allColumns([&](int c) { return sy(r, c) - r <= r - y2; })) {
                    bottom = r;
                    break;
                }
        }
        int right = w;
        if (x1 < w && y1 >= y2) {
            right = x1;
        } else if (x1 < w) {
            for (int c = std::max(x1, 0); c < w; ++c)
                if (allRows([&](int r) { return sx(r, c) - c <= c - x2; })) {
                    right = c;
                    break;
                }
        }
        int left = 0;
        if (x1 > 0 && y1 >= y2) {
            left = x1;
        } else if (x1 > 0) {
            for (int c = std::min(x1, w - 1); c >= 1; --c)
                if (allRows([&](int r) { return sx(r, c) - c >= c - x1; })) {
                    left = c;
                    break;
                }
        }

        // At least 512 pixels each way, but never more than the image holds: a smaller
        // image must not get a rectangle that starts before its edge.
        const int width = std::min(std::max({x2 - x1 + 1, right - left, kMinFillSize}), w);
        const int height = std::min(std::max({y2 - y1 + 1, bottom - top, kMinFillSize}), h);
        const int x = std::max(left + width <= w ? left : w - width, 0);
        const int y = std::max(top + height <= h ? top : h - height, 0);
        rect = QRect(x, y, width, height);
    }

    QRect minRoi() const {
        const QRect &r = m_rects[0], &g = m_rects[1], &b = m_rects[2];
        const int x = std::min({r.x(), g.x(), b.x()});
        const int y = std::min({r.y(), g.y(), b.y()});
        const int width = std::min(b.width(), std::max(r.width(), g.width()));
        const int height = std::min(b.height(), std::max(r.height(), g.height()));
        return QRect(x, y, width, height);
    }

private:
    const cv::Mat *m_maps[3];
    mutable QRect m_rects[3];
};

void logInvalidData() {
    qCritical() << "Null camera or lens passed to lens correction";
    qCritical() << "Skipping lens correction due to invalid data";
}

} // namespace

LensCorrection::LensCorrection(const TMetadata &metadata, QSize size) : m_metadata(metadata), m_size(size) {
    loadLensData();
}

void LensCorrection::preloadDatabase() {
    g_database.preload();
}

LensCorrection::~LensCorrection() {
    lf_free(m_lenses);
    lf_free(m_cameras);
}

void LensCorrection::loadLensData() {
    const lfDatabase &database = g_database.get();
    const QByteArray make = m_metadata.make().toUtf8();
    const QByteArray model = m_metadata.model().toUtf8();
    // Empty names match every entry of the database; they identify no camera.
    if (!make.isEmpty() || !model.isEmpty())
        m_cameras = database.FindCamerasExt(make.constData(), model.constData(), 0);
    if (!m_cameras || !m_cameras[0]) {
        qInfo() << "No camera found from metadata, cannot do lens correction";
        return;
    }
    const lfCamera *camera = m_cameras[0];
    qInfo() << "Found camera model:" << mlstr(camera->Maker) << mlstr(camera->Model);
    const QString lensMake = m_metadata.lensMake();
    const QString lensModel = m_metadata.lensModel();
    qInfo() << "Lens Make / Model:" << lensMake << "/" << lensModel;
    if (!lensModel.isEmpty())
        m_lenses =
            database.FindLenses(camera, lensMake.toUtf8().constData(), lensModel.toUtf8().constData(), 0);
    if (!m_lenses || !m_lenses[0]) {
        qWarning() << "No lens found for camera, cannot do lens correction";
        return;
    }
    const lfLens *lens = m_lenses[0];
    qInfo() << "Found camera lens:" << mlstr(lens->Maker) << mlstr(lens->Model) << lens->Score;
    m_modifier = getMod(camera, lens);
    findCropRect();
    m_initialized = true;
}

std::unique_ptr<lfModifier> LensCorrection::getMod(const lfCamera *camera, const lfLens *lens) const {
    auto modifier = std::make_unique<lfModifier>(lens, camera->CropFactor, m_size.width(), m_size.height());
    modifier->Initialize(lens, LF_PF_F32, m_metadata.focalLength(), m_metadata.aperture(), 1.0f, 0.0f,
                         LF_RECTILINEAR, kModifyFlags, false);
    return modifier;
}

void LensCorrection::findCropRect() {
    qInfo() << "Finding the corrected image's picture area";
    const int w = m_size.width(), h = m_size.height();
    cv::Mat valid(h, w, CV_8U);
    forEachBand(0, h, [&](int first, int end) {
        cv::Mat maps[3];
        makeMaps(*m_modifier, first, end, w, maps);
        markValid(maps, first, valid);
    });
    m_cropRect = largestValidRect(valid);
}

void LensCorrection::apply(cv::Mat &image, QSize size, QRect region) const {
    if (!m_initialized) {
        qCritical() << "Lens correction is not initialized. Not applying lens correction.";
        return;
    }
    applyCorrection(m_cameras[0], m_lenses[0], image, size, region);
}

void LensCorrection::applyCorrection(const lfCamera *camera, const lfLens *lens, cv::Mat &image, QSize size,
                                     QRect region) const {
    if (!camera || !lens) {
        logInvalidData();
        return;
    }
    const int w = m_size.width(), h = m_size.height();
    // A region other than the whole image is corrected as that part of the whole: its maps
    // are the whole image's there, shifted to the region's pixels.
    const bool part = region.isValid() && region != QRect(QPoint(0, 0), size);
    const int top = part ? std::max(region.top(), 0) : 0;
    const int left = part ? std::max(region.left(), 0) : 0;
    const int rowEnd = part ? std::min(region.bottom() + 1, h) : h;
    const int colEnd = part ? std::min(region.right() + 1, w) : w;

    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    if (planes.size() < 3)
        throw std::out_of_range("Lens correction needs three colour channels");

    cv::Mat outputs[3];
    for (int c = 0; c < 3; ++c)
        outputs[c].create(rowEnd - top, colEnd - left, planes[size_t(c)].type());
    forEachBand(top, rowEnd, [&](int first, int end) {
        cv::Mat maps[3];
        makeMaps(*m_modifier, first, end, w, maps);
        for (int c = 0; c < 3; ++c) {
            cv::Mat map = maps[c].colRange(left, colEnd);
            if (part)
                map -= cv::Scalar(left, top);
            cv::Mat band = outputs[c].rowRange(first - top, end - top);
            cv::remap(planes[size_t(c)], band, map, cv::noArray(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                      cv::Scalar(0));
        }
    });
    for (int c = 0; c < 3; ++c)
        planes[size_t(c)] = outputs[c];
    // The planes are copies, so the corrected ones go straight back into the image's own
    // pixels: a merged copy of the whole image would only add to the read's peak.
    cv::merge(planes, image);
    qInfo() << "Lens correction applied";

    if (m_cropRect.size() == m_size)
        return;
    const cv::Rect bounds(0, 0, image.cols, image.rows);
    cv::Rect crop;
    if (image.size() == cv::Size(w, h))
        crop = cv::Rect(m_cropRect.x(), m_cropRect.y(), std::min(image.cols, m_cropRect.width()),
                        std::min(image.rows, m_cropRect.height()));
    else
        crop = cv::Rect(m_cropRect.x(), m_cropRect.y(), image.cols - std::max(m_cropRect.x(), 0),
                        image.rows - std::max(m_cropRect.y(), 0));
    image = image(crop & bounds).clone();
}

QRect LensCorrection::fillRoi(QRect region, QSize size) const {
    if (!m_initialized)
        return region;
    return findFillRoi(m_cameras[0], m_lenses[0], size, region);
}

QRect LensCorrection::findFillRoi(const lfCamera *camera, const lfLens *lens, QSize size,
                                  QRect region) const {
    Q_UNUSED(size)
    if (!camera || !lens) {
        logInvalidData();
        return QRect();
    }
    // Finding the rectangle walks whole rows and columns of the maps, so all of them are made.
    cv::Mat maps[3];
    for (cv::Mat &map : maps)
        map.create(m_size.height(), m_size.width(), CV_32FC2);
    forEachBand(0, m_size.height(), [&](int first, int end) {
        cv::Mat band[3];
        for (int c = 0; c < 3; ++c)
            band[c] = maps[c].rowRange(first, end);
        buildMaps(*m_modifier, first, band);
    });
    const ParallelFillRoi fill(region, &maps[0], &maps[1], &maps[2]);
    parallelItems(cv::Range(0, 3), fill);
    QRect result = region.united(fill.minRoi());
    if (m_cropRect.width() != m_size.width() || m_cropRect.height() != m_size.height()) {
        qInfo() << "Adding crop x/y to fill roi" << result;
        result.setRight(result.right() + m_cropRect.x());
        result.setBottom(result.bottom() + m_cropRect.y());
        qInfo() << "Final fill roi:" << result;
    }
    return result & QRect(QPoint(0, 0), m_size);
}
