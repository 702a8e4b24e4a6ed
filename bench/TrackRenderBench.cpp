// A 16-track composition of 64 chord-relative phrases and 10,000 notes rendered block by block as the
// audio thread asks for it: blocks of 256 frames at 48 kHz and 120 BPM (2.73 ticks each), each one a
// Song::RenderRange followed by the player's pass over every track's list (TryLock, ticks to samples).
// Reports the median and the worst block; the goal is a worst block under 5% of the 5.33 ms period.
// A second bench renders the player's 256-tick windows of an 800-track composition (one-bar phrases over
// 256 bars) early and late in it, and reports the cost per track and window; the whole window must stay
// well inside one 5.33 ms block.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int32 kTracks = 16;
constexpr int32 kPhrasesPerTrack = 4;
constexpr int32 kNotes = 10000;
constexpr int32 kBars = 32;
constexpr int32 kBarTicks = 1024;
constexpr int32 kBlockFrames = 256;
constexpr double kSampleRate = 48000.0;
constexpr double kTicksPerFrame = 256.0 * 2.0 / kSampleRate;
constexpr double kBlockPeriodMicros = 1e6 * kBlockFrames / kSampleRate;

SongFragment* Section(const char* chordText) {
    auto* section = new SongFragment();
    section->length = kBarTicks;
    section->chord = Chord::ChordFromText(chordText);
    return section;
}

void BuildComposition(Song& song) {
    static const char* const kChords[] = {"C", "Am", "F", "G", "Dm", "Em", "F", "G7"};
    auto* part = new SongFragment();
    auto* line = new SongFragment();
    for (int32 bar = 0; bar < kBars; ++bar)
        line->AddChild(Section(kChords[bar % 8]));
    part->AddChild(line);
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();

    const int32 phraseBars = kBars / kPhrasesPerTrack;
    const int32 notesPerPhrase = kNotes / (kTracks * kPhrasesPerTrack);
    int32 extra = kNotes - notesPerPhrase * kTracks * kPhrasesPerTrack;
    for (int32 t = 0; t < kTracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        track->CreateControllerLane(7, 100, "Volume", 0xB0, 1);
        for (int32 p = 0; p < kPhrasesPerTrack; ++p) {
            auto* phrase = new Phrase(nullptr);
            const int32 span = phraseBars * kBarTicks;
            phrase->SetLength(span);
            const int32 count = notesPerPhrase + (extra-- > 0 ? 1 : 0);
            for (int32 i = 0; i < count; ++i) {
                PhraseNote note;
                note.startbeat = int32(int64(span) * i / count);
                note.notelength = 96 + (i * 37 + t * 11) % 256;
                note.noteflags = (i + t) % 3 == 0 ? PhraseNote::kBassNote : PhraseNote::kChordNote;
                note.noteindex = int8((i + t) % 3);
                note.octaveoffset = int8(t % 3 - 1);
                phrase->definition.AddNote(note);
            }
            track->AddPhrase(phrase, p * span);
        }
    }
}

// The calling thread's processor time: a block's own cost, without the time the busy machine's other
// processes hold the core.
double ThreadMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

void BM_RenderSongBlocks(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    Song song;
    BuildComposition(song);
    const int32 songTicks = kBars * kBarTicks;
    std::vector<double> blockMicros;
    blockMicros.reserve(size_t(songTicks / kTicksPerFrame / kBlockFrames) + 16);
    int64 events = 0;
    double worstBlock = 0.0;
    int32 worstFrom = -1;
    auto pass = [&](bool record) {
        for (int64 frame = 0;; frame += kBlockFrames) {
            const auto from = int32(double(frame) * kTicksPerFrame);
            const auto to = int32(double(frame + kBlockFrames) * kTicksPerFrame);
            if (from >= songTicks)
                break;
            const double begin = ThreadMicros();
            song.RenderRange(from, to, 0, true);
            for (int32 i = 0; i < song.CountTracks(); ++i) {
                MIDIEventList& list = song.TrackAt(i)->GetEventList();
                if (!list.TryLock())
                    continue;
                for (int32 e = 0; e < list.CountEvents(); ++e)
                    list.EventPointer(e)->time = song.TickToSample(list.EventAt(e).tick);
                events += list.CountEvents();
                list.Unlock();
            }
            const double end = ThreadMicros();
            if (record) {
                const double micros = end - begin;
                if (micros > worstBlock) {
                    worstBlock = micros;
                    worstFrom = from;
                }
                blockMicros.push_back(micros);
            }
        }
    };
    // The first pass brings every track up to date; playback then renders an unchanged song.
    pass(false);
    for (auto _ : state) {
        blockMicros.clear();
        events = 0;
        pass(true);
        benchmark::ClobberMemory();
    }
    std::sort(blockMicros.begin(), blockMicros.end());
    const double median = blockMicros.empty() ? 0.0 : blockMicros[blockMicros.size() / 2];
    const double worst = blockMicros.empty() ? 0.0 : blockMicros.back();
    state.counters["blocks"] = double(blockMicros.size());
    state.counters["events"] = double(events);
    state.counters["median_us"] = median;
    state.counters["worst_us"] = worst;
    // Where the worst block lies: the same tick run after run points at the renderer, a different one
    // at the machine (preemption).
    state.counters["worst_tick"] = double(worstFrom);
    state.counters["p999_us"] = blockMicros.empty() ? 0.0 : blockMicros[blockMicros.size() * 999 / 1000];
    state.counters["worst_of_period_pct"] = 100.0 * worst / kBlockPeriodMicros;
}
BENCHMARK(BM_RenderSongBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int32 kManyTracks = 800;
constexpr int32 kManyBars = 256;
constexpr int32 kWindowTicks = 256;

void BuildManyTracks(Song& song) {
    static const char* const kChords[] = {"C", "Am", "F", "G"};
    auto* part = new SongFragment();
    auto* line = new SongFragment();
    for (int32 bar = 0; bar < kManyBars; ++bar)
        line->AddChild(Section(kChords[bar % 4]));
    part->AddChild(line);
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
    for (int32 t = 0; t < kManyTracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        for (int32 bar = 0; bar < kManyBars; ++bar) {
            auto* phrase = new Phrase(nullptr);
            phrase->SetLength(kBarTicks);
            for (int32 i = 0; i < 4; ++i) {
                PhraseNote note;
                note.startbeat = i * 256;
                note.notelength = 200;
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8((i + t) % 3);
                phrase->definition.AddNote(note);
            }
            track->AddPhrase(phrase, bar * kBarTicks);
        }
    }
}

// The median cost of a window from each start, in microseconds of the whole song's render.
double MedianWindowMicros(Song& song, int32 firstTick, int32 windows) {
    std::vector<double> micros;
    for (int32 w = 0; w < windows; ++w) {
        const int32 from = firstTick + w * kWindowTicks;
        const double begin = ThreadMicros();
        song.RenderRange(from, from + kWindowTicks, 0, true);
        micros.push_back(ThreadMicros() - begin);
    }
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

void BM_RenderManyTracks(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    Song song;
    BuildManyTracks(song);
    // Brings every track up to date.
    song.RenderRange(0, kManyBars * kBarTicks, 0, true);
    double early = 0.0;
    double late = 0.0;
    for (auto _ : state) {
        early = MedianWindowMicros(song, 0, 64);
        late = MedianWindowMicros(song, (kManyBars - 16) * kBarTicks, 64);
    }
    state.counters["early_us"] = early;
    state.counters["late_us"] = late;
    state.counters["us_per_track_late"] = late / kManyTracks;
    state.counters["late_of_period_pct"] = 100.0 * late / kBlockPeriodMicros;
    std::printf("%d tracks: a %d-tick window costs %.0f us at bar 0 and %.0f us at bar %d (%.2f us a track, "
                "%.0f%% of the %.2f ms period)\n",
                kManyTracks, kWindowTicks, early, late, kManyBars - 16, late / kManyTracks,
                100.0 * late / kBlockPeriodMicros, kBlockPeriodMicros / 1000.0);
}
BENCHMARK(BM_RenderManyTracks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
