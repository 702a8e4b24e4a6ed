// A phrase rendered into MIDI events as a track renders it: the resolved notes of a 16-bar phrase of
// 2,000 notes (chords, overlapping lines, keyswitch articulations) into one event list. The larger
// sizes show that the cost grows with the notes: the same density over more bars, and more notes in the
// same 16 bars.
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32 kTicksPerBar = 1024;

void FillPhrase(Phrase& phrase, int32 notes, int32 bars) {
    const int64 span = int64(bars) * kTicksPerBar;
    phrase.processed.EnsureCapacity(notes);
    for (int32 i = 0; i < notes; ++i) {
        PhraseNote note;
        // Starts in order; every fourth note a chord tone struck with the previous one.
        note.startbeat = int32(span * (i - i % 4 / 3) / notes);
        note.notelength = 64 + (i * 37) % 448;
        note.pitch = int16(36 + (i * 7) % 60);
        note.velocity = 0.4f + float(i % 5) * 0.15f;
        if (i % 50 == 0)
            note.articulation1 = 0x1F64FF00u;
        phrase.processed.AddNote(note);
    }
}

void BM_RenderPhraseEvents(benchmark::State& state) {
    const int32 notes = int32(state.range(0));
    const int32 bars = int32(state.range(1));
    Phrase phrase(nullptr);
    phrase.start = 4096;
    FillPhrase(phrase, notes, bars);
    MIDIEventList events(notes * 3);
    int64 rendered = 0;
    for (auto _ : state) {
        // The track holds its list while it renders into it, as the song player does.
        if (!events.TryLock())
            state.SkipWithError("list locked");
        events.MakeEmpty();
        Phrase::RenderMidiEvents(phrase, 0, phrase.start + bars * kTicksPerBar + 1024, events);
        rendered += events.CountEvents();
        events.Unlock();
        benchmark::ClobberMemory();
    }
    state.counters["events"] = double(events.CountEvents());
    state.counters["events/s"] = benchmark::Counter(double(rendered), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(int64_t(state.iterations()) * notes);
}
BENCHMARK(BM_RenderPhraseEvents)
    ->Args({2000, 16})
    ->Args({4000, 32})
    ->Args({8000, 64})
    ->Args({4000, 16})
    ->Args({8000, 16})
    ->Unit(benchmark::kMicrosecond);

} // namespace
