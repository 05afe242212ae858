import QtQuick
import Qt5Compat.GraphicalEffects

// The blur of a reveal (RevealEffect), in a file of its own so that the effects module is
// loaded at the first reveal rather than with every view that contains one.
FastBlur {
    id: blur
}
