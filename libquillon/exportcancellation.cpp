/*
 * Counts the open requests of each path, so that cancel() is accepted only between begin() and the
 * last matching end(), and consume() reports a cancellation once.
 */
#include "exportcancellation.h"

void ExportCancellation::begin(const QString &outputPath) {
    QMutexLocker lock(&m_mutex);
    ++m_inFlight[outputPath];
}

void ExportCancellation::end(const QString &outputPath) {
    QMutexLocker lock(&m_mutex);
    const auto it = m_inFlight.find(outputPath);
    if (it == m_inFlight.end())
        return;
    // With two requests open the count falls to 1 and the cancellation stays.
    if (--it.value() > 0)
        return;
    m_inFlight.erase(it);
    m_canceled.remove(outputPath);
}

bool ExportCancellation::cancel(const QString &outputPath) {
    QMutexLocker lock(&m_mutex);
    if (!m_inFlight.contains(outputPath))
        return false;
    m_canceled.insert(outputPath);
    return true;
}

bool ExportCancellation::consume(const QString &outputPath) {
    QMutexLocker lock(&m_mutex);
    return m_canceled.remove(outputPath);
}
