/*
 * Reads the argument list in one pass: the program name may mark a launch by the filter plug-in,
 * then each further argument sets an option, is ignored or becomes an absolute file path. Whether
 * an editor is the host is settled only after the loop, when the last --editor has been seen.
 */
#include "launcharguments.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr QLatin1String kEditorOption("--editor=");
constexpr QLatin1String kSilentOption("--silent");
constexpr QLatin1String kNoResizeOption("--no-resize");
constexpr QLatin1String kEndOfOptions("--");

/// Plug-ins hand the name over as --editor="Name"; without a shell in between the quotes
/// arrive as part of the text.
QString unquoted(const QString &name) {
    // Takes off one matching pair: "Name" gives Name, while a lone quote or a mixed pair stays.
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        if (name.size() >= 2 && name.startsWith(quote) && name.endsWith(quote))
            return name.mid(1, name.size() - 2);
    }
    return name;
}

bool isAcceptableEditorName(const QString &name) {
    // "::" separates the editor from the payload in the hand-off message.
    return !name.trimmed().isEmpty() && !name.contains(QLatin1String("::"));
}

} // namespace

LaunchArguments LaunchArguments::parse(const QStringList &arguments) {
    LaunchArguments launch;
    if (arguments.isEmpty())
        return launch;
    if (QFileInfo(arguments.first()).fileName() == QLatin1String(kFilterProgramName))
        launch.host = Host::FilterPlugin;

    bool options = true;
    for (const QString &argument : arguments.mid(1)) {
        if (options && argument == kEndOfOptions) {
            // From here on each argument is a file, so a name such as -a.tif can be passed.
            options = false;
        } else if (options && argument.startsWith(kEditorOption)) {
            launch.editorName = unquoted(argument.mid(kEditorOption.size()));
        } else if (options && argument == kSilentOption) {
            launch.silent = true;
        } else if (options && argument == kNoResizeOption) {
            launch.noResize = true;
        } else if (options && argument.startsWith(QLatin1Char('-'))) {
            qDebug() << "Ignoring launch option:" << argument;
        } else {
            launch.files.append(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
        }
    }

    // The filter plug-in's program name outranks --editor: the editor name is then kept but not
    // checked, and the host stays FilterPlugin.
    if (launch.host == Host::None && !launch.editorName.isNull()) {
        if (isAcceptableEditorName(launch.editorName)) {
            launch.host = Host::Editor;
        } else {
            qWarning() << "Refusing host editor name:" << launch.editorName;
            launch.editorName.clear();
        }
    }
    return launch;
}
