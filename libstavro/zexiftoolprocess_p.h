#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// The command protocol's pieces, shared by all instances of the process.
namespace ZExifToolProcessPrivate {

constexpr int CMD_ID_MIN = 1;
constexpr int CMD_ID_MAX = 2000000000;

/// Takes the next command id; ids run from CMD_ID_MIN to CMD_ID_MAX, then start again.
int takeCommandId();
/// Places the counter (for checking the wrap-around).
void setNextCommandId(int id);
/// The text written for a command: its argument lines, the echo markers and "-execute".
QString commandText(int id, const QList<QByteArray> &args);

} // namespace ZExifToolProcessPrivate
