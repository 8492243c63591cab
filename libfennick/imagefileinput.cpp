/*
 * Lets the image library choose the reader for an ordinary name, and creates and opens the reader
 * in two separate steps for a name that holds a "?".
 */
#include "imagefileinput.h"

#include <QFile>
#include <QFileInfo>

std::unique_ptr<OIIO::ImageInput> openImageInput(const QString &path, const OIIO::ImageSpec *config,
                                                 QString *error) {
    const std::string name = QFile::encodeName(path).toStdString();
    if (name.find('?') == std::string::npos) {
        auto in = OIIO::ImageInput::open(name, config);
        if (!in)
            *error = QString::fromStdString(OIIO::geterror());
        return in;
    }
    const std::string format = QFileInfo(path).suffix().toLower().toStdString();
    // Only the extension goes to create(), so the "?" is first seen by the reader's own open().
    auto in = format.empty() ? nullptr : OIIO::ImageInput::create(format, false, config);
    if (!in) {
        // A name without an extension never reaches create(), so the library may have no reason to
        // report.
        const QString reason = QString::fromStdString(OIIO::geterror());
        *error = reason.isEmpty() ? QStringLiteral("No reader for the file's extension") : reason;
        return nullptr;
    }
    OIIO::ImageSpec spec;
    const bool opened = config ? in->open(name, spec, *config) : in->open(name, spec);
    if (!opened) {
        *error = QString::fromStdString(in->geterror());
        return nullptr;
    }
    return in;
}
