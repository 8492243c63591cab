/*
 * Checks the QML module from inside the test program, first as plain resource files and then
 * through the engine's lookup of compiled units. The qmldir serves as the list of components, and
 * each one it names must have both a document and a unit. Lookups go through a private Qt header,
 * so the test depends on Qt internals that can change between versions. The last test takes the
 * opposite path and has the engine compile a document from its text.
 */
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/private/qqmlmetatype_p.h>

#include <memory>

/// The QML module as the program carries it: its resources, its qmldir, and the compiled units
/// that spare the engine compiling its documents, found by resource URL only.
class tst_QmlModule : public QObject {
    Q_OBJECT
private slots:
    void resources_data();
    void resources();
    void moduleDescription();
    void everyComponentAtItsFlatPath();
    void compiledUnits_data();
    void compiledUnits();
    void copyOnDiskCompilesFromText();
};

void tst_QmlModule::resources_data() {
    QTest::addColumn<QString>("path");
    // Each face names both its row and its file, so "Thin" checks ":/fonts/Roboto-Thin.ttf".
    for (const char *face : {"Thin", "ThinItalic", "Light", "LightItalic", "Regular", "Italic", "Medium",
                             "MediumItalic", "Bold", "BoldItalic"})
        QTest::newRow(face) << QStringLiteral(":/fonts/Roboto-%1.ttf").arg(face);
    QTest::newRow("main window") << ":/imageenhance/main.qml";
    QTest::newRow("component") << ":/imageenhance/TButton.qml";
    QTest::newRow("controls style") << ":/qtquickcontrols2.conf";
}

void tst_QmlModule::resources() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(file.size() > 0);
}

void tst_QmlModule::moduleDescription() {
    QFile qmldir(QStringLiteral(":/imageenhance/qmldir"));
    QVERIFY(qmldir.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(qmldir.readAll()).split('\n', Qt::SkipEmptyParts);
    // Entries must match a whole line, so a changed version number or stray spaces fail here.
    // Other lines may be present, in any order.
    for (const char *line :
         {"module imageenhance", "typeinfo appimageenhance.qmltypes", "prefer :/imageenhance/",
          "BaseTheme 1.0 BaseTheme.qml", "TButton 1.0 TButton.qml", "TSlider 1.0 TSlider.qml"})
        QVERIFY2(lines.contains(QLatin1String(line)), line);
    // The main window is loaded by its URL only.
    for (const QString &line : lines)
        QVERIFY2(!line.contains("main.qml"), qPrintable(line));

    QFile style(QStringLiteral(":/qtquickcontrols2.conf"));
    QVERIFY(style.open(QIODevice::ReadOnly));
    // Unlike the qmldir, the style file is compared in full: an added setting or a different order
    // fails.
    QCOMPARE(QString::fromUtf8(style.readAll()).split('\n', Qt::SkipEmptyParts),
             QStringList({"[Controls]", "Style=Fusion"}));
}

// The sources lie in folders by area; the documents stay side by side in the resources, where
// loaders name them and the qmldir finds them, each with its compiled unit.
void tst_QmlModule::everyComponentAtItsFlatPath() {
    QFile qmldir(QStringLiteral(":/imageenhance/qmldir"));
    QVERIFY(qmldir.open(QIODevice::ReadOnly));
    int components = 0;
    for (const QString &line : QString::fromUtf8(qmldir.readAll()).split('\n', Qt::SkipEmptyParts)) {
        QStringList words = line.split(' ');
        // Dropping the keyword gives a singleton's line the same three words as an ordinary
        // component: type, version, file.
        if (words.first() == "singleton")
            words.removeFirst();
        // Skips lines that name no component, such as "module imageenhance" with its two words. An
        // entry with a version other than 1.0 is skipped as well, not reported.
        if (words.size() != 3 || words.at(1) != "1.0")
            continue;
        ++components;
        const QString &type = words.at(0);
        const QString &file = words.at(2);
        QCOMPARE(file, type + ".qml");
        QVERIFY2(QFile::exists(":/imageenhance/" + file), qPrintable(file));
        QVERIFY2(QQmlMetaType::findCachedCompilationUnit(QUrl("qrc:/imageenhance/" + file), nullptr),
                 qPrintable(file));
    }
    // Without this the test would pass when no line of the qmldir had the expected form, since the
    // checks in the loop would never run.
    QVERIFY(components > 0);
    // No subfolder may appear beside the documents, so a source folder that leaks into the
    // resource paths is caught.
    QCOMPARE(QDir(QStringLiteral(":/imageenhance")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
}

void tst_QmlModule::compiledUnits_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("found");
    // The first four rows spell the same document differently. Extra slashes and dot segments must
    // be resolved before the lookup, or the engine would miss the unit and compile the text
    // instead.
    QTest::newRow("one slash") << "qrc:/imageenhance/TButton.qml" << true;
    QTest::newRow("three slashes") << "qrc:///imageenhance/TButton.qml" << true;
    QTest::newRow("single-dot segment") << "qrc:/imageenhance/./TButton.qml" << true;
    QTest::newRow("double-dot segment") << "qrc:/fonts/../imageenhance/TButton.qml" << true;
    QTest::newRow("main window, not in qmldir") << "qrc:/imageenhance/main.qml" << true;
    QTest::newRow("empty path") << "qrc:" << false;
    QTest::newRow("not in the module") << "qrc:/imageenhance/TNothing.qml" << false;
    // The path is the same as in the rows above, so this shows that the scheme decides as well.
    QTest::newRow("file URL of the same path") << "file:///imageenhance/TButton.qml" << false;
}

void tst_QmlModule::compiledUnits() {
    QFETCH(QString, url);
    QFETCH(bool, found);
    QQmlMetaType::CachedUnitLookupError status = QQmlMetaType::CachedUnitLookupError::NoError;
    const auto *unit = QQmlMetaType::findCachedCompilationUnit(QUrl(url), &status);
    QCOMPARE(unit != nullptr, found);
    // The status is compared only for a hit; a miss is judged by the null unit alone, whatever
    // reason is reported.
    if (found)
        QCOMPARE(status, QQmlMetaType::CachedUnitLookupError::NoError);
}

void tst_QmlModule::copyOnDiskCompilesFromText() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath("TRoundedRectangle.qml");
    QVERIFY(QFile::copy(QStringLiteral(":/imageenhance/TRoundedRectangle.qml"), copy));
    // Confirms that the copy has no unit under its file URL, so the component below can only
    // become ready by being compiled from text.
    QVERIFY(!QQmlMetaType::findCachedCompilationUnit(QUrl::fromLocalFile(copy), nullptr));
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl::fromLocalFile(copy));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Declared after the engine, so the object is destroyed before the engine that it belongs to.
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY(object);
}

QTEST_MAIN(tst_QmlModule)
#include "tst_qmlmodule.moc"
