#pragma once
// The archived object the Object and ObjectPreferences targets read: one member of every archived
// type, an embedded object and one reached through a pointer, rectangles and an integer array. It owns no
// data items of its own, so whatever a read adds is all that a flatten writes.
#include "App/ChordSelector/ChordButtonSettings.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <memory>
#include <vector>

struct ArchivedLeaf : Object {
    ArchivedLeaf() {
        AddMemberInt32(&value, 4, "value", 0);
        AddMemberString(&label, sizeof label, "label", "");
    }
    int32 value = 0;
    CxString label;
};

struct ArchivedRecord : Object {
    ArchivedRecord() {
        AddMemberInt32(&count, 4, "count", 0);
        AddMemberFloat(&ratio, 4, "ratio", 0.0f);
        AddMemberCharArray(group, sizeof group, "group", "");
        AddMemberString(&title, sizeof title, "title", "");
        AddMemberObject(&embedded, sizeof embedded, "embedded");
        AddMemberObjectPointer(&pointedObject, "pointed");
        AddMemberBuffer(&bytes, sizeof bytes, "bytes");
        AddMemberInt16(&skipped, 2, "skipped", 0);
        AddMemberRect(frames, sizeof frames, "frame", CxRect(0, 0, 100, 50));
        AddMemberInt32(steps, sizeof steps, "steps", 0);
    }

    int32 count = 0;
    float ratio = 0.0f;
    char group[16] = {};
    CxString title;
    ArchivedLeaf embedded;
    std::unique_ptr<ArchivedLeaf> pointed = std::make_unique<ArchivedLeaf>();
    Object* pointedObject = pointed.get();
    CxBuffer bytes;
    int16 skipped = 0;
    CxRect frames[2];
    int32 steps[4] = {};
};

// The chord selector's stored preferences: the chord-button settings in their 'ChSt' form and the window
// sizes per tab.
struct SelectorPreferences : Object {
    SelectorPreferences() {
        AddMemberObject(&settings, sizeof settings, "chord_settings");
        AddMemberRect(sizes, sizeof sizes, "window_sizes", CxRect(0, 0, -1, -1));
    }
    ChordButtonSettings settings;
    CxRect sizes[8];
};

inline std::vector<uint8> FlattenedBytes(const Object& object) {
    CxBuffer buffer;
    object.Flatten(buffer);
    if (buffer.buffer == nullptr || buffer.offset <= 0)
        return {};
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}
