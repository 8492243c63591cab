/*
 * Records the stage and file of each engine and answers what may happen next, comparing file
 * numbers to keep the batch's order. It starts no work: the caller asks, acts and reports back
 * through setStage. Leaving an engine does not release the file's memory estimate, which is done
 * through memory().
 */
#include "batchlanescheduler.h"

#include <algorithm>

int BatchLaneScheduler::enter(int file, qint64 bytes) {
    const auto free = std::find_if(m_lanes.begin(), m_lanes.end(),
                                   [](const Lane &lane) { return lane.stage == Stage::Free; });
    if (free == m_lanes.end())
        return -1;
    // Large images go through fewer at a time.
    if (earliestLane() >= 0 && !m_memory.admits(file, bytes))
        return -1;
    // Replaces the estimate the file may already hold, so its bytes are not counted twice.
    m_memory.hold(file, bytes);
    free->stage = Stage::Autopilot;
    free->file = file;
    return int(free - m_lanes.begin());
}

void BatchLaneScheduler::leave(int lane) {
    m_lanes[size_t(lane)] = Lane();
}

// If file 4 is analysed while file 3 is still in Autopilot, the answer is -1 until file 3 is done.
int BatchLaneScheduler::nextToAnnounce() const {
    // Files enter the engines in the batch's order, so a file waits only for the earlier
    // files still in Autopilot.
    const int earliest = earliestLane(
        [](const Lane &lane) { return lane.stage == Stage::Autopilot || lane.stage == Stage::Analysed; });
    return earliest >= 0 && stage(earliest) == Stage::Analysed ? earliest : -1;
}

int BatchLaneScheduler::nextToProcess() const {
    return earliestLane([](const Lane &lane) { return lane.stage == Stage::Ready; });
}

// Looks at all busy engines, so a processed file 4 waits while file 3 is at any earlier stage.
int BatchLaneScheduler::nextToHandOver() const {
    const int earliest = earliestLane();
    return earliest >= 0 && stage(earliest) == Stage::Processed ? earliest : -1;
}

// Free engines are skipped first, as their file number of -1 would otherwise count as the
// earliest.
int BatchLaneScheduler::earliestLane(const std::function<bool(const Lane &)> &among) const {
    int earliest = -1;
    for (int i = 0; i < kLaneCount; ++i) {
        const Lane &lane = m_lanes[size_t(i)];
        if (lane.stage != Stage::Free && (!among || among(lane)) &&
            (earliest < 0 || lane.file < m_lanes[size_t(earliest)].file))
            earliest = i;
    }
    return earliest;
}
