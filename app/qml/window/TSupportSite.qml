pragma Singleton
import QtQuick

// The maker's support web site, whose articles the user interface opens in the system's
// browser. Its address is the one place to configure.
QtObject {
    readonly property string address: "https://support.velmora-lumicor.com"

    function openArticle(path: string) {
        Qt.openUrlExternally(address + path)
    }
}
