.pragma library

// The first item under root (root included) with that objectName, searching children depth first.
function find(root, name) {
    if (root.objectName === name)
        return root
    for (let i = 0; i < root.children.length; ++i) {
        const found = find(root.children[i], name)
        if (found)
            return found
    }
    return null
}
