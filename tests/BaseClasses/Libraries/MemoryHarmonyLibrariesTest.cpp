/*
 * Checks the in-memory chord and scale libraries, which install themselves as the current ones
 * when constructed and withdraw when destroyed. The inner block sets that lifetime, so the checks
 * before and after it must find no current library.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryHarmonyLibrariesTest, LookupsAndInstallation) {
    EXPECT_EQ(ChordLibrary::Current(), nullptr);
    {
        StandardHarmonyLibraries libraries;
        ASSERT_EQ(ChordLibrary::Current(), &libraries.chords);
        ASSERT_EQ(ScaleLibrary::Current(), &libraries.scales);

        Chord minor;
        EXPECT_EQ(ChordLibrary::Current()->GetChord("Minor", minor), 0);
        EXPECT_STREQ(minor.shortname, "m,min");
        EXPECT_EQ(minor.octave, -1);
        // The mean of three values: 1.95 / 3 = 0.65.
        EXPECT_FLOAT_EQ(minor.harmony, (0.5f + 0.85f + 0.6f) / 3.0f);
        Chord untouched;
        EXPECT_EQ(ChordLibrary::Current()->GetChord("Nonesuch", untouched), -1);
        EXPECT_EQ(ChordLibrary::Current()->GetChord(nullptr, untouched), -1);
        // Failed lookups, by unknown name or by null, leave the caller's chord as it was.
        EXPECT_EQ(untouched.notecount, 0);

        // Chords of C major on D, in library order: D major does not fit, D minor is the first that does.
        Scale cMajor("Major", 7, nullptr);
        CxOwningList<Chord> fitting;
        // Base 2 is D, counted in semitones from C.
        ChordLibrary::Current()->ListChordsInScale(cMajor, 2, fitting);
        ASSERT_GT(fitting.CountItems(), 1);
        EXPECT_STREQ(fitting.ItemAt(0)->name, "Minor");
        for (int32 i = 0; i < fitting.CountItems(); ++i) {
            const Chord* chord = fitting.ItemAt(i);
            EXPECT_EQ(chord->base, 2);
            EXPECT_TRUE(cMajor.ContainsChord(*chord)) << chord->name;
        }

        const ScaleLibrary* scales = ScaleLibrary::Current();
        EXPECT_STREQ(scales->FindScale("Dorian", false)->name, "Dorian");
        EXPECT_EQ(scales->FindScale("Nonesuch", false), nullptr);
        // With the second argument true an unknown name gives the shared default scale itself, so
        // the addresses are compared; with false it gives null.
        EXPECT_EQ(scales->FindScale("Nonesuch", true), &ScaleLibrary::DefaultScale());
        Scale out("Keep", 0, nullptr);
        EXPECT_EQ(scales->GetScale("Nonesuch", out), -1);
        EXPECT_STREQ(out.name, "Keep");
        EXPECT_EQ(scales->GetScale("Blues", out), 0);
        EXPECT_EQ(out.count, 6);
    }
    EXPECT_EQ(ChordLibrary::Current(), nullptr);
    EXPECT_EQ(ScaleLibrary::Current(), nullptr);
    EXPECT_EQ(GuitarChordLibrary::Current(), nullptr);
}

} // namespace
