#pragma once
// The one walk over a packed voicing section (`voicingdata`, `savedvoicingdata`): a list of groups, each
// a header byte, then as many signed octave offsets as the header's low five bits say; 0xFF is a group of
// its own for a note without offsets and 0x00 ends the list. The walk never reads past the section's
// kVoicingBytes: a group whose offsets would run past it keeps the offsets that lie inside and is the last
// group read.

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class VoicingCursor {
public:
    explicit VoicingCursor(const uint8* section) : mSection(section) {}

    // Reads the group at the walk's position; false at the end byte and once the walk has left the section.
    bool Next();

    // The group that Next read last.
    uint8 Header() const { return mHeader; }
    bool IsNoteWithoutOffset() const { return mHeader == Chord::kNoteWithoutOffset; }
    // The extension mark bits (kMark7th ... kMark13th), 0 for a chord note.
    uint8 Mark() const { return IsNoteWithoutOffset() ? 0 : uint8(mHeader & Chord::kExtensionMask); }
    // The offsets that lie inside the section (the header may announce more).
    int32 OffsetCount() const { return mOffsetCount; }
    int32 Offset(int32 index) const { return int8(mSection[mGroupStart + 1 + index]); }

    // Where the walk stands: after Next returned false at the end byte, that byte's position; after a
    // group that ran past the section, the position its header announced, beyond the section.
    int32 Position() const { return mPosition; }

    // Bytes of a section up to and including its end byte, never more than kVoicingBytes.
    static int32 SectionLength(const uint8* section);

private:
    const uint8* mSection;
    int32 mPosition = 0;
    int32 mGroupStart = 0;
    uint8 mHeader = Chord::kSectionEnd;
    int32 mOffsetCount = 0;
};
