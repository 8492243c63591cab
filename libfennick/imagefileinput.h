#pragma once

#include <QString>

#include <OpenImageIO/imageio.h>

#include <memory>

/// Opens an image file for reading by its literal name, on any thread. The image library
/// takes a "?" in a name for the start of URI arguments and refuses such a name; those names
/// are opened by the reader that their extension names. Answers null with the image
/// library's reason in error.
std::unique_ptr<OIIO::ImageInput> openImageInput(const QString &path, const OIIO::ImageSpec *config,
                                                 QString *error);
