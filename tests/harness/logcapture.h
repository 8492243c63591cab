#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

/// Records every log line written while it lives, from any thread, and passes each line
/// on to the handler that was installed before it (so QTest::ignoreMessage still works).
/// Create it on the test's thread; only one may live at a time.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Line> lines() const;
    QStringList messages() const;
    /// True when some line of the given level contains the text.
    bool contains(const QString &text, QtMsgType type) const;
    /// True when some line of any level contains the text.
    bool contains(const QString &text) const;
    /// Number of lines that contain the text.
    int count(const QString &text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QList<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};
