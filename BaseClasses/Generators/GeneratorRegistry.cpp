/*
 * Turns two constant tables into the registry's entries and answers lookups by name.
 * BuildGeneratorRegistry makes the rhythm entries first, because a phrase entry that names a
 * rhythm generator copies its descriptor from that list; the overrides then change the copy alone.
 * Global hands out one shared registry that starts out empty, so it must be built before a lookup
 * can find anything. CreateRhythmGenerator serves callers that want a descriptor of their own and
 * falls back to manual editing.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"

#include "BaseClasses/Generators/Arpeggiator.h"
#include "BaseClasses/Generators/BassGenerator.h"
#include "BaseClasses/Generators/ChordGenerator.h"
#include "BaseClasses/Generators/EuclideanRhythm.h"
#include "BaseClasses/Generators/Fingerpicking.h"
#include "BaseClasses/Generators/GenericGenerator.h"
#include "BaseClasses/Generators/GenericRhythm.h"
#include "BaseClasses/Generators/IntervalRhythms.h"
#include "BaseClasses/Generators/LineGenerators.h"
#include "BaseClasses/Generators/MarkovMelody.h"
#include "BaseClasses/Generators/OstinatoGenerator.h"
#include "BaseClasses/Generators/PhraseContainer.h"
#include "BaseClasses/Generators/PianoChordPattern.h"
#include "BaseClasses/Generators/ProbabilisticRhythm.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Generators/RunGenerators.h"
#include "BaseClasses/Generators/SchillingersInterference.h"
#include "BaseClasses/Generators/SmoothRhythm.h"
#include "BaseClasses/Generators/StringsStaccato.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

using DefinitionFunction = void (*)(GeneratorDescriptor&);

// One table line, from which MakeEntry builds a definition. Name, group, explanation, flags and
// length are copied over as they stand, while the last two fields are acted on: rhythmName picks
// the rhythm prototype to copy, and define fills the new descriptor.
struct RegistryRow {
    const char* name;
    const char* group;
    const char* explanation;
    uint32 flags;
    int32 length;
    // The default rhythm generator of a phrase generator; null for none.
    const char* rhythmName;
    // Must not be null, since MakeEntry calls it without a test.
    DefinitionFunction define;
};

// The rhythm generators, in list order.
const RegistryRow kRhythmRows[] = {
    {"Schillinger's Interference", kRhythmGeneratorsGroup,
     "Creates a rhythm pattern\nby the interference method.\nThis rhythm generator will go a little "
     "further.\nYou "
     "can specify 3 durations between pulses,\ntheir starting phases and the interpretation\nof the "
     "resulting "
     "interference.\n",
     0x880, 0, nullptr, DefineSchillingersInterference},
    {"Subdivision", kRhythmGeneratorsGroup, "Creates rhythm based on subdivision.\nIdeal for percussions.",
     0x80, 0, nullptr, DefineSubdivision},
    {"Polyrhythm", kRhythmGeneratorsGroup,
     "Creates 2 or 3 independent rhythms.\nYou can specify the number of beats to divide.\n", 0x880, 0,
     nullptr, DefinePolyrhythm},
    {"Generic Rhythm", kRhythmGeneratorsGroup,
     "The very first rhythm generator written in this app,\nit works quite well.\n", 0x80, 0, nullptr,
     DefineGenericRhythm},
    {"Probabilistic Rhythm", kRhythmGeneratorsGroup,
     "Rhythm generator based on probabilities.\nYou can set the amount of randomness.\n", 0x80, 0, nullptr,
     DefineProbabilisticRhythm},
    {"Euclidean Rhythm", kRhythmGeneratorsGroup, "Rhythm generator based on the Euclidean algorithm .\n",
     0x80, 0, nullptr, DefineEuclideanRhythm},
    {"Smooth Rhythm", kRhythmGeneratorsGroup, "Rhythm generator based on small changes in note durations.\n",
     0x80, 0, nullptr, DefineSmoothRhythm},
    {"Bass Rhythm", kRhythmGeneratorsGroup,
     "Rhythm generator suitable for creating interesting bass lines.\n", 0x80, 0, nullptr, DefineBassRhythm},
    {"Simple Intervals", kRhythmGeneratorsGroup,
     "The simplest rhythm generator.\nIt places events at the intervals specified.\n", 0x880, 0, nullptr,
     DefineSimpleIntervals},
    {"Toggle Intervals", kRhythmGeneratorsGroup, "You can turn certain intervals on and off.\n", 0x880, 0,
     nullptr, DefineToggleIntervals},
};

constexpr const char* kCurveExplanation =
    "Hold down Ctrl for line or Alt for freehand drawing\non the piano roll! After drawing check the "
    "Generator\nproperties to set further options.";

// The defaults in which a phrase generator's own rhythm copy differs from the rhythm generator's: a fixed
// pattern length in beats (0 leaves it) and a parameter default (a negative parameter sets none).
struct RhythmOverride {
    // Must equal the entry's name exactly, case included; a phrase renamed in its own table alone
    // would silently lose its override.
    const char* entry;
    int32 patternBeats;
    int32 parameter;
    float value;
};

// A row can set one parameter, so the dyads run takes two rows, for parameters 1 and 2. The piano
// chord row sets both a length of 4 and parameter 0 to 4.0; the two rows with -1 set the length
// alone.
const RhythmOverride kRhythmOverrides[] = {
    {"Dyads Run Generator", 0, 1, 0.7f},      {"Dyads Run Generator", 0, 2, 0.42f},
    {"Markov Melody Generator", 4, -1, 0.0f}, {"Piano Chord Pattern Generator", 4, 0, 4.0f},
    {"Strum Pattern Generator", 4, -1, 0.0f},
};

// Walks the whole table without stopping at a match, so that several rows for one entry all take
// effect. An entry without a rhythm generator has nothing to change.
void ApplyRhythmOverrides(PhraseDefinition& entry) {
    if (entry.rgenerator == nullptr)
        return;
    for (const RhythmOverride& row : kRhythmOverrides) {
        if (entry.name != row.entry)
            continue;
        if (row.patternBeats != 0)
            entry.rgenerator->length = row.patternBeats;
        if (row.parameter >= 0)
            entry.rgenerator->InitValue(row.parameter, row.value);
    }
}

// The phrase generators that exist so far, in registry order; the others join at their places in the order.
const RegistryRow kPhraseRows[] = {
    {"Chord Generator", kGeneratorsGroup,
     "This simple phrase plays all chord notes\nwith optional added notes (extensions).", 0x1B40, 1024,
     "Simple Intervals", DefineChordGenerator},
    {"Generic Generator", kGeneratorsGroup,
     "Creates a phrase based on your parameters.\nThis generator will create a phrase that bests suits "
     "your\ninput parameters. There is some randomness - \nor none depending on the parameters.\n",
     0x340, 0, "Probabilistic Rhythm", DefineGenericGenerator},
    {"Bass Generator", kGeneratorsGroup, "Creates a phrase specifically for bass lines.\n", 0x3340, 0,
     "Bass Rhythm", DefineBassGenerator},
    {"Rodave Variruv", kGeneratorsGroup,
     "Rodave Variruv makes a transition from the SOURCE\nphrase to the TARGET phrase. It must be "
     "added\nimmediately "
     "after the SOURCE phrase. The TARGET\nphrase is the next phrase after Rodave Variruv and\nis detected "
     "automatically.",
     0xD300, 0, nullptr, DefinePhraseMorpher},
    {"Phrase Container", kGeneratorsGroup,
     "Phrase Container selects 1, 2, 3 or 4 phrases from a list of phrases and arranges them.", 0x1300, 0,
     nullptr, DefinePhraseContainer},
    {"Percussion Generator", kGeneratorsGroup,
     "Percussion Generator creates a pattern consisting of multiple percussions,\neach with its own rhythm "
     "generator.",
     0x300, 0, nullptr, DefinePercussionGenerator},
    {"Fingerpicking Generator", kGeneratorsGroup,
     "Creates guitar fingerpicking style patterns\nwith a few options. Use guitar chords\n(Track Hints: Use "
     "Guitar Chords)",
     0x300, 0, nullptr, DefineFingerpicking},
    {"Dyads Run Generator", kGeneratorsGroup,
     "Creates a dyads run with upwards or downwards motion\nand selectable interval and polyphony", 0x340,
     2048, "Probabilistic Rhythm", DefineDyadsRunGenerator},
    {"Piano Run Generator", kGeneratorsGroup,
     "Creates sophisticated piano runs with several techniques with upwards or downwards motion.", 0x300,
     2048, nullptr, DefinePianoRunGenerator},
    {"Strings Staccato Generator", kGeneratorsGroup, "Creates staccato strings phrases\n", 0x300, 1024,
     nullptr, DefineStringsStaccato},
    {"Arpeggiator", kGeneratorsGroup, "Creates a monophonic arpeggio based on your parameters\n", 0x340, 0,
     "Simple Intervals", DefineArpeggiator},
    {"Line", kGeneratorsGroup, kCurveExplanation, 0x40B00, 1024, nullptr, DefineRegisteredLine},
    {"Freehand", "", kCurveExplanation, 0x80B00, 1024, nullptr, DefineRegisteredFreehand},
    {"Rest", kGeneratorsGroup, "", 0x300, 0, nullptr, DefineRestGenerator},
    {"Ostinato Generator", kGeneratorsGroup,
     "Creates ostinato patterns with adjustable modification to the phrase.", 0x300, 2048, nullptr,
     DefineOstinatoGenerator},
    {"Markov Melody Generator", kGeneratorsGroup,
     "Creates a monophonic phrase. Notes are created by checking the previous two notes and choosing a new "
     "note "
     "based on the movement of the last 2 notes.\n",
     0x340, 2048, "Subdivision", DefineMarkovMelodyGenerator},
    {"Piano Chord Pattern Generator", kGeneratorsGroup,
     "Creates a rhythmic or arpeggiated chord pattern with bass.", 0x340, 2048, "Simple Intervals",
     DefinePianoChordPattern},
    {"Strum Pattern Generator", kGeneratorsGroup,
     "Creates an editable guitar strum pattern with many options.", 0x340, 2048, "Subdivision",
     DefineStrumPattern},
};

// Builds an entry with a fresh prototype descriptor. The rhythm copy is left to the phrase loop of
// BuildGeneratorRegistry, which needs the finished rhythm list for it.
std::unique_ptr<PhraseDefinition> MakeEntry(const RegistryRow& row) {
    auto entry = std::make_unique<PhraseDefinition>();
    entry->name = row.name;
    entry->group = row.group;
    entry->explanation = row.explanation;
    entry->flags = row.flags;
    entry->length = row.length;
    entry->generator = std::make_unique<GeneratorDescriptor>();
    row.define(*entry->generator);
    return entry;
}

} // namespace

// Both statics are initialised once, on the first call, and in this order: the registry must exist
// before its address goes to GeneratorLookup. The comma expression is there to run SetCurrent
// inside a static initialiser; its value is not used.
GeneratorRegistry& GeneratorRegistry::Global() {
    static GeneratorRegistry registry;
    // Stored descriptors are set up from this registry's prototypes from its first use on.
    [[maybe_unused]] static const bool installed = (GeneratorLookup::SetCurrent(&registry), true);
    return registry;
}

// The lists must own their items: the add methods release each unique_ptr into them, so nothing
// else is left to delete the entries.
GeneratorRegistry::GeneratorRegistry() {
    mRhythmGenerators.ownsItems = true;
    mPhraseGenerators.ownsItems = true;
}

// Takes ownership and appends, so list order is the order of the calls; null is ignored. Duplicate
// names are not refused, and Find then returns the earliest.
void GeneratorRegistry::AddRhythmGenerator(std::unique_ptr<PhraseDefinition> entry) {
    if (entry != nullptr)
        mRhythmGenerators.AddItem(entry.release());
}

void GeneratorRegistry::AddPhraseGenerator(std::unique_ptr<PhraseDefinition> entry) {
    if (entry != nullptr)
        mPhraseGenerators.AddItem(entry.release());
}

// Ends the life of the entries, so pointers obtained earlier from the lookups or the At methods
// must not be used afterwards. Descriptors from CreateRhythmGenerator are copies and stay usable.
void GeneratorRegistry::Clear() {
    mRhythmGenerators.MakeEmpty();
    mPhraseGenerators.MakeEmpty();
}

// Searches the rhythm list alone: a phrase generator's name such as "Arpeggiator" gives null here
// and needs FindPhraseGenerator.
const PhraseDefinition* GeneratorRegistry::Find(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (int32 i = 0; i < mRhythmGenerators.CountItems(); ++i) {
        const PhraseDefinition* entry = mRhythmGenerators.ItemAt(i);
        if (entry != nullptr && CompareNoCase(entry->name.Text(), name) == 0)
            return entry;
    }
    return nullptr;
}

// Goes through Find, so it too knows rhythm generators alone. As an override it is also what
// callers of GeneratorLookup reach once Global has installed the registry. The entry keeps
// ownership of the descriptor.
const GeneratorDescriptor* GeneratorRegistry::FindPrototype(const char* name) const {
    const PhraseDefinition* entry = Find(name);
    return entry != nullptr ? entry->generator.get() : nullptr;
}

// The same search over the phrase list. It also finds "Freehand", whose group is empty, because
// the group is not looked at.
const PhraseDefinition* GeneratorRegistry::FindPhraseGenerator(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (int32 i = 0; i < mPhraseGenerators.CountItems(); ++i) {
        const PhraseDefinition* entry = mPhraseGenerators.ItemAt(i);
        if (entry != nullptr && CompareNoCase(entry->name.Text(), name) == 0)
            return entry;
    }
    return nullptr;
}

void BuildGeneratorRegistry(GeneratorRegistry& registry) {
    // Starting from empty lets the build be repeated without doubling the entries.
    registry.Clear();
    for (const RegistryRow& row : kRhythmRows)
        registry.AddRhythmGenerator(MakeEntry(row));
    for (const RegistryRow& row : kPhraseRows) {
        std::unique_ptr<PhraseDefinition> entry = MakeEntry(row);
        // A row with a null rhythm name skips this block and keeps no rgenerator.
        if (row.rhythmName != nullptr && registry.CountRhythmGenerators() > 0) {
            // The named rhythm generator (compared exactly), else the first of the list.
            const PhraseDefinition* rhythm = registry.RhythmGeneratorAt(0);
            // A name without a match is not reported: the entry then gets "Schillinger's
            // Interference", the first row of the rhythm table. The loop runs on after a match, so
            // among equal names the last would win, unlike in Find.
            for (int32 i = 0; i < registry.CountRhythmGenerators(); ++i) {
                if (registry.RhythmGeneratorAt(i)->name == row.rhythmName)
                    rhythm = registry.RhythmGeneratorAt(i);
            }
            // Each phrase needs a separate descriptor: "Markov Melody Generator" and "Strum
            // Pattern Generator" both start from "Subdivision" and set its length to 4, which must
            // not reach the prototype in the rhythm list.
            entry->rgenerator = std::make_unique<GeneratorDescriptor>(*rhythm->generator);
            ApplyRhythmOverrides(*entry);
        }
        registry.AddPhraseGenerator(std::move(entry));
    }
}

// The caller owns the result. An unknown name is not told apart from a request for manual editing,
// so before the global registry is built every name leads to manual editing.
std::unique_ptr<GeneratorDescriptor> CreateRhythmGenerator(const char* name) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    const GeneratorDescriptor* prototype = nullptr;
    // Null has to be caught before the comparison. No table row is called "Manual Editing", so the
    // second test spares a search that would find nothing.
    if (name != nullptr && CompareNoCase(name, kManualEditingName) != 0)
        prototype = GeneratorRegistry::Global().FindPrototype(name);
    if (prototype != nullptr)
        descriptor->Assign(*prototype);
    else
        DefineManualEditingGenerator(*descriptor);
    return descriptor;
}
