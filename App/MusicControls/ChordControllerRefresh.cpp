// The full chord controller's refresh: every sub-control rebuilt from one chord under the window's view
// lock, and the chord-type and scale menus both pickers fill from the libraries.
#include "App/MusicControls/UIChordController.h"

#include "App/MusicControls/PickerLibraries.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kNumerals[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                       "VII", "VIII", "IX",  "X",  "XI", "XII"};
// Notation 0 names both spellings of a black key, 1 the sharp, any other the flat.
const char* NoteName(int32 pitchClass, int32 notation) {
    // The double modulo folds any pitch class into 0 to 11, negative ones too: -1 % 12 is -1 in
    // C++, and (-1 + 12) % 12 gives 11.
    const int32 k = ((pitchClass % 12) + 12) % 12;
    if (notation == 0)
        return Scale::SharpFlatNoteNames().ItemAt(k);
    return notation == 1 ? Scale::SharpNoteNames().ItemAt(k) : PitchClassName(k, true, false);
}

// The index test comes before the lookup, so a degree past the scale's used intervals is never
// looked up. A negative pitch class from the lookup means that the altered degree does not exist.
bool HasDegree(const Scale& scale, int32 degree, int32 alteration) {
    return scale.HasNotes() && degree < scale.UsedIntervalCount() &&
           scale.PitchClassAtDegree(degree, alteration, true) >= 0;
}

// Counts degrees from the first up to the first gap, at most 12, so every degree below the result
// can be offered without another test. A scale without notes gives 0.
int32 ConsecutiveDegrees(const Scale& scale) {
    int32 count = 0;
    while (count < 12 && HasDegree(scale, count, 0))
        ++count;
    return count;
}

// Searches depth first, testing an item before its submenu, because grouped library menus may hold
// the marked entry below the top level. A null menu ends the loop at once, which is what lets
// Submenu() be passed on untested.
UIMenuItem* FirstMarked(UIMenu* menu) {
    for (int32 i = 0; menu != nullptr && i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->IsMarked())
            return item;
        if (UIMenuItem* inner = FirstMarked(item->Submenu()))
            return inner;
    }
    return nullptr;
}

} // namespace

// Returns how many entries were added, which FillChordMenu uses to decide whether the popup is
// enabled. A library hook that returns zero or more has filled the menu itself and its count is
// passed on; a negative count falls through to the flat list below.
int32 FillChordTypeMenu(UIMenu* menu, const CxMessage& templateMessage, const char* selected,
                        const Scale* filter, int16 root, bool markOutside) {
    int32 added = 0;
    ChordLibrary* library = ChordLibrary::Current();
    const PickerLibraries& libraries = PickerLibraries::Get();
    if (filter == nullptr && libraries.chordMenu) {
        const int32 grouped = libraries.chordMenu(menu, templateMessage, selected);
        if (grouped >= 0)
            return grouped;
    }
    if (filter != nullptr && libraries.scaleChordMenu) {
        const int32 grouped =
            libraries.scaleChordMenu(menu, templateMessage, selected, *filter, root, markOutside);
        if (grouped >= 0)
            return grouped;
    }
    for (int32 i = 0; library != nullptr && library->ChordAt(i) != nullptr; ++i) {
        const Chord* type = library->ChordAt(i);
        std::string label = type->name;
        if (filter != nullptr) {
            // The test runs on a copy moved to the wanted root, so the library's own chord keeps
            // its root.
            Chord moved = *type;
            moved.SetRoot(root);
            if (!filter->ContainsChord(moved)) {
                if (!markOutside)
                    continue;
                // With markOutside a chord that does not fit stays selectable and gets a suffix;
                // without it the chord is left out and not counted.
                label += " (!)";
            }
        }
        CxMessage message(templateMessage);
        // The message carries the plain name, not the label, so a receiver can look the type up
        // even when the label ends in " (!)".
        message.AddString("name", type->name);
        message.AddPointer("object", type);
        auto* item = new UIMenuItem(label.c_str(), &message, 0, 0);
        item->SetMarked(selected != nullptr && std::strcmp(selected, type->name) == 0);
        menu->AddItem(item);
        ++added;
    }
    return added;
}

// Works as FillChordTypeMenu does, without a filter: the hook's menu wins unless its count is
// negative, then the library is listed until ScaleAt returns null.
int32 FillScaleMenu(UIMenu* menu, const CxMessage& templateMessage, const char* selected) {
    int32 added = 0;
    ScaleLibrary* library = ScaleLibrary::Current();
    if (PickerLibraries::Get().scaleMenu) {
        const int32 grouped = PickerLibraries::Get().scaleMenu(menu, templateMessage, selected);
        if (grouped >= 0)
            return grouped;
    }
    for (int32 i = 0; library != nullptr && library->ScaleAt(i) != nullptr; ++i) {
        const Scale* each = library->ScaleAt(i);
        CxMessage message(templateMessage);
        message.AddString("name", each->name);
        message.AddPointer("object", each);
        auto* item = new UIMenuItem(each->name, &message, 0, 0);
        item->SetMarked(selected != nullptr && std::strcmp(selected, each->name) == 0);
        menu->AddItem(item);
        ++added;
    }
    return added;
}

// Null changes nothing, and a controller that is not full only shows the chord. Otherwise the
// steps depend on their order: fitting may replace the chord, and filling the bass selector may
// drop its bass, so the keyboard and the label come last.
void UIChordController::UpdateFromChord(const Chord* shown) {
    if (shown == nullptr)
        return;
    if (!mFull) {
        ShowChord(*shown);
        return;
    }
    // The chord is what the window draws: it changes under the view lock, the lock taken before any
    // other (a window that refuses it is going away).
    UIWindow* window = Window();
    if (window != nullptr) {
        if (!window->LockViews())
            return;
        // Drawing stays off while the menus are half filled. No return may be added between here
        // and the end without turning drawing on again and releasing the lock.
        window->EnableDrawing(false);
    }
    chord = *shown;
    chord.Render(&scale);
    int32 counts[12] = {};
    // The counts are needed only under the constraint: the root selector prints them and
    // FitToScale skips roots that have none. Without it they stay zero and are not shown.
    if (constrain) {
        ChordLibrary* library = ChordLibrary::Current();
        for (int16 root = 0; root < 12 && library != nullptr; ++root) {
            CxOwningList<Chord> fitting;
            library->ListChordsInScale(scale, root, fitting);
            counts[root] = fitting.CountItems();
        }
        FitToScale(counts);
    }
    // Remembered after the fit, because FitToScale starts its search from the root of the previous
    // refresh.
    mLastRoot = chord.RootOrZero();
    FillRootSelector(counts);
    FillChordMenu();
    FillBassSelector();
    // The octave control's value is one below the chord's octave, so octave 4 is set as 3; a
    // negative octave means none is set and has its own value.
    mOctave->SetValue(chord.Octave() < 0 ? kOctaveUnsetValue : chord.Octave() - 1);
    FillVoicingMenu();
    ShowOnKeyboard();
    SetLabel(chord.NameText(notation, &scale), false);
    if (window != nullptr) {
        window->EnableDrawing(true);
        window->UnlockViews();
    }
}

// One number tells the kinds of root apart: 0 to 11 is a pitch class, -2 - d a degree and -102 - d
// a lowered degree, with d counted from zero. "III" is therefore -4 and "bIII" -104. The headings
// and the divider use values outside these ranges.
void UIChordController::FillRootSelector(const int32 chordCounts[12]) {
    mRoot->ClearItems();
    mRoot->AddItem("-Notes:", -1000);
    for (int32 k = 0; k < 12; ++k) {
        const bool inScale = scale.ContainsPitchClass(int16(k));
        if (constrain && !inScale)
            continue;
        std::string text = NoteName(k, notation);
        if (constrain)
            text += " (" + std::to_string(chordCounts[k]) + " chords)";
        if ((mFlags & kMarkOutsideScale) != 0 && !inScale)
            text += " (!)";
        mRoot->AddItem(text.c_str(), k);
    }
    mRoot->AddItem("-", -1003);
    mRoot->AddItem("-Roman Numerals:", -1001);
    for (int32 d = 0; d < 12; ++d) {
        // Under the constraint a lowered degree is offered only if the scale yields it, it is not
        // the first, and its pitch class differs from the degree before; otherwise the same note
        // would be listed twice.
        const bool lowered =
            !constrain || (HasDegree(scale, d, -1) && d > 0 &&
                           scale.PitchClassAtDegree(d, -1, true) != scale.PitchClassAtDegree(d - 1, 0, true));
        if (lowered)
            mRoot->AddItem((std::string("b") + kNumerals[d]).c_str(), -102 - d);
        if (!constrain || HasDegree(scale, d, 0))
            mRoot->AddItem(kNumerals[d], -2 - d);
    }
    if (chord.degree != 0)
        mRoot->SetValue((chord.basealter < 0 ? -100 : 0) - chord.base - 2);
    else
        mRoot->SetValue((chord.RootOrZero() + 360) % 12);
}

void UIChordController::FillChordMenu() {
    UIMenu* menu = mChordPopup->Menu();
    menu->RemoveAllItems();
    // Either the constraint or the marking flag brings in the scale. If both are set, marking
    // wins: chords outside the scale are listed with their suffix instead of being left out.
    const bool filtered = constrain || (mFlags & kMarkOutsideScale) != 0;
    CxMessage templateMessage(changeCode);
    templateMessage.AddPointer("chordcontroller", this);
    const int16 root = int16(chord.degree != 0 ? (scale.Base() + scale.DegreeInterval(chord.base)) % 12
                                               : chord.RootOrZero() % 12);
    const int32 added = FillChordTypeMenu(menu, templateMessage, chord.name, filtered ? &scale : nullptr,
                                          root, (mFlags & kMarkOutsideScale) != 0);
    if (filtered)
        mChordPopup->SetEnabled(added > 0);
    // The marked entry can lie in a submenu, so its label is put on the popup's face here. If
    // nothing is marked, the face keeps its text.
    if (UIMenuItem* marked = FirstMarked(menu))
        mChordPopup->SetLabel(marked->Label());
}

void UIChordController::FillBassSelector() {
    mBass->ClearItems();
    mBass->AddItem("Root", kNoBassValue);
    mBass->AddItem("-", -1000);
    // A chord given by degree gets its bass by degree as well, a chord with a fixed root gets note
    // names; the values follow the root selector's scheme.
    if (chord.degree != 0)
        mBass->AddDegreeItems(ConsecutiveDegrees(scale));
    else
        for (int32 k = 0; k < 12; ++k)
            mBass->AddItem(NoteName(k, notation), k);
    if (chord.bass < 0) {
        mBass->SetValue(kNoBassValue);
    } else if (chord.degree == 0) {
        mBass->SetValue(chord.BassPitch(&scale) % 12);
    } else if (HasDegree(scale, chord.bass, chord.bassalter)) {
        mBass->SetValue((chord.bassalter < 0 ? -100 : 0) - chord.bass - 2);
    } else {
        // The scale has no such degree, so the bass is removed from the chord itself and not just
        // from the selector. The keyboard and the name, refreshed afterwards, then agree with
        // "Root".
        mBass->SetValue(kNoBassValue);
        chord.bass = Chord::kNoBass;
        chord.bassalter = 0;
    }
}

void UIChordController::FillVoicingMenu() {
    if (mVoicingPopup == nullptr)
        return;
    UIMenu* menu = mVoicingPopup->Menu();
    menu->RemoveAllItems();
    CxString& voicing = chord.VoicingText();
    // Presets are known by name: the text before "@", never the whole voicing with its sections.
    const CxString name = VoicingName(voicing.Text());
    // Has to be the first item, since the next line marks it by index 0. An empty voicing text is
    // the closed voicing.
    menu->AddItem(new UIMenuItem("Closed Voicing", DataItem(CxString("CVNone"), "value")));
    menu->ItemAt(0)->SetMarked(voicing.Length() == 0);
    menu->AddItem(new UIMenuItem("Edit Voicing...", DataItem(CxString("CVEdit"), "value")));
    menu->AddSeparator();
    auto* presets = new UIMenuItem("Presets:", static_cast<const CxMessage*>(nullptr), 0, 0);
    presets->SetEnabled(false);
    menu->AddItem(presets);
    if (PickerLibraries::Get().voicings) {
        std::vector<PickerLibraries::Voicing> entries;
        PickerLibraries::Get().voicings(chord.notecount, name, entries);
        for (const auto& entry : entries) {
            auto* item =
                new UIMenuItem(entry.label.c_str(), DataItem(CxString(entry.voicing.c_str()), "value"));
            item->SetMarked(entry.marked);
            menu->AddItem(item);
        }
    }
    mVoicingPopup->SetHelpText(
        "Set chord voicing/inversion.\n'Closed' means the root position chord (Root-3rd-5th-7th-etc)");
    // A voicing that matches no preset leaves nothing marked, and the face then shows its own
    // name.
    if (FirstMarked(menu) != nullptr)
        mVoicingPopup->UpdateLabel();
    else
        mVoicingPopup->SetLabel(name.Text());
}

void UIChordController::ShowOnKeyboard() {
    if (mKeyboard == nullptr)
        return;
    mKeyboard->ClearKeys();
    // Rendered again because FitToScale or FillBassSelector may have changed the chord since the
    // first rendering. Without notes the keyboard is left cleared.
    chord.Render(&scale);
    if (chord.renderedcount <= 0)
        return;
    int32 low = chord.rendered[0], high = chord.rendered[0];
    for (int32 i = 1; i < chord.renderedcount; ++i) {
        low = std::min<int32>(low, chord.rendered[i]);
        high = std::max<int32>(high, chord.rendered[i]);
    }
    // Moves the chord down by whole octaves until its lowest note lies in 0 to 11. Notes 67 to 79
    // give first 7 and shift -60, so the range is 7 to 19 and the intervals are kept.
    const int32 first = (low + 120) % 12;
    const int32 shift = first - low;
    mKeyboard->SetRange(first, high + shift);
    // Rounds the highest key up to octaves, (19 + 11) / 12 = 2, and wider ranges get a lower
    // keyboard: 48 below four octaves, down to 20 above six.
    const int32 octaves = (high + shift + 11) / 12;
    mKeyboard->SetHeight(octaves < 4 ? 48 : (octaves == 4 ? 36 : (octaves <= 6 ? 24 : 20)));
    for (int32 i = 0; i < chord.renderedcount; ++i)
        mKeyboard->SetKey(chord.rendered[i] + shift, true);
    mKeyboard->SetRootKey(uint8(first), true);
    if (chord.bass >= 0)
        mKeyboard->SetBassKey(uint8(chord.BassPitch(&scale) % 12), true);
}

// Returns true only if it replaced the chord. A scale without notes, a chord that already fits and
// a scale in which nothing fits all leave it as it was.
bool UIChordController::FitToScale(const int32 chordCounts[12]) {
    if (!scale.HasNotes() || scale.ContainsChordNotes(chord))
        return false;
    // The same chord type on the nearest root above the last one that fits, else the first chord of the
    // lowest root that has any.
    Chord candidate = chord;
    // The candidate is given by pitch class, so a chord found here no longer follows a scale
    // degree.
    candidate.degree = 0;
    for (int32 step = 0; step < 12; ++step) {
        // Twelve steps upward try every pitch class once, beginning with the last root: from 10,
        // step 3 gives 13 % 12 = 1. A negative last root starts at 0.
        candidate.SetRoot(int16((std::max<int32>(mLastRoot, 0) + step) % 12));
        if (scale.ContainsChordNotes(candidate)) {
            chord = candidate;
            // The chord changed without the user choosing it, so the target is told: here with the
            // new "note", below with the new "name" instead. A zero change code or a missing
            // window sends nothing.
            CxMessage message(changeCode);
            message.AddPointer("chordcontroller", this);
            message.AddInt32("note", chord.RootOrZero());
            if (changeCode != 0 && Window() != nullptr)
                Window()->PostMessageTo(&message, UIView::Target());
            return true;
        }
    }
    ChordLibrary* library = ChordLibrary::Current();
    for (int16 root = 0; root < 12 && library != nullptr; ++root) {
        if (chordCounts[root] == 0)
            continue;
        CxOwningList<Chord> fitting;
        library->ListChordsInScale(scale, root, fitting);
        if (fitting.CountItems() == 0)
            continue;
        // The list owns its chords and frees them when this pass ends, so the chord is changed
        // from the item before that, and the message reads the name from the controller's own
        // chord.
        chord.ChangeChord(*fitting.ItemAt(0), true);
        CxMessage message(changeCode);
        message.AddPointer("chordcontroller", this);
        message.AddString("name", chord.name);
        if (changeCode != 0 && Window() != nullptr)
            Window()->PostMessageTo(&message, UIView::Target());
        return true;
    }
    return false;
}
