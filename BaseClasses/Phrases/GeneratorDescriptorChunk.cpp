// The 'ctrl' chunk of GeneratorDescriptor, with its 'cont' sub-chunks and the percussion voice block.

#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorLookup.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kChunkName = "ctrl";
// Accepted when reading only; WriteChunk uses kChunkName.
constexpr const char* kOldChunkName = "ctrp";
constexpr const char* kParameterChunkName = "cont";
// Written into the sub-chunk but ignored on reading: the layout of a parameter follows the version
// of the enclosing chunk.
constexpr int32 kParameterVersion = 1;
// The reverse of kOneValue: set when the parameter is not reduced to one value.
constexpr uint32 kStateEnvelope = 2;
constexpr uint32 kStateLaneShown = 4;
// The exact complement of kStoredFlagsMask. The two must change together, or a flag would be lost
// or mixed from file and set-up.
constexpr uint32 kKeptFlagsMask = 0xFF7FE3FFu;
constexpr int32 kVoiceBlockVersion = 2;
// Sub-chunk header, version word and at least the key's terminator.
constexpr int32 kSmallestParameterChunk = 12;
constexpr const char* kProbabilisticRhythm = "Probabilistic Rhythm";
constexpr const char* kEuclideanRhythm = "Euclidean Rhythm";
constexpr const char* kStressLevelsKey = "stresslevels";

// The string is read whole and cut to 4095 characters afterwards, so the limit does not change
// where the next field begins.
CxString ReadLimitedText(CxBuffer& in) {
    CxString text;
    in.ReadString(text);
    if (text.Length() > GeneratorDescriptor::kMaxStoredText)
        text.SetTo(text.Text(), GeneratorDescriptor::kMaxStoredText);
    return text;
}

bool IsDescriptorChunk(const ChunkSpan& span) {
    return span.Is(kChunkName) || span.Is(kOldChunkName);
}

// A rhythm descriptor set up from the name its chunk stores.
std::unique_ptr<GeneratorDescriptor> RhythmFor(const CxBuffer& in, const ChunkSpan& span) {
    // A view with an offset of its own, so looking up the name leaves the caller's buffer at the
    // chunk, ready for ReadChunk. The 4 bytes skipped are the version word.
    CxBuffer view = span.View(in);
    view.offset += 4;
    CxString name;
    view.ReadString(name);
    auto rhythm = std::make_unique<GeneratorDescriptor>();
    if (CompareNoCase(name.Text(), kManualEditingName) == 0)
        DefineManualEditingGenerator(*rhythm);
    else if (const GeneratorDescriptor* prototype = GeneratorLookup::Prototype(name.Text()))
        rhythm->Assign(*prototype);
    // An unknown name gives an empty descriptor. It has no keys to match, so ReadChunk steps over
    // the stored parameters.
    return rhythm;
}

} // namespace

// The order of the writes is the file format: ReadBody takes the fields back in the same sequence,
// choosing by version which ones to expect. A new field needs a higher kChunkVersion and a
// matching condition there.
int32 GeneratorDescriptor::WriteChunk(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kChunkVersion);
    buffer.WriteString(name.Text());
    buffer.WriteInt32(parameterCount);
    buffer.WriteInt32(int32(flags & kStoredFlagsMask));
    buffer.WriteInt32(length);
    buffer.WriteInt32(sharedRhythmId);
    buffer.WriteInt32(referencedRhythmId);
    buffer.WriteString(explanation.Text());
    for (int32 i = 0; i < parameterCount; ++i) {
        const ParameterDefinition& definition = definitions[i];
        const ValueSlot& slot = slots[i];
        // Written in place and its size set after: a block of its own per parameter would be allocated and
        // cleared for every track each time a version is taken.
        ChunkPadWrite(buffer);
        // Taken after the padding, so it is the position of the size word itself, which is filled
        // in once the content is written.
        const int32 sizeAt = buffer.offset;
        buffer.WriteInt32(0);
        buffer.WriteBytes(kParameterChunkName, 4);
        const int32 contentStart = buffer.offset;
        CxBuffer& content = buffer;
        content.WriteInt32(kParameterVersion);
        content.WriteString(definition.key.Text());
        uint32 state = (definition.flags & ParameterDefinition::kOneValue) == 0 ? kStateEnvelope : 0;
        if ((definition.flags & ParameterDefinition::kLaneShown) != 0)
            state += kStateLaneShown;
        content.WriteInt32(int32(state));
        // Only the seed is stored, not the current state of the sequence.
        content.WriteInt32(int32(definition.random.seed));
        content.WriteFloat(definition.randomLow);
        content.WriteFloat(definition.randomHigh);
        content.WriteFloat(definition.randomLow2);
        content.WriteFloat(definition.randomHigh2);
        content.WriteInt32(definition.rowHeight);
        // The file does not say whether this text is present. ReadParameter decides by the kind in
        // its own definition, so the kind of a stored key must stay a text or stay something else.
        if (definition.kind == ParameterDefinition::kKindText)
            content.WriteString(definition.scaleTexts[0].Text());
        const int32 count = slot.Points() != nullptr ? slot.count : 0;
        content.WriteInt32(count);
        for (int32 p = 0; p < count; ++p) {
            content.WriteFloat(slot.Points()[p].value);
            content.WriteInt32(slot.Points()[p].tick);
            content.WriteInt32(slot.Points()[p].length);
        }
        // The sub-chunk's size leaves its padding out; what follows the last one stands right behind it.
        const int32 size = buffer.offset - contentStart + 8;
        // Patched directly in memory, which leaves the write offset at the end; the check skips
        // the patch when the buffer has no storage there.
        if (buffer.buffer != nullptr && sizeAt >= 0 && sizeAt + 4 <= buffer.allocated)
            std::memcpy(buffer.buffer + sizeAt, &size, sizeof(size));
    }
    for (int32 key : cacheKey)
        buffer.WriteInt32(key);
    buffer.WriteInt32(transpositionTotal);
    // Three spare words, which ReadBody steps over from version 5 on.
    for (int32 i = 0; i < 3; ++i)
        buffer.WriteInt32(0);
    // Lists held without this flag are not written, because the reader looks for them only when
    // the flag is set.
    if ((flags & kNestedMaterial) != 0) {
        // Aligned in both directions, so the end words are where the reader looks for them.
        ChunkPadWrite(buffer);
        if (phraseDefinitions != nullptr) {
            for (int32 i = 0; i < phraseDefinitions->CountItems(); ++i) {
                if (const PhraseDefinition* definition = phraseDefinitions->ItemAt(i))
                    definition->WriteChunk(buffer);
            }
        }
        ChunkPadWrite(buffer);
        // The zero and the marker stand where the next chunk header would be. Their second word is
        // not the name 'pdef', which ends the reader's loop.
        buffer.WriteInt32(0);
        buffer.WriteInt32(int32(kDefinitionsEndMarker));
        if (phrases != nullptr) {
            for (int32 i = 0; i < phrases->CountItems(); ++i) {
                if (const Phrase* phrase = phrases->ItemAt(i))
                    phrase->WriteChunk(buffer);
            }
        }
        ChunkPadWrite(buffer);
        buffer.WriteInt32(0);
        buffer.WriteInt32(int32(kPhrasesEndMarker));
    }
    if (percussionVoices != nullptr && percussionVoices->CountItems() > 0) {
        // ReadBody uses this count only to learn that a voice block follows; the number of voices
        // comes from the block itself.
        buffer.WriteInt32(percussionVoices->CountItems());
        WriteVoiceBlock(buffer);
    } else {
        buffer.WriteInt32(0);
    }
    ChunkEndWrite(buffer, start);
    return kCxOk;
}

void GeneratorDescriptor::WriteVoiceBlock(CxBuffer& buffer) const {
    if (percussionVoices == nullptr)
        return;
    buffer.WriteInt32(int32(kVoiceBlockMarker));
    buffer.WriteInt32(kVoiceBlockVersion);
    buffer.WriteInt32(percussionVoices->CountItems());
    for (int32 i = 0; i < percussionVoices->CountItems(); ++i) {
        const PercussionVoice* voice = percussionVoices->ItemAt(i);
        const PercussionVoice empty;
        // A null entry is written as a default voice, so the number of records agrees with the
        // count above.
        const PercussionVoice& written = voice != nullptr ? *voice : empty;
        buffer.WriteInt32(written.muted ? 1 : 0);
        buffer.WriteInt32(written.locked ? 1 : 0);
        buffer.WriteInt32(written.editing ? 1 : 0);
        buffer.WriteInt32(written.note);
        buffer.WriteInt32(written.offset);
        // With the five words before them these make 8 words, the 32 bytes that ReadVoiceBlock
        // reckons for a voice of block version 2.
        for (int32 k = 0; k < 3; ++k)
            buffer.WriteInt32(0);
        if (written.rhythm != nullptr)
            written.rhythm->WriteChunk(buffer);
        else
            GeneratorDescriptor().WriteChunk(buffer);
    }
}

int32 GeneratorDescriptor::ReadChunk(CxBuffer& buffer) {
    // Lives until the method returns, and so through the recursion that nested phrases and voice
    // rhythms start from ReadBody.
    ChunkNesting nesting;
    ChunkSpan span;
    if (!nesting.Allowed() || !PeekChunk(buffer, span) || !IsDescriptorChunk(span))
        return kCxError;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    // Chunks newer than this code are refused, since their layout is unknown here.
    if (!in.ReadInt32(version) || version < 1 || version > kChunkVersion)
        return kCxError;
    // On the heap: nested chunks recurse, and a descriptor with its inline points is large.
    auto read = std::make_unique<GeneratorDescriptor>(*this);
    if (!read->ReadBody(in, version))
        return kCxError;
    Assign(*read);
    // Moved only now, so after a failure the caller can still skip the chunk or try it in another
    // way.
    buffer.offset = span.Next();
    return kCxOk;
}

// Expects content to stand just behind the key, where ReadBody leaves it, and takes the fields in
// the order WriteChunk wrote them.
void GeneratorDescriptor::ReadParameter(CxBuffer& content, int32 version, int32 index) {
    ParameterDefinition& definition = definitions[index];
    const uint32 state = ChunkReadUInt32(content);
    // Kept as the file says even where the parameter could not be set so, so that the file reads back as
    // it was written.
    if ((state & kStateEnvelope) == 0)
        definition.flags |= ParameterDefinition::kOneValue;
    else
        definition.flags &= ~ParameterDefinition::kOneValue;
    if ((state & kStateLaneShown) != 0 && (definition.capabilities & (ParameterDefinition::kMayBeOneValue |
                                                                      ParameterDefinition::kMayBeLane)) != 0)
        definition.flags |= ParameterDefinition::kLaneShown;
    else
        definition.flags &= ~ParameterDefinition::kLaneShown;
    definition.random.seed = ChunkReadUInt32(content);
    definition.randomLow = ChunkReadFloat(content);
    definition.randomHigh = ChunkReadFloat(content);
    definition.randomLow2 = ChunkReadFloat(content);
    definition.randomHigh2 = ChunkReadFloat(content);
    definition.rowHeight = ChunkReadInt32(content);
    if (version >= 4 && definition.kind == ParameterDefinition::kKindText)
        content.ReadString(definition.scaleTexts[0]);

    ValueSlot& slot = slots[index];
    int32 stored = 0;
    // A sub-chunk that ends before its count is handled like one with a count of 0.
    const bool hasCount = content.ReadInt32(stored);
    if (!hasCount || stored < 1) {
        // The set-up's first point stays; a slot that the set-up left empty (a data slot such as the
        // onsets of a hand-edited rhythm) stays empty.
        if (slot.Points() == nullptr)
            slot.InitValue(0.0f);
        else if (slot.count > 0)
            slot.count = 1;
    } else {
        // Value, tick and length take 12 bytes; before version 4 points had no length and took 8.
        const int32 pointBytes = version >= 4 ? 12 : 8;
        // Points are bounded by what the sub-chunk holds.
        const int32 count = std::min(stored, (content.Remaining() + pointBytes - 1) / pointBytes);
        // Drops the set-up's points first; AppendPoint would otherwise add the stored ones behind
        // them.
        ClearPoints(index);
        for (int32 p = 0; p < count; ++p) {
            const float value = ChunkReadFloat(content);
            const int32 tick = ChunkReadInt32(content);
            const int32 pointLength = version >= 4 ? ChunkReadInt32(content) : 0;
            AppendPoint(index, tick, value, pointLength);
        }
        // Reached when points were announced but no bytes follow; the parameter then gets a single
        // 0.0.
        if (slot.count == 0)
            slot.InitValue(0.0f);
    }
    // Older files kept the pulses as a share of the steps. Files of this version store the count, so the
    // share is never applied twice across a save and a load.
    if (version < kChunkVersion && name == kEuclideanRhythm && index == 1 && parameterCount > 1 &&
        slots[1].count > 0 && slots[0].count > 0 && slots[1].Points()[0].value < 1.0f)
        slots[1].Points()[0].value *= slots[0].Points()[0].value;
}

// Lays the stored fields over a descriptor already set up as its kind. Fields that an older
// version lacks are not read, so the offset stays in step with what that version wrote.
bool GeneratorDescriptor::ReadBody(CxBuffer& in, int32 version) {
    const CxString storedName = ReadLimitedText(in);
    const int32 storedCount = ChunkReadInt32(in);
    if (version >= 2) {
        const uint32 saved = ChunkReadUInt32(in);
        // Stored bits come from the file and the rest from the set-up: flags 0x10400 with a saved
        // 0x800 become 0x10800.
        flags = (flags & kKeptFlagsMask) | (saved & kStoredFlagsMask);
        length = ChunkReadInt32(in);
    }
    if (version >= 4) {
        sharedRhythmId = ChunkReadInt32(in);
        referencedRhythmId = ChunkReadInt32(in);
        in.ReadString(explanation);
        if (referencedRhythmId > 0) {
            DefineSharedRhythmGenerator(*this);
            // Set after the call above so that the stored name is the one that remains.
            name = storedName;
            for (ValueSlot& slot : slots)
                slot.Release();
            // With no parameters left FindParameter matches nothing, so the loop below only steps
            // over the stored ones.
            parameterCount = 0;
        }
    }

    for (int32 n = 0; n < storedCount; ++n) {
        // The cache keys follow the last sub-chunk without padding. If no sub-chunk is found after
        // aligning, the offset has to return here or those keys would be read from the wrong
        // place.
        const int32 resume = in.offset;
        in.offset = int32(ChunkAlign(in.offset));
        ChunkSpan parameter;
        if (!PeekChunk(in, kParameterChunkName, parameter) || parameter.size < kSmallestParameterChunk) {
            in.offset = resume;
            break;
        }
        CxBuffer content = parameter.View(in);
        ChunkReadInt32(content);
        CxString key = ReadLimitedText(content);
        // An empty key in this one generator stands for its stress levels, so such values still
        // find their parameter.
        if (key.Length() == 0 && name == kProbabilisticRhythm)
            key = kStressLevelsKey;
        const int32 index = FindParameter(key.Text());
        if (index >= 0)
            ReadParameter(content, version, index);
        // Set from the sub-chunk's size, not from what was read, so an unknown key or extra
        // content does not disturb the next parameter.
        in.offset = parameter.end;
    }

    phraseDefinitions.reset();
    phrases.reset();
    // Versions 1 and 2 stored no keys and keep these values; versions 3 and 4 stored five, so the
    // sixth stays -1.
    cacheKey = {1, 1, -1, -1, -1, -1};
    if (version >= 3) {
        for (int32 k = 0; k < 5; ++k)
            cacheKey[size_t(k)] = ChunkReadInt32(in);
    }
    if (version >= 5) {
        cacheKey[5] = ChunkReadInt32(in);
        transpositionTotal = ChunkReadInt32(in);
        for (int32 k = 0; k < 3; ++k)
            ChunkReadInt32(in);
    }

    // This flag is not among the stored ones, so it comes from the set-up: the descriptor must
    // already be of a kind with nested material for the lists to be read.
    if ((flags & kNestedMaterial) != 0) {
        phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
        phraseDefinitions->ownsItems = true;
        ChunkSpan nested;
        for (in.offset = int32(ChunkAlign(in.offset)); PeekChunk(in, "pdef", nested);
             in.offset = int32(ChunkAlign(in.offset))) {
            auto definition = std::make_unique<PhraseDefinition>();
            if (definition->ReadChunk(in) != kCxOk) {
                // A definition that cannot be read is passed over by its chunk size, and the ones
                // after it still load.
                in.offset = nested.Next();
                continue;
            }
            phraseDefinitions->AddItem(definition.release());
        }
        // Steps over the zero word and the end marker that close the definitions.
        ChunkReadInt32(in);
        ChunkReadInt32(in);
        phrases = std::make_unique<CxOwningList<Phrase>>();
        phrases->ownsItems = true;
        for (in.offset = int32(ChunkAlign(in.offset)); PeekChunk(in, "phrs", nested);
             in.offset = int32(ChunkAlign(in.offset))) {
            auto phrase = std::make_unique<Phrase>(nullptr);
            if (phrase->ReadChunk(in) != kCxOk) {
                in.offset = nested.Next();
                continue;
            }
            phrases->AddItem(phrase.release());
        }
        ChunkReadInt32(in);
        ChunkReadInt32(in);
    }

    // The voices are the last part of the chunk, so a block that fails leaves the fields read
    // before it valid, and the result is not passed on.
    if (version >= 6 && in.Remaining() >= 4 && ChunkReadInt32(in) >= 1)
        ReadVoiceBlock(in);
    return true;
}

int32 GeneratorDescriptor::ReadVoiceBlock(CxBuffer& in) {
    if (ChunkReadUInt32(in) != kVoiceBlockMarker)
        return kCxError;
    const int32 blockVersion = ChunkReadInt32(in);
    if (blockVersion != 1 && blockVersion != 2)
        return kCxError;
    const int32 storedCount = ChunkReadInt32(in);
    if (percussionVoices == nullptr) {
        percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        percussionVoices->ownsItems = true;
    }
    // Voices that came with the set-up are replaced, not added to.
    percussionVoices->MakeEmpty();
    // Each voice takes at least its words and a chunk header.
    const int32 voiceBytes = (blockVersion == 2 ? 32 : 16) + 8;
    // Bounds a stored count by the bytes left: with 100 bytes and 40 per voice at most 100 / 40 +
    // 1 = 3 are tried. The chunk check in the loop stops earlier when the data ends.
    const int32 count = std::clamp(storedCount, 0, in.Remaining() / voiceBytes + 1);
    for (int32 i = 0; i < count; ++i) {
        auto voice = std::make_unique<PercussionVoice>();
        voice->muted = ChunkReadInt32(in) != 0;
        voice->locked = ChunkReadInt32(in) != 0;
        voice->editing = ChunkReadInt32(in) != 0;
        voice->note = int16(ChunkReadInt32(in));
        if (blockVersion == 2) {
            voice->offset = ChunkReadInt32(in);
            for (int32 k = 0; k < 3; ++k)
                ChunkReadInt32(in);
        }
        in.offset = int32(ChunkAlign(in.offset));
        ChunkSpan rhythmSpan;
        if (!PeekChunk(in, rhythmSpan) || !IsDescriptorChunk(rhythmSpan))
            return kCxError;
        // The rhythm must be set up as its kind before ReadChunk, which only fills parameters
        // whose keys exist.
        voice->rhythm = RhythmFor(in, rhythmSpan);
        // When its chunk cannot be read the voice stays, with the rhythm's set-up values, and
        // reading goes on behind that chunk.
        if (voice->rhythm->ReadChunk(in) != kCxOk)
            in.offset = rhythmSpan.Next();
        percussionVoices->AddItem(voice.release());
    }
    return kCxOk;
}

std::unique_ptr<GeneratorDescriptor> CreateVariationFromChunk(const char* name, CxBuffer& buffer) {
    // Declared outside the block because name may point into it for the rest of the function.
    CxString storedName;
    if (name == nullptr) {
        ChunkSpan span;
        if (!PeekChunk(buffer, span))
            return nullptr;
        CxBuffer view = span.View(buffer);
        // Skips the version word to reach the name, on a view, so the buffer itself stays at the
        // chunk for ReadChunk.
        view.offset += 4;
        view.ReadString(storedName);
        name = storedName.Text();
    }
    const VariationLibraryLookup* library = VariationLibraryLookup::Current();
    const GeneratorDescriptor* prototype = nullptr;
    if (library == nullptr || library->CreateScriptVariation(name, &prototype) != 0 || prototype == nullptr)
        return nullptr;
    // A copy, so the stored values are laid over it and the library's prototype stays unchanged.
    auto variation = std::make_unique<GeneratorDescriptor>(*prototype);
    if (variation->ReadChunk(buffer) != kCxOk)
        return nullptr;
    return variation;
}
