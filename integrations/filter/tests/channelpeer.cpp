// The other process of the channel tests: opens segments made by the test and answers one
// command on standard output.
//   channelpeer open NAME          prints "count N"
//   channelpeer poke NAME OFFSET   writes 0x5A at OFFSET and prints "poked"
//   channelpeer lock NAME MS       prints "locked" or "busy" after waiting at most MS
//   channelpeer lock-and-exit NAME takes the mutex and ends without releasing it

#include "cvqipc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace filterchannel;

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    try {
        const CVQIPC<unsigned char> segment(argv[2], 0);
        if (command == "open") {
            std::printf("count %llu\n", static_cast<unsigned long long>(segment.count()));
        } else if (command == "poke" && argc > 3) {
            segment.elements()[std::strtoull(argv[3], nullptr, 10)] = 0x5A;
            std::printf("poked\n");
        } else if (command == "lock" && argc > 3) {
            const bool locked = segment.lockFor(std::chrono::milliseconds(std::atoi(argv[3])));
            std::printf(locked ? "locked\n" : "busy\n");
            if (locked)
                segment.unlock();
        } else if (command == "lock-and-exit") {
            std::printf(segment.lockFor(std::chrono::milliseconds(1000)) ? "locked\n" : "busy\n");
        } else {
            return 2;
        }
    } catch (const ChannelError &e) {
        std::printf("error %d %s\n", e.code(), e.what());
    }
    return 0;
}
