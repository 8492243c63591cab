import QtQuick
import QtTest
import PreviewTestSupport
import imageenhance

Item {
    id: root
    width: 100
    height: 100

    Component {
        id: nestedComp
        Tracer { Tracer {} }
    }

    TestCase {
        id: tc
        name: "Tracer"
        when: windowShown

        function test_hiddenOutsideDevelopmentBuilds() {
            const tracer = createTemporaryObject(nestedComp, root)
            compare(appContext.isDev, false)
            compare(tracer.visible, false)
            compare(tracer.objectName, "tracer")
            compare(tracer.width, 100)
            verify(Qt.colorEqual(tracer.color, "red"))
            compare(tracer.opacity, 0.25)
        }

        function test_tracerInsideTracerSaysSo() {
            PreviewTestSupport.startLogCapture()
            createTemporaryObject(nestedComp, root)
            compare(PreviewTestSupport.logMessages().filter(m => m === "I'm already Tracer").length, 1)
        }
    }
}
