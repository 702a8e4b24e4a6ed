/*
 * Builds a phrase's notes out of other material, either by laying processed copies of listed
 * definitions end to end or by turning drum-row rhythms into notes. The container run draws its
 * definitions, places them until the phrase length is reached, and keeps the placements in the
 * descriptor beside a key of seed, settings and length. A later run with an equal key replays
 * those placements instead of drawing again, but still processes each one anew. The percussion run
 * keeps no such state: every row works on a temporary phrase whose onsets are converted and
 * collected. Both clear the target's notes first and sort them last.
 */
#include "BaseClasses/Generators/PhraseContainer.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr uint32 kContainerFlags = 0x30000;
constexpr uint32 kPercussionFlags = 0x1020000;
constexpr const char* kRandomPattern = "random";
// Cache key words: the seed, then arrangement, number of phrases, 1 and the phrase length.
constexpr size_t kKeySeed = 0;
constexpr size_t kKeyArrangement = 2;
constexpr size_t kKeyPhrases = 3;
constexpr size_t kKeyOne = 4;
constexpr size_t kKeyLength = 5;
// Percussion rhythms with longer patterns than this many beats are cut to it.
constexpr int32 kLongestPattern = 1 << 16;
// The end of the range that cutting a pattern clears.
constexpr int32 kPastEveryOnset = 0x7FFF0000;
// Draws of random placements that meet only empty definitions stop after this many in a row.
constexpr int32 kEmptyDrawLimit = 256;

// The place in a row is the stored arrangement index, so reordering entries changes what saved
// settings mean: "random" is index 10 here, 7 for three phrases and 6 for four. Each letter
// becomes a slot by subtracting 'A', so a row may only use letters below its phrase count.
const char* const kPatterns2[] = {"AB",   "AAAB", "AABA", "AABB", "ABAA",        "ABBA",
                                  "ABBB", "AAB",  "ABA",  "ABB",  kRandomPattern};
const char* const kPatterns3[] = {"ABCA", "ABCB",         "ABCC",   "ABAC",   "ABBC",   "AABC",
                                  "ABC",  kRandomPattern, "AABACA", "ABACAB", "ABCCBA", "ABCBAB"};
const char* const kPatterns4[] = {"ABCD",         "ABACAD", "ABABCD",  "AABBCD",   "AABBCCDD",  "AABACADA",
                                  kRandomPattern, "ABCDCB", "ABCDCBA", "ABCDDCBA", "ABBACCADD", "AABAACAAD"};

// N is deduced from the table, so the bounds check follows when a row grows.
template <size_t N> const char* PatternOf(const char* const (&row)[N], int32 arrangement) {
    return arrangement >= 0 && arrangement < int32(N) ? row[arrangement] : "A";
}

// Sums are formed in 64 bits by the callers and pinned here, so a tick beyond the int32 range
// stays at its limit instead of wrapping to the other end.
int32 ClampTick(int64 tick) {
    return int32(std::clamp<int64>(tick, INT32_MIN, INT32_MAX));
}

// Note starts count from the start of the phrase they belong to, so the offset is the distance
// between the two phrases, not an absolute position.
void AppendShifted(PhraseDefinition& into, const PhraseDefinition& from, int32 offset) {
    for (const PhraseNote& source : from.notes) {
        if (source.IsDeleted())
            continue;
        PhraseNote note = source;
        note.startbeat = ClampTick(int64(note.startbeat) + offset);
        into.AddNote(note);
    }
}

// Created on first use. The list owns its phrases, which is why the fill may hand over a placement
// with release().
CxOwningList<Phrase>& PlacementCache(GeneratorDescriptor& descriptor) {
    if (descriptor.phrases == nullptr) {
        descriptor.phrases = std::make_unique<CxOwningList<Phrase>>();
        descriptor.phrases->ownsItems = true;
    }
    return *descriptor.phrases;
}

// With n = 3, r = 0.5 gives 1.5 and so slot 1. Values above 0.99 go straight to the last slot, and
// the clamp keeps rounding from ever yielding n.
int32 DrawSlot(int32 n, RandomState* state) {
    const float r = RandomUnit(state);
    if (r < 0.0f)
        return 0;
    if (r > 0.99f)
        return n - 1;
    return std::clamp(TruncateToInt32(r * float(n)), 0, n - 1);
}

// Replays the placements of the last run; false when none of them has a length to advance by.
bool ReplayCache(CxOwningList<Phrase>& cache, Phrase& phrase, int32 length, const uint32* codes,
                 const int64* values) {
    bool advances = false;
    for (int32 i = 0; i < cache.CountItems(); ++i)
        advances = advances || (cache.ItemAt(i) != nullptr && cache.ItemAt(i)->definition.length > 0);
    if (!advances)
        return false;
    int64 pos = 0;
    for (int32 k = 0; pos < length; ++k) {
        // Once the list is used up, its first item serves for all further steps. Cached lengths
        // 1024 and 512 in a phrase of 3000 give starts 0, 1024, 1536 and 2560.
        Phrase* cached = cache.ItemAt(k < cache.CountItems() ? k : 0);
        // Beyond the list only item 0 is tried, so if it has no length the position could never
        // advance and the loop would not end.
        if (k >= cache.CountItems() && (cached == nullptr || cached->definition.length <= 0))
            break;
        if (cached == nullptr || cached->definition.length <= 0)
            continue;
        // The start is set before processing, because the copy is processed for the place where it
        // sounds.
        cached->SetStart(ClampTick(phrase.Start() + pos));
        cached->Process(codes, values);
        AppendShifted(phrase.definition, cached->processed, int32(pos));
        pos += cached->definition.length;
    }
    return true;
}

} // namespace

std::string PhraseContainerPattern(int32 phrases, int32 arrangement) {
    switch (phrases) {
    case 1:
        return "A";
    case 2:
        return PatternOf(kPatterns2, arrangement);
    case 3:
        return PatternOf(kPatterns3, arrangement);
    default:
        return PatternOf(kPatterns4, arrangement);
    }
}

// The copy keeps the onset's timing and level; offsets left over from the rhythm are cleared so
// that the row alone decides the pitch.
PhraseNote PercussionNote(const PhraseNote& onset, int16 rowNote) {
    PhraseNote note = onset;
    note.noteoffsetsteps = 0;
    note.noteoffsetsemi = 0;
    note.octaveoffset = 0;
    if (rowNote >= 0) {
        note.noteflags = 0x4800;
        note.noteindex = int8(std::min<int16>(rowNote, 127));
    } else if (rowNote >= -9) {
        // Row note -1 becomes index 0 and -9 becomes index 8.
        note.noteflags = 0x801;
        note.noteindex = int8(-rowNote - 1);
    } else {
        note.noteflags = 0x880;
        note.noteindex = 0;
        // Row note -10 gives octave -1 and -12 gives -3; the floor of -128 keeps the value within
        // int8.
        note.octaveoffset = int8(std::max(rowNote + 9, -128));
    }
    return note;
}

void DefinePhraseContainer(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Phrase Container", kContainerFlags);
    // The process function reads these by position: the phrase count at 0, stored one lower than
    // it counts, so the default 1 means two phrases, and the arrangement at 1.
    AddParameters(
        descriptor,
        {{.key = "numphr",
          .label = "Number Of Phrases|1|2|3|4",
          .help = "Specify number of phrases to be used from the phrase list",
          .kind = 13,
          .maximum = 3.0f,
          .value = 1.0f},
         {.key = "arrangement",
          .label = "Arrangement|AAAA...|ABABAB...",
          .help = "Specify arrangement of phrases.\nThe menu items depend on the number of phrases.",
          .kind = 14,
          .maximum = 10.0f},
         {.key = "list",
          .label = "Phrase List",
          .help = "List of phrases to choose from.",
          .kind = 11,
          .minimum = 1.0f,
          .maximum = 100.0f,
          .value = 1.0f}});
    descriptor.process = PhraseContainerProcess;
}

void DefinePercussionGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Percussion Generator", kPercussionFlags);
    AddParameters(
        descriptor,
        {{.key = "complexui", .label = "UI", .kind = 23, .minimum = 1.0f, .maximum = 100.0f, .value = 1.0f}});
    descriptor.process = PercussionProcess;
}

void PhraseContainerProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // More phrases than the patterns name would only be drawn and never placed.
    const int32 n = ClampParameter(ParameterInt(*descriptor, 0, at), 0, 3) + 1;
    const int32 a = ParameterInt(*descriptor, 1, at);
    // Seeding precedes both the draws and the reading of the seed for the key. One random state
    // serves the choice of definitions and then the random placements, so changing the number or
    // order of draws changes the results for a given seed.
    SeedParameterRandom(descriptor, 1);
    RandomState* state = &descriptor->definitions[1].random;
    const int32 length = phrase.Length();
    const std::string pattern = PhraseContainerPattern(n, a);
    const bool random = pattern == kRandomPattern;

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    definition.EnsureCapacity(1);
    CxOwningList<Phrase>& cache = PlacementCache(*descriptor);
    std::array<int32, GeneratorDescriptor::kCacheKeyCount>& key = descriptor->cacheKey;
    const int32 seed = int32(descriptor->definitions[1].random.seed);

    // The phrase start is not part of the key, since a replay moves every placement to the current
    // start. A replay that cannot advance falls through to a fresh fill.
    if (key[kKeySeed] == seed && key[kKeyArrangement] == a && key[kKeyPhrases] == n &&
        key[kKeyLength] == length && cache.CountItems() > 0) {
        if (ReplayCache(cache, phrase, length, codes, values)) {
            definition.SortNotes();
            return;
        }
    }
    // Emptied before the fill so that cache item i and madeFrom[i] describe the same placement.
    cache.MakeEmpty();

    const CxOwningList<PhraseDefinition>* list = descriptor->phraseDefinitions.get();
    const int32 listCount = list != nullptr ? list->CountItems() : 0;
    std::vector<int32> pool;
    for (int32 i = 0; i < listCount; ++i)
        pool.push_back(i);
    // Maps each slot to an index in the definition list, or -1 when the list is empty.
    std::vector<int32> chosen;
    for (int32 i = 0; i < n; ++i) {
        const float r = RandomUnit(state);
        if (pool.empty()) {
            chosen.push_back(-1);
            continue;
        }
        const int32 size = int32(pool.size());
        const int32 k =
            r < 0.0f ? 0 : (r > 0.99f ? size - 1 : std::clamp(TruncateToInt32(r * float(size)), 0, size - 1));
        chosen.push_back(pool[size_t(k)]);
        // Drawn definitions leave the pool, so slots differ while enough remain; the last one
        // stays for the rest. With two definitions and four slots, A takes one and B, C and D
        // share the other.
        if (pool.size() >= 2)
            pool.erase(pool.begin() + k);
    }
    const auto definitionOfSlot = [&](int32 slot) -> const PhraseDefinition* {
        if (slot < 0 || slot >= int32(chosen.size()) || chosen[size_t(slot)] < 0)
            return nullptr;
        return list->ItemAt(chosen[size_t(slot)]);
    };
    // Definitions without length never advance the fill: they are passed over, and when the pattern names
    // no other the fill ends.
    bool advances = false;
    for (int32 slot = 0; slot < n; ++slot) {
        const PhraseDefinition* item = definitionOfSlot(slot);
        advances = advances || (item != nullptr && item->length > 0);
    }

    std::vector<const PhraseDefinition*> madeFrom;
    int64 pos = 0;
    size_t cursor = 0;
    int32 emptyInARow = 0;
    while (advances && pos < length) {
        const int32 slot = random ? DrawSlot(n, state) : pattern[cursor] - 'A';
        if (!random)
            cursor = cursor + 1 < pattern.size() ? cursor + 1 : 0;
        const PhraseDefinition* item = definitionOfSlot(slot);
        if (item == nullptr)
            break;
        if (item->length <= 0) {
            // A fixed pattern can get here too: the fallback "A" with an empty definition in slot
            // 0 repeats without advancing while another slot has length.
            if (++emptyInARow > kEmptyDrawLimit)
                break;
            continue;
        }
        emptyInARow = 0;
        std::unique_ptr<Phrase> placement;
        // A definition placed before is copied from its first placement rather than built again.
        for (size_t i = 0; i < madeFrom.size() && placement == nullptr; ++i) {
            if (madeFrom[i] == item)
                placement = Phrase::PhraseCopy(*cache.ItemAt(int32(i)), false);
        }
        if (placement == nullptr)
            placement = std::make_unique<Phrase>(item);
        // The placement gets an absolute start, but its notes are shifted by pos alone: with the
        // phrase at 4096 and pos 1024 it starts at 5120 and its notes move by 1024.
        placement->SetStart(ClampTick(at + pos));
        placement->Process(codes, values);
        AppendShifted(definition, placement->processed, int32(pos));
        cache.AddItem(placement.release());
        madeFrom.push_back(item);
        // The last placement may run past the phrase end; its notes are not trimmed here.
        pos += item->length;
    }
    // Written even when nothing was placed; the item count in the test above keeps an empty cache
    // from passing as a match.
    key[kKeyArrangement] = a;
    key[kKeyPhrases] = n;
    key[kKeyOne] = 1;
    key[kKeyLength] = length;
    key[kKeySeed] = seed;
    definition.SortNotes();
}

void PercussionProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                       const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr || descriptor->percussionVoices == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    definition.EnsureCapacity(1);
    const int32 length = phrase.Length();
    const CxOwningList<PercussionVoice>& rows = *descriptor->percussionVoices;
    for (int32 i = 0; i < rows.CountItems(); ++i) {
        const PercussionVoice* row = rows.ItemAt(i);
        if (row == nullptr || row->muted || row->rhythm == nullptr)
            continue;
        Phrase onsets(nullptr);
        onsets.SetLength(length);
        row->rhythm->Process(&onsets, nullptr, nullptr);
        PhraseDefinition& rhythm = onsets.definition;
        // A length of 0 means there is no pattern to cut or repeat, and the onsets are used as the
        // rhythm produced them.
        if (row->rhythm->length != 0) {
            // Beats become ticks at 256 each, so 4 beats end at 1024. Clamping comes before the
            // multiplication, which could otherwise overflow.
            const int32 patternEnd = std::clamp(row->rhythm->length, -kLongestPattern, kLongestPattern) * 256;
            for (PhraseNote& note : rhythm.notes) {
                // A note ringing over the pattern end is shortened to it: start 960 and length 128
                // with the end at 1024 leaves 64.
                if (note.startbeat < patternEnd && int64(note.startbeat) + note.notelength > patternEnd)
                    note.notelength = patternEnd - note.startbeat;
            }
            // Onsets from the pattern end onwards must go before the repeat, or they would sound
            // together with the repeated ones.
            rhythm.MarkNotesInRange(patternEnd, kPastEveryOnset);
            rhythm.RemoveMarkedNotes();
            if (patternEnd > 0)
                rhythm.RepeatNotes(patternEnd, length);
        }
        for (const PhraseNote& onset : rhythm.notes) {
            if (onset.IsDeleted())
                continue;
            PhraseNote note = PercussionNote(onset, row->note);
            // The row offset is added after cutting and repeating, so it moves the whole row
            // without changing where the pattern ends.
            note.startbeat = ClampTick(int64(note.startbeat) + row->offset);
            definition.AddNote(note);
        }
    }
    definition.SortNotes();
}
