import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Shared

// A frosted, rounded panel: the backdrop behind it blurred, a tint over the
// blur, and `child` inside `padding`. Everything outside the rounded
// rectangle, the child included, is clipped.
//
// `backdrop` is the item drawn behind the panel (for example the page's
// gradient); it must not contain the panel itself.
Control {
    id: panel

    property Item backdrop: null
    property alias child: panel.contentItem
    property real borderRadius: 0
    property real blur: 0
    // The panel's fill opacity in the light look (`opacity` stays the item's own).
    property real fillOpacity: 1

    LiquidGlassStyle {
        id: style
        theme: AppTheme
        item: panel
        backdrop: panel.backdrop
        fillOpacity: panel.fillOpacity
        blur: panel.blur
    }

    background: Item {
        id: glass

        // The blur works on a copy of the backdrop at a quarter of the
        // panel's resolution and is stretched over the panel: a blur this
        // wide looks the same, and the copy and the blur's own buffers take
        // a sixteenth of the memory (and of the work) of full-size ones.
        readonly property int downscale: 4

        ShaderEffectSource {
            id: behind
            width: Math.max(1, Math.ceil(glass.width / glass.downscale))
            height: Math.max(1, Math.ceil(glass.height / glass.downscale))
            visible: false
            sourceItem: panel.backdrop
            sourceRect: style.backdropRect
            textureSize: Qt.size(width, height)
            recursive: false
        }

        FastBlur {
            width: behind.width
            height: behind.height
            transform: Scale {
                xScale: glass.width / behind.width
                yScale: glass.height / behind.height
            }
            visible: panel.backdrop !== null && style.blurRadius > 0
            source: behind
            radius: style.blurRadius / glass.downscale
        }

        Rectangle {
            anchors.fill: parent
            radius: panel.borderRadius
            color: style.fill
        }
    }

    // Shader effects are unavailable with the software renderer; the panel
    // then keeps its square edges rather than vanishing.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software && panel.borderRadius > 0
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: panel.width
            height: panel.height
            radius: panel.borderRadius
        }
    }
}
