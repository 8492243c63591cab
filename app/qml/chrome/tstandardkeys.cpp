#include "tstandardkeys.h"

TStandardKeys::TStandardKeys(QObject *parent) : QObject(parent) {}

QString TStandardKeys::sequence(QKeySequence::StandardKey key) {
    // Portable text reads back the same on every platform; native text may not parse.
    return QKeySequence(key).toString(QKeySequence::PortableText);
}
