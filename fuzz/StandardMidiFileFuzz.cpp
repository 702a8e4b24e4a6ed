// The MIDI file reader: any input reads without a fault, and what it reports, written again with the
// writer, reads back to the same events at the same times.
#include "BaseClasses/Core/StandardMidiFile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Two readings match only if track, time and bytes agree for each event in order, so a shifted
// delta or a reordered event shows up as well as a changed byte.
struct Event {
    int32 track;
    int64 time;
    std::vector<uint8> bytes; // status (0xFF for meta, then the type), then the payload
    bool operator==(const Event& other) const = default;
};

struct Reading {
    bool hasHeader = false;
    int32 format = 0;
    int32 division = 0;
    int32 tracks = 0;
    std::vector<Event> events;
};

// The reader's hooks take no context argument and the lambdas capture nothing, so input, position
// and result pass through these globals. Read sets them all before mfread and clears gReading
// afterwards.
const uint8_t* gData = nullptr;
size_t gSize = 0;
size_t gOffset = 0;
Reading* gReading = nullptr;

void Add(std::vector<uint8> bytes) {
    // Mf_trackstart has already counted the current track, so its index is one less: events of the
    // first track carry 0. Mf_currtime is the absolute time, which WriteTrack turns back into
    // deltas.
    gReading->events.push_back({gReading->tracks - 1, Mf_currtime, std::move(bytes)});
}
uint8 Byte(int32 value) {
    return uint8(value & 0xFF);
}

void AddMeta(int32 type, int32 length, const uint8* data) {
    std::vector<uint8> bytes = {0xFF, Byte(type)};
    bytes.insert(bytes.end(), data, data + length);
    Add(std::move(bytes));
}

void InstallHooks() {
    ResetMidiFileHooks();
    // At the end it gives -1 without advancing, so gOffset cannot pass gSize however often it is
    // called.
    Mf_getc = [] { return gOffset < gSize ? int32(gData[gOffset++]) : -1; };
    Mf_filesize = [] { return int32(gSize); };
    // Malformed input is expected here: an error is ignored, and the events reported before it
    // stay in the reading.
    Mf_error = [](const char*) {};
    Mf_header = [](int32 format, int32, int32 division) {
        gReading->hasHeader = true;
        gReading->format = format;
        gReading->division = division;
    };
    Mf_trackstart = [] { ++gReading->tracks; };
    // The status byte is put together again from kind and channel: a note-on for channel 2 is
    // stored as 0x92, key, velocity.
    Mf_noteon = [](int32 c, int32 k, int32 v) { Add({Byte(0x90 | c), Byte(k), Byte(v)}); };
    Mf_noteoff = [](int32 c, int32 k, int32 v) { Add({Byte(0x80 | c), Byte(k), Byte(v)}); };
    Mf_keypressure = [](int32 c, int32 k, int32 v) { Add({Byte(0xA0 | c), Byte(k), Byte(v)}); };
    Mf_controller = [](int32 c, int32 k, int32 v) { Add({Byte(0xB0 | c), Byte(k), Byte(v)}); };
    Mf_pitchbend = [](int32 c, int32 l, int32 m) { Add({Byte(0xE0 | c), Byte(l), Byte(m)}); };
    Mf_program = [](int32 c, int32 p) { Add({Byte(0xC0 | c), Byte(p)}); };
    Mf_chanpressure = [](int32 c, int32 p) { Add({Byte(0xD0 | c), Byte(p)}); };
    // Nothing is put in front of these bytes, and WriteTrack takes the first of them as the
    // status. An escape packet gets its 0xF7 added below.
    Mf_sysex = [](int32 length, uint8* data) { Add(std::vector<uint8>(data, data + length)); };
    Mf_escape = [](int32 length, uint8* data) {
        std::vector<uint8> bytes = {0xF7};
        bytes.insert(bytes.end(), data, data + length);
        Add(std::move(bytes));
    };
    Mf_othermeta = [](int32 type, int32 length, uint8* data) { AddMeta(type, length, data); };
    Mf_text = [](int32 type, int32 length, uint8* data) { AddMeta(type, length, data); };
    Mf_seqspecific = [](int32 length, uint8* data) { AddMeta(0x7F, length, data); };
    Mf_seqnumber = [](int32 n) { Add({0xFF, 0x00, Byte(n >> 8), Byte(n)}); };
    // High byte first, as the file stores it: 500000 is 0x07A120 and becomes 07 A1 20.
    Mf_tempo = [](int32 t) { Add({0xFF, 0x51, Byte(t >> 16), Byte(t >> 8), Byte(t)}); };
    Mf_smpteoffset = [](int32 a, int32 b, int32 c, int32 d, int32 e) {
        Add({0xFF, 0x54, Byte(a), Byte(b), Byte(c), Byte(d), Byte(e)});
    };
    Mf_timesig = [](int32 a, int32 b, int32 c, int32 d) {
        Add({0xFF, 0x58, Byte(a), Byte(b), Byte(c), Byte(d)});
    };
    Mf_keysig = [](int32 a, int32 b) { Add({0xFF, 0x59, Byte(a), Byte(b)}); };
}

Reading Read(const uint8_t* data, size_t size) {
    Reading reading;
    gData = data;
    gSize = size;
    gOffset = 0;
    gReading = &reading;
    InstallHooks();
    mfread();
    if (gOffset > size)
        std::abort();
    gReading = nullptr;
    return reading;
}

// Seven bits per byte, high group first, with the top bit set on all but the last byte: 300 gives
// 82 2C. Zero still gives one byte, 00.
std::vector<uint8> Quantity(uint32 value) {
    std::vector<uint8> groups = {uint8(value & 0x7F)};
    for (value >>= 7; value > 0; value >>= 7)
        groups.insert(groups.begin(), uint8(0x80 | (value & 0x7F)));
    return groups;
}

const Reading* gSource = nullptr;
FILE* gOut = nullptr;

// Writes one track's events again. Channel events go through the channel-event writer; meta events
// through the meta writer; system-exclusive and escape packets as raw bytes with their length.
int32 WriteTrack(int32 track) {
    int64 last = 0;
    for (const Event& event : gSource->events) {
        if (event.track != track)
            continue;
        // The narrowing cannot lose bits, because Writable has refused any gap above 0x0FFFFFFF.
        int32 delta = int32(event.time - last);
        last = event.time;
        uint8 status = event.bytes[0];
        if (status == 0xFF) {
            mf_write_meta_event(delta, event.bytes[1], event.bytes.data() + 2, int32(event.bytes.size() - 2));
        } else if (status == 0xF0 || status == 0xF7) {
            // The length leaves out the status byte, which is handed to the writer on its own: F0
            // with three further bytes gives the body 03 and those three.
            std::vector<uint8> body = Quantity(uint32(event.bytes.size() - 1));
            body.insert(body.end(), event.bytes.begin() + 1, event.bytes.end());
            mf_write_midi_event(delta, status, 0, body.data(), int32(body.size()));
        } else {
            // The writer takes kind and channel apart: 0x93 is passed as 0x90 and 3.
            mf_write_midi_event(delta, status & 0xF0, status & 0x0F, event.bytes.data() + 1,
                                int32(event.bytes.size() - 1));
        }
    }
    return 0;
}

// Gaps between reported events can sum dropped events' deltas past the largest quantity a file holds.
bool Writable(const Reading& reading) {
    int64 last = 0;
    int32 track = -1;
    for (const Event& event : reading.events) {
        // Each track counts its time from zero, so the first gap is measured from there, as in
        // WriteTrack. A track's events lie together, since the track number only grows while
        // reading.
        if (event.track != track) {
            track = event.track;
            last = 0;
        }
        if (event.time - last > 0x0FFFFFFF)
            return false;
        last = event.time;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    Reading first = Read(data, size);
    // Without a header there is no format or division to write back.
    if (!first.hasHeader || !Writable(first))
        return 0;

    char* image = nullptr;
    size_t imageSize = 0;
    gOut = open_memstream(&image, &imageSize);
    if (gOut == nullptr)
        return 0;
    // The reading hooks store through gReading, which is null by now, so they are removed before
    // the writer gets its own.
    ResetMidiFileHooks();
    gSource = &first;
    Mf_putc = [](int32 byte) { return std::fputc(byte & 0xFF, gOut); };
    Mf_writetrack = WriteTrack;
    // Unlike in reading, an error here is a failure, since the writer is only given what the
    // reader reported.
    Mf_error = [](const char*) { std::abort(); };
    mf_write(first.format, first.tracks, first.division, gOut);
    // The memory stream settles image and imageSize when it is flushed or closed, so the second
    // reading has to come after this.
    std::fclose(gOut);
    gSource = nullptr;

    Reading second = Read(reinterpret_cast<const uint8_t*>(image), imageSize);
    // The events hold copies of their bytes, so the image can go before the comparison.
    std::free(image);
    if (!second.hasHeader || second.format != first.format || second.division != first.division ||
        second.tracks != first.tracks || !(second.events == first.events))
        std::abort();
    ResetMidiFileHooks();
    return 0;
}
