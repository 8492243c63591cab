/*
 * Points descriptor 2 at a temporary file, keeping a duplicate of the old one, so writes that
 * bypass stdio are caught too.
 */
#include "stderrcapture.h"

#include <cstdio>

#include <unistd.h>

StderrCapture::StderrCapture() {
    if (!m_file.open())
        return;
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    if (m_saved >= 0)
        dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    restore();
}

QString StderrCapture::text() {
    restore();
    m_file.seek(0);
    return QString::fromUtf8(m_file.readAll());
}

void StderrCapture::restore() {
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    // Makes a second call, such as the destructor's after text(), do nothing.
    m_saved = -1;
}
