.pragma library

// The window's messages shown one at a time: the first of the list is on screen, the others
// wait for it to close, so that two messages arriving together are not drawn over each other.
let waiting = []

// Shows the prompt now, or after those already waiting; one already waiting is not queued twice.
function show(prompt) {
    if (waiting.indexOf(prompt) >= 0)
        return
    waiting.push(prompt)
    if (waiting.length === 1)
        prompt.open()
}

// The prompt has closed or is going away: the next one waiting is shown.
function leave(prompt) {
    const index = waiting.indexOf(prompt)
    if (index < 0)
        return
    waiting.splice(index, 1)
    if (index === 0 && waiting.length > 0)
        waiting[0].open()
}
