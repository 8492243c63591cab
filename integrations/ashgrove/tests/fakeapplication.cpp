// Stands in for the application in timing cases. It records its argument vector, then
// rewrites the files it was given (every argument that is not an option), one after
// another, and ends. The environment steers it:
//   FAKEAPP_RECORD   file to write the argument vector to, each entry ended by a NUL
//   FAKEAPP_STEP_MS  wait before each rewrite (default 300)
//   FAKEAPP_REWRITE  how many files to rewrite (default all)
//   FAKEAPP_LINGER_MS  wait after the last rewrite (default 0)
//   FAKEAPP_EXIT     exit status (default 0)
//   FAKEAPP_FAIL     when set, no file is rewritten: each is reported as not saved, for this
//                    reason, into the task's failure report

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

long setting(const char *name, long fallback) {
    const char *value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

void pause(long milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main(int argc, char **argv) {
    if (const char *record = std::getenv("FAKEAPP_RECORD")) {
        std::ofstream out(record, std::ios::binary);
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\0';
    }
    const char *failure = std::getenv("FAKEAPP_FAIL");
    const char *report = std::getenv("VELMORA_HOST_REPORT");
    if (failure && *failure && report) {
        std::ofstream out(report, std::ios::app);
        for (int i = 1; i < argc; ++i) {
            if (std::string(argv[i]).rfind("--", 0) != 0)
                out << argv[i] << ": " << failure << '\n';
        }
        return 0;
    }
    long left = setting("FAKEAPP_REWRITE", argc);
    for (int i = 1; i < argc && left > 0; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) == 0)
            continue;
        pause(setting("FAKEAPP_STEP_MS", 300));
        std::ofstream(argument, std::ios::binary | std::ios::app) << "enhanced\n";
        --left;
    }
    pause(setting("FAKEAPP_LINGER_MS", 0));
    return int(setting("FAKEAPP_EXIT", 0));
}
