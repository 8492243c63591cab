/*
 * Prepares the application and each QML engine for the tests. Quick Test calls
 * applicationAvailable once the application object exists, then qmlEngineAvailable for each engine
 * before its test file loads. The second fills the root context with a real AppContext and
 * formatter, test doubles and the theme, all owned by the engine.
 */
#include "qmltestsetup.h"

#include "appcontext.h"
#include "fakeintegrations.h"
#include "fakeintercom.h"
#include "fakemacutils.h"
#include "fakeurlopener.h"
#include "startup.h"
#include "tformat.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

void QmlTestSetup::applicationAvailable() {
    setApplicationIdentity();
    setAppFont();
    setAppStyle();
    registerQmlTypes();
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine *engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlContext *root = engine->rootContext();

    // Each engine (one per test file) gets fresh objects, so no test sees another's state.
    auto *context = new AppContext(getModelDir(), logDirectoryPath());
    context->setParent(engine);
    root->setContextProperty(QStringLiteral("appContext"), context);
    root->setContextProperty(QStringLiteral("tIntegrations"), new FakeIntegrations(engine));
    root->setContextProperty(QStringLiteral("tIntercom"), new FakeIntercom(engine));
    root->setContextProperty(QStringLiteral("TFormat"), new TFormat(engine));
    root->setContextProperty(QStringLiteral("macUtils"), new FakeMacUtils(engine));
    root->setContextProperty(QStringLiteral("urlOpener"), new FakeUrlOpener(engine));

    QQmlComponent theme(engine, QUrl(QStringLiteral("qrc:/imageenhance/BaseTheme.qml")));
    // Created in the root context after the properties above are set, so the theme's bindings can
    // see them.
    QObject *baseTheme = theme.createWithInitialProperties({{QStringLiteral("needScaling"), false}});
    if (!baseTheme)
        qFatal("Cannot create the theme: %s", qPrintable(theme.errorString()));
    // The caller owns a created root object; parenting it frees it with the engine.
    baseTheme->setParent(engine);
    root->setContextProperty(QStringLiteral("baseTheme"), baseTheme);

    // Pictures that tests take for review go to the build tree.
    const QString screenshots =
        qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + "/screenshots";
    // Succeeds as well when the directory already exists, as it does from the second engine on.
    QDir().mkpath(screenshots);
    root->setContextProperty(QStringLiteral("screenshotDirectory"), screenshots);
}
