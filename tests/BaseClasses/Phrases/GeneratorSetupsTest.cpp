/*
 * Runs the manual editing, dummy, rest and shared rhythm set-ups on phrases that already hold
 * notes, and checks what becomes of those notes. A Define function fills a descriptor, and Process
 * then changes the phrase in place. Manual editing and a resolved shared rhythm replace the
 * onsets, the dummy keeps them but resets other note fields, and rest clears them. A reference
 * finds its rhythm through the phrase's track, a part played here by SharedRhythmTrack.
 */
#include "BaseClasses/Phrases/GeneratorSetups.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"
#include "tests/BaseClasses/Phrases/FakePhraseTrack.h"

#include <gtest/gtest.h>

namespace {

// Answers the lookup from a descriptor it holds by value, so the pointer it returns belongs to the
// track and lasts no longer than it. Any id but that of the shared rhythm gives null, as for a
// deleted one.
class SharedRhythmTrack : public FakePhraseTrack {
public:
    GeneratorDescriptor* FindSharedRhythm(int32 id) override {
        return id == shared.sharedRhythmId ? &shared : nullptr;
    }
    GeneratorDescriptor shared;
};

} // namespace

TEST(GeneratorSetupsTest, ManualEditingReadsItsOnsets) {
    GeneratorDescriptor manual = Defined(DefineManualEditingGenerator);
    EXPECT_EQ(manual.GetName(), CxString("Manual Editing"));
    ASSERT_EQ(manual.parameterCount, 1);
    EXPECT_EQ(manual.definitions[0].flags, 0x41u);
    EXPECT_EQ(manual.slots[0].count, 0);
    auto phrase = PhraseOfLength(2048);
    // This note has to vanish although the generator has no points: an empty manual rhythm empties
    // the phrase.
    phrase->definition.AddNote(RhythmEvent(5, 5, -1));
    manual.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 0);

    // Level codes and velocities, and the pattern-length cut-off.
    const std::vector<std::pair<float, int32>> levels = {{2.0f, -2},    {-3.0f, -3}, {64.7f, 64},
                                                         {300.0f, 127}, {-0.5f, 0},  {1.0f, -1}};
    // Fractions are dropped, so 64.7 gives 64 and -0.5 gives 0; 300 is limited to 127, and 1.0 and
    // 2.0 turn into the codes -1 and -2.
    for (size_t i = 0; i < levels.size(); ++i)
        manual.SetPoint(0, int32(i) * 200, levels[i].first, 50);
    manual.SetPoint(0, 1024, 1.0f, 50);
    // Four beats are 1024 ticks, so the point at 1024 falls just outside and six notes remain.
    // With length 0 further down there is no cut-off, and it comes back as the seventh.
    manual.length = 4;
    manual.Process(phrase.get(), nullptr, nullptr);
    ASSERT_EQ(phrase->definition.CountNotes(), int32(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
        const PhraseNote& note = phrase->definition.NoteAt(int32(i));
        EXPECT_EQ(note.level, levels[i].second) << i;
        EXPECT_EQ(note.startbeat, int32(i) * 200);
        EXPECT_EQ(note.notelength, 50);
        EXPECT_EQ(note.noteflags, 0x11u);
    }
    manual.length = 0;
    manual.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), int32(levels.size()) + 1);
}

TEST(GeneratorSetupsTest, DummyAndRest) {
    auto phrase = PhraseOfLength(1024);
    PhraseNote note = RhythmEvent(128, 64, -2);
    // These fields get values unlike the expected ones, so that the reset by the dummy shows.
    note.noteflags = 0x11;
    note.noteindex = 2;
    note.octaveoffset = 1;
    phrase->definition.AddNote(note);
    phrase->definition.AddNote(RhythmEvent(512, 32, -1));
    GeneratorDescriptor dummy = Defined(DefineDummyGenerator);
    dummy.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(EventsOf(phrase->definition), (std::vector<Event>{{128, 64, -2}, {512, 32, -1}}));
    for (const PhraseNote& n : phrase->definition.notes) {
        EXPECT_EQ(n.noteflags, 0x4010u);
        EXPECT_EQ(n.noteindex, 60);
        EXPECT_EQ(n.octaveoffset, 0);
    }
    GeneratorDescriptor rest = Defined(DefineRestGenerator);
    EXPECT_EQ(rest.flags, 0x100000u);
    rest.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 0);
}

TEST(GeneratorSetupsTest, SharedRhythmReference) {
    SharedRhythmTrack track;
    DefineManualEditingGenerator(track.shared);
    track.shared.sharedRhythmId = 4;
    track.shared.length = 4;
    track.shared.SetPoint(0, 0, 1.0f, 256);
    track.shared.SetPoint(0, 512, 2.0f, 256);
    // Bypassing the shared rhythm does not silence a reference to it: the onsets expected below
    // still come from its points.
    track.shared.flags |= GeneratorDescriptor::kBypassed;

    GeneratorDescriptor reference;
    DefineSharedRhythmGenerator(reference, track.shared, "Verse Rhythm");
    EXPECT_EQ(reference.referencedRhythmId, 4);
    EXPECT_EQ(reference.length, 4);
    EXPECT_EQ(reference.parameterCount, 0);

    auto phrase = PhraseOfLength(1024);
    phrase->definition.AddNote(RhythmEvent(7, 7, -3));
    // No track: the onsets stay.
    reference.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(EventsOf(phrase->definition), (std::vector<Event>{{7, 7, -3}}));
    // With a track the lookup succeeds, and the note at 7 gives way to the shared onsets.
    phrase->track = &track;
    reference.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(EventsOf(phrase->definition), (std::vector<Event>{{0, 256, -1}, {512, 256, -2}}));

    // A deleted shared rhythm, and a shared rhythm that refers to itself, leave the onsets.
    reference.referencedRhythmId = 5;
    reference.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 2);
    DefineSharedRhythmGenerator(track.shared, track.shared, "Loop");
    // Called through the function pointer, so the bypass check in Process plays no part. The
    // function itself has to notice the self-reference, since following it would never end.
    track.shared.process(&track.shared, ProcessTarget{phrase.get(), nullptr}, nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 2);
    phrase->track = nullptr;
}
