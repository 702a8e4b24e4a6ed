#pragma once
// GeneratorDescriptor: the one record behind every phrase generator, rhythm generator, variation and track
// controller. A name, up to 40 parameters (a definition and a slot of points over ticks each), behaviour
// flags and the process function that does the work. Set-up functions fill a fresh descriptor; registries
// keep such prototypes; phrases, tracks and the composition own deep copies.
//
// Source files of this class: GeneratorDescriptor.cpp (record, values, copying, reseeding, processing),
// GeneratorDescriptorChunk.cpp (the 'ctrl' chunk), GeneratorDescriptorPoints.cpp (whole-slot edits, time
// edits, rhythm points, random values); BaseClasses/Generators/GeneratorSupport.cpp (InitValue,
// ResetRandomState).

#include "BaseClasses/Core/PhraseRandom.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <array>
#include <functional>
#include <memory>

class CxBuffer;
class GeneratorDescriptor;
class Phrase;
class PhraseDefinition;
struct TrackRange;

struct ParameterDefinition {
    // `flags`
    static constexpr uint32 kOneValue = 0x1;
    static constexpr uint32 kLaneShown = 0x2;
    static constexpr uint32 kHidden = 0x40;
    static constexpr uint32 kSharedTicks = 0x400;
    static constexpr uint32 kVelocityLane = 0x800;
    // A new value changes the track's contents (what its phrases play), not only how it sounds.
    static constexpr uint32 kChangesContents = 0x1000000;
    static constexpr uint32 kChanged = 0x10000000;
    // `capabilities`
    static constexpr uint32 kMayBeOneValue = 0x1;
    static constexpr uint32 kMayBeLane = 0x2;
    static constexpr uint32 kHold = 0x20;
    static constexpr uint32 kReadOnlyEnvelope = 0x40;
    // `kind`
    static constexpr uint32 kKindNumber = 0;
    static constexpr uint32 kKindOnOff = 2;
    static constexpr uint32 kKindChoice = 3;
    static constexpr uint32 kKindText = 19;
    static constexpr uint32 kKindButton = 22;
    static constexpr int32 kScaleTextCount = 7;

    CxString key;
    CxString label;
    CxString help;
    CxString format;
    uint32 flags = 0;
    uint32 capabilities = 0;
    uint32 kind = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float randomLow = 0.0f;
    float randomHigh = 1.0f;
    float randomLow2 = 0.0f;
    float randomHigh2 = 1.0f;
    RandomState random;
    int32 rowHeight = 100;
    std::array<CxString, kScaleTextCount> scaleTexts;
    // The inspectors' pointer to the control showing the parameter; only copied.
    uint64 extra = 0;
    // What a button parameter (kind 22) does when pressed: called with the descriptor it is pressed on
    // and the parameter's index, so a copied definition acts on its own descriptor.
    std::function<void(GeneratorDescriptor&, int32)> action;
};

struct ValuePoint {
    int32 tick = 0;
    int32 length = 0;
    float value = 0.0f;
    // Used only by the velocity lane.
    void* owner = nullptr;
    uint16 noteIndex = 0;
};

// The points of one parameter: 20 inline, then heap storage that grows by at least 50 points and at least
// doubles, so a lane of n points is built with about log n copies.
class ValueSlot {
public:
    static constexpr int32 kInlinePoints = 20;
    static constexpr int32 kGrowBy = 50;

    ValueSlot() = default;
    ValueSlot(const ValueSlot&) = delete;
    ValueSlot& operator=(const ValueSlot&) = delete;

    // Exactly one point, at tick 0, in the inline storage.
    void InitValue(float value);
    // Frees heap storage; the slot is empty and has no storage.
    void Release();
    // Room for one more point (count + max(50, count) when full or without storage).
    void GrowForOne();
    // Room for at least n points; the points stay.
    void Reserve(int32 n);
    void CopyFrom(const ValueSlot& other);
    ValuePoint* Points() { return points; }
    const ValuePoint* Points() const { return points; }

    int32 capacity = 0;
    int32 count = 0;
    bool isInline = false;

private:
    ValuePoint* points = nullptr;
    std::array<ValuePoint, kInlinePoints> inlinePoints{};
    std::unique_ptr<ValuePoint[]> heapPoints;

    friend class GeneratorDescriptor;
};

// A voice of the percussion generator: a drum sound with its own rhythm generator.
struct PercussionVoice {
    PercussionVoice();
    ~PercussionVoice();
    bool muted = false;
    bool locked = false;
    bool editing = false;
    // A copy of locked while one row is regenerated alone; never stored.
    bool savedLock = false;
    int16 note = 60;
    int32 offset = 0;
    std::unique_ptr<GeneratorDescriptor> rhythm;
};

// What a process function works on: a phrase, or a range of a track. A track-range run passes the range,
// so a variation copied from a track onto a phrase can never take its phrase for a range.
struct ProcessTarget {
    Phrase* phrase = nullptr;
    const TrackRange* range = nullptr;
};

using ProcessFunction = void (*)(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                                 const uint32* codes, const int64* values);

class GeneratorDescriptor {
public:
    static constexpr int32 kMaxParameters = 40;
    static constexpr uint32 kDefaultColor = 0xFFDDDDDDu;

    // `flags`
    static constexpr uint32 kTrackRangeMode = 0x1;
    static constexpr uint32 kRunningOverRange = 0x2;
    static constexpr uint32 kNotRemovable = 0x4;
    static constexpr uint32 kTransposedTrack = 0x8;
    static constexpr uint32 kAudioTracksOnly = 0x10;
    static constexpr uint32 kTracksOnly = 0x20;
    static constexpr uint32 kDependsOnChords = 0x80;
    // A rhythm generator following a track (0x100) or a phrase (0x200): the id is the tick word of the
    // first point of its slot 0.
    static constexpr uint32 kFollowsTrack = 0x100;
    static constexpr uint32 kFollowsPhrase = 0x200;
    static constexpr uint32 kBypassed = 0x400;
    static constexpr uint32 kInspectorMark = 0x800;
    static constexpr uint32 kKeptMark = 0x1000;
    static constexpr uint32 kRecomputePitchRange = 0x2000;
    static constexpr uint32 kNestedMaterial = 0x10000;
    static constexpr uint32 kChangedRegenerate = 0x40000;
    static constexpr uint32 kLinkedTakeSettings = 0x80000;
    static constexpr uint32 kSecondPass = 0x200000;
    static constexpr uint32 kRenderOnly = 0x400000;
    static constexpr uint32 kTransposeOnAdd = 0x800000;
    // The flags that files keep; the others come from the set-up of the descriptor's kind.
    static constexpr uint32 kStoredFlagsMask = 0x801C00;
    static constexpr int32 kCacheKeyCount = 6;

    GeneratorDescriptor();
    GeneratorDescriptor(const GeneratorDescriptor& source);
    GeneratorDescriptor& operator=(const GeneratorDescriptor& source) { return Assign(source); }
    ~GeneratorDescriptor();

    // Deep copy: the copy shares nothing with the source. Assigning a descriptor to itself changes nothing.
    GeneratorDescriptor& Assign(const GeneratorDescriptor& source);

    const char* GetName() const { return name.Text(); }
    uint32 GetColor() const { return color; }

    // Parameter values. An index outside the defined parameters, or a slot without points, reads 0.0.
    float GetValueAt(int32 parameter, int32 tick) const;
    // The point at the tick gets the value (and length), or a point is inserted in tick order; its index,
    // or -1 for an index outside the 40 parameters.
    int32 SetValueAt(int32 parameter, int32 tick, float value);
    int32 SetPoint(int32 parameter, int32 tick, float value, int32 length);
    // Appends without regard to order (generators that write their points in order).
    void AppendPoint(int32 parameter, int32 tick, float value, int32 length);
    // The first point of the parameter with that key becomes (tick 0, value); an unknown key does nothing.
    void SetValueByKey(const char* key, float value);
    // 0 with the point's fields, or -1 with tick and value 0.
    int32 GetPoint(int32 parameter, int32 i, int32* tick, float* value, int32* length) const;
    void ClearPoints(int32 parameter);
    // Index of the parameter with that key, -1 when none.
    int32 FindParameter(const char* key) const;
    // Appends a parameter definition with one point at tick 0 (set-ups); -1 when all 40 are in use.
    int32 AddParameter(const ParameterDefinition& definition, float value);

    // Whole-slot edits (GeneratorDescriptorPoints.cpp). An index outside the 40 slots changes nothing.
    // An index below 0 reduces the slot to its first point.
    void RemovePoint(int32 parameter, int32 index);
    // Removes the points strictly between the two ticks (in either order).
    void RemovePointsBetween(int32 parameter, int32 tickA, int32 tickB);
    // The smallest (largest) tick and the value of the first point there; 0 and 0 for an empty slot.
    int32 EarliestPoint(int32 parameter, float* value) const;
    int32 LatestPoint(int32 parameter, float* value) const;
    // After point index got a new tick: removes the points it overtook and answers its new index.
    int32 RemoveOvertakenPoints(int32 parameter, int32 index);
    void InsertTime(int32 parameter, int32 tick, int32 timeLength);
    void DeleteTime(int32 parameter, int32 tick, int32 timeLength);
    void DuplicateTime(int32 parameter, int32 tick, int32 timeLength);
    void CopyPoints(int32 parameter, int32 from, int32 rangeLength, int32 to);
    // One rhythm note (absolute, level from the value) per point; the container's length becomes this
    // descriptor's length in beats, or the notes' end rounded up to a beat when that is 0.
    void PointsToNotes(int32 parameter, PhraseDefinition& container) const;
    // The slot becomes the rhythm of the container (one onset per start: the longest length, the strongest
    // level) and this descriptor's length lengthTicks / 256 beats, the rhythm repeated below lengthTicks;
    // with lengthTicks 0 the rhythm once and the rhythm's own length. At most kMaxRhythmPoints onsets.
    static constexpr int32 kMaxRhythmPoints = 1 << 16;
    void SetPointsFromNotes(int32 parameter, const PhraseDefinition& container, int32 lengthTicks);
    // Each point's length becomes the distance to the next point (the last one's to endTick); below 1, 64.
    void FillPointLengths(int32 parameter, int32 endTick);
    void ReseedParameter(int32 parameter);
    void FreezeRandomRanges();
    // New first values (and the dependent second and third ones) for numbers and two- and three-value
    // sliders, drawn from their random ranges.
    void Randomize();

    // Slot i becomes exactly one point at tick 0 with the value (every set-up uses it).
    void InitValue(int32 parameter, float value);
    // Restarts the parameter's random sequence from its stored seed; a stored seed of 0 is first replaced by
    // RandomNext plus the time in microseconds, and that seed stays stored.
    void ResetRandomState(int32 parameter);
    // New seeds for every parameter, then for the generators of nested material and the voices' rhythms.
    void Reseed();

    // The 'ctrl' chunk: the name and what the user can change (saved flags, values, seeds, random ranges, row
    // heights, nested material, percussion voices), never the definitions. A reader lays the stored values
    // over a descriptor already set up as the stored kind, matching parameters by key. A read that fails
    // returns -1 and leaves the descriptor as it was; the buffer's offset moves past the chunk only on
    // success.
    static constexpr int32 kChunkVersion = 6;
    static constexpr int32 kMaxStoredText = 4095;
    static constexpr uint32 kVoiceBlockMarker = 0x50726347u;
    static constexpr uint32 kDefinitionsEndMarker = 0x73657031u;
    static constexpr uint32 kPhrasesEndMarker = 0x73657032u;
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);
    // The voice block from its marker on; nothing without a voice list.
    void WriteVoiceBlock(CxBuffer& buffer) const;
    // -1 for a foreign marker or block version, or a voice without its rhythm chunk.
    int32 ReadVoiceBlock(CxBuffer& buffer);

    // Calls the process function unless there is none or the descriptor is bypassed.
    void Process(const ProcessTarget& target, const uint32* codes, const int64* values);
    void Process(Phrase* phrase, const uint32* codes, const int64* values);
    // Presses the button parameter: its action runs on this descriptor. False, doing nothing, for an
    // index without a parameter, a parameter that is no button, or a button without an action.
    bool RunParameterAction(int32 parameter);

    int32 parameterCount = 0;
    std::unique_ptr<ParameterDefinition[]> definitions;
    std::array<ValueSlot, kMaxParameters> slots;
    uint32 flags = 0;
    uint32 color = kDefaultColor;
    int32 transpositionTotal = 0;
    int32 length = 0;
    CxString name;
    CxString explanation;
    int32 sharedRhythmId = 0;
    int32 referencedRhythmId = 0;
    ProcessFunction process = nullptr;
    std::unique_ptr<CxOwningList<PhraseDefinition>> phraseDefinitions;
    std::unique_ptr<CxOwningList<Phrase>> phrases;
    std::array<int32, kCacheKeyCount> cacheKey = {1, 1, -1, -1, -1, -1};
    std::unique_ptr<CxOwningList<PercussionVoice>> percussionVoices;

private:
    bool ReadBody(CxBuffer& in, int32 version);
    void ReadParameter(CxBuffer& content, int32 version, int32 index);
    bool IsDefined(int32 parameter) const { return parameter >= 0 && parameter < parameterCount; }
    bool IsSlot(int32 parameter) const { return parameter >= 0 && parameter < kMaxParameters; }
    int32 InsertAt(int32 parameter, int32 tick, float value, int32 length, bool setLength);
};

// A variation set up from the variation library's prototype of the name (the name stored in the chunk when
// none is given) with the chunk's values laid over it; null, leaving the chunk unread, when the library has
// no such variation.
std::unique_ptr<GeneratorDescriptor> CreateVariationFromChunk(const char* name, CxBuffer& buffer);

// The phrase context table a track fills for the phrase it updates: codes ending with 0 and one 64-bit value
// per code. The lookups take the first occurrence and stop at the end code; null codes find nothing.
constexpr uint32 kContextGuitar = FourCC("Guit");
constexpr uint32 kContextSignature = FourCC("Sign");
constexpr uint32 kContextTempo = FourCC("Temp");
constexpr uint32 kContextBarOrigin = FourCC("Sig0");
constexpr uint32 kContextPosition = FourCC("Posi");
constexpr uint32 kContextLength = FourCC("Leng");
constexpr uint32 kContextLineEnd = FourCC("LEnd");
constexpr uint32 kContextVerseEnd = FourCC("VEnd");
constexpr uint32 kContextChapterEnd = FourCC("CEnd");
constexpr uint32 kContextChordList = FourCC("Clst");
constexpr uint32 kContextScaleList = FourCC("Slst");
// Present only while a track generates a phrase followed by one whose first note has a pitch: that note's
// pitch, flags, index and scale-step offset.
constexpr uint32 kContextNextPitch = FourCC("Xnot");
constexpr uint32 kContextNextFlags = FourCC("Xflg");
constexpr uint32 kContextNextIndex = FourCC("Xidx");
constexpr uint32 kContextNextOffset = FourCC("Xofs");

bool ContextHasCode(const uint32* codes, uint32 code);
int32 ContextGetInt(const uint32* codes, const int64* values, uint32 code);
float ContextGetFloat(const uint32* codes, const int64* values, uint32 code);
void* ContextGetPointer(const uint32* codes, const int64* values, uint32 code);

// Three-way comparison of two pitches for sorting.
int32 CompareInt16(int16 a, int16 b);
