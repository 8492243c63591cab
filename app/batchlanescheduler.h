#pragma once

#include "batchmemorygate.h"

#include <QtGlobal>

#include <array>
#include <functional>

/// Decides which file of the batch enters which engine ("lane") and in which order the lanes'
/// files go on: Autopilot's settings are announced, processing starts and outputs are handed
/// to the writer in the batch's order, whichever engine finishes first. A file enters an engine
/// with the memory its processing will take, within the gate's bound unless no engine is busy.
class BatchLaneScheduler {
public:
    /// Files in Autopilot or processing at once. Parts of both run on one core, so two files
    /// overlap well; each engine holds its file's image and analysis until the output is
    /// handed on, and a third took more memory (about 125 MB on eight raw files) than the
    /// little time it saved.
    static constexpr int kLaneCount = 2;

    enum class Stage {
        Free,
        Autopilot,  // running
        Analysed,   // Autopilot done, its settings not announced yet
        Ready,      // announced, waiting for the writer to accept
        Processing, // running
        Processed,  // the result waits for its turn to be written
    };

    explicit BatchLaneScheduler(qint64 memoryBound = 0) : m_memory(memoryBound) {}

    /// The gate that every file in flight holds its estimate in, from its read to its output.
    BatchMemoryGate &memory() { return m_memory; }
    const BatchMemoryGate &memory() const { return m_memory; }

    /// Takes file into a free engine for Autopilot, holding bytes for it: the engine, or -1
    /// when none is free or the bound does not admit the file yet.
    int enter(int file, qint64 bytes);
    /// The file leaves its engine, which is free again.
    void leave(int lane);

    Stage stage(int lane) const { return m_lanes[size_t(lane)].stage; }
    void setStage(int lane, Stage stage) { m_lanes[size_t(lane)].stage = stage; }
    /// The file in the engine, -1 when free.
    int file(int lane) const { return m_lanes[size_t(lane)].file; }

    /// The engine whose Autopilot settings are announced next: the earliest file not yet
    /// announced, once its Autopilot is done; -1: none.
    int nextToAnnounce() const;
    /// The engine that starts processing next: the earliest announced file; -1: none.
    int nextToProcess() const;
    /// The engine whose result goes to the writer next: the earliest file in an engine, once
    /// it is processed; -1: none.
    int nextToHandOver() const;

private:
    struct Lane {
        Stage stage = Stage::Free;
        int file = -1;
    };

    /// Of the busy engines that among accepts (all without it), the one with the earliest
    /// file; -1: none.
    int earliestLane(const std::function<bool(const Lane &)> &among = {}) const;

    std::array<Lane, kLaneCount> m_lanes;
    BatchMemoryGate m_memory;
};
