import QtQuick

// How the category lists choose: a category is made current, then the model it used last
// (the one its stored settings name) or else its first model.
QtObject {
    // A TControls, or the TControlState that owns one: both offer what is read here.
    required property var controlState

    function selectCategory(category: string) {
        if (!controlState)
            return
        controlState.setActiveCategory(category)
        const names = (controlState.modelNames || {})[category] || []
        const lastUsed = ((controlState.currentControls || {})[category] || {}).model
        let model
        if (lastUsed !== undefined && names.includes(lastUsed)) {
            console.log("Last used model:", lastUsed)
            model = lastUsed
        } else {
            console.log("No last used model, using index 0 instead")
            model = names[0]
        }
        if (model !== undefined)
            controlState.setModel(category, model)
    }

    function selectModel(model: string) {
        if (controlState)
            controlState.setModel(controlState.currentCategory, model)
    }
}
