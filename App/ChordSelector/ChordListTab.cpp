/*
 * Builds the chord list tab: a filter row, a row of root and bass buttons, and rows of library
 * chords that pass the filters. The controls leave the selector's state alone and post messages to
 * its window, whose handler changes the state and calls the builders here again. A change of the
 * scale filter rebuilds the whole tab, since it also decides which root buttons exist; a change of
 * the note filter refills just the chord rows. Views are changed under the window's view lock,
 * with drawing off until the new content is in place.
 */
#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32 kRowLength = 10;
constexpr uint32 kRootStyle = 0x400F;
constexpr uint32 kBlackRootStyle = 0xC00F;
constexpr uint32 kBassStyle = 0x294007;
constexpr uint32 kListChordStyle = 0x1017;
// FillChordList finds the rows it replaces by this name, so no other child of content may carry
// it.
constexpr const char* kChordRowName = "chordgrp";
// OnNoteFilterKeys finds the small keyboard by this name.
constexpr const char* kNoteFilterKeysName = "notefilterkeys";

// A filter's check box: a change goes to the selector's looper as the filter's new value (which 0 is the
// scale filter, 1 the note filter).
UIControl* FilterBox(UIWindow* window, int32 which, int32 value, const char* help) {
    // The callback holds just the window and the filter's number, so a click touches no selector
    // state itself.
    auto* box = new UIControl("", [window, which](UIControl* changed) {
        CxMessage change(ChordPalette::kFilter);
        change.AddInt32("which", which);
        change.AddInt32("value", changed->Value());
        window->PostMessage(&change);
    });
    box->SetStyle(UIControl::kToggle);
    box->SetFaceStyle(UIControl::kFaceCheckBox);
    box->SetValue(value);
    box->SetSizeLimits(16, 16, 16, 16, UIView::kWeightFixed, 0.5f);
    box->SetHelpText(help);
    return box;
}

// The resolved chord: the current chord with root and bass as pitch classes of the scale.
Chord Resolved(const Chord& chord, const Scale& scale) {
    Chord resolved = chord;
    // A degree other than 0 marks a chord written in scale degrees, which needs the scale to give
    // absolute notes.
    if (resolved.degree != 0)
        resolved.FromScaleDegrees(&scale, false);
    return resolved;
}

} // namespace

// Sets copies of the library's chords on the root, drops those outside the filter scale, sorts the
// rest by complexity and then applies the note filter. A null filter skips the scale test, but
// scale is still needed, because the note test renders each chord in it. Without a library the
// list comes back empty.
void ChordPalette::ListChords(const Scale* filter, int16 root, uint16 noteMask, bool noteFilter,
                              const Scale& scale, std::vector<Chord>& out) {
    out.clear();
    const ChordLibrary* library = ChordLibrary::Current();
    if (library == nullptr)
        return;
    // No count is asked for: the index runs until the library returns null.
    for (int32 i = 0;; ++i) {
        const Chord* entry = library->ChordAt(i);
        if (entry == nullptr)
            break;
        if (entry->relative != 0 || entry->notecount <= 0)
            continue;
        // The scale test needs the chord on the chosen root, so a copy is moved there first and
        // the library's entry stays as it is.
        Chord chord = *entry;
        chord.SetRoot(root);
        if (filter != nullptr && !filter->ContainsChord(chord))
            continue;
        out.push_back(chord);
    }
    // The stable sort leaves chords of equal complexity in library order, so a refill does not
    // shuffle them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Chord& a, const Chord& b) { return a.Complexity() < b.Complexity(); });
    // A mask without notes asks for nothing, so it counts as a filter that is off.
    if (!noteFilter || (noteMask & 0xFFF) == 0)
        return;
    // Every wanted pitch class must sound, and further notes are allowed. With mask 0x091 (classes
    // 0, 4 and 7) a chord of 0, 4, 7 and 10 stays; one of 0, 3 and 7 goes, because class 4 is
    // missing.
    std::erase_if(out, [&](Chord& chord) {
        chord.Render(&scale);
        for (int32 pc = 0; pc < 12; ++pc) {
            if ((noteMask & (1u << pc)) != 0 && !chord.RenderedHasPitchClass(int16(pc)))
                return true;
        }
        return false;
    });
}

// The chord itself goes into the message, not the button, which a rebuild may have retired by the
// time the pick is handled.
void ChordPalette::PostPick(int32 kind, UIChordButton* button) {
    CxMessage pick(kPick);
    pick.AddInt32("kind", kind);
    // HandlePick uses this for bass buttons: 0 takes the bass off the current chord.
    pick.AddInt32("selected", button->IsSelected());
    AddChord(pick, "chord", button->GetChord());
    if (mWindow != nullptr)
        mWindow->PostMessage(&pick);
}

void ChordPalette::BuildChordListTab() {
    if (content == nullptr || !mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    // The loop ends only if Retire takes the child out of content, as the count is read anew in
    // each pass.
    while (content->CountChildren() > 0)
        Retire(content, content->ChildAt(content->CountChildren() - 1));
    content->SetInsets(20, 10, 20, 10);

    auto* filters = new UIView(UIView::kKindRow, "filters", 1.0f, 0.0f);
    UIWindow* window = mWindow;
    auto* scaleBox = FilterBox(window, 0, listConstrain,
                               "Check to show only chords that\nconform to the specified scale.");
    auto* notesBox = FilterBox(window, 1, listConstrainNotes,
                               "Check to show only chords that\ninclude the highlighted notes.");
    // The note filter's notes on a one-octave keyboard; a click opens a larger one that sets them.
    const int32 keySize = std::max(
        UIKeyboard::kMinHeight,
        int32(CxFontEngine::Instance()->LineBoxHeight(nullptr, CxFontEngine::Instance()->DefaultFont())));
    auto* noteKeys = new UIKeyboard(0, 11, keySize, false, nullptr);
    noteKeys->SetName(kNoteFilterKeysName);
    noteKeys->SetKeyMask(uint16(listConstrainNoteMask & 0xFFF));
    noteKeys->SetHelpText("The notes the chords must include.\nClick to choose them.");
    // The size is captured because the popup's keyboard is scaled from it.
    noteKeys->onClick = [this, keySize](UIKeyboard* small) { OpenNoteFilterKeyboard(small, keySize); };
    UIView* options = ButtonOptions();
    filters->AddChildren(new UITextView("Scale:", nullptr, 0xF30000, false), scaleBox,
                         TabScalePicker(FourCC("CASc"), FourCC("CASp")),
                         new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 20, 20, 1, 1, UIView::kWeightFixed, 0),
                         new UITextView("Notes Filter:", nullptr, 0xF30000, false), notesBox, noteKeys,
                         new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 20, 20, 1, 1, UIView::kWeightFixed, 0),
                         options);
    Adopt(content, filters);

    settings.RegisterGroup(FourCC("List"), &tabGroup.buttons);
    settings.RegisterGroup(FourCC("Lst/"), &tabGroup2.buttons);
    tabGroup.Reset(&settings, &chord, &scale);
    tabGroup2.Reset(&settings, &chord, &scale);
    const Chord resolved = Resolved(chord, scale);
    auto* notes = new UIView(UIView::kKindRow, "Notes", 0.0f, 0.0f);
    notes->SetSpacing(2);
    const int16 base = scale.Base();
    // The remainder of a negative pitch is negative, so 12 is added before the second one: -1
    // stays -1, then becomes 11.
    const int32 rootClass = ((resolved.RootPitch(&scale) % 12) + 12) % 12;
    // The buttons begin at the scale's base: with base 7 they run from 7 to 11 and then from 0 to
    // 6.
    for (int32 i = base; i < base + 12; ++i) {
        const int16 pc = int16(i % 12);
        if (listConstrain != 0 && !scale.ContainsPitchClass(pc))
            continue;
        Chord rootChord = resolved;
        rootChord.SetRoot(pc);
        rootChord.SetBass(-1);
        auto* rootButton = new UIChordButton(&rootChord, IsBlackKey(pc) ? kBlackRootStyle : kRootStyle);
        rootButton->SetName("rootnote");
        // RefreshListButtons reads the pitch class back from Tag when it gives the button a new
        // chord.
        rootButton->Tag = uint32(pc);
        rootButton->SetGroup(&tabGroup);
        tabGroup.buttons.push_back(rootButton);
        rootButton->SetClickCallback([this](UIChordButton* button) { PostPick(kPickRoot, button); });
        rootButton->SetSelected(pc == rootClass ? 1 : 0);
        Chord bassChord = resolved;
        bassChord.bass = pc;
        bassChord.bassalter = 0;
        auto* bassButton = new UIChordButton(&bassChord, kBassStyle);
        bassButton->SetName("bassnote");
        bassButton->Tag = uint32(pc);
        bassButton->SetGroup(&tabGroup2);
        tabGroup2.buttons.push_back(bassButton);
        bassButton->SetClickCallback([this](UIChordButton* button) { PostPick(kPickBass, button); });
        bassButton->SetSelected(chord.bass == pc ? 1 : 0);
        auto* entry = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.5f);
        entry->SetSpacing(1);
        entry->AddChildren(rootButton, bassButton);
        notes->AddChild(entry);
    }
    Adopt(content, notes);
    Adopt(content, new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 1, 20, 20, UIView::kWeightFixed, 0));
    // FillChordList takes the view lock again while it is held here, so the lock must allow
    // nesting on one thread.
    FillChordList();
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

void ChordPalette::FillChordList() {
    if (content == nullptr || !mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    // Counted downwards, because retiring a child moves the ones after it. Matching by name spares
    // the filter row and the root and bass buttons.
    for (int32 i = content->CountChildren() - 1; i >= 0; --i) {
        UIView* child = content->ChildAt(i);
        if (std::strcmp(child->Name(), kChordRowName) == 0)
            Retire(content, child);
    }
    const Chord resolved = Resolved(chord, scale);
    std::vector<Chord> chords;
    ListChords(listConstrain != 0 ? &scale : nullptr, resolved.RootOrZero(), uint16(listConstrainNoteMask),
               listConstrainNotes != 0, scale, chords);
    settings.RegisterGroup(FourCC("List"), &chordGroupsGroup.buttons);
    chordGroupsGroup.Reset(&settings, &chord, &scale);
    UIView* row = nullptr;
    for (const Chord& listed : chords) {
        auto* button = new UIChordButton(&listed, kListChordStyle);
        button->SetName("listchord");
        button->SetGroup(&chordGroupsGroup);
        chordGroupsGroup.buttons.push_back(button);
        button->SetClickCallback([this](UIChordButton* clicked) { PostPick(kPickType, clicked); });
        button->SetSelected(std::strcmp(listed.name, resolved.name) == 0 ? 1 : 0);
        // A row is opened for the first chord and whenever the last one is full: 23 chords give
        // rows of 10, 10 and 3.
        if (row == nullptr || row->CountChildren() >= kRowLength) {
            row = Adopt(content, (new UIView(UIView::kKindRow, kChordRowName, 0.0f, 0.0f))->SetSpacing(2));
            if (row == nullptr) {
                delete button;
                break;
            }
        }
        if (Adopt(row, button) == nullptr)
            break;
    }
    // When no chord passes, a tiny view stands in for the rows. It carries their name, so the next
    // fill retires it as well.
    if (row == nullptr)
        Adopt(content, new UIView(CxRect(0, 0, 1, 1), kChordRowName, 0, 1, 1, 1, 1, UIView::kWeightFixed, 0));
    mWindow->RootView()->RequestRelayout(0, CxPoint(0, 0));
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

// Gives the present root and bass buttons the new chord instead of recreating them, so each keeps
// its own pitch class from Tag.
void ChordPalette::RefreshListButtons() {
    if (!mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    for (UIChordButton* button : tabGroup.buttons) {
        Chord copy = chord;
        copy.FromScaleDegrees(&scale, false);
        copy.SetRoot(int16(button->Tag));
        copy.SetBass(-1);
        button->SetChord(&copy);
    }
    for (UIChordButton* button : tabGroup2.buttons) {
        Chord copy = chord;
        copy.FromScaleDegrees(&scale, false);
        copy.bass = int16(button->Tag);
        copy.bassalter = 0;
        button->SetChord(&copy);
        button->SetSelected(chord.bass == int16(button->Tag) ? 1 : 0);
    }
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

// Opens a keyboard three times as large beside the small one, starting with the same notes marked.
// Does nothing when the view is no keyboard or is in no window.
void ChordPalette::OpenNoteFilterKeyboard(UIView* small, int32 keySize) {
    auto* shown = dynamic_cast<UIKeyboard*>(small);
    UIWindow* window = small != nullptr ? small->Window() : nullptr;
    if (shown == nullptr || window == nullptr)
        return;
    auto* keys = new UIKeyboard(0, 11, keySize * 3, true, nullptr);
    keys->SetName("notefilterpopup");
    keys->SetKeyMask(uint16(shown->GetKeyMask()));
    // Each toggle is applied at once on the looper, which owns the filter and rebuilds the rows.
    keys->onToggle = [window](UIKeyboard* changed) {
        CxMessage change(kFilterKeys);
        // One bit for each of the keys 0 to 11.
        change.AddInt32("mask", int32(changed->GetKeyMask() & 0xFFF));
        window->PostMessage(&change);
    };
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
    column->AddChild(keys);
    const CxRect frame = small->Frame();
    // The popup is anchored to an empty rectangle halfway down the small keyboard's right edge, on
    // a whole pixel: top 10 and bottom 31 give 20.
    const float middle = std::floor((frame.top + frame.bottom) / 2);
    window->OpenPopupWithCancel(CxRect(frame.right, middle, frame.right, middle), 0, column, nullptr,
                                UIWindow::kPopupOk, 0, nullptr);
}

// Stores the mask even when the views cannot be locked; the small keyboard merely mirrors it.
void ChordPalette::OnNoteFilterKeys(int32 mask) {
    // Twelve bits never reach the sign of an int16, so the casts back to uint16 give the same
    // mask.
    listConstrainNoteMask = int16(mask & 0xFFF);
    if (mWindow->LockViews()) {
        if (auto* small = dynamic_cast<UIKeyboard*>(mWindow->FindView(kNoteFilterKeysName))) {
            small->SetKeyMask(uint16(listConstrainNoteMask));
            small->Invalidate();
        }
        mWindow->UnlockViews();
    }
    // With the filter's box unchecked the mask has no effect on the rows, so they are left alone.
    if (listConstrainNotes != 0)
        FillChordList();
}
