#include "logcapture.h"
#include "programrun.h"
#include "startup.h"
#include "testfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

namespace {

constexpr int kJourneyStepTimeoutMs = 30000;
// A launch that hands its files over ends this soon: it starts no window.
constexpr qint64 kSecondLaunchMs = 2000;

// Lines Qt itself writes on a bare virtual X server, whatever the program does. Under
// tests/isolate.sh (its own Xvfb, runtime folder and home) Qt 6.4 writes none; a line that
// only the virtual display causes belongs here, with the reason.
const QStringList kAllowedLines = {};

// Faults of the program not yet mended, whose lines would fail journeys that are not about
// them; each entry says what is wrong. An entry goes with its mend.
const QStringList kKnownFaultLines = {
    // When a new image or a result re-centres the preview, the view measures its region
    // against the size of the picture it showed before.
    QStringLiteral("ROI is out of bounds"),
};

bool isAllowed(const LogCapture::Line &line) {
    const auto in = [&](const QStringList &list) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&](const QString &allowed) { return line.message.contains(allowed); });
    };
    return in(kAllowedLines) || in(kKnownFaultLines);
}

QString screenshotDirectory() {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Every item under root, depth first.
void collectItems(QQuickItem *root, QList<QQuickItem *> &items) {
    items.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, items);
}

// The first visible item under root, depth first, that passes the test. The overlay that
// holds the popups lies under the window's content item, so they are searched too.
QQuickItem *findVisible(QQuickItem *root, const std::function<bool(const QQuickItem *)> &test) {
    QList<QQuickItem *> items;
    collectItems(root, items);
    for (QQuickItem *item : items) {
        if (item->isVisible() && item->width() > 0 && item->height() > 0 && test(item))
            return item;
    }
    return nullptr;
}

// Controls' dialogs and the dialogs of QtQuick.Dialogs; not the popups that implement the
// latter, which their dialog opens.
bool isDialog(const QObject *object) {
    bool dialog = false;
    for (const QMetaObject *type = object->metaObject(); type; type = type->superClass()) {
        const QByteArray name = type->className();
        if (name.endsWith("DialogImpl"))
            return false;
        dialog = dialog || name == "QQuickDialog" || name == "QQuickAbstractDialog";
    }
    return dialog;
}

// The plug-ins of the QML modules in this process, from the system's QML folder.
QStringList loadedQmlModuleFiles() {
    const QString qmlFolder = QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + '/';
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        const QString path = at < 0 ? QString() : QString::fromUtf8(line.mid(at));
        if (path.startsWith(qmlFolder) && path.endsWith(QLatin1String(".so")))
            files.insert(path);
    }
    QStringList sorted(files.cbegin(), files.cend());
    sorted.sort();
    return sorted;
}

// The Debian package that installed a file, without its architecture; empty when none did.
QString packageOf(const QString &file) {
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-S"), file});
    if (!dpkg.waitForFinished() || dpkg.exitCode() != 0)
        return {};
    const QString owner = QString::fromUtf8(dpkg.readAllStandardOutput()).section(QLatin1Char(':'), 0, 0);
    return owner.trimmed();
}

} // namespace

/// The whole program as a photographer drives it: its own main window, engine, reader and
/// writer in this process, walked through a table of journeys with input events only. Each
/// journey starts on the welcome screen, fails on any warning the program logs meanwhile,
/// and leaves a screenshot of where it ended. To add one, write a member function that drives
/// the window and checks what the user sees, and add a row for it to journeyTable().
class tst_Journeys : public QObject {
    Q_OBJECT
public:
    explicit tst_Journeys(QQmlApplicationEngine &engine) : m_engine(engine) {}

private slots:
    void initTestCase();
    void journeys_data();
    void journeys();
    void qmlModulesComeFromSetup();
    void cleanupTestCase();

private:
    using Journey = void (tst_Journeys::*)();
    struct Row {
        const char *name;
        Journey journey;
    };
    static QList<Row> journeyTable();

    void openThroughWelcomeScreen();
    void secondLaunchHandsOver();
    void exportToBrowsedFolder();
    void everyDialogOpens();
    void logFolderWithoutFileManager();
    void spaceComparesOverFocusedButton();
    void openThroughFileDialog(const QString &path);
    QString openPhotograph();
    QQuickItem *openExportDialog();
    void browseImages();
    void typeIntoFileDialog(const QString &path);
    QStringList fileDialogListing() const;
    void splitToSingleShowsTheResult();
    void contextMenuClosesAThumbnail();
    void exitPromptIsReadable();
    void openAndShow(const QStringList &paths);
    QQuickItem *popupItem(const QString &popupId, const QString &objectName) const;

    // What journeys drive and read.
    QObject *windowObject(const QString &id) const;
    /// The first visible item with that object name, under root (the window's content when
    /// null).
    QQuickItem *visibleItem(const QString &objectName, QQuickItem *root = nullptr) const;
    QQuickItem *waitForVisibleItem(const QString &objectName, QQuickItem *root = nullptr) const;
    /// The first visible item whose "text" is text: buttons, menu entries, list choices.
    QQuickItem *visibleItemWithText(const QString &text, QQuickItem *root = nullptr) const;
    QQuickItem *waitForVisibleItemWithText(const QString &text, QQuickItem *root = nullptr) const;
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    void typeText(const QString &text);
    bool waitFor(const std::function<bool()> &condition) const;
    QStringList loadedImages() const;
    QImage grab(const QQuickItem *item) const;
    bool waitForPreviewPicture() const;

    void startOnWelcomeScreen();
    /// Lines a journey's files rightly make the program warn about; each fragment names some.
    void expectWarnings(const QStringList &fragments);
    static QString picturesFolder();
    void saveScreenshot(const QString &name) const;
    QStringList warningsLogged() const;

    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_dir;
    std::unique_ptr<LogCapture> m_log;
    QStringList m_expectedWarnings;
};

QList<tst_Journeys::Row> tst_Journeys::journeyTable() {
    return {
        {"second-launch-hands-over", &tst_Journeys::secondLaunchHandsOver},
        {"open-through-welcome-screen", &tst_Journeys::openThroughWelcomeScreen},
        {"split-to-single-shows-the-result", &tst_Journeys::splitToSingleShowsTheResult},
        {"context-menu-closes-a-thumbnail", &tst_Journeys::contextMenuClosesAThumbnail},
        {"exit-prompt-is-readable", &tst_Journeys::exitPromptIsReadable},
        {"export-to-browsed-folder", &tst_Journeys::exportToBrowsedFolder},
        {"every-dialog-opens", &tst_Journeys::everyDialogOpens},
        {"log-folder-without-file-manager", &tst_Journeys::logFolderWithoutFileManager},
        {"space-compares-over-focused-button", &tst_Journeys::spaceComparesOverFocusedButton},
    };
}

void tst_Journeys::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().value(0));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A new user's home has a pictures folder, where the open dialog starts.
    QVERIFY(QDir().mkpath(picturesFolder()));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_log = std::make_unique<LogCapture>();
}

// Every QML module the journeys loaded comes from a package that set-up installs: Debian does
// not install a module for a program that only loads it at run time.
void tst_Journeys::qmlModulesComeFromSetup() {
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
        QSKIP("Packages are known only on Debian");
    QFile setup(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/setup.sh"));
    QVERIFY(setup.open(QIODevice::ReadOnly));
    const QString installed = QString::fromUtf8(setup.readAll());
    const QStringList modules = loadedQmlModuleFiles();
    QVERIFY2(modules.size() > 10, qPrintable(modules.join('\n')));
    QStringList missing;
    for (const QString &file : modules) {
        const QString package = packageOf(file);
        const QRegularExpression listed(
            QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(package)),
            QRegularExpression::MultilineOption);
        if (package.isEmpty() || !listed.match(installed).hasMatch())
            missing.append(file + " (" + package + ")");
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

// The capture goes before the test framework puts its own handler back.
void tst_Journeys::cleanupTestCase() {
    m_log.reset();
}

void tst_Journeys::journeys_data() {
    QTest::addColumn<int>("index");
    const QList<Row> table = journeyTable();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table.at(i).name) << i;
}

void tst_Journeys::journeys() {
    QFETCH(int, index);
    const Row row = journeyTable().at(index);
    startOnWelcomeScreen();
    if (QTest::currentTestFailed())
        return;
    m_log->clear();
    m_expectedWarnings.clear();
    (this->*row.journey)();
    saveScreenshot(QString::fromLatin1(row.name));
    if (QTest::currentTestFailed())
        return;
    const QStringList warnings = warningsLogged();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Opens a camera raw with an upper-case extension as a user does: the welcome screen's
// button, then paths typed into the file dialog. The dialog starts in the pictures folder,
// lists every image whatever the letter case of its extension, and next time starts where
// the user last opened images.
void tst_Journeys::openThroughWelcomeScreen() {
    const QString folder = m_dir.filePath(QStringLiteral("card"));
    QVERIFY(QDir().mkpath(folder));
    const QString raw = TestFixtures::copy("raw/Canon_PowerShot_G2_CRW_0304.CRW", folder);
    QVERIFY(!TestFixtures::copy("images/Nikon_P6000_DSCN0010_gps.jpg", folder, "DSCN0010.JPG").isEmpty());
    QVERIFY(QFile(folder + "/notes.txt").open(QIODevice::WriteOnly));
    // This camera has no bundled profile and its raw no colour profile: the reader says so.
    expectWarnings({"Could not open DCP file", "Could not load DCP reader", "Could not load camera profile",
                    "Could not apply camera profile", "Missing Photometric Interpretation",
                    "Invalid input color space"});

    browseImages();
    QObject *dialog = windowObject(QStringLiteral("openImageDialog"));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(picturesFolder()));

    if (QTest::currentTestFailed())
        return;
    typeIntoFileDialog(folder);
    QVERIFY2(waitFor([&] {
                 return fileDialogListing() == QStringList({QFileInfo(raw).fileName(), "DSCN0010.JPG"});
             }),
             qPrintable(fileDialogListing().join(',')));
    saveScreenshot(QStringLiteral("open-through-welcome-screen-dialog"));
    typeIntoFileDialog(raw);
    QVERIFY2(waitFor([&] { return loadedImages() == QStringList{raw}; }),
             qPrintable(loadedImages().join(',')));
    QVERIFY(waitForPreviewPicture());
    QVERIFY(m_window->title().startsWith(QFileInfo(raw).fileName()));

    // Ctrl+O opens the dialog again, where the user left it.
    QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(waitForVisibleItem(QStringLiteral("fileDialogListView")));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !visibleItem(QStringLiteral("fileDialogListView")); }));
}

namespace {

// The toggle's three segments, left to right: single, split, side by side.
void clickViewMode(QQuickWindow *window, QQuickItem *toggle, int mode) {
    const QPointF segment((mode + 0.5) * toggle->width() / 3, toggle->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, toggle->mapToScene(segment).toPoint());
}

// The share of pixels that differ between two pictures of one size.
double changedShare(const QImage &a, const QImage &b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.size() != right.size() || left.isNull())
        return 0.0;
    qint64 changed = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        changed += std::inner_product(l, l + left.width(), r, qint64(0), std::plus<>(),
                                      [](QRgb p, QRgb q) { return p != q ? 1 : 0; });
    }
    return double(changed) / (double(left.width()) * left.height());
}

// WCAG's contrast ratio of two colours, from their relative luminances.
double contrastRatio(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Split view, then single: the single view shows the processed result at once, and switching
// Sharpen changes the picture, which then differs from the original the eye button shows.
void tst_Journeys::splitToSingleShowsTheResult() {
    openAndShow({TestFixtures::copy("images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg", m_dir.path(),
                                    "view.jpg")});
    QQuickItem *toggle = waitForVisibleItem(QStringLiteral("viewModeToggle"));
    QVERIFY(toggle);
    QObject *preview = windowObject(QStringLiteral("previewPanel"));
    // Zoomed in, both views show the same region of the picture: the switch asks for nothing new.
    QVERIFY(waitFor([&] { return preview->property("procRoi").toRectF().width() > 0; }));
    const QRectF fitted = preview->property("procRoi").toRectF();
    QTest::keyClick(m_window, Qt::Key_Equal, Qt::ControlModifier);
    QVERIFY(waitFor([&] { return preview->property("procRoi").toRectF().width() < fitted.width(); }));
    const auto viewIs = [&](const char *type) {
        const auto *view = visibleItem(QStringLiteral("activeImageView"));
        QObject *item = view ? view->property("item").value<QObject *>() : nullptr;
        return item && QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type));
    };
    clickViewMode(m_window, toggle, 1);
    QVERIFY(waitFor([&] { return viewIs("TSplitImageView"); }));
    QVERIFY(waitFor([&] { return preview->property("procStatus").toString().isEmpty(); }));
    clickViewMode(m_window, toggle, 0);
    QVERIFY(waitFor([&] { return viewIs("TSingleImageView"); }));
    QVERIFY2(waitForVisibleItem(QStringLiteral("previewImage")),
             "the single view shows the result it was given");

    // From Sharpen off to on: the picture on screen changes where Sharpen changes it.
    QQuickItem *sharpen = visibleItem(QStringLiteral("Sharpen"));
    QVERIFY(sharpen);
    QQuickItem *sharpenSwitch = sharpen->findChild<QQuickItem *>(QStringLiteral("moduleSwitch"));
    QVERIFY(sharpenSwitch);
    const auto settled = [&] {
        return preview->property("procProgress").toDouble() == 100 &&
               preview->property("procStatus").toString().isEmpty();
    };
    if (sharpenSwitch->property("checked").toBool()) {
        click(sharpenSwitch);
        QVERIFY(waitFor([&] { return !sharpenSwitch->property("checked").toBool(); }));
    }
    QVERIFY(waitFor(settled));
    QQuickItem *view = visibleItem(QStringLiteral("activeImageView"));
    const QImage before = grab(view);
    click(sharpenSwitch);
    QVERIFY(waitFor([&] { return sharpenSwitch->property("checked").toBool(); }));
    // Sharpen alters a clear share of the photograph's pixels.
    constexpr double kSharpenedShare = 0.05;
    QVERIFY2(waitFor([&] {
                 return visibleItem(QStringLiteral("previewImage")) &&
                        changedShare(before, grab(view)) >= kSharpenedShare;
             }),
             "the result on screen follows Sharpen");
    const QImage sharpened = grab(view);
    click(waitForVisibleItem(QStringLiteral("eyeToggle")));
    QVERIFY(waitFor([&] { return !visibleItem(QStringLiteral("previewImage")); }));
    QVERIFY(changedShare(sharpened, grab(view)) >= kSharpenedShare);
    click(waitForVisibleItem(QStringLiteral("eyeToggle")));
}

// A right click on the picture opens the context menu; one on a thumbnail opens it for that
// image, whose "Close" closes it and leaves the other open.
void tst_Journeys::contextMenuClosesAThumbnail() {
    const QString a =
        TestFixtures::copy("images/Nikon_D300_lens_data_progressive.jpg", m_dir.path(), "a.jpg");
    const QString b =
        TestFixtures::copy("images/Nikon_D300_lens_data_progressive.jpg", m_dir.path(), "b.jpg");
    openAndShow({a, b});
    QObject *menu = windowObject(QStringLiteral("rightClickMenu"));
    QVERIFY(menu);
    click(waitForVisibleItem(QStringLiteral("activeImageView")), Qt::RightButton);
    QVERIFY(waitFor([&] { return menu->property("opened").toBool(); }));
    QCOMPARE(menu->property("targetImagePath").toString(), a);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !menu->property("visible").toBool(); }));

    QObject *strip = windowObject(QStringLiteral("batchListLoader"))->property("item").value<QObject *>();
    QVERIFY(strip);
    QObject *list = strip->property("list").value<QObject *>();
    QQuickItem *tile = nullptr;
    QVERIFY(waitFor([&] {
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile), Q_ARG(int, 1));
        return tile && tile->isVisible();
    }));
    click(tile, Qt::RightButton);
    QVERIFY(waitFor([&] { return menu->property("opened").toBool(); }));
    QCOMPARE(menu->property("targetImagePath").toString(), b);
    saveScreenshot(QStringLiteral("context-menu-closes-a-thumbnail-menu"));
    QQuickItem *close = popupItem(QStringLiteral("rightClickMenu"), QStringLiteral("closeTarget"));
    QVERIFY(close);
    click(close);
    QVERIFY2(waitFor([&] { return loadedImages() == QStringList{a}; }), qPrintable(loadedImages().join(',')));
}

// Closing the window with an image open asks first, in a prompt whose buttons' text stands out
// from their colours by at least the 4.5:1 of ordinary text; "Cancel" keeps the window.
void tst_Journeys::exitPromptIsReadable() {
    openAndShow(
        {TestFixtures::copy("images/Nikon_D300_lens_data_progressive.jpg", m_dir.path(), "exit.jpg")});
    click(waitForVisibleItem(QStringLiteral("closeButton")));
    QObject *prompt = windowObject(QStringLiteral("exitWarningPrompt"));
    QVERIFY(prompt);
    QVERIFY(waitFor([&] { return prompt->property("opened").toBool(); }));
    constexpr double kReadable = 4.5;
    for (const QString &name : {QStringLiteral("cancelButton"), QStringLiteral("acceptButton")}) {
        QQuickItem *button = popupItem(QStringLiteral("exitWarningPrompt"), name);
        QVERIFY(button);
        const auto *background = button->property("background").value<QQuickItem *>();
        const auto *label = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(background && label);
        // The colour change is animated: judged once two looks in a row find the same colour.
        QColor previous;
        QVERIFY(waitFor([&] {
            const QColor now = background->property("color").value<QColor>();
            const bool settled = now == previous;
            previous = now;
            return settled;
        }));
        const double ratio = contrastRatio(background->property("color").value<QColor>(),
                                           label->property("color").value<QColor>());
        QVERIFY2(ratio >= kReadable, qPrintable(QStringLiteral("%1: %2").arg(name).arg(ratio)));
    }
    // The message boxes of the other questions (closing an edited image) draw their buttons in
    // the application's palette.
    const QPalette palette = QGuiApplication::palette();
    QVERIFY(contrastRatio(palette.color(QPalette::Button), palette.color(QPalette::ButtonText)) >= kReadable);
    saveScreenshot(QStringLiteral("exit-prompt-is-readable-prompt"));
    click(popupItem(QStringLiteral("exitWarningPrompt"), QStringLiteral("cancelButton")));
    QVERIFY(waitFor([&] { return !prompt->property("visible").toBool(); }));
    QVERIFY(m_window->isVisible());
}

// Opens the images as a drop or a second launch hands them over, and waits for the picture.
void tst_Journeys::openAndShow(const QStringList &paths) {
    for (const QString &path : paths)
        QVERIFY(!path.isEmpty());
    QMetaObject::invokeMethod(windowObject(QStringLiteral("controlState")), "loadImages",
                              Q_ARG(QStringList, paths));
    QVERIFY(waitFor([&] { return loadedImages() == paths; }));
    QVERIFY(waitForPreviewPicture());
}

// An item of a popup of the window, which lies in the window's overlay, not its content.
QQuickItem *tst_Journeys::popupItem(const QString &popupId, const QString &objectName) const {
    QObject *popup = windowObject(popupId);
    if (!popup)
        return nullptr;
    QList<QQuickItem *> items;
    for (const char *part : {"contentItem", "footer"}) {
        if (auto *root = popup->property(part).value<QQuickItem *>())
            collectItems(root, items);
    }
    for (QQuickItem *item : items) {
        if (item->objectName() == objectName && item->isVisible())
            return item;
    }
    return nullptr;
}

// Launching the program again with a photograph while the window runs: the running window
// opens it, and the launch ends at once instead of opening a window of its own. A batch run
// on the command line works by itself and hands nothing over.
void tst_Journeys::secondLaunchHandsOver() {
    const QString photo = TestFixtures::copy("images/Nikon_P6000_DSCN0010_gps.jpg", m_dir.path());
    QVERIFY(!photo.isEmpty());
    const QString out = m_dir.filePath(QStringLiteral("batch"));

    const Run batch = runProgram({"--cli", "-o", out, photo});
    QVERIFY2(batch.finished && batch.status == 0, qPrintable(batch.err));
    QVERIFY2(QDir(out).entryList(QDir::Files).size() == 1, qPrintable(batch.out + batch.err));
    QVERIFY(loadedImages().isEmpty());

    QElapsedTimer clock;
    clock.start();
    const Run second = runProgram({photo});
    const qint64 elapsed = clock.elapsed();
    qInfo() << "The second launch ended after" << elapsed << "ms";
    QVERIFY2(second.finished && second.status == 0, qPrintable(second.err));
    QVERIFY2(!second.err.contains(QLatin1String("QML engine loaded")), qPrintable(second.err));
    QVERIFY2(elapsed < kSecondLaunchMs, qPrintable(QString::number(elapsed)));
    QVERIFY2(waitFor([&] { return loadedImages() == QStringList{photo}; }),
             qPrintable(loadedImages().join(',')));
    QVERIFY(waitForPreviewPicture());
    QVERIFY(m_window->title().startsWith(QFileInfo(photo).fileName()));
}

// Exports the open photograph into a folder the user picks with "Browse..." in the export
// dialog's location list: the file is written there, and the folder is offered next time.
void tst_Journeys::exportToBrowsedFolder() {
    const QString folder = m_dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    if (openPhotograph().isEmpty())
        return;

    QQuickItem *dialog = openExportDialog();
    QVERIFY(dialog);
    QQuickItem *location = waitForVisibleItem(QStringLiteral("locationBox"), dialog);
    QVERIFY(location);
    click(location);
    QQuickItem *browse = waitForVisibleItemWithText(QStringLiteral("Browse..."));
    QVERIFY(browse);
    click(browse);
    QVERIFY(waitForVisibleItem(QStringLiteral("fileDialogListView")));
    // The folder is picked in its parent's listing: the dialog selects what is clicked.
    typeIntoFileDialog(m_dir.path());
    QQuickItem *listed = nullptr;
    QVERIFY(waitFor([&] {
        listed = findVisible(m_window->contentItem(), [](const QQuickItem *item) {
            return item->objectName().startsWith(QLatin1String("folderDialogDelegate")) &&
                   item->property("fileName").toString() == QLatin1String("exports");
        });
        return listed != nullptr;
    }));
    click(listed);
    saveScreenshot(QStringLiteral("export-to-browsed-folder-dialog"));
    QQuickItem *select = waitForVisibleItemWithText(QStringLiteral("Select Location"));
    QVERIFY(select);
    click(select);
    QVERIFY(waitFor([&] { return location->property("currentValue").toString() == folder; }));

    QQuickItem *save = waitForVisibleItem(QStringLiteral("saveButton"), dialog);
    QVERIFY(save);
    click(save);
    QVERIFY2(waitFor([&] { return !QDir(folder).entryList(QDir::Files).isEmpty(); }),
             qPrintable(QDir(folder).entryList().join(',')));
    QVERIFY(QDir(m_dir.path()).entryList({"*-velmora*"}, QDir::Files).isEmpty());
    QVERIFY(waitForVisibleItemWithText(QStringLiteral("Done"), dialog));
    saveScreenshot(QStringLiteral("export-to-browsed-folder-done"));
    QQuickItem *closeWindow = waitForVisibleItemWithText(QStringLiteral("Close Window"), dialog);
    QVERIFY(closeWindow);
    click(closeWindow);
    QVERIFY(waitFor([&] { return !dialog->isVisible(); }));
    QVERIFY(waitForPreviewPicture());
}

// Every dialog the window holds opens and closes again. A dialog's implementation loads its
// QML modules only when it opens, so one missing on the machine fails here, not on a user.
void tst_Journeys::everyDialogOpens() {
    if (openPhotograph().isEmpty())
        return;
    // The dialogs that are loaded on demand, as the user asks for them.
    QQuickItem *gear = waitForVisibleItem(QStringLiteral("gear"));
    QVERIFY(gear);
    click(gear);
    QObject *autopilotLoader = windowObject(QStringLiteral("autoPilotSettingsDialogLoader"));
    const auto autopilotSettings = [&] {
        return qvariant_cast<QQuickItem *>(autopilotLoader->property("item"));
    };
    QVERIFY(waitFor([&] { return autopilotSettings() && autopilotSettings()->isVisible(); }));

    QStringList opened;
    for (QObject *dialog : m_window->findChildren<QObject *>()) {
        if (!isDialog(dialog))
            continue;
        if (!dialog->property("visible").toBool())
            QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        const QString name =
            QString::fromLatin1(dialog->metaObject()->className()) + " " + dialog->objectName();
        QVERIFY2(waitFor([&] { return dialog->property("visible").toBool(); }), qPrintable(name));
        saveScreenshot(QStringLiteral("every-dialog-opens-%1").arg(opened.size()));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QVERIFY2(waitFor([&] { return !dialog->property("visible").toBool(); }), qPrintable(name));
        opened.append(name);
    }
    qInfo() << "Dialogs opened:" << opened;
    // The open and folder dialogs, the colour picker's, the four prompts.
    QVERIFY2(opened.size() >= 7, qPrintable(opened.join(',')));
    QQuickItem *closeSettings = visibleItem(QStringLiteral("closeButton"), autopilotSettings());
    QVERIFY(closeSettings);
    click(closeSettings);
    QVERIFY(waitFor([&] { return !autopilotSettings() || !autopilotSettings()->isVisible(); }));
}

// Help > Open Log Folder on a desktop with no file manager and no program for folders: the
// window says so and shows where the folder is.
void tst_Journeys::logFolderWithoutFileManager() {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir.path().toUtf8()); // no launcher program to be found
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    // Qt's own report that this desktop has no launcher.
    expectWarnings({"Unable to detect a launcher"});

    QQuickItem *help = waitForVisibleItemWithText(QStringLiteral("&Help"));
    QVERIFY(help);
    click(help);
    QQuickItem *openLogFolder = waitForVisibleItemWithText(QStringLiteral("Open Log Folder"));
    QVERIFY(openLogFolder);
    click(openLogFolder);
    QObject *prompt = windowObject(QStringLiteral("folderNotOpenedPrompt"));
    QVERIFY(waitFor([&] { return prompt->property("visible").toBool(); }));
    const auto *appContext =
        m_engine.rootContext()->contextProperty(QStringLiteral("appContext")).value<QObject *>();
    const QString logFolder = appContext->property("logDirectory").toString();
    QCOMPARE(prompt->property("detailedText").toString(), logFolder);
    saveScreenshot(QStringLiteral("log-folder-without-file-manager-prompt"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !prompt->property("visible").toBool(); }));
}

// Holding Space shows the original, also right after a click left the focus on a button,
// which would otherwise take Space as another click (here: opening the export dialog again).
// The keys of the menus still work afterwards.
void tst_Journeys::spaceComparesOverFocusedButton() {
    if (openPhotograph().isEmpty())
        return;
    QQuickItem *dialog = openExportDialog();
    QVERIFY(dialog);
    QQuickItem *cancel = waitForVisibleItemWithText(QStringLiteral("Cancel"), dialog);
    QVERIFY(cancel);
    click(cancel);
    QVERIFY(waitFor([&] { return !dialog->isVisible(); }));
    QVERIFY(waitForPreviewPicture());
    QQuickItem *saveImage = waitForVisibleItemWithText(QStringLiteral("Save Image"));
    QVERIFY(saveImage);
    saveImage->forceActiveFocus(); // where a keyboard user or the click leaves it

    QObject *state = windowObject(QStringLiteral("_state"));
    QTest::keyPress(m_window, Qt::Key_Space);
    QVERIFY(waitFor([&] { return state->property("spaceKeyHeld").toBool(); }));
    QVERIFY(waitForPreviewPicture());
    saveScreenshot(QStringLiteral("space-compares-over-focused-button-held"));
    QTest::keyRelease(m_window, Qt::Key_Space);
    QVERIFY(waitFor([&] { return !state->property("spaceKeyHeld").toBool(); }));
    QVERIFY(!dialog->isVisible());

    QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(waitForVisibleItem(QStringLiteral("fileDialogListView")));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !visibleItem(QStringLiteral("fileDialogListView")); }));
}

// Opens one image through the welcome screen's button and its path typed into the dialog.
void tst_Journeys::openThroughFileDialog(const QString &path) {
    browseImages();
    if (QTest::currentTestFailed())
        return;
    typeIntoFileDialog(path);
    QVERIFY2(waitFor([&] { return loadedImages() == QStringList{path}; }),
             qPrintable(loadedImages().join(',')));
}

// Opens the journeys' usual photograph through the dialog and waits until its picture is
// shown: the copy's path, or empty when that failed (the failure is recorded).
QString tst_Journeys::openPhotograph() {
    const QString photo = TestFixtures::copy("images/Nikon_P6000_DSCN0010_gps.jpg", m_dir.path());
    if (photo.isEmpty()) {
        QTest::qFail("the photograph could not be copied", __FILE__, __LINE__);
        return {};
    }
    openThroughFileDialog(photo);
    if (QTest::currentTestFailed())
        return {};
    if (!waitForPreviewPicture()) {
        QTest::qFail("the photograph's picture was not shown", __FILE__, __LINE__);
        return {};
    }
    return photo;
}

// "Save Image", until the export dialog shows; null when it did not.
QQuickItem *tst_Journeys::openExportDialog() {
    QQuickItem *saveImage = waitForVisibleItemWithText(QStringLiteral("Save Image"));
    if (!saveImage)
        return nullptr;
    click(saveImage);
    auto *dialog =
        qvariant_cast<QQuickItem *>(windowObject(QStringLiteral("saveDialogLoader"))->property("item"));
    return dialog && waitFor([&] { return dialog->isVisible(); }) ? dialog : nullptr;
}

// The welcome screen's "Browse Images..." button, until the open dialog lists a folder.
void tst_Journeys::browseImages() {
    QQuickItem *browse = waitForVisibleItem(QStringLiteral("browseButton"));
    QVERIFY(browse);
    click(browse);
    QVERIFY(waitForVisibleItem(QStringLiteral("fileDialogListView")));
}

// The breadcrumb bar's path field opens on Ctrl+L; Return takes a folder or a file typed there.
void tst_Journeys::typeIntoFileDialog(const QString &path) {
    QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
    typeText(path);
    QTest::keyClick(m_window, Qt::Key_Return);
}

// The names the open file dialog lists, in its order.
QStringList tst_Journeys::fileDialogListing() const {
    QStringList names;
    QQuickItem *list = visibleItem(QStringLiteral("fileDialogListView"));
    if (!list)
        return names;
    QList<QQuickItem *> items;
    collectItems(list, items);
    QList<QQuickItem *> delegates;
    for (QQuickItem *item : items) {
        if (item->objectName().startsWith(QLatin1String("fileDialogDelegate")) && item->isVisible())
            delegates.append(item);
    }
    std::sort(delegates.begin(), delegates.end(),
              [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
    for (const QQuickItem *delegate : delegates)
        names.append(delegate->property("fileName").toString());
    return names;
}

QObject *tst_Journeys::windowObject(const QString &id) const {
    return qmlContext(m_window)->objectForName(id);
}

QQuickItem *tst_Journeys::visibleItem(const QString &objectName, QQuickItem *root) const {
    return findVisible(root ? root : m_window->contentItem(),
                       [&](const QQuickItem *item) { return item->objectName() == objectName; });
}

QQuickItem *tst_Journeys::waitForVisibleItem(const QString &objectName, QQuickItem *root) const {
    QQuickItem *found = nullptr;
    waitFor([&] { return (found = visibleItem(objectName, root)) != nullptr; });
    return found;
}

QQuickItem *tst_Journeys::visibleItemWithText(const QString &text, QQuickItem *root) const {
    return findVisible(root ? root : m_window->contentItem(),
                       [&](const QQuickItem *item) { return item->property("text").toString() == text; });
}

QQuickItem *tst_Journeys::waitForVisibleItemWithText(const QString &text, QQuickItem *root) const {
    QQuickItem *found = nullptr;
    waitFor([&] { return (found = visibleItemWithText(text, root)) != nullptr; });
    return found;
}

void tst_Journeys::click(QQuickItem *item, Qt::MouseButton button) {
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre);
}

void tst_Journeys::typeText(const QString &text) {
    for (const char c : text.toLatin1())
        QTest::keyClick(m_window, c);
}

bool tst_Journeys::waitFor(const std::function<bool()> &condition) const {
    return QTest::qWaitFor(condition, kJourneyStepTimeoutMs);
}

QStringList tst_Journeys::loadedImages() const {
    return windowObject(QStringLiteral("controlState"))->property("loadedImages").toStringList();
}

QImage tst_Journeys::grab(const QQuickItem *item) const {
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return m_window->grabWindow().copy(scene.toAlignedRect());
}

// The preview shows a picture, not a plain background: a photograph has many colours.
bool tst_Journeys::waitForPreviewPicture() const {
    constexpr int kPictureColours = 256;
    return waitFor([&] {
        const QQuickItem *view = visibleItem(QStringLiteral("activeImageView"));
        if (!view)
            return false;
        const QImage shown = grab(view).convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height() && colours.size() < kPictureColours; y += 4) {
            const auto *line = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); x += 4)
                colours.insert(line[x]);
        }
        return colours.size() >= kPictureColours;
    });
}

// Every journey begins where a new window does: no image open, no popup.
void tst_Journeys::startOnWelcomeScreen() {
    QVERIFY(QMetaObject::invokeMethod(windowObject(QStringLiteral("controlState")), "reset"));
    QVERIFY(waitForVisibleItem(QStringLiteral("browseButton")));
}

void tst_Journeys::expectWarnings(const QStringList &fragments) {
    m_expectedWarnings += fragments;
}

QString tst_Journeys::picturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void tst_Journeys::saveScreenshot(const QString &name) const {
    const QString path = screenshotDirectory() + QStringLiteral("/journey-%1.png").arg(name);
    QVERIFY2(m_window->grabWindow().save(path), qPrintable(path));
}

QStringList tst_Journeys::warningsLogged() const {
    QStringList warnings;
    for (const LogCapture::Line &line : m_log->lines()) {
        const bool expected =
            std::any_of(m_expectedWarnings.cbegin(), m_expectedWarnings.cend(),
                        [&](const QString &fragment) { return line.message.contains(fragment); });
        if (line.type != QtDebugMsg && line.type != QtInfoMsg && !isAllowed(line) && !expected)
            warnings.append(line.message);
    }
    return warnings;
}

// The program starts as main() starts it; the journeys run inside its event loop, once its
// main window is loaded, and their result is the process's status.
int main(int argc, char *argv[]) {
    // The journeys meet no desktop: no session bus, so no file manager answers over it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir::tempPath().toUtf8() + "/no-session-bus");
    const QString logDirectory = initializeLogging(false);
    char program[] = "velmora-lumicor-alpha";
    char *programArgv[] = {program, nullptr};
    int programArgc = 1;
    int testStatus = -1;
    const int programStatus =
        runGraphicalMode(programArgc, programArgv, logDirectory, [&](QQmlApplicationEngine &engine) {
            QTimer::singleShot(0, &engine, [&] {
                tst_Journeys journeys(engine);
                testStatus = QTest::qExec(&journeys, argc, argv);
                QCoreApplication::exit(0);
            });
        });
    return testStatus != 0 ? testStatus : programStatus;
}

#include "tst_journeys.moc"
