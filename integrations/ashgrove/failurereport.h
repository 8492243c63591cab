#pragma once

#include <string>

/// A private file, made for one editing task, into which the application writes one line
/// per result it could not save ("path: reason"). The application learns its path from the
/// environment variable kVariable; the file goes with the object.
class FailureReport {
public:
    static constexpr const char *kVariable = "VELMORA_HOST_REPORT";

    FailureReport();
    ~FailureReport();
    FailureReport(const FailureReport &) = delete;
    FailureReport &operator=(const FailureReport &) = delete;

    /// The NAME=value entry that hands the file to the application; empty when no file could
    /// be made (the task then runs without it).
    std::string environmentEntry() const;
    /// What the application has written so far, its lines joined by "; ".
    std::string text() const;

private:
    std::string m_path;
};
