// The chord-voicing row's header: its display menu, the chord preview choices, and its keyboard strip,
// which the wheel and a vertical drag move or size and a double click gives back its automatic layout.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

namespace {

constexpr float kStripMinWidth = 8.0f;
constexpr int32 kWheelKeyRows = 4;
// How near a section's edge a press on the lane moves the boundary.
constexpr float kVoicingEdgeGrip = 6.0f;

// Stores a voicing setting in the song editor's copy and in the main window's preference.
void StoreSetting(int32 SongEditorSettings::*field, const char* key, int32 value) {
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.*field = value;
    if (settings.preferenceSlot)
        if (int32* slot = settings.preferenceSlot(key))
            *slot = value;
}

} // namespace

bool SongEditor::OnVoicingKeyStrip(const SongEditorRow& row, CxPoint point) const {
    const ChordVoicingEditorElement* element = row.voicingEditor;
    if (element == nullptr || element->KeyStripWidth() <= kStripMinWidth)
        return false;
    // The strip ends one pixel left of the header column's edge.
    const float right = Frame().left + float(headerWidth) - 1.0f;
    return point.x >= right - element->KeyStripWidth() && point.x < right;
}

void SongEditor::VoicingHeaderPress(CxPoint point, int32 clicks) {
    bool keys = false;
    uint32 code = 0;
    CxRect item;
    {
        // Painting places the row's keys and items: read under the views, used after them.
        UIViewLock views(Window(), UIViewLock::kWait, true);
        const SongEditorRow* row = FindRow(kChordVoicingRow);
        if (!views.Held() || row == nullptr)
            return;
        keys = OnVoicingKeyStrip(*row, point);
        code = keys ? 0 : HeaderItemAt(voicingHeader, point.x, point.y);
        if (const SongEditorHeaderItem* found = code != 0 ? FindHeaderItem(voicingHeader, code) : nullptr)
            item = CxRect(found->x, found->y, found->x + found->width, found->y + found->height);
        else
            code = 0;
    }
    if (keys) {
        DragVoicingKeys(clicks);
    } else if (code == FourCC("view")) {
        if (VoicingDisplayMenu(CxPoint(item.left, item.bottom)))
            if (auto* context = EditorContext())
                context->RaiseEvent("TrackPropertiesChanged", nullptr, nullptr, 0, nullptr, true);
    } else if (code == FourCC("prev")) {
        OpenVoicingPreviewChoices(item);
    }
}

bool SongEditor::VoicingDisplayMenu(CxPoint at) {
    UIWindow* window = Window();
    if (window == nullptr)
        return false;
    const SongEditorSettings& settings = SongEditorSettings::Get();
    static constexpr const char* kShadings[] = {"Hide Note Shading", "Shade Black Piano Keys",
                                                "Shade Scale Notes", "Shade Out-Of-Scale Notes"};
    UIMenu menu;
    for (int32 i = 0; i < 4; ++i)
        menu.AddItem((new UIMenuItem(kShadings[i], FourCC("Sha0") + uint32(i), 0, 0))
                         ->SetMarked(settings.voicingNoteShading == i));
    menu.AddSeparator();
    menu.AddItem((new UIMenuItem("Show Notes Names On Keyboard", FourCC("NoNa"), 0, 0))
                     ->SetMarked(settings.voicingAllNoteNames != 0));
    // The menu waits for the user: never with the view lock held.
    UIMenuItem* chosen = menu.Go(window->ConvertToScreen(at), window);
    if (chosen == nullptr || chosen->Message() == nullptr)
        return false;
    const uint32 what = chosen->Message()->what;
    if (what != FourCC("NoNa") && (what < FourCC("Sha0") || what > FourCC("Sha3")))
        return false;
    {
        // Layouts and painting read the settings under the views; the element takes them at the next
        // layout.
        UIViewLock views(window);
        if (!views.Held())
            return false;
        if (what == FourCC("NoNa"))
            StoreSetting(&SongEditorSettings::voicingAllNoteNames, "voicing_track_show_all_note_names",
                         settings.voicingAllNoteNames != 0 ? 0 : 1);
        else
            StoreSetting(&SongEditorSettings::voicingNoteShading, "voicing_track_note_shading",
                         int32(what - FourCC("Sha0")));
        Relayout();
    }
    Invalidate(0);
    return true;
}

void SongEditor::OpenVoicingPreviewChoices(CxRect anchor) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    auto* content = new UIView(UIView::kKindColumn, "voicingpreview", 0, 0);
    static constexpr const char* kChoices[] = {"For Adding/Removing Notes", "For Background Click"};
    for (int32 bit = 0; bit < 2; ++bit) {
        auto* box = new UICheckBox(kChoices[bit], uint32(0), nullptr, false);
        box->SetName(bit == 0 ? "previewadding" : "previewbackground");
        box->SetValue((SongEditorSettings::Get().voicingChordPreview >> bit) & 1);
        box->SetCallback([this, bit, anchor](UIControl* control) {
            int32 value = SongEditorSettings::Get().voicingChordPreview & ~(1 << bit);
            if (control->Value() != 0)
                value |= 1 << bit;
            StoreSetting(&SongEditorSettings::voicingChordPreview, "voicing_track_chord_preview", value);
            if (UIWindow* shown = Window())
                shown->Invalidate(anchor, 0);
        });
        content->AddChild(box);
    }
    window->OpenPopupWithCancel(anchor, 1, content, "Chord Preview", UIWindow::kPopupCancel, 0, nullptr);
}

void SongEditor::WheelVoicingKeys(ChordVoicingEditorElement& element, float delta, uint32 modifiers) {
    if (PianoRollSettings::Get().ReversesWheel())
        delta = -delta;
    // Ctrl alone (with Shift it counts as neither) or Alt sizes the keys.
    if ((modifiers & (kShift | kCtrl)) == kCtrl || (modifiers & kAlt) != 0)
        element.ZoomRows(delta >= 0 ? 1 : -1);
    else
        element.ScrollRows(delta >= 0 ? -kWheelKeyRows : kWheelKeyRows);
    element.FitPitchRange();
    Invalidate(0);
    PostKeyRangeHint();
}

void SongEditor::DragVoicingLane(const SongEditorRow& row, CxPoint, int32 clicks) {
    if (row.kind == kChordVoicingRow && row.voicingEditor != nullptr &&
        row.voicingEditor == voicingEditor.get())
        DragVoicingKeys(clicks);
}

void SongEditor::DragVoicingKeys(int32 clicks) {
    UIWindow* window = Window();
    ChordVoicingEditorElement* element = voicingEditor.get();
    if (window == nullptr || element == nullptr)
        return;
    if (clicks >= 2) {
        if (!window->LockViews())
            return;
        element->ResetRows();
        element->FitPitchRange();
        Relayout();
        window->UnlockViews();
        Invalidate(0);
        return;
    }
    DragKeysVertically([&](float dy, bool zoom) {
        // Downwards brings higher keys into view, pixel by pixel.
        if (zoom)
            element->ZoomRows(dy < 0 ? 1 : -1);
        else
            element->ScrollPixels(int32(dy));
        element->FitPitchRange();
    });
}

VoicingEditServices SongEditor::MakeVoicingEditServices() {
    VoicingEditServices services;
    services.refuse = [this](CxPoint at, const char* text) {
        if (UIWindow* window = Window())
            window->OpenPopupPanel(at, 3, CxString(text), nullptr, 0, nullptr);
    };
    services.selectionChanged = [this] {
        if (auto* context = EditorContext())
            context->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
        Invalidate(0);
    };
    services.chordChanged = [this](SongFragment* section, const char* step) {
        if (auto* context = EditorContext()) {
            context->PostEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
            context->RecordStep(step);
        }
    };
    services.preview = [](const Chord& chord, const Scale* scale) {
        if (ChordButtonServices::Get().preview)
            ChordButtonServices::Get().preview(chord, scale);
    };
    services.sectionShown = [this](SongFragment* section) { return SectionStillShown(section); };
    return services;
}

void SongEditor::VoicingLanePress(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    ChordVoicingEditorElement* element = voicingEditor.get();
    if (element == nullptr || song == nullptr)
        return;
    // Away from the chords' notes a section's edges move the boundary there, as on the master track: the
    // right edge its own end, the left one the end of the section before.
    if (buttons == 1) {
        SongFragment* boundary = nullptr;
        {
            // A layout rebuilds the lane's spans under the views.
            UIViewLock views(Window());
            float left = 0, right = 0;
            bool first = false, last = false;
            const HarmonySpan* span = element->IsChordNoteAt(point)
                                          ? nullptr
                                          : element->ChordSpanAtX(point.x, &left, &right, &first, &last);
            SongFragment* section = span != nullptr ? span->fragment : nullptr;
            if (section != nullptr && !last && point.x >= right - kVoicingEdgeGrip)
                boundary = section;
            else if (section != nullptr && !first && point.x >= left && point.x < left + kVoicingEdgeGrip)
                boundary = song->FragmentAt(section->position - 1, 3);
        }
        if (boundary != nullptr) {
            ResizeFragment(boundary, element);
            return;
        }
    }
    element->EditServices().previewBits = SongEditorSettings::Get().voicingChordPreview;
    element->MouseDown(point, buttons, clicks, modifiers);
    if (element->ChordDataChanged()) {
        element->ClearChordDataChanged();
        Refresh();
    }
    // A secondary press splits the section under the pointer, or glues it at its edge; the lane marks the
    // cut.
    if (buttons == 2) {
        const SongEditorRow* row = FindRow(kChordVoicingRow);
        if (row == nullptr)
            return;
        const int32 tick = std::clamp(TickAtX(*row, point.x, false), row->startTick,
                                      row->startTick + std::max(0, row->lengthTicks - 1));
        int32 snapped = -1;
        if (SplitOrGlueSection(tick, modifiers, &snapped) == 1) {
            element->SetPositionMarker(snapped);
        } else {
            element->SetPositionMarker(-1);
            if (UIWindow* window = Window())
                window->SetCursor(NativeCursor::kArrow);
        }
    }
}
