/*
 * Runs the chord selector as a context with its own window: calls such as Open pack their
 * arguments into messages, and HandleWindowMessage does the work on the window's looper. A pick, a
 * played chord or an opened section changes the current chord; picks and played chords then go
 * through ApplyChord, which writes to the song section or the progression according to mode.
 * Relayout or a narrower refresh shows the result. Song data is read and written under the host's
 * song lock, and the edited section is searched for again before it is written to, since it may
 * have left the song.
 */
#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/UIChordInsertButton.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::atomic<ChordPalette*> gPalette{nullptr};

// Applies unless the host allows chords of two notes.
constexpr int32 kMinimumChordNotes = 3;
// One entry for each MIDI pitch, 0 to 127.
constexpr int32 kHeldNoteTable = 128;

} // namespace

// Null before the constructor publishes the object and again once the destructor withdraws it, so
// callers have to check.
ChordPalette* ChordPalette::Instance() {
    return gPalette.load();
}

ChordPalette::ChordPalette(Context* parent, ChordPaletteHost host)
    : Context("chordpalette", parent), mHost(std::move(host)) {
    for (CxRect& size : windowSizes)
        size = CxRect(0, 0, -1, -1);
    // The quoted names identify the members in the stored preferences and have to stay as they
    // are, spelling included. The last argument is the value for a member that was not stored.
    AddMemberRect(windowSizes, int32(sizeof(windowSizes)), "window_sizes", CxRect(0, 0, -1, -1));
    AddMemberInt32(&tab, sizeof(tab), "chordpopup_mode", 0);
    AddMemberObject(&settings, sizeof(settings), "chord_settings");
    AddMemberInt32(&lastChordCount, sizeof(lastChordCount), "last_chord_count", 4);
    AddMemberString(&lastRuleSet, sizeof(lastRuleSet), "last_rule_set", "");
    AddMemberFloat(&lastChordDiversity, sizeof(lastChordDiversity), "last_chord_diversity", 0.5f);
    AddMemberInt32(&lastAllowReturn, sizeof(lastAllowReturn), "last_allow_return_to_prevc", 1);
    AddMemberInt32(&lastBorrowedCount, sizeof(lastBorrowedCount), "last_borrowed_chord_count", 0);
    AddMemberInt32(&lastBorrowedDegrees, sizeof(lastBorrowedDegrees), "last_borrowed_chord_degrees", 127);
    AddMemberInt32(&loopProgression, sizeof(loopProgression), "loop_progression", 0);
    AddMemberInt32(&doNotAskReset, sizeof(doNotAskReset), "do_not_ask_reset_progression", 0);
    AddMemberInt32(&listConstrain, sizeof(listConstrain), "list_constrain", 1);
    AddMemberInt32(&listConstrainNotes, sizeof(listConstrainNotes), "list_constrain_notes", 0);
    AddMemberInt16(&listConstrainNoteMask, sizeof(listConstrainNoteMask), "list_constrain_notemask", 0);
    AddMemberInt32(&showAll, sizeof(showAll), "show_all", 2);
    AddMemberInt32(&layoutMaxColumns, sizeof(layoutMaxColumns), "layout_max_coloumns", 10);
    AddMemberInt32(&layoutMaxRowsPerBox, sizeof(layoutMaxRowsPerBox), "layout_max_raws_per_box", 4);
    AddMemberInt32(&useSmallChordButtons, sizeof(useSmallChordButtons), "use_small_chord_buttons", 0);
    AddMemberInt32(&degreesUseUniversal, sizeof(degreesUseUniversal), "degrees_use_universal_notation", 1);
    AddMemberInt32(&degreesShown, sizeof(degreesShown), "degrees_shown", 3);
    AddMemberInt32(&co5thShowFlats, sizeof(co5thShowFlats), "co5th_show_flats", 1);
    AddMemberInt32(&co5thShowParallelMinor, sizeof(co5thShowParallelMinor), "co5th_show_parallel_minor", 1);
    AddMemberInt32(&co5thShowMajorMinorRings, sizeof(co5thShowMajorMinorRings),
                   "co5th_show_major_minor_rings", 0);
    AddMemberInt32(&co5thColorScheme, sizeof(co5thColorScheme), "co5th_color_scheme", 1);
    AddMemberInt32(&co5thSetScaleOption, sizeof(co5thSetScaleOption), "co5th_set_scale_option", 1);
    // Comes after the members are declared, since it fills them, and before the checks below,
    // which correct what was loaded.
    LoadMembers(this);
    // A stored number may lie outside the present tabs; the list tab then takes its place.
    if (tab < 0 || tab >= kTabCount)
        tab = kChordListTab;
    mode = kForMasterTrack;
    // The loaded flags may lack a source or a content, and a preview needs both.
    settings.SanitisePreviewFlags();
    chord = Chord::ChordFromText("tmp");
    scale = Scale(0);
    for (ChordButtonGroup* group : {&tabGroup, &tabGroup2, &chordGroupsGroup, &stripGroup}) {
        group->userInput = mHost.userInput;
        group->alert = mHost.alert;
    }
    // From here other threads can find the selector although its window is not built yet; the
    // methods that post therefore test mWindow.
    gPalette.store(this);
    for (const char* event : {"FragmentDataChanged", "FragmentSelectionChanged", "SongStructureChanged",
                              "SongChanged", "PhraseSelected"})
        Subscribe(event, nullptr, nullptr);
    // Paired with Release in the destructor.
    PreviewCounter::Acquire();
    BuildWindow();
    // Only once the window exists: the counter's thread calls it, reading the window.
    PreviewCounter::SetPreviewEndedFunction([this] { OnPreviewEnded(); });
    // Registered once the window exists: the listener posts the held notes to its looper.
    mMidiInput = std::make_unique<MidiChordInputListener>(mHost.midi, kMidiNotes, [this](CxMessage& notes) {
        if (mWindow != nullptr)
            mWindow->PostMessage(&notes);
    });
    mMidiInput->SetActive([this] { return mWindow != nullptr && !mWindow->IsHidden(); });
}

// The order matters. Whatever can still call in (deliveries, the MIDI listener, the preview
// callback) is stopped first, because those callbacks use the window; then the window's looper
// ends, because its handlers use the members; the preferences are stored last, when no handler can
// change them any more.
ChordPalette::~ChordPalette() {
    StopDeliveries();
    mMidiInput.reset();
    StopProgressionPreview();
    EndFollower();
    PreviewCounter::SetPreviewEndedFunction(nullptr);
    PreviewCounter::Release();
    gPalette.store(nullptr);
    if (mWindow != nullptr) {
        // Taken before Quit, while there is still a window to ask for its size.
        StoreWindowSize();
        // Ends the looper (after what it is handling) before the state its handlers use goes.
        mWindow->Quit();
        mWindow = nullptr;
    }
    // Once the looper ended: the stored preferences keep the flags preview mode replaced.
    if (savedPreviewFlags != 0) {
        settings.previewFlags = savedPreviewFlags;
        savedPreviewFlags = 0;
    }
    StoreMembers(this);
}

// Passes work on to the window's looper and does none here: a context event is repacked as kEvent,
// and the generate and preview commands are posted unchanged. Other messages go to the base class.
int32 ChordPalette::MessageReceived(CxMessage* message) {
    if (message->what == kContextEvent) {
        const char* name = nullptr;
        if (message->FindString("name", &name) != kCxOk || name == nullptr)
            return 1;
        CxMessage event(kEvent);
        event.AddString("name", name);
        void* object = nullptr;
        message->FindPointer("object", &object);
        // Tells whether there was an object without passing the pointer on, as the object may be
        // gone when the looper gets to the message.
        event.AddBool("object", object != nullptr);
        if (mWindow != nullptr)
            mWindow->PostMessage(&event);
        return 1;
    }
    if (message->what == kGenerate || message->what == kPreviewProgression ||
        message->what == kGenerateAndPreview) {
        if (mWindow != nullptr)
            mWindow->PostMessage(message);
        return 1;
    }
    return Context::MessageReceived(message);
}

// The fragment travels as a bare pointer and may leave the song before the message is handled, so
// HandleOpenForFragment looks it up in the song before reading from it.
void ChordPalette::Open(SongFragment* fragment, bool forceOpen, CxPoint position) {
    CxMessage request(kOpenForFragment);
    request.AddPointer("fragment", fragment);
    request.AddPoint("position", position);
    request.AddBool("force_open", forceOpen);
    if (mWindow != nullptr)
        mWindow->PostMessage(&request);
}

void ChordPalette::OpenForPhraseEditor(const Scale* source, const Chord* shown, bool forceOpen,
                                       CxPoint position) {
    CxMessage request(kOpenForPhraseEditor);
    // A scale or chord left out of the message makes the handler keep the one it has.
    if (source != nullptr)
        AddScale(request, "scale", *source);
    if (shown != nullptr)
        AddChord(request, "chord", *shown);
    request.AddPoint("position", position);
    request.AddBool("force_open", forceOpen);
    if (mWindow != nullptr)
        mWindow->PostMessage(&request);
}

void ChordPalette::OpenForProgression(const ChordProgression* source, const char* group, bool forceOpen,
                                      CxPoint position) {
    CxMessage request(kOpenForProgression);
    if (source != nullptr)
        AddProgression(request, "progression", *source);
    // Null and empty groups arrive alike, as the empty name.
    request.AddString("group", group != nullptr ? group : "");
    request.AddPoint("position", position);
    request.AddBool("force_open", forceOpen);
    if (mWindow != nullptr)
        mWindow->PostMessage(&request);
}

void ChordPalette::ShowWindow() {
    // Posted rather than shown directly, because the handler lays the window out first and that
    // belongs on its looper.
    if (mWindow != nullptr)
        mWindow->PostWhat(kShow);
}

void ChordPalette::HideWindow() {
    if (mWindow != nullptr)
        mWindow->Hide();
}

bool ChordPalette::WindowHook(void* cookie, CxMessage* message) {
    if (auto* palette = static_cast<ChordPalette*>(cookie))
        palette->HandleWindowMessage(message);
    return true;
}

// A request to close stores the size and hides the window. The result is false so that the window
// itself stays and kShow can bring it back; the destructor is what ends it.
bool ChordPalette::OnWindowQuit(void* cookie, CxMessage* /*message*/) {
    auto* palette = static_cast<ChordPalette*>(cookie);
    if (palette != nullptr && palette->mWindow != nullptr) {
        palette->StoreWindowSize();
        palette->mWindow->Hide();
    }
    return false;
}

// Runs on the window's looper, one message at a time, which is why the handlers change the chord,
// the scale and the strip without a lock of their own. State shared with other threads is atomic,
// as previewKind is, or has a mutex, as the progression group does.
void ChordPalette::HandleWindowMessage(CxMessage* message) {
    switch (message->what) {
    case kKeyDownMessage: {
        // Preset, because a field missing from the message gives no value.
        int32 key = 0, modifiers = 0, character = 0;
        message->FindInt32("key", &key);
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("char", &character);
        if (mHost.routeKey)
            mHost.routeKey(key, modifiers, character);
        break;
    }
    case kOpenForFragment:
        HandleOpenForFragment(message);
        break;
    case kOpenForProgression:
        HandleOpenForProgression(message);
        break;
    case kOpenForPhraseEditor:
        HandleOpenForPhraseEditor(message);
        break;
    case kCloseButton:
        // Posted as an ordinary quit request, so that the button closes the window by the same
        // path as other requests.
        mWindow->PostWhat(kQuitRequested);
        break;
    case kShow:
        if (mWindow->IsHidden()) {
            // Laid out while still hidden, so that the window appears with its current content.
            Relayout();
            mWindow->Show();
        }
        break;
    case kEvent: {
        const char* name = nullptr;
        if (message->FindString("name", &name) == kCxOk && name != nullptr)
            HandleEvent(name, message->GetBool("object"));
        break;
    }
    case kMidiNotes:
        HandleMidiNotes(message);
        break;
    case kPick:
        HandlePick(message);
        break;
    case kModeTab: {
        int32 newMode = 0;
        message->FindInt32("mode", &newMode);
        SetMode(newMode);
        Relayout();
        break;
    }
    case kMainTab: {
        int32 newTab = 0;
        message->FindInt32("tab", &newTab);
        SwitchMainTab(newTab);
        break;
    }
    case kFilter: {
        int32 which = 0, value = 0;
        message->FindInt32("which", &which);
        message->FindInt32("value", &value);
        if (which == 0) {
            listConstrain = value;
            BuildChordListTab();
        } else {
            listConstrainNotes = value;
            FillChordList();
        }
        break;
    }
    case kFilterKeys: {
        int32 mask = 0;
        message->FindInt32("mask", &mask);
        OnNoteFilterKeys(mask);
        break;
    }
    case kInsert:
        mInsertArmed = true;
        // A selected strip chord takes the picks ahead of the insertion point, so arming the point
        // drops the selection's anchor.
        mStripAnchor = -1;
        message->FindInt32("index", &mInsertIndex);
        // One permanent insertion point at a time.
        BuildStrip();
        break;
    case kInsertOff:
        mInsertArmed = false;
        BuildStrip();
        break;
    case kInsertHint:
        if (mWindow->LockViews()) {
            // The cast relies on the strip's row: when it has a single child, that child is the
            // insert button.
            if (UIView* row = mWindow->FindView("striprow"); row != nullptr && row->CountChildren() == 1)
                static_cast<UIChordInsertButton*>(row->ChildAt(0))->ShowFirstHint();
            mWindow->UnlockViews();
        }
        break;
    case kInsertNow: {
        int32 index = 0;
        message->FindInt32("index", &index);
        InsertIntoProgression(index);
        break;
    }
    case kOption: {
        int32 code = 0;
        message->FindInt32("code", &code);
        // Apply stands first in the condition, so the choice is kept even when the views cannot be
        // locked. It returns true for a new colour mode, the one case in which the buttons are
        // recoloured and the legend is shown.
        if (ChordButtonOptions::Apply(settings, uint32(code)) && mWindow->LockViews()) {
            settings.UpdateAllColors();
            if (auto* options = dynamic_cast<ChordButtonOptions*>(mWindow->FindView("options")))
                options->ShowLegend(settings.ColorMode());
            mWindow->UnlockViews();
        }
        break;
    }
    case kGenerate:
        GenerateProgression(true);
        break;
    case kGenerateDialog:
        OpenGenerateDialog();
        break;
    case kGenerateOption:
        HandleGenerateOption(message);
        break;
    case kGenerateOk:
        GenerateProgression(false);
        break;
    case kGenerateAndPreview:
        // The preview follows the generation as a message of its own, after the strip is rebuilt.
        mWindow->PostWhat(kGenerate);
        mWindow->PostWhat(kPreviewProgression);
        break;
    case kPreviewProgression:
        // The shortcut presses "Preview" when the strip shows it.
        if (mode == kForProgression)
            OnStripPreview();
        break;
    case kStripPreview:
        OnStripPreview();
        break;
    case kOpenForPreview: {
        int32 target = 0;
        message->FindInt32("target", &target);
        OnOpenForPreview(target);
        break;
    }
    case kPreviewSource: {
        int32 value = 0;
        if (message->FindInt32("value", &value) == kCxOk) {
            previewKind.store(value);
            ApplyPreviewKind();
        }
        break;
    }
    case kStripLoop:
        message->FindInt32("value", &loopProgression);
        StoreMembers(this);
        break;
    case kStripLengths:
        if (mode == kForProgression && mWindow->LockViews()) {
            const int32 count = progression.CountChords();
            // Button i shows chord i. The second bound covers a strip that has fewer buttons than
            // the progression has chords.
            for (int32 i = 0; i < count && size_t(i) < stripGroup.buttons.size(); ++i)
                progression.ChordAt(i)->length = stripGroup.buttons[size_t(i)]->GetChord().length;
            mWindow->UnlockViews();
            BuildStrip();
        }
        break;
    case kStripReset:
        ResetProgression();
        break;
    case kStripResetAsk:
        message->FindInt32("value", &doNotAskReset);
        StoreMembers(this);
        // The "Reset" button knows whether to ask from when it was built.
        BuildStrip();
        break;
    case kStripSave:
        SaveProgression(message->GetString("group"), message->GetString("name"));
        break;
    case kNamingScheme: {
        int32 scheme = 1;
        message->FindInt32("value", &scheme);
        ConvertChordNaming(scheme);
        break;
    }
    case kStripDelete: {
        std::vector<int32> indices;
        // The message holds one "index" entry for each chord to delete; the loop asks for entry 0,
        // 1, 2 and so on until one is not found.
        for (int32 i = 0, index = 0; message->FindInt32("index", &index, i) == kCxOk; ++i)
            indices.push_back(index);
        DeleteFromStrip(std::move(indices));
        break;
    }
    case kTabScale: {
        const char* name = nullptr;
        int32 base = 0;
        message->FindInt32("base", &base);
        if (message->FindString("name", &name) != kCxOk || name == nullptr)
            break;
        // The name is tried on a local scale, so one that is not known leaves the current scale as
        // it was.
        Scale picked;
        if (picked.SetByName(name, int16(base)) == 0) {
            scale = picked;
            Relayout();
        }
        break;
    }
    case kBuilderVoicing: {
        const char* text = nullptr;
        if (message->FindString("voicing", &text) == kCxOk && text != nullptr)
            ApplyChordBuilder(CxString(text));
        break;
    }
    case kBuilderInterval: {
        int32 interval = 0, value = 0;
        message->FindInt32("interval", &interval);
        message->FindInt32("value", &value);
        if (IsBuilderOffset(interval))
            OnBuilderInterval(interval, value != 0);
        break;
    }
    case kStripName: {
        int32 index = -1;
        Chord named;
        // The strip may have become shorter since the message was posted, so the index is checked
        // against the present count, and the chord must be read whole before it replaces one.
        if (message->FindInt32("index", &index) != kCxOk || index < 0 || index >= progression.CountChords() ||
            !FindChord(*message, "chord", named))
            break;
        *progression.ChordAt(index) = named;
        BuildStrip();
        break;
    }
    case kStripPick: {
        // The permanent insertion point stays: it takes the chosen chords again once no strip chord is
        // selected.
        mStripAnchor = -1;
        int32 index = -1, selected = 0;
        message->FindInt32("index", &index);
        message->FindInt32("selected", &selected);
        // A click that took the selection away leaves no anchor; one that selected makes the chord the
        // current one, so that the tabs show what belongs with it.
        if (selected == 0 || index < 0 || index >= progression.CountChords())
            break;
        mStripAnchor = index;
        chord.ChangeChord(*progression.ChordAt(index), false);
        // The voicing for previews is kept apart from the chord and has to be renewed with it;
        // otherwise the new chord would be previewed with the voicing of the one before.
        settings.SetVoicing(chord.VoicingText());
        Relayout();
        break;
    }
    case kGeneratorValue:
    case kGeneratorChoice:
        // Generator parameter controls shown in this window: the value and the gated control change here.
        if (mHost.generatorMenu)
            mHost.generatorMenu(mWindow, message);
        break;
    case kRecordRequest:
    case kRevealChord:
    case kPreviewChord: {
        // A chord picker's MIDI take, its preview and the chord browser belong to the main window; the take
        // comes back here, where the picker lives.
        UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
        if (main == nullptr)
            break;
        // The copy's target is cleared, so that it does not carry the receiver of the first
        // delivery into the main window.
        CxMessage handed(*message);
        handed.target = nullptr;
        void* given = nullptr;
        // A recorder window named by the sender is kept; this window is filled in when the field
        // is missing.
        if (message->what == kRecordRequest && handed.FindPointer("recorder_window", &given) != kCxOk)
            handed.AddPointer("recorder_window", static_cast<CxLooper*>(mWindow));
        main->PostMessage(&handed);
        break;
    }
    case MidiChordRecorder::kDelivery:
        MidiChordRecorder::DeliverPosted(*message, builderChord);
        break;
    case kGivenChord: {
        Chord given;
        if (FindChord(*message, "chord", given)) {
            chord = given;
            RefreshAfterNewChord();
        }
        break;
    }
    case kBuilderChord:
        // The builder's picker changed its chord: it becomes the current chord, applied as every pick.
        if (builderChord != nullptr) {
            chord = *builderChord->GetChord();
            ApplyChord();
            Relayout();
        }
        break;
    default:
        HandleTabMessage(message);
        break;
    }
}

// The answer is a snapshot, since the song lock is released before returning. Code that goes on to
// use the section has to search again under its own lock, as ApplyToFragment does.
bool ChordPalette::FragmentInSong(SongFragment* fragment) {
    if (fragment == nullptr || !mHost.lockSong)
        return false;
    // A null song means that the lock was not obtained, so there is nothing to unlock then.
    Song* song = mHost.lockSong();
    const bool inSong =
        song != nullptr && song->GetRoot() != nullptr && song->GetRoot()->FindInSubtree(fragment) != nullptr;
    if (song != nullptr)
        mHost.unlockSong(song);
    return inSong;
}

// Handles three cases: a phrase selection starts or stops a preview, a changed song closes the
// selector when its section is gone, and a changed selection moves it to another section. The last
// two apply only while a song section is being edited.
void ChordPalette::HandleEvent(const char* name, bool withObject) {
    if (std::strcmp(name, "PhraseSelected") == 0) {
        // The phrase browser's one-click preview plays the selected phrase over the selector's chord,
        // while the selector is shown: hidden, it leaves the pick to the browser's own preview.
        if (!mHost.phrasePreview || !mHost.phrasePreview() || mWindow == nullptr || mWindow->IsHidden())
            return;
        // Bits 2 to 5 are cleared and bit 6 is set, so the phrase replaces the chord as content
        // while the source and the root-position flag stay. For example 0x8009 becomes 0x8041. The
        // settings themselves are not changed.
        uint32 flags = (settings.PreviewFlags() & ~0x3Cu) | ChordButtonSettings::kPreviewBrowserPhrase;
        if ((flags & ChordButtonSettings::kPreviewSourceMask) == 0)
            flags |= 1;
        if (withObject)
            PreviewCounter::PreviewChord(flags, chord, &scale, mWindow);
        else
            PreviewCounter::StopChordPreview(flags);
        return;
    }
    if (std::strcmp(name, "SongChanged") == 0 || std::strcmp(name, "SongStructureChanged") == 0) {
        if (mode == kForMasterTrack && mEdited != nullptr && !FragmentInSong(mEdited)) {
            // Dropped along with hiding the window, so that a later pick finds no section to write
            // to.
            mEdited = nullptr;
            mWindow->Hide();
        }
        return;
    }
    if (std::strcmp(name, "FragmentSelectionChanged") != 0 || mode != kForMasterTrack || !mHost.lockSong)
        return;
    Song* song = mHost.lockSong();
    if (song == nullptr)
        return;
    SongFragment* root = song->GetRoot();
    CxList selected;
    if (root != nullptr)
        root->CollectSelected(selected, SongFragment::kSectionLevel, 6, false);
    bool changed = false;
    // A selection that still holds the edited section changes nothing; otherwise its first section
    // is taken. While B is edited, selecting A and B keeps B, and selecting A and C moves to A.
    if (selected.CountItems() > 0 && selected.IndexOf(mEdited) < 0) {
        mEdited = static_cast<SongFragment*>(selected.ItemAt(0));
        chord = *mEdited->GetChord();
        scale = *mEdited->GetScale();
        changed = true;
    }
    mHost.unlockSong(song);
    // Waits until the song is unlocked. ApplyToFragment takes a view lock and then the song lock,
    // and rebuilding views inside the song lock would take the two kinds in the opposite order.
    if (changed)
        RefreshAfterNewChord();
}

void ChordPalette::RefreshAfterNewChord() {
    if (mWindow->IsHidden()) {
        if (mode == kForMasterTrack)
            SetMode(kForMasterTrack);
        Relayout();
        return;
    }
    settings.SetVoicing(chord.VoicingText());
    if (mode == kForMasterTrack)
        SetMode(kForMasterTrack);
    Relayout();
}

// Hands a chord to the selector by message. The handler makes it the current chord and refreshes
// the window, but does not write it to the song or the progression.
void ChordPalette::GiveChord(const Chord& given) {
    if (mWindow == nullptr)
        return;
    CxMessage handed(kGivenChord);
    AddChord(handed, "chord", given);
    mWindow->PostMessage(&handed);
}

void ChordPalette::HandleOpenForFragment(CxMessage* message) {
    // Kept because mode is overwritten next, while the choice below between a full SetMode and a
    // rebuilt strip depends on the mode before.
    const int32 previousMode = mode;
    mode = kForMasterTrack;
    void* pointer = nullptr;
    CxPoint position(0, 0);
    bool forceOpen = false;
    message->FindPointer("fragment", &pointer);
    message->FindPoint("position", &position);
    message->FindBool("force_open", &forceOpen);
    // Cleared before the search: when the section is not found, nothing is being edited and
    // ApplyToFragment returns at once.
    mEdited = nullptr;
    auto* fragment = static_cast<SongFragment*>(pointer);
    if (fragment != nullptr && mHost.lockSong) {
        Song* song = mHost.lockSong();
        if (song != nullptr && song->GetRoot() != nullptr && song->GetRoot()->FindInSubtree(fragment)) {
            mEdited = fragment;
            chord = *fragment->GetChord();
            scale = *fragment->GetScale();
            CxString ruleSet;
            fragment->GetRuleSetName(ruleSet);
            // Has to follow the copy of the scale, because LoadRules falls back on the current
            // scale's rules when the section names no set that loads.
            LoadRules(ruleSet.Text());
            mLastFragment.store(fragment);
        }
        if (song != nullptr)
            mHost.unlockSong(song);
    }
    if (previousMode != kForMasterTrack || mWindow->IsHidden()) {
        SetMode(kForMasterTrack);
    } else {
        settings.SetVoicing(chord.VoicingText());
        // The line names the newly edited section.
        BuildStrip();
    }
    Relayout();
    // A negative x asks for the window to stay where it is.
    if (position.x >= 0)
        mWindow->MoveTo(position);
    if (forceOpen)
        mWindow->Show();
}

void ChordPalette::ApplyChordBuilder(const CxString& voicing) {
    chord.SetVoicing(voicing);
    // Rendered before it is applied, so that the section or the progression receives notes that
    // fit the new voicing.
    chord.Render(&scale);
    ApplyChord();
    // The previews play the voicing chosen, as it stands.
    settings.SetVoicing(chord.VoicingText());
    if ((settings.PreviewFlags() & ChordButtonSettings::kPreviewSourceMask) != 0)
        PreviewCounter::PreviewChord(settings.PreviewFlags(), chord, &scale, mWindow);
}

// Tries the named set first and then the one for the current scale. Each is loaded into a local
// object, so when neither can be loaded the present rules stay.
void ChordPalette::LoadRules(const char* name) {
    ChordProgressionRule loaded;
    const bool named = name != nullptr && name[0] != 0;
    if ((named && LoadRuleSetByName(gChordRulesDB, name, &loaded) == 0) ||
        LoadRuleSetForScale(gChordRulesDB, &scale, &loaded) == 0)
        rules.CopyFrom(loaded);
}

void ChordPalette::HandleOpenForPhraseEditor(CxMessage* message) {
    CxPoint position(0, 0);
    bool forceOpen = false;
    message->FindPoint("position", &position);
    message->FindBool("force_open", &forceOpen);
    // Remembered before mEdited is cleared, which would otherwise lose the section.
    mLastFragment.store(mEdited);
    mEdited = nullptr;
    Chord shown;
    if (FindChord(*message, "chord", shown))
        chord = shown;
    Scale given;
    if (FindScale(*message, "scale", given))
        scale = given;
    // Rules in use are kept. A set without a name, start rules or rules counts as not loaded, and
    // the one for the current scale, which may just have arrived, takes its place.
    if (rules.GetName()[0] == 0 || rules.start_rules.CountItems() == 0 || rules.rules.CountItems() == 0)
        LoadRules(nullptr);
    previewKind.store(kPreviewPhraseEditor);
    SetMode(kForPreview);
    Relayout();
    if (position.x >= 0)
        mWindow->MoveTo(position);
    if (forceOpen)
        mWindow->Show();
}

// Returns a copy made under the mutex, so the caller can go on reading it while another thread
// sets a new group.
CxString ChordPalette::ProgressionGroup() const {
    std::lock_guard guard(mGroupMutex);
    return progressionGroup;
}

void ChordPalette::SetProgressionGroup(const char* group) {
    // The text is taken over before the mutex is locked, so the lock covers just the assignment.
    // Null becomes the empty name.
    const CxString taken(group != nullptr ? group : "");
    std::lock_guard guard(mGroupMutex);
    progressionGroup = taken;
}

void ChordPalette::HandleOpenForProgression(CxMessage* message) {
    bool forceOpen = false;
    message->FindBool("force_open", &forceOpen);
    ChordProgression copy;
    // When the message holds no readable progression, the present one stays.
    if (FindProgression(*message, "progression", copy))
        progression.Assign(&copy, false);
    const char* group = nullptr;
    SetProgressionGroup(message->FindString("group", &group) == kCxOk ? group : nullptr);
    // The anchor and the insertion point are positions in the progression shown before, so both
    // are dropped before the strip is built for this one.
    mStripAnchor = -1;
    mInsertArmed = false;
    SetMode(kForProgression);
    Relayout();
    if (forceOpen)
        mWindow->Show();
}

// Turns the held notes into the current chord and applies it as a pick is applied. The setting and
// the window are tested here too, since either may have changed after the notes were posted.
void ChordPalette::HandleMidiNotes(CxMessage* message) {
    if (settings.MidiInEnabled() == false || mWindow->IsHidden() || mMidiInput == nullptr)
        return;
    const int32 minimum = mHost.twoNoteChords && mHost.twoNoteChords() ? 2 : kMinimumChordNotes;
    std::vector<uint8> pitches;
    const bool taken = mMidiInput->Take(*message, minimum, pitches);
    // Read before the early return, so that the count also follows messages that yield no chord.
    heldNoteCount = mMidiInput->HeldCount();
    if (!taken)
        return;
    uint8 held[kHeldNoteTable] = {};
    // The mask keeps the index inside the table: 130 would land on 2. Marking pitches in a table
    // also merges duplicates and puts them in rising order for the loop below.
    for (uint8 pitch : pitches)
        held[pitch & 0x7F] = 1;
    Chord played;
    if (gChordDB != nullptr) {
        gChordDB->AddUserChord(held, played, false, false, false);
    } else {
        int16 notes[Chord::kMaxNotes];
        int32 found = 0;
        // When more than kMaxNotes are held, the lowest ones are kept.
        for (int32 note = 0; note < kHeldNoteTable && found < Chord::kMaxNotes; ++note) {
            if (held[note] != 0)
                notes[found++] = int16(note);
        }
        Chord raw = Chord::ChordFromNotes("", found, notes, Chord::kKeyboardChord, Chord::kNoBass, true);
        if (ChordLibrary* library = ChordLibrary::Current())
            library->AddUserDefinedChord(raw, played);
        else
            played = raw;
    }
    // Without notes there is no chord to take over, so the current one stays.
    if (played.notecount == 0)
        return;
    chord.ChangeChord(played, true);
    chord.octave = played.octave;
    settings.SetVoicing(chord.VoicingText());
    if (mode == kForMasterTrack)
        SetMode(kForMasterTrack);
    Relayout();
    ApplyChord();
}

// A bass pick changes just the bass of the current chord and refreshes no tab. Any other pick
// replaces the chord, applies it and then refreshes the open tab in that tab's own way. A message
// without a readable chord is dropped.
void ChordPalette::HandlePick(CxMessage* message) {
    int32 kind = kPickType;
    int32 selected = 0;
    message->FindInt32("kind", &kind);
    message->FindInt32("selected", &selected);
    Chord picked;
    if (!FindChord(*message, "chord", picked))
        return;
    if (kind == kPickBass) {
        // The button's bass is the same note of the scale whichever way the current chord is written.
        const Chord source = InNotationOf(picked, chord);
        chord.bass = selected != 0 ? source.bass : Chord::kNoBass;
        chord.bassalter = selected != 0 ? source.bassalter : 0;
        ApplyChord();
        return;
    }
    chord.ChangeChord(picked, true);
    ApplyChord();
    if (tab == kPaletteTab) {
        RefreshPalette();
        return;
    }
    if (tab == kScaleDegreesTab) {
        RetargetDegreeBassButtons();
        return;
    }
    // The library rows stand on the current root, so a new root needs new rows. A new type leaves
    // the rows valid and changes just what the root and bass buttons offer.
    if (kind == kPickRoot) {
        RefreshListButtons();
        FillChordList();
    } else {
        RefreshListButtons();
    }
}

// Converts when exactly one of the two chords is written in scale degrees (degree not 0);
// otherwise the copy comes back unchanged. The second chord is read for its notation and
// contributes nothing else.
Chord ChordPalette::InNotationOf(const Chord& shown, const Chord& like) const {
    Chord converted = shown;
    if (like.degree != 0 && converted.degree == 0)
        converted.ToScaleDegrees(&scale, false);
    else if (like.degree == 0 && converted.degree != 0)
        converted.FromScaleDegrees(&scale, false);
    return converted;
}

void ChordPalette::RetargetDegreeBassButtons() {
    if (!mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    // Each bass button offers the new chord over its own note, written as the button was (degrees in
    // universal notation), none of them selected.
    for (UIChordButton* button : tabGroup2.buttons) {
        // Copied before SetChord replaces it, because both its bass and its notation go into the
        // new chord.
        const Chord own = button->GetChord();
        Chord offered = InNotationOf(chord, own);
        offered.bass = own.bass;
        offered.bassalter = own.bassalter;
        button->SetSelected(0);
        button->SetChord(&offered);
    }
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

// In any other mode, such as kForPreview, nothing is written and the chord stays within the
// selector.
void ChordPalette::ApplyChord() {
    if (mode == kForMasterTrack)
        ApplyToFragment();
    else if (mode == kForProgression)
        ApplyToProgression();
}

void ChordPalette::ApplyToFragment() {
    if (mEdited == nullptr || !mHost.lockSong)
        return;
    // The edit frame of every composition change from a window: the main window's view lock, then the
    // song lock. The selector's own view lock is not held here.
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    // Gives up before the song lock is taken when the main window's views cannot be locked. Having
    // no main window is allowed; the song lock alone then covers the edit.
    if (main != nullptr && !main->LockViews())
        return;
    Song* song = mHost.lockSong();
    SongFragment* fragment = mEdited;
    bool applied = false;
    // The section may have been deleted since mEdited was set, so it is searched for under the
    // lock before anything is written to it.
    if (song != nullptr && song->GetRoot() != nullptr &&
        song->GetRoot()->FindInSubtree(fragment) != nullptr) {
        fragment->chord = chord;
        // Done under the same lock as the change, so that nobody who locks the song meets the new
        // chord beside phrases still valid for the old one.
        song->InvalidateChordDependentPhrases(fragment);
        song->InvalidateRange(0, 0x7FFFFF, true);
        applied = true;
    }
    if (song != nullptr)
        mHost.unlockSong(song);
    if (main != nullptr)
        main->UnlockViews();
    // The section has left the song or the song was not available. Dropping the pointer makes
    // later picks return at the top.
    if (!applied) {
        mEdited = nullptr;
        return;
    }
    // Sent after both locks are released, since a receiver may need to lock the song or the views
    // itself.
    if (Context* app = Parent())
        app->PostEvent("FragmentDataChanged", nullptr, fragment, 0, nullptr, false);
    // Room for a chord name and 32 characters more; snprintf cuts a longer text and still ends it
    // with a zero.
    char step[Chord::kNameSize + 32];
    Chord named = chord;
    std::snprintf(step, sizeof(step), kChangedStep, named.NameText(kNotationAsStored, &scale));
    if (mHost.addHistoryStep)
        mHost.addHistoryStep(step);
}
