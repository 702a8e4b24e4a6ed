// The MIDI file codec: writer bytes, the reader's hook sequence, and the reader's bounds on damaged input.
#include "BaseClasses/Core/StandardMidiFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

// Byte source and hook log shared by the plain-function hooks.
Bytes gInput;
// Position of the next byte in gInput; Read sets it back to 0 before a run.
size_t gOffset = 0;
std::vector<std::string> gLog;
// Set when the reader asks for a byte past the end, not when it takes the last one, so hooks fired
// by the final event still count as before the end.
bool gEnded = false;
// Latched by Log once a hook runs after gEnded; the truncation tests require it to stay false.
bool gHookAfterEnd = false;

// Returns -1 at the end, outside the 0 to 255 range of real bytes, so a 0xFF byte in the data
// cannot be taken for the end.
int32 GetByte() {
    if (gOffset >= gInput.size()) {
        gEnded = true;
        return -1;
    }
    return gInput[gOffset++];
}
int32 FileSize() {
    return int32(gInput.size());
}

void Log(const std::string& entry) {
    if (gEnded)
        gHookAfterEnd = true;
    gLog.push_back(entry);
}
// Text in a MIDI file has a length and no terminator, so the string is built from the count.
std::string Text(int32 length, const uint8* data) {
    return std::string(reinterpret_cast<const char*>(data), size_t(length));
}

// The hooks are plain function pointers, so these lambdas capture nothing and reach the log
// through globals. The reset first clears hooks left by an earlier test.
void InstallReaderHooks() {
    ResetMidiFileHooks();
    Mf_getc = GetByte;
    Mf_filesize = FileSize;
    // Errors bypass Log on purpose of the check: a report such as "premature EOF" comes after the
    // end of input and must not set gHookAfterEnd.
    Mf_error = [](const char* message) { gLog.push_back(std::string("error ") + message); };
    Mf_header = [](int32 f, int32 n, int32 d) {
        Log("header " + std::to_string(f) + " " + std::to_string(n) + " " + std::to_string(d));
    };
    Mf_trackstart = [] { Log("trackstart"); };
    Mf_trackend = [] { Log("trackend"); };
    // Mf_currtime is logged with notes because it is the running sum of the deltas in a track,
    // which the hook arguments do not carry.
    Mf_noteon = [](int32 c, int32 k, int32 v) {
        Log("noteon " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(v) + " @" +
            std::to_string(Mf_currtime));
    };
    Mf_noteoff = [](int32 c, int32 k, int32 v) {
        Log("noteoff " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(v) + " @" +
            std::to_string(Mf_currtime));
    };
    Mf_controller = [](int32 c, int32 n, int32 v) {
        Log("cc " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v));
    };
    Mf_program = [](int32 c, int32 p) { Log("program " + std::to_string(c) + " " + std::to_string(p)); };
    Mf_pitchbend = [](int32 c, int32 l, int32 m) {
        Log("bend " + std::to_string(c) + " " + std::to_string(l) + " " + std::to_string(m));
    };
    Mf_text = [](int32 t, int32 n, uint8* d) { Log("text " + std::to_string(t) + " " + Text(n, d)); };
    Mf_endoftrack = [] { Log("endoftrack"); };
    Mf_tempo = [](int32 t) { Log("tempo " + std::to_string(t)); };
    Mf_timesig = [](int32 a, int32 b, int32 c, int32 d) {
        Log("timesig " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
            std::to_string(d));
    };
    Mf_keysig = [](int32 s, int32 m) { Log("keysig " + std::to_string(s) + " " + std::to_string(m)); };
    Mf_othermeta = [](int32 t, int32 n, uint8*) {
        Log("othermeta " + std::to_string(t) + " " + std::to_string(n));
    };
    // The first byte is logged to show that the buffer includes the leading 0xF0 status, which the
    // count covers too.
    Mf_sysex = [](int32 n, uint8* d) {
        Log("sysex " + std::to_string(n) + " first " + std::to_string(d[0]));
    };
    Mf_escape = [](int32 n, uint8*) { Log("escape " + std::to_string(n)); };
}

// Runs the reader over input with all shared state cleared first. The log is returned by value, so
// a caller can keep it across later runs, as the prefix test does.
std::vector<std::string> Read(const Bytes& input) {
    gInput = input;
    gOffset = 0;
    gLog.clear();
    gEnded = false;
    gHookAfterEnd = false;
    InstallReaderHooks();
    mfread();
    return gLog;
}

// Builds a header chunk whose declared length can differ from the six bytes of real fields.
Bytes Header(int32 format, int32 tracks, int32 division, uint32 length = 6) {
    Bytes b = {'M',
               'T',
               'h',
               'd',
               uint8(length >> 24),
               uint8(length >> 16),
               uint8(length >> 8),
               uint8(length),
               uint8(format >> 8),
               uint8(format),
               uint8(tracks >> 8),
               uint8(tracks),
               uint8(division >> 8),
               uint8(division)};
    // Padding stops at 64 so that a huge declared length stays larger than the data: 0x7FFF adds
    // 58 filler bytes, while a length of 8 adds exactly the 2 it promises.
    for (uint32 i = 6; i < length && i < 64; ++i)
        b.push_back(0xEE);
    return b;
}

// The length always matches the events given, and no end-of-track event is added, so a case that
// wants one must spell it out.
Bytes Track(const Bytes& events) {
    uint32 n = uint32(events.size());
    Bytes b = {'M', 'T', 'r', 'k', uint8(n >> 24), uint8(n >> 16), uint8(n >> 8), uint8(n)};
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writer side: the bytes go to a temporary file, read back whole.
FILE* gOut = nullptr;
// Body of the track being written; it emits events and returns the delta placed before the
// end-of-track event.
int32 (*gTrackBody)(int32) = nullptr;

// The stream is passed to mf_write besides being the target of Mf_putc, because the writer seeks
// in it to fill in track lengths. The rewind also allows reading after writing on the same stream.
Bytes Write(int32 format, int32 tracks, int32 division, int32 (*body)(int32)) {
    ResetMidiFileHooks();
    gOut = std::tmpfile();
    Mf_putc = [](int32 byte) { return std::fputc(byte & 0xFF, gOut); };
    gTrackBody = body;
    Mf_writetrack = [](int32 track) { return gTrackBody(track); };
    mf_write(format, tracks, division, gOut);
    Bytes bytes;
    std::rewind(gOut);
    for (int c = std::fgetc(gOut); c != EOF; c = std::fgetc(gOut))
        bytes.push_back(uint8(c));
    std::fclose(gOut);
    return bytes;
}

TEST(StandardMidiFileTest, EmptyTracksGiveHeaderAndEndOfTrackEvents) {
    Bytes bytes = Write(1, 2, 96, [](int32) { return 0; });
    // Each empty track has length 4: a zero delta followed by FF 2F 00.
    Bytes expected = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 2, 0, 0x60};
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(), {0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    EXPECT_EQ(bytes, expected);
}

TEST(StandardMidiFileTest, NoteTrackAndEndDeltaAreWrittenWithPatchedLength) {
    Bytes notes = Write(0, 1, 96, [](int32) {
        const uint8 on[] = {60, 100};
        const uint8 off[] = {60, 0};
        mf_write_midi_event(0, 0x90, 0, on, 2);
        mf_write_midi_event(96, 0x80, 0, off, 2);
        return 0;
    });
    // The first 14 bytes are the header chunk: an 8-byte chunk head and 6 bytes of fields.
    Bytes track(notes.begin() + 14, notes.end());
    // Length 0x0C is three events of 4 bytes: note-on, note-off after 0x60 = 96 ticks, and end of
    // track.
    EXPECT_EQ(track, (Bytes{0x4D, 0x54, 0x72, 0x6B, 0,    0,    0,    0x0C, 0x00, 0x90,
                            0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));

    Bytes late = Write(0, 1, 96, [](int32) { return 200; });
    // The body's 200 is 1 * 128 + 72, written as 0x81 0x48 before the end-of-track event.
    EXPECT_EQ(Bytes(late.end() - 5, late.end()), (Bytes{0x81, 0x48, 0xFF, 0x2F, 0x00}));
}

TEST(StandardMidiFileTest, QuantitiesAndTempoAreWrittenMostSignificantFirst) {
    struct Case {
        int32 delta;
        Bytes bytes;
    };
    // Seven bits go in a byte, with the high bit set on all but the last. The values sit on both
    // sides of each size change, up to 0x0FFFFFFF, the largest that fits four bytes.
    static const Case kCases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    // Static, so the lambda can read it without a capture and still convert to a function pointer.
    static int32 sDelta = 0;
    for (const Case& c : kCases) {
        sDelta = c.delta;
        Bytes file = Write(0, 1, 96, [](int32) {
            mf_write_meta_event(sDelta, 0x01, nullptr, 0);
            return 0;
        });
        Bytes expected = c.bytes;
        expected.insert(expected.end(), {0xFF, 0x01, 0x00});
        // Events start at byte 22: 14 bytes of header chunk and 8 of track head.
        EXPECT_EQ(Bytes(file.begin() + 22, file.begin() + 22 + long(expected.size())), expected) << c.delta;
    }
    Bytes tempo = Write(0, 1, 96, [](int32) {
        mf_write_tempo(500000);
        return 0;
    });
    // 500000 is 0x07A120, stored in three bytes after a zero delta, FF 51 and the length 3.
    EXPECT_EQ(Bytes(tempo.begin() + 22, tempo.begin() + 29),
              (Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
}

TEST(StandardMidiFileTest, FailingSinkMakesMetaWriteFailAndReportsEachByte) {
    ResetMidiFileHooks();
    static int32 sErrors = 0;
    // The static outlives the test body, so a repeated run in one process needs it cleared.
    sErrors = 0;
    Mf_error = [](const char*) { ++sErrors; };
    Mf_putc = [](int32) { return -1; };
    const uint8 text[] = {'a', 'b'};
    EXPECT_EQ(mf_write_meta_event(0, 0x01, text, 2), -1);
    // Delta, 0xFF, type, length and the first data byte were tried; the second byte was left unwritten.
    EXPECT_EQ(sErrors, 5);
    ResetMidiFileHooks();
}

TEST(StandardMidiFileTest, MissingHooksAreReportedAndNothingIsCalledThroughThem) {
    ResetMidiFileHooks();
    static std::vector<std::string> sErrors;
    sErrors.clear();
    Mf_error = [](const char* message) { sErrors.push_back(message); };
    mfread();
    // mf_write reports the absent hooks but carries on, which is why the later messages also
    // appear; the null stream brings about the seek error at the end.
    mf_write(0, 1, 96, nullptr);
    EXPECT_EQ(sErrors.front(), "mfread() called without setting Mf_getc");
    EXPECT_EQ(sErrors[1], "mf_write() called without setting Mf_putc");
    EXPECT_EQ(sErrors[2], "mf_write() called without setting Mf_writetrack");
    EXPECT_EQ(sErrors[3], "Mf_putc undefined");
    EXPECT_EQ(sErrors.back(), "error seeking during final stage of write");
    ResetMidiFileHooks();
}

TEST(StandardMidiFileTest, ReaderReportsTheEventsInFileOrder) {
    Bytes file =
        Join({Header(0, 1, 96),
              Track({0x00, 0x90, 0x3C, 0x64, 0x10, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xFF, 0x2F, 0x00})});
    // The 0x10 delta before the text leaves no trace, as the text hook logs no time.
    EXPECT_EQ(Read(file), (std::vector<std::string>{"header 0 1 96", "trackstart", "noteon 0 60 100 @0",
                                                    "text 1 hi", "endoftrack", "trackend"}));
}

TEST(StandardMidiFileTest, ReaderCases) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> log;
    };
    // These tracks mostly lack an end-of-track event, yet "trackend" is still expected, since it
    // follows from the chunk's length running out. "endoftrack" appears just where FF 2F 00 is in
    // the data. An empty log means the input was turned down without even an error report.
    const Case kCases[] = {
        {"running status survives a meta event",
         Join({Header(0, 1, 96), Track({0x00, 0x91, 0x3C, 0x64, 0x00, 0xFF, 0x06, 0x00, 0x05, 0x3E, 0x50})}),
         {"header 0 1 96", "trackstart", "noteon 1 60 100 @0", "text 6 ", "noteon 1 62 80 @5", "trackend"}},
        {"a data byte first is dropped",
         Join({Header(0, 1, 96), Track({0x00, 0x40, 0x00, 0xC2, 0x05})}),
         {"header 0 1 96", "trackstart", "error unexpected running status", "program 2 5", "trackend"}},
        {"a longer header is skipped",
         Join({Header(1, 2, 480, 8), Track({0x00, 0xFF, 0x2F, 0x00})}),
         {"header 1 2 480", "trackstart", "endoftrack", "trackend"}},
        {"a header length beyond the file is corrupt",
         Join({Header(1, 2, 480, 0x7FFF), Track({0x00, 0xFF, 0x2F, 0x00})}),
         {"error corrupted MIDI file?"}},
        {"a second chunk that is not a track ends silently",
         Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x2F, 0x00}), Bytes{'X', 'T', 'r', 'k', 0, 0, 0, 0}}),
         {"header 0 1 96", "trackstart", "endoftrack", "trackend"}},
        {"meta table",
         Join({Header(0, 1, 96),
               Track({0x00, 0xFF, 0x20, 0x01, 0x00, 0x00, 0xFF, 0x21, 0x01, 0x00, 0x00, 0xFF,
                      0x59, 0x02, 0xFD, 0x01, 0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x24, 0x08})}),
         {"header 0 1 96", "trackstart", "othermeta 33 1", "keysig -3 1", "timesig 6 3 36 8", "trackend"}},
        {"short meta fields are zero, the next event is intact",
         Join({Header(0, 1, 96),
               Track({0x00, 0xFF, 0x51, 0x00, 0x00, 0xFF, 0x58, 0x02, 0x04, 0x02, 0x00, 0xB0, 0x07, 0x64})}),
         {"header 0 1 96", "trackstart", "tempo 0", "timesig 4 2 0 0", "cc 0 7 100", "trackend"}},
        {"system exclusive and escape",
         Join({Header(0, 1, 96), Track({0x00, 0xF0, 0x05, 1, 2, 3, 4, 0xF7, 0x00, 0xF7, 0x03, 1, 2, 3})}),
         {"header 0 1 96", "trackstart", "sysex 6 first 240", "escape 3", "trackend"}},
        {"a meta length beyond its chunk is corrupt and the next track still reads",
         Join({Header(0, 2, 96), Track({0x00, 0xFF, 0x01, 0x40, 'x'}), Track({0x00, 0x80, 0x3C, 0x00})}),
         {"header 0 2 96", "trackstart", "error corrupted MIDI file?", "trackend", "trackstart",
          "noteoff 0 60 0 @0", "trackend"}},
        {"a quantity of five bytes is corrupt",
         Join({Header(0, 1, 96), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64})}),
         {"header 0 1 96", "trackstart", "error corrupted MIDI file?", "trackend"}},
        {"unexpected system byte",
         Join({Header(0, 1, 96), Track({0x00, 0xF8, 0x00, 0xE0, 0x00, 0x40})}),
         {"header 0 1 96", "trackstart", "error unexpected byte: 0xf8", "bend 0 0 64", "trackend"}},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4}, {}},
    };
    // In the running-status case the bytes 05 3E 50 have no status and reuse 0x91, giving channel
    // 1 at time 5. In the sysex case, F0 plus the 5 counted bytes make 6, while the escape counts
    // its 3 data bytes alone. In the oversized meta case, 64 bytes are declared in a 5-byte chunk;
    // the reader moves on to the next chunk, whose time starts again at 0.
    for (const Case& c : kCases)
        EXPECT_EQ(Read(c.file), c.log) << c.name;
}

TEST(StandardMidiFileTest, EveryPrefixEndsWithoutAHookCallAfterTheEnd) {
    // The deltas 200 and 16384 take two and three bytes, so some prefixes end in the middle of a
    // quantity, and others inside chunk heads, text or note data.
    Bytes file = Write(1, 2, 96, [](int32 track) {
        const uint8 on[] = {60, 100};
        const uint8 off[] = {60, 0};
        const uint8 name[] = {'P', 'i', 'a', 'n', 'o'};
        if (track == 0) {
            mf_write_meta_event(0, 0x03, name, 5);
            mf_write_tempo(500000);
            return 0;
        }
        mf_write_midi_event(0, 0x90, 1, on, 2);
        mf_write_midi_event(200, 0x80, 1, off, 2);
        return 16384;
    });
    std::vector<std::string> whole = Read(file);
    ASSERT_EQ(whole.back(), "trackend");
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<std::string> log = Read(Bytes(file.begin(), file.begin() + long(n)));
        EXPECT_FALSE(gHookAfterEnd) << n;
        // A cut may add one entry, the error report, to what the whole file logs.
        EXPECT_LE(log.size(), whole.size() + 1) << n;
    }
}

TEST(StandardMidiFileTest, QuantityOfContinuationBytesAtTheEndStops) {
    Bytes file =
        Join({Header(0, 1, 96), Track({0x00, 0x90, 0x3C, 0x64, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80})});
    // The chunk still declares 10 bytes but 8 remain, the last four being 0x80. Each asks for
    // another byte, so the quantity is unfinished when the input ends, and the error is the last
    // entry with no "trackend" after it.
    file.erase(file.end() - 2, file.end());
    std::vector<std::string> log = Read(file);
    EXPECT_EQ(log.back(), "error premature EOF");
    EXPECT_FALSE(gHookAfterEnd);
}

TEST(StandardMidiFileTest, WrittenFileReadsBack) {
    Bytes file = Write(1, 2, 96, [](int32 track) {
        if (track == 0) {
            const uint8 sig[] = {3, 2, 24, 8};
            mf_write_meta_event(0, 0x58, sig, 4);
            mf_write_tempo(600000);
            return 0;
        }
        const uint8 on[] = {64, 90};
        const uint8 off[] = {64, 0};
        mf_write_midi_event(48, 0x90, 9, on, 2);
        mf_write_midi_event(96, 0x80, 9, off, 2);
        return 0;
    });
    // Deltas come back as absolute times, 48 and then 48 + 96 = 144, and channel 9 stays
    // zero-based both ways. The "endoftrack" entries come from mf_write, as the body writes no
    // such event.
    EXPECT_EQ(Read(file),
              (std::vector<std::string>{"header 1 2 96", "trackstart", "timesig 3 2 24 8", "tempo 600000",
                                        "endoftrack", "trackend", "trackstart", "noteon 9 64 90 @48",
                                        "noteoff 9 64 0 @144", "endoftrack", "trackend"}));
}

} // namespace
