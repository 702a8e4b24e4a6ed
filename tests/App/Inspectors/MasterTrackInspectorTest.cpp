// The "Master Track" page over a headless main window and a small composition: what it shows for the
// fragment it is opened on, and what its edits and section commands do to the song, the history and the
// notifications.
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/ScaleSuggestions.h"
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/FakeSyncHost.h"
#include "support/ReceivedMessages.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace songtest;

namespace {

// Texts recorded from any thread.
class Texts {
public:
    // A null text is stored as an empty string, so a callback that passes none still adds an entry
    // and the number of recorded calls stays right.
    void Add(const char* text) {
        std::lock_guard guard(mMutex);
        mTexts.emplace_back(text != nullptr ? text : "");
    }
    // Hands back a copy made under the mutex, so a test can index or compare the result while
    // another thread goes on adding. Two calls may differ for the same reason: a test that needs
    // one consistent state keeps the result of a single call.
    std::vector<std::string> All() const {
        std::lock_guard guard(mMutex);
        return mTexts;
    }
    void Clear() {
        std::lock_guard guard(mMutex);
        mTexts.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mTexts;
};

// A base class and not a member of the fixture: bases are constructed before members, so the
// variable is set before the fixture's TestWindow is created. As a member declared after the
// window it would come too late.
struct HeadlessPlatform {
    HeadlessPlatform() { ::setenv("VELLATONE_PLATFORM", "headless", 1); }
};

// Two parts of two lines each; each line holds C, F, G, C (1024 ticks each) except where a test builds
// its own song. The first part's first line is the song editor's active view.
class MasterTrackInspectorTest : public ::testing::Test, HeadlessPlatform {
protected:
    // Settings are reset first, then the song is built and its structure updated, and only then is
    // the active view looked up and the page created over the host. Tests that need another host
    // callback replace the page later and keep this song.
    void SetUp() override {
        ModelSettings::ResetAll();
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        // In ticks: Part 1's first line runs from 0 to 4096 and its second to 6144, where Part 2
        // starts. At 256 ticks a beat one section is 4 beats, so the second section of the first
        // line is reported as "@4.00" in the history steps.
        Build(*song,
              {Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"}), LineOf("Line 2", {"Am", "Dm"})}),
               Node("Part 2", {LineOf("Line 1", {"C", "G"}), LineOf("Line 2", {"F", "C"})})});
        song->GetRoot()->tempo = 120.0f;
        song->GetRoot()->beatsPerBar = 4;
        song->GetRoot()->scale.SetByName("Major", 0);
        song->GetRoot()->scale.enabled = true;
        song->UpdateStructure();
        activeView = FirstLine(*song);
        inspector = std::make_unique<MasterTrackInspector>(&app, Host());
        events.Subscribe("FragmentSelectionChanged", &Heard, &eventNames);
        events.Subscribe("SongStructureChanged", &Heard, &eventNames);
    }
    // The page goes here and not with the members. Steps and alerts are declared after the
    // inspector and would be destroyed before it, while its host callbacks still write to them.
    void TearDown() override {
        inspector.reset();
        ModelSettings::ResetAll();
    }
    // Records the same word for both subscribed events, so a test can tell that something was
    // announced, but not which of the two it was.
    static void Heard(void* cookie, Context*, void*, int32, CxMessage*) {
        static_cast<Texts*>(cookie)->Add("event");
    }

    // The callbacks capture the fixture and read its members when they are called, so a test may
    // change the playhead, the active view or the song itself after the page exists. The host is
    // returned by value: a test can swap one callback and move the result into a new page.
    MasterTrackHost Host() {
        MasterTrackHost host;
        host.mainWindow = [this] { return main.window; };
        host.lockSong = [this]() -> Song* {
            if (song == nullptr)
                return nullptr;
            // The lock is taken only once a song is known to exist; with none, null is returned
            // and nothing is left to unlock. A caller that gets a song holds its lock until it
            // passes that same pointer to unlockSong.
            song->GetLock().Lock();
            return song.get();
        };
        // Unlocks the song it is handed and not the fixture's current one. A test may have put
        // another song in its place, and the lock has to be released on the object it was taken
        // on.
        host.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
        host.addHistoryStep = [this](const char* text) { steps.Add(text); };
        host.alert = [this](const char* text) { alerts.Add(text); };
        host.alertString = [this](const CxString& text) { alerts.Add(text.Text()); };
        host.infoAlert = [this](const char* text) { alerts.Add(text); };
        host.closestMatch = [this] { return closestMatch; };
        host.playhead = [this] { return playhead; };
        host.setPlayhead = [this](int32 tick) { playhead = tick; };
        host.activeView = [this] { return activeView; };
        host.setTimelineRegion = [this](int32 start, int32 end) { region = {start, end}; };
        return host;
    }

    SongFragment* Part(int32 p) { return song->GetRoot()->ChildAt(p); }
    SongFragment* Line(int32 p, int32 l) { return Part(p)->ChildAt(l); }
    SongFragment* SectionOf(int32 p, int32 l, int32 s) { return Line(p, l)->ChildAt(s); }
    // The name is asked of a local copy of the chord and turned into a std::string before that
    // copy goes out of scope, so the result stays valid after the return.
    std::string ChordOf(SongFragment* section) {
        Chord chord = section->chord;
        return chord.NameText(0, nullptr);
    }
    // The first sections of the first line selected alone, and the page opened on them.
    void OpenOnSections(int32 count) {
        // Selection flags outlive an earlier open, so they are cleared first; a count of 0 then
        // means that no section is selected. The sections are taken from the left: a count of 2
        // selects those at ticks 0 and 1024.
        song->GetRoot()->ClearSelection();
        for (int32 s = 0; s < count; ++s)
            SectionOf(0, 0, s)->selected = 1;
        Open(nullptr);
        // The page must have picked up exactly these sections. A failed ASSERT leaves only this
        // helper, so the calling test goes on and reports its own failures as well.
        ASSERT_EQ(count, inspector->Selection().CountItems());
    }

    // The song editor's request, as it makes it on a right click.
    void Open(SongFragment* fragment) {
        MasterTrackInspector::RequestOpen(inspector.get(), fragment, main.window, CxPoint(10, 10));
        WaitHandled();
    }
    // Posts to the page through the window, as a control on the page would, and returns only when
    // the message has been handled. Tests can therefore check the song and the recorded steps on
    // the next line without a wait of their own.
    void Send(CxMessage& message) {
        main.window->PostMessageTo(&message, inspector.get());
        WaitHandled();
    }
    // The page handles what it is sent on its own looper, or else the shared one, which a busy machine
    // may reach after the window.
    void WaitHandled() {
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
        // The looper is looked up again at each poll, because the page may gain or lose its own
        // one while messages are being handled. With neither a page looper nor a shared one there
        // is nothing to wait for, and null counts as idle.
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            CxLooper* looper = inspector->Looper() != nullptr ? inspector->Looper() : Context::SharedLooper();
            return looper == nullptr || looper->IsIdle();
        }));
        // Handling a message can leave new work for the window, such as a refresh of the page's
        // views, so the window is waited for a second time.
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }
    // For commands that carry no fields and act on the selection or on the values shown in the
    // page's controls.
    void Send(uint32 code) {
        CxMessage message(code);
        Send(message);
    }

    Context app{"app"};
    // Takes the address of the app context, so it has to be declared after it.
    Context events{"listener", &app};
    Texts eventNames;
    TestWindow main{900, 700, "editorwindow"};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    StandardHarmonyLibraries libraries;
    std::unique_ptr<MasterTrackInspector> inspector;
    Texts steps;
    Texts alerts;
    // Read by the host's closestMatch at the moment of a scale change. It starts as true, which
    // the test of the song's new scale relies on: the chords then move with the scale.
    bool closestMatch = true;
    int32 playhead = 0;
    SongFragment* activeView = nullptr;
    // Starts at a pair that no selection can give, so a region that was not set cannot pass for
    // one that starts at tick 0.
    std::pair<int32, int32> region{-1, -1};
};

using Steps = std::vector<std::string>;

} // namespace

TEST_F(MasterTrackInspectorTest, AnOpenForAnUnselectedFragmentShowsJustThatOne) {
    for (int32 s = 0; s < 3; ++s)
        SectionOf(0, 0, s)->selected = 1;
    // The opened section lies in another part and is not selected itself. The page narrows its own
    // selection to it but leaves the flags in the song alone, which is why the next open without a
    // fragment finds the three sections again.
    Open(SectionOf(1, 1, 0));
    EXPECT_EQ(SectionOf(1, 1, 0), inspector->CurrentFragment());
    EXPECT_EQ(1, inspector->Selection().CountItems());
    EXPECT_TRUE(inspector->MultipleLabel()->IsHiddenSelf());
    EXPECT_TRUE(PanelLinkIsShown(inspector->Link()));
    // Without a fragment the selected sections stay and the page says how many.
    Open(nullptr);
    EXPECT_EQ(3, inspector->Selection().CountItems());
    EXPECT_FALSE(inspector->MultipleLabel()->IsHiddenSelf());
    EXPECT_STREQ("Multiple (3) chord sections selected!", inspector->MultipleLabel()->Text());
    // An open without a fragment changes the page's selection but not its current fragment, which
    // is still the one from the open before.
    EXPECT_EQ(SectionOf(1, 1, 0), inspector->CurrentFragment());
}

TEST_F(MasterTrackInspectorTest, EachLevelShowsItsRowsAndTheValuesInEffect) {
    // A line that inherits its tempo shows it in a disabled controller.
    song->GetRoot()->tempo = 96.0f;
    Open(Line(0, 1));
    EXPECT_EQ(0, inspector->TempoOverride()->Value());
    EXPECT_TRUE(inspector->TempoOverride()->IsEnabled());
    // The override is off but can be switched on, while the tempo field is locked and shows the
    // root's 96. The part between them sets no tempo either, so the value is inherited over two
    // levels.
    EXPECT_FALSE(inspector->TempoController()->Field()->IsEnabled());
    EXPECT_STREQ("96.00 BPM", inspector->TempoController()->Field()->Label());
    EXPECT_FALSE(inspector->RowOf("length")->IsHiddenSelf());
    EXPECT_TRUE(inspector->RowOf("chord")->IsHiddenSelf());
    EXPECT_TRUE(inspector->RowOf("composer")->IsHiddenSelf());
    EXPECT_EQ(8, inspector->LengthSlider()->value); // two sections of 1024 ticks
    EXPECT_TRUE(inspector->RowOf("hosttempo")->IsHidden());

    // A section shows its chord row and hides its name row.
    Open(SectionOf(0, 0, 1));
    EXPECT_TRUE(inspector->RowOf("name")->IsHiddenSelf());
    EXPECT_FALSE(inspector->RowOf("chord")->IsHiddenSelf());
    EXPECT_STREQ("F Major", inspector->ChordController()->Label());
    EXPECT_TRUE(inspector->ChordController()->RootSelector()->IsEnabled());

    // The song level: its own values, with the overrides on and fixed.
    song->GetRoot()->chordNotation = 3;
    Open(song->GetRoot());
    EXPECT_STREQ("Harmonic Function Notation (S, D, T...)", inspector->NamingPopup()->Label());
    // Notation 3 appears as the popup's text only. The first three menu items must stay unmarked,
    // or the menu would contradict the text on the closed field.
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inspector->NamingPopup()->Menu()->ItemAt(i)->IsMarked());
    EXPECT_FALSE(inspector->RowOf("composer")->IsHiddenSelf());
    // The root has nothing to inherit from, so its override counts as on, cannot be switched and
    // is hidden. Code that reads the box still gets 1 and treats the values as the song's own.
    EXPECT_EQ(1, inspector->TempoOverride()->Value());
    EXPECT_FALSE(inspector->TempoOverride()->IsEnabled());
    EXPECT_TRUE(inspector->TempoOverride()->IsHiddenSelf());
    EXPECT_EQ(1, inspector->ScaleOverride()->Value());
    EXPECT_TRUE(inspector->RowOf("length")->IsHiddenSelf());
}

TEST_F(MasterTrackInspectorTest, ARenameToANameTakenInTheParentIsRefused) {
    Open(Line(0, 1));
    inspector->NameField()->SetText("Part 1");
    CxMessage rename(MasterTrackInspector::kName);
    rename.AddBool("enterpressed", true);
    // The message says only that enter was pressed; the new name is read from the text field. That
    // is why the same message can be sent again below with another text in the field.
    Send(rename);
    EXPECT_EQ(Steps{MasterTrackInspector::kRenameFailed}, alerts.All());
    EXPECT_STREQ("Line 2", Line(0, 1)->GetName());
    // A refusal also puts the old name back into the field, so the page does not go on showing a
    // name that the line does not have.
    EXPECT_STREQ("Line 2", inspector->NameField()->Text());
    // A free name is taken, a step of its own; the refused one was none.
    inspector->NameField()->SetText("Bridge");
    Send(rename);
    EXPECT_STREQ("Bridge", Line(0, 1)->GetName());
    EXPECT_EQ(Steps{"Renamed to 'Bridge'"}, steps.All());
}

TEST_F(MasterTrackInspectorTest, ChordFieldsChangeOnePartOfTheChordEach) {
    struct Case {
        const char* field;
        int32 value;
        int32 octave, bass; // expected; -99 not checked
    };
    // A sent octave is stored one higher, so 9 becomes 10 and -1 becomes 0, while 10 stands for no
    // octave. For the bass, -2 is stored as 0, and -1 and 7 are stored as they are.
    const Case cases[] = {
        {"octave", 10, Chord::kOctaveUnset, -99},
        {"octave", 9, 10, -99},
        {"octave", -1, 0, -99},
        {"bass", -2, -99, 0},
        {"bass", -1, -99, -1},
        {"bass", 7, -99, 7},
    };
    SongFragment* section = SectionOf(0, 0, 0);
    Open(section);
    // The cases run on one section in this order, so each starts from the chord that the one
    // before left. Clearing the steps first lets each case demand exactly one step of its own.
    for (const Case& c : cases) {
        steps.Clear();
        CxMessage change(MasterTrackInspector::kChord);
        change.AddInt32(c.field, c.value);
        Send(change);
        if (c.octave != -99) {
            EXPECT_EQ(c.octave, section->chord.Octave()) << c.field << " " << c.value;
        }
        if (c.bass != -99) {
            EXPECT_EQ(c.bass, section->chord.bass) << c.field << " " << c.value;
        }
        ASSERT_EQ(1u, steps.All().size());
        EXPECT_EQ(0u, steps.All()[0].find("Chord changed to C"));
        // The step ends with the section's position in beats: tick 0 gives 0.00, and the second
        // section at tick 1024 gives 1024 / 256 = 4.00.
        EXPECT_NE(std::string::npos, steps.All()[0].find("@0.00"));
    }
    // A chord type by name keeps the root.
    steps.Clear();
    Open(SectionOf(0, 0, 1));
    CxMessage named(MasterTrackInspector::kChord);
    named.AddString("name", "Minor 7th");
    Send(named);
    // The base is counted in semitones above C, so 5 is F: only the type was replaced, and the
    // root came from the chord already there.
    EXPECT_EQ(5, SectionOf(0, 0, 1)->chord.base);
    EXPECT_EQ(Steps{"Chord changed to F Minor 7th @4.00"}, steps.All());
}

// A chosen voicing becomes the section's own custom voicing, rendered through the scale in effect.
TEST_F(MasterTrackInspectorTest, AChosenVoicingBecomesTheSectionsCustomVoicing) {
    SongFragment* section = SectionOf(0, 0, 0);
    Open(section);
    CxMessage voicing(MasterTrackInspector::kChord);
    voicing.AddString("voicing", "Wide@0;1;0$0;1;0;0$0;1;0;0;0$0;1;0;0;0;0$0;1;0;0;0;0;0");
    Send(voicing);
    const std::string text = section->chord.VoicingText().Text();
    // With the search position fixed at 0, rfind finds the text only at the very start, so this is
    // a prefix test. The sent name "Wide" must have given way to "Custom".
    EXPECT_EQ(0u, text.rfind("Custom@", 0)) << text;
    ASSERT_EQ(1u, steps.All().size());
}

// A scale's change on the page silences what the tracks hold before they play in the new scale: the scale,
// its base note and its override each.
TEST_F(MasterTrackInspectorTest, ScaleEditsSilenceEveryTrack) {
    int32 silenced = 0;
    // The page of the fixture has no silenceTracks callback, so it is replaced by one whose host
    // counts the calls.
    inspector.reset();
    MasterTrackHost host = Host();
    host.silenceTracks = [&](Song* silencedSong) {
        EXPECT_EQ(song.get(), silencedSong);
        ++silenced;
    };
    inspector = std::make_unique<MasterTrackInspector>(&app, std::move(host));
    Open(Part(0));
    auto* controller = inspector->ScaleControl();
    CxMessage scale(MasterTrackInspector::kScale);
    scale.AddPointer("scalecontroller", controller);
    CxMessage base(MasterTrackInspector::kBaseNote);
    base.AddPointer("scalecontroller", controller);
    base.AddInt32("note", 2);
    CxMessage on(MasterTrackInspector::kScaleOverride);
    on.AddInt32("state", 1);
    CxMessage off(MasterTrackInspector::kScaleOverride);
    off.AddInt32("state", 0);
    int32 expected = 0;
    // The order matters: the override is switched on first, so that the scale and the base note
    // are edited on a part with a scale of its own, and off last. Each message must silence once,
    // giving 1, 2, 3 and 4; a change that silenced twice would fail at its own number.
    for (CxMessage* message : {&on, &scale, &base, &off}) {
        Send(*message);
        EXPECT_EQ(++expected, silenced) << expected;
    }
    EXPECT_EQ(4u, steps.All().size());
}

// "Use Host Tempo" changes the tempo map while the song may play: it is changed inside the host's keeper,
// which holds the playhead's tick across it.
TEST_F(MasterTrackInspectorTest, TheHostTempoIsTakenInsideThePlaybackPositionKeeper) {
    int32 kept = 0;
    inspector.reset();
    MasterTrackHost host = Host();
    // The host has to run the change itself, since the page hands the edit over as a function. A
    // callback that only counted would leave the tempo as it was, and the check of the tempo below
    // would fail.
    host.keepPlaybackPosition = [&](const std::function<void()>& change) {
        change();
        ++kept;
    };
    inspector = std::make_unique<MasterTrackInspector>(&app, std::move(host));
    Part(0)->tempo = 90.0f;
    Open(Part(0));
    CxMessage follow(MasterTrackInspector::kHostTempo);
    follow.AddInt32("state", 1);
    Send(follow);
    EXPECT_EQ(1, kept);
    // A tempo of -1 means that the part has none of its own. Following the host therefore drops
    // the 90 set above instead of writing the host's number into the song.
    EXPECT_FLOAT_EQ(-1.0f, Part(0)->tempo);
    CxMessage own(MasterTrackInspector::kHostTempo);
    own.AddInt32("state", 0);
    Send(own);
    EXPECT_EQ(2, kept);
}

// Unchecking "Use Host Tempo" leaves the host's tempo changes alone: the bridge follows them only while
// the box is checked.
TEST_F(MasterTrackInspectorTest, TheHostTempoBoxSwitchesWhetherTheBridgeFollowsTheHostsTempo) {
    // The page is given no reference to this bridge. The box has to reach it through state that
    // both share, and that is what the three blocks below observe.
    FakeSyncHost host;
    BridgeSync sync(&host);
    double at = 0;
    // A playing block of the host at that tempo, following the one before; the tempo the bridge holds.
    auto block = [&](double tempo) {
        VstTimeInfo time{};
        time.samplePos = at;
        time.sampleRate = 48000;
        time.tempo = tempo;
        // At 48000 samples a second and 120 beats a minute, a quarter note lasts 24000 samples.
        // The second block starts at sample 512, which is about 0.021 quarters, so the position
        // runs on from block to block without a jump.
        time.ppqPos = at / 24000.0;
        time.flags = 2;
        at += 512;
        int32 count = 0;
        sync.Process(time, 512, 0, nullptr, &count, 1024, 0);
        return sync.HostTempo();
    };
    Open(Part(0));
    EXPECT_EQ(block(120.0), 120.0f);
    CxMessage own(MasterTrackInspector::kHostTempo);
    own.AddInt32("state", 0);
    Send(own);
    // The host now reports 130, but the bridge keeps the 120 it took before the box was cleared.
    // Once the box is checked again, the same report of 130 is accepted.
    EXPECT_EQ(block(130.0), 120.0f);
    CxMessage follow(MasterTrackInspector::kHostTempo);
    follow.AddInt32("state", 1);
    Send(follow);
    EXPECT_EQ(block(130.0), 130.0f);
}

TEST_F(MasterTrackInspectorTest, TheSongsNewScaleWithClosestMatchKeepsEveryDegree) {
    Open(song->GetRoot());
    auto* controller = inspector->ScaleControl();
    Scale dMinor;
    dMinor.SetByName("Minor", 2);
    // The scale is put straight into the controller. The message carries only a pointer to that
    // controller, and the page reads the new scale from there.
    controller->scale = dMinor;
    CxList sections;
    song->GetRoot()->CollectByLevel(sections, 3, 3, false);
    std::vector<int32> before;
    // This is a reference to the song's live scale and no copy, so the degrees have to be
    // collected before the message is sent. Afterwards the same name would read D Minor.
    const Scale& cMajor = song->GetRoot()->scale;
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        int32 alteration = 0;
        before.push_back(
            cMajor.DegreeOf(static_cast<SongFragment*>(sections.ItemAt(i))->chord.base, &alteration));
    }
    CxMessage change(MasterTrackInspector::kScale);
    change.AddPointer("scalecontroller", controller);
    Send(change);
    EXPECT_EQ(Steps{"Scale changed to D Minor @0.00"}, steps.All());
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        const Chord& chord = static_cast<SongFragment*>(sections.ItemAt(i))->chord;
        int32 alteration = 0;
        // Closest match keeps the degree and moves the note: F is the fourth degree of C major and
        // becomes G, the fourth of D minor. The chord on C becomes one on D in the same way.
        EXPECT_EQ(before[size_t(i)], dMinor.DegreeOf(chord.base, &alteration)) << i;
        EXPECT_EQ(0, chord.degree) << "stays in note names";
    }
    Chord first = SectionOf(0, 0, 0)->chord;
    EXPECT_STREQ("D Minor", first.NameText(0, &dMinor));
}

// While the song plays, the tempo map changes only inside the host's keeper, which holds the playhead's
// tick across it; the step follows. An audio clip keeps its one second.
TEST_F(MasterTrackInspectorTest, ATempoChangeIsMadeInsideThePlaybackPositionKeeper) {
    const int32 rate = Song::EngineSampleRate();
    // Two values for each of the frames passed below, which makes one second of audio at the
    // engine's rate.
    std::vector<float> second(2 * size_t(rate), 0.25f);
    auto* clip = new Phrase(nullptr);
    clip->definition.SetAudioSamples(second.data(), rate);
    // A length that suits neither tempo: one second is 512 ticks at 120 and 384 at 90. A clip that
    // ends near 384 must have been measured anew and not merely scaled from a value that was
    // already right.
    clip->SetLength(100);
    Track* audio = song->CreateAudioTrack();
    clip->track = audio;
    audio->phrases.AddItem(clip);
    std::vector<std::pair<float, float>> kept;
    MasterTrackHost host = Host();
    // GetTempo gives the tempo in effect, so before the change the part answers with the inherited
    // 120 and after it with its own 90. The steps must still be empty at this point, since the
    // step is recorded only once the change is done.
    host.keepPlaybackPosition = [&](const std::function<void()>& change) {
        const float before = Part(0)->GetTempo();
        EXPECT_TRUE(steps.All().empty());
        change();
        kept.emplace_back(before, Part(0)->GetTempo());
    };
    inspector = std::make_unique<MasterTrackInspector>(&app, std::move(host));
    Open(Part(0));
    ASSERT_NE(nullptr, inspector->TempoController());
    // The controller belongs to a live window, so its value is set under the view lock. The lock
    // is released before the message is sent, because the window needs it to do its own work.
    ASSERT_TRUE(main.window->LockViews());
    inspector->TempoController()->SetTempo(90.0f);
    main.window->UnlockViews();
    CxMessage tempo(MasterTrackInspector::kTempo);
    tempo.AddPointer("tempocontroller", inspector->TempoController());
    Send(tempo);
    EXPECT_EQ((std::vector<std::pair<float, float>>{{120.0f, 90.0f}}), kept);
    EXPECT_EQ((Steps{"Fragment tempo changed to 90"}), steps.All());
    // One second at 90 beats a minute is 1.5 beats, or 384 ticks. The tolerance of one tick allows
    // for rounding.
    EXPECT_NEAR(clip->length, 90 * 256 / 60, 1);
}

TEST_F(MasterTrackInspectorTest, ALinesLengthCutsOrAddsTimeAtItsEnd) {
    SongFragment* line = Line(0, 1); // 8 quarter notes from tick 4096
    const int32 songLength = song->GetRoot()->length;
    // Selected, as the song editor's right click leaves it: the page follows the selection.
    line->selected = 1;
    Open(line);
    // The argument is the wanted length in beats, not a difference: from 8 to 6 removes 2 beats,
    // or 512 ticks, from the line and from the song. The cut of time and the new length are two
    // separate steps, in that order.
    inspector->LengthChanged(6);
    EXPECT_EQ((Steps{"2 beats removed", "Section length set to 6"}), steps.All());
    EXPECT_EQ(6 * 256, line->length);
    EXPECT_EQ(songLength - 512, song->GetRoot()->length);
    steps.Clear();
    inspector->LengthChanged(10);
    // Going from 6 to 10 adds 4 beats, counted from the shortened length and not from the original
    // 8.
    EXPECT_EQ((Steps{"4 beats added", "Section length set to 10"}), steps.All());
    EXPECT_EQ(10 * 256, line->length);
    // The same length records nothing.
    steps.Clear();
    inspector->LengthChanged(10);
    EXPECT_TRUE(steps.All().empty());
}

TEST_F(MasterTrackInspectorTest, SelectionCommandsStayInTheActiveView) {
    SongFragment* last = SectionOf(0, 0, 3);
    last->selected = 1;
    Open(last);
    eventNames.Clear();
    // The selected section is the last of the active view. The next one in the song belongs to the
    // second line, outside that view, so the selection stays, yet a notification is still sent.
    Send(MasterTrackInspector::kNextChord);
    EXPECT_EQ(1, last->selected);
    EXPECT_EQ(0, SectionOf(0, 1, 0)->selected);
    EXPECT_FALSE(eventNames.All().empty());
    Send(MasterTrackInspector::kPreviousChord);
    EXPECT_EQ(0, last->selected);
    EXPECT_EQ(1, SectionOf(0, 0, 2)->selected);
    Send(MasterTrackInspector::kExtendLeft); // one selected: none left
    EXPECT_EQ(0, SectionOf(0, 0, 2)->selected);
    Send(MasterTrackInspector::kNextChord); // nothing selected: the view's first section
    EXPECT_EQ(1, SectionOf(0, 0, 0)->selected);
    Send(MasterTrackInspector::kExtendRight);
    EXPECT_EQ(1, SectionOf(0, 0, 1)->selected);
}

TEST_F(MasterTrackInspectorTest, DeleteMergesIntoThePreviousSectionAndDuplicateInsertsAfter) {
    // No open follows the changes of selection in this test: the second delete and the duplicate
    // must take the sections that are selected in the song when they arrive.
    SongFragment* line = FirstLine(*song);
    line->ChildAt(0)->selected = 1;
    Open(nullptr);
    // The first section has none before it to merge into, so all four stay. Its selection is
    // cleared all the same, and the single step expected further down shows that this attempt
    // recorded nothing.
    Send(MasterTrackInspector::kDelete);
    EXPECT_EQ(4, line->CountChildren());
    EXPECT_EQ(0, line->ChildAt(0)->selected);
    line->ChildAt(1)->selected = 1;
    Send(MasterTrackInspector::kDelete);
    ASSERT_EQ(3, line->CountChildren());
    // The C takes over the time of the deleted F, 1024 + 1024 ticks, so the later chords keep
    // their place and the line keeps its length of 4096.
    EXPECT_EQ(2048, line->ChildAt(0)->length);
    EXPECT_EQ(4096, line->length);
    EXPECT_EQ(Steps{"Master track chord(s) deleted"}, steps.All());

    // Sections 2 and 3 of a line of four: the copies follow section 3.
    SongFragment* other = Line(1, 0);
    // The children are added behind the song's back, so the structure is invalidated and updated
    // before the command runs; otherwise it would work from outdated positions.
    other->AddChild(Section(1024, "Am"));
    other->AddChild(Section(1024, "F"));
    song->InvalidateAll();
    song->UpdateStructure();
    song->GetRoot()->ClearSelection();
    other->ChildAt(1)->selected = 1;
    other->ChildAt(2)->selected = 1;
    steps.Clear();
    Send(MasterTrackInspector::kDuplicate);
    ASSERT_EQ(6, other->CountChildren());
    std::vector<std::string> names;
    for (int32 i = 0; i < other->CountChildren(); ++i) {
        Chord chord = other->ChildAt(i)->chord;
        names.push_back(chord.NameText(0, nullptr));
    }
    // The two sections are copied as a block behind the last one selected, G and A minor again
    // before the F, and not each behind its own original.
    EXPECT_EQ((Steps{"C Major", "G Major", "A Minor", "G Major", "A Minor", "F Major"}), names);
    EXPECT_EQ(Steps{"Master track chord(s) duplicated"}, steps.All());
}

TEST_F(MasterTrackInspectorTest, AnEditOnAFragmentAnUndoTookAwayDoesNothing) {
    Open(SectionOf(0, 0, 0));
    // The composition is replaced, as an undo does; the page still holds the old section.
    auto replaced = std::move(song);
    // The old song is kept alive in the local variable, so the section that the page points to
    // remains valid memory and can be read below to show that it was not changed.
    song = std::make_unique<Song>();
    Build(*song, {Node("Part 1", {LineOf("Line 1", {"C"})})});
    CxMessage change(MasterTrackInspector::kChord);
    change.AddInt32("octave", 3);
    Send(change);
    EXPECT_EQ(Chord::kOctaveUnset, replaced->GetRoot()->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord.Octave());
    EXPECT_TRUE(steps.All().empty());
    // LengthChanged is called directly and not through a message, so it needs the same check that
    // the page's fragment still belongs to the song.
    inspector->LengthChanged(3);
    EXPECT_TRUE(steps.All().empty());
}

TEST_F(MasterTrackInspectorTest, TheActionsFitTheSelection) {
    struct Case {
        int32 sections;
        std::vector<std::string> labels;
    };
    // The generator's group first, over the song's selected sections, offering to lead into the next chord.
    const auto generator = [](const char* next) {
        return std::vector<std::string>{"Generate Progression From 1.1.00",
                                        "Select",
                                        "",
                                        "",
                                        "Keep harmonic rhythm",
                                        "Allow returning to the previous chord (e.g. I-V-I)",
                                        std::string("Connect To Next Chord (") + next + ")",
                                        ""};
    };
    // Takes the first list by value, so it can be extended and returned while the list passed in
    // stays as it was. The nested calls below rely on this to reuse the shared groups.
    const auto with = [](std::vector<std::string> first, const std::vector<std::string>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const std::vector<std::string> region = {"Set As Timeline Region",
                                             "Set As Timeline Region and Start Playback"};
    const std::vector<std::string> one = {"Transpose Chords", "", "Also Transpose Scales"};
    const std::vector<std::string> many = {"Save Selected Chords As Progression", "Open Progressions Browser",
                                           "Remove Repeated Chords", "Open Chords In Progression Editor",
                                           MasterTrackInspector::kCollectScales};
    // The chord named is the one after the selection: F after the first C, G after two sections, C
    // after three. Swapping is offered for exactly two sections, and the commands for several
    // chords start at two.
    const Case cases[] = {
        {0, {}},
        {1, with(with(generator("F"), one), region)},
        {2, with(with(with(with(generator("G"), one), {"Swap Chords"}), many), region)},
        {3, with(with(with(generator("C"), one), many), region)},
    };
    for (const Case& c : cases) {
        OpenOnSections(c.sections);
        std::vector<std::string> labels;
        ASSERT_TRUE(main.window->LockViews());
        UIView* page = inspector->ActionsPage();
        for (int32 i = 0; i < page->CountChildren(); ++i) {
            // A child that is no control, or a control without a label, becomes an empty string.
            // That keeps separators and plain fields in the comparison, so a missing or moved one
            // shows up too.
            auto* control = dynamic_cast<UIControl*>(page->ChildAt(i));
            labels.emplace_back(control != nullptr && control->Label() != nullptr ? control->Label() : "");
        }
        main.window->UnlockViews();
        EXPECT_EQ(c.labels, labels) << c.sections;
    }
}

TEST_F(MasterTrackInspectorTest, TransposeAndSwapMoveTheSelectedChordsInOneStepEach) {
    // The first section gets its own scale on E, base 4, so the scale option has something to
    // move: up by 2 gives 6 with the option on, and 4 without it. The chords move in both cases.
    SectionOf(0, 0, 0)->scale.SetByName("Minor", 4);
    SectionOf(0, 0, 0)->scale.enabled = true;
    struct Case {
        bool scalesToo;
        int32 base;
    };
    for (const Case& c : {Case{false, 4}, Case{true, 6}}) {
        OpenOnSections(2);
        steps.Clear();
        ASSERT_TRUE(main.window->LockViews());
        inspector->TransposeSlider()->SetValue(2);
        inspector->TransposeScalesBox()->SetValue(c.scalesToo ? 1 : 0);
        main.window->UnlockViews();
        Send(MasterTrackInspector::kTranspose);
        EXPECT_EQ("D Major", ChordOf(SectionOf(0, 0, 0)));
        EXPECT_EQ("G Major", ChordOf(SectionOf(0, 0, 1)));
        EXPECT_EQ(c.base, SectionOf(0, 0, 0)->scale.Base()) << c.scalesToo;
        EXPECT_EQ(Steps{"Chords transposed by 2 semitones"}, steps.All());
        // Back down for the next case; the refresh put the amount back to 0.
        EXPECT_EQ(0, inspector->TransposeSlider()->value);
        // The amount and the option are both set again, since the refresh after a command may
        // reset what the page shows. Moving down by 2 gives back C and F.
        ASSERT_TRUE(main.window->LockViews());
        inspector->TransposeSlider()->SetValue(-2);
        inspector->TransposeScalesBox()->SetValue(c.scalesToo ? 1 : 0);
        main.window->UnlockViews();
        Send(MasterTrackInspector::kTranspose);
        // Both cases must start from base 4, whatever the option did to the scale on the way up
        // and down.
        SectionOf(0, 0, 0)->scale.SetBase(4);
    }

    steps.Clear();
    OpenOnSections(2);
    Send(MasterTrackInspector::kSwap);
    EXPECT_EQ("F Major", ChordOf(SectionOf(0, 0, 0)));
    EXPECT_EQ("C Major", ChordOf(SectionOf(0, 0, 1)));
    EXPECT_EQ(Steps{"Chords swapped"}, steps.All());

    // Chords written as degrees are not transposed; a swap needs two sections.
    steps.Clear();
    // From here the song's chords are written as degrees. With three sections selected both
    // commands are refused, each with its own alert and without a step.
    song->GetRoot()->chordNotation = 1;
    OpenOnSections(3);
    Send(MasterTrackInspector::kTranspose);
    Send(MasterTrackInspector::kSwap);
    EXPECT_TRUE(steps.All().empty());
    EXPECT_EQ(
        (Steps{"Chord transposition works for absolute chords only!\nTo transpose 'roman numeral' chords, "
               "change the scale.",
               "Please select exactly 2 chords to swap them"}),
        alerts.All());
}

TEST_F(MasterTrackInspectorTest, TheTimelineRegionCoversTheSongsSelectionElseThePagesFirstSection) {
    OpenOnSections(3);
    Send(MasterTrackInspector::kTimelineRegion);
    EXPECT_EQ((std::pair<int32, int32>{0, 3072}), region);
    // The song editor's selection went; the page still holds three sections.
    song->GetRoot()->ClearSelection();
    SectionOf(0, 0, 1)->position = 1024;
    Send(MasterTrackInspector::kTimelineRegion);
    // With nothing selected in the song, only the first of the page's three sections counts, from
    // 0 to 1024, and not the span of them all.
    EXPECT_EQ((std::pair<int32, int32>{0, 1024}), region);
}

TEST(ScaleSuggestionTest, PlainNamesComeFirst) {
    struct Case {
        const char* name;
        int32 notes;
        int32 rank;
    };
    const Case cases[] = {{"Major", 7, 0},
                          {"minor", 7, 1},
                          {"HARMONIC MINOR", 7, 11},
                          {"Locrian", 7, 26},
                          {"Major Pentatonic", 5, 30},
                          {"Bebop major", 8, 208},
                          {"Phrygian Dominant", 7, 42},
                          {"Altered", 7, 100},
                          {"Blues", 6, 206}};
    // The same intervals serve all the cases, so the ranks can differ only through the name and
    // the number of notes. The mixed upper and lower case shows that the case of a name does not
    // matter.
    const int16 intervals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (const Case& c : cases) {
        const Scale scale(c.name, c.notes, intervals);
        EXPECT_EQ(c.rank, ScalePreferenceRank(scale)) << c.name;
    }
    // Equal ranks: the fewer notes first; equal notes too: neither before the other.
    const Scale five("Some Scale", 5, intervals), six("Other Scale", 6, intervals),
        sixToo("Third", 6, intervals);
    EXPECT_TRUE(CompareScalePreference(five, six));
    EXPECT_FALSE(CompareScalePreference(six, five));
    // A sort needs a strict order, in which equal elements answer false in both directions. If
    // both answered true, sorting the suggestions would be undefined behaviour.
    EXPECT_FALSE(CompareScalePreference(six, sixToo));
    EXPECT_FALSE(CompareScalePreference(sixToo, six));
}

TEST_F(MasterTrackInspectorTest, ACollectedScaleReplacesTheOneTheFirstSectionTakes) {
    // C then F: the majors on C and F first, then the minors on D and A.
    CxList two;
    two.AddItem(SectionOf(0, 0, 0));
    two.AddItem(SectionOf(0, 0, 1));
    const std::vector<Scale> found = ScalesForSections(libraries.scales, two);
    ASSERT_GE(found.size(), 4u);
    std::vector<std::string> first;
    for (size_t i = 0; i < 4; ++i) {
        Scale scale = found[i];
        first.emplace_back(scale.ReadableName());
    }
    EXPECT_EQ((Steps{"C Major", "F Major", "D Minor", "A Minor"}), first);
    // No sections means no suggestions, and not every scale of the library because nothing ruled
    // one out.
    EXPECT_TRUE(ScalesForSections(libraries.scales, CxList()).empty());

    // The button of the actions tab opens the list; the number of its scale lines.
    const auto openList = [&](int32 sections) -> size_t {
        // Opening anew rebuilds the page for the present selection. The helper answers 0 when the
        // button, the click or the list fails, so the comparison at the caller reports the
        // problem.
        OpenOnSections(sections);
        EXPECT_TRUE(main.window->LockViews());
        inspector->SelectLayerByKind(UIInspector::kKindActions);
        main.window->UnlockViews();
        // The panel moves to the page's size before its button is where it is drawn.
        EXPECT_TRUE(
            UIDriver::WaitUntil([&] { return !main.window->IsLayerAnimating(inspector->Link().layer); }));
        EXPECT_TRUE(UIDriver::WaitIdle(main.window));
        UIView* collect = nullptr;
        EXPECT_TRUE(main.window->LockViews());
        for (int32 i = 0; i < inspector->ActionsPage()->CountChildren(); ++i) {
            auto* control = dynamic_cast<UIControl*>(inspector->ActionsPage()->ChildAt(i));
            if (control != nullptr && control->Label() != nullptr &&
                std::string(control->Label()) == MasterTrackInspector::kCollectScales)
                collect = control;
        }
        const CxRect at = collect != nullptr ? collect->Frame() : CxRect();
        // Counted before the click: the list opens as a layer of its own, so a higher number tells
        // that it is there. Its name alone could not be waited for as simply if an older list were
        // still open.
        const int32 layers = main.window->CountLayers();
        main.window->UnlockViews();
        // The conditions run from left to right and stop at the first that fails, so no time is
        // spent waiting for a list that no click could have opened.
        if (collect == nullptr || !UIDriver::Click(main.window, at.Center()) ||
            !UIDriver::WaitUntil([&] { return main.window->CountLayers() > layers; }) ||
            !UIDriver::WaitIdle(main.window))
            return 0;
        size_t lines = 0;
        EXPECT_TRUE(main.window->LockViews());
        if (UIView* listed = main.window->FindViewInLayers("possiblescales"))
            for (int32 i = 0; i < listed->CountChildren(); ++i)
                lines += listed->ChildAt(i)->Name() != nullptr &&
                         std::string(listed->ChildAt(i)->Name()) == "scale";
        main.window->UnlockViews();
        return lines;
    };
    // Two C major chords fit more scales than the list shows: it stops at twenty.
    const Chord second = SectionOf(0, 0, 1)->chord;
    SectionOf(0, 0, 1)->chord = SectionOf(0, 0, 0)->chord;
    ASSERT_GT(ScalesForSections(libraries.scales, two).size(), size_t(MasterTrackInspector::kScalesListed));
    const int32 before = main.window->CountLayers();
    ASSERT_EQ(size_t(MasterTrackInspector::kScalesListed), openList(2));
    ASSERT_TRUE(main.window->LockViews());
    // The list is closed only if it is still open, since closing the top layer without it would
    // take away the page's own panel.
    if (main.window->CountLayers() > before)
        main.window->CloseTopLayer(true);
    main.window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    SectionOf(0, 0, 1)->chord = second;

    // The sections take their scale from their line: the line's scale changes.
    Line(0, 0)->scale.SetByName("Dorian", 2);
    // This scale must be enabled to be in effect for the line's sections, which have none of their
    // own. It also differs from the C Major picked below, so the pick makes a visible change.
    Line(0, 0)->scale.enabled = true;
    const int32 layers = main.window->CountLayers();
    // The second chord is F again, so the list has as many lines as were found at the start,
    // although the line has another scale by now: the suggestions follow from the chords.
    EXPECT_EQ(found.size(), openList(2));
    ASSERT_TRUE(main.window->LockViews());
    // Finds a line of the list by its name; the results below show that it is the first
    // suggestion, C Major.
    UIView* line = main.window->FindViewInLayers("scale");
    const CxRect lineAt = line != nullptr ? line->Frame() : CxRect();
    main.window->UnlockViews();
    ASSERT_NE(nullptr, line);
    steps.Clear();
    ASSERT_TRUE(UIDriver::Click(main.window, lineAt.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return main.window->CountLayers() == layers; }));
    // The list goes on the window's thread; the line's scale changes on the page's looper.
    WaitHandled();
    EXPECT_STREQ("Major", Line(0, 0)->scale.name);
    EXPECT_EQ(0, Line(0, 0)->scale.Base());
    // The section must not have been given a scale of its own. The change belongs to the fragment
    // that the scale was inherited from, so the other sections of the line follow it too.
    EXPECT_FALSE(SectionOf(0, 0, 0)->scale.IsUsable());
    EXPECT_EQ(Steps{"Scale changed to 'C Major'"}, steps.All());
}

TEST_F(MasterTrackInspectorTest, SelectedChordsAreSavedAsAProgressionOnceTheNameIsConfirmed) {
    TempFolder folder;
    ChordProgressionDB library(folder.Path().c_str());
    inspector.reset();
    MasterTrackHost host = Host();
    host.progressionLibrary = [&library] { return &library; };
    inspector = std::make_unique<MasterTrackInspector>(&app, std::move(host));
    // C C G C with repeats left out: C - G - C, each chord as long as its section.
    SectionOf(0, 0, 1)->chord = Chord::ChordFromText("C");
    // This flag is set before the page is opened on the sections, and it decides what the first
    // round saves: three chords instead of four.
    CxMessage repeats(MasterTrackInspector::kRemoveRepeatedFlag);
    repeats.AddInt32("state", 1);
    Send(repeats);
    OpenOnSections(4);
    // Looks once and answers null when the view is not there or the views cannot be locked. It
    // serves to wait for a view to disappear, while popupView below waits for one to appear.
    const auto shownView = [&](const char* name) -> UIView* {
        if (!main.window->LockViews())
            return nullptr;
        UIView* view = main.window->FindViewInLayers(name);
        main.window->UnlockViews();
        return view;
    };
    // Popups open after the command has been handled, so the view is polled for. A view that does
    // not come in time gives null, which the callers check for where they go on to use it.
    const auto popupView = [&](const char* name) {
        UIView* view = nullptr;
        UIDriver::WaitUntil([&] { return (view = shownView(name)) != nullptr; });
        return view;
    };
    const auto click = [&](UIView* view) {
        ASSERT_TRUE(main.window->LockViews());
        const CxRect frame = view->Frame();
        main.window->UnlockViews();
        ASSERT_TRUE(UIDriver::Click(main.window,
                                    CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2)));
    };
    // The first round saves C - G - C under a free name. The second saves the chords with the
    // repeat under the same name, which brings up the question and then replaces the first record.
    for (int32 round = 0; round < 2; ++round) {
        Send(MasterTrackInspector::kSaveProgression);
        auto* name = static_cast<UITextControlWin32*>(popupView("labl"));
        ASSERT_NE(nullptr, name);
        EXPECT_STREQ(round == 0 ? "C - G - C" : "C - C - G - C", name->Text());
        name->SetText("Mine");
        EXPECT_STREQ("User", static_cast<UITextControlWin32*>(popupView("grp"))->Text());
        UIView* ok = popupView("OK");
        ASSERT_NE(nullptr, ok);
        click(ok);
        // The name pop-up closes; the second time the name is taken and a question comes first.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return shownView("labl") == nullptr; }));
        // The question's button has the same name as the one in the name popup. The popup must be
        // gone before that name is looked up again, or the old button could be found and clicked.
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
        if (round == 1) {
            UIView* question = popupView("OK");
            ASSERT_NE(nullptr, question);
            click(question);
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return shownView("OK") == nullptr; }));
        }
        // The second time the repeat stays in.
        repeats.ReplaceInt32("state", 0);
        Send(repeats);
    }
    ChordProgression saved;
    ASSERT_EQ(0, library.FindProgression("Mine", "User", &saved));
    ASSERT_EQ(4, saved.CountChords());
    // Four chords in a single record show that the second save replaced the first and did not add
    // a record with the same name beside it.
    EXPECT_EQ(1, library.CountRecords());
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(1024, saved.ChordAt(i)->length) << i;

    // With "Open Progressions Browser" the browser opens and selects the saved record.
    ReceivedMessages::Instance().Clear();
    // Stands in for the browser: a context with this name under the app receives what the page
    // sends to it and passes it to the recording handler.
    Context browser{"ProgressionDB", &app};
    browser.handler = &ReceivedMessages::Handle;
    CxMessage openBrowser(MasterTrackInspector::kOpenBrowserFlag);
    openBrowser.AddInt32("state", 1);
    Send(openBrowser);
    Send(MasterTrackInspector::kSaveProgression);
    auto* name = static_cast<UITextControlWin32*>(popupView("labl"));
    ASSERT_NE(nullptr, name);
    name->SetText("Theirs");
    click(popupView("OK"));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ReceivedMessages::Instance().Count() >= 2; }));
    std::vector<CxMessage> received;
    {
        // The messages arrive on another thread, so they are copied under the lock and examined
        // afterwards. Their order counts: the browser has to be open before it can select the
        // saved record.
        std::lock_guard guard(ReceivedMessages::Instance().mutex);
        received = ReceivedMessages::Instance().messages;
    }
    EXPECT_EQ(FourCC("Open"), received[0].what);
    EXPECT_EQ(FourCC("SlSt"), received[1].what);
    EXPECT_STREQ("Theirs", received[1].GetString("name"));
    EXPECT_STREQ("User", received[1].GetString("group"));
    EXPECT_EQ(0, library.FindProgression("Theirs", "User", nullptr));
}

namespace {

// The page over the shipped rule sets, in a folder of their own.
class MasterTrackGeneratorTest : public MasterTrackInspectorTest {
protected:
    void SetUp() override {
        MasterTrackInspectorTest::SetUp();
        // The fixture takes ownership of the library that is returned. The page already exists by
        // now, so it has to look up the global library when it is opened and not when it is
        // constructed.
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        previousRules = gChordRulesDB;
        gChordRulesDB = rules.get();
    }
    void TearDown() override {
        // The page is destroyed first, while the global still points to the rules it may use. Only
        // then is the former library restored, before the fixture's own one is freed with the
        // members.
        MasterTrackInspectorTest::TearDown();
        gChordRulesDB = previousRules;
    }
    void SendState(uint32 code, int32 state) {
        CxMessage message(code);
        message.AddInt32("state", state);
        Send(message);
    }

    // Declared before the rules, so the folder is destroyed after the library that was created in
    // it.
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules;
    ChordRulesDB* previousRules = nullptr;
};

} // namespace

TEST_F(MasterTrackGeneratorTest, TheSelectionsTimeIsFilledWithAProgressionInOneStep) {
    // Two sections of 4/4: 8 beats propose one chord a bar, on a slider up to 8.9.
    OpenOnSections(2);
    ASSERT_NE(nullptr, inspector->ChordCountSlider());
    // Two sections are 2048 ticks, or 8 beats, and at 4 beats a bar that makes 2 chords. The
    // slider holds a fraction that is cut off when the count is read, so a maximum of 8.9 still
    // gives 8.
    EXPECT_EQ(2, int32(inspector->ChordCountSlider()->GetValue()));
    EXPECT_FLOAT_EQ(8.9f, inspector->ChordCountSlider()->Maximum());
    ASSERT_NE(nullptr, inspector->GeneratorRules()->Menu()->FindMarkedItem());
    EXPECT_GT(inspector->GeneratorRuleSet().Length(), 0);
    eventNames.Clear();
    Send(MasterTrackInspector::kGenerate);
    EXPECT_EQ(Steps{"Progression generated to region"}, steps.All());
    EXPECT_FALSE(eventNames.All().empty());
    // The first 8 beats hold new sections end to end; the G after them stays.
    int32 covered = 0, first = 0;
    // Adds up the sections that start before tick 2048. A sum of exactly 2048 means that they
    // neither leave time empty nor reach into the G that was not selected.
    for (int32 i = 0; i < Line(0, 0)->CountChildren(); ++i) {
        SongFragment* section = Line(0, 0)->ChildAt(i);
        if (section->position < 2048) {
            covered += section->length;
            ++first;
        }
    }
    EXPECT_EQ(2048, covered);
    EXPECT_EQ(2, first);
    EXPECT_EQ("G Major", ChordOf(song->FragmentAt(2048, SongFragment::kSectionLevel)));

    // Keeping the rhythm: the count follows the sections and the sections stay where they are.
    SendState(MasterTrackInspector::kKeepRhythmFlag, 1);
    // The three sections are the two just generated and the G behind them. The slider is locked
    // because the number of chords now follows from the sections.
    OpenOnSections(3);
    EXPECT_FALSE(inspector->ChordCountSlider()->IsEnabled());
    EXPECT_EQ(3, int32(inspector->ChordCountSlider()->GetValue()));
    const Spans before = SpansOf(Line(0, 0));
    steps.Clear();
    Send(MasterTrackInspector::kGenerate);
    // Only places and lengths are compared. The chords themselves may change, since replacing them
    // is the purpose of the command.
    EXPECT_EQ(before, SpansOf(Line(0, 0)));
    EXPECT_EQ(Steps{"Progression generated to region"}, steps.All());
    EXPECT_EQ(1, inspector->KeepRhythm());
}

// Turned on, the rules override takes the set in effect, and the "Chord Rules:" popup marks and shows
// that set whatever it showed before.
TEST_F(MasterTrackGeneratorTest, TheRulesOverrideTurnedOnShowsTheSetInEffect) {
    Open(Part(0));
    UIPopupField* popup = inspector->RulesPopup();
    ASSERT_GE(popup->Menu()->CountItems(), 2);
    // Reads the rule set's name from the item's message, because the label may be worded
    // differently. A missing item or message gives an empty string, so the result of a search for
    // the marked item can be passed in unchecked.
    const auto nameOf = [](UIMenuItem* item) {
        const char* name = nullptr;
        if (item == nullptr || item->Message() == nullptr ||
            item->Message()->FindString("rulename", &name) != kCxOk)
            return std::string();
        return std::string(name != nullptr ? name : "");
    };
    const std::string inEffect = nameOf(popup->Menu()->ItemAt(0));
    const std::string other = nameOf(popup->Menu()->ItemAt(1));
    song->GetRoot()->ruleSetName.SetTo(other.c_str());
    Open(Part(0));
    ASSERT_EQ(other, nameOf(inspector->RulesPopup()->Menu()->FindMarkedItem()));
    // The song's set changes elsewhere; the page is not told.
    song->GetRoot()->ruleSetName.SetTo(inEffect.c_str());
    // The page still shows the other set, since nobody told it of the change. Switching the
    // override on must take the name from the song as it is now and not from the popup.
    SendState(MasterTrackInspector::kRuleOverride, 1);
    EXPECT_EQ(inEffect, std::string(Part(0)->ruleSetName.Text()));
    ASSERT_TRUE(main.window->LockViews());
    // The popup is fetched again in case the edit made the page build a new one; the earlier
    // pointer could then be stale.
    popup = inspector->RulesPopup();
    const std::string marked = nameOf(popup->Menu()->FindMarkedItem());
    const std::string face = popup->Label() != nullptr ? popup->Label() : "";
    const bool enabled = popup->IsEnabled();
    main.window->UnlockViews();
    EXPECT_EQ(inEffect, marked);
    EXPECT_EQ(popup->Menu()->ItemAt(0)->Label(), face);
    EXPECT_TRUE(enabled);
}

TEST_F(MasterTrackGeneratorTest, WithoutARuleSetOrARangeNothingIsGeneratedOrRecorded) {
    // Less than a beat selected: no generator offered, and the code does nothing.
    SectionOf(0, 0, 0)->length = 200;
    // The first section has 200 ticks left, less than the 256 of a beat, which is too short to
    // generate into. The structure is updated before the page is opened so that it measures the
    // new length.
    song->UpdateStructure();
    OpenOnSections(1);
    EXPECT_EQ(nullptr, inspector->ChordCountSlider());
    const Spans before = SpansOf(Line(0, 0));
    Send(MasterTrackInspector::kGenerate);
    // No rule set in the library: the menu has nothing marked.
    gChordRulesDB = nullptr;
    OpenOnSections(3);
    // The menu is still built when no library exists; it just has no marked set. The command must
    // therefore cope with a missing selection and not count on the control being absent.
    ASSERT_NE(nullptr, inspector->GeneratorRules());
    EXPECT_EQ(nullptr, inspector->GeneratorRules()->Menu()->FindMarkedItem());
    Send(MasterTrackInspector::kGenerate);
    EXPECT_EQ(before, SpansOf(Line(0, 0)));
    EXPECT_TRUE(steps.All().empty());
}

TEST_F(MasterTrackInspectorTest, TheSelectedChordsGoToTheProgressionEditorAndTheRegionPlays) {
    std::string opened;
    std::vector<int32> lengths;
    std::vector<bool> played;
    inspector.reset();
    MasterTrackHost host = Host();
    // The progression is only lent for the duration of the call, so its name and lengths are
    // copied out here.
    host.openInProgressionEditor = [&](const ChordProgression& progression) {
        opened = progression.GetName();
        for (int32 i = 0; i < progression.CountChords(); ++i)
            lengths.push_back(progression.ChordAt(i)->length);
    };
    host.startPlayback = [&](bool loop) { played.push_back(loop); };
    inspector = std::make_unique<MasterTrackInspector>(&app, std::move(host));
    OpenOnSections(3);
    Send(MasterTrackInspector::kOpenInEditor);
    EXPECT_EQ("C - F - G", opened);
    EXPECT_EQ((std::vector<int32>{1024, 1024, 1024}), lengths);
    // The song's selection gives the region and the loop; the page's first section alone plays unlooped.
    Send(MasterTrackInspector::kRegionAndPlay);
    // The three selected sections give one region from 0 to 3 * 1024 = 3072, and playback starts
    // looped. Once the selection is gone, the first section alone is played without a loop.
    EXPECT_EQ((std::pair<int32, int32>{0, 3072}), region);
    song->GetRoot()->ClearSelection();
    Send(MasterTrackInspector::kRegionAndPlay);
    EXPECT_EQ((std::pair<int32, int32>{0, 1024}), region);
    EXPECT_EQ((std::vector<bool>{true, false}), played);
}

// A section's own scale field is the whole picker: a click on its base note opens the note menu and a
// click on its scale opens the library's scales; each pick becomes the section's scale as one step.
TEST_F(MasterTrackInspectorTest, TheScaleFieldsMenusPickTheSectionsScale) {
    SongFragment* section = SectionOf(0, 0, 1);
    section->scale.SetByName("Major", 0);
    section->scale.enabled = true;
    Open(section);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !main.window->IsLayerAnimating(inspector->Link().layer); }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    steps.Clear();
    ScaleController* field = inspector->ScaleControl();
    // Takes a function that finds the part of the field to click, so the same steps serve the base
    // note and the scale. The lookup runs under the view lock, which is released before any input
    // is injected, as the window has to handle that input.
    const auto pick = [&](UIView* (*part)(ScaleController*), const char* item) {
        ASSERT_TRUE(main.window->LockViews());
        UIView* shown = part(field);
        const bool placed = shown != nullptr && shown->Window() == main.window && shown->Frame().Width() > 0;
        const CxPoint at = placed ? shown->Frame().Center() : CxPoint();
        main.window->UnlockViews();
        ASSERT_TRUE(placed) << "the field is a picker with this menu";
        main.native->InjectMotion(int32(at.x), int32(at.y), 0);
        main.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        main.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
        ASSERT_TRUE(UIDriver::ChooseMenuItem(item));
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    };
    // A failed ASSERT inside the helper leaves only the helper. This wrapper ends the test as
    // well, so it does not go on to wait for a step that cannot come.
    ASSERT_NO_FATAL_FAILURE(pick([](ScaleController* c) -> UIView* { return c->BaseSelector(); }, "D"));
    // The menu closes before the page has handled the pick, so the step is waited for. More than
    // one step for one pick would also fail here.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        WaitHandled();
        return steps.All().size() == 1u;
    }));
    EXPECT_EQ(Steps{"Scale changed to D Major @4.00"}, steps.All());
    EXPECT_EQ(2, section->scale.Base());
    ASSERT_NO_FATAL_FAILURE(pick([](ScaleController* c) -> UIView* { return c->ScalePopup(); }, "Minor"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        WaitHandled();
        return steps.All().size() == 2u;
    }));
    // The second pick changes the scale but keeps the D chosen before it, so the base note must
    // have been stored and not just displayed.
    EXPECT_EQ("Scale changed to D Minor @4.00", steps.All()[1]);
    Scale dMinor;
    dMinor.SetByName("Minor", 2);
    EXPECT_TRUE(section->scale.enabled);
    // Compares the notes themselves, one pitch class at a time, so the result does not depend on
    // how the library spells the scale's name.
    for (int16 k = 0; k < 12; ++k)
        EXPECT_EQ(dMinor.ContainsPitchClass(k), section->scale.ContainsPitchClass(k)) << k;
    EXPECT_EQ(0, song->GetRoot()->scale.Base()) << "the song keeps its own scale";
}

TEST_F(MasterTrackInspectorTest, ThePlayButtonsAskForTheControllersPreview) {
    std::vector<std::pair<uint32, void*>> asked;
    inspector.reset();
    MasterTrackHost host = Host();
    host.preview = [&](CxMessage* message) {
        // Stays null when the message lacks the field, and the comparison at the end then fails.
        void* controller = nullptr;
        message->FindPointer(message->what == MasterTrackInspector::kChordPreview ? "chordcontroller"
                                                                                  : "scalecontroller",
                             &controller);
        asked.emplace_back(message->what, controller);
    };
    inspector = std::make_unique<MasterTrackInspector>(&app, std::move(host));
    // The scale's toggle is live where the section has a scale of its own.
    SectionOf(0, 0, 1)->scale.SetByName("Dorian", 2);
    SectionOf(0, 0, 1)->scale.enabled = true;
    Open(SectionOf(0, 0, 1));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !main.window->IsLayerAnimating(inspector->Link().layer); }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    // Each picker's own preview toggle.
    ASSERT_TRUE(main.window->LockViews());
    UIView* chordPreview = inspector->ChordController()->PreviewButton();
    UIView* scalePreview = inspector->ScaleControl()->PreviewButton();
    main.window->UnlockViews();
    ASSERT_NE(nullptr, chordPreview);
    // The toggles are clicked one after the other, and each request is waited for before the next
    // click. This fixes the order in which they are recorded, chord first and scale second.
    for (UIView* button : {chordPreview, scalePreview}) {
        ASSERT_TRUE(main.window->LockViews());
        const CxRect at = button != nullptr ? button->Frame() : CxRect();
        main.window->UnlockViews();
        ASSERT_NE(nullptr, button);
        ASSERT_TRUE(UIDriver::Click(main.window, at.Center()));
        // The request reaches the host on the page's looper, which the window's idle does not cover.
        WaitHandled();
    }
    using Asked = std::vector<std::pair<uint32, void*>>;
    EXPECT_EQ((Asked{{MasterTrackInspector::kChordPreview, inspector->ChordController()},
                     {MasterTrackInspector::kScalePreview, inspector->ScaleControl()}}),
              asked);
}

namespace {

// The record requests the main window's looper receives, read by the test thread.
struct RecordRequests {
    std::mutex mutex;
    std::vector<CxMessage> received;
    // Returns a copy made under the lock, so the test thread can poll it while the window's looper
    // is still adding messages.
    std::vector<CxMessage> All() {
        std::lock_guard guard(mutex);
        return received;
    }
};

// The message is copied, because the test reads it long after this call has returned. The cookie
// must be the same object that was passed when the handler was added.
bool KeepRecordRequest(void* cookie, CxMessage* message) {
    auto* requests = static_cast<RecordRequests*>(cookie);
    std::lock_guard guard(requests->mutex);
    requests->received.push_back(*message);
    return true;
}

// A section's chord field is the whole picker: a click on its root opens the root menu and the pick
// changes the section's chord as one step; its record toggle asks the main window for the MIDI take.
TEST_F(MasterTrackInspectorTest, TheChordFieldsRootMenuAndRecordToggleReachTheSection) {
    RecordRequests requests;
    main.window->AddHandler(UIChordController::kRecordRequest, &KeepRecordRequest, &requests);
    Open(SectionOf(0, 0, 1));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !main.window->IsLayerAnimating(inspector->Link().layer); }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    steps.Clear();
    UIChordController* field = inspector->ChordController();
    const auto centreOf = [&](UIView* view) {
        EXPECT_TRUE(main.window->LockViews());
        const CxPoint centre = view->Frame().Center();
        main.window->UnlockViews();
        return centre;
    };
    const CxPoint root =
        centreOf(field->RootSelector() != nullptr ? static_cast<UIView*>(field->RootSelector()) : field);
    main.native->InjectMotion(int32(root.x), int32(root.y), 0);
    main.native->InjectButton(int32(root.x), int32(root.y), UIDriver::kPrimary, true, 0);
    main.native->InjectButton(int32(root.x), int32(root.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("D"));
    // The pick is handled after the menu has closed, so the chord is polled for. A base of 2 is D,
    // and the degree of 0 below shows that it is stored as a note and not as a degree of the
    // scale.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        WaitHandled();
        return SectionOf(0, 0, 1)->chord.base == 2;
    }));
    EXPECT_EQ(0, SectionOf(0, 0, 1)->chord.degree);
    const Steps recorded = steps.All();
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ(0u, recorded[0].find("Chord changed to D"));

    ASSERT_NE(nullptr, field->RecordButton());
    ASSERT_TRUE(UIDriver::Click(main.window, centreOf(field->RecordButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        WaitHandled();
        return !requests.All().empty();
    }));
    // Removed before the requests are read and before they go out of scope, since the window
    // outlives this local object. The arguments are the same as when it was added.
    main.window->RemoveHandler(UIChordController::kRecordRequest, &KeepRecordRequest, &requests);
    const CxMessage request = requests.All()[0];
    void* instance = nullptr;
    void* callback = nullptr;
    request.FindPointer("recorder_instance", &instance);
    request.FindPointer("recorder_callback", &callback);
    // The request names the field itself as the receiver of the recorded chord, together with a
    // callback, so the main window can deliver the result without knowing the page.
    EXPECT_EQ(static_cast<void*>(field), instance);
    EXPECT_NE(nullptr, callback);
}

} // namespace
