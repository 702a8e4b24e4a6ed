#pragma once
// The song editor's voicing track: one strip along the composition's time axis that shows every chord
// section as a column of pitch rows, the chord's tones marked and the notes of its voicing drawn as bars.
// The host (the song editor) configures it, refills its spans from the chord sections after every change,
// draws its keyboard in its own header column and asks it what lies under the pointer.

#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Chord;
class CxTextLayout;
class SongFragment;

// One chord section as the strip shows it. Scale spans use inScale, chord spans the two pitch tables.
struct HarmonySpan {
    SongFragment* fragment = nullptr;
    int32 start = 0;
    int32 length = 0;
    uint8 inScale[12] = {};
    // 0: not a chord tone; else 2i + 1 for the chord's note i (1 is the root).
    uint8 degreeByPitch[128] = {};
    uint8 voicedByPitch[128] = {};
};

// What the voicing track's edits need from the window that shows it. Any of them may be empty.
struct VoicingEditServices {
    // A refusal shown as a pop-up at the click point.
    std::function<void(CxPoint at, const char* text)> refuse;
    // A click that changed nothing but the selected section.
    std::function<void()> selectionChanged;
    // A section's chord changed: the composition re-rendered, the change announced and the step recorded.
    std::function<void(SongFragment* section, const char* step)> chordChanged;
    // Sounds the chord (voiced as it should sound); bit 0 of previewBits previews changes, bit 1
    // background clicks.
    std::function<void(const Chord& chord, const Scale* scale)> preview;
    int32 previewBits = 3;
    // Whether the section is still in the composition the track shows.
    std::function<bool(SongFragment* section)> sectionShown;
};

class ChordVoicingEditorElement : public UIView {
public:
    static constexpr const char* kTwoVoicedText = "At least 2 notes must be selected!";
    static constexpr const char* kTwoNotesText =
        "Cannot delete note!\nThe chord should include at least 2 notes!";

    // Option bits.
    static constexpr uint64 kGutter = 0x1;
    static constexpr uint64 kBeatGrid = 0x2;
    static constexpr uint64 kBlackKeyShading = 0x100;
    static constexpr uint64 kScaleShading = 0x200;
    static constexpr uint64 kCentreRows = 0x4000;
    // The song editor's options.
    static constexpr uint64 kSongEditorOptions = 0x430B;

    explicit ChordVoicingEditorElement(uint64 options);
    ~ChordVoicingEditorElement() override;

    uint64 Options() const { return options; }
    void SetOptionBits(uint64 bits, bool on) { options = on ? (options | bits) : (options & ~bits); }
    void SetTimeRange(int32 start, int32 end) {
        timeStart = start;
        timeEnd = end;
    }
    void SetMinRowCount(int16 count) { minRowCount = count; }
    void SetMaxRowHeight(int32 pixels) { maxRowHeight = pixels; }
    void SetRowMargin(int32 rows) { rowMargin = rows; }
    // Clamped to 1..1024 and to the element's own maximum.
    void SetHorizontalZoom(int32 pixels);
    int32 HorizontalZoom() const { return pixelsPerQuarter; }
    void SetNoteNamesOnAllKeys(int32 on) { noteNamesOnAllKeys = on; }
    // 0 none (the black-key option applies), 1 scale notes, 2 notes outside the scale.
    void SetShadingMode(int32 mode) { shadingMode = mode; }
    void SetGrid(int32 division) { gridOverride = division; }
    void SetHeight(float pixels) { height = pixels; }
    void SetHostView(UIView* view) { hostView = view; }
    void SetScale(const Scale& value) { scale = value; }
    bool ChordDataChanged() const { return chordDataChanged; }
    void ClearChordDataChanged() { chordDataChanged = false; }

    void ClearSpans();
    void AddScaleSpan(int32 start, int32 length, const Scale* spanScale);
    // The chord is copied, its voicing re-applied and rendered against the scale; null adds an empty span.
    void AddChordSpan(int32 start, int32 length, const Chord* chord, const Scale& spanScale,
                      SongFragment* fragment);
    int32 CountChordSpans() const { return int32(chordSpans.size()); }
    const HarmonySpan& ChordSpanAt(int32 index) const { return *chordSpans[size_t(index)]; }
    // Moves the position line (negative hides it); invalidates the old and the new line in the host.
    void SetPositionMarker(int32 tick);
    int32 PositionMarker() const { return positionMarker; }
    // The chord span under a window x with its pixel edges; null when none.
    const HarmonySpan* ChordSpanAtX(float x, float* left, float* right, bool* isFirst, bool* isLast);
    // On a voiced note or a chord-tone row of the span under the point.
    bool IsChordNoteAt(CxPoint point);

    // Layout: the pitch range fitted to the voicings (48..72 without any) and the rows placed.
    void FitPitchRange();
    void ApplyRowHeight(float pixels);
    // The keys chosen by hand: whole pixels more or fewer per row around the middle row, or the lowest
    // row moved by rows (never below 0 or above 96). Both keep the choice until ResetRows.
    void ZoomRows(int32 steps);
    void ScrollRows(int32 rows);
    // The rows moved by dy pixels: whole rows move the lowest row, the rest goes into the partial row.
    void ScrollPixels(int32 dy);
    void ResetRows() {
        fixedBottomPitch = -1;
        fixedRowHeight = -1.0f;
    }
    int16 FixedBottomPitch() const { return fixedBottomPitch; }
    float FixedRowHeight() const { return fixedRowHeight; }
    int32 PixelOffset() const { return pixelOffset; }
    float RowHeight() const { return rowHeight; }
    int16 VisibleBottom() const { return visibleBottom; }
    int16 VisibleTop() const { return visibleTop; }
    int16 ContentBottom() const { return contentBottom; }
    int16 ContentTop() const { return contentTop; }
    float TickToX(int32 tick) const;
    int32 XToTick(float x) const;
    int32 YToPitch(float y) const;
    // Top edge of the row of a pitch, in window coordinates.
    float RowTop(int32 pitch) const;
    int32 GridDivision() const;

    // Editing: a click on a chord tone voices or unvoices it, Ctrl+click adds or removes its pitch class.
    void SetEditServices(VoicingEditServices value) { services = std::move(value); }
    VoicingEditServices& EditServices() { return services; }
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    HarmonySpan* FindSpanAt(int32 tick);

    void Draw(CxBufferWindow& target, CxRect area) override;
    // The keyboard column whose right edge is at right, the element's frame top at top.
    void DrawKeyboard(CxBufferWindow& target, float right, float top, float maxWidth, uint32 color);
    // The width of the keyboard column drawn last (0 before it is drawn or with rows below a pixel).
    float KeyStripWidth() const { return keyStripWidth; }
    void UpdatePreferredSize() override;

    // A chord tone's row label: the note's name in the scale's spelling and its degree ("C4  (Root)").
    static std::string RowLabel(int32 pitch, uint8 degree, const Scale& scale);

private:
    float ContentX() const;
    int32 ContentWidth() const;
    float ContentHeight() const;
    void PlaceRows(int32 count);
    void ShiftBottomRow(int32 rows);
    // Carries the part of a pixel distance that is no whole row into the partial row; the rows to move.
    int32 CarryIntoPartialRow(int32 pixels, int32 rows);
    void DrawGrid(CxBufferWindow& target, float top, float bottom);
    void DrawSpanRows(CxBufferWindow& target, const std::vector<std::unique_ptr<HarmonySpan>>& spans,
                      bool notes);
    const HarmonySpan* SpanAtTick(int32 tick) const;
    // The one text object of the labels, at the font asked for (null face: the default one).
    void UseLabelFont(int32 pixels, const char* face);
    // The edits of a press; true when the section's chord changed.
    bool EditChordNotes(HarmonySpan& span, int32 pitch, bool add);
    void ApplyVoicing(HarmonySpan& span, int32 addedPitch);
    void Refuse(CxPoint at, const char* text);

    int32 positionMarker = -1;
    bool chordDataChanged = false;
    uint64 options = 0;
    int32 noteNamesOnAllKeys = 0;
    int32 rowMargin = 0;
    Scale scale;
    int32 timeStart = 0;
    int32 timeEnd = 0;
    int16 visibleTop = 60;
    int16 visibleBottom = 48;
    int16 contentTop = 60;
    int16 contentBottom = 48;
    int32 pixelOffset = 0;
    int16 minRowCount = 12;
    int32 maxRowHeight = 16;
    int32 minRowHeight = 3;
    float rowHeight = 1.0f;
    int16 fixedBottomPitch = -1;
    float fixedRowHeight = -1.0f;
    int32 maxPixelsPerQuarter = 1024;
    int32 pixelsPerQuarter = 1;
    float height = 0.0f;
    std::unique_ptr<CxTextLayout> labelLayout;
    UIView* hostView = nullptr;
    int32 gridOverride = 0;
    std::vector<std::unique_ptr<HarmonySpan>> chordSpans;
    std::vector<std::unique_ptr<HarmonySpan>> scaleSpans;
    int32 shadingMode = 0;
    float keyStripWidth = 0.0f;
    VoicingEditServices services;
};
