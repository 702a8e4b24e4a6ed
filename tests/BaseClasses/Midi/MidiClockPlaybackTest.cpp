// Playing a song on the MIDI clock, with the in-memory MIDI backend and a manual clock driven like an
// ideal timer (moved straight to each due time): exact send times, the window pieces, the loop wrap
// and the single stop event.
#include "BaseClasses/Midi/MidiClockPlayback.h"

#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Platform/MidiPortsMemory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// 125 BPM at 1,000,000 samples per second: one tick is 15 × 1,000,000 / (64 × 125) = 1875 µs.
constexpr int64 kMicrosPerTick = 1875;

// One track as the playback sees it through MidiClockSong. The tests set the fields directly;
// `list` is refilled from `notes` on each render, and `resets` counts calls for the test to read.
struct FakeTrack {
    MidiClockSong::InstrumentKind kind = MidiClockSong::InstrumentKind::kMidiDevice;
    bool muted = false;
    uint8 channel = 1;
    uint32 port = uint32(-1);
    bool lockedElsewhere = false;
    bool notesOff = false;             // asked to let go of its notes
    std::vector<MidiClockEvent> notes; // what the track renders
    std::vector<MidiClockEvent> list;  // its current event list
    int32 resets = 0;
};

// Stands in for the song: a fixed tempo, tracks held in a plain vector, and a log of the rendered
// ranges. Indices are not checked, so they must lie below CountTracks.
class FakeSong : public MidiClockSong {
public:
    std::vector<FakeTrack> tracks;
    // The (from, to) tick pair of each RenderRange call, in call order.
    std::vector<std::pair<int32, int32>> renders;

    int64 TickToSample(int32 tick) override { return int64(tick) * kMicrosPerTick; }
    // Division drops the remainder, so sample 1874 is still tick 0 and sample 1875 is tick 1.
    int32 SampleToTick(int64 sample) override { return int32(sample / kMicrosPerTick); }
    // Replaces each track's list with the notes in [from, to). A note at `to` belongs to the next
    // range, so adjoining ranges neither lose nor repeat it. Pointers from TrackEventAt do not
    // outlast the next call.
    void RenderRange(int32 from, int32 to) override {
        renders.emplace_back(from, to);
        for (FakeTrack& track : tracks) {
            track.list.clear();
            for (const MidiClockEvent& note : track.notes) {
                if (note.tick >= from && note.tick < to)
                    track.list.push_back(note);
            }
        }
    }
    int32 CountTracks() override { return int32(tracks.size()); }
    bool IsTrackMuted(int32 t) override { return tracks[size_t(t)].muted; }
    InstrumentKind TrackInstrumentKind(int32 t) override { return tracks[size_t(t)].kind; }
    uint8 TrackMidiChannel(int32 t) override { return tracks[size_t(t)].channel; }
    uint32 TrackOutputPort(int32 t) override { return tracks[size_t(t)].port; }
    void ResetTrackPlayback(int32 t) override { ++tracks[size_t(t)].resets; }
    // Reads and clears the request in one step, so a second call answers false until the test sets
    // the flag again.
    bool TakeTrackNotesOff(int32 t) override { return std::exchange(tracks[size_t(t)].notesOff, false); }
    // A false result plays the part of another holder of the list. No real lock is taken, which is
    // why unlocking has nothing to do.
    bool TryLockTrackEvents(int32 t) override { return !tracks[size_t(t)].lockedElsewhere; }
    void UnlockTrackEvents(int32) override {}
    int32 CountTrackEvents(int32 t) override { return int32(tracks[size_t(t)].list.size()); }
    MidiClockEvent* TrackEventAt(int32 t, int32 i) override { return &tracks[size_t(t)].list[size_t(i)]; }
};

// Kind 0 is a note-on and kind 1 a note-off. An off carries value 0 whatever velocity is passed,
// which shows as a zero third byte in the sent messages.
MidiClockEvent Note(int32 tick, bool on, int16 key, int32 velocity = 100) {
    MidiClockEvent event;
    event.kind = on ? 0 : 1;
    event.tick = tick;
    event.number = key;
    event.value = on ? velocity : 0;
    return event;
}

// Records when the playback stops and loops. The times come from clockTime, which RunClock sets
// before each tick, because both hooks run while the clock is ticking.
class CountingPlayback : public MidiClockPlayback {
public:
    using MidiClockPlayback::MidiClockPlayback;
    // Notes the stop first and then lets the base class carry it out, so `running` still changes
    // as in normal use.
    void StopOnClock() override {
        ++stops;
        stopTime = clockTime;
        MidiClockPlayback::StopOnClock();
    }
    void ReportLoop(int32 oldStartTick) override { loops.emplace_back(clockTime, oldStartTick); }
    int32 stops = 0;
    int64 stopTime = -1;
    int64 clockTime = 0;
    std::vector<std::pair<int64, int32>> loops;
};

// Every message the clock ran, with the time it was scheduled for.
struct Queued {
    int64 time;
    uint8 status;
    uint8 channel;
    uint8 data1;
    uint8 data2;
    uint32 port;
};
// Global because RecordMessage is a plain function that receives nothing but the slot; SetUp
// empties it for each test.
std::vector<Queued> gQueued;
int64 gNow = 0;

// Copies the fields out, so the results do not depend on what the clock does with the slot
// afterwards.
void RecordMessage(MidiClockSlot* slot) {
    gQueued.push_back({slot->time, slot->status, slot->channel, slot->data1, slot->data2, slot->port});
}

class MidiClockPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        gQueued.clear();
        auto memory = std::make_unique<MidiPortsMemory>();
        // The engine takes ownership of the backend below; this plain pointer keeps it reachable
        // for the tests and is valid only while the engine lives.
        ports = memory.get();
        ports->AddOutput("Synth: Port 1");
        // Stamps sent messages with the same time that the manual clock controls, so subtracting
        // `origin` gives exact times on the clock.
        ports->SetTimeSource([] { return MonotonicTime(); });
        engine = std::make_unique<RTMidiEngine>(std::move(memory), false);
        ASSERT_EQ(engine->SetMainOutput("Synth: Port 1"), 0);
        origin = MonotonicTime();
        engine->Clock()->Now(); // the clock's time 0 is the manual clock's present
    }

    // Runs the clock like an ideal timer until nothing is pending or the time passes `until`.
    void RunClock(CountingPlayback& playback, int64 until) {
        MidiClock& clock = *engine->Clock();
        // The bound turns a playback that keeps scheduling events at or before `until` into a test
        // failure instead of an endless loop.
        for (int guard = 0; guard < 100000; ++guard) {
            int64 next = clock.NextDueTime();
            // A negative due time means that nothing is pending.
            if (next < 0 || next > until)
                return;
            manual.Set(origin + next);
            gNow = next;
            // Must be set before Tick, since StopOnClock and ReportLoop read it during the tick.
            playback.clockTime = next;
            clock.Tick();
        }
        FAIL() << "the clock never ran dry";
    }

    // Declared before the engine, so it is destroyed after it and the manual time lasts as long as
    // the engine does.
    CxManualClock manual;
    MidiPortsMemory* ports = nullptr;
    std::unique_ptr<RTMidiEngine> engine;
    int64 origin = 0;
    FakeSong song;
};

TEST_F(MidiClockPlaybackTest, SongShorterThanAWindowPlaysAtExactTimesWithOneStop) {
    FakeTrack midi;
    midi.channel = 4;
    // The range's end is exclusive: the last note ends one tick before it.
    midi.notes = {Note(0, true, 60), Note(96, false, 60), Note(96, true, 64), Note(199, false, 64)};
    FakeTrack vst = midi;
    vst.kind = MidiClockSong::InstrumentKind::kVst;
    FakeTrack muted = midi;
    muted.muted = true;
    // Three tracks with the same notes, of which only the unmuted MIDI device track may reach the
    // port.
    song.tracks = {midi, vst, muted};

    CountingPlayback playback(engine->Clock(), &song, RTMidiEngine::SendClockEvent, engine.get());
    playback.endTick = 200;
    playback.endSample = song.TickToSample(200);
    playback.StartOnClock();
    RunClock(playback, 10000000);

    std::vector<std::pair<int64, uint32>> sent;
    for (const auto& message : ports->Sent())
        sent.emplace_back(message.time - origin, message.message);
    // Each message is packed with the status in the low byte: 0x643C93 is status 0x93 (note-on,
    // channel 4 counted from 0), key 0x3C = 60, velocity 0x64 = 100. At tick 96 the off of key 60
    // goes out before the on of key 64, as in the track's list.
    EXPECT_EQ(sent, (std::vector<std::pair<int64, uint32>>{{0, 0x643C93},
                                                           {96 * kMicrosPerTick, 0x003C83},
                                                           {96 * kMicrosPerTick, 0x644093},
                                                           {199 * kMicrosPerTick, 0x004083}}));
    EXPECT_EQ(playback.stops, 1);
    // One sample after the end: 200 × 1875 + 1 = 375,001.
    EXPECT_EQ(playback.stopTime, 200 * kMicrosPerTick + 1);
    EXPECT_FALSE(playback.running);
    EXPECT_EQ(engine->Clock()->CountPending(), 0);
}

// A MIDI track asked to let go of its notes sends all-notes-off before the window's notes, once; a
// plug-in track's request is taken and sends nothing on the device.
TEST_F(MidiClockPlaybackTest, ATrackAskedToLetGoSendsAllNotesOffOnceBeforeItsNotes) {
    FakeTrack midi;
    midi.channel = 4;
    midi.notes = {Note(0, true, 60), Note(96, false, 60)};
    midi.notesOff = true;
    FakeTrack vst = midi;
    vst.kind = MidiClockSong::InstrumentKind::kVst;
    song.tracks = {midi, vst};

    CountingPlayback playback(engine->Clock(), &song, RecordMessage, nullptr);
    playback.endTick = 100;
    playback.endSample = song.TickToSample(100);
    playback.StartOnClock();
    RunClock(playback, 10000000);

    std::vector<std::vector<int64>> got;
    for (const Queued& q : gQueued)
        got.push_back({q.time, q.status, q.channel, q.data1});
    EXPECT_EQ(got, (std::vector<std::vector<int64>>{
                       {0, 0xB0, 3, 123}, {0, 0x90, 3, 60}, {96 * kMicrosPerTick, 0x80, 3, 60}}));
    // The plug-in track's request is cleared even though no message was sent for it.
    EXPECT_FALSE(song.tracks[1].notesOff);
}

TEST_F(MidiClockPlaybackTest, LongSongIsRenderedWindowByWindowWithoutGapsOrRepeats) {
    FakeTrack midi;
    // A note every 64 ticks (120,000 µs) for about 1.7 s: several windows and re-arming events.
    for (int32 tick = 0; tick < 860; tick += 64) {
        midi.notes.push_back(Note(tick, true, int16(40 + tick / 64)));
        midi.notes.push_back(Note(tick + 32, false, int16(40 + tick / 64)));
    }
    song.tracks = {midi};
    CountingPlayback playback(engine->Clock(), &song, RTMidiEngine::SendClockEvent, engine.get());
    playback.endTick = 900;
    playback.endSample = song.TickToSample(900);
    playback.StartOnClock();
    RunClock(playback, 10000000);

    std::vector<MidiPortsMemory::SentMessage> sent = ports->Sent();
    // Ticks 0 to 832 in steps of 64 give 14 notes and so 28 messages. A window gap would lower the
    // count and an overlap would raise it; the loop below then checks time and content one by one.
    ASSERT_EQ(sent.size(), midi.notes.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const MidiClockEvent& note = midi.notes[i];
        EXPECT_EQ(sent[i].time - origin, note.tick * kMicrosPerTick) << i;
        EXPECT_EQ(sent[i].message,
                  uint32(note.kind == 0 ? 0x90 : 0x80) | uint32(note.number) << 8 | uint32(note.value) << 16)
            << i;
    }
    EXPECT_EQ(playback.stops, 1);
    EXPECT_GE(song.renders.size(), 4u);
}

TEST_F(MidiClockPlaybackTest, RemainderUnder32WithoutLoopRendersNoPieceAndStopsOnce) {
    FakeTrack midi;
    midi.notes = {Note(0, true, 60), Note(10, false, 60)};
    song.tracks = {midi};
    CountingPlayback playback(engine->Clock(), &song, RecordMessage, nullptr);
    playback.endSample = MidiClockPlayback::kWindow + 10;
    playback.StartOnClock();
    // The first window is rendered inside StartOnClock, so the count taken here already includes
    // it, and any later render would show as a difference.
    size_t rendersAfterFirst = song.renders.size();
    RunClock(playback, 10000000);
    EXPECT_EQ(song.renders.size(), rendersAfterFirst);
    EXPECT_EQ(playback.stops, 1);
    // The stop is due at the end + 1; the ideal timer runs it with the re-arming event 10 µs before it.
    EXPECT_GE(playback.stopTime, playback.endSample + 1 - MidiClock::kEarlyMicros);
    EXPECT_LE(playback.stopTime, playback.endSample + 1);
    EXPECT_EQ(gQueued.size(), 2u);
}

TEST_F(MidiClockPlaybackTest, LoopEndInsideTheWindowWrapsInTheSameWindow) {
    FakeTrack midi;
    midi.channel = 2;
    midi.notes = {Note(0, true, 60), Note(50, false, 60)};
    FakeTrack soundFont = midi;
    soundFont.kind = MidiClockSong::InstrumentKind::kSoundFont;
    song.tracks = {midi, soundFont};
    CountingPlayback playback(engine->Clock(), &song, RecordMessage, nullptr);
    playback.endTick = 128;
    // 128 × 1875 = 240,000. The second pass therefore starts at 240,000 and its note ends at
    // 240,000 + 93,750.
    playback.endSample = song.TickToSample(128); // 240,000 µs: the loop ends inside the first window
    playback.loop = true;
    playback.loopStartTick = 0;
    playback.StartOnClock();
    RunClock(playback, MidiClockPlayback::kFirstRearm);

    const int64 w = 128 * kMicrosPerTick;
    std::vector<std::vector<int64>> got;
    for (const Queued& q : gQueued)
        got.push_back({q.time, q.status, q.channel, q.data1, q.data2});
    // At the wrap, controller 123 goes out before the first note of the new pass; in the reverse
    // order it would silence that note. The SoundFont track adds nothing to the queue.
    EXPECT_EQ(got, (std::vector<std::vector<int64>>{{0, 0x90, 1, 60, 100},
                                                    {50 * kMicrosPerTick, 0x80, 1, 60, 0},
                                                    {w, 0xB0, 1, 123, 0},
                                                    {w, 0x90, 1, 60, 100},
                                                    {w + 50 * kMicrosPerTick, 0x80, 1, 60, 0}}));
    ASSERT_EQ(playback.loops.size(), 1u);
    // The loop is reported one sample before the wrap.
    EXPECT_EQ(playback.loops[0], (std::pair<int64, int32>{w - 1, 0}));
    EXPECT_EQ(playback.stops, 0);
    EXPECT_GE(song.tracks[0].resets, 1);
    // A looping playback reaches no stop by itself, so the test ends it.
    playback.running = false;
}

TEST_F(MidiClockPlaybackTest, RestartWithFreshClearSilencesEveryUnmutedTrack) {
    FakeTrack midi;
    midi.channel = 1;
    midi.port = 5;
    FakeTrack vst = midi;
    vst.kind = MidiClockSong::InstrumentKind::kVst;
    vst.channel = 2;
    FakeTrack muted = midi;
    muted.muted = true;
    muted.channel = 3;
    FakeTrack busy = midi;
    busy.lockedElsewhere = true;
    busy.channel = 4;
    busy.notes = {Note(0, true, 70)};
    song.tracks = {midi, vst, muted, busy};
    CountingPlayback playback(engine->Clock(), &song, RecordMessage, nullptr);
    playback.endSample = 100000;
    // With `fresh` off, the start itself silences the tracks. Unlike a single track's let-go
    // request, this also reaches the plug-in track.
    playback.fresh = false;
    playback.StartOnClock();
    // Runs only what is due at time 0, so the stop after sample 100,000 stays out of the list.
    RunClock(playback, 0);
    std::vector<std::vector<int64>> got;
    for (const Queued& q : gQueued)
        got.push_back({q.time, q.status, q.channel, q.data1, q.port});
    // Controller 123 for every unmuted track whatever its instrument; the busy list loses its window.
    EXPECT_EQ(got, (std::vector<std::vector<int64>>{
                       {0, 0xB0, 0, 123, 5}, {0, 0xB0, 1, 123, 5}, {0, 0xB0, 3, 123, 5}}));
    playback.running = false;
}

} // namespace
