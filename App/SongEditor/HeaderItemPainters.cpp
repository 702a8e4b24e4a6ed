/*
 * Measures and paints the small controls in the song editor's track headers, and finds an item by
 * its code or by a point. Each painter reads the state of its track, song or settings when called,
 * chooses colours from it and hands over to a few shared helpers: framed buttons with a glyph, or
 * text through a kept layout. The same function serves both passes: a null target makes it answer
 * or measure, a real one makes it draw. The painting pass does not test again whether the item
 * applies, so the measuring answer has to be respected before a target is passed.
 */
#include "App/SongEditor/HeaderItemPainters.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace PianoRollColors;

namespace HeaderItemPainters {

namespace {

// A glyph is a few filled rectangles on a 16 x 16 grid, drawn in the button's graphics colour.
struct GlyphRect {
    // Right and bottom are exclusive: {3, 6, 13, 7} fills ten pixels in a single row.
    int8 left, top, right, bottom;
};
using Glyph = std::initializer_list<GlyphRect>;

// As named lists at namespace scope these keep their rectangles alive for the whole run; a copy of
// such a list would not extend that life. Rectangles of one glyph may overlap, because all are
// filled with the same colour.
const Glyph kMute = {{3, 6, 13, 7}, {3, 6, 4, 12}, {7, 7, 9, 12}, {12, 7, 13, 12}};
const Glyph kSolo = {{4, 3, 12, 5}, {4, 5, 6, 8}, {4, 7, 12, 9}, {10, 9, 12, 12}, {4, 11, 12, 13}};
const Glyph kBars = {{3, 4, 13, 6}, {3, 7, 13, 9}, {3, 10, 13, 12}};
const Glyph kVst = {{2, 4, 3, 9}, {3, 9, 4, 11}, {4, 4, 5, 9},   {6, 4, 9, 5},   {6, 5, 7, 7},
                    {6, 7, 9, 8}, {8, 8, 9, 11}, {6, 10, 9, 11}, {10, 4, 14, 5}, {11, 5, 13, 11}};
const Glyph kBulb = {{5, 2, 11, 3}, {4, 3, 12, 8}, {5, 8, 11, 10}, {6, 10, 10, 12}, {6, 13, 10, 14}};
const Glyph kBolt = {{8, 1, 11, 3}, {7, 3, 10, 6}, {5, 6, 11, 8}, {7, 8, 9, 11}, {6, 11, 8, 14}};
const Glyph kEnvelope = {{2, 11, 4, 13}, {4, 8, 6, 11},   {6, 5, 8, 8},    {8, 3, 9, 5},
                         {9, 5, 11, 8},  {11, 8, 13, 11}, {12, 11, 14, 13}};
const Glyph kMagnet = {{3, 3, 6, 11}, {10, 3, 13, 11}, {3, 11, 13, 13}, {3, 3, 6, 5}, {10, 3, 13, 5}};
const Glyph kArrows = {{2, 7, 14, 9}, {3, 6, 4, 10}, {4, 5, 5, 11}, {12, 6, 13, 10}, {11, 5, 12, 11}};
const Glyph kPencil = {{10, 2, 13, 5}, {8, 4, 11, 7}, {6, 6, 9, 9}, {4, 8, 7, 11}, {3, 11, 5, 13}};
const Glyph kSpeaker = {{2, 6, 5, 10}, {5, 5, 7, 11}, {7, 3, 9, 13}, {11, 5, 12, 11}, {13, 3, 14, 13}};
const Glyph kVoicing = {{3, 3, 5, 8}, {4, 8, 6, 11}, {6, 11, 10, 13}, {10, 8, 12, 11}, {11, 3, 13, 8}};

// Centres the 16 x 16 grid in the item; floor keeps the offset whole. A 14 pixel wide button gives
// floor(-2 / 2) = -1, so the grid starts one pixel outside it and column 3 lands on the button's
// column 2. Nothing is clipped here: a glyph for small buttons has to leave its outer cells empty.
void DrawGlyph(CxBufferWindow& target, const SongEditorHeaderItem& item, const Glyph& glyph, uint32 color) {
    const float x = item.x + std::floor((item.width - 16.0f) / 2.0f);
    const float y = item.y + std::floor((item.height - 16.0f) / 2.0f);
    for (const GlyphRect& r : glyph)
        FillRect(target, CxRect(x + r.left, y + r.top, x + r.right, y + r.bottom), kFillCopy, color);
}

// A filled box whose four corner pixels are left untouched.
void ButtonFrame(CxBufferWindow& target, const CxRect& r, uint32 background) {
    // The interior first, then the four one-pixel edges, each stopping short of the corners. For
    // 14 x 14 that is 144 + 4 x 12 = 192 pixels, the full 196 without the corners.
    FillRect(target, CxRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), kFillCopy, background);
    FillRect(target, CxRect(r.left + 1, r.top, r.right - 1, r.top + 1), kFillCopy, background);
    FillRect(target, CxRect(r.left + 1, r.bottom - 1, r.right - 1, r.bottom), kFillCopy, background);
    FillRect(target, CxRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), kFillCopy, background);
    FillRect(target, CxRect(r.right - 1, r.top + 1, r.right, r.bottom - 1), kFillCopy, background);
}

// The shown flag is only the answer of the measuring pass; with a target the button is drawn
// whatever it says.
bool Button(SongEditorHeaderItem& item, CxBufferWindow* target, bool shown, bool selected,
            const Glyph& glyph) {
    if (target == nullptr)
        return shown;
    const uint32 background =
        Role(selected ? kTrackHeaderButtonSelectedBackground : kTrackHeaderButtonBackground);
    const uint32 graphics = Role(selected ? kTrackHeaderButtonSelectedGraphics : kTrackHeaderButtonGraphics);
    ButtonFrame(*target, CxRect(item.x, item.y, item.x + item.width, item.y + item.height), background);
    DrawGlyph(*target, item, glyph, graphics);
    return true;
}

// Takes finished ARGB colours, not roles: a role has to go through Role() before the call.
// Measuring always answers true, so a painter whose item can be absent must give its own answer
// first.
bool ColoredButton(SongEditorHeaderItem& item, CxBufferWindow* target, uint32 background, uint32 graphics,
                   const Glyph& glyph) {
    if (target == nullptr)
        return true;
    ButtonFrame(*target, CxRect(item.x, item.y, item.x + item.width, item.y + item.height), background);
    DrawGlyph(*target, item, glyph, graphics);
    return true;
}

// One text layout per text painter, made on first use and kept.
bool Text(SongEditorHeaderItem& item, CxBufferWindow* target, std::unique_ptr<CxTextLayout>& layout,
          const char* text, uint32 color) {
    if (!layout)
        layout = std::make_unique<CxTextLayout>("", nullptr, 0xFF000000);
    // Set on every call, since the kept layout may still hold the text of another item or an older
    // name.
    layout->SetText(text);
    if (target == nullptr) {
        float width = 0, height = 0;
        TextMeasure::Measure(*layout, &width, &height);
        item.width = width;
        item.height = height;
        return true;
    }
    // Without fonts the item still counts as applying; just nothing is drawn.
    if (!TextMeasure::FontsAvailable())
        return true;
    // The colour parameter is a role here, unlike ColoredButton's, and is resolved at each draw.
    layout->SetColor(Role(color));
    layout->Draw(*target, CxPoint(item.x, item.y), 1);
    return true;
}

// A missing track is not audio, so callers that need a track must test for null themselves.
bool IsAudio(const Track* track) {
    return track != nullptr && track->GetKind() == Track::kAudioTrack;
}

bool HasEnvelopes(const Track& track) {
    return track.VariationCount() > 0 || track.ControllerLaneCount() > 0;
}

// Returns a role for Text to resolve, not a colour. Only a track with MIDI input enabled gets a
// selected title, and the focus group decides between its active and inactive form.
uint32 TitleColor(const Track* track) {
    if (track == nullptr || !track->IsMidiInputEnabled())
        return kTrackTitle;
    return PianoRollSettings::Get().FocusGroup() == FourCC("trak") ? kTrackTitleSelectedActive
                                                                   : kTrackTitleSelectedInactive;
}

} // namespace

uint32 BrightenTrackColor(uint32 color, int32 amount) {
    uint8 hue = 0, saturation = 0, value = 0;
    RgbToHsv(ColorRed(color), ColorGreen(color), ColorBlue(color), hue, saturation, value);
    uint8 red = 0, green = 0, blue = 0;
    // The sum is clamped before it is narrowed to 8 bits: 200 + 80 = 280 becomes 255, where a bare
    // cast would wrap to 24. A negative amount darkens, down to 0.
    HsvToRgb(hue, saturation, uint8(std::clamp(int32(value) + amount, 0, 255)), red, green, blue);
    return MakeColor(ColorAlpha(color), red, green, blue);
}

uint32 MuteButtonColor(const Track& track) {
    if (!track.IsMuted())
        return 0;
    // The track's own mute flag wins: a track that is both muted itself and silenced by a solo
    // shows kMutedColor, and the duller colour appears only when the solo alone silences it.
    return track.IsMutedBySolo() && !track.GetMuteFlag() ? kMutedBySoloColor : kMutedColor;
}

// Borrows the button helpers through a temporary item that carries nothing but a position and
// size, which is all they read from it.
void DrawMuteButtonAt(CxBufferWindow& target, CxPoint point, bool highlighted) {
    SongEditorHeaderItem item;
    item.x = point.x;
    item.y = point.y;
    item.width = item.height = 14.0f;
    if (highlighted)
        ColoredButton(item, &target, kMutedColor, 0xFF000000, kMute);
    else
        Button(item, &target, true, false, kMute);
}

bool PaintTimelineLabel(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // One layout serves all calls of this painter; the other text painters each keep their own in
    // the same way.
    static std::unique_ptr<CxTextLayout> layout;
    return Text(item, target, layout, "Timeline", kTrackTitle);
}

bool PaintStructureButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    if (target == nullptr)
        return true;
    const bool on = SongEditorSettings::Get().structureRow != 0;
    // The empty glyph leaves just the frame; the plus sign is drawn below from the item's size, so
    // its arms grow with the button.
    Button(item, target, true, on, {});
    const uint32 graphics = Role(on ? kTrackHeaderButtonSelectedGraphics : kTrackHeaderButtonGraphics);
    const float right = item.x + item.width;
    const float bottom = item.y + item.height;
    // Places a bar two pixels thick in the middle: for a width of 14, floor(12 / 2) = 6, so it
    // covers columns 6 and 7.
    const float midX = item.x + std::floor((item.width - 2) / 2);
    const float midY = item.y + std::floor((item.height - 2) / 2);
    FillRect(*target, CxRect(midX, item.y + 3, midX + 2, bottom - 3), kFillCopy, graphics);
    FillRect(*target, CxRect(item.x + 3, midY, right - 3, midY + 2), kFillCopy, graphics);
    return true;
}

bool PaintMasterTrackLabel(SongEditorHeaderItem& item, CxBufferWindow* target) {
    static std::unique_ptr<CxTextLayout> layout;
    return Text(item, target, layout, "Master Track", kTrackTitle);
}

bool PaintKeyboardOverrideButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    if (target == nullptr)
        return true;
    // The lit state uses the selected graphics role as its background, as the voicing buttons do,
    // not the selected background role.
    const uint32 background =
        Role(SongEditorSettings::Get().chordOverride ? kTrackHeaderButtonSelectedGraphics
                                                     : kTrackHeaderButtonBackground);
    ButtonFrame(*target, CxRect(item.x, item.y, item.x + item.width, item.y + item.height), background);
    // A white 10 x 10 block, then two black keys and the line between the white ones over it. The
    // order matters, as each fill replaces what lies beneath.
    DrawGlyph(*target, item, {{3, 3, 13, 13}}, 0xFFFFFFFF);
    DrawGlyph(*target, item, {{5, 3, 7, 9}, {9, 3, 11, 9}, {7, 3, 8, 13}}, 0xFF000000);
    return true;
}

bool PaintVoiceLeadingButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // A missing song or root reads as off; the button itself still applies.
    const bool on =
        item.song != nullptr && item.song->GetRoot() != nullptr && item.song->GetRoot()->voiceLeadingMode > 0;
    return Button(item, target, true, on, kMagnet);
}

bool PaintVoicingRowButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // While the row is shown the button takes the bright graphics colour as background, so its
    // glyph turns black to stay readable.
    if (item.owner != nullptr && item.owner->ShowVoicingRow() != 0)
        return ColoredButton(item, target, Role(kTrackHeaderButtonSelectedGraphics), 0xFF000000, kVoicing);
    return Button(item, target, true, false, kVoicing);
}

bool PaintVoicingPreviewButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    if (target == nullptr)
        return true;
    const bool on = SongEditorSettings::Get().voicingChordPreview != 0;
    const uint32 background = Role(on ? kTrackHeaderButtonSelectedGraphics : kTrackHeaderButtonBackground);
    const uint32 graphics = on ? 0xFF000000 : Role(kTrackHeaderButtonGraphics);
    ButtonFrame(*target, CxRect(item.x, item.y, item.x + item.width, item.y + item.height), background);
    // The icon set's speaker at the button's height; the glyph only where the icon set has none.
    const CxBufferWindow* icon = RenderIcon(FourCC("volu"), graphics, std::max(1, int32(item.height)), 0);
    if (icon == nullptr) {
        DrawGlyph(*target, item, kSpeaker, graphics);
        return true;
    }
    // The icon keeps its own rendered size and is centred by it, since its width need not match
    // the button's. It is blended, so the frame has to be painted before it.
    const float width = float(icon->Width());
    const float height = float(icon->Height());
    const float x = item.x + std::floor((item.width - width) / 2.0f);
    const float y = item.y + std::floor((item.height - height) / 2.0f);
    DrawBitmap(*target, *icon, CxRect(x, y, x + width, y + height), kBitmapBlend);
    return true;
}

bool PaintIdeaButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // With a track the button stands for that track and is hidden for audio; without one it stands
    // for the song's master track.
    if (item.object != nullptr)
        return Button(item, target, !IsAudio(item.object), item.object->idea.generationEnabled != 0, kBulb);
    return Button(item, target, item.song != nullptr,
                  item.song != nullptr && item.song->masterTrackIncluded != 0, kBulb);
}

bool PaintGenerateButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    bool shown;
    // Applies only where the idea button of the same row is lit. The row without a track also
    // needs workflow 0.
    if (item.object != nullptr)
        shown = !IsAudio(item.object) && item.object->idea.generationEnabled != 0;
    else
        shown = item.song != nullptr && item.song->masterTrackIncluded != 0 && item.song->workflow == 0;
    // Answered here because ColoredButton would report true even for a row that has nothing to
    // generate.
    if (target == nullptr)
        return shown;
    return ColoredButton(item, target, Role(kTrackHeaderButtonBackground), 0xFFFF0000, kBolt);
}

bool PaintGroupTrackLabel(SongEditorHeaderItem& item, CxBufferWindow* target) {
    static std::unique_ptr<CxTextLayout> layout;
    return Text(item, target, layout, "Group Track", kTrackTitle);
}

bool PaintDisplayOptionsButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // A row without a track keeps the button; audio and drum tracks have none.
    const bool shown = item.object == nullptr || (item.object->GetKind() != Track::kAudioTrack &&
                                                  item.object->GetKind() != Track::kDrumTrack);
    return Button(item, target, shown, false, kBars);
}

bool PaintGroupOverwriteButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // Read through the track's own song, not the item's, so an item without a track shows the
    // button as off.
    const bool on = item.object != nullptr && item.object->GetSong() != nullptr &&
                    item.object->GetSong()->groupOverwrite != 0;
    return Button(item, target, true, on, kArrows);
}

bool PaintTrackColorSwatch(SongEditorHeaderItem& item, CxBufferWindow* target) {
    if (target == nullptr || item.object == nullptr)
        return true;
    // Tracks with MIDI input enabled get the stronger lift: a colour of value 100 goes to 180 for
    // them and to 140 for the others.
    const int32 lift = item.object->IsMidiInputEnabled() ? 80 : 40;
    // The opaque alpha is forced in first, because the brightening carries the alpha over
    // unchanged and the copy fill would write it.
    FillRect(*target, CxRect(item.x, item.y, item.x + item.width, item.y + item.height), kFillCopy,
             BrightenTrackColor(item.object->GetColor() | 0xFF000000u, lift));
    return true;
}

bool PaintGroupTrackLine(SongEditorHeaderItem& item, CxBufferWindow* target) {
    static std::unique_ptr<CxTextLayout> layout;
    // Held in a local because name points into it and must stay valid until Text has run.
    const CxString shown = item.object != nullptr ? item.object->GetDisplayName() : CxString("???");
    const char* name = shown.Text();
    if (target == nullptr) {
        // The text supplies the height; its measured width is then replaced by 800 so that the
        // item spans the line.
        Text(item, nullptr, layout, name, kTrackTitle);
        item.width = 800.0f;
        return true;
    }
    // The highlight goes under the text and must be painted first. Its right edge is the target's
    // x of 800, not an offset from the item: from x = 30 it is 770 wide. The test matches
    // TitleColor's, so strip and title change together.
    if (item.object != nullptr && item.object->IsMidiInputEnabled())
        FillRect(*target, CxRect(item.x, item.y, 800, item.y + item.height), kFillCopy,
                 Role(PianoRollSettings::Get().FocusGroup() == FourCC("trak")
                          ? kTrackHeaderSelectedActive
                          : kTrackHeaderSelectedInactive));
    return Text(item, target, layout, name, TitleColor(item.object));
}

bool PaintMuteButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    const uint32 muted = item.object != nullptr ? MuteButtonColor(*item.object) : 0;
    // Zero means not muted and cannot be mistaken for a colour, since both mute colours are
    // nonzero.
    if (muted != 0)
        return ColoredButton(item, target, muted, 0xFF000000, kMute);
    return Button(item, target, true, false, kMute);
}

bool PaintSoloButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    if (item.object != nullptr && item.object->IsSolo())
        return ColoredButton(item, target, kSoloColor, 0xFF000000, kSolo);
    return Button(item, target, true, false, kSolo);
}

bool PaintTrackEditStateButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    // A missing track counts as state 0, which is drawn as selected.
    const int32 state = item.object != nullptr ? item.object->GetGroupEditState() : 0;
    Button(item, target, true, state == 0, kPencil);
    if (target != nullptr && state == 2) {
        // State 2 strikes the pencil out with a red diagonal, painted over the finished button. It
        // starts with one pixel at (3, 2), runs three pixels wide through rows 3 to 12 and ends
        // with one at (12, 13). For k = 3 the row covers columns 2 to 4. The offsets are fixed
        // from the item's corner and do not follow its size.
        FillRect(*target, CxRect(item.x + 3, item.y + 2, item.x + 4, item.y + 3), kFillCopy, 0xFFFF0000);
        for (int32 k = 3; k <= 12; ++k)
            FillRect(*target,
                     CxRect(item.x + float(k - 1), item.y + float(k), item.x + float(k + 2),
                            item.y + float(k + 1)),
                     kFillCopy, 0xFFFF0000);
        FillRect(*target, CxRect(item.x + 12, item.y + 13, item.x + 13, item.y + 14), kFillCopy, 0xFFFF0000);
    }
    return true;
}

bool PaintTrackName(SongEditorHeaderItem& item, CxBufferWindow* target) {
    static std::unique_ptr<CxTextLayout> layout;
    // The copy keeps the characters behind name alive for the Text call.
    const CxString shown = item.object != nullptr ? item.object->GetDisplayName() : CxString("???");
    const char* name = shown.Text();
    return Text(item, target, layout, name, TitleColor(item.object));
}

bool PaintVstEditorButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    return Button(item, target, SongEditor::HasPluginEditor(item.object), false, kVst);
}

bool PaintEnvelopeButton(SongEditorHeaderItem& item, CxBufferWindow* target) {
    const Track* track = item.object;
    const bool shown = track != nullptr && !IsAudio(track) && HasEnvelopes(*track);
    // Testing shown first also guards the read of lanesShown, as shown is false for a missing
    // track.
    return Button(item, target, shown, shown && track->lanesShown != 0, kEnvelope);
}

bool PaintChordVoicingLabel(SongEditorHeaderItem& item, CxBufferWindow* target) {
    static std::unique_ptr<CxTextLayout> layout;
    return Text(item, target, layout, "Chord Voicing", kTrackTitle);
}

} // namespace HeaderItemPainters

// The list keeps ownership: the pointer is good only while the item stays in it. The first match
// wins, and null means that no item has the code.
SongEditorHeaderItem* FindHeaderItem(const HeaderItemList& list, uint32 code) {
    for (const auto& item : list) {
        if (item->code == code)
            return item.get();
    }
    return nullptr;
}

// Where items overlap, the earlier one in the list takes the point. 0 stands for no hit, so an
// item meant to be found this way needs a nonzero code. Only the stored bounds are tested, not
// whether the item applies to its row.
uint32 HeaderItemAt(const HeaderItemList& list, float x, float y) {
    for (const auto& item : list) {
        if (item->Contains(x, y))
            return item->code;
    }
    return 0;
}
