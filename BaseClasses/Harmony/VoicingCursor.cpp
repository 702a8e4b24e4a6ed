/*
 * Steps through a packed voicing section, one group per Next call, up to its end byte or limit.
 */
#include "BaseClasses/Harmony/VoicingCursor.h"

#include <algorithm>

bool VoicingCursor::Next() {
    if (mSection == nullptr || mPosition >= Chord::kVoicingBytes || mSection[mPosition] == Chord::kSectionEnd)
        return false;
    mGroupStart = mPosition;
    mHeader = mSection[mPosition];
    if (IsNoteWithoutOffset()) {
        mOffsetCount = 0;
        mPosition += 1;
        return true;
    }
    const int32 declared = mHeader & Chord::kOffsetCountMask;
    mOffsetCount = std::min(declared, Chord::kVoicingBytes - 1 - mGroupStart);
    // Moves by the declared count, not the clipped one, so a group that overruns leaves the
    // section and the next call returns false.
    mPosition += 1 + declared;
    return true;
}

int32 VoicingCursor::SectionLength(const uint8* section) {
    VoicingCursor cursor(section);
    while (cursor.Next()) {
    }
    return std::min(cursor.Position() + 1, Chord::kVoicingBytes);
}
