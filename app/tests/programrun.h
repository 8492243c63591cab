#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Running the built program as a user does, for the tests that start it.

/// Each run must end well within this, or the run hangs.
constexpr int kRunTimeoutMs = 60000;
inline const QString kProgram = QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora-lumicor-alpha");

struct Run {
    bool finished = false; // ended within kRunTimeoutMs; a run that hangs is killed
    bool crashed = false;
    int status = -1000; // the exit code; -1 after a crash; -1000 when it hung or did not start
    QString out;
    QString err;
};

/// Runs program with arguments and environment and waits for it to end. childSetup, when
/// given, runs in the child between fork and exec (limits, signal dispositions).
Run runProgram(const QStringList &arguments, const QString &program = kProgram,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const std::function<void()> &childSetup = {});

/// Where the program writes its log files in this test's isolated home.
QString logDirectory();

/// Text of the most recently written log file; empty when there is none.
QString newestLog();
