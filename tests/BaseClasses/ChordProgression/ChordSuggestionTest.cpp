#include "BaseClasses/ChordProgression/ChordSuggestion.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class ChordSuggestionTest : public ::testing::Test {
protected:
    StandardHarmonyLibraries libraries;
    Scale cMajor{"Major", 0, nullptr};
    Scale aMinor = MakeScale("Minor", 9);
    Scale cMinor = MakeScale("Minor", 0);

    static Scale MakeScale(const char* name, int16 base) {
        Scale scale;
        scale.SetByName(name, base);
        return scale;
    }
};

std::vector<std::string> Texts(const ChordSuggestionList& list) {
    std::vector<std::string> out;
    for (int32 i = 0; i < list.CountItems(); ++i)
        out.emplace_back(list.ItemAt(i)->chord.Text());
    return out;
}

std::vector<std::string> Labels(const ChordSuggestionList& list) {
    std::vector<std::string> out;
    for (int32 i = 0; i < list.CountItems(); ++i)
        out.emplace_back(list.ItemAt(i)->label.Text());
    return out;
}

// The pitch classes a chord text sounds in a key: what a musician checks a suggestion against.
std::set<int32> PitchClasses(const char* text, const Scale& scale) {
    Chord chord = Chord::ChordFromText(text);
    chord.FromScaleDegrees(&scale, false);
    std::set<int32> out;
    for (int32 i = 0; i < chord.UsedNoteCount(); ++i)
        out.insert((chord.base + chord.notes[i]) % 12);
    return out;
}

std::set<int32> Notes(std::initializer_list<int32> pitchClasses) {
    return std::set<int32>(pitchClasses);
}

struct Owned : ChordSuggestionList {
    Owned() { ownsItems = true; }
};

} // namespace

TEST_F(ChordSuggestionTest, TonicFamilyOfIInCMajorIsExactlyIIImAndVIm) {
    Owned list;
    SuggestFamilySubstitutions(Chord::ChordFromText("C"), &cMajor, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"IIIm", "VIm"}));
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"(Family)", "(Family)"}));
    EXPECT_STREQ(list.ItemAt(0)->description.Text(), "from same tonic family (Tonic)");

    Owned sevenths;
    SuggestFamilySubstitutions(Chord::ChordFromText("Imaj7"), &cMajor, sevenths);
    EXPECT_EQ(Texts(sevenths), (std::vector<std::string>{"IIIm7", "VIm7"}));

    // A minor: the tonic family of Im (A C E) are III (C E G) and VI (F A C).
    Owned minor;
    SuggestFamilySubstitutions(Chord::ChordFromText("Am"), &aMinor, minor);
    EXPECT_EQ(Texts(minor), (std::vector<std::string>{"III", "VI"}));
    EXPECT_EQ(PitchClasses("III", aMinor), Notes({0, 4, 7}));
}

TEST_F(ChordSuggestionTest, InversionsShareTheNotesAndTheTritoneSubstituteOfG7IsDb7) {
    Owned minorSeventh;
    SuggestFamilySubstitutions(Chord::ChordFromText("Dm7"), &cMajor, minorSeventh);
    ASSERT_EQ(minorSeventh.CountItems(), 2);
    EXPECT_STREQ(minorSeventh.ItemAt(0)->chord.Text(), "IVmaj7");
    EXPECT_STREQ(minorSeventh.ItemAt(1)->label.Text(), "(Inversion)");
    // F6 holds the notes of Dm7: D F A C.
    EXPECT_EQ(PitchClasses(minorSeventh.ItemAt(1)->chord.Text(), cMajor), Notes({2, 5, 9, 0}));

    Owned dominant;
    SuggestFamilySubstitutions(Chord::ChordFromText("G7"), &cMajor, dominant);
    ASSERT_EQ(dominant.CountItems(), 2);
    EXPECT_STREQ(dominant.ItemAt(0)->chord.Text(), "VIIm7b5");
    EXPECT_STREQ(dominant.ItemAt(1)->label.Text(), "(Tritone)");
    // D-flat seventh: Db F Ab Cb, sharing G7's tritone B-F.
    EXPECT_EQ(PitchClasses(dominant.ItemAt(1)->chord.Text(), cMajor), Notes({1, 5, 8, 11}));

    Owned diminished;
    SuggestFamilySubstitutions(Chord::ChordFromText("Bdim7"), &cMajor, diminished);
    std::vector<std::string> inversions;
    for (int32 i = 0; i < diminished.CountItems(); ++i) {
        if (std::string(diminished.ItemAt(i)->label.Text()) == "(Inversion)") {
            EXPECT_EQ(PitchClasses(diminished.ItemAt(i)->chord.Text(), cMajor), Notes({11, 2, 5, 8}));
            inversions.emplace_back(diminished.ItemAt(i)->chord.Text());
        }
    }
    EXPECT_EQ(inversions.size(), 3u);
}

TEST_F(ChordSuggestionTest, SecondaryDominantsAndPassingChordsLeadIntoTheFollowingChord) {
    const struct {
        const char* following;
        const Scale* scale;
        std::vector<std::set<int32>> chords;
        std::vector<std::string> labels;
    } kCases[] = {
        // The chord a fifth above keeps the following chord's type: Am before Dm; C#dim and C#dim7
        // pass into Dm.
        {"Dm",
         &cMajor,
         {Notes({9, 0, 4}), Notes({1, 4, 7}), Notes({1, 4, 7, 10})},
         {"(Sec. Dominant)", "(Chromatic)", "(Chromatic)"}},
        // D before G, C before F.
        {"G", &cMajor, {Notes({2, 6, 9})}, {"(Sec. Dominant)"}},
        {"F", &cMajor, {Notes({0, 4, 7})}, {"(Sec. Dominant)"}},
        // A seventh chord stays one: D7 before G7.
        {"G7", &cMajor, {Notes({2, 6, 9, 0})}, {"(Sec. Dominant)"}},
        // Em before Am, and G#dim leads into Am.
        {"Am",
         &cMajor,
         {Notes({4, 7, 11}), Notes({8, 11, 2}), Notes({8, 11, 2, 5})},
         {"(Sec. Dominant)", "(Chromatic)", "(Chromatic)"}},
        // In A minor: Am before Dm, Bm before Em.
        {"Dm", &aMinor, {Notes({9, 0, 4})}, {"(Sec. Dominant)"}},
        {"Em", &aMinor, {Notes({11, 2, 6})}, {"(Sec. Dominant)"}},
        {"C", &cMajor, {}, {}},
        {"Bb", &cMajor, {}, {}},
        {"F#m", &cMajor, {}, {}},
    };
    for (const auto& c : kCases) {
        Owned list;
        SuggestApproachChords(nullptr, Chord::ChordFromText(c.following), c.scale, list);
        ASSERT_EQ(list.CountItems(), int32(c.chords.size())) << c.following;
        EXPECT_EQ(Labels(list), c.labels) << c.following;
        for (int32 i = 0; i < list.CountItems(); ++i)
            EXPECT_EQ(PitchClasses(list.ItemAt(i)->chord.Text(), *c.scale), c.chords[size_t(i)])
                << c.following << " " << list.ItemAt(i)->chord.Text();
    }
    Owned none;
    SuggestApproachChords(nullptr, Chord::ChordFromText("Dm"), nullptr, none);
    EXPECT_EQ(none.CountItems(), 0);
}

TEST_F(ChordSuggestionTest, BorrowedChordsComeFromTheParallelModes) {
    Owned major;
    SuggestBorrowedChords(Chord::ChordFromText("I"), &cMajor, major);
    EXPECT_EQ(Texts(major), (std::vector<std::string>{"Im", "I7", "Im7", "Im6", "Im7b5", "Iminmaj7"}));
    EXPECT_STREQ(major.ItemAt(0)->label.Text(), "(Aeolian +2)");

    Owned minor;
    SuggestBorrowedChords(Chord::ChordFromText("I"), &cMinor, minor);
    std::vector<std::string> fromMinor = Texts(minor);
    EXPECT_EQ(std::vector<std::string>(fromMinor.begin(), fromMinor.begin() + 5),
              (std::vector<std::string>{"I", "Imaj7", "I7", "Im6", "Im7b5"}));

    // The chords of C minor offered in C major: bVI (Ab), bVII (Bb) and iv (Fm), each made of C minor's
    // notes.
    const std::set<int32> cMinorNotes = Notes({0, 2, 3, 5, 7, 8, 10});
    const struct {
        const char* chord;
        const char* wanted;
        std::set<int32> notes;
    } kBorrowed[] = {{"Am", "bVI", Notes({8, 0, 3})},
                     {"Bdim", "bVII7", Notes({10, 2, 5, 8})},
                     {"F", "IVm", Notes({5, 8, 0})}};
    for (const auto& b : kBorrowed) {
        Owned list;
        SuggestBorrowedChords(Chord::ChordFromText(b.chord), &cMajor, list);
        const std::vector<std::string> texts = Texts(list);
        EXPECT_NE(std::find(texts.begin(), texts.end(), b.wanted), texts.end()) << b.chord;
        const std::set<int32> notes = PitchClasses(b.wanted, cMajor);
        EXPECT_EQ(notes, b.notes) << b.wanted;
        for (int32 pc : notes)
            EXPECT_TRUE(cMinorNotes.count(pc)) << b.wanted;
    }

    // The tables of III and VII as they stand: III first from Phrygian, and VII without a plain bVII.
    const struct {
        const char* chord;
        std::vector<std::string> texts;
        std::vector<std::string> labels;
    } kTables[] = {
        {"Em",
         {"III", "bIII", "bIIImaj7", "IIIm7b5", "bIII7", "bIIIm", "bIIIm7"},
         {"(Phrygian)", "(Dorian +2)", "(Dorian +1)", "(Mixolydian)", "(Phrygian)", "(Locrian)",
          "(Locrian)"}},
        {"Bdim",
         {"bVIImaj7", "VIIm", "VIIm7", "bVII7", "bVIIm7"},
         {"(Mixolydian +1)", "(Lydian)", "(Lydian)", "(Aeolian)", "(Phrygian +1)"}},
    };
    for (const auto& table : kTables) {
        Owned list;
        SuggestBorrowedChords(Chord::ChordFromText(table.chord), &cMajor, list);
        EXPECT_EQ(Texts(list), table.texts) << table.chord;
        EXPECT_EQ(Labels(list), table.labels) << table.chord;
    }

    // A root outside the scale gets nothing.
    Owned outside;
    SuggestBorrowedChords(Chord::ChordFromText("F#"), &cMajor, outside);
    SuggestFamilySubstitutions(Chord::ChordFromText("G#m"), &cMajor, outside);
    SuggestBorrowedChords(Chord::ChordFromText("C"), nullptr, outside);
    EXPECT_EQ(outside.CountItems(), 0);
}

// Every chord offered lies, in C, in each mode its description names.
TEST_F(ChordSuggestionTest, EveryBorrowedChordBelongsToTheModesItNames) {
    const char* const kModes[] = {"Ionian",  "Dorian",  "Phrygian",       "Lydian",       "Mixolydian",
                                  "Aeolian", "Locrian", "Harmonic Minor", "Melodic Minor"};
    int32 checked = 0;
    for (const char* chord : {"C", "Dm", "Em", "F", "G", "Am", "Bdim"}) {
        Owned list;
        SuggestBorrowedChords(Chord::ChordFromText(chord), &cMajor, list);
        for (int32 i = 0; i < list.CountItems(); ++i) {
            // The major III the table offers from Phrygian is the one entry whose notes are not all
            // Phrygian's.
            if (std::string(list.ItemAt(i)->chord.Text()) == "III")
                continue;
            const std::string description = list.ItemAt(i)->description.Text();
            const std::set<int32> notes = PitchClasses(list.ItemAt(i)->chord.Text(), cMajor);
            ASSERT_FALSE(notes.empty()) << list.ItemAt(i)->chord.Text();
            for (const char* mode : kModes) {
                if (description.find(mode) == std::string::npos)
                    continue;
                const Scale scale = MakeScale(mode, 0);
                for (int32 pc : notes)
                    EXPECT_TRUE(scale.ContainsPitchClass(int16(pc)))
                        << list.ItemAt(i)->chord.Text() << " " << mode;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 50);
}
