import QtCore
import QtQuick
import QtTest
import TImageUtils
import TNetwork
import imageenhance

// The window's usage events as the tracker records them in its local file.
TestCase {
    id: tc
    name: "UsageEvents"

    TImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    TEventTracker {
        id: tracker
        uniqueId: "test-install"
    }
    TUsageEvents {
        id: events
        tracker: tracker
    }

    readonly property string eventFile: StandardPaths.writableLocation(StandardPaths.GenericDataLocation)
                                        .toString().replace("file://", "") + "/" + Qt.application.organization
                                        + "/" + Qt.application.name + "/Logs/usage-events.jsonl"

    // The events recorded so far, oldest first.
    function recorded() {
        const request = new XMLHttpRequest()
        request.open("GET", "file://" + eventFile, false)
        request.send()
        return request.responseText.split("\n").filter(line => line !== "").map(line => JSON.parse(line))
    }

    function init() {
        tIntegrations.pluginDisplayName = "Test Host"
    }

    function test_imageOpened() {
        tracker.enabled = true
        const before = recorded().length
        verify(events.imagesOpened(["/photos/a.CR2", "/photos/b.cr2", "/photos/c.jpg"], 4))
        const all = recorded()
        compare(all.length, before + 1)
        const event = all[all.length - 1]
        compare(event.event, "Image Opened")
        compare(Object.keys(event.parameters).sort(), ["app", "app_version", "extensions", "images_added", "os",
                                                       "plugin", "raws_imported", "total_opened"])
        compare(event.parameters.extensions, { cr2: 2, jpg: 1 })
        compare(event.parameters.raws_imported, 2)
        compare(event.parameters.images_added, 3)
        compare(event.parameters.total_opened, 4)
        compare(event.parameters.plugin, "Test Host")
        compare(event.parameters.app, appContext.appName)
        compare(event.parameters.os, "Linux " + osUtils.operatingSystemVersion())
    }

    function test_nothingRecordedWhileOff() {
        tracker.enabled = true
        verify(events.applicationStarted(1280, 800, -2))
        const before = recorded().length
        tracker.enabled = false
        verify(!events.imagesOpened(["/photos/a.jpg"], 1))
        verify(!events.exportFinished(1, 1, 0, 0, 0))
        verify(!events.missingCameraInfo("Make", "Model"))
        verify(!events.forward("Host Event", { a: 1 }))
        compare(recorded().length, before)
    }

    function test_forwardedUnchanged() {
        tracker.enabled = true
        verify(events.forward("Host Event", { a: 1, b: "two" }))
        const all = recorded()
        compare(all[all.length - 1].event, "Host Event")
        compare(all[all.length - 1].parameters, { a: 1, b: "two" })
    }

    function test_currentGpu_data() {
        return [
            { tag: "auto", id: -2, gpu: "Auto" },
            { tag: "cpu", id: -1, gpu: "CPU" },
            { tag: "first", id: 0, gpu: "GPU A" },
            { tag: "second", id: 1, gpu: "GPU B" },
            { tag: "all", id: 2, gpu: "All GPUs" },
            { tag: "past all", id: 3, gpu: "Invalid" },
            { tag: "below auto", id: -3, gpu: "Invalid" },
        ]
    }

    function test_currentGpu(data) {
        compare(events.currentGpu(data.id, ["GPU A", "GPU B"]), data.gpu)
    }
}
