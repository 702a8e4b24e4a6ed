/*
 * Builds the metronome's inspector page and its toggle button, and writes what the user picks into
 * the MetronomeOptions it was given. One class serves both the composition and the phrase editor,
 * and options->phraseEditor decides which rows, names and effects apply. The controls target the
 * panel, so their changes arrive in MessageReceived, which stores them and, for the composition,
 * passes the switch and the channel on to the song. Velocities also reach a song that is playing,
 * through ApplyVelocityLive.
 */
#include "App/Shell/MetronomePanel.h"

#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UITempoController.h"
#include "App/Shell/InspectorOptions.h"
#include "App/Shell/SettingsPageParts.h"
#include "App/Shell/SongMetronome.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32 kOpenPlacement = 25;
constexpr int32 kSongPageLevel = 1;
constexpr int32 kPhraseEditorPageLevel = 2;
// Indexes of the strong and the weak velocity among the values of the metronome track's
// "Expression" variation, used by ApplyVelocityLive.
constexpr int32 kStrongSlot = 1;
constexpr int32 kWeakSlot = 3;
constexpr int32 kWholeTrack = 0x7FFFFF;
constexpr int32 kRightButton = 2;

constexpr const char* kSongHelp =
    "Edit metronome options like instrument,\nstrong/weak accent notes and "
    "velocities.\nThe Note On velocities can be changed\nduring playback but the "
    "instrument and\nnote changes take effect at the next playback.";
constexpr const char* kPhraseEditorHelp =
    "Edit metronome options like instrument,\nstrong/weak accent notes and velocities.";

// Builds a single-choice popup whose target is the given context. The label is refreshed last,
// once the menu with its marked item is in place.
UIPopupField* PagePopup(const char* name, const char* caption, UIMenu* menu, const char* help,
                        Context* target) {
    auto* popup = new UIPopupField(CxRect(0, 0, 300, 22), name, caption, "Select", 70, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    popup->SetSizeLimits(10, 300, 10, 50, UIView::kWeightFixed, 0);
    popup->SetHelpText(help);
    popup->SetTarget(nullptr, target);
    popup->UpdateLabel();
    return popup;
}

// Items "from" to "to", each sending the code with its number in the field; the one of the value marked.
UIMenu* NumberMenu(int32 from, int32 to, uint32 code, const char* field, int32 value) {
    // The label buffer holds seven characters and the terminator, plenty for the ranges asked for
    // here, 2 to 16 and 1 to 16. A value outside the range leaves no item marked.
    auto* menu = new UIMenu();
    for (int32 i = from; i <= to; ++i) {
        CxMessage message(code);
        message.AddInt32(field, i);
        char label[8];
        std::snprintf(label, sizeof label, "%d", int(i));
        auto* item = new UIMenuItem(label, &message, 0, 0);
        item->SetMarked(i == value);
        menu->AddItem(item);
    }
    return menu;
}

// The engine's first player while it runs, otherwise null; a missing engine or player counts as
// not playing.
SongPlayer* PlayingMainPlayer() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    SongPlayer* player = engine != nullptr ? engine->FirstPlayer() : nullptr;
    return player != nullptr && player->running.load() ? player : nullptr;
}

} // namespace

// The options are kept by pointer and written to later, so they must outlive the panel. They are
// read while the base class is constructed and must not be null.
MetronomePanel::MetronomePanel(Context* parent, MetronomeOptions* options, bool hosted)
    : UIInspector(parent, options->phraseEditor ? kPhraseEditorPageName : kPageName,
                  options->phraseEditor ? kPhraseEditorPageLevel : kSongPageLevel),
      mOptions(options), mHosted(hosted) {
    SetTitle(options->phraseEditor ? "Phrase Editor Metronome" : "Metronome");
    AddPropertiesTab(BuildProperties());
    AddHelpTab(options->phraseEditor ? kPhraseEditorHelp : kSongHelp);
}

// Creates the rows from top to bottom and keeps pointers to the controls that later messages read
// or change. Beats per bar exists only for the phrase editor, so mBeats is not set here for the
// composition.
UIView* MetronomePanel::BuildProperties() {
    mProperties = new UIView(UIView::kKindColumn, "metronomeprops", 0, 0);
    mProperties->SetSpacing(6);
    if (mOptions->phraseEditor) {
        // A stored value outside the menu's range shows as 4, so one item is marked; the option
        // itself stays as it was until the user picks another.
        const int32 shown = mOptions->sig >= 2 && mOptions->sig <= 16 ? mOptions->sig : 4;
        mBeats =
            PagePopup("MPEsig", "Beats Per Bar:", NumberMenu(2, 16, kBeatsPerBar, "sig", shown),
                      "Time signature numerator (e.g. 3 for 3/4).\nThe denumerator depends on the tempo\n"
                      "and therefore cannot be specified separately.",
                      this);
        mProperties->AddChild(mBeats);
    }
    mInstrument =
        PagePopup("metronomeinstr", "Instrument:", new UIMenu(), "Select metronome instrument", this);
    // Needs mInstrument, whose empty menu it fills, so it comes after the popup is made.
    FillInstrumentPopup();
    mProperties->AddChild(mInstrument);
    mChannel =
        PagePopup("TRchannel", "Channel:", NumberMenu(1, 16, kChannel, "channel", mOptions->vst_channel),
                  "Select MIDI channel for the metronome instrument.", this);
    // Without the flag a hidden channel row would leave a gap between the instrument and the
    // accents. The row is built even when it is hidden, because opening the panel shows or hides
    // it again.
    mChannel->SetFlags(mChannel->Flags() | UIView::kFlagHiddenTakesNoRoom);
    if (!mHosted)
        mChannel->Hide();
    mProperties->AddChild(mChannel);
    mProperties->AddChild(AccentRow(true));
    mProperties->AddChild(AccentRow(false));
    return mProperties;
}

// Builds the caption, note selector and velocity slider for one accent. Both accents share this
// code: the flag picks the message codes, the option fields and the members that will hold the
// controls.
UIView* MetronomePanel::AccentRow(bool strong) {
    auto* row = new UIView(UIView::kKindRow, strong ? "strongrow" : "weakrow", 0, 0);
    row->SetSpacing(UIView::kDefaultSpacing);
    const char* caption = strong ? "Strong Accent:" : "Weak Accent:";
    auto* label = new UITextView(caption, nullptr, 0xFF000000, false);
    label->SetSizeLimits(SettingsTextWidth(caption) + 12, 600, 1, 400, UIView::kWeightFixed, 0.5f);
    auto* note = new UIMenuSelector2("", nullptr, nullptr, 0, nullptr);
    note->SetName(strong ? "strongnote" : "weaknote");
    note->SetNoteItems(0, 127, 0, 0);
    note->SetValue(strong ? mOptions->strong_note : mOptions->weak_note);
    // The width is measured from a label with both names of a black key, so the field keeps its
    // size whichever note is chosen.
    const float noteWidth = SettingsTextWidth("C#-1/Db-1") + 24;
    note->SetSizeLimits(noteWidth, noteWidth, 10, 50, UIView::kWeightFixed, 0.5f);
    CxMessage noteMessage(strong ? kStrongNote : kWeakNote);
    note->SetMessage(&noteMessage);
    note->SetTarget(nullptr, this);
    note->SetHelpText(strong ? "Set MIDI note for strong accent beats."
                             : "Set MIDI note for weak accent beats.");
    CxMessage velocityMessage(strong ? kStrongVelocity : kWeakVelocity);
    // Measured from a sample caption with a three-digit value, so the slider does not change width
    // between 0 and 127.
    const float sliderWidth = SettingsTextWidth("XXXX Velocity: 100 XXXX") + 24;
    auto* velocity = new SliderControl(CxRect(0, 0, sliderWidth, 20), "uisc", "Velocity", "%.0f", 0, 127, "0",
                                       nullptr, "127", &velocityMessage, 0);
    velocity->SetSizeLimits(sliderWidth, sliderWidth, 20, 40, UIView::kWeightFixed, 0.5f);
    velocity->SetTarget(this);
    velocity->SetValue(float(strong ? mOptions->strong_velocity : mOptions->weak_velocity),
                       SliderControl::kSilent);
    (strong ? mStrongNote : mWeakNote) = note;
    (strong ? mStrongVelocity : mWeakVelocity) = velocity;
    row->AddChildren(label, note, velocity);
    return row;
}

// Adds one submenu per instrument group. It appends and does not clear the menu first, so it
// expects an empty one; without a menu or an instrument library it does nothing.
void MetronomePanel::FillInstrumentPopup() {
    UIMenu* menu = mInstrument->Menu();
    if (menu == nullptr || gInstrumentDB == nullptr)
        return;
    // The instrument that will play is marked, the fallback when the chosen one is gone.
    const Instrument* playing = MetronomeInstrument(*mOptions);
    const int32 groups = gInstrumentDB->CountGroups();
    for (int32 g = 0; g < groups; ++g) {
        const std::string group = gInstrumentDB->GroupName(g) != nullptr ? gInstrumentDB->GroupName(g) : "";
        auto* submenu = new UIMenu();
        // The group's size is not asked for: the index rises until the library returns null.
        for (int32 i = 0;; ++i) {
            const Instrument* instrument = gInstrumentDB->InstrumentInGroup(group.c_str(), i);
            if (instrument == nullptr)
                break;
            // The item carries the group and name as text, not a pointer to the instrument, which
            // matches how the options store the choice.
            CxMessage message(kInstrument);
            message.AddString("group", group.c_str());
            message.AddString("name", instrument->name.Text());
            auto* item = new UIMenuItem(instrument->name.Text(), &message, 0, 0);
            item->SetMarked(instrument == playing);
            submenu->AddItem(item);
        }
        // A submenu with items is handed to the menu; an empty one was never handed over and is
        // deleted here.
        if (submenu->CountItems() > 0)
            menu->AddSubmenu(group.c_str(), submenu);
        else
            delete submenu;
    }
    mInstrument->UpdateLabel();
}

// Creates the toggle and returns it for the caller to place. The panel remembers it in mButton
// because a right click opens the page under it. Its width may range from two to four times the
// given side.
UIControl* MetronomePanel::BuildMetronomeButton(float side) {
    mButton = new UIControl(mOptions->phraseEditor ? "pemetronome" : "metronomebutton", "Metronome", kToggle,
                            nullptr);
    // A right click reports itself without switching the toggle.
    mButton->SetStyle(UIControl::kToggle | UIControl::kSecondaryKeepsLook);
    mButton->SetHelpText(mOptions->phraseEditor
                             ? "Enable metronome during recording.\n\nRight click will open the metronome "
                               "inspector with more options."
                             : "Enable metronome during recording and playback\n\nRight click will open the "
                               "metronome inspector with more options.");
    mButton->SetSizeLimits(side * 2, side * 4, 20, side, UIView::kWeightFixed, 0.5f);
    // The composition's switch sits beside the transport bar and looks like it; the phrase editor's keeps
    // the plain control colours.
    if (!mOptions->phraseEditor)
        UseTransportColours(mButton, true);
    mButton->SetValue(mOptions->enabled ? 1 : 0);
    mButton->SetTarget(nullptr, this);
    // Hosted, the composition's metronome waits for the local sequencer, as the transport buttons do.
    if (mHosted && !mOptions->phraseEditor)
        mButton->SetEnabled(false);
    return mButton;
}

// Posts kOpen to the panel itself with the button's bottom-left corner and window, so the page
// opens through MessageReceived like any other request. A button that is not in a window is
// ignored.
void MetronomePanel::OpenUnder(UIView* button) {
    if (button == nullptr || button->Window() == nullptr)
        return;
    CxMessage open(kOpen);
    open.AddPoint("pos", CxPoint(button->Frame().left, button->Frame().bottom));
    open.AddPointer("window", button->Window());
    PostMessage(&open, true, 0);
}

// Copies one accent's velocity from the options into the playing song's metronome track. The
// phrase editor has no part in this, and with no player running the options alone hold the new
// value.
void MetronomePanel::ApplyVelocityLive(bool strong) {
    if (mOptions->phraseEditor || PlayingMainPlayer() == nullptr)
        return;
    VARNEditor* editor = VARNEditor::Instance();
    Song* song = editor != nullptr ? editor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return;
    // From here the song is locked, so every path must reach UnlockSong below. A song without a
    // metronome track is just unlocked again.
    if (Track* track = song->FindTrackById(metronome::kTrackId)) {
        // The slots mean velocities only in the "Expression" variation, so the name is checked
        // before anything is written. After the write the whole track is invalidated so that the
        // new value is picked up.
        GeneratorDescriptor* expression = track->VariationAt(0);
        if (expression != nullptr && std::strcmp(expression->GetName(), "Expression") == 0) {
            expression->SetValueAt(strong ? kStrongSlot : kWeakSlot, 0,
                                   float(strong ? mOptions->strong_velocity : mOptions->weak_velocity));
            track->InvalidateRange(0, kWholeTrack, true);
        }
    }
    VARNEditor::UnlockSong(song);
}

// Handles the page's own codes and returns 1 for them, even when a value is missing or out of
// range and nothing changes. Other messages go to the base class.
int32 MetronomePanel::MessageReceived(CxMessage* message) {
    switch (message->what) {
    case kOpen: {
        // A page already on show stays where it is.
        if (PanelLinkIsShown(Link()))
            return 1;
        if (mHosted)
            mChannel->Show();
        else
            mChannel->Hide();
        OpenInspectorAsRequested(Link(), message, kOpenPlacement);
        return 1;
    }
    case kToggle: {
        // The defaults stand when a field is missing: a message without "buttons" counts as a left
        // click, and one without "state" switches the metronome off.
        int32 buttons = 1, state = 0;
        message->FindInt32("buttons", &buttons, 0);
        // Tested before the state is read, so a right click opens the page and leaves the
        // metronome as it is.
        if (buttons == kRightButton) {
            OpenUnder(mButton);
            return 1;
        }
        message->FindInt32("state", &state, 0);
        VARNEditor* editor = VARNEditor::Instance();
        // The phrase editor only records the choice in its options; the composition hands it to
        // SetSongMetronomeEnabled, with a null song when there is no editor.
        if (mOptions->phraseEditor) {
            mOptions->enabled = state != 0;
            return 1;
        }
        SetSongMetronomeEnabled(editor != nullptr ? editor->GetSong() : nullptr, *mOptions, state != 0);
        return 1;
    }
    case kChannel: {
        int32 channel = 0;
        // Channels count from 1 to 16 here, and the check comes before the cast to uint8, which
        // would turn 257 into 1.
        if (message->FindInt32("channel", &channel, 0) != kCxOk || channel < 1 || channel > 16)
            return 1;
        if (mOptions->phraseEditor) {
            mOptions->vst_channel = uint8(channel);
            return 1;
        }
        VARNEditor* editor = VARNEditor::Instance();
        SetSongMetronomeChannel(editor != nullptr ? editor->GetSong() : nullptr, *mOptions, uint8(channel),
                                mHosted);
        return 1;
    }
    case kStrongNote:
    case kWeakNote: {
        // The note is read from the selector, not the message, so the control must already hold
        // its new value. Nothing is passed to a running player, unlike the velocities below.
        const bool strong = message->what == kStrongNote;
        (strong ? mOptions->strong_note : mOptions->weak_note) = int16(NoteSelector(strong)->Value());
        return 1;
    }
    case kStrongVelocity:
    case kWeakVelocity: {
        const bool strong = message->what == kStrongVelocity;
        (strong ? mOptions->strong_velocity : mOptions->weak_velocity) =
            int32(VelocitySlider(strong)->GetValue());
        // Must follow the assignment, as it reads the velocity back from the options.
        ApplyVelocityLive(strong);
        return 1;
    }
    case kInstrument: {
        const char* group = nullptr;
        const char* name = nullptr;
        // Group and name change together or not at all, since half a pair could name an instrument
        // that does not exist.
        if (message->FindString("group", &group, 0) == kCxOk &&
            message->FindString("name", &name, 0) == kCxOk) {
            mOptions->instr_grp.SetTo(group);
            mOptions->instr_nam.SetTo(name);
        }
        return 1;
    }
    case kTempo: {
        // The message brings a pointer to the tempo control, and the tempo is read from it at
        // once; the pointer is not kept.
        void* control = nullptr;
        if (mOptions->phraseEditor && message->FindPointer("tempocontroller", &control, 0) == kCxOk &&
            control != nullptr)
            mOptions->tempo = static_cast<UITempoController*>(control)->GetTempo();
        return 1;
    }
    case kBeatsPerBar: {
        int32 sig = 0;
        if (mOptions->phraseEditor && message->FindInt32("sig", &sig, 0) == kCxOk)
            mOptions->sig = sig;
        return 1;
    }
    default:
        return UIInspector::MessageReceived(message);
    }
}
