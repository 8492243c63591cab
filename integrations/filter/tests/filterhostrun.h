#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

/// One run of the test host with the filter plug-in, for tests that drive the plug-in
/// across processes: what the host printed and how long it took.
class FilterHostRun {
public:
    /// Writes the "InstallDir" setting the plug-in reads (no setting for a null value).
    static bool writeInstallSetting(const QString &value);
    /// Runs the test host with the plug-in and arguments; extra adds to the environment.
    /// watch, when given, sees the host's standard error so far whenever more arrives.
    static FilterHostRun run(const QStringList &arguments, const QProcessEnvironment &extra = {},
                             const std::function<void(const QString &err)> &watch = {});

    /// The text after "name " on the line of standard output that starts with it.
    QString line(const QString &name) const;

    QString out;
    QString err;
    qint64 elapsedMs = 0;
};
