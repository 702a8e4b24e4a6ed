/*
 * Collects MIDI events per track chunk through chainable calls, then serialises them in one go.
 * Event calls add to the chunk opened last, in any time order; Bytes runs the writer, which calls
 * back into WriteChunk for each chunk, where events are sorted and absolute ticks become deltas.
 * The writer's hooks are plain globals, so Bytes holds the MIDI file lock throughout.
 */
#pragma once
// Small Standard MIDI Files for tests, written by the project's own writer: events are given at absolute
// file ticks per track chunk and written with their deltas in time order.

#include "BaseClasses/Core/StandardMidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class MidiFixture {
public:
    explicit MidiFixture(int32 fileDivision = 96, int32 fileFormat = 1)
        : division(fileDivision), format(fileFormat) {}

    MidiFixture& Chunk() {
        chunks.emplace_back();
        return *this;
    }
    // Opens a first chunk if none exists. For status 0xFF the data must begin with the meta type
    // byte, which WriteChunk splits off.
    MidiFixture& Event(int64 at, uint8 status, uint8 channel, std::vector<uint8> data) {
        if (chunks.empty())
            Chunk();
        chunks.back().push_back({at, status, channel, std::move(data), order++});
        return *this;
    }
    // A note-on and, for a positive length, its note-off.
    MidiFixture& Note(int64 at, int32 channel, int32 pitch, int32 length, int32 velocity = 100) {
        Event(at, 0x90, uint8(channel), {uint8(pitch), uint8(velocity)});
        // A length of 0 leaves the note sounding until a NoteOff is added separately.
        if (length > 0)
            Event(at + length, 0x80, uint8(channel), {uint8(pitch), 0});
        return *this;
    }
    MidiFixture& NoteOff(int64 at, int32 channel, int32 pitch) {
        return Event(at, 0x80, uint8(channel), {uint8(pitch), 0});
    }
    MidiFixture& Program(int64 at, int32 channel, int32 program) {
        return Event(at, 0xC0, uint8(channel), {uint8(program)});
    }
    MidiFixture& Controller(int64 at, int32 channel, int32 number, int32 value) {
        return Event(at, 0xB0, uint8(channel), {uint8(number), uint8(value)});
    }
    // Each half carries 7 bits, the low one first; low 0 with high 64 is the centre.
    MidiFixture& Bend(int64 at, int32 channel, int32 low, int32 high) {
        return Event(at, 0xE0, uint8(channel), {uint8(low), uint8(high)});
    }
    MidiFixture& Meta(int64 at, uint8 type, const std::string& text) {
        std::vector<uint8> data = {type};
        data.insert(data.end(), text.begin(), text.end());
        return Event(at, 0xFF, 0, std::move(data));
    }
    MidiFixture& Name(const std::string& text) { return Meta(0, 3, text); }
    MidiFixture& Tempo(int64 at, int32 microseconds) {
        // Three bytes, highest first: 500000 is 0x07A120, written as 07 A1 20.
        return Event(at, 0xFF, 0,
                     {0x51, uint8(microseconds >> 16), uint8(microseconds >> 8), uint8(microseconds)});
    }
    MidiFixture& Signature(int64 at, int32 numerator) {
        // The denominator is stored as a power of two, so 2 means quarters: numerator 3 gives 3/4.
        return Event(at, 0xFF, 0, {0x58, uint8(numerator), 2, 24, 8});
    }

    std::string Bytes() const {
        std::lock_guard<std::mutex> exclusive(MidiFileLock());
        char* image = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&image, &size);
        if (out == nullptr)
            return std::string();
        ResetMidiFileHooks();
        // The hooks below capture nothing and find the fixture and the stream through this static
        // state.
        Writing() = {this, out};
        Mf_putc = [](int32 byte) { return std::fputc(byte & 0xFF, Writing().out); };
        Mf_writetrack = [](int32 track) { return Writing().fixture->WriteChunk(track); };
        mf_write(format, int32(chunks.size()), division, out);
        // Closing flushes the memory stream; only then are image and size final. The buffer is
        // malloc's, hence the free after copying it.
        std::fclose(out);
        ResetMidiFileHooks();
        std::string bytes(image, size);
        std::free(image);
        return bytes;
    }
    void Save(const std::string& path) const { std::ofstream(path, std::ios::binary) << Bytes(); }
    // The two files the rhythm drop zones are tried with: one whose tracks hold no note, and one whose
    // track "Beat" holds two notes a beat apart (at 0 and 96 of 96 per beat).
    static void SaveRhythmDropFiles(const std::string& silent, const std::string& beat) {
        MidiFixture none;
        none.Chunk().Tempo(0, 500000).Chunk().Name("Silent").Program(0, 0, 1);
        none.Save(silent);
        MidiFixture some;
        some.Chunk().Tempo(0, 500000).Chunk().Name("Beat").Note(0, 0, 60, 48).Note(96, 0, 62, 48);
        some.Save(beat);
    }

    int32 division;
    int32 format;

private:
    struct Ev {
        int64 at;
        uint8 status;
        uint8 channel;
        std::vector<uint8> data;
        // Counts up over the whole fixture and settles ties at one tick: after Note(0, 0, 60,
        // 96).Note(96, 0, 60, 96) the first note's off precedes the second's on at 96.
        int32 order;
    };
    struct State {
        const MidiFixture* fixture = nullptr;
        FILE* out = nullptr;
    };
    static State& Writing() {
        static State state;
        return state;
    }
    int32 WriteChunk(int32 index) const {
        // Sorts a copy, so the fixture stays unchanged and Bytes can be called again.
        std::vector<Ev> events = chunks[size_t(index)];
        std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        });
        int64 last = 0;
        for (const Ev& e : events) {
            // Ticks 0, 48 and 96 become deltas 0, 48 and 48; the first counts from tick 0.
            const int32 delta = int32(e.at - last);
            last = e.at;
            if (e.status == 0xFF)
                mf_write_meta_event(delta, e.data[0], e.data.data() + 1, int32(e.data.size() - 1));
            else
                mf_write_midi_event(delta, e.status, e.channel, e.data.data(), int32(e.data.size()));
        }
        return 0;
    }
    std::vector<std::vector<Ev>> chunks;
    int32 order = 0;
};
