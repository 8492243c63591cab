#pragma once

#include <QString>

class TImageReader;

/// Helpers for tests that read files through TImageReader.
namespace ReaderTestSupport {

/// Long enough for the largest fixture on a loaded machine.
constexpr int kReadTimeoutMs = 60000;

/// Sets the path and waits until the reader's load has ended; false when it never began
/// or did not end in time.
bool loadAndWait(TImageReader &reader, const QString &path);

} // namespace ReaderTestSupport
