#pragma once

#include <QString>

class TMetadata;

/// Whether a file may go through the system's own raw pipeline (2x2 colour-filter mosaics at
/// full raw size) or must be developed by the image library's raw reader.
///
/// Answers for RAF and DNG files are kept in one process-wide cache of 1000 decisions
/// (least recently used evicted first), keyed by the path as requested. Safe to call from
/// any thread.
bool decideRawPipeline(const QString &path, const TMetadata &metadata);

/// RAF files: false for X-Trans and 4x4 layouts and for files whose header cannot be read.
bool isValidFujiFile(const QString &path);

/// DNG files: true only for a colour-filter array with a 2x2 repeat pattern. Reads only the
/// metadata; the path is not used.
bool isValidDNGFile(const QString &path, const TMetadata &metadata);
