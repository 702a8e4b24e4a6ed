// Filling the track inspector's tabs for one track: the Actions buttons, the Properties rows and the two
// lists with their buttons.
#include "App/Inspectors/TrackInspector.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/InstrumentController.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kActionWidth = 220.0f;
// The least width CaptionColumn returns, however short the measured captions are.
constexpr float kCaptionWidth = 60.0f;
// Given to the name field as both its least and its greatest width, so that field neither grows
// nor shrinks with the page.
constexpr float kNameWidth = 160.0f;
// Between a caption's text and its control, as a popup leaves after its own caption.
constexpr float kCaptionGap = 10.0f;
// Every caption a track's Properties tab may show, the controls' own labels included.
constexpr const char* kColumnCaptions[] = {
    "Name:",        "Color:",  "Type:",    "Chord Voicing:", "State:",          "Instrument: ",
    "Preset:",      "Device:", "Channel:", "Program:",       "Controller Set:", "Articulation Set:",
    "Default Art.:"};
constexpr uint32 kTextColor = 0xFFE0E0E0;
constexpr uint32 kSeparatorColor = 0xFF707070;
// One text handed whole to UIMenu::AddItems, its six entries set apart by '|'. The adjacent
// literals join without a break, so only a '|' begins a new entry. RebuildActions marks the first
// entry, "Deactivate", as the starting choice.
constexpr const char* kMagnetItems =
    "Deactivate|Activate (Minimize Note Distance From Previous Phrase)|Activate (Approach Average Note "
    "Height "
    "Of Previous Phrase)|Activate (Highest Note Follows Envelope)|Activate (Average Note Height Follows "
    "Envelope)|Activate (Each Note Follows The Envelope Within Key)";

// Ordered by program number but counted from zero, while GeneralMidiProgramText takes 1 to 128:
// program 1 reads entry 0 and program 128 reads entry 127, "Gunshot". The bound is written out, so
// a name too many fails to compile, but a name too few would compile and leave a null pointer at
// the end.
constexpr const char* kProgramNames[128] = {"Acoustic Piano",
                                            "Bright Piano",
                                            "Electric Grand Piano",
                                            "Honky-tonk Piano",
                                            "Electric Piano 1",
                                            "Electric Piano 2",
                                            "Harpsichord",
                                            "Clavi",
                                            "Celesta",
                                            "Glockenspiel",
                                            "Music Box",
                                            "Vibraphone",
                                            "Marimba",
                                            "Xylophone",
                                            "Tubular Bell",
                                            "Dulcimer",
                                            "Drawbar Organ",
                                            "Percussive Organ",
                                            "Rock Organ",
                                            "Church organ",
                                            "Reed organ",
                                            "Accordion",
                                            "Harmonica",
                                            "Tango Accordion",
                                            "Nylon Guitar",
                                            "Steel Guitar",
                                            "Jazz Guitar",
                                            "Clean Guitar",
                                            "Muted Guitar",
                                            "Overdriven Guitar",
                                            "Distortion Guitar",
                                            "Guitar harmonics",
                                            "Acoustic Bass",
                                            "Electric Bass (finger)",
                                            "Electric Bass (pick)",
                                            "Fretless Bass",
                                            "Slap Bass 1",
                                            "Slap Bass 2",
                                            "Synth Bass 1",
                                            "Synth Bass 2",
                                            "Violin",
                                            "Viola",
                                            "Cello",
                                            "Double bass",
                                            "Tremolo Strings",
                                            "Pizzicato Strings",
                                            "Orchestral Harp",
                                            "Timpani",
                                            "String Ensemble 1",
                                            "String Ensemble 2",
                                            "Synth Strings 1",
                                            "Synth Strings 2",
                                            "Voice Aahs",
                                            "Voice Oohs",
                                            "Synth Voice",
                                            "Orchestra Hit",
                                            "Trumpet",
                                            "Trombone",
                                            "Tuba",
                                            "Muted Trumpet",
                                            "French horn",
                                            "Brass Section",
                                            "Synth Brass 1",
                                            "Synth Brass 2",
                                            "Soprano Sax",
                                            "Alto Sax",
                                            "Tenor Sax",
                                            "Baritone Sax",
                                            "Oboe",
                                            "English Horn",
                                            "Bassoon",
                                            "Clarinet",
                                            "Piccolo",
                                            "Flute",
                                            "Recorder",
                                            "Pan Flute",
                                            "Blown Bottle",
                                            "Shakuhachi",
                                            "Whistle",
                                            "Ocarina",
                                            "Lead 1 (square)",
                                            "Lead 2 (sawtooth)",
                                            "Lead 3 (calliope)",
                                            "Lead 4 (chiff)",
                                            "Lead 5 (charang)",
                                            "Lead 6 (voice)",
                                            "Lead 7 (fifths)",
                                            "Lead 8 (bass + lead)",
                                            "Pad 1 (new age)",
                                            "Pad 2 (warm)",
                                            "Pad 3 (polysynth)",
                                            "Pad 4 (choir)",
                                            "Pad 5 (bowed)",
                                            "Pad 6 (metallic)",
                                            "Pad 7 (halo)",
                                            "Pad 8 (sweep)",
                                            "FX 1 (rain)",
                                            "FX 2 (soundtrack)",
                                            "FX 3 (crystal)",
                                            "FX 4 (atmosphere)",
                                            "FX 5 (brightness)",
                                            "FX 6 (goblins)",
                                            "FX 7 (echoes)",
                                            "FX 8 (sci-fi)",
                                            "Sitar",
                                            "Banjo",
                                            "Shamisen",
                                            "Koto",
                                            "Kalimba",
                                            "Bagpipe",
                                            "Fiddle",
                                            "Shanai",
                                            "Tinkle Bell",
                                            "Agogo Bells",
                                            "Steel Drums",
                                            "Woodblock",
                                            "Taiko Drum",
                                            "Melodic Tom",
                                            "Synth Drum",
                                            "Reverse Cymbal",
                                            "Guitar Fret Noise",
                                            "Breath Noise",
                                            "Seashore",
                                            "Bird Tweet",
                                            "Telephone Ring",
                                            "Helicopter",
                                            "Applause",
                                            "Gunshot"};

// Lays views side by side with a gap of 4. The row comes back without a parent; the caller fills
// it and adds it to a page, a form or a list.
UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetSpacing(4);
    return row;
}

// A rule across the page between groups of rows.
UIView* SeparatorFrame() {
    auto* line = new UIPanelView(CxRect(0, 0, 100, 2), "separator", kSeparatorColor, kFillCopy);
    // Least and greatest height are both 2, so the rule stretches with the page's width, up to
    // 6000, but never gets thicker.
    line->SetSizeLimits(10, 6000, 2, 2, 1.0f, 0);
    return line;
}

// The captions' column: wide enough for the widest caption of any track's tab, so that every row's
// control begins at one x, and stays there when another kind of track is shown.
float CaptionColumn() {
    // Measures each listed caption and adds the gap to the widest. A widest text of 95 gives
    // max(60, 95 + 10) = 105; a widest text of 40 gives 50, which the floor raises to 60. A row
    // whose caption is not in kColumnCaptions is not measured, so a longer new caption must be
    // added there too.
    float widest = 0;
    for (const char* caption : kColumnCaptions) {
        CxTextLayout layout(caption, nullptr, 0);
        float width = 0, height = 0;
        TextMeasure::Measure(layout, &width, &height);
        widest = std::max(widest, width);
    }
    return std::max(kCaptionWidth, widest + kCaptionGap);
}

UIView* Captioned(const char* caption, UIView* control, float column) {
    // The label view takes its colour as a signed number, hence the cast from the unsigned
    // constant.
    return new UILabelView(caption, column, control, 0, nullptr, int32(kTextColor));
}

// The popups with their own captions and the instrument picker start their faces at the column too.
void LineUpOwnCaptions(UIView* page, float column) {
    // Looks only at the page's direct children. The drum map popup inside the "Type:" row and the
    // voicing popup inside its label view are not reached: their rows already begin at the column
    // through Captioned. It has to run once the rows are on the page, because a row added later
    // would keep its own caption width.
    for (int32 i = 0; i < page->CountChildren(); ++i) {
        UIView* row = page->ChildAt(i);
        if (auto* popup = dynamic_cast<UIPopupField*>(row)) {
            popup->SetCaptionWidth(column);
            // The caption's width is part of the popup's size, so the preferred size is worked out
            // again after the change.
            popup->UpdatePreferredSize();
        } else if (auto* picker = dynamic_cast<InstrumentController*>(row)) {
            picker->SetLabelColumn(column);
        }
    }
}

// Builds a box that sends the given code to the target. With radio set it is one of a group of
// choices instead of a lone switch; the value is set from the track's state before the target is
// attached.
UIControl* CheckBox(const char* label, uint32 code, const char* help, bool on, bool radio, Context* target) {
    auto* box = new UICheckBox(label, code, nullptr, radio);
    box->SetValue(on ? 1 : 0);
    box->SetHelpText(help);
    box->SetTarget(nullptr, target);
    return box;
}

// Callers fill the menu and mark its current item before they pass it in, because UpdateLabel runs
// here, at the end of the set-up. Both the name and the help text may be null, as they are for the
// two template popups; a popup that is looked up later with FindChild needs a name.
UIPopupField* Popup(const char* name, const char* caption, UIMenu* menu, const char* help, Context* target) {
    auto* popup = new UIPopupField(CxRect(0, 0, 220, 22), name, caption, UIPopupField::kSelectText, 0, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    popup->SetSizeLimits(10, 3000, 10, 50, -2, 0);
    popup->SetHelpText(help);
    popup->SetTarget(nullptr, target);
    popup->UpdateLabel();
    return popup;
}

} // namespace

// The master flag is tested first because it outranks the track's own voicing, whose mode and name
// stay stored beneath it. Mode 2 shows the stored name up to its '@': "Open@x" gives "Open". Mode
// 2 with nothing before the '@', like any mode other than 1 and 2, falls through to "Closed
// Voicing".
std::string TrackVoicingText(const Track& track) {
    if (track.useMasterVoicing != 0)
        return "Use Master Track Voicing";
    if (track.voicingMode == 1)
        return "Acoustic Guitar";
    if (track.voicingMode == 2) {
        const std::string voicing = track.voicingName.Text();
        // Without an '@' find returns npos, and substr then keeps the whole text, so a plain name
        // needs no case of its own.
        const std::string name = voicing.substr(0, voicing.find('@'));
        if (!name.empty())
            return name;
    }
    return "Closed Voicing";
}

// Runs each time the voicing popup opens and fills the menu from the track shown at that moment.
// Without a track the menu is left empty; without a voicing library it ends at the "Presets:"
// heading.
void TrackInspector::FillVoicingMenu(UIMenu* menu, UIPopupField* popup) {
    menu->RemoveAllItems();
    Track* track = mTrack;
    if (track == nullptr)
        return;
    // While the master voicing is in use, the items for the track's own modes and presets stay
    // unmarked, even though the track still stores a mode.
    const bool master = track->useMasterVoicing != 0;
    (void)popup;
    // Each item carries its value; the popup's selection function applies it once the popup has shown
    // the item, so that the text the choice sets stays.
    const auto add = [&](const char* label, const std::string& value, bool marked) {
        auto* item = new UIMenuItem(label, DataItem(CxString(value.c_str()), "voicing"));
        item->SetMarked(marked);
        menu->AddItem(item);
    };
    add("Use Master Track Voicing", "CVUseMaster", master);
    // Marked alongside the item for the mode itself: with the master flag off and mode 1, both
    // this item and "Acoustic Guitar" carry a mark.
    add("Override Master Track Voicing", "CVOverride", !master);
    menu->AddSeparator();
    add("Closed Voicing", "CVNone", !master && track->voicingMode == 0);
    add("Acoustic Guitar", "CVGuitar", !master && track->voicingMode == 1);
    // A command, not a state, so it is never marked, not even when the track is in mode 2.
    add("Edit Voicing...", "CVEdit", false);
    menu->AddSeparator();
    auto* presets = new UIMenuItem("Presets:", uint32(0), 0, 0);
    // A heading only: disabled, so it can't be chosen.
    presets->SetEnabled(false);
    menu->AddItem(presets);
    if (gChordVoicingDB == nullptr)
        return;
    std::vector<ChordVoicingDB::MenuEntry> entries;
    gChordVoicingDB->CollectMenuEntries(0, track->voicingName, entries);
    const std::string current = track->voicingName.Text();
    // Presets are compared by the part before the '@' alone. A voicing whose remaining text
    // differs from the library's is still marked under its name, and two entries sharing a name
    // would both be marked.
    const std::string currentName = current.substr(0, current.find('@'));
    for (const ChordVoicingDB::MenuEntry& entry : entries) {
        const std::string name = entry.voicing.substr(0, entry.voicing.find('@'));
        add(entry.label.c_str(), entry.voicing, !master && track->voicingMode == 2 && name == currentName);
    }
}

// Applies the value carried by a menu item. The five "CV" words are commands; any other text is
// taken as a preset's voicing and stored whole, including what follows its '@'. The track is
// changed inside the edit frame, while the popup's label, the event and the history step come
// after the frame is left.
void TrackInspector::ChooseVoicing(UIPopupField* popup, const std::string& value) {
    Track* track = mTrack;
    // The player and the song editor read the track's voicing under the song lock: it changes under it.
    Song* song = nullptr;
    // The track is tested first, so that with no track the frame is never entered and there is
    // nothing to leave. From here on every way out has to call LeaveEditFrame exactly once.
    if (track == nullptr || !EnterEditFrame(&song))
        return;
    // The track may have left the song since the popup was shown, which can only be settled inside
    // the frame.
    if (!InSong(track)) {
        LeaveEditFrame(song);
        return;
    }
    if (value == "CVUseMaster") {
        // Mode and name are not touched, so they are still there when the override is chosen
        // again.
        track->useMasterVoicing = 1;
    } else if (value == "CVOverride") {
        // Lifting the flag alone brings back what the track had before. A track in mode 1 that
        // followed the master shows "Acoustic Guitar" again.
        track->useMasterVoicing = 0;
    } else if (value == "CVNone" || value == "CVGuitar") {
        // Choosing a mode also ends the use of the master voicing, or the choice would have no
        // visible effect. The voicing name is kept, so a later "Edit Voicing..." still starts from
        // it.
        track->voicingMode = value == "CVNone" ? 0 : 1;
        track->useMasterVoicing = 0;
    } else if (value == "CVEdit") {
        // The track goes to mode 2 as soon as the editor is asked for, before anything has been
        // edited.
        track->voicingMode = 2;
        track->useMasterVoicing = 0;
        const std::string voicing = track->voicingName.Text() != nullptr ? track->voicingName.Text() : "";
        const std::string name = voicing.substr(0, voicing.find('@'));
        LeaveEditFrame(song);
        // Mode 2 without a name is shown as "Custom Voicing" here, where TrackVoicingText would
        // say "Closed Voicing"; this branch therefore sets its own label.
        popup->SetLabel(!name.empty() ? name.c_str() : "Custom Voicing");
        // Opened after the frame has been left. The editor's reports come back as messages to
        // VoicingEdited, which enters a frame of its own for each of them.
        OpenVoicingEditor(popup, track);
        mHost->AddHistoryStep("Chord voicing changed");
        return;
    } else {
        track->voicingMode = 2;
        track->voicingName.SetTo(value.c_str());
        track->useMasterVoicing = 0;
    }
    // Made while the frame is still held because it reads the track's fields; the copied text is
    // then good for the popup after the frame is left.
    const std::string label = TrackVoicingText(*track);
    track->InvalidateRange(0, Track::kWholeSong, true);
    LeaveEditFrame(song);
    popup->SetLabel(label.c_str());
    Raise("TrackContentsChanged", nullptr, nullptr, false);
    mHost->AddHistoryStep("Chord voicing changed");
}

// Takes the program counted from 1 and gives an empty text for anything outside 1 to 128, so the
// table is never read out of bounds. Program 1 gives "001: Acoustic Piano".
std::string GeneralMidiProgramText(int32 program) {
    if (program < 1 || program > 128)
        return std::string();
    char text[64];
    std::snprintf(text, sizeof(text), "%03d: %s", program, kProgramNames[program - 1]);
    return text;
}

// Shows a track, or the empty page when the track is null. The order matters: the template form is
// taken off the page, the old views are discarded, the pointers to them are reset, and only then
// are the tabs built again. RebuildActions and RebuildProperties read mTrack and not the argument,
// so it is set before either runs.
void TrackInspector::ShowTrack(Track* track) {
    // A page not in a window yet is built under the main window's lock, the one it is opened and read under.
    UIWindow* window = mProperties->Window();
    // At most one lock is taken: the page's own window if it has one, otherwise the host's. The
    // choice is kept in a variable so that the matching unlock is made at the end. If the lock
    // can't be had, the page stays as it was.
    const bool hostLock = window == nullptr && mHost != nullptr;
    if (window != nullptr && !window->LockViews())
        return;
    if (hostLock && !mHost->LockViews())
        return;
    // A late event of this track or of the song shows the same track again: a template form open for it
    // stays, the very views with what is being typed in them, as the musician has left it.
    UIView* form = track != nullptr && track == mTrack ? mTemplateForm : nullptr;
    // Detached before the children are discarded, because the form would go with them otherwise.
    // It is put back once the buttons it stands among exist again.
    if (form != nullptr)
        mActions->RemoveChild(form);
    // Set only after the comparison above, which needs the previously shown track to tell a
    // refresh from a change of track.
    mTrack = track;
    ClearActionButtons();
    DeleteChildrenAfterPresses(mActions);
    // These pointers refer to views just given up. They are reset here because the rebuilding
    // doesn't set each of them for every track: the magnet popup is missing for an audio track,
    // for one.
    mMoveUp = mMoveDown = nullptr;
    mMagnet = nullptr;
    mTemplatePopup[0] = mTemplatePopup[1] = nullptr;
    mTemplateForm = nullptr;
    RebuildActions();
    if (form != nullptr)
        PlaceTemplateForm(form);
    // Also fills the two lists, since RebuildProperties ends in RebuildLists both with and without
    // a track.
    RebuildProperties();
    if (window != nullptr) {
        mProperties->Invalidate();
        window->UnlockViews();
    }
    if (hostLock)
        mHost->UnlockViews();
}

// Returns a menu in every case, an empty one if there is no library or its lock can't be had. The
// flag is stored in each item and passed to ChooseTemplate: true adds a new track from the
// template, false replaces the current one.
UIMenu* TrackInspector::TemplateMenu(bool add) {
    auto* menu = new UIMenu();
    if (gTrackTemplateDB == nullptr)
        return menu;
    // A browser may regroup the library on its own looper meanwhile: the records are walked under its lock.
    CxAutoLock guard(gTrackTemplateDB->lock.get());
    if (!guard.IsLocked())
        return menu;
    // One item per template, in submenus by group: the templates kept outside any group first ("Templates"),
    // then the groups by name, each group's templates by name. The library's own order is no guide: a store
    // appends its record and a browser sorts the records again later on its own thread, so a menu built in
    // between would list the groups otherwise.
    const auto before = [](const char* a, const char* b) {
        // Compares without regard to case. The cast to unsigned char is needed because tolower is
        // undefined for negative values other than EOF, which a plain char above 127 can be. Names
        // that differ only in case count as equal, and the stable sorts below then keep the
        // library's order between them.
        return std::lexicographical_compare(a, a + std::strlen(a), b, b + std::strlen(b), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    // Groups are gathered by their exact name, so "Bass" and "bass" become two submenus, although
    // the sorting puts them next to each other.
    std::vector<std::pair<std::string, std::vector<const Record2*>>> groups;
    for (int32 i = 0; i < gTrackTemplateDB->CountRecords(); ++i) {
        const Record2* record = gTrackTemplateDB->RecordAt(i);
        const char* named = gTrackTemplateDB->GroupOfRecord(record);
        // A record with no group gets the empty name, so such records gather under one entry.
        const std::string group = named != nullptr ? named : "";
        auto found =
            std::find_if(groups.begin(), groups.end(), [&](const auto& each) { return each.first == group; });
        if (found == groups.end()) {
            groups.emplace_back(group, std::vector<const Record2*>{});
            // Adding to the vector may move its storage and invalidate iterators, so the position
            // is taken again from the new end.
            found = groups.end() - 1;
        }
        found->second.push_back(record);
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        // If just one of the two names is empty, that group comes first; otherwise the names
        // decide. For "" against "Bass" the result is true and for "Bass" against "" false, which
        // keeps the ordering consistent, as stable_sort requires.
        return a.first.empty() != b.first.empty() ? a.first.empty()
                                                  : before(a.first.c_str(), b.first.c_str());
    });
    for (auto& [group, records] : groups) {
        std::stable_sort(records.begin(), records.end(),
                         [&](const Record2* a, const Record2* b) { return before(a->name, b->name); });
        auto* submenu = new UIMenu();
        // Each item keeps a pointer to the library's record and not a copy, so the menus have to
        // be made anew when the library's records change.
        for (const Record2* record : records)
            submenu->AddItem(new UIMenuItem(
                record->name, [this, add, record](UIMenuItem*) { ChooseTemplate(add, record); }));
        menu->AddSubmenu(group.empty() ? "Templates" : group.c_str(), submenu);
    }
    return menu;
}

// Puts fresh menus into the popups already on the page, without building the page again. Slot 0 is
// the popup for replacing and slot 1 the one for adding; slot 0 is null while no track is shown,
// hence the test for each.
void TrackInspector::RefreshTemplateMenus() {
    UIWindow* window = mActions->Window();
    if (window != nullptr && !window->LockViews())
        return;
    for (bool add : {false, true})
        if (UIPopupField* popup = mTemplatePopup[add ? 1 : 0]) {
            // TemplateMenu takes the library's lock while the window's is held here. Views first,
            // library second is also the order under ShowTrack; code that asked for them the other
            // way round could deadlock with it.
            popup->SetMenu(TemplateMenu(add));
            popup->UpdateLabel();
        }
    if (window != nullptr)
        window->UnlockViews();
}

// Opens the form for naming a template and replaces one that is already open, so that
// mTemplateForm refers to the only one. The form is built and placed under the window's lock, and
// the panel is laid out after the lock is released.
void TrackInspector::ShowTemplateForm(Track* track) {
    UIWindow* window = mActions->Window();
    if (window != nullptr && !window->LockViews())
        return;
    // Called with the window's lock already held, and it takes that lock again for a form that is
    // open, so this relies on the lock nesting on one thread.
    HideTemplateForm();
    auto* form = new UIView(UIView::kKindColumn, "templateform", 0, 0);
    form->SetSpacing(4);
    form->AddChild(new UITextView("Save Track Template", nullptr, kTextColor, false));
    // Both rows use the width of the longer caption, so the two fields begin at the same x.
    const float caption = TextMeasure::Width("Group:") + 10;
    auto* group = new UITextControlWin32(CxRect(0, 0, 160, 22), "templategroup", nullptr, 0, 0, nullptr);
    group->SetText(mTemplateGroup.Text());
    auto* name = new UITextControlWin32(CxRect(0, 0, 160, 22), "templatename", nullptr, 0, 0, nullptr);
    // Proposes the display name, whereas the name field of the Properties tab holds the text of
    // GetName().
    name->SetText(track->GetDisplayName().Text());
    form->AddChild(new UILabelView("Group:", caption, group, 0, nullptr, int32(kTextColor)));
    form->AddChild(new UILabelView("Name:", caption, name, 0, nullptr, int32(kTextColor)));
    UIView* buttons = Row("templatebuttons");
    // Both buttons have the same view name and are told apart only by their message codes, which
    // go to this page.
    for (const auto& [label, code] : {std::pair{"OK", FourCC("trtO")}, std::pair{"Cancel", FourCC("trtC")}}) {
        auto* button = new UIControl("templatebutton", label, code, nullptr);
        button->SetTarget(nullptr, this);
        buttons->AddChild(button);
    }
    form->AddChild(buttons);
    PlaceTemplateForm(form);
    if (window != nullptr)
        window->UnlockViews();
    // The page lays the form out among its buttons now, or it would wait unseen for another change.
    RefreshPanel();
}

// Inserts the form right below the button that opens it: with that button at position 6 the form
// goes in at 7. If there is no such button, as on a page without a track, the position stays -1.
// It takes no lock itself, so callers hold the one for the page's views.
void TrackInspector::PlaceTemplateForm(UIView* form) {
    int32 at = -1;
    for (int32 i = 0; i < mActions->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIControl*>(mActions->ChildAt(i));
            button != nullptr && button->Message() != nullptr && button->Message()->what == FourCC("trtm"))
            at = i + 1;
    mActions->AddChild(form, at);
    mTemplateForm = form;
}

// Does nothing when no form is open. If the window can't be locked, the form and its pointer both
// stay, so the two never disagree.
void TrackInspector::HideTemplateForm() {
    if (mTemplateForm == nullptr)
        return;
    UIWindow* window = mActions->Window();
    if (window != nullptr && !window->LockViews())
        return;
    // The form's own button may be the one pressed.
    DeleteChildAfterPresses(mActions, mTemplateForm);
    mTemplateForm = nullptr;
    if (window != nullptr)
        window->UnlockViews();
    RefreshPanel();
}

// Only adds views: it expects the tab to be empty and the kept pointers to be reset, as ShowTrack
// leaves them. Which buttons appear depends on whether a track is shown, whether it is an audio
// track and whether the program runs inside a host.
void TrackInspector::RebuildActions() {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    const bool hosted = mHost != nullptr && mHost->IsHosted();
    const bool audio = mTrack != nullptr && mTrack.load()->GetKind() == Track::kAudioTrack;
    // Covers every track that is not an audio track, drum tracks included.
    const bool pitched = mTrack != nullptr && !audio;
    // Returns the button so that a caller can go on to enable or disable it, as the two move
    // buttons need.
    const auto add = [this](const char* label, uint32 code, const char* help) {
        UIControl* button = AddActionButton(label, code, kActionWidth);
        button->SetHelpText(help);
        mActions->AddChild(button);
        return button;
    };
    add("Add MIDI Track", FourCC("AdTr"), "Insert a new track into the composition.\nShortcut: A");
    if (!hosted)
        add("Add Audio Track", FourCC("AdPc"), "Insert a new audio track into the composition.\nShortcut: U");
    if (mTrack != nullptr)
        add("Remove Track", FourCC("ReTr"), "Remove current track from composition");
    if (pitched) {
        // The label is composed now from the phrase selected in the browser: a phrase named "Riff"
        // gives "Fill With 'Riff'". With no host or no selection it names the chord generator.
        PhraseDefinition selected;
        const bool chosen = mHost != nullptr && mHost->SelectedPhrase(&selected);
        const std::string fill =
            std::string("Fill With '") + (chosen ? selected.name.Text() : "Chord Generator") + "'";
        add(fill.c_str(), FourCC("Fil!"),
            "Fill the track with the phrase chosen in the browser.\nOnly the active view is filled, other "
            "parts "
            "of the track are not affected.");
        add("Fill With Master Track Chords", FourCC("Fill"),
            "Fill the current track with chords from the master track.\nPressing 'A', then 'H' will "
            "instantly "
            "create\na harmony track.");
        add("Change Magnet For All Phrases", FourCC("MagA"),
            "Change magnet state for all phrases (not just the selected phrases)\nin the track according to "
            "the menu selection below.");
        auto* menu = new UIMenu();
        menu->AddItems(kMagnetItems);
        if (menu->ItemAt(0) != nullptr)
            menu->ItemAt(0)->SetMarked(true);
        mMagnet = Popup("magnetmode", "   To ", menu, nullptr, this);
        mActions->AddChild(mMagnet);
    }
    if (mTrack != nullptr) {
        add("Save As Track Template...", FourCC("trtm"),
            "Save the current track as template. The template includes the\ninstrument, track variations, "
            "idea settings and all phrases.");
        add("Replace Track With Template", FourCC("trtr"),
            "The current track will be replaced by a template.\nThe track instrument will not change, the "
            "instrument in the template is ignored.");
        // Only made when there is a track to replace; the popup for adding below is made in any
        // case.
        mTemplatePopup[0] = Popup(nullptr, "   Template:", TemplateMenu(false), nullptr, this);
        mActions->AddChild(mTemplatePopup[0]);
    }
    add("Add New Track From Template", FourCC("trta"), "A new track will be added from a track template.\n");
    mTemplatePopup[1] = Popup(nullptr, "   Template:", TemplateMenu(true), nullptr, this);
    mActions->AddChild(mTemplatePopup[1]);
    if (audio)
        add("Import Audio", FourCC("AuIm"),
            "Import audio file (.AIFF or .WAV) to the beggining of the edited part.\nYou can also import "
            "audio "
            "by right clicking inside the audio track\nand selecting 'Import Audio' from the context popup.");
    add("Zoom Out All Tracks ", FourCC("Min!"), "Sets the minimal height for all tracks.");
    add("Zoom Out All Except Selection ", FourCC("MinX"),
        "Sets the minimal height for all tracks except for the current selection, which is zoomed in.");
    add("Zoom All Tracks To Workspace ", FourCC("Max!"),
        "Adjust the track heights so that all tracks fit on the workspace.");
    add("Zoom In Selection To Workspace ", FourCC("MaxX"), "Zoom in selected track to fit on the workspace.");
    if (mTrack != nullptr && song != nullptr) {
        // A track that isn't in the song has a negative index and gets both buttons disabled. With
        // three tracks, index 0 can only go down, index 1 both ways, and index 2 only up, since 2
        // < 3 - 1 is false.
        const int32 index = song->tracks.IndexOf(mTrack);
        mMoveUp = add("Move Up", FourCC("MUTr"), "Move up current track in the track list.");
        mMoveUp->SetEnabled(index > 0);
        mMoveDown = add("Move Down", FourCC("MDTr"), "Move down current track in the track list.");
        mMoveDown->SetEnabled(index >= 0 && index < song->CountTracks() - 1);
    }
}

// Builds the Properties tab from mTrack, which ShowTrack has set, under the lock that ShowTrack
// holds. Every kind of track gets a name and a state; the instrument, channel and articulation
// rows are kept for normal and percussion tracks, and the chord voicing for normal ones alone.
void TrackInspector::RebuildProperties() {
    DeleteChildrenAfterPresses(mProperties);
    // The four kept pointers go with the old views. The drum map, percussion box and picker are
    // not made for an audio track, so code using them has to expect null.
    mName = nullptr;
    mDrumMap = nullptr;
    mPercussion = nullptr;
    mInstrumentPicker = nullptr;
    Track* track = mTrack;
    if (track == nullptr) {
        mProperties->AddChild(new UITextView("No track selected", nullptr, kTextColor, false));
        RebuildLists();
        return;
    }
    const int32 kind = track->GetKind();
    const bool normalOrDrums = kind == Track::kInstrumentTrack || kind == Track::kDrumTrack;

    // Measured once and used both for the rows made by Captioned and for LineUpOwnCaptions at the
    // end, so the two ways of showing a caption agree on one x.
    const float column = CaptionColumn();
    mName = new UITextControlWin32(CxRect(0, 0, kNameWidth, 22), "TRname", nullptr, 0, 0, nullptr);
    mName->SetSizeLimits(kNameWidth, kNameWidth, -1, -1, 0, 0);
    // Enter renames: the field's own message would go to the window, the rename is the page's.
    mName->SetEnterCallback([this](UITextControlWin32*) {
        CxMessage rename(FourCC("TRna"));
        rename.AddBool("enterpressed", true);
        PostMessage(&rename, true, 0);
    });
    mName->SetText(track->GetName().Text());
    mName->SetHelpText("Track name. If you type '{preset}' the track name\nwill always be the same as the "
                       "instrument preset\nexcept when a VSTi plug-in has one preset.\nIn this case the name "
                       "will be the plug-in\nname followed by the plug-in instance.");
    mName->SetTarget(this);
    mProperties->AddChild(Captioned("Name:", mName, column));

    // The host supplies the colour control and may have none to give, in which case the whole row
    // is left out.
    if (UIView* colour = mHost != nullptr ? mHost->BuildColorControl(track) : nullptr)
        mProperties->AddChild(Captioned("Color:", colour, column));

    if (normalOrDrums) {
        UIView* type = Row("type");
        // The two radio boxes send the same code and differ only in "hint": 0 for a normal track,
        // 1 for percussion.
        CxMessage normal(FourCC("TRhi"));
        normal.AddInt32("hint", 0);
        CxMessage drums(FourCC("TRhi"));
        drums.AddInt32("hint", 1);
        auto* normalBox = new UICheckBox("Normal", &normal, nullptr, true);
        normalBox->SetValue(kind == Track::kInstrumentTrack ? 1 : 0);
        normalBox->SetHelpText("Normal MIDI track");
        normalBox->SetTarget(nullptr, this);
        auto* drumBox = new UICheckBox("Percussion", &drums, nullptr, true);
        drumBox->SetValue(kind == Track::kDrumTrack ? 1 : 0);
        drumBox->SetHelpText("Percussion track");
        drumBox->SetTarget(nullptr, this);
        mPercussion = drumBox;
        auto* maps = new UIMenu();
        if (gDrumMapDB != nullptr)
            for (const DrumMenuEntry& entry : gDrumMapDB->DrumMapMenuEntries(track->drumMap.name)) {
                // Only entries that stand for a drum map become items; the separators of the
                // library's list are dropped.
                if (entry.separator || entry.map == nullptr)
                    continue;
                DrumMap* map = entry.map;
                auto* item = new UIMenuItem(entry.label.c_str(), [this, map](UIMenuItem*) {
                    // The track is read when the item is chosen and not when the menu is built, so
                    // the choice applies to the track then shown. It is ignored if that track is
                    // no longer in the song.
                    Track* shown = mTrack;
                    if (shown == nullptr || !InSong(shown))
                        return;
                    shown->SetDrumMap(*map);
                    shown->InvalidateRange(0, Track::kWholeSong, true);
                    Raise("SongStructureChanged", nullptr, nullptr, true);
                    mHost->AddHistoryStep("Drum map changed");
                });
                // The track's map is recognised by its name and not by its address.
                item->SetMarked(std::strcmp(map->name, track->drumMap.name) == 0);
                maps->AddItem(item);
            }
        mDrumMap = Popup("TRdrummap", "  Drum Map:", maps, "Specify drum map.\n", this);
        // The popup stays visible on a normal track but can't be used there, so the row keeps its
        // layout when the type changes.
        mDrumMap->SetEnabled(kind == Track::kDrumTrack);
        type->AddChildren(normalBox, drumBox, mDrumMap);
        mProperties->AddChild(Captioned("Type:", type, column));
    }
    if (kind == Track::kInstrumentTrack) {
        // Starts with a ready label and no menu, because the menu is filled at each opening. The
        // view name matters: VoicingEdited finds the popup by "TRvoicing" to refresh its label.
        auto* voicing =
            new UIPopupField(CxRect(0, 0, 200, 22), "TRvoicing", nullptr, TrackVoicingText(*track).c_str(), 0,
                             nullptr, UIPopupField::kSingleChoice, nullptr);
        voicing->SetSizeLimits(10, 3000, 10, 50, -2, 0);
        // Built anew at each opening, so the presets are the library's of that moment.
        voicing->openingFunction = [this, voicing](UIMenu* menu) { FillVoicingMenu(menu, voicing); };
        voicing->selectionFunctionObject = [this](UIPopupField* field, UIMenuItem* item) {
            // An item without a text value is ignored, so only the entries that carry a voicing or
            // a command reach ChooseVoicing.
            const CxString* value = item != nullptr ? item->Value().String() : nullptr;
            if (value != nullptr)
                ChooseVoicing(field, value->Text() != nullptr ? value->Text() : "");
        };
        mProperties->AddChild(Captioned("Chord Voicing:", voicing, column));
    }
    UIView* state = Row("state");
    state->AddChildren(
        CheckBox("Muted", FourCC("TRmu"), "Highlight to mute the track", track->GetMuteFlag(), false, this),
        CheckBox("Solo", FourCC("TRso"), "Highlight to mute all other tracks", track->IsSolo(), false, this));
    mProperties->AddChild(Captioned("State:", state, column));

    if (normalOrDrums) {
        mProperties->AddChild(SeparatorFrame());
        mInstrumentPicker = BuildInstrumentPicker(track);
        mProperties->AddChild(mInstrumentPicker);
        // A device is chosen only for a track whose instrument is of the MIDI kind, and only when
        // the program runs on its own. MidiOutputPopup uses mHost without a test, so this
        // condition is also what protects it from null.
        if (track->GetInstrument().kind == ::Instrument::kMidi && mHost != nullptr && !mHost->IsHosted())
            mProperties->AddChild(MidiOutputPopup(*track));

        auto* channels = new UIMenu();
        // Item 0 leaves the channel to the program and items 1 to 16 fix it; the same number goes
        // into the message.
        for (int32 k = 0; k <= 16; ++k) {
            char label[48];
            if (k == 0)
                std::snprintf(label, sizeof(label), "Auto Assigned (%d)", int32(track->GetMidiChannel()));
            else
                std::snprintf(label, sizeof(label), "%d", k);
            CxMessage message(FourCC("Chan"));
            message.AddInt32("channel", k);
            auto* item = new UIMenuItem(label, &message, 0, 0);
            // The mark depends on whether the channel was chosen, not just on its number. A track
            // on channel 3 by automatic assignment has "Auto Assigned (3)" marked; one set to 3
            // has the item "3" marked instead.
            item->SetMarked(track->channelAssigned != 0 ? k == int32(track->GetMidiChannel()) : k == 0);
            channels->AddItem(item);
        }
        mProperties->AddChild(Popup("TRchannel", "Channel:", channels,
                                    "Select track channel or leave it\nautomatically assigned.", this));

        if (mHost != nullptr && mHost->IsHosted()) {
            auto* programs = new UIMenu();
            // "None" has a message code of its own, because the "preset" number of the other items
            // begins at 0 and so leaves no value free for it.
            auto* none = new UIMenuItem("None", FourCC("GMNo"), 0, 0);
            none->SetMarked(track->hostProgram == 0);
            programs->AddItem(none);
            programs->AddSeparator();
            for (int32 k = 0; k < 128; ++k) {
                CxMessage message(FourCC("GM!!"));
                // The message counts programs from 0, while hostProgram counts from 1 and uses 0
                // for none. For k = 40 the message holds 40, the label reads "041: Violin", and
                // the item is marked when hostProgram is 41.
                message.AddInt32("preset", k);
                auto* item = new UIMenuItem(GeneralMidiProgramText(k + 1).c_str(), &message, 0, 0);
                item->SetMarked(track->hostProgram == k + 1);
                programs->AddItem(item);
            }
            mProperties->AddChild(Popup("TRprogram", "Program:", programs,
                                        "Select optional program change to send to the virtual "
                                        "instrument.\nBy default no program change event is sent.",
                                        this));
        }
        mProperties->AddChild(SeparatorFrame());
        mProperties->AddChild(
            Popup("TRcset", "Controller Set:", ArticulationMenu(track, 0),
                  "Select controller set to use for this track.\nChanging the controller set "
                  "will remove\nall existing phrase and note articulations!",
                  this));
        // RefillArticulationPopups finds this popup and the next by their names, "TRaset" and
        // "TRartic", so renaming one here without changing it there would stop its refilling
        // without any error.
        mProperties->AddChild(
            Popup("TRaset", "Articulation Set:", ArticulationMenu(track, 1),
                  "Select articulation set to choose articulations from.\nYou can assign "
                  "articulations to phrases or\neven individual notes from this set.\nChanging "
                  "the articulation set will remove\nall existing phrase and note "
                  "articulations!",
                  this));
        mProperties->AddChild(Popup("TRartic", "Default Art.:", ArticulationMenu(track, 2),
                                    "Select default articulation for this track (optional).\nDefault "
                                    "articulation is applied at the beginning of track,\nphrase or note "
                                    "articulations will override this setting.",
                                    this));
    }
    // Comes after the last row has been added, because it adjusts only what is already on the
    // page.
    LineUpOwnCaptions(mProperties, column);
    RebuildLists();
}

// Makes the picker and gives it three functions for loading an instrument, switching plug-in
// instances and opening the plug-in's editor. Each holds the track's id and looks the track up
// when called, so a track removed in the meantime leads to no action instead of a stale pointer.
InstrumentController* TrackInspector::BuildInstrumentPicker(Track* track) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    const int32 id = track->GetId();
    CxMessage notice(kInstrumentChanged);
    auto* picker =
        new InstrumentController(CxRect(0, 0, 240, 64), "TRinst",
                                 "Instrument: ", InstrumentController::kOffersStatePreset, song, id, &notice);
    picker->SetTarget(this);
    picker->SetHelpText("Select instrument and preset for this track");
    // The picker runs on the window's thread: the track is found again and edited in the edit frame.
    picker->loadFunction = [this, id](::Instrument*, const ::Instrument* source, CxString*) {
        Song* locked = nullptr;
        // The source is tested before the frame is entered, so returning here leaves no frame
        // open.
        if (source == nullptr || !EnterEditFrame(&locked))
            return;
        // Uses the song that the frame handed back. If the track is gone nothing is loaded, but
        // the frame must still be left below.
        if (Track* loaded = locked->FindTrackById(id))
            LoadTrackInstrument(loaded, *source);
        LeaveEditFrame(locked);
    };
    picker->instanceFunction = [this, id](const CxMessage& command) {
        VSTiRoster* roster = VSTiRoster::Existing();
        Song* locked = nullptr;
        // False tells the picker that the command was not carried out: there is no roster, the
        // frame can't be entered, the track is gone, or the roster itself declined.
        if (roster == nullptr || !EnterEditFrame(&locked))
            return false;
        Track* switched = locked->FindTrackById(id);
        const bool done = switched != nullptr && roster->HandleInstanceCommand(command, switched);
        LeaveEditFrame(locked);
        return done;
    };
    picker->editorFunction = [this, id](VSTiInstance*) {
        // No edit frame here, since opening the editor changes nothing in the song. A current song
        // found through mHost also proves mHost is not null for the call below.
        Song* current = mHost != nullptr ? mHost->CurrentSong() : nullptr;
        if (Track* shown = current != nullptr ? current->FindTrackById(id) : nullptr; shown != nullptr)
            mHost->OpenPluginEditor(shown);
    };
    // The track's present instrument is put in last, when the picker has its target and its
    // functions.
    picker->SetInstrument(&track->GetInstrument(), song, id);
    return picker;
}

// Serves three popups: 0 lists controller sets, 1 articulation sets and 2 single articulations.
// The number picks the library's list, the message code and how many fields the message carries.
// Only 0 to 2 may be passed, because it also indexes the table of codes. Without a library or a
// track the menu is empty.
UIMenu* TrackInspector::ArticulationMenu(const Track* track, int32 which) {
    auto* menu = new UIMenu();
    if (gArticulationDB == nullptr || track == nullptr)
        return menu;
    const uint32 set = uint32(track->GetControllerSet());
    const uint32 articulationSet = uint32(track->GetArticulationSet());
    const std::vector<ArticulationMenuEntry> entries =
        which == 0   ? gArticulationDB->ControllerSetMenuEntries(set)
        : which == 1 ? gArticulationDB->ArticulationSetMenuEntries(set, articulationSet)
                     : gArticulationDB->ArticulationMenuEntries(set, articulationSet, track->articulation);
    static constexpr uint32 kCodes[] = {FourCC("TCSe"), FourCC("TASe"), FourCC("TArt")};
    for (const ArticulationMenuEntry& entry : entries) {
        UIMenuItem* item = nullptr;
        // An entry without a message is only text to read. The others carry the full path to their
        // choice: the controller set for all three kinds, the articulation set from 1 on, and the
        // articulation with its hash for 2.
        if (entry.has_message) {
            CxMessage message(kCodes[which]);
            message.AddInt32("controllerset", int32(entry.controller_set));
            if (which >= 1)
                message.AddInt32("articulationset", int32(entry.articulation_set));
            if (which == 2) {
                message.AddInt32("articulation", entry.articulation);
                message.AddInt32("artihash", int32(entry.artihash));
            }
            item = new UIMenuItem(entry.label.c_str(), &message, 0, 0);
        } else {
            item = new UIMenuItem(entry.label.c_str(), nullptr, 0, 0);
        }
        item->SetMarked(entry.marked);
        item->SetEnabled(entry.enabled);
        menu->AddItem(item);
    }
    return menu;
}

// Renews the popups that depend on a set chosen elsewhere. With withSets the loop runs over 1 and
// 2, articulation sets and default articulation; without it, over 2 alone. The controller set's
// own popup is not renewed here. On a page without these rows the lookup yields null and nothing
// happens.
void TrackInspector::RefillArticulationPopups(const Track* track, bool withSets) {
    UIWindow* window = mProperties->Window();
    if (window != nullptr && !window->LockViews())
        return;
    for (int32 which = withSets ? 1 : 2; which <= 2; ++which)
        if (auto* popup =
                dynamic_cast<UIPopupField*>(mProperties->FindChild(which == 1 ? "TRaset" : "TRartic"))) {
            popup->SetMenu(ArticulationMenu(track, which));
            popup->UpdateLabel();
        }
    if (window != nullptr)
        window->UnlockViews();
}

// Fills the controller and variation lists with their buttons and "Add..." menus. Without a track
// it empties both lists and disables the buttons. With one, it may first give the track a
// variation, so showing a track can change it.
void TrackInspector::RebuildLists() {
    Track* track = mTrack;
    // The controller list is emptied at once, but the variation list is not: its old selection is
    // still needed further down to find the variation to select again.
    mControllerList->RemoveAllItems();
    if (track == nullptr) {
        mVariationList->RemoveAllItems();
        for (UIControl* button : mVariationButtons)
            button->SetEnabled(false);
        for (UIControl* button : mControllerButtons)
            button->SetEnabled(false);
        mVariationAdd->SetEnabled(false);
        mControllerAdd->SetEnabled(false);
        UpdateControllerButtons();
        UpdateVariationButtons();
        return;
    }
    const bool audio = track->GetKind() == Track::kAudioTrack;
    // A track without variations gets one here, so the list has an entry: a gain controller for
    // audio, an expression controller otherwise. release() gives up the smart pointer's hold and
    // hands the object to the track.
    if (track->VariationCount() == 0)
        track->InsertVariation((audio ? CreateAudioGainController() : CreateExpressionController()).release(),
                               -1);

    for (int32 i = 0; i < track->ControllerLaneCount(); ++i) {
        MidiControllerLane* lane = track->ControllerLaneAt(i);
        UIListItem* item = mControllerList->AddTextItem(lane->definition.label.Text(), -1, nullptr, nullptr);
        // The lane is the item's data. UpdateControllerButtons relies on it to find the lane that
        // a selected row belongs to.
        item->SetData(lane);
        auto* panel = Row("root");
        CxMessage envelope(FourCC("mcte"));
        envelope.AddPointer("track", track);
        // The messages name the lane by its position, so this list has to be filled again whenever
        // lanes are added, removed or moved, or a box would act on another lane.
        envelope.AddInt32("midictrl", i);
        auto* envelopeBox = new UICheckBox("Envelope", &envelope, nullptr, false);
        // The flag means the opposite of the box: the box is on when kOneValue is clear. The
        // slider below follows the flag itself, so it can be used exactly when the envelope is
        // off.
        envelopeBox->SetValue((lane->definition.flags & ParameterDefinition::kOneValue) == 0 ? 1 : 0);
        envelopeBox->SetHelpText("Choose between envelope or one value per track");
        envelopeBox->SetTarget(nullptr, this);
        CxMessage show(FourCC("mcS!"));
        show.AddPointer("track", track);
        show.AddInt32("midictrl", i);
        auto* showBox = new UICheckBox("Show", &show, nullptr, false);
        showBox->SetValue((lane->definition.flags & ParameterDefinition::kLaneShown) != 0 ? 1 : 0);
        showBox->SetHelpText("Show/hide envelope or slider");
        showBox->SetTarget(nullptr, this);
        panel->AddChildren(envelopeBox, showBox);
        // The host may give no slider for a lane; the row then holds just the two boxes.
        if (UIView* slider = mHost != nullptr ? mHost->BuildLaneSlider(track, i, *lane) : nullptr) {
            slider->SetEnabled((lane->definition.flags & ParameterDefinition::kOneValue) != 0);
            panel->AddChild(slider);
        }
        // The boxes go in beneath the lane's own item and get no data of their own, which is why a
        // selected row may have to climb to its parent to find the lane.
        mControllerList->AddViewItem(panel, -1, item);
        if (lane == currentLane)
            mControllerList->SelectItem(item, false, false, false);
    }
    {
        // The song editor's upkeep runs the variations under the song lock and marks their flags as they
        // run: the list and the flags are read under it (after the views, as everywhere).
        Song* song = mHost != nullptr ? mHost->LockSong() : nullptr;
        // The selection stays on the variation it was on (or goes to the one just added or moved).
        int32 select = track->variations.IndexOf(currentVariation);
        // Used only when currentVariation is not among the track's variations. The selected row
        // may lie inside a variation's entry, so it climbs to the outermost item, whose data is
        // the variation. If that one has also left the track, the index is negative again and no
        // old variation is carried over.
        if (UIListItem* selected = mVariationList->SelectedItem(0); select < 0 && selected != nullptr) {
            while (selected->Parent() != nullptr)
                selected = selected->Parent();
            select = track->variations.IndexOf(selected->Data());
        }
        // Array and count are read together under the song lock, so they belong to the same state
        // of the track.
        BuildVariationList(mVariationList,
                           reinterpret_cast<GeneratorDescriptor* const*>(track->variations.Items()),
                           track->VariationCount(), select, "track", track);
        // A null song means that no lock was taken, so there is none to give back.
        if (song != nullptr)
            mHost->UnlockSong(song);
    }
    for (UIControl* button : mVariationButtons)
        button->SetEnabled(!audio);
    for (UIControl* button : mControllerButtons)
        button->SetEnabled(!audio);
    mVariationAdd->SetEnabled(!audio);
    mControllerAdd->SetEnabled(!audio);
    // Comes after the general enabling above: on a normal track that would otherwise leave the
    // move and remove buttons usable with nothing selected.
    UpdateControllerButtons();
    UpdateVariationButtons();

    // The "Add..." menus: the track's controller set, and the variations that suit the track's kind.
    auto* lanes = new UIMenu();
    for (const ControllerMenuItem& entry : track->BuildControllerSetMenu(FourCC("MidC"), gArticulationDB)) {
        auto* item = new UIMenuItem(entry.label.Text(), &entry.message, 0, 0);
        item->SetEnabled(entry.enabled);
        item->SetMarked(entry.checked);
        lanes->AddItem(item);
    }
    mControllerAdd->SetMenu(lanes);
    auto* variations = new UIMenu();
    // Without a script library the loop doesn't run, and the button gets an empty menu in place of
    // the last track's.
    for (int32 i = 0; gScriptDB != nullptr && i < gScriptDB->CountRecords(); ++i) {
        const auto* variation = static_cast<const GeneratorDescriptor*>(gScriptDB->RecordAt(i)->object);
        // The flag has to equal the track's kind: an audio track lists only the variations marked
        // as audio only, and any other track lists only those without the mark.
        if (variation == nullptr ||
            ((variation->flags & GeneratorDescriptor::kAudioTracksOnly) != 0) != audio)
            continue;
        CxMessage message(FourCC("TCon"));
        // The choice travels by name and not by pointer, so the message doesn't depend on the
        // record staying where it is.
        message.AddString("name", variation->GetName());
        auto* item = new UIMenuItem(variation->GetName(), &message, 0, 0);
        // "Expression" is listed but can't be added from here.
        item->SetEnabled(std::strcmp(variation->GetName(), "Expression") != 0);
        variations->AddItem(item);
    }
    mVariationAdd->SetMenu(variations);
}

// Enables the three buttons by the selected variation: 1 needs a row above it, 2 needs a variation
// that is not the last, and 0 needs one without kNotRemovable. With nothing selected all three are
// disabled.
void TrackInspector::UpdateVariationButtons() {
    UIListItem* selected = mVariationList->SelectedItem(0);
    const int32 index = mVariationList->CurrentSelection(0);
    UIListItem* header = selected;
    // Climbs to the outermost item because a selected row may be one of a variation's parameters,
    // and the variation is the data of the top item.
    while (header != nullptr && header->Parent() != nullptr)
        header = header->Parent();
    auto* variation = header != nullptr ? static_cast<GeneratorDescriptor*>(header->Data()) : nullptr;
    Track* track = mTrack;
    mVariationButtons[1]->SetEnabled(selected != nullptr && index >= 1);
    mVariationButtons[2]->SetEnabled(selected != nullptr && track != nullptr && variation != nullptr &&
                                     !track->IsLastVariation(variation));
    mVariationButtons[0]->SetEnabled(selected != nullptr && variation != nullptr &&
                                     (variation->flags & GeneratorDescriptor::kNotRemovable) == 0);
}

// The counterpart for controller lanes. Button 0 needs no more than a selection, as no flag is
// tested for lanes.
void TrackInspector::UpdateControllerButtons() {
    UIListItem* selected = mControllerList->SelectedItem(0);
    const int32 index = mControllerList->CurrentSelection(0);
    UIListItem* header = selected;
    // Stops at the first item that has data, so selecting the row with the boxes leads to the lane
    // above it. If nothing on the way up has data, the lane is null and button 2 is disabled.
    while (header != nullptr && header->Data() == nullptr)
        header = header->Parent();
    auto* lane = header != nullptr ? static_cast<MidiControllerLane*>(header->Data()) : nullptr;
    Track* track = mTrack;
    mControllerButtons[1]->SetEnabled(selected != nullptr && index >= 1);
    mControllerButtons[0]->SetEnabled(selected != nullptr);
    mControllerButtons[2]->SetEnabled(selected != nullptr && track != nullptr && lane != nullptr &&
                                      !track->IsLastControllerLane(lane));
}

UIPopupField* TrackInspector::MidiOutputPopup(const Track& track) {
    auto* menu = new UIMenu();
    const std::vector<std::string> outputs = mHost->MidiOutputNames();
    const char* current = track.GetMidiPortName();
    if (outputs.empty()) {
        menu->AddItem(new UIMenuItem("<none>", static_cast<CxMessage*>(nullptr), 0, 0));
    } else {
        const auto add = [menu](const char* label, int32 id, const char* name) {
            CxMessage message(FourCC("MidO"));
            message.AddInt32("ID", id);
            message.AddString("Name", name);
            menu->AddItem(new UIMenuItem(label, &message, 0, 0));
        };
        const std::string fallback = "Default (" + mHost->DefaultMidiOutputName() + ")";
        add(fallback.c_str(), -1, "");
        // Stays at 0, the default item, unless the track's port is among the outputs. Output i
        // sits at menu position i + 1 because the default comes first: with outputs "A" and "B"
        // and the track on "B", position 2 is marked. A port that isn't connected shows as the
        // default, while the track keeps its name.
        int32 marked = 0;
        for (size_t i = 0; i < outputs.size(); ++i) {
            add(outputs[i].c_str(), int32(i), outputs[i].c_str());
            if (current != nullptr && outputs[i] == current)
                marked = int32(i) + 1;
        }
        menu->ItemAt(marked)->SetMarked(true);
    }
    UIPopupField* popup =
        Popup("TMidiOut", "Device:", menu, "Select a MIDI output device for this track.", this);
    popup->SetEnabled(!outputs.empty());
    return popup;
}

namespace {

// A pop-up of one text field below the view, with OK and Cancel; OK hands the field's text on. False
// when the view is not in a window.
bool OpenFieldPopup(UIView* below, const char* contentName, const char* fieldName, const char* caption,
                    float captionWidth, const char* text, const char* help, const char* title,
                    std::function<void(const std::string&)> confirmed) {
    UIWindow* window = below != nullptr ? below->Window() : nullptr;
    // Tested before any view is made, so a refused call leaves nothing behind to delete.
    if (window == nullptr)
        return false;
    auto* content = new UIView(UIView::kKindColumn, contentName, 0, 0);
    auto* field = new UITextControlWin32(CxRect(0, 0, 260, 20), fieldName, caption, captionWidth, 0,
                                         static_cast<const CxMessage*>(nullptr));
    field->SetText(text);
    if (help != nullptr)
        field->SetHelpText(help);
    content->AddChild(field);
    const CxRect frame = below->Frame();
    // The popup hangs from the middle of the view's lower edge: a frame from 10 to 110 with its
    // bottom at 40 gives the point (60, 40), passed on as a rectangle without extent.
    const CxPoint at(frame.left + frame.Width() / 2, frame.bottom);
    // The function keeps a bare pointer to the field, which belongs to the popup's content, so it
    // may run only while that content exists. The text is read when OK is pressed and not before.
    window->OpenPopupWithCancel(
        CxRect(at.x, at.y, at.x, at.y), 0, content, title, UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
        [field, confirmed = std::move(confirmed)](UIControl*) { confirmed(field->Text()); });
    return true;
}

} // namespace

// Opens the voicing editor below the popup and remembers which track, window and layer it belongs
// to. The editor's two functions don't touch the track: they send messages back to this page,
// where VoicingEdited applies them.
void TrackInspector::OpenVoicingEditor(UIPopupField* popup, Track* track) {
    UIWindow* window = popup != nullptr ? popup->Window() : nullptr;
    if (window == nullptr)
        return;
    // The editor holds the track by its id: it edits only a track still in the song. What it reports is
    // handled on the page's looper, whatever thread reports it.
    const int32 id = track->GetId();
    // A copy of the voicing at opening. It goes to the editor as the starting point and comes back
    // in the closing message, where it shows whether anything changed.
    const CxString before = track->voicingName;
    const CxRect frame = popup->Frame();
    const CxPoint at(std::floor((frame.left + frame.right) / 2), frame.bottom);
    {
        // The token is shared with the editor's functions and may be read on another thread, so
        // its page pointer is set under its mutex.
        const std::lock_guard hold(mToken->mutex);
        mToken->page = this;
    }
    // Each function keeps its own copy of the token and reaches the page only through it. The
    // mutex is held over both the test and the post, so the page pointer can't be cleared between
    // the two. Once it is null, reports are dropped.
    const auto post = [token = mToken](CxMessage& message) {
        const std::lock_guard hold(token->mutex);
        if (token->page != nullptr)
            token->page->PostMessage(&message, true, 0);
    };
    UILayer* layer = mHost->OpenVoicingEditor(
        window, at, before,
        [post, id, before] {
            CxMessage closed(kVoicingClosed);
            closed.AddInt32("trackid", id);
            closed.AddString("before", before.Text() != nullptr ? before.Text() : "");
            post(closed);
        },
        [post, id](const CxString& voicing) {
            CxMessage edited(kVoicingEdited);
            edited.AddInt32("trackid", id);
            edited.AddString("voicing", voicing.Text() != nullptr ? voicing.Text() : "");
            post(edited);
        });
    // Without a layer no editor was opened, so the members below keep their values.
    if (layer == nullptr)
        return;
    // CloseVoicingEditorOfGoneTrack uses these three to close the editor if its track leaves the
    // song.
    mVoicingTrackId = id;
    mVoicingWindow = window;
    mVoicingLayer = layer;
}

// Handles both reports of the voicing editor: an edit, which stores the new voicing, and the
// closing, which only refreshes and decides on the history step. The track is found by the id in
// the message, which may differ from the one shown now.
void TrackInspector::VoicingEdited(CxMessage* message, bool closed) {
    int32 id = -1;
    const char* voicing = nullptr;
    const char* before = nullptr;
    message->FindInt32("trackid", &id);
    message->FindString("voicing", &voicing);
    message->FindString("before", &before);
    // Done before the edit frame, so the editor counts as closed even if the frame can't be
    // entered. A closing report for a different track leaves the record of the present editor
    // alone.
    if (closed && id == mVoicingTrackId) {
        mVoicingTrackId = -1;
        mVoicingLayer = nullptr;
    }
    Song* song = nullptr;
    if (!EnterEditFrame(&song))
        return;
    Track* edited = song->FindTrackById(id);
    if (edited == nullptr || !InSong(edited)) {
        LeaveEditFrame(song);
        return;
    }
    if (!closed && voicing != nullptr) {
        // An edit makes the voicing the track's own, whatever it used before, including the
        // master's.
        edited->voicingMode = 2;
        edited->useMasterVoicing = 0;
        edited->voicingName.SetTo(voicing);
    }
    edited->InvalidateRange(0, Track::kWholeSong, true);
    const std::string label = TrackVoicingText(*edited);
    // Compares the voicing at opening with the one at closing. Going from "A" to "B" to "C" makes
    // one history step, and going back to "A" before closing makes none. It reads the track, so it
    // is worked out before the frame is left.
    const bool changed = closed && before != nullptr && !(edited->voicingName == before);
    LeaveEditFrame(song);
    // Outside the frame the track pointer is only compared and no longer followed. The label is
    // refreshed only if the page still shows that track, and the views are locked after the frame
    // is released, not within it.
    if (edited == mTrack && mProperties != nullptr && mHost->LockViews()) {
        if (auto* shown = dynamic_cast<UIPopupField*>(mProperties->FindChild("TRvoicing")))
            shown->SetLabel(label.c_str());
        mHost->UnlockViews();
    }
    Raise("TrackContentsChanged", nullptr, nullptr, false);
    // The voicing text is saved with the track: the editing is a step once it is over.
    if (changed)
        mHost->AddHistoryStep("Chord voicing edited");
}

// Asks for a name in a field below the picker's save button, with the plug-in's program name
// proposed, cut to 256 bytes. OK with an empty name saves nothing and raises no alert; a failed
// save does raise one.
void TrackInspector::AskPluginStateName(Track* track) {
    std::string proposed = mHost->PluginProgramName(track);
    if (proposed.size() > 256)
        proposed.resize(256);
    // The track is held by its id: a track gone by the answer saves nothing.
    const int32 id = track->GetId();
    // Without a picker on the page the view is null, and OpenFieldPopup then opens nothing.
    OpenFieldPopup(mInstrumentPicker != nullptr ? static_cast<UIView*>(mInstrumentPicker->SaveButton())
                                                : nullptr,
                   "vststate", "vststatename", "Name:", 50, proposed.c_str(), nullptr,
                   "Save VSTi State As Instrument", [this, id](const std::string& name) {
                       if (!name.empty() && !SavePluginState(id, name.c_str()))
                           mHost->ShowAlert("Error when saving VSTi state");
                   });
}

// Stores the plug-in's current state as a new instrument in the library and shows it there.
// Everything is looked up again from the id, because the track or its plug-in may have gone while
// the name was being typed; any missing part gives false, which the caller turns into an alert.
bool TrackInspector::SavePluginState(int32 trackId, const char* name) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    Track* track = song != nullptr ? song->FindTrackById(trackId) : nullptr;
    VSTiInstance* instance = track != nullptr && InSong(track) ? track->GetInstrument().GetVSTi() : nullptr;
    InstrumentSources* sources = InstrumentSources::Current();
    if (instance == nullptr || sources == nullptr || gInstrumentDB == nullptr)
        return false;
    std::vector<uint8> state;
    // An empty state counts as a failure, so no instrument is stored without one.
    if (!sources->GetPluginState(instance, state) || state.empty())
        return false;
    Record2* record = gInstrumentDB->AddVSTiInstrument(track->GetInstrument().file.Text(), state.data(),
                                                       int32(state.size()), name, track->GetMidiChannel());
    if (record == nullptr)
        return false;
    mHost->RevealInstrument(record);
    return true;
}

// Closes the voicing editor once its track is no longer in the current song; having no song at all
// counts as the track being gone. A negative id means no editor is open.
void TrackInspector::CloseVoicingEditorOfGoneTrack() {
    if (mVoicingTrackId < 0 || mVoicingWindow == nullptr)
        return;
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    if (song != nullptr && song->FindTrackById(mVoicingTrackId) != nullptr)
        return;
    // The record is cleared before the editor is closed, with the layer kept in a local for the
    // call. A closing report that follows then no longer matches mVoicingTrackId, and a second
    // call of this method returns at once.
    mVoicingTrackId = -1;
    UILayer* layer = mVoicingLayer;
    mVoicingLayer = nullptr;
    mHost->CloseVoicingEditor(mVoicingWindow, layer);
}
