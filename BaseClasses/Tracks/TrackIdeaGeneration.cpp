// Filling a part of a track from its idea settings: choosing phrases, rhythm patterns and variations, and
// laying the chosen phrases over the part's first line in the order of an arrangement pattern.

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// Ticks in a bar when the line reports no positive beats per bar, so an unset phrase length still
// moves the fill forward.
constexpr int32 kDefaultBarLength = 1024;

// The note-order patterns of each phrase count, A standing for the first chosen phrase.
constexpr const char* kPatterns1[] = {"A"};
// The arrangement setting is an index into the list for the phrase count, so reordering entries
// changes what a stored setting plays: for two phrases, arrangement 2 is "AABA". A pattern may use
// just the first letters of the alphabet, as many as its list's phrase count, because each letter
// becomes an index into the chosen definitions.
constexpr const char* kPatterns2[] = {"AB",   "AAAB", "AABA", "AABB", "ABAA",
                                      "ABBA", "ABBB", "AAB",  "ABA",  "ABB"};
constexpr const char* kPatterns3[] = {"ABCA", "ABCB",   "ABCC",   "ABAC",   "ABBC",  "AABC",
                                      "ABC",  "AABACA", "ABACAB", "ABCCBA", "ABCBAB"};
constexpr const char* kPatterns4[] = {"ABCD",   "ABACAD",  "ABABCD",   "AABBCD",    "AABBCCDD", "AABACADA",
                                      "ABCDCB", "ABCDCBA", "ABCDDCBA", "ABBACCADD", "AABAACAAD"};
constexpr const char* kPatterns5[] = {"ABCDE", "ABACADAE", "ABACDCED", "ABCDED", "ABCDEDCBA"};
constexpr const char* kPatterns6[] = {"ABCDEF", "ABACADAEAF", "ABACDCEFE", "ABCDEFEDCBA"};
constexpr const char* kPatterns7[] = {"ABCDEFG", "ABACADAEAFAG", "ABACDCEFEFGF", "ABCDEFGFEDCBA"};
constexpr const char* kPatterns8[] = {"ABCDEFGH", "ABACADAEAFAGAH", "ABACDCEFEGHG", "ABCDEFGHGFEDCBA"};

// The array size is deduced from the list, so the count follows when a pattern is added or
// removed.
template <size_t N> const char* const* PatternList(const char* const (&list)[N], int32* count) {
    if (count != nullptr)
        *count = int32(N);
    return list;
}

// n indexes of 0..m-1, each keyed by a unit draw, largest key first (equal keys keep index order).
std::vector<int32> KeyedSample(int32 n, int32 m) {
    // Clamping lets callers pass a negative or too large n; a negative m counts as an empty pool.
    // The result holds no index twice. With m = 3, n = 2 and draws 0.2, 0.9, 0.5 it is {1, 2}.
    n = std::clamp(n, 0, std::max(m, 0));
    std::vector<std::pair<float, int32>> keyed;
    keyed.reserve(size_t(std::max(m, 0)));
    // One draw is made per pool entry, whatever n is, so even a sample of zero advances the random
    // sequence by m draws.
    for (int32 i = 0; i < m; ++i)
        keyed.emplace_back(RandomUnit(nullptr), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int32> drawn;
    for (int32 i = 0; i < n; ++i)
        drawn.push_back(keyed[size_t(i)].second);
    return drawn;
}

// The flag and the pointer must both be there: a definition may hold a generator while its flag is
// off, and then it counts as fixed notes.
bool HasGenerator(const PhraseDefinition& definition) {
    return (definition.flags & PhraseDefinition::kGenerated) != 0 && definition.generator != nullptr;
}

bool HasRhythmGenerator(const PhraseDefinition& definition) {
    return (definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 &&
           definition.rgenerator != nullptr;
}

// Replaces the rhythm generator by a manual one whose onsets are the pattern's notes.
void GiveManualRhythm(PhraseDefinition& definition, const PhraseDefinition& pattern) {
    // This changes the definition it is given. GenerateInPart therefore passes a copy, to keep the
    // possible phrases as they are, while ReviseLinePhrases passes the placed phrase's own
    // definition. The new descriptor is complete before it takes the old one's place.
    auto manual = std::make_unique<GeneratorDescriptor>();
    DefineManualEditingGenerator(*manual);
    manual->SetPointsFromNotes(0, pattern, definition.length);
    definition.rgenerator = std::move(manual);
}

// kMagnetOff is not among these modes; the callers treat it separately, and a value that is
// neither leaves a phrase's magnet as it is.
bool IsMagnetMode(int32 magnet) {
    return magnet == Phrase::kMagnetMinimizeDistance || magnet == Phrase::kMagnetApproachAverage ||
           magnet == Phrase::kMagnetHighestFollowsEnvelope ||
           magnet == Phrase::kMagnetAverageFollowsEnvelope || magnet == Phrase::kMagnetEachNoteInKey;
}

// Spends the accumulated variations per phrase: up to four variations appended to the phrase.
void AppendVariations(Phrase& phrase, float& acc, int32& cursor, int32 count,
                      GeneratorDescriptor* const* variations) {
    // acc is the caller's running balance and cursor its place in the variation list; both carry
    // over from phrase to phrase. At 0.5 per phrase, a balance of 0.6 becomes 1.1, buys one
    // variation here and leaves 0.1. Below one whole variation, or with an empty list, nothing is
    // spent.
    if (acc < 1.0f || count < 1)
        return;
    int32 n = 1;
    if (acc >= 4.0f)
        n = 4;
    else if (acc >= 3.0f)
        n = 3;
    else if (acc >= 2.0f)
        n = 2;
    // The whole variations are paid for and the rest stays for later phrases. A balance of 5.5
    // pays for four and keeps 1.5.
    acc -= float(n);
    // When the number due equals the list size, the phrase gets the full set in list order and the
    // cursor stays where it was.
    if (n > 1 && n == count) {
        for (int32 i = 0; i < count; ++i)
            phrase.InsertVariation(*variations[i], phrase.CountVariations());
        return;
    }
    // Otherwise the variations are dealt in turn, wrapping at the end: with three variations,
    // cursor 2 and n = 2, the phrase gets numbers 2 and 0 and the cursor ends at 1. If n exceeds
    // the list size, a variation is repeated on the same phrase.
    for (int32 i = 0; i < n; ++i) {
        phrase.InsertVariation(*variations[cursor], phrase.CountVariations());
        cursor = (cursor + 1) % count;
    }
}

} // namespace

// Counts below two share the single pattern "A". Above eight the result is null and patternCount
// is left unwritten, so a caller has to initialise it, as FillLineFromIdea does.
const char* const* NoteOrderPatterns(int32 phraseCount, int32* patternCount) {
    switch (phraseCount) {
    case 2:
        return PatternList(kPatterns2, patternCount);
    case 3:
        return PatternList(kPatterns3, patternCount);
    case 4:
        return PatternList(kPatterns4, patternCount);
    case 5:
        return PatternList(kPatterns5, patternCount);
    case 6:
        return PatternList(kPatterns6, patternCount);
    case 7:
        return PatternList(kPatterns7, patternCount);
    case 8:
        return PatternList(kPatterns8, patternCount);
    default:
        return phraseCount < 2 ? PatternList(kPatterns1, patternCount) : nullptr;
    }
}

// Builds parallel lists of n definitions and n lengths, swaps in rhythm patterns, picks the
// variations and hands everything to FillLineFromIdea for the part's first line. Problems are
// appended to errors and end the call before the track is touched.
void Track::GenerateInPart(SongFragment* part, CxString& errors) {
    TrackIdeaSettings& settings = idea;
    const int32 m = settings.possiblePhrases.CountItems();
    int32 n = std::clamp(settings.phrasesToUse, 0, TrackIdeaSettings::kMaxPhrasesToUse);
    // An empty pool is an error just when phrases are asked for. With n = 0 the definition list
    // stays empty and FillLineFromIdea revises the phrases already on the line.
    if (m == 0 && n >= 1) {
        errors +=
            CxString("Track '%s' cannot be generated due to lack of phrases!\n", GetDisplayName().Text());
        return;
    }
    if (part == nullptr || part->CountChildren() == 0) {
        errors += "Internal Error! Part has no line!\n";
        return;
    }
    SongFragment* line = part->ChildAt(0);
    int32 bar = line->GetBeatsPerBar() * Song::kTicksPerBeat;
    if (bar <= 0)
        bar = kDefaultBarLength;

    std::vector<PhraseDefinition*> definitions;
    // The copies this call makes; the possible phrases' own definitions are used in place.
    std::vector<std::unique_ptr<PhraseDefinition>> temporary;
    // The vector holds pointers, so the raw pointers handed out stay valid when it grows. The
    // copies live until this call returns, which covers the fill at the end.
    auto copyOf = [&temporary](const PhraseDefinition& source) {
        temporary.push_back(std::make_unique<PhraseDefinition>());
        temporary.back()->CopyFrom(source, true);
        return temporary.back().get();
    };
    // With enough phrases in the pool, n different ones are drawn at random, and the draw order
    // decides which becomes A, B and so on.
    if (n <= m) {
        for (int32 index : KeyedSample(n, m))
            definitions.push_back(&settings.possiblePhrases.ItemAt(index)->definition);
    } else {
        // With too few, each possible phrase is used once and the remaining slots get copies of
        // the generated ones in turn. For m = 3, n = 5 and phrases 0 and 2 generated, the extra
        // slots copy 0 and then 2. A copy has its own generator to reseed, so it can differ from
        // its model.
        std::vector<PhraseDefinition*> generated;
        for (int32 i = 0; i < m; ++i) {
            PhraseDefinition* main = &settings.possiblePhrases.ItemAt(i)->definition;
            definitions.push_back(main);
            if (HasGenerator(*main))
                generated.push_back(main);
        }
        // A copy of fixed notes would just repeat them, so n drops to the pool size. It has to,
        // since the later loops index definitions up to n.
        if (generated.empty()) {
            n = m;
        } else {
            for (int32 i = 0; i < n - m; ++i)
                definitions.push_back(copyOf(*generated[size_t(i) % generated.size()]));
        }
    }
    std::vector<int32> lengths;
    for (PhraseDefinition* definition : definitions) {
        // A stored length below one tick would never move on: it counts as a bar, as an unset one does.
        lengths.push_back(definition->length >= 1 ? definition->length : bar);
        // Definitions from the pool are used in place, so this reseeds the possible phrases
        // themselves.
        if (HasGenerator(*definition))
            definition->generator->Reseed();
        if (HasRhythmGenerator(*definition))
            definition->rgenerator->Reseed();
    }

    const int32 patternCount = settings.rhythmPatterns.CountItems();
    // The drawn patterns are dealt in rotation to the phrases that have both generators; the
    // others are passed over without using up a pattern. With two patterns and the second of three
    // phrases fixed, the first phrase gets pattern one and the third gets pattern two.
    if (settings.rhythmPatternsToUse > 0 && patternCount > 0) {
        const std::vector<int32> patterns =
            KeyedSample(std::min(settings.rhythmPatternsToUse, patternCount), patternCount);
        size_t next = 0;
        for (int32 i = 0; i < n; ++i) {
            if (!HasGenerator(*definitions[size_t(i)]) || !HasRhythmGenerator(*definitions[size_t(i)]))
                continue;
            // The copy takes over the slot and the possible phrase keeps its own rhythm generator.
            // The lengths gathered above still fit, since the copy changes in rhythm alone.
            PhraseDefinition* copy = copyOf(*definitions[size_t(i)]);
            GiveManualRhythm(*copy, *settings.rhythmPatterns.ItemAt(patterns[next]));
            next = (next + 1) % patterns.size();
            definitions[size_t(i)] = copy;
        }
    }

    // The stored setting itself is rounded to one decimal, as settings refers to idea: 0.26
    // becomes 0.3. FillLineFromIdea reads it from there, so this has to come before that call.
    settings.variationsPerPhrase = std::floor(settings.variationsPerPhrase * 10.0f + 0.5f) / 10.0f;
    const int32 variationTotal = settings.possibleVariations.CountItems();
    std::vector<GeneratorDescriptor*> variations;
    for (int32 index : KeyedSample(std::min(settings.variationsToUse, variationTotal), variationTotal))
        variations.push_back(settings.possibleVariations.ItemAt(index));

    FillLineFromIdea(line, 0, true, settings.arrangement, n, definitions.data(), lengths.data(),
                     int32(variations.size()), variations.data(), settings.magnet, settings.lockToScale);
}

// Empties a line and lays phrases end to end over it, following a pattern or drawing each one.
// Whole songs or parts are handled by descending to their lines, a section by going up to its
// line, and a phrase count below one by ReviseLinePhrases.
void Track::FillLineFromIdea(SongFragment* fragment, int32 stepAdjust, bool linkRepeats, int32 arrangement,
                             int32 phraseCount, PhraseDefinition* const* definitions, const int32* lengths,
                             int32 variationCount, GeneratorDescriptor* const* variations, int32 magnet,
                             int32 lockToScale) {
    if (fragment == nullptr)
        return;
    if (fragment->level <= SongFragment::kPartLevel) {
        // Each child is filled by its own call, so the pattern position, variation balance and
        // links start afresh there. Referencing children are skipped.
        for (int32 i = 0; i < fragment->CountChildren(); ++i) {
            SongFragment* child = fragment->ChildAt(i);
            if (child->IsNotReference())
                FillLineFromIdea(child, stepAdjust, linkRepeats, arrangement, phraseCount, definitions,
                                 lengths, variationCount, variations, magnet, lockToScale);
        }
        return;
    }
    // The reference test comes after this step up, so it also covers a section whose line is a
    // reference.
    if (fragment->level == SongFragment::kSectionLevel && fragment->parent != nullptr)
        fragment = fragment->parent;
    if (fragment->IsReference())
        return;
    if (phraseCount < 1) {
        ReviseLinePhrases(fragment, variationCount, variations, magnet, lockToScale);
        return;
    }

    // The end is computed in 64 bits, since position plus length may exceed a tick count, and is
    // capped for the removal. Clearing first keeps the old phrases from mixing with the new.
    const int32 from = fragment->position;
    const int64 end = int64(from) + fragment->length;
    RemovePhrasesInRange(from, int32(std::min<int64>(end, INT32_MAX)));

    int32 count = 0;
    const char* const* list = NoteOrderPatterns(phraseCount, &count);
    const char* pattern = nullptr;
    // Arrangement -2 asks for no pattern and -1 for a random one; other values are indexes. The
    // clamp holds stale or oversized ones: 12 with ten patterns gives the last, index 9.
    if (list != nullptr && count > 0 && arrangement != -2) {
        int32 index = arrangement;
        if (arrangement == -1)
            index = int32(RandomUnit(nullptr) * float(count));
        pattern = list[std::clamp(index, 0, count - 1)];
    }
    // Without a pattern (asked for, or none exists for the count) every slot draws its phrase.
    const int32 patternLength = pattern != nullptr ? int32(std::char_traits<char>::length(pattern)) : 0;

    int32 pos = 0;
    int32 cursor = 0;
    // Starting the balance at a random fraction varies which phrase gets the first variation. At
    // 0.5 per phrase, a start of 0.3 gives 0.8 and then 1.3, so it falls on the second phrase.
    float acc = RandomUnit(nullptr);
    int64 tick = from;
    // The first placed phrase of each definition, by id: placing a phrase validates the track, which may
    // remove it or an earlier one (a morpher with nothing before it), so no pointer is kept across a place.
    std::vector<int32> first(size_t(phraseCount), -1);
    while (tick < end) {
        int32 k;
        if (pattern != nullptr) {
            // The letter gives the index, A being 0, and the position wraps, so "AAB" on a long
            // line plays A A B A A B.
            k = std::clamp(pattern[pos] - 'A', 0, phraseCount - 1);
            pos = (pos + 1) % patternLength;
        } else {
            k = std::min(int32(RandomUnit(nullptr) * float(phraseCount)), phraseCount - 1);
        }
        auto* phrase = new Phrase(definitions[k]);
        // A later use of a definition is linked to its first placed phrase. The lookup by id gives
        // null when that phrase has left the track, and the new one then stays unlinked.
        Phrase* repeated = linkRepeats && first[size_t(k)] >= 0 ? PhraseById(first[size_t(k)]) : nullptr;
        if (repeated != nullptr) {
            phrase->source = repeated;
            phrase->sourcedetached = false;
            phrase->inhibitvariations = 1;
        }
        acc += idea.variationsPerPhrase;
        AppendVariations(*phrase, acc, cursor, variationCount, variations);
        // The present transpose is saved with the mode so that ReviseLinePhrases can restore it
        // when the magnet is switched off.
        if (IsMagnetMode(magnet)) {
            phrase->magnet = magnet;
            phrase->magnetsavedtranspose = phrase->transpose;
        }
        if (lockToScale > 0)
            phrase->locktoscale = lockToScale;
        // A refused phrase is still ours, and nothing more fits where it was refused.
        if (!AddPhrase(phrase, int32(tick))) {
            delete phrase;
            return;
        }
        // Placed and removed again by the validation (nothing was allocated since, so the address still
        // tells): the slot stays empty.
        // Every step moves on, whatever the stored lengths say.
        const int32 step = lengths[k] - stepAdjust;
        // An adjustment that would eat up the whole length is ignored: length 1024 with stepAdjust
        // 1024 advances by 1024, not by 0, which would loop without end.
        const int32 advance = step >= 1 ? step : std::max(lengths[k], 1);
        if (!phrases.HasItem(phrase)) {
            tick += advance;
            continue;
        }
        // The phrase that crosses the end of the line is cut to fit and ends the fill: placed at
        // 3072 with length 2048 in a line ending at 4096, it is resized to 1024.
        if (tick + phrase->SourceLength() > end) {
            phrase->SetResizeMode(Phrase::kResizeSustain);
            phrase->SetResizedLength(int32(end - tick));
            return;
        }
        // Recorded after the placement is confirmed, so a refused or removed phrase does not
        // become the source of later links.
        if (first[size_t(k)] < 0)
            first[size_t(k)] = phrase->id;
        tick += advance;
    }
}

// Keeps the phrases of the line but gives them new rhythms, variations, magnet and scale lock from
// the idea settings.
void Track::ReviseLinePhrases(SongFragment* line, int32 variationCount,
                              GeneratorDescriptor* const* variations, int32 magnet, int32 lockToScale) {
    const int64 from = line->position;
    const int64 end = from + line->length;
    // For a line from 1024 to 2048, a phrase from 900 to 1500 belongs, and so does one from 2000
    // to 5000, but one from 900 to 3000 does not, as it spans the whole line from outside.
    auto inLine = [from, end](const Phrase* phrase) {
        const int64 start = phrase->start;
        const int64 phraseEnd = start + phrase->SourceLength();
        return (start >= from && start < end) || (start < from && phraseEnd > from && phraseEnd <= end);
    };
    // In the normal course this runs after the block below has closed and given back the song
    // lock; it also runs when the lock was not obtained, and then no phrase has been changed.
    auto finish = [this]() {
        needsSort = 1;
        ValidatePhrases();
        InvalidateRange(0, kWholeSong, true);
    };
    {
        // A track outside a song has no song lock to take.
        std::optional<CxAutoLock> guard;
        if (song != nullptr) {
            guard.emplace(song->GetLock());
            if (!guard->IsLocked()) {
                finish();
                return;
            }
        }
        // The old variations go first, so running this again replaces them instead of piling new
        // ones on top.
        for (int32 i = 0; i < phrases.CountItems(); ++i) {
            if (inLine(phrases.ItemAt(i)))
                phrases.ItemAt(i)->ClearVariations();
        }
        std::vector<int32> patterns;
        const int32 patternCount = idea.rhythmPatterns.CountItems();
        if (idea.rhythmPatternsToUse > 0 && patternCount > 0)
            patterns = KeyedSample(std::min(idea.rhythmPatternsToUse, patternCount), patternCount);
        int32 cursor = 0;
        size_t rhythmCursor = 0;
        float acc = RandomUnit(nullptr);
        for (int32 i = 0; i < phrases.CountItems(); ++i) {
            Phrase* phrase = phrases.ItemAt(i);
            if (!inLine(phrase))
                continue;
            PhraseDefinition& main = phrase->definition;
            if (!patterns.empty() && HasGenerator(main) && HasRhythmGenerator(main)) {
                // The rhythm changes in the placed phrase's own definition; no copy is needed, as
                // the possible phrases are not involved.
                GiveManualRhythm(main, *idea.rhythmPatterns.ItemAt(patterns[rhythmCursor]));
                rhythmCursor = (rhythmCursor + 1) % patterns.size();
            }
            acc += idea.variationsPerPhrase;
            AppendVariations(*phrase, acc, cursor, variationCount, variations);
            // Switching off puts back the transpose saved when a magnet mode was set. Setting a
            // mode saves the present one.
            if (magnet == Phrase::kMagnetOff) {
                phrase->SetTranspose(phrase->magnetsavedtranspose, -1);
                phrase->magnet = Phrase::kMagnetOff;
            } else if (IsMagnetMode(magnet)) {
                phrase->magnet = magnet;
                phrase->magnetsavedtranspose = phrase->transpose;
            }
            // Unlike in FillLineFromIdea, a value below one clears an existing lock here, because
            // these phrases may already carry one.
            phrase->locktoscale = lockToScale >= 1 ? lockToScale : 0;
        }
    }
    finish();
}
