/*
 * Runs the inspector page for one track: it builds the tabs, turns messages into edits of the
 * track and follows events to decide which track to show. MessageReceived finds the track through
 * CommandTrack, handles a message itself or offers it to further command handlers in turn. Edits
 * to the composition's shared state are mostly made while the view lock and the song lock are
 * held, and events and history steps follow after release. The song can drop a track while the
 * page still points to it, so stored or received track pointers are looked up in the song's track
 * list before the page adopts them.
 */
#include "App/Inspectors/TrackInspector.h"

#include "App/Inspectors/VariationParameterList.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kListHelp = "Add various processors (controllers and variations)\nto the track. The "
                                  "processing is non-destructive.\nThe processing order is important (top to "
                                  "bottom).";
constexpr const char* kHelpText =
    "Edit track properties, controllers and variations.\n\nTrack variations are "
    "applied as the last step during \nrendering, so first the variations added "
    "to individual \nphrases are applied.";
constexpr uint32 kPercussionFunction = 8;
// Compared with an instrument's chord field, while kGuitarTrack below is a track kind; the two
// values are not interchangeable.
constexpr int32 kGuitarChords = 1;
constexpr int32 kGuitarTrack = 2;
constexpr int32 kPercussionBank = 128;

// The tip shown the first time a track becomes a percussion track, below the "Percussion" box.
constexpr const char* kDrumMapTipTitle = "New Feature: Drum Maps";
constexpr const char* kDrumMapTipText =
    "\u2022 A drum map can be displayed instead of the piano roll.\n   Editing happens the same way as in "
    "the piano roll.\n   Use Note Editing mode (press F2) or the Phrase Editor to edit notes.\n   You can "
    "drop rhythm patterns or percussion phrases on the track.\n\u2022 Percussion phrases contain absolute "
    "notes, it makes no sense to use\n   chord or scale relative notes and phrases.\n\u2022 When saving a "
    "percussion phrase, the note names are saved with\n   the phrase, which will work with any drum map in "
    "the future (notes\n   are automatically re-mapped).\n\u2022 Tip: it is easy to add rhythm generators "
    "by Ctrl+drag or Alt+drag. \n   These insert 'Subdivision' and 'Probabilistic Rhythm', both are \n   "
    "very suitable for percussion phrases. As usual, right click on \n   the phrase to select another rhythm "
    "generator.\n\u2022 Glue small phrases to build a more complex phrase.\n\u2022 The old single-note "
    "percussion tracks are phased out.";
constexpr uint32 kTipTextRole = 0x00F30000;
// The panel's pointer on its top side: the panel hangs below the anchor.
constexpr int32 kTipBelow = 1;

// A history text naming the track by its display name.
std::string StepText(const char* format, Track* track) {
    // The format must hold one %s and nothing else to fill in. A text beyond 599 bytes is cut
    // short.
    char text[600];
    std::snprintf(text, sizeof(text), format, track->GetDisplayName().Text());
    return text;
}

// Preset names of the shipped General MIDI SoundFont's drum kits and the drum maps they select.
struct KitMap {
    // Spellings of one kit's name. Unused places are null and KitDrumMap skips them.
    const char* names[4];
    const char* map;
};
constexpr KitMap kKitMaps[] = {
    {{"Standard Drums", "Standard 2 Drums", "Standard", "Standard 2"}, "GS-Standard"},
    {{"Room Drums", "Room", nullptr, nullptr}, "GS-Room"},
    {{"Power Drums", "Power", nullptr, nullptr}, "GS-Power"},
    {{"Electronic Drums", "Electronic", nullptr, nullptr}, "GS-Electronic"},
    {{"808/909 Drums", "808/909", nullptr, nullptr}, "GS-TR808"},
    {{"Dance Drums", "Dance", nullptr, nullptr}, "GS-Dance"},
    {{"Jazz Drums", "Jazz", nullptr, nullptr}, "GS-Jazz"},
    {{"Brush Drums", "Brush", nullptr, nullptr}, "GS-Brush"},
    {{"Orchestral Drums", "Orchestral", nullptr, nullptr}, "GS-Orchestra"},
    {{"SFX Drums", "SFX", nullptr, nullptr}, "GS-SFX"},
};

// The whole name must match, case included: "Jazz Drums" gives "GS-Jazz", while an unlisted name
// or a null one gives "GeneralMIDI". The result is a name still to be looked up and is not null.
const char* KitDrumMap(const char* preset) {
    for (const KitMap& kit : kKitMaps)
        for (const char* name : kit.names)
            if (name != nullptr && preset != nullptr && std::strcmp(name, preset) == 0)
                return kit.map;
    return "GeneralMIDI";
}

// A SoundFont's percussion bank holds its kits, whatever the file; the library's "Drum Kits" group holds
// kits by name.
bool IsDrumKit(const ::Instrument& instrument) {
    // This test comes first because it needs neither a library record nor the database, both of
    // which may be null for the group test below.
    if (instrument.kind == ::Instrument::kSoundFont && instrument.bank_msb == kPercussionBank)
        return true;
    if (instrument.record == nullptr || gInstrumentDB == nullptr)
        return false;
    return gInstrumentDB->IsRecordInGroup(instrument.record, "Drum Kits");
}

// Leaves the selected track as the one with MIDI input on, or no track at all when it is null.
// CommandTrack falls back on the input track, so this flag also serves as the song's selection.
// Select calls it with the song locked.
void SetInputFlagOnly(Song* song, Track* selected) {
    if (song == nullptr)
        return;
    for (int32 i = 0; i < song->CountTracks(); ++i)
        if (Track* track = song->TrackAt(i))
            if (track != selected && track->IsMidiInputEnabled())
                track->SetMidiInputEnabled(false);
    if (selected != nullptr)
        selected->SetMidiInputEnabled(true);
}

// Scenes whose notify function carries no pointer to the page reach it through the list's target.
void VariationSelectionChanged(UIListView* list, int32, int32) {
    // BuildListTab sets the page as the list's target. A target of another type, or none, makes
    // the cast null and the call does nothing.
    if (auto* page = dynamic_cast<TrackInspector*>(list->Target()))
        page->UpdateVariationButtons();
}

void ControllerSelectionChanged(UIListView* list, int32, int32) {
    if (auto* page = dynamic_cast<TrackInspector*>(list->Target()))
        page->UpdateControllerButtons();
}

} // namespace

// The General MIDI controller set is assigned when the caller asks for it or when either setting
// adds volume or pan to new tracks. It is in place before ApplyNewTrackDefaults runs. Without an
// articulation database the set is -1.
void ApplyInspectorTrackDefaults(Track& track, int32 setGM) {
    const int32 generalMidi = gArticulationDB != nullptr ? int32(gArticulationDB->FindGeneralMidiSet()) : -1;
    if (setGM != 0 || ModelSettings::Get(ModelSetting::kAddMidiVolumeToNewTracks) != 0 ||
        ModelSettings::Get(ModelSetting::kAddMidiPanToNewTracks) != 0)
        track.SetControllerSet(generalMidi);
    ApplyNewTrackDefaults(track);
}

TrackInspector::TrackInspector(Context* parent, TrackInspectorHost* host)
    : UIInspector(parent, "Track", 1), mHost(host) {
    InstallLibraryInstrumentCatalog();
    SetTitle("Track");
    mProperties = new UIView(UIView::kKindColumn, "trackprops", 0, 0);
    mProperties->SetSpacing(4);
    AddPropertiesTab(mProperties);
    mActions = new UIView(UIView::kKindColumn, "trackactions", 0, 0);
    AddActionsTab(mActions);
    BuildListTab(true);
    BuildListTab(false);
    AddHelpTab(kHelpText);
    // HandleEvent tells events apart by these names, so a change in spelling must be made in both
    // places.
    Subscribe("TrackPropertiesChanged", nullptr, nullptr);
    Subscribe("TrackSelectionChanged", nullptr, nullptr);
    Subscribe("SongStructureChanged", nullptr, nullptr);
    RegisterEvent("TrackPropertiesChanged");
    RegisterEvent("TrackSelectionChanged");
    // The template group the user last saved into is kept with the page's preferences.
    if (CxMessage* prefs = Root() != nullptr ? Root()->Preferences() : nullptr) {
        // The lock is held until SetLastTemplateGroup has made its own copy of the stored text.
        CxSettings::Guard guard(CxSettings::SharedLock());
        const char* stored = nullptr;
        if (prefs->FindString("last_track_template_group", &stored, 0) == kCxOk)
            SetLastTemplateGroup(stored);
    }
}

TrackInspector::~TrackInspector() {
    // A delivery running on the shared looper finishes before the members it uses go.
    StopDeliveries();
    {
        const std::lock_guard hold(mToken->mutex);
        // Cleared under the token's mutex, so whoever reads the pointer while holding that mutex
        // finds either the page or null and can give up on null.
        mToken->page = nullptr;
    }
    // The voicing editor edits this page's track: it closes with the page.
    if (mVoicingLayer != nullptr && mHost != nullptr)
        mHost->CloseVoicingEditor(mVoicingWindow, mVoicingLayer);
    // The rows go with the page: no definition keeps a pointer to one of them.
    if (mTrack != nullptr && InSong(mTrack))
        ClearParameterControls(
            reinterpret_cast<GeneratorDescriptor* const*>(mTrack.load()->variations.Items()),
            mTrack.load()->VariationCount());
    // Written under the key that the constructor reads, which carries the group over to the next
    // page.
    if (Context* root = Root())
        root->SetPreferenceString("last_track_template_group", mTemplateGroup.Text());
}

// Builds either list tab; the flag picks the names, the selection callback, the button codes and
// the members that keep the list and its add field. The constructor calls it once for each value.
void TrackInspector::BuildListTab(bool variations) {
    auto* column = new UIView(UIView::kKindColumn, variations ? "variations" : "controllers", 0, 0);
    column->SetSpacing(4);
    column->AddChild(new UITextView(variations ? "Track Variations:" : "Track MIDI Controllers:", nullptr,
                                    0xFFFFFFFF, false));
    auto* list = new UIListView(CxRect(0, 0, 260, 320), "TRcontlist", UIListView::kSingleSelection,
                                variations ? VariationSelectionChanged : ControllerSelectionChanged);
    list->SetSizeLimits(260, 6000, 320, 6000, -1, 0);
    list->SetHelpText(kListHelp);
    // The selection callbacks get only the list, and this target is their way back to the page.
    list->SetTarget(this);
    column->AddChild(new UIScrollView(0, "scroller", 0, 2, list, nullptr));
    // The first row is for variations and the second for controllers, matching the index passed to
    // BuildListButtonRow. The last letter of a code tells the two lists apart.
    const uint32 codes[2][3] = {{FourCC("ReTV"), FourCC("MUTV"), FourCC("MDTV")},
                                {FourCC("ReTC"), FourCC("MUTC"), FourCC("MDTC")}};
    UIPopupField* add = nullptr;
    UIView* row =
        BuildListButtonRow(this, codes[variations ? 0 : 1],
                           "Select the controllers or variations to add\nto the track. Processing is "
                           "non-destructive.",
                           &add, variations ? mVariationButtons : mControllerButtons);
    column->AddChild(row);
    if (variations) {
        mVariationList = list;
        mVariationAdd = add;
        AddTab("Variations", kKindVariations, column);
    } else {
        mControllerList = list;
        mControllerAdd = add;
        AddTab("Controllers", kKindControllers, column);
    }
}

void TrackInspector::SetLastTemplateGroup(const char* text) {
    std::string value = text != nullptr ? text : "";
    if (value.size() > size_t(kTemplateGroupSize - 1)) {
        // The index of the first byte to be dropped. If that byte continues a character, the index
        // moves back to the character's lead byte, so the whole character goes: a three-byte
        // character straddling the limit is removed entirely.
        size_t cut = size_t(kTemplateGroupSize - 1);
        // Never half a UTF-8 character: back off over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    mTemplateGroup.SetTo(value.c_str());
}

// Only compares addresses and does not look into the track, so it can be asked about a pointer
// whose track may already be deleted. The answer describes the song as it was under the lock,
// which is released before returning. Null gives false.
bool TrackInspector::InSong(const Track* track) {
    // The track list changes under the song lock on other threads (the song editor, undo).
    Song* song = mHost != nullptr && track != nullptr ? mHost->LockSong() : nullptr;
    if (song == nullptr)
        return false;
    bool found = false;
    for (int32 i = 0; i < song->CountTracks() && !found; ++i)
        found = song->TrackAt(i) == track;
    mHost->UnlockSong(song);
    return found;
}

// The track a command applies to: the page's own while the song still has it, otherwise the first
// track with MIDI input. The result can be null, and callers have to test for it.
Track* TrackInspector::CommandTrack() {
    if (mTrack != nullptr && InSong(mTrack))
        return mTrack;
    Song* song = mHost != nullptr ? mHost->LockSong() : nullptr;
    if (song == nullptr)
        return nullptr;
    Track* input = song->MidiInputTrackAt(0);
    mHost->UnlockSong(song);
    return input;
}

void TrackInspector::Raise(const char* name, const char* detail, Track* track, bool self) {
    RaiseEvent(name, detail, track, 0, nullptr, self);
}

// Moves the MIDI input flag to the track, or clears it everywhere for null. It changes neither
// mTrack nor raises an event, so callers raise TrackSelectionChanged themselves. If the locks
// cannot be had, nothing changes.
void TrackInspector::Select(Track* track) {
    // The input flags are the composition's: the song editor paints them and the player reads them.
    Song* song = nullptr;
    if (!EnterEditFrame(&song))
        return;
    SetInputFlagOnly(song, track);
    LeaveEditFrame(song);
}

// Takes the view lock first and the song lock second; LeaveEditFrame releases them in reverse.
// Code that takes both must keep this order, or two threads could wait for each other.
bool TrackInspector::EnterEditFrame(Song** song) {
    *song = nullptr;
    if (mHost == nullptr || !mHost->LockViews())
        return false;
    *song = mHost->LockSong();
    if (*song == nullptr) {
        // The view lock is given back when the song cannot be locked, so false means that nothing
        // is held and LeaveEditFrame must not be called.
        mHost->UnlockViews();
        return false;
    }
    return true;
}

void TrackInspector::LeaveEditFrame(Song* song) {
    mHost->UnlockSong(song);
    mHost->UnlockViews();
}

// The common end of an edit to the track list. The input flag is moved before the events go out,
// so that a handler which falls back on CommandTrack finds the new selection once the page's old
// track is gone. Select takes the locks itself.
void TrackInspector::FinishListEdit(Track* selected) {
    CloseVoicingEditorOfGoneTrack();
    mHost->RefreshSongEditor();
    Select(selected);
    Raise("TrackSelectionChanged", nullptr, selected, true);
    Raise("SongStructureChanged", nullptr, nullptr, false);
    mHost->RefreshInstrumentMenus();
}

// A return of 1 ends the message here, while the other paths hand it on to UIInspector. The track
// is worked out once for all commands and may be null, so the cases that use it test it first.
int32 TrackInspector::MessageReceived(CxMessage* message) {
    if (message == nullptr || mHost == nullptr)
        return UIInspector::MessageReceived(message);
    const uint32 code = message->what;
    Track* track = CommandTrack();
    Song* song = mHost->CurrentSong();

    // The codes differ only in their last character, whose value is the lowest byte, so
    // subtraction gives the digit. Sel0 selects nothing and Sel3 selects TrackAt(2), the third
    // track; a number beyond the last track is ignored.
    if (code >= FourCC("Sel0") && code <= FourCC("Sel9")) {
        const int32 n = int32(code - FourCC("Sel0"));
        if (n == 0) {
            Select(nullptr);
            Raise("TrackSelectionChanged", nullptr, nullptr, true);
            mHost->RefreshSongEditor();
        } else if (song != nullptr && song->TrackAt(n - 1) != nullptr) {
            Track* chosen = song->TrackAt(n - 1);
            Select(chosen);
            Raise("TrackSelectionChanged", nullptr, chosen, true);
            mHost->RefreshSongEditor();
        }
        return UIInspector::MessageReceived(message);
    }

    switch (code) {
    case kVoicingEdited:
    case kVoicingClosed:
        VoicingEdited(message, code == kVoicingClosed);
        return 1;
    case FourCC("MUsT"):
    case FourCC("MDsT"): {
        // Stays -1 when there is no song or track, which the test below rejects. There is no
        // wrapping: with three tracks, moving down from index 2 gives 3 and moving up from index 0
        // gives -1, and both do nothing.
        const int32 index = song != nullptr && track != nullptr ? song->tracks.IndexOf(track) : -1;
        const int32 next = code == FourCC("MUsT") ? index - 1 : index + 1;
        if (index >= 0 && next >= 0 && next < song->CountTracks()) {
            Track* other = song->TrackAt(next);
            Song* locked = nullptr;
            if (!EnterEditFrame(&locked))
                return UIInspector::MessageReceived(message);
            track->SetMidiInputEnabled(false);
            other->SetMidiInputEnabled(true);
            LeaveEditFrame(locked);
            // Set directly, so that CommandTrack already answers with the neighbour when the event
            // below is handled.
            mTrack = other;
            mHost->ScrollToTrack(other);
            Raise("TrackSelectionChanged", nullptr, other, true);
            mHost->RefreshSongEditor();
        }
        return UIInspector::MessageReceived(message);
    }
    case FourCC("Min!"):
    case FourCC("MinX"):
    case FourCC("Max!"):
    case FourCC("MaxX"):
        mHost->ZoomTracks(code, track);
        return UIInspector::MessageReceived(message);
    case FourCC("TRmu"): {
        // Mute is saved with the composition: each change is a step of its own.
        std::string step;
        // The frame lives as long as this if statement. The step's text is made inside it and used
        // after it, so the event and the history run with the locks released; an empty text means
        // that nothing was changed.
        if (EditFrame frame(*this); track != nullptr && frame.Held()) {
            track->SetMuted(!track->GetMuteFlag());
            if (track->IsMuted())
                mHost->AllNotesOff(track);
            step = StepText(track->GetMuteFlag() ? "Track '%s' muted" : "Track '%s' unmuted", track);
        }
        if (!step.empty()) {
            Raise("TrackPropertiesChanged", nullptr, nullptr, false);
            mHost->AddHistoryStep(step.c_str());
        }
        return 1;
    }
    case FourCC("TRso"): {
        // Solo is a way of listening, which the composition file does not keep: no step records it.
        bool changed = false;
        if (EditFrame frame(*this); track != nullptr && frame.Held()) {
            track->SetSolo(!track->IsSolo(), nullptr);
            // Soloing one track can silence others, so the whole song is searched for tracks that
            // now count as muted, and their sounding notes are stopped.
            for (int32 i = 0; song != nullptr && i < song->CountTracks(); ++i)
                if (Track* other = song->TrackAt(i); other != nullptr && other->IsMuted())
                    mHost->AllNotesOff(other);
            changed = true;
        }
        if (changed)
            Raise("TrackPropertiesChanged", nullptr, nullptr, false);
        return 1;
    }
    case FourCC("TRna"): {
        bool enter = false;
        message->FindBool("enterpressed", &enter, 0);
        // The name is the composition's: the song editor paints it and the file saves it.
        std::string step;
        // Only the Enter key commits the name; other messages from the field leave the track as it
        // is.
        if (EditFrame frame(*this); enter && track != nullptr && mName != nullptr && frame.Held()) {
            track->SetName(mName->TextString().Text());
            // Made after SetName, so the step shows the new name.
            step = StepText("Track renamed to '%s'", track);
        }
        if (!step.empty()) {
            Raise("TrackPropertiesChanged", nullptr, nullptr, false);
            mHost->RefreshInstrumentMenus();
            mHost->AddHistoryStep(step.c_str());
        }
        return 1;
    }
    case kEvent:
        HandleEvent(message);
        return UIInspector::MessageReceived(message);
    case kOpen: {
        CxPoint point;
        void* window = nullptr;
        void* object = nullptr;
        int32 which = 0;
        message->FindPoint("pos", &point, 0);
        message->FindPointer("window", &window, 0);
        message->FindPointer("track", &object, 0);
        // 1 opens the variations tab and 2 the controllers tab; any other value leaves the current
        // tab.
        if (message->FindInt32("open_controller", &which, 0) == kCxOk) {
            if (which == 1)
                FindTabByKind(kKindVariations);
            else if (which == 2)
                FindTabByKind(kKindControllers);
        }
        // The message may have outlived its track, so the pointer is only compared in InSong
        // before ShowTrack gets it. A track that is gone is shown as none.
        auto* shown = static_cast<Track*>(object);
        ShowTrack(InSong(shown) ? shown : nullptr);
        if (window != nullptr)
            OpenInspector(Link(), static_cast<UIWindow*>(window), point, kOpenPlacement);
        return 1;
    }
    case FourCC("TRIn"): {
        // An instrument let go on a track names that track; a menu's choice is the page's track's.
        void* named = nullptr;
        // If the named track has left the song the result is null, and ChooseInstrument does
        // nothing. Keeping the page's track here would put the instrument on a track the user did
        // not drop it on.
        if (message->FindPointer("track", &named, 0) == kCxOk && named != nullptr)
            track = InSong(static_cast<Track*>(named)) ? static_cast<Track*>(named) : nullptr;
        return ChooseInstrument(message, track);
    }
    case kInstrumentChanged: {
        // The picker loaded into a track's own instrument: that names the track.
        void* pointer = nullptr;
        message->FindPointer("instrument", &pointer, 0);
        // The pointer is matched against the address of each track's own instrument. The
        // instrument is already in place, so only the follow-up in InstrumentChanged is run.
        for (int32 i = 0; song != nullptr && pointer != nullptr && i < song->CountTracks(); ++i)
            if (Track* loaded = song->TrackAt(i); loaded != nullptr && &loaded->GetInstrument() == pointer) {
                InstrumentChanged(loaded, loaded->GetInstrument());
                break;
            }
        return 1;
    }
    case FourCC("Chan"):
        Channel(message, track);
        return UIInspector::MessageReceived(message);
    case FourCC("VSTi"):
        if (track != nullptr && track->GetInstrument().GetVSTi() != nullptr)
            mHost->OpenPluginEditor(track);
        return UIInspector::MessageReceived(message);
    case FourCC("VSTa"):
        if (track != nullptr && track->GetInstrument().GetVSTi() != nullptr)
            AskPluginStateName(track);
        return UIInspector::MessageReceived(message);
    case FourCC("MidO"): {
        const char* name = nullptr;
        if (track != nullptr && message->FindString("Name", &name, 0) == kCxOk) {
            track->SetMidiPortName(name);
            // An empty name means no port: -1 is stored and nothing is opened.
            track->midiPort = name[0] == '\0' ? -1 : mHost->OpenMidiOutput(name);
            const std::string step =
                std::string("MIDI output set to '") + name + "' in '" + track->GetDisplayName().Text() + "'";
            mHost->AddHistoryStep(step.c_str());
        }
        return UIInspector::MessageReceived(message);
    }
    case FourCC("GM!!"):
    case FourCC("GMNo"):
        if (track != nullptr) {
            int32 preset = 0;
            if (code == FourCC("GM!!") && message->FindInt32("preset", &preset, 0) == kCxOk) {
                // Stored from 1, because 0 means that no program is set: preset 0 is kept as 1 and
                // shown as 1 in the history.
                track->hostProgram = preset + 1;
                // Channels count from 1 on the track and from 0 in a MIDI status byte, so channel
                // 10 gives 9 and the program change goes out as 0xC9.
                const uint8 channel = uint8((track->GetMidiChannel() - 1) & 0x0F);
                mHost->SendToTrack(track, uint8(0xC0 | channel), uint8(preset & 0x7F), 0);
                char text[64];
                std::snprintf(text, sizeof(text), "MIDI program set to %d", int(preset + 1));
                mHost->AddHistoryStep(text);
            } else if (code == FourCC("GMNo")) {
                track->hostProgram = 0;
                mHost->AddHistoryStep("MIDI program cleared");
            }
        }
        return UIInspector::MessageReceived(message);
    case FourCC("TRhi"):
        return Kind(message, track);
    default:
        break;
    }
    // A negative result means that the handler does not know the code and the next one is asked;
    // zero or more is the final answer.
    if (int32 handled = ListCommand(code, message, track); handled >= 0)
        return handled;
    if (int32 handled = LaneCommand(code, message, track); handled >= 0)
        return handled;
    if (int32 handled = VariationCommand(code, message, track); handled >= 0)
        return handled;
    if (int32 handled = FillCommand(code, message, track); handled >= 0)
        return handled;
    return UIInspector::MessageReceived(message);
}

// Decides which track the page shows after an event. Events without a name are ignored.
void TrackInspector::HandleEvent(CxMessage* message) {
    const char* name = nullptr;
    void* object = nullptr;
    message->FindString("name", &name, 0);
    message->FindPointer("object", &object, 0);
    if (name == nullptr)
        return;
    auto* named = static_cast<Track*>(object);
    const bool shown = PanelLinkIsShown(Link());
    if (std::strcmp(name, "TrackPropertiesChanged") == 0 || std::strcmp(name, "TrackSelectionChanged") == 0) {
        // While the panel is hidden only the track is remembered, so an event does not bring the
        // panel up. An event that names no track leaves mTrack as it was.
        if (!shown) {
            if (named != nullptr && InSong(named))
                mTrack = named;
            return;
        }
        // The event's track comes first, then the page's current one, then CommandTrack's. An
        // event that names no track therefore refreshes the page without changing its track.
        Track* page = InSong(named) ? named : (InSong(mTrack) ? mTrack.load() : nullptr);
        if (page == nullptr)
            page = CommandTrack();
        ShowTrack(page);
        OpenInspector(Link(), Link().hostWindow, CxPoint(0, 0), kOpenPlacement);
    } else if (std::strcmp(name, "SongStructureChanged") == 0 || std::strcmp(name, "SongChanged") == 0) {
        CloseVoicingEditorOfGoneTrack();
        // The pointer to a removed track is dropped, and CommandTrack below then falls back on the
        // input track.
        if (!InSong(mTrack))
            mTrack = nullptr;
        if (shown) {
            ShowTrack(CommandTrack());
            OpenInspector(Link(), Link().hostWindow, CxPoint(0, 0), kOpenPlacement);
        }
    }
}

// Loads the instrument and then makes the track fit it. Returns 1 in every case, so a message
// without an instrument or a track ends here too.
int32 TrackInspector::ChooseInstrument(CxMessage* message, Track* track) {
    void* pointer = nullptr;
    if (track == nullptr || message->FindPointer("instrument", &pointer, 0) != kCxOk || pointer == nullptr)
        return 1;
    const auto* chosen = static_cast<const ::Instrument*>(pointer);
    LoadTrackInstrument(track, *chosen);
    InstrumentChanged(track, *chosen);
    return 1;
}

void TrackInspector::LoadTrackInstrument(Track* track, const ::Instrument& chosen) {
    // Read before SetInstrument, so that a plain MIDI instrument can be given the track's channel
    // back.
    const uint8 channel = track->GetMidiChannel();
    track->SetInstrument(&chosen, -1);
    if (chosen.kind == ::Instrument::kMidi)
        track->midiChannel = channel;
    // Comes last, so a channel that belongs to the instrument's chunk wins over the restored one.
    if (chosen.chunk.Length() > 0 && chosen.chunk_channel > 0)
        track->midiChannel = uint8(chosen.chunk_channel);
}

// Follows up on an instrument the track already holds: it sends the program, adapts the track's
// kind under the locks, records the step and raises the events. The step must come after the kind
// is set, or undo would bring back one without the other.
void TrackInspector::InstrumentChanged(Track* track, const ::Instrument& picked) {
    const ::Instrument* chosen = &picked;
    if (track->GetInstrument().kind == ::Instrument::kMidi ||
        (track->GetInstrument().kind == ::Instrument::kSoundFont && chosen->sfont_id >= 0))
        mHost->SendProgram(track, *chosen);
    bool structure = false;
    {
        // The kind, map and voicing are the composition's, painted and played elsewhere.
        EditFrame frame(*this);
        if (frame.Held())
            structure = TakeInstrumentsKind(track, *chosen);
    }
    // The step is taken once the choice has made the track what it plays: undo and redo bring both.
    char text[600];
    std::snprintf(text, sizeof(text), "Instrument '%s' selected", chosen->name.Text());
    mHost->AddHistoryStep(text);
    // Raised only when TakeInstrumentsKind reports a change; the properties event below is sent
    // either way.
    if (structure)
        Raise("SongStructureChanged", nullptr, nullptr, false);
    Raise("TrackPropertiesChanged", "instrument", nullptr, true);
    mHost->RefreshInstrumentMenus();
}

// Gives the track the kind, drum map and voicing that suit the instrument, and returns whether
// SongStructureChanged is due. The caller must hold the edit frame. Drum kits are tested first, so
// a kit gets its own map even if its function is percussion as well.
bool TrackInspector::TakeInstrumentsKind(Track* track, const ::Instrument& picked) {
    const ::Instrument* chosen = &picked;
    bool structure = false;
    if (IsDrumKit(*chosen)) {
        // A kit the library has no map of plays through the General MIDI one.
        const DrumMap* map =
            gDrumMapDB != nullptr ? gDrumMapDB->FindDrumMap(KitDrumMap(chosen->name.Text())) : nullptr;
        if (map == nullptr && gDrumMapDB != nullptr)
            map = gDrumMapDB->FindDrumMap("GeneralMIDI");
        // With no map to be found the track keeps its kind and the result is false. On a track
        // that is already percussion only the map changes: going from "Jazz" to "Brush" replaces
        // "GS-Jazz" with "GS-Brush" and still returns false.
        if (map != nullptr) {
            track->SetDrumMap(*map);
            if (track->GetKind() != Track::kDrumTrack) {
                track->SetKind(Track::kDrumTrack);
                track->InvalidateRange(0, Track::kWholeSong, true);
                structure = true;
            }
        }
    } else if (uint32(chosen->function) == kPercussionFunction) {
        // Percussion that is not a kit has no map of its own, so a map the track already has is
        // kept and the General MIDI one only fills a gap.
        if (track->GetKind() != Track::kDrumTrack) {
            track->SetKind(Track::kDrumTrack);
            if (gDrumMapDB != nullptr && track->drumMap.name[0] == '\0')
                if (const DrumMap* map = gDrumMapDB->FindDrumMap("GeneralMIDI"))
                    track->SetDrumMap(*map);
            track->InvalidateRange(0, Track::kWholeSong, true);
            structure = true;
        }
    } else {
        // Any other instrument makes an ordinary track, and this counts as a structure change even
        // if the track was one before. Guitar chords switch the master voicing off and set voicing
        // mode 1; the rest use the master voicing and mode 0.
        track->SetKind(Track::kInstrumentTrack);
        const bool guitar = chosen->chord == kGuitarChords;
        track->useMasterVoicing = guitar ? 0 : 1;
        track->voicingMode = guitar ? 1 : 0;
        track->InvalidateRange(0, Track::kWholeSong, true);
        structure = true;
    }
    return structure;
}

int32 TrackInspector::Channel(CxMessage* message, Track* track) {
    int32 channel = -1;
    if (track == nullptr || message->FindInt32("channel", &channel, 0) != kCxOk || channel < 0)
        return 1;
    {
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        // The block ends right after this, so the program, the event and the history step go out
        // with the locks released.
        track->SetMidiChannel(uint8(channel));
    }
    // MIDI keeps the program per channel, so the new channel has to be told which one to play.
    if (track->GetInstrument().kind == ::Instrument::kMidi ||
        track->GetInstrument().kind == ::Instrument::kSoundFont)
        mHost->SendProgram(track, track->GetInstrument());
    Raise("TrackPropertiesChanged", "channel", nullptr, false);
    char text[64];
    std::snprintf(text, sizeof(text), "Track channel changed to %d", channel);
    mHost->AddHistoryStep(text);
    return 1;
}

// A name that is not found leaves the track's present map in place.
void TrackInspector::SetDrumMapNamed(Track* track, const char* name) {
    if (gDrumMapDB == nullptr)
        return;
    if (const DrumMap* map = gDrumMapDB->FindDrumMap(name))
        track->SetDrumMap(*map);
}

void TrackInspector::ShowDrumMapTip() {
    UIWindow* window = mPercussion != nullptr ? mPercussion->Window() : nullptr;
    // The window is asked for again once the lock is held, because the box may have been taken out
    // of it, or moved to another, while this thread waited.
    UIViewLock views(window);
    if (window == nullptr || !views.Held() || mPercussion->Window() != window)
        return;
    const CxRect box = mPercussion->Frame();
    // The panel takes the content's children: the title in bold over the text.
    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    CxFont* bold = CxFontEngine::Instance()->GetFont("systembold", 1, -22, 0);
    auto* title = new UITextView(kDrumMapTipTitle, bold, kTipTextRole, true);
    title->SetName("drummaptiptitle");
    if (bold != nullptr)
        bold->Release();
    auto* text = new UITextView(kDrumMapTipText, nullptr, kTipTextRole, true);
    text->SetName("drummaptiptext");
    content->AddChildren(title, text);
    // The anchor is the middle of the box's lower edge: with left 10 and right 30 it lies at x =
    // 20.
    window->OpenPopupPanel(CxPoint((box.left + box.right) * 0.5f, box.bottom), kTipBelow, CxString(""),
                           content, 0, nullptr);
}

// Sets the track to the kind in the message's hint, with 0 used when there is none. The history
// step is recorded for every kind; the drum map and structure work follows only if the old or the
// new kind is percussion or guitar.
int32 TrackInspector::Kind(CxMessage* message, Track* track) {
    int32 hint = 0;
    if (track == nullptr)
        return 1;
    message->FindInt32("hint", &hint, 0);
    // Read before SetKind, because the steps below depend on which kind the track is leaving.
    const int32 old = track->GetKind();
    {
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        track->SetKind(hint);
    }
    char text[600];
    std::snprintf(text, sizeof(text), "Instrument kind set to '%s' in '%s'",
                  hint == kGuitarTrack ? "Guitar" : (hint == Track::kDrumTrack ? "Percussion" : "None"),
                  track->GetDisplayName().Text());
    mHost->AddHistoryStep(text);
    // The preference is set before the tip opens, so the tip comes up once and not at each later
    // change to percussion.
    if (hint == Track::kDrumTrack && GetPreferenceInt("perchintdispl", 0) == 0) {
        SetPreferenceInt("perchintdispl", 1);
        ShowDrumMapTip();
    }
    const auto special = [](int32 kind) { return kind == Track::kDrumTrack || kind == kGuitarTrack; };
    // Between two kinds that are neither percussion nor guitar there is nothing more to adapt.
    if (!special(old) && !special(hint))
        return 1;
    // An empty name marks a track without a map. It gets the General MIDI one, and the event lets
    // the page show it; a map chosen earlier is left alone.
    if (track->drumMap.name[0] == '\0') {
        SetDrumMapNamed(track, "GeneralMIDI");
        Raise("TrackPropertiesChanged", nullptr, nullptr, true);
    }
    track->InvalidateRange(0, Track::kWholeSong, true);
    Raise("SongStructureChanged", nullptr, nullptr, false);
    if (hint == Track::kDrumTrack && old != Track::kDrumTrack && mDrumMap != nullptr)
        mDrumMap->SetEnabled(true);
    // Leaving percussion returns the track to the master voicing and disables the map field. A
    // change from guitar to no special kind does not come through here and keeps its voicing
    // setting.
    if (old == Track::kDrumTrack && hint != Track::kDrumTrack) {
        track->useMasterVoicing = 1;
        if (mDrumMap != nullptr)
            mDrumMap->SetEnabled(false);
    }
    return 1;
}
