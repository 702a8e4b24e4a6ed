#pragma once
// The small items of a row's header: its name, buttons and value sliders, each with a four-character code
// by which painters, tooltips and clicks find it. The lane builder creates them; the row-header painters
// place and draw them on every paint.

#include "App/MusicControls/InlineSlider.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <vector>

class CxBufferWindow;
class Song;
class SongEditor;
class Track;
class UIView;
struct SongEditorHeaderItem;

// With no target: whether the item applies to its row (a text item also stores its size). With a
// target: paints the item.
using HeaderItemPainter = bool (*)(SongEditorHeaderItem& item, CxBufferWindow* target);

// The value slider of a slider item: colour roles resolved as it is drawn. A MIDI controller lane's
// slider fills in the selection role shifted by a modifier of its own.
constexpr uint32 kControllerSliderSelection = 0x1F0BE6;
// The value slider of a slider item: the inline slider, painted and tracked in the item's rectangle. Its
// change function takes the value the host writes into the track.
using HeaderSlider = InlineSlider;

struct SongEditorHeaderItem {
    uint32 code = 0;
    uint8 visible = 1;
    uint8 enabled = 1;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    // Negative: the width becomes the header width plus this, at most maxWidth.
    float widthRule = 0.0f;
    float height = 0.0f;
    float maxWidth = 4096.0f;
    int32 state = 0;
    CxBufferWindow* image0 = nullptr;
    CxBufferWindow* image1 = nullptr;
    UIView* childView = nullptr;
    std::unique_ptr<HeaderSlider> slider;
    HeaderItemPainter painter = nullptr;
    // The track the item acts on; the fixed lists' items carry the composition's last track.
    Track* object = nullptr;
    Song* song = nullptr;
    int32 index = 0;
    // The view the item belongs to (the painters read the view's state through it).
    SongEditor* owner = nullptr;

    bool Contains(float px, float py) const {
        return visible != 0 && enabled != 0 && px >= x && px < x + width && py >= y && py < y + height;
    }
};

using HeaderItemList = std::vector<std::unique_ptr<SongEditorHeaderItem>>;

// The first item of the list with the code, or null.
SongEditorHeaderItem* FindHeaderItem(const HeaderItemList& list, uint32 code);
// The code of the first visible, enabled item under the point, or 0.
uint32 HeaderItemAt(const HeaderItemList& list, float x, float y);
