/*
 * Supplies the chunk tests with known objects and one generic check. Prototypes puts its own
 * lookups in place of the current ones, so a reader that meets a generator, rhythm or variation
 * name can resolve it while the fixture lives. The Fill functions build objects whose generator
 * names match those prototypes, with values that mostly differ from field to field so that a lost
 * or swapped one shows in the written bytes. CheckChunkReader takes the construction, reading and
 * writing as callables, which lets one routine serve every chunk type. It reports by return value
 * and leaves aborting to the caller.
 */
#pragma once
// Prototypes and sample objects for the phrase model's chunk readers: the harmony libraries, a phrase
// library holding one generator, the generator registry's rhythm generators and a variation library, all
// installed for the fixture's lifetime; and builders for the objects the writers store.

#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace phrasechunks {

// The key doubles as the label. Callers pass the default value separately, to AddParameter.
inline ParameterDefinition Parameter(const char* key, uint32 flags, uint32 capabilities, uint32 kind = 0) {
    ParameterDefinition definition;
    definition.key = key;
    definition.label = key;
    definition.flags = flags;
    definition.capabilities = capabilities;
    definition.kind = kind;
    definition.rowHeight = 48;
    return definition;
}

// The order of the parameters matters: FillDescriptor addresses them by index, with 0 for notes, 1
// for curve and 3 for label. A new parameter belongs at the end, or those indexes must move with
// it.
inline GeneratorDescriptor MakeArpeggiatorPrototype() {
    GeneratorDescriptor prototype;
    prototype.name = "Arpeggiator";
    prototype.flags = GeneratorDescriptor::kDependsOnChords;
    prototype.length = 4;
    prototype.AddParameter(Parameter("notes", ParameterDefinition::kOneValue, 1), 4.0f);
    prototype.AddParameter(Parameter("curve", 0, 3), 0.5f);
    prototype.AddParameter(
        Parameter("pattern", ParameterDefinition::kOneValue, 57, ParameterDefinition::kKindChoice), 1.0f);
    prototype.AddParameter(
        Parameter("label", ParameterDefinition::kOneValue, 1, ParameterDefinition::kKindText), 0.0f);
    return prototype;
}

// One shape serves both rhythm generators, which differ only in name. Index 0 is stresslevels, the
// parameter that FillGeneratedDefinition and FillPercussionDescriptor set.
inline GeneratorDescriptor MakeRhythmPrototype(const char* name) {
    GeneratorDescriptor prototype;
    prototype.name = name;
    prototype.length = 4;
    prototype.AddParameter(Parameter("stresslevels", 0, 3), 1.0f);
    prototype.AddParameter(Parameter("density", ParameterDefinition::kOneValue, 1), 0.5f);
    return prototype;
}

// Sets no length, unlike the arpeggiator and rhythm prototypes, so the descriptor's default stays.
inline GeneratorDescriptor MakePercussionPrototype() {
    GeneratorDescriptor prototype;
    prototype.name = "Percussion Generator";
    prototype.flags = GeneratorDescriptor::kNestedMaterial;
    prototype.AddParameter(Parameter("swing", ParameterDefinition::kOneValue, 1), 0.0f);
    return prototype;
}

inline GeneratorDescriptor MakeTransposePrototype() {
    GeneratorDescriptor prototype;
    prototype.name = "Transpose";
    prototype.AddParameter(Parameter("transpose", ParameterDefinition::kOneValue, 3), 0.0f);
    prototype.AddParameter(Parameter("octave", ParameterDefinition::kOneValue, 3), 0.0f);
    return prototype;
}

class FixturePhraseLibrary : public PhraseLibraryLookup {
public:
    // The group is compared without regard to case, the name exactly. A null name or group, or
    // another group, gives -1. With a null out the call only tells whether the phrase exists;
    // otherwise the entry is copied, so the caller never holds a pointer into the library.
    int32 GetPhrase(const char* name, const char* group, PhraseDefinition* out) const override {
        if (name == nullptr || group == nullptr || CompareNoCase(group, "Generators") != 0)
            return -1;
        for (const auto& entry : entries) {
            if (entry->name == name) {
                if (out != nullptr)
                    out->Copy(*entry);
                return 0;
            }
        }
        return -1;
    }
    std::vector<std::unique_ptr<PhraseDefinition>> entries;
};

class FixtureVariationLibrary : public VariationLibraryLookup {
public:
    // Hands out a pointer to the library's own prototype, not a copy, so it is valid only while
    // this library lives. On failure out is left untouched; on success it must not be null.
    int32 CreateScriptVariation(const char* name, const GeneratorDescriptor** out) const override {
        for (const auto& prototype : prototypes) {
            if (name != nullptr && prototype->name == name) {
                *out = prototype.get();
                return 0;
            }
        }
        return -1;
    }
    std::vector<std::unique_ptr<GeneratorDescriptor>> prototypes;
};

// Installs every prototype the readers look up, and removes them again.
class Prototypes {
public:
    Prototypes() {
        // These two go into the phrase library under the group that GetPhrase accepts. The entry's
        // name is taken from its generator, so the two can't drift apart.
        for (GeneratorDescriptor (*make)() : {MakeArpeggiatorPrototype, MakePercussionPrototype}) {
            auto entry = std::make_unique<PhraseDefinition>();
            entry->generator = std::make_unique<GeneratorDescriptor>(make());
            entry->name = entry->generator->name;
            entry->group = "Generators";
            entry->flags = PhraseDefinition::kGenerated;
            entry->length = 1024;
            phrases.entries.push_back(std::move(entry));
        }
        // Rhythm generators are found through the global registry instead, which takes over each
        // entry. The names must stay equal to those the Fill functions pass to
        // MakeRhythmPrototype.
        for (const char* name : {"Probabilistic Rhythm", "Euclidean Rhythm"}) {
            auto entry = std::make_unique<PhraseDefinition>();
            entry->name = name;
            entry->group = "Rhythm Generators";
            entry->generator = std::make_unique<GeneratorDescriptor>(MakeRhythmPrototype(name));
            GeneratorRegistry::Global().AddRhythmGenerator(std::move(entry));
        }
        variations.prototypes.push_back(std::make_unique<GeneratorDescriptor>(MakeTransposePrototype()));
        // The current lookups have to be saved before SetCurrent replaces them, or the destructor
        // would put back pointers to this object's own members.
        previousPhrases = PhraseLibraryLookup::Current();
        previousVariations = VariationLibraryLookup::Current();
        PhraseLibraryLookup::SetCurrent(&phrases);
        VariationLibraryLookup::SetCurrent(&variations);
    }
    // Runs before the members are destroyed, so the lookups stop pointing at phrases and
    // variations while both still exist.
    ~Prototypes() {
        PhraseLibraryLookup::SetCurrent(previousPhrases);
        VariationLibraryLookup::SetCurrent(previousVariations);
        // Empties the whole global registry, not just the two entries added above, so another
        // fixture still alive would lose its rhythm generators too.
        GeneratorRegistry::Global().Clear();
    }
    // A copy's destructor would reset the lookups and clear the registry while the first object
    // was still in use.
    Prototypes(const Prototypes&) = delete;
    Prototypes& operator=(const Prototypes&) = delete;

    // Declared first, so it is built before the two libraries below and destroyed after them.
    StandardHarmonyLibraries harmony;
    FixturePhraseLibrary phrases;
    FixtureVariationLibrary variations;

private:
    PhraseLibraryLookup* previousPhrases = nullptr;
    VariationLibraryLookup* previousVariations = nullptr;
};

// The offset of a buffer that was written to is the number of bytes written, so it marks the end
// of the copy. An untouched buffer gives an empty vector.
inline std::vector<uint8_t> BytesOf(const CxBuffer& buffer) {
    return std::vector<uint8_t>(buffer.buffer, buffer.buffer + buffer.offset);
}

template <typename T> std::vector<uint8_t> Written(const T& object) {
    CxBuffer buffer;
    object.WriteChunk(buffer);
    return BytesOf(buffer);
}

// One note of every kind, with offsets, articulation words and a rendered pitch.
inline PhraseDefinition* FillPlainDefinition(PhraseDefinition& definition) {
    definition.name = "Every Kind";
    definition.group = "Melodies";
    definition.length = 2048;
    const uint32 kinds[] = {PhraseNote::kChordNote,
                            PhraseNote::kScaleNote | PhraseNote::kHideMissing,
                            PhraseNote::kNonChordScaleNote,
                            PhraseNote::kFixedPitch,
                            PhraseNote::kBassNote | PhraseNote::kStepOffset,
                            PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset,
                            PhraseNote::kChordNote | PhraseNote::kCountFromTop | PhraseNote::kSnapToScale};
    int32 i = 0;
    // Notes start 256 apart: the seventh starts at 1536 with length 206 and ends at 1742, inside
    // the length of 2048. Single notes carry the odd values: the third a start offset of -6, the
    // second a level of -2, the first the articulation.
    for (uint32 kind : kinds) {
        PhraseNote note;
        note.noteflags = kind;
        note.startbeat = 256 * i;
        note.startoffset = i == 2 ? -6 : 0;
        note.notelength = 200 + i;
        // The absolute kind gets 64; the others get i - 1, so the first note has index -1 and
        // negative indexes are covered.
        note.noteindex = int8((kind & PhraseNote::kAbsolute) != 0 ? 64 : i - 1);
        note.noteoffsetsteps = int8(i % 2);
        note.noteoffsetsemi = int8(-(i % 3));
        note.octaveoffset = int8(i == 3 ? -1 : 0);
        note.level = int8(i == 1 ? -2 : 90 + i);
        note.velocity = 0.75f;
        note.pitch = int16(60 + i);
        note.pitch2 = int16(i == 5 ? 64 : 0);
        note.articulation1 = i == 0 ? 0x24640000u : PhraseNote::kNoArticulation;
        note.artihash1 = i == 0 ? 77 : 0;
        note.controllerset = i == 0 ? 2 : 0;
        definition.AddNote(note);
        ++i;
    }
    return &definition;
}

// Assigning the prototype replaces all that the descriptor held, so it has to come before the
// changes that follow.
inline GeneratorDescriptor* FillDescriptor(GeneratorDescriptor& descriptor) {
    descriptor = MakeArpeggiatorPrototype();
    descriptor.flags |= GeneratorDescriptor::kBypassed | GeneratorDescriptor::kInspectorMark;
    descriptor.explanation = "Plays the chord notes in turn";
    descriptor.SetValueAt(0, 0, 6.0f);
    // Drops the default point, so that the curve holds just the three points set next.
    descriptor.ClearPoints(1);
    descriptor.SetPoint(1, 0, 0.25f, 0);
    descriptor.SetPoint(1, 512, 0.75f, 128);
    descriptor.SetPoint(1, 1024, 1.0f, 0);
    descriptor.definitions[1].flags |= ParameterDefinition::kLaneShown;
    descriptor.definitions[1].random.seed = 12345;
    descriptor.definitions[1].randomLow = 0.1f;
    descriptor.definitions[1].randomHigh = 0.9f;
    descriptor.definitions[3].scaleTexts[0] = "up and down";
    descriptor.cacheKey = {3, 4, 5, 6, 7, 8};
    descriptor.transpositionTotal = -2;
    return &descriptor;
}

inline void FillGeneratedDefinition(PhraseDefinition& definition) {
    definition.name = "Arpeggiator";
    definition.group = "Generators";
    definition.length = 1024;
    // As a generated definition is saved once read: marked for regeneration.
    definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kHasRhythmGenerator |
                       PhraseDefinition::kNeedsRegeneration;
    // The generator must exist before FillDescriptor, which takes a reference to it.
    definition.generator = std::make_unique<GeneratorDescriptor>();
    FillDescriptor(*definition.generator);
    definition.rgenerator =
        std::make_unique<GeneratorDescriptor>(MakeRhythmPrototype("Probabilistic Rhythm"));
    definition.rgenerator->SetValueAt(0, 256, 2.0f);
    definition.rotate = 25.0f;
    definition.dottednotes = 2;
    definition.humanizevelocities = 10.0f;
}

inline void FillPercussionDescriptor(GeneratorDescriptor& descriptor) {
    descriptor = MakePercussionPrototype();
    descriptor.percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
    descriptor.percussionVoices->ownsItems = true;
    // Gives two different voices: 42 at offset 0 and sounding, then 38 at offset 128 and muted.
    // Each owns its rhythm descriptor.
    for (int16 note : {int16(42), int16(38)}) {
        auto* voice = new PercussionVoice();
        voice->note = note;
        voice->offset = note == 38 ? 128 : 0;
        voice->muted = note == 38;
        voice->rhythm = std::make_unique<GeneratorDescriptor>(MakeRhythmPrototype("Euclidean Rhythm"));
        voice->rhythm->SetValueAt(0, 0, 8.0f);
        descriptor.percussionVoices->AddItem(voice);
    }
    descriptor.phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
    descriptor.phraseDefinitions->ownsItems = true;
    auto* nested = new PhraseDefinition();
    nested->AddNote(PhraseNote(0, 128, 36, 100));
    descriptor.phraseDefinitions->AddItem(nested);
    descriptor.phrases = std::make_unique<CxOwningList<Phrase>>();
    descriptor.phrases->ownsItems = true;
    auto* phrase = new Phrase(nullptr);
    phrase->definition.AddNote(PhraseNote(0, 64, 38, 90));
    descriptor.phrases->AddItem(phrase);
}

// Meant for a fresh phrase: the notes and the variation are added to what is there, so a second
// call would double them. The resized length of 3072 is one and a half times the length, which
// gives the repeat mode something to repeat.
inline void FillPhrase(Phrase& phrase) {
    FillPlainDefinition(phrase.definition);
    phrase.flattened.AddNote(PhraseNote(0, 256, 60, 100));
    phrase.id = 5;
    phrase.start = 4096;
    phrase.length = 2048;
    phrase.resizedlength = 3072;
    phrase.resizemode = Phrase::kResizeRepeat;
    phrase.transpose = -3;
    phrase.transposemode = 1;
    phrase.articulation = 0x24640000u;
    phrase.artihash = 99;
    phrase.magnet = Phrase::kMagnetApproachAverage;
    phrase.maskbeginning = 128;
    phrase.locktoscale = 2;
    phrase.voicingname = "Drop 2";
    phrase.usechord = 1;
    phrase.chord = Chord::ChordFromText("Am");
    auto* variation = new GeneratorDescriptor(MakeTransposePrototype());
    variation->SetValueAt(0, 0, 5.0f);
    phrase.variations.AddItem(variation);
}

inline void FillGeneratedPhrase(Phrase& phrase) {
    FillGeneratedDefinition(phrase.definition);
    phrase.id = 9;
    phrase.historyindex = 1;
    for (int32 i = 0; i < 2; ++i) {
        auto* entry = new PhraseDefinition();
        FillGeneratedDefinition(*entry);
        // Replaces the rotation of 25 just filled in, giving entries 0 and 1 that differ only
        // here, so a swapped order shows in the bytes.
        entry->rotate = float(i);
        phrase.history.AddItem(entry);
    }
}

inline void FillLane(MidiControllerLane& lane) {
    lane.SetController(7, -1, nullptr);
    // A plain assignment, so any flags the definition had after SetController are dropped.
    lane.definition.flags = ParameterDefinition::kLaneShown;
    lane.AddPoint(256, 80.0f, nullptr, 0);
    lane.AddPoint(512, 110.0f, nullptr, 0);
}

} // namespace phrasechunks

namespace phrasechunks {

// The checks every chunk reader's fuzz target makes: a refused input leaves the target as it was (its stored
// image and the buffer's offset unchanged) and the input bytes untouched; an accepted input is written again,
// and that image reads into a fresh target and writes back to the same bytes.
// False when a check fails.
template <typename T, typename Make, typename Read, typename Write>
bool CheckChunkReader(const uint8_t* data, size_t size, Make make, Read read, Write write) {
    // Larger inputs count as passed. The limit also keeps the sizes well within int32 for the
    // casts below.
    if (size > (1u << 20))
        return true;
    // Two copies: the reader works on bytes, while input stays aside for the comparison at the end
    // that shows whether the reader wrote into its source.
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> bytes = input;
    CxBuffer buffer(bytes.data(), int32(bytes.size()));
    // make must build the same state each time, since fields a chunk doesn't set keep their
    // starting values and would otherwise differ between target and fresh.
    std::unique_ptr<T> target = make();
    CxBuffer before;
    write(*target, before);
    if (read(*target, buffer) != 0) {
        CxBuffer after;
        write(*target, after);
        // The buffer started at offset 0, so a reader that refuses has to rewind whatever it
        // consumed.
        if (buffer.offset != 0 || BytesOf(before) != BytesOf(after))
            return false;
    } else {
        if (buffer.offset < 0)
            return false;
        CxBuffer first;
        write(*target, first);
        // The round trip starts from this image, not from the input, because an accepted input may
        // be laid out differently from what the writer produces or have bytes left after the
        // chunk.
        const std::vector<uint8_t> image = BytesOf(first);
        CxBuffer again(image.data(), int32(image.size()));
        std::unique_ptr<T> fresh = make();
        if (read(*fresh, again) != 0)
            return false;
        CxBuffer second;
        write(*fresh, second);
        if (BytesOf(second) != image)
            return false;
    }
    return bytes == input;
}

} // namespace phrasechunks
