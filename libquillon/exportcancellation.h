#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

/// The cancellation record of one export queue, shared (std::shared_ptr) by the queue's
/// front, its worker and every output it started, so an output thread that outlives the
/// worker still asks a live record. Thread-safe: every member takes the record's mutex.
///
/// Only outputs in flight can be cancelled: a path counts as in flight from the moment its
/// save request is sent until the request is answered, and a cancellation that is still
/// unconsumed when the last request of its path ends is dropped with it.
class ExportCancellation {
public:
    /// A save request for outputPath was sent.
    void begin(const QString &outputPath);
    /// A save request for outputPath was answered.
    void end(const QString &outputPath);
    /// Records a cancellation when outputPath is in flight; answers whether it did.
    bool cancel(const QString &outputPath);
    /// Answers whether a cancellation of outputPath is recorded, and consumes it.
    bool consume(const QString &outputPath);

private:
    QMutex m_mutex;
    QHash<QString, int> m_inFlight;
    QSet<QString> m_canceled;
};
