/*
 * Checks the read-only facts that AppContext exposes as Qt properties: names, version, platform
 * flags and the two directories passed to its constructor. The organization and application names
 * are set before the first test, because appName and the default QSettings store depend on them.
 * The tests share that process-wide state, so those that rename the application or store a key put
 * things back at their end.
 */
#include "appcontext.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSettings>
#include <QtTest>

class tst_AppContext : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void facts_data();
    void facts();
    void everyPropertyIsConstant();
    void appNameIsTakenAtConstruction();
    void webApiKeyComesFromSettings();
};

void tst_AppContext::initTestCase() {
    // QSettings() without arguments finds its store through these two names, so they must be set
    // before the key is stored or read.
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora Lumicor Alpha");
}

void tst_AppContext::facts_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("appName") << "appName" << QVariant("Velmora Lumicor Alpha");
    QTest::newRow("cname") << "cname" << QVariant("LUMICOR");
    QTest::newRow("appVersion") << "appVersion" << QVariant("1.1.6.0.rc");
    QTest::newRow("webApiKey empty by default") << "webApiKey" << QVariant(QString());
    QTest::newRow("isAlpha") << "isAlpha" << QVariant(true);
    QTest::newRow("isBeta") << "isBeta" << QVariant(false);
    QTest::newRow("isDev") << "isDev" << QVariant(false);
    QTest::newRow("isWindows") << "isWindows" << QVariant(false);
    QTest::newRow("isMac") << "isMac" << QVariant(false);
    QTest::newRow("modelDirectory") << "modelDirectory" << QVariant("/m/../Resources/models");
    QTest::newRow("logDirectory") << "logDirectory" << QVariant("/d/Velmora/Velmora Lumicor Alpha/Logs");
}

void tst_AppContext::facts() {
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    const AppContext context("/m/../Resources/models", "/d/Velmora/Velmora Lumicor Alpha/Logs");
    QCOMPARE(context.property(property.toLatin1()), value);
}

void tst_AppContext::everyPropertyIsConstant() {
    const QMetaObject &meta = AppContext::staticMetaObject;
    // propertyOffset skips what QObject itself declares, so 11 counts AppContext's own properties,
    // one for each row of facts_data. A new property changes this number.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 11);
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        QVERIFY2(p.isConstant() && !p.isWritable() && !p.hasNotifySignal(), p.name());
    }
    AppContext context("m", "l");
    QVERIFY(!context.setProperty("cname", "OTHER"));
    QCOMPARE(context.cname(), QString("LUMICOR"));
}

void tst_AppContext::appNameIsTakenAtConstruction() {
    const AppContext context("m", "l");
    QCoreApplication::setApplicationName("Renamed");
    QCOMPARE(context.appName(), QString("Velmora Lumicor Alpha"));
    // Later tests build their default QSettings store from this name, so it is put back.
    QCoreApplication::setApplicationName("Velmora Lumicor Alpha");
}

void tst_AppContext::webApiKeyComesFromSettings() {
    const QString key = "0a1b2c3d-0000-4000-8000-00000000abcd";
    QSettings().setValue(AppContext::kWebApiKeySetting, key);
    // The key is stored before this temporary is built, so the constructor and the getter both
    // come after it.
    QCOMPARE(AppContext("m", "l").webApiKey(), key);
    QSettings().remove(AppContext::kWebApiKeySetting);
}

QTEST_GUILESS_MAIN(tst_AppContext)
#include "tst_appcontext.moc"
