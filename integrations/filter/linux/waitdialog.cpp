#include "waitdialog.h"

#include "childprocess.h"

#include <thread>

namespace filterplugin {

namespace {
constexpr std::chrono::milliseconds kTick(100);
constexpr std::chrono::milliseconds kExitGrace(5000);
} // namespace

WaitOutcome DoUI(const filterchannel::IPCParams &params, ChildProcess &child,
                 HostBoolean (*abortRequested)()) {
    for (;;) {
        std::this_thread::sleep_for(kTick);
        if (abortRequested && abortRequested()) {
            child.terminate();
            return WaitOutcome::cancelled;
        }
        if (filterchannel::loadStatus(params) != filterchannel::statusRunning) {
            child.waitFor(kExitGrace);
            return WaitOutcome::answered;
        }
        if (child.hasEnded())
            return WaitOutcome::ended;
    }
}

} // namespace filterplugin
