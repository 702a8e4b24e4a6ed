/*
 * Keeps a chord's voicing text and its packed form, voicingdata and voicingdoublings, in step, and
 * derives from them the doublings, the slash bass and a debug text. The text is the master: the
 * setters store it and repack the section that fits notecount, so a changed note count needs a
 * repack. VoicingText goes the other way and rebuilds text from packed bytes. Packing does not
 * render; UpdateSlashNote calls Render itself and reads the bass from the lowest rendered note.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingCursor.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <cstring>

namespace {

using PitchMath::ClampCount;
using PitchMath::PitchClassOf;

// Packs the chord's own voicing text for its note count: one offset per entry plus doublings.
void ApplyVoicingText(Chord& chord) {
    // Without text the packed bytes are wiped, so a voicing that exists only in packed form is
    // lost here unless VoicingText has first turned it into text.
    if (chord.voicing.Length() == 0) {
        chord.ClearPackedVoicing();
        return;
    }
    const CxString section = VoicingSectionForCountOrFewer(chord.voicing.Text(), chord.notecount);
    // Both calls read the same section: the first packs the one offset per entry, the second the
    // doublings that DoublingOffsets later looks up by entry index.
    SelectVoicingOffsets(section.Text(), chord.voicingdata);
    BuildVoicingDoublings(section.Text(), chord.voicingdoublings);
}

// Packs the section for the note count with all its offsets and no doublings.
void PlaceVoicingSection(Chord& chord) {
    if (chord.voicing.Length() == 0) {
        chord.ClearPackedVoicing();
        return;
    }
    const CxString section = VoicingSectionForCountOrFewer(chord.voicing.Text(), chord.notecount);
    ParseVoicingSection(section.Text(), chord.voicingdata);
    // The doublings of an earlier packing must go, or they would be applied on top of a section
    // that already carries all its offsets.
    std::memset(chord.voicingdoublings, 0, sizeof(chord.voicingdoublings));
    chord.voicingdoublings[0] = Chord::kDoublingsEnd;
}

} // namespace

void Chord::ClearPackedVoicing() {
    std::memset(voicingdata, 0, sizeof(voicingdata));
    std::memset(voicingdoublings, 0, sizeof(voicingdoublings));
    // DoublingOffsets walks the records until it meets this mark, so an empty list still needs it
    // in the first byte.
    voicingdoublings[0] = kDoublingsEnd;
}

void Chord::SetVoicing(const CxString& voicingString) {
    voicing = voicingString;
    ApplyVoicingText(*this);
}

void Chord::SetVoicingAllOffsets(const CxString& voicingString) {
    voicing = voicingString;
    PlaceVoicingSection(*this);
}

// Takes over the source's names, notes, harmony, octave and flags, then repacks the voicing for
// the new note count. With keepVoicing this chord's own text stays, but possibly with another of
// its sections: a text used for three notes is searched again for four.
void Chord::ChangeChord(const Chord& source, bool keepVoicing) {
    const CxString text = keepVoicing ? voicing : source.voicing;
    std::memcpy(name, source.name, sizeof(name));
    name[kNameSize - 1] = '\0';
    std::memcpy(shortname, source.shortname, sizeof(shortname));
    shortname[kShortNameSize - 1] = '\0';
    // UsedNoteCount bounds the copy below; entries of notes past that count keep their old values.
    notecount = source.UsedNoteCount();
    std::memcpy(notes, source.notes, sizeof(int16) * size_t(notecount));
    kind = source.kind;
    bass = source.bass;
    base = source.base;
    basealter = source.basealter;
    bassalter = source.bassalter;
    relative = source.relative;
    // A chord with a relative set is stored with degree 1, whatever degree the source holds.
    degree = source.relative != 0 ? 1 : source.degree;
    pitchcount = ClampCount(source.pitchcount, Chord::kMaxNotes);
    std::memcpy(pitches, source.pitches, sizeof(pitches));
    octave = source.octave;
    fitflags = source.fitflags;
    enabled = source.enabled;
    // Drops what AutoVoiceLead saved for the former chord; otherwise switching it off later would
    // put the old octave and voicing onto the new chord.
    savedoctave = kNothingSaved;
    voicing = text;
    // Must follow the assignments of notecount and voicing, since both decide which section is
    // packed.
    ApplyVoicingText(*this);
    ComputeHarmony();
}

// Writes the doublings of one entry relative to its main offset and returns how many there are; a
// null out just counts. Records are an entry index, a count and that many signed bytes. For entry
// 1 with main offset 4, the record 1, 2, 4, 16 drops the 4, which is the main note itself, writes
// 12 and returns 1.
int32 Chord::DoublingOffsets(int32 entryIndex, int32* out) const {
    if (entryIndex < 0)
        return 0;
    // The entry's first offset, 0 when the section has no such entry or the entry has no offset.
    VoicingCursor cursor(voicingdata);
    // The cursor needs one Next to reach the first group, so entry 0 takes one step and entry 2
    // takes three.
    bool found = true;
    for (int32 group = 0; group <= entryIndex && found; ++group)
        found = cursor.Next();
    const int32 mainOffset = found && cursor.OffsetCount() > 0 ? cursor.Offset(0) : 0;

    int32 record = 0;
    while (record + 1 < kVoicingBytes && voicingdoublings[record] != kDoublingsEnd) {
        const int32 count = voicingdoublings[record + 1];
        if (voicingdoublings[record] == entryIndex) {
            int32 written = 0;
            for (int32 k = 0; k < count && record + 2 + k < kVoicingBytes; ++k) {
                // The cast restores the sign of downward offsets: a byte of 244 reads as -12.
                const int32 value = int8(voicingdoublings[record + 2 + k]);
                if (value != mainOffset) {
                    if (out != nullptr)
                        out[written] = value - mainOffset;
                    ++written;
                }
            }
            return written;
        }
        // Skips the index byte, the count byte and the values, which lands on the next record's
        // index.
        record += count + 2;
    }
    return 0;
}

// Has a side effect: a packed voicing without text is written into voicing as "Custom@" plus its
// section. Existing text is returned as it is, and a chord with neither form returns its empty
// text.
CxString& Chord::VoicingText() {
    if (voicing.Length() > 0 || voicingdata[0] == kSectionEnd)
        return voicing;
    CxString section;
    VoicingDataText(voicingdata, section);
    voicing.SetTo("Custom@");
    voicing += section;
    return voicing;
}

// Sets bass from the lowest note the voicing really produces, when the setting asks for it. The
// chord is rendered twice: first with all offsets and no doublings to find that note, then with
// the normal packing, so the caller ends up with the usual rendering.
void Chord::UpdateSlashNote(const Scale* scale) {
    if (ModelSettings::Get(ModelSetting::kUseSlashNoteForVoicings) == 0)
        return;
    // Must come first: PlaceVoicingSection clears the packed bytes of a chord without text.
    VoicingText();
    PlaceVoicingSection(*this);
    Render(scale);

    // A degree chord stores its bass as a scale degree, so without a usable scale the old bass is
    // kept.
    const bool canPlaceDegrees = scale != nullptr && scale->count > 0;
    if (renderedcount > 0 && (degree == 0 || canPlaceDegrees)) {
        const int32 lowest = PitchClassOf(rendered[0]);
        if (degree == 0) {
            // For a letter chord with base 0, a lowest note of 64 gives bass 4, while 60 equals
            // the root and gives no bass.
            bass = lowest == base ? kNoBass : int16(lowest);
            bassalter = 0;
        } else {
            const int32 root = PitchClassOf(scale->PitchClassAtDegree(base, basealter, false));
            if (lowest == root) {
                bass = kNoBass;
                bassalter = 0;
            } else {
                // The lowest note becomes a degree plus an alteration. A negative degree means it
                // could not be placed, and then the alteration is reset as well.
                int32 alteration = 0;
                bass = int16(scale->DegreeOf(int16(lowest), &alteration));
                bassalter = bass < 0 ? 0 : alteration;
            }
        }
    }

    VoicingText();
    ApplyVoicingText(*this);
    Render(scale);
}

bool Chord::RenderedHasPitchClass(int16 pitchClass) const {
    const int32 wanted = PitchClassOf(pitchClass);
    // The count is clamped to the array before it bounds the loop, so a negative or oversized
    // renderedcount reads nothing outside rendered. Dump does the same.
    const int32 n = renderedcount < 0 ? 0 : (renderedcount > kRenderedSize ? kRenderedSize : renderedcount);
    for (int32 i = 0; i < n; ++i) {
        if (PitchClassOf(rendered[i]) == wanted)
            return true;
    }
    return false;
}

CxString Chord::Dump() const {
    CxString text("Chord(%p) @ 0x%X: base=%d octave=%d bass=%d ", static_cast<const void*>(this),
                  uint32(start), int32(base), ModelSettings::BaseOctave(), int32(bass));
    const int32 n = UsedNoteCount();
    text += CxString(n, nullptr);
    text += "{";
    for (int32 i = 0; i < n; ++i) {
        text += CxString(int32(notes[i]), nullptr);
        text += " ";
    }
    text += "}";
    const int32 r = renderedcount < 0 ? 0 : (renderedcount > kRenderedSize ? kRenderedSize : renderedcount);
    text += CxString(r, nullptr);
    text += " rendered:{";
    for (int32 i = 0; i < r; ++i) {
        text += CxString(int32(rendered[i]), nullptr);
        text += " ";
    }
    text += "}\n";
    return text;
}
