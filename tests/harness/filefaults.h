#pragma once

#include <QString>

/// Faults a test puts on files and folders.
namespace FileFaults {

/// Sets or clears the immutable attribute, which stops even a privileged process from
/// creating, replacing or removing; answers false where the file system or the user cannot.
bool setImmutable(const QString &path, bool on);

/// Clears the immutable attribute of a path when it goes out of scope.
struct ImmutableGuard {
    QString path;
    ~ImmutableGuard() {
        if (!path.isEmpty())
            setImmutable(path, false);
    }
};

} // namespace FileFaults
