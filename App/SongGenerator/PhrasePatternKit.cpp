/*
 * Turns short letter forms such as A A1 B into patterns that fit a given length, and places the
 * matching phrases on a track. A pattern is a run of byte pairs, label then variation, closed by a
 * pair of zeros. A fill hands a pattern writer to WalkLines, which looks for the lines to fill;
 * for each one FillLine clears the range, has the pattern written, relabels it and places its
 * phrases. Pitch targets are applied after the track has taken a phrase, because the pitches have
 * to be measured there. The label, split and array functions towards the end work on the caller's
 * arrays alone.
 */
#include "App/SongGenerator/PhrasePatternKit.h"

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

// The rules act on what WriteCycle has already written, except kFramed, which runs a loop of its
// own and returns before the switch in WriteForm.
enum class Rule : uint8 {
    kNone,
    // The last phrase becomes the first variation.
    kLastVaried,
    // Without a full cycle the last unvaried phrase becomes the second variation.
    kShortEndsOnSecond,
    // Only whole cycles; otherwise nothing.
    kWholeCycles,
    // A, then B while it fits, the last one relabelled A.
    kFramed,
    // Nothing below the form's minimum count of phrases.
    kAtLeast,
};

// The phrase and variation counts are only the keys PatternWritersFor selects by; what gets
// written comes from the cycle and the rule. The minimum is read for kAtLeast alone.
struct Form {
    int32 phrases;
    int32 variations;
    const char* cycle;
    Rule rule = Rule::kNone;
    int32 minimum = 0;
};

// A row's place here is both its template index in FormWriter and its place in AllPatternWriters,
// so inserting a row shifts every writer after it.
constexpr std::array kForms = {
    Form{1, 0, "A"},
    Form{1, 1, "A", Rule::kLastVaried},
    Form{1, 1, "A A1"},
    Form{1, 1, "A A A1 A1"},
    Form{1, 2, "A A1 A A2", Rule::kShortEndsOnSecond},
    Form{1, 2, "A1 A2"},
    Form{1, 2, "A A1 A2"},
    Form{1, 3, "A1"},
    Form{2, 0, "A A B A", Rule::kWholeCycles},
    Form{2, 0, "A B"},
    Form{2, 0, "A A B B"},
    Form{2, 0, "A B B A"},
    Form{2, 0, "A B", Rule::kFramed},
    Form{2, 1, "A A B A1"},
    Form{2, 1, "A B B A1"},
    Form{2, 1, "A A1 B1 B"},
    Form{2, 1, "A A1 B B1"},
    Form{2, 1, "A B A1 B1"},
    Form{2, 2, "A A1 B B2"},
    Form{2, 2, "A A1 A2 B"},
    Form{2, 2, "A A1 B B1 B2"},
    Form{2, 2, "A A2 B1 B"},
    Form{2, 2, "A A1 A2 A1 B"},
    Form{2, 2, "A A1 A2 B1 B"},
    Form{2, 3, "A A1 A2 A3 B"},
    Form{2, 3, "A A1 B1 A2 B3"},
    Form{2, 3, "A A1 B2 A3 B2"},
    Form{2, 3, "A B1 B2 A3 A"},
    Form{3, 0, "A B C"},
    Form{3, 0, "A B C B"},
    Form{3, 0, "A B A C"},
    Form{3, 0, "A A B A A C", Rule::kAtLeast, 6},
    Form{3, 0, "A A B C"},
    Form{3, 0, "A A B A C C B C", Rule::kAtLeast, 5},
    Form{3, 1, "A B B1 C"},
    Form{3, 1, "A A1 B B1 C C1"},
    Form{3, 1, "A B C A1 B1 C1"},
    Form{3, 2, "A A1 B B2 C C1"},
    Form{3, 2, "A A1 A2 B C"},
    Form{3, 2, "A A1 B B1 C C2"},
    Form{3, 3, "A B C A1 B2 C3"},
    Form{3, 3, "A A1 B B2 C C3"},
    Form{3, 3, "A A1 A2 B B1 B3 C"},
};

// Labels count from 1 for A, because a label of 0 marks the end of a pattern.
struct Entry {
    uint8 label;
    uint8 variation;
};

// The entries of a text form; letters give labels, a digit after a letter its variation.
std::vector<Entry> ParseCycle(const char* text) {
    std::vector<Entry> entries;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        // Spaces and other characters are skipped. A digit counts only directly after its letter:
        // "A12" gives A with variation 1, and "A 1" gives a plain A.
        if (*c >= 'A' && *c <= 'Z')
            entries.push_back({uint8(*c - 'A' + 1), kUnvaried});
        else if (*c >= '1' && *c <= '9' && !entries.empty() && entries.back().variation == kUnvaried &&
                 c > text && c[-1] >= 'A' && c[-1] <= 'Z')
            entries.back().variation = uint8(*c - '0');
    }
    return entries;
}

// The array is indexed by label - 1, so it must cover the highest label the caller lets through.
// Without an array each length is 0, and the pair bound may be all that ends a loop.
int32 LengthOf(const int32* lengths, uint8 label) {
    return lengths != nullptr ? lengths[label - 1] : 0;
}

// The closing pair comes after the last entry, so a full pattern needs room for kMaxPatternPairs +
// 1 pairs.
void Terminate(uint8* out, int32 pairs) {
    out[2 * pairs] = 0;
    out[2 * pairs + 1] = 0;
}

// The fitting loop every writer shares: entries of the cycle while each ends inside the total.
int32 WriteCycle(uint8* out, const std::vector<Entry>& cycle, int32 total, int32 overlap,
                 const int32* lengths, int32* fullCycles = nullptr) {
    int32 pairs = 0;
    int64 position = 0;
    for (size_t i = 0; !cycle.empty() && pairs < kMaxPatternPairs; ++i) {
        const Entry entry = cycle[i % cycle.size()];
        const int32 length = LengthOf(lengths, entry.label);
        // The first entry skips the fit test, so a cycle with entries yields at least one pair;
        // WriteForm relies on this when it indexes pairs - 1. With total 16, length 6 and overlap
        // 2 the starts are 0, 4 and 8; a phrase at 12 would end at 18, so three pairs are written.
        if (pairs > 0 && position + length > total)
            break;
        out[2 * pairs] = entry.label;
        out[2 * pairs + 1] = entry.variation;
        ++pairs;
        position += int64(length) - overlap;
    }
    // A cycle that was cut short does not count: three pairs from a cycle of four give 0.
    if (fullCycles != nullptr)
        *fullCycles = cycle.empty() ? 0 : int32(pairs / int32(cycle.size()));
    Terminate(out, pairs);
    return pairs;
}

int32 WriteForm(const Form& form, uint8* out, int32 total, int32 overlap, const int32* lengths) {
    if (out == nullptr)
        return 0;
    const std::vector<Entry> cycle = ParseCycle(form.cycle);
    if (form.rule == Rule::kFramed) {
        // A, then B while the next B fits; the last written becomes A.
        int32 pairs = 0;
        int64 position = 0;
        while (pairs < kMaxPatternPairs) {
            const uint8 label = pairs == 0 ? 1 : 2;
            const int32 length = LengthOf(lengths, label);
            if (pairs > 0 && position + length > total)
                break;
            out[2 * pairs] = label;
            out[2 * pairs + 1] = kUnvaried;
            ++pairs;
            position += int64(length) - overlap;
        }
        // With total 16 and both lengths 4 the loop leaves A B B B, which becomes A B B A here. A
        // lone phrase is A already.
        out[2 * (pairs - 1)] = 1;
        Terminate(out, pairs);
        return pairs;
    }
    int32 full = 0;
    int32 pairs = WriteCycle(out, cycle, total, overlap, lengths, &full);
    switch (form.rule) {
    case Rule::kLastVaried:
        out[2 * (pairs - 1) + 1] = 1;
        break;
    case Rule::kShortEndsOnSecond:
        // With length 4, total 12 cuts A A1 A A2 to A A1 A, which becomes A A1 A2. Total 8 leaves
        // A A1; the walk back passes the varied A1 and gives A2 A1.
        if (full == 0)
            for (int32 i = pairs - 1; i >= 0; --i)
                if (out[2 * i + 1] == kUnvaried) {
                    out[2 * i + 1] = 2;
                    break;
                }
        break;
    case Rule::kWholeCycles:
        // For A A B A at length 4, total 16 keeps its four pairs, while total 12 gives three and
        // so an empty pattern.
        if (pairs % int32(cycle.size()) != 0)
            pairs = 0;
        break;
    case Rule::kAtLeast:
        if (pairs < form.minimum)
            pairs = 0;
        break;
    default:
        break;
    }
    // A rule may have set the count to 0 after WriteCycle closed the pattern further on.
    // RelabelPattern and PatternToText stop at the closing pair and do not see the count, so it
    // has to be written again.
    Terminate(out, pairs);
    return pairs;
}

// The row is bound at compile time through I, which gives each form its own function with the
// common writer signature. The phrase and variation counts are accepted but not used.
template <size_t I>
int32 FormWriter(uint8* out, int32 total, int32 overlap, int32, int32, const int32* lengths) {
    return WriteForm(kForms[I], out, total, overlap, lengths);
}

template <size_t... I> std::array<PatternWriter, sizeof...(I)> MakeWriters(std::index_sequence<I...>) {
    return {&FormWriter<I>...};
}

const std::array<PatternWriter, kForms.size()>& Writers() {
    // Built on the first call; the language guarantees that a local static is initialised once
    // even when threads race to it.
    static const auto writers = MakeWriters(std::make_index_sequence<kForms.size()>());
    return writers;
}

// The six orderings of three labels.
constexpr uint8 kOrderings[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// The bound of the searches below: the musician's line is never worth more work than this.
constexpr int32 kSearchSteps = 200000;
constexpr int32 kTransposeSteps = 128;

// The result runs from 0 to 1 with 1 included, so a caller that scales it to an index must clamp,
// as WriteRandomPattern does.
float Draw() {
    return float(RandomNext() & 0x7FFF) / 32767.0f;
}

// Builds one phrase completely before offering it to the track. The track owns it once AddPhrase
// succeeds; on refusal the unique_ptr destroys it and the result is null. The label must be 1 to
// 3, which FillLine checks.
Phrase* PlacePhrase(Track* track, const Entry& entry, int64 position, const PatternFill& fill,
                    Phrase* (&firsts)[3]) {
    const int32 index = entry.label - 1;
    auto phrase = std::make_unique<Phrase>(fill.definitions != nullptr ? fill.definitions[index] : nullptr);
    if (fill.link) {
        if (firsts[index] == nullptr) {
            firsts[index] = phrase.get();
        } else {
            // The first phrase placed for a label serves as the source of the later ones with that
            // label.
            phrase->source = firsts[index];
            phrase->sourcedetached = false;
        }
    }
    if (entry.variation != kUnvaried && entry.variation <= fill.variationCount &&
        fill.variations != nullptr && fill.variations[entry.variation - 1] != nullptr)
        phrase->InsertVariation(*fill.variations[entry.variation - 1], phrase->CountVariations());
    if (fill.pitchRule == 1) {
        // Drawn anew for each phrase, from -transposeLow up to transposeHigh. With 5 and 7, a draw
        // of 0.6 gives 7 - 5 = 2; the upper end needs a draw of exactly 1.
        const int32 amount =
            int32(Draw() * float(fill.transposeLow + fill.transposeHigh)) - fill.transposeLow;
        phrase->SetTranspose(amount, fill.transposeMode);
    }
    Phrase* placed = phrase.get();
    if (!track->AddPhrase(phrase.get(), int32(position))) {
        // The phrase is about to be destroyed, so it must not remain as the source for later
        // copies. The next phrase with this label becomes the first instead.
        if (firsts[index] == placed)
            firsts[index] = nullptr;
        return nullptr;
    }
    phrase.release();
    return placed;
}

// Moves the transpose while the condition holds, a bounded number of times: a phrase without notes (or a
// condition the transpose cannot change) ends the walk.
template <typename Condition>
void WalkTranspose(Track* track, Phrase* phrase, int32 step, Condition condition) {
    for (int32 i = 0; i < kTransposeSteps && condition(); ++i) {
        phrase->SetTranspose(phrase->Transpose() + step, -1);
        // The condition reads pitches that the track measures, so each step needs a fresh update
        // before the next test; otherwise the walk would judge the old transpose.
        track->InvalidateRange(0, Track::kWholeSong, true);
        track->Update();
    }
}

// Rule 1 was handled in PlacePhrase; a larger value is itself the target for the highest pitch.
// The phrase is first lowered until it does not exceed the target. Without a lowest target it is
// then raised until it reaches the target and set one step below it. With one it is raised until
// its lowest note reaches that, even if the top passes the target again.
void ApplyPitchRule(Track* track, Phrase* phrase, const PatternFill& fill) {
    if (fill.pitchRule <= 1)
        return;
    // The phrase has only just been added, so its pitches must be worked out before the first
    // comparison.
    track->Update();
    const int32 target = fill.pitchRule;
    WalkTranspose(track, phrase, -1, [&] { return phrase->highestpitch > target; });
    if (fill.lowestTarget < 0) {
        WalkTranspose(track, phrase, 1, [&] { return phrase->highestpitch < target; });
        phrase->SetTranspose(phrase->Transpose() - 1, 1);
    } else {
        WalkTranspose(track, phrase, 1, [&] { return phrase->lowestpitch < fill.lowestTarget; });
    }
    // The phrase stays where it is (taking it out would unlink the copies made of it); the track renders it
    // again at its final transpose.
    track->InvalidateRange(0, Track::kWholeSong, true);
    track->Update();
}

// The old phrases go before the pattern is written, so a writer that returns 0 leaves the line
// empty.
void FillLine(SongFragment* line, Track* track, const PatternFill& fill,
              const std::function<int32(uint8*, int32)>& write) {
    track->RemovePhrasesInRange(line->position, line->position + line->length);
    // Kept for one line only, so linked copies do not point to a source in another line.
    Phrase* firsts[3] = {nullptr, nullptr, nullptr};
    uint8 pattern[kPatternBytes];
    const int32 pairs = write(pattern, line->length);
    if (fill.phraseCount >= 2 && fill.permutation >= 1)
        RelabelPattern(pattern, fill.phraseCount, fill.permutation);
    int64 position = line->position;
    for (int32 i = 0; i < pairs; ++i) {
        const Entry entry{pattern[2 * i], pattern[2 * i + 1]};
        // The label indexes the definitions, the lengths and the three sources, so one beyond the
        // fill's phrases ends the line here.
        if (entry.label < 1 || entry.label > std::min(fill.phraseCount, 3))
            break;
        if (Phrase* phrase = PlacePhrase(track, entry, position, fill, firsts))
            ApplyPitchRule(track, phrase, fill);
        // The position moves on even when the track refused the phrase, which leaves a gap and
        // keeps the later phrases in their places.
        position += int64(LengthOf(fill.lengths, entry.label)) - fill.overlap;
    }
}

// A section passes the fill up to its parent, a line is filled, and any other level passes it down
// to its children. References are skipped on the way down and at the line itself. The lengths are
// required because every position is computed from them.
void WalkLines(SongFragment* fragment, Track* track, const PatternFill& fill,
               const std::function<int32(uint8*, int32)>& write) {
    if (fragment == nullptr || track == nullptr || fill.lengths == nullptr)
        return;
    if (fragment->level == SongFragment::kSectionLevel) {
        WalkLines(fragment->parent, track, fill, write);
        return;
    }
    if (fragment->level == SongFragment::kLineLevel) {
        if (fragment->IsNotReference())
            FillLine(fragment, track, fill, write);
        return;
    }
    // A fill that comes from above the line level drops the lowest target and uses transpose mode
    // 1. The copy leaves the caller's fill unchanged.
    PatternFill inner = fill;
    inner.lowestTarget = -1;
    inner.transposeMode = 1;
    for (int32 i = 0; i < fragment->CountChildren(); ++i)
        if (fragment->ChildAt(i)->IsNotReference())
            WalkLines(fragment->ChildAt(i), track, inner, write);
}

// Distinct permutations of a multiset of label counts, as a double (they grow beyond any integer).
double Arrangements(const std::vector<int32>& counts) {
    // Multiplies up one binomial factor per label, dividing as it goes so that the numbers stay
    // small. Counts of 2 and 1 give 1, 1, then 3, for the orders AAB, ABA and BAA.
    int32 total = 0;
    double result = 1.0;
    for (int32 count : counts)
        for (int32 i = 1; i <= count; ++i)
            result = result * double(++total) / double(i);
    return result;
}

} // namespace

// The list keeps the order of the table. The length n is only tested for being positive and does
// not filter the forms.
void PatternWritersFor(std::vector<PatternWriter>& list, int32 n, int32 phraseCount, int32 variationCount) {
    list.clear();
    if (n <= 0 || phraseCount <= 0 || variationCount < 0)
        return;
    for (size_t i = 0; i < kForms.size(); ++i)
        if (kForms[i].phrases == phraseCount && kForms[i].variations == variationCount)
            list.push_back(Writers()[i]);
}

const std::vector<PatternWriter>& AllPatternWriters() {
    static const std::vector<PatternWriter> all(Writers().begin(), Writers().end());
    return all;
}

// Searches at random for labels whose advances, length less overlap, add up to exactly the total.
// It returns 0 with an empty pattern if no such sequence exists or the step bound runs out.
int32 WriteRandomPattern(uint8* out, int32 total, int32 overlap, int32 phraseCount, int32,
                         const int32* lengths) {
    if (out == nullptr)
        return 0;
    Terminate(out, 0);
    const int32 count = std::min(phraseCount, 3);
    if (lengths == nullptr || count < 1 || total <= 0)
        return 0;
    int64 advance[3] = {};
    for (int32 i = 0; i < count; ++i) {
        advance[i] = int64(lengths[i]) - overlap;
        // A phrase that does not advance could be chosen for ever.
        if (advance[i] <= 0)
            return 0;
    }
    struct Choice {
        int32 label;
        int32 tried;
    };
    std::vector<Choice> chosen;
    int64 sum = 0;
    for (int32 step = 0; step < kSearchSteps; ++step) {
        if (sum == total) {
            for (size_t i = 0; i < chosen.size(); ++i) {
                out[2 * i] = uint8(chosen[i].label + 1);
                out[2 * i + 1] = kUnvaried;
            }
            Terminate(out, int32(chosen.size()));
            return int32(chosen.size());
        }
        if (sum < total && int32(chosen.size()) < kMaxPatternPairs) {
            // The count of tried labels starts at 1 for this draw. Backing up then rotates through
            // the remaining labels, so each is tried once at this place.
            const int32 label = std::min(int32(Draw() * float(count)), count - 1);
            chosen.push_back({label, 1});
            sum += advance[label];
            continue;
        }
        // Too long: the last choice steps to the next label, backing up where every label was tried.
        while (!chosen.empty()) {
            // With lengths 4 and 6, no overlap and total 10, the draws A A A reach 12. The last
            // becomes B for 14, is dropped with both labels tried, and the second A becomes B: A B
            // makes 10.
            Choice& last = chosen.back();
            sum -= advance[last.label];
            if (last.tried < count) {
                last.label = (last.label + 1) % count;
                ++last.tried;
                sum += advance[last.label];
                break;
            }
            chosen.pop_back();
        }
        if (chosen.empty())
            return 0;
    }
    return 0;
}

// Changes labels only; the variations stay at their places, so swapping turns A1 B into B1 A. Mode
// 2 knows just the swap, and any other mode uses the six orderings. A permutation outside the
// range leaves the pattern alone.
void RelabelPattern(uint8* pattern, int32 mode, int32 permutation) {
    if (pattern == nullptr)
        return;
    for (int32 i = 0; i < kMaxPatternPairs && pattern[2 * i] != 0; ++i) {
        uint8& label = pattern[2 * i];
        if (mode != 2) {
            // Permutation 3 sends A to B, B to C and C to A, so A B C becomes B C A.
            if (permutation >= 0 && permutation < 6 && label >= 1 && label <= 3)
                label = uint8(kOrderings[permutation][label - 1] + 1);
        } else if (permutation == 1 && label <= 2) {
            label = uint8(3 - label);
        }
    }
}

void PatternToText(CxString& out, const uint8* pattern) {
    std::string text;
    for (int32 i = 0; pattern != nullptr && i < kMaxPatternPairs && pattern[2 * i] != 0; ++i) {
        if (!text.empty())
            text += ' ';
        // Label 1 becomes A, the inverse of what ParseCycle does.
        text += char(pattern[2 * i] + 64);
        if (pattern[2 * i + 1] != kUnvaried)
            text += char('0' + pattern[2 * i + 1] % 10);
    }
    out = text.c_str();
}

// The text is cut at the first entry the fill cannot supply, and what stands before it repeats as
// the cycle. With two phrases, "A B D A" is read as A B. If nothing is left the pattern is empty.
int32 PatternFromText(uint8* out, const char* text, int32 total, int32 overlap, int32 phraseCount,
                      int32 variationCount, const int32* lengths) {
    if (out == nullptr)
        return 0;
    Terminate(out, 0);
    std::vector<Entry> cycle;
    for (const Entry& entry : ParseCycle(text)) {
        // A variation the fill has not got ends the line there.
        if (entry.variation != kUnvaried && entry.variation > variationCount)
            break;
        if (entry.label > std::min(phraseCount, 3))
            break;
        cycle.push_back(entry);
    }
    // The fit check and the pair bound end the cyclic reading even when phrases do not advance.
    return WriteCycle(out, cycle, total, overlap, lengths);
}

void FillTrackWithPattern(SongFragment* fragment, Track* track, PatternWriter writer,
                          const PatternFill& fill) {
    if (writer == nullptr)
        return;
    WalkLines(fragment, track, fill, [&](uint8* out, int32 total) {
        return writer(out, total, fill.overlap, fill.phraseCount, fill.variationCount, fill.lengths);
    });
}

// A text without usable entries still clears the lines, because FillLine removes the old phrases
// first.
void FillTrackWithPatternText(SongFragment* fragment, Track* track, const char* text,
                              const PatternFill& fill) {
    WalkLines(fragment, track, fill, [&](uint8* out, int32 total) {
        return PatternFromText(out, text, total, fill.overlap, fill.phraseCount, fill.variationCount,
                               fill.lengths);
    });
}

void AssignLabels(uint32* labels, int32 n, float variety, float choice) {
    if (labels == nullptr || n < 1)
        return;
    // Variety sets how many labels occur: 8 slots at 0.3 give int(2.4) + 1 = 3, shared out as 3, 3
    // and 2. The cap of 0.999 and the clamp keep the number between 1 and n.
    const int32 k = std::clamp(int32(float(n) * std::min(variety, 0.999f)) + 1, 1, n);
    std::vector<int32> counts(size_t(k), 0);
    for (int32 i = 0; i < n; ++i)
        ++counts[size_t(i % k)];
    // The permutation at the index, built label by label from the counts of arrangements left.
    double index = std::floor(double(std::clamp(choice, 0.0f, 0.999f)) * Arrangements(counts));
    for (int32 slot = 0; slot < n; ++slot) {
        for (int32 label = 0; label < k; ++label) {
            if (counts[size_t(label)] == 0)
                continue;
            --counts[size_t(label)];
            const double below = Arrangements(counts);
            // Arrangements that begin with a smaller label come first, so each rejected label
            // takes its block off the index. Counts of 3, 3 and 2 have 560 orders, and choice 0.5
            // gives index 280. Label 1 in front covers 210 of them, leaving 70, so the first slot
            // gets label 2.
            if (index < below || label == k - 1) {
                labels[slot] = uint32(label + 1);
                break;
            }
            index -= below;
            ++counts[size_t(label)];
        }
    }
}

// Each slot receives 0 or a negative distance back to the slot it repeats. A level is used only
// when more than two of its blocks fit into n.
void AssignLabelsByLevels(int32* slots, int32 n, int32 levels, const float* variety, const float* choice,
                          const uint32* sizes) {
    if (slots == nullptr || n < 1)
        return;
    std::fill(slots, slots + n, 0);
    if (variety == nullptr || choice == nullptr || sizes == nullptr)
        return;
    // The levels run from last to first, so where two levels both find a repeat the lower-numbered
    // one overwrites the other.
    for (int32 level = levels - 1; level >= 0; --level) {
        const int32 block = int32(sizes[level]);
        if (block < 1 || n <= 2 * block)
            continue;
        const int32 blocks = n / block;
        std::vector<uint32> labels(static_cast<size_t>(blocks));
        AssignLabels(labels.data(), blocks, variety[level], choice[level]);
        for (int32 b = 1; b < blocks; ++b) {
            int32 earlier = -1;
            for (int32 e = b - 1; e >= 0 && earlier < 0; --e)
                if (labels[size_t(e)] == labels[size_t(b)])
                    earlier = e;
            if (earlier < 0)
                continue;
            // With blocks of 2 and labels 1 2 1 1, slots 4 and 5 get -4 and slots 6 and 7 get -2,
            // since the nearest earlier match is taken.
            for (int32 s = 0; s < block; ++s)
                slots[b * block + s] = -(b - earlier) * block;
        }
    }
}

// Starts from the binary digits of the total, then halves or merges until the count is right. The
// parts add up to the total, except that a total below the count gives all ones. Merged parts need
// not be powers of two: 13 in two parts is 8 and 5.
int32 SplitIntoPowersOfTwo(uint32* parts, int32 count, uint32 total) {
    if (parts == nullptr || count < 1)
        return 0;
    if (total < uint32(count)) {
        std::fill(parts, parts + count, 1u);
        return count;
    }
    std::vector<uint32> split;
    for (int32 bit = 31; bit >= 0; --bit)
        if ((total >> bit) & 1u)
            split.push_back(1u << bit);
    while (int32(split.size()) < count) {
        // While there are fewer parts than the total, at least one exceeds 1, so the half is not
        // 0. Splitting 13 into five goes 8 4 1, then 4 4 4 1, then 2 2 4 4 1.
        const auto largest = std::max_element(split.begin(), split.end());
        const uint32 half = *largest / 2;
        *largest = half;
        // The insertion may move the vector's storage, so the halved value has to be stored
        // through the iterator beforehand.
        split.insert(largest, half);
    }
    while (int32(split.size()) > count) {
        const uint32 last = split.back();
        split.pop_back();
        split.back() += last;
    }
    std::copy(split.begin(), split.end(), parts);
    return count;
}

// Tests the one place at start and does not search further on. The outputs are written only on
// success, and either may be null.
int32 FindFreeRun(const uint32* array, int32 n, int32 start, int32 minimum, int32 maximum, int32* outStart,
                  int32* outLength) {
    if (array == nullptr || start < 0 || start >= n - minimum)
        return 0;
    for (int32 i = start; i < start + minimum; ++i)
        if (array[i] != 0)
            return 0;
    if (outStart != nullptr)
        *outStart = start;
    if (outLength != nullptr)
        *outLength = std::min(maximum, n - start);
    return 1;
}

void FillRange(uint32* array, int32 start, int32 count, uint32 value) {
    if (array != nullptr && count > 0)
        std::fill(array + start, array + start + count, value);
}

int32 CountSetBits(uint32 value) {
    return __builtin_popcount(value);
}

int32 CountEqual(const uint32* array, int32 n, uint32 value) {
    return array != nullptr && n > 0 ? int32(std::count(array, array + n, value)) : 0;
}

// Counts from 0, so k = 0 finds the first match. The decrement sits behind the comparison and
// therefore runs only on matches; -1 means there were too few.
int32 FindNthIndex(const uint32* array, int32 n, uint32 value, int32 k) {
    for (int32 i = 0; array != nullptr && i < n; ++i)
        if (array[i] == value && k-- == 0)
            return i;
    return -1;
}
