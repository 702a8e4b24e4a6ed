#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int32, int32>;

std::vector<Span> Cleared(std::vector<Span> spans, int32 start, int32 length, bool restart,
                          bool removeWhole) {
    PhraseDefinition definition;
    for (const Span& span : spans)
        definition.notes.Add(PhraseNote(span.first, span.second, 60, 100));
    definition.ClearSection(start, length, restart, removeWhole);
    std::vector<Span> result;
    for (const PhraseNote& note : definition.notes)
        result.push_back({note.startbeat, note.notelength});
    // Restarted copies are placed by start among notes the section left unordered; compare as a set.
    std::sort(result.begin(), result.end());
    return result;
}

TEST(RhythmSettingsTest, ClearSectionByKindOfOverlap) {
    struct Row {
        const char* what;
        bool restart;
        bool removeWhole;
        std::vector<Span> expected;
    };
    // The section is [256, 512). Notes: before it, inside, running in, starting in and running out, spanning
    // it, ending exactly at its end, after it.
    const std::vector<Span> notes = {{0, 128},   {300, 50},  {200, 100}, {400, 200},
                                     {128, 512}, {256, 256}, {512, 64}};
    const Row rows[] = {
        {"cut, no restart", false, false, {{0, 128}, {128, 128}, {200, 56}, {512, 64}}},
        {"cut and restart", true, false, {{0, 128}, {128, 128}, {200, 56}, {512, 64}, {512, 88}, {512, 128}}},
        {"remove whole", false, true, {{0, 128}, {512, 64}}},
        {"remove whole wins over restart", true, true, {{0, 128}, {512, 64}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Cleared(notes, 256, 256, row.restart, row.removeWhole), row.expected) << row.what;
}

TEST(RhythmSettingsTest, ClearSectionLeavesOtherNotesAlone) {
    const std::vector<Span> notes = {{0, 128}, {300, 50}};
    EXPECT_EQ(Cleared(notes, 256, 0, true, false), notes);
    EXPECT_EQ(Cleared(notes, 1000, 256, true, false), notes);
    // A silent note outside the section stays: only what the section removes goes.
    PhraseDefinition definition;
    PhraseNote silent(0, 128, 60, 100);
    silent.pitch = PhraseNote::kSilentPitch;
    definition.notes.Add(silent);
    definition.notes.Add(PhraseNote(300, 50, 60, 100));
    definition.ClearSection(256, 256, false, false);
    ASSERT_EQ(definition.notes.end() - definition.notes.begin(), 1);
    EXPECT_EQ(definition.notes[0].startbeat, 0);
}

} // namespace
