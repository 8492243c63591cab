/*
 * Handles four of the host's phases: setting up the two blocks, stating the memory needed, ending
 * the pixel requests and recording the settings. Blocks locked here stay locked until the
 * dispatcher releases them.
 */
#include "selectors.h"

#include "filterrects.h"
#include "hosthandles.h"
#include "pluginstate.h"
#include "scriptparameters.h"
#include "trace.h"

#include <algorithm>
#include <limits>

namespace filterplugin {

namespace {

HostHandle dataHandle() {
    return reinterpret_cast<HostHandle>(*gDataHandle);
}

/// Creates the missing handles and resets both blocks to their defaults.
void createAndReset() {
    if (!gFilterRecord->parameters)
        CreateParametersHandle();
    // Skipped once creating the parameters handle has failed, so no second allocation is tried.
    if (!dataHandle() && *gResult == noErr)
        CreateDataHandle();
    if (*gResult == noErr && LockHandles()) {
        InitParameters();
        InitData();
    }
}

} // namespace

void DoParameters() {
    VQTRACE("DoParameters", 0);
    createAndReset();
}

void DoPrepare() {
    VQTRACE("DoPrepare", 0);
    // Existing blocks are only locked and keep their settings; if either is missing, both are
    // reset.
    if (gFilterRecord->parameters && dataHandle())
        LockHandles();
    else
        createAndReset();
    // 64-bit arithmetic: a 40,000 x 30,000 document does not fit 32 bits twice over.
    const VRect32 filter = GetFilterRect();
    const std::int64_t n = std::max<std::int64_t>(rectWidth(filter) * rectHeight(filter), 0);
    // For 1000 x 800 pixels n is 800000: maxSpace is lowered to 1600000 if larger, never raised,
    // and bufferSpace becomes 800000.
    if (2 * n < gFilterRecord->maxSpace)
        gFilterRecord->maxSpace = std::int32_t(2 * n);
    gFilterRecord->bufferSpace =
        std::int32_t(std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max()));
}

void DoContinue() {
    VQTRACE("DoContinue", 0);
    clearRects();
}

void DoFinish() {
    VQTRACE("DoFinish", 0);
    // WriteScriptParameters reads gParams, so nothing is recorded unless the lock succeeds.
    if (LockHandles())
        WriteScriptParameters();
}

} // namespace filterplugin
