#pragma once

#include <QString>
#include <QStringList>

/// What the launch arguments ask of the host integration. A plain value, made by parse().
struct LaunchArguments {
    enum class Host {
        None,         // a start by the user: files, if any, are opened as usual
        Editor,       // an external editor started us: --editor=NAME file...
        FilterPlugin, // the filter plug-in started us under its program name
    };

    /// Program name under which the filter plug-in starts the application, with no other argument.
    static constexpr const char *kFilterProgramName = "Velmora_Lumicor_PS_Plugin";

    /// Reads an argument list with the program path first, as QCoreApplication::arguments().
    /// Relative file names are made absolute against the current directory. An editor name
    /// holding "::" is refused (with a warning): the start is then one by the user.
    static LaunchArguments parse(const QStringList &arguments);

    Host host = Host::None;
    QString editorName;
    QStringList files;
    bool silent = false;
    bool noResize = false;
};
