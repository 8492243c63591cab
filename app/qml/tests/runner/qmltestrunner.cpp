/*
 * Provides the test program's main function, with QmlTestSetup preparing its environment.
 */
#include "qmltestsetup.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

QUICK_TEST_MAIN_WITH_SETUP(velmora_qml, QmlTestSetup)
