import QtQuick

// The controls of the "Denoise" category, for images that are not raw files.
TNoiseEnhancement {
    category: "Denoise"
    models: [{ "text": "Normal", "value": "Low Light" }, { "text": "Strong", "value": "Severe Noise" }]
    defaultModel: "Low Light"
    spacing: 16
    detailBottomMargin: 16
}
