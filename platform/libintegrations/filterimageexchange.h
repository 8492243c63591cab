#pragma once

#include "imagedata.h"
#include "ipcrecords.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

/// Conversions between the filter plug-in's records and the application's image and
/// settings: 15-bit plane samples (0 to 0x8000) and 16-bit images, the parameters record and
/// the settings record of the window. Pure functions; any thread.
class FilterImageExchange {
public:
    /// The planes of the record as an RGB image (a grey document's one plane on all three
    /// channels), 16 bits per sample, with the transparency plane as alpha when mask is given
    /// and the ICC profile as colour space (sRGB when there is none or it does not parse).
    static std::shared_ptr<ImageData> imageFromPlanes(const filterchannel::IPCParams &params,
                                                      const unsigned char *const planes[3],
                                                      const unsigned char *mask, const QByteArray &icc);
    /// Writes image (8 or 16 bits, the record's size) into the planes and, when both exist,
    /// its alpha into the mask; the error text, or empty on success.
    static QString planesFromImage(const ImageData &image, const filterchannel::IPCParams &params,
                                   unsigned char *const planes[3], unsigned char *mask);

    /// The settings record of the window from the parameters the host keeps: {"version": 0}
    /// while they are the defaults, else version 1 with one JSON text per category,
    /// "subjectSettings", "maskStrokes" and "manual".
    static QVariantMap settingsOf(const filterchannel::FilterParameters &params);
    /// Stores a controls map into the parameters; a text that does not fit its field is left
    /// as it was and named in the returned warning (empty when everything fitted).
    static QString storeSettings(const QVariantMap &controls, filterchannel::FilterParameters &params);

    static std::uint16_t to16(std::uint16_t sample15);
    static std::uint16_t to15(std::uint16_t sample16);
};
