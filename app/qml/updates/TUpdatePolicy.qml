import QtQuick

// When the update dialog opens by itself: after a check that the user asked for, or when an
// automatic check offers 6 or more updates and the snooze moment (the setting
// snoozeUpdateDialogUntil, local time) has passed.
QtObject {
    id: _top

    required property var updater
    // The current moment (tests put in their own clock).
    property TClock clock: TClock {}

    function snoozedUntil(): date {
        const stored = mainSettings.snoozeUpdateDialogUntil
        if (stored instanceof Date)
            return stored
        // The stored text "yyyy-MM-dd hh:mm:ss" is local time.
        const when = new Date(String(stored || "").replace(" ", "T"))
        return isNaN(when.getTime()) ? new Date(0) : when
    }

    function opensDialog(manual: bool): bool {
        if (manual)
            return true
        return (_top.updater.updateVersions || []).length >= 6
               && _top.clock.now().getTime() > _top.snoozedUntil().getTime()
    }
}
