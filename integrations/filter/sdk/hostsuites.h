#pragma once

// Suites the host offers through its basic suite: the action-descriptor suite (recording
// and replaying filter runs) and the file-list suite (used to browse a web address). The
// tables follow the published order; entries the plug-in does not call are opaque.

#include "hosttypes.h"

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char *name, std::int32_t version, const void **suite);
    SPErr (*ReleaseSuite)(const char *name, std::int32_t version);
    HostBoolean (*IsEqual)(const char *token1, const char *token2);
    SPErr (*AllocateBlock)(std::int32_t size, void **block);
    SPErr (*FreeBlock)(void *block);
    SPErr (*ReallocateBlock)(void *block, std::int32_t newSize, void **newBlock);
    SPErr (*Undefined)();
};

struct ActionDescriptorRecord;
using PIActionDescriptor = ActionDescriptorRecord *;
using DescriptorKeyID = std::uint32_t;

constexpr const char *kPSActionDescriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
/// The first version: every host of the suite offers it, and later versions only add
/// entries after the ones the plug-in calls.
constexpr std::int32_t kPSActionDescriptorSuiteVersion = 2;

struct PSActionDescriptorProcs {
    SPErr (*Make)(PIActionDescriptor *descriptor);
    SPErr (*Free)(PIActionDescriptor descriptor);
    void *GetType;
    void *GetKey;
    SPErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, HostBoolean *hasKey);
    void *GetCount;
    void *IsEqual;
    void *Erase;
    void *Clear;
    SPErr (*PutInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t value);
    void *PutFloat;
    void *PutUnitFloat;
    SPErr (*PutString)(PIActionDescriptor descriptor, DescriptorKeyID key, const char *text);
    void *PutBoolean;
    void *PutList;
    void *PutObject;
    void *PutGlobalObject;
    void *PutEnumerated;
    void *PutReference;
    void *PutClass;
    void *PutGlobalClass;
    void *PutAlias;
    SPErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t *value);
    void *GetFloat;
    void *GetUnitFloat;
    void *GetStringLength;
    /// Copies at most maxLength bytes of the text and then a terminating NUL.
    SPErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char *text,
                       std::uint32_t maxLength);
    void *GetBoolean;
    void *GetList;
    void *GetObject;
    void *GetGlobalObject;
    void *GetEnumerated;
    void *GetReference;
    void *GetClass;
    void *GetGlobalClass;
    void *GetAlias;
    void *HasKeys;
    void *PutIntegers;
    void *GetIntegers;
    SPErr (*AsHandle)(PIActionDescriptor descriptor, HostHandle *handle);
    SPErr (*HandleToDescriptor)(HostHandle handle, PIActionDescriptor *descriptor);
};

static_assert(sizeof(SPBasicSuite) == 7 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, HasKey) == 4 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, PutInteger) == 9 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, PutString) == 12 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, GetInteger) == 22 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, GetString) == 26 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, AsHandle) == 39 * sizeof(void *));
static_assert(offsetof(PSActionDescriptorProcs, HandleToDescriptor) == 40 * sizeof(void *));

constexpr const char *kPSFileListSuite = "Photoshop GetFileList Suite for Plug-ins";
constexpr std::int32_t kPSFileListSuiteVersion = 4;

/// Not every host offers it: without it the about box opens no page.
struct PSFileListSuite {
    SPErr (*BrowseUrl)(const char *address);
};
