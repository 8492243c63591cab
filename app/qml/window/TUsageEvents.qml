import QtQuick
import TNetwork

// The usage events of the main window, sent through the tracker, which records nothing
// while tracking is off. Each event's keys come in a fixed order.
QtObject {
    id: _top

    required property TEventTracker tracker

    readonly property string os: (appContext.isWindows ? "Windows" : "Linux") + " " + osUtils.operatingSystemVersion()
    readonly property string plugin: tIntegrations.pluginDisplayName

    // The processor a device id names: -2 automatic, -1 the CPU, then each GPU, then all.
    function currentGpu(deviceId: int, gpus): string {
        if (deviceId === -2)
            return "Auto"
        if (deviceId === -1)
            return "CPU"
        if (deviceId >= 0 && deviceId < gpus.length)
            return String(gpus[deviceId])
        if (deviceId === gpus.length)
            return "All GPUs"
        return "Invalid"
    }

    // How many of paths have each lower-case extension, and how many are raw files.
    function extensionCounts(paths) {
        const raws = imageUtils.rawFileFormats()
        const extensions = {}
        let rawCount = 0
        for (const path of paths) {
            const extension = imageUtils.getExtension(path).toLowerCase()
            extensions[extension] = (extensions[extension] ?? 0) + 1
            if (raws.indexOf(extension) >= 0)
                ++rawCount
        }
        return { extensions: extensions, raws: rawCount }
    }

    function applicationStarted(width: int, height: int, deviceId: int): bool {
        const gpus = osUtils.gpuList()
        return _top.tracker.track("Application Started", {
                                      app: appContext.appName,
                                      app_width: width,
                                      app_height: height,
                                      app_dpi: osUtils.devicePixelRatio,
                                      app_version: appContext.appVersion,
                                      isAlpha: appContext.isAlpha,
                                      isBeta: appContext.isBeta,
                                      os: _top.os,
                                      plugin: _top.plugin,
                                      gpuList: gpus,
                                      currentGpu: _top.currentGpu(deviceId, gpus)
                                  })
    }

    function imagesOpened(paths, totalOpened: int): bool {
        const counts = _top.extensionCounts(paths)
        return _top.tracker.track("Image Opened", {
                                      app: appContext.appName,
                                      app_version: appContext.appVersion,
                                      os: _top.os,
                                      images_added: paths.length,
                                      total_opened: totalOpened,
                                      extensions: counts.extensions,
                                      plugin: _top.plugin,
                                      raws_imported: counts.raws
                                  })
    }

    function exportFinished(imagesTotal: int, imagesAuto: int, imagesManual: int, convertedRaw: int,
                            dngExports: int): bool {
        return _top.tracker.track("Export Finished", {
                                      app: appContext.appName,
                                      app_version: appContext.appVersion,
                                      os: _top.os,
                                      images_total: imagesTotal,
                                      images_auto: imagesAuto,
                                      images_manual: imagesManual,
                                      converted_raw_count: convertedRaw,
                                      is_raw_export: dngExports,
                                      plugin: _top.plugin
                                  })
    }

    function missingCameraInfo(make: string, model: string): bool {
        return _top.tracker.track("Missing Camera Info", {
                                      make: make,
                                      model: model,
                                      app: appContext.appName,
                                      app_version: appContext.appVersion
                                  })
    }

    // Events of the host application go out unchanged.
    function forward(identifier: string, params): bool {
        return _top.tracker.track(identifier, params)
    }
}
