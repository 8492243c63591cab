import QtQml

// The current moment for components that measure or store time. Tests give a component a
// clock of their own by overriding now().
QtObject {
    function now(): date {
        return new Date()
    }
}
