/*
 * Carries one filter run from the host to the application and back. DoStart() loads the parameters
 * and calls runStart(), which copies pixels, mask, profile and parameters into shared segments,
 * starts the application, waits in DoUI() and then acts on the status. Success leads to
 * writeBack(), any other status to handleError(). Failures travel as exceptions, so the segments
 * are removed on the way out, and DoStart() turns them into an alert. The channel lock has to be
 * held for as long as any segment exists.
 */
#include "selectors.h"

#include "alertpresenter.h"
#include "channellock.h"
#include "childprocess.h"
#include "cvqipc.h"
#include "filterrects.h"
#include "hosthandles.h"
#include "installlocation.h"
#include "pixelexchange.h"
#include "pluginstate.h"
#include "processname.h"
#include "scriptparameters.h"
#include "trace.h"
#include "waitdialog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace filterplugin {

namespace {

using namespace filterchannel;
using Plane = CVQIPC<unsigned char>;

constexpr const char *kNotInstalled = "Error: Velmora Lumicor Alpha is not installed.";
constexpr const char *kLaunchFailure = "Error: launch plug-in failure.";
constexpr const char *kCrashed = "Error: plug-in has crashed.";
constexpr const char *kUnknown = "Error: unknown.";
constexpr const char *kUnsupportedMode = "Error: Unsupported image mode.";
constexpr const char *kException = "Error: C++ exception, please report this error to Velmora.";
constexpr const char *kBusy = "Error: Velmora Lumicor Alpha is already working on another image.";
constexpr const char *kTooLarge = "Error: the image is too large.";
constexpr const char *kNoImageData = "Error: cannot get image data.";
constexpr const char *kSettingsLocked = "Error: cannot take back the settings.";
constexpr const char *kNoSpace = "Error: there is no space left for the image exchange.";
constexpr const char *kNotResponding = "Error: Velmora Lumicor Alpha has stopped responding.";
constexpr const char *kAnswerMismatch = "Error: the answer does not match the image.";

/// How long the application may go without a sign of progress before the wait gives up.
constexpr std::chrono::milliseconds kNoProgressBound(60000);

/// How long the plug-in waits for the param segment's mutex before it gives up: an
/// application that died holding it never releases it.
constexpr std::chrono::milliseconds kMutexTimeout(5000);

/// Ends a run with an alert; the segments of the run go as the exception passes.
struct RunFailure {
    std::string text;
};

[[noreturn]] void fail(std::string text) {
    throw RunFailure{std::move(text)};
}

// Needs a non-null propSuite, which the callers check. A failed query and a property whose value
// is 0 both give 0.
std::uint32_t hostProperty(std::uint32_t key) {
    std::intptr_t value = 0;
    if (propSuite->getProperty(kPhotoshopSignature, key, 0, &value, nullptr) != noErr)
        return 0;
    return std::uint32_t(value);
}

void writeHostFacts(IPCParams &ipc, bool displayDialog) {
    // The null test comes first, so hostProperty() is not called without a suite. Mode 1 covers a
    // missing suite as well as no play in progress; during play the mode is 2 with the dialog and
    // 0 without.
    if (!propSuite || hostProperty(propPlayInProgress) == 0)
        ipc.mode = 1;
    else
        ipc.mode = displayDialog ? 2 : 0;
    ipc.hostSignature = gFilterRecord->hostSig;
    const std::uint32_t version = propSuite ? hostProperty(propVersion) : 0;
    // The version is packed as major in the upper 16 bits, then minor and fix in one byte each:
    // 0x00190102 gives 25, 1 and 2.
    ipc.hostVersionMajor = std::int32_t(version >> 16);
    ipc.hostVersionMinor = (version >> 8) & 0xFF;
    ipc.hostVersionFix = version & 0xFF;
    if (::getpid() != 1)
        getProcessName(ipc.hostName, sizeof ipc.hostName);
}

// Makes the segment even without a usable profile, with iccSize 0 to say so. It then uses
// kEmptyIccCount rather than 0, because Plane takes a count of 0 as a request to open an existing
// pair.
std::unique_ptr<Plane> createIccSegment(IPCParams &ipc) {
    FilterRecord &r = *gFilterRecord;
    if (r.canUseICCProfiles && r.iCCprofileData && r.iCCprofileSize > 0) {
        const char *profile = r.handleProcs->lockHandle(r.iCCprofileData, false);
        if (profile) {
            auto icc = std::make_unique<Plane>(kSrcIccName, std::uint64_t(r.iCCprofileSize));
            std::memcpy(icc->elements(), profile, std::size_t(r.iCCprofileSize));
            ipc.iccSize = r.iCCprofileSize;
            r.handleProcs->unlockHandle(r.iCCprofileData);
            return icc;
        }
    }
    ipc.iccSize = 0;
    return std::make_unique<Plane>(kSrcIccName, kEmptyIccCount);
}

/// Reads the document's colour planes; a plane the host does not deliver ends the run, or
/// its 0xFF fill would come back as white over the document.
void readImage(IPCParams &ipc, const std::unique_ptr<Plane> (&planes)[3]) {
    const bool partial = isPartialImage();
    // ipc.grayscale must be set before this call. For a grayscale image planes 1 and 2 are not
    // read and keep their fill.
    const int count = ipc.grayscale ? 1 : 3;
    for (int p = 0; p < count; ++p) {
        unsigned char *segment = planes[p]->elements();
        const bool ok = partial ? getPlane(std::int16_t(p), segment, ipc.rowBytes)
                                : getPlaneByTiles(std::int16_t(p), segment, ipc.rowBytes);
        if (!ok)
            fail(kNoImageData);
    }
}

/// The sizes the plug-in sent: the write-back uses these, never what the peer left in the
/// shared record.
struct SentGeometry {
    std::int32_t width;
    std::int32_t height;
    std::int32_t rowBytes;
    std::int32_t grayscale;
    std::uint32_t hasMask;

    bool matches(const IPCParams &ipc) const {
        return ipc.width == width && ipc.height == height && ipc.rowBytes == rowBytes &&
               ipc.grayscale == grayscale && ipc.hasMask == hasMask;
    }
};

// The parameters are taken over last, so a mismatch, a failed save or a mutex timeout leaves
// gParams as it was. mask is null when the run has none, and maskPlane is then unused.
void writeBack(const SentGeometry &sent, IPCParams &ipc, const std::unique_ptr<Plane> (&planes)[3],
               const Plane *mask, std::int16_t maskPlane, const CVQIPC<IPCParams> &param) {
    if (!sent.matches(ipc))
        fail(kAnswerMismatch);
    const bool ok = sent.grayscale ? savePlane(0, planes[0]->elements(), sent.rowBytes)
                                   : savePlanarData(planes[0]->elements(), planes[1]->elements(),
                                                    planes[2]->elements(), sent.rowBytes);
    if (!ok)
        fail("Error: saveOutData failure.");
    if (mask && !saveMaskPlane(maskPlane, GetFilterRect(), mask->elements(), sent.rowBytes))
        fail("Error: cannot update mask.");
    if (!param.lockFor(kMutexTimeout))
        fail(kSettingsLocked);
    // Copied under the mutex so that the application cannot change the settings halfway through;
    // the texts are terminated afterwards in the plug-in's own copy.
    std::memcpy(gParams, &ipc.params, sizeof *gParams);
    param.unlock();
    terminateTexts(*gParams);
}

/// The application's message, bounded to its field whatever the peer left there.
std::string peerMessage(const IPCParams &ipc) {
    return std::string(ipc.message, strnlen(ipc.message, sizeof ipc.message - 1));
}

/// The host records the parameters as they were before a run that brought nothing back.
void recordParametersOfBefore() {
    if (LockHandles())
        WriteScriptParameters();
}

/// A status other than 0: the parameters as they were before the run are recorded, then
/// the failure ends the run with its alert, except a cancel by the user, which sets the
/// cancel code and lets the run end normally.
void handleError(std::uint8_t status, const IPCParams &ipc) {
    // Has to come first, since most branches below leave through an exception.
    recordParametersOfBefore();
    switch (status) {
    case statusCancelled:
        userCanceled(nullptr);
        return;
    case statusFailed:
        fail(peerMessage(ipc));
    // Still running after the wait is over: the application stored no final status.
    case statusRunning:
        fail(kCrashed);
    default:
        fail(kUnknown);
    }
}

void runStart(bool displayDialog) {
    // Declared first and so destroyed last, after every segment below has been removed.
    const ChannelLock lock;
    if (!lock.acquired())
        fail(kBusy);

    // Known before a pixel of the document is read.
    const std::string executable = executablePath();
    if (!isExecutableFile(executable))
        fail(kNotInstalled);

    FilterRecord &r = *gFilterRecord;
    const bool hasMask = r.inTransparencyMask != 0 && r.outTransparencyMask != 0;
    // The mask plane follows the layer's planes, counted from 0: with 3 layer planes and 1 mask
    // plane it is plane 3.
    const std::int16_t maskPlane = std::int16_t(r.inLayerPlanes + r.inTransparencyMask - 1);

    const CVQIPC<IPCParams> param(kParamName, 1);
    IPCParams &ipc = *param.elements();
    // Points into param's segment, so it must be cleared whenever this function is left; DoStart()
    // does that after an exception.
    gIPCParams = &ipc;
    std::unique_ptr<Plane> icc = createIccSegment(ipc);

    std::memcpy(&ipc.params, gParams, sizeof ipc.params);
    ipc.hasMask = hasMask ? 1 : 0;
    writeHostFacts(ipc, displayDialog);
    resetStatus(ipc);

    const VRect32 filter = GetFilterRect();
    const std::int64_t count = planeCount(rectWidth(filter), rectHeight(filter));
    // Tested before the sizes are narrowed to 32 bits below.
    if (count < 0)
        fail(kTooLarge);
    ipc.width = std::int32_t(rectWidth(filter));
    ipc.height = std::int32_t(rectHeight(filter));
    ipc.grayscale = 0;
    ipc.rowBytes = std::int32_t(planeRowBytes(ipc.width));
    // Widened before multiplying: 40000 bytes by 60000 rows is 2400000000, more than a 32-bit int
    // holds.
    const std::size_t rowsSize = std::size_t(ipc.rowBytes) * std::size_t(ipc.height);

    std::unique_ptr<Plane> planes[3];
    for (int p = 0; p < 3; ++p) {
        planes[p] = std::make_unique<Plane>(kPlaneNames[p], std::uint64_t(count));
        std::memset(planes[p]->elements(), 0xFF, rowsSize);
    }
    std::unique_ptr<Plane> mask;
    if (hasMask) {
        mask = std::make_unique<Plane>(kMaskName, std::uint64_t(count));
        std::memset(mask->elements(), 0xFF, rowsSize);
        if (!getMaskPlane(maskPlane, filter, mask->elements(), ipc.rowBytes))
            fail("Error: cannot get mask layer.");
    }
    if (isGrayScale(r.imageMode))
        ipc.grayscale = 1;
    readImage(ipc, planes);
    // Taken before the application starts and can write to ipc.
    const SentGeometry sent{ipc.width, ipc.height, ipc.rowBytes, ipc.grayscale, ipc.hasMask};

    VQTRACE("DoStart launch", 0);
    ChildProcess child;
    switch (child.start(executable, kLaunchArgument)) {
    case ChildProcess::Launch::started:
        break;
    case ChildProcess::Launch::forkFailed:
    case ChildProcess::Launch::execFailed:
        fail(kLaunchFailure);
    }
    const WaitOutcome outcome = DoUI(ipc, child, r.abortProc, kNoProgressBound);
    gData[0] = 0;
    // The profile only travels towards the application, so its segment can go as soon as the wait
    // ends.
    icc.reset();
    if (outcome == WaitOutcome::unresponsive) {
        recordParametersOfBefore();
        fail(kNotResponding);
    }

    // A cancel during the wait counts even if the application has stored another status meanwhile.
    const std::uint8_t status =
        outcome == WaitOutcome::cancelled ? std::uint8_t(statusCancelled) : loadStatus(ipc);
    if (status != statusSuccess)
        handleError(status, ipc);
    else
        writeBack(sent, ipc, planes, mask.get(), maskPlane, param);

    // Also reached after a user's cancel, as handleError() returns then. The pixel segments go
    // before control passes back to the host.
    mask.reset();
    for (int p = 2; p >= 0; --p)
        planes[p].reset();
    gIPCParams = nullptr;
    // Empty rectangles tell the host that no further data is wanted; they must be in place before
    // advanceState().
    clearRects();
    r.advanceState();
}

} // namespace

void DoStart() {
    VQTRACE("DoStart", 0);
    if (!LockHandles())
        return;
    ReadRegistryParameters();
    // Stays true unless the script parameters change it.
    bool displayDialog = true;
    ReadScriptParameters(&displayDialog);
    // RunFailure is no std::exception and needs its own handler. ChannelError is one, so its
    // handler must stand before the general one, or a full disk would be reported as an unknown
    // exception.
    try {
        runStart(displayDialog);
    } catch (const RunFailure &failure) {
        userCanceled(failure.text.c_str());
    } catch (const UnsupportedModeError &) {
        userCanceled(kUnsupportedMode);
    } catch (const ChannelError &e) {
        const bool full = e.systemError() == ENOSPC || e.systemError() == EDQUOT;
        userCanceled(full ? kNoSpace : kException);
    } catch (const std::exception &) {
        userCanceled(kException);
    }
    // After an exception the segment it pointed into is already gone.
    gIPCParams = nullptr;
}

} // namespace filterplugin
