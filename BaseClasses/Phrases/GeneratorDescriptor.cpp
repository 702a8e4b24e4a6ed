/*
 * Keeps a generator's parameters as points over ticks, evaluates and edits them, copies and
 * reseeds whole descriptors, and hands the actual work to the process function. Definitions and
 * slots run in parallel: index i means the same parameter in both, and parameterCount says how
 * many are in use. ValueSlot owns the point storage, and inserting or appending asks it for room
 * before writing, so a pointer into a slot holds only until the next growth. Copying and reseeding
 * recurse through nested phrases and percussion voices. The context lookups at the end read a
 * zero-terminated code table.
 */
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The whole inline array is cleared too, so lengths and owners of earlier points do not linger
// behind the new first point.
void ValueSlot::InitValue(float value) {
    heapPoints.reset();
    inlinePoints = {};
    points = inlinePoints.data();
    capacity = kInlinePoints;
    isInline = true;
    count = 1;
    points[0].value = value;
}

void ValueSlot::Release() {
    heapPoints.reset();
    points = nullptr;
    capacity = 0;
    count = 0;
    isInline = false;
}

// A full inline slot of 20 points goes to 20 + 50 = 70, then to 140, then to 280. A slot without
// storage gets room for 50 at once, on the heap.
void ValueSlot::GrowForOne() {
    if (points != nullptr && count < capacity)
        return;
    Reserve(count + std::max(kGrowBy, count));
}

void ValueSlot::Reserve(int32 n) {
    if (points != nullptr && n <= capacity)
        return;
    std::unique_ptr<ValuePoint[]> fresh(new ValuePoint[size_t(std::max(n, 1))]());
    // Copied before heapPoints takes the new block, because points may refer to the old heap
    // block, which that assignment frees.
    if (points != nullptr)
        std::copy(points, points + count, fresh.get());
    heapPoints = std::move(fresh);
    points = heapPoints.get();
    capacity = std::max(n, 1);
    isInline = false;
}

// points may refer to the slot's own inline array, so a memberwise copy would leave this slot
// pointing into the other one. The inline case copies the array and aims points at its own; the
// heap case allocates the same capacity, so the copy has as much spare room as its source.
void ValueSlot::CopyFrom(const ValueSlot& other) {
    if (this == &other)
        return;
    Release();
    count = other.count;
    isInline = other.isInline;
    // Without storage there are no readable points, so the count taken over above is set back to
    // 0.
    if (other.points == nullptr) {
        count = 0;
        return;
    }
    if (other.isInline) {
        inlinePoints = other.inlinePoints;
        points = inlinePoints.data();
        capacity = kInlinePoints;
    } else {
        heapPoints.reset(new ValuePoint[size_t(other.capacity)]());
        std::copy(other.points, other.points + other.count, heapPoints.get());
        points = heapPoints.get();
        capacity = other.capacity;
    }
}

// Defined here because rhythm points to GeneratorDescriptor, which is only declared where the
// header defines this struct; deleting it needs the complete type.
PercussionVoice::PercussionVoice() = default;
PercussionVoice::~PercussionVoice() = default;

// All 40 definitions are allocated up front, so adding a parameter never moves the ones already
// there.
GeneratorDescriptor::GeneratorDescriptor() : definitions(new ParameterDefinition[kMaxParameters]) {}

// Delegating first gives Assign an allocated definitions array to write into.
GeneratorDescriptor::GeneratorDescriptor(const GeneratorDescriptor& source) : GeneratorDescriptor() {
    Assign(source);
}

GeneratorDescriptor::~GeneratorDescriptor() = default;

GeneratorDescriptor& GeneratorDescriptor::Assign(const GeneratorDescriptor& source) {
    if (this == &source)
        return *this;
    // All 40 slots are emptied because only the first parameterCount are copied below; points of a
    // longer former parameter list would otherwise stay behind them.
    for (ValueSlot& slot : slots)
        slot.Release();
    flags = source.flags;
    color = source.color;
    name = source.name;
    explanation = source.explanation;
    length = source.length;
    referencedRhythmId = source.referencedRhythmId;
    sharedRhythmId = source.sharedRhythmId;
    parameterCount = std::clamp(source.parameterCount, 0, kMaxParameters);
    process = source.process;
    transpositionTotal = source.transpositionTotal;
    // Definitions past the new count return to their defaults, which drops the texts and actions
    // of the former kind.
    for (int32 i = 0; i < kMaxParameters; ++i)
        definitions[i] = i < parameterCount ? source.definitions[i] : ParameterDefinition();
    for (int32 i = 0; i < parameterCount; ++i)
        slots[i].CopyFrom(source.slots[i]);

    phraseDefinitions.reset();
    phrases.reset();
    if (source.phraseDefinitions != nullptr) {
        phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
        phraseDefinitions->ownsItems = true;
        phrases = std::make_unique<CxOwningList<Phrase>>();
        phrases->ownsItems = true;
        for (int32 i = 0; i < source.phraseDefinitions->CountItems(); ++i) {
            // Null entries are left out, so an item that follows one has a lower index in the copy
            // than in the source.
            const PhraseDefinition* item = source.phraseDefinitions->ItemAt(i);
            if (item == nullptr)
                continue;
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*item);
            phraseDefinitions->AddItem(copy.release());
        }
        if (source.phrases != nullptr) {
            for (int32 i = 0; i < source.phrases->CountItems(); ++i) {
                const Phrase* item = source.phrases->ItemAt(i);
                if (item == nullptr)
                    continue;
                auto copy = std::make_unique<Phrase>(nullptr);
                copy->Assign(*item);
                phrases->AddItem(copy.release());
            }
        }
    }
    cacheKey = source.cacheKey;

    percussionVoices.reset();
    if (source.percussionVoices != nullptr) {
        percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        percussionVoices->ownsItems = true;
        for (int32 i = 0; i < source.percussionVoices->CountItems(); ++i) {
            const PercussionVoice* voice = source.percussionVoices->ItemAt(i);
            if (voice == nullptr)
                continue;
            auto copy = std::make_unique<PercussionVoice>();
            // savedLock is not carried over; the copy starts with false.
            copy->muted = voice->muted;
            copy->locked = voice->locked;
            copy->editing = voice->editing;
            copy->note = voice->note;
            copy->offset = voice->offset;
            // The copy constructor runs Assign again, so a rhythm with nested phrases or voices of
            // its own is copied to its full depth.
            if (voice->rhythm != nullptr)
                copy->rhythm = std::make_unique<GeneratorDescriptor>(*voice->rhythm);
            percussionVoices->AddItem(copy.release());
        }
    }
    return *this;
}

// Looks for the nearest point at or before the tick and the nearest one after it, then
// interpolates linearly. With points (0, 10.0) and (100, 20.0), tick 25 gives 10 + 25 * 10 / 100 =
// 12.5, or 10.0 with kHold. Before the first point its value holds, and after the last point the
// last value does.
float GeneratorDescriptor::GetValueAt(int32 parameter, int32 tick) const {
    if (!IsDefined(parameter))
        return 0.0f;
    const ValueSlot& slot = slots[parameter];
    if (slot.points == nullptr || slot.count <= 0)
        return 0.0f;
    const ValuePoint* points = slot.points;
    // A parameter set to one value ignores its later points, though they stay in the slot.
    if ((definitions[parameter].flags & ParameterDefinition::kOneValue) != 0)
        return points[0].value;

    const ValuePoint* earlier = nullptr;
    const ValuePoint* later = nullptr;
    int32 earlierTick = 0;
    int32 laterTick = INT32_MAX;
    for (int32 i = 0; i < slot.count; ++i) {
        const ValuePoint& point = points[i];
        if (point.tick > tick) {
            // In tick order the first later point is the nearest, so the next one that is no
            // nearer ends the scan.
            if (point.tick < laterTick) {
                later = &point;
                laterTick = point.tick;
            } else {
                break;
            }
        } else if (point.tick >= earlierTick) {
            // Of several points sharing an earlier tick the last one wins, while an exact hit
            // returns the first one met.
            earlier = &point;
            earlierTick = point.tick;
            if (point.tick == tick)
                return point.value;
        }
    }
    if (earlier == nullptr)
        return points[0].value;
    if (later == nullptr || (definitions[parameter].capabilities & ParameterDefinition::kHold) != 0)
        return earlier->value;
    // Single precision, multiplying before dividing, as stored envelopes were always evaluated.
    return earlier->value + float(int64(tick) - earlier->tick) * (later->value - earlier->value) /
                                float(int64(later->tick) - earlier->tick);
}

// Expects the slot in tick order and keeps it so. With points at 0, 64 and 128, a point for tick
// 100 stops at i = 2, moves 128 to index 3 and returns 2; indices a caller held from 2 upwards are
// then one too low.
int32 GeneratorDescriptor::InsertAt(int32 parameter, int32 tick, float value, int32 pointLength,
                                    bool setLength) {
    if (!IsSlot(parameter))
        return -1;
    ValueSlot& slot = slots[parameter];
    // Must come before points is read, since growing can replace the storage. It also provides the
    // spare element that the shift and the append below write into.
    slot.GrowForOne();
    ValuePoint* points = slot.points;
    for (int32 i = 0; i < slot.count; ++i) {
        if (points[i].tick == tick) {
            // Without setLength the point keeps its length, which is where SetValueAt differs from
            // SetPoint.
            points[i].value = value;
            if (setLength)
                points[i].length = pointLength;
            return i;
        }
        if (points[i].tick > tick) {
            // Moved from the back because source and target overlap; a forward move would
            // overwrite points not yet shifted.
            std::move_backward(points + i, points + slot.count, points + slot.count + 1);
            points[i] = ValuePoint();
            points[i].tick = tick;
            points[i].value = value;
            points[i].length = setLength ? pointLength : 0;
            ++slot.count;
            return i;
        }
    }
    points[slot.count] = ValuePoint();
    points[slot.count].tick = tick;
    points[slot.count].value = value;
    points[slot.count].length = setLength ? pointLength : 0;
    return slot.count++;
}

int32 GeneratorDescriptor::SetValueAt(int32 parameter, int32 tick, float value) {
    return InsertAt(parameter, tick, value, 0, false);
}

int32 GeneratorDescriptor::SetPoint(int32 parameter, int32 tick, float value, int32 pointLength) {
    return InsertAt(parameter, tick, value, pointLength, true);
}

void GeneratorDescriptor::AppendPoint(int32 parameter, int32 tick, float value, int32 pointLength) {
    if (!IsSlot(parameter))
        return;
    ValueSlot& slot = slots[parameter];
    slot.GrowForOne();
    ValuePoint& point = slot.points[slot.count++];
    // Reset first, since the element may still hold the owner and note index of a point that
    // ClearPoints dropped.
    point = ValuePoint();
    point.tick = tick;
    point.value = value;
    point.length = pointLength;
}

int32 GeneratorDescriptor::FindParameter(const char* key) const {
    if (key == nullptr)
        return -1;
    for (int32 i = 0; i < parameterCount; ++i) {
        if (definitions[i].key == key)
            return i;
    }
    return -1;
}

// A slot without storage is initialised, and one with storage but no points gets its first element
// counted again. Later points and the first point's length are left alone.
void GeneratorDescriptor::SetValueByKey(const char* key, float value) {
    const int32 parameter = FindParameter(key);
    if (parameter < 0)
        return;
    ValueSlot& slot = slots[parameter];
    if (slot.points == nullptr) {
        slot.InitValue(value);
        return;
    }
    if (slot.count == 0)
        slot.count = 1;
    slot.points[0].tick = 0;
    slot.points[0].value = value;
}

// The three out pointers may be null. On failure pointLength keeps what the caller had in it.
int32 GeneratorDescriptor::GetPoint(int32 parameter, int32 i, int32* tick, float* value,
                                    int32* pointLength) const {
    if (IsSlot(parameter) && i >= 0 && i < slots[parameter].count && slots[parameter].points != nullptr) {
        const ValuePoint& point = slots[parameter].points[i];
        if (tick != nullptr)
            *tick = point.tick;
        if (value != nullptr)
            *value = point.value;
        if (pointLength != nullptr)
            *pointLength = point.length;
        return 0;
    }
    if (tick != nullptr)
        *tick = 0;
    if (value != nullptr)
        *value = 0.0f;
    return -1;
}

// Storage is kept for refilling, and a slot without any gets the inline array. Points() is
// therefore not null afterwards, which ReadParameter uses to tell a deliberately empty slot from
// one without storage.
void GeneratorDescriptor::ClearPoints(int32 parameter) {
    if (!IsSlot(parameter))
        return;
    ValueSlot& slot = slots[parameter];
    slot.count = 0;
    if (slot.points == nullptr) {
        slot.points = slot.inlinePoints.data();
        slot.capacity = ValueSlot::kInlinePoints;
        slot.isInline = true;
    }
}

int32 GeneratorDescriptor::AddParameter(const ParameterDefinition& definition, float value) {
    if (parameterCount >= kMaxParameters)
        return -1;
    const int32 index = parameterCount;
    definitions[index] = definition;
    slots[index].InitValue(value);
    // Raised last, so the parameter is not listed before its definition and first point are in
    // place.
    ++parameterCount;
    return index;
}

void GeneratorDescriptor::Reseed() {
    for (int32 i = 0; i < parameterCount; ++i) {
        const uint32 seed = RandomNext();
        definitions[i].random.seed = seed;
        // Set along with the seed, so the next draw already belongs to the new sequence.
        definitions[i].random.current = seed;
    }
    const auto reseedDefinition = [](PhraseDefinition& definition) {
        // Definitions that are not generated have nothing to draw anew, and a rhythm generator is
        // reseeded only together with its phrase generator.
        if ((definition.flags & PhraseDefinition::kGenerated) == 0 || definition.generator == nullptr)
            return;
        definition.generator->Reseed();
        if (definition.rgenerator != nullptr)
            definition.rgenerator->Reseed();
    };
    if (phrases != nullptr) {
        for (int32 i = 0; i < phrases->CountItems(); ++i) {
            if (Phrase* phrase = phrases->ItemAt(i))
                reseedDefinition(phrase->definition);
        }
    }
    if (phraseDefinitions != nullptr) {
        for (int32 i = 0; i < phraseDefinitions->CountItems(); ++i) {
            if (PhraseDefinition* definition = phraseDefinitions->ItemAt(i))
                reseedDefinition(*definition);
        }
    }
    if (percussionVoices != nullptr) {
        for (int32 i = 0; i < percussionVoices->CountItems(); ++i) {
            // A locked row keeps its rhythm.
            PercussionVoice* voice = percussionVoices->ItemAt(i);
            if (voice != nullptr && voice->rhythm != nullptr && !voice->locked)
                voice->rhythm->Reseed();
        }
    }
}

void GeneratorDescriptor::Process(const ProcessTarget& target, const uint32* codes, const int64* values) {
    if (process == nullptr || (flags & kBypassed) != 0)
        return;
    process(this, target, codes, values);
}

void GeneratorDescriptor::Process(Phrase* phrase, const uint32* codes, const int64* values) {
    ProcessTarget target;
    target.phrase = phrase;
    Process(target, codes, values);
}

bool GeneratorDescriptor::RunParameterAction(int32 parameter) {
    if (parameter < 0 || parameter >= parameterCount || definitions == nullptr)
        return false;
    const ParameterDefinition& definition = definitions[parameter];
    // Calling an empty std::function throws, so a button without an action is refused along with
    // the other kinds.
    if (definition.kind != ParameterDefinition::kKindButton || !definition.action)
        return false;
    // A copy: the action may change the definitions it belongs to.
    const auto action = definition.action;
    action(*this, parameter);
    return true;
}

namespace {

// Answers a pointer so that a missing code differs from a stored 0. The values have no end mark of
// their own; they are read only at an index found among the codes.
const int64* FindContextValue(const uint32* codes, const int64* values, uint32 code) {
    if (codes == nullptr || values == nullptr)
        return nullptr;
    for (int32 i = 0; codes[i] != 0; ++i) {
        if (codes[i] == code)
            return &values[i];
    }
    return nullptr;
}

} // namespace

// For callers to whom absence matters, since the value getters answer 0 or null for a missing code
// as well as for a stored zero.
bool ContextHasCode(const uint32* codes, uint32 code) {
    if (codes == nullptr)
        return false;
    for (int32 i = 0; codes[i] != 0; ++i) {
        if (codes[i] == code)
            return true;
    }
    return false;
}

int32 ContextGetInt(const uint32* codes, const int64* values, uint32 code) {
    const int64* value = FindContextValue(codes, values, code);
    // Keeps the low 32 bits with their sign: an entry of -1 comes back as -1, and 0x100000005 as
    // 5.
    return value != nullptr ? int32(uint32(uint64(*value))) : 0;
}

float ContextGetFloat(const uint32* codes, const int64* values, uint32 code) {
    const int64* value = FindContextValue(codes, values, code);
    if (value == nullptr)
        return 0.0f;
    // The entry carries the float's bit pattern, not a number to convert: 0x3F800000 reads as 1.0.
    // Copying the bytes avoids a cast that would break the aliasing rules.
    const uint32 bits = uint32(uint64(*value));
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

void* ContextGetPointer(const uint32* codes, const int64* values, uint32 code) {
    const int64* value = FindContextValue(codes, values, code);
    // The table records no types, so the caller has to cast to the type that was stored under this
    // code.
    return value != nullptr ? reinterpret_cast<void*>(static_cast<intptr_t>(*value)) : nullptr;
}

int32 CompareInt16(int16 a, int16 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
