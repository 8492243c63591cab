/*
 * Keeps the list of loaded images with the settings of each, and tells the interface what changed.
 * The model description has to be set before images are loaded, because loading builds their
 * starting settings from the names and defaults derived from it. Edits go to the current image,
 * and signals follow when the settings report a change; switching images refreshes all properties
 * that depend on the current one. A view history picks the successor when the current image is
 * closed. Settings are copied or compared between images through a conversion strategy that
 * accounts for RAW differences.
 */
#include "tcontrols.h"
#include "settingskeys_p.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

using namespace SettingsKeys;

namespace {

const QString kAutoPilot = QStringLiteral("autoPilot");
const QString kFileSize = QStringLiteral("fileSize");
const QString kImageSize = QStringLiteral("imageSize");

/// Pixel count above which "auto" proposes no upscaling (12,000,000 / 1.5²).
constexpr qint64 kAutoMaxPixels = 5333333;
/// Pixel count "auto" aims at.
constexpr double kAutoTargetPixels = 12000000.0;
constexpr float kAutoMaxScale = 4.0f;
/// Scale cap of the "width" and "height" preferences.
constexpr float kSideMaxScale = 6.0f;
constexpr float kMaxSide = static_cast<float>(TCategorySettings::EnhanceMaxPx);
/// Largest source file offered for upload: one byte less than 70 MiB.
constexpr qint64 kMaxUploadBytes = 73400319;

// Categories sit at the top level under their own names, beside the autopilot and subject entries.
// setControls takes a map with the same "autoPilot" key.
QVariantMap controlsMap(const TImageSettings &settings) {
    QVariantMap map;
    const QMap<QString, TCategorySettings> categories = settings.categories();
    for (auto it = categories.cbegin(); it != categories.cend(); ++it)
        map.insert(it.key(), it->convertToMap());
    map.insert(kAutoPilot, static_cast<int>(settings.autoPilotStatus()));
    map.insert(QStringLiteral("autoPilotSettings"), settings.autopilotSettings());
    map.insert(QStringLiteral("subjectSettings"), settings.getSubjectSettings());
    return map;
}

bool usesVisibleLinearRaw(const TImageSettings &settings) {
    return settings.getModel(kRaw) == kLinearRaw && settings.isCategoryVisible(kRaw);
}

/// "width" or "height" preference: the side that reaches the wanted size, never below
/// the image's own, kept inside the side limit on both axes and at most 6 times.
float upscaledSide(float wanted, float side, float otherSide) {
    // With side 1000, other side 8000 and 5000 wanted, the factor starts at 5. The other side
    // would then reach 40000, so the factor drops to 32000 / 8000 = 4 and the result is 4000. Both
    // sides must be above zero, which the caller checks first.
    float x = std::max(1.0f, std::min(wanted, kMaxSide) / side);
    x = std::min(x * otherSide, kMaxSide) / otherSide;
    x = std::min(x, kSideMaxScale);
    return std::round(x * side);
}

// The set is built on the first call and kept. Lookups use a lower-case suffix, so an entry can
// match only if it is lower case too.
const QSet<QString> &rawExtensions() {
    static const QSet<QString> extensions = [] {
        const QStringList list = TImageUtils::rawFileFormats();
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    return extensions;
}

} // namespace

TControls::TControls(QObject *parent) : QObject(parent) {}

void TControls::setImageSizeSource(ImageSizeSource source) {
    m_imageSizeSource = std::move(source);
}

// A source that has been set replaces the built-in probe completely; an empty one brings the probe
// back.
QSize TControls::imageSizeOf(const QString &path) {
    if (m_imageSizeSource)
        return m_imageSizeSource(path);
    return m_imageUtils.imageSize(path);
}

// Current image and view history

TImageSettings &TControls::currentSettings() {
    // The subscript creates a default entry when the path has none, also for the empty path
    // returned while no image is current. The reference is for immediate use, as a later change to
    // the map can invalidate it.
    return m_settings[currentImage()];
}

// The const form hands out a copy and never adds an entry, so reading leaves the map as it is.
TImageSettings TControls::currentSettings() const {
    return settingsOf(currentImage());
}

TImageSettings TControls::settingsOf(const QString &imagePath) const {
    const auto it = m_settings.constFind(imagePath);
    return it == m_settings.cend() ? TImageSettings() : *it;
}

void TControls::setCurrentIndex(int64_t index, bool forceUpdate) {
    // -1 is valid and means that no image is current.
    if (index < -1 || index >= m_loadedImages.size()) {
        qCritical() << "Attempted to set index out of range:" << m_loadedImages.size()
                    << "images loaded, but setting index to" << index;
        return;
    }
    // Closing an image can leave the same number standing for another image; forceUpdate gets the
    // refresh through in that case.
    if (index == m_currentIndex && !forceUpdate)
        return;
    // The index is stored before any signal goes out, because listeners read the current image
    // through it.
    m_currentIndex = index;
    emit currentIndexChanged();
    propagateUpdate();
    if (index == -1)
        return;
    const QString path = currentImage();
    if (path.isEmpty())
        return;
    moveToEndOfViewHistory(path);
}

// Two maps mirror each other, number to path and path to number, and have to change together.
// Viewing A, B and A again under numbers 5, 6 and 7 drops entry 5 and leaves B at 6 and A at 7, so
// a path occurs once at most.
void TControls::moveToEndOfViewHistory(const QString &path) {
    const auto previous = m_viewSequence.constFind(path);
    if (previous != m_viewSequence.cend())
        m_viewHistory.remove(*previous);
    const quint64 sequence = m_nextViewSequence++;
    m_viewHistory.insert(sequence, path);
    m_viewSequence.insert(path, sequence);
}

QString TControls::takeLastViewed() {
    if (m_viewHistory.isEmpty())
        return QString();
    // The history is ordered by number, so its last entry is the latest view. The path is copied
    // before the entry is erased.
    const auto last = std::prev(m_viewHistory.end());
    const QString path = last.value();
    m_viewHistory.erase(last);
    m_viewSequence.remove(path);
    return path;
}

// All of these values depend on which image is current, so a switch announces them together,
// whether or not each one really differs.
void TControls::propagateUpdate() {
    emit currentControlsChanged();
    emit subjectSettingsChanged(subjectSettings());
    emit currentImageDataChanged();
    emit currentImageChanged();
    emit currentCategoryChanged();
    emit currentModelChanged();
    emit currentGuiChanged();
    emit hasS3UploadableImagesChanged();
    emit isRawChanged();
    emit areFiltersEnabledChanged();
}

void TControls::closeImage(int64_t index) {
    if (!isLoadedIndex(index)) {
        qCritical() << "Attempted to close image index out of range:" << m_loadedImages.size()
                    << "images loaded, but closing index" << index;
        return;
    }
    // The path is copied out of the list first, as it is the key for removing the image's other
    // records. Its history entry stays and is passed over in the search below.
    const QString closed = m_loadedImages.takeAt(index);
    m_loadedSet.remove(closed);
    m_uploadable.remove(closed);
    m_settings.remove(closed);
    m_fileInfo.remove(closed);

    if (index == m_currentIndex) {
        // The most recently viewed image that is still loaded takes over.
        qint64 next = -1;
        // Entries of images that are no longer loaded are used up on the way, the one just closed
        // among them.
        while (!m_viewHistory.isEmpty()) {
            const QString path = takeLastViewed();
            if (m_loadedSet.contains(path)) {
                next = m_loadedImages.indexOf(path);
                break;
            }
        }
        // No viewed image is left, for instance when the others were loaded without switching to
        // them, so the first in the list takes over. With an empty list the index becomes -1.
        if (next == -1 && !m_loadedImages.isEmpty())
            next = 0;
        // Forced, because the successor may have the number the closed image had: closing image 0
        // in favour of image 1 gives index 0 again.
        setCurrentIndex(next, true);
    } else if (m_currentIndex > index) {
        // The same image stays current but moves down one place: with 3 current, closing 1 makes
        // it 2.
        setCurrentIndex(m_currentIndex - 1, true);
    }
    emit loadedImagesChanged();
    emit imagesClosed(1);
}

void TControls::reset() {
    const qsizetype count = m_loadedImages.size();
    // The count is taken before clearing, since imagesClosed reports it afterwards. An empty list
    // sends neither signal.
    if (count > 0) {
        m_loadedImages.clear();
        m_loadedSet.clear();
        m_uploadable.clear();
        emit loadedImagesChanged();
        emit imagesClosed(static_cast<int>(count));
    }
    m_settings.clear();
    // Not forced, so a reset with no current image stays silent here.
    setCurrentIndex(-1, false);
}

// Read accessors

QVariantMap TControls::currentControls() const {
    return controlsMap(currentSettings());
}

QVariantMap TControls::subjectSettings() const {
    return currentSettings().getSubjectSettings();
}

QVariantMap TControls::currentImageData() const {
    return m_fileInfo.value(currentImage());
}

QString TControls::currentImage() const {
    if (!isLoadedIndex(m_currentIndex))
        return QString();
    return m_loadedImages.at(m_currentIndex);
}

QString TControls::currentModel() const {
    return currentSettings().getModel(m_currentCategory);
}

// Walks category, model and "gui" in the description. A missing step turns into an empty map, so
// an unknown model gives an empty result and no error.
QVariantMap TControls::currentGui() const {
    return m_modelParamInfo.value(m_currentCategory)
        .toMap()
        .value(currentModel())
        .toMap()
        .value(QStringLiteral("gui"))
        .toMap();
}

QVariantMap TControls::getImageData(int64_t index) const {
    if (!isLoadedIndex(index)) {
        qCritical() << "Getting data from an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return QVariantMap();
    }
    return m_fileInfo.value(m_loadedImages.at(index));
}

// Model description and loading

void TControls::setModelParamInfo(const QVariantMap &modelParamInfo) {
    // Names and defaults are both derived from this map and must be rebuilt with it. Images loaded
    // earlier keep the settings they were given.
    m_modelParamInfo = modelParamInfo;
    emit modelParamInfoChanged();
    setModelNames();
    setParamModel();
}

void TControls::setModelNames() {
    QVariantMap names;
    for (auto category = m_modelParamInfo.cbegin(); category != m_modelParamInfo.cend(); ++category) {
        // The keys come out sorted, so the first name, which loadImages takes as the starting
        // model, is the first in sort order and not in the order of the description.
        const QStringList models = category.value().toMap().keys();
        names.insert(category.key(), QVariantList(models.cbegin(), models.cend()));
    }
    m_modelNames = names;
    emit modelNamesChanged();
}

void TControls::setParamModel() {
    QVariantMap defaults;
    for (auto category = m_modelParamInfo.cbegin(); category != m_modelParamInfo.cend(); ++category) {
        QVariantMap models;
        const QVariantMap modelInfo = category.value().toMap();
        for (auto model = modelInfo.cbegin(); model != modelInfo.cend(); ++model) {
            const QVariantMap parameters = model.value()
                                               .toMap()
                                               .value(QStringLiteral("gui"))
                                               .toMap()
                                               .value(QStringLiteral("parameters"))
                                               .toMap();
            QVariantMap params;
            // A parameter described without a "default" starts at 0.
            for (auto param = parameters.cbegin(); param != parameters.cend(); ++param)
                params.insert(param.key(), param.value().toMap().value(QStringLiteral("default"), 0));
            models.insert(model.key(), params);
        }
        defaults.insert(category.key(), models);
    }
    m_paramDefaults = defaults;
}

void TControls::loadImages(const QStringList &urls, bool dontSwitchImages) {
    // New images are appended, so this is also the index of the first one added; an unchanged
    // count later means that nothing was added.
    const qsizetype earlierCount = m_loadedImages.size();
    QStringList added;
    for (const QString &path : urls) {
        // The set is updated as the loop runs, so a path listed twice in one call is loaded once.
        if (m_loadedSet.contains(path))
            continue;
        m_loadedImages.append(path);
        m_loadedSet.insert(path);

        const QSize size = imageSizeOf(path);
        TImageSettings settings;
        for (auto category = m_paramDefaults.cbegin(); category != m_paramDefaults.cend(); ++category) {
            // A category without models gets an empty model name and no parameters.
            const QString model = m_modelNames.value(category.key()).toList().value(0).toString();
            QVariantMap params = category.value().toMap().value(model).toMap();
            // The proposal is written into this image's copy of the defaults, as it depends on the
            // image's size; the shared defaults stay unchanged.
            if (category.key() == kEnhance && m_autopilotUpscalingType != QLatin1String("none"))
                addUpscalingDefaults(params, size);
            // Categories start disabled, so a newly loaded image has its parameters filled in but
            // nothing switched on.
            settings.initializeCategory(category.key(), model, params, false);
        }
        settings.initializeSubject(m_defaultSubjectType);
        m_settings.insert(path, settings);
        added.append(path);
        // A file that does not exist reports size 0, which fails the upload test.
        const qint64 fileSize = QFileInfo(path).size();
        m_fileInfo.insert(path, {{kFileSize, fileSize}, {kImageSize, size}});
        if (qualifiesForUpload(path, fileSize))
            m_uploadable.insert(path);
    }
    if (m_loadedImages.size() == earlierCount)
        return;
    // Switching waits until settings and file data are stored, because the signals it sends make
    // listeners read them.
    if (!dontSwitchImages)
        setCurrentIndex(earlierCount, false);
    emit loadedImagesChanged();
    emit imagesOpened(added);
}

void TControls::addUpscalingDefaults(QVariantMap &params, const QSize &size) const {
    // An image nobody could probe gets no upscaling proposal.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const float w = static_cast<float>(size.width());
    const float h = static_cast<float>(size.height());
    const float factor = static_cast<float>(m_autopilotUpscalingFactor);
    const QString &type = m_autopilotUpscalingType;

    if (type == QLatin1String("auto")) {
        // The product is computed in 64 bits, as large images could overflow an int. 4000 x 3000
        // is 12,000,000 pixels and gets no proposal.
        if (qint64(size.width()) * size.height() > kAutoMaxPixels)
            return;
        // The root turns a ratio of areas into a factor per side: 2000 x 1500 is 3,000,000 pixels,
        // a quarter of the target, so the scale is 2. For 640 x 480 it would be 6.25 and is capped
        // at 4.
        float scale = static_cast<float>(std::sqrt(kAutoTargetPixels / size.width() / size.height()));
        scale = std::min(kAutoMaxScale, scale);
        // Keeps two decimals: 1000 x 1000 gives 3.4641, stored as 3.46.
        scale = std::round(scale * 100.0f) / 100.0f;
        if (scale > 1.0f)
            params.insert(QStringLiteral("scale"), scale);
        return;
    }
    // For these types the preference's name is also the mode's name. The "auto" branch has
    // returned by now and leaves the mode at its default.
    params.insert(QStringLiteral("mode"), type);
    if (type == QLatin1String("scale")) {
        // Here the factor is a multiplier, limited on each axis by itself. With factor 4 on 10000
        // x 6000, the height allows 4 but the width only 3.2; the smaller wins and is rounded to
        // 3.
        const float byHeight = std::min(factor * h, kMaxSide) / h;
        const float byWidth = std::min(factor * w, kMaxSide) / w;
        params.insert(QStringLiteral("scale"), std::round(std::max(1.0f, std::min(byHeight, byWidth))));
    } else if (type == QLatin1String("width")) {
        // For a side preference the factor is the wanted length in pixels and not a multiplier.
        params.insert(QStringLiteral("width"), upscaledSide(factor, w, h));
    } else if (type == QLatin1String("height")) {
        params.insert(QStringLiteral("height"), upscaledSide(factor, h, w));
    }
}

// Controls exchange and editing

QVariantMap TControls::getControls(int64_t index) const {
    if (!isLoadedIndex(index)) {
        qCritical() << "Getting controls from an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return QVariantMap();
    }
    return controlsMap(settingsOf(m_loadedImages.at(index)));
}

void TControls::setControls(int64_t index, const QVariantMap &controls, bool forceChanged) {
    if (!isLoadedIndex(index)) {
        qCritical() << "Attempting to set controls of an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return;
    }
    const QString path = m_loadedImages.at(index);
    // Uses find and not the subscript, so an image without settings is reported and gets no
    // default entry.
    const auto entry = m_settings.find(path);
    if (entry == m_settings.end()) {
        qCritical() << "Attempting to set controls for an invalid file:" << path;
        return;
    }
    const bool changed = entry->setParams(controls);
    const QVariant autoPilot = controls.value(kAutoPilot);
    // A map without "autoPilot" does not count as switched off; its status then follows from
    // whether anything changed.
    const bool off = autoPilot.isValid() && autoPilot == QVariant(0);
    // An explicit 0 wins over everything else. Otherwise changed or forced controls mean
    // processing, and unchanged ones mean on.
    const TImageSettings::AutoPilotStatus status = off                       ? TImageSettings::Off
                                                   : changed || forceChanged ? TImageSettings::Processing
                                                                             : TImageSettings::On;
    const bool statusChanged = entry->setAutoPilotStatus(status);
    // The settings of another image are stored just the same, but the refresh describes the
    // current image and is left out.
    if ((changed || forceChanged || statusChanged) && index == m_currentIndex)
        propagateUpdate();
}

void TControls::setModel(const QString &category, const QString &model) {
    if (model.isEmpty())
        return;
    const bool categoryChanged = category != m_currentCategory;
    if (categoryChanged) {
        m_currentCategory = category;
        emit currentCategoryChanged();
    }
    // Compared after the category switch, because currentModel looks up the model of the category
    // that is now current.
    if (currentModel() != model) {
        currentSettings().setModel(m_currentCategory, model);
        emit currentModelChanged();
    } else if (!categoryChanged) {
        // Reached when neither category nor model differs, so repeating a choice sends no signals.
        return;
    }
    qInfo() << "Controls changed";
    emit currentControlsChanged();
    emit hasS3UploadableImagesChanged();
}

void TControls::setActiveCategory(const QString &category) {
    if (category == m_currentCategory)
        return;
    m_currentCategory = category;
    // The model shown belongs to the category, so both are announced although no image setting was
    // touched.
    emit currentCategoryChanged();
    emit currentModelChanged();
}

void TControls::setParam(const QString &category, const QString &key, const QVariant &value) {
    if (!currentSettings().setParam(category, key, value))
        return;
    // The upload state is announced along with the controls because it depends on whether settings
    // differ from the autopilot's.
    emit currentControlsChanged();
    emit hasS3UploadableImagesChanged();
    if (key == kEnabled)
        emit areFiltersEnabledChanged();
}

bool TControls::setParams(const QString &category, const QVariantMap &params) {
    if (!currentSettings().setParams(category, params))
        return false;
    emit currentControlsChanged();
    emit hasS3UploadableImagesChanged();
    // Tests whether the flag was in the map, not whether it changed; an extra signal merely causes
    // another read.
    if (params.contains(kEnabled))
        emit areFiltersEnabledChanged();
    return true;
}

void TControls::setAutoPilotStatus(TImageSettings::AutoPilotStatus status) {
    if (!currentSettings().setAutoPilotStatus(status))
        return;
    emit currentControlsChanged();
    emit hasS3UploadableImagesChanged();
}

void TControls::setAutopilotSettings(const QVariantMap &settings) {
    if (currentSettings().setAutopilotSettings(settings))
        emitSettingsChanged();
}

void TControls::applyAutopilotToImage() {
    if (currentSettings().applyAutopilotToImage())
        emitSettingsChanged();
}

void TControls::applyAutopilotToImage(const QString &imagePath) {
    // This may be an image other than the current one. The signals still go out, since the upload
    // question covers all loaded images.
    if (m_settings[imagePath].applyAutopilotToImage())
        emitSettingsChanged();
}

void TControls::setSubjectSettings(const QVariantMap &settings) {
    if (currentSettings().setSubjectSettings(settings))
        emit subjectSettingsChanged(subjectSettings());
}

void TControls::emitSettingsChanged() {
    emit currentControlsChanged();
    emit hasS3UploadableImagesChanged();
    emit areFiltersEnabledChanged();
}

// Questions about one image or all images

bool TControls::isAutopilotCalculated(const QString &imagePath) const {
    return settingsOf(imagePath).isAutopilotCalculated();
}

bool TControls::isModifiedFromAutopilot(const QString &imagePath) const {
    return settingsOf(imagePath).isModifiedFromAutopilot();
}

bool TControls::isModifiedFromAutopilot(const QString &imagePath, const QString &category) const {
    return settingsOf(imagePath).isModifiedFromAutopilot(category);
}

bool TControls::isSubjectModified(const QString &imageUrl) const {
    if (!m_loadedSet.contains(imageUrl))
        return false;
    // Strokes are what counts: other subject settings can differ without making the subject
    // modified.
    return !settingsOf(imageUrl).getSubjectSettings().value(QStringLiteral("strokes")).toList().isEmpty();
}

QString TControls::getFilterNamesForFilename(int64_t index) const {
    if (!isLoadedIndex(index))
        return QString();
    const auto it = m_settings.constFind(m_loadedImages.at(index));
    return it == m_settings.cend() ? QString() : it->filterNamesForFilename();
}

bool TControls::qualifiesForUpload(const QString &path, qint64 fileSize) {
    // Size 0 is refused too, which covers files that are empty or could not be found.
    return fileSize >= 1 && fileSize <= kMaxUploadBytes &&
           rawExtensions().contains(QFileInfo(path).completeSuffix().toLower());
}

bool TControls::isFileUploadable(const QString &imagePath) const {
    // Suffix and recorded file size are fixed from loading on, so the test is made there.
    return m_uploadable.contains(imagePath);
}

bool TControls::isRaw() const {
    const QString path = currentImage();
    return !path.isEmpty() && TImageUtils::isRawFile(path);
}

bool TControls::areFiltersEnabled() const {
    // An image counts as filtered when its settings yield some text for the output file name.
    return m_currentIndex != -1 && !getFilterNamesForFilename(m_currentIndex).isEmpty();
}

bool TControls::hasS3UploadableImages() const {
    // Only uploadable paths can qualify, and whether one does is independent of order, so
    // the search visits those alone: the refresh after every switch stays cheap.
    for (const QString &path : m_uploadable) {
        const auto settings = m_settings.constFind(path);
        // Edits to the subject are asked for separately, so an image qualifies with brush strokes
        // alone.
        if (settings != m_settings.cend() && (settings->isModifiedFromAutopilot() || isSubjectModified(path)))
            return true;
    }
    return false;
}

// Copying and comparing across images

TImageSettings::ConversionStrategy TControls::conversionStrategyFor(const QString &imagePath) const {
    const TImageSettings current = currentSettings();
    const TImageSettings target = settingsOf(imagePath);
    const bool currentLinear = usesVisibleLinearRaw(current);
    const bool targetLinear = usesVisibleLinearRaw(target);
    // One flag stands for both categories, so the converted noise setting is on if the current
    // image uses either of them.
    const bool enabled = current.isEnabled(kRaw) || current.isEnabled(kDenoise);
    const bool calculated = isAutopilotCalculated(imagePath);

    TImageSettings::ConversionStrategy strategy;
    // Exactly one image uses a visible Linear RAW and the target has its own autopilot results.
    // The target's proposal then supplies the parameters, while the on or off state comes from the
    // current image.
    if (currentLinear && calculated && !targetLinear) {
        QVariantMap proposal = target.getAutopilotParams(target.isCategoryVisible(kRaw) ? kRaw : kDenoise);
        proposal.insert(kEnabled, enabled);
        strategy.insert(TImageSettings::SourceLinearRaw, proposal);
    } else if (targetLinear && calculated && !currentLinear) {
        QVariantMap proposal = target.getAutopilotParams(kRaw);
        proposal.insert(kEnabled, enabled);
        strategy.insert(TImageSettings::TargetLinearRaw, proposal);
    } else {
        // Also reached when both or neither use Linear RAW, or when the target has no autopilot
        // results. It adds one key at most, and none when the files are of the same kind.
        const bool currentRaw = isRaw();
        const bool targetRaw = TImageUtils::isRawFile(imagePath);
        if (currentRaw && !targetRaw)
            strategy.insert(TImageSettings::SourceRawTargetNot, true);
        else if (targetRaw && !currentRaw)
            strategy.insert(TImageSettings::TargetRawSourceNot, true);
    }
    // The target's own face selection is passed along, as faces belong to one picture and cannot
    // be taken over from another.
    const QVariant faces = target.getSelectedFaces();
    if (faces.isValid())
        strategy.insert(TImageSettings::TargetSelectedFaces, faces);
    return strategy;
}

bool TControls::applyCurrentControlsToImage(const QString &imagePath) {
    if (imagePath.isEmpty())
        return false;
    bool changed = false;
    for (const QString &category : TImageSettings::COMPARABLE_FILTERS) {
        // Each copied category can change the target's RAW model, and with it the strategy.
        const TImageSettings::ConversionStrategy strategy = conversionStrategyFor(imagePath);
        // as_const selects the overload that returns a copy. The source is thus read without
        // adding an entry and is held apart from the map that the next line may change.
        const QVariantMap converted = std::as_const(*this).currentSettings().forCategory(category, strategy);
        // The |= evaluates its right side even when changed is already true, so later categories
        // are still copied.
        changed |= m_settings[imagePath].setParams(category, converted);
    }
    // Signals wait until the loop has finished, so listeners do not see a half-copied image.
    if (changed)
        emitSettingsChanged();
    return changed;
}

bool TControls::doCurrentControlsMatchImage(const QString &imagePath) const {
    if (imagePath.isEmpty())
        return true;
    // One strategy serves for all categories here, because comparing leaves the target unchanged,
    // unlike the copying above.
    const TImageSettings::ConversionStrategy strategy = conversionStrategyFor(imagePath);
    const TImageSettings current = currentSettings();
    QVariantMap converted;
    for (const QString &category : TImageSettings::COMPARABLE_FILTERS)
        converted.insert(category, current.forCategory(category, strategy));
    // The target is compared with what copying would write and not with the raw settings, so
    // images of different kinds can still match.
    return settingsOf(imagePath).doParamsMatch(converted);
}
