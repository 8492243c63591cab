#pragma once

// Plug-in-wide state: one set per loaded plug-in, valid during one call of the entry point.

#include "hostfilter.h"
#include "ipcrecords.h"

namespace filterplugin {

/// The host's parameter block of the current call (the about record for About).
extern FilterRecord *gFilterRecord;
/// The host's slot for the plug-in's data handle.
extern std::intptr_t *gDataHandle;
/// The host's result of the current call.
extern std::int16_t *gResult;
/// The locked parameters block and data block (two 32-bit words).
extern filterchannel::FilterParameters *gParams;
extern std::int32_t *gData;
extern SPBasicSuite *sSPBasic;
/// Absent when the host does not offer it.
extern const PSActionDescriptorProcs *psActionDescriptor;
extern PropertyProcs *propSuite;
/// During Start, the mapped record of the param segment.
extern filterchannel::IPCParams *gIPCParams;

/// Sizes of the host handles.
constexpr std::int32_t kParametersHandleSize = sizeof(filterchannel::FilterParameters);
constexpr std::int32_t kDataHandleSize = 2 * sizeof(std::int32_t);

} // namespace filterplugin
