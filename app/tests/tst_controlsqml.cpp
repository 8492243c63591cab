#include "controlsregistration.h"

#include <QQmlEngine>
#include <QtQuickTest>

/// Registers the settings model's QML modules the way the program's start-up does.
class ControlsQmlSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { ControlsRegistration::registerQmlTypes(); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_controlsqml, ControlsQmlSetup)
#include "tst_controlsqml.moc"
