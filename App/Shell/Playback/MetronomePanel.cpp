/*
 * Builds the metronome settings page and turns what its controls send into changes of the options
 * record and, for the composition's page, of the song. Building works from a copy of the record
 * taken by Options(). Edits arrive in MessageReceived, which reads a note or velocity under the
 * views' lock, lets EditOptions change the record under the record's lock, and acts on the
 * returned SongChange once that lock is released. That order matters, because the song's lock must
 * not be taken while the record is held. The toggle is built separately by BuildMetronomeButton,
 * and its right click comes back to the page as a posted kOpen.
 */
#include "App/Shell/Playback/MetronomePanel.h"

#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UITempoController.h"
#include "App/Shell/Playback/SongMetronome.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32 kOpenPlacement = 25;
constexpr int32 kSongPageLevel = 1;
constexpr int32 kPhraseEditorPageLevel = 2;
// The strong and weak slots are the value positions that ApplyVelocityLive writes in the metronome
// track's "Expression" variation.
constexpr int32 kStrongSlot = 1;
constexpr int32 kWeakSlot = 3;
// End of the range that ApplyVelocityLive invalidates from 0, meant to reach past the end of the
// track.
constexpr int32 kWholeTrack = 0x7FFFFF;
// The value of a toggle message's "buttons" field that opens the page instead of switching the
// metronome.
constexpr int32 kRightButton = 2;
// The owner numbers the pages' instruments load under.
constexpr int32 kSongPageOwner = -5;
constexpr int32 kPhraseEditorPageOwner = -6;
// The note's or velocity's value as its control showed it, added to the control's message.
constexpr const char* kShownValue = "shownvalue";
constexpr uint32 kNoteSelectorFlags =
    UIMenuSelector2::kStepper | UIMenuSelector2::kClickOpensMenu | UIMenuSelector2::kFullWidthFace;

constexpr const char* kSongHelp =
    "Edit metronome options like instrument,\nstrong/weak accent notes and "
    "velocities.\nThe Note On velocities can be changed\nduring playback but the "
    "instrument and\nnote changes take effect at the next playback.";
constexpr const char* kPhraseEditorHelp =
    "Edit metronome options like instrument,\nstrong/weak accent notes and velocities.";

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
    // The mark is set by comparing with the value, so a value outside "from" to "to" leaves no
    // item marked. With 1 to 16 and the value 10, ten is marked; with 0, none is.
    auto* menu = new UIMenu();
    for (int32 i = from; i <= to; ++i) {
        CxMessage message(code);
        message.AddInt32(field, i);
        // Room for seven characters and the terminator; the pages' numbers go up to 16, and
        // snprintf would cut a longer one rather than overrun the buffer.
        char label[8];
        std::snprintf(label, sizeof label, "%d", int(i));
        auto* item = new UIMenuItem(label, &message, 0, 0);
        item->SetMarked(i == value);
        menu->AddItem(item);
    }
    return menu;
}

// Gives the engine's first player only while its running flag is set. No engine, no player and a
// stopped player all come back as null, so callers need a single test.
SongPlayer* PlayingMainPlayer() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    SongPlayer* player = engine != nullptr ? engine->FirstPlayer() : nullptr;
    return player != nullptr && player->running.load() ? player : nullptr;
}

} // namespace

// The record's kind picks the page name, level, title and help, and is kept in mPhraseEditor,
// which has to be set before BuildProperties and Options() read it. The views are built from a
// copy, so the record is not locked while they are made.
MetronomePanel::MetronomePanel(Context* parent, OptionsContext<MetronomeOptions>* options, bool hosted)
    : UIInspector(parent, options->options.phraseEditor ? kPhraseEditorPageName : kPageName,
                  options->options.phraseEditor ? kPhraseEditorPageLevel : kSongPageLevel),
      mOptions(&options->lifetime, &options->options), mPhraseEditor(options->options.phraseEditor),
      mHosted(hosted) {
    SetTitle(mPhraseEditor ? "Phrase Editor Metronome" : "Metronome");
    AddPropertiesTab(BuildProperties(Options()));
    AddHelpTab(mPhraseEditor ? kPhraseEditorHelp : kSongHelp);
}

MetronomeOptions MetronomePanel::Options() const {
    // The returned copy is complete before the lock goes out of scope, so the caller holds a
    // consistent set of options and no lock.
    CxScopedLock<CxWeakRef> held(mOptions);
    return held.IsLocked() ? *static_cast<const MetronomeOptions*>(mOptions.Get())
                           : MetronomeOptions(mPhraseEditor);
}

UIView* MetronomePanel::BuildProperties(const MetronomeOptions& options) {
    mProperties = new UIView(UIView::kKindColumn, "metronomeprops", 0, 0);
    mProperties->SetSpacing(6);
    if (mPhraseEditor) {
        // A stored value outside 2 to 16 has no menu item, so 4 is marked instead: 7 shows as 7,
        // while 0 or 20 shows as 4. Only the display is adjusted; the record keeps its number
        // until the user picks one.
        const int32 shown = options.sig >= 2 && options.sig <= 16 ? options.sig : 4;
        mBeats =
            PagePopup("MPEsig", "Beats Per Bar:", NumberMenu(2, 16, kBeatsPerBar, "sig", shown),
                      "Time signature numerator (e.g. 3 for 3/4).\nThe denumerator depends on the tempo\n"
                      "and therefore cannot be specified separately.",
                      this);
        mProperties->AddChild(mBeats);
    }
    mInstrument = BuildInstrumentPicker(options);
    mProperties->AddChild(mInstrument);
    mChannel = PagePopup("TRchannel", "Channel:", NumberMenu(1, 16, kChannel, "channel", options.vst_channel),
                         "Select MIDI channel for the metronome instrument.", this);
    // Hiding the channel must not leave a gap between the instrument and the accent rows. The
    // popup is built in both cases because kOpen shows or hides it again.
    mChannel->SetFlags(mChannel->Flags() | UIView::kFlagHiddenTakesNoRoom);
    if (!mHosted)
        mChannel->Hide();
    mProperties->AddChild(mChannel);
    mProperties->AddChild(AccentRow(true, options));
    mProperties->AddChild(AccentRow(false, options));
    return mProperties;
}

// Builds one accent's label, note selector and velocity slider and stores the two controls in the
// members for that accent. NoteSelector and VelocitySlider return null for an accent until its row
// has been built, and MessageReceived relies on both rows being there.
UIView* MetronomePanel::AccentRow(bool strong, const MetronomeOptions& options) {
    auto* row = new UIView(UIView::kKindRow, strong ? "strongrow" : "weakrow", 0, 0);
    row->SetSpacing(UIView::kDefaultSpacing);
    const char* caption = strong ? "Strong Accent:" : "Weak Accent:";
    auto* label = new UITextView(caption, nullptr, 0xFF000000, false);
    label->SetSizeLimits(SettingsTextWidth(caption) + 12, 600, 1, 400, UIView::kWeightFixed, 0.5f);
    // The arrows step a semitone and a click on the face opens the notes; the face spans the fixed width.
    auto* note = new UIMenuSelector2("", nullptr, nullptr, kNoteSelectorFlags, nullptr);
    note->SetName(strong ? "strongnote" : "weaknote");
    // Named as "Sharps/Flats Usage:" says: its automatic, sharps-only and flats-only are the selector's
    // both names, sharps and flats.
    note->SetNoteItems(0, 127, 0, ModelSettings::ChordNotation());
    note->SetValue(strong ? options.strong_note : options.weak_note);
    // Sized for the longest of the double note names, with equal minimum and maximum, so the face
    // keeps its width whichever note is chosen and the sliders of both rows line up.
    const float noteWidth = SettingsTextWidth("C#-1/Db-1") + 24;
    note->SetSizeLimits(noteWidth, noteWidth, 10, 50, UIView::kWeightFixed, 0.5f);
    CxMessage noteMessage(strong ? kStrongNote : kWeakNote);
    note->SetMessage(&noteMessage);
    note->SetTarget(nullptr, this);
    note->SetHelpText(strong ? "Set MIDI note for strong accent beats."
                             : "Set MIDI note for weak accent beats.");
    CxMessage velocityMessage(strong ? kStrongVelocity : kWeakVelocity);
    // The sample text leaves room for a three-digit velocity, and the width is fixed so the slider
    // does not change size with its value.
    const float sliderWidth = SettingsTextWidth("XXXX Velocity: 100 XXXX") + 24;
    auto* velocity = new SliderControl(CxRect(0, 0, sliderWidth, 20), "uisc", "Velocity", "%.0f", 0, 127, "0",
                                       nullptr, "127", &velocityMessage, 0);
    velocity->SetSizeLimits(sliderWidth, sliderWidth, 20, 40, UIView::kWeightFixed, 0.5f);
    velocity->SetTarget(this);
    // The slider already has its message and target here, so the stored velocity is set in silent
    // mode: showing it is not an edit.
    velocity->SetValue(float(strong ? options.strong_velocity : options.weak_velocity),
                       SliderControl::kSilent);
    (strong ? mStrongNote : mWeakNote) = note;
    (strong ? mStrongVelocity : mWeakVelocity) = velocity;
    row->AddChildren(label, note, velocity);
    return row;
}

MetronomePanel::~MetronomePanel() {
    // The picker's views go with the base page, after this instrument: no library change reaches it then.
    if (InstrumentCatalog* catalog = InstrumentCatalog::Current())
        catalog->Unlisten(mInstrument);
}

// The page's instrument is loaded before the picker is pointed at it, so the picker opens on the
// right name. A later choice comes back as kInstrument, and EditOptions then copies its names into
// the record.
InstrumentController* MetronomePanel::BuildInstrumentPicker(const MetronomeOptions& options) {
    const int32 owner = mPhraseEditor ? kPhraseEditorPageOwner : kSongPageOwner;
    // The page's own instrument names the one that will play: the stored one, or the fallback when the
    // library has lost it. The plug-in instances are a composition's, so the picker offers none.
    if (const Instrument* playing = MetronomeInstrument(options)) {
        CxString errors;
        mPageInstrument.Load(playing, nullptr, owner, &errors);
    }
    CxMessage notice(kInstrument);
    auto* picker =
        new InstrumentController(CxRect(0, 0, 300, 44), "metronomeinstr",
                                 "Instrument:", InstrumentController::kNoSaveButton, nullptr, owner, &notice);
    picker->SetHelpText("Select metronome instrument");
    picker->SetTarget(this);
    // The picker works on the page's own member, not on a copy, under the same owner number it was
    // loaded with.
    picker->SetInstrument(&mPageInstrument, nullptr, owner);
    picker->SetSizeLimits(10, 300, 10, 150, UIView::kWeightFixed, 0);
    return picker;
}

UIControl* MetronomePanel::BuildMetronomeButton(float side) {
    mButton = new UIControl(mPhraseEditor ? "pemetronome" : "metronomebutton", "Metronome", kToggle, nullptr);
    // A right click reports itself without switching the toggle.
    mButton->SetStyle(UIControl::kToggle | UIControl::kSecondaryKeepsLook);
    mButton->SetHelpText(mPhraseEditor
                             ? "Enable metronome during recording.\n\nRight click will open the metronome "
                               "inspector with more options."
                             : "Enable metronome during recording and playback\n\nRight click will open the "
                               "metronome inspector with more options.");
    mButton->SetSizeLimits(side * 2, side * 4, 20, side, UIView::kWeightFixed, 0.5f);
    // The composition's switch sits beside the transport bar and looks like it; the phrase editor's keeps
    // the plain control colours.
    if (!mPhraseEditor)
        UseTransportColours(mButton, true);
    // Starts the toggle from the record, so a metronome left on shows as on.
    mButton->SetValue(Options().enabled ? 1 : 0);
    mButton->SetTarget(nullptr, this);
    // Hosted, the composition's metronome waits for the local sequencer, as the transport buttons do.
    if (mHosted && !mPhraseEditor)
        mButton->SetEnabled(false);
    return mButton;
}

// Posts kOpen to this page with the button's lower left corner and its window, so the opening
// itself happens in MessageReceived. Without a button, or with one that is in no window, there is
// no place to open at and nothing is posted.
void MetronomePanel::OpenUnder(UIView* button) {
    if (button == nullptr || button->Window() == nullptr)
        return;
    CxMessage open(kOpen);
    open.AddPoint("pos", CxPoint(button->Frame().left, button->Frame().bottom));
    open.AddPointer("window", button->Window());
    PostMessage(&open, true, 0);
}

// Acts only for the composition's page while the main player runs; otherwise the new velocity
// stays in the record alone. Call it with the record unlocked, since it takes the song's lock.
void MetronomePanel::ApplyVelocityLive(bool strong, int32 velocity) {
    if (mPhraseEditor || PlayingMainPlayer() == nullptr)
        return;
    // The guard keeps the song locked until the function returns, so finding the track, writing
    // the value and invalidating are one step for other users of that lock.
    const SongLockGuard locked(ShellServices::Current());
    Song* song = locked.song();
    if (song == nullptr)
        return;
    if (Track* track = song->FindTrackById(metronome::kTrackId)) {
        GeneratorDescriptor* expression = track->VariationAt(0);
        // The slot numbers mean accent velocities only in this variation; in another generator
        // they would overwrite unrelated values, so the name is checked first.
        if (expression != nullptr && std::strcmp(expression->GetName(), "Expression") == 0) {
            // A strong velocity of 100 writes 100.0 to slot 1, a weak one of 60 writes 60.0 to
            // slot 3.
            expression->SetValueAt(strong ? kStrongSlot : kWeakSlot, 0, float(velocity));
            // Invalidated from the start, not from the playing position, because the accents recur
            // in every bar.
            track->InvalidateRange(0, kWholeTrack, true);
        }
    }
}

// Opening and right clicks are dealt with in the switch and return there; the edits break out of
// it and share the steps below. Messages the page does not know go to the base class.
int32 MetronomePanel::MessageReceived(CxMessage* message) {
    switch (message->what) {
    case kOpen: {
        // A page already on screen stays where it is, and the message still counts as handled.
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
        int32 buttons = 1;
        message->FindInt32("buttons", &buttons, 0);
        // A right click returns before the edit, so it opens the page without touching the enabled
        // state.
        if (buttons == kRightButton) {
            OpenUnder(mButton);
            return 1;
        }
        break;
    }
    case kChannel:
    case kStrongNote:
    case kWeakNote:
    case kStrongVelocity:
    case kWeakVelocity:
    case kInstrument:
    case kTempo:
    case kBeatsPerBar:
        break;
    default:
        return UIInspector::MessageReceived(message);
    }
    // A press or an arrow changes the note and velocity controls under their window's views: their value
    // is read under those views, before the options' lock, never beside a press.
    const bool note = message->what == kStrongNote || message->what == kWeakNote;
    if (note || message->what == kStrongVelocity || message->what == kWeakVelocity) {
        const bool strong = message->what == kStrongNote || message->what == kStrongVelocity;
        UIView* control = note ? static_cast<UIView*>(NoteSelector(strong)) : VelocitySlider(strong);
        // The lock lasts to the end of this block, so it is released before the record's lock is
        // taken. If it cannot be had, the edit is dropped and the message counts as handled.
        UIViewLock views(control->Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return 1;
        // EditOptions reads the first entry under this name, so one left from an earlier sending
        // of the same message would hide the current value.
        message->RemoveName(kShownValue);
        message->AddFloat(kShownValue,
                          note ? float(NoteSelector(strong)->Value()) : VelocitySlider(strong)->GetValue());
    }
    // Declared outside the block below because it carries the remaining work past the release of
    // the record's lock.
    SongChange change;
    {
        CxScopedLock<CxWeakRef> held(mOptions);
        if (!held.IsLocked())
            return 1;
        change = EditOptions(message, *static_cast<MetronomeOptions*>(mOptions.Get()));
    }
    ShellServices* editor = ShellServices::Current();
    // Here -1 means no change, 0 unmute and 1 mute. Switching the metronome on sends state 1,
    // which becomes muted 0 and reaches the call as false.
    if (change.muted >= 0)
        MuteSongMetronomeTrack(editor != nullptr ? editor->GetSong() : nullptr, change.muted != 0);
    // Zero stands for no change, as channels start at 1.
    if (change.channel > 0)
        SetSongMetronomeTrackChannel(editor != nullptr ? editor->GetSong() : nullptr, uint8(change.channel),
                                     mHosted);
    // Velocity 0 is a real setting, so "no change" is -1 and the test lets 0 through.
    if (change.strongVelocity >= 0)
        ApplyVelocityLive(true, change.strongVelocity);
    if (change.weakVelocity >= 0)
        ApplyVelocityLive(false, change.weakVelocity);
    return 1;
}

// Runs with the record locked, so it changes only the record and returns what the song still
// needs. The phrase editor's page leaves the mute and channel entries at their defaults; its
// velocities are returned too, but ApplyVelocityLive ignores them for that page.
MetronomePanel::SongChange MetronomePanel::EditOptions(CxMessage* message, MetronomeOptions& options) {
    SongChange change;
    switch (message->what) {
    case kToggle: {
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        options.enabled = state != 0;
        if (!mPhraseEditor)
            change.muted = state != 0 ? 0 : 1;
        break;
    }
    case kChannel: {
        int32 channel = 0;
        // A missing number or one outside 1 to 16 leaves both record and song as they were; the
        // accepted ones fit the narrowing to uint8.
        if (message->FindInt32("channel", &channel, 0) != kCxOk || channel < 1 || channel > 16)
            break;
        options.vst_channel = uint8(channel);
        if (!mPhraseEditor)
            change.channel = channel;
        break;
    }
    case kStrongNote:
    case kWeakNote: {
        const bool strong = message->what == kStrongNote;
        float shown = 0;
        // MessageReceived normally adds the value read under the views' lock; the control itself
        // is asked only when the message carries none.
        if (message->FindFloat(kShownValue, &shown, 0) != kCxOk)
            shown = float(NoteSelector(strong)->Value());
        (strong ? options.strong_note : options.weak_note) = int16(shown);
        break;
    }
    case kStrongVelocity:
    case kWeakVelocity: {
        const bool strong = message->what == kStrongVelocity;
        float shown = 0;
        if (message->FindFloat(kShownValue, &shown, 0) != kCxOk)
            shown = VelocitySlider(strong)->GetValue();
        // The cast drops any fraction, and the same whole number goes to the record and to the
        // running track.
        const int32 velocity = int32(shown);
        (strong ? options.strong_velocity : options.weak_velocity) = velocity;
        (strong ? change.strongVelocity : change.weakVelocity) = velocity;
        break;
    }
    case kInstrument: {
        const char* group = nullptr;
        const char* name = nullptr;
        // The picker names the library record it loaded by its group path and preset.
        if (message->FindString("group", &group, 0) == kCxOk &&
            message->FindString("preset", &name, 0) == kCxOk && group[0] != '\0') {
            // Group and preset identify the instrument together, so both are replaced or neither
            // is. A message lacking one of them, or with an empty group, keeps the stored choice.
            options.instr_grp.SetTo(group);
            options.instr_nam.SetTo(name);
        }
        break;
    }
    case kTempo: {
        void* control = nullptr;
        // Only the phrase editor's page takes a tempo. The message carries the controller, not the
        // number, so the controller must still exist when the message is handled, and the tempo
        // stored is the one it has at that moment.
        if (mPhraseEditor && message->FindPointer("tempocontroller", &control, 0) == kCxOk &&
            control != nullptr)
            options.tempo = static_cast<UITempoController*>(control)->GetTempo();
        break;
    }
    case kBeatsPerBar: {
        int32 sig = 0;
        // The composition's page ignores this message; on the phrase editor's, the popup's items
        // send 2 to 16.
        if (mPhraseEditor && message->FindInt32("sig", &sig, 0) == kCxOk)
            options.sig = sig;
        break;
    }
    default:
        break;
    }
    return change;
}
