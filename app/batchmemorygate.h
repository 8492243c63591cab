#pragma once

#include <QVariantMap>
#include <QtGlobal>

#include <map>

class ImageData;

/// Keeps the images of a batch within a memory bound. Every file in flight holds an estimate
/// of what its images take at its current stage (read, waiting, processed, queued for
/// writing); a file may start only while the estimates with its own stay within the bound,
/// and always when no file holds anything, so that an image larger than the bound still goes
/// through, alone. Used from one thread.
class BatchMemoryGate {
public:
    explicit BatchMemoryGate(qint64 bound) : m_bound(bound) {}

    /// The bound of the batch mode: the setting "batchMemoryBudgetMB" in mebibytes, else
    /// 1 GiB, but never more than one image read may take.
    static qint64 defaultBound();
    /// The part of a batch's bound that its images may take: what the process holds apart
    /// from them (resident bytes when the batch starts: libraries and start-up) and the ExifTool
    /// interpreters it starts for reading and for copying metadata come off first. Never below 0,
    /// where files go through one at a time.
    static qint64 imageBound(qint64 batchBound, qint64 resident, int readInterpreters, int copyInterpreters);

    qint64 bound() const { return m_bound; }
    qint64 held() const { return m_held; }
    bool holdsAny() const { return !m_estimates.empty(); }

    /// Whether a file estimated at bytes may start now.
    bool admits(qint64 bytes) const;
    /// Whether a file in flight may hold bytes now in place of its estimate.
    bool admits(int file, qint64 bytes) const;
    /// Sets the estimate of one file, replacing what it held before.
    void hold(int file, qint64 bytes);
    /// The file holds nothing any more.
    void release(int file);

    /// The pixel count that an image's metadata map declares (the largest picture in the
    /// file), 0 when it says nothing.
    static qint64 declaredPixels(const QVariantMap &metadata);
    /// A file being read: the decoded image with what the decoder keeps meanwhile (for a raw
    /// file the sensor data, the developed image and the lens-correction maps).
    static qint64 readingBytes(qint64 pixels, bool raw);
    /// A file being processed: its input, the result and the working copies of a tile.
    static qint64 processingBytes(qint64 pixels);
    /// What an image holds in memory, colour and alpha.
    static qint64 imageBytes(const ImageData *image);

private:
    qint64 m_bound;
    qint64 m_held = 0;
    std::map<int, qint64> m_estimates;
};
