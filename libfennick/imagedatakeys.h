#pragma once

#include <QString>

/// Keys of the image-data map, the QVariantMap in which a read image travels from the reader
/// to the views, the engine, the command line and the export queue.
namespace ImageDataKeys {

inline const QString kUid = QStringLiteral("uid");             // QString: path and reading options
inline const QString kFilepath = QStringLiteral("filepath");   // QString: the path as requested
inline const QString kImage = QStringLiteral("image");         // std::shared_ptr<ImageData>
inline const QString kMetadata = QStringLiteral("metadata");   // QVariantMap: the file's metadata
inline const QString kRaw = QStringLiteral("raw");             // std::shared_ptr<TRawData>, null if none
inline const QString kColorInfo = QStringLiteral("colorInfo"); // QVariantMap, see kGrayscale
inline const QString kLensCorrection = QStringLiteral("lenscorrection"); // std::shared_ptr<LensCorrection>
// QString: what the read found wrong with a file whose picture it still delivered; absent when
// nothing was.
inline const QString kReadWarning = QStringLiteral("readWarning");
// QString: what the user should know about a file that was read well; absent when nothing.
inline const QString kReadNote = QStringLiteral("readNote");
// Reading options, kept in the map as they stood when the reader accepted the result.
inline const QString kApplyCameraProfile = QStringLiteral("applyCameraProfile");
inline const QString kApplyLensCorrection = QStringLiteral("applyLensCorrection");

/// In the colour information: true when a one-channel source was expanded to three.
inline const QString kGrayscale = QStringLiteral("grayscale");

} // namespace ImageDataKeys
