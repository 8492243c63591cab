#pragma once

#include <QObject>

class QQmlEngine;

/// Prepares every engine of the QML test runner as the program prepares its own: the
/// application identity, font, palette and QML registrations once, then per engine the "qrc:/" import path
/// and the five context properties appContext, tIntegrations, tIntercom, TFormat and
/// macUtils (the host integration, the intercom and the native dialogs as test doubles),
/// plus one theme instance as `baseTheme` (needScaling false) for components that read it,
/// and `screenshotDirectory`, where tests put pictures for review (build/screenshots).
class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);
};
