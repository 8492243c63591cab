#include "outputwatch.h"

namespace {

/// The earliest time a file written after start can carry: the start of the time step that
/// holds the start less the lag of the stamping clock.
WallTime earliestStamp(WallTime start) {
    const auto since = (start - OutputWatch::kStampLag).time_since_epoch();
    return WallTime(since - since % std::chrono::nanoseconds(OutputWatch::kCoarsestTimeStep));
}

} // namespace

OutputWatch::OutputWatch(const FileService &files, std::vector<std::string> outputs, WallTime start) :
    m_files(files), m_outputs(std::move(outputs)), m_earliest(earliestStamp(start)) {
    m_before.reserve(m_outputs.size());
    for (const std::string &output : m_outputs)
        m_before.push_back(m_files.status(output));
}

bool OutputWatch::isRewritten(std::size_t index) const {
    const FileStatus now = m_files.status(m_outputs[index]);
    return now.exists && !now.isDirectory && now.modified >= m_earliest && !now.sameFileAs(m_before[index]);
}

std::size_t OutputWatch::countRewritten() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < m_outputs.size(); ++i)
        count += isRewritten(i) ? 1 : 0;
    return count;
}

std::vector<std::string> OutputWatch::rewrittenOutputs() const {
    std::vector<std::string> rewritten;
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        if (isRewritten(i))
            rewritten.push_back(m_outputs[i]);
    }
    return rewritten;
}
