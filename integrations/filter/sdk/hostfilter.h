#pragma once

// The filter interface of the host: selectors, the filter record with its procedure
// tables, the big-document record, and the entry point every filter plug-in exports.

#include "hostsuites.h"

enum FilterSelector : std::int16_t {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

/// Image modes of the document.
enum HostImageMode : std::int16_t {
    plugInModeBitmap = 0,
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeGray16 = 10,
    plugInModeRGB48 = 11,
};

constexpr std::uint32_t kPhotoshopSignature = fourCharCode("8BIM");
constexpr std::uint32_t propPlayInProgress = fourCharCode("plip");
constexpr std::uint32_t propVersion = fourCharCode("vers");

struct HandleProcs {
    HostHandle (*newHandle)(std::int32_t size);
    void (*disposeHandle)(HostHandle handle);
    std::int32_t (*handleSize)(HostHandle handle);
    char *(*lockHandle)(HostHandle handle, HostBoolean moveHigh);
    void (*unlockHandle)(HostHandle handle);
};

struct PropertyProcs {
    OSErr (*getProperty)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                         std::intptr_t *simpleProperty, HostHandle *complexProperty);
};

/// Play-info values of the descriptor parameters.
enum PlayInfo : std::int16_t {
    plugInDialogDontDisplay = 0,
    plugInDialogDisplay = 1,
    plugInDialogSilent = 2,
};

struct PIDescriptorParameters {
    std::int16_t version;
    std::int16_t playInfo;
    std::int16_t recordInfo;
    HostHandle descriptor;
};

/// 32-bit geometry for documents larger than the 16-bit fields can describe.
struct BigDocumentStruct {
    std::int32_t PluginUsing32BitCoordinates;
    VPoint32 imageSize32;
    VRect32 filterRect32;
    VRect32 inRect32;
    VRect32 outRect32;
    VRect32 maskRect32;
};

/// The parameter block of every selector but About.
struct FilterRecord {
    std::uint32_t hostSig;
    HostHandle parameters;
    VPoint16 imageSize;
    std::int16_t planes;
    VRect16 filterRect;
    std::int32_t maxSpace;
    std::int32_t bufferSpace;

    VRect16 inRect;
    std::int16_t inLoPlane;
    std::int16_t inHiPlane;
    VRect16 outRect;
    std::int16_t outLoPlane;
    std::int16_t outHiPlane;
    VRect16 maskRect;

    // Filled in by advanceState for the rectangles and planes above.
    const void *inData;
    std::int32_t inRowBytes;
    void *outData;
    std::int32_t outRowBytes;

    std::int16_t imageMode;
    std::int16_t depth;

    std::int16_t inLayerPlanes;
    std::int16_t inTransparencyMask;
    std::int16_t outTransparencyMask;

    HostBoolean supportsPadding;
    std::int16_t inputPadding;
    std::int16_t outputPadding;
    HostBoolean supportsSampling;
    HostFixed inputRate;

    HostBoolean canUseICCProfiles;
    HostHandle iCCprofileData;
    std::int32_t iCCprofileSize;

    OSErr (*advanceState)();
    /// True when the user has asked the running filter to stop.
    HostBoolean (*abortRequested)();
    HandleProcs *handleProcs;
    PropertyProcs *propertyProcs;
    SPBasicSuite *sSPBasic;
    PIDescriptorParameters *descriptorParameters;
    BigDocumentStruct *bigDocumentData;
};

/// The parameter block of the About selector.
struct AboutRecord {
    SPBasicSuite *sSPBasic;
};

/// The entry point a filter plug-in exports under this plain name.
extern "C" using PluginMainProc =
    void(std::int16_t selector, void *pluginParamBlock, std::intptr_t *data, std::int16_t *result);
