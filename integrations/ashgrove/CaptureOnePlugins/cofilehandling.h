#pragma once

#include "coerror.h"
#include "cofilehandlingplugintask.h"
#include "copluginaction.h"
#include "cotypes.h"

#include <memory>
#include <string>
#include <vector>

/// A plug-in that turns an action and a set of files into tasks.
class CO_EXPORT COFileHandling {
public:
    virtual ~COFileHandling() = default;
    virtual std::vector<std::shared_ptr<COFileHandlingPluginTask>>
    tasksForAction(const COPluginAction &action, const std::vector<std::string> &files,
                   COError *error) const = 0;
};
