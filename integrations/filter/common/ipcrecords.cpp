/*
 * Sizes the plane segments, exchanges status and progress between the two processes, and keeps the
 * text fields of the shared records terminated. Status is the synchronising byte: a side fills in
 * its other fields, then calls storeStatus, and the peer reads them after loadStatus. Progress is
 * a bare counter that orders no other data.
 */
#include "ipcrecords.h"

#include <cstring>
#include <limits>

namespace filterchannel {

// For 100 x 50 the rows take 208 * 50 = 10400 bytes and the tail makes it 10464. A width of 2^30
// passes the first test but gives 2^31 + 16 bytes per row, too many for a 32-bit rowBytes, so the
// result is -1.
std::int64_t planeCount(std::int64_t width, std::int64_t height) {
    constexpr auto kInt32Max = std::numeric_limits<std::int32_t>::max();
    if (width <= 0 || height <= 0 || width > kInt32Max || height > kInt32Max)
        return -1;
    const std::int64_t rowBytes = planeRowBytes(width);
    if (rowBytes > kInt32Max)
        return -1;
    // Both factors are below 2^31, so the product fits; the sum is checked against the
    // largest file offset, less the trailer.
    const std::int64_t rows = rowBytes * height;
    constexpr auto kMax =
        std::numeric_limits<std::int64_t>::max() - std::int64_t(kPlaneTailSize + kTrailerSize);
    if (rows > kMax)
        return -1;
    return rows + std::int64_t(kPlaneTailSize);
}

std::uint8_t loadStatus(const IPCParams &params) {
    return __atomic_load_n(&params.status, __ATOMIC_ACQUIRE);
}

void storeStatus(IPCParams &params, std::uint8_t status) {
    __atomic_store_n(&params.status, status, __ATOMIC_RELEASE);
}

std::uint32_t loadProgress(const IPCParams &params) {
    return __atomic_load_n(&params.progress, __ATOMIC_RELAXED);
}

void advanceProgress(IPCParams &params) {
    __atomic_fetch_add(&params.progress, 1u, __ATOMIC_RELAXED);
}

// Builds the word from bytes in memory order, so with either endianness status becomes 255 and the
// adjacent message[0] becomes 0.
void resetStatus(IPCParams &params) {
    const std::uint8_t bytes[2] = {statusRunning, 0};
    std::uint16_t word;
    std::memcpy(&word, bytes, sizeof word);
    std::memcpy(&params.status, &word, sizeof word);
}

namespace {
template <std::size_t N> void terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

template <std::size_t N> void setText(char (&field)[N], const char *text) {
    // Clears the whole field, so nothing of an earlier, longer text remains and the last byte is
    // NUL.
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}
} // namespace

void terminateTexts(FilterParameters &params) {
    terminate(params.m_denoise);
    terminate(params.m_sharpen);
    terminate(params.m_enhance);
    terminate(params.m_faceRecovery);
    terminate(params.m_subjectSettings);
    terminate(params.m_maskStrokes);
}

void terminateTexts(IPCParams &params) {
    terminate(params.message);
    terminate(params.hostName);
    terminateTexts(params.params);
}

void initParameters(FilterParameters &params) {
    params.m_version = 1;
    setText(params.m_denoise, "{}");
    setText(params.m_sharpen, "{}");
    setText(params.m_enhance, "{}");
    setText(params.m_faceRecovery, "{}");
    setText(params.m_subjectSettings, "{}");
    setText(params.m_maskStrokes, "[]");
    params.m_manual = 0;
}

} // namespace filterchannel
