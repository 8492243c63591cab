#pragma once

// Trace points at the entry and exit of every selector and at the main steps of Start.
// They compile to nothing; they mark where a developer may hook a tracer.

#define VQTRACE_INIT(text) ((void)0)
#define VQTRACE(text, value) ((void)0)
