// The test host: loads the filter plug-in like the image editor does, drives a selector
// sequence over a generated document and prints what a test checks. The plug-in's alerts
// reach standard error; everything else goes to standard output.
//
//   filter-testhost PLUGIN [--width N] [--height N] [--mode N] [--transparency]
//       [--filter top,left,bottom,right] [--max-space N] [--big-document] [--selection]
//       [--no-property-suite] [--plip N] [--host-version N] [--play-info N] [--no-descriptor-suite]
//       [--fail-descriptor-conversion] [--fail-handles] [--fail-read-plane N]
//       [--cancel-after MS] [--icc-size N] [--descriptor KEY=VALUE]... [--image FILE]
//       [--sequence LIST]
//
// As hosts do, the sequence ends at a Start that returns an error: no Continue, no Finish.

#include "testhost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// A selector's position here is the number sent to the plug-in, so the order has to match the
// filterSelector constants.
const char *kSelectorNames[] = {"about", "parameters", "prepare", "start", "continue", "finish"};

// Names are tried first; other text is read as a number, which lets a sequence send a selector
// outside the table, so "9" gives 9. Text without leading digits gives 0.
int selectorOf(const std::string &name) {
    for (int i = 0; i < 6; ++i) {
        if (name == kSelectorNames[i])
            return i;
    }
    return std::atoi(name.c_str());
}

// Inverse of keyOf: the most significant byte becomes the first character, so 0x61626364 prints as
// "abcd".
std::string keyText(std::uint32_t key) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = char((key >> (24 - 8 * i)) & 0xFF);
    return text;
}

// Packs up to four characters, first one highest. Shorter text leaves the low bytes zero, so "ab"
// becomes 0x61620000, and characters after the fourth are ignored.
std::uint32_t keyOf(const std::string &text) {
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        key |= std::uint32_t(std::uint8_t(text[i])) << (24 - 8 * i);
    return key;
}

// Lists, comma separated, the entries of the runtime directory that carry the prefix. An unset
// variable or a directory that cannot be opened also reads as "none". The 17 is the length of the
// prefix and must change with it.
std::string leftoverSegments() {
    std::string found;
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    DIR *d = dir ? opendir(dir) : nullptr;
    if (!d)
        return "none";
    while (const dirent *entry = readdir(d)) {
        if (std::strncmp(entry->d_name, "__velmoraLumicor_", 17) == 0)
            found += std::string(found.empty() ? "" : ",") + entry->d_name;
    }
    closedir(d);
    return found.empty() ? "none" : found;
}

// WNOHANG keeps this from blocking on a live child. ECHILD means no child is left; a positive
// result is a child that had ended but had not been waited for, and this call reaps it; 0 means
// one still runs.
std::string children() {
    int status = 0;
    const pid_t got = waitpid(-1, &status, WNOHANG);
    if (got < 0 && errno == ECHILD)
        return "none";
    return got > 0 ? "zombie" : "running";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [options]\n", argv[0]);
        return 2;
    }
    TestHost::Options options;
    TestHost::Descriptor recorded;
    std::string sequence = "parameters,prepare,start,continue,finish";
    std::size_t iccSize = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advancing i here consumes the value, so the loop does not take it for an option. At the
        // end of the command line the value is an empty string.
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--width")
            options.width = std::stoi(next());
        else if (arg == "--height")
            options.height = std::stoi(next());
        else if (arg == "--mode")
            options.mode = std::int16_t(std::stoi(next()));
        else if (arg == "--transparency")
            options.transparency = true;
        else if (arg == "--filter") {
            VRect32 &f = options.filter;
            if (std::sscanf(next().c_str(), "%d,%d,%d,%d", &f.top, &f.left, &f.bottom, &f.right) != 4)
                return 2;
        } else if (arg == "--max-space")
            options.maxSpace = std::stoi(next());
        else if (arg == "--big-document")
            options.bigDocument = true;
        else if (arg == "--selection")
            options.selection = true;
        else if (arg == "--host-version")
            options.hostVersion = std::uint32_t(std::stoul(next(), nullptr, 0));
        else if (arg == "--no-property-suite")
            options.propertySuite = false;
        else if (arg == "--plip")
            options.playInProgress = std::stoi(next());
        else if (arg == "--play-info")
            options.playInfo = std::int16_t(std::stoi(next()));
        else if (arg == "--no-descriptor-suite")
            options.descriptorSuite = false;
        else if (arg == "--fail-descriptor-conversion")
            options.failDescriptorConversion = true;
        else if (arg == "--fail-handles")
            options.failHandleAllocation = true;
        else if (arg == "--fail-read-plane")
            options.failReadPlane = std::stoi(next());
        else if (arg == "--cancel-after")
            options.cancelAfterMs = std::stoi(next());
        else if (arg == "--icc-size")
            iccSize = std::size_t(std::stoul(next()));
        else if (arg == "--descriptor") {
            // The first '=' splits the pair, so a value may itself contain '='. Without one, the
            // whole text is the key and the value is empty. A key given twice keeps its last
            // value.
            const std::string pair = next();
            const std::size_t eq = pair.find('=');
            recorded[keyOf(pair.substr(0, eq))] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        } else if (arg == "--image")
            options.imagePath = next();
        else if (arg == "--sequence")
            sequence = next();
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    // A repeatable byte sequence that starts 7, 38, 69 and wraps at 256, so a profile of a given
    // size has the same content in each run.
    for (std::size_t i = 0; i < iccSize; ++i)
        options.iccProfile.push_back(char(i * 31 + 7));

    // RTLD_NOW resolves the plug-in's functions at load, so an unresolved one is reported here and
    // not in the middle of a sequence.
    void *plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    auto *entry = reinterpret_cast<PluginMainProc *>(dlsym(plugin, "PluginMain"));
    if (!entry) {
        std::fprintf(stderr, "no PluginMain in %s\n", argv[1]);
        return 2;
    }

    // The host lives inside this block: it is destroyed before the leftovers are checked and while
    // the plug-in is still loaded.
    try {
        TestHost host(options);
        if (!recorded.empty())
            host.setRecordedDescriptor(recorded);
        std::stringstream steps(sequence);
        std::string step;
        while (std::getline(steps, step, ',')) {
            const int selector = selectorOf(step);
            const std::int16_t result = host.call(entry, std::int16_t(selector));
            std::printf("%s result %d", step.c_str(), result);
            // Read back from the record after the call, so these show what the plug-in left there.
            if (selector == filterSelectorPrepare)
                std::printf(" maxSpace %d bufferSpace %d", host.record().maxSpace, host.record().bufferSpace);
            // The counts run from the creation of the host and are not reset per call, so a second
            // Start in the sequence prints the sum. They are listed by the first plane of a
            // request.
            if (selector == filterSelectorStart) {
                std::printf(" reads");
                for (int p = 0; p < host.documentPlanes(); ++p)
                    std::printf(" %d", host.readRequests(p));
                std::printf(" writes");
                for (int p = 0; p < host.documentPlanes(); ++p)
                    std::printf(" %d", host.writeRequests(p));
            }
            std::printf("\n");
            // Leaves the loop only, so the checksums and the descriptor are still printed for a
            // failed Start.
            if (selector == filterSelectorStart && result != noErr)
                break;
        }
        // The first line hashes the document as it is now; the next three hash what it would hold
        // untouched, inverted or with its colour planes swapped. A test finds the outcome by
        // seeing which one equals the first.
        std::printf("checksum %016llx\n", static_cast<unsigned long long>(host.checksum()));
        std::printf("original %016llx\n",
                    static_cast<unsigned long long>(host.expectedChecksum(TestHost::Transform::none)));
        std::printf("inverted %016llx\n",
                    static_cast<unsigned long long>(host.expectedChecksum(TestHost::Transform::inverted)));
        std::printf("swapped %016llx\n",
                    static_cast<unsigned long long>(host.expectedChecksum(TestHost::Transform::swapped)));
        std::printf("descriptor");
        // Values over 1000 bytes are printed as their size to keep the line short. The temporary
        // string behind c_str() lives until printf returns.
        for (const auto &[key, value] : host.recordedDescriptor())
            std::printf(" %s=%s", keyText(key).c_str(),
                        value.size() > 1000 ? ("<" + std::to_string(value.size()) + " bytes>").c_str()
                                            : value.c_str());
        std::printf("\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // Comes after the host's destruction, so what is found here has outlived the whole run.
    std::printf("segments %s\n", leftoverSegments().c_str());
    std::printf("children %s\n", children().c_str());
    dlclose(plugin);
    return 0;
}
