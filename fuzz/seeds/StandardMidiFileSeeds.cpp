/*
 * Runs the MIDI file writer into memory and adds the finished files as seeds. WriteFile points the
 * writer's global hooks at a memory stream and a track callback; the callback emits a track's
 * events and their bytes arrive through Mf_putc. The hooks and gOut are shared, so only one file
 * can be written at a time.
 */
#include "BaseClasses/Core/StandardMidiFile.h"
#include "fuzz/FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The byte hook gets no context argument and its lambda captures nothing, so the stream reaches it
// through this global.
FILE* gOut = nullptr;

std::string WriteFile(int32 format, int32 tracks, int32 division, int32 (*body)(int32)) {
    char* image = nullptr;
    size_t size = 0;
    gOut = open_memstream(&image, &size);
    if (gOut == nullptr)
        return std::string();
    ResetMidiFileHooks();
    Mf_putc = [](int32 byte) { return std::fputc(byte & 0xFF, gOut); };
    Mf_writetrack = body;
    mf_write(format, tracks, division, gOut);
    // Closing the stream makes image and size final, so they are read only afterwards.
    std::fclose(gOut);
    std::string bytes(image, size);
    std::free(image);
    ResetMidiFileHooks();
    return bytes;
}

int32 NoteTrack(int32) {
    const uint8 on[] = {60, 100};
    const uint8 off[] = {60, 0};
    mf_write_midi_event(0, 0x90, 0, on, 2);
    mf_write_midi_event(96, 0x80, 0, off, 2);
    return 0;
}

int32 SongTrack(int32 track) {
    if (track == 0) {
        const uint8 name[] = {'S', 'o', 'n', 'g'};
        const uint8 signature[] = {3, 2, 24, 8};
        // 0xFD is -3 as a signed byte, three flats, and the 1 marks a minor key.
        const uint8 key[] = {0xFD, 1};
        const uint8 marker[] = {'V', 'e', 'r', 's', 'e'};
        mf_write_meta_event(0, 0x03, name, 4);
        mf_write_meta_event(0, 0x58, signature, 4);
        mf_write_meta_event(0, 0x59, key, 2);
        mf_write_tempo(500000);
        mf_write_meta_event(384, 0x06, marker, 5);
        return 0;
    }
    const uint8 program[] = {24};
    const uint8 volume[] = {7, 100};
    // Low seven bits first: 0x48 * 128 = 9216, which is 1024 above the centre of 8192.
    const uint8 bend[] = {0x00, 0x48};
    const uint8 pressure[] = {40};
    const uint8 sysex[] = {3, 0x7E, 0x09, 0xF7};
    mf_write_midi_event(0, 0xC0, uint8(track), program, 1);
    mf_write_midi_event(0, 0xB0, uint8(track), volume, 2);
    mf_write_midi_event(0, 0xF0, 0, sysex, 4);
    for (int32 i = 0; i < 8; ++i) {
        const uint8 on[] = {uint8(48 + 2 * i + track), uint8(64 + i)};
        const uint8 off[] = {on[0], 0};
        // A gap of 24 and a length of 72 make 96 ticks, so a note starts on every quarter.
        mf_write_midi_event(i == 0 ? 0 : 24, 0x90, uint8(track), on, 2);
        mf_write_midi_event(72, 0x80, uint8(track), off, 2);
    }
    mf_write_midi_event(0, 0xE0, uint8(track), bend, 2);
    // 16384 is the smallest delta time that takes three variable-length bytes.
    mf_write_midi_event(16384, 0xD0, uint8(track), pressure, 1);
    return 200;
}

} // namespace

VELLATONE_FUZZ_SEEDS(StandardMidiFile) {
    seeds.Add("empty-tracks", WriteFile(1, 2, 96, [](int32) { return 0; }));
    seeds.Add("one-note", WriteFile(0, 1, 96, NoteTrack));
    seeds.Add("song", WriteFile(1, 3, 96, SongTrack));
}
