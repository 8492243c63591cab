#pragma once

#include "exiftool.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

/// One value copied out of Perl, or built by the caller: independent of any interpreter.
struct ExifData {
    int type = exifdata_TypeString;
    double number = 0.0;
    std::string bytes;                            // string text (UTF-8) or buffer bytes
    bool isNull = false;                          // an undefined string value
    std::vector<std::unique_ptr<ExifData>> items; // list items
    std::vector<std::pair<std::string, std::unique_ptr<ExifData>>> entries; // hash entries
    std::unordered_map<std::string, size_t> index;                          // hash key -> entry
    size_t cursor = 0;                                                      // NextKey position

    /// Sets the hash entry of the key, replacing an earlier one.
    void insert(std::string key, std::unique_ptr<ExifData> value);
};
