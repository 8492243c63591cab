#pragma once

/// printf-style log line of the engine library, written to Qt's logging in the default
/// category: level 0 debug, 1 info, 2 warning, 3 and above critical. Any thread.
void aieLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
