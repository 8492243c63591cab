#pragma once

#include <opencv2/core.hpp>

// TBB names a function emit, which Qt defines away.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <functional>

/// Calls fn(i) for every i in [begin, end) in parallel. OpenCV runs one of its parallel loops
/// at a time in a process: a loop that starts while another one runs, on any thread, runs
/// on its caller's thread alone. Readers, engines and writers work beside each other, so our
/// own loops go to the task scheduler under OpenCV's loops (TBB) directly.
inline void parallelIndices(int begin, int end, const std::function<void(int)> &fn) {
    tbb::parallel_for(begin, end, [&](int i) { fn(i); });
}

/// Calls fn(firstRow, endRow) over row chunks in parallel, for whole-matrix operations that
/// OpenCV runs on one thread (conversions, arithmetic); fn works on rowRange views.
inline void parallelRows(int rows, const std::function<void(int, int)> &fn) {
    const int chunks = std::max(1, std::min(cv::getNumThreads() * 2, rows / 8));
    parallelIndices(0, chunks, [&](int c) { fn(rows * c / chunks, rows * (c + 1) / chunks); });
}

/// cv::parallel_for_ over rows (or columns) for bodies whose rows do not depend on each other,
/// through our own loops. body is a cv::ParallelLoopBody or a callable taking a cv::Range.
template <typename Body> void parallelLoop(const cv::Range &rows, const Body &body) {
    parallelRows(rows.size(), [&](int a, int b) { body(cv::Range(rows.start + a, rows.start + b)); });
}

/// cv::parallel_for_ over a few heavy items (planes, tiles, bands): every item is a range of
/// its own, so even three items run side by side.
template <typename Body> void parallelItems(const cv::Range &items, const Body &body) {
    parallelIndices(items.start, items.end, [&](int i) { body(cv::Range(i, i + 1)); });
}
