// MIDI files dropped on the song editor's track rows through the headless window: read on a worker, the
// first phrase lands in the lane at the snapped beat (or, on the header, replaces the track's phrases from
// its start) as one "MIDI file dropped" step; Ctrl takes the chord-relative form; files that give nothing
// say so and change nothing. Over the master track a dragged file shows its chords as a strip, and dropped
// there lays them into the master track.
#include "App/SongEditor/SongEditorMidiDrop.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "SongEditorFixture.h"
#include "support/ContextEvents.h"
#include "support/DropCacheHeld.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

constexpr int32 kQuarter = 96;

class SongEditorMidiDropTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        MidiImporter::FreeDropContext();
        context.alert = [this](const char* text) {
            std::lock_guard guard(alertLock);
            alerts.emplace_back(text);
        };
        // A melody of three notes on channel 1 and a held triad on channel 2.
        MidiFixture fixture;
        fixture.Chunk()
            .Name("Lead")
            .Note(0, 0, 72, kQuarter)
            .Note(kQuarter, 0, 76, kQuarter)
            .Note(2 * kQuarter, 0, 79, kQuarter);
        fixture.Chunk().Name("Pad");
        for (int32 pitch : {60, 64, 67})
            fixture.Note(0, 1, pitch, 4 * kQuarter);
        melody = folder.Path() + "/Tune.MID";
        fixture.Save(melody);
    }
    void TearDown() override {
        NativeWindowHeadless::SetVirtualModifierKeys(0);
        MidiImporter::FreeDropContext();
        SongEditorFixture::TearDown();
    }
    // Drops the file at the window point and waits until the song editor has placed or refused it.
    void DropAt(CxPoint point, const std::string& path) {
        window->native->InjectDrop(int32(point.x), int32(point.y), {path});
        ASSERT_TRUE(window->Settle());
        ASSERT_TRUE(
            WaitUntil([this] { return editor->PendingMidiDrops() == 0 && window->window->IsIdle(); }));
    }
    float LaneY(int32 track) const {
        const CxRect rect = editor->RowWindowRect(TrackRow(track));
        return (rect.top + rect.bottom) / 2;
    }
    static std::vector<int32> Pitches(const Phrase& phrase) {
        std::vector<int32> pitches;
        for (int32 i = 0; i < phrase.definition.CountNotes(); ++i)
            pitches.push_back(phrase.definition.NoteAt(i).noteindex);
        return pitches;
    }
    std::vector<std::string> Alerts() {
        std::lock_guard guard(alertLock);
        return alerts;
    }

    TempFolder folder;
    std::string melody;
    std::mutex alertLock;
    std::vector<std::string> alerts;
};

TEST_F(SongEditorMidiDropTest, AFileOnALaneLandsOnTheSnappedBeatAsOneStep) {
    Track* track = song.TrackAt(0);
    const int32 before = track->TrackPhraseCount();
    const int32 reads = MidiImporter::DropReads();
    const SongEditorRow& row = TrackRow(0);
    DropAt(CxPoint(XOfTick(row, 16 * 256) + 10, LaneY(0)), melody);
    ASSERT_EQ(track->TrackPhraseCount(), before + 1);
    const Phrase* dropped = track->PhraseAtTick(4096);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->start, 4096);
    EXPECT_TRUE(dropped->selected);
    // The first track of the file, at its MIDI pitches.
    EXPECT_EQ(Pitches(*dropped), (std::vector<int32>{72, 76, 79}));
    EXPECT_NE(dropped->definition.NoteAt(0).noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_EQ(dropped->definition.NoteAt(1).startbeat, 256);
    EXPECT_EQ(steps, std::vector<std::string>{"MIDI file dropped"});
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(song.TrackAt(1)->TrackPhraseCount(), 1);

    // Dropped again with Ctrl held: the chord-relative form, from the same reading of the file.
    NativeWindowHeadless::SetVirtualModifierKeys(kModifierControl);
    DropAt(CxPoint(XOfTick(row, 9 * 256) + 10, LaneY(0)), melody);
    const Phrase* relative = track->PhraseAtTick(2304);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->start, 2304);
    EXPECT_EQ(relative->definition.NoteAt(0).noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_EQ(MidiImporter::DropReads(), reads + 1);
    EXPECT_EQ(steps.size(), 2u);
}

// The dropped phrase becomes the selection of its track alone, and the pages hear of the new selection.
TEST_F(SongEditorMidiDropTest, TheDroppedPhraseIsTheTracksSelectionAndIsAnnounced) {
    Track* track = song.TrackAt(0);
    Phrase* earlier = track->TrackPhraseAt(0);
    ASSERT_NE(earlier, nullptr);
    // Selected as a press selects, under the views and the composition the window paints under.
    Edit([&] {
        earlier->selected = true;
        context.RebuildSelectedPhraseList();
    });
    EventCount told("songeditor:PhraseSelectionChanged");
    DropAt(CxPoint(XOfTick(TrackRow(0), 16 * 256) + 10, LaneY(0)), melody);
    Phrase* dropped = track->PhraseAtTick(4096);
    ASSERT_NE(dropped, nullptr);
    ASSERT_NE(dropped, earlier);
    EXPECT_TRUE(dropped->selected);
    EXPECT_FALSE(earlier->selected);
    EXPECT_EQ(context.selectedPhrases, std::vector<Phrase*>{dropped});
    EXPECT_GE(told.Count(), 1);
}

TEST_F(SongEditorMidiDropTest, AFileOnAHeaderReplacesTheTracksPhrasesFromItsStart) {
    Track* track = song.TrackAt(1);
    track->AddPhrase(tracktest::ChordPhrase(1), 6000);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    DropAt(CxPoint(20, LaneY(1)), melody);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 0);
    EXPECT_EQ(Pitches(*track->TrackPhraseAt(0)), (std::vector<int32>{72, 76, 79}));
    EXPECT_EQ(steps, std::vector<std::string>{"MIDI file dropped"});
    // The other tracks keep theirs.
    EXPECT_EQ(song.TrackAt(0)->TrackPhraseCount(), 1);
    EXPECT_EQ(song.TrackAt(2)->TrackPhraseCount(), 1);
}

// Files dropped with the MIDI file are not the track's: the window gets them, in order, at the point.
TEST_F(SongEditorMidiDropTest, FilesDroppedWithTheMidiFileGoOnToTheWindow) {
    struct Handed {
        std::mutex lock;
        std::vector<std::string> files;
        CxPoint at;
        static bool Take(void* cookie, CxMessage* message) {
            auto* handed = static_cast<Handed*>(cookie);
            std::lock_guard guard(handed->lock);
            const char* file = nullptr;
            for (int32 i = 0; message->FindString("file", &file, i) == kCxOk; ++i)
                handed->files.emplace_back(file);
            message->FindPoint("drop_point", &handed->at);
            return true;
        }
    } handed;
    window->window->AddHandler(FourCC("_DRP"), &Handed::Take, &handed);
    Track* track = song.TrackAt(0);
    const int32 before = track->TrackPhraseCount();
    const CxPoint point(XOfTick(TrackRow(0), 16 * 256) + 10, LaneY(0));
    window->native->InjectDrop(int32(point.x), int32(point.y), {"/m/Bass.qvTRAK", melody, "/m/Second.mid"});
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([this] { return editor->PendingMidiDrops() == 0 && window->window->IsIdle(); }));
    EXPECT_EQ(track->TrackPhraseCount(), before + 1);
    std::lock_guard guard(handed.lock);
    EXPECT_EQ(handed.files, (std::vector<std::string>{"/m/Bass.qvTRAK", "/m/Second.mid"}));
    EXPECT_EQ(handed.at, CxPoint(int32(point.x), int32(point.y)));
}

TEST_F(SongEditorMidiDropTest, FilesThatGiveNoPhraseSaySoAndChangeNothing) {
    const std::string empty = folder.Path() + "/Empty.mid";
    std::ofstream(empty).close();
    MidiFixture tempoOnly;
    tempoOnly.Chunk().Tempo(0, 500000);
    const std::string silent = folder.Path() + "/Silent.mid";
    tempoOnly.Save(silent);
    MidiFixture twoPrograms;
    twoPrograms.Chunk().Program(0, 0, 5).Note(0, 0, 60, kQuarter).Program(kQuarter, 0, 6);
    const std::string programs = folder.Path() + "/Programs.mid";
    twoPrograms.Save(programs);

    Track* track = song.TrackAt(0);
    const SongEditorRow& row = TrackRow(0);
    struct Case {
        std::string path;
        const char* alert;
    };
    for (const Case& c :
         {Case{empty, MidiImporter::kCouldNotOpen}, Case{silent, "Empty tracks found in MIDI file"},
          Case{programs, "Multiple program changes in channel #0!"},
          Case{folder.Path() + "/Missing.mid", MidiImporter::kCouldNotOpen}}) {
        const std::vector<std::string> before = Alerts();
        DropAt(CxPoint(XOfTick(row, 16 * 256) + 10, LaneY(0)), c.path);
        const std::vector<std::string> after = Alerts();
        ASSERT_EQ(after.size(), before.size() + 1) << c.path;
        EXPECT_NE(after.back().find(c.alert), std::string::npos) << after.back();
        // It names the file it speaks of.
        const std::string name = c.path.substr(c.path.find_last_of('/') + 1);
        EXPECT_EQ(after.back().rfind(name + ":\n", 0), 0u) << after.back();
        EXPECT_EQ(track->TrackPhraseCount(), 1) << c.path;
    }
    EXPECT_TRUE(steps.empty());
    // A file that failed is read afresh: once written properly it drops.
    MidiFixture later;
    later.Note(0, 0, 65, kQuarter);
    later.Save(empty);
    DropAt(CxPoint(XOfTick(row, 16 * 256) + 10, LaneY(0)), empty);
    ASSERT_NE(track->PhraseAtTick(4096), nullptr);
    EXPECT_EQ(Pitches(*track->PhraseAtTick(4096)), std::vector<int32>{65});
}

TEST_F(SongEditorMidiDropTest, AFileReadWhileItsTrackWentAwayPlacesNothing) {
    // Another reader holds the drop cache, so the drop's worker waits while the track goes.
    DropCacheHeld cache(melody);
    ASSERT_TRUE(cache.held);
    const int32 id = song.TrackAt(2)->GetId();
    const SongEditorRow& row = TrackRow(2);
    window->native->InjectDrop(int32(XOfTick(row, 0) + 10), int32(LaneY(2)), {melody});
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(editor->PendingMidiDrops(), 1);
    ASSERT_TRUE(window->window->LockViews());
    delete song.RemoveTrackById(id);
    editor->Refresh();
    window->window->UnlockViews();
    cache.Release();
    ASSERT_TRUE(WaitUntil([this] { return editor->PendingMidiDrops() == 0 && window->window->IsIdle(); }));
    EXPECT_EQ(song.CountTracks(), 2);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(Alerts().empty());
}

// A panel going away over the lanes (an inspector sliding out, say) is passed by the pointer's presses
// already: a drop there reaches the lane below too. A panel that is coming still keeps the drop.
class SongEditorMidiDropClockTest : public SongEditorMidiDropTest {
protected:
    std::unique_ptr<CxManualClock> clock = std::make_unique<CxManualClock>();
};

TEST_F(SongEditorMidiDropClockTest, AFileDroppedWhereAPanelFadesOutLandsOnTheLane) {
    Track* track = song.TrackAt(0);
    const SongEditorRow& row = TrackRow(0);
    const CxPoint at(XOfTick(row, 16 * 256) + 10, LaneY(0));
    const CxRect over(at.x - 60, at.y - 30, at.x + 60, at.y + 30);
    const auto panel = [&](float from, float to) {
        ASSERT_TRUE(window->window->LockViews());
        UILayer* layer = window->window->AddLayer(
            new UIPanelView(CxRect(0, 0, over.Width(), over.Height()), "panel", 0xFF808080, 0),
            over.LeftTop(), from, 0, 0, false);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(window->window->AnimateLayer(layer, 1000000, true, from, to, false, false, over, over, true,
                                               true, false),
                  nullptr);
        window->window->UnlockViews();
        // Half way.
        EXPECT_EQ(LayersAfter(*clock, window->window, 500000), 1);
    };
    panel(1.0f, 0.0f);
    const int32 before = track->TrackPhraseCount();
    DropAt(at, melody);
    EXPECT_EQ(track->TrackPhraseCount(), before + 1);
    EXPECT_EQ(steps, std::vector<std::string>{"MIDI file dropped"});
    EXPECT_EQ(LayersAfter(*clock, window->window, 600000), 0);

    // Fading in, it keeps the drop from the lane.
    panel(0.0f, 1.0f);
    DropAt(CxPoint(at.x + 256, at.y), melody);
    EXPECT_EQ(track->TrackPhraseCount(), before + 1);
    EXPECT_EQ(steps.size(), 1u);
    ASSERT_TRUE(window->window->LockViews());
    while (window->window->CountLayers() > 0)
        window->window->CloseTopLayer(true);
    window->window->UnlockViews();
}

// Four triads held two bars each: the analysis finds C, F, G and Am, 2048 ticks long.
class SongEditorMidiChordsTest : public SongEditorMidiDropTest {
protected:
    void SetUp() override {
        SongEditorMidiDropTest::SetUp();
        MidiFixture fixture;
        fixture.Chunk().Name("Pads");
        const int32 chords[4][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {69, 72, 76}};
        for (int32 c = 0; c < 4; ++c)
            for (int32 pitch : chords[c])
                fixture.Note(c * 8 * kQuarter, 0, pitch, 8 * kQuarter);
        progression = folder.Path() + "/Pads.mid";
        fixture.Save(progression);
    }
    CxMessage Drag(const std::string& path, uint32 modifiers) const {
        CxMessage drag(FourCC("_DRP"));
        drag.AddString("file", path.c_str());
        drag.AddInt32("modifiers", int32(modifiers));
        return drag;
    }
    float MasterY() const {
        const CxRect rect = editor->RowWindowRect(Row(kMasterTrackRow));
        return (rect.top + rect.bottom) / 2;
    }
    // A drag move over the view as the window gives it, then the strip's file read landed.
    void Move(float x, float y, const CxMessage* drag, int32 transit = UIView::kTransitInside) {
        ASSERT_TRUE(window->window->LockViews());
        editor->MouseMoved(CxPoint(x, y), transit, drag);
        window->window->UnlockViews();
        ASSERT_TRUE(
            WaitUntil([this] { return editor->PendingMidiDrops() == 0 && window->window->IsIdle(); }));
    }
    CxPoint LayerPosition() {
        CxPoint position;
        window->window->GetLayerInfo(editor->MidiChordStrip()->Layer(), &position, nullptr, nullptr, nullptr);
        return position;
    }
    static std::vector<int32> Lengths(const std::vector<Chord>& chords) {
        std::vector<int32> lengths;
        for (const Chord& chord : chords)
            lengths.push_back(chord.length);
        return lengths;
    }
    std::vector<std::string> ChordsFrom(int32 tick, int32 count) {
        std::vector<std::string> names;
        for (int32 i = 0; i < count; ++i) {
            SongFragment* section = song.FragmentAt(tick, -1);
            if (section == nullptr)
                break;
            Chord chord = section->chord;
            names.emplace_back(
                chord.FormatName(0, section->GetScale(), true, false, nullptr, false, false, nullptr));
            tick = section->position + section->length;
        }
        return names;
    }

    std::string progression;
};

TEST_F(SongEditorMidiChordsTest, AFileOverTheMasterTrackShowsItsChordsFollowingThePointerOrTheSections) {
    const SongEditorRow& master = Row(kMasterTrackRow);
    CxMessage drag = Drag(progression, 0);
    Move(XOfTick(master, 2048) + 2, MasterY(), &drag, UIView::kTransitEntered);
    SongEditorMidiChords* strip = editor->MidiChordStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->Layer(), nullptr);
    ASSERT_EQ(strip->Shown().size(), 4u);
    EXPECT_EQ(Lengths(strip->Shown()), (std::vector<int32>{2048, 2048, 2048, 2048}));
    EXPECT_FLOAT_EQ(LayerPosition().x, XOfTick(master, 2048));
    // The first strip ever brings the Ctrl hint above it.
    ASSERT_NE(strip->Hint(), nullptr);
    EXPECT_EQ(context.GetPreferenceInt("holdownctrlmsg", 0), 1);
    // The strip is drawn: its first box's light blue (0xFF50C0FF at 0.8) over the master track.
    Paint();
    const uint32 pixel =
        window->native->PresentedPixel(int32(XOfTick(master, 2048) + 3), int32(LayerPosition().y + 2));
    EXPECT_GE((pixel >> 16) & 0xFF, 0x50u * 8 / 10) << std::hex << pixel;
    EXPECT_GE((pixel >> 8) & 0xFF, 0xC0u * 8 / 10) << std::hex << pixel;
    EXPECT_GE(pixel & 0xFF, 0xFFu * 8 / 10) << std::hex << pixel;

    // Moving along the row moves it, reading nothing again.
    const int32 reads = MidiImporter::DropReads();
    Move(XOfTick(master, 3072) + 2, MasterY(), &drag);
    EXPECT_FLOAT_EQ(LayerPosition().x, XOfTick(master, 3072));
    // Ctrl: from the start of the section under the pointer, each chord as long as the sections there.
    CxMessage withCtrl = Drag(progression, kModifierControl);
    Move(XOfTick(master, 1024 + 300), MasterY(), &withCtrl);
    EXPECT_TRUE(strip->Anchored());
    EXPECT_FLOAT_EQ(LayerPosition().x, XOfTick(master, 1024));
    EXPECT_EQ(Lengths(strip->Shown()), (std::vector<int32>{1024, 1024, 1024, 1024}));
    UILayer* anchored = strip->Layer();
    Move(XOfTick(master, 1024 + 700), MasterY(), &withCtrl);
    EXPECT_EQ(strip->Layer(), anchored) << "moving within the section keeps the strip";
    EXPECT_EQ(MidiImporter::DropReads(), reads);

    // Onto a track row the strip goes; back on the master track it shows at once.
    Move(XOfTick(master, 2048), LaneY(0), &drag);
    EXPECT_EQ(strip->Layer(), nullptr);
    EXPECT_EQ(window->window->CountLayers(), 0) << "strip and hint gone";
    Move(XOfTick(master, 2048) + 2, MasterY(), &drag);
    EXPECT_NE(strip->Layer(), nullptr);
    EXPECT_EQ(strip->Hint(), nullptr) << "the hint shows once";
    Move(XOfTick(master, 2048) + 2, MasterY(), &drag, UIView::kTransitExited);
    EXPECT_EQ(strip->Layer(), nullptr);
    EXPECT_TRUE(steps.empty());
}

// The window's clock stands still until the test moves it.
class SongEditorMidiChordsClockTest : public SongEditorMidiChordsTest {
protected:
    int32 LayersAfter(int64 microseconds) { return ::LayersAfter(*clock, window->window, microseconds); }
    std::unique_ptr<CxManualClock> clock = std::make_unique<CxManualClock>();
};

TEST_F(SongEditorMidiChordsClockTest, TheCtrlHintClosesAfterFiveSecondsWhileTheStripStays) {
    CxMessage drag = Drag(progression, 0);
    Move(XOfTick(Row(kMasterTrackRow), 2048) + 2, MasterY(), &drag, UIView::kTransitEntered);
    SongEditorMidiChords* strip = editor->MidiChordStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->Layer(), nullptr);
    ASSERT_NE(strip->Hint(), nullptr);
    EXPECT_EQ(LayersAfter(SongEditorMidiChords::kHintHold - 200000), 2);
    EXPECT_EQ(LayersAfter(300000), 1) << "the strip alone";
    EXPECT_TRUE(window->window->HasLayer(strip->Layer()));
    // Leaving the master track takes the strip away and leaves whatever took the hint's place alone.
    Move(XOfTick(Row(kMasterTrackRow), 2048), LaneY(0), &drag);
    EXPECT_EQ(strip->Layer(), nullptr);
    EXPECT_EQ(strip->Hint(), nullptr);
    EXPECT_EQ(window->window->CountLayers(), 0);
}

TEST_F(SongEditorMidiChordsTest, AFileDroppedOnTheMasterTrackLaysItsChordsAsOneStep) {
    // Without Ctrl they come in as new sections of their own lengths from the drop on, as far as the
    // composition goes.
    DropAt(CxPoint(XOfTick(Row(kMasterTrackRow), 0) + 2, MasterY()), progression);
    EXPECT_EQ(ChordsFrom(0, 4), (std::vector<std::string>{"C", "F", "G"}));
    EXPECT_EQ(song.FragmentAt(2048, -1)->length, 2048);
    EXPECT_EQ(song.GetRoot()->length, 6144);
    EXPECT_EQ(steps, std::vector<std::string>{SongEditorMidiChords::kDroppedStep});

    // With Ctrl the sections from the drop on take the chords and keep their lengths.
    NativeWindowHeadless::SetVirtualModifierKeys(kModifierControl);
    DropAt(CxPoint(XOfTick(Row(kMasterTrackRow), 2048) + 2, MasterY()), progression);
    EXPECT_EQ(ChordsFrom(0, 4), (std::vector<std::string>{"C", "C", "F"}));
    EXPECT_EQ(song.FragmentAt(2048, -1)->length, 2048);
    EXPECT_EQ(steps.size(), 2u);
    NativeWindowHeadless::SetVirtualModifierKeys(0);

    // Another composition shown while a dropped file is read: neither takes the chords.
    const std::string again = folder.Path() + "/Again.mid";
    std::filesystem::copy_file(progression, again);
    Song other;
    other.GetRoot()->AddChild(songtest::Node("Other", {songtest::LineOf("O1", {"Dm", "Dm"})}));
    other.InvalidateAll();
    other.UpdateStructure();
    {
        DropCacheHeld cache(again, true);
        ASSERT_TRUE(cache.held);
        window->native->InjectDrop(int32(XOfTick(Row(kMasterTrackRow), 0) + 2), int32(MasterY()), {again});
        ASSERT_TRUE(window->Settle());
        ASSERT_TRUE(window->window->LockViews());
        editor->SetSong(&other);
        window->window->UnlockViews();
    }
    ASSERT_TRUE(WaitUntil([this] { return editor->PendingMidiDrops() == 0 && window->window->IsIdle(); }));
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(other.GetRoot()->length, 2048);
    EXPECT_EQ(other.FragmentAt(0, -1)->length, 1024);
    ASSERT_TRUE(window->window->LockViews());
    editor->SetSong(&song);
    window->window->UnlockViews();

    // A file that cannot be read says so and lays nothing.
    const std::string broken = folder.Path() + "/Broken.mid";
    std::ofstream(broken, std::ios::binary) << "MThd";
    DropAt(CxPoint(XOfTick(Row(kMasterTrackRow), 0) + 2, MasterY()), broken);
    EXPECT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(ChordsFrom(0, 4), (std::vector<std::string>{"C", "C", "F"}));
}

} // namespace
