/*
 * Reads and writes Standard MIDI Files through global hook pointers. For reading, mfread pulls
 * bytes from Mf_getc, walks the header and the track chunks, and reports each event to its hook if
 * one is set. For writing, mf_write frames each track and calls Mf_writetrack, which emits the
 * events with the mf_write_ functions; all bytes leave through Mf_putc. Hooks, current time, byte
 * counters and message buffer are shared by the whole process, so set the hooks first and let one
 * user work at a time.
 */
#include "BaseClasses/Core/StandardMidiFile.h"

#include <cstdio>
#include <limits>
#include <vector>

// Returns the next byte, or a negative value at the end of the input. It is the one hook mfread
// cannot do without.
int32 (*Mf_getc)() = nullptr;
void (*Mf_error)(const char* message) = nullptr;
void (*Mf_header)(int32 format, int32 trackCount, int32 division) = nullptr;
void (*Mf_trackstart)() = nullptr;
void (*Mf_trackend)() = nullptr;
void (*Mf_noteon)(int32 channel, int32 key, int32 velocity) = nullptr;
void (*Mf_noteoff)(int32 channel, int32 key, int32 velocity) = nullptr;
void (*Mf_keypressure)(int32 channel, int32 key, int32 pressure) = nullptr;
void (*Mf_controller)(int32 channel, int32 controller, int32 value) = nullptr;
void (*Mf_pitchbend)(int32 channel, int32 lsb, int32 msb) = nullptr;
void (*Mf_program)(int32 channel, int32 program) = nullptr;
void (*Mf_chanpressure)(int32 channel, int32 pressure) = nullptr;
// The data points into the shared message buffer, which the next meta or sysex event overwrites,
// so a hook must copy what it wants to keep. The same holds for the other hooks that take a data
// pointer.
void (*Mf_sysex)(int32 length, uint8* data) = nullptr;
void (*Mf_escape)(int32 length, uint8* data) = nullptr;
void (*Mf_othermeta)(int32 type, int32 length, uint8* data) = nullptr;
void (*Mf_seqnumber)(int32 number) = nullptr;
void (*Mf_endoftrack)() = nullptr;
void (*Mf_smpteoffset)(int32 hours, int32 minutes, int32 seconds, int32 frames,
                       int32 fractionalFrames) = nullptr;
void (*Mf_tempo)(int32 microsecondsPerQuarter) = nullptr;
void (*Mf_timesig)(int32 numerator, int32 denominatorPower, int32 clocksPerClick,
                   int32 thirtySecondsPerQuarter) = nullptr;
void (*Mf_keysig)(int32 sharpsOrFlats, int32 minor) = nullptr;
void (*Mf_seqspecific)(int32 length, uint8* data) = nullptr;
void (*Mf_text)(int32 type, int32 length, uint8* data) = nullptr;
// Optional; without it a chunk length is limited only to 31 bits.
int32 (*Mf_filesize)() = nullptr;
// Must keep just the low 8 bits of its argument, which may be negative or wider than a byte, and
// return the byte written as 0..255, or -1 on failure.
int32 (*Mf_putc)(int32 byte) = nullptr;
// Its return value is the delta time that mf_write puts before the end-of-track event.
int32 (*Mf_writetrack)(int32 track) = nullptr;
// The sum of the delta times since the start of the current track. It is 64 bits wide because each
// delta alone can take 28 bits.
int64 Mf_currtime = 0;

namespace {

// Reader state. The message buffer is kept from one read to the next.
std::vector<uint8> gMessage;
int64 gChunkLeft = 0;
// Set at the end of the input (or a fatal fault): nothing more is read and no hook runs after it.
bool gStopped = false;

// Writer state.
int32 gBytesWritten = 0;

constexpr uint8 kMThd[4] = {'M', 'T', 'h', 'd'};
constexpr uint8 kMTrk[4] = {'M', 'T', 'r', 'k'};

// The text may sit on the caller's stack, as in ReadEvent, so a hook must copy it to keep it.
void ReportError(const char* message) {
    if (Mf_error != nullptr)
        Mf_error(message);
    else
        std::printf("MIDI read/write error : %s\n", message);
}

// One byte counted against the current chunk; -1 ends the reading.
int32 ReadChunkByte() {
    if (gStopped)
        return -1;
    int32 c = Mf_getc();
    --gChunkLeft;
    if (c < 0) {
        ReportError("premature EOF");
        gStopped = true;
        return -1;
    }
    return c & 0xFF;
}

// A byte of the current track's data; false at the chunk's end (the event is cut) or the input's end.
bool ReadTrackByte(int32& c, bool& cut) {
    // Testing before the read keeps track data from taking bytes of the next chunk.
    if (gChunkLeft <= 0) {
        cut = true;
        return false;
    }
    c = ReadChunkByte();
    return c >= 0;
}

// Matches a four-letter chunk id read directly from the source; false at a difference or the end.
bool MatchChunkId(const uint8 (&id)[4]) {
    for (uint8 letter : id) {
        int32 c = Mf_getc();
        if (c < 0) {
            // No error is reported, unlike in ReadChunkByte, because the input normally ends where
            // the next track id is looked for.
            gStopped = true;
            return false;
        }
        if ((c & 0xFF) != letter)
            return false;
    }
    return true;
}

// A 32-bit big-endian chunk length; false (after the message) when corrupt or cut short.
bool ReadChunkLength(bool& corrupt) {
    uint32 length = 0;
    for (int32 i = 0; i < 4; ++i) {
        int32 c = ReadChunkByte();
        if (c < 0)
            return false;
        length = (length << 8) | uint32(c);
    }
    int64 fileSize = Mf_filesize != nullptr ? Mf_filesize() : std::numeric_limits<int64>::max();
    if ((length & 0x80000000u) != 0 || int64(length) >= fileSize) {
        ReportError("corrupted MIDI file?");
        corrupt = true;
        return false;
    }
    // Set only now, because ReadChunkByte has also counted the four length bytes.
    gChunkLeft = length;
    return true;
}

// A variable-length quantity inside the track: at most four bytes, so the value stays within 28 bits.
bool ReadQuantity(int32& value, bool& cut) {
    // Each byte adds seven bits, highest first, and a clear top bit marks the last: 0x81 0x48
    // gives 1 * 128 + 72 = 200.
    uint32 result = 0;
    for (int32 i = 0; i < 4; ++i) {
        int32 c = 0;
        if (!ReadTrackByte(c, cut))
            return false;
        result = (result << 7) | uint32(c & 0x7F);
        if ((c & 0x80) == 0) {
            value = int32(result);
            return true;
        }
    }
    // The fourth byte still announced another one, so the event is treated like a cut one.
    cut = true;
    return false;
}

// Appends `length` payload bytes to the message buffer; the payload must lie inside the chunk.
bool ReadMessage(int32 length, bool& cut) {
    // Checked before the first byte is read, so an oversized length cannot make the buffer grow.
    if (length > gChunkLeft || length > kMidiFileMaxMessage) {
        cut = true;
        return false;
    }
    for (int32 i = 0; i < length; ++i) {
        int32 c = 0;
        if (!ReadTrackByte(c, cut))
            return false;
        gMessage.push_back(uint8(c));
    }
    return true;
}

// The k-th byte of the current meta payload, 0 when the event is shorter.
int32 MetaByte(int32 k) {
    return k < int32(gMessage.size()) ? gMessage[size_t(k)] : 0;
}

// Reads the byte as signed, which a key signature needs: 0xFF becomes -1, one flat.
int32 MetaSigned(int32 k) {
    return int8(uint8(MetaByte(k)));
}

void DispatchMeta(int32 type) {
    int32 length = int32(gMessage.size());
    uint8* data = gMessage.data();
    if (type == 0x00) {
        if (Mf_seqnumber)
            Mf_seqnumber(MetaByte(0) * 256 + MetaByte(1));
    } else if (type >= 0x01 && type <= 0x0F) {
        if (Mf_text)
            Mf_text(type, length, data);
    } else if (type == 0x20) {
        // Channel prefix: read and dropped.
    } else if (type == 0x2F) {
        if (Mf_endoftrack)
            Mf_endoftrack();
    } else if (type == 0x51) {
        // Three bytes, highest first: 07 A1 20 gives 458752 + 41216 + 32 = 500000 microseconds,
        // 120 quarter notes a minute.
        if (Mf_tempo)
            Mf_tempo(MetaByte(0) * 65536 + MetaByte(1) * 256 + MetaByte(2));
    } else if (type == 0x54) {
        if (Mf_smpteoffset)
            Mf_smpteoffset(MetaSigned(0), MetaSigned(1), MetaSigned(2), MetaSigned(3), MetaSigned(4));
    } else if (type == 0x58) {
        if (Mf_timesig)
            Mf_timesig(MetaSigned(0), MetaSigned(1), MetaSigned(2), MetaSigned(3));
    } else if (type == 0x59) {
        if (Mf_keysig)
            Mf_keysig(MetaSigned(0), MetaSigned(1));
    } else if (type == 0x7F) {
        if (Mf_seqspecific)
            Mf_seqspecific(length, data);
    } else if (Mf_othermeta) {
        Mf_othermeta(type, length, data);
    }
}

void DispatchChannel(int32 status, int32 d1, int32 d2) {
    int32 channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        if (Mf_noteoff)
            Mf_noteoff(channel, d1, d2);
        break;
    case 0x90:
        // Velocity 0 is passed on unchanged; by MIDI convention it means a release, which the hook
        // has to handle.
        if (Mf_noteon)
            Mf_noteon(channel, d1, d2);
        break;
    case 0xA0:
        if (Mf_keypressure)
            Mf_keypressure(channel, d1, d2);
        break;
    case 0xB0:
        if (Mf_controller)
            Mf_controller(channel, d1, d2);
        break;
    case 0xC0:
        if (Mf_program)
            Mf_program(channel, d1);
        break;
    case 0xD0:
        if (Mf_chanpressure)
            Mf_chanpressure(channel, d1);
        break;
    case 0xE0:
        if (Mf_pitchbend)
            Mf_pitchbend(channel, d1, d2);
        break;
    default:
        break;
    }
}

// Program change and channel pressure carry one data byte, the other channel messages two.
// Meaningful only for a status below 0xF0.
int32 DataBytesOf(int32 status) {
    int32 kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// An event cut short by its chunk's end is corrupt; one cut by the input's end was reported already.
bool EndCutEvent(bool cut) {
    if (cut && !gStopped)
        ReportError("corrupted MIDI file?");
    return false;
}

// One event of the current track; false when the track's reading ends (cut event or end of input).
bool ReadEvent(int32& runningStatus) {
    bool cut = false;
    int32 delta = 0;
    int32 c = 0;
    if (!ReadQuantity(delta, cut) || !ReadTrackByte(c, cut))
        return EndCutEvent(cut);
    // Advanced before the event is dispatched, so that a hook reading Mf_currtime sees the time of
    // its own event.
    Mf_currtime += delta;

    if (c < 0xF0) {
        int32 status = runningStatus;
        int32 d1 = 0;
        if (c < 0x80) {
            // 0 stands for no status so far; a real one is at least 0x80. Returning true drops
            // only this byte and goes on with the track.
            if (runningStatus == 0) {
                ReportError("unexpected running status");
                return true;
            }
            // Under running status the byte already read is the first data byte, so it must not be
            // read again.
            d1 = c;
        } else {
            status = c;
            runningStatus = c;
            if (!ReadTrackByte(d1, cut))
                return EndCutEvent(cut);
        }
        int32 d2 = 0;
        if (DataBytesOf(status) == 2 && !ReadTrackByte(d2, cut))
            return EndCutEvent(cut);
        // The masks hold the data bytes to 0..127 whatever the file contains.
        DispatchChannel(status, d1 & 0x7F, d2 & 0x7F);
        return true;
    }

    if (c == 0xFF) {
        int32 type = 0;
        int32 length = 0;
        if (!ReadTrackByte(type, cut) || !ReadQuantity(length, cut))
            return EndCutEvent(cut);
        gMessage.clear();
        if (!ReadMessage(length, cut))
            return EndCutEvent(cut);
        DispatchMeta(type);
        return true;
    }
    if (c == 0xF0 || c == 0xF7) {
        int32 length = 0;
        if (!ReadQuantity(length, cut))
            return EndCutEvent(cut);
        gMessage.clear();
        // The length in the file does not count the leading F0, but Mf_sysex receives it as part
        // of the message. An F7 event passes on its payload alone.
        if (c == 0xF0)
            gMessage.push_back(0xF0);
        if (!ReadMessage(length, cut))
            return EndCutEvent(cut);
        if (c == 0xF0 && Mf_sysex)
            Mf_sysex(int32(gMessage.size()), gMessage.data());
        if (c == 0xF7 && Mf_escape)
            Mf_escape(int32(gMessage.size()), gMessage.data());
        return true;
    }
    {
        // Reached for 0xF1 to 0xFE except 0xF7. The text takes 21 characters and its terminator,
        // so it fits.
        char text[32];
        std::snprintf(text, sizeof text, "unexpected byte: 0x%02x", c);
        ReportError(text);
    }
    return true;
}

// 1 after a track, 0 when there is none (or the reading has ended).
int32 ReadTrack() {
    // Any other chunk id ends the reading, since mfread stops at the first 0.
    if (gStopped || !MatchChunkId(kMTrk))
        return 0;
    bool corrupt = false;
    if (!ReadChunkLength(corrupt))
        return 0;
    // Reset before Mf_trackstart, so that hook already sees time 0.
    Mf_currtime = 0;
    if (Mf_trackstart)
        Mf_trackstart();
    // Starts empty for each track: a status never carries over from the track before.
    int32 runningStatus = 0;
    // The chunk length bounds the loop, not the end-of-track event, which is only reported to its
    // hook.
    while (gChunkLeft > 0 && !gStopped) {
        if (!ReadEvent(runningStatus))
            break;
    }
    // When the input ended inside the track, Mf_trackend is not called.
    if (gStopped)
        return 0;
    // An event cut by the chunk's end leaves the rest of the chunk unread: skip it.
    while (gChunkLeft > 0 && ReadChunkByte() >= 0) {
    }
    if (gStopped)
        return 0;
    if (Mf_trackend)
        Mf_trackend();
    return 1;
}

int32 WriteByte(int32 value) {
    if (Mf_putc == nullptr) {
        ReportError("Mf_putc undefined");
        return -1;
    }
    int32 result = Mf_putc(value);
    if (result == -1)
        ReportError("error writing");
    // Counts failed bytes too; mf_write takes the track length from this counter.
    ++gBytesWritten;
    return result;
}

void WriteQuantity(int32 value) {
    if (value < 0) {
        WriteByte(value & 0x7F);
        return;
    }
    // Packs the 7-bit groups with the first one to be written lowest, setting the top bit on all
    // but the last. For 200 the buffer becomes 0x4881, which goes out as 0x81 0x48. Five groups
    // for a 31-bit value need 40 bits, hence the 64-bit buffer.
    uint64 buffer = uint64(value) & 0x7F;
    uint32 rest = uint32(value) >> 7;
    while (rest > 0) {
        buffer = (buffer << 8) | 0x80 | (rest & 0x7F);
        rest >>= 7;
    }
    for (;;) {
        WriteByte(int32(buffer & 0xFF));
        if ((buffer & 0x80) == 0)
            break;
        buffer >>= 8;
    }
}

// Big-endian and unmasked: 480 is passed as 1 and then 480, of which Mf_putc keeps 0xE0.
void WriteWord(int32 value) {
    WriteByte(value >> 8);
    WriteByte(value);
}

void WriteLong(uint32 value) {
    WriteByte(int32(value >> 24));
    WriteByte(int32((value >> 16) & 0xFF));
    WriteByte(int32((value >> 8) & 0xFF));
    WriteByte(int32(value & 0xFF));
}

void WriteId(const uint8 (&id)[4]) {
    for (uint8 letter : id)
        WriteByte(letter);
}

} // namespace

void mfread() {
    if (Mf_getc == nullptr) {
        ReportError("mfread() called without setting Mf_getc");
        return;
    }
    // Clears the stop left by an earlier read, which would otherwise end this one at once.
    gStopped = false;
    gChunkLeft = 0;
    if (MatchChunkId(kMThd)) {
        bool corrupt = false;
        if (ReadChunkLength(corrupt)) {
            int32 fields[3] = {0, 0, 0};
            for (int32& field : fields) {
                // Two separate statements fix the order of the reads, high byte first.
                int32 high = ReadChunkByte();
                int32 low = ReadChunkByte();
                field = ((high & 0xFF) << 8) | (low & 0xFF);
            }
            // The fields are incomplete if the input ended, so Mf_header must not see them.
            if (gStopped)
                return;
            if (Mf_header)
                Mf_header(fields[0], fields[1], fields[2]);
            // Skips whatever a longer header holds beyond its three fields, so the next read
            // starts at a chunk id.
            while (gChunkLeft > 0 && ReadChunkByte() >= 0) {
            }
        }
    }
    while (!gStopped && ReadTrack() != 0) {
    }
}

// The file must be the stream Mf_putc writes to, and seekable, since each track length is filled
// in after the track is written.
void mf_write(int32 format, int32 trackCount, int32 division, FILE* file) {
    if (Mf_putc == nullptr)
        ReportError("mf_write() called without setting Mf_putc");
    if (Mf_writetrack == nullptr)
        ReportError("mf_write() called without setting Mf_writetrack");

    WriteId(kMThd);
    WriteLong(6);
    WriteWord(format);
    WriteWord(trackCount);
    WriteWord(division);

    for (int32 track = 0; track < trackCount; ++track) {
        long start = file != nullptr ? std::ftell(file) : -1;
        WriteId(kMTrk);
        // Holds the place of the length until the track has been written.
        WriteLong(0);
        // Reset after the id and the length field, because a chunk length does not include these 8
        // bytes.
        gBytesWritten = 0;
        int32 delta = Mf_writetrack != nullptr ? Mf_writetrack(track) : 0;
        WriteQuantity(delta);
        // -1 has the low byte 0xFF, the meta event mark; 0x2F and a zero length complete the
        // end-of-track event.
        WriteByte(-1);
        WriteByte(0x2F);
        WriteByte(0x00);

        // Saved before the header is written again, since those bytes are counted too.
        int32 length = gBytesWritten;
        long end = file != nullptr ? std::ftell(file) : -1;
        // Without a known start and end the length field cannot be patched safely: leave it.
        if (start < 0 || end < 0 || std::fseek(file, start, SEEK_SET) != 0) {
            ReportError("error seeking during final stage of write");
            continue;
        }
        // Writing the same id again moves the position on to the length field.
        WriteId(kMTrk);
        WriteLong(uint32(length));
        // Back to the end of the track, or the next one would overwrite this one's events.
        std::fseek(file, end, SEEK_SET);
    }
}

// Writes the status byte every time, without running status. The type has its low four bits clear:
// 0x90 with channel 3 gives 0x93.
int32 mf_write_midi_event(int32 delta, int32 type, int32 channel, const uint8* data, int32 length) {
    WriteQuantity(delta);
    if (channel > 15)
        ReportError("error: MIDI channel greater than 16");
    WriteByte(type | channel);
    for (int32 i = 0; i < length; ++i)
        WriteByte(int8(data[i]));
    return length;
}

int32 mf_write_meta_event(int32 delta, int32 type, const uint8* data, int32 length) {
    WriteQuantity(delta);
    WriteByte(-1);
    WriteByte(type);
    WriteQuantity(length);
    for (int32 i = 0; i < length; ++i) {
        // The byte goes out signed but must come back unsigned: 0x90 is passed as -112 and 144 is
        // expected. The first mismatch ends the event with -1, after its delta, type and length
        // have gone out.
        if (WriteByte(int8(data[i])) != int32(data[i]))
            return -1;
    }
    return length;
}

// Supplies its own delta time of 0, unlike the two writers above, so the tempo takes effect at the
// time of the preceding event. 500000 goes out as 07 A1 20.
void mf_write_tempo(int32 tempo) {
    WriteByte(0x00);
    WriteByte(-1);
    WriteByte(0x51);
    WriteByte(0x03);
    WriteByte(tempo >> 16);
    WriteByte(tempo >> 8);
    WriteByte(tempo);
}

// The mutex is created on first use, which the language makes thread-safe. No function here takes
// it, so the caller holds it from setting the hooks until the read or write is done.
std::mutex& MidiFileLock() {
    static std::mutex lock;
    return lock;
}

// Returns hooks and counters to their start values, so no pointer of one user is called for the
// next. A newly added hook needs its line here too. The message buffer needs none, as it is
// cleared before each use.
void ResetMidiFileHooks() {
    Mf_getc = nullptr;
    Mf_error = nullptr;
    Mf_header = nullptr;
    Mf_trackstart = nullptr;
    Mf_trackend = nullptr;
    Mf_noteon = nullptr;
    Mf_noteoff = nullptr;
    Mf_keypressure = nullptr;
    Mf_controller = nullptr;
    Mf_pitchbend = nullptr;
    Mf_program = nullptr;
    Mf_chanpressure = nullptr;
    Mf_sysex = nullptr;
    Mf_escape = nullptr;
    Mf_othermeta = nullptr;
    Mf_seqnumber = nullptr;
    Mf_endoftrack = nullptr;
    Mf_smpteoffset = nullptr;
    Mf_tempo = nullptr;
    Mf_timesig = nullptr;
    Mf_keysig = nullptr;
    Mf_seqspecific = nullptr;
    Mf_text = nullptr;
    Mf_filesize = nullptr;
    Mf_putc = nullptr;
    Mf_writetrack = nullptr;
    Mf_currtime = 0;
    gChunkLeft = 0;
    gStopped = false;
    gBytesWritten = 0;
}
