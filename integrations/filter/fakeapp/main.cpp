// A stand-in for the application in the filter channel's tests: started by the plug-in, it
// opens the segments, answers by a fixed transform (every colour sample v becomes
// 0x7FFF - v, the transparency plane stays) and reports back what it saw in m_enhance.
// VELMORA_FAKE_APP_MODE picks another answer: cancel, fail, long-message, unterminated,
// crash, exit, linger, hang, hold-mutex, lie-rowbytes, lie-grayscale, and heartbeat (works
// for two seconds, advancing the progress counter, then answers).

#include "cvqipc.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace filterchannel;

namespace {

// Rewrites the colour planes in place, one for grayscale and otherwise three, each in its own
// segment. Samples are 16-bit: 0x1000 becomes 0x6FFF, and anything above 0x7FFF becomes 0 instead
// of wrapping.
void invertPlanes(const IPCParams &ipc) {
    const int planes = ipc.grayscale ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        const CVQIPC<unsigned char> plane(kPlaneNames[p], 0);
        for (std::int32_t y = 0; y < ipc.height; ++y) {
            // Rows are rowBytes apart, which may exceed 2 * width. Widening before the
            // multiplication keeps large offsets from overflowing 32 bits.
            unsigned char *row = plane.elements() + std::size_t(y) * std::size_t(ipc.rowBytes);
            for (std::int32_t x = 0; x < ipc.width; ++x) {
                std::uint16_t v;
                // memcpy reads the sample without assuming that the row is aligned for 16-bit
                // access.
                std::memcpy(&v, row + 2 * x, 2);
                v = v > 0x7FFF ? 0 : std::uint16_t(0x7FFF - v);
                std::memcpy(row + 2 * x, &v, 2);
            }
        }
    }
}

// Formats the received fields as JSON text and returns it through m_enhance. The text is built
// before the lock is taken, so the lock covers only the writes to the settings.
void report(const CVQIPC<IPCParams> &param, bool unterminated) {
    IPCParams &ipc = *param.elements();
    const CVQIPC<unsigned char> icc(kSrcIccName, 0);
    // Unsigned, so the byte sum wraps harmlessly; with an iccSize of 0 it stays 0.
    unsigned iccSum = 0;
    for (std::int32_t i = 0; i < ipc.iccSize; ++i)
        iccSum += icc.elements()[i];
    char text[kSettingsTextSize];
    // snprintf cuts the text to the buffer and terminates it; the %.64s limits keep long names
    // from crowding out the rest.
    std::snprintf(text, sizeof text,
                  "{\"mode\":%d,\"width\":%d,\"height\":%d,\"rowBytes\":%d,\"grayscale\":%d,\"mask\":%u,"
                  "\"icc\":%d,\"iccSum\":%u,\"version\":\"%d.%u.%u\",\"host\":\"%.64s\",\"dnos\":\"%.64s\"}",
                  ipc.mode, ipc.width, ipc.height, ipc.rowBytes, ipc.grayscale, ipc.hasMask, ipc.iccSize,
                  iccSum, ipc.hostVersionMajor, ipc.hostVersionMinor, ipc.hostVersionFix, ipc.hostName,
                  ipc.params.m_denoise);
    param.lockFor(std::chrono::milliseconds(5000));
    std::memcpy(ipc.params.m_enhance, text, sizeof text);
    ipc.params.m_manual = 1;
    // Fills every byte, leaving no terminator within the field.
    if (unterminated)
        std::memset(ipc.params.m_denoise, 'a', sizeof ipc.params.m_denoise);
    param.unlock();
}

} // namespace

int main(int argc, char **argv) {
    const char *modeVariable = std::getenv("VELMORA_FAKE_APP_MODE");
    const std::string mode = modeVariable ? modeVariable : "invert";
    try {
        const CVQIPC<IPCParams> param(kParamName, 0);
        IPCParams &ipc = *param.elements();
        // The plug-in passes a vector of one entry, so the launch argument arrives as argv[0],
        // where a program name would usually be.
        if (argc != 1 || std::strcmp(argv[0], kLaunchArgument) != 0) {
            std::strcpy(ipc.message, "unexpected arguments");
            // The message is written before the status, because a changed status is what ends the
            // plug-in's wait.
            storeStatus(ipc, statusFailed);
            return 1;
        }
        if (mode == "cancel") {
            storeStatus(ipc, statusCancelled);
        } else if (mode == "fail") {
            std::strcpy(ipc.message, "The engine refused the image.");
            storeStatus(ipc, statusFailed);
        } else if (mode == "long-message") {
            // Fills the whole field without a terminator, so a reader has to bound its own read.
            std::memset(ipc.message, 'x', sizeof ipc.message);
            storeStatus(ipc, statusFailed);
        } else if (mode == "crash") {
            // SIGKILL cannot be caught, so the process ends at once with no status stored.
            raise(SIGKILL);
        } else if (mode == "exit") {
            // A normal exit code without an answer: the wait sees the child end while the status
            // is untouched.
            return 0;
        } else if (mode == "hang") {
            // Neither status nor progress changes during this sleep, so a shorter no-progress
            // bound expires first.
            std::this_thread::sleep_for(std::chrono::seconds(60));
        } else if (mode == "heartbeat") {
            // 20 steps of 100 ms make the two seconds; each step restarts the plug-in's
            // no-progress clock.
            for (int i = 0; i < 20; ++i) {
                advanceProgress(ipc);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            storeStatus(ipc, statusSuccess);
        } else if (mode == "lie-rowbytes" || mode == "lie-grayscale") {
            // Changes a geometry field the plug-in filled in, then claims success without touching
            // the planes.
            if (mode == "lie-rowbytes")
                ipc.rowBytes = 0x7FFF0000;
            else
                ipc.grayscale = !ipc.grayscale;
            storeStatus(ipc, statusSuccess);
        } else if (mode == "hold-mutex") {
            param.lockFor(std::chrono::milliseconds(1000));
            storeStatus(ipc, statusSuccess);
            // _exit skips destructors and there is no unlock before it, so the process ends still
            // holding the lock.
            _exit(0);
        } else {
            invertPlanes(ipc);
            report(param, mode == "unterminated");
            // An unset or unlisted mode also gets here and inverts. The status comes last, once
            // planes and report are complete; status-7 does the same work but answers 7.
            storeStatus(ipc, mode == "status-7" ? 7 : statusSuccess);
            // Outlives its answer by 1.5 s, within the 5 s the wait grants for exiting.
            if (mode == "linger")
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
    } catch (const ChannelError &e) {
        std::fprintf(stderr, "fake application: %s\n", e.what());
        return 1;
    }
    return 0;
}
