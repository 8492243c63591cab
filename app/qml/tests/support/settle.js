.pragma library

// Waits until a call queued now (Qt.callLater) has run. Work put off to a later turn of the
// event loop (Qt.callLater, a zero-interval timer) before this call has been done by then, so
// what has not happened yet will not happen.
function nextTurn(testCase) {
    let ran = false
    Qt.callLater(() => { ran = true })
    testCase.tryVerify(() => ran, 5000, "the event loop turned")
}

// The item's picture once it has stopped changing: two grabs one poll apart are equal, so
// its transitions and animations have ended.
function settledGrab(testCase, item) {
    let current = null
    testCase.tryVerify(() => {
        const next = testCase.grabImage(item)
        const same = current !== null && next.equals(current)
        current = next
        return same
    }, 10000, "the picture settled")
    return current
}

// True while the item or anything under it waits to be laid out.
function polishPending(testCase, item) {
    if (testCase.isPolishScheduled(item))
        return true
    for (let i = 0; i < item.children.length; ++i) {
        if (polishPending(testCase, item.children[i]))
            return true
    }
    return false
}

// Waits until nothing under the item waits to be laid out, and then for a turn of the event
// loop: a layout that a busy machine draws late moves what it holds, and what moves asks
// for its work on a later turn.
function quiet(testCase, item) {
    testCase.tryVerify(() => !polishPending(testCase, item), 10000, "the layout settled")
    nextTurn(testCase)
}
