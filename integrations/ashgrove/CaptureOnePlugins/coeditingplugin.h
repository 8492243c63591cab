#pragma once

#include "coerror.h"
#include "cofilehandlingplugintask.h"
#include "copluginaction.h"
#include "copluginactionimageresult.h"
#include "cotypes.h"

#include <vector>

/// A plug-in that edits files: it offers actions and runs editing tasks. The host calls
/// startEditingTask on a thread of its own and waits for the result.
class CO_EXPORT COEditingPlugin {
public:
    virtual ~COEditingPlugin() = default;
    virtual std::vector<COPluginAction> editingActionsWithFileInfo(const COFileInfo &fileInfo,
                                                                   COError *error) const = 0;
    virtual COPluginActionImageResult startEditingTask(const COFileHandlingPluginTask &task, COError *error,
                                                       const COProgressCallback &progress) = 0;
};
