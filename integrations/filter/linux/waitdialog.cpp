/*
 * Polls the shared record and the child in turn until one of four outcomes is reached. It blocks
 * the calling thread, and the host is consulted only through abortProc.
 */
#include "waitdialog.h"

#include "childprocess.h"

#include <thread>

namespace filterplugin {

namespace {
constexpr std::chrono::milliseconds kTick(100);
constexpr std::chrono::milliseconds kExitGrace(5000);
} // namespace

WaitOutcome DoUI(const filterchannel::IPCParams &params, ChildProcess &child, HostBoolean (*abortProc)(),
                 std::chrono::milliseconds noProgressBound) {
    using Clock = std::chrono::steady_clock;
    std::uint32_t progress = filterchannel::loadProgress(params);
    Clock::time_point lastProgress = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(kTick);
        // Tested first, so a cancel wins over an answer that arrived in the same tick.
        if (abortProc && abortProc()) {
            child.terminate();
            return WaitOutcome::cancelled;
        }
        // Tested before hasEnded, so a child that answered and exited during the sleep counts as
        // answered.
        if (filterchannel::loadStatus(params) != filterchannel::statusRunning) {
            child.waitFor(kExitGrace);
            return WaitOutcome::answered;
        }
        if (child.hasEnded())
            return WaitOutcome::ended;
        // Any difference counts as progress, so a counter that wraps to 0 still does.
        if (const std::uint32_t now = filterchannel::loadProgress(params); now != progress) {
            progress = now;
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress >= noProgressBound) {
            child.terminate();
            return WaitOutcome::unresponsive;
        }
    }
}

} // namespace filterplugin
