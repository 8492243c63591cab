import QtQuick
import QtQuick.Controls
import QtTest
import PreviewTestSupport
import imageenhance

// The window's messages: two arriving together are shown one after the other, and what the
// reader noticed about an image it opened is told once for that image.
TestCase {
    id: tc
    name: "MessagePrompts"
    when: windowShown
    visible: true
    width: 640
    height: 480

    Component {
        id: promptComp
        TMessagePrompt {
            standardButtons: Dialog.Close
        }
    }
    Component {
        id: warningComp
        TReadWarningPrompt {}
    }

    function test_secondMessageWaitsForTheFirst() {
        const first = createTemporaryObject(promptComp, tc, { text: "Cannot open file: a.jpg" })
        const second = createTemporaryObject(promptComp, tc, { text: "Cannot open the folder" })
        first.show()
        second.show()
        tryVerify(() => first.opened)
        verify(!second.visible)
        // Asking again for a message that waits does not queue it twice.
        second.show()
        mouseClick(first.standardButton(Dialog.Close))
        tryVerify(() => second.opened)
        verify(!first.visible)
        mouseClick(second.standardButton(Dialog.Close))
        tryVerify(() => !second.visible)
        verify(!first.visible)
    }

    function test_aMessageThatGoesAwayLetsTheNextShow() {
        const first = createTemporaryObject(promptComp, tc, { text: "first" })
        const second = createTemporaryObject(promptComp, tc, { text: "second" })
        first.show()
        second.show()
        tryVerify(() => first.opened)
        first.destroy()
        tryVerify(() => second.opened)
        second.close()
        tryVerify(() => !second.visible)
    }

    function test_readWarningsAreToldOncePerImage_data() {
        const endsEarly = "The file ends early: part of the picture is missing"
        const noBalance = "The camera's white balance could not be read"
        return [
            { tag: "ends early", data: { filepath: "/p/cut.tif", readWarning: endsEarly }, text: endsEarly },
            { tag: "no white balance", data: { filepath: "/p/d30.crw", readNote: noBalance }, text: noBalance },
            { tag: "both", data: { filepath: "/p/both.crw", readWarning: endsEarly, readNote: noBalance },
              text: endsEarly + "\n" + noBalance },
            { tag: "nothing noticed", data: { filepath: "/p/good.jpg" }, text: "" },
        ]
    }

    function test_readWarningsAreToldOncePerImage(data) {
        const prompt = createTemporaryObject(warningComp, tc)
        prompt.tell(data.data)
        if (data.text === "") {
            wait(0)
            verify(!prompt.visible)
            return
        }
        tryVerify(() => prompt.opened)
        compare(prompt.text, data.text)
        compare(prompt.informativeText, data.data.filepath)
        if (data.tag === "both") {
            waitForRendering(tc)
            grabImage(tc).save(PreviewTestSupport.screenshotPath("read-warning-prompt.png"))
        }
        mouseClick(prompt.standardButton(Dialog.Close))
        tryVerify(() => !prompt.visible)
        // The same image read again (a reload, an estimate) tells nothing new.
        prompt.tell(data.data)
        verify(!prompt.visible)
        prompt.tell({ filepath: "/p/other.jpg" })
        prompt.tell(data.data)
        tryVerify(() => prompt.opened)
        prompt.close()
    }
}
