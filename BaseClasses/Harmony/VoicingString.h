#pragma once
// Voicing strings: the text form of a chord's voicing, NAME@S1$S2$...$Sn, one section per note count. A
// section lists one entry per chord note, separated by ';': empty (the note is left out), or octave
// offsets separated by ',' (several offsets double the note), optionally preceded by an extension mark
// "+7:", "+9:", "+11:" or "+13:" that applies the entry to the chord's 7th, 9th, 11th or 13th. A section
// may be enclosed in '[' and ']'.
//
// The packed form of a section (a chord's `voicingdata`) is a sequence of groups in at most 64 bytes: a
// header 0 ends it, 0xFF is an entry without offsets, any other header holds the extension mark in its top
// three bits and the number of signed offset bytes that follow in its low five bits. Doublings tables
// (`voicingdoublings`) hold records [entry index][count][count offsets] ended by the byte 127.
//
// Every writer into a 64-byte field stops where the next group would not fit before the closing byte, and
// an entry keeps at most 31 offsets. A string without '@' is read as sections without a name.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

// Codes of the built-in voicings, as the automatic voicing choosers name them.
constexpr int32 kVoicingRootPosition = 0;
constexpr int32 kVoicingFirstInversion = 1;
constexpr int32 kVoicingSecondInversion = 2;
constexpr int32 kVoicingThirdUp = 3;
constexpr int32 kVoicingThirdInversion = 4;
constexpr int32 kVoicingFourthInversion = 5;
constexpr int32 kVoicingDropThird = 30;

// The voicing string of a built-in code ("1ST INV@1;0;0$..."); null for root position and unknown codes.
const char* BuiltInVoicing(int32 code);

// Entries a section serves: the number of ';' plus one, minus the number of '+' (marked entries do not
// count). An empty section counts one.
int32 VoicingSectionNoteCount(const char* section);
// The first section whose entry count equals noteCount; empty when there is none.
CxString VoicingSectionForCount(const char* voicing, int32 noteCount);
// As VoicingSectionForCount, lowering the count while the section found is empty, down to 0.
CxString VoicingSectionForCountOrFewer(const char* voicing, int32 noteCount);
// The text before the first '@'; empty when there is none.
CxString VoicingName(const char* voicing);
// The first section with the fewest entries; empty for a string without sections.
CxString SmallestVoicingSection(const char* voicing);
// Replaces the first section with the entry count of `section`, or appends `section` when none has it.
void SetVoicingSectionForCount(CxString& voicing, const CxString& section);

// Packs a section with every offset of each entry into dest (64 bytes, zero-filled past the end byte).
void ParseVoicingSection(const char* section, uint8* dest);
// Packs a section with one offset per entry: 0 when listed, else 1, else -1, else the offset of smallest
// magnitude (the first among equals). A null section writes the empty section; a null dest does nothing.
void SelectVoicingOffsets(const char* section, uint8* dest);
// The doublings table of a section: for each entry, the offsets that SelectVoicingOffsets did not keep.
void BuildVoicingDoublings(const char* section, uint8* dest);

// A packed section written back as section text ("+7:1;0"). The char form writes at most capacity bytes,
// its terminator included; a null section gives the empty text, a null out does nothing.
void VoicingDataText(const uint8* section, char* out, int32 capacity);
void VoicingDataText(const uint8* section, CxString& out);
// Length of a packed section up to and including its end byte, walking groups no further than 64 bytes
// (a walk that runs off the field gives the distance reached plus one). 0 for null.
int32 VoicingDataLength(const uint8* section);

// Whether the string holds the extension mark of kind 7, 9, 11 or 13.
bool VoicingHasExtensionMark(const char* voicing, int32 kind);
// Removes the extension entry of the kind (other kinds: the 13th) from the section of noteCount entries;
// a string without such a section is left as it is.
void RemoveVoicingExtensionMark(CxString& voicing, int32 kind, int32 noteCount);

// One sounding key of a voicing being written: its chord-tone number (1, 3, 5 ... 13) and its octave offset
// from that chord note's own pitch.
struct VoicingKey {
    int32 degree = 0;
    int32 offset = 0;
};
// The octave offset of a pitch from the chord note it sounds, truncating toward zero (a pitch a little
// below the note is still offset 0).
inline int32 VoicingOctaveOffset(int32 pitch, int32 notePitch) {
    return (pitch - notePitch) / 12;
}
// A section from the keys (in ascending pitch) for a chord of noteCount notes: the degrees 1, 3, 5 ... of
// the first `visited` (at most 7) are written in order, the keys of one degree as their offsets separated
// by ','. A degree beyond noteCount is an extension: written only when it has keys, as ";+d:" then its
// offsets. Keys of degrees not visited are left out.
CxString WriteVoicingSection(const VoicingKey* keys, int32 count, int32 noteCount, int32 visited);
// Gives the text the name: "name@" before a text without '@', else the name in place of the old one.
void RenameVoicing(CxString& voicing, const char* name);
