#pragma once

#include <string>
#include <vector>

/// What an editing task hands back: the image files the host takes in as results.
struct COPluginActionImageResult {
    std::vector<std::string> images;
};
