/*
 * Plays the image editor's side of the plug-in interface over a document kept in memory as one
 * 16-bit array per plane. The constructor loads or generates the pixels and fills the filter
 * record; each call then hands that record to the plug-in, which calls back through static
 * function tables. Those callbacks find the host through one global pointer, so one host is active
 * at a time. Pixels move in advanceState: it stores the output lent earlier, then prepares the
 * next input and output buffers. Checksums compare the result with values computed from the
 * untouched original.
 */
#include "testhost.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// The callbacks have no context argument, so they reach their host through this pointer. The
// constructor and each call set it.
TestHost *gCurrent = nullptr;

/// Bytes added to every host row beyond the samples.
constexpr std::int32_t kRowPadding = 7;
// Upper limit of the suggested tile sides; it also keeps them within 16 bits.
constexpr std::int32_t kMaxTile = 1024;
constexpr OSErr kRequestFailed = -1;
constexpr SPErr kSuiteMissing = -1;
constexpr SPErr kConversionFailed = -2;

// The steady clock does not jump when the system time is changed, so differences between two
// readings are reliable.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Right and bottom are exclusive, so equal edges hold nothing; reversed edges count as empty too.
// An empty rectangle in the record means that no data is requested.
bool isEmpty(const VRect32 &r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// One FNV-1a step per byte, low byte first, whatever the machine's byte order: 0x8000 feeds 0x00,
// then 0x80. An 8-bit sample also feeds two bytes, the second being zero.
std::uint64_t fnv(std::uint64_t hash, std::uint16_t v) {
    for (int i = 0; i < 2; ++i) {
        hash ^= (v >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

// What the plug-in holds as an opaque HostHandle is the address of one of these. The host keeps
// them through unique_ptr, so the address stays the same while the list of handles grows.
struct TestHost::Handle {
    std::vector<char> bytes;
};

/// Descriptors of the test host: key to value, integers kept as decimal text.
struct ActionDescriptorRecord {
    TestHost::Descriptor values;
};

// The callbacks and the tables that carry them. They are static because the interface takes plain
// function pointers; the state they need comes from host().
struct TestHostProcs {
    // Needs a living host, since the pointer is not checked.
    static TestHost &host() { return *gCurrent; }

    static HostHandle newHandle(std::int32_t size) {
        return reinterpret_cast<HostHandle>(host().newHandle(size));
    }
    // Finds the owner by address and erases it, which frees the bytes. A null or unknown handle
    // matches nothing and is ignored.
    static void disposeHandle(HostHandle h) {
        auto &handles = host().m_handles;
        for (auto it = handles.begin(); it != handles.end(); ++it) {
            if (reinterpret_cast<HostHandle>(it->get()) == h) {
                handles.erase(it);
                return;
            }
        }
    }
    static std::int32_t handleSize(HostHandle h) {
        return std::int32_t(reinterpret_cast<TestHost::Handle *>(h)->bytes.size());
    }
    // Gives the address of the bytes themselves. They do not move while the vector keeps its size,
    // so the move flag is ignored and unlocking has nothing to do.
    static char *lockHandle(HostHandle h, HostBoolean) {
        return reinterpret_cast<TestHost::Handle *>(h)->bytes.data();
    }
    static void unlockHandle(HostHandle) {}

    // Answers two properties, each only if its option is set: a negative playInProgress or a
    // hostVersion of 0 makes the host act as if it did not know the property. On failure *simple
    // is not written.
    static OSErr getProperty(std::uint32_t signature, std::uint32_t key, std::int32_t, std::intptr_t *simple,
                             HostHandle *) {
        const TestHost::Options &o = host().m_options;
        if (signature != kPhotoshopSignature)
            return kRequestFailed;
        if (key == propPlayInProgress && o.playInProgress >= 0)
            *simple = o.playInProgress;
        else if (key == propVersion && o.hostVersion != 0)
            *simple = std::intptr_t(o.hostVersion);
        else
            return kRequestFailed;
        return noErr;
    }

    static OSErr advanceState() { return host().advanceState(); }
    static void progress(std::int32_t, std::int32_t) {}
    // Time counts from the start of the current selector call, not of the sequence. With 200, a
    // call begun at 1000 ms is told to stop from 1200 ms on; 0 cancels at the first question and a
    // negative value never does.
    static HostBoolean abortRequested() {
        const int after = host().m_options.cancelAfterMs;
        return after >= 0 && nowMs() - host().m_startedMs >= after;
    }

    // Name and version must both match exactly, and the option must offer the suite. Otherwise
    // *suite is left as it was and the caller has to go by the returned error.
    static SPErr acquireSuite(const char *name, std::int32_t version, const void **suite) {
        if (std::strcmp(name, kPSActionDescriptorSuite) == 0 && version == kPSActionDescriptorSuiteVersion &&
            host().m_options.descriptorSuite) {
            *suite = &descriptorProcs;
            return kSPNoError;
        }
        if (std::strcmp(name, kPSFileListSuite) == 0 && version == kPSFileListSuiteVersion &&
            host().m_options.fileListSuite) {
            *suite = &fileListProcs;
            return kSPNoError;
        }
        return kSuiteMissing;
    }
    // The tables are static and not counted, so a release has nothing to undo.
    static SPErr releaseSuite(const char *, std::int32_t) { return kSPNoError; }

    // Descriptors are serialised into handles as key, length, bytes.
    static SPErr make(PIActionDescriptor *d) {
        *d = new ActionDescriptorRecord;
        return kSPNoError;
    }
    // Inside this struct the name hides the C library's free, so the table entry below gets this
    // function. It ends the ownership that make or handleToDescriptor gave the caller.
    static SPErr free(PIActionDescriptor d) {
        delete d;
        return kSPNoError;
    }
    // Builds a new descriptor from a copy of the handle's contents; the caller frees it and the
    // handle stays valid. The forced failure comes before *d is written.
    static SPErr handleToDescriptor(HostHandle h, PIActionDescriptor *d) {
        if (host().m_options.failDescriptorConversion)
            return kConversionFailed;
        *d = new ActionDescriptorRecord{decode(reinterpret_cast<TestHost::Handle *>(h)->bytes)};
        return kSPNoError;
    }
    // The new handle holds a serialised copy, so later changes to the descriptor do not reach it.
    // The descriptor still belongs to the caller, while the handle stays in the host's list until
    // it is disposed of.
    static SPErr asHandle(PIActionDescriptor d, HostHandle *h) {
        const std::vector<char> bytes = encode(d->values);
        TestHost::Handle *handle = host().newHandle(std::int32_t(bytes.size()));
        handle->bytes = bytes;
        *h = reinterpret_cast<HostHandle>(handle);
        return kSPNoError;
    }
    // A missing key is not an error: the answer is in *has and the call succeeds either way.
    static SPErr hasKey(PIActionDescriptor d, DescriptorKeyID key, HostBoolean *has) {
        *has = d->values.count(key) != 0;
        return kSPNoError;
    }
    // Parses the stored text, which is why a value given on the command line as text can be read
    // as an integer. The key has to exist and its text be numeric, since at() and stol() throw
    // otherwise; callers ask HasKey first.
    static SPErr getInteger(PIActionDescriptor d, DescriptorKeyID key, std::int32_t *value) {
        *value = std::int32_t(std::stol(d->values.at(key)));
        return kSPNoError;
    }
    // The buffer needs maxLength + 1 bytes. With "abcdef" and a maxLength of 4, "abcd" is copied
    // and the NUL goes to text[4]. A missing key throws, as in getInteger.
    static SPErr getString(PIActionDescriptor d, DescriptorKeyID key, char *text, std::uint32_t maxLength) {
        const std::string &value = d->values.at(key);
        const std::size_t n = std::min<std::size_t>(value.size(), maxLength);
        std::memcpy(text, value.data(), n);
        text[n] = '\0';
        return kSPNoError;
    }
    static SPErr putInteger(PIActionDescriptor d, DescriptorKeyID key, std::int32_t value) {
        d->values[key] = std::to_string(value);
        return kSPNoError;
    }
    // Copies the text up to its NUL, so the caller's buffer may go away afterwards. An earlier
    // value of the key is replaced.
    static SPErr putString(PIActionDescriptor d, DescriptorKeyID key, const char *text) {
        d->values[key] = text;
        return kSPNoError;
    }
    // Reports success without opening anything.
    static SPErr browseUrl(const char *) { return kSPNoError; }

    // Writes the entries one after another without a count or an end mark; the total size tells
    // decode where to stop. An entry with a 3-byte value takes 8 + 3 = 11 bytes, and no entries
    // give an empty block.
    static std::vector<char> encode(const TestHost::Descriptor &values) {
        std::vector<char> bytes;
        for (const auto &[key, value] : values) {
            // Both numbers are in the machine's own byte order, which suffices because decode
            // reads them in the same process.
            const std::uint32_t header[2] = {key, std::uint32_t(value.size())};
            bytes.insert(bytes.end(), reinterpret_cast<const char *>(header),
                         reinterpret_cast<const char *>(header) + sizeof header);
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
        return bytes;
    }
    // Expects the layout of encode. For a block of 11 bytes the header moves at to 8 and the
    // 3-byte value moves it to 11, where no further header fits and the loop ends. An empty block
    // gives an empty descriptor.
    static TestHost::Descriptor decode(const std::vector<char> &bytes) {
        TestHost::Descriptor values;
        for (std::size_t at = 0; at + 8 <= bytes.size();) {
            std::uint32_t header[2];
            // Copied and not read through a cast pointer, because after a value of odd length the
            // next header is not aligned.
            std::memcpy(header, bytes.data() + at, sizeof header);
            at += sizeof header;
            values[header[0]] = std::string(bytes.data() + at, header[1]);
            at += header[1];
        }
        return values;
    }

    static HandleProcs makeHandleProcs() {
        // The braces zero the table, so entries not assigned below are null.
        HandleProcs procs{};
        procs.handleProcsVersion = 1;
        procs.numHandleProcs = 8;
        procs.newHandle = newHandle;
        procs.disposeHandle = disposeHandle;
        procs.handleSize = handleSize;
        procs.lockHandle = lockHandle;
        procs.unlockHandle = unlockHandle;
        return procs;
    }
    // Fills the entries by name, which keeps them right whatever their position. All others stay
    // null, so a plug-in that starts using another entry needs it added here first.
    static PSActionDescriptorProcs makeDescriptorProcs() {
        PSActionDescriptorProcs procs{};
        procs.Make = make;
        procs.Free = free;
        procs.HandleToDescriptor = handleToDescriptor;
        procs.AsHandle = asHandle;
        procs.HasKey = hasKey;
        procs.GetInteger = getInteger;
        procs.GetString = getString;
        procs.PutInteger = putInteger;
        procs.PutString = putString;
        return procs;
    }

    // These tables have static storage: the pointers placed in a record or returned by
    // acquireSuite do not depend on the life of one host.
    static inline HandleProcs handleProcs = makeHandleProcs();
    static inline PropertyProcs propertyProcs{1, 1, getProperty, nullptr};
    // Acquire and release are the only basic entries provided; the other five are null.
    static inline SPBasicSuite basic{acquireSuite, releaseSuite, nullptr, nullptr, nullptr, nullptr, nullptr};
    static inline PSActionDescriptorProcs descriptorProcs = makeDescriptorProcs();
    static inline PSFileListSuite fileListProcs{browseUrl};
};

// The order matters: the pixels come first because an image file replaces the width and height in
// the options, and the filter rectangle and the record are derived from those.
TestHost::TestHost(const Options &options) : m_options(options) {
    gCurrent = this;
    if (!m_options.imagePath.empty())
        readImage();
    else
        makePattern();
    // The plug-in reads and changes this copy, while m_original stays as loaded so that the
    // expected checksums can be computed afterwards.
    m_planes = m_original;
    // An empty filter rectangle stands for the whole document. Later code relies on the option
    // holding the real rectangle.
    if (isEmpty(m_options.filter))
        m_options.filter = VRect32{0, 0, m_options.height, m_options.width};

    // The record is given pointers to members of this object, such as the mask and the 32-bit
    // block, so the host has to stay at its address while the record is in use.
    FilterRecord &r = m_record;
    const VRect32 &f = m_options.filter;
    r.hostSig = fourCharCode("8BIM");
    r.abortProc = &TestHostProcs::abortRequested;
    r.progressProc = &TestHostProcs::progress;
    // These fields hold 16 bits, so a side over 32767 does not fit. The 32-bit block filled at the
    // end carries the full values when it is offered.
    r.imageSize = VPoint16{std::int16_t(m_options.height), std::int16_t(m_options.width)};
    r.wholeSize = r.imageSize;
    r.planes = std::int16_t(documentPlanes());
    r.filterRect =
        VRect16{std::int16_t(f.top), std::int16_t(f.left), std::int16_t(f.bottom), std::int16_t(f.right)};
    r.maxSpace = m_options.maxSpace;
    r.bufferSpace = m_options.maxSpace;
    r.imageMode = m_options.mode;
    r.depth = std::int32_t(bytesPerSample() * 8);
    // A flat image has no layer planes; a layer carries its colour planes and transparency.
    const auto colour = std::int16_t(colourPlanes());
    r.inLayerPlanes = r.outLayerPlanes = m_options.transparency ? colour : 0;
    r.inNonLayerPlanes = r.outNonLayerPlanes = m_options.transparency ? 0 : colour;
    r.inTransparencyMask = r.outTransparencyMask = m_options.transparency ? 1 : 0;
    r.supportsPadding = true;
    r.inputPadding = r.outputPadding = r.maskPadding = -3;
    r.samplingSupport = 1;
    // 0x10000 is 1.0 in 16.16 fixed point, one sample per document pixel.
    r.inputRate = r.maskRate = 0x10000;
    // A document 300 wide suggests tiles of 300, one 5000 wide gets 1024.
    r.inTileWidth = r.outTileWidth = r.maskTileWidth = std::int16_t(std::min(m_options.width, kMaxTile));
    r.inTileHeight = r.outTileHeight = r.maskTileHeight = std::int16_t(std::min(m_options.height, kMaxTile));
    r.canUseICCProfiles = 1;
    if (!m_options.iccProfile.empty()) {
        // The profile goes into an ordinary host handle, so the plug-in can read it through the
        // same handle procedures as its own blocks.
        Handle *icc = newHandle(std::int32_t(m_options.iccProfile.size()));
        icc->bytes = m_options.iccProfile;
        r.iCCprofileData = reinterpret_cast<HostHandle>(icc);
        r.iCCprofileSize = std::int32_t(m_options.iccProfile.size());
    }
    if (m_options.selection) {
        // The mask covers the filter rectangle and not the document, so its first byte belongs to
        // the rectangle's top left corner.
        const std::int32_t w = f.right - f.left;
        const std::int32_t h = f.bottom - f.top;
        r.maskRowBytes = w + kRowPadding;
        m_selection.assign(std::size_t(r.maskRowBytes) * std::size_t(h), 0);
        // Selects the left half of each row. A width of 5 selects columns 0 and 1, as 5 / 2 is 2;
        // isSelected has to round the same way or the expected checksums no longer fit the mask.
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w / 2; ++x)
                m_selection[std::size_t(y) * std::size_t(r.maskRowBytes) + std::size_t(x)] = 255;
        }
        r.haveMask = 1;
        r.autoMask = 1;
        r.maskData = m_selection.data();
    }
    r.advanceState = &TestHostProcs::advanceState;
    r.handleProcs = &TestHostProcs::handleProcs;
    r.propertyProcs = m_options.propertySuite ? &TestHostProcs::propertyProcs : nullptr;
    r.sSPBasic = &TestHostProcs::basic;
    // A negative value leaves the descriptor parameters out of the record, and then the plug-in
    // cannot see a recorded descriptor either.
    if (m_options.playInfo >= 0) {
        m_descriptorParameters.playInfo = m_options.playInfo;
        r.descriptorParameters = &m_descriptorParameters;
    }
    // Offering the block does not yet switch coordinates: the 16-bit rectangles count until the
    // plug-in sets PluginUsing32BitCoordinates.
    if (m_options.bigDocument) {
        m_big.imageSize32 = VPoint32{m_options.height, m_options.width};
        m_big.wholeSize32 = m_big.imageSize32;
        m_big.filterRect32 = f;
        r.bigDocumentData = &m_big;
    }
}

TestHost::~TestHost() {
    // Another host may have taken over the pointer since; clearing it then would cut off that
    // host's callbacks.
    if (gCurrent == this)
        gCurrent = nullptr;
}

// The two grey modes have one colour plane; any other mode number is treated as three.
int TestHost::colourPlanes() const {
    return m_options.mode == plugInModeGrayScale || m_options.mode == plugInModeGray16 ? 1 : 3;
}

// Transparency, if present, is the last plane, so its index equals colourPlanes().
int TestHost::documentPlanes() const {
    return colourPlanes() + (m_options.transparency ? 1 : 0);
}

std::size_t TestHost::bytesPerSample() const {
    return m_options.mode == plugInModeGray16 || m_options.mode == plugInModeRGB48 ? 2 : 1;
}

// Sizes the planes from the options and fills them by formula, so the same options give the same
// document and the same checksums. Samples take 16 bits in memory even in an 8-bit mode.
void TestHost::makePattern() {
    // Values that differ by column, row and plane, so a stride or plane mix-up shows.
    const std::int32_t w = m_options.width;
    const std::int32_t h = m_options.height;
    m_original.assign(std::size_t(documentPlanes()),
                      std::vector<std::uint16_t>(std::size_t(w) * std::size_t(h)));
    for (int p = 0; p < documentPlanes(); ++p) {
        const bool transparencyPlane = p >= colourPlanes();
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                std::uint16_t v;
                // At x 1, y 2, plane 1 an 8-bit sample is 7 + 26 + 50 = 83, and a 16-bit colour
                // sample is 131 + 514 + 4099 = 4744. The modulus 0x8001 lets 16-bit colour reach
                // 0x8000, the top of the host's range.
                if (bytesPerSample() == 1)
                    v = std::uint16_t((x * 7 + y * 13 + p * 50) % 256);
                else if (transparencyPlane) // even and below 0x7FFF: such masks come back unchanged
                    v = std::uint16_t(((x * 131 + y * 257) % 0x3FFF) * 2);
                else
                    v = std::uint16_t((x * 131 + y * 257 + p * 4099) % 0x8001);
                m_original[std::size_t(p)][std::size_t(y) * std::size_t(w) + std::size_t(x)] = v;
            }
        }
    }
}

// Takes the document's size from the file, replacing the one in the options. A failure throws out
// of the constructor, so no host exists without pixels.
void TestHost::readImage() {
    auto in = OIIO::ImageInput::open(m_options.imagePath);
    if (!in)
        throw std::runtime_error("cannot read " + m_options.imagePath + ": " + OIIO::geterror());
    const OIIO::ImageSpec &spec = in->spec();
    m_options.width = spec.width;
    m_options.height = spec.height;
    const int channels = spec.nchannels;
    std::vector<std::uint16_t> pixels(std::size_t(spec.width) * std::size_t(spec.height) *
                                      std::size_t(channels));
    // The library converts the file's own format to 16 bits, 0 to 65535, with the channels
    // interleaved.
    if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT16, pixels.data()))
        throw std::runtime_error("cannot read " + m_options.imagePath + ": " + in->geterror());
    // The file's samples as the document holds them: 0 to 255, or 0 to 0x8000.
    const std::size_t n = std::size_t(spec.width) * std::size_t(spec.height);
    m_original.assign(std::size_t(documentPlanes()), std::vector<std::uint16_t>(n));
    for (int p = 0; p < documentPlanes(); ++p) {
        // Colour plane p takes channel p and transparency takes channel 3, both limited to the
        // last channel present. A one-channel file thus fills all the planes alike, and with an
        // RGB file the transparency plane repeats channel 2.
        const int c = std::min(p < colourPlanes() ? p : 3, channels - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = pixels[i * std::size_t(channels) + std::size_t(c)];
            // Adding 32767, about half the divisor, rounds to the nearest value: 65535 becomes 255
            // or 32768, and 32896 becomes 128 in 8 bits. The largest sum, 65535 * 32768 + 32767 =
            // 2147483647, fits 32 bits.
            m_original[std::size_t(p)][i] = std::uint16_t(
                bytesPerSample() == 1 ? (v * 255 + 32767) / 65535 : (v * 32768 + 32767) / 65535);
        }
    }
}

// Tells whether the host accepts a change at this pixel, in document coordinates. A filter from 10
// to 15 with a selection accepts columns 10 and 11, the same ones the mask marks with 255.
bool TestHost::isSelected(std::int32_t x, std::int32_t y) const {
    const VRect32 &f = m_options.filter;
    if (x < f.left || x >= f.right || y < f.top || y >= f.bottom)
        return false;
    return !m_options.selection || x - f.left < (f.right - f.left) / 2;
}

// Reads the document as loaded, where sample() reads its present state. Neither checks the range,
// so callers pass coordinates inside the document.
std::uint16_t TestHost::originalSample(int p, std::int32_t x, std::int32_t y) const {
    return m_original[std::size_t(p)][std::size_t(y) * std::size_t(m_options.width) + std::size_t(x)];
}

std::uint16_t TestHost::sample(int p, std::int32_t x, std::int32_t y) const {
    return m_planes[std::size_t(p)][std::size_t(y) * std::size_t(m_options.width) + std::size_t(x)];
}

// The block starts zeroed and belongs to m_handles until it is disposed of or the host ends; the
// caller gets a plain pointer. Null simulates a host without memory.
TestHost::Handle *TestHost::newHandle(std::int32_t size) {
    if (m_options.failHandleAllocation)
        return nullptr;
    m_handles.push_back(std::make_unique<Handle>());
    m_handles.back()->bytes.assign(std::size_t(size), 0);
    return m_handles.back().get();
}

// Stores the buffer last lent for output into the document. The plug-in fills that buffer after
// advanceState has returned, so its contents can be taken no earlier than the next advance or the
// end of the call. A plane of -1 means that nothing is pending.
void TestHost::commitOutput() {
    if (m_pendingOutPlane < 0)
        return;
    const VRect32 r = m_pendingOut;
    const std::size_t bps = bytesPerSample();
    auto &plane = m_planes[std::size_t(m_pendingOutPlane)];
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        // Rows are found by the stride, padding included. In the 16-bit modes that stride is odd,
        // which is why samples are copied with memcpy and not read through a 16-bit pointer.
        const unsigned char *row =
            m_outBuffer.data() + std::size_t(y - r.top) * std::size_t(m_record.outRowBytes);
        for (std::int32_t x = r.left; x < r.right; ++x) {
            // The host applies its selection itself: what lies outside stays as it was.
            if (m_options.selection && !isSelected(x, y))
                continue;
            std::uint16_t v;
            if (bps == 1)
                v = row[x - r.left];
            else
                std::memcpy(&v, row + 2 * (x - r.left), 2);
            plane[std::size_t(y) * std::size_t(m_options.width) + std::size_t(x)] = v;
        }
    }
    // Marks the buffer as taken, so it is not stored a second time when call() commits after the
    // last advance.
    m_pendingOutPlane = -1;
}

// Serves the plug-in's next request. Storing the earlier output comes first, because the buffer is
// about to be reused and an input that overlaps it must show the new samples.
OSErr TestHost::advanceState() {
    commitOutput();
    FilterRecord &r = m_record;
    // The 32-bit rectangles count only if the host offered the block and the plug-in set its flag;
    // otherwise the 16-bit ones are widened, so that one path handles both.
    const bool big = r.bigDocumentData && m_big.PluginUsing32BitCoordinates;
    const auto wide = [](const VRect16 &n) { return VRect32{n.top, n.left, n.bottom, n.right}; };
    const VRect32 in = big ? m_big.inRect32 : wide(r.inRect);
    const VRect32 out = big ? m_big.outRect32 : wide(r.outRect);
    const std::size_t bps = bytesPerSample();
    // Cleared first, so an empty rectangle or a refused request leaves null and not the buffer of
    // an earlier request.
    r.inData = nullptr;
    r.outData = nullptr;
    if (!isEmpty(in)) {
        // The planes asked for arrive interleaved: one column holds a sample of each.
        const int lo = r.inLoPlane;
        const int planes = r.inHiPlane - r.inLoPlane + 1;
        // Counted before the checks, so refused requests show up as well. A request for planes 0
        // to 2 counts once, under plane 0.
        ++m_reads[lo];
        // The forced failure looks at the first plane of the request: with a fail plane of 1, a
        // request for planes 0 to 2 still succeeds. A refusal returns before any output is
        // prepared.
        if (lo == m_options.failReadPlane || planes < 1 || lo < 0 || r.inHiPlane >= documentPlanes() ||
            in.left < 0 || in.top < 0 || in.right > m_options.width || in.bottom > m_options.height)
            return kRequestFailed;
        // For three 16-bit planes a column is 3 * 2 = 6 bytes, so 10 columns take 60 bytes plus 7
        // of padding: a row stride of 67.
        const std::size_t column = std::size_t(planes) * bps;
        r.inColumnBytes = std::int32_t(column);
        r.inPlaneBytes = std::int32_t(bps);
        r.inRowBytes = std::int32_t(std::size_t(in.right - in.left) * column) + kRowPadding;
        // The fill shows through in the padding, so a plug-in that takes rows as tightly packed
        // reads 0xAB bytes and changes the checksum.
        m_inBuffer.assign(std::size_t(r.inRowBytes) * std::size_t(in.bottom - in.top), 0xAB);
        for (std::int32_t y = in.top; y < in.bottom; ++y) {
            unsigned char *row = m_inBuffer.data() + std::size_t(y - in.top) * std::size_t(r.inRowBytes);
            for (std::int32_t x = in.left; x < in.right; ++x) {
                for (int p = 0; p < planes; ++p) {
                    const std::uint16_t v = sample(lo + p, x, y);
                    // Whole columns to the left come first, then the samples of the lower planes
                    // within this column.
                    unsigned char *at = row + std::size_t(x - in.left) * column + std::size_t(p) * bps;
                    if (bps == 1)
                        *at = std::uint8_t(v);
                    else
                        std::memcpy(at, &v, 2);
                }
            }
        }
        // Valid until the next advance with an input, which refills the same buffer.
        r.inData = m_inBuffer.data();
    }
    // Output is lent one plane at a time, the one in outLoPlane, with samples side by side and not
    // interleaved.
    if (!isEmpty(out)) {
        const int p = r.outLoPlane;
        ++m_writes[p];
        if (p < 0 || p >= documentPlanes())
            return kRequestFailed;
        r.outRowBytes = std::int32_t(std::size_t(out.right - out.left) * bps) + kRowPadding;
        // Starts as zeros and not as the document's samples, so whatever the plug-in leaves
        // unwritten is stored as 0 wherever the selection admits it.
        m_outBuffer.assign(std::size_t(r.outRowBytes) * std::size_t(out.bottom - out.top), 0);
        r.outData = m_outBuffer.data();
        r.outColumnBytes = std::int32_t(bps);
        r.outPlaneBytes = std::int32_t(bps);
        // The rectangle is copied because the plug-in may set the next one in the record before
        // this output is stored.
        m_pendingOut = out;
        m_pendingOutPlane = p;
    }
    return noErr;
}

// Runs one selector. The result and the cancel clock start afresh, while the record and the data
// slot keep their contents, which is how the plug-in's state passes from one selector to the next.
std::int16_t TestHost::call(PluginMainProc *entry, std::int16_t selector) {
    gCurrent = this;
    m_result = 0;
    m_startedMs = nowMs();
    AboutRecord about{};
    about.sSPBasic = &TestHostProcs::basic;
    // The about selector gets a block of its own type in place of the filter record, with the
    // basic suite as its one filled field.
    void *block =
        selector == filterSelectorAbout ? static_cast<void *>(&about) : static_cast<void *>(&m_record);
    entry(selector, block, &m_dataSlot, &m_result);
    // Stores the last output, for which the plug-in need not advance again. This happens whatever
    // the result, so output written before an error or a cancel still reaches the document.
    commitOutput();
    return m_result;
}

// Looks the plane up without adding an entry; one that no request started with gives 0.
int TestHost::readRequests(int plane) const {
    const auto it = m_reads.find(plane);
    return it == m_reads.end() ? 0 : it->second;
}

int TestHost::writeRequests(int plane) const {
    const auto it = m_writes.find(plane);
    return it == m_writes.end() ? 0 : it->second;
}

// To be called before the sequence, so the plug-in finds the descriptor to replay. The empty
// handle takes the size of the serialised bytes on assignment.
void TestHost::setRecordedDescriptor(const Descriptor &descriptor) {
    Handle *handle = newHandle(0);
    handle->bytes = TestHostProcs::encode(descriptor);
    m_descriptorParameters.descriptor = reinterpret_cast<HostHandle>(handle);
}

// Reads whatever handle the parameters hold now: after a run that is the one the plug-in stored,
// or the one set beforehand if it stored none. No handle gives an empty descriptor.
TestHost::Descriptor TestHost::recordedDescriptor() const {
    if (!m_descriptorParameters.descriptor)
        return {};
    return TestHostProcs::decode(reinterpret_cast<Handle *>(m_descriptorParameters.descriptor)->bytes);
}

// Points into the handle the plug-in keeps in the record, so it is valid until that handle is
// disposed of. Null means that no parameters are there.
const char *TestHost::parametersBlock() const {
    return m_record.parameters ? reinterpret_cast<Handle *>(m_record.parameters)->bytes.data() : nullptr;
}

// Hashes plane by plane and row by row. expectedChecksum has to use the same starting value and
// the same order, or equal pixels would give different sums.
std::uint64_t TestHost::checksum() const {
    std::uint64_t hash = 1469598103934665603ull;
    for (const auto &plane : m_planes) {
        for (const std::uint16_t v : plane)
            hash = fnv(hash, v);
    }
    return hash;
}

std::uint64_t TestHost::expectedChecksum(Transform transform) const {
    // By hand: an 8-bit s travels as 128 s and comes back as s, or as 255 - s when inverted.
    // A 16-bit s travels as min(s, 0x7FFF) and the host reads 0x7FFF as 0x8000, so 0x7FFF
    // comes back as 0x8000; inverted, 0 comes back as 0x8000 and 0x7FFF or more as 0.
    const bool wide = bytesPerSample() == 2;
    std::uint64_t hash = 1469598103934665603ull;
    for (int p = 0; p < documentPlanes(); ++p) {
        for (std::int32_t y = 0; y < m_options.height; ++y) {
            for (std::int32_t x = 0; x < m_options.width; ++x) {
                const bool inside = isSelected(x, y);
                std::uint16_t expected = originalSample(p, x, y);
                // Transparency and pixels outside the selection keep their original value under
                // each transform. With none, even a 16-bit 0x7FFF is hashed as it is, which fits a
                // document the plug-in has not written to.
                if (transform != Transform::none && inside && p < colourPlanes()) {
                    if (transform == Transform::inverted) {
                        // For example, an 8-bit 10 becomes 245 and a 16-bit 0x1000 becomes 0x6FFF.
                        const std::uint16_t s = expected;
                        if (!wide)
                            expected = std::uint16_t(255 - s);
                        else
                            expected = s == 0 ? 0x8000 : std::uint16_t(s >= 0x7FFF ? 0 : 0x7FFF - s);
                    } else {
                        // With three planes the first and third change places and the middle one
                        // stays, as 2 - 1 is 1. A single grey plane maps to itself.
                        const int from = colourPlanes() == 3 ? 2 - p : p;
                        expected = originalSample(from, x, y);
                        if (wide && expected == 0x7FFF)
                            expected = 0x8000;
                    }
                }
                hash = fnv(hash, expected);
            }
        }
    }
    return hash;
}
