#pragma once

#include "batchoptions.h"

#include <QSet>
#include <QString>
#include <QStringList>

/// Turns the batch's command line into its options and its list of image files, folders
/// expanded. Messages about invalid options go to standard error, the help to standard output.
class BatchArgumentParser {
public:
    /// unrepresentableArguments: arguments whose bytes no text can carry; named as inputs,
    /// they fail alone.
    explicit BatchArgumentParser(QSet<QString> unrepresentableArguments = {});

    /// The image files named by the arguments, directories expanded; empty after an error.
    QStringList parseArgs(QStringList arguments);
    /// Handles one option, taking its value from the front of remaining. False: invalid
    /// (the message is written).
    bool parseArg(const QString &argument, QStringList &remaining);

    static QStringList helpText();

    const BatchOptions &options() const { return m_options; }
    bool argumentsValid() const { return m_argumentsValid; }
    /// Inputs named by unrepresentable arguments or found so in folders.
    const QStringList &unrepresentableInputs() const { return m_unrepresentableInputs; }
    /// Folders given or found with -r that cannot be listed.
    const QStringList &unreadableFolders() const { return m_unreadableFolders; }

private:
    bool parseFormat(const QString &value);
    bool parseOutputFolder(const QString &value);
    bool parseInteger(const QString &value, int &target, int low, int high, const QString &name,
                      const QString &expected);
    bool parseBitDepth(const QString &value);
    bool parseTiffCompression(const QString &value);
    QStringList expandPaths(const QStringList &paths);
    /// Image files in folder whose names cannot be carried as text, in a readable form.
    static QStringList unrepresentableImageNames(const QString &folder);

    BatchOptions m_options;
    bool m_argumentsValid = true;
    QSet<QString> m_unrepresentableArguments;
    QStringList m_unrepresentableInputs;
    QStringList m_unreadableFolders;
};
