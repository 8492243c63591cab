#pragma once

#include <string>

namespace base {

/// A file-system path as the crash-reporter client takes it: bytes in the platform's
/// encoding (UTF-8 here).
class FilePath {
public:
    FilePath() = default;
    explicit FilePath(std::string value) : m_value(std::move(value)) {}

    const std::string &value() const { return m_value; }
    bool empty() const { return m_value.empty(); }

private:
    std::string m_value;
};

} // namespace base
