import QtQuick
import "outputnaming.js" as Naming

// Input validator of the file-name fields: refuses every character that cannot stand in a
// file name on this system.
RegularExpressionValidator {
    required property bool isMac

    regularExpression: Naming.validatorPattern(isMac)
}
