#pragma once

// Suites the host offers through its basic suite: the action-descriptor suite (recording
// and replaying filter runs) and the file-list suite (used to browse a web address).

#include "hosttypes.h"

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char *name, std::int32_t version, const void **suite);
    SPErr (*ReleaseSuite)(const char *name, std::int32_t version);
};

struct ActionDescriptorRecord;
using PIActionDescriptor = ActionDescriptorRecord *;
using DescriptorKeyID = std::uint32_t;

constexpr const char *kPSActionDescriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr std::int32_t kPSActionDescriptorSuiteVersion = 5;

struct PSActionDescriptorProcs {
    SPErr (*Make)(PIActionDescriptor *descriptor);
    SPErr (*Free)(PIActionDescriptor descriptor);
    SPErr (*HandleToDescriptor)(HostHandle handle, PIActionDescriptor *descriptor);
    SPErr (*AsHandle)(PIActionDescriptor descriptor, HostHandle *handle);
    SPErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, HostBoolean *hasKey);
    SPErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t *value);
    /// Copies at most maxLength bytes of the text and then a terminating NUL.
    SPErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char *text,
                       std::uint32_t maxLength);
    SPErr (*PutInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t value);
    SPErr (*PutString)(PIActionDescriptor descriptor, DescriptorKeyID key, const char *text);
};

constexpr const char *kPSFileListSuite = "Photoshop GetFileList Suite for Plug-ins";
constexpr std::int32_t kPSFileListSuiteVersion = 4;

struct PSFileListSuite {
    SPErr (*BrowseUrl)(const char *address);
};
