.pragma library

// How many colours a grabbed picture holds in the item's rectangle (mapped into the grabbed
// item's coordinates): one for a plain fill, more where text or drawing shows.
function coloursIn(image, grabbed, item) {
    const origin = item.mapToItem(grabbed, 0, 0)
    const left = Math.max(0, Math.floor(origin.x))
    const top = Math.max(0, Math.floor(origin.y))
    const right = Math.min(image.width, Math.ceil(origin.x + item.width))
    const bottom = Math.min(image.height, Math.ceil(origin.y + item.height))
    const seen = new Set()
    for (let y = top; y < bottom; ++y)
        for (let x = left; x < right; ++x)
            seen.add(String(image.pixel(x, y)))
    return seen.size
}
