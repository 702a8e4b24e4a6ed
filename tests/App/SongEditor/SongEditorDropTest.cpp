// Library items dropped on the song editor: phrases land on the snapped beat left of the pointer, a
// generated phrase takes its length from the setting, a chord dropped on a section keeps the section's
// root, a progression replaces a line's chords, variations go to tracks and phrases, and drops without
// their point or item do nothing.
#include "App/ChordSelector/ChordMessages.h"
#include "App/SongEditor/SongEditorMidiDrop.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "Duolith/Windows/KeyState.h"
#include "SongEditorFixture.h"
#include "support/AbsoluteNote.h"
#include "support/ContextEvents.h"
#include "support/LibraryPhraseDrag.h"
#include "support/ShippedLibraries.h"
#include "support/UIDriver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class SongEditorDropTest : public SongEditorFixture {
protected:
    void Drop(uint32 code, CxPoint point, const char* field, const void* item) {
        CxMessage message(code);
        message.AddPoint("drop_point", point);
        if (field != nullptr)
            message.AddPointer(field, item);
        ASSERT_TRUE(window->window->LockViews());
        context.MessageReceived(&message);
        window->window->UnlockViews();
        // The editor rebuilds its rows on the window's thread after the change it hears of.
        ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    }
    static CxPoint Centre(const CxRect& r) { return CxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    void Send(CxMessage& message) {
        ASSERT_TRUE(window->window->LockViews());
        context.MessageReceived(&message);
        window->window->UnlockViews();
        // The editor rebuilds its rows on the window's thread after the change it hears of.
        ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    }
    // The chords of the line's sections, one name for each run of equal chords.
    std::vector<std::string> LineChords(SongFragment* line) {
        std::vector<std::string> names;
        for (int32 i = 0; i < line->CountChildren(); ++i) {
            Chord chord = line->ChildAt(i)->chord;
            const char* name = chord.DisplayName(false, 0, line->ChildAt(i)->GetScale());
            if (names.empty() || names.back() != name)
                names.emplace_back(name != nullptr ? name : "");
        }
        return names;
    }
    float LaneY(int32 track) const {
        const CxRect rect = editor->RowWindowRect(TrackRow(track));
        return (rect.top + rect.bottom) / 2;
    }
};

TEST_F(SongEditorDropTest, PhrasesLandOnTheBeatLeftOfThePointer) {
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    source->definition.name = "Drop";
    const PhraseDefinition& definition = source->definition;
    Track* track = song.TrackAt(0);
    const SongEditorRow& row = TrackRow(0);
    struct Case {
        int32 beat;
        float pixels;
        int32 start;
    };
    for (const Case c : {Case{16, 18, 4096}, Case{20, 21, 5120 + 256}}) {
        Drop(FourCC("DRph"), CxPoint(XOfTick(row, c.beat * 256) + c.pixels, LaneY(0)), "phrase", &definition);
        const Phrase* phrase = track->PhraseAtTick(c.start);
        ASSERT_NE(phrase, nullptr) << c.pixels;
        EXPECT_EQ(phrase->start, c.start) << c.pixels;
    }
    EXPECT_EQ(
        steps,
        (std::vector<std::string>{
            "Phrase 'Drop' added to track '" + std::string(track->GetDisplayName().Text()) + "' @16.00",
            "Phrase 'Drop' added to track '" + std::string(track->GetDisplayName().Text()) + "' @21.00"}));
    // Without its point or its item a drop changes nothing.
    const int32 phrases = track->TrackPhraseCount();
    CxMessage pointless(FourCC("DRph"));
    pointless.AddPointer("phrase", &definition);
    context.MessageReceived(&pointless);
    Drop(FourCC("DRph"), CxPoint(XOfTick(row, 5000), LaneY(0)), nullptr, nullptr);
    EXPECT_EQ(track->TrackPhraseCount(), phrases);
    EXPECT_EQ(steps.size(), 2u);
}

// A library phrase let go on an empty stretch of a lane becomes its track's selection alone, and the
// pages hear of the new selection.
TEST_F(SongEditorDropTest, ADroppedPhraseIsTheTracksSelectionAndIsAnnounced) {
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    Track* track = song.TrackAt(0);
    Phrase* earlier = track->TrackPhraseAt(0);
    ASSERT_NE(earlier, nullptr);
    // Selected as a press selects, under the views and the composition the window paints under.
    Edit([&] {
        earlier->selected = true;
        context.RebuildSelectedPhraseList();
    });
    EventCount told("songeditor:PhraseSelectionChanged");
    Drop(FourCC("DRph"), CxPoint(XOfTick(TrackRow(0), 4096) + 10, LaneY(0)), "phrase", &source->definition);
    Phrase* dropped = track->PhraseAtTick(4096);
    ASSERT_NE(dropped, nullptr);
    ASSERT_NE(dropped, earlier);
    EXPECT_TRUE(dropped->selected);
    EXPECT_FALSE(earlier->selected);
    EXPECT_EQ(context.selectedPhrases, std::vector<Phrase*>{dropped});
    EXPECT_GE(told.Count(), 1);
}

// Drops come on the context's looper, without the views, while the window paints and other threads hold
// the composition: a phrase let go on an empty stretch of a lane joins the track under the views and the
// composition, as every other drop's change does. A composition going away (its lock kept for the thread
// deleting it) takes nothing; one held by another thread takes the phrase once it is let go.
TEST_F(SongEditorDropTest, APhraseDroppedOnAnEmptyLaneJoinsOnlyUnderTheComposition) {
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    source->definition.name = "Waits";
    Track* track = song.TrackAt(0);
    const CxPoint at(XOfTick(TrackRow(0), 4096) + 10, LaneY(0));
    const int32 before = track->TrackPhraseCount();
    const auto drop = [&] {
        CxMessage message(FourCC("DRph"));
        message.AddPoint("drop_point", at);
        message.AddPointer("phrase", &source->definition);
        context.MessageReceived(&message);
    };

    uint32 deleter = 0;
    std::thread([&] { deleter = CurrentThreadId(); }).join();
    song.GetLock().SetExclusiveThread(deleter);
    drop();
    song.GetLock().SetExclusiveThread(0);
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    EXPECT_EQ(track->TrackPhraseCount(), before) << "the phrase joined a composition going away";
    EXPECT_EQ(StepCount(), 0u);

    std::mutex mutex;
    std::condition_variable stageChanged;
    int32 stage = 0;
    std::thread holder([&] {
        CxLockGuard hold(song.GetLock());
        std::unique_lock guard(mutex);
        stage = 1;
        stageChanged.notify_all();
        stageChanged.wait_for(guard, std::chrono::seconds(30), [&] { return stage == 2; });
    });
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(stageChanged.wait_for(guard, std::chrono::seconds(10), [&] { return stage == 1; }));
    }
    std::thread dropper(drop);
    EXPECT_TRUE(WaitFor([&] { return song.GetLock().Waiters() > 0 || StepCount() > 0; }, 10));
    EXPECT_EQ(track->TrackPhraseCount(), before);
    EXPECT_EQ(StepCount(), 0u);
    {
        std::lock_guard guard(mutex);
        stage = 2;
    }
    stageChanged.notify_all();
    holder.join();
    dropper.join();
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    CxLockGuard hold(song.GetLock());
    EXPECT_EQ(track->TrackPhraseCount(), before + 1);
    const Phrase* added = track->PhraseAtTick(4096);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->start, 4096);
    EXPECT_EQ(added->definition.name, "Waits");
    EXPECT_EQ(StepCount(), 1u);
}

// A rhythm dropped on an empty stretch of a lane plays at the key under the pointer; the library's rhythm
// keeps its own pitch.
TEST_F(SongEditorDropTest, ARhythmDroppedOnALanePlaysAtTheKeyUnderThePointer) {
    PhraseDefinition pulse;
    pulse.name = "Pulse";
    pulse.flags = 0x1;
    pulse.length = 512;
    pulse.AddNote(Absolute(60, 0, 128));
    pulse.AddNote(Absolute(60, 256, 128));
    Track* track = song.TrackAt(0);
    const SongEditorRow& row = TrackRow(0);
    // A place in the lane over another key than the rhythm's own.
    const CxRect lane = editor->RowWindowRect(row);
    CxPoint at(XOfTick(row, 4096) + 10, lane.top);
    int32 key = -1;
    for (float y = lane.top + 1; y < lane.bottom && (key <= 0 || key == 60); y += 1) {
        at.y = y;
        key = row.pianoRoll->RowPitchAtY(y, true);
    }
    ASSERT_GT(key, 0);
    ASSERT_NE(key, 60);
    Drop(FourCC("DRph"), at, "phrase", &pulse);
    const Phrase* added = track->PhraseAtTick(4096);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->definition.CountNotes(), 2);
    for (int32 i = 0; i < 2; ++i)
        EXPECT_EQ(added->definition.NoteAt(i).noteindex, key) << i;
    EXPECT_EQ(pulse.NoteAt(0).noteindex, 60);
}

// Drops of the shipped generators' phrases.
class SongEditorGeneratorDropTest : public SongEditorDropTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SuiteLibraries::Load()); }
    static void TearDownTestSuite() { SuiteLibraries::Free(); }
};

// A container dropped on a drum lane plays two plain beats; on another lane it keeps what it holds. A
// melody generator's phrase asks the phrase page to explain its settings.
TEST_F(SongEditorGeneratorDropTest, ALaneDropPreparesContainersForDrumsAndAnnouncesAMelodyGenerator) {
    struct PhraseContext : Context {
        PhraseContext() : Context("Phrase") {}
        ~PhraseContext() override { StopDeliveries(); }
        int32 MessageReceived(CxMessage* message) override {
            if (message->what == FourCC("msg0"))
                ++explained;
            return 0;
        }
        std::atomic<int32> explained{0};
    } phraseContext;
    const PhraseDefinition* prototype = GeneratorRegistry::Global().FindPhraseGenerator("Phrase Container");
    ASSERT_TRUE(prototype != nullptr && prototype->generator != nullptr);
    PhraseDefinition container;
    container.Copy(*prototype);
    container.generator->phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
    container.generator->phraseDefinitions->ownsItems = true;
    for (int32 i = 0; i < 2; ++i) {
        auto* held = new PhraseDefinition();
        held->name = "Held";
        held->AddNote(PhraseNote(0, 256, 60, 100));
        held->length = 1024;
        container.generator->phraseDefinitions->AddItem(held);
    }
    Edit([&] { song.TrackAt(0)->SetKind(Track::kDrumTrack); });
    editor->Refresh();
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    const auto kicks = [](const Phrase* phrase, int32 entry) {
        std::vector<int32> ticks;
        const PhraseDefinition& held = *phrase->definition.generator->phraseDefinitions->ItemAt(entry);
        for (int32 i = 0; i < held.CountNotes(); ++i)
            if (held.NoteAt(i).noteindex == 36)
                ticks.push_back(held.NoteAt(i).startbeat);
        return ticks;
    };
    for (int32 t : {0, 1}) {
        SCOPED_TRACE(t);
        Drop(FourCC("DRph"), CxPoint(XOfTick(TrackRow(t), 4096) + 8, LaneY(t)), "phrase", &container);
        const Phrase* placed = song.TrackAt(t)->PhraseAtTick(4096);
        ASSERT_TRUE(placed != nullptr && placed->definition.generator != nullptr &&
                    placed->definition.generator->phraseDefinitions != nullptr);
        const PhraseDefinition& first = *placed->definition.generator->phraseDefinitions->ItemAt(0);
        const PhraseDefinition& second = *placed->definition.generator->phraseDefinitions->ItemAt(1);
        if (t == 0) {
            EXPECT_EQ(first.name, "BeatGM_Basic1");
            EXPECT_EQ(second.name, "BeatGM_Basic3");
            EXPECT_EQ(kicks(placed, 0), (std::vector<int32>{0, 512, 640}));
            EXPECT_EQ(kicks(placed, 1), (std::vector<int32>{0, 640}));
            EXPECT_EQ(first.CountNotes(), 13);
        } else {
            EXPECT_EQ(first.name, "Held");
            EXPECT_EQ(first.CountNotes(), 1);
        }
    }
    // The library's definition itself is never changed.
    EXPECT_EQ(container.generator->phraseDefinitions->ItemAt(0)->name, "Held");
    EXPECT_EQ(phraseContext.explained.load(), 0);
    // The melody generator comes with the phrase library: a generated phrase of that generator's name.
    PhraseDefinition melody;
    melody.Copy(*prototype);
    melody.name = "Melody";
    melody.generator->name = "Melody Generator";
    Drop(FourCC("DRph"), CxPoint(XOfTick(TrackRow(2), 4096) + 8, LaneY(2)), "phrase", &melody);
    ASSERT_NE(song.TrackAt(2)->PhraseAtTick(4096), nullptr);
    EXPECT_TRUE(WaitFor([&] { return phraseContext.explained.load() == 1; }, 10));
}

TEST_F(SongEditorDropTest, GeneratedPhrasesTakeTheirLengthFromTheSetting) {
    struct Case {
        int32 setting, beatsPerBar, length;
    };
    for (const Case c :
         {Case{4, 3, 3072}, Case{102, 4, 512}, Case{0, 4, 0}, Case{1, 4, 1024}, Case{100, 4, 0}})
        EXPECT_EQ(SongEditor::GeneratedPhraseLength(c.setting, c.beatsPerBar), c.length) << c.setting;
}

// The browser's length selector and the settings page change the length while the program runs: a drop
// takes the one in force, not the one read at start-up.
TEST_F(SongEditorDropTest, AGeneratedPhraseDroppedOnALaneTakesTheLengthSetWhileTheProgramRuns) {
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    source->definition.flags |= PhraseDefinition::kGenerated;
    struct Case {
        int32 setting, track, length;
    };
    for (const Case c : {Case{3, 2, 3072}, Case{102, 1, 512}}) {
        ScopedModelSetting length(ModelSetting::kGenLength, c.setting);
        Drop(FourCC("DRph"), CxPoint(XOfTick(TrackRow(c.track), 4096) + 2, LaneY(c.track)), "phrase",
             &source->definition);
        const Phrase* phrase = song.TrackAt(c.track)->PhraseAtTick(4096);
        ASSERT_NE(phrase, nullptr) << c.setting;
        EXPECT_EQ(phrase->length, c.length) << c.setting;
    }
}

TEST_F(SongEditorDropTest, AChordDroppedOnASectionKeepsTheSectionsRoot) {
    SongFragment* section = song.FragmentAt(0, 3);
    section->chord = Chord::ChordFromText("D");
    const Chord minor = Chord::ChordFromText("Cm");
    const SongEditorRow& master = Row(kMasterTrackRow);
    const SectionBlock& block = (*master.sectionBlocks)[0];
    Drop(FourCC("DRch"), CxPoint(float(block.x + 20) - editor->ScrollOffset().x, float(block.y + 10)),
         "chord", &minor);
    const Chord dm = Chord::ChordFromText("Dm");
    EXPECT_TRUE(section->chord.IsSameChordAndBass(&dm, nullptr));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].rfind("Chord set to '", 0), 0u) << steps[0];

    // Below every row: not a drop target.
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    const SongEditorRow& last = editor->RowAt(editor->CountRows() - 1);
    Drop(FourCC("DRph"), CxPoint(500, editor->RowWindowRect(last).bottom + 10), "phrase", &minor);
    EXPECT_EQ(alerts, std::vector<std::string>{"Not a drop target."});
}

TEST_F(SongEditorDropTest, AChordDroppedOnADegreeSectionKeepsThePitchOfItsRoot) {
    // A degree chord's root is a step of the scale: in C major the fifth step is G, the fourth F.
    struct Case {
        const char* section;
        const char* expected;
    };
    const Chord minor = Chord::ChordFromText("Cm");
    for (const Case c : {Case{"V", "Gm"}, Case{"IV", "Fm"}, Case{"vi", "Am"}}) {
        SongFragment* section = song.FragmentAt(0, 3);
        Edit([&] { section->chord = Chord::ChordFromText(c.section); });
        const SectionBlock& block = (*Row(kMasterTrackRow).sectionBlocks)[0];
        Drop(FourCC("DRch"), CxPoint(float(block.x + 20) - editor->ScrollOffset().x, float(block.y + 10)),
             "chord", &minor);
        const Chord expected = Chord::ChordFromText(c.expected);
        Chord got = section->chord;
        EXPECT_TRUE(section->chord.IsSameChordAndBass(&expected, nullptr))
            << c.section << " gave " << got.DisplayName(false, 0, section->GetScale());
    }
}

TEST_F(SongEditorDropTest, ChordDropsAreTakenOnlyInsideTheViewsFrame) {
    const CxRect frame = editor->Frame();
    const Chord chord = Chord::ChordFromText("F");
    struct Case {
        CxPoint point;
        int32 result;
    };
    for (const Case& c :
         {Case{CxPoint(frame.left, frame.top), 1}, Case{CxPoint(frame.right, frame.top + 5), 0},
          Case{CxPoint(frame.left + 5, frame.bottom), 0},
          Case{CxPoint(frame.right - 1, frame.bottom - 1), 1}}) {
        CxMessage message(FourCC("DRch"));
        message.AddPoint("drop_point", c.point);
        message.AddPointer("chord", &chord);
        ASSERT_TRUE(window->window->LockViews());
        EXPECT_EQ(context.MessageReceived(&message), c.result) << c.point.x << "," << c.point.y;
        window->window->UnlockViews();
    }
    // Without its point the drop is ignored but taken.
    CxMessage pointless(FourCC("DRch"));
    pointless.AddPointer("chord", &chord);
    EXPECT_EQ(context.MessageReceived(&pointless), 1);
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorDropTest, AProgressionReplacesTheChordsOfTheLineItFallsOn) {
    ChordProgression progression;
    progression.SetName("Mine");
    for (const char* name : {"Am", "F", "C", "G"})
        progression.AddChord(Chord::ChordFromText(name));
    SongFragment* chorusLine = song.FragmentAt(4096, 2);
    ASSERT_NE(chorusLine, nullptr);
    CxString path;
    chorusLine->GetPath(path);
    // On the Chorus's second section: the Chorus line takes the chords.
    const SongEditorRow& master = Row(kMasterTrackRow);
    const SectionBlock& block = (*master.sectionBlocks)[5];
    const CxPoint onSection(float(block.x + 10) - editor->ScrollOffset().x, float(block.y + 10));
    CxMessage onBlock(FourCC("DRpr"));
    onBlock.AddPoint("drop_point", onSection);
    AddProgression(onBlock, "chordprogression", progression);
    Send(onBlock);
    EXPECT_EQ(LineChords(chorusLine), (std::vector<std::string>{"Am", "F", "C", "G"}));
    EXPECT_EQ(LineChords(song.FragmentAt(0, 2)), (std::vector<std::string>{"C", "F", "G", "C"}));
    EXPECT_EQ(steps,
              std::vector<std::string>{"Progression set to 'Mine' in '" + std::string(path.Text()) + "'"});

    // On the master track's header: the first line.
    steps.clear();
    CxMessage onHeader(FourCC("DRpr"));
    onHeader.AddPoint("drop_point", CxPoint(20, Centre(editor->RowWindowRect(Row(kMasterTrackRow))).y));
    AddProgression(onHeader, "chordprogression", progression);
    Send(onHeader);
    EXPECT_EQ(LineChords(song.FragmentAt(0, 2)), (std::vector<std::string>{"Am", "F", "C", "G"}));
    EXPECT_EQ(steps, std::vector<std::string>{"Progression 'Mine' assigned to line"});

    // A field that holds no progression changes nothing.
    steps.clear();
    CxMessage garbled(FourCC("DRpr"));
    garbled.AddPoint("drop_point", onSection);
    garbled.AddData("chordprogression", kCxTypeBuffer, "cprg\xff\xff", 6);
    Send(garbled);
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorDropTest, ALibraryProgressionDraggedOverTheMasterTrackLandsWhereItsStripShowed) {
    // As the progression browser drags it: its record's progression by pointer.
    ChordProgression progression;
    progression.SetName("Mine");
    for (const char* name : {"Am", "F", "C", "G"}) {
        Chord chord = Chord::ChordFromText(name);
        chord.length = 512;
        progression.AddChord(chord);
    }
    const SongEditorRow& master = Row(kMasterTrackRow);
    const CxRect rect = editor->RowWindowRect(master);
    const float y = (rect.top + rect.bottom) / 2;
    auto dragAndDrop = [&](int32 tick, uint32 modifiers) {
        CxMessage drag(FourCC("DRpr"));
        drag.AddPointer("chordprogression", &progression);
        drag.AddInt32("modifiers", int32(modifiers));
        const CxPoint at(XOfTick(master, tick) + 2, y);
        ASSERT_TRUE(window->window->LockViews());
        editor->MouseMoved(at, UIView::kTransitEntered, &drag);
        editor->MouseMoved(at, UIView::kTransitInside, &drag);
        window->window->UnlockViews();
        ASSERT_NE(editor->MidiChordStrip(), nullptr);
        EXPECT_NE(editor->MidiChordStrip()->Layer(), nullptr) << "the strip shows";
        // The window gives the view its leave, then the drop.
        ASSERT_TRUE(window->window->LockViews());
        editor->MouseMoved(CxPoint(-1, -1), UIView::kTransitExited, &drag);
        window->window->UnlockViews();
        CxMessage drop(drag);
        drop.AddPoint("drop_point", at);
        Send(drop);
    };
    // With Ctrl the sections from the one under the pointer take the chords and keep their lengths.
    dragAndDrop(1024 + 300, kModifierControl);
    EXPECT_EQ(LineChords(song.FragmentAt(0, 2)), (std::vector<std::string>{"C", "Am", "F", "C"}));
    EXPECT_EQ(LineChords(song.FragmentAt(4096, 2)), (std::vector<std::string>{"G", "F"}));
    EXPECT_EQ(song.FragmentAt(1024, -1)->length, 1024);
    EXPECT_EQ(steps, std::vector<std::string>{"Chords were dropped on the master track"});
    EXPECT_FALSE(editor->IsDropPending());
    EXPECT_EQ(window->window->CountLayers(), 0) << "strip and hint gone with the drop";

    // Without Ctrl they come in with their own lengths at the pointer's beat.
    steps.clear();
    dragAndDrop(2048, 0);
    SongFragment* at = song.FragmentAt(2048, -1);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->position, 2048);
    EXPECT_EQ(at->length, 512);
    EXPECT_EQ(steps, std::vector<std::string>{"Chords were dropped on the master track"});

    // On the master track's header the first line takes them.
    steps.clear();
    CxMessage onHeader(FourCC("DRpr"));
    onHeader.AddPoint("drop_point", CxPoint(20, y));
    onHeader.AddPointer("chordprogression", &progression);
    Send(onHeader);
    EXPECT_EQ(steps, std::vector<std::string>{"Progression 'Mine' assigned to line"});
    EXPECT_EQ(LineChords(song.FragmentAt(0, 2)).front(), "Am");

    // On the ruler over a region: the window gets its own copy of the progression to lay there.
    struct Posted {
        std::mutex mutex;
        std::vector<std::string> names;
    } posted;
    const CxHandlerFunction keep = [](void* cookie, CxMessage* message) {
        auto* out = static_cast<Posted*>(cookie);
        ChordProgression copy;
        std::lock_guard<std::mutex> hold(out->mutex);
        out->names.emplace_back(FindProgression(*message, "chordprogression", copy) ? copy.GetName() : "?");
        return true;
    };
    window->window->AddHandler(FourCC("GeP2"), keep, &posted);
    {
        UIViewLock views(window->window);
        context.regionEnabled = true;
        context.regionStart = 1024;
        context.regionEnd = 3072;
    }
    const CxRect ruler = editor->RowWindowRect(Row(kRulerRow));
    CxMessage onRuler(FourCC("DRpr"));
    onRuler.AddPoint("drop_point", CxPoint(XOfTick(Row(kRulerRow), 2048), ruler.top + 3));
    onRuler.AddPointer("chordprogression", &progression);
    Send(onRuler);
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> hold(posted.mutex);
        return posted.names == std::vector<std::string>{"Mine"};
    }));
    ASSERT_TRUE(window->window->Lock());
    window->window->RemoveHandler(FourCC("GeP2"), keep, &posted);
    window->window->Unlock();
}

TEST_F(SongEditorDropTest, VariationsGoToTheTrackOnItsHeaderAndToThePhrasesUnderThePointer) {
    context.song = &song;
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    GeneratorDescriptor swing;
    swing.name = "Swing";
    GeneratorDescriptor expression;
    expression.name = "Expression";
    GeneratorDescriptor trackOnly;
    trackOnly.name = "Tracks";
    trackOnly.flags = GeneratorDescriptor::kTracksOnly;
    Track* track = song.TrackAt(0);
    const int32 before = track->VariationCount();
    const CxPoint header(20, LaneY(0));
    Drop(FourCC("DRmo"), header, "modificator", &swing);
    Drop(FourCC("DRmo"), header, "modificator", &expression);
    ASSERT_EQ(track->VariationCount(), before + 1);
    EXPECT_STREQ(track->VariationAt(before)->GetName(), "Swing");
    EXPECT_EQ(alerts, std::vector<std::string>{"Another 'Expression' cannot be added to tracks\n"});

    // On an unselected phrase: that phrase alone; on a selected one: every selected phrase.
    Phrase* first = song.TrackAt(0)->TrackPhraseAt(0);
    Phrase* second = song.TrackAt(1)->TrackPhraseAt(0);
    Phrase* third = song.TrackAt(2)->TrackPhraseAt(0);
    auto centreOf = [&](int32 row, Phrase* phrase) {
        Paint();
        return Centre(TrackRow(row).pianoRoll->PhraseRect(phrase));
    };
    Drop(FourCC("DRmo"), centreOf(0, first), "modificator", &swing);
    Drop(FourCC("DRmo"), centreOf(0, first), "modificator", &trackOnly);
    EXPECT_EQ(first->CountVariations(), 1);
    EXPECT_EQ(second->CountVariations() + third->CountVariations(), 0);
    Edit([&] { second->selected = third->selected = true; });
    Drop(FourCC("DRmo"), centreOf(1, second), "modificator", &swing);
    EXPECT_EQ(first->CountVariations(), 1);
    EXPECT_EQ(second->CountVariations(), 1);
    EXPECT_EQ(third->CountVariations(), 1);
    const std::string name = track->GetDisplayName().Text();
    const std::string secondName = song.TrackAt(1)->GetDisplayName().Text();
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Variation 'Swing' added to track '" + name + "'",
                         "Variation 'Swing' added to phrase in track '" + name + "' @0.00",
                         "Variation 'Swing' added to selected phrases in track '" + secondName + "'"}));
}

TEST_F(SongEditorDropTest, APhraseOnAPhraseReplacesItAndItsLinkedCopiesAndARhythmAddsApplyRhythm) {
    VariationRegistry registry;
    BuildVariationRegistry(registry);
    VariationLibraryLookup* before = VariationLibraryLookup::Current();
    VariationLibraryLookup::SetCurrent(&registry);
    Track* track = song.TrackAt(0);
    Phrase* target = track->TrackPhraseAt(0);
    // A linked copy of the target after it, and a ghost of it, which only shows its source.
    auto* copy = Phrase::PhraseCopy(*target, false).release();
    auto* ghost = Phrase::PhraseCopy(*target, false).release();
    Edit([&] {
        ASSERT_TRUE(track->AddPhrase(copy, 2048));
        copy->source = target;
        copy->sourcedetached = true;
        ASSERT_TRUE(track->AddPhrase(ghost, 4096));
        ghost->source = target;
        ghost->sourcedetached = false;
        ghost->selected = true;
    });
    editor->Relayout();
    auto centreOf = [&](Phrase* phrase) {
        Paint();
        return Centre(TrackRow(0).pianoRoll->PhraseRect(phrase));
    };

    PhraseDefinition riff;
    riff.name = "Riff";
    riff.length = 1024;
    riff.AddNote(Absolute(64, 0, 128));
    Drop(FourCC("DRph"), centreOf(target), "phrase", &riff);
    ASSERT_TRUE(track->ContainsPhrase(target));
    EXPECT_STREQ(target->definition.name.Text(), "Riff");
    EXPECT_STREQ(copy->definition.name.Text(), "Riff");
    EXPECT_EQ(target->Length(), 1024);
    // The lane's selection is the target with its linked copy alone.
    EXPECT_TRUE(target->selected);
    EXPECT_TRUE(copy->selected);
    EXPECT_FALSE(ghost->selected);
    const std::string name = track->GetDisplayName().Text();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Phrase changed to 'Riff' in track '" + name + "' @0.00");

    // A rhythm on a phrase of plain notes: an 'Apply Rhythm' variation playing the rhythm, named after it.
    PhraseDefinition offbeats;
    offbeats.name = "Offbeats";
    offbeats.flags = 0x1;
    offbeats.length = 512;
    offbeats.AddNote(Absolute(60, 128, 64));
    offbeats.AddNote(Absolute(60, 384, 64));
    Phrase* plain = song.TrackAt(2)->TrackPhraseAt(0);
    Paint();
    const CxPoint onPlain = Centre(TrackRow(2).pianoRoll->PhraseRect(plain));
    Drop(FourCC("DRph"), onPlain, "phrase", &offbeats);
    ASSERT_EQ(plain->CountVariations(), 1);
    const GeneratorDescriptor* applied = plain->VariationAt(0);
    EXPECT_STREQ(applied->GetName(), "Apply Rhythm");
    EXPECT_STREQ(applied->definitions[0].scaleTexts[0].Text(), "Offbeats");
    ASSERT_EQ(applied->slots[0].count, 2);
    EXPECT_EQ(applied->slots[0].Points()[0].tick, 128);
    EXPECT_EQ(applied->slots[0].Points()[1].tick, 384);
    EXPECT_EQ(steps.back(), "Rhythm dropped to phrase(s)");
    // A second one takes the first as its pattern and comes after it.
    Drop(FourCC("DRph"), onPlain, "phrase", &offbeats);
    EXPECT_EQ(plain->CountVariations(), 2);
    VariationLibraryLookup::SetCurrent(before);
}

TEST_F(SongEditorDropTest, ADraggedPhraseIsPreviewedInTheLaneUnderThePointerUntilTheDragLeaves) {
    LibraryPhraseDrag library(64);
    const CxMessage& drag = library.drag;
    Track* first = song.TrackAt(0);
    Track* second = song.TrackAt(1);
    const int32 firstCount = first->TrackPhraseCount();
    const int32 secondCount = second->TrackPhraseCount();
    auto move = [&](CxPoint point, int32 transit) {
        ASSERT_TRUE(window->window->LockViews());
        editor->MouseMoved(point, transit, &drag);
        window->window->UnlockViews();
    };
    const float x = XOfTick(TrackRow(0), 4096) + 2;
    move(CxPoint(x, LaneY(0)), UIView::kTransitEntered);
    ASSERT_EQ(first->TrackPhraseCount(), firstCount + 1);
    EXPECT_NE(first->PhraseAtTick(4096), nullptr);
    EXPECT_TRUE(TrackRow(0).pianoRoll->dropPreviewActive);
    // On the next lane the preview goes with the pointer.
    move(CxPoint(x, LaneY(1)), UIView::kTransitInside);
    EXPECT_EQ(first->TrackPhraseCount(), firstCount);
    EXPECT_EQ(second->TrackPhraseCount(), secondCount + 1);
    // Over a track's header, or once the drag leaves, no lane holds it.
    move(CxPoint(20, LaneY(1)), UIView::kTransitInside);
    EXPECT_EQ(second->TrackPhraseCount(), secondCount);
    move(CxPoint(x, LaneY(0)), UIView::kTransitInside);
    EXPECT_EQ(first->TrackPhraseCount(), firstCount + 1);
    move(CxPoint(-1, -1), UIView::kTransitExited);
    EXPECT_EQ(first->TrackPhraseCount(), firstCount);
    EXPECT_FALSE(TrackRow(0).pianoRoll->dropPreviewActive);
}

TEST_F(SongEditorDropTest, APhraseOnTheGroupTrackGoesToTheTrackTakingMidiInput) {
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    Edit([&] {
        song.groupTrackState = 1;
        song.ClearMidiInputTrack();
    });
    editor->Refresh();
    Paint();
    const SongEditorRow& group = Row(kGroupTrackRow);
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    source->definition.name = "Drop";
    // 10 pixels right of beat 16: that beat, with no shift to the left.
    const CxPoint at(XOfTick(group, 4096) + 10, Centre(editor->RowWindowRect(group)).y);
    Drop(FourCC("DRph"), at, "phrase", &source->definition);
    EXPECT_EQ(alerts, std::vector<std::string>{"Not a drop target."});
    EXPECT_TRUE(steps.empty());
    Track* input = song.TrackAt(1);
    input->SetMidiInputEnabled(true);
    Drop(FourCC("DRph"), at, "phrase", &source->definition);
    const Phrase* added = input->PhraseAtTick(4096);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->start, 4096);
    EXPECT_EQ(steps, std::vector<std::string>{"Phrase 'Drop' added to track '" +
                                              std::string(input->GetDisplayName().Text()) + "' @16.00"});
}

TEST_F(SongEditorDropTest, APhraseOnATrackHeaderFillsTheTrackWithSelectedCopies) {
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    Track* track = song.TrackAt(2);
    const SongEditorRow& row = TrackRow(2);
    const int32 span = row.lengthTicks;
    ASSERT_GT(span, 0);
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    source->definition.name = "Fill";
    Phrase* other = song.TrackAt(0)->TrackPhraseAt(0);
    Edit([&] { other->selected = true; });
    Drop(FourCC("DRph"), CxPoint(20, LaneY(2)), "phrase", &source->definition);
    // The copies run end to end over the row; the track's own phrase of another name is not selected.
    int32 covered = 0;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
        Phrase* phrase = track->TrackPhraseAt(i);
        const bool filled = std::string(phrase->definition.name.Text()) == "Fill";
        EXPECT_EQ(phrase->selected, filled) << i;
        if (filled)
            covered += phrase->Length();
    }
    EXPECT_EQ(covered, span);
    EXPECT_FALSE(other->selected);
    EXPECT_EQ(steps, std::vector<std::string>{"Track filled with phrase 'Fill' in '" +
                                              std::string(track->GetDisplayName().Text()) + "'"});
    source->definition.name = "Rodave Variruv";
    const int32 phrases = track->TrackPhraseCount();
    Drop(FourCC("DRph"), CxPoint(20, LaneY(2)), "phrase", &source->definition);
    EXPECT_EQ(track->TrackPhraseCount(), phrases);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("It is not possible to fill a track with 'Rodave Variruv'!", 0), 0u);
}

// A rebuild of the rows makes new idea panels, which the paint after it would place: a drop that comes
// between the two falls on the new panel all the same (the window cannot paint while the views are held).
// The panel's middle column is the rhythm patterns' pool.
TEST_F(SongEditorDropTest, ADropBetweenARebuildAndThePaintAfterItFallsOnTheNewPanel) {
    editor->SetEditMode(4);
    Paint();
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    Track* track = song.TrackAt(0);
    const int32 patterns = track->idea.rhythmPatterns.CountItems();
    const size_t stepsBefore = StepCount();
    {
        UIViewLock views(window->window);
        ASSERT_TRUE(views.Held());
        UIView* before = TrackRow(0).ideaPanel;
        ASSERT_NE(before, nullptr);
        const CxPoint at = Centre(before->Frame());
        editor->Refresh();
        CxMessage message(FourCC("DRph"));
        message.AddPoint("drop_point", at);
        message.AddPointer("phrase", &source->definition);
        context.MessageReceived(&message);
    }
    ASSERT_TRUE(window->Settle());
    CxLockGuard hold(song.GetLock());
    EXPECT_EQ(track->idea.rhythmPatterns.CountItems(), patterns + 1);
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_GT(StepCount(), stepsBefore);
}

// The idea tool's panels take what falls on them, delivered on the shared context looper, while the
// window's looper rebuilds them over and over as it does for every change it hears of: the walk over the
// panels meets the rebuild that replaces them (ThreadSanitizer reports it, and a freed panel, unless the
// walk holds the view lock).
TEST_F(SongEditorDropTest, DropsOnTheIdeaPanelsFindThemWhileTheWindowRebuildsThem) {
    editor->SetEditMode(4);
    Paint();
    CxPoint at;
    {
        UIViewLock views(window->window);
        UIView* panel = TrackRow(0).ideaPanel;
        ASSERT_NE(panel, nullptr);
        at = Centre(panel->Frame());
        ASSERT_NE(panel->ViewAt(at), nullptr);
    }
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    const size_t stepsBefore = StepCount();
    std::atomic<bool> done{false};
    std::thread rebuilder([&] {
        while (!done.load()) {
            editor->FollowChange(SongEditor::kFollowRefresh);
            UIDriver::WaitIdle(window->window);
        }
    });
    for (int32 i = 0; i < 40; ++i) {
        CxMessage message(FourCC("DRph"));
        message.AddPoint("drop_point", at);
        message.AddPointer("phrase", &source->definition);
        context.PostMessage(&message, true, 0);
    }
    ASSERT_TRUE(WaitFor([] { return Context::SharedLooper()->IsIdle(); }, 20));
    done.store(true);
    rebuilder.join();
    ASSERT_TRUE(window->Settle());
    // Every one fell on a panel, a change of the track's idea settings and so a step (repeats of one
    // setting may merge into one): none reached the track under it.
    CxLockGuard hold(song.GetLock());
    EXPECT_EQ(song.TrackAt(0)->TrackPhraseCount(), 1);
    EXPECT_GT(StepCount(), stepsBefore);
}

} // namespace
