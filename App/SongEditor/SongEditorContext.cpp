/*
 * Messages, events and view calls meet here: incoming codes and notifications are turned into
 * calls on the song editor view, and user actions go back out as events, undo steps and callbacks.
 * MessageReceived is the main entry; it takes an EditorUse first, so the view cannot be torn down
 * by another thread while a message is handled. SetEditorView and DetachEditorView go through
 * Relink, which swaps the view pointer and waits until the uses on other threads have ended. The
 * constructor loads the workspace options and subscribes to the followed events, and the
 * destructor stops deliveries before it undoes this and stores the options. The phrase broadcasts
 * rebuild the shared selectedPhrases list before they raise their event, so listeners find it
 * current.
 */
#include "App/SongEditor/SongEditorContext.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/ChordSuggestions.h"
#include "App/SongEditor/IdeaProgressionPanel.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/SongEditor/MidiChordEntry.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// One entry of the theme table: the role number, the name it is registered under, and its default.
struct RoleDefault {
    uint32 role;
    const char* name;
    uint32 value;
    // True when the value is a plain quantity such as a width or a corner rounding.
    // RegisterColorRoles then builds a different id, and a small value like 8 is not to be read as
    // a reference to another role.
    bool number;
};

// Registration order; several names end in a blank, which belongs to the name. A value below 0x1000000
// names another role (bits 16-23) with a modifier in the low 12 bits.
constexpr RoleDefault kRoles[SongEditorContext::kColorRoleCount] = {
    {0x20, "Workspace", 0xF00000, false},
    {0x21, "Workspace Grid", 0x200134, false},
    {0x22, "Workspace Grid Beat", 0x20014E, false},
    {0x23, "Workspace Shaded Key", 0x20011A, false},
    {0x25, "Workspace Chord Note", 0xFF728972, false},
    {0x26, "Workspace Chord Root Note", 0x250134, false},
    {0x27, "Workspace Chord Note Transposed", 0x250000, false},
    {0x28, "Workspace Chord Root Note Transposed", 0x260000, false},
    {0x29, "Workspace Rubberbox Selection", 0x35A0E8BE, false},
    {0x4C, "Chord Voicing Active Chord Note", 0xFFFFD000, false},
    {0x4D, "Chord Voicing Possible Chord Note", 0xFF3A7C51, false},
    {0x1A, "Workspace Continuous Envelope ", 0x40089EFD, false},
    {0x1B, "Workspace MIDI Controller ", 0xFF089EFD, false},
    {0x0A, "Phrase Selection Active", 0x72089EFD, false},
    {0x0B, "Phrase Selection Inactive", 0xA45C97BC, false},
    {0x0C, "Phrase Unselected", 0x36A7B0FF, false},
    {0x0D, "Phrase Selected Note", 0xFF2C465A, false},
    {0x0E, "Phrase Unselected Label", 0xFFC8C8C8, false},
    {0x0F, "Phrase Selected Label", 0xFFFFFFFF, false},
    {0x2E, "Note Unselected Label", 0xFF000000, false},
    {0x2F, "Note Selected Label", 0xFFFFFFFF, false},
    {0x2A, "Absolute Note", 0xFFF1AD63, false},
    {0x2B, "Chord Note", 0xFF46AA64, false},
    {0x2C, "Scale Note", 0xFF63AAF1, false},
    {0x2D, "Out-of-scale Note", 0xFFF16363, false},
    {0x02, "Timeline Background", 0x100000, false},
    {0x03, "Timeline Selected Range Active", 0xFF6FB4E0, false},
    {0x04, "Timeline Selected Range Inactive", 0xFF4F7F9E, false},
    {0x05, "Timeline Normal Text", 0xFFFFFFFF, false},
    {0x06, "Timeline Selected Text", 0xFF000000, false},
    {0x07, "Timeline Grid", 0xFFAAAAAA, false},
    {0x08, "Timeline Selected Grid", 0xFF333333, false},
    {0x09, "Timeline Playhead", 0xFFAAAAAA, false},
    {0x1C, "Timeline Vertical Bar Selected Color", 0x030000, false},
    {0x1D, "Timeline Vertical Bar Unselected Color", 0x090000, false},
    {0x40, "Master Track Chord", 0xFFFFFFFF, false},
    {0x4A, "Master Track Selected Chord", 0xFF000000, false},
    {0x41, "Master Track Out-of-scale Chord", 0xFFFF2020, false},
    {0x42, "Master Track Hover", 0xFF91A6FF, false},
    {0x43, "Master Track Overridden Chord", 0xFFAAAAAA, false},
    {0x44, "Master Track Original Scale/Tempo/Signature", 0xFFFFFFFF, false},
    {0x45, "Master Track Reference Scale/Tempo/Signature", 0xFFAAAAAA, false},
    {0x46, "Master Track Background", 0x100000, false},
    {0x47, "Master Track Active Selection", 0x030000, false},
    {0x48, "Master Track Inactive Selection", 0x040000, false},
    {0x49, "Master Track Recording", 0xFFFF8080, false},
    {0x4B, "Master Track Grid ", 0x4FFFFFFF, false},
    {0x10, "Track Header", 0x200000, false},
    {0x11, "Track Header Selected Active", 0x030000, false},
    {0x12, "Track Header Selected Inactive", 0x040000, false},
    {0x13, "Track Title", 0xFFFFFFFF, false},
    {0x14, "Track Title Selected Active", 0xFF000000, false},
    {0x15, "Track Title Selected Inactive", 0x130000, false},
    {0x16, "Track Header Button Normal Background", 0xFF000000, false},
    {0x17, "Track Header Button Normal Graphics", 0xFFAAAAAA, false},
    {0x18, "Track Header Button Selected Background", 0xFF000000, false},
    {0x19, "Track Header Button Selected Graphics", 0xFF339CDD, false},
    {0x1E, "Track Header Slider Background", 0x160000, false},
    {0x1F, "Track Header Slider Selection", 0xE50000, false},
    {0x37, "Track Header Slider Label", 0xFFEEEEEE, false},
    {0x38, "Track Separator Line", 0xFF202020, false},
    {0x30, "Inspector Background ", 0xF0011A, false},
    {0x31, "Browser Background ", 0x300000, false},
    {0x32, "Browser Active Filter", 0xF10134, false},
    {0x33, "Browser Inactive Filter", 0x310168, false},
    {0x3A, "Inspector/Browser Edge Color ", 0xA0BEBEBE, false},
    {0x39, "Inspector/Browser Corner Rounding", 8, true},
    {0x3B, "Modal Pop-Up Edge Color ", 0xFF089EFD, false},
    {0x3C, "Modal Pop-Up Edge Width", 2, true},
    {0x3D, "Modal Pop-Up Corner Rounding", 8, true},
    {0x50, "Transport Button Background", 0xF00134, false},
    {0x54, "Transport Button Edge", 0xF0024E, false},
    {0x55, "Transport Button Edge Width", 1, true},
    {0x53, "Transport Button Corner Rounding", 0, true},
    {0x56, "Transport Button Shading", 1, true},
    {0x58, "Selected Transport Button Background", 0x500234, false},
    {0x5C, "Selected Transport Button Edge", 0xFF585858, false},
    {0x5D, "Selected Transport Button Edge Width", 1, true},
    {0x5B, "Selected Transport Button Corner Rounding", 0, true},
    {0x5E, "Selected Transport Button Shading", 1, true},
    {0x57, "Timecode Label", 0xFFFFFFFF, false},
    {0x5F, "Track Separator Width", 0, true},
};

// The position in this list is the option's index everywhere: in options, in kOptionDefaults and
// in the header's constants, such as kCircleUseFlats = 10 for "co5th_show_flats". The strings are
// also the keys under which the choices are stored, so a renamed key no longer finds the stored
// choice.
constexpr const char* kOptionKeys[SongEditorContext::kWorkspaceOptionCount] = {
    "jump_to_next_chord",
    "scale_suggestions_group_state",
    "show_borrowed_chords",
    "show_substituted_chords",
    "show_chords_on_scale",
    "show_chord_builder",
    "show_passing_chords",
    "show_chord_builder_in_cof",
    "show_chord_voicing_editor",
    "dont_show_quick_suggestions_when_palette_is_open",
    "co5th_show_flats",
    "co5th_show_parallel_minor",
    "co5th_show_major_minor_rings",
    "co5th_color_scheme",
    "co5th_set_scale_option",
};
// Parallel to kOptionKeys, index by index: entry 0 turns "jump_to_next_chord" on, and entry 13
// starts "co5th_color_scheme" at 1. Inserting an option means changing both lists and the header's
// constants together.
constexpr int32 kOptionDefaults[SongEditorContext::kWorkspaceOptionCount] = {1, 0, 1, 1, 1, 0, 0, 1,
                                                                             0, 0, 1, 1, 0, 1, 0};

// The notifications the context hears, each as an 'Evnt' message to its handler.
constexpr const char* kFollowedEvents[] = {
    "Structure:ActiveViewChanged",
    "FragmentDataChanged",
    "FragmentSelectionChanged",
    "SongStructureChanged",
    "TrackContentsChanged",
    "TrackPropertiesChanged",
    "TimelineRangeChanged",
    "TimelinePositionChanged",
    "PhraseSelectionChanged",
    "NoteSelectionChanged",
    "BrowserClosed",
    "BrowserOpened",
    "PhraseSelected",
};

// What the view does on a notification: relayout, rebuild, feed the harmony again; 0 for none.
uint32 FollowFor(const char* name) {
    // The one notification here that also feeds the harmony again, on top of the relayout.
    if (std::strcmp(name, "FragmentDataChanged") == 0)
        return SongEditor::kFollowRelayout | SongEditor::kFollowHarmony;
    // These change what the lanes show but leave the harmony alone, so a relayout is enough.
    if (std::strcmp(name, "FragmentSelectionChanged") == 0 ||
        std::strcmp(name, "TrackContentsChanged") == 0 || std::strcmp(name, "TrackPropertiesChanged") == 0)
        return SongEditor::kFollowRelayout;
    // A changed structure needs the rebuild, and the selection is followed along with it.
    if (std::strcmp(name, "SongStructureChanged") == 0)
        return SongEditor::kFollowRefresh | SongEditor::kFollowSelection;
    // Reached for names such as "NoteSelectionChanged" and "TimelinePositionChanged", which the
    // context hears but which ask for no follow-up from the view.
    return 0;
}

// Ticks per beat. SnapStopPosition masks with kBeat - 1, which gives the remainder only while this
// is a power of two.
constexpr int32 kBeat = 256;
// How close to a beat, in ticks on either side, a stop still lands on that beat when beat snapping
// is off.
constexpr int32 kNearBeat = 16;

} // namespace

// The options get their defaults and are registered as members before LoadMembers runs, because
// loading fills only members that are already known. The subscriptions come after that, so a
// notification finds the options in place.
SongEditorContext::SongEditorContext(Context* parent) : Context("songeditor", parent) {
    // A member keeps its default for the preference store; the value starts from it too.
    for (int32 i = 0; i < kWorkspaceOptionCount; ++i) {
        options[i] = kOptionDefaults[i];
        // The preference store keeps the address of the array element, so options must stay a
        // plain member array that never moves.
        AddMemberInt32(&options[i], 4, kOptionKeys[i], kOptionDefaults[i]);
    }
    // The stored choices replace the defaults.
    LoadMembers(this);
    // "PhraseSelectionChanged" and "TimelinePositionChanged" are raised further down by this
    // context and also stand in kFollowedEvents, so it is both a source and a listener of them.
    for (const char* event : {"PhraseSelectionChanged", "NoteSelectionChanged", "TimelinePositionChanged"})
        RegisterEvent(event);
    // This one has its own callback, with the context as the cookie. The events below pass no
    // callback and arrive in MessageReceived instead.
    Subscribe("PlayheadMoved", &OnPlayheadMoved, this);
    for (const char* key : kFollowedEvents)
        Subscribe(key, nullptr, nullptr);
    if (ColorManager* manager = ColorManager::Instance())
        RegisterColorRoles(*manager);
    // Read with a default and written back at once, so that both preferences exist in the store
    // even when they were absent before.
    allowret = GetPreferenceInt("allowret", 1);
    expectm = GetPreferenceInt("expectm", 0);
    SetPreferenceInt("allowret", allowret);
    SetPreferenceInt("expectm", expectm);
    // Created with this context as its parent, which is what ties its lifetime to the context; it
    // must not be deleted by hand.
    variationActions = new Context("variation_actions", this);
    variationActions->skipPreferences = true;
    variationActions->handler = &IdeaTrackPanel::VariationActionsHook;
}

SongEditorContext::~SongEditorContext() {
    // A delivery running on the shared looper finishes before the members it uses go.
    StopDeliveries();
    // Mirrors the constructor: each subscription and each registered event made there is taken
    // back here, so an entry added to one side needs its counterpart on the other.
    Unsubscribe("PlayheadMoved");
    for (const char* key : kFollowedEvents)
        Unsubscribe(key);
    for (const char* event : {"PhraseSelectionChanged", "NoteSelectionChanged", "TimelinePositionChanged"})
        UnregisterEvent(event);
    // The options as the pop-ups' menus left them, whichever menu changed them, go with the preferences.
    StoreMembers(this);
    SetPreferenceInt("allowret", allowret);
    SetPreferenceInt("expectm", expectm);
}

// Null for an index outside 0 to 14, so callers must check before using the result as a string.
const char* SongEditorContext::OptionKey(int32 index) {
    return index >= 0 && index < kWorkspaceOptionCount ? kOptionKeys[index] : nullptr;
}

void SongEditorContext::RegisterColorRoles(ColorManager& manager) {
    for (const RoleDefault& role : kRoles) {
        // The role number goes into bits 16 and up. A colour leaves the low half zero, so role
        // 0x20 becomes 0x200000, while a number role fills it, so 0x39 becomes 0x39FFFF.
        const uint32 id = role.number ? (role.role << 16) | 0xFFFF : role.role << 16;
        manager.SetRole(id, role.value, role.name);
    }
}

// A null song is allowed and clears the shown fragment too. Both members are set before the view
// is told, so the context already answers with the new song while the view takes it over.
void SongEditorContext::SetSong(Song* newSong) {
    song = newSong;
    activeFragment = newSong != nullptr ? newSong->GetRoot() : nullptr;
    if (SongEditor* view = EditorView())
        view->SetSong(newSong);
}

// With 256 ticks to a beat and snapToBeat on, tick 300 is 44 into its beat and goes down to 256,
// while tick 400 is 144 in and goes up to 512. With it off, 270 (14 in) becomes 256, 500 (244 in)
// becomes 512, and 300 stays where it is.
int32 SongEditorContext::SnapStopPosition(int32 tick, int32 songLength, bool snapToBeat) {
    tick = std::min(tick, songLength);
    // Masking rather than using % keeps the remainder in 0 to 255 for negative ticks as well, so
    // floor is the beat at or before the tick.
    const int32 inBeat = tick & (kBeat - 1);
    const int32 floor = tick - inBeat;
    if (snapToBeat)
        return inBeat < kBeat / 2 ? floor : floor + (inBeat != 0 ? kBeat : 0);
    if (inBeat <= kNearBeat)
        return floor;
    if (inBeat >= kBeat - kNearBeat)
        return floor + kBeat;
    return tick;
}

// The window must not be null. The message is posted to the window's looper but addressed to the
// context, so the kFollowChordPopup case in MessageReceived runs on the window's thread. Only the
// section's pointer travels with it, so the section has to be alive still when the message is
// handled.
void SongEditorContext::PostFollowChordPopup(UIWindow* window, SongEditorContext* context,
                                             SongFragment* section) {
    CxMessage follow(kFollowChordPopup);
    follow.AddPointer("section", section);
    window->PostMessageTo(&follow, context);
}

// The branches are tried in order, and the first that takes the message returns 1, even when a
// needed field is missing and nothing was done. Codes that work without a view come first, those
// that need one sit in the switch, and what nobody takes goes to the base class.
int32 SongEditorContext::MessageReceived(CxMessage* message) {
    // Held for the whole delivery: the view stays until the delivery is done with it.
    const EditorUse use(*this);
    SongEditor* const editor = use.Get();
    if (message != nullptr && message->what == FourCC("Sel!")) {
        // The note inspector shows the lane's notes; in note editing the keyboard follows them too.
        if (laneNotes)
            laneNotes(message);
        // Independent of laneNotes: the keyboard follows the selection even when no inspector is
        // hooked up.
        if (editor != nullptr)
            editor->RouteMidiInputToSelection();
        return 1;
    }
    // If the hook returns false the message is not consumed, and the remaining branches still get
    // to see it.
    if (message != nullptr && message->what == FourCC("open") && laneNotes && laneNotes(message))
        return 1;
    if (message != nullptr && message->what == PhraseEditorElement::kShowTimecode) {
        // Stays -1 when the message has no "tick", and UpdateTimecode then puts the playhead's
        // time back on the displays.
        int32 tick = -1;
        message->FindInt32("tick", &tick);
        UpdateTimecode(tick);
        return 1;
    }
    if (message != nullptr && message->what == kTopBarRequest) {
        int32 code = 0;
        // A request without "buttons" counts as a primary press.
        int32 buttons = 1;
        message->FindInt32("buttons", &buttons);
        if (message->FindInt32("code", &code) == kCxOk && topBarRequest)
            topBarRequest(uint32(code), uint32(buttons));
        return 1;
    }
    // Without a view the whole switch is skipped, so these codes end up with the base class rather
    // than being reported as handled.
    if (message != nullptr && editor != nullptr) {
        switch (message->what) {
        case kFollowChordPopup: {
            void* section = nullptr;
            if (message->FindPointer("section", &section) == kCxOk)
                editor->FollowChordPopup(static_cast<SongFragment*>(section));
            return 1;
        }
        case MidiChordEntry::kNotesCode:
            editor->OnMidiChordInput(*message);
            return 1;
        case MidiChordEntry::kDeadlineCode:
            editor->ApplyDeferredMidiChord(*message);
            return 1;
        // Taken wherever they fall, unlike the drops further down that first test the drop point.
        case FourCC("DRph"):
        case FourCC("DRmo"):
        case FourCC("DRpr"):
        case FourCC("DRtt"):
            editor->HandleDrop(message);
            return 1;
        case IdeaProgressionPanel::kScaleChanged: {
            // The panel is read under the views, the generation scale written under the composition, which
            // a save or a generation may be reading.
            SongEditHold hold(editor->Window(), editor->GetSong());
            // If the hold cannot be had, the scale change is dropped, not retried, and the message
            // still counts as handled.
            if (!hold.Held())
                return 1;
            // There may be no master track row, so the panel passed to TakeScale can be null.
            const SongEditorRow* master = editor->FindRow(kMasterTrackRow);
            IdeaProgressionPanel::TakeScale(editor->GetSong(),
                                            master != nullptr ? master->ideaPanel : nullptr, *message);
            return 1;
        }
        case kGenerate:
            GenerateIdea(*editor);
            return 1;
        case FourCC("DRch"):
        case FourCC("DRin"):
        case FourCC("DRsc"): {
            // These only when they fall on the view (right and bottom edges outside); a point elsewhere is
            // left to whoever else may take the drop.
            CxPoint point;
            if (message->FindPoint("drop_point", &point) != kCxOk)
                return 1;
            // Returning 0 instead of 1 is what leaves the drop open to another receiver.
            if (!editor->Frame().Contains(point))
                return 0;
            editor->HandleDrop(message);
            return 1;
        }
        default:
            // The last chance for codes that only make the view follow. A false result leaves the
            // switch, and the checks below it go on.
            if (HandleFollowCode(*editor, message))
                return 1;
            break;
        }
    }
    if (message != nullptr && message->what == kContextEvent) {
        const char* name = nullptr;
        if (message->FindString("name", &name) != kCxOk || name == nullptr)
            return 1;
        // Browser events are handled before the test for a view, because the browser buttons
        // belong to the context and must show the right state even when no view exists.
        const bool opened = std::strcmp(name, "BrowserOpened") == 0;
        if (opened || std::strcmp(name, "BrowserClosed") == 0) {
            const char* browser = nullptr;
            if (message->FindString("objname", &browser) == kCxOk)
                ShowBrowserOpen(browser, opened);
            return 1;
        }
        if (editor == nullptr)
            return 1;
        if (std::strcmp(name, "Structure:ActiveViewChanged") == 0) {
            void* object = nullptr;
            // The result is not checked: a missing "object" leaves the pointer null, which means
            // the whole composition.
            message->FindPointer("object", &object);
            // Null shows the whole composition, with the timeline range and region play left as they are.
            if (object != activeFragment) {
                {
                    // Painting reads the part shown under the views; a thread holding the composition
                    // must not wait for them.
                    Song* shown = editor->song;
                    // A thread that already owns the composition's lock and then waits for the
                    // views could deadlock with a painting thread that holds the views and wants
                    // the composition. Such a thread therefore only tries for the view lock, while
                    // others wait for it.
                    const bool songHeld = shown != nullptr && shown->GetLock().IsHeldByCurrentThread();
                    UIViewLock views(editor->Window(), songHeld ? UIViewLock::kTry : UIViewLock::kWait, true);
                    activeFragment = static_cast<SongFragment*>(object);
                }
                // Called after the inner block has ended, so the view lock taken above is released
                // before the view starts to follow.
                editor->FollowChange(SongEditor::kFollowActiveView);
            }
        } else if (std::strcmp(name, "TimelineRangeChanged") == 0) {
            // Only the drawing depends on the range, so a repaint is enough.
            editor->Invalidate(0);
        } else if (std::strcmp(name, "PhraseSelectionChanged") == 0) {
            void* object = nullptr;
            message->FindPointer("object", &object);
            editor->FollowPhraseSelection(static_cast<Phrase*>(object));
        } else if (std::strcmp(name, "PhraseSelected") == 0) {
            // A phrase picked in the phrase browser with its one-click replace on.
            void* object = nullptr;
            int32 state = 0;
            message->FindPointer("object", &object);
            message->FindInt32("state", &state);
            // Both are needed: a zero or missing "state" means that the pick should not replace
            // anything.
            if (state != 0 && object != nullptr)
                editor->ReplaceSelectedPhrases(*static_cast<const PhraseDefinition*>(object));
        } else {
            // FollowFor maps the name to the flags; the names treated above never reach it.
            editor->FollowChange(FollowFor(name));
        }
        return 1;
    }
    // A message without "mode", or one that comes while there is no view, is consumed without
    // effect.
    if (message != nullptr && message->what == kEditModeChange) {
        int32 mode = -1;
        if (message->FindInt32("mode", &mode) == kCxOk && editor != nullptr)
            editor->SetEditMode(mode);
        return 1;
    }
    return Context::MessageReceived(message);
}

// Silent when the main window has set no hook or the text is null, so callers need no test of
// their own.
void SongEditorContext::RecordStep(const char* text) const {
    if (recordStep && text != nullptr)
        recordStep(text);
}

// Takes the window's views first and then the composition's lock, an order to keep, since painting
// reads the composition under the views. The undo step is recorded and the events are raised after
// both have been released.
void SongEditorContext::GenerateIdea(SongEditor& editor) {
    int32 position = 0;
    UIWindow* window = editor.Window();
    // A view that is in no window has no view lock to take, so the generation runs without one.
    if (window == nullptr || window->LockViews()) {
        if (Song* shown = editor.GetSong()) {
            CxString errors;
            {
                // The inner block limits the composition's lock to the generation itself, so the
                // alert and the refresh below run without it.
                CxAutoLock guard(&shown->GetLock());
                if (guard.IsLocked())
                    errors = shown->GenerateComposition(&position);
            }
            // An empty string means that the generation had nothing to report.
            if (errors.Length() > 0)
                Alert(errors.Text());
        }
        editor.Refresh();
        if (window != nullptr)
            window->UnlockViews();
    }
    // The position was filled in by GenerateComposition and is read here once the locks are gone.
    editor.SetPlayhead(position, true, true);
    RecordStep("Idea generated");
    RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
}

// Without a view nothing happens at all: the transport is not told and no event is raised.
void SongEditorContext::SetPlayheadFromLane(int32 tick, void* sender) {
    SongEditor* editor = EditorView();
    if (editor == nullptr)
        return;
    editor->SetPlayhead(tick, true, false);
    editor->Invalidate(0);
    if (playheadSink)
        playheadSink(tick, false);
    // Reports the view's own playhead rather than the tick passed in, so listeners get the
    // position the view actually holds after the call.
    RaiseEvent("TimelinePositionChanged", nullptr, sender, editor->Playhead(), nullptr, true);
}

void SongEditorContext::Alert(const char* text) const {
    if (alert && text != nullptr)
        alert(text);
}

const char* SongEditorContext::EditStepName(int32 kind) {
    // The lanes' piano rolls record the same edits as the phrase editor's.
    return PhraseEditorElement::EditStepName(kind);
}

// The list holds plain pointers that it does not own, so it has to be rebuilt when phrases are
// removed or their selection changes. It is cleared first, so with no song at all it ends up empty
// instead of keeping old entries.
void SongEditorContext::RebuildSelectedPhraseList() {
    selectedPhrases.clear();
    // The composition the view shows; the context's own is set only by SetSong.
    SongEditor* view = EditorView();
    // Falls back to the context's own song when there is no view or the view shows none.
    Song* shown = view != nullptr && view->GetSong() != nullptr ? view->GetSong() : song;
    if (shown == nullptr)
        return;
    for (int32 t = 0; t < shown->CountTracks(); ++t) {
        Track* track = shown->TrackAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            // A phrase with a source is left out while it still follows that source. Once
            // sourcedetached is set it stands on its own and is listed like any other.
            const bool linkedCopy = phrase->source != nullptr && !phrase->sourcedetached;
            if (phrase->selected && !linkedCopy)
                selectedPhrases.push_back(phrase);
        }
    }
}

// The list is rebuilt before the event goes out, because listeners may read selectedPhrases
// straight away. The "editor" pointer lets a listener tell which element made the change, and may
// be null.
void SongEditorContext::BroadcastPhraseSelectionChanged(void* object, void* editor) {
    RebuildSelectedPhraseList();
    CxMessage data(FourCC("data"));
    data.AddPointer("editor", editor);
    RaiseEvent("PhraseSelectionChanged", nullptr, object, 0, &data, true);
}

// Content changes can add or remove phrases, so the selection list is rebuilt here too, again
// ahead of the event.
void SongEditorContext::BroadcastTrackContentsChanged(void* object, void* editor) {
    RebuildSelectedPhraseList();
    CxMessage data(FourCC("data"));
    data.AddPointer("editor", editor);
    RaiseEvent("TrackContentsChanged", nullptr, object, 0, &data, true);
}

// The cookie is the context handed to Subscribe in the constructor, and state carries the new
// tick. The event may arrive on another thread than the window's, so the view is reached through
// an EditorUse and not through EditorView.
void SongEditorContext::OnPlayheadMoved(void* cookie, Context*, void*, int32 state, CxMessage*) {
    auto* context = static_cast<SongEditorContext*>(cookie);
    if (context == nullptr)
        return;
    const EditorUse use(*context);
    if (use.Get() != nullptr)
        use.Get()->SetPlayhead(state, false, true);
}

// The lock is a unique_lock because Relink has to release it while it waits. A caller must hold
// nothing that a running delivery needs in order to finish, or the wait cannot end.
void SongEditorContext::SetEditorView(SongEditor* view) {
    std::unique_lock guard(linkMutex);
    Relink(guard, view);
}

// The comparison is made under linkMutex, so a view that has already been replaced cannot unlink
// its successor when it is destroyed.
void SongEditorContext::DetachEditorView(SongEditor* view) {
    std::unique_lock guard(linkMutex);
    if (editorView.load() == view)
        Relink(guard, nullptr);
}

void SongEditorContext::Relink(std::unique_lock<std::mutex>& guard, SongEditor* view) {
    // Setting the same view again returns at once, without waiting for anybody.
    if (editorView.load() == view)
        return;
    // Stored before the wait, so a delivery that starts meanwhile picks up the new view. With null
    // it gets none and adds no entry, which leaves only the existing uses to run out.
    editorView.store(view, std::memory_order_release);
    const std::thread::id self = std::this_thread::get_id();
    // A use on this thread is the caller's own (the view goes during a delivery): it cannot end while we
    // wait, and what follows it in that delivery no longer reads the view.
    linkIdle.wait(guard, [&] {
        // With users {A, B} and A calling, the wait lasts until B's entry is gone; {A, A} or an
        // empty list passes at once. The wait releases linkMutex, which the ending uses need in
        // order to remove their entries.
        return std::all_of(editorUsers.begin(), editorUsers.end(),
                           [&](const std::thread::id& user) { return user == self; });
    });
}

// Reading the view and registering the thread happen under one hold of linkMutex. If they were
// separate, Relink could swap the view in between, see no user and let the view be destroyed while
// this use still points to it.
SongEditorContext::EditorUse::EditorUse(SongEditorContext& context) : mContext(context) {
    std::lock_guard guard(context.linkMutex);
    mEditor = context.editorView.load();
    // Each use adds its own entry, so nested uses on one thread are counted separately. An empty
    // use is not recorded.
    if (mEditor != nullptr)
        context.editorUsers.push_back(std::this_thread::get_id());
}

// Must run on the thread that made the use, since the entry is looked up by the current thread's
// id. Only one matching entry is erased, so an outer use on the same thread stays registered.
SongEditorContext::EditorUse::~EditorUse() {
    if (mEditor == nullptr)
        return;
    {
        std::lock_guard guard(mContext.linkMutex);
        auto& users = mContext.editorUsers;
        users.erase(std::find(users.begin(), users.end(), std::this_thread::get_id()));
    }
    // Notified after the mutex is released, so that a woken Relink can take it right away. All
    // waiters are woken, because each tests the list against its own thread.
    mContext.linkIdle.notify_all();
}
