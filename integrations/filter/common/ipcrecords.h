#pragma once

// The records of the filter channel: what the plug-in and the application place in the
// shared segments. Both sides compile this header with the same options, so every size and
// offset below is part of the wire format and checked at compile time.

#include <boost/interprocess/sync/interprocess_recursive_mutex.hpp>

#include <cstddef>
#include <cstdint>

#ifndef BOOST_INTERPROCESS_FORCE_GENERIC_EMULATION
#error "The channel's mutex must be the spin-lock form; build with BOOST_INTERPROCESS_FORCE_GENERIC_EMULATION"
#endif

namespace filterchannel {

constexpr const char *kParamName = "__velmoraLumicor_param";
constexpr const char *kSrcIccName = "__velmoraLumicor_srcIcc";
constexpr const char *kPlaneNames[3] = {"__velmoraLumicor_plane0", "__velmoraLumicor_plane1",
                                        "__velmoraLumicor_plane2"};
constexpr const char *kMaskName = "__velmoraLumicor_mask";
/// The companion of every data segment is named after it with this suffix.
constexpr const char *kInfoSuffix = "Info";

/// The program name under which the plug-in starts the application.
constexpr const char *kLaunchArgument = "Velmora_Lumicor_PS_Plugin";

/// Sixteen bytes of this value follow the elements of every data segment.
constexpr unsigned char kTrailerByte = 0x08;
constexpr std::size_t kTrailerSize = 16;
/// Bytes after the rows of every plane segment.
constexpr std::size_t kPlaneTailSize = 64;
/// Size of an srcIcc segment when the host gives no profile.
constexpr std::size_t kEmptyIccCount = 16;

enum Status : std::uint8_t {
    statusSuccess = 0,
    statusCancelled = 1,
    statusFailed = 2,
    statusRunning = 255,
};

constexpr std::size_t kSettingsTextSize = 1024;
constexpr std::size_t kMaskStrokesSize = 5242880;

/// The settings that travel to the application and back, and that the host stores and
/// records in actions. Every text is NUL-terminated within its field.
struct FilterParameters {
    std::int32_t m_version;
    char m_denoise[kSettingsTextSize];
    char m_sharpen[kSettingsTextSize];
    char m_enhance[kSettingsTextSize];
    char m_faceRecovery[kSettingsTextSize];
    char m_subjectSettings[kSettingsTextSize];
    char m_maskStrokes[kMaskStrokesSize];
    std::int32_t m_manual;
};

constexpr std::size_t kTextSize = 256;

/// The parameters record of the param segment.
struct IPCParams {
    std::uint8_t mode;
    std::uint8_t status;
    char message[kTextSize];
    char hostName[kTextSize];
    std::uint8_t padding[2];
    std::uint32_t hostSignature;
    std::int32_t hostVersionMajor;
    std::uint32_t hostVersionMinor;
    std::uint32_t hostVersionFix;
    std::int32_t width;
    std::int32_t height;
    std::int32_t rowBytes;
    std::uint32_t hasMask;
    std::int32_t grayscale;
    /// Advanced by the application while it works; the plug-in zeroes it before the start.
    std::uint32_t progress;
    std::int32_t iccSize;
    FilterParameters params;
};

/// The whole Info companion of a data segment: the element count and a process-shared
/// recursive mutex (lock word, recursion count, owning process and thread).
struct SegmentInfo {
    std::uint64_t count;
    boost::interprocess::interprocess_recursive_mutex mutex;
};

static_assert(sizeof(FilterParameters) == 5248008);
static_assert(offsetof(FilterParameters, m_version) == 0);
static_assert(offsetof(FilterParameters, m_denoise) == 4);
static_assert(offsetof(FilterParameters, m_sharpen) == 1028);
static_assert(offsetof(FilterParameters, m_enhance) == 2052);
static_assert(offsetof(FilterParameters, m_faceRecovery) == 3076);
static_assert(offsetof(FilterParameters, m_subjectSettings) == 4100);
static_assert(offsetof(FilterParameters, m_maskStrokes) == 5124);
static_assert(offsetof(FilterParameters, m_manual) == 5248004);

static_assert(sizeof(IPCParams) == 5248568);
static_assert(offsetof(IPCParams, mode) == 0);
static_assert(offsetof(IPCParams, status) == 1);
static_assert(offsetof(IPCParams, message) == 2);
static_assert(offsetof(IPCParams, hostName) == 258);
static_assert(offsetof(IPCParams, padding) == 514);
static_assert(offsetof(IPCParams, hostSignature) == 516);
static_assert(offsetof(IPCParams, hostVersionMajor) == 520);
static_assert(offsetof(IPCParams, hostVersionMinor) == 524);
static_assert(offsetof(IPCParams, hostVersionFix) == 528);
static_assert(offsetof(IPCParams, width) == 532);
static_assert(offsetof(IPCParams, height) == 536);
static_assert(offsetof(IPCParams, rowBytes) == 540);
static_assert(offsetof(IPCParams, hasMask) == 544);
static_assert(offsetof(IPCParams, grayscale) == 548);
static_assert(offsetof(IPCParams, progress) == 552);
static_assert(offsetof(IPCParams, iccSize) == 556);
static_assert(offsetof(IPCParams, params) == 560);

static_assert(sizeof(SegmentInfo) == 40);
static_assert(offsetof(SegmentInfo, count) == 0);
static_assert(offsetof(SegmentInfo, mutex) == 8);
// Lock word, recursion count, owner process, padding, owner thread, then the reserved word.
static_assert(sizeof(boost::interprocess::interprocess_recursive_mutex) == 32);

/// Bytes per row of every plane segment for a filter rectangle of this width.
constexpr std::int64_t planeRowBytes(std::int64_t width) {
    return (width / 8) * 16 + 16;
}
static_assert(planeRowBytes(100) == 208 && planeRowBytes(8) == 32 && planeRowBytes(7) == 16);

/// Element count of a plane segment, or -1 when the geometry does not fit the record's
/// 32-bit fields or a 64-bit size.
std::int64_t planeCount(std::int64_t width, std::int64_t height);

/// The status byte as the other process last wrote it (acquire order), and the store that
/// publishes it after everything else (release order).
std::uint8_t loadStatus(const IPCParams &params);
void storeStatus(IPCParams &params, std::uint8_t status);
/// The application's progress counter: it moves while the application is alive and working.
std::uint32_t loadProgress(const IPCParams &params);
void advanceProgress(IPCParams &params);
/// Sets status to 255 and empties the message in one store.
void resetStatus(IPCParams &params);

/// Terminates every text field at its last byte, whatever the peer left there.
void terminateTexts(FilterParameters &params);
void terminateTexts(IPCParams &params);
/// The defaults: version 1, "{}" for the five category texts, "[]" strokes, manual 0.
void initParameters(FilterParameters &params);

} // namespace filterchannel
