/*
 * Keeps six preference words that live either in the object's own fields or in storage bound from
 * outside, and passes colour and chord changes on to the registered button lists. Value and
 * SetValue look up the binding at each access, so the accessors and Write work on the bound
 * storage, while Read fills the own fields. The registered lists are borrowed pointers: a list
 * must be unregistered before it goes.
 */
#include "App/ChordSelector/ChordButtonSettings.h"

#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/UIChordButton.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>

ChordButtonSettings::ChordButtonSettings(int32 colorMode, uint32 previewFlags, int32 nameEntry, int32 midiS,
                                         int32 reserved, int32 midiIn)
    : colorMode(colorMode), previewFlags(previewFlags), nameEntryByDoubleClick(nameEntry), midiFlagS(midiS),
      reserved(reserved), midiIn(midiIn) {}

int32* ChordButtonSettings::Field(int32 index) {
    switch (index) {
    case 0:
        return &colorMode;
    case 1:
        // The signed and unsigned forms of one integer type may alias, so the flags pass through
        // an int32 pointer with their bits unchanged.
        return reinterpret_cast<int32*>(&previewFlags);
    case 2:
        return &nameEntryByDoubleClick;
    case 3:
        return &midiFlagS;
    case 4:
        return &reserved;
    default:
        return &midiIn;
    }
}

// The index must be 0 to 5, the slots of mBound; the accessors pass constants.
int32 ChordButtonSettings::Value(int32 index) const {
    if (mBound[index] != nullptr)
        return *mBound[index];
    return *const_cast<ChordButtonSettings*>(this)->Field(index);
}

void ChordButtonSettings::SetValue(int32 index, int32 value) {
    *(mBound[index] != nullptr ? mBound[index] : Field(index)) = value;
}

void ChordButtonSettings::Bind(int32 index, int32* value) {
    if (index >= 0 && index < 6)
        mBound[index] = value;
}

void ChordButtonSettings::Write(CxBuffer& buffer) const {
    buffer.WriteInt32(int32(kTag)).WriteInt32(kVersion);
    for (int32 i = 0; i < 6; ++i)
        buffer.WriteInt32(Value(i));
}

int32 ChordButtonSettings::Read(CxBuffer& buffer) {
    uint32 tag = 0;
    int32 version = 0;
    if (!buffer.ReadUInt32(tag) || tag != kTag || !buffer.ReadInt32(version) || version != kVersion)
        return -1;
    // Collected first and stored after the loop, so that a record ending after four words does not
    // mix old and new values.
    int32 values[6] = {};
    for (int32& value : values) {
        if (!buffer.ReadInt32(value))
            return -1;
    }
    for (int32 i = 0; i < 6; ++i)
        *Field(i) = values[i];
    return 0;
}

void ChordButtonSettings::SanitisePreviewFlags() {
    // For example 0x8000 has neither a source nor a content and becomes 0x8009, while 0x42 has
    // both and stays.
    uint32 flags = PreviewFlags();
    if ((flags & kPreviewSourceMask) == 0)
        flags |= kPreviewChordInstrument;
    if ((flags & kPreviewWhatMask) == 0)
        flags |= kPreviewChordAndBass;
    SetPreviewFlags(flags);
}

void ChordButtonSettings::RegisterGroup(uint32 code, std::vector<UIChordButton*>* buttons) {
    for (Registration& entry : mGroups) {
        if (entry.code == code) {
            entry.buttons = buttons;
            return;
        }
    }
    mGroups.push_back({code, buttons});
}

void ChordButtonSettings::UnregisterGroup(uint32 code) {
    std::erase_if(mGroups, [code](const Registration& entry) { return entry.code == code; });
}

void ChordButtonSettings::UpdateAllColors() {
    for (const Registration& entry : mGroups) {
        // A code may be registered with a null list; it then has no buttons to reach.
        if (entry.buttons == nullptr)
            continue;
        for (UIChordButton* button : *entry.buttons)
            button->UpdateColor();
    }
}

void ChordButtonSettings::SetCurrentChord(const Chord& chord) {
    for (const Registration& entry : mGroups) {
        if (entry.buttons == nullptr)
            continue;
        for (UIChordButton* button : *entry.buttons) {
            if (button->group != nullptr)
                button->group->TakeCurrentChord(chord);
        }
    }
}
