/*
 * Stores phrases, both note lists and generator set-ups, as records whose object is a
 * PhraseDefinition owned by the record. A text line or binary chunk is turned into a definition on
 * reading and back on writing, and what the definition does not cover travels in the record's
 * tags. Phrase generators are themselves records in the generators group; a generated phrase
 * starts as a copy of its generator's record and then takes its own parameters from the line. That
 * group must therefore be filled before a file with generated phrases is read.
 */
#include "BaseClasses/Libraries/PhraseDB.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/CreationDateTags.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kManualEditing = "Manual Editing";
// The note flag under which the older combined offset counts scale steps.
constexpr uint32 kStepCountedOffset = 0x10;

PhraseDefinition* Definition(const Record2* record) {
    return record != nullptr ? static_cast<PhraseDefinition*>(record->object) : nullptr;
}

// Cuts the text to fit and ends it with a zero: an outSize of 8 takes 7 characters. A null or
// empty buffer is left alone, so callers need not test it first.
void Write(char* out, int32 outSize, std::string_view text) {
    if (out == nullptr || outSize <= 0)
        return;
    const size_t length = std::min(text.size(), size_t(outSize - 1));
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// Whole beats only, rounded down; one beat or less, zero included, reads "1 beat".
std::string BeatsText(int32 length) {
    return length <= PhraseDB::kTicksPerBeat ? std::string("1 beat")
                                             : std::to_string(length / PhraseDB::kTicksPerBeat) + " beats";
}

const char* GeneratorNameFor(const char* name) {
    // Phrases of the line generator were stored under its old name.
    return std::strcmp(name, "LineGen") == 0 ? "Line" : name;
}

template <typename TItem> std::unique_ptr<CxOwningList<TItem>> OwningList() {
    auto list = std::make_unique<CxOwningList<TItem>>();
    list->ownsItems = true;
    return list;
}

// The keys the writer writes that stay among the tags as read: the browsers show them.
const std::set<std::string> kKeptTags = {"name", "length", "explanation", "group", "group2"};

// The keys the writer writes, each also without its underscore: they leave the tags before the record's
// own tags are appended, so that nothing is written twice.
constexpr const char* kWrittenKeys[] = {
    "name",
    "length",
    "explanation",
    "group",
    "group2",
    "_params",
    "_startbeat",
    "_notelength",
    "_noteindex",
    "_noteoffset",
    "_noteoffsetsteps",
    "_noteoffsetsemi",
    "_octaveoffset",
    "_noteflags",
    "_level",
    "_flags",
    "_generator",
    "_numctrl",
    "_ctrl",
    "_cflags",
    "_seed",
    "_val",
    "_val1",
    "_rgenerator",
    "_rnumctrl",
    "_rctrl",
    "_rcflags",
    "_rseed",
    "_rval",
    "_time",
    "_value",
    "_length",
    "phrs",
    "rphrs",
};

bool IsWrittenKey(const std::string& key) {
    for (const char* written : kWrittenKeys) {
        // "written + 1" skips the underscore, so "_seed" matches both "_seed" and "seed", while
        // "phrs" matches only itself.
        if (key == written || (written[0] == '_' && key == written + 1))
            return true;
    }
    return false;
}

// The record's tags: the pairs of the line but the note and generator lists, which the writer writes anew.
TagSet* ParseOtherTags(PropertyList* line) {
    // The kept keys are in the written list too, so they have to be tested first; otherwise "name"
    // or "group" would be dropped with the rest.
    return TagSetParsePairs(
        *line, [](const std::string& key) { return kKeptTags.count(key) != 0 || !IsWrittenKey(key); });
}

void RemoveWrittenKeys(TagSet* tags) {
    if (tags == nullptr)
        return;
    for (const char* key : kWrittenKeys) {
        tags->Remove(key);
        if (key[0] == '_')
            tags->Remove(key + 1);
    }
}

// The parameter lists of one generator: "ctrl", "seed", "val", "val1" with the prefix ("" or "r").
void ReadParameters(PropertyList* line, const std::string& prefix, GeneratorDescriptor& descriptor) {
    CxString key;
    // The lists run in parallel: entry i of "seed" and "val" belongs to entry i of "ctrl".
    // Parameters are found by key, so a line may hold them in another order than the descriptor,
    // and an unknown key is passed over while i still advances, which keeps the later entries in
    // step.
    for (int32 i = 0; i < GeneratorDescriptor::kMaxParameters * 4 &&
                      line->GetString((prefix + "ctrl").c_str(), key, i) == 0;
         ++i) {
        const int32 parameter = descriptor.FindParameter(key.Text());
        if (parameter < 0)
            continue;
        int32 seed = 0;
        // Seeds are unsigned but stored as signed numbers; the cast restores them. A seed of
        // 4000000000 is written as -294967296 and comes back unchanged.
        if (line->GetInt((prefix + "seed").c_str(), &seed, i) == 0)
            descriptor.definitions[size_t(parameter)].random.seed = uint32(seed);
        float value = 0.0f;
        ValueSlot& slot = descriptor.slots[size_t(parameter)];
        if (line->GetFloat((prefix + "val").c_str(), &value, i) == 0) {
            // A parameter that already has a point keeps it and only its value changes; one
            // without points gets its first here.
            if (slot.count > 0)
                slot.Points()[0].value = value;
            else
                descriptor.InitValue(parameter, value);
        }
        // The second value belongs to the main generator alone, and only where the copied
        // descriptor already has a second point; it never adds one.
        if (prefix.empty() && slot.count > 1 && line->GetFloat("val1", &value, i) == 0)
            slot.Points()[1].value = value;
    }
}

// Writes one complete list per key, each in parameter order, so that ReadParameters can pair them
// by index. The prefix keeps the rhythm generator's lists ("_rval") apart from the main
// generator's ("_val").
void WriteParameters(PropertyList* out, const std::string& prefix, const GeneratorDescriptor& descriptor) {
    out->SetInt(("_" + prefix + "numctrl").c_str(), descriptor.parameterCount);
    for (int32 i = 0; i < descriptor.parameterCount; ++i)
        out->SetString(("_" + prefix + "ctrl").c_str(), descriptor.definitions[size_t(i)].key.Text());
    for (int32 i = 0; i < descriptor.parameterCount; ++i)
        out->SetInt(("_" + prefix + "cflags").c_str(), 1);
    for (int32 i = 0; i < descriptor.parameterCount; ++i)
        out->SetInt(("_" + prefix + "seed").c_str(), int32(descriptor.definitions[size_t(i)].random.seed));
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        const ValueSlot& slot = descriptor.slots[size_t(i)];
        // A parameter without points still writes 0. Leaving it out would shift the list: with no
        // value for parameter 0 and 3.0 for parameter 1, the 3.0 would be read as parameter 0's.
        out->SetFloat(("_" + prefix + "val").c_str(), slot.count > 0 ? slot.Points()[0].value : 0.0f);
    }
    if (!prefix.empty())
        return;
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        const ValueSlot& slot = descriptor.slots[size_t(i)];
        out->SetFloat("_val1", slot.count > 1 ? slot.Points()[1].value : 0.0f);
    }
}

// The nested material of a generator, one hexadecimal chunk per element.
void ReadNested(PropertyList* line, GeneratorDescriptor& descriptor) {
    const uint8* data = nullptr;
    int32 length = 0;
    // Entry 0 is tried first so that the list is replaced only when the line has nested phrases;
    // otherwise the material copied from the generator's record stays.
    if (line->GetBinary("phrs", &data, &length, 0) == 0) {
        descriptor.phraseDefinitions = OwningList<PhraseDefinition>();
        for (int32 i = 0; i < PhraseDB::kMaxNested && line->GetBinary("phrs", &data, &length, i) == 0; ++i) {
            std::vector<uint8> bytes(data, data + length);
            CxBuffer chunk(bytes.data(), int32(bytes.size()));
            auto nested = std::make_unique<PhraseDefinition>();
            // A chunk that cannot be read is dropped and the loop goes on with the next one. The
            // list takes ownership only on success; a failed element is freed by its unique_ptr.
            if (nested->ReadChunk(chunk) == 0)
                descriptor.phraseDefinitions->AddItem(nested.release());
        }
    }
    if (line->GetBinary("rphrs", &data, &length, 0) == 0) {
        descriptor.phrases = OwningList<Phrase>();
        for (int32 i = 0; i < PhraseDB::kMaxNested && line->GetBinary("rphrs", &data, &length, i) == 0; ++i) {
            std::vector<uint8> bytes(data, data + length);
            CxBuffer chunk(bytes.data(), int32(bytes.size()));
            auto nested = std::make_unique<Phrase>(nullptr);
            if (nested->ReadChunk(chunk) == 0)
                descriptor.phrases->AddItem(nested.release());
        }
    }
}

void WriteNested(PropertyList* out, const GeneratorDescriptor& descriptor) {
    // The flag decides, not the lists: a descriptor without it writes no nested material even if
    // it holds some.
    if ((descriptor.flags & GeneratorDescriptor::kNestedMaterial) == 0)
        return;
    for (int32 i = 0;
         descriptor.phraseDefinitions != nullptr && i < descriptor.phraseDefinitions->CountItems(); ++i) {
        CxBuffer chunk;
        descriptor.phraseDefinitions->ItemAt(i)->WriteChunk(chunk);
        out->SetBinary("phrs", chunk.buffer, chunk.offset);
    }
    for (int32 i = 0; descriptor.phrases != nullptr && i < descriptor.phrases->CountItems(); ++i) {
        CxBuffer chunk;
        descriptor.phrases->ItemAt(i)->WriteChunk(chunk);
        out->SetBinary("rphrs", chunk.buffer, chunk.offset);
    }
}

// The rhythm generator of a stored phrase: a copy of the registry's, or a manual one; null for a name the
// registry lacks.
std::unique_ptr<GeneratorDescriptor> RhythmGeneratorNamed(const GeneratorRegistry& registry,
                                                          const char* name) {
    if (CompareNoCase(name, kManualEditing) == 0) {
        auto manual = std::make_unique<GeneratorDescriptor>();
        DefineManualEditingGenerator(*manual);
        return manual;
    }
    // The copy lets the caller read a phrase's own parameters into the descriptor without changing
    // the registry's prototype for every other phrase.
    const GeneratorDescriptor* prototype = registry.FindPrototype(name);
    return prototype != nullptr ? std::make_unique<GeneratorDescriptor>(*prototype) : nullptr;
}

void ReadManualPoints(PropertyList* line, GeneratorDescriptor& rhythm, int32 phraseLength) {
    if (rhythm.parameterCount < 1)
        return;
    // The stored points replace whatever the first parameter held, including a value just set by
    // ReadParameters, so this has to run after it.
    rhythm.ClearPoints(0);
    bool missingLength = false;
    int32 tick = 0;
    int32 value = 0;
    // A point needs both a time and a value; the first index lacking either ends the list.
    for (int32 i = 0; i < PhraseDB::kMaxNotes && line->GetInt("time", &tick, i) == 0 &&
                      line->GetInt("value", &value, i) == 0;
         ++i) {
        int32 length = 64;
        // "_length" is asked for with its underscore because "length" is the key of the whole
        // phrase's length.
        if (line->GetInt("_length", &length, i) != 0) {
            length = 64;
            missingLength = true;
        }
        rhythm.AppendPoint(0, tick, float(value), length);
    }
    // Runs after the loop, once all points are in the list. A single missing length is enough to
    // trigger it.
    if (missingLength)
        rhythm.FillPointLengths(0, phraseLength);
}

} // namespace

PhraseDB::PhraseDB(const char* folder, const char* fileName, const GeneratorRegistry* registry)
    : mRegistry(registry) {
    SetDefaultPath(folder != nullptr ? folder : "", 0);
    // The extension is what follows the last dot: "Phrases.qvPHRS" gives "qvPHRS". A name without
    // a dot leaves the extension as it was.
    const char* dot = fileName != nullptr ? std::strrchr(fileName, '.') : nullptr;
    if (dot != nullptr)
        SetExtension(dot + 1);
    // Has to come before LoadFile: ReadRecord rejects a generated phrase whose generator is not
    // yet in the generators group.
    if (registry != nullptr)
        StoreGenerators(*registry);
    if (folder != nullptr && folder[0] != 0 && fileName != nullptr && fileName[0] != 0) {
        const std::string path = std::string(folder) + "/" + fileName;
        LoadFile(nullptr, path.c_str(), 0x103);
    }
    // Comes last because it looks for sample phrases by name, and those may come from the file
    // just loaded.
    AddGeneratorDefaults();
}

PhraseDB::~PhraseDB() {
    // Saving needs the definitions, so it precedes the deletion. Both calls belong in this
    // destructor: once it has ended, virtual calls from the base class no longer reach this
    // class's WriteRecord and DeleteObject.
    SaveModified();
    DeleteAllRecords();
}

const GeneratorRegistry& PhraseDB::Registry() const {
    return mRegistry != nullptr ? *mRegistry : GeneratorRegistry::Global();
}

// Gives two generator records their starting material. Meant to run once per library: a second run
// would append two more phrases to the container, whereas the percussion voices are replaced as a
// whole.
void PhraseDB::AddGeneratorDefaults() {
    PhraseDefinition* container = Definition(FindByName("Phrase Container", kGeneratorsGroup));
    if (container != nullptr && container->generator != nullptr) {
        GeneratorDescriptor& descriptor = *container->generator;
        const char* const choices[2][3] = {{"Sample1", "PianoSample01", "Chord Generator"},
                                           {"Sample2", "PianoSample02", "Chord Generator"}};
        for (const auto& triple : choices) {
            const PhraseDefinition* found = nullptr;
            // Takes the first name of the row that exists, so "Chord Generator" serves only when
            // both samples are missing.
            for (const char* name : triple) {
                if ((found = Definition(FindByName(name, nullptr))) != nullptr)
                    break;
            }
            if (found == nullptr)
                return;
            if (descriptor.phraseDefinitions == nullptr)
                descriptor.phraseDefinitions = OwningList<PhraseDefinition>();
            // The container gets its own copy, because its list deletes its items and the found
            // phrase still belongs to its record.
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*found);
            descriptor.phraseDefinitions->AddItem(copy.release());
        }
    }
    PhraseDefinition* percussion = Definition(FindByName("Percussion Generator", kGeneratorsGroup));
    if (percussion == nullptr || percussion->generator == nullptr)
        return;
    struct Line {
        int16 note;
        int32 field;
        const char* rhythm;
        std::vector<std::pair<const char*, float>> values;
    };
    const Line lines[] = {
        {42,
         0,
         "Probabilistic Rhythm",
         {{"interval", 2.0f}, {"density", 0.8f}, {"randomness", 0.0f}, {"stresslevels", 2.0f}}},
        {38, 128, "Subdivision", {{"mode", 0.0f}, {"numsub", 6.0f}}},
        {36,
         0,
         "Probabilistic Rhythm",
         {{"interval", 1.0f}, {"density", 0.5f}, {"randomness", 0.5f}, {"stresslevels", 2.0f}}},
    };
    // The new list is built completely and then moved in, which frees any voices the generator had
    // before.
    auto voices = OwningList<PercussionVoice>();
    for (const Line& line : lines) {
        auto voice = std::make_unique<PercussionVoice>();
        voice->note = line.note;
        voice->offset = line.field;
        voice->rhythm = CreateRhythmGenerator(line.rhythm);
        for (const auto& [key, value] : line.values)
            voice->rhythm->SetValueByKey(key, value);
        voices->AddItem(voice.release());
    }
    percussion->generator->percussionVoices = std::move(voices);
}

// Builds the definition aside and hands it over only at the end, so a failure (-2) leaves the
// record without a new object, though its tags have already been replaced. A missing name, an
// unknown generator and an unknown rhythm generator each reject the whole line.
int32 PhraseDB::ReadRecord(Record2* record, PropertyList* line) {
    if (record == nullptr || line == nullptr)
        return -2;
    delete record->taglist;
    record->taglist = ParseOtherTags(line);

    CxString name;
    if (line->GetString("name", name, 0) != 0)
        return -2;
    auto definition = std::make_unique<PhraseDefinition>();
    CxString generatorName;
    const bool generated = line->GetString("generator", generatorName, 0) == 0;
    if (generated) {
        const PhraseDefinition* entry =
            Definition(FindByName(GeneratorNameFor(generatorName.Text()), kGeneratorsGroup));
        if (entry == nullptr)
            return -2;
        // Copying brings in the generator's parameters, defaults and nested material, so the line
        // needs to supply only what differs. It also brings the generator record's name and group,
        // which is why these are set again below and must not be set earlier.
        definition->Copy(*entry);
    }
    definition->name = name;
    int32 length = 0;
    line->GetInt("length", &length, 0);
    definition->length = length;
    CxString explanation;
    line->GetText("explanation", explanation, 0);
    definition->explanation = explanation;
    definition->group.SetTo("");

    if (generated) {
        int32 flags = int32(PhraseDefinition::kGenerated);
        line->GetInt("flags", &flags, 0);
        // A record naming a generator is a generated phrase whatever its flags say.
        definition->flags =
            uint32(flags) | PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration;
        if (definition->generator != nullptr) {
            // Parameters whose keys the line lacks keep the values copied from the generator's
            // record.
            ReadParameters(line, "", *definition->generator);
            ReadNested(line, *definition->generator);
        }
        CxString rhythmName;
        if (line->GetString("rgenerator", rhythmName, 0) == 0) {
            std::unique_ptr<GeneratorDescriptor> rhythm = RhythmGeneratorNamed(Registry(), rhythmName.Text());
            if (rhythm == nullptr)
                return -2;
            ReadParameters(line, "r", *rhythm);
            // Manual rhythms have a whole list of points, while the general parameter lists carry
            // only the first value; the points are therefore read separately, and afterwards.
            if (CompareNoCase(rhythmName.Text(), kManualEditing) == 0)
                ReadManualPoints(line, *rhythm, definition->length);
            definition->rgenerator = std::move(rhythm);
        }
    } else {
        definition->ClearNotes();
        definition->EnsureCapacity(1);
        int32 value = 0;
        // "startbeat" decides how many notes there are: the first index without one ends the
        // phrase, and a line with none gives a phrase without notes. The other lists are looked up
        // by the same index.
        for (int32 i = 0; i < kMaxNotes && line->GetInt("startbeat", &value, i) == 0; ++i) {
            PhraseNote note;
            note.startbeat = value;
            if (line->GetInt("notelength", &value, i) == 0)
                note.notelength = value;
            // The index is stored as an unsigned byte, so -1 is written as 255 and the two casts
            // turn 255 back into -1.
            if (line->GetInt("noteindex", &value, i) == 0)
                note.noteindex = int8(uint8(value));
            note.noteoffsetsteps = line->GetInt("noteoffsetsteps", &value, i) == 0 ? int8(value) : int8(0);
            note.noteoffsetsemi = line->GetInt("noteoffsetsemi", &value, i) == 0 ? int8(value) : int8(0);
            note.octaveoffset = line->GetInt("octaveoffset", &value, i) == 0 ? int8(value) : int8(0);
            if (line->GetInt("noteflags", &value, i) == 0)
                note.noteflags = uint32(value) & ~PhraseNote::kConvertedFromAbsolute;
            if (line->GetInt("level", &value, i) == 0) {
                const int8 level = int8(value);
                // Levels 1 to 3 are stored negated, so 2 becomes -2; zero, negative levels and
                // those from 4 up stay as they are.
                note.level = level >= 1 && level <= 3 ? int8(-level) : level;
            }
            // The older combined offset: a step offset for notes counted in steps, else semitones.
            if (line->GetInt("noteoffset", &value, i) == 0) {
                // Read after the separate offsets and the flags, since it overrides the former and
                // depends on the latter. An offset of 3 gives 3 steps and 0 semitones with the
                // flag, 0 steps and 3 semitones without it; a stored 0 clears both.
                const bool steps = (note.noteflags & kStepCountedOffset) != 0;
                note.noteoffsetsteps = value != 0 && steps ? int8(value) : int8(0);
                note.noteoffsetsemi = value != 0 && !steps ? int8(value) : int8(0);
            }
            definition->AddNote(note);
        }
    }

    // The definition leaves the unique_ptr here, so no failure return may follow this call.
    FinishPhraseLikeRecord(record, definition.release(), loading_path, '\\');
    return 0;
}

// Writes a phrase in the form ReadRecord expects: the common header, then either note columns or
// generator lists, and the remaining tags last. A new key needs an entry in kWrittenKeys too, or
// it would be kept as a tag on reading and written twice.
void PhraseDB::WriteRecord(Record2* record, PropertyList* out) {
    const PhraseDefinition* definition = Definition(record);
    if (definition == nullptr || out == nullptr)
        return;
    WritePhraseLikeHeader(*this, record, *definition, out);

    if ((definition->flags & PhraseDefinition::kGenerated) == 0) {
        struct Column {
            const char* key;
            int32 (*value)(const PhraseNote&);
        };
        static const Column columns[] = {
            {"_startbeat", [](const PhraseNote& n) { return n.startbeat; }},
            {"_notelength", [](const PhraseNote& n) { return n.notelength; }},
            {"_noteindex", [](const PhraseNote& n) { return int32(uint8(n.noteindex)); }},
            {"_noteoffsetsteps", [](const PhraseNote& n) { return int32(n.noteoffsetsteps); }},
            {"_noteoffsetsemi", [](const PhraseNote& n) { return int32(n.noteoffsetsemi); }},
            {"_octaveoffset", [](const PhraseNote& n) { return int32(n.octaveoffset); }},
            {"_noteflags", [](const PhraseNote& n) { return int32(n.noteflags); }},
            {"_level", [](const PhraseNote& n) { return int32(n.level); }},
        };
        // Goes key by key, not note by note: two notes give both start beats, then both lengths,
        // and so on. Every note writes every column, so index i means the same note in each list.
        for (const Column& column : columns) {
            for (int32 i = 0; i < definition->CountNotes(); ++i)
                out->SetInt(column.key, column.value(definition->NoteAt(i)));
        }
    } else {
        // The regeneration mark is a passing state and is left out; ReadRecord sets it again for
        // every generated phrase.
        out->SetInt("_flags", int32(definition->flags & ~PhraseDefinition::kNeedsRegeneration));
        if (definition->generator != nullptr) {
            out->SetString("_generator", definition->generator->GetName());
            WriteParameters(out, "", *definition->generator);
        }
        const GeneratorDescriptor* rhythm = definition->rgenerator.get();
        if ((definition->flags & PhraseDefinition::kHasRhythmGenerator) != 0 && rhythm != nullptr) {
            out->SetString("_rgenerator", rhythm->GetName());
            WriteParameters(out, "r", *rhythm);
            // Only the first parameter's points are written, matching ReadManualPoints, which
            // fills only parameter 0.
            if (CompareNoCase(rhythm->GetName(), kManualEditing) == 0 && rhythm->parameterCount > 0) {
                const ValueSlot& slot = rhythm->slots[0];
                for (int32 i = 0; i < slot.count; ++i)
                    out->SetInt("_time", slot.Points()[i].tick);
                for (int32 i = 0; i < slot.count; ++i)
                    out->SetInt("_value", int32(slot.Points()[i].value));
                for (int32 i = 0; i < slot.count; ++i)
                    out->SetInt("_length", slot.Points()[i].length);
            }
        }
        if (definition->generator != nullptr)
            WriteNested(out, *definition->generator);
    }
    // Must come before the base class call, which would otherwise repeat keys already written
    // above.
    RemoveWrittenKeys(record->taglist);
    Database2::WriteRecord(record, out);
}

// Reads the definition's chunk and then one text, split at its first CR: "Soft intro", CR and the
// tags give the explanation "Soft intro" and a tag set from the rest. The record should not hold a
// definition yet, since its object pointer is overwritten without deleting the old one.
int32 PhraseDB::ReadBinaryRecord(Record2* record, CxBuffer* data) {
    if (record == nullptr || data == nullptr)
        return -2;
    auto definition = std::make_unique<PhraseDefinition>();
    if (definition->ReadChunk(*data) != 0)
        return -2;
    // The chunk is followed by the explanation, a CR and the record's tags.
    CxString text;
    // Data may end right after the chunk; the text then stays empty and so does the explanation.
    if (data->Remaining() > 0)
        data->ReadString(text);
    const char* all = text.Text();
    const char* cr = std::strchr(all, '\r');
    definition->explanation.SetTo(
        std::string(all, cr != nullptr ? size_t(cr - all) : std::strlen(all)).c_str());
    delete record->taglist;
    if (cr != nullptr) {
        // A second CR ends the tags, and whatever follows it is ignored.
        const char* end = std::strchr(cr + 1, '\r');
        record->taglist = TagSetParse(cr + 1, end != nullptr ? end : cr + 1 + std::strlen(cr + 1));
    } else {
        record->taglist = TagSetParse(nullptr);
    }
    // The group comes from the chunk and replaces any "group2" among the parsed tags, so it is set
    // after parsing.
    record->taglist->Set("group2", definition->group.Text());
    record->SetName(definition->name.Text());
    record->object = definition.release();
    return 0;
}

void PhraseDB::WriteBinaryRecord(Record2* record, CxBuffer* data) {
    const PhraseDefinition* definition = Definition(record);
    if (definition == nullptr || data == nullptr)
        return;
    // The order is fixed by ReadBinaryRecord: chunk first, text after it. The explanation must not
    // contain a CR, because the reader takes everything after the first one as tags.
    definition->WriteChunk(*data);
    std::string text = definition->explanation.Text();
    if (record->taglist != nullptr) {
        // The buffer is sized from the tags with room for separators: 10 entries with 500
        // characters of text give 4096 + 1280 + 500 = 5876 bytes.
        const int32 size = 4096 + 128 * record->taglist->CountEntries() + record->taglist->TextLength();
        std::vector<char> tags(size_t(size), 0);
        record->taglist->Format(tags.data(), size);
        text += '\r';
        text += tags.data();
    }
    data->WriteString(text.c_str());
}

void PhraseDB::WriteHeader(PropertyList* out) {
    if (out != nullptr)
        out->AddComment(kHeader);
}

void PhraseDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete Definition(record);
    record->object = nullptr;
}

// Returns false for a key it does not know, or a record without a definition, and leaves the
// buffer untouched in that case.
bool PhraseDB::ColumnValue(Record2* record, const char* key, char* out, int32 outSize) {
    const PhraseDefinition* definition = Definition(record);
    if (definition == nullptr || key == nullptr)
        return false;
    const bool generated = (definition->flags & PhraseDefinition::kGenerated) != 0;
    // The setting holds bars below 100 and 100 plus the beats above it: 4 means 4 bars and 108
    // means 8 beats. Generated phrases show this length, as their own is not fixed.
    const int32 g = ModelSettings::Get(ModelSetting::kGenLength);
    if (std::strcmp(key, "phrasekind") == 0) {
        // Generated phrases are "1" whatever file they come from; of the others, those whose file
        // path contains the factory file's name are "2" and the rest "4".
        Write(out, outSize,
              generated ? "1"
                        : (std::strstr(FilePath(record->file_id), kFactoryFile) != nullptr ? "2" : "4"));
    } else if (std::strcmp(key, "namewithlength") == 0) {
        // Every row of a phrase list asks for it: written in place.
        Write(out, outSize, definition->name.Text());
        if (!generated && out != nullptr && outSize > 0) {
            char beats[32] = " (1 beat)";
            if (definition->length > kTicksPerBeat) {
                // The number overwrites the text from the digit after " (" on. to_chars writes no
                // end mark, but the 8 copied bytes are the 7 characters of " beats)" and their
                // zero, so 16 + 8 bytes at most fit the 32.
                char* end = std::to_chars(beats + 2, beats + 16, definition->length / kTicksPerBeat).ptr;
                std::memcpy(end, " beats)", 8);
            }
            // Appends behind the name as it was actually written; if the name was cut to fill the
            // buffer, one byte is left and nothing more is added.
            const size_t length = std::strlen(out);
            Write(out + length, outSize - int32(length), beats);
        }
    } else if (std::strcmp(key, "lengthbeats") == 0) {
        if (!generated)
            Write(out, outSize, BeatsText(definition->length));
        else if (g == 1)
            Write(out, outSize, "1 bar");
        else if (g == 101)
            Write(out, outSize, "1 beat");
        else if (g < 100)
            Write(out, outSize, std::to_string(g) + " bars");
        else
            Write(out, outSize, std::to_string(g - 100) + " beats");
    } else if (std::strcmp(key, "length") == 0) {
        // A plain number of beats, counting 4 to the bar: a setting of 4 gives 16 and one of 108
        // gives 8.
        Write(out, outSize,
              std::to_string(!generated ? definition->length / kTicksPerBeat : (g < 100 ? g * 4 : g - 100)));
    } else {
        return false;
    }
    return true;
}

// Takes over the definition: the record owns it afterwards and deletes it in DeleteObject, so the
// caller must not free it. A phrase of the same name and group is replaced in place instead of
// being added twice.
void PhraseDB::StorePhrase(uint8 writeProtected, PhraseDefinition* definition, const char* group) {
    if (definition == nullptr)
        return;
    Record2* found = FindByName(definition->name.Text(), group != nullptr ? group : "");
    const char* g = group != nullptr ? group : "";
    while (*g == '\\')
        ++g;
    if (found != nullptr) {
        // Storing a definition that the record already holds must not delete it, as the same
        // pointer is assigned right after.
        if (found->object != definition)
            DeleteObject(found);
        found->object = definition;
        found->is_dirty = 1;
        if (writeProtected == 0)
            SaveModified();
        return;
    }
    auto* record = new Record2();
    record->write_protected = writeProtected;
    record->is_dirty = 1;
    record->physical_or_virtual_group_id = FindOrAddGroup(g);
    record->SetName(definition->name.Text());
    record->object = definition;
    record->taglist = new TagSet();
    definition->group.SetTo(g);
    if (writeProtected != 0) {
        const char* name = definition->name.Text();
        // Write-protected phrases exist only in memory: they get no file and are inserted without
        // being saved.
        record->file_id = -1;
        // The choice is made when the phrase is stored, so a later change of sShowMarkovMelody
        // does not affect a record already inserted.
        record->inhibit_showing =
            std::strcmp(name, "Freehand") == 0 || std::strcmp(name, "Line") == 0 ||
                    (std::strcmp(name, "Markov Melody Generator") == 0 && !sShowMarkovMelody)
                ? 1
                : 0;
        InsertRecord(record);
        return;
    }
    Save(record, g, nullptr, false);
    SaveModified();
}

// Leaves the caller's definition alone and stores a copy, write-protected and thus in memory only.
// The new record is then found through the copy's address, which is unique where a name might not
// be.
Record2* PhraseDB::StorePhrase(const PhraseDefinition& definition, const char* group) {
    auto* copy = new PhraseDefinition();
    copy->CopyFrom(definition, true);
    copy->explanation = definition.explanation;
    StorePhrase(1, copy, group);
    return FindByObject(copy);
}

void PhraseDB::StoreGenerators(const GeneratorRegistry& registry) {
    for (int32 i = 0; i < registry.CountPhraseGenerators(); ++i) {
        if (const PhraseDefinition* entry = registry.PhraseGeneratorAt(i))
            StorePhrase(*entry, kGeneratorsGroup);
    }
}

void PhraseDB::RenamePhrase(PhraseDefinition* definition, const char* group, const char* oldName) {
    if (definition == nullptr || oldName == nullptr)
        return;
    const char* g = group != nullptr ? group : "";
    // The definition already carries its new name, so the record can be found only under the old
    // one; an unknown old name changes nothing.
    Record2* record = FindByName(oldName, g);
    if (record == nullptr)
        return;
    definition->group.SetTo(g);
    MoveRecordToOwnFile(record, definition, definition->name.Text(), g);
}

void PhraseDB::LoadCustomFolder(const char* folder) {
    if (folder == nullptr || folder[0] == 0)
        return;
    // The folder is remembered because UnloadCustomFolder picks the records to remove by it.
    custom_folder.SetTo(folder);
    SetDefaultPath(custom_folder.Text(), 0);
    LoadAll(custom_folder.Text(), "*.qvPHRS", kLoadBinaryRecords);
}

void PhraseDB::UnloadCustomFolder() {
    if (custom_folder.Length() == 0)
        return;
    CxList records;
    RecordsInFolder(&records, custom_folder.Text());
    // Changes are saved before the records go, so edits to phrases of the custom folder are not
    // lost.
    SaveAndRemoveRecords(&records);
}

const PhraseDefinition* PhraseDB::DefinitionOf(const Record2* record) {
    return Definition(record);
}

// Returns 0 when the phrase exists and -1 when not; a null `out` turns the call into a plain
// existence test. The old name "LineGen" finds "Line" here as well.
int32 PhraseDB::GetPhrase(const char* name, const char* group, PhraseDefinition* out) const {
    if (name == nullptr)
        return -1;
    const PhraseDefinition* definition = Definition(FindByName(GeneratorNameFor(name), group));
    if (definition == nullptr)
        return -1;
    // The caller receives a copy and may change it without touching the library's phrase.
    if (out != nullptr)
        out->CopyFrom(*definition, true);
    return 0;
}
