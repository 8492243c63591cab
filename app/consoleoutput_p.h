#pragma once

#include <QByteArray>
#include <QLatin1Char>
#include <QString>

#include <cstdio>

// The batch's messages for the user, each flushed as it is written.

inline void writeText(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

inline void writeOut(const QString &line) {
    writeText(stdout, line + QLatin1Char('\n'));
}

inline void writeErr(const QString &line) {
    writeText(stderr, line + QLatin1Char('\n'));
}
