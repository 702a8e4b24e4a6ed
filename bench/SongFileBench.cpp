// Saving and loading a composition of 1, 5 and 10 MB through the composition file: tracks of phrases
// with notes of their own over a long master track. Save writes the image, scrambles it and replaces
// the file; Load reads the file, unscrambles a copy and rebuilds the song. Both should stay under 50 ms
// at 10 MB and grow linearly with the size.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int32 kBars = 256;
constexpr int32 kMaxTracks = 256;
constexpr int32 kNotesPerBar = 8;

SongFragment* Named(const char* name, int32 length = 0) {
    auto* fragment = new SongFragment();
    fragment->SetName(name);
    fragment->length = length;
    return fragment;
}

Phrase* BarPhrase(int32 seed) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    for (int32 i = 0; i < kNotesPerBar; ++i) {
        PhraseNote note(i * 32, 24 + (i * seed) % 64, 36 + (i * 7 + seed) % 48, -1);
        note.noteflags = PhraseNote::kFixedPitch;
        phrase->definition.AddNote(note);
    }
    return phrase;
}

// A song whose image is about the given size: one part of lines of one-bar sections, and tracks with a
// phrase in every bar until the image is large enough.
void BuildSong(Song& song, int64 bytes) {
    SongFragment* part = Named("Part 1");
    for (int32 line = 0; line < kBars / 8; ++line) {
        SongFragment* fragment = Named("");
        for (int32 bar = 0; bar < 8; ++bar) {
            SongFragment* section = Named("", 1024);
            section->chord = Chord::ChordFromText(bar % 2 == 0 ? "C" : "G7");
            fragment->AddChild(section);
        }
        part->AddChild(fragment);
    }
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
    CxBuffer probe;
    for (int32 t = 0; t < kMaxTracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        for (int32 bar = 0; bar < kBars; ++bar) {
            Phrase* phrase = BarPhrase(t + bar);
            if (!track->AddPhrase(phrase, bar * 1024))
                delete phrase;
        }
        probe.offset = 0;
        song.Write(probe);
        if (probe.offset >= bytes)
            return;
    }
}

std::string BenchPath() {
    return "/tmp/vellatone-bench-" + std::to_string(::getpid()) + ".qvCOMP";
}

void BM_SaveComposition(benchmark::State& state) {
    const StandardHarmonyLibraries libraries;
    Song song;
    BuildSong(song, state.range(0) << 20);
    const std::string path = BenchPath();
    for (auto _ : state) {
        if (song.Save(path.c_str()) != 0)
            state.SkipWithError("save failed");
    }
    struct stat info {};
    ::stat(path.c_str(), &info);
    state.counters["bytes"] = double(info.st_size);
    state.SetBytesProcessed(int64(state.iterations()) * info.st_size);
    std::remove(path.c_str());
}

void BM_LoadComposition(benchmark::State& state) {
    const StandardHarmonyLibraries libraries;
    const std::string path = BenchPath();
    {
        Song song;
        BuildSong(song, state.range(0) << 20);
        song.Save(path.c_str());
    }
    struct stat info {};
    ::stat(path.c_str(), &info);
    for (auto _ : state) {
        Song song;
        if (song.Load(path.c_str()) != 0)
            state.SkipWithError("load failed");
    }
    state.counters["bytes"] = double(info.st_size);
    state.SetBytesProcessed(int64(state.iterations()) * info.st_size);
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_SaveComposition)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadComposition)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
