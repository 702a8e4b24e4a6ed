// Writes a small two-track MIDI file with the project's writer and prints what it wrote, one event a
// line ("<track> <absolute tick> <kind> <values>"), so an independent reader can check the file.
#include "BaseClasses/Core/StandardMidiFile.h"

#include <cstdio>

namespace {

FILE* gFile = nullptr;

struct Note {
    int32 start;
    int32 length;
    uint8 key;
    uint8 velocity;
};

// Touching and overlapping notes and gaps that need two- and three-byte delta times.
constexpr Note kNotes[] = {
    {0, 96, 60, 100}, {96, 48, 64, 90}, {96, 192, 67, 80}, {400, 24, 72, 127}, {20000, 300, 48, 1}};
constexpr int32 kChannel = 2;
constexpr int32 kTempo = 631579;

int32 WriteTrack(int32 track) {
    if (track == 0) {
        const uint8 name[] = {'C', 'h', 'e', 'c', 'k'};
        const uint8 signature[] = {3, 2, 24, 8};
        mf_write_meta_event(0, 0x03, name, 5);
        mf_write_meta_event(0, 0x58, signature, 4);
        mf_write_tempo(kTempo);
        std::printf("0 0 time_signature 3 4\n0 0 tempo %d\n", kTempo);
        return 0;
    }
    // Note-ons and note-offs in time order; a note-off sorts before a note-on at the same tick.
    struct Event {
        int32 tick;
        bool on;
        uint8 key;
        uint8 velocity;
    };
    Event events[2 * (sizeof kNotes / sizeof kNotes[0])];
    int32 count = 0;
    for (const Note& note : kNotes) {
        events[count++] = {note.start, true, note.key, note.velocity};
        events[count++] = {note.start + note.length, false, note.key, 0};
    }
    for (int32 i = 1; i < count; ++i) {
        for (int32 j = i; j > 0; --j) {
            const Event& a = events[j - 1];
            const Event& b = events[j];
            if (a.tick < b.tick || (a.tick == b.tick && (!a.on || b.on)))
                break;
            Event swap = events[j - 1];
            events[j - 1] = events[j];
            events[j] = swap;
        }
    }
    int32 last = 0;
    for (int32 i = 0; i < count; ++i) {
        const Event& e = events[i];
        const uint8 data[] = {e.key, e.velocity};
        mf_write_midi_event(e.tick - last, e.on ? 0x90 : 0x80, kChannel, data, 2);
        last = e.tick;
        std::printf("1 %d %s %d %d %d\n", e.tick, e.on ? "note_on" : "note_off", kChannel, e.key, e.velocity);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.mid>\n", argv[0]);
        return 2;
    }
    gFile = std::fopen(argv[1], "wb");
    if (gFile == nullptr)
        return 1;
    Mf_putc = [](int32 byte) { return std::fputc(byte & 0xFF, gFile); };
    Mf_writetrack = WriteTrack;
    mf_write(1, 2, 96, gFile);
    std::printf("division 96\n");
    return std::fclose(gFile) == 0 ? 0 : 1;
}
