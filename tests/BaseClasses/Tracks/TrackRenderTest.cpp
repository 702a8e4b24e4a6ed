#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Libraries/RecordingSources.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/AudioPhraseLengths.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "support/LocksHeldElsewhere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace tracktest;

class TrackRenderTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F", "G", "C"});
    }
};

TEST_F(TrackRenderTest, ChordRelativePhraseFollowsEachSection) {
    Track* track = AddTrack();
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(3), 0));
    ASSERT_TRUE(track->IsDirty());

    const int32 count = song.RenderRange(0, 4096, 0, true);
    const MIDIEventList& list = track->GetEventList();
    EXPECT_EQ(NoteOnPitches(list), (std::vector<int32>{60, 64, 67, 48, 65, 69, 72, 53, 67, 71, 74, 55}));
    EXPECT_EQ(count, 24);
    EXPECT_EQ(list.CountEvents(), 24);
    EXPECT_FALSE(track->IsDirty());
    // Each note's off before the next note's on at the same tick.
    EXPECT_EQ(std::get<1>(Events(list)[1]), MIDIEventList::kNoteOff);

    // The same range again: nothing to render, the current slot stays.
    const int32 slot = song.renderSlot;
    const std::vector<Ev> before = Events(list);
    EXPECT_EQ(song.RenderRange(0, 4096, 0, true), 1);
    EXPECT_EQ(song.renderSlot, slot);
    EXPECT_EQ(Events(track->GetEventList()), before);
}

TEST_F(TrackRenderTest, RenderSlotsFollowRangesAndEdits) {
    Track* track = AddTrack();
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(2), 0));
    // The last note-off of the bar lies at 1024, in the next block.
    EXPECT_EQ(song.RenderRange(0, 1024, 0, false), 7);
    const int32 slotA = song.renderSlot;
    EXPECT_EQ(song.RenderRange(1024, 2048, 0, false), 8);
    EXPECT_NE(song.renderSlot, slotA);
    // A, B, A: the other slot still holds A.
    EXPECT_EQ(song.RenderRange(0, 1024, 0, false), 1);
    EXPECT_EQ(song.renderSlot, slotA);

    // An edit renders the same range again, into the other slot.
    song.GetRoot()->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord = Chord::ChordFromText("Am");
    song.InvalidateAll();
    EXPECT_EQ(song.RenderRange(0, 1024, 0, false), 7);
    EXPECT_EQ(NoteOnPitches(track->GetEventList()), (std::vector<int32>{69, 72, 76, 57}));
}

// The render thread's render takes the song without waiting, and the tracks' lists likewise: a list
// another thread is reading refuses the whole range at once, the slots as they were.
TEST_F(TrackRenderTest, TheRenderThreadsRenderRefusesABusyListInsteadOfWaitingForIt) {
    Track* first = AddTrack();
    Track* second = AddTrack();
    ASSERT_TRUE(first->AddPhrase(ChordPhrase(2), 0));
    ASSERT_TRUE(second->AddPhrase(ChordPhrase(2), 0));
    EXPECT_GT(song.TryRenderRange(0, 1024, 0, false), 0);
    const int32 slot = song.renderSlot;
    const std::vector<Ev> before = Events(first->GetEventList());

    // Another thread (the MIDI clock copying what it sends) holds the second track's lists.
    LocksHeldElsewhere clock({&second->EventListAt(0).Lock(), &second->EventListAt(1).Lock()});
    ASSERT_TRUE(clock.held);
    std::future<int32> render =
        std::async(std::launch::async, [&] { return song.TryRenderRange(1024, 2048, 0, false); });
    const bool returned = render.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    clock.Release();
    ASSERT_TRUE(returned) << "the render waited for the list";
    EXPECT_EQ(render.get(), -1);
    EXPECT_EQ(song.renderSlot, slot);
    EXPECT_EQ(Events(first->GetEventList()), before);
    MIDIEventList& unused = first->EventListAt(1 - slot);
    ASSERT_TRUE(unused.TryLock()) << "the lists taken before the busy one are let go";
    EXPECT_EQ(unused.CountEvents(), 0) << "no list of the refused range was written";
    unused.Unlock();

    // Free again, the range renders.
    EXPECT_GT(song.TryRenderRange(1024, 2048, 0, false), 1);
    EXPECT_NE(song.renderSlot, slot);
}

TEST_F(TrackRenderTest, KindMaskSelectsTracks) {
    Track* midi = AddTrack();
    Track* synth = AddTrack();
    synth->SetInstrumentKind(Track::kSoundFontInstrument);
    ASSERT_TRUE(midi->AddPhrase(ChordPhrase(1), 0));
    ASSERT_TRUE(synth->AddPhrase(ChordPhrase(1), 0));
    EXPECT_EQ(song.RenderRange(0, 1024, 1, false), 7);
    EXPECT_EQ(midi->GetEventList().CountEvents(), 7);
    EXPECT_EQ(synth->GetEventList().CountEvents(), 0);
    EXPECT_EQ(song.RenderRange(0, 2048, 0, false), 16);
}

TEST_F(TrackRenderTest, MidiClockOnTheFirstMidiTrack) {
    ScopedModelSetting clock(ModelSetting::kSendMidiClock, 1);
    Track* first = AddTrack();
    Track* second = AddTrack();
    song.RenderRange(1000, 1030, 0, false);
    EXPECT_EQ(
        Events(first->GetEventList()),
        (std::vector<Ev>{{992, 0xF8, 0, 0}, {1003, 0xF8, 0, 0}, {1013, 0xF8, 0, 0}, {1024, 0xF8, 0, 0}}));
    EXPECT_EQ(second->GetEventList().CountEvents(), 0);
    // An empty range on a clock position sends nothing; off one, the clock before it.
    song.RenderRange(1024, 1024, 0, false);
    EXPECT_EQ(first->GetEventList().CountEvents(), 0);
    song.RenderRange(1030, 1030, 0, false);
    EXPECT_EQ(Events(first->GetEventList()), (std::vector<Ev>{{1024, 0xF8, 0, 0}}));
}

TEST_F(TrackRenderTest, InvalidationPropagatesToEveryTrack) {
    Track* first = AddTrack();
    first->InvalidateRange(100, 200, false);
    EXPECT_TRUE(first->IsDirty());
    EXPECT_EQ(first->dirtyFrom, 100);
    EXPECT_EQ(first->dirtyTo, 200);
    EXPECT_EQ(first->regenerate, 0);

    Track* second = AddTrack();
    first->dirty = 0;
    second->dirty = 0;
    first->InvalidateRange(100, 200, false);
    for (Track* track : {first, second}) {
        EXPECT_TRUE(track->IsDirty());
        EXPECT_EQ(track->dirtyFrom, 0);
        EXPECT_EQ(track->dirtyTo, Track::kWholeSong);
        EXPECT_EQ(track->regenerate, 1);
    }
}

TEST_F(TrackRenderTest, DirtyStateTransitions) {
    Track* track = AddTrack();
    // A range inside the dirty range changes nothing.
    track->InvalidateRange(100, 500, false);
    track->InvalidateRange(200, 300, true);
    EXPECT_EQ(track->regenerate, 0);
    track->InvalidateRange(50, 60, true);
    EXPECT_EQ(track->dirtyFrom, 50);
    EXPECT_EQ(track->dirtyTo, 500);
    EXPECT_EQ(track->regenerate, 1);

    track->dirty = 0;
    track->regenerate = 0;
    track->InvalidateAll(false);
    track->InvalidateAll(true);
    EXPECT_EQ(track->regenerate, 0);

    track->dirty = 0;
    track->WidenDirtyRange(50, 60);
    EXPECT_EQ(track->dirtyFrom, 50);
    EXPECT_EQ(track->dirtyTo, 60);
    EXPECT_EQ(track->regenerate, 0);
}

TEST_F(TrackRenderTest, UpdateWorksOnWholeBeats) {
    Track* track = AddTrack();
    struct Seen {
        int32 from = 0;
        int32 to = 0;
        int32 calls = 0;
    } seen;
    SetProgressCallback(
        [](int32 from, int32 to, Track*, void* cookie) {
            auto* out = static_cast<Seen*>(cookie);
            out->from = from;
            out->to = to;
            ++out->calls;
        },
        &seen);
    track->InvalidateRange(300, 700, true);
    track->Update();
    SetProgressCallback(nullptr, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.from, 256);
    EXPECT_EQ(seen.to, 768);
    EXPECT_FALSE(track->IsDirty());
    EXPECT_EQ(track->regenerate, 1);

    // An audio track is left alone and stays dirty.
    track->SetKind(Track::kAudioTrack);
    track->InvalidateAll(false);
    track->Update();
    EXPECT_TRUE(track->IsDirty());
}

TEST_F(TrackRenderTest, LanesAndArticulation) {
    Track* track = AddTrack();
    track->SetArticulation(1, 0x3C640B7Fu);
    // New lanes hold one constant value until they get an envelope.
    EXPECT_NE(track->CreateControllerLane(7, 100, "Volume", 0xB0, 1)->definition.flags & 0x1, 0u);
    MidiControllerLane* bend = track->CreateControllerLane(-1, 8192, "Pitch Bend", 0xE0, 2);
    MidiControllerLane* pressure = track->CreateControllerLane(-1, 0, "Pressure", 0xD0, 1);
    pressure->definition.flags &= ~0x1u;
    pressure->AddPoint(100, 90.7f, nullptr, 0);
    pressure->AddPoint(600, 20.0f, nullptr, 0);
    MIDIEventList list;
    track->RenderToEvents(0, 512, &list, false);
    EXPECT_EQ(Events(list), (std::vector<Ev>{{0, 0xB0, 7, 100},
                                             {0, 0xE0, 0, 64},
                                             {0, 0xD0, 0, 0},
                                             {0, 0x90, 60, 100},
                                             {0, 0xB0, 11, 127},
                                             {32, 0x80, 60, 0},
                                             {100, 0xD0, 90, 0}}));

    // Later ranges: no articulation and no constant lanes, unless a lane is to be sent again.
    track->RenderToEvents(512, 1024, &list, false);
    EXPECT_EQ(Events(list), (std::vector<Ev>{{600, 0xD0, 20, 0}}));
    bend->definition.flags |= 0x10000000;
    track->RenderToEvents(512, 1024, &list, false);
    EXPECT_EQ(Events(list), (std::vector<Ev>{{512, 0xE0, 0, 64}, {600, 0xD0, 20, 0}}));
    EXPECT_EQ(bend->definition.flags & 0x10000000, 0u);

    // Keyswitch byte or controller byte of 0x80 or more sends only the other half.
    delete track->RemoveControllerLaneFor(7, 0);
    EXPECT_EQ(track->RemoveControllerLaneFor(7, 0xB0), nullptr);
    MidiControllerLane* removed = track->RemoveControllerLaneFor(255, 0xE0);
    EXPECT_EQ(removed, bend);
    delete removed;
    track->controllerLanes.MakeEmpty();
    track->SetArticulation(1, 0x80640B7Fu);
    track->RenderToEvents(0, 64, &list, false);
    EXPECT_EQ(Events(list), (std::vector<Ev>{{0, 0xB0, 11, 127}}));
    track->SetArticulation(1, 0x3C648000u);
    track->RenderToEvents(0, 64, &list, false);
    EXPECT_EQ(Events(list), (std::vector<Ev>{{0, 0x90, 60, 100}, {32, 0x80, 60, 0}}));
}

TEST_F(TrackRenderTest, ALaneFromImportedControllerDataPlaysEveryPoint) {
    Track* track = AddTrack();
    MidiControllerLane* modulation = track->CreateControllerLane(1, -1, nullptr, 0xB0, 1);
    // A dense curve: a point every 8 ticks for an hour at 120 BPM.
    std::vector<ValuePoint> events(230400);
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].tick = int32(i) * 8;
        events[i].value = float(i % 128);
    }
    modulation->AddControllerData(events.data(), int32(events.size()));
    MIDIEventList list;
    track->RenderToEvents(0, 40, &list, false);
    EXPECT_EQ(Events(list),
              (std::vector<Ev>{
                  {0, 0xB0, 1, 0}, {8, 0xB0, 1, 1}, {16, 0xB0, 1, 2}, {24, 0xB0, 1, 3}, {32, 0xB0, 1, 4}}));

    // A window near the end finds its points by halving: the search and its own points, not the hour before.
    const int32 late = 8 * 230000;
    StepCounter::Reset();
    track->RenderToEvents(late, late + 32, &list, false);
    EXPECT_LE(StepCounter::Count(), 40);
    EXPECT_EQ(Events(list), (std::vector<Ev>{{late, 0xB0, 1, 112},
                                             {late + 8, 0xB0, 1, 113},
                                             {late + 16, 0xB0, 1, 114},
                                             {late + 24, 0xB0, 1, 115}}));
}

TEST_F(TrackRenderTest, SelectionPlaybackModes) {
    Track* track = AddTrack();
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(1), 0));
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(1), 1024));
    track->TrackPhraseAt(1)->selected = true;
    MIDIEventList list;
    struct Row {
        int32 mode;
        bool apply;
        std::vector<int32> pitches;
    };
    const Row rows[] = {
        {0, true, {60, 64, 67, 48, 65, 69, 72, 53}},
        {1, true, {65, 69, 72, 53}},
        {2, true, {60, 64, 67, 48}},
        {1, false, {60, 64, 67, 48, 65, 69, 72, 53}},
    };
    for (const Row& row : rows) {
        song.selectionPlaybackMode = row.mode;
        track->RenderToEvents(0, 2048, &list, row.apply);
        EXPECT_EQ(NoteOnPitches(list), row.pitches) << row.mode << row.apply;
    }
    track->RenderSelectedToEvents(0, 2048, &list);
    EXPECT_EQ(NoteOnPitches(list), (std::vector<int32>{65, 69, 72, 53}));
}

TEST_F(TrackRenderTest, LinkedPhraseWaitsForItsSourceTrack) {
    Track* linked = AddTrack();
    Track* source = AddTrack();
    Phrase* original = ChordPhrase(1);
    ASSERT_TRUE(source->AddPhrase(original, 0));
    Phrase* ghost = ChordPhrase(1);
    ghost->source = original;
    ghost->sourcedetached = false;
    ASSERT_TRUE(linked->AddPhrase(ghost, 1024));
    song.RenderRange(0, 2048, 0, false);
    EXPECT_EQ(NoteOnPitches(source->GetEventList()), (std::vector<int32>{60, 64, 67, 48}));
    EXPECT_EQ(NoteOnPitches(linked->GetEventList()), (std::vector<int32>{65, 69, 72, 53}));
    EXPECT_TRUE(linked->deferredPhrases.IsEmpty());
    EXPECT_FALSE(linked->IsDirty());
}

TEST_F(TrackRenderTest, OutputPortsInUse) {
    for (const int32 port : {2, 2, 5})
        AddTrack()->midiPort = port;
    AddTrack()->SetInstrumentKind(Track::kSoundFontInstrument);
    std::vector<int32> ports;
    song.CollectOutputIds(ports);
    EXPECT_EQ(ports, (std::vector<int32>{2, 5}));
    // Run for the companion plug-in a MIDI track's port is its companion's number, where its notes go,
    // whatever program its instrument names.
    for (int32 i = 0; i < 3; ++i)
        song.TrackAt(i)->GetInstrument().program = 7 + i;
    Track::SetRunsHosted(true);
    song.CollectOutputIds(ports);
    Track::SetRunsHosted(false);
    EXPECT_EQ(ports, (std::vector<int32>{2, 5}));
}

// Installing a composition re-resolves every track whole: each track's selection goes and its pitch
// range is taken again from its phrases.
TEST_F(TrackRenderTest, ResolvingAllTracksDeselectsAndRemeasuresEveryTrack) {
    Track* first = AddTrack();
    Track* second = AddTrack();
    ASSERT_TRUE(first->AddPhrase(ChordPhrase(1), 0));
    ASSERT_TRUE(second->AddPhrase(ChordPhrase(1), 2048));
    song.RenderChangedTracks();
    for (Track* track : {first, second})
        track->TrackPhraseAt(0)->selected = true;
    song.ResolveAllTracks();
    for (Track* track : {first, second})
        EXPECT_FALSE(track->TrackPhraseAt(0)->selected);
    // Bar 1 plays C with its bass C3, bar 3 G with G3.
    EXPECT_EQ(first->GetLowestPitch(), 48);
    EXPECT_EQ(second->GetLowestPitch(), 55);
}

// Tracks on one plug-in instance are described once, the first three of them by name.
TEST_F(TrackRenderTest, SharedInstancesAreDescribedOnceWithTheirFirstThreeTracks) {
    RecordingSources sources;
    FakeEngineLinks links;
    const char* names[] = {"Lead", "Pad", "Bass", "Keys", "Solo"};
    for (int32 i = 0; i < 5; ++i) {
        Track* track = AddTrack();
        track->SetName(names[i]);
        Instrument& instrument = track->GetInstrument();
        instrument.kind = Instrument::kVSTi;
        instrument.file = i == 4 ? "Other.so" : "Synth.so";
        instrument.vsti = sources.Fake(i == 4 ? 2 : 1);
        track->SetInstrumentKind(Track::kVstInstrument);
    }
    // A MIDI track and a plug-in track whose plug-in did not load are left out.
    AddTrack()->SetName("Piano");
    AddTrack()->SetInstrumentKind(Track::kVstInstrument);

    CxOwningList<SharedInstrumentEntry> entries;
    entries.AddItem(new SharedInstrumentEntry());
    song.DescribeSharedInstruments(entries);
    ASSERT_EQ(entries.CountItems(), 2);
    EXPECT_EQ(entries.ItemAt(0)->name, "Synth.so");
    EXPECT_EQ(entries.ItemAt(0)->text, "Synth.so (existing instance used in 'Lead', 'Pad', 'Bass'");
    EXPECT_EQ(entries.ItemAt(0)->instance, sources.Fake(1));
    EXPECT_EQ(entries.ItemAt(0)->count, 4);
    EXPECT_EQ(entries.ItemAt(1)->text, "Other.so (existing instance used in 'Solo'");
    EXPECT_EQ(entries.ItemAt(1)->count, 1);
    // The fake instances go with the sources, before the song.
    for (int32 i = 0; i < song.CountTracks(); ++i)
        song.TrackAt(i)->GetInstrument().vsti = nullptr;
}

TEST_F(TrackRenderTest, AudioClipsMixIntoTheBlock) {
    Instrument audio;
    audio.kind = Instrument::kAudio;
    auto* track = new Track(-1, &audio, nullptr, false);
    track->SetKind(Track::kAudioTrack);
    song.AddTrack(track);
    auto* clip = new Phrase(nullptr);
    const float stereo[] = {0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f};
    clip->definition.SetAudioSamples(stereo, 3);
    clip->SetLength(256);
    clip->start = 0;
    clip->track = track;
    track->phrases.AddItem(clip);
    song.SetTempoMapRate(nullptr, 48000);
    float block[8] = {1.0f, 1.0f, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(track->RefreshAudioImage());
    track->RenderAudio(0, block, 4);
    const float expected[8] = {1.5f, 0.5f, 0.25f, -0.25f, 0.125f, -0.125f, 0, 0};
    for (int32 i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(block[i], expected[i]) << i;
    // A track renders no events for its clips.
    MIDIEventList list;
    track->RenderToEvents(0, 1024, &list, false);
    EXPECT_EQ(list.CountEvents(), 0);
}

TEST_F(TrackRenderTest, VelocityLaneMirrorsAndEditsTheNotes) {
    Track* track = AddTrack();
    std::unique_ptr<GeneratorDescriptor> expression(track->VariationAt(0));
    track->RemoveVariation(expression.get());
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    for (const int8 level : {int8(-2), int8(90), int8(-1)}) {
        PhraseNote note(phrase->definition.CountNotes() * 256, 128, 60, level);
        note.noteflags = PhraseNote::kAbsolute;
        phrase->definition.AddNote(note);
    }
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    track->Update();
    track->RebuildVelocityLane();
    const MidiControllerLane& lane = *track->velocityLane;
    ASSERT_EQ(lane.points.count, 3);
    EXPECT_EQ(lane.points.Points()[0].value, 80.0f);
    EXPECT_EQ(lane.points.Points()[1].value, 90.0f);
    EXPECT_EQ(lane.points.Points()[2].value, 100.0f);

    // The second note's point is edited; the third loses its point and keeps its velocity.
    track->velocityLane->points.Points()[1].value = 40.0f;
    track->velocityLane->points.count = 2;
    track->dirty = 0;
    track->ApplyVelocityLane(0, 1024);
    EXPECT_EQ(phrase->definition.NoteAt(1).level, 40);
    EXPECT_EQ(phrase->definition.NoteAt(2).level, -1);
    EXPECT_TRUE(track->IsDirty());
}

// What the track's envelope-mode variations are told about the next phrase, per phrase start.
std::map<int32, int32> gSeenNextNote;

void RecordNextNote(GeneratorDescriptor*, const ProcessTarget& target, const uint32* codes,
                    const int64* values) {
    if (target.phrase != nullptr)
        gSeenNextNote[target.phrase->start] =
            ContextHasCode(codes, FourCC("Xnot")) ? ContextGetInt(codes, values, FourCC("Xnot")) : -1;
}

TEST_F(TrackRenderTest, ConnectingPhraseIsToldTheNextFirstNote) {
    Track* track = AddTrack();
    auto* probe = new GeneratorDescriptor();
    probe->name = "Probe";
    probe->process = RecordNextNote;
    track->InsertVariation(probe, -1);
    auto connecting = [] {
        Phrase* phrase = ChordPhrase(1);
        phrase->definition.flags |= 0x2100;
        return phrase;
    };
    ASSERT_TRUE(track->AddPhrase(connecting(), 0));
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(1), 1024));
    auto* empty = new Phrase(nullptr);
    empty->SetLength(1024);
    ASSERT_TRUE(track->AddPhrase(connecting(), 2048));
    ASSERT_TRUE(track->AddPhrase(empty, 3072));
    gSeenNextNote.clear();
    track->Update();
    // The F section's root; 60 for a phrase without notes.
    EXPECT_EQ(gSeenNextNote[0], 65);
    EXPECT_EQ(gSeenNextNote[2048], 60);
    EXPECT_EQ(gSeenNextNote[1024], -1);

    // Without a phrase after it: no keys at all.
    track->RemovePhrase(empty, true, true);
    track->Update();
    EXPECT_EQ(gSeenNextNote[2048], -1);

    // Re-resolving without regenerating tells the phrase the next one's first note as it now plays; the
    // last phrase it re-resolves leaves its table in the track.
    auto reresolved = [&](int32 from, int32 to) {
        track->InvalidateRange(from, to, false);
        track->UpdateRange(from, to);
        return ContextHasCode(track->contextKeys, FourCC("Xnot"))
                   ? ContextGetInt(track->contextKeys, track->contextValues, FourCC("Xnot"))
                   : -1;
    };
    EXPECT_EQ(reresolved(0, 100), 65);
    EXPECT_EQ(reresolved(2048, 2100), -1);
}

TEST_F(TrackRenderTest, SongInvalidationEmptiesTheSlots) {
    Track* first = AddTrack();
    Track* second = AddTrack();
    song.RenderRange(0, 256, 0, false);
    ASSERT_FALSE(first->IsDirty());
    song.InvalidateRange(512, 600, false);
    EXPECT_TRUE(first->IsDirty());
    EXPECT_TRUE(second->IsDirty());
    EXPECT_EQ(song.renderSlot, 0);
    EXPECT_EQ(song.renderTo[0] + song.renderTo[1], 0);
}

// A helper thread holds a track's current list; the player's TryLock answers at once.
TEST_F(TrackRenderTest, PlayerSkipsAListAnotherThreadHolds) {
    Track* track = AddTrack();
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(1), 0));
    song.RenderRange(0, 1024, 0, true);
    MIDIEventList& list = track->GetEventList();

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread helper([&] {
        ASSERT_TRUE(list.LockIfPermitted());
        {
            std::lock_guard guard(mutex);
            held = true;
        }
        changed.notify_all();
        std::unique_lock guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
        list.Unlock();
    });
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return held; }));
    }
    EXPECT_FALSE(list.TryLock());
    {
        std::lock_guard guard(mutex);
        release = true;
    }
    changed.notify_all();
    helper.join();
    ASSERT_TRUE(list.TryLock());
    EXPECT_EQ(list.CountEvents(), 7);
    list.Unlock();
}

TEST(MIDIEventListOperationsTest, ClearTruncateAndRestriction) {
    MIDIEventList list(2);
    for (int32 i = 0; i < 5; ++i)
        list.AddEvent(i * 10, MIDIEventList::kNoteOn, uint8(60 + i), 100);
    EXPECT_GE(list.Capacity(), 5);
    EXPECT_EQ(list.EventPointer(-1), nullptr);
    EXPECT_EQ(list.EventPointer(5), nullptr);
    ASSERT_NE(list.EventPointer(4), nullptr);
    list.EventPointer(2)->time = 200;
    list.EventPointer(3)->time = 300;
    list.EventPointer(4)->time = 400;
    list.TruncateAfter(300);
    EXPECT_EQ(list.CountEvents(), 4);
    list.RemoveAt(0);
    EXPECT_EQ(list.EventAt(0).number, 61);
    list.Clear();
    EXPECT_EQ(list.CountEvents(), 0);

    // Restricted to another thread: inserts and clearing do nothing, TryLock fails at once.
    list.AddEvent(5, MIDIEventList::kNoteOn, 60, 100);
    list.Lock().SetExclusiveThread(CurrentThreadId() + 1);
    list.AddEvent(6, MIDIEventList::kNoteOn, 61, 100);
    list.Clear();
    EXPECT_FALSE(list.TryLock());
    EXPECT_EQ(list.CountEvents(), 1);
    list.Lock().SetExclusiveThread(0);
}

// A line of four 256-bar sections (C F G C): a thousand bars of one-bar phrases.
class TrackRenderLongSongTest : public TrackSongTest {
protected:
    static constexpr int32 kBars = 1000;

    void SetUp() override {
        TrackSongTest::SetUp();
        song.GetRoot()->AddChild(
            songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"}, 256 * 1024)}));
        song.InvalidateAll();
        song.UpdateStructure();
    }

    Track* BarPhrases() {
        Track* track = AddTrack();
        for (int32 bar = 0; bar < kBars; ++bar)
            EXPECT_TRUE(track->AddPhrase(ChordPhrase(1), bar * 1024));
        track->Update();
        return track;
    }
};

TEST_F(TrackRenderLongSongTest, ALateWindowVisitsOnlyThePhrasesThatReachIt) {
    Track* track = BarPhrases();
    // A note held from bar 500 to the middle of bar 949 still ends in bar 949's window.
    auto* held = new Phrase(nullptr);
    held->SetLength(450 * 1024);
    PhraseNote note(0, 449 * 1024 + 512, 90, 100);
    note.noteflags = PhraseNote::kAbsolute;
    held->definition.AddNote(note);
    ASSERT_TRUE(track->AddPhrase(held, 500 * 1024));
    track->Update();

    MIDIEventList list;
    const int32 late = 949 * 1024;
    track->RenderToEvents(late, late + 1024, &list, false);
    EXPECT_EQ(NoteOnPitches(list), (std::vector<int32>{60, 64, 67, 48}));
    const std::vector<Ev> events = Events(list);
    EXPECT_NE(std::find(events.begin(), events.end(), Ev{late + 512, MIDIEventList::kNoteOff, 90, 100}),
              events.end())
        << ::testing::PrintToString(events);

    // Before the held phrase, a window passes over the earlier phrases by halving.
    const int32 early = 400 * 1024;
    StepCounter::Reset();
    track->RenderToEvents(early, early + 1024, &list, false);
    EXPECT_LE(StepCounter::Count(), 60);
    EXPECT_EQ(NoteOnPitches(list), (std::vector<int32>{65, 69, 72, 53}));
}

TEST_F(TrackRenderLongSongTest, VelocityLaneEditsGoBackInOnePass) {
    Track* track = BarPhrases();
    track->RebuildVelocityLane();
    ASSERT_EQ(track->velocityLane->points.count, 4 * kBars);
    ValuePoint& last = track->velocityLane->points.Points()[4 * kBars - 1];
    last.value = 33.0f;
    const auto* owner = static_cast<const Phrase*>(last.owner);
    track->dirty = 0;
    StepCounter::Reset();
    track->ApplyVelocityLane(0, Track::kWholeSong);
    // Each point and each note once, not every point for every note.
    EXPECT_LE(StepCounter::Count(), 3 * 4 * kBars);
    EXPECT_EQ(owner->definition.NoteAt(last.noteIndex).level, 33);
    EXPECT_TRUE(track->IsDirty());
}

} // namespace

// A phrase length as large as a file can hold leaves the render its margins: the first bar still plays.
TEST_F(TrackRenderTest, APhraseOfTheLargestLengthRenders) {
    Track* track = AddTrack();
    Phrase* phrase = ChordPhrase(1);
    phrase->SetLength(INT32_MAX);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    song.RenderRange(0, 1024, 0, true);
    const std::vector<int32> pitches = NoteOnPitches(track->GetEventList());
    EXPECT_EQ(pitches, (std::vector<int32>{60, 64, 67, 48}));
}

// A tempo change keeps every clip's duration in time: at 48000 Hz a one-second clip lasts two beats at
// 120 and one at 60, also the copy that plays its source's clip; notes of other tracks keep theirs.
TEST_F(TrackRenderTest, AudioClipsKeepTheirDurationWhenTheTempoChanges) {
    const int32 rate = Song::EngineSampleRate();
    Song::SetEngineSampleRate(48000);
    EXPECT_FALSE(UpdateAudioPhraseLengths(song)) << "no audio track";
    Instrument audio;
    audio.kind = Instrument::kAudio;
    auto* track = new Track(-1, &audio, nullptr, false);
    track->SetKind(Track::kAudioTrack);
    song.AddTrack(track);
    std::vector<float> second(2 * 48000, 0.25f);
    auto* clip = new Phrase(nullptr);
    clip->definition.SetAudioSamples(second.data(), 48000);
    clip->SetLength(100);
    clip->start = 512;
    clip->track = track;
    track->phrases.AddItem(clip);
    auto* copy = new Phrase(nullptr);
    copy->source = clip;
    copy->SetLength(100);
    copy->start = 2048;
    copy->track = track;
    track->phrases.AddItem(copy);
    Track* notes = AddTrack();
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(777);
    notes->phrases.AddItem(phrase);
    for (const auto& [tempo, ticks] : {std::pair{120.0f, 512}, std::pair{60.0f, 256}}) {
        song.GetRoot()->tempo = tempo;
        song.InvalidateTempoMap();
        EXPECT_TRUE(UpdateAudioPhraseLengths(song));
        EXPECT_NEAR(clip->length, ticks, 1) << tempo;
        EXPECT_NEAR(copy->length, ticks, 1) << tempo;
        EXPECT_EQ(clip->definition.length, clip->length);
    }
    EXPECT_EQ(phrase->length, 777);
    Song::SetEngineSampleRate(rate);
}
