/*
 * Installs a Qt message handler that appends each message to a list under a mutex, then forwards
 * it. The handler is a static function, so it finds the living object through s_active. Searches
 * run on a copy of the list from lines(), without holding the mutex.
 */
#include "logcapture.h"

#include <QStringList>

namespace {
LogCapture *s_active = nullptr;
}

LogCapture::LogCapture() {
    Q_ASSERT(!s_active);
    s_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    s_active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    LogCapture *self = s_active;
    if (!self)
        return;
    {
        // The lock ends before forwarding, so a previous handler that calls lines() cannot
        // deadlock on this non-recursive mutex.
        QMutexLocker lock(&self->m_mutex);
        self->m_lines.append({type, message});
    }
    if (self->m_previous)
        self->m_previous(type, context, message);
}

QList<LogCapture::Line> LogCapture::lines() const {
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::messages() const {
    QStringList result;
    for (const Line &line : lines())
        result.append(line.message);
    return result;
}

bool LogCapture::contains(const QString &text, QtMsgType type) const {
    for (const Line &line : lines()) {
        if (line.type == type && line.message.contains(text))
            return true;
    }
    return false;
}

bool LogCapture::contains(const QString &text) const {
    return count(text) > 0;
}

// Counts lines, not occurrences: a line with the text twice adds 1.
int LogCapture::count(const QString &text) const {
    int n = 0;
    for (const Line &line : lines())
        n += line.message.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear() {
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}
