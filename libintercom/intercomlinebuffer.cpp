/*
 * Splits incoming bytes at each newline and holds the unfinished rest in m_pending for the next
 * call. The bound is tested after each piece is added, so a line of exactly kMaxLineBytes passes
 * and one more byte switches to discarding.
 */
#include "intercomlinebuffer.h"

#include <QDebug>

QStringList IntercomLineBuffer::append(const QByteArray &bytes) {
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!m_discarding)
            m_pending.append(bytes.constData() + start, stop - start);
        if (!m_discarding && m_pending.size() > kMaxLineBytes) {
            qWarning() << "Refusing intercom message longer than" << kMaxLineBytes << "bytes";
            m_pending.clear();
            m_discarding = true;
        }
        if (end < 0)
            break;
        if (!m_discarding)
            lines.append(QString::fromUtf8(m_pending));
        // Reached for a refused line too: its newline is what lets the next line be collected
        // again.
        m_pending.clear();
        m_discarding = false;
        start = end + 1;
    }
    return lines;
}
