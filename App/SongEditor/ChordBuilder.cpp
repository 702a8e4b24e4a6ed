// The chord builder: interval toggles that add intervals to, or take them from, a master-track section's
// chord, each coloured by whether its note lies in the scale in force. A click changes the chord at once.
#include "App/SongEditor/ChordBuilder.h"

#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

namespace ChordBuilder {

// The loops below rely on the order: entries of one column stand next to each other, because
// BuildChordBuilder closes a column as soon as the next entry carries another number. An entry
// added elsewhere would split its column in two, and kEntryCount must grow with the table.
const Entry kEntries[kEntryCount] = {
    {"Root", 0, 1},    {"2", 2, 2},         {"\u266D3", 3, 3},    {"3", 4, 3},        {"4", 5, 4},
    {"\u266D5", 6, 5}, {"5", 7, 5},         {"\u266F5", 8, 5},    {"6", 9, 6},        {"\u266D7", 10, 7},
    {"7", 11, 7},      {"\u266D9", 13, 8},  {"9", 14, 8},         {"\u266F9", 15, 8}, {"\u266D11", 16, 9},
    {"11", 17, 9},     {"\u266F11", 18, 9}, {"\u266D13", 20, 10}, {"13", 21, 10},     {"\u266F13", 22, 10},
};

// Works on a copy, so the caller's chord stays as it was. Switching the major third (4) on in a
// chord holding 0, 3 and 7 finds column 3, takes 3 out and adds 4, giving 0, 4, 7.
Chord Toggled(const Chord& chord, int32 offset, bool on) {
    Chord changed = chord;
    if (!on) {
        if (offset != 0)
            changed.RemoveInterval(int16(offset));
        return changed;
    }
    // An offset that is not in the table leaves column at 0, which no entry uses, so nothing is
    // taken out and the offset is simply added.
    int32 column = 0;
    for (const Entry& entry : kEntries)
        if (entry.offset == offset)
            column = entry.column;
    for (const Entry& entry : kEntries)
        if (entry.column == column && entry.offset != offset)
            changed.RemoveInterval(int16(entry.offset));
    // The test keeps an interval the chord already holds from being added a second time.
    if (!changed.HasInterval(int16(offset)))
        changed.AddInterval(int16(offset));
    return changed;
}

// The library call may overwrite named as a whole, so root, bass and their alterations are set
// back from the chord afterwards. Without a library the chord keeps the name it came with, and
// just the degree flag is brought to 0 or 1.
Chord Named(const Chord& chord) {
    Chord named = chord;
    if (const ChordLibrary* library = ChordLibrary::Current()) {
        library->AddUserDefinedChord(chord, named);
        named.base = chord.base;
        named.basealter = chord.basealter;
        named.bass = chord.bass;
        named.bassalter = chord.bassalter;
    }
    named.degree = chord.degree != 0 ? 1 : 0;
    return named;
}

} // namespace ChordBuilder

using ChordBuilder::kEntries;

void SongEditor::BuildChordBuilder(SongFragment* section, UIView* body, bool noRefresh) {
    UIWindow* window = Window();
    if (section == nullptr || body == nullptr)
        return;
    // A window that refuses its lock ends the build before any view is touched; with no window at
    // all the body is filled without a lock, and locked stays false so that nothing is unlocked at
    // the end.
    const bool locked = window != nullptr && window->LockViews();
    if (window != nullptr && !locked)
        return;
    const Scale* scale = section->GetScale();
    const Chord* inForce = section->GetChord();
    Chord pitches = inForce != nullptr ? *inForce : Chord();
    // A chord held as scale degrees is turned into pitches on this copy, just to find the root
    // from which the scale colours are worked out. The section's own chord is not changed.
    if (pitches.degree != 0 && scale != nullptr)
        pitches.FromScaleDegrees(scale, false);
    const int32 root = pitches.base;
    while (body->CountChildren() > 0)
        body->DeleteChild(body->ChildAt(0));

    // One size for every toggle: "Root" in the chord font at a size and three quarters of the text's.
    float width = 0, height = 0;
    CxTextLayout plain("Root", nullptr, 0xFF000000);
    TextMeasure::Measure(plain, &width, &height);
    const int32 h = int32(height);
    // Whole-number arithmetic: a text height of 13 gives 13 + 6 + 3 = 22. The lower bound of 1
    // keeps the font from being asked for at size 0.
    const int32 k = std::max(1, h + h / 2 + h / 4);
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* font = engine != nullptr ? engine->GetFont(engine->ChordFontFamily(), 0, float(k), 0) : nullptr;
    CxTextLayout measured("Root", font, 0xFF000000);
    float width2 = width, unused = 0;
    TextMeasure::Measure(measured, &width2, &unused);
    const float toggleWidth = std::floor(width2) + 8;

    UIView* column = nullptr;
    for (int32 i = 0; i < ChordBuilder::kEntryCount; ++i) {
        const ChordBuilder::Entry& entry = kEntries[i];
        if (column == nullptr)
            column = new UIView(UIView::kKindColumn, nullptr, 0, 0.5f);
        // Offsets reach past the octave, so the sum is folded back to a pitch class: root 9 with
        // offset 16 is 25, pitch class 1. Without a scale every toggle gets the out-of-scale
        // colour.
        const bool inScale = scale != nullptr && scale->ContainsPitchClass(int16((root + entry.offset) % 12));
        const uint32 color = inScale ? ChordBuilder::kInScaleColor : ChordBuilder::kOutOfScaleColor;
        const int32 offset = entry.offset;
        auto* toggle = new UIControl(entry.label, [this, section, noRefresh, offset](UIControl* control) {
            ToggleChordInterval(section, control, offset, noRefresh);
        });
        toggle->SetName(entry.label);
        toggle->SetStyle(UIControl::kToggle);
        toggle->SetFlags(toggle->Flags() | 4);
        toggle->SetEdge(color, 2, 8);
        toggle->SetFaceParams(color, 2, 8);
        toggle->SetValue(inForce != nullptr && inForce->HasInterval(int16(offset)) ? 1 : 0);
        if (font != nullptr)
            toggle->SetFonts(font, nullptr);
        // Minimum and maximum are equal, which pins the toggle's size. The limits are given again
        // after FixSizeToPreferred, so that they hold whatever that call sets.
        toggle->SetSizeLimits(toggleWidth, toggleWidth, float(k), float(k), UIView::kWeightFixed, 0.5f);
        toggle->FixSizeToPreferred();
        toggle->SetSizeLimits(toggleWidth, toggleWidth, float(k), float(k), UIView::kWeightFixed, 0.5f);
        column->AddChild(toggle);
        // The end of the table is tested first, so the entry after the last one is never read. It
        // also hands the final column to the body.
        if (i + 1 == ChordBuilder::kEntryCount || kEntries[i + 1].column != entry.column) {
            body->AddChild(column);
            column = nullptr;
        }
    }
    if (font != nullptr)
        font->Release();
    body->RequestRelayout(0, CxPoint(0, 0));
    if (locked)
        window->UnlockViews();
}

// The toggle has already switched when this runs, so its value is the state wanted. The section's
// chord is copied, changed and named before the edit hold is taken, which keeps the held part down
// to writing the chord and marking the song as changed.
void SongEditor::ToggleChordInterval(SongFragment* section, UIControl* toggle, int32 offset, bool noRefresh) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || !SectionStillShown(section))
        return;
    const Chord* inForce = section->GetChord();
    Chord changed = inForce != nullptr ? *inForce : Chord();
    if (toggle->Value() != 0) {
        changed = ChordBuilder::Toggled(changed, offset, true);
    } else if (offset == 0) {
        // A chord keeps its root; the chord is applied unchanged.
        if (UIWindow* window = Window())
            window->ShowHelp(ChordBuilder::kRootRequired, toggle->Frame().LeftBottom());
        toggle->SetValue(1);
    } else {
        changed = ChordBuilder::Toggled(changed, offset, false);
    }
    const Scale* scale = section->GetScale();
    changed = ChordBuilder::Named(changed);
    {
        // The section is looked for again once the hold is there, since the song may have changed
        // between the first test and this one. The block ends the hold before the preview and the
        // refreshes below.
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !SectionStillShown(section))
            return;
        section->chord.ChangeChord(changed, true);
        song->InvalidateRange(0, kWholeSong, true);
    }
    if (ChordButtonServices::Get().preview)
        ChordButtonServices::Get().preview(section->chord, scale);
    QuickSuggestionsData* data = context->quickSuggestionsData.get();
    // The Quick Suggestions parts are refilled just when that pop-up has a panel and shows this
    // very section; noRefresh lets the builder's owner leave them alone.
    if (!noRefresh && data != nullptr && data->panel != nullptr && data->section == section) {
        FillChordSubstitutions(section, data->substitutionsRow);
        UpdateSlashButtons(section);
        RebuildVoicingEditor(section, data->voicingEditorView);
        FitQuickSuggestions();
    }
    Refresh();
    context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    const char* name = changed.NameText(15, scale);
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    context->RecordStep(step.c_str());
}
