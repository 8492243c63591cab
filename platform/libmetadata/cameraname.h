#pragma once

#include <QString>

/// The one spelling of a camera's name that both the embedded camera-profile set and the
/// metadata object use, so that a photo's Make and Model find the profile made for that
/// camera whatever capitals and company suffixes the maker wrote into the file.
namespace CameraName {

/// "NIKON CORPORATION" + "NIKON D300" -> "Nikon D300"; "RICOH IMAGING COMPANY, LTD." +
/// "PENTAX K-1" -> "Pentax K-1". With an empty make, the maker is taken from the leading
/// words of the model ("RICOH PENTAX K-1" -> "Pentax K-1"). Empty when the model is empty.
QString fromMakeModel(const QString &make, const QString &model);

/// The maker's short name for a Make text ("Eastman Kodak Company" -> "Kodak"); unknown
/// makers keep their first word with only its first letter in capitals.
QString canonicalMake(const QString &make);

} // namespace CameraName
