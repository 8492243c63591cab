import QtQuick

// The controls of the "RAW" category (noise removal on the raw sensor data). "RAW Strong"
// keeps its Strength and Detail apart from "RAW"; "Linear RAW" files get no model choice.
TNoiseEnhancement {
    category: "RAW"
    models: [{ "text": "Normal", "value": "RAW" }, { "text": "Strong", "value": "RAW Strong" }]
    strongModel: "RAW Strong"
    spacing: 10
    detailBottomMargin: 10
}
