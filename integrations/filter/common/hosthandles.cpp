/*
 * Creates, locks and resets the two host-owned blocks the plug-in works on: the parameters and a
 * pair of 32-bit words. LockHandles turns the handles into gParams and gData, and the Init
 * functions write through these pointers, so it must succeed before they are called. UnlockHandles
 * ends the access and clears both pointers.
 */
#include "hosthandles.h"

#include "pluginstate.h"

namespace filterplugin {

namespace {

HostHandle dataHandle() {
    return reinterpret_cast<HostHandle>(*gDataHandle);
}

} // namespace

bool LockHandles() {
    HostHandle parameters = gFilterRecord->parameters;
    HostHandle data = dataHandle();
    if (!parameters || !data) {
        *gResult = nilHandleErr;
        return false;
    }
    const HandleProcs &procs = *gFilterRecord->handleProcs;
    gParams = reinterpret_cast<filterchannel::FilterParameters *>(procs.lockHandle(parameters, true));
    gData = reinterpret_cast<std::int32_t *>(procs.lockHandle(data, true));
    if (!gParams || !gData) {
        *gResult = memFullErr;
        return false;
    }
    return true;
}

// Works from the handles and not from gParams and gData, so it also covers a LockHandles that
// stopped halfway.
void UnlockHandles() {
    if (!gFilterRecord || !gFilterRecord->handleProcs)
        return;
    const HandleProcs &procs = *gFilterRecord->handleProcs;
    if (HostHandle data = dataHandle())
        procs.unlockHandle(data);
    if (gFilterRecord->parameters)
        procs.unlockHandle(gFilterRecord->parameters);
    gParams = nullptr;
    gData = nullptr;
}

void CreateParametersHandle() {
    gFilterRecord->parameters = gFilterRecord->handleProcs->newHandle(kParametersHandleSize);
    if (!gFilterRecord->parameters)
        *gResult = memFullErr;
}

void CreateDataHandle() {
    const HandleProcs &procs = *gFilterRecord->handleProcs;
    HostHandle handle = procs.newHandle(kDataHandleSize);
    if (!handle) {
        *gResult = memFullErr;
        return;
    }
    *gDataHandle = reinterpret_cast<std::intptr_t>(handle);
    // A failed lock is passed over: the handle is already stored, and createAndReset locks it
    // again before clearing both words.
    if (auto *words = reinterpret_cast<std::int32_t *>(procs.lockHandle(handle, false))) {
        words[1] = 0;
        procs.unlockHandle(handle);
    }
}

void InitParameters() {
    filterchannel::initParameters(*gParams);
}

void InitData() {
    gData[0] = 0;
    gData[1] = 0;
}

} // namespace filterplugin
