#pragma once

#include <QString>
#include <QTemporaryFile>

/// Takes over the process's standard error while it lives, for tests of code that writes its
/// messages for the user there directly.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    /// Gives standard error back and returns what was written to it.
    QString text();

private:
    void restore();

    QTemporaryFile m_file;
    int m_saved = -1;
};
