/*
 * Turns lists of timed events into the bytes of a MIDI file by driving the project's writer
 * through its global hooks. The hooks get no context argument, so the chunks and the output stream
 * reach them through two static pointers, which are set and used only under the writer's lock. A
 * four-bar piece is built on top of this, and the damaged seeds reuse the same writer or cut that
 * piece short.
 */
#pragma once
// Standard MIDI Files written by the project's writer, for the MIDI import targets' seeds: each track is
// a list of events at absolute ticks.

#include "BaseClasses/Core/StandardMidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace midiseeds {

struct Event {
    int64 at;
    uint8 status; // 0xFF: meta, type first in data
    uint8 channel;
    std::vector<uint8> data;
};
using Chunk = std::vector<Event>;

inline const std::vector<Chunk>*& Writing() {
    static const std::vector<Chunk>* chunks = nullptr;
    return chunks;
}
inline FILE*& Out() {
    static FILE* out = nullptr;
    return out;
}

inline std::string Write(int32 format, int32 division, const std::vector<Chunk>& chunks) {
    std::lock_guard<std::mutex> exclusive(MidiFileLock());
    char* image = nullptr;
    size_t size = 0;
    Out() = open_memstream(&image, &size);
    if (Out() == nullptr)
        return std::string();
    ResetMidiFileHooks();
    Writing() = &chunks;
    Mf_putc = [](int32 byte) { return std::fputc(byte & 0xFF, Out()); };
    Mf_writetrack = [](int32 track) {
        // Sorting a copy leaves the caller's list alone. The sort must be stable: at division 96
        // the chord note 55 ends and starts again at tick 384, and its note-off has to stay ahead
        // of the new note-on.
        Chunk events = (*Writing())[size_t(track)];
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at < b.at; });
        int64 last = 0;
        for (const Event& e : events) {
            // Ticks 0, 84 and 96 are written as deltas 0, 84 and 12.
            const int32 delta = int32(e.at - last);
            last = e.at;
            // A meta event needs at least one data byte, since the first is taken as its type.
            if (e.status == 0xFF)
                mf_write_meta_event(delta, e.data[0], e.data.data() + 1, int32(e.data.size() - 1));
            else
                mf_write_midi_event(delta, e.status, e.channel, e.data.data(), int32(e.data.size()));
        }
        return 0;
    };
    mf_write(format, int32(chunks.size()), division, Out());
    // Closing the stream is what makes image and size final; the buffer is then ours to free.
    std::fclose(Out());
    ResetMidiFileHooks();
    Writing() = nullptr;
    std::string bytes(image, size);
    std::free(image);
    return bytes;
}

inline void Note(Chunk& chunk, int64 at, uint8 channel, uint8 pitch, int64 length) {
    chunk.push_back({at, 0x90, channel, {pitch, 100}});
    chunk.push_back({at + length, 0x80, channel, {pitch, 0}});
}

// Melody, chords and drums over four bars, with names, a program, a controller and a tempo.
inline std::string Song(int32 division) {
    Chunk conductor = {{0, 0xFF, 0, {3, 'S', 'o', 'n', 'g'}},
                       {0, 0xFF, 0, {0x58, 4, 2, 24, 8}},
                       {0, 0xFF, 0, {0x51, 0x07, 0xA1, 0x20}}};
    Chunk melody = {{0, 0xFF, 0, {3, 'L', 'e', 'a', 'd'}}, {0, 0xC0, 0, {40}}, {0, 0xB0, 0, {7, 100}}};
    Chunk chords = {{0, 0xFF, 0, {4, 'P', 'a', 'd'}}};
    Chunk drums;
    for (int32 bar = 0; bar < 4; ++bar) {
        const uint8 root = bar % 2 == 0 ? 60 : 67;
        for (int32 beat = 0; beat < 4; ++beat)
            Note(melody, (bar * 4 + beat) * division, 0, uint8(root + 12 + beat * 2),
                 division - division / 8);
        for (const uint8 offset : {0, 4, 7})
            Note(chords, bar * 4 * division, 1, uint8(root - 12 + offset), 4 * division);
        for (int32 beat = 0; beat < 4; ++beat)
            Note(drums, (bar * 4 + beat) * division, 9, beat % 2 == 0 ? 36 : 38, division / 4);
    }
    // Data bytes 0 and 64 make 8192, the centre of the pitch bend range.
    melody.push_back({4 * 4 * division, 0xE0, 0, {0, 64}});
    return Write(1, division, {conductor, melody, chords, drums});
}

// The untrusted cases: no division, a delta near the largest quantity, and a file cut short.
inline std::vector<std::pair<const char*, std::string>> Damaged() {
    Chunk notes;
    Note(notes, 0, 0, 60, 96);
    Chunk far;
    Note(far, 0, 0, 60, 96);
    // The delta counts from the note-off at tick 96, giving 0x0FFFFF90, just under the four-byte
    // limit of 0x0FFFFFFF.
    Note(far, 0x0FFFFFF0, 0, 62, 96);
    std::string cut = Song(96);
    // Keeping two thirds of the bytes leaves the headers promising more than follows.
    cut.resize(cut.size() * 2 / 3);
    return {{"zero-division", Write(0, 0, {notes})},
            {"smpte-division", Write(1, 0xE728, {notes})},
            {"huge-delta", Write(0, 96, {far})},
            {"truncated", cut}};
}

} // namespace midiseeds
