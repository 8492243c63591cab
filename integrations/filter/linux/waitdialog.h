#pragma once

#include "hostfilter.h"
#include "ipcrecords.h"

#include <chrono>

namespace filterplugin {

class ChildProcess;

enum class WaitOutcome { answered, ended, cancelled, unresponsive };

/// Keeps the host waiting while the application works: polls the status byte and the child
/// every 0.1 s until the application has answered (status other than 255) or has ended, or
/// the user has asked the host to stop, which ends the child. An application that has
/// answered is given a few seconds to end and is collected. An application that shows no
/// progress (its progress counter in the record stands still) for noProgressBound is taken
/// for hung: it is ended and the wait reports it unresponsive.
WaitOutcome DoUI(const filterchannel::IPCParams &params, ChildProcess &child, HostBoolean (*abortProc)(),
                 std::chrono::milliseconds noProgressBound);

} // namespace filterplugin
