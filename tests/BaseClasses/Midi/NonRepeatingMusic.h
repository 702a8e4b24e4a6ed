#pragma once
// Seeded music that never repeats, for the MIDI import's tests and benches.

#include "support/MidiFixture.h"

#include <string>
#include <vector>

// A small generator of its own, so that the file is the same on every standard library.
struct MusicRandom {
    uint64 state;
    uint32 Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32(state >> 33);
    }
    int32 Below(int32 n) { return int32(Next() % uint32(n)); }
};

// Music that never repeats: a chord a bar drawn at random from the key's triads, and over it every track
// draws its own lengths and pitches (chord tones mostly, scale steps between them, now and then a note
// that rings on past the next one). Tracks 1, 5, 9 and 13 play held chords, track 10 drums on a
// sixteenth grid; controllers and pitch bends fall between the notes.
inline MidiFixture NonRepeatingMusic(int32 notes, int32 tracks, uint64 seed) {
    static const int32 kScale[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int32 kSteps[5] = {24, 48, 48, 72, 96};
    MusicRandom random{seed};
    constexpr int32 kBarTicks = 4 * 96;
    std::vector<int32> degrees(size_t(notes / 4 + 64));
    for (int32& degree : degrees)
        degree = random.Below(6);
    auto chordTone = [&](int64 at, int32 index) {
        const int32 degree = degrees[size_t(at / kBarTicks) % degrees.size()];
        const int32 step = degree + 2 * (index % 3);
        return 12 * (step / 7) + kScale[step % 7];
    };
    MidiFixture fixture;
    for (int32 t = 0; t < tracks; ++t) {
        fixture.Chunk().Name("Track " + std::to_string(t + 1));
        const int32 channel = t == 9 ? 9 : t;
        fixture.Program(0, channel, t * 7 % 128);
        const int32 count = notes / tracks + (t < notes % tracks ? 1 : 0);
        const int32 low = 36 + 12 * (t % 4);
        int64 at = 0;
        for (int32 made = 0; made < count;) {
            int32 step = kSteps[random.Below(5)];
            if (channel == 9) {
                step = 24 * (1 + random.Below(2));
                fixture.Note(at, channel, 35 + random.Below(16), 12 + random.Below(12),
                             40 + random.Below(80));
                ++made;
            } else if (t % 4 == 0) {
                step = 96 * (1 + random.Below(3));
                for (int32 k = 0; k < 3 && made < count; ++k, ++made)
                    fixture.Note(at, channel, low + 12 + chordTone(at, k), step - random.Below(12),
                                 50 + random.Below(60));
            } else {
                int32 pitch = low + 12 * random.Below(2) + chordTone(at, random.Below(3));
                if (random.Below(4) == 0)
                    pitch += random.Below(2) == 0 ? 1 : 2;
                const int32 length =
                    random.Below(6) == 0 ? step + 24 + random.Below(96) : step - random.Below(8);
                fixture.Note(at, channel, pitch, length, 40 + random.Below(87));
                ++made;
            }
            if (random.Below(2) == 0)
                fixture.Controller(at + 1 + random.Below(step - 1), channel, random.Below(2) == 0 ? 1 : 11,
                                   random.Below(128));
            if (random.Below(4) == 0)
                fixture.Bend(at + 1 + random.Below(step - 1), channel, random.Below(128), random.Below(128));
            at += step;
        }
    }
    return fixture;
}
