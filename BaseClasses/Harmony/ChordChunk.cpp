#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChunkReader.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/VoicingCursor.h"
#include "BaseClasses/Harmony/VoicingString.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

using PitchMath::FloorDiv;
using PitchMath::PitchClassOf;

constexpr char kChunkName[4] = {'c', 'h', 'r', 'd'};
// Size word, identifier and version.
constexpr int32 kSmallestChunk = 12;
constexpr int32 kReservedWords = 2;
// The highest octave a MIDI pitch has.
constexpr int32 kHighestOctave = 10;

// An octave above any MIDI pitch's reads as the unset value, so that pitch arithmetic on it cannot
// overflow; the negative values are the markers of an unset octave and stay.
int32 StoredOctave(int32 octave, int32 unset) {
    return octave <= kHighestOctave ? octave : unset;
}

void WriteText(CxBuffer& buffer, const char* text, int32 size) {
    buffer.WriteBytes(text, int32(strnlen(text, size_t(size - 1))));
    buffer.WriteByte(0);
}

void WriteSection(CxBuffer& buffer, const uint8* section) {
    const int32 length = Chord::VoicingSectionLength(section);
    buffer.WriteInt32(length);
    buffer.WriteBytes(section, length);
}

// A packed voicing section: its stored length, then that many bytes (at most the field's 64).
bool ReadSection(ChunkReader& in, uint8* out) {
    int32 length = 0;
    if (!in.Word(length) || length < 0 || length > Chord::kVoicingBytes || in.limit - in.position < length)
        return false;
    std::memset(out, 0, size_t(Chord::kVoicingBytes));
    std::memcpy(out, in.bytes + in.position, size_t(length));
    in.position += length;
    // A group cut short by the stored length would take its offsets from the zero fill, which the writer
    // then stores as offsets of their own: the section ends before it. Only the end byte may be implied.
    VoicingCursor cursor(out);
    int32 kept = 0;
    while (cursor.Next() && cursor.Position() <= length)
        kept = cursor.Position();
    if (cursor.Position() > length)
        std::memset(out + kept, 0, size_t(Chord::kVoicingBytes - kept));
    return true;
}

// The fields after the version word, into chord; false when the chunk ends before a field its version has
// or holds a count the record cannot take.
bool ReadFields(ChunkReader& in, int32 version, Chord& chord) {
    int32 word = 0;
    if (!in.Text(chord.name, Chord::kNameSize) || !in.Text(chord.shortname, Chord::kShortNameSize) ||
        !in.Word(chord.kind))
        return false;
    int32 legacyOctaveFlag = 0;
    if (version >= 3) {
        if (!in.Word(word))
            return false;
        chord.degree = word != 0 ? 1 : 0;
    } else {
        if (!in.Word(legacyOctaveFlag))
            return false;
        chord.degree = 0;
    }
    if (!in.Word(word))
        return false;
    const int16 storedBass = int16(word);
    chord.bass = storedBass < 0 ? Chord::kNoBass : int16(storedBass % 12);
    if (version >= 3) {
        if (!in.Word(word))
            return false;
        chord.base = int16(PitchClassOf(int16(uint32(word) & 0xFFFFu)));
        chord.basealter = int8(uint32(word) >> 16);
        chord.bassalter = int8(uint32(word) >> 24);
        if (!in.Word(chord.octave))
            return false;
        chord.octave = StoredOctave(chord.octave, Chord::kOctaveUnset);
    }
    int32 count = 0;
    if (!in.Word(count) || count < 0 || count > Chord::kMaxNotes)
        return false;
    std::memset(chord.notes, 0, sizeof(chord.notes));
    for (int32 i = 0; i < count; ++i) {
        if (!in.Word(word))
            return false;
        chord.notes[i] = int16(word);
    }
    chord.notecount = count;

    if (version == 1) {
        chord.ClearPackedVoicing();
        return true;
    }
    if (version == 2 && count > 0) {
        // Notes were stored as pitches; the flag says whether the first carries an octave.
        const int32 first = chord.notes[0];
        if (legacyOctaveFlag != 0) {
            chord.octave = StoredOctave(FloorDiv(first, 12), Chord::kOctaveUnset);
            chord.base = int16(PitchClassOf(first));
        } else {
            chord.octave = Chord::kOctaveUnset;
            chord.base = int16(PitchClassOf(first));
        }
        for (int32 i = 0; i < count; ++i)
            chord.notes[i] = int16(chord.notes[i] - first);
    }
    chord.ClearPackedVoicing();
    if (!in.Word(word) || !ReadSection(in, chord.voicingdata))
        return false;
    if (version >= 4) {
        if (!in.Word(chord.savedoctave) || !ReadSection(in, chord.savedvoicingdata))
            return false;
        chord.savedoctave = StoredOctave(chord.savedoctave, Chord::kNothingSaved);
    }
    if (version >= 6) {
        int32 disabled = 0;
        int32 relative = 0;
        if (!in.Word(chord.length) || !in.Word(disabled) || !in.Word(relative))
            return false;
        for (int32 i = 0; i < kReservedWords; ++i) {
            if (!in.Word(word))
                return false;
        }
        chord.enabled = disabled == 0;
        chord.relative = relative != 0 ? 1 : 0;
    }
    if (version >= 7) {
        CxString text;
        if (!in.Text(text))
            return false;
        // The text decides the voicing; the stored packed section is only its cache.
        chord.SetVoicing(text);
    }
    return true;
}

} // namespace

int32 Chord::WriteChunk(CxBuffer& buffer) const {
    const int32 start = ChunkWriter::Begin(buffer, kChunkName, kChunkVersion);
    WriteText(buffer, name, kNameSize);
    WriteText(buffer, shortname, kShortNameSize);
    const uint32 rootWord = uint32(uint16(base)) | (uint32(uint8(int8(basealter))) << 16) |
                            (uint32(uint8(int8(bassalter))) << 24);
    const int32 count = UsedNoteCount();
    // The words as WriteInt32 stores them, in one append: every phrase of a composition holds a chord.
    int32 words[6 + kMaxNotes] = {kind, degree != 0 ? 1 : 0, bass, int32(rootWord), octave, count};
    for (int32 i = 0; i < count; ++i)
        words[6 + i] = notes[i];
    buffer.WriteBytes(words, int32(sizeof(int32)) * (6 + count));
    // A reader takes the voicing from the text, so the section stored beside a text is the one a reader
    // packs from it, whatever section the chord holds: a version 1 chunk keeps the text a chord had and
    // empties its section. A voicing known only by its packed section (read from a chunk of versions 2 to
    // 6) is stored as a text made from that section. Either way the chord reads back as written.
    const bool packedOnly = voicing.Length() == 0 && voicingdata[0] != kSectionEnd;
    // The chord's own text unless one is made from the section: no copy of it for every phrase written.
    CxString made;
    if (packedOnly) {
        CxString offsets;
        VoicingDataText(voicingdata, offsets);
        made.SetTo("Custom@");
        made += offsets;
    }
    const CxString& text = packedOnly ? made : voicing;
    uint8 packed[kVoicingBytes];
    const uint8* section = voicingdata;
    if (text.Length() > 0) {
        SelectVoicingOffsets(VoicingSectionForCountOrFewer(text.Text(), count).Text(), packed);
        section = packed;
    }
    buffer.WriteInt32(0);
    WriteSection(buffer, section);
    buffer.WriteInt32(savedoctave);
    WriteSection(buffer, savedvoicingdata);
    const int32 tail[3 + kReservedWords] = {length, enabled ? 0 : 1, relative != 0 ? 1 : 0};
    buffer.WriteBytes(tail, int32(sizeof(tail)));
    buffer.WriteString(text.Text());
    ChunkWriter::End(buffer, start);
    return kCxOk;
}

int32 Chord::ReadChunk(CxBuffer& buffer) {
    int64 start = 0;
    int32 size = 0;
    int32 version = 0;
    if (!ChunkReader::ReadHeader(buffer, kChunkName, start, size, version) || version < 1 ||
        version > kChunkVersion)
        return kCxError;
    const int64 end = buffer.allocated;
    // The chunk must lie inside the data; only its final padding may be missing at the end of the data.
    if (size < kSmallestChunk || start + int64(size) > ChunkReader::AlignUp(end))
        return kCxError;

    ChunkReader in{buffer.buffer, buffer.offset, std::min(start + int64(size), end)};
    // Read in place, the fields a version lacks keeping their values; a failure puts back the chord as
    // it was.
    const Chord saved(*this);
    if (!ReadFields(in, version, *this)) {
        *this = saved;
        return kCxError;
    }
    // Scale steps are only read through a scale, as degree chords are. Versions before 6 store no
    // `relative` and keep the chord's own, which must then make it a degree chord as well.
    if (relative != 0)
        degree = 1;
    // Consonance is not stored; it follows from the notes.
    ComputeHarmony();
    buffer.offset = int32(std::min(start + int64(size), end));
    return kCxOk;
}
