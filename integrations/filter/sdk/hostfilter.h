#pragma once

// The filter interface of the host: selectors, the filter record with its procedure
// tables, the big-document record, and the entry point every filter plug-in exports.
//
// The records follow the published field order, types and sizes, so that any host of the
// interface can load the plug-in: the filter record is packed to 4 bytes (556 bytes on
// x86-64), the procedure tables and the descriptor parameters are laid out naturally. The
// static_asserts below hold the offsets a host and the plug-in meet at.

#include "hostsuites.h"

#include <cstddef>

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

/// The host's handle procedures: a version and a count, then the procedures.
struct HandleProcs {
    std::int16_t handleProcsVersion;
    std::int16_t numHandleProcs;
    HostHandle (*newHandle)(std::int32_t size);
    void (*disposeHandle)(HostHandle handle);
    std::int32_t (*handleSize)(HostHandle handle);
    OSErr (*setHandleSize)(HostHandle handle, std::int32_t newSize);
    char *(*lockHandle)(HostHandle handle, HostBoolean moveHigh);
    void (*unlockHandle)(HostHandle handle);
    void (*recoverSpace)(std::int32_t size);
    void (*disposeRegularHandle)(HostHandle handle);
};

struct PropertyProcs {
    std::int16_t propertyProcsVersion;
    std::int16_t numPropertyProcs;
    OSErr (*getProperty)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                         std::intptr_t *simpleProperty, HostHandle *complexProperty);
    OSErr (*setProperty)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                         std::intptr_t simpleProperty, HostHandle complexProperty);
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
    void *writeDescriptorProcs;
    void *readDescriptorProcs;
};

/// 32-bit geometry for documents larger than the 16-bit fields can describe.
struct BigDocumentStruct {
    std::int32_t PluginUsing32BitCoordinates;
    VPoint32 imageSize32;
    VRect32 filterRect32;
    VRect32 inRect32;
    VRect32 outRect32;
    VRect32 maskRect32;
    VPoint32 floatCoord32;
    VPoint32 wholeSize32;
};

struct HostRGBColor {
    std::uint16_t red;
    std::uint16_t green;
    std::uint16_t blue;
};

/// The monitor the host displays on, as gamma, chromaticities and ambient light.
struct PlugInMonitor {
    HostFixed gamma;
    HostFixed redX, redY;
    HostFixed greenX, greenY;
    HostFixed blueX, blueY;
    HostFixed whiteX, whiteY;
    HostFixed ambient;
};

#pragma pack(push, 4)

/// The parameter block of every selector but About. Procedure tables the plug-in does not
/// use are opaque pointers.
struct FilterRecord {
    std::int32_t serial;
    /// True when the user has asked the running filter to stop.
    HostBoolean (*abortProc)();
    void (*progressProc)(std::int32_t done, std::int32_t total);
    HostHandle parameters;
    VPoint16 imageSize;
    std::int16_t planes;
    VRect16 filterRect;
    HostRGBColor background;
    HostRGBColor foreground;
    std::int32_t maxSpace;
    std::int32_t bufferSpace;

    VRect16 inRect;
    std::int16_t inLoPlane;
    std::int16_t inHiPlane;
    VRect16 outRect;
    std::int16_t outLoPlane;
    std::int16_t outHiPlane;

    // Filled in by advanceState for the rectangles and planes above.
    const void *inData;
    std::int32_t inRowBytes;
    void *outData;
    std::int32_t outRowBytes;

    HostBoolean isFloating;
    HostBoolean haveMask;
    HostBoolean autoMask;
    VRect16 maskRect;
    const void *maskData;
    std::int32_t maskRowBytes;

    std::uint8_t backColor[4];
    std::uint8_t foreColor[4];
    std::uint32_t hostSig;
    void *hostProcs;

    std::int16_t imageMode;
    HostFixed imageHRes;
    HostFixed imageVRes;
    VPoint16 floatCoord;
    VPoint16 wholeSize;
    PlugInMonitor monitor;

    void *platformData;
    void *bufferProcs;
    void *resourceProcs;
    void *processEvent;
    void *displayPixels;
    HandleProcs *handleProcs;

    HostBoolean supportsDummyChannels;
    HostBoolean supportsAlternateLayouts;
    std::int16_t wantLayout;
    std::int16_t filterCase;
    std::int16_t dummyPlaneValue;
    void *premiereHook;
    OSErr (*advanceState)();

    HostBoolean supportsAbsolute;
    HostBoolean wantsAbsolute;
    void *getPropertyObsolete;
    HostBoolean cannotUndo;
    HostBoolean supportsPadding;
    std::int16_t inputPadding;
    std::int16_t outputPadding;
    std::int16_t maskPadding;
    std::uint8_t samplingSupport;
    std::uint8_t reservedByte;
    HostFixed inputRate;
    HostFixed maskRate;
    void *colorServices;

    std::int16_t inLayerPlanes;
    std::int16_t inTransparencyMask;
    std::int16_t inLayerMasks;
    std::int16_t inInvertedLayerMasks;
    std::int16_t inNonLayerPlanes;
    std::int16_t outLayerPlanes;
    std::int16_t outTransparencyMask;
    std::int16_t outLayerMasks;
    std::int16_t outInvertedLayerMasks;
    std::int16_t outNonLayerPlanes;
    std::int16_t absLayerPlanes;
    std::int16_t absTransparencyMask;
    std::int16_t absLayerMasks;
    std::int16_t absInvertedLayerMasks;
    std::int16_t absNonLayerPlanes;
    std::int16_t inPreDummyPlanes;
    std::int16_t inPostDummyPlanes;
    std::int16_t outPreDummyPlanes;
    std::int16_t outPostDummyPlanes;

    /// Bytes from one column to the next and from one plane to the next in the buffers.
    std::int32_t inColumnBytes;
    std::int32_t inPlaneBytes;
    std::int32_t outColumnBytes;
    std::int32_t outPlaneBytes;

    void *imageServicesProcs;
    PropertyProcs *propertyProcs;
    std::int16_t inTileHeight;
    std::int16_t inTileWidth;
    VPoint16 inTileOrigin;
    std::int16_t absTileHeight;
    std::int16_t absTileWidth;
    VPoint16 absTileOrigin;
    std::int16_t outTileHeight;
    std::int16_t outTileWidth;
    VPoint16 outTileOrigin;
    std::int16_t maskTileHeight;
    std::int16_t maskTileWidth;
    VPoint16 maskTileOrigin;

    PIDescriptorParameters *descriptorParameters;
    void *errorString;
    void *channelPortProcs;
    void *documentInfo;

    SPBasicSuite *sSPBasic;
    void *plugInRef;
    std::int32_t depth;

    HostHandle iCCprofileData;
    std::int32_t iCCprofileSize;
    std::int32_t canUseICCProfiles;

    // The reserved tail. Hosts that know them put a scrap flag and the big-document record
    // here; hosts that do not leave the tail zero, and the plug-in then uses the 16-bit
    // fields.
    std::int32_t hasImageScrap;
    BigDocumentStruct *bigDocumentData;
    std::uint8_t reserved[42];
};

#pragma pack(pop)

static_assert(sizeof(void *) == 8, "the layout below is the one of 64-bit hosts");
static_assert(sizeof(FilterRecord) == 556);
static_assert(offsetof(FilterRecord, abortProc) == 4);
static_assert(offsetof(FilterRecord, parameters) == 20);
static_assert(offsetof(FilterRecord, imageSize) == 28);
static_assert(offsetof(FilterRecord, filterRect) == 34);
static_assert(offsetof(FilterRecord, maxSpace) == 56);
static_assert(offsetof(FilterRecord, bufferSpace) == 60);
static_assert(offsetof(FilterRecord, inRect) == 64);
static_assert(offsetof(FilterRecord, outRect) == 76);
static_assert(offsetof(FilterRecord, inData) == 88);
static_assert(offsetof(FilterRecord, inRowBytes) == 96);
static_assert(offsetof(FilterRecord, outData) == 100);
static_assert(offsetof(FilterRecord, outRowBytes) == 108);
static_assert(offsetof(FilterRecord, haveMask) == 113);
static_assert(offsetof(FilterRecord, maskRect) == 116);
static_assert(offsetof(FilterRecord, maskData) == 124);
static_assert(offsetof(FilterRecord, maskRowBytes) == 132);
static_assert(offsetof(FilterRecord, hostSig) == 144);
static_assert(offsetof(FilterRecord, imageMode) == 156);
static_assert(offsetof(FilterRecord, wholeSize) == 172);
static_assert(offsetof(FilterRecord, monitor) == 176);
static_assert(offsetof(FilterRecord, handleProcs) == 256);
static_assert(offsetof(FilterRecord, advanceState) == 280);
static_assert(offsetof(FilterRecord, supportsPadding) == 301);
static_assert(offsetof(FilterRecord, inputPadding) == 302);
static_assert(offsetof(FilterRecord, outputPadding) == 304);
static_assert(offsetof(FilterRecord, samplingSupport) == 308);
static_assert(offsetof(FilterRecord, inputRate) == 312);
static_assert(offsetof(FilterRecord, inLayerPlanes) == 328);
static_assert(offsetof(FilterRecord, inTransparencyMask) == 330);
static_assert(offsetof(FilterRecord, inNonLayerPlanes) == 336);
static_assert(offsetof(FilterRecord, outTransparencyMask) == 340);
static_assert(offsetof(FilterRecord, inColumnBytes) == 368);
static_assert(offsetof(FilterRecord, outColumnBytes) == 376);
static_assert(offsetof(FilterRecord, propertyProcs) == 392);
static_assert(offsetof(FilterRecord, inTileHeight) == 400);
static_assert(offsetof(FilterRecord, descriptorParameters) == 432);
static_assert(offsetof(FilterRecord, sSPBasic) == 464);
static_assert(offsetof(FilterRecord, depth) == 480);
static_assert(offsetof(FilterRecord, iCCprofileData) == 484);
static_assert(offsetof(FilterRecord, iCCprofileSize) == 492);
static_assert(offsetof(FilterRecord, canUseICCProfiles) == 496);
static_assert(offsetof(FilterRecord, hasImageScrap) == 500);
static_assert(offsetof(FilterRecord, bigDocumentData) == 504);

static_assert(sizeof(HandleProcs) == 72);
static_assert(offsetof(HandleProcs, newHandle) == 8);
static_assert(offsetof(HandleProcs, lockHandle) == 40);
static_assert(offsetof(HandleProcs, unlockHandle) == 48);
static_assert(offsetof(PropertyProcs, getProperty) == 8);
static_assert(offsetof(PIDescriptorParameters, playInfo) == 2);
static_assert(offsetof(PIDescriptorParameters, descriptor) == 8);
static_assert(sizeof(PIDescriptorParameters) == 32);
static_assert(sizeof(BigDocumentStruct) == 92);
static_assert(offsetof(BigDocumentStruct, filterRect32) == 12);
static_assert(sizeof(PlugInMonitor) == 40);

/// The parameter block of the About selector.
struct AboutRecord {
    void *platformData;
    SPBasicSuite *sSPBasic;
    void *plugInRef;
    std::uint8_t reserved[244];
};
static_assert(offsetof(AboutRecord, sSPBasic) == 8);

/// The entry point a filter plug-in exports under this plain name.
extern "C" using PluginMainProc =
    void(std::int16_t selector, void *pluginParamBlock, std::intptr_t *data, std::int16_t *result);
