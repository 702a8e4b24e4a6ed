// The first update of a composition as playback starts: 16 tracks, each holding one chord-relative phrase
// over the whole composition, on one-bar chord sections. The first block rendered brings every track up to
// date, which regenerates and resolves every phrase section by section. Timed for 180 bars and for 1,800
// bars (an hour at 120 BPM) with the same tracks; the goals are a ratio of at most 10 (linear growth) and
// at most 500 ms for the long one.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr int32 kTracks = 16;
constexpr int32 kBarTicks = 1024;
constexpr int32 kNotesPerBar = 4;
constexpr int32 kShortBars = 180;
constexpr int32 kLongBars = 1800;
constexpr int32 kRounds = 31;

SongFragment* Section(const char* chordText) {
    auto* section = new SongFragment();
    section->length = kBarTicks;
    section->chord = Chord::ChordFromText(chordText);
    return section;
}

std::unique_ptr<Song> BuildComposition(int32 bars) {
    static const char* const kChords[] = {"C", "Am", "F", "G", "Dm", "Em", "F", "G7"};
    auto song = std::make_unique<Song>();
    auto* part = new SongFragment();
    auto* line = new SongFragment();
    for (int32 bar = 0; bar < bars; ++bar)
        line->AddChild(Section(kChords[bar % 8]));
    part->AddChild(line);
    song->GetRoot()->AddChild(part);
    song->InvalidateAll();
    song->UpdateStructure();
    for (int32 t = 0; t < kTracks; ++t) {
        Track* track = song->CreateTrack(nullptr, 0);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(bars * kBarTicks);
        phrase->definition.EnsureCapacity(bars * kNotesPerBar);
        for (int32 i = 0; i < bars * kNotesPerBar; ++i) {
            PhraseNote note;
            note.startbeat = i * (kBarTicks / kNotesPerBar);
            note.notelength = 96 + (i * 37 + t * 11) % 160;
            note.noteflags = (i + t) % 4 == 3 ? PhraseNote::kBassNote : PhraseNote::kChordNote;
            note.noteindex = int8((i + t) % 3);
            note.octaveoffset = int8(t % 3 - 1);
            phrase->definition.AddNote(note);
        }
        track->AddPhrase(phrase, 0);
    }
    return song;
}

double ThreadMillis() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// One first update, in milliseconds of processor time (the machine's other work left out): the song is
// made dirty whole before it.
double FirstUpdateMillis(Song& song) {
    song.InvalidateAll();
    const double begin = ThreadMillis();
    song.RenderRange(0, 3, 0, true);
    return ThreadMillis() - begin;
}

void BM_TrackFirstUpdate(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    std::unique_ptr<Song> shortSong = BuildComposition(kShortBars);
    std::unique_ptr<Song> longSong = BuildComposition(kLongBars);
    double shortMillis = 0.0;
    double longMillis = 0.0;
    for (auto _ : state) {
        // The two songs take turns, so a spell of load on the machine falls on both alike; the best of each.
        shortMillis = 1e30;
        longMillis = 1e30;
        for (int32 round = 0; round < kRounds; ++round) {
            shortMillis = std::min(shortMillis, FirstUpdateMillis(*shortSong));
            longMillis = std::min(longMillis, FirstUpdateMillis(*longSong));
        }
        benchmark::ClobberMemory();
    }
    state.counters["ms_180_bars"] = shortMillis;
    state.counters["ms_1800_bars"] = longMillis;
    state.counters["ratio"] = shortMillis > 0.0 ? longMillis / shortMillis : 0.0;
    state.counters["goal_ratio"] = 10.0;
    state.counters["goal_ms"] = 500.0;
}
BENCHMARK(BM_TrackFirstUpdate)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
