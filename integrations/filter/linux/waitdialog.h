#pragma once

#include "hostfilter.h"
#include "ipcrecords.h"

namespace filterplugin {

class ChildProcess;

enum class WaitOutcome { answered, ended, cancelled };

/// Keeps the host waiting while the application works: polls the status byte and the child
/// every 0.1 s until the application has answered (status other than 255) or has ended, or
/// the user has asked the host to stop, which ends the child. An application that has
/// answered is given a few seconds to end and is collected.
WaitOutcome DoUI(const filterchannel::IPCParams &params, ChildProcess &child,
                 HostBoolean (*abortRequested)());

} // namespace filterplugin
