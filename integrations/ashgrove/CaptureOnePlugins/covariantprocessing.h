#pragma once

#include "coerror.h"
#include "copluginaction.h"
#include "cotypes.h"

/// A plug-in that tells the host how to render its variants to files before a task.
class CO_EXPORT COVariantProcessing {
public:
    virtual ~COVariantProcessing() = default;
    virtual CODictionary processingSettingsForAction(const COPluginAction &action, COError *error) const = 0;
    /// Bit mask of the processing settings the host shows to the user.
    virtual COUInteger processingSettingsVisibilityForAction(const COPluginAction &action) const = 0;
};
