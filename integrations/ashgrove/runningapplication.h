#pragma once

/// An application the workspace has started, watched until it ends. Safe to query from
/// any thread.
class RunningApplication {
public:
    enum class Termination {
        Running,
        /// Ended with status 0, or ended in a way that could not be learnt.
        Normal,
        /// Ended with another status or by a signal.
        Abnormal,
    };

    virtual ~RunningApplication() = default;
    virtual Termination termination() const = 0;
    /// Asks the application to end and, when it has not ended after a grace period, ends it;
    /// returns once it has ended.
    virtual void terminate() = 0;
    bool isTerminated() const { return termination() != Termination::Running; }
};
