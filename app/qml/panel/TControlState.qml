import QtQuick
import TControls

// An item that owns a controls model of its own and passes its state and calls through.
Item {
    id: _top

    required property var modelParamInfo

    readonly property var loadedImages: controls.loadedImages
    readonly property var modelNames: controls.modelNames
    readonly property int currentIndex: controls.currentIndex
    readonly property var currentControls: controls.currentControls
    readonly property string currentImage: controls.currentImage
    readonly property string currentCategory: controls.currentCategory
    // A change of category changes the model and its description too, even where the owned
    // model announces only the category.
    readonly property string currentModel: (controls.currentCategory, controls.currentControls, controls.currentModel)
    readonly property var currentGui: (controls.currentCategory, controls.currentModel, controls.currentControls,
                                       controls.currentGui)
    readonly property var settings: _private.settings
    // Per-image controls kept by the copy functions; nothing else reads them.
    readonly property var copiedControls: _private.copiedControls
    readonly property alias controls: controls

    signal imageLoaded(url file)

    function loadImages(files) { controls.loadImages(files) }
    function closeImage(index: int) { controls.closeImage(index) }
    function closeAllImages() { controls.reset() }
    function imageSelected(index: int) { controls.currentIndex = index }
    function setModel(category: string, model: string) { controls.setModel(category, model) }
    function setActiveCategory(category: string) { controls.setActiveCategory(category) }
    function getControls(index: int): var { return controls.getControls(index) }

    function setFlag(key: string, value) {
        if (_private.settings[key] === value)
            return
        const settings = Object.assign({}, _private.settings)
        settings[key] = value
        _private.settings = settings
    }

    // A parameter of the current category.
    function updateParam(key: string, value) {
        controls.setParam(controls.currentCategory, key, value)
    }

    function setCopyControls(index: int) {
        _private.copySource = controls.getControls(index)
    }
    function applyCopyControls(index: int) {
        if (_private.copySource === null)
            return
        const list = _private.copiedControls.slice()
        list[index] = _private.copySource
        _private.copiedControls = list
    }
    function copyControlsToAll(index: int) {
        const source = controls.getControls(index)
        _private.copiedControls = controls.loadedImages.map(() => source)
    }

    QtObject {
        id: _private
        property var settings: ({ useTabs: true })
        property var copySource: null
        property var copiedControls: []
    }

    TControls {
        id: controls
        modelParamInfo: _top.modelParamInfo
        onCurrentIndexChanged: _top.imageLoaded(controls.currentIndex >= 0
                                                ? controls.loadedImages[controls.currentIndex] : "")
    }
}
