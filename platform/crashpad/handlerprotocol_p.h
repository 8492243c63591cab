#pragma once

// The line protocol from the client to the handler on the handler's standard input.
// Configuration records, values percent-encoded, fields separated by a tab:
//   database <path> | metrics <path> | url <url> | annotation <key> <value> | attachment <path>
// then "ready"; the handler answers "ok" on its standard output once it can write reports.
// On a crash the client writes "crash <signal> <pid>", "backtrace", the frames one per line,
// and "end", then closes the pipe. End of input without a crash record: the process ended
// normally and the handler exits.
namespace crashpad::protocol {
constexpr char kDatabase[] = "database";
constexpr char kMetrics[] = "metrics";
constexpr char kUrl[] = "url";
constexpr char kAnnotation[] = "annotation";
constexpr char kAttachment[] = "attachment";
constexpr char kReady[] = "ready";
constexpr char kAck[] = "ok";
constexpr char kCrash[] = "crash";
constexpr char kBacktrace[] = "backtrace";
constexpr char kEnd[] = "end";
// Annotations that are credentials: passed to the handler, never written into a report.
constexpr char kSecretAnnotation[] = "token";
} // namespace crashpad::protocol
