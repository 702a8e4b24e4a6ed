// The track page against a recording host and a composition of its own: new-track defaults, the page's
// rows, instrument, channel and kind commands, the track list, lanes and variations, magnets, and a
// click on the page shown over a headless window.
#include "App/Inspectors/TrackInspector.h"

#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/Inspectors/EnvelopePreviewView.h"
#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIControlListItem.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A phrase library holding every generator asked for, each a generated definition of that name.
struct GeneratorLibrary : PhraseLibraryLookup {
    // The object installs itself as the process's current library for as long as it lives, so a
    // test declares one just before its fills. The destructor leaves no library current, not the
    // one that was there before, so two of them must not overlap.
    GeneratorLibrary() { PhraseLibraryLookup::SetCurrent(this); }
    ~GeneratorLibrary() override { PhraseLibraryLookup::SetCurrent(nullptr); }
    // Any name is found as long as the group is "Generators"; another group gives -1. A caller may
    // pass no definition to ask whether the phrase exists. With one, the name is set and the
    // generated flag is added to whatever flags the definition already had.
    int32 GetPhrase(const char* name, const char* group, PhraseDefinition* out) const override {
        if (std::string(group) != "Generators")
            return -1;
        if (out != nullptr) {
            out->name = name;
            out->flags |= PhraseDefinition::kGenerated;
        }
        return 0;
    }
};

// The inspector's view of the main program, replaced by plain fields. A test sets the answers
// first (song, outputs, timeline range, selected phrase, shown line), sends the inspector a
// command, then reads what the command left in the recording vectors. The answers hold borrowed
// pointers, so the objects behind them must outlive their use by the inspector.
struct RecordingHost : TrackInspectorHost {
    Song* CurrentSong() override { return song; }
    // The song comes back locked, and the caller has to hand that same pointer to UnlockSong.
    // Without a song nothing is locked and null is returned, so there is nothing to unlock either.
    Song* LockSong() override {
        if (song != nullptr)
            song->GetLock().Lock();
        return song;
    }
    // The hook runs before the unlock, which lets a test read the track exactly as the next holder
    // of the lock would find it. Calling it after the unlock would let another thread change the
    // track between the edit and the reading.
    void UnlockSong(Song* locked) override {
        if (unlocking)
            unlocking();
        locked->GetLock().Unlock();
    }
    // Setting viewsLockable to false plays a window that refuses its view lock. A granted lock
    // takes nothing here, so UnlockViews has nothing to give back.
    bool LockViews() override { return viewsLockable; }
    void UnlockViews() override {}
    // The page's looper records and sends while a test may wait for them: under the mutex.
    void AddHistoryStep(const char* text) override {
        std::lock_guard hold(records);
        history.push_back(text);
    }
    void ShowAlert(const char* text) override { alerts.push_back(text); }
    void ShowInfoAlert(const char* text) override { alerts.push_back(text); }
    bool IsHosted() override { return false; }
    // The setGM preference is the one a test can change through the host; every other key gives
    // the fallback the inspector passed in, so those tests run on the inspector's own defaults.
    int32 Preference(const char* key, int32 fallback) override {
        return std::string(key) == "setGM" ? setGM : fallback;
    }
    void SendToTrack(Track*, uint8 status, uint8 data1, uint8 data2) override {
        sent.push_back({status, data1, data2});
    }
    // Just the program number is kept, as the instrument stores it: counted from 0, so "Electric
    // Piano 1" is recorded as 4. The mutex is needed because the page's looper may send the
    // program while the test's thread is polling the vector.
    void SendProgram(Track*, const Instrument& instrument) override {
        std::lock_guard hold(records);
        programs.push_back(instrument.program);
    }
    // A bare control is enough for the "Color:" row, since the tests look at the row's caption and
    // its position.
    UIView* BuildColorControl(Track*) override { return new UIControl("Hue", uint32(0), nullptr); }
    // An empty or reversed range is reported as no range, though both ends are still written. With
    // the defaults, 0 and 0, fills fall back to the part or line given by ActiveView.
    bool TimelineRange(int32* from, int32* to) override {
        *from = rangeFrom;
        *to = rangeTo;
        return rangeTo > rangeFrom;
    }
    std::vector<std::string> MidiOutputNames() override { return outputs; }
    std::string DefaultMidiOutputName() override { return outputs.empty() ? "None" : outputs[0]; }
    // The fixed port number 7 lets a test see that the track stores what the host returned, and
    // the recorded name shows which devices were really opened.
    int32 OpenMidiOutput(const char* name) override {
        opened.emplace_back(name);
        return 7;
    }
    // The caller gets a copy in its own definition. When nothing is selected the definition is
    // left untouched, so the result has to be looked at before the definition is used.
    bool SelectedPhrase(PhraseDefinition* out) override {
        if (selected == nullptr)
            return false;
        out->Copy(*selected);
        return true;
    }
    SongFragment* ActiveView() override { return activeView; }
    void ImportAudio(Track* track, int32 tick) override { imports.emplace_back(track, tick); }
    void OpenPluginEditor(Track* track) override { editors.push_back(track); }
    std::string PluginProgramName(Track*) override { return programName; }
    void RevealInstrument(const Record2* record) override { revealed.push_back(record); }
    // The program's own chord voicing editor, as the main window opens it.
    UILayer* OpenVoicingEditor(UIWindow* window, CxPoint at, const CxString& text,
                               std::function<void()> closed,
                               std::function<void(const CxString& voicing)> changed) override {
        return ShowVoicingInversionPopup(window, false, nullptr, nullptr, &text, at, 1, std::move(closed),
                                         std::move(changed));
    }
    void CloseVoicingEditor(UIWindow* window, UILayer* layer) override {
        CloseVoicingInversionPopup(window, layer);
    }

    Song* song = nullptr;
    // Called with the song lock still held, as it is let go.
    std::function<void()> unlocking;
    // Guards history and programs, the two records that the page's looper may append to while a
    // test waits. A test that polls either of them takes this mutex in its condition; the other
    // vectors are filled without it.
    std::mutex records;
    bool viewsLockable = true;
    int32 rangeFrom = 0;
    int32 rangeTo = 0;
    int32 setGM = 1;
    std::vector<std::string> history;
    std::vector<std::string> alerts;
    std::vector<std::array<uint8, 3>> sent;
    std::vector<int32> programs;
    std::vector<std::string> outputs;
    std::vector<std::string> opened;
    // Null stands for no phrase chosen in the browser. The definition belongs to the test.
    const PhraseDefinition* selected = nullptr;
    SongFragment* activeView = nullptr;
    std::vector<std::pair<Track*, int32>> imports;
    std::vector<Track*> editors;
    std::string programName;
    std::vector<const Record2*> revealed;
};

// Each test gets a fresh song, host and inspector, while the shipped libraries are loaded once for
// the whole suite. Most tests send the inspector command messages directly, on the test's own
// thread, so the effect can be checked on the next line. Tests with a TestWindow also involve the
// page's looper and the window's mouse worker, so they wait for a condition and read views under
// the view lock.
class TrackInspectorTest : public ::testing::Test {
protected:
    // Loading is done once because every test reads the same libraries. A test that stores a
    // template or an instrument therefore leaves it there for later ones, which is why such tests
    // compare record counts with a count taken at their start.
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
    }
    // The libraries go first, then the folder that holds their files.
    static void TearDownTestSuite() {
        FreeLibraries();
        delete folder;
    }
    void SetUp() override {
        // Both panel animation preferences are set before the inspector is built from this
        // context.
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        host.song = &song;
        // Four chords of a bar each give the song a length of 4096 ticks, at 256 ticks a beat and
        // 4 beats a bar. The fill tests depend on that length. UpdateStructure has to follow,
        // since the positions of the new part and line are worked out from the tree.
        song.GetRoot()->AddChild(
            songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.UpdateStructure();
        inspector = std::make_unique<TrackInspector>(&app, &host);
    }
    void TearDown() override {
        // The inspector goes before anything else is taken down, because its page points at the
        // song's tracks and variations and may still be showing the instrument that uses the
        // synthesiser deleted below.
        inspector.reset();
        // A SoundFont instrument given to a track here made the process's synthesiser through the engine
        // sources: it is this test's, and a program started later in the process sets its own in its
        // place without freeing it.
        if (SF2Synth* made = SF2Synth::Existing(); made != nullptr && synthBefore == nullptr)
            delete made;
    }

    // The track has no instrument of its own choosing. The song owns it, so a test deletes a track
    // itself only after taking it out of the song.
    Track* AddTrack() { return song.CreateTrack(nullptr, 0); }
    // Opens the page on the track over the window with the tab of the kind in front, painted once.
    bool OpenOver(TestWindow& window, Track* track, int32 kind) {
        // The inspector is opened as the program would do it, by a message naming the track, the
        // window and the place. The tab is chosen after the panel is up, since there is no layer
        // to bring forward before that, and the final paint gives the tests real frames and
        // pixels. False means that the panel did not open or the window did not settle.
        CxMessage open(TrackInspector::kOpen);
        open.AddPointer("track", track);
        open.AddPointer("window", window.window);
        open.AddPoint("pos", CxPoint(10, 10));
        open.AddInt32("open_controller", 0);
        inspector->MessageReceived(&open);
        if (!PanelLinkIsShown(inspector->Link()))
            return false;
        inspector->SelectLayerByKind(kind);
        if (!window.Settle())
            return false;
        window.window->UpdateNow();
        return true;
    }
    // 'MidC' for the shown track: adds the controller's lane, or removes it when the track has one.
    void AddController(int32 number, int32 status, const char* name) {
        // The same message adds and removes: the inspector looks for a lane with this controller,
        // so sending it twice leaves the track as it was. Number -1 is used for lanes that are
        // told apart by their status byte, such as pitch bend and pressure.
        CxMessage add(FourCC("MidC"));
        add.AddString("name", name);
        add.AddInt32("ctrl", number);
        add.AddInt32("status", status);
        add.AddInt32("numbytes", 1);
        add.AddInt32("default", -1);
        inspector->MessageReceived(&add);
    }
    // The message is handled on the calling thread, so the command is done when this returns.
    // Without a track in it, the command applies to the one on the page; intName adds a single
    // number, such as "channel" or "preset".
    int32 Send(uint32 code, Track* track = nullptr, const char* intName = nullptr, int32 value = 0) {
        CxMessage message(code);
        if (track != nullptr)
            message.AddPointer("track", track);
        if (intName != nullptr)
            message.AddInt32(intName, value);
        return inspector->MessageReceived(&message);
    }
    // A view of the window's layers by name, found under the view lock.
    static UIView* Shown(TestWindow& window, const char* name) {
        // The lock covers the search alone. The pointer stays good just as long as the page is not
        // rebuilt or the layer closed, so a test either compares it with null or uses it while
        // nothing else changes the layers. A refused lock also reads as null.
        if (!window.window->LockViews())
            return nullptr;
        UIView* view = window.window->FindViewInLayers(name);
        window.window->UnlockViews();
        return view;
    }
    // Clicks the open pop-up's "OK"; true once the view of the name has gone with it.
    static bool ConfirmPopup(TestWindow& window, const char* content) {
        UIView* ok = Shown(window, "OK");
        if (ok == nullptr || !window.window->LockViews())
            return false;
        // The position is copied under the lock and the lock is let go before the click: the click
        // is handled on another thread, which needs the views itself and would otherwise wait for
        // this one.
        const CxPoint at = ok->Frame().Center();
        window.window->UnlockViews();
        return UIDriver::Click(window.window, at) &&
               UIDriver::WaitUntil([&] { return Shown(window, content) == nullptr; });
    }
    // The captions of the properties rows, in order.
    std::vector<std::string> Captions() {
        // Labels and texts give what they show, popups and the instrument picker their view name,
        // and rules the word "separator". That is why one list mixes "Name:" with "TRchannel". A
        // child of another kind is left out, so a new sort of row has to be added here before a
        // test can see it.
        std::vector<std::string> captions;
        UIView* page = inspector->PropertiesView();
        for (int32 i = 0; i < page->CountChildren(); ++i) {
            if (auto* label = dynamic_cast<UILabelView*>(page->ChildAt(i)))
                captions.push_back(label->Text());
            else if (auto* text = dynamic_cast<UITextView*>(page->ChildAt(i)))
                captions.push_back(text->Text());
            else if (auto* popup = dynamic_cast<UIPopupField*>(page->ChildAt(i)))
                captions.push_back(popup->Name());
            else if (auto* picker = dynamic_cast<InstrumentController*>(page->ChildAt(i)))
                captions.push_back(picker->Name());
            else if (std::string(page->ChildAt(i)->Name()) == "separator")
                captions.emplace_back("separator");
        }
        return captions;
    }

    static TempFolder* folder;
    // Read when the fixture object is made, before SetUp and the test body, so TearDown can tell a
    // synthesiser made by this test from one that was already there.
    SF2Synth* const synthBefore = SF2Synth::Existing();
    Context app{"app"};
    Song song;
    RecordingHost host;
    // Declared after the context, song and host it uses, so it is destroyed before them even if
    // TearDown did not run.
    std::unique_ptr<TrackInspector> inspector;
};
TempFolder* TrackInspectorTest::folder = nullptr;

TEST_F(TrackInspectorTest, NewTrackDefaultsFollowThePreferences) {
    // With volume, pan and transpose off, the new track must end up with no lanes at all, which
    // makes the "Expression" variation the single visible default.
    ScopedModelSetting volume(ModelSetting::kAddMidiVolumeToNewTracks, 0);
    ScopedModelSetting pan(ModelSetting::kAddMidiPanToNewTracks, 0);
    ScopedModelSetting transpose(ModelSetting::kAddTransposeToNewTracks, 0);
    ScopedModelSetting expression(ModelSetting::kAddExpressionSliderToNewTracks, 1);
    const int32 generalMidi = int32(gArticulationDB->FindGeneralMidiSet());
    Track* plain = AddTrack();
    // Clearing the set first shows that the General MIDI set found below comes from the call with
    // 1 as its second argument, not from the track's creation.
    plain->SetControllerSet(-1);
    ApplyInspectorTrackDefaults(*plain, 1);
    EXPECT_EQ(plain->GetControllerSet(), generalMidi);
    EXPECT_EQ(plain->ControllerLaneCount(), 0);
    GeneratorDescriptor* shown = plain->FindVariation("Expression");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->definitions[0].flags & ParameterDefinition::kLaneShown, 0u);

    // From here on the volume setting is 2 and transpose is on, in place of the zeros above.
    // Setting 2 gives a lane that is also shown; pan is still off, so controller 7 is the only
    // lane.
    ScopedModelSetting withSlider(ModelSetting::kAddMidiVolumeToNewTracks, 2);
    ScopedModelSetting transposed(ModelSetting::kAddTransposeToNewTracks, 1);
    Track* lanes = AddTrack();
    ApplyInspectorTrackDefaults(*lanes, 0);
    ASSERT_EQ(lanes->ControllerLaneCount(), 1);
    EXPECT_EQ(lanes->ControllerLaneAt(0)->GetControllerNumber(), 7);
    EXPECT_NE(lanes->ControllerLaneAt(0)->definition.flags & ParameterDefinition::kLaneShown, 0u);
    EXPECT_NE(lanes->FindVariation("Transpose"), nullptr);
    // Drum and audio tracks never get "Transpose".
    Track* drums = AddTrack();
    // The transpose setting is still on at this point, so its absence below is due to the track's
    // kind.
    drums->SetKind(Track::kDrumTrack);
    ApplyInspectorTrackDefaults(*drums, 0);
    Track* audio = song.CreateAudioTrack();
    ApplyInspectorTrackDefaults(*audio, 0);
    EXPECT_EQ(drums->FindVariation("Transpose"), nullptr);
    EXPECT_EQ(audio->FindVariation("Transpose"), nullptr);
}

TEST_F(TrackInspectorTest, PageRowsFollowTheTrackKind) {
    inspector->ShowTrack(nullptr);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"No track selected"}));
    // The three buttons of the variation list are remove, move up and move down, in that order;
    // none has anything to act on without a track.
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inspector->ListButton(true, i)->IsEnabled());

    Track* audio = song.CreateAudioTrack();
    inspector->ShowTrack(audio);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Name:", "Color:", "State:"}));
    // An audio track that lost its variations gets "Audio Gain" back, once.
    while (audio->VariationCount() > 0) {
        // RemoveVariation hands the descriptor back instead of freeing it, so the caller deletes
        // it. Taking the first each time empties the list without skipping any.
        GeneratorDescriptor* gone = audio->VariationAt(0);
        audio->RemoveVariation(gone);
        delete gone;
    }
    inspector->ShowTrack(audio);
    inspector->ShowTrack(audio);
    ASSERT_EQ(audio->VariationCount(), 1);
    EXPECT_STREQ(audio->VariationAt(0)->GetName(), "Audio Gain");

    Track* normal = AddTrack();
    inspector->ShowTrack(normal);
    EXPECT_EQ(Captions(), (std::vector<std::string>{
                              "Name:", "Color:", "Type:", "Chord Voicing:", "State:", "separator", "TRinst",
                              "TMidiOut", "TRchannel", "separator", "TRcset", "TRaset", "TRartic"}));
    // An unassigned channel marks "Auto Assigned (n)".
    auto* channel = dynamic_cast<UIPopupField*>(inspector->PropertiesView()->FindChild("TRchannel"));
    ASSERT_NE(channel, nullptr);
    // Item 0 is the "Auto Assigned" one, so an unassigned track marks it instead of one of the
    // fixed channels.
    EXPECT_EQ(channel->Menu()->IndexOf(channel->Menu()->FindMarkedItem()), 0);
    // The text counts programs from 1, as General MIDI lists do, and 0 means no program and gives
    // no text. Instruments store the number from 0, so the same sound is program 4 there.
    EXPECT_EQ(GeneralMidiProgramText(5), "005: Electric Piano 1");
    EXPECT_EQ(GeneralMidiProgramText(0), "");
    // The last track cannot move down, the first cannot move up.
    EXPECT_TRUE(inspector->MoveButton(true)->IsEnabled());
    EXPECT_FALSE(inspector->MoveButton(false)->IsEnabled());
}

TEST_F(TrackInspectorTest, InstrumentKeepsAMidiChannelAndADrumKitMakesPercussionOnce) {
    Track* track = AddTrack();
    // The channel is set before the instrument is chosen, because the point is that an ordinary
    // instrument leaves it alone.
    track->SetMidiChannel(5);
    inspector->ShowTrack(track);
    Instrument midi;
    midi.name.SetTo("Organ");
    midi.kind = Instrument::kMidi;
    midi.program = 17;
    CxMessage choose(FourCC("TRIn"));
    // The message carries the address of a local instrument. That works because MessageReceived
    // handles it before returning; a message posted to a looper would need an instrument that
    // lives longer.
    choose.AddPointer("instrument", &midi);
    inspector->MessageReceived(&choose);
    EXPECT_EQ(track->GetMidiChannel(), 5);
    EXPECT_EQ(host.history.back(), "Instrument 'Organ' selected");
    EXPECT_EQ(host.programs, (std::vector<int32>{17}));
    // An instrument naming a shared instance moves the track to that instance's channel, even a MIDI one.
    Instrument shared;
    shared.name.SetTo("Shared Strings");
    shared.kind = Instrument::kMidi;
    shared.chunk.SetTo("shared");
    // What makes the difference to the organ above is the chunk text together with its channel:
    // the instance listens on channel 9, so a track left on 5 would not reach it.
    shared.chunk_channel = 9;
    CxMessage moveTo(FourCC("TRIn"));
    moveTo.AddPointer("instrument", &shared);
    inspector->MessageReceived(&moveTo);
    EXPECT_EQ(track->GetMidiChannel(), 9);

    Instrument kit;
    kit.name.SetTo("Kit");
    kit.kind = Instrument::kMidi;
    // Function 8 is what turns the track into a drum track here, although the instrument's kind is
    // still MIDI. The track also has to get a drum map with a name.
    kit.function = 8;
    CxMessage drums(FourCC("TRIn"));
    drums.AddPointer("instrument", &kit);
    inspector->MessageReceived(&drums);
    EXPECT_EQ(track->GetKind(), Track::kDrumTrack);
    EXPECT_STRNE(track->drumMap.name, "");
    // Chosen again: still percussion, and nothing to re-render.
    track->dirty = 0;
    inspector->MessageReceived(&drums);
    EXPECT_EQ(track->GetKind(), Track::kDrumTrack);
    EXPECT_EQ(track->dirty, 0);
}

TEST_F(TrackInspectorTest, AnInstrumentForANamedTrackGoesToThatTrackNotThePagesTrack) {
    Track* shown = AddTrack();
    Track* dropped = AddTrack();
    inspector->ShowTrack(shown);
    const auto name = [](const Track* track) {
        // An instrument without a name may give a null text, which must not reach std::string.
        const char* text = track->GetInstrument().name.Text();
        return std::string(text != nullptr ? text : "");
    };
    const std::string before = name(shown);
    Instrument organ;
    organ.name.SetTo("Organ");
    organ.kind = Instrument::kMidi;
    organ.program = 17;
    CxMessage choose(FourCC("TRIn"));
    choose.AddPointer("instrument", &organ);
    choose.AddPointer("track", dropped);
    inspector->MessageReceived(&choose);
    EXPECT_EQ(name(dropped), "Organ");
    EXPECT_EQ(name(shown), before);
    // A track of another composition gets nothing, and nor does the page's track.
    Song other;
    // This track is valid but belongs to a song the host does not show. The inspector has to find
    // the track in its own song, and must not fall back to the page's track when it does not: the
    // user would then see the wrong track change.
    Track* elsewhere = other.CreateTrack(nullptr, 0);
    CxMessage stale(FourCC("TRIn"));
    stale.AddPointer("instrument", &organ);
    stale.AddPointer("track", elsewhere);
    inspector->MessageReceived(&stale);
    EXPECT_EQ(name(shown), before);
    EXPECT_NE(name(elsewhere), "Organ");
}

TEST_F(TrackInspectorTest, ChannelZeroClearsTheAssignmentAndIsRecorded) {
    Track* track = AddTrack();
    track->SetMidiChannel(3);
    inspector->ShowTrack(track);
    // Channel 0 is a real choice that clears the assignment, so it is recorded. A message with -1
    // is not a choice at all and must leave no step.
    Send(FourCC("Chan"), nullptr, "channel", 0);
    EXPECT_EQ(track->channelAssigned, 0);
    EXPECT_EQ(host.history.back(), "Track channel changed to 0");
    const size_t steps = host.history.size();
    Send(FourCC("Chan"), nullptr, "channel", -1);
    EXPECT_EQ(host.history.size(), steps);
}

// Every setting of the track that the composition saves is a step of its own, named after its edit.
TEST_F(TrackInspectorTest, SavedTrackSettingsAreHistorySteps) {
    // The output has to exist before the page is built, since the device row is filled from the
    // host's list.
    host.outputs = {"Out 1"};
    Track* track = AddTrack();
    inspector->ShowTrack(track);
    const std::string name = track->GetDisplayName().Text();
    // An empty history gives an empty string, so a missing step shows up as a failed comparison
    // instead of a read past the vector's end.
    const auto last = [&] { return host.history.empty() ? std::string() : host.history.back(); };
    Send(FourCC("TRmu"));
    EXPECT_EQ(last(), "Track '" + name + "' muted");
    Send(FourCC("TRmu"));
    EXPECT_EQ(last(), "Track '" + name + "' unmuted");
    // Solo is not saved: it takes no step, though the track is solo.
    const size_t recorded = host.history.size();
    Send(FourCC("TRso"));
    EXPECT_TRUE(track->IsSolo());
    EXPECT_EQ(host.history.size(), recorded);
    // The message counts presets from 0 and the step's text from 1, so preset 4 is recorded as
    // program 5.
    Send(FourCC("GM!!"), nullptr, "preset", 4);
    EXPECT_EQ(last(), "MIDI program set to 5");
    Send(FourCC("GMNo"));
    EXPECT_EQ(last(), "MIDI program cleared");
    CxMessage output(FourCC("MidO"));
    output.AddString("Name", "Out 1");
    inspector->MessageReceived(&output);
    EXPECT_EQ(last(), "MIDI output set to 'Out 1' in '" + name + "'");
    Send(FourCC("TCSe"), nullptr, "controllerset", 0);
    EXPECT_EQ(last(), "Track controller set changed");
    Send(FourCC("TASe"), nullptr, "controllerset", 0);
    EXPECT_EQ(last(), "Track articulation set changed");
    // A lane's show toggle, a chord voicing and a drum map chosen: each is saved, each a step.
    AddController(7, 0xB0, "Volume");
    ASSERT_EQ(track->ControllerLaneCount(), 1);
    // The lane is named by its index on the track, and state 0 hides it. Hiding clears the flag on
    // the lane's definition, which is saved with the song, and so it counts as an edit.
    CxMessage hide(FourCC("mcS!"));
    hide.AddPointer("track", track);
    hide.AddInt32("midictrl", 0);
    hide.AddInt32("state", 0);
    inspector->MessageReceived(&hide);
    EXPECT_EQ(track->ControllerLaneAt(0)->definition.flags & ParameterDefinition::kLaneShown, 0u);
    EXPECT_EQ(last(), "Midi controller lane hidden");
    auto* voicing = dynamic_cast<UIPopupField*>(inspector->PropertiesView()->FindChild("TRvoicing"));
    ASSERT_NE(voicing, nullptr);
    inspector->ChooseVoicing(voicing, "CVGuitar");
    EXPECT_EQ(track->voicingMode, 1);
    EXPECT_EQ(last(), "Chord voicing changed");
    auto* maps = dynamic_cast<UIPopupField*>(inspector->PropertiesView()->FindChild("TRdrummap"));
    ASSERT_NE(maps, nullptr);
    // The first item that can be chosen and is not the current map. Items without a callback
    // cannot be chosen, and the marked one would not change the map, so neither would show whether
    // a step is recorded.
    UIMenuItem* other = nullptr;
    for (int32 i = 0; i < maps->Menu()->CountItems() && other == nullptr; ++i)
        if (UIMenuItem* item = maps->Menu()->ItemAt(i); item->GetCallback() && !item->IsMarked())
            other = item;
    ASSERT_NE(other, nullptr);
    // The count is compared as well as the text, so that one choice is known to make exactly one
    // step.
    const size_t mapped = host.history.size();
    other->GetCallback()(other);
    EXPECT_STREQ(track->drumMap.name, other->Label());
    EXPECT_EQ(host.history.size(), mapped + 1);
    EXPECT_EQ(last(), "Drum map changed");

    auto* field = dynamic_cast<UITextControlWin32*>(inspector->PropertiesView()->FindChild("TRname"));
    ASSERT_NE(field, nullptr);
    field->SetText("Lead");
    const size_t before = host.history.size();
    // The name field sends this command without "enterpressed" too, and at that moment the text is
    // not final. Renaming then would fill the history with half-typed names.
    Send(FourCC("TRna"));
    EXPECT_EQ(host.history.size(), before) << "without Enter nothing is renamed";
    CxMessage rename(FourCC("TRna"));
    rename.AddBool("enterpressed", true);
    inspector->MessageReceived(&rename);
    EXPECT_EQ(last(), "Track renamed to 'Lead'");

    // Read before the cut, because afterwards the track is no longer in the song.
    const std::string shown = track->GetDisplayName().Text();
    Send(FourCC("Xtrk"));
    EXPECT_EQ(song.CountTracks(), 0);
    EXPECT_EQ(last(), "Track '" + shown + "' cut");
}

// The first track made a percussion track shows the drum maps' tip below the "Percussion" box, once.
TEST_F(TrackInspectorTest, TheFirstPercussionTrackShowsTheDrumMapTipOnce) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindProperties));
    ASSERT_EQ(Shown(window, "drummaptiptitle"), nullptr);
    // A "hint" of 1 makes the track percussion and 0 makes it normal again; the tip is tied to the
    // switch to 1.
    Send(FourCC("TRhi"), nullptr, "hint", 1);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, "drummaptiptitle") != nullptr; }));
    // Everything needed is copied in one go under the lock, so the comparisons below can fail and
    // leave the test without keeping the lock held.
    ASSERT_TRUE(window.window->LockViews());
    auto* title = dynamic_cast<UITextView*>(window.window->FindViewInLayers("drummaptiptitle"));
    auto* text = dynamic_cast<UITextView*>(window.window->FindViewInLayers("drummaptiptext"));
    UILayer* tip = window.window->FindLayerOf(title);
    const std::string titleText = title != nullptr ? title->Text() : "";
    const std::string body = text != nullptr ? text->Text() : "";
    const CxRect panel = text != nullptr ? text->Frame() : CxRect();
    window.window->UnlockViews();
    EXPECT_EQ(titleText, "New Feature: Drum Maps");
    // A search that may match only at position 0 tests for a beginning, so the rest of the tip's
    // text is free to change.
    EXPECT_EQ(body.rfind("\u2022 A drum map can be displayed instead of the piano roll.", 0), 0u) << body;
    EXPECT_NE(body.find("\u2022 The old single-note percussion tracks are phased out."), std::string::npos);
    EXPECT_GT(panel.top, 0);
    EXPECT_EQ(host.history.back(),
              "Instrument kind set to 'Percussion' in '" + std::string(track->GetDisplayName().Text()) + "'");
    EXPECT_TRUE(host.alerts.empty()) << "a tip, not a notice";

    // Closed, and the next switch to percussion shows nothing more.
    ASSERT_NE(tip, nullptr);
    window.window->RemoveLayer(tip, true);
    // The kind goes back to normal first, since percussion set on a percussion track would not be
    // a switch and would prove nothing.
    Send(FourCC("TRhi"), nullptr, "hint", 0);
    Send(FourCC("TRhi"), nullptr, "hint", 1);
    // The window has to be idle before the tip's absence means anything; otherwise it might just
    // not have been opened yet.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(Shown(window, "drummaptiptitle"), nullptr);
    // The window is a local of the test and is destroyed before TearDown runs, so the inspector
    // has to let go of its views here. The other tests with a window end the same way.
    inspector.reset();
}

TEST_F(TrackInspectorTest, TrackListEditsSelectAndRecord) {
    Track* first = AddTrack();
    Track* second = AddTrack();
    Track* third = AddTrack();
    inspector->ShowTrack(third);
    // No track is named, so the one on the page is removed. The page moves to the neighbour above,
    // which also takes over the MIDI input; without that, the page and the keyboard would be on
    // different tracks.
    Send(FourCC("ReTr"));
    ASSERT_EQ(song.CountTracks(), 2);
    EXPECT_TRUE(second->IsMidiInputEnabled());
    EXPECT_EQ(inspector->CurrentTrack(), second);
    EXPECT_EQ(host.history.back().rfind("Track '", 0), 0u);
    EXPECT_NE(host.history.back().find("' removed"), std::string::npos);

    // At the top of the list "Move Up" from a shortcut changes nothing and records nothing.
    inspector->ShowTrack(first);
    const size_t steps = host.history.size();
    // The button would be disabled here, but a shortcut sends the command regardless, so the
    // command has to check the position itself.
    Send(FourCC("MUTr"));
    EXPECT_EQ(song.TrackAt(0), first);
    EXPECT_EQ(host.history.size(), steps);
    Send(FourCC("MDTr"));
    EXPECT_EQ(song.TrackAt(1), first);
    EXPECT_FALSE(inspector->MoveButton(false)->IsEnabled());

    // With the view lock refused the list stays as it is.
    host.viewsLockable = false;
    Send(FourCC("ReTr"));
    EXPECT_EQ(song.CountTracks(), 2);
    host.viewsLockable = true;

    // Selecting a track beyond the last changes nothing.
    second->SetMidiInputEnabled(true);
    Send(FourCC("Sel5"));
    EXPECT_TRUE(second->IsMidiInputEnabled());
    EXPECT_FALSE(first->IsMidiInputEnabled());
    Send(FourCC("Sel1"));
    EXPECT_TRUE(song.TrackAt(0)->IsMidiInputEnabled());
    EXPECT_FALSE(song.TrackAt(1)->IsMidiInputEnabled());
}

TEST_F(TrackInspectorTest, ControllerTwiceAddsThenRemovesAndSlidersSendTheirValues) {
    Track* track = AddTrack();
    track->SetMidiChannel(2);
    inspector->ShowTrack(track);
    // 0xB0 is the status of a MIDI control change and 7 is the number of channel volume.
    AddController(7, 0xB0, "Volume");
    ASSERT_EQ(track->ControllerLaneCount(), 1);
    EXPECT_EQ(host.history.back(), "MIDI Controller added");
    AddController(7, 0xB0, "Volume");
    EXPECT_EQ(track->ControllerLaneCount(), 0);
    EXPECT_EQ(host.history.back(), "MIDI Controller removed");

    struct Case {
        int32 status;
        float value;
        std::array<uint8, 3> sent;
    };
    // The track is on channel 2, which is 1 in a status byte, hence 0xE1 and 0xD1. The bend 16383
    // is 0x3FFF, fourteen bits split into 0x7F and 0x7F, low part first. Channel pressure has a
    // single data byte: 300 leaves 44 in its low eight bits, and the third byte is 0.
    const Case cases[] = {
        {MidiControllerLane::kPitchBend, 16383, {0xE1, 0x7F, 0x7F}},
        {0xD0, 300, {0xD1, 300 & 0xFF, 0}},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        AddController(-1, c.status, c.status == 0xD0 ? "Pressure" : "Bend");
        // A new lane goes to the end, so its index is read after adding. The volume lane was
        // removed above, but the bend's lane is still there when the pressure's is added.
        const int32 index = track->ControllerLaneCount() - 1;
        CxMessage move(FourCC("mc!!"));
        move.AddPointer("track", track);
        move.AddInt32("midictrl", index);
        move.AddFloat("value", c.value);
        move.AddInt32("event", 0);
        inspector->MessageReceived(&move);
        ASSERT_EQ(host.sent.size(), 1u) << c.status;
        EXPECT_EQ(host.sent[0], c.sent) << c.status;
    }
}

TEST_F(TrackInspectorTest, ProtectedVariationStaysAndListButtonsFollowTheSelection) {
    Track* track = AddTrack();
    CxMessage add(FourCC("TCon"));
    add.AddString("name", "Transpose");
    inspector->ShowTrack(track);
    inspector->MessageReceived(&add);
    inspector->ShowTrack(track);
    ASSERT_EQ(track->VariationCount(), 2);
    EXPECT_EQ(host.history.back(), "Track variation 'Transpose' added");
    UIListView* list = inspector->VariationList();
    // The list is searched by the variation each header stands for, since the rows of its
    // parameters are in the same list and a variation's index is not its row.
    const auto header = [&](int32 index) {
        return list->ItemAt(list->IndexOfData(track->VariationAt(index)));
    };
    ASSERT_NE(header(1), nullptr);
    // The "Expression" every track carries cannot be removed; the first row cannot move up.
    list->SelectItem(header(0), false, true, false);
    EXPECT_FALSE(inspector->ListButton(true, 0)->IsEnabled());
    EXPECT_FALSE(inspector->ListButton(true, 1)->IsEnabled());
    EXPECT_TRUE(inspector->ListButton(true, 2)->IsEnabled());
    // The button is already disabled, but the command can come another way too, so the protection
    // must hold in the command itself.
    Send(FourCC("ReTV"));
    EXPECT_EQ(track->VariationCount(), 2);
    list->SelectItem(header(1), false, true, false);
    EXPECT_TRUE(inspector->ListButton(true, 0)->IsEnabled());
    EXPECT_FALSE(inspector->ListButton(true, 2)->IsEnabled());
    Send(FourCC("ReTV"));
    EXPECT_EQ(track->VariationCount(), 1);
    EXPECT_EQ(host.history.back(), "Controller removed");
    // The "Add..." menu never offers "Expression".
    UIMenuItem* expression = inspector->AddPopup(true)->Menu()->FindItem("Expression");
    ASSERT_NE(expression, nullptr);
    EXPECT_FALSE(expression->IsEnabled());
}

// A gating choice and the slider after it, as a variation of the track.
GeneratorDescriptor* AddGatedVariation(Track* track) {
    // The order of the two parameters matters: the gate acts on the parameter that follows it, so
    // the slider has to be added second.
    auto variation = std::make_unique<GeneratorDescriptor>();
    variation->name = "Gated";
    ParameterDefinition choice;
    choice.key = "delay";
    // The label carries the title and then the choices, divided by bars: 0 is "2/4", 1 is "3/8"
    // and 2 is "Use Slider:". The maximum of 2 matches the last choice, which is the one that
    // unlocks the slider.
    choice.label = "Delay|2/4|3/8|Use Slider:";
    choice.kind = kParameterChoice;
    choice.flags = ParameterDefinition::kOneValue | kParameterGatesNext;
    choice.maximum = 2;
    variation->AddParameter(choice, 0);
    ParameterDefinition slider;
    slider.key = "amount";
    slider.label = "Amount";
    slider.kind = kParameterSlider;
    slider.flags = ParameterDefinition::kOneValue;
    variation->AddParameter(slider, 0.5f);
    // The track takes the descriptor over, and the returned pointer stays usable for as long as
    // the track keeps it. Position -1 puts it last, which is why callers take VariationCount() - 1
    // as its index.
    return track->AdoptVariation(std::move(variation), -1);
}

TEST_F(TrackInspectorTest, AGatingChoiceUnlocksTheNextSliderOnlyWhileItIsShown) {
    // The factory is shared by the whole process, so the test sets it back at the end. A plain
    // control will do, since this test looks at whether it is enabled and at nothing it draws.
    SetParameterSliderFactory([](const ParameterSliderSpec& spec) -> UIView* {
        auto* slider = new UIControl(spec.caption, spec.message.what, nullptr);
        return slider;
    });
    Track* track = AddTrack();
    GeneratorDescriptor* gated = AddGatedVariation(track);
    const int32 index = track->VariationCount() - 1;
    inspector->ShowTrack(track);
    // The page stores its control's address as a number in the parameter's definition. It is read
    // again at each use, because a rebuild replaces the control and the stored address with it.
    const auto companion = [&] { return reinterpret_cast<UIView*>(uintptr_t(gated->definitions[1].extra)); };
    ASSERT_NE(companion(), nullptr);
    EXPECT_FALSE(companion()->IsEnabled());
    const auto choose = [&](float value) {
        CxMessage chosen(FourCC("pctm"));
        chosen.AddPointer("track", track);
        chosen.AddInt32("ctrl", index);
        chosen.AddInt32("cont", 0);
        chosen.AddFloat("val", value);
        inspector->MessageReceived(&chosen);
    };
    choose(2);
    EXPECT_TRUE(companion()->IsEnabled());
    EXPECT_EQ(host.history.back(), "Track controller changed");
    choose(0);
    EXPECT_FALSE(companion()->IsEnabled());
    // A value past the choices changes no control.
    choose(7);
    EXPECT_FALSE(companion()->IsEnabled());

    // A rebuild replaces the controls and their pointers; a collapsed row stays collapsed.
    UIListView* list = inspector->VariationList();
    // Collapsed before the rebuild, to show that the state of the row is carried over and not
    // reset to open.
    list->SetExpanded(list->ItemAt(list->IndexOfData(gated)), false);
    inspector->ShowTrack(track);
    EXPECT_FALSE(list->ItemAt(list->IndexOfData(gated))->IsExpanded());
    ASSERT_NE(companion(), nullptr);
    EXPECT_FALSE(companion()->IsEnabled());
    choose(2);
    EXPECT_TRUE(companion()->IsEnabled());
    // Once the inspector is gone its controls are freed, while the variation lives on in the
    // track. The stored address has to be zero by then, or the next page would follow a dangling
    // one. The factory is put back last, when nothing can build a slider with it any more.
    inspector.reset();
    EXPECT_EQ(gated->definitions[1].extra, 0u);
    SetParameterSliderFactory(nullptr);
}

// An envelope switched off again gives the slider back at the parameter's value, which the lane may have
// moved while the envelope was in force.
TEST_F(TrackInspectorTest, BackFromTheEnvelopeTheSliderShowsTheValueAgain) {
    SetParameterSliderFactory([](const ParameterSliderSpec& spec) -> UIView* {
        auto* slider = new SliderControl(CxRect(0, 0, 200, 20), "uisc", spec.caption, "%.2f", 0, 10, "0",
                                         nullptr, "10", &spec.message, 0);
        // Set silently, because a slider that reported its first value would send an edit while
        // the page is still being built.
        slider->SetValue(spec.value, SliderControl::kSilent);
        return slider;
    });
    Track* track = AddTrack();
    auto variation = std::make_unique<GeneratorDescriptor>();
    variation->name = "Shaped";
    ParameterDefinition amount;
    amount.key = "amount";
    amount.label = "Amount";
    amount.kind = kParameterSlider;
    amount.maximum = 10;
    amount.flags = ParameterDefinition::kOneValue;
    // The parameter may be an envelope or a single value, which is what allows the switch in both
    // directions.
    amount.capabilities = ParameterDefinition::kMayBeLane | ParameterDefinition::kMayBeOneValue;
    variation->AddParameter(amount, 2.0f);
    GeneratorDescriptor* shaped = track->AdoptVariation(std::move(variation), -1);
    const int32 index = track->VariationCount() - 1;
    inspector->ShowTrack(track);
    auto* slider =
        dynamic_cast<SliderControl*>(reinterpret_cast<UIView*>(uintptr_t(shaped->definitions[0].extra)));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->IsEnabled());
    // State 1 turns the envelope on and 0 turns it off. The message carries the slider itself, so
    // the command can lock it or give it back without searching the page.
    const auto envelope = [&](int32 state) {
        CxMessage message(FourCC("pcte"));
        message.AddPointer("track", track);
        message.AddInt32("ctrl", index);
        message.AddInt32("cont", 0);
        message.AddInt32("state", state);
        message.AddPointer("slidercontrol", slider);
        inspector->MessageReceived(&message);
    };
    envelope(1);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_EQ(shaped->definitions[0].flags & ParameterDefinition::kOneValue, 0u);
    int32 tick = 0, length = 0;
    float value = 0;
    // The first point is read for its tick and length and written back with 7 in place of 2. That
    // stands for an edit in the lane while the slider is locked and still shows the old value.
    shaped->GetPoint(0, 0, &tick, &value, &length);
    shaped->SetPoint(0, tick, 7.0f, length);
    envelope(0);
    EXPECT_TRUE(slider->IsEnabled());
    // The slider must show 7 now, not the 2 it was locked at; a stale value would be written back
    // over the lane's at the next touch.
    EXPECT_FLOAT_EQ(slider->GetValue(), 7.0f);
    EXPECT_NE(shaped->definitions[0].flags & ParameterDefinition::kOneValue, 0u);
    EXPECT_EQ(host.history.back(), "Track controller envelope mode changed");
}

TEST_F(TrackInspectorTest, AnOpenVariationRowShowsItsWholeParameterPanel) {
    constexpr float kSliderHeight = 24;
    SetParameterSliderFactory([](const ParameterSliderSpec& spec) -> UIView* {
        auto* slider = new UIControl(spec.caption, spec.message.what, nullptr);
        slider->SetName("uisc");
        // The height has equal lower and upper limits, so a slider lower than this has been
        // squeezed by its row and not laid out that way by choice.
        slider->SetSizeLimits(120, 400, kSliderHeight, kSliderHeight, UIView::kWeightFixed, 0);
        return slider;
    });
    TestWindow window(500, 700);
    Track* track = AddTrack();
    AddGatedVariation(track);
    ASSERT_TRUE(OpenOver(window, track, TrackInspector::kKindVariations));
    ASSERT_TRUE(window.window->LockViews());
    UIListView* list = inspector->VariationList();
    int32 panels = 0;
    int32 sliders = 0;
    for (int32 i = 0; i < list->CountItems(); ++i) {
        UIView* panel = list->ItemAt(i)->ContentView();
        // Rows without a content view are skipped; a parameter panel sits in the content view of
        // its own row.
        if (panel == nullptr)
            continue;
        ++panels;
        // Every control lies inside its row, whole.
        for (int32 c = 0; c < panel->CountChildren(); ++c) {
            const CxRect control = panel->ChildAt(c)->Frame();
            EXPECT_GE(control.top, panel->Frame().top) << i << "/" << c;
            EXPECT_LE(control.bottom, panel->Frame().bottom) << i << "/" << c;
            // The rows stand apart by a spacer of 2 pixels as well as the gaps.
            if (const char* name = panel->ChildAt(c)->Name();
                name != nullptr && std::string(name) == "spacer") {
                EXPECT_FLOAT_EQ(2, control.Height()) << i << "/" << c;
            }
        }
        if (UIView* slider = panel->FindChild("uisc")) {
            ++sliders;
            // One pixel is allowed for rounding in the layout.
            EXPECT_GE(slider->Frame().Height(), kSliderHeight - 1) << i;
            EXPECT_LE(slider->Frame().bottom, panel->Frame().bottom) << i;
        }
    }
    window.window->UnlockViews();
    // Without these counts the loop could find no panel and pass. The two expected are that of
    // "Expression", which every track carries, and that of the variation added here.
    EXPECT_GE(panels, 2);
    EXPECT_GE(sliders, 2);
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
    SetParameterSliderFactory(nullptr);
}

// A variation whose graph parameter rises from 0 to 1 over four beats, shown over the smaller span field.
GeneratorDescriptor* AddGraphVariation(Track* track, uint32 capabilities) {
    auto variation = std::make_unique<GeneratorDescriptor>();
    variation->name = "Shaped";
    ParameterDefinition graph;
    graph.key = "graf";
    graph.label = "Function";
    graph.kind = kParameterGraph;
    graph.capabilities = capabilities;
    // The two span fields are 4 and 16 beats, and the graph covers the smaller one: 4 beats of 256
    // ticks are 1024, just where the second point is set. The ramp thus fills the whole width of
    // the preview. With the larger span it would take up a quarter of it.
    graph.randomLow2 = 4.0f;
    graph.randomHigh2 = 16.0f;
    variation->AddParameter(graph, 0.0f);
    variation->SetPoint(0, 1024, 1.0f, 0);
    // A setting whose change alters the notes, and so the graph its process samples.
    ParameterDefinition shape;
    shape.key = "shape";
    shape.label = "Shape";
    shape.kind = kParameterSlider;
    shape.flags = ParameterDefinition::kOneValue | 0x1000000;
    variation->AddParameter(shape, 0.0f);
    return track->AdoptVariation(std::move(variation), -1);
}

TEST_F(TrackInspectorTest, AGraphParameterShowsItsEnvelopeOverTheSpanOnTheVariationsTab) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    GeneratorDescriptor* shaped = AddGraphVariation(track, ParameterDefinition::kMayBeLane);
    ASSERT_TRUE(OpenOver(window, track, TrackInspector::kKindVariations));
    ASSERT_TRUE(window.window->LockViews());
    auto* graph = dynamic_cast<EnvelopePreviewView*>(window.window->FindViewInLayers("function"));
    ASSERT_NE(graph, nullptr);
    // The preview's address is kept in the definition in the same way as a slider's, which lets a
    // later change find the view and redraw it.
    EXPECT_EQ(reinterpret_cast<UIView*>(uintptr_t(shaped->definitions[0].extra)), graph);
    // A switchable graph has its envelope toggle beside it, on for an envelope.
    UIView* row = graph->Parent();
    ASSERT_NE(row, nullptr);
    auto* toggle = dynamic_cast<UICheckBox*>(row->ChildAt(0));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->Value(), 1);
    const CxRect frame = graph->Frame();
    window.window->UnlockViews();
    // The rows sampled below are chosen for a height of 48, and the columns need some width to
    // fall clear of the beat lines, so both are made sure of first.
    ASSERT_EQ(frame.Height(), 48);
    const int32_t width = int32_t(frame.Width());
    ASSERT_GE(width, 40);
    // Rows are counted from the bottom edge, as the bars grow, while the window counts from the
    // top; the last row inside the frame is bottom - 1. The mask drops the top byte and keeps the
    // three colour channels.
    const auto at = [&](int32_t column, int32_t fromBottom) {
        return window.native->PresentedPixel(int32_t(frame.left) + column,
                                             int32_t(frame.bottom) - 1 - fromBottom) &
               0xFFFFFF;
    };
    // The page's layer is composited over the window, which shifts each channel by a step or so.
    const auto near = [](uint32_t pixel, uint32_t color) {
        // Each channel is compared by itself. A difference of the whole numbers would weigh the
        // highest channel far more than the lowest.
        for (int32_t shift = 0; shift < 24; shift += 8)
            if (std::abs(int32_t((pixel >> shift) & 0xFF) - int32_t((color >> shift) & 0xFF)) > 4)
                return false;
        return true;
    };
    constexpr uint32_t kBar = EnvelopePreviewView::kBar & 0xFFFFFF;
    constexpr uint32_t kBackground = EnvelopePreviewView::kBackground & 0xFFFFFF;
    // Past the first and third beat lines: about a quarter, then three quarters, of the 48 rows.
    const int32_t quarter = width / 4 + 2;
    const int32_t threeQuarters = 3 * width / 4 + 2;
    EXPECT_TRUE(near(at(quarter, 6), kBar)) << std::hex << at(quarter, 6);
    EXPECT_TRUE(near(at(quarter, 20), kBackground)) << std::hex << at(quarter, 20);
    EXPECT_TRUE(near(at(threeQuarters, 30), kBar)) << std::hex << at(threeQuarters, 30);
    EXPECT_TRUE(near(at(threeQuarters, 44), kBackground)) << std::hex << at(threeQuarters, 44);

    // A change of the setting shows the graph as the process sampled it anew: here, falling.
    shaped->ClearPoints(0);
    shaped->SetPoint(0, 0, 1.0f, 0);
    shaped->SetPoint(0, 1024, 0.0f, 0);
    CxMessage changed(FourCC("pc!!"));
    changed.AddPointer("track", track);
    changed.AddInt32("ctrl", track->VariationCount() - 1);
    changed.AddInt32("cont", 1);
    changed.AddFloat("value", 1.0f);
    inspector->MessageReceived(&changed);
    window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    // Now the left column is about 36 rows high and the right one about 12, so rows 30 and 20 have
    // changed places with respect to the first check.
    EXPECT_TRUE(near(at(quarter, 30), kBar)) << std::hex << at(quarter, 30);
    EXPECT_TRUE(near(at(threeQuarters, 20), kBackground)) << std::hex << at(threeQuarters, 20);
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
    EXPECT_EQ(shaped->definitions[0].extra, 0u);
}

TEST_F(TrackInspectorTest, TheInstrumentAndSetGroupsOpenUnderADrawnRule) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, TrackInspector::kKindProperties));
    ASSERT_TRUE(window.window->LockViews());
    // The frames are copied under the lock and the pixels read after it, since the picture already
    // presented needs no lock on the views.
    std::vector<CxRect> rules;
    UIView* page = inspector->PropertiesView();
    for (int32 i = 0; i < page->CountChildren(); ++i)
        if (std::string(page->ChildAt(i)->Name()) == "separator")
            rules.push_back(page->ChildAt(i)->Frame());
    window.window->UnlockViews();
    ASSERT_EQ(rules.size(), 2u);
    for (const CxRect& rule : rules) {
        EXPECT_GE(rule.Width(), 40);
        // The rule is sampled at the middle of its width and in its top row. One channel is enough
        // for a grey, whose three channels are equal.
        const uint32_t pixel =
            window.native->PresentedPixel(int32_t(rule.left + rule.Width() / 2), int32_t(rule.top)) & 0xFF;
        // The rule's grey, give or take the layer's compositing, against the page's dark ground.
        EXPECT_NEAR(int32_t(pixel), 0x70, 4) << rule.top << ": " << rule.Width() << "x" << rule.Height();
    }
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

// Where each row's control (a popup's face, past its own caption) begins, and the name field's width,
// with the captions measured in the program's own faces.
TEST_F(TrackInspectorTest, ThePropertiesControlsStartInOneColumnAndTheNameFieldKeepsItsWidth) {
    // The font engine is reset before the program's faces are loaded and again when this object
    // goes, so other tests are not measured with Roboto. It is declared before the window and is
    // therefore destroyed after it, when no view needs a face any more.
    struct RealFaces {
        RealFaces() {
            CxFontEngine::ResetInstance();
            CxFontEngine::Instance()->LoadBuiltinFaces();
            CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
        }
        ~RealFaces() { CxFontEngine::ResetInstance(); }
    } faces;
    ASSERT_GT(CxFontEngine::Instance()->CountFaces(), 0);
    TestWindow window(500, 700);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, TrackInspector::kKindProperties));
    ASSERT_TRUE(window.window->LockViews());
    // A popup draws its own caption to the left of its face, so its frame begins further left than
    // the part that has to line up. The face's offset is added to the frame's edge; a view that is
    // not a control adds nothing.
    const auto faceLeft = [](UIView* view) {
        float x = 0;
        if (auto* control = dynamic_cast<UIControl*>(view))
            control->GetFaceRect(&x, nullptr, nullptr, nullptr);
        return view->Frame().left + x;
    };
    std::vector<std::pair<std::string, float>> starts;
    float nameWidth = 0;
    UIView* page = inspector->PropertiesView();
    for (int32 i = 0; i < page->CountChildren(); ++i) {
        UIView* row = page->ChildAt(i);
        if (auto* label = dynamic_cast<UILabelView*>(row)) {
            starts.emplace_back(label->Text(), label->Control()->Frame().left);
            if (std::string(label->Control()->Name()) == "TRname")
                nameWidth = label->Control()->Frame().Width();
        } else if (auto* popup = dynamic_cast<UIPopupField*>(row)) {
            starts.emplace_back(popup->Name(), faceLeft(popup));
        } else if (auto* picker = dynamic_cast<InstrumentController*>(row)) {
            // The picker is one child of the page but shows two popups, and each has to start in
            // the column.
            starts.emplace_back("instrument", faceLeft(picker->InstrumentPopup()));
            starts.emplace_back("preset", faceLeft(picker->PresetPopup()));
        }
    }
    window.window->UnlockViews();
    // A lower limit, so that a page with rows missing does not pass by having little to compare.
    ASSERT_GE(starts.size(), 11u);
    EXPECT_FLOAT_EQ(nameWidth, 160);
    for (const auto& [row, x] : starts)
        EXPECT_FLOAT_EQ(x, starts.front().second) << row;
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

TEST_F(TrackInspectorTest, MagnetsSaveAndRestoreEachTranspose) {
    Track* track = AddTrack();
    PhraseDefinition definition;
    // Two phrases of a bar, one after the other, with transposes of opposite sign, so that
    // restoring one value to both of them would be noticed.
    for (int32 i = 0; i < 2; ++i) {
        auto* phrase = new Phrase(&definition);
        phrase->SetLength(1024);
        ASSERT_TRUE(track->AddPhrase(phrase, i * 1024));
        phrase->SetTranspose(i == 0 ? 3 : -5, -1);
    }
    inspector->ShowTrack(track);
    UIMenu* menu = inspector->ActionsView()->FindChild("magnetmode") != nullptr
                       ? static_cast<UIPopupField*>(inspector->ActionsView()->FindChild("magnetmode"))->Menu()
                       : nullptr;
    ASSERT_NE(menu, nullptr);
    // The command reads the mode from the marked item of the popup, so exactly one has to be
    // marked before it is sent.
    menu->ClearMarks();
    menu->ItemAt(3)->SetMarked(true);
    Send(FourCC("MagA"));
    for (int32 i = 0; i < 2; ++i)
        EXPECT_EQ(track->TrackPhraseAt(i)->magnet, 128);
    // The transpose is changed while the magnet is on. Going back to item 0 must bring back 3, the
    // value saved when the magnet was set, and not 9.
    track->TrackPhraseAt(0)->SetTranspose(9, -1);
    menu->ClearMarks();
    menu->ItemAt(0)->SetMarked(true);
    Send(FourCC("MagA"));
    EXPECT_EQ(track->TrackPhraseAt(0)->Transpose(), 3);
    EXPECT_EQ(track->TrackPhraseAt(1)->Transpose(), -5);
    EXPECT_EQ(host.history.back().rfind("Magnets set in track '", 0), 0u);
}

TEST_F(TrackInspectorTest, GeneratorFillsCoverTheTimelineRangeOnceWithGhostsAfterTheFirst) {
    // One bar for each generated phrase, 1024 ticks. The range from 1024 to 3072 is 8 beats and
    // takes two of them; the one from 0 to 4096 takes four.
    ScopedModelSetting oneBar(ModelSetting::kGenLength, 1);
    GeneratorLibrary library;
    Track* track = AddTrack();
    inspector->ShowTrack(track);
    host.rangeFrom = 1024;
    host.rangeTo = 3072;
    Send(FourCC("FlMe"));
    EXPECT_NE(std::find(host.alerts.begin(), host.alerts.end(),
                        "Track '" + std::string(track->GetDisplayName().Text()) +
                            "' Filled (timeline range - 8 beats)"),
              host.alerts.end());
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(track->TrackPhraseAt(0)->Start(), 1024);

    Track* bass = AddTrack();
    inspector->ShowTrack(bass);
    host.rangeFrom = 0;
    host.rangeTo = 4096;
    Send(FourCC("FLBA"));
    ASSERT_EQ(bass->TrackPhraseCount(), 4);
    Phrase* first = bass->TrackPhraseAt(0);
    // The first phrase stands by itself and the others name it as their source, so an edit of the
    // first reaches them all. Four separate copies would sound the same and fail here.
    EXPECT_EQ(first->source, nullptr);
    for (int32 i = 1; i < 4; ++i)
        EXPECT_EQ(bass->TrackPhraseAt(i)->source, first) << i;
    EXPECT_EQ(host.history.back().find("filled with Bass Generator") != std::string::npos, true);
    // Filling again adds nothing where the same generator already starts.
    Send(FourCC("FLBA"));
    EXPECT_EQ(bass->TrackPhraseCount(), 4);

    // Without a track: the alert, nothing else.
    inspector->ShowTrack(nullptr);
    // With no track on the page and none taking the MIDI input, there is no track left for the
    // fill to use.
    song.ClearMidiInputTrack();
    const size_t steps = host.history.size();
    Send(FourCC("FlGe"));
    EXPECT_EQ(host.alerts.back(), "Please select a track to fill\nwith 'Generic Generator'");
    EXPECT_EQ(host.history.size(), steps);
}

// Commands that find nothing to do leave the history alone: no row chosen, a protected row, a move at
// the list's end, a fill over an empty range.
TEST_F(TrackInspectorTest, ListEditsAndFillsThatChangeNothingRecordNoStep) {
    Track* track = AddTrack();
    inspector->ShowTrack(track);
    CxMessage transpose(FourCC("TCon"));
    transpose.AddString("name", "Transpose");
    inspector->MessageReceived(&transpose);
    AddController(7, 0xB0, "Volume");
    inspector->ShowTrack(track);
    ASSERT_EQ(track->VariationCount(), 2);
    ASSERT_EQ(track->ControllerLaneCount(), 1);
    GeneratorDescriptor* expression = track->VariationAt(0);
    GeneratorDescriptor* added = track->VariationAt(1);
    MidiControllerLane* lane = track->ControllerLaneAt(0);
    // Null clears the selection; otherwise the row is found through the variation or lane it
    // stands for.
    const auto select = [&](UIListView* list, void* data) {
        if (data == nullptr)
            list->DeselectAll();
        else
            list->SelectItem(list->ItemAt(list->IndexOfData(data)), false, true, false);
    };

    // In turn: remove with nothing chosen, remove and move up the protected first variation, move
    // down the last one, then the same for the lanes, whose single row is both first and last.
    struct Case {
        bool variations;
        void* selected;
        uint32 code;
    } cases[] = {
        {true, nullptr, FourCC("ReTV")},    {true, expression, FourCC("ReTV")},
        {true, expression, FourCC("MUTV")}, {true, added, FourCC("MDTV")},
        {false, nullptr, FourCC("ReTC")},   {false, lane, FourCC("MUTC")},
        {false, lane, FourCC("MDTC")},
    };
    for (const Case& c : cases) {
        select(c.variations ? inspector->VariationList() : inspector->ControllerList(), c.selected);
        const size_t steps = host.history.size();
        Send(c.code);
        EXPECT_EQ(host.history.size(), steps) << c.code;
        // The order is checked along with the history, since a swap without a step would be worse
        // than a needless step: it could not be undone.
        EXPECT_EQ(track->VariationAt(0), expression) << c.code;
        EXPECT_EQ(track->VariationAt(1), added) << c.code;
        EXPECT_EQ(track->ControllerLaneAt(0), lane) << c.code;
    }
    // A move that happens is still a step.
    select(inspector->VariationList(), added);
    Send(FourCC("MUTV"));
    EXPECT_EQ(track->VariationAt(0), added);
    EXPECT_EQ(host.history.back(), "Controller moved up");

    // The shown line holds no time: the fill lays nothing and records nothing.
    GeneratorLibrary library;
    SongFragment* line = songtest::FirstLine(song);
    const int32 length = line->length;
    // No timeline range is set, so the fill takes the span of the shown line, and with length 0
    // there is no room for a phrase. The length is put back afterwards because the line belongs to
    // the fixture's song.
    line->length = 0;
    host.activeView = line;
    const size_t steps = host.history.size();
    Send(FourCC("FLBA"));
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(host.history.size(), steps);
    line->length = length;
}

TEST_F(TrackInspectorTest, StoredTemplateGroupKeepsWholeCharacters) {
    // 599 ASCII bytes then a two-byte character straddling the limit.
    std::string group(510, 'g');
    // The name holds up to 511 bytes. The 510 letters leave room for one more, but this character
    // needs two, so it is dropped whole; keeping its first byte would leave broken UTF-8. Plain
    // letters fill all 511.
    group += "\xC3\xA9";
    group += std::string(88, 'x');
    inspector->SetLastTemplateGroup(group.c_str());
    EXPECT_EQ(std::string(inspector->LastTemplateGroup()), std::string(510, 'g'));
    inspector->SetLastTemplateGroup(std::string(600, 'a').c_str());
    EXPECT_EQ(std::string(inspector->LastTemplateGroup()).size(), 511u);
}

TEST_F(TrackInspectorTest, AClickOnAddMidiTrackAddsOneAndShowsIt) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindActions));
    UIControl* add = nullptr;
    // The views are locked while the page's children are walked and let go before the click, as
    // the press is handled on another thread.
    ASSERT_TRUE(window.window->LockViews());
    for (int32 i = 0; i < inspector->ActionsView()->CountChildren() && add == nullptr; ++i)
        if (auto* button = dynamic_cast<UIControl*>(inspector->ActionsView()->ChildAt(i));
            button != nullptr && std::string(button->Label()) == "Add MIDI Track")
            add = button;
    ASSERT_NE(add, nullptr);
    const CxRect frame = add->Frame();
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(frame.left + 20, frame.top + 5)));
    // The click is answered by the page's looper, so both the new track and the page's switch to
    // it are waited for.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return song.CountTracks() == 2; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return inspector->CurrentTrack() == song.TrackAt(1); }));
    // The input moves along with the page: the new track has it and the old one must have lost it,
    // or both would record.
    EXPECT_TRUE(song.TrackAt(1)->IsMidiInputEnabled());
    EXPECT_FALSE(track->IsMidiInputEnabled());
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    // The page's views leave before the window that held them.
    inspector.reset();
}

// The page is rebuilt by its own thread, so a button whose press shows another track may still be under
// its press or its release on the window's mouse worker: its views are freed only once the worker is done
// with what it took before the rebuild (read here while a press holds the worker; freed, the address
// sanitizer stops the test).
TEST_F(TrackInspectorTest, APageRebuiltDuringAPressFreesItsButtonsOnlyAfterThePress) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    Track* other = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindActions));
    ASSERT_TRUE(window.window->LockViews());
    UIControl* add = nullptr;
    for (int32 i = 0; i < inspector->ActionsView()->CountChildren() && add == nullptr; ++i)
        if (auto* button = dynamic_cast<UIControl*>(inspector->ActionsView()->ChildAt(i));
            button != nullptr && std::string(button->Label()) == "Add MIDI Track")
            add = button;
    window.window->UnlockViews();
    ASSERT_NE(add, nullptr);
    std::mutex mutex;
    std::condition_variable changed;
    bool pressing = false, released = false;
    // The callback runs on the window's mouse worker and stays there until the test lets it go, so
    // the worker counts as busy with a press during both rebuilds. The flag pressing tells the
    // test that it has really got that far.
    window.window->AfterPresses([&] {
        std::unique_lock lock(mutex);
        pressing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    {
        // Limited to 10 seconds, so a worker that does not come round fails the test instead of
        // hanging it.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return pressing; }));
    }
    // Two rebuilds, because the views put aside by the first one must also survive the second.
    // Each time the button is out of the page but its label can still be read.
    for (int32 round = 0; round < 2; ++round) {
        inspector->ShowTrack(round == 0 ? other : track);
        ASSERT_TRUE(window.window->LockViews());
        EXPECT_FALSE(inspector->ActionsView()->IsInSubtree(add));
        window.window->UnlockViews();
        EXPECT_STREQ(add->Label(), "Add MIDI Track");
    }
    {
        // The flag is set under the mutex; otherwise the worker could test it, miss the change and
        // then go to sleep after the notification. The mutex is free again before the
        // notification, so the worker can go on at once.
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(inspector->CurrentTrack(), track);
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

// The save form opens laid out below its button, inside the panel.
TEST_F(TrackInspectorTest, TheTemplateFormShowsAmongTheActionsAtOnce) {
    TestWindow window(500, 900);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindActions));
    // The frame is copied, so nothing is read from a view after the lock is let go. A refused lock
    // gives an empty rectangle, which fails the width check below.
    const auto frameOf = [&](UIView* view) {
        CxRect frame;
        if (window.window->LockViews()) {
            frame = view->Frame();
            window.window->UnlockViews();
        }
        return frame;
    };
    UIView* actions = inspector->ActionsView();
    const CxRect before = frameOf(actions);
    Send(FourCC("trtm"));
    UIView* form = inspector->TemplateForm();
    ASSERT_NE(form, nullptr);
    const CxRect name = frameOf(form->FindChild("templatename"));
    EXPECT_GT(name.Width(), 50.0f);
    // The name field's corner has to lie inside the panel, and the page must have grown: a form
    // that was added without a new layout would be somewhere else or have no size.
    EXPECT_TRUE(frameOf(inspector->Link().panelView).Contains(CxPoint(name.left + 1, name.top + 1)));
    EXPECT_GT(frameOf(actions).Height(), before.Height());
    Send(FourCC("trtC"));
    EXPECT_EQ(inspector->TemplateForm(), nullptr);
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

// The song editor's events come in late: one for the track or the song builds the page again, and the
// template form open for the same track stays with what was typed in it; shown another track, it goes.
TEST_F(TrackInspectorTest, AnOpenTemplateFormOutlastsTheEventsOfItsTrack) {
    TestWindow window(500, 900);
    Track* track = AddTrack();
    Track* other = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindActions));
    // The event is handled here directly, as if it had just come in. A null track makes it an
    // event about the song as a whole.
    const auto event = [&](const char* name, Track* named) {
        CxMessage message(TrackInspector::kEvent);
        message.AddString("name", name);
        message.AddPointer("object", named);
        inspector->MessageReceived(&message);
    };
    Send(FourCC("trtm"));
    UIView* form = inspector->TemplateForm();
    ASSERT_NE(form, nullptr);
    auto* name = static_cast<UITextControlWin32*>(form->FindChild("templatename"));
    name->SetText("Bass Line");
    const auto formFollowsItsButton = [&] {
        if (!window.window->LockViews())
            return false;
        UIView* actions = inspector->ActionsView();
        // The form has to follow the button that opens it. Requiring an index above 0 covers both
        // a form that is no longer in the page and one with nothing before it.
        const int32 at = actions->IndexOfChild(form);
        auto* button = at > 0 ? dynamic_cast<UIControl*>(actions->ChildAt(at - 1)) : nullptr;
        const bool follows = button != nullptr && button->Message()->what == FourCC("trtm");
        window.window->UnlockViews();
        return follows;
    };
    // The null pointers are given the type of a track so that all three pairs have the same type,
    // which the list needs.
    for (const auto& [raised, named] : {std::pair{"TrackPropertiesChanged", track},
                                        std::pair{"TrackSelectionChanged", static_cast<Track*>(nullptr)},
                                        std::pair{"SongStructureChanged", static_cast<Track*>(nullptr)}}) {
        SCOPED_TRACE(raised);
        event(raised, named);
        ASSERT_EQ(inspector->CurrentTrack(), track);
        // The very same view is expected, not a new one with the same text: the rebuild takes the
        // form out and puts it back, so the pointer to the name field stays good as well.
        ASSERT_EQ(inspector->TemplateForm(), form);
        EXPECT_STREQ(name->Text(), "Bass Line");
        EXPECT_TRUE(formFollowsItsButton());
    }
    event("TrackSelectionChanged", other);
    EXPECT_EQ(inspector->CurrentTrack(), other);
    EXPECT_EQ(inspector->TemplateForm(), nullptr);
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

TEST_F(TrackInspectorTest, ThePickerLoadsIntoTheTrackKeepingItsChannelAndTheStepFollows) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    // The instrument is set first and the channel after it, so the 5 checked below cannot have
    // come from the instrument.
    track->SetInstrument(gInstrumentDB->FindInstrument("GeneralMIDI", "Acoustic Piano"), -1);
    track->SetMidiChannel(5);
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindProperties));
    InstrumentController* picker = inspector->InstrumentPicker();
    ASSERT_NE(picker, nullptr);
    // The picker works on the track's own instrument, not on a copy of it.
    EXPECT_EQ(picker->GetInstrument(), &track->GetInstrument());
    EXPECT_STREQ(picker->PresetPopup()->Label(), "Acoustic Piano");
    UIMenuItem* preset = nullptr;
    // The preset menu is divided into categories, each a submenu, so the preset is looked for in
    // one after another. Items without a submenu are passed over.
    for (int32 i = 0; i < picker->PresetPopup()->Menu()->CountItems() && preset == nullptr; ++i)
        if (UIMenu* category = picker->PresetPopup()->Menu()->ItemAt(i)->Submenu())
            preset = category->FindItem("Electric Piano 1");
    ASSERT_NE(preset, nullptr);
    picker->PresetChosen(preset);
    // The page's looper records the step, then sends the program: both are waited for.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard hold(host.records);
        return !host.history.empty() && host.history.back() == "Instrument 'Electric Piano 1' selected" &&
               !host.programs.empty();
    }));
    EXPECT_STREQ(track->GetInstrument().name.Text(), "Electric Piano 1");
    EXPECT_EQ(track->GetMidiChannel(), 5);
    // Program 4 is "Electric Piano 1" counted from 0, as it is sent.
    EXPECT_EQ(host.programs, (std::vector<int32>{4}));
    // The page is built again for the new instrument, its picker naming it.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        // The views are locked for the comparison, because the looper may be replacing the picker
        // at this moment. The old pointer is compared and not followed.
        UIViewLock views(window.window);
        return inspector->InstrumentPicker() != picker && inspector->InstrumentPicker() != nullptr;
    }));
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_STREQ(inspector->InstrumentPicker()->PresetPopup()->Label(), "Electric Piano 1");
    window.window->UnlockViews();
    // The notices of the change reach the page before it closes (a late one would open it again).
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return inspector->Looper() == nullptr || inspector->Looper()->IsIdle(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

TEST_F(TrackInspectorTest, AClickOnAVariationsBoxBypassesItAndASecondTurnsItBackOn) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, TrackInspector::kKindVariations));
    GeneratorDescriptor* expression = track->VariationAt(0);
    ASSERT_NE(expression, nullptr);
    // Worked out again for each click, as the page may have been laid out anew in between. A
    // refused lock or a missing box gives the point 0, 0, which the check on x catches before a
    // click goes to the wrong place.
    const auto boxCentre = [&] {
        CxPoint centre;
        if (!window.window->LockViews())
            return centre;
        UIListView* list = inspector->VariationList();
        if (auto* row = dynamic_cast<UIControlListItem*>(list->ItemAt(list->IndexOfData(expression)));
            row != nullptr && row->Control() != nullptr) {
            const CxRect box = row->Control()->Frame();
            centre = CxPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        }
        window.window->UnlockViews();
        return centre;
    };
    const CxPoint first = boxCentre();
    ASSERT_GT(first.x, 0);
    ASSERT_TRUE(UIDriver::Click(window.window, first));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return (track->VariationAt(0)->flags & GeneratorDescriptor::kBypassed) != 0; }));
    // The window is painted before the second click, so that the box is where the page now shows
    // it.
    window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::Click(window.window, boxCentre()));
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return (track->VariationAt(0)->flags & GeneratorDescriptor::kBypassed) == 0; }));
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

// The template popup's item of the name, in whichever group submenu holds it.
UIMenuItem* TemplateItem(UIPopupField* popup, const std::string& name) {
    // A null popup gives null, so the caller's single check covers a page without the popup as
    // well as a missing template.
    if (popup == nullptr)
        return nullptr;
    for (int32 g = 0; g < popup->Menu()->CountItems(); ++g)
        if (UIMenu* group = popup->Menu()->ItemAt(g)->Submenu())
            if (UIMenuItem* item = group->FindItem(name.c_str()))
                return item;
    return nullptr;
}

// The library's records stand in whichever order its last store or sort left them (a store appends, and a
// browser sorts them again later, on its own thread): the template menus list the templates saved outside
// any group first, under "Templates", then the groups by name, each group's templates by name, whatever the
// order of the records.
TEST_F(TrackInspectorTest, TheTemplateMenusListTheirGroupsAndTemplatesByNameWhateverTheLibrarysOrder) {
    ASSERT_NE(gTrackTemplateDB, nullptr);
    Track* track = AddTrack();
    track->SetName("Lead");
    inspector->ShowTrack(track);
    Send(FourCC("trtm"));
    UIView* form = inspector->TemplateForm();
    ASSERT_NE(form, nullptr);
    // An empty group saves the template outside any group, so it is expected under "Templates" and
    // ahead of the groups, although "Templates" would come after "Strings" and "Synths" by name.
    static_cast<UITextControlWin32*>(form->FindChild("templategroup"))->SetText("");
    static_cast<UITextControlWin32*>(form->FindChild("templatename"))->SetText("Lead Template");
    Send(FourCC("trtO"));
    {
        // The library's lock is held during the swaps, since other threads may read or sort the
        // same records. Swapping the ends towards the middle reverses the list, so a menu that
        // follows the order of the records would come out wrong.
        CxAutoLock guard(gTrackTemplateDB->lock.get());
        ASSERT_TRUE(guard.IsLocked());
        for (int32 i = 0, j = gTrackTemplateDB->CountRecords() - 1; i < j; ++i, --j)
            gTrackTemplateDB->record_list.SwapItems(i, j);
    }
    inspector->ShowTrack(track);
    // False gives the popup for replacing a track and true the one for adding one; both have to
    // list the same.
    for (bool add : {false, true}) {
        UIPopupField* popup = inspector->TemplatePopup(add);
        ASSERT_NE(popup, nullptr);
        std::vector<std::string> listed;
        for (int32 g = 0; g < popup->Menu()->CountItems(); ++g) {
            UIMenuItem* group = popup->Menu()->ItemAt(g);
            listed.push_back(std::string(group->Label()) + ":");
            for (int32 i = 0; group->Submenu() != nullptr && i < group->Submenu()->CountItems(); ++i)
                listed.push_back(group->Submenu()->ItemAt(i)->Label());
        }
        EXPECT_EQ(listed, (std::vector<std::string>{"Templates:", "Lead Template", "Bass:", "Finger Bass",
                                                    "Drums:", "Standard Drums", "Keys:", "Electric Piano",
                                                    "Grand Piano", "Strings:", "String Ensemble",
                                                    "Synths:", "Square Lead"}))
            << add;
    }
}

TEST_F(TrackInspectorTest, TemplatesAreSavedThroughTheFormThenAddedAndReplaceATrack) {
    ASSERT_NE(gTrackTemplateDB, nullptr);
    Track* track = AddTrack();
    track->SetName("Lead");
    inspector->ShowTrack(track);
    // Nothing chosen in either popup yet.
    Send(FourCC("trta"));
    Send(FourCC("trtr"));
    EXPECT_EQ(host.alerts,
              (std::vector<std::string>{"Select a track template to add", "Select a track template first"}));
    EXPECT_EQ(song.CountTracks(), 1);

    // Opens the form, fills it in and presses the given button: trtO saves and trtC cancels. The
    // form has to be gone after either of them, also when the empty name stores nothing.
    const auto answer = [&](const char* group, const char* name, uint32 button) {
        Send(FourCC("trtm"));
        UIView* form = inspector->TemplateForm();
        ASSERT_NE(form, nullptr);
        static_cast<UITextControlWin32*>(form->FindChild("templategroup"))->SetText(group);
        static_cast<UITextControlWin32*>(form->FindChild("templatename"))->SetText(name);
        Send(button);
        EXPECT_EQ(inspector->TemplateForm(), nullptr);
    };
    const int32 before = gTrackTemplateDB->CountRecords();
    // An empty name or Cancel stores nothing, and the group is not remembered.
    answer("Mine", "", FourCC("trtO"));
    answer("Mine", "Lead Template", FourCC("trtC"));
    EXPECT_EQ(gTrackTemplateDB->CountRecords(), before);
    EXPECT_STREQ(inspector->LastTemplateGroup(), "");
    answer("Mine", "Lead Template", FourCC("trtO"));
    EXPECT_EQ(gTrackTemplateDB->CountRecords(), before + 1);
    EXPECT_STREQ(inspector->LastTemplateGroup(), "Mine");
    // Saving a template changes the library and not the song, so there is no step.
    EXPECT_TRUE(host.history.empty());

    // Both popups offer it at once, without the page being built again; a choice there is what the
    // buttons use.
    UIMenuItem* toAdd = TemplateItem(inspector->TemplatePopup(true), "Lead Template");
    ASSERT_NE(toAdd, nullptr);
    toAdd->GetCallback()(toAdd);
    Send(FourCC("trta"));
    ASSERT_EQ(song.CountTracks(), 2);
    EXPECT_EQ(std::string(song.TrackAt(1)->GetName().Text()), "Lead");
    EXPECT_EQ(inspector->CurrentTrack(), song.TrackAt(1));
    EXPECT_EQ(host.history.back(), "Track template 'Lead Template' added");

    inspector->ShowTrack(song.TrackAt(0));
    // The template's track takes the place of the old one but is a new track with a new id. The
    // position stays and the id must not, which tells a replacement from a change of settings.
    const int32 oldId = song.TrackAt(0)->GetId();
    UIMenuItem* toReplace = TemplateItem(inspector->TemplatePopup(false), "Lead Template");
    ASSERT_NE(toReplace, nullptr);
    toReplace->GetCallback()(toReplace);
    Send(FourCC("trtr"));
    ASSERT_EQ(song.CountTracks(), 2);
    EXPECT_NE(song.TrackAt(0)->GetId(), oldId);
    EXPECT_EQ(inspector->CurrentTrack(), song.TrackAt(0));
    EXPECT_EQ(host.history.back(), "Track replaced with template");
    EXPECT_EQ(host.alerts.size(), 2u);

    // A template whose file has gone cannot be loaded: the list stays as it was.
    const Record2* chosen = inspector->ChosenTemplate(true);
    // The choice made in the popup for adding is still in force. Its file is deleted behind the
    // library's back, so the record exists and the loading fails.
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(std::remove(gTrackTemplateDB->RecordFilePath(chosen).Text()), 0);
    const size_t steps = host.history.size();
    Send(FourCC("trta"));
    EXPECT_EQ(host.alerts.back(), "Track could not be loaded.");
    EXPECT_EQ(song.CountTracks(), 2);
    EXPECT_EQ(host.history.size(), steps);
}

// The message of the popup's item of the label, sent to the inspector as a choice would post it; false
// when the popup offers no such item.
bool ChooseFromPopup(TrackInspector& inspector, const char* popupName, const char* label) {
    auto* popup = dynamic_cast<UIPopupField*>(inspector.PropertiesView()->FindChild(popupName));
    UIMenuItem* item = popup != nullptr ? popup->Menu()->FindItem(label) : nullptr;
    if (item == nullptr || item->Message() == nullptr)
        return false;
    // A copy is sent, so the menu item keeps its own message unchanged. An item that is missing or
    // has no message counts as not offered.
    CxMessage copy(*item->Message());
    inspector.MessageReceived(&copy);
    return true;
}

TEST_F(TrackInspectorTest, ControllerAndArticulationSetsClearChosenArticulationsButADefaultKeepsThem) {
    TempFolder sets;
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before the library below reads the folder.
    std::ofstream(sets / "A.qvCTRL") << "# Controller and articulation definitions\r\n"
                                     << "controllerset=\"Strings\"; \r\n"
                                     << "controller={name=\"Dynamics\"; num=1; default=64; }; \r\n"
                                     << "group=\"Bows\"; articulation=\"Legato\"; keyswitch=C3; \r\n"
                                     << "group=\"Bows\"; articulation=\"Spiccato\"; keyswitch=48; \r\n"
                                     << "group=\"Plucks\"; articulation=\"Pizzicato\"; ctrl=32; \r\n";
    ArticulationDB library(sets.Path().c_str());
    // The shipped library is kept aside and put back at the end of the test. The one that takes
    // its place is a local, so a global left pointing at it would dangle.
    ArticulationDB* const shipped = gArticulationDB;
    gArticulationDB = &library;
    Track* track = AddTrack();
    PhraseDefinition definition;
    auto* phrase = new Phrase(&definition);
    phrase->SetLength(1024);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    phrase->SetArticulation(7, 3);
    inspector->ShowTrack(track);

    // A set is stored as the hash of its name. The phrase's articulation is cleared because it
    // belonged to the set that was in use before.
    EXPECT_TRUE(ChooseFromPopup(*inspector, "TRcset", "Strings"));
    EXPECT_EQ(uint32(track->GetControllerSet()), NameHash("Strings"));
    EXPECT_EQ(uint32(phrase->Articulation()), Track::kNoArticulation);
    // The articulation set popup now lists the sets of "Strings", the default one their articulations.
    EXPECT_TRUE(ChooseFromPopup(*inspector, "TRaset", "Bows"));
    EXPECT_EQ(uint32(track->GetArticulationSet()), NameHash("Bows"));
    // Chosen again, so the next step has something to keep: a default articulation applies to
    // phrases without their own and must leave this one at 3.
    phrase->SetArticulation(7, 3);
    EXPECT_TRUE(ChooseFromPopup(*inspector, "TRartic", "Spiccato"));
    EXPECT_EQ(track->articulation, NameHash("Spiccato"));
    EXPECT_EQ(phrase->Articulation(), 3);
    // "Pizzicato" belongs to "Plucks", while the track is on "Bows", so the popup must not offer
    // it. Changing to "Plucks" also clears the track's default, since "Spiccato" does not exist
    // there.
    EXPECT_FALSE(ChooseFromPopup(*inspector, "TRartic", "Pizzicato"));
    EXPECT_TRUE(ChooseFromPopup(*inspector, "TRaset", "Plucks"));
    EXPECT_EQ(track->articulation, Track::kNoArticulation);
    EXPECT_EQ(uint32(phrase->Articulation()), Track::kNoArticulation);
    EXPECT_TRUE(ChooseFromPopup(*inspector, "TRartic", "Pizzicato"));
    gArticulationDB = shipped;
}

} // namespace

TEST_F(TrackInspectorTest, TheDevicePopupListsTheOutputsWithTheTracksOwnMarked) {
    Track* track = AddTrack();
    // The popup is looked up at each use, because every ShowTrack builds the page again and an
    // earlier pointer would be stale.
    const auto device = [&] {
        return dynamic_cast<UIPopupField*>(inspector->PropertiesView()->FindChild("TMidiOut"));
    };
    const auto labels = [](UIPopupField* popup) {
        std::vector<std::string> texts;
        for (int32 i = 0; i < popup->Menu()->CountItems(); ++i)
            texts.emplace_back(popup->Menu()->ItemAt(i)->Label());
        return texts;
    };
    // No output at all: one item, and nothing to choose.
    inspector->ShowTrack(track);
    ASSERT_NE(device(), nullptr);
    EXPECT_EQ(labels(device()), std::vector<std::string>{"<none>"});
    EXPECT_FALSE(device()->IsEnabled());

    host.outputs = {"Synth A", "Synth B"};
    track->SetMidiPortName("Synth B");
    inspector->ShowTrack(track);
    ASSERT_NE(device(), nullptr);
    EXPECT_EQ(labels(device()), (std::vector<std::string>{"Default (Synth A)", "Synth A", "Synth B"}));
    // Item 0 is the default, so the second device is item 2.
    EXPECT_EQ(device()->Menu()->IndexOf(device()->Menu()->FindMarkedItem()), 2);
    // A device the list lacks marks the default; the default's item clears the track's own.
    track->SetMidiPortName("Gone");
    inspector->ShowTrack(track);
    EXPECT_EQ(device()->Menu()->IndexOf(device()->Menu()->FindMarkedItem()), 0);
    // The item's message is copied and given the track before it is sent, since it has to say
    // which track the device is for.
    CxMessage pick(*device()->Menu()->ItemAt(1)->Message());
    pick.AddPointer("track", track);
    inspector->MessageReceived(&pick);
    EXPECT_STREQ(track->GetMidiPortName(), "Synth A");
    EXPECT_EQ(track->midiPort, 7);
    CxMessage fallback(*device()->Menu()->ItemAt(0)->Message());
    fallback.AddPointer("track", track);
    inspector->MessageReceived(&fallback);
    EXPECT_STREQ(track->GetMidiPortName(), "");
    EXPECT_EQ(track->midiPort, -1);
    // One device was opened: going back to the default clears the name and sets the port to -1
    // without opening anything.
    EXPECT_EQ(host.opened, std::vector<std::string>{"Synth A"});
    // A MIDI instrument has no plug-in editor to open.
    EXPECT_TRUE(inspector->InstrumentPicker()->EditHidden());
    Send(FourCC("VSTi"), track);
    EXPECT_TRUE(host.editors.empty());

    // A SoundFont preset plays inside: no device to choose.
    Instrument font;
    font.kind = Instrument::kSoundFont;
    // This may create the process's synthesiser, which TearDown then deletes.
    track->SetInstrument(&font, -1);
    inspector->ShowTrack(track);
    EXPECT_EQ(device(), nullptr);
}

TEST_F(TrackInspectorTest, TheChordFillsLayTheChordPhraseByTheSongGenerator) {
    // The fixture's line: four chords of a bar, 0 .. 4096.
    Track* track = AddTrack();
    inspector->ShowTrack(track);
    const std::string name = track->GetDisplayName().Text();
    Send(FourCC("Fil3"));
    // Four bars of four beats give 16 phrases, one for each beat, all with the magnet that keeps
    // the distance small.
    ASSERT_EQ(track->TrackPhraseCount(), 16);
    for (int32 i = 0; i < 16; ++i)
        EXPECT_EQ(track->TrackPhraseAt(i)->magnet, Phrase::kMagnetMinimizeDistance) << i;
    EXPECT_EQ(host.history.back(), "Track '" + name + "' filled with master track chords");
    Send(FourCC("Fill"));
    // The fill takes the place of the 16 phrases before it instead of adding to them. It lays one
    // phrase for each chord, four in all.
    ASSERT_EQ(track->TrackPhraseCount(), 4);
    EXPECT_EQ(track->TrackPhraseAt(3)->ResizeMode(), Phrase::kResizeSustain);
    // Without a track: told, nothing laid.
    inspector->ShowTrack(nullptr);
    Send(FourCC("Fil2"));
    EXPECT_EQ(host.alerts.back(), "Please select a track to fill with chords");
}

TEST_F(TrackInspectorTest, TheBrowsersPhraseFillsTheRangeOrTheShownLineOnly) {
    PhraseDefinition riff;
    riff.name = "Riff";
    riff.length = 1024;
    Track* track = AddTrack();
    inspector->ShowTrack(track);
    const std::string name = track->GetDisplayName().Text();

    // Nothing chosen in the browser: told, nothing laid.
    Send(FourCC("FlSe"));
    EXPECT_EQ(host.alerts.back(), "Please select a phrase in the browser first");
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    // Over the timeline range, as ghosts of the first; again, nothing new and no step.
    host.selected = &riff;
    // The range of 4096 ticks holds the riff's 1024 four times. The host's range is used before
    // the shown line, so no line is needed yet.
    host.rangeFrom = 0;
    host.rangeTo = 4096;
    Send(FourCC("FLSE"));
    ASSERT_EQ(track->TrackPhraseCount(), 4);
    for (int32 i = 1; i < 4; ++i)
        EXPECT_EQ(track->TrackPhraseAt(i)->source, track->TrackPhraseAt(0)) << i;
    EXPECT_EQ(host.history.back(), "Track '" + name + "' filled with selected phrase");
    const size_t steps = host.history.size();
    Send(FourCC("FlSe"));
    EXPECT_EQ(track->TrackPhraseCount(), 4);
    EXPECT_EQ(host.history.size(), steps);

    // The joining phrase cannot fill a track.
    PhraseDefinition joiner;
    // This phrase is refused by its name; the alert names it and the track stays empty.
    joiner.name = "Rodave Variruv";
    joiner.length = 256;
    host.selected = &joiner;
    Track* other = AddTrack();
    inspector->ShowTrack(other);
    Send(FourCC("FlSe"));
    EXPECT_EQ(other->TrackPhraseCount(), 0);
    EXPECT_EQ(host.alerts.back().rfind("It is not possible to fill a track with 'Rodave Variruv'!", 0), 0u);

    // "Fill With": only the part or line shown, and nothing without one.
    host.selected = &riff;
    // An end of 0 takes the timeline range away. No line is shown yet either, so the first attempt
    // has nowhere to put a phrase.
    host.rangeTo = 0;
    Send(FourCC("Fil!"));
    EXPECT_EQ(other->TrackPhraseCount(), 0);
    EXPECT_EQ(host.history.size(), steps);
    SongFragment* line = songtest::FirstLine(song);
    line->ChildAt(0)->length = 1024;
    host.activeView = line;
    Send(FourCC("Fil!"));
    ASSERT_GT(other->TrackPhraseCount(), 0);
    Phrase* last = other->TrackPhraseAt(other->TrackPhraseCount() - 1);
    // The first phrase starts with the line and the last one ends with it, so the fill neither
    // leaves a gap at the ends nor runs into the next line.
    EXPECT_EQ(other->TrackPhraseAt(0)->Start(), line->position);
    EXPECT_EQ(last->Start() + last->Length(), line->position + line->length);
    EXPECT_EQ(host.history.back(), "Track filled with phrases");
    // The button names the browser's phrase.
    inspector->ShowTrack(other);
    // The loop goes through all children, and a button without a label is passed over, so the name
    // is found wherever the button stands.
    bool named = false;
    for (int32 i = 0; i < inspector->ActionsView()->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIControl*>(inspector->ActionsView()->ChildAt(i)))
            named =
                named || (button->Label() != nullptr && std::string(button->Label()) == "Fill With 'Riff'");
    EXPECT_TRUE(named);
}

TEST_F(TrackInspectorTest, AnImportedClipGoesOnTheAudioTrackItWasAskedFor) {
    Track* audio = song.CreateAudioTrack();
    ASSERT_NE(audio, nullptr);
    inspector->ShowTrack(audio);
    // Without a part or line shown there is no place to import to.
    Send(FourCC("AuIm"));
    EXPECT_TRUE(host.imports.empty());
    host.activeView = songtest::FirstLine(song);
    Send(FourCC("AuIm"));
    ASSERT_EQ(host.imports.size(), 1u);
    EXPECT_EQ(host.imports[0].first, audio);

    const auto loaded = [&](int32 trackId) {
        // Two channels of 4800 frames make 9600 samples. The clip is handed over with the message,
        // and the inspector has to free it if no track takes it, so the test does not delete it.
        std::vector<float> stereo(2 * 4800, 0.25f);
        auto* clip = new PhraseDefinition();
        clip->SetAudioSamples(stereo.data(), 4800);
        CxMessage message(TrackInspector::kAudioLoaded);
        message.AddPointer("definition", clip);
        message.AddInt32("trackid", trackId);
        message.AddInt32("tick", 512);
        inspector->MessageReceived(&message);
    };
    loaded(audio->GetId());
    ASSERT_EQ(audio->TrackPhraseCount(), 1);
    EXPECT_EQ(audio->TrackPhraseAt(0)->Start(), 512);
    EXPECT_EQ(host.history.back(), "Audio file imported");
    // A track that went meanwhile, or one that is not an audio track, takes nothing (and the clip is freed).
    const size_t steps = host.history.size();
    // No track of the song has this id, as when the track was removed while the file was loading.
    // The second call names a track that exists but is a MIDI track.
    loaded(12345);
    loaded(AddTrack()->GetId());
    EXPECT_EQ(audio->TrackPhraseCount(), 1);
    EXPECT_EQ(host.history.size(), steps);
}

// "Edit Voicing..." chosen from the popup opens the chord voicing editor and reads "Custom Voicing" for a
// voicing without a name; the editor's text goes into the track, and its closing, however it closes,
// re-renders the track, shows the voicing's name and is a step. The editor goes with a track that leaves.
TEST_F(TrackInspectorTest, EditVoicingOpensTheVoicingEditorWhoseClosingRendersTheTrack) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindProperties));
    const auto field = [&] {
        return dynamic_cast<UIPopupField*>(inspector->PropertiesView()->FindChild("TRvoicing"));
    };
    // The label is copied under the lock. An empty string stands for a refused lock or a missing
    // popup, so it can match none of the names expected below.
    const auto label = [&] {
        if (!window.window->LockViews())
            return std::string();
        UIPopupField* voicing = field();
        std::string text = voicing != nullptr && voicing->Label() != nullptr ? voicing->Label() : "";
        window.window->UnlockViews();
        return text;
    };
    const auto openEditor = [&] {
        ASSERT_TRUE(window.window->LockViews());
        UIPopupField* voicing = field();
        const CxRect frame = voicing != nullptr ? voicing->Frame() : CxRect();
        window.window->UnlockViews();
        ASSERT_NE(voicing, nullptr);
        // Ten pixels in from the left edge and at half the height. Press and release are injected
        // separately, and the menu is then waited for, since it opens in a window of its own.
        const CxPoint face(frame.left + 10, (frame.top + frame.bottom) / 2);
        window.native->InjectMotion(int32(face.x), int32(face.y), 0);
        window.native->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, true, 0);
        window.native->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
        ASSERT_TRUE(UIDriver::ChooseMenuItem("Edit Voicing..."));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, "voicingdialog") != nullptr; }));
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    };
    openEditor();
    EXPECT_EQ(label(), "Custom Voicing");
    EXPECT_EQ(Shown(window, "voicingtext"), nullptr);
    // Mode 2 is a voicing of the track's own, and the master's voicing is switched off with it, or
    // the edit would not be heard.
    EXPECT_EQ(track->voicingMode, 2);
    EXPECT_EQ(track->useMasterVoicing, 0);
    // A preset taken in the editor is the track's text at once.
    auto* dialog = dynamic_cast<VoicingInversionDialog*>(Shown(window, "voicingdialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    // The name stands before the @ sign, so the popup reads "Wide" once the editor has closed.
    dialog->OnPresetChosen(CxString("Wide@0;12"));
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        // The text is written from another thread under the song lock, so it is read under the
        // same lock.
        song.GetLock().Lock();
        const bool written = std::string(track->voicingName.Text()) == "Wide@0;12";
        song.GetLock().Unlock();
        return written;
    }));
    // A press outside closes the editor: the track is rendered again with it, and the edit is a step.
    track->dirty = 0;
    const size_t steps = host.history.size();
    // The far corner of the 500 by 700 window lies outside the editor.
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(490, 690)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, "voicingdialog") == nullptr; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard hold(host.records);
        return host.history.size() > steps;
    }));
    EXPECT_EQ(host.history.back(), "Chord voicing edited");
    EXPECT_NE(track->dirty, 0);
    EXPECT_EQ(label(), "Wide");

    // Open again, then the track leaves the song: its editor goes with it.
    openEditor();
    // The track is named in the message. The second track, added at the start, stays in the song,
    // so the page still has one to show.
    Send(FourCC("ReTr"), track);
    EXPECT_EQ(song.CountTracks(), 1);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, "voicingdialog") == nullptr; }));
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
}

// The player reads a track's voicing under the song lock: a voicing chosen from the menu is in the track
// before that lock is let go, never written after it.
TEST_F(TrackInspectorTest, AChosenVoicingIsWrittenUnderTheSongLock) {
    TestWindow window(500, 700);
    Track* track = AddTrack();
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindProperties));
    struct Seen {
        int32 mode;
        int32 master;
        std::string name;
    };
    // Only this thread's own unlocks: the page's looper may lock the song too.
    const std::thread::id self = std::this_thread::get_id();
    std::vector<Seen> seen;
    // The page's looper calls the hook under the song lock: it is set and cleared under it.
    song.GetLock().Lock();
    // Readings from other threads are left out, so the last entry belongs to the choice made
    // below.
    host.unlocking = [&] {
        if (std::this_thread::get_id() == self)
            seen.push_back({track->voicingMode, track->useMasterVoicing, track->voicingName.Text()});
    };
    song.GetLock().Unlock();
    struct Case {
        const char* value;
        int32 mode;
        int32 master;
        const char* name;
    };
    // A null name: the track keeps the one it had.
    const std::string initial = track->voicingName.Text();
    // The cases build on each other. Using the master sets just its switch and keeps mode and
    // name, as after the guitar voicing, which stays in mode 1. Overriding clears the switch and
    // finds mode 2 and "Wide@0;12" as they were. In another order the expected values would be
    // different.
    const Case cases[] = {{"CVGuitar", 1, 0, nullptr},        {"CVUseMaster", 1, 1, nullptr},
                          {"CVNone", 0, 0, nullptr},          {"Wide@0;12", 2, 0, "Wide@0;12"},
                          {"CVUseMaster", 2, 1, "Wide@0;12"}, {"CVOverride", 2, 0, "Wide@0;12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        seen.clear();
        // The popup is looked up again for each case and used under the view lock, since a choice
        // may have the page rebuilt.
        ASSERT_TRUE(window.window->LockViews());
        auto* voicing = dynamic_cast<UIPopupField*>(inspector->PropertiesView()->FindChild("TRvoicing"));
        if (voicing != nullptr)
            inspector->ChooseVoicing(voicing, c.value);
        window.window->UnlockViews();
        ASSERT_NE(voicing, nullptr);
        // An empty list would mean that the voicing was chosen without taking the song lock at
        // all. The last entry shows the track at the moment the lock was let go for the last time.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().mode, c.mode);
        EXPECT_EQ(seen.back().master, c.master);
        EXPECT_EQ(seen.back().name, c.name != nullptr ? c.name : initial);
    }
    song.GetLock().Lock();
    host.unlocking = nullptr;
    song.GetLock().Unlock();
    inspector.reset();
}

// A plug-in instrument's state kept as a new instrument: "Save" asks for a name (the current program's),
// OK stores the plug-in's bytes under it with the track's channel; a plug-in giving no state alerts.
TEST_F(TrackInspectorTest, APluginsStateIsSavedAsANamedInstrument) {
    ASSERT_NE(gInstrumentDB, nullptr);
    // These sources take the place of the real plug-in loading and have to outlive the track made
    // from them, so the track is deleted at the end of the test and not left to the fixture's
    // song.
    RecordingSources sources;
    sources.liveState = {1, 2, 3, 4};
    Instrument plugin;
    plugin.kind = Instrument::kVSTi;
    plugin.file = "Synth.so";
    plugin.name = "Synth";
    Track* track = song.CreateTrack(&plugin, 0);
    ASSERT_NE(track->GetInstrument().GetVSTi(), nullptr);
    // The picker reads the instance's editor flag: a real instance stands in for the fake one.
    VSTiInstance* fake = track->GetInstrument().vsti;
    VSTiInstance loaded((std::string(VELLATONE_TEST_PLUGINS) + "/libvt_testsynth.so").c_str(),
                        VSTiInstance::kAcceptInstrument);
    // The fake instance is kept aside, because the track must have it back before it is deleted:
    // the one lent to it here is a local of the test.
    track->GetInstrument().vsti = &loaded;
    track->SetMidiChannel(5);
    host.programName = "Warm Pad";
    TestWindow window(500, 700);
    ASSERT_TRUE(OpenOver(window, track, UIInspector::kKindProperties));
    ASSERT_NE(inspector->InstrumentPicker(), nullptr);
    EXPECT_FALSE(inspector->InstrumentPicker()->SaveHidden());
    EXPECT_TRUE(inspector->InstrumentPicker()->EditHidden());
    // Asks for the name, makes sure that the plug-in's current program is proposed, types another
    // and confirms. It returns once the pop-up has closed, so the result can be checked straight
    // after.
    const auto saveAs = [&](const char* name) {
        Send(FourCC("VSTa"), track);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, "vststatename") != nullptr; }));
        auto* text = dynamic_cast<UITextControlWin32*>(Shown(window, "vststatename"));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->Text(), "Warm Pad");
        text->SetText(name);
        ASSERT_TRUE(ConfirmPopup(window, "vststatename"));
    };
    const int32 before = gInstrumentDB->CountRecords();
    saveAs("Pad");
    // The new record is shown to the user by the host, once for each instrument that was saved.
    // The count therefore still has to be 1 after the empty name and after the failed attempt.
    ASSERT_EQ(host.revealed.size(), 1u);
    ASSERT_NE(host.revealed[0], nullptr);
    EXPECT_STREQ(host.revealed[0]->name, "Pad (VSTi)");
    EXPECT_EQ(gInstrumentDB->CountRecords(), before + 1);
    EXPECT_TRUE(host.alerts.empty());
    // An empty name saves nothing; a plug-in without state shows the error.
    saveAs("");
    EXPECT_EQ(gInstrumentDB->CountRecords(), before + 1);
    // The plug-in now gives no bytes. A record without a state would load as a silent surprise
    // later, so an alert is expected and no instrument.
    sources.liveState.clear();
    saveAs("Other");
    EXPECT_EQ(host.alerts, std::vector<std::string>{"Error when saving VSTi state"});
    EXPECT_EQ(host.revealed.size(), 1u);

    // A MIDI instrument offers neither.
    Track* midi = AddTrack();
    inspector->ShowTrack(midi);
    EXPECT_TRUE(inspector->InstrumentPicker()->SaveHidden());
    inspector->ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    inspector.reset();
    // The inspector is already gone, so no picker is looking at the instance when it changes back.
    track->GetInstrument().vsti = fake;
    // The plug-in track goes while its sources are still installed.
    delete song.RemoveTrackById(track->GetId());
}
