import QtQuick

// Development aid: tints the bounds of its parent red in development builds.
Rectangle {
    id: _top

    anchors.fill: parent
    color: "red"
    opacity: 0.25
    objectName: "tracer"
    visible: appContext.isDev

    Component.onCompleted: {
        if (parent && parent.objectName === "tracer")
            console.log("I'm already Tracer")
    }
}
