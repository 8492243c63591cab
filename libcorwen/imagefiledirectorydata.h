#pragma once

#include "imagefiledirectory.h"

#include <QByteArray>

/// A directory entry together with its data bytes, as a camera-profile container keeps it.
struct ImageFileDirectoryData {
    ImageFileDirectory entry;
    QByteArray data;
};
