#pragma once

#include <QString>

/// The memory one image read may take: three quarters of what the process may still use (the
/// least of the machine's available memory, the room under its address-space and data limits
/// and under its control group's limit), unless the setting
/// "imageMemoryBudgetMB" names another size in mebibytes. Reads that would need more are
/// refused before anything is decoded. Usable from any thread.
class MemoryBudget {
public:
    /// The budget in bytes.
    static qint64 bytes();
    /// The memory the process holds now (its resident set), in bytes; 0 when unknown.
    static qint64 residentBytes();
    /// Empty when a width x height image needing need bytes (counted in floating point, so that
    /// no declared size can overflow the count) fits the budget; else the
    /// reason, naming both sizes.
    static QString refusal(double need, qint64 width, qint64 height);
};
