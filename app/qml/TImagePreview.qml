import QtQuick

// The preview area of the main window.
Rectangle {
    id: _top

    // What the progress area under the preview reports, in this order.
    enum ProgressState {
        ViewOriginal,
        NoFiltersEnabled,
        Unknown,
        Processing,
        Completed,
        LoadingImage,
        Idle,
        ModelError
    }

    color: baseTheme.color.base80
}
