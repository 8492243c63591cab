#pragma once

#include <QByteArray>
#include <QStringList>

/// Cuts the bytes of one connection into the protocol's "\n"-terminated lines. A line is
/// handed out only once it is complete, however many reads it took to arrive; a line that
/// grows past the bound is refused as a whole (logged once) and the bytes up to its end are
/// dropped, so that neither a cut request nor its tail is ever acted on.
class IntercomLineBuffer {
public:
    /// Longest line accepted, without its "\n".
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

    /// Appends what arrived and returns every line it completes, in order, without "\n".
    QStringList append(const QByteArray &bytes);

private:
    QByteArray m_pending;
    bool m_discarding = false; // inside a refused line, until its "\n"
};
