#pragma once
// MidiControllerLane: the automation curve of one MIDI channel message on a track (a control change, pitch
// bend, or the velocity of the track's notes). One parameter definition gives it key, label, help, range,
// format, flags and row height; one value slot holds its points sorted by tick. A lane always keeps at least
// its first point, which holds the initial value.
//
// Source files of this class: MidiControllerLane.cpp (messages, points, time edits, the 'mctr' chunk),
// MidiControllerLaneTools.cpp (the song editor's value tools).

#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;

class MidiControllerLane {
public:
    static constexpr int32 kControlChange = 176;
    static constexpr int32 kNoteOn = 144;
    static constexpr int32 kPitchBend = 224;
    static constexpr int32 kPitchBendCentre = 8192;
    static constexpr int32 kNotAController = -1;
    static constexpr uint32 kColor = 0xFFFFDDDDu;
    static constexpr int32 kChunkVersion = 2;

    MidiControllerLane();
    MidiControllerLane(const MidiControllerLane&) = delete;
    MidiControllerLane& operator=(const MidiControllerLane&) = delete;

    // A control-change lane; a negative initial value takes the controller's usual one, a null label its
    // name.
    void SetController(int32 number, int32 initialValue, const char* label);
    void SetChannelMessage(int32 messageStatus, int32 dataBytes, int32 initialValue, const char* label);
    int32 GetControllerNumber() const { return controllerNumber; }
    int32 GetStatus() const { return status; }
    int32 GetNumBytes() const { return numBytes; }
    uint32 GetColor() const { return kColor; }

    // Inserts a point in tick order (after those at its tick with flag 0x400, else replacing the value at
    // its tick); its index.
    int32 AddPoint(int32 tick, float value, void* owner, uint16 index);
    // Many points (their ticks and values) by the AddPoint rule at once, with one sort at most.
    void AddPoints(const ValuePoint* added, int32 n);
    // Points made from imported controller events: added as AddPoints adds them, and the lane plays every
    // one of them from now on (the one-value flag is cleared).
    void AddControllerData(const ValuePoint* events, int32 n);
    // One recorded event: the points the recording passed over since its last event go (with no event yet,
    // the points at exactly the tick), the cursor moves to the tick and the value becomes a point there; the
    // lane plays every point from now on.
    void RecordEvent(int32 tick, float value);
    // The index of the first point at or after the tick (count when there is none).
    int32 FirstPointFrom(int32 tick) const;
    int32 GetPoint(int32 i, int32* tick, float* value) const;
    int32 FindPoint(int32 tick) const;
    int32 SetValueAtTick(int32 tick, float value, int32 hint);
    float GetValueAt(int32 tick) const;
    // Index 0 or below reduces the lane to its first point.
    void RemovePoint(int32 i);
    void ClearPoints() { points.count = 0; }
    // Removes the points in the range but never the first point.
    void ErasePoints(int32 from, bool fromInclusive, int32 to, bool toInclusive);
    void SetLastRecordedTick(int32 tick) { lastRecordedTick = tick; }
    int32 GetLastRecordedTick() const { return lastRecordedTick; }

    void InsertTime(int32 tick, int32 timeLength);
    void DeleteTime(int32 tick, int32 timeLength);
    void DuplicateTime(int32 tick, int32 timeLength);

    // Value tools. A transition range a <= b <= c <= d fades in over [a, b) and out over (c, d] with a raised
    // cosine; a < 0 with d < 0 is the whole lane without fades. A factor of 0 is taken as 0.001, so every
    // scaling has its exact inverse. Selections hold point indexes.
    void RampValues(int32 tick1, float value1, int32 tick2, float value2);
    // Points off the grid in the range go (never the first point); grid points in it take the line's values.
    void DrawLine(int32 tick1, float value1, int32 tick2, float value2, int32 division);
    void OffsetValues(float delta, int32 a, int32 b, int32 c, int32 d);
    void ScaleValues(float factor, int32 a, int32 b, int32 c, int32 d);
    void UnscaleValues(float factor, int32 a, int32 b, int32 c, int32 d);
    void OffsetSelectedValues(const IndexList& selection, float delta, int32 a, int32 b, int32 c, int32 d);
    void ScaleSelectedValues(const IndexList& selection, float factor, float centre, int32 a, int32 b,
                             int32 c, int32 d);
    void UnscaleSelectedValues(const IndexList& selection, float factor, float centre, int32 a, int32 b,
                               int32 c, int32 d);
    void ClampValues(int32 from, int32 to, float minimum, float maximum);
    void SelectPoints(IndexList& selection, int32 from, int32 to, float minValue, float maxValue) const;

    // The 'mctr' chunk (version 2; 1 is read). A read that fails returns -1 and leaves the lane as it was;
    // the buffer's offset moves past the chunk only on success.
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);

    ParameterDefinition definition;
    ValueSlot points;
    int32 controllerNumber = 0;
    int32 status = kControlChange;
    int32 numBytes = 2;
    int32 lastRecordedTick = -1;

private:
    enum class Change { kOffset, kScale, kUnscale };
    void ChangeValues(const IndexList* selection, Change change, float amount, float centre, int32 a, int32 b,
                      int32 c, int32 d);
    void SetFirstValue(float value) { points.Points()[0].value = value; }
    void SetMessageNumbers(int32 messageStatus, int32 dataBytes, const char* label, bool keepLabel);
    void CopyFrom(const MidiControllerLane& other);
    void RemoveAt(int32 i);
    int32 InsertionIndex(int32 tick) const;
};
