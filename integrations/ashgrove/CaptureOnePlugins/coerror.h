#pragma once

#include <string>

/// A failure a plug-in hands back through a method's error parameter.
struct COError {
    long code = 0;
    std::string description;
};
