#pragma once

#include "cotypes.h"

/// Base of every plug-in's principal class. The host finds the protocols an instance
/// adopts by casting to them.
class CO_EXPORT COPluginBase {
public:
    COPluginBase() = default;
    virtual ~COPluginBase() = default;
    COPluginBase(const COPluginBase &) = delete;
    COPluginBase &operator=(const COPluginBase &) = delete;
};

/// Entry points every plug-in library exports: the host creates the principal instance
/// once after loading the library and destroys it before unloading.
extern "C" {
CO_EXPORT COPluginBase *COPluginCreate();
CO_EXPORT void COPluginDestroy(COPluginBase *plugin);
}
