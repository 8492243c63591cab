/*
 * Connects one host channel, made from the launch arguments, to the properties and signals the
 * window uses. Image paths from the launch, a drop or another instance all meet in addImages,
 * which splits them into openable and refused ones and announces both by signal. A load runs the
 * other way: loadImage notes the requested path, and the channel's later answer counts only if it
 * carries that same path. Saving and settings calls go straight to the channel. start() emits the
 * launch images at once, so receivers have to be connected before it runs.
 */
#include "tintegrations.h"

#include "hostchannel.h"
#include "hostsettingsstore.h"
#include "launcharguments.h"
#include "timageutils.h"

#include <QDebug>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QQuickWindow>
#include <QWindow>

namespace {

/// Images handed over by a host, as reported to the event tracker.
constexpr QLatin1String kHostImagesEvent("Host Images Received");

// A host's request, or a user's launch with files: a running window takes the files of a
// user's launch as the request of the host with no name, which it serves itself.
std::unique_ptr<const HostIntegration> handOffOf(const LaunchArguments &launch) {
    const bool userFiles = launch.host == LaunchArguments::Host::None && !launch.files.isEmpty();
    if (launch.host != LaunchArguments::Host::Editor && !userFiles)
        return nullptr;
    // Compact JSON keeps spaces and quotes in paths intact and is the form mergeInstance() parses:
    // /a.jpg and /b c.jpg travel as ["/a.jpg","/b c.jpg"].
    const QJsonArray files = QJsonArray::fromStringList(launch.files);
    return std::make_unique<const HostIntegration>(
        launch.editorName, QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact)));
}

/// Only what the reader can open may reach it: an absolute path naming a readable regular
/// file (or a link to one) of a supported image type.
bool isOpenableImage(const QString &path) {
    // A relative path would resolve against this process's working directory, which can differ
    // from that of the instance that sent it.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    // The suffix is the text after the last dot, so /a/b.old.JPG is looked up as "jpg" and a name
    // without a dot as an empty string. The contents are not examined here.
    return info.isFile() && info.isReadable() &&
           TImageUtils::supportedFileFormats().contains(info.suffix().toLower());
}

} // namespace

TIntegrations::TIntegrations(const QStringList &arguments, QObject *parent) :
    TIntegrations(LaunchArguments::parse(arguments), parent) {}

TIntegrations::TIntegrations(const LaunchArguments &launch, QObject *parent) :
    QObject(parent), hostIntegration(handOffOf(launch)), m_channel(makeHostChannel(launch)) {
    connect(m_channel.get(), &HostChannel::status, this, &TIntegrations::setLoadingStatus);
    connect(m_channel.get(), &HostChannel::imageLoaded, this, &TIntegrations::channelLoaded);
    connect(m_channel.get(), &HostChannel::loadFailed, this, &TIntegrations::channelLoadFailed);
    // Saving signals are passed on unfiltered, unlike load answers: their id tells the receiver
    // which save they belong to.
    connect(m_channel.get(), &HostChannel::imageSaved, this, &TIntegrations::pluginImageSaved);
    connect(m_channel.get(), &HostChannel::savingProgress, this, &TIntegrations::pluginImageSavingProgress);
    connect(m_channel.get(), &HostChannel::savingError, this, &TIntegrations::pluginImageSavingError);
    if (isPluginMode())
        qInfo() << "Serving host:" << pluginDisplayName();
}

TIntegrations::~TIntegrations() {
    // The channel is still alive here, since members are destroyed only after this body ends.
    cleanup();
}

bool TIntegrations::isPluginMode() const {
    return m_channel->isPluginMode();
}

bool TIntegrations::isSilent() const {
    return m_channel->isSilent();
}

QString TIntegrations::pluginDisplayName() const {
    return m_channel->displayName();
}

bool TIntegrations::resizingSupported() const {
    return m_channel->resizingSupported();
}

void TIntegrations::setup(QApplication *application, TIntercom *intercom) {
    m_channel->setup(application, intercom);
}

void TIntegrations::cleanup() {
    // Start-up calls it before the destructor does; the host hears the end of the session once.
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    // An entry turns null when its window is destroyed first, hence the test before touching it.
    for (const QPointer<QWindow> &window : std::as_const(m_dropWindows)) {
        if (window)
            window->removeEventFilter(this);
    }
    m_dropWindows.clear();
    m_channel->cleanup();
}

void TIntegrations::start() {
    if (m_started)
        return;
    // Set before any signal goes out, so a repeated call, even from a receiver, cannot add the
    // launch images twice.
    m_started = true;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (qobject_cast<QQuickWindow *>(window))
            receiveDrops(window);
    }
    addImages(m_channel->launchImages(), false);
}

void TIntegrations::receiveDrops(QWindow *window) {
    if (!window || m_dropWindows.contains(window))
        return;
    m_dropWindows.append(window);
    window->installEventFilter(this);
}

bool TIntegrations::eventFilter(QObject *, QEvent *event) {
    // The mode is asked at each drop, not when the filter is installed. Returning false lets the
    // event travel on to the window.
    if (event->type() != QEvent::Drop || isPluginMode())
        return false;
    const auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData() || !drop->mimeData()->hasUrls())
        return false;
    QStringList paths;
    // A URL that is not a local file is kept as text instead of being skipped; it then fails the
    // absolute-path test and the user hears of it through invalidImages.
    for (const QUrl &url : drop->mimeData()->urls())
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    addImages(paths, false);
    // The window still delivers the drop, so that its drop area ends its highlight.
    return false;
}

void TIntegrations::mergeInstance(const QString &payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    // Valid JSON may still be an object, hence the second test. Empty text is a parse error and is
    // dropped here, while [] passes and ends in addImages() with nothing emitted.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qWarning() << "Dropping a hand-off that is not a list of paths:" << payload;
        return;
    }
    QStringList paths;
    // One bad entry does not cost the others: ["/a.jpg", 7] still offers /a.jpg.
    for (const QJsonValue &entry : document.array()) {
        if (entry.isString())
            paths.append(entry.toString());
        else
            qWarning() << "Dropping a hand-off entry that is not a path:" << entry;
    }
    addImages(paths, true);
}

// Keeps the order and any duplicates of the paths given. With three paths of which one is missing,
// invalidImages carries one, then pluginImagesAdded carries two, and in plug-in mode the tracked
// count is 2.
void TIntegrations::addImages(const QStringList &paths, bool mergingInstance) {
    QStringList usable;
    QStringList invalid;
    for (const QString &path : paths)
        (isOpenableImage(path) ? usable : invalid).append(path);
    if (!invalid.isEmpty())
        emit invalidImages(invalid);
    if (usable.isEmpty())
        return;
    emit pluginImagesAdded(usable, mergingInstance);
    if (isPluginMode())
        emit trackEvent(kHostImagesEvent, {{QStringLiteral("plugin"), pluginDisplayName()},
                                           {QStringLiteral("images"), usable.size()},
                                           {QStringLiteral("merged"), mergingInstance}});
}

void TIntegrations::loadImage(const QString &path, bool exportingDng) {
    // Noted before the channel is asked, so that even an immediate answer matches. A newer request
    // replaces it: after loading A and then B, A's answer is ignored and loading stays true until
    // B's arrives.
    m_loadingId = path;
    // Clearing the old error also lets the same failure text notify again on a second try.
    setLoadingError(QString());
    setLoading(true);
    m_channel->loadImage(path, exportingDng);
}

void TIntegrations::channelLoaded(const QString &id, const QVariantMap &imageData) {
    if (id != m_loadingId)
        return;
    // The state is settled before the signal, so a receiver may start the next load from its
    // handler without having that load's state reset afterwards.
    setLoading(false);
    setLoadingStatus(QString());
    emit pluginImageLoaded(id, imageData);
}

void TIntegrations::channelLoadFailed(const QString &id, const QString &error) {
    if (id != m_loadingId)
        return;
    setLoading(false);
    setLoadingStatus(QString());
    // Comes after loading has ended, so a listener to the error already sees loading as false. The
    // text must not be empty: loadImage() left an empty one, and an equal value emits nothing.
    setLoadingError(error);
}

void TIntegrations::saveImage(std::shared_ptr<ImageData> image, const QString &inputPath,
                              const QString &outputPath, const QVariantMap &imageData,
                              const QVariantMap &options) {
    m_channel->saveImage(std::move(image), inputPath, outputPath, imageData, options);
}

void TIntegrations::handBackUnchanged(const QString &id) {
    m_channel->handBackUnchanged(id);
}

QVariantMap TIntegrations::loadSettings(const QString &id) {
    return m_channel->loadSettings(id);
}

QVariantMap TIntegrations::restoredControls(const QString &id, const QVariantMap &controls) {
    // The size is looked up only for a host that does not support resizing. For an unreadable
    // image the optional then holds QSize(-1, -1), which is not the same as holding nothing.
    const std::optional<QSize> fixedSize =
        resizingSupported() ? std::nullopt : std::optional<QSize>(imageSize(id));
    return HostSettingsStore::restoredControls(loadSettings(id), controls, fixedSize);
}

void TIntegrations::saveSettings(const QString &id, const QVariantMap &controls) {
    m_channel->saveSettings(id, controls);
}

QSize TIntegrations::imageSize(const QString &id) {
    return m_channel->imageSize(id);
}

// Like the two setters below, stores the value before notifying, so listeners read the new one,
// and stays quiet when nothing changed.
void TIntegrations::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

// Also receives the channel's status texts directly. These carry no id, so they are shown
// whichever image they concern.
void TIntegrations::setLoadingStatus(const QString &status) {
    if (status == m_loadingStatus)
        return;
    m_loadingStatus = status;
    emit loadingStatusChanged();
}

void TIntegrations::setLoadingError(const QString &error) {
    if (error == m_loadingError)
        return;
    m_loadingError = error;
    emit loadingErrorChanged();
}
