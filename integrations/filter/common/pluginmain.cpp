/*
 * Receives each call from the host, publishes its arguments and suites through the plug-in-wide
 * pointers, and passes control to the handler of the selector. The handlers take no arguments and
 * read that state, so it has to be set before they run. About takes a separate path, as its
 * parameter block is an AboutRecord. Filter calls unlock the handles before returning, and an
 * exception from a handler becomes a host result.
 */
#include "about.h"
#include "childprocess.h"
#include "hosthandles.h"
#include "pluginstate.h"
#include "selectors.h"
#include "trace.h"

namespace filterplugin {

FilterRecord *gFilterRecord = nullptr;
std::intptr_t *gDataHandle = nullptr;
std::int16_t *gResult = nullptr;
filterchannel::FilterParameters *gParams = nullptr;
std::int32_t *gData = nullptr;
SPBasicSuite *sSPBasic = nullptr;
const PSActionDescriptorProcs *psActionDescriptor = nullptr;
PropertyProcs *propSuite = nullptr;
filterchannel::IPCParams *gIPCParams = nullptr;

namespace {

// Null when the suite cannot be had; ReadScriptParameters and WriteScriptParameters then skip the
// descriptor and report success.
const PSActionDescriptorProcs *obtainActionDescriptor() {
    const void *suite = nullptr;
    if (!sSPBasic || sSPBasic->AcquireSuite(kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion,
                                            &suite) != kSPNoError)
        return nullptr;
    return static_cast<const PSActionDescriptorProcs *>(suite);
}

void dispatch(std::int16_t selector) {
    sSPBasic = gFilterRecord->sSPBasic;
    // Set before any handler runs, because handlers work with the filter rectangles.
    if (gFilterRecord->bigDocumentData)
        gFilterRecord->bigDocumentData->PluginUsing32BitCoordinates = 1;
    psActionDescriptor = obtainActionDescriptor();
    propSuite = gFilterRecord->propertyProcs;
    switch (selector) {
    case filterSelectorParameters:
        DoParameters();
        break;
    case filterSelectorPrepare:
        DoPrepare();
        break;
    case filterSelectorStart:
        DoStart();
        break;
    case filterSelectorContinue:
        DoContinue();
        break;
    case filterSelectorFinish:
        DoFinish();
        break;
    default:
        break;
    }
    // Handlers leave their locks in place; this one call releases them.
    UnlockHandles();
}

} // namespace

} // namespace filterplugin

using namespace filterplugin;

extern "C" __attribute__((visibility("default"))) void
PluginMain(std::int16_t selector, void *pluginParamBlock, std::intptr_t *data, std::int16_t *result) {
    VQTRACE_INIT("PluginMain");
    ChildProcess::reapFinished();
    gDataHandle = data;
    gResult = result;
    try {
        if (selector == filterSelectorAbout) {
            // Makes UnlockHandles in the catch block return at once, since an AboutRecord must not
            // be used as a FilterRecord.
            gFilterRecord = nullptr;
            const auto *about = static_cast<AboutRecord *>(pluginParamBlock);
            sSPBasic = about->sSPBasic;
            if (const std::int16_t err = DoAbout(sSPBasic))
                *gResult = err;
            return;
        }
        gFilterRecord = static_cast<FilterRecord *>(pluginParamBlock);
        dispatch(selector);
    } catch (...) {
        // Nothing raised in the plug-in may reach the host.
        *gResult = userCanceledErr;
        UnlockHandles();
    }
}
