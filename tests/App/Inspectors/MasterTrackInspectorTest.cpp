// The "Master Track" page over a headless main window and a small composition: what it shows for the
// fragment it is opened on, and what its edits and section commands do to the song, the history and the
// notifications.
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace songtest;

namespace {

// Texts recorded from any thread.
class Texts {
public:
    void Add(const char* text) {
        std::lock_guard guard(mMutex);
        mTexts.emplace_back(text != nullptr ? text : "");
    }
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

struct HeadlessPlatform {
    HeadlessPlatform() { ::setenv("VELLATONE_PLATFORM", "headless", 1); }
};

// Two parts of two lines each; each line holds C, F, G, C (1024 ticks each) except where a test builds
// its own song. The first part's first line is the song editor's active view.
class MasterTrackInspectorTest : public ::testing::Test, HeadlessPlatform {
protected:
    void SetUp() override {
        ModelSettings::ResetAll();
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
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
    void TearDown() override {
        inspector.reset();
        ModelSettings::ResetAll();
    }
    static void Heard(void* cookie, Context*, void*, int32, CxMessage*) {
        static_cast<Texts*>(cookie)->Add("event");
    }

    MasterTrackHost Host() {
        MasterTrackHost host;
        host.mainWindow = [this] { return main.window; };
        host.lockSong = [this]() -> Song* {
            if (song == nullptr)
                return nullptr;
            song->GetLock().Lock();
            return song.get();
        };
        host.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
        host.recordHistoryStep = [this](const char* text) { steps.Add(text); };
        host.alert = [this](const char* text) { alerts.Add(text); };
        host.infoAlert = [this](const char* text) { alerts.Add(text); };
        host.closestMatch = [this] { return closestMatch; };
        host.playhead = [this] { return playhead; };
        host.setPlayhead = [this](int32 tick) { playhead = tick; };
        host.activeView = [this] { return activeView; };
        return host;
    }

    SongFragment* Part(int32 p) { return song->GetRoot()->ChildAt(p); }
    SongFragment* Line(int32 p, int32 l) { return Part(p)->ChildAt(l); }
    SongFragment* SectionOf(int32 p, int32 l, int32 s) { return Line(p, l)->ChildAt(s); }

    // The song editor's request, as it makes it on a right click.
    void Open(SongFragment* fragment) {
        MasterTrackInspector::RequestOpen(inspector.get(), fragment, main.window, CxPoint(10, 10));
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }
    void Send(CxMessage& message) {
        main.window->PostMessageTo(&message, inspector.get());
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }
    void Send(uint32 code) {
        CxMessage message(code);
        Send(message);
    }

    Context app{"app"};
    Context events{"listener", &app};
    Texts eventNames;
    TestWindow main{900, 700, "editorwindow"};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    StandardHarmonyLibraries libraries;
    std::unique_ptr<MasterTrackInspector> inspector;
    Texts steps;
    Texts alerts;
    bool closestMatch = true;
    int32 playhead = 0;
    SongFragment* activeView = nullptr;
};

using Steps = std::vector<std::string>;

} // namespace

TEST_F(MasterTrackInspectorTest, AnOpenForAnUnselectedFragmentShowsJustThatOne) {
    for (int32 s = 0; s < 3; ++s)
        SectionOf(0, 0, s)->selected = 1;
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
    EXPECT_EQ(SectionOf(1, 1, 0), inspector->CurrentFragment());
}

TEST_F(MasterTrackInspectorTest, EachLevelShowsItsRowsAndTheValuesInEffect) {
    // A line that inherits its tempo shows it in a disabled controller.
    song->GetRoot()->tempo = 96.0f;
    Open(Line(0, 1));
    EXPECT_EQ(0, inspector->TempoOverride()->Value());
    EXPECT_TRUE(inspector->TempoOverride()->IsEnabled());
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
    EXPECT_TRUE(inspector->ChordController()->IsEnabled());

    // The song level: its own values, with the overrides on and fixed.
    song->GetRoot()->chordNotation = 3;
    Open(song->GetRoot());
    EXPECT_STREQ("Harmonic Function Notation (S, D, T...)", inspector->NamingPopup()->Label());
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inspector->NamingPopup()->Menu()->ItemAt(i)->IsMarked());
    EXPECT_FALSE(inspector->RowOf("composer")->IsHiddenSelf());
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
    Send(rename);
    EXPECT_EQ(Steps{MasterTrackInspector::kRenameFailed}, alerts.All());
    EXPECT_STREQ("Line 2", Line(0, 1)->GetName());
    EXPECT_STREQ("Line 2", inspector->NameField()->Text());
    // A free name is taken, without a history step.
    inspector->NameField()->SetText("Bridge");
    Send(rename);
    EXPECT_STREQ("Bridge", Line(0, 1)->GetName());
    EXPECT_TRUE(steps.All().empty());
}

TEST_F(MasterTrackInspectorTest, ChordFieldsChangeOnePartOfTheChordEach) {
    struct Case {
        const char* field;
        int32 value;
        int32 octave, bass; // expected; -99 not checked
    };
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
        EXPECT_NE(std::string::npos, steps.All()[0].find("@0.00"));
    }
    // A chord type by name keeps the root.
    steps.Clear();
    Open(SectionOf(0, 0, 1));
    CxMessage named(MasterTrackInspector::kChord);
    named.AddString("name", "Minor 7th");
    Send(named);
    EXPECT_EQ(5, SectionOf(0, 0, 1)->chord.base);
    EXPECT_EQ(Steps{"Chord changed to F Minor 7th @4.00"}, steps.All());
}

TEST_F(MasterTrackInspectorTest, TheSongsNewScaleWithClosestMatchKeepsEveryDegree) {
    Open(song->GetRoot());
    auto* controller = inspector->ScaleControl();
    Scale dMinor;
    dMinor.SetByName("Minor", 2);
    controller->scale = dMinor;
    CxList sections;
    song->GetRoot()->CollectByLevel(sections, 3, 3, false);
    std::vector<int32> before;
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
        EXPECT_EQ(before[size_t(i)], dMinor.DegreeOf(chord.base, &alteration)) << i;
        EXPECT_EQ(0, chord.degree) << "stays in note names";
    }
    Chord first = SectionOf(0, 0, 0)->chord;
    EXPECT_STREQ("D Minor", first.NameText(0, &dMinor));
}

TEST_F(MasterTrackInspectorTest, ALinesLengthCutsOrAddsTimeAtItsEnd) {
    SongFragment* line = Line(0, 1); // 8 quarter notes from tick 4096
    const int32 songLength = song->GetRoot()->length;
    // Selected, as the song editor's right click leaves it: the page follows the selection.
    line->selected = 1;
    Open(line);
    inspector->LengthChanged(6);
    EXPECT_EQ((Steps{"2 beats removed", "Section length set to 6"}), steps.All());
    EXPECT_EQ(6 * 256, line->length);
    EXPECT_EQ(songLength - 512, song->GetRoot()->length);
    steps.Clear();
    inspector->LengthChanged(10);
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
    SongFragment* line = FirstLine(*song);
    line->ChildAt(0)->selected = 1;
    Open(nullptr);
    Send(MasterTrackInspector::kDelete);
    EXPECT_EQ(4, line->CountChildren());
    EXPECT_EQ(0, line->ChildAt(0)->selected);
    line->ChildAt(1)->selected = 1;
    Send(MasterTrackInspector::kDelete);
    ASSERT_EQ(3, line->CountChildren());
    EXPECT_EQ(2048, line->ChildAt(0)->length);
    EXPECT_EQ(4096, line->length);
    EXPECT_EQ(Steps{"Master track chord(s) deleted"}, steps.All());

    // Sections 2 and 3 of a line of four: the copies follow section 3.
    SongFragment* other = Line(1, 0);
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
    EXPECT_EQ((Steps{"C Major", "G Major", "A Minor", "G Major", "A Minor", "F Major"}), names);
    EXPECT_EQ(Steps{"Master track chord(s) duplicated"}, steps.All());
}

TEST_F(MasterTrackInspectorTest, AnEditOnAFragmentAnUndoTookAwayDoesNothing) {
    Open(SectionOf(0, 0, 0));
    // The composition is replaced, as an undo does; the page still holds the old section.
    auto replaced = std::move(song);
    song = std::make_unique<Song>();
    Build(*song, {Node("Part 1", {LineOf("Line 1", {"C"})})});
    CxMessage change(MasterTrackInspector::kChord);
    change.AddInt32("octave", 3);
    Send(change);
    EXPECT_EQ(Chord::kOctaveUnset, replaced->GetRoot()->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord.Octave());
    EXPECT_TRUE(steps.All().empty());
    inspector->LengthChanged(3);
    EXPECT_TRUE(steps.All().empty());
}
