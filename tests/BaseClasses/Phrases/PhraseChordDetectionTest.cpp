#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/ChordSegment.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Chord type name, root, bass, start, length.
using Detected = std::tuple<std::string, int32, int32, int32, int32>;

class PhraseChordDetectionTest : public ::testing::Test {
protected:
    void SetUp() override { ModelSettings::ResetAll(); }
    void TearDown() override { ModelSettings::ResetAll(); }

    static std::unique_ptr<Phrase> Melody(int32 start, int32 length, const std::vector<PhraseNote>& notes) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->start = start;
        phrase->SetLength(length);
        for (const PhraseNote& note : notes)
            phrase->definition.AddNote(note);
        return phrase;
    }

    // Quarter notes from the tick, one per pitch.
    static void Arpeggio(std::vector<PhraseNote>& notes, int32 from, std::initializer_list<int32> pitches) {
        int32 at = from;
        for (int32 pitch : pitches) {
            notes.emplace_back(at, 256, pitch, 100);
            at += 256;
        }
    }

    std::vector<Detected> Detect(Phrase& phrase, int16 bassLimit = 0, bool mergeEqual = true) {
        CxList out;
        phrase.DetectChords(4, 0, libraries.chords, out, mergeEqual, bassLimit);
        std::vector<Detected> result;
        for (int32 i = 0; i < out.CountItems(); ++i) {
            std::unique_ptr<Chord> chord(static_cast<Chord*>(out.ItemAt(i)));
            result.emplace_back(chord->name, chord->base, chord->bass, chord->start, chord->length);
        }
        return result;
    }

    StandardHarmonyLibraries libraries;
};

TEST_F(PhraseChordDetectionTest, DetectionTable) {
    struct Row {
        const char* what;
        int32 start;
        int32 length;
        std::vector<PhraseNote> notes;
        int16 bassLimit;
        std::vector<Detected> expected;
    };
    std::vector<Row> rows;
    {
        // The phrase ends on a beat: the last chord ends half a beat early.
        Row row{"arpeggiated C, Cm and G7, one bar each", 0, 3072, {}, 0, {}};
        Arpeggio(row.notes, 0, {60, 64, 67, 72});
        Arpeggio(row.notes, 1024, {60, 63, 67, 72});
        Arpeggio(row.notes, 2048, {55, 59, 62, 65});
        row.expected = {{"Major", 0, -1, 0, 1024}, {"Minor", 0, -1, 1024, 1024}, {"7th", 7, -1, 2048, 896}};
        rows.push_back(row);
    }
    {
        Row row{"two bars of C become one chord", 0, 2048, {}, 0, {}};
        Arpeggio(row.notes, 0, {60, 64, 67});
        Arpeggio(row.notes, 1024, {64, 67, 72, 76});
        row.expected = {{"Major", 0, -1, 0, 1920}};
        rows.push_back(row);
    }
    {
        // Four pitch classes: the bar is split where that leaves no chord tone unheard. (Had G sounded
        // from beat 1 with C, C5 there and Fmaj9 over the rest would have been found first.)
        Row row{"a bar in two halves: C then F", 0, 1024, {}, 0, {}};
        Arpeggio(row.notes, 0, {60, 64});
        row.notes.emplace_back(256, 256, 67, 100);
        Arpeggio(row.notes, 512, {65, 69});
        row.notes.emplace_back(512, 512, 72, 100);
        row.expected = {{"Major", 0, -1, 0, 512}, {"Major", 5, -1, 512, 384}};
        rows.push_back(row);
    }
    {
        // A start in the middle of a beat moves the first chord half a beat later; the end at 1152 is
        // also within half a beat after a beat.
        Row row{"start at half a beat", 128, 1024, {}, 0, {}};
        Arpeggio(row.notes, 0, {60, 64, 67, 72});
        row.expected = {{"Major", 0, -1, 128, 768}};
        rows.push_back(row);
    }
    {
        Row row{"the lowest note below the bass limit is the bass", 0, 1024, {}, 48, {}};
        row.notes.emplace_back(0, 1024, 38, 100);
        Arpeggio(row.notes, 0, {60, 64, 67});
        row.expected = {{"Major", 0, 2, 0, 896}};
        rows.push_back(row);
    }
    {
        Row row{"without a bass limit that note is a chord tone", 0, 1024, {}, 0, {}};
        row.notes.emplace_back(0, 1024, 38, 100);
        Arpeggio(row.notes, 0, {60, 64, 67});
        row.expected = {{"Add 9", 0, -1, 0, 896}};
        rows.push_back(row);
    }
    {
        // Bar 2 holds only a cluster sounding on from bar 1: no chord, no onset, so it joins bar 1's
        // chordless end; C keeps the first three beats (and, as the last chord, loses half a beat).
        Row row{"a chordless bar without onsets joins the previous one", 0, 2048, {}, 0, {}};
        Arpeggio(row.notes, 0, {60, 64, 67});
        for (int32 pitch : {61, 62, 66, 67, 68})
            row.notes.emplace_back(768, 1280, pitch, 100);
        row.expected = {{"Major", 0, -1, 0, 640}};
        rows.push_back(row);
    }
    {
        Row row{"fewer pitch classes without a chord stay chordless", 0, 2048, {}, 0, {}};
        Arpeggio(row.notes, 0, {60, 64, 67});
        Arpeggio(row.notes, 1024, {60, 61, 62});
        row.expected = {{"Major", 0, -1, 0, 896}};
        rows.push_back(row);
    }
    rows.push_back({"an empty phrase has no chord", 0, 2048, {}, 0, {}});
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto phrase = Melody(row.start, row.length, row.notes);
        EXPECT_EQ(Detect(*phrase, row.bassLimit), row.expected);
    }
}

TEST_F(PhraseChordDetectionTest, NotesJustBeforeABeatBelongToIt) {
    // With the default imprecision of 24 ticks, 236 of a beat starts the next one, 231 does not; the
    // phrase's own offset into its beat counts.
    auto phrase = Melody(
        0, 1024,
        {PhraseNote(236, 20, 60, 100), PhraseNote(231, 25, 64, 100), PhraseNote(512 + 250, 6, 67, 100)});
    Detect(*phrase);
    EXPECT_EQ(phrase->definition.notes[0].startoffset, -20);
    EXPECT_EQ(phrase->definition.notes[1].startoffset, 0);
    EXPECT_EQ(phrase->definition.notes[2].startoffset, -6);
    EXPECT_EQ(phrase->definition.notes[0].NominalStart(), 256);

    auto shifted = Melody(100, 1024, {PhraseNote(136, 20, 60, 100)});
    Detect(*shifted);
    EXPECT_EQ(shifted->definition.notes[0].startoffset, -20) << "236 into the song's beat";

    ScopedModelSetting none(ModelSetting::kMidiAnalysisAllowedImprecision, 0);
    auto strict = Melody(0, 1024, {PhraseNote(255, 20, 60, 100)});
    Detect(*strict);
    EXPECT_EQ(strict->definition.notes[0].startoffset, 0);
}

TEST_F(PhraseChordDetectionTest, WhatASpanHears) {
    struct Heard {
        bool found;
        int32 pitchclasses;
        std::string chord;
        int32 missing;
    };
    struct Row {
        const char* what;
        Heard heard;
        std::vector<PhraseNote> notes;
    };
    const auto n = [](int32 start, int32 length, int32 pitch) {
        return PhraseNote(start, length, pitch, 100);
    };
    const std::vector<Row> rows = {
        {"C E G", {true, 3, "Major", 0}, {n(256, 256, 60), n(300, 100, 64), n(400, 50, 67)}},
        {"a note shorter than 16 ticks is not heard",
         {true, 3, "Major", 0},
         {n(256, 256, 60), n(256, 256, 64), n(256, 256, 67), n(300, 15, 66)}},
        {"a note from 100 ticks before lasting 300 sounds in the span",
         {true, 3, "Major", 0},
         {n(156, 300, 61), n(256, 256, 65), n(256, 256, 68)}},
        {"one lasting 280 does not: F and G# leave the root unheard",
         {true, 2, "Major", 1},
         {n(156, 280, 61), n(256, 256, 65), n(256, 256, 68)}},
        {"a note after the span is not heard",
         {true, 3, "Major", 0},
         {n(256, 256, 60), n(256, 256, 64), n(256, 256, 67), n(512, 256, 61)}},
        {"C C# D fits no chord", {false, 3, "New", 0}, {n(256, 256, 60), n(256, 256, 61), n(256, 256, 62)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto phrase = Melody(0, 1024, row.notes);
        ChordSegment segment;
        Chord found;
        EXPECT_EQ(phrase->FindChordsInRange(256, 512, 0, libraries.chords, &found, segment), row.heard.found);
        EXPECT_EQ(segment.pitchclasses, row.heard.pitchclasses);
        if (row.heard.found) {
            EXPECT_EQ(std::string(found.name), row.heard.chord);
            EXPECT_EQ(segment.missing, row.heard.missing);
        } else if (!row.heard.chord.empty()) {
            ASSERT_FALSE(segment.candidates.empty());
            EXPECT_EQ(std::string(segment.candidates[0].name), row.heard.chord);
            EXPECT_EQ(segment.candidates[0].notecount, 3);
            EXPECT_EQ(segment.candidates[0].notes[2], 2);
        }
    }
    // A note without a pitch makes the span unreadable.
    auto odd = Melody(0, 1024, {PhraseNote(256, 256, 60, 100), PhraseNote(256, 256, -3, 100)});
    ChordSegment segment;
    EXPECT_FALSE(odd->FindChordsInRange(256, 512, 0, libraries.chords, nullptr, segment));
}

TEST_F(PhraseChordDetectionTest, AllCandidatesAreSortedWithThePartialOnes) {
    // C E G Bb: every chord holding all four, sorted by unheard tones; the partial matches are chords made
    // only of heard notes, with heard notes left over.
    int32 presence[128] = {};
    presence[60] = 1;
    presence[64] = 1;
    presence[67] = 1;
    presence[70] = 1;
    ChordSegment record;
    EXPECT_EQ(MatchLibraryChords(presence, true, 0, libraries.chords, &record), 4);
    EXPECT_EQ(presence[0], 0);
    EXPECT_EQ(presence[3], 10);
    EXPECT_EQ(record.missing, ChordSegment::kSortedCandidates);
    ASSERT_GE(record.matches, 2);
    EXPECT_EQ(std::string(record.candidates[0].name), "7th");
    EXPECT_EQ(record.candidates[0].symbol[0], 0);
    EXPECT_LE(record.candidates[0].symbol[0], record.candidates[1].symbol[0]);
    ASSERT_GT(record.partials, 0);
    for (int32 i = 0; i < record.partials; ++i)
        EXPECT_LT(record.partialcandidates[size_t(i)].symbol[0], 4);
    EXPECT_EQ(std::string(record.partialcandidates[0].name), "Major") << "one heard note left over";
}

} // namespace
