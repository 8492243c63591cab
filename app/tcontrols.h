#pragma once

#include "timagesettings.h"
#include "timageutils.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

/// The model of the loaded images: their paths in loading order, one TImageSettings per
/// path, the current image with the history of viewed images, and the engine's model
/// description with the per-category defaults derived from it. The user interface and the
/// command line read and change every image's settings through it.
///
/// Lives on one thread (the GUI thread, or the command line's thread); every signal is
/// emitted synchronously, in the order the operations document. Index-based operations
/// given an index out of range log one critical line and change nothing. The QML engine or
/// the command-line object owns it.
class TControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QVariantMap modelParamInfo READ modelParamInfo WRITE setModelParamInfo NOTIFY modelParamInfoChanged)
    Q_PROPERTY(QString autopilotUpscalingType READ autopilotUpscalingType WRITE setAutoUpscalingType)
    Q_PROPERTY(int autopilotUpscalingFactor READ autopilotUpscalingFactor WRITE setAutoUpscalingFactor)
    Q_PROPERTY(QString defaultSubjectType READ defaultSubjectType WRITE setDefaultSubjectType)
    Q_PROPERTY(QStringList loadedImages READ loadedImages NOTIFY loadedImagesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QVariantMap currentControls READ currentControls NOTIFY currentControlsChanged)
    Q_PROPERTY(QVariantMap subjectSettings READ subjectSettings NOTIFY subjectSettingsChanged)
    Q_PROPERTY(QVariantMap currentImageData READ currentImageData NOTIFY currentImageDataChanged)
    Q_PROPERTY(QString currentImage READ currentImage NOTIFY currentImageChanged)
    Q_PROPERTY(QString currentCategory READ currentCategory NOTIFY currentCategoryChanged)
    Q_PROPERTY(QString currentModel READ currentModel NOTIFY currentModelChanged)
    Q_PROPERTY(QVariantMap currentGui READ currentGui NOTIFY currentGuiChanged)
    Q_PROPERTY(bool isRaw READ isRaw NOTIFY isRawChanged)
    Q_PROPERTY(bool hasS3UploadableImages READ hasS3UploadableImages NOTIFY hasS3UploadableImagesChanged)
    Q_PROPERTY(bool areFiltersEnabled READ areFiltersEnabled NOTIFY areFiltersEnabledChanged)
    Q_PROPERTY(QVariantMap modelNames READ modelNames NOTIFY modelNamesChanged)
    Q_PROPERTY(double ENHANCE_MIN_SCALE READ enhMinScale CONSTANT)
    Q_PROPERTY(int ENHANCE_MAX_PX READ enhMaxPx CONSTANT)

public:
    static constexpr double ENHANCE_MIN_SCALE = TCategorySettings::EnhanceMinScale;
    static constexpr int ENHANCE_MAX_PX = TCategorySettings::EnhanceMaxPx;

    /// The pixel size of an image file; (-1, -1) when its header cannot be read.
    using ImageSizeSource = std::function<QSize(const QString &path)>;

    explicit TControls(QObject *parent = nullptr);

    QString autopilotUpscalingType() const { return m_autopilotUpscalingType; }
    int autopilotUpscalingFactor() const { return m_autopilotUpscalingFactor; }
    QString defaultSubjectType() const { return m_defaultSubjectType; }

    /// Replaces the file-header query that gives new images their pixel size, so that
    /// images can be registered without reading files. An empty function restores the
    /// header query (cached by the image utilities).
    void setImageSizeSource(ImageSizeSource source);

    /// Emits the ten signals that refresh every property of the current image.
    void propagateUpdate();
    /// How the current image's settings are converted for the image at imagePath.
    TImageSettings::ConversionStrategy conversionStrategyFor(const QString &imagePath) const;

public slots:
    QVariantMap modelParamInfo() const { return m_modelParamInfo; }
    /// Stores the engine's model description and rebuilds the model names and the
    /// parameter defaults from it. Images already loaded keep their settings.
    void setModelParamInfo(const QVariantMap &modelParamInfo);
    QStringList loadedImages() const { return m_loadedImages; }
    qint64 currentIndex() const { return m_currentIndex; }
    /// Makes the image at index current (-1: none). The same index again emits nothing
    /// unless forceUpdate is set.
    void setCurrentIndex(int64_t index, bool forceUpdate = false);
    QVariantMap currentControls() const;
    QVariantMap subjectSettings() const;
    QVariantMap currentImageData() const;
    QString currentImage() const;
    QString currentCategory() const { return m_currentCategory; }
    QString currentModel() const;
    QVariantMap currentGui() const;
    QVariantMap modelNames() const { return m_modelNames; }
    bool hasS3UploadableImages() const;
    bool areFiltersEnabled() const;
    bool isRaw() const;
    void setAutoUpscalingType(const QString &type) { m_autopilotUpscalingType = type; }
    /// Stores the factor truncated toward zero.
    void setAutoUpscalingFactor(double factor) { m_autopilotUpscalingFactor = static_cast<int>(factor); }
    void setDefaultSubjectType(const QString &type) { m_defaultSubjectType = type; }
    double enhMinScale() const { return ENHANCE_MIN_SCALE; }
    int enhMaxPx() const { return ENHANCE_MAX_PX; }

public:
    /// Forgets every loaded image and all settings; no image is current afterwards.
    Q_INVOKABLE void reset();
    /// Registers image paths (each once) with settings seeded from the model defaults and
    /// makes the first new one current unless dontSwitchImages is set.
    Q_INVOKABLE void loadImages(const QStringList &urls, bool dontSwitchImages = false);
    /// Removes one image; when it was current, the most recently viewed image still loaded
    /// becomes current.
    Q_INVOKABLE void closeImage(int64_t index);
    Q_INVOKABLE QVariantMap getControls(int64_t index) const;
    /// Writes a controls map into the image at index and sets its Autopilot status: Off
    /// for "autoPilot" 0, else Processing when something changed or forceChanged, else On.
    Q_INVOKABLE void setControls(int64_t index, const QVariantMap &controls, bool forceChanged = false);
    Q_INVOKABLE QVariantMap getImageData(int64_t index) const;
    /// Copies the current image's settings, converted for the target, into imagePath's
    /// settings. Returns whether anything changed.
    Q_INVOKABLE bool applyCurrentControlsToImage(const QString &imagePath);
    /// Whether imagePath already has the settings that copying would give it.
    Q_INVOKABLE bool doCurrentControlsMatchImage(const QString &imagePath) const;
    Q_INVOKABLE bool isModifiedFromAutopilot(const QString &imagePath) const;
    Q_INVOKABLE bool isModifiedFromAutopilot(const QString &imagePath, const QString &category) const;
    Q_INVOKABLE void applyAutopilotToImage();
    Q_INVOKABLE void applyAutopilotToImage(const QString &imagePath);
    Q_INVOKABLE bool isAutopilotCalculated(const QString &imagePath) const;
    Q_INVOKABLE void setAutoPilotStatus(TImageSettings::AutoPilotStatus status);
    Q_INVOKABLE void setAutopilotSettings(const QVariantMap &settings);
    /// A loaded raw file (by its complete suffix) of 1 to 73,400,319 bytes.
    Q_INVOKABLE bool isFileUploadable(const QString &imagePath) const;
    Q_INVOKABLE QString getFilterNamesForFilename(int64_t index) const;
    /// Selects a category and the model used in it for the current image.
    Q_INVOKABLE void setModel(const QString &category, const QString &model);
    Q_INVOKABLE void setActiveCategory(const QString &category);
    Q_INVOKABLE void setParam(const QString &category, const QString &key, const QVariant &value);
    Q_INVOKABLE bool setParams(const QString &category, const QVariantMap &params);
    /// The number of settings records, the scratch record of edits made while no image is
    /// current included.
    Q_INVOKABLE size_t size() const { return static_cast<size_t>(m_settings.size()); }
    Q_INVOKABLE void setSubjectSettings(const QVariantMap &settings);
    Q_INVOKABLE bool isSubjectModified(const QString &imageUrl) const;

signals:
    void modelParamInfoChanged();
    void loadedImagesChanged();
    void currentIndexChanged();
    void currentControlsChanged();
    void currentImageDataChanged();
    void currentImageChanged();
    void currentCategoryChanged();
    void currentModelChanged();
    void currentGuiChanged();
    void modelNamesChanged();
    void hasS3UploadableImagesChanged();
    void areFiltersEnabledChanged();
    void isRawChanged();
    void imagesOpened(const QStringList &imagePaths);
    void imagesClosed(int total);
    void subjectSettingsChanged(const QVariantMap &subjectSettings);

private:
    /// The settings edits of the current image go to (created when missing); the entry
    /// under the empty path while no image is current.
    TImageSettings &currentSettings();
    /// A copy of the current image's settings, or a default record.
    TImageSettings currentSettings() const;
    /// A copy of the settings of imagePath, or a default record.
    TImageSettings settingsOf(const QString &imagePath) const;
    bool isLoadedIndex(int64_t index) const { return index >= 0 && index < m_loadedImages.size(); }
    void setModelNames();
    void setParamModel();
    QSize imageSizeOf(const QString &path);
    /// Adds the Enhance upscaling defaults of the upscaling preference for an image of
    /// the given size; nothing when the size is unknown.
    void addUpscalingDefaults(QVariantMap &params, const QSize &size) const;
    void emitSettingsChanged();
    void moveToEndOfViewHistory(const QString &path);
    /// Removes and returns the most recently viewed path; empty when the history is.
    QString takeLastViewed();
    static bool qualifiesForUpload(const QString &path, qint64 fileSize);

    QVariantMap m_modelParamInfo;
    QString m_autopilotUpscalingType;
    int m_autopilotUpscalingFactor = 0;
    QString m_defaultSubjectType;
    QVariantMap m_modelNames;
    QVariantMap m_paramDefaults;
    QStringList m_loadedImages;
    QSet<QString> m_loadedSet;
    QMap<QString, TImageSettings> m_settings;
    QMap<QString, QVariantMap> m_fileInfo;
    /// Loaded paths that qualify for upload by suffix and file size, decided at loading.
    QSet<QString> m_uploadable;
    /// The view history: paths in the order they last became current, each once. Kept
    /// as sequence number to path and back, so moving a path to the end and taking the
    /// most recent one cost no more than a look-up however many images are open.
    QMap<quint64, QString> m_viewHistory;
    QHash<QString, quint64> m_viewSequence;
    quint64 m_nextViewSequence = 0;
    qint64 m_currentIndex = -1;
    QString m_currentCategory;
    TImageUtils m_imageUtils;
    ImageSizeSource m_imageSizeSource;
};
