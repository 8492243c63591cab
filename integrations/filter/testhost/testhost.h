#pragma once

#include "hostfilter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Plays the image editor for the filter plug-in as hosts of the published interface do: a
/// document of a given size, image mode and depth (a flat image, or a layer with its
/// transparency plane), the filter record laid out the published way with its handle,
/// property and descriptor procedures, tiles of at most 1024 x 1024, the padding preset to
/// -3, the space available in maxSpace and bufferSpace, an optional selection that the host
/// itself applies when it takes the output, and failures on request. By default it gives no
/// big-document record, no 'plip' or 'vers' property and no file-list suite, and offers the
/// descriptor suite in its first version only. Host rows are longer than the document is
/// wide, so a plug-in that ignores the host's row length shows.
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
        bool bigDocument = false;
        bool propertySuite = true;
        /// -1: the host has no such property.
        std::intptr_t playInProgress = -1;
        /// 0: the host has no such property.
        std::uint32_t hostVersion = 0;
        /// The left half of the filter rectangle selected, the rest kept by the host.
        bool selection = false;
        bool fileListSuite = false;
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
    bool isSelected(std::int32_t x, std::int32_t y) const;

    Options m_options;
    FilterRecord m_record{};
    BigDocumentStruct m_big{};
    PIDescriptorParameters m_descriptorParameters{};
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::vector<std::vector<std::uint16_t>> m_original;
    std::vector<std::vector<std::uint16_t>> m_planes;
    std::vector<unsigned char> m_inBuffer;
    std::vector<unsigned char> m_outBuffer;
    std::vector<unsigned char> m_selection;
    VRect32 m_pendingOut{0, 0, 0, 0};
    int m_pendingOutPlane = -1;
    std::map<int, int> m_reads;
    std::map<int, int> m_writes;
    std::intptr_t m_dataSlot = 0;
    std::int16_t m_result = 0;
    long long m_startedMs = 0;
};
