#pragma once

#include "tcategorysettings.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/// All settings of one loaded image: one TCategorySettings per enhancement category, the
/// Autopilot status, Autopilot's proposal for the image and the subject selection.
///
/// A value type used on the controls model's thread only. Setters report whether anything
/// changed. Look-ups that read use a copy or an empty, disabled default and never change
/// the object; look-ups that write create a missing category first.
class TImageSettings {
    Q_GADGET
public:
    enum AutoPilotStatus { Off = 0, Processing = 1, Manual = 2, On = 3 };
    Q_ENUM(AutoPilotStatus)

    /// Keys of a conversion strategy: how one image's settings are converted for another.
    enum ConversionKey {
        SourceRawTargetNot = 0,  ///< true: the source is a raw file, the target is not
        TargetRawSourceNot = 1,  ///< true: the target is a raw file, the source is not
        SourceLinearRaw = 2,     ///< category map: the source alone uses a visible "Linear RAW"
        TargetLinearRaw = 3,     ///< category map: the target alone uses a visible "Linear RAW"
        TargetSelectedFaces = 4, ///< the target's own face selection
    };
    using ConversionStrategy = QMap<int, QVariant>;

    /// The categories compared with and applied to another image, in this order.
    static const QStringList COMPARABLE_FILTERS;

    void initializeCategory(const QString &category, const QString &model, const QVariantMap &params,
                            bool enabled);
    /// Sets the subject keys "model", "sensitivity", "feathering", "strokes" and
    /// "originalSubjectPath", keeping any others.
    void initializeSubject(const QString &model);

    QMap<QString, TCategorySettings> categories() const { return m_categories; }
    bool isEnabled(const QString &category) const;
    QString getModel(const QString &category) const;
    void setModel(const QString &category, const QString &model);
    bool setParam(const QString &category, const QString &key, const QVariant &value);
    bool setParams(const QString &category, const QVariantMap &params);
    /// Applies a controls map: "subjectSettings" updates the subject, "autoPilotSettings"
    /// is skipped, and every other entry (also "autoPilot", whose status is the caller's
    /// business) is merged into the category of that name, created when missing.
    /// Returns whether anything changed.
    bool setParams(const QVariantMap &controls);

    /// Takes over the values of keys the subject settings already hold.
    bool setSubjectSettings(const QVariantMap &settings);
    QVariantMap getSubjectSettings() const { return m_subjectSettings; }

    AutoPilotStatus autoPilotStatus() const { return m_autoPilotStatus; }
    bool setAutoPilotStatus(AutoPilotStatus status);

    bool isAutopilotCalculated() const { return !m_autopilotSettings.isEmpty(); }
    QVariantMap autopilotSettings() const { return m_autopilotSettings; }
    /// The stored Autopilot entry of a category; empty when absent.
    QVariantMap getAutopilotParams(const QString &category) const;
    /// Stores Autopilot's proposal (category name to proposal) for the image's categories.
    /// An image the user had changed keeps the edits and takes only the "Linear RAW"
    /// reconciliation, the Enhance parameters and, on the first proposal, the selected
    /// faces; any other image takes the whole proposal. Always returns true.
    bool setAutopilotSettings(const QVariantMap &proposal);
    /// Applies the stored proposal to every category, or turns every category off when
    /// there is none. Returns whether anything changed.
    bool applyAutopilotToImage();
    bool applyAutopilotToImage(const QString &category);
    bool isModifiedFromAutopilot() const;
    bool isModifiedFromAutopilot(const QString &category) const;
    bool isSetManuallyBeforeAutopilot() const;
    /// Reconciles a "RAW" model of "Linear RAW" on one side only (image or proposal).
    void resolveLinearRawConflicts();
    /// Every category but "RAW" and "Denoise" is visible; those two when "auto" is set.
    bool isCategoryVisible(const QString &category) const;

    /// The category map of one category converted for another image by the strategy.
    QVariantMap forCategory(const QString &category, const ConversionStrategy &strategy) const;
    /// Whether the five comparable categories match those of a controls map.
    bool doParamsMatch(const QVariantMap &controls) const;
    /// "-" and the token of every enabled category, in category order; "" when none is on.
    QString filterNamesForFilename() const;
    /// The "Face Recovery" parameter "selectedFaces"; a null variant when absent.
    QVariant getSelectedFaces() const;

private:
    QMap<QString, TCategorySettings> m_categories;
    AutoPilotStatus m_autoPilotStatus = Processing;
    QVariantMap m_autopilotSettings;
    QVariantMap m_subjectSettings;
};
