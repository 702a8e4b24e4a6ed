// The scale and key pop-up of a master-track scale label: the base note on a keyboard of buttons, the
// common scales and the modes, any library scale from "Other:", and whether the chords below follow the
// new scale degree by degree.
#include "App/MusicControls/UIChordController.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// OpenScalePopup builds the pop-up from rows of radio buttons whose view names the click handlers
// rely on. ScaleBaseButtonClicked and ScaleButtonClicked climb to the pop-up's top view, set the
// buttons under the view lock, release it, and pass a small edit to ChangeFragmentScale. That
// method does the work under the view and song locks, converting chords around the edit when they
// are to follow the scale. The last "Other" scale and the closest-match setting are shared state
// that outlives one opening.
constexpr uint32 kRoleListSelection = 0xF70000;
constexpr uint32 kRadioStyle = 0x21 | UIControl::kRadioActsAgain;
constexpr const char* kOther = "Other";

// A row without names of its own shows the seven church modes, as the scale record names them.
struct Named {
    const char* row;
    // Unused places are null and are skipped; with all three null the row falls back to the modes.
    const char* names[3];
};
// Each text serves as the button's label, its view name and the key looked up in the library, and
// it is compared with the scale's own name, so it has to match these exactly. The "Other:" row is
// absent because its two controls are handled apart.
constexpr Named kRows[] = {
    {"scalegrp1", {"Major", "Harmonic Major", "Melodic Major"}},
    {"scalegrp2", {"Minor", "Harmonic Minor", "Melodic Minor"}},
    {"scalegrp5", {}},
    {"scalegrp3", {"Major Set", "Minor Set", "Major+Minor Set"}},
};

// The pointers are borrowed from the table or from the mode list, so a caller that keeps a name
// copies it.
std::vector<const char*> RowNames(const Named& row) {
    std::vector<const char*> names;
    for (const char* name : row.names)
        if (name != nullptr)
            names.push_back(name);
    if (names.empty()) {
        const Scale::NameList& modes = Scale::ModeNames();
        for (int32 i = 0; i < modes.CountItems(); ++i)
            names.push_back(modes.ItemAt(i));
    }
    return names;
}

// The spelling depends on the scale, so the same black key may read as a sharp in one and a flat
// in another. Labels therefore have to be made again after a scale change.
std::string NoteLabel(int16 note, const Scale& scale) {
    CxString name;
    NoteNameString(name, note, false, &scale, true);
    return name.Text();
}

// Most presets say which scale they set; the two plain ones read otherwise.
std::string PresetHelp(const char* name) {
    if (std::strcmp(name, "Major") == 0)
        return "Set scale";
    if (std::strcmp(name, "Minor") == 0)
        return "Set scale to Natural Minor";
    return std::string("Set scale to ") + name;
}

UIView* Gap(float width) {
    auto* gap = new UIView(UIView::kKindNone, nullptr, 0, 0);
    gap->SetSizeLimits(width, width, 1, 1, UIView::kWeightFixed, 0);
    return gap;
}

} // namespace

int32 SongEditor::findClosestMatchForChords = 1;
// Holds the library scale that "Other" stands for. ScaleButtonClicked reads it whenever that
// choice is pressed.
std::string SongEditor::lastOtherScaleName;

// Callers read and write through the pointer, so the check box and the scale edit work on the same
// value. The result is never null.
int32* SongEditor::ClosestMatchSetting() {
    // The main window keeps it with its stored settings; without one, for the run.
    const SongEditorSettings& settings = SongEditorSettings::Get();
    if (settings.preferenceSlot)
        if (int32* slot = settings.preferenceSlot("find_closest_match_for_chords"))
            return slot;
    return &findClosestMatchForChords;
}

UILayer* SongEditor::OpenScalePopup(CxPoint position, SongFragment* fragment) {
    if (fragment == nullptr || Window() == nullptr)
        return nullptr;
    const Scale& current = fragment->scale;
    CxString path;
    fragment->GetDisplayPath(path);
    UIView* content = PopupFrame::ValueContent("Scale", path.Text());

    // The reference to the current scale is used just while the buttons are built. The stored
    // callback captures only the editor and the note, and finds the fragment in the button's user
    // data.
    auto noteButton = [this, fragment, &current](int16 note) {
        CxMessage message(FourCC("note"));
        message.AddInt32("base", note);
        auto* button = new UIControl(NoteLabel(note, current).c_str(), &message, nullptr);
        // The number in the name is read back later: "note10" is compared as a whole to pick the
        // pressed button, and parsed to relabel the black keys.
        button->SetName(("note" + std::to_string(note)).c_str());
        button->SetStyle(kRadioStyle);
        button->SetSelectedColor(kRoleListSelection);
        button->SetHelpText("Set scale base note");
        button->SetSizeLimits(40, 40, 24, 48, UIView::kWeightFixed, 0.5f);
        button->SetValue(current.Base() == note ? 1 : 0);
        button->SetUserData(fragment);
        button->SetCallback([this, note](UIControl* pressed) {
            ScaleBaseButtonClicked(pressed, static_cast<SongFragment*>(pressed->UserData()), note);
        });
        return button;
    };
    auto* black = new UIView(UIView::kKindRow, "notegrp1", 0, 0);
    // The second gap is as wide as a button and leaves the place between 3 and 6 empty, where a
    // keyboard has no black key.
    black->AddChildren(Gap(16), noteButton(1), noteButton(3), Gap(40), noteButton(6), noteButton(8),
                       noteButton(10));
    auto* white = new UIView(UIView::kKindRow, "notegrp2", 0, 0);
    for (const int16 note : {0, 2, 4, 5, 7, 9, 11})
        white->AddChild(noteButton(note));
    content->AddChildren(black, white, Gap(1));

    // Set once any preset carries the current scale's name. If none does, "Other:" is switched on
    // and its menu enabled.
    bool matched = false;
    for (const Named& row : kRows) {
        auto* group = new UIView(UIView::kKindRow, row.row, 0, 0);
        group->SetSpacing(4);
        for (const char* name : RowNames(row)) {
            auto* button = new UIControl(name, uint32(FourCC("note")), nullptr);
            button->SetName(name);
            button->SetStyle(kRadioStyle);
            button->SetSelectedColor(kRoleListSelection);
            button->SetHelpText(PresetHelp(name).c_str());
            // Seven modes share one row: their labels sit close to the edges.
            if (std::strcmp(row.row, "scalegrp5") == 0)
                button->SetPadding(-1, 2);
            const bool on = std::strcmp(current.name, name) == 0;
            matched = matched || on;
            button->SetValue(on ? 1 : 0);
            button->SetUserData(fragment);
            // A copy of its own, because the callback runs long after this loop and its borrowed
            // name are gone.
            const std::string chosen = name;
            button->SetCallback([this, chosen](UIControl* pressed) {
                ScaleButtonClicked(pressed, static_cast<SongFragment*>(pressed->UserData()), chosen);
            });
            group->AddChild(button);
        }
        content->AddChild(group);
    }
    auto* otherRow = new UIView(UIView::kKindRow, "scalegrp4", 0, 0);
    otherRow->SetSpacing(4);
    auto* other = new UIControl("Other:", uint32(FourCC("note")), nullptr);
    other->SetName("Other:");
    other->SetStyle(kRadioStyle);
    other->SetSelectedColor(kRoleListSelection);
    other->SetHelpText("Select scale from the menu");
    other->SetValue(matched ? 0 : 1);
    other->SetUserData(fragment);
    other->SetCallback([this](UIControl* pressed) {
        ScaleButtonClicked(pressed, static_cast<SongFragment*>(pressed->UserData()), kOther);
    });
    if (lastOtherScaleName.empty())
        lastOtherScaleName = "Chromatic";
    else if (!matched)
        lastOtherScaleName = current.name;
    // The library's record menu: its scales of a group in that group's submenu, the one named marked.
    auto* menu = new UIMenu();
    FillScaleMenu(menu, CxMessage(FourCC("scal")), lastOtherScaleName.c_str());
    auto* field =
        new UIPopupField(CxRect(), "UISC", nullptr, UIPopupField::kSelectText, -1.0f, menu, 3, nullptr);
    field->SetHelpText("Select a scale from the menu");
    field->SetSizeLimits(-1, 300, -1, -1, UIView::kWeightFixed, 0.5f);
    field->UpdateLabel();
    // The menu can be used just while "Other:" is on; ScaleButtonClicked keeps the two in step
    // afterwards.
    field->SetEnabled(!matched);
    field->selectionFunctionObject = [this, other](UIPopupField*, UIMenuItem* item) {
        const char* name = nullptr;
        if (item == nullptr || item->Message() == nullptr ||
            item->Message()->FindString("name", &name) != kCxOk || name == nullptr)
            return;
        // Stored before the call, since ScaleButtonClicked takes the scale for "Other" from here.
        // The radio button is passed as the pressed control, so the climb to the top view starts
        // inside the pop-up.
        lastOtherScaleName = name;
        ScaleButtonClicked(other, static_cast<SongFragment*>(other->UserData()), kOther);
    };
    // The order counts: ScaleButtonClicked reaches the radio button as child 0 and the field as
    // child 1.
    otherRow->AddChildren(other, field);
    auto* closest =
        new UICheckBox("Find Closest Match For Chords On The New Scale", uint32(0), nullptr, false);
    closest->SetName("closestmatch");
    closest->SetHelpText(
        "Check to adjust chord notes when the scale changes.\nThis is useful when you change the "
        "scale (e.g. from C Major to D Minor)\nto listen to your composition in another key.\nThis "
        "function works best with 7-degree scales, using other scales\nmay or may not work. E.g. "
        "converting the chords of a Major scale to\nPentaton is not possible.");
    closest->SetValue(*ClosestMatchSetting() != 0 ? 1 : 0);
    // Ticking the box just stores 0 or 1. The chords are not touched until the next base note or
    // scale is chosen.
    closest->SetCallback([](UIControl* box) { *ClosestMatchSetting() = box->Value() > 0 ? 1 : 0; });
    content->AddChildren(otherRow, closest);
    return OpenChangePopupFrame(position, content);
}

void SongEditor::ScaleBaseButtonClicked(UIControl* pressed, SongFragment* fragment, int16 note) {
    // The rows are looked up by name from the topmost view, so the handler needs no pointer to the
    // pop-up.
    UIView* popup = pressed;
    while (popup->Parent() != nullptr)
        popup = popup->Parent();
    {
        // The press runs on the mouse worker while the window thread may be drawing these buttons.
        UIWindow* window = Window();
        // Without the lock the press is dropped whole: neither the buttons nor the scale change.
        if (window == nullptr || !window->LockViews())
            return;
        // Whole names are compared, so "note1" does not also light "note10". The gaps in the black
        // row are plain views, which the cast skips.
        for (const char* row : {"notegrp1", "notegrp2"})
            if (UIView* group = popup->FindChild(row))
                for (int32 i = 0; i < group->CountChildren(); ++i)
                    if (auto* button = dynamic_cast<UIControl*>(group->ChildAt(i)))
                        button->SetValue(std::string(button->Name()) == "note" + std::to_string(note) ? 1
                                                                                                      : 0);
        // Released before the edit, because ChangeFragmentScale takes the view lock itself and
        // then the song lock.
        window->UnlockViews();
    }
    ChangeFragmentScale(popup, fragment, [note](Scale& scale) { scale.SetBase(note); });
}

void SongEditor::ScaleButtonClicked(UIControl* pressed, SongFragment* fragment, const std::string& name) {
    UIView* popup = pressed;
    while (popup->Parent() != nullptr)
        popup = popup->Parent();
    const bool other = name == kOther;
    {
        UIWindow* window = Window();
        if (window == nullptr || !window->LockViews())
            return;
        // "Other" equals none of these names, so that choice switches every preset off.
        for (const Named& row : kRows)
            if (UIView* group = popup->FindChild(row.row))
                for (int32 i = 0; i < group->CountChildren(); ++i)
                    if (auto* button = dynamic_cast<UIControl*>(group->ChildAt(i)))
                        button->SetValue(name == button->Name() ? 1 : 0);
        if (UIView* group = popup->FindChild("scalegrp4"); group != nullptr && group->CountChildren() > 1) {
            if (auto* button = dynamic_cast<UIControl*>(group->ChildAt(0)))
                button->SetValue(other ? 1 : 0);
            group->ChildAt(1)->SetEnabled(other);
        }
        window->UnlockViews();
    }
    // The menu's scale is resolved now and captured by value, so the edit does not read the shared
    // name later.
    const std::string chosen = other ? lastOtherScaleName : name;
    ChangeFragmentScale(popup, fragment, [chosen](Scale& scale) {
        // The library fills in the scale, so the base is saved and put back: a fragment on base 2
        // that changes to "Minor" stays on 2. Without a library the scale is left as it was.
        const int16 base = scale.Base();
        if (const ScaleLibrary* library = ScaleLibrary::Current())
            library->GetScale(chosen.c_str(), scale);
        scale.SetBase(base);
    });
}

// Runs the caller's edit between two halves of a chord conversion. Everything that touches the
// song happens inside the locked block; the labels, the refresh, the event and the recorded step
// follow it.
void SongEditor::ChangeFragmentScale(UIView* popup, SongFragment* fragment,
                                     const std::function<void(Scale&)>& change) {
    if (song == nullptr)
        return;
    std::string step;
    {
        // The pop-up's press runs on the mouse worker while the window paints: the view lock, then the song
        // lock, around the edit.
        UIViewLock views(Window());
        CxAutoLock songHold(song->GetLock());
        // Tested under the lock so the fragment cannot go away in between. The root is accepted
        // even when it does not count as a shown section.
        if (!songHold.IsLocked() || (!SectionStillShown(fragment) && fragment != song->GetRoot()))
            return;
        const int32 notation = song->GetRoot()->chordNotation & 0xF;
        // Under these two notations chords are turned into degrees just for the edit and back
        // again afterwards; under the others they stay in the song's own degree notation.
        const bool absolute = notation == 0 || notation == 15;
        // Read once, so that both halves of the conversion agree even if the box is clicked
        // meanwhile.
        const bool follow = *ClosestMatchSetting() != 0;
        // Has to come before the edit, while the old scale still gives the degrees. In C major a
        // chord on G becomes the fifth degree; once the scale is D minor, that degree is A.
        if (follow)
            song->ConvertChordsToScaleDegrees(fragment, nullptr, absolute ? 1 : notation);
        change(fragment->scale);
        if (follow) {
            // The chords are fitted while they still count in degrees, and only then turned back
            // through the new scale.
            song->FitChordsToScale(fragment, &fragment->scale);
            if (absolute)
                song->ConvertChordsFromScaleDegrees(fragment, nullptr);
        }
        song->InvalidateRange(0, kWholeSong, true);
        // Notes sounding in the old key would not be ended by the events rebuilt for the new one.
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            for (int32 i = 0; i < song->CountTracks(); ++i)
                engine->TrackAllNotesOff(song->TrackAt(i));
        // Naming the scale fills its name buffer, which painting reads.
        step = std::string("Scale changed to '") + fragment->scale.ReadableName() + "'";
    }
    if (UIView* black = popup != nullptr ? popup->FindChild("notegrp1") : nullptr)
        for (int32 i = 0; i < black->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIControl*>(black->ChildAt(i))) {
                // Takes the digits after the four letters, so "note10" gives 10. A control in this
                // row needs such a name, as std::stoi throws when it finds no number.
                const int16 note = int16(std::stoi(std::string(button->Name()).substr(4)));
                button->SetLabel(NoteLabel(note, fragment->scale).c_str(), true);
            }
    Refresh();
    if (SongEditorContext* context = EditorContext()) {
        context->RaiseEvent("FragmentDataChanged", nullptr, fragment, 0, nullptr, false);
        context->RecordStep(step.c_str());
    }
    if (UIWindow* window = Window())
        window->InvalidateAll();
}
