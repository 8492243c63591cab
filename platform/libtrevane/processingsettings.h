#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

/// The controls map turned into checked numbers for the pipeline. Parameters are fractions
/// clamped to 0..1 (angles to 0..180 degrees); an absent parameter takes the model default.
/// A value type; any thread.
class ProcessingSettings {
public:
    struct Noise {
        bool enabled = false;
        QString model;
        double strength = 0;
        double detail = 0;
    };
    struct Sharpen {
        bool enabled = false;
        QString model;
        double strength = 0;
        double clarity = 0;
        double lensBlur = 0;
        double motionBlur = 0;
        double angle = 0;
        bool subjectOnly = false;
    };
    struct Faces {
        bool enabled = false;
        double strength = 0;
        QList<int> selected;
    };
    struct Enhance {
        bool enabled = false;
        QString model;
        QString mode;
        double scale = 1;
        int width = 0;
        int height = 0;
        double detail = 0;
    };

    /// Reads a controls map (category maps plus "subjectSettings"). Returns false with a
    /// message for an unknown category or model in an enabled category, or a parameter that
    /// is not a finite number.
    static bool fromControls(const QVariantMap &controls, ProcessingSettings &out, QString &error);

    /// True when any category changes pixels.
    bool anyEnabled() const;
    /// The output scale for an image of the given size: 1 without Enhance; otherwise the
    /// factor of "scale", "width" or "height", limited so that no side exceeds 32000 pixels.
    double outputScale(int imageWidth, int imageHeight) const;

    Noise raw;
    Noise denoise;
    Sharpen sharpen;
    Faces faces;
    Enhance enhance;
    QVariantMap subjectSettings;
};
