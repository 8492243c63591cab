/*
 * Answers native dialog calls in QML tests without opening a window. The confirmations and alerts
 * go through answerCall, which logs the call and returns the one preset answer, so a test has to
 * set that answer before it triggers the dialog.
 */
#include "fakemacutils.h"

#include <QVariantMap>

int FakeMacUtils::answerCall(const QString &name, const QVariantList &args) {
    m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
    emit callsChanged();
    return m_answer;
}

void FakeMacUtils::clearCalls() {
    m_calls.clear();
    emit callsChanged();
}

void FakeMacUtils::hideTitleBar(QQuickWindow *) {
    answerCall(QStringLiteral("hideTitleBar"), {});
}

// A fixed sRGB answer keeps tests independent of the monitor they run on.
QColorSpace FakeMacUtils::getMonitorColorSpace() {
    return QColorSpace(QColorSpace::SRgb);
}

int FakeMacUtils::askExitConfirm(const QString &messageText, const QString &informativeText) {
    return answerCall(QStringLiteral("askExitConfirm"), {messageText, informativeText});
}

int FakeMacUtils::askCloseConfirm(const QString &messageText, const QString &informativeText) {
    return answerCall(QStringLiteral("askCloseConfirm"), {messageText, informativeText});
}

int FakeMacUtils::askApplyConfirm(const QString &messageText, const QString &informativeText) {
    return answerCall(QStringLiteral("askApplyConfirm"), {messageText, informativeText});
}

int FakeMacUtils::showAlert(const QString &messageText, const QString &informativeText, bool forceFocus) {
    return answerCall(QStringLiteral("showAlert"), {messageText, informativeText, forceFocus});
}

// Both overloads log the same name; a test tells them apart by the argument count, three or four,
// with the buttons third here.
int FakeMacUtils::showAlert(const QString &messageText, const QString &informativeText,
                            const QStringList &buttons, bool forceFocus) {
    return answerCall(QStringLiteral("showAlert"), {messageText, informativeText, buttons, forceFocus});
}
