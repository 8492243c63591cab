#pragma once

#include "hostfilter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Plays the image editor for the filter plug-in: a document of a given size, image mode
/// and depth with an optional transparency plane, the filter record with its handle,
/// property and descriptor procedures, and failures on request. Host rows are longer than
/// the document is wide, so a plug-in that ignores the host's row length shows.
///
/// The host's procedures are plain functions, so one TestHost is current at a time (the
/// last one made); use it from one thread.
class TestHost {
public:
    struct Options {
        std::int32_t width = 64;
        std::int32_t height = 48;
        std::int16_t mode = plugInModeRGBColor;
        bool transparency = false;
        /// The filter rectangle; empty means the whole document.
        VRect32 filter{0, 0, 0, 0};
        std::int32_t maxSpace = 1000000000;
        bool bigDocument = true;
        bool propertySuite = true;
        std::intptr_t playInProgress = 1;
        std::uint32_t hostVersion = 0x180102;
        /// -1: no descriptor parameters at all.
        std::int16_t playInfo = 1;
        bool descriptorSuite = true;
        bool failDescriptorConversion = false;
        bool failHandleAllocation = false;
        /// A colour plane whose reads fail; -1 for none.
        int failReadPlane = -1;
        /// Milliseconds after which the user asks the filter to stop; -1 never.
        int cancelAfterMs = -1;
        std::vector<char> iccProfile;
        /// A photograph as the document (its size replaces width and height); throws
        /// std::runtime_error when it cannot be read.
        std::string imagePath;
    };

    using Descriptor = std::map<std::uint32_t, std::string>; // integers as decimal text

    explicit TestHost(const Options &options);
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    /// Calls the entry point with a selector and the record it takes; returns the result.
    std::int16_t call(PluginMainProc *entry, std::int16_t selector);

    FilterRecord &record() { return m_record; }
    /// Requests the host served for each plane (reads and writes counted apart).
    int readRequests(int plane) const;
    int writeRequests(int plane) const;
    /// Sets the recorded descriptor the next Start replays.
    void setRecordedDescriptor(const Descriptor &descriptor);
    /// The descriptor recorded by the last Finish (or by a failed run); empty when none.
    Descriptor recordedDescriptor() const;
    /// The locked parameters block as the host keeps it; null before Parameters.
    const char *parametersBlock() const;

    /// Sample of plane p at (x, y), and the document as it was made.
    std::uint16_t sample(int p, std::int32_t x, std::int32_t y) const;
    std::uint16_t originalSample(int p, std::int32_t x, std::int32_t y) const;
    int colourPlanes() const;
    int documentPlanes() const;
    /// FNV-1a over every plane's samples.
    std::uint64_t checksum() const;
    /// What an application may do to the colour planes of the filter rectangle; the
    /// transparency plane comes back as it went.
    enum class Transform {
        none,     // the document as it was made
        inverted, // every channel value v answered as 0x7FFF - v
        swapped,  // planes 0 and 2 exchanged
    };
    /// The checksum the document has after a run whose application answered by transform.
    std::uint64_t expectedChecksum(Transform transform) const;

private:
    struct Handle;
    friend struct TestHostProcs;

    OSErr advanceState();
    void commitOutput();
    Handle *newHandle(std::int32_t size);
    std::size_t bytesPerSample() const;
    void makePattern();
    void readImage();

    Options m_options;
    FilterRecord m_record{};
    BigDocumentStruct m_big{};
    PIDescriptorParameters m_descriptorParameters{};
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::vector<std::vector<std::uint16_t>> m_original;
    std::vector<std::vector<std::uint16_t>> m_planes;
    std::vector<unsigned char> m_inBuffer;
    std::vector<unsigned char> m_outBuffer;
    VRect32 m_pendingOut{0, 0, 0, 0};
    int m_pendingOutPlane = -1;
    std::map<int, int> m_reads;
    std::map<int, int> m_writes;
    std::intptr_t m_dataSlot = 0;
    std::int16_t m_result = 0;
    long long m_startedMs = 0;
};
