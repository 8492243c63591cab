/*
 * Starts a reader's load with the signal spy already attached, then waits for the loading flag to
 * drop.
 */
#include "readertestsupport.h"

#include "timagereader.h"

#include <QSignalSpy>

namespace ReaderTestSupport {

bool loadAndWait(TImageReader &reader, const QString &path) {
    QSignalSpy loading(&reader, &TImageReader::loadingChanged);
    reader.setFilepath(path);
    return reader.loading() && loading.wait(kReadTimeoutMs) && !reader.loading();
}

} // namespace ReaderTestSupport
