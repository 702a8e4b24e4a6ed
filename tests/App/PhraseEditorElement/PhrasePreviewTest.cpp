// Pictures of phrases and rhythms drawn by a temporary piano roll: their size follows the beats and the
// given height, and the notes and onsets show where they lie.
#include "App/PhraseEditorElement/PhrasePreview.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PhrasePreviewTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        SongEditorContext::RegisterColorRoles(manager);
    }
    static uint32 At(const CxBufferWindow& bitmap, int32 x, int32 y) {
        return reinterpret_cast<const uint32*>(
            bitmap.Pixels())[size_t(y) * size_t(bitmap.Width()) + size_t(x)];
    }
    static void Save(const char* name, const CxBufferWindow& bitmap) {
        Screenshot shot;
        shot.width = bitmap.Width();
        shot.height = bitmap.Height();
        for (int32 y = 0; y < shot.height; ++y)
            for (int32 x = 0; x < shot.width; ++x)
                shot.pixels.push_back(At(bitmap, x, y) & 0x00FFFFFFu);
        EXPECT_TRUE(SaveScreenshot(name, shot));
    }
    // Columns where the picture differs from the same picture without notes.
    static int32 MarkedColumns(const CxBufferWindow& bitmap, const CxBufferWindow& empty, int32 from,
                               int32 to) {
        int32 marked = 0;
        for (int32 x = from; x < to; ++x) {
            for (int32 y = 0; y < bitmap.Height(); ++y) {
                if (At(bitmap, x, y) != At(empty, x, y)) {
                    ++marked;
                    break;
                }
            }
        }
        return marked;
    }
};

TEST(PhrasePreviewZoom, TheWidthLessTheMarginsIsSharedByTheBeatsWithinTheLimits) {
    EXPECT_EQ(PreviewZoom(200, 0.0f, 4, 1024), 50);
    EXPECT_EQ(PreviewZoom(200, 10.0f, 4, 1024), 45);
    EXPECT_EQ(PreviewZoom(3000, 0.0f, 1, 400), 400);
    EXPECT_EQ(PreviewZoom(5000, 0.0f, 1, 2048), 1024);
    EXPECT_EQ(PreviewZoom(1, 0.0f, 4, 1024), 1);
}

TEST_F(PhrasePreviewTest, AnEmptyLengthIsPicturedAsFourBeatsWithItsNoteInPlace) {
    PhraseDefinition definition;
    definition.length = 0;
    definition.AddNote(Absolute(60, 512, 256));
    PhraseDefinition none;
    none.AddNote(Absolute(60, 0, 0));
    std::unique_ptr<CxBufferWindow> picture(RenderDefinitionPreview(definition, 200, 64));
    std::unique_ptr<CxBufferWindow> empty(RenderDefinitionPreview(none, 200, 64));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(picture, nullptr);
    Save("phrase-preview", *picture);
    EXPECT_EQ(picture->Width(), 200);
    EXPECT_EQ(picture->Height(), 64);
    // Beat 3 (x 100..150 at 50 pixels a beat) holds the note; beat 1 holds nothing but grid.
    EXPECT_GT(MarkedColumns(*picture, *empty, 105, 145), 35);
    EXPECT_EQ(MarkedColumns(*picture, *empty, 5, 95), 0);
    // Outside the sizes a picture can have there is none.
    EXPECT_EQ(RenderDefinitionPreview(definition, 0, 64), nullptr);
    EXPECT_EQ(RenderDefinitionPreview(definition, 200, 5000), nullptr);
}

// A phrase as its owner shows it: processed and rendered.
void Rendered(Phrase& phrase) {
    static constexpr int16 kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int16 kTriad[3] = {0, 4, 7};
    const Scale scale("C major", 7, kSteps);
    const Chord chord = Chord::ChordFromNotes("C", 3, kTriad, 0, -1, false);
    phrase.Process(nullptr, nullptr);
    Phrase::RenderNotes(phrase, 0, phrase.Length(), &chord, &scale, false, false, false);
}

TEST_F(PhrasePreviewTest, TheMorpherIsPicturedAsAChordAtEachEndWithItsIconBetween) {
    PhraseDefinition morpher;
    morpher.flags = PhraseDefinition::kGenerated;
    morpher.name = "Rodave Variruv";
    PhraseDefinition none;
    none.AddNote(Absolute(60, 0, 0));
    std::unique_ptr<CxBufferWindow> picture(RenderDefinitionPreview(morpher, 200, 64));
    std::unique_ptr<CxBufferWindow> empty(RenderDefinitionPreview(none, 200, 64));
    ASSERT_NE(picture, nullptr);
    Save("morpher-preview", *picture);
    // Four beats at 50 pixels: chords over the first and the last eighth, the 32-pixel icon in the
    // middle, nothing else between.
    EXPECT_GT(MarkedColumns(*picture, *empty, 2, 22), 15);
    EXPECT_GT(MarkedColumns(*picture, *empty, 178, 198), 15);
    EXPECT_EQ(MarkedColumns(*picture, *empty, 40, 83), 0);
    EXPECT_EQ(MarkedColumns(*picture, *empty, 117, 160), 0);
    EXPECT_GE(MarkedColumns(*picture, *empty, 84, 116), 28);
    // The icon: a dark disc, the light arrow across its middle row, the picture's own pixels at the
    // corners of its square.
    const int32 top = (picture->Height() - 32) / 2;
    auto bright = [](uint32 pixel) { return (pixel & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0; };
    auto dark = [](uint32 pixel) { return (pixel & 0xFF) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40; };
    EXPECT_TRUE(dark(At(*picture, 100 - 14, top + 16))) << std::hex << At(*picture, 100 - 14, top + 16);
    EXPECT_TRUE(bright(At(*picture, 100 + 2, top + 16))) << std::hex << At(*picture, 100 + 2, top + 16);
    EXPECT_TRUE(bright(At(*picture, 100 - 8, top + 16))) << std::hex << At(*picture, 100 - 8, top + 16);
    EXPECT_EQ(At(*picture, 84, top), At(*empty, 84, top));
    // A morpher in the composition is pictured the same way.
    Phrase placed(&morpher);
    std::unique_ptr<CxBufferWindow> inPlace(RenderPhrasePreview(placed, 200, 64));
    ASSERT_NE(inPlace, nullptr);
    ASSERT_EQ(inPlace->Width(), picture->Width());
    ASSERT_EQ(inPlace->Height(), picture->Height());
    EXPECT_EQ(MarkedColumns(*inPlace, *picture, 0, picture->Width()), 0);
}

TEST_F(PhrasePreviewTest, APhraseIsDrawnAsItIsAndStaysWithItsOwner) {
    Phrase phrase(nullptr);
    phrase.SetLength(2048);
    phrase.definition.AddNote(Absolute(67, 0, 256));
    Rendered(phrase);
    std::unique_ptr<CxBufferWindow> picture(RenderPhrasePreview(phrase, 160, 48));
    ASSERT_NE(picture, nullptr);
    Phrase silent(nullptr);
    silent.SetLength(2048);
    silent.definition.AddNote(Absolute(67, 0, 0));
    Rendered(silent);
    std::unique_ptr<CxBufferWindow> empty(RenderPhrasePreview(silent, 160, 48));
    // Eight beats at 20 pixels: the note covers the first beat only.
    EXPECT_EQ(picture->Width(), 160);
    EXPECT_GT(MarkedColumns(*picture, *empty, 2, 18), 12);
    EXPECT_EQ(MarkedColumns(*picture, *empty, 25, 160), 0);
    EXPECT_EQ(phrase.definition.CountNotes(), 1);
}

TEST_F(PhrasePreviewTest, ARhythmShowsItsOnsetsInItsRowStyle) {
    PhraseDefinition rhythm;
    rhythm.length = 1024;
    rhythm.flags = 1;
    for (int32 beat = 0; beat < 4; beat += 2)
        rhythm.AddNote(Absolute(60, beat * 256, 64));
    PhraseDefinition none;
    none.length = 1024;
    none.flags = 1;
    none.AddNote(Absolute(60, 0, 0));
    std::unique_ptr<CxBufferWindow> picture(RenderRhythmPreview(rhythm, 200, 64));
    std::unique_ptr<CxBufferWindow> empty(RenderRhythmPreview(none, 200, 64));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(empty, nullptr);
    Save("rhythm-preview", *picture);
    EXPECT_EQ(picture->Height(), 64);
    // Onsets on beats 1 and 3 (50 pixels a beat); beats 2 and 4 hold none.
    EXPECT_GT(MarkedColumns(*picture, *empty, 0, 16), 0);
    EXPECT_GT(MarkedColumns(*picture, *empty, 100, 116), 0);
    EXPECT_EQ(MarkedColumns(*picture, *empty, 55, 95) + MarkedColumns(*picture, *empty, 155, 195), 0);
}

} // namespace
