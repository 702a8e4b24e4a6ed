// The phrase detection searched through its index against the detection as it was (kept in
// ReferencePhraseDetection.h): the same phrases wherever the old one kept every note once and no phrases
// overlapped, and otherwise every note kept once without overlaps. The cancel request is looked at
// inside every loop of the import, and a file of pathological timing imports with little work.
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Midi/MidiHarmony.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "tests/BaseClasses/Midi/CompositionDigest.h"
#include "tests/BaseClasses/Midi/NonRepeatingMusic.h"
#include "tests/BaseClasses/Midi/ReferencePhraseDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kBeat = 256;

// The five detection options, set for one scope and put back after it.
struct Options {
    int32 preferred = MidiImportOptions::kPhraseSizeOneBar;
    int32 minimum = 3;
    int32 maximum = 8;
    int32 ghosts = 0;
};
class OptionsScope {
public:
    explicit OptionsScope(const Options& o) { Apply(o); }
    ~OptionsScope() { Apply(Options{}); }
    OptionsScope(const OptionsScope&) = delete;
    OptionsScope& operator=(const OptionsScope&) = delete;

private:
    static void Apply(const Options& o) {
        MidiImportOptions::preferredPhraseSize = o.preferred;
        MidiImportOptions::minimumPhraseLength = o.minimum;
        MidiImportOptions::maximumPhraseLength = o.maximum;
        MidiImportOptions::useGhostPhrases = o.ghosts;
    }
};

// Each note carries its number in a field the detection copies untouched, to follow it into the phrases.
int32 Id(const PhraseNote& note) {
    return note.artihash2;
}

struct Piece {
    std::unique_ptr<Phrase> source;
    int32 notes = 0;
};

// A seeded track: motifs of a few beats played again with small changes (a note moved by a few ticks or
// by a whole 20, a pitch changed, a note left out or added, a note ringing on past the motif's end),
// free passages between them, notes just before a beat carrying their snap offset; absolute,
// chord-relative or bass notes.
Piece MakePiece(uint64 seed) {
    MusicRandom random{seed};
    PhraseDefinition definition;
    int32 id = 0;
    const int32 kind = random.Below(3);
    const bool legato = random.Below(4) == 0;
    auto add = [&](int64 at, int32 length, int32 pitch) {
        PhraseNote note(int32(std::max<int64>(at, 0)), std::max(length, 1), pitch, 100);
        if (kind == 1) {
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = int8(pitch % 4);
            note.octaveoffset = int8(pitch / 12 - 5);
        } else if (kind == 2 && pitch < 52) {
            note.noteflags = PhraseNote::kBassNote;
            note.octaveoffset = int8(pitch % 3);
        }
        const int32 into = note.startbeat % kBeat;
        if (into > kBeat - 24)
            note.startoffset = into - kBeat;
        note.artihash2 = id++;
        definition.AddNote(note);
    };
    int64 at = 0;
    const int32 sections = 2 + random.Below(2);
    for (int32 section = 0; section < sections; ++section) {
        const int32 beats = 2 + random.Below(5);
        struct Motif {
            int32 start, length, pitch;
        };
        std::vector<Motif> motif;
        for (int32 t = 0; t < beats * kBeat;) {
            // Legato pieces tie notes over beats; the others end them before the beat mostly.
            const int32 room = kBeat - t % kBeat;
            const int32 length = legato || random.Below(12) == 0 ? 32 * (1 + random.Below(8))
                                                                 : 32 * (1 + random.Below(room / 32));
            motif.push_back({t, length - random.Below(12), 40 + random.Below(30)});
            if (random.Below(5) == 0)
                motif.push_back({t, length - 4, 40 + random.Below(30)});
            t += length + (random.Below(4) == 0 ? 64 : 0);
        }
        const int32 times = 1 + random.Below(3);
        for (int32 time = 0; time < times; ++time) {
            for (const Motif& m : motif) {
                int32 shift = 0, pitch = m.pitch, length = m.length;
                if (time > 0) {
                    const int32 change = random.Below(24);
                    if (change == 0)
                        continue;
                    if (change == 1)
                        shift = random.Below(2) == 0 ? 20 : -6;
                    else if (change == 2)
                        pitch += 1;
                    else if (change == 3)
                        add(at + m.start + 64, 40, pitch + 3);
                    else if (change == 4 && random.Below(6) == 0)
                        length += 300 + random.Below(300);
                }
                if (m.start + shift + length > beats * kBeat && time == 0)
                    length = beats * kBeat - m.start - shift;
                add(at + m.start + shift, length, pitch);
            }
            at += int64(beats) * kBeat;
        }
        const int32 free = random.Below(2) * 4;
        for (int32 k = 0; k < free * 2; ++k)
            add(at + k * 128 + random.Below(40), 40 + random.Below(legato ? 300 : 80), 40 + random.Below(30));
        at += int64(free) * kBeat;
    }
    definition.SortNotes();
    int32 end = 0;
    for (int32 i = 0; i < definition.CountNotes(); ++i)
        end = std::max(end, definition.NoteAt(i).End());
    definition.length = (end + kBeat - 1) / kBeat * kBeat;
    Piece piece;
    piece.source = std::make_unique<Phrase>(&definition);
    piece.source->start = 4 * kBeat;
    piece.notes = definition.CountNotes();
    return piece;
}

// Whether every note of the piece lies in exactly one phrase and no two phrases overlap.
bool Sound(const std::vector<std::unique_ptr<Phrase>>& phrases, int32 notes, std::string& why) {
    std::vector<int32> seen(size_t(notes), 0);
    std::vector<std::pair<int64, int64>> spans;
    for (const auto& phrase : phrases) {
        const PhraseDefinition& definition = *phrase->Definition();
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            seen[size_t(Id(definition.NoteAt(i)))] += 1;
        spans.emplace_back(phrase->start, int64(phrase->start) + phrase->length);
    }
    for (int32 i = 0; i < notes; ++i)
        if (seen[size_t(i)] != 1) {
            why = "note " + std::to_string(i) + " in " + std::to_string(seen[size_t(i)]) + " phrases";
            return false;
        }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) {
            why = "phrases at " + std::to_string(spans[i - 1].first) + " and " +
                  std::to_string(spans[i].first) + " overlap";
            return false;
        }
    return true;
}

// The phrases as text: start, length, name, ghost source, and every note's number and place.
std::string Describe(const std::vector<std::unique_ptr<Phrase>>& phrases) {
    std::string out;
    for (const auto& phrase : phrases) {
        int32 ghostOf = -1;
        for (size_t k = 0; k < phrases.size(); ++k)
            if (phrase->source == phrases[k].get())
                ghostOf = int32(k);
        const PhraseDefinition& definition = *phrase->Definition();
        out += std::to_string(phrase->start) + "+" + std::to_string(phrase->length) + " '" +
               definition.name.Text() + "' ghost " + std::to_string(ghostOf) + ":";
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            out += " " + std::to_string(Id(definition.NoteAt(i))) + "@" +
                   std::to_string(definition.NoteAt(i).startbeat);
        out += "\n";
    }
    return out;
}

TEST(MidiPhraseDetection, TheIndexedSearchFindsWhatComparingEveryWindowFound) {
    const Options options[] = {{},
                               {MidiImportOptions::kPhraseSizeNone, 3, 8, 0},
                               {MidiImportOptions::kPhraseSizeTwoBars, 2, 6, 1},
                               {MidiImportOptions::kPhraseSizeOneBar, 1, 4, 1},
                               {MidiImportOptions::kPhraseSizeNone, 4, 3, 0}};
    int32 same = 0, mended = 0, grouped = 0;
    for (uint64 seed = 1; seed <= 60; ++seed) {
        for (size_t o = 0; o < std::size(options); ++o) {
            OptionsScope scope(options[o]);
            const int32 unit = seed % 3 == 0 ? 3 : 4;
            SCOPED_TRACE("seed " + std::to_string(seed) + " options " + std::to_string(o));
            Piece piece = MakePiece(seed);
            int32 oldCounter = 1, newCounter = 1;
            const auto before = reference::DetectPhrases(*piece.source, "Bass", unit, oldCounter);
            std::vector<std::unique_ptr<Phrase>> after;
            ASSERT_TRUE(DetectPhrases(*piece.source, "Bass", unit, newCounter, after));
            std::string why;
            ASSERT_TRUE(Sound(after, piece.notes, why)) << why << "\n" << Describe(after);
            if (Sound(before, piece.notes, why)) {
                ASSERT_EQ(Describe(after), Describe(before));
                EXPECT_EQ(newCounter, oldCounter);
                ++same;
            } else {
                ++mended;
            }
            for (const auto& phrase : after)
                grouped +=
                    std::string(phrase->Definition()->name.Text()).find_first_of("AB") != std::string::npos ||
                    phrase->source != nullptr;
        }
    }
    // Many pieces compare phrase for phrase (legato ones mostly did overlap before), and among them
    // groups of repeats and variations.
    EXPECT_GT(same, 100) << mended;
    EXPECT_GT(mended, 20);
    EXPECT_GT(grouped, 50);
}

// Block chords of chord-relative notes, their ends up to 40 ticks apart, played again with their lengths
// kept or moved by up to 24 ticks: whether a repeat's first chord note takes the counterparts of the others
// first depends on those few ticks, so the windows the search skips for that reason must be the ones the
// comparison would turn down.
Piece MakeChordPiece(uint64 seed) {
    MusicRandom random{seed};
    PhraseDefinition definition;
    int32 id = 0;
    std::vector<std::vector<int32>> bar; // per chord: start, then each note's length
    const int32 chords = 2 + random.Below(3);
    for (int32 c = 0; c < chords; ++c) {
        const int32 length = kBeat * (1 + random.Below(2)) - 8;
        std::vector<int32> chord{c == 0 ? 0 : bar.back()[0] + kBeat * (1 + random.Below(2))};
        for (int32 k = 0; k < 3; ++k)
            chord.push_back(length - random.Below(1 + random.Below(3) * 20));
        bar.push_back(chord);
    }
    const int32 span = (bar.back()[0] / kBeat + 3) * kBeat;
    const int32 times = 3 + random.Below(4);
    for (int32 time = 0; time < times; ++time) {
        for (const auto& chord : bar) {
            for (int32 k = 0; k < 3; ++k) {
                const int32 moved = time > 0 && random.Below(2) == 0 ? random.Below(25) : 0;
                PhraseNote note(time * span + chord[0], std::max(chord[size_t(k) + 1] - moved, 1), 60, 100);
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8(k);
                note.artihash2 = id++;
                definition.AddNote(note);
            }
        }
    }
    definition.SortNotes();
    definition.length = times * span;
    Piece piece;
    piece.source = std::make_unique<Phrase>(&definition);
    piece.notes = definition.CountNotes();
    return piece;
}

TEST(MidiPhraseDetection, BlockChordsGroupAsComparingEveryWindowGroupedThem) {
    int32 same = 0, grouped = 0;
    for (uint64 seed = 1; seed <= 40; ++seed) {
        OptionsScope scope({MidiImportOptions::kPhraseSizeNone, 1 + int32(seed % 3), 6, 0});
        SCOPED_TRACE("seed " + std::to_string(seed));
        Piece piece = MakeChordPiece(seed);
        int32 oldCounter = 1, newCounter = 1;
        const auto before = reference::DetectPhrases(*piece.source, "Chords", 4, oldCounter);
        std::vector<std::unique_ptr<Phrase>> after;
        ASSERT_TRUE(DetectPhrases(*piece.source, "Chords", 4, newCounter, after));
        std::string why;
        ASSERT_TRUE(Sound(after, piece.notes, why)) << why << "\n" << Describe(after);
        if (!Sound(before, piece.notes, why))
            continue;
        ASSERT_EQ(Describe(after), Describe(before));
        ++same;
        // Phrases sharing a name belong to one group of repeats.
        std::vector<std::string> names;
        for (const auto& phrase : after)
            names.emplace_back(phrase->Definition()->name.Text());
        std::sort(names.begin(), names.end());
        grouped += std::adjacent_find(names.begin(), names.end()) != names.end() ||
                   std::any_of(names.begin(), names.end(), [](const std::string& name) {
                       return name.find_first_of("AB") != std::string::npos;
                   });
    }
    EXPECT_GT(same, 20);
    EXPECT_GT(grouped, 5) << same;
}

// A bar played again with one note moved by more than the slack at both ends: while the note still
// overlaps its place the comparison marks it partial and the bar is a variation; moved off its place it is
// unmarked and the bars are no group. The quick test before the comparison must tell the two apart.
TEST(MidiPhraseDetection, ANoteMovedPastTheSlackVariesTheBarOnlyWhileItOverlapsItsPlace) {
    OptionsScope scope(Options{});
    const struct {
        int32 shift;
        bool variation;
    } cases[] = {{24, true}, {-40, true}, {260, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift));
        PhraseDefinition definition;
        int32 id = 0;
        for (int32 bar = 0; bar < 2; ++bar)
            for (int32 k = 0; k < 3; ++k) {
                const int32 shift = bar == 1 && k == 2 ? c.shift : 0;
                PhraseNote note(bar * 4 * kBeat + k * kBeat + shift, 200, 60, 100);
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8(k);
                note.artihash2 = id++;
                definition.AddNote(note);
            }
        definition.SortNotes();
        definition.length = 8 * kBeat;
        Phrase source(&definition);
        int32 oldCounter = 1, newCounter = 1;
        const auto before = reference::DetectPhrases(source, "Line", 4, oldCounter);
        std::vector<std::unique_ptr<Phrase>> after;
        ASSERT_TRUE(DetectPhrases(source, "Line", 4, newCounter, after));
        EXPECT_EQ(Describe(after), Describe(before));
        const bool varied = std::any_of(after.begin(), after.end(), [](const auto& phrase) {
            return std::string(phrase->Definition()->name.Text()) == "Line 1A";
        });
        EXPECT_EQ(varied, c.variation) << Describe(after);
    }
}

// A bar holding one more note than the others, a bass note ringing 463 ticks past the bar's end: the old
// search made that bar a repeat and the note belonged to no phrase. Now the bars the note rings across
// are no repeats, and the note stays in the phrase that holds them.
TEST(MidiPhraseDetection, ANoteRingingPastARepeatStaysInTheComposition) {
    OptionsScope scope(Options{});
    PhraseDefinition definition;
    int32 id = 0;
    for (int32 bar = 0; bar < 4; ++bar)
        for (int32 beat = 0; beat < 4; ++beat) {
            PhraseNote note((bar * 4 + beat) * kBeat, 200, 60 + 2 * beat, 100);
            note.artihash2 = id++;
            definition.AddNote(note);
        }
    PhraseNote bass(2 * 4 * kBeat + 3 * kBeat + 130, 463, 36, 100);
    bass.artihash2 = id++;
    definition.AddNote(bass);
    definition.SortNotes();
    definition.length = 16 * kBeat + kBeat;
    Phrase source(&definition);
    int32 counter = 1;
    const auto before = reference::DetectPhrases(source, "Riff", 4, counter);
    std::string why;
    EXPECT_FALSE(Sound(before, id, why));
    EXPECT_EQ(why, "note 16 in 0 phrases");
    counter = 1;
    std::vector<std::unique_ptr<Phrase>> after;
    ASSERT_TRUE(DetectPhrases(source, "Riff", 4, counter, after));
    EXPECT_TRUE(Sound(after, id, why)) << why << "\n" << Describe(after);
    // The second bar still repeats the first.
    int32 repeats = 0;
    for (const auto& phrase : after)
        repeats += std::string(phrase->Definition()->name.Text()) == "Riff 1";
    EXPECT_EQ(repeats, 2) << Describe(after);
}

class MidiImportWholeTest : public ::testing::Test {
protected:
    std::unique_ptr<MidiImporter> Opened(const MidiFixture& fixture) {
        const std::string path = folder.Path() + "/import.mid";
        fixture.Save(path);
        auto importer = std::make_unique<MidiImporter>("midiimporter", nullptr, false);
        importer->imprecision = 24;
        std::string message;
        importer->Open(path.c_str(), message);
        return importer;
    }
    static int64 NotesRead(const MidiImporter& importer) {
        int64 notes = 0;
        for (const auto& record : importer.file.tracks)
            notes += int64(record->notes.size());
        return notes;
    }
    // Notes in the composition's phrases, and whether any two phrases of a track overlap.
    static int64 NotesKept(Song& song, bool& overlap) {
        int64 notes = 0;
        overlap = false;
        for (int32 t = 0; t < song.CountTracks(); ++t) {
            Track* track = song.TrackAt(t);
            std::vector<std::pair<int64, int64>> spans;
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                Phrase* phrase = track->TrackPhraseAt(i);
                notes += phrase->Definition()->CountNotes();
                spans.emplace_back(phrase->start, int64(phrase->start) + phrase->length);
            }
            std::sort(spans.begin(), spans.end());
            for (size_t i = 1; i < spans.size(); ++i)
                overlap = overlap || spans[i].first < spans[i - 1].second;
        }
        return notes;
    }

    StandardHarmonyLibraries libraries;
    TempFolder folder;
};

TEST_F(MidiImportWholeTest, EveryNoteOfANonRepeatingFileIsInOnePhrase) {
    OptionsScope scope(Options{});
    auto importer = Opened(NonRepeatingMusic(1600, 8, 5));
    ASSERT_EQ(NotesRead(*importer), 1600);
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
    ASSERT_NE(song, nullptr);
    bool overlap = true;
    EXPECT_EQ(NotesKept(*song, overlap), 1600);
    EXPECT_FALSE(overlap);
    EXPECT_GT(song->TrackAt(0)->TrackPhraseCount(), 10);
}

// The bench's non-repeating files of 5,000 and 50,000 notes build the composition they built when these
// digests were taken: the same phrases, names, ghosts and notes, so that a faster search is held to the
// same result and not only to as many phrases. Each phrase holds room for its own notes only, not for the
// note list's step of a hundred and more.
TEST_F(MidiImportWholeTest, TheBenchsFilesBuildTheSameCompositionAsBefore) {
    OptionsScope scope(Options{});
    const struct {
        int32 notes;
        int32 phrases;
        uint64 digest;
    } files[] = {{5000, 522, 0xa221c24d1347db08ull}, {50000, 5362, 0x7b2ae78cdb6ea4d8ull}};
    for (const auto& file : files) {
        SCOPED_TRACE(std::to_string(file.notes) + " notes");
        auto importer = Opened(NonRepeatingMusic(file.notes, 16, 92));
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
        ASSERT_NE(song, nullptr);
        int32 phrases = 0, roomy = 0;
        for (int32 t = 0; t < song->CountTracks(); ++t) {
            Track* track = song->TrackAt(t);
            phrases += track->TrackPhraseCount();
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                const PhraseNoteArray& notes = track->TrackPhraseAt(i)->Definition()->notes;
                roomy += notes.Capacity() > std::max(notes.count, 1) ? 1 : 0;
            }
        }
        EXPECT_EQ(phrases, file.phrases);
        EXPECT_EQ(roomy, 0);
        EXPECT_EQ(CompositionDigest(*song), file.digest);
    }
}

// Cancelled at any look, the import ends at that very look with nothing built; the looks come from
// inside the loops (the detection alone looks at least once a beat of every track).
TEST_F(MidiImportWholeTest, ACancelEndsTheImportAtTheLookThatSeesIt) {
    OptionsScope scope(Options{});
    auto importer = Opened(NonRepeatingMusic(600, 3, 9));
    int64 looks = 0;
    std::atomic<bool> cancel{false};
    int64 cancelAt = -1;
    const std::function<void()> look = [&] {
        if (++looks == cancelAt)
            cancel = true;
    };
    std::unique_ptr<Song> whole(importer->ImportTracks(nullptr, ImportCancel(&cancel, &look)));
    ASSERT_NE(whole, nullptr);
    const int64 total = looks;
    const int64 beats =
        whole->TrackAt(0)->TrackPhraseAt(whole->TrackAt(0)->TrackPhraseCount() - 1)->start / kBeat;
    EXPECT_GT(total, beats);
    for (int64 k = 1; k <= 12; ++k) {
        cancelAt = std::max<int64>(1, total * k / 12);
        looks = 0;
        cancel = false;
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr, ImportCancel(&cancel, &look)));
        EXPECT_EQ(song, nullptr) << cancelAt;
        EXPECT_EQ(looks, cancelAt);
    }

    ImportedMidiFile& file = importer->file;
    MidiHarmonyOptions options;
    looks = 0;
    cancelAt = -1;
    cancel = false;
    MidiHarmonyResult result;
    ASSERT_TRUE(AnalyseMidiHarmony(file, options, ImportCancel(&cancel, &look), result));
    const int64 analysis = looks;
    EXPECT_GT(analysis, 4);
    for (int64 k = 1; k <= 4; ++k) {
        cancelAt = std::max<int64>(1, analysis * k / 4);
        looks = 0;
        cancel = false;
        MidiHarmonyResult cancelled;
        EXPECT_FALSE(AnalyseMidiHarmony(file, options, ImportCancel(&cancel, &look), cancelled));
        EXPECT_EQ(looks, cancelAt);
    }
}

// The tracks searched side by side end as each searched alone would leave it, also when each takes its
// phrases as its search ends (with the ids taking them in order gives); a cancel seen by one search stops
// them all and leaves every track as it was.
TEST_F(MidiImportWholeTest, TracksSearchedTogetherEndAsEachSearchedAlone) {
    OptionsScope scope(Options{});
    auto importer = Opened(NonRepeatingMusic(2400, 6, 17));
    importer->autoDetectPhrases = 0;
    std::unique_ptr<Song> together(importer->ImportTracks(nullptr));
    std::unique_ptr<Song> alone(importer->ImportTracks(nullptr));
    std::unique_ptr<Song> early(importer->ImportTracks(nullptr));
    ASSERT_NE(together, nullptr);
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(early, nullptr);
    std::vector<Track*> tracks;
    for (int32 t = 0; t < together->CountTracks(); ++t)
        tracks.push_back(together->TrackAt(t));
    auto phraseCounts = [](Song& song) {
        std::vector<int32> counts;
        for (int32 t = 0; t < song.CountTracks(); ++t)
            counts.push_back(song.TrackAt(t)->TrackPhraseCount());
        return counts;
    };
    const std::vector<int32> before = phraseCounts(*together);

    int64 looks = 0;
    std::atomic<bool> cancel{false};
    const std::function<void()> look = [&] {
        if (++looks == 50)
            cancel = true;
    };
    EXPECT_FALSE(DetectTracksPhrases(tracks, 4, ImportCancel(&cancel, &look)));
    EXPECT_EQ(looks, 50);
    EXPECT_EQ(phraseCounts(*together), before);

    ASSERT_TRUE(DetectTracksPhrases(tracks, 4));
    for (int32 t = 0; t < alone->CountTracks(); ++t)
        ASSERT_TRUE(DetectTrackPhrases(alone->TrackAt(t), 4));
    for (Song* song : {together.get(), alone.get()})
        for (int32 t = 0; t < song->CountTracks(); ++t)
            song->TrackAt(t)->UpdateRange(0, reference::kWholeRange);
    EXPECT_GT(phraseCounts(*together)[0], before[0]);
    EXPECT_EQ(phraseCounts(*together), phraseCounts(*alone));
    EXPECT_EQ(CompositionDigest(*together), CompositionDigest(*alone));

    std::vector<Track*> taken;
    std::vector<Track*> earlyTracks;
    for (int32 t = 0; t < early->CountTracks(); ++t)
        earlyTracks.push_back(early->TrackAt(t));
    ASSERT_TRUE(DetectTracksPhrases(earlyTracks, 4, {}, [&](Track* track) {
        taken.push_back(track);
        track->UpdateRange(0, reference::kWholeRange);
    }));
    std::vector<Track*> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    std::sort(earlyTracks.begin(), earlyTracks.end());
    EXPECT_EQ(sorted, earlyTracks);
    EXPECT_EQ(CompositionDigest(*early), CompositionDigest(*alone));
    auto ids = [](Song& song) {
        std::vector<int32> out;
        for (int32 t = 0; t < song.CountTracks(); ++t)
            for (int32 i = 0; i < song.TrackAt(t)->TrackPhraseCount(); ++i)
                out.push_back(song.TrackAt(t)->TrackPhraseAt(i)->id);
        return out;
    };
    EXPECT_EQ(ids(*early), ids(*alone));
    EXPECT_EQ(early->nextPhraseId, alone->nextPhraseId);
}

// A tiny file whose one note lasts almost the composition's whole range and whose other comes at its end:
// tens of thousands of beats with nothing to compare. The work (counted in looks at the cancel request,
// one a searched beat) stays in proportion to the beats, and both notes are kept.
TEST_F(MidiImportWholeTest, AFileOfPathologicalTimingImportsWithLittleWork) {
    OptionsScope scope(Options{});
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 3000000).Note(3000000, 0, 62, 10);
    const std::string bytes = fixture.Bytes();
    EXPECT_LT(bytes.size(), 60u);
    auto importer = Opened(fixture);
    int64 looks = 0;
    const std::function<void()> look = [&] { ++looks; };
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr, ImportCancel(nullptr, &look)));
    ASSERT_NE(song, nullptr);
    bool overlap = true;
    EXPECT_EQ(NotesKept(*song, overlap), 2);
    EXPECT_FALSE(overlap);
    EXPECT_LT(looks, 200000);
}

} // namespace

// A melody that plays one figure in every bar over C Am F G is cut at its bars, whatever form its notes
// take: bar-long phrases side by side that keep every note, none overlapping another.
TEST_F(MidiImportWholeTest, AMelodyRepeatingEachBarIsCutAtItsBars) {
    OptionsScope scope(Options{});
    constexpr int32 kQ = 96;
    MidiFixture fixture;
    fixture.Chunk().Name("Melody");
    const int32 figure[4] = {72, 76, 79, 76};
    for (int32 bar = 0; bar < 8; ++bar)
        for (int32 beat = 0; beat < 4; ++beat)
            fixture.Note(bar * 4 * kQ + beat * kQ, 0, figure[beat], kQ);
    fixture.Chunk().Name("Chords");
    const int32 roots[4] = {48, 45, 41, 43};
    for (int32 bar = 0; bar < 8; ++bar)
        for (const int32 offset : {0, bar % 4 == 1 ? 3 : 4, 7})
            fixture.Note(bar * 4 * kQ, 1, roots[bar % 4] + offset, 4 * kQ);
    for (uint32 convert : {0u, 1u, 2u}) {
        SCOPED_TRACE("conversion " + std::to_string(convert));
        auto importer = Opened(fixture);
        importer->autoDetectPhrases = 1;
        for (int32 t = 0; t < importer->file.CountTracks(); ++t)
            importer->SetTrackConvert(t, convert);
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
        ASSERT_NE(song, nullptr);
        bool overlap = true;
        EXPECT_EQ(NotesKept(*song, overlap), 8 * 4 + 8 * 3);
        EXPECT_FALSE(overlap);
        Track* melody = song->TrackAt(0);
        ASSERT_EQ(melody->TrackPhraseCount(), 8);
        for (int32 i = 0; i < 8; ++i) {
            EXPECT_EQ(melody->TrackPhraseAt(i)->start, i * 1024);
            EXPECT_EQ(melody->TrackPhraseAt(i)->length, 1024);
        }
    }
}
