/*
 * Drives Phrase directly and checks its state after construction, copying, resizing, transposing,
 * muting and variation processing. The fixture supplies the harmony libraries and a fake track,
 * and a phrase reaches that track only when a test sets its track pointer. The fake logs
 * notifications as strings, so tests compare whole call sequences, order included. Variations are
 * built as heap descriptors and handed to a phrase's list, which lets the copy tests tell deep
 * copies from shared pointers.
 */
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// gtest builds a new fixture for every test, so the track's call log starts empty each time.
class PhraseTest : public ::testing::Test {
protected:
    // Must exist before a test body makes a Phrase, because the constructor takes its default
    // chord from the chord library in use.
    StandardHarmonyLibraries libraries;
    // Outlives the phrases that point at it, since locals of a test body are destroyed before the
    // fixture.
    FakePhraseTrack track;
};

// Allocates with new and gives up the pointer: callers add it to a phrase's variations list and do
// not delete it themselves.
GeneratorDescriptor* Variation(const char* name, uint32 flags = 0) {
    auto* variation = new GeneratorDescriptor();
    variation->name = name;
    variation->flags = flags;
    return variation;
}

// A null definition is accepted and yields a phrase of length 0 with no notes.
TEST_F(PhraseTest, Defaults) {
    Phrase phrase(nullptr);
    EXPECT_EQ(phrase.Length(), 0);
    EXPECT_EQ(phrase.definition.CountNotes(), 0);
    EXPECT_EQ(phrase.transposemode, 2);
    EXPECT_EQ(phrase.conversionmode, 3);
    // Low above high means that no pitch has been recorded. A new phrase has high at 0, whereas
    // ResetPitchRange leaves it at -256, so the two empty states differ.
    EXPECT_EQ(phrase.lowestpitch, 256);
    EXPECT_EQ(phrase.highestpitch, 0);
    EXPECT_EQ(phrase.articulation, 0xFFFFFFFFu);
    EXPECT_EQ(phrase.voicingsource, 2);
    EXPECT_EQ(phrase.locktoscale, 0);
    EXPECT_STREQ(phrase.chord.name, "Major");
    EXPECT_EQ(phrase.chord.base, 0);
    EXPECT_STREQ(phrase.scale.name, "Major");
    EXPECT_EQ(phrase.scale.count, 7);
}

// New phrases start on the chord "C" reads as in the chord library of the moment: another library
// installed, or a chord added to the one in use, reaches the next phrase made.
TEST_F(PhraseTest, ANewPhraseStartsOnTheMajorChordOfTheLibraryInUse) {
    // Copies just the used notes, so leftover array entries cannot affect a comparison and the
    // result stays valid after a temporary phrase is gone.
    const auto notesOf = [](const Chord& chord) {
        return std::vector<int16>(chord.notes, chord.notes + chord.UsedNoteCount());
    };
    EXPECT_EQ(notesOf(Phrase(nullptr).chord), (std::vector<int16>{0, 4, 7}));
    {
        MemoryChordLibrary other;
        other.Add("Minor", "m", {0, 3, 7});
        // Declared after the library it installs, so it is destroyed first and the library is
        // still alive when the previous one comes back. The last check of the test relies on that
        // return.
        ChordLibrary::Scoped scope(&other);
        Phrase without(nullptr);
        EXPECT_EQ(without.chord.UsedNoteCount(), 0) << "no chord type is named by a bare root";
        // The fourth note, 11, tells this chord from the standard 0, 4, 7, so a chord kept from
        // the earlier library would be noticed.
        other.Add("Major", ",M", {0, 4, 7, 11});
        Phrase with(nullptr);
        EXPECT_STREQ(with.chord.name, "Major");
        EXPECT_EQ(notesOf(with.chord), (std::vector<int16>{0, 4, 7, 11}));
    }
    EXPECT_EQ(notesOf(Phrase(nullptr).chord), (std::vector<int16>{0, 4, 7}));
}

// Two independent ways to the same flag: here the definition is given just a name and a length,
// further down the definition is null and the model setting does the work.
TEST_F(PhraseTest, LockToScaleFromTheSettingOrTheGenerator) {
    PhraseDefinition piano;
    piano.name = "Piano Chord Pattern Generator";
    piano.length = 512;
    Phrase fromPiano(&piano);
    EXPECT_EQ(fromPiano.locktoscale, 1);
    EXPECT_EQ(fromPiano.Length(), 512);
    EXPECT_TRUE(fromPiano.flattened.name == "Piano Chord Pattern Generator");
    // Has to be in place before the next phrase is constructed, because the flag is checked
    // straight after construction.
    ScopedModelSetting all(ModelSetting::kEnableLockToScaleForAllPhrases, 1);
    Phrase plain(nullptr);
    EXPECT_EQ(plain.locktoscale, 1);
}

// The ghost gets distinctive values so that a carried field can be told from a reset one: start
// 1024 survives, while id 17 comes back as 0. Placement, transposition, track, chord and notes are
// carried; rendering and variation results are cleared.
TEST_F(PhraseTest, CopyRules) {
    Phrase root(nullptr);
    Phrase ghost(nullptr);
    ghost.source = &root;
    ghost.id = 17;
    ghost.start = 1024;
    ghost.transpose = 5;
    ghost.renderedend = 900;
    ghost.variationtranspose = 3;
    ghost.inhibitvariations = 1;
    ghost.track = &track;
    ghost.usechord = 1;
    ghost.chord = Chord::ChordFromText("Am");
    ghost.definition.AddNote(PhraseNote(0, 256, 60, 100));
    ghost.flattened.AddNote(PhraseNote(0, 256, 62, 100));
    ghost.prevariation.AddNote(PhraseNote(0, 256, 64, 100));
    ghost.variations.AddItem(Variation("Transpose"));
    ghost.history.AddItem(new PhraseDefinition());
    ghost.historyindex = 1;

    const std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(ghost, false);
    EXPECT_EQ(copy->source, &root);
    EXPECT_EQ(copy->id, 0);
    EXPECT_EQ(copy->start, 1024);
    EXPECT_EQ(copy->transpose, 5);
    EXPECT_EQ(copy->renderedend, 0);
    EXPECT_EQ(copy->variationtranspose, 0);
    EXPECT_EQ(copy->inhibitvariations, 0);
    EXPECT_EQ(copy->track, &track);
    EXPECT_EQ(copy->usechord, 1);
    EXPECT_STREQ(copy->chord.name, "Minor");
    EXPECT_EQ(copy->definition.CountNotes(), 1);
    EXPECT_EQ(copy->flattened.NoteAt(0).noteindex, 62);
    EXPECT_EQ(copy->prevariation.CountNotes(), 0);
    EXPECT_EQ(copy->history.CountItems(), 0);
    // The index is carried although the history list is not, so here index 1 sits beside an empty
    // list.
    EXPECT_EQ(copy->historyindex, 1);
    ASSERT_EQ(copy->variations.CountItems(), 1);
    // Different pointers show that the descriptor was cloned, so the two phrases do not share one.
    EXPECT_NE(copy->variations.ItemAt(0), ghost.variations.ItemAt(0));

    // Passing true is what brings the undo entries along; PhraseCopy with false left them out
    // above.
    EXPECT_EQ(Phrase(ghost, true).history.CountItems(), 1);

    // A detached ghost yields a copy with no source at all, and the copy's own flag is cleared
    // because there is no link left to detach.
    ghost.sourcedetached = true;
    const std::unique_ptr<Phrase> detached = Phrase::PhraseCopy(ghost, false);
    EXPECT_EQ(detached->source, nullptr);
    EXPECT_FALSE(detached->sourcedetached);
}

TEST_F(PhraseTest, AssignReplacesVariationsAndKeepsItsEditableNotes) {
    auto source = std::make_unique<Phrase>(nullptr);
    source->variations.AddItem(Variation("A"));
    source->variations.AddItem(Variation("B"));
    source->history.AddItem(new PhraseDefinition());
    source->flattened.AddNote(PhraseNote(0, 256, 70, 100));
    Phrase target(nullptr);
    // Three old entries against two new ones: a list that was appended to would hold five, and one
    // overwritten in place would still hold three.
    for (const char* name : {"X", "Y", "Z"})
        target.variations.AddItem(Variation(name));
    target.flattened.AddNote(PhraseNote(0, 256, 50, 100));
    target.Assign(*source);
    // The source is destroyed before the checks, so anything the target merely pointed to would be
    // gone by now.
    source.reset();
    ASSERT_EQ(target.variations.CountItems(), 2);
    EXPECT_TRUE(target.variations.ItemAt(0)->name == "A");
    EXPECT_TRUE(target.variations.ItemAt(1)->name == "B");
    EXPECT_EQ(target.history.CountItems(), 1);
    // Pitch 50 is the target's own note; the source's 70 must not replace it, unlike the
    // variations and history.
    EXPECT_EQ(target.flattened.NoteAt(0).noteindex, 50);
    // Self-assignment must not empty the list before reading from it, which would leave 0
    // variations.
    target.Assign(target);
    EXPECT_EQ(target.variations.CountItems(), 2);
}

TEST_F(PhraseTest, ResizingNotifiesTheTrack) {
    Phrase phrase(nullptr);
    phrase.track = &track;
    phrase.SetLength(1024);
    phrase.maskbeginning = 512;
    phrase.resizemode = Phrase::kResizeScale;
    // The request is adjusted, not stored as given: with 512 masked at the beginning, 600 becomes
    // 768, which is 256 past the mask.
    phrase.SetResizedLength(600);
    EXPECT_EQ(phrase.resizedlength, 768);
    EXPECT_EQ(phrase.EffectiveLength(), 768);
    phrase.SetResizedLength(1024);
    EXPECT_EQ(phrase.resizedlength, 0) << "the phrase's own length clears the resize";
    // One pair per SetResizedLength call, validation before invalidation. Clearing the resize
    // notifies just as setting it does.
    const std::vector<std::string> expected = {"ValidatePhrases", "InvalidateAll+regenerate",
                                               "ValidatePhrases", "InvalidateAll+regenerate"};
    EXPECT_EQ(track.calls, expected);
}

// In this mode a generated phrase stores no resize. The new length becomes the phrase's real
// length, in the flattened notes too, and the definition is flagged to be generated again.
TEST_F(PhraseTest, RegenerateResizeChangesTheLength) {
    PhraseDefinition generated;
    generated.flags = PhraseDefinition::kGenerated;
    generated.length = 1024;
    Phrase phrase(&generated);
    phrase.resizemode = Phrase::kResizeRegenerate;
    phrase.SetResizedLength(2048);
    EXPECT_EQ(phrase.resizedlength, 0);
    EXPECT_EQ(phrase.Length(), 2048);
    EXPECT_EQ(phrase.flattened.length, 2048);
    EXPECT_NE(phrase.definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
}

TEST_F(PhraseTest, LengthsThroughSourcesAndSoundingNotes) {
    Phrase root(nullptr);
    root.SetLength(1024);
    root.resizemode = Phrase::kResizeRepeat;
    // Written straight to the field, so 3000 is kept without the adjustment SetResizedLength would
    // make. The ghost reaches it through two links and gets the resized value, not the root's
    // 1024.
    root.resizedlength = 3000;
    Phrase middle(nullptr);
    middle.source = &root;
    Phrase ghost(nullptr);
    ghost.source = &middle;
    EXPECT_EQ(ghost.SourceLength(), 3000);
    EXPECT_EQ(ghost.EffectiveLength(), 3000);

    Phrase ringing(nullptr);
    ringing.SetLength(1024);
    // Notes sounding until 1300 extend the effective length beyond the nominal 1024.
    ringing.renderedend = 1300;
    EXPECT_EQ(ringing.EffectiveLength(), 1300);
    ringing.definition.length = 0;
    EXPECT_EQ(ringing.Length(), 1024) << "the cached length stands in for an empty definition";
    ringing.leadin = -40;
    EXPECT_EQ(ringing.LeadInOffset(), -40);

    // Links that form a cycle end the walk instead of hanging.
    Phrase a(nullptr);
    Phrase b(nullptr);
    a.source = &b;
    b.source = &a;
    // Both phrases get 7 so the result does not depend on where the walk stops.
    a.length = 7;
    b.length = 7;
    EXPECT_EQ(a.SourceLength(), 7);
}

TEST_F(PhraseTest, MagnetRestoresTheTransposition) {
    Phrase phrase(nullptr);
    // A mode of -1 leaves the current mode alone, which is why it is still 2 at the end. Switching
    // the magnet on remembers 5, and switching it off drops the 9 set in between.
    phrase.SetTranspose(5, -1);
    phrase.SetMagnet(Phrase::kMagnetMinimizeDistance);
    phrase.SetTranspose(9, -1);
    phrase.SetMagnet(Phrase::kMagnetOff);
    EXPECT_EQ(phrase.transpose, 5);
    EXPECT_EQ(phrase.transposemode, 2);
    // An out-of-range amount is ignored, not clamped, yet the mode passed with it still takes
    // effect.
    phrase.SetTranspose(200, 1);
    EXPECT_EQ(phrase.transpose, 5);
    EXPECT_EQ(phrase.transposemode, 1);
}

TEST_F(PhraseTest, NameTokensGiveTheNameAndTheWholeBeats) {
    struct Case {
        int32 length;
        const char* beats;
    };
    // A beat is 256 units and the count rounds down: 1000 gives 3 and 255 gives 0. For -1 the
    // result is -1, where plain C++ division by 256 would give 0.
    for (const Case c : {Case{1000, "3"}, Case{1024, "4"}, Case{255, "0"}, Case{-1, "-1"}}) {
        PhraseDefinition definition;
        definition.name = "Walking Bass";
        definition.length = c.length;
        Phrase phrase(&definition);
        TokenTable tokens{};
        // An entry already present must be overwritten; if it were appended to, the final count
        // would be 3 instead of 2.
        tokens.Set("length", "stale");
        phrase.SetTokens(tokens);
        ASSERT_NE(tokens.Get("length"), nullptr);
        EXPECT_STREQ(tokens.Get("length"), c.beats) << c.length;
        EXPECT_STREQ(tokens.Get("name"), "Walking Bass");
        EXPECT_EQ(tokens.count, 2);
    }
}

TEST_F(PhraseTest, MutingSelectedPhrasesMutesAllOfThem) {
    Phrase first(nullptr);
    Phrase second(nullptr);
    first.track = &track;
    second.track = &track;
    first.selected = true;
    second.selected = true;
    // The mute spreads through the track's selection, so both the flags and this list are filled.
    // Two phrases change but the track is told once.
    track.selection = {&first, &second};
    first.SetMuted(true);
    EXPECT_EQ(first.muted, 1);
    EXPECT_EQ(second.muted, 1);
    EXPECT_EQ(track.calls, (std::vector<std::string>{"InvalidateRange 0..8388607+regenerate"}));

    Phrase single(nullptr);
    single.track = &track;
    single.SetMuted(false);
    // The log still holds the entry from the group mute above, hence 1 and not 0.
    EXPECT_EQ(track.calls.size(), 1u) << "an unchanged mute notifies nothing";
}

// Leaves a note whose index is the descriptor's length, so the processed list reveals which
// variations ran. The last two parameters are ignored, so null may be passed for them.
void MarkProcessed(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                   const int64*) {
    target.phrase->processed.AddNote(PhraseNote(0, 1, descriptor->length, 100));
}

// Lengths 1, 2 and 3 serve as tags. The first lacks the second-pass flag and the third is
// bypassed, leaving one note with index 2.
TEST_F(PhraseTest, SecondPassRunsOnlyItsVariations) {
    Phrase phrase(nullptr);
    GeneratorDescriptor* first = Variation("First");
    first->process = MarkProcessed;
    first->length = 1;
    GeneratorDescriptor* second = Variation("Join Notes", GeneratorDescriptor::kSecondPass);
    second->process = MarkProcessed;
    second->length = 2;
    GeneratorDescriptor* bypassed =
        Variation("Off", GeneratorDescriptor::kSecondPass | GeneratorDescriptor::kBypassed);
    bypassed->process = MarkProcessed;
    bypassed->length = 3;
    phrase.variations.AddItem(first);
    phrase.variations.AddItem(second);
    phrase.variations.AddItem(bypassed);
    phrase.RunSecondPassVariations(nullptr, nullptr);
    ASSERT_EQ(phrase.processed.CountNotes(), 1);
    EXPECT_EQ(phrase.processed.NoteAt(0).noteindex, 2);
}

TEST_F(PhraseTest, PitchRanges) {
    Phrase phrase(nullptr);
    // The last two lie outside 0 to 127 and must be skipped; otherwise the range would come out as
    // -1000 to 129.
    for (int16 pitch : {int16(48), int16(72), int16(-1000), int16(129)}) {
        PhraseNote note;
        note.pitch = pitch;
        phrase.processed.AddNote(note);
    }
    // Both ends start at the unset marker, so the first usable pitch has to replace both.
    int16 low = Phrase::kUnsetPitchRange;
    int16 high = Phrase::kUnsetPitchRange;
    phrase.ComputePitchRange(&low, &high);
    EXPECT_EQ(low, 48);
    EXPECT_EQ(high, 72);
    // Merging only widens: 40 to 60 joined with 48 to 72 gives 40 to 72.
    int16 low2 = 40;
    int16 high2 = 60;
    phrase.MergePitchRange(&low2, &high2);
    EXPECT_EQ(low2, 40);
    EXPECT_EQ(high2, 72);
    // The reset range is inverted around every MIDI pitch, so taking the minimum and maximum with
    // any note replaces both ends.
    phrase.ResetPitchRange();
    EXPECT_EQ(phrase.lowestpitch, 256);
    EXPECT_EQ(phrase.highestpitch, -256);
}

TEST_F(PhraseTest, VoicingDoublingsAddDerivedNotes) {
    Chord chord = Chord::ChordFromText("C");
    // The first chord note lists 0 and 1, the others a lone 0, so one extra note is expected:
    // index 0, one octave up, marked as derived.
    chord.SetVoicing(CxString("[0,1;0;0]"));
    const Scale scale("Major", 0, nullptr);
    chord.Render(&scale);
    Phrase phrase(nullptr);
    PhraseNote note;
    note.noteflags = PhraseNote::kChordNote;
    note.pitch = 60;
    phrase.processed.AddNote(note);
    PhraseNote third = note;
    third.noteindex = 1;
    phrase.processed.AddNote(third);
    Phrase::AddVoicingDoublings(phrase, chord);
    ASSERT_EQ(phrase.processed.CountNotes(), 3);
    const PhraseNote& derived = phrase.processed.NoteAt(2);
    EXPECT_EQ(derived.noteindex, 0);
    EXPECT_EQ(derived.octaveoffset, 1);
    EXPECT_NE(derived.noteflags & PhraseNote::kDerived, 0u);

    // Without doublings in the voicing nothing is added, and the derived note already present is
    // not doubled either.
    Chord plain = Chord::ChordFromText("C");
    plain.Render(&scale);
    Phrase::AddVoicingDoublings(phrase, plain);
    EXPECT_EQ(phrase.processed.CountNotes(), 3);
}

} // namespace
