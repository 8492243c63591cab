#pragma once

// Recording the parameters block into the host's actions and replaying it from them.

#include "hostsuites.h"

#include <cstddef>
#include <cstdint>

namespace filterplugin {

constexpr DescriptorKeyID key_version = fourCharCode("vers");
constexpr DescriptorKeyID key_denoise = fourCharCode("dnos");
constexpr DescriptorKeyID key_sharpen = fourCharCode("shpn");
constexpr DescriptorKeyID key_enhance = fourCharCode("upsc");
constexpr DescriptorKeyID key_faceRecovery = fourCharCode("face");
constexpr DescriptorKeyID key_subjectSettings = fourCharCode("subj");
constexpr DescriptorKeyID key_maskStrokes = fourCharCode("stks");
constexpr DescriptorKeyID key_manual = fourCharCode("manu");

/// Fills the parameters block from the host's recorded descriptor, if any, and sets the
/// display flag from its play-info; 0 or the host's error of the conversion.
SPErr ReadScriptParameters(bool *displayDialog);
/// Records the parameters block as the host's descriptor; 0 or the failing step's error.
SPErr WriteScriptParameters();

SPErr readIntParameter(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t *field,
                       std::int32_t defaultValue);
/// Reads at most fieldSize - 1 bytes, so the text always keeps its terminator.
SPErr readStringParameter(PIActionDescriptor descriptor, DescriptorKeyID key, char *field,
                          const char *defaultValue, std::size_t fieldSize);

/// Hooks for a persistent store of the parameters; they keep nothing.
SPErr ReadRegistryParameters();
SPErr WriteRegistryParameters();

} // namespace filterplugin
