// The arrangement-form table, the icon tint and the workflow texts beside the song editor.
#include "App/SongEditor/SongEditorSupport.h"

#include "BaseClasses/Song/Song.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Colors/ColorManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A form holds its length in element 0 and zero-based letter indices after it, so {3, 0, 1, 1}
// reads "ABB".
std::string FormText(const uint8* form) {
    std::string text;
    for (int32 i = 1; i <= form[0]; ++i)
        text += char('A' + form[i]);
    return text;
}

TEST(ArrangementForms, ListsByPhraseCount) {
    struct Case {
        int32 phrases, count;
        const char* first;
        const char* last;
    };
    for (const Case c : {Case{0, 1, "A", "A"}, Case{1, 1, "A", "A"}, Case{2, 10, "AB", "ABB"},
                         Case{4, 11, "ABCD", "AABAACAAD"}, Case{8, 4, "ABCDEFGH", "ABCDEFGHGFEDCBA"}}) {
        // Starts at -1 so that a call that returns a list but leaves the count unwritten fails the
        // comparison.
        int32 count = -1;
        const uint8* const* forms = ArrangementFormsFor(c.phrases, &count);
        ASSERT_NE(forms, nullptr) << c.phrases;
        EXPECT_EQ(count, c.count) << c.phrases;
        EXPECT_EQ(FormText(forms[0]), c.first);
        EXPECT_EQ(FormText(forms[count - 1]), c.last);
        // The list ends with a null entry just past the counted forms.
        EXPECT_EQ(forms[count], nullptr);
    }
    int32 count = 0;
    const uint8* const* four = ArrangementFormsFor(4, &count);
    // A form may be longer than the phrase count: this one arranges four different phrases in nine
    // places.
    EXPECT_EQ(four[9][0], 9);
    EXPECT_EQ(FormText(four[9]), "ABBACCADD");
    // Without a list for nine phrases the result is null and the caller's count stays as it was.
    count = 77;
    EXPECT_EQ(ArrangementFormsFor(9, &count), nullptr);
    EXPECT_EQ(count, 77);
}

TEST(IconTint, ReplacesOnlyPureBlackOrWhiteAndKeepsAlpha) {
    // The tint expected below, 0x0B95FF, holds while no colour manager exists.
    ASSERT_EQ(ColorManager::Instance(), nullptr);
    CxBufferWindow bitmap(CxRect(0, 0, 4, 1), 4);
    auto* pixels = reinterpret_cast<uint32*>(bitmap.Pixels());
    pixels[0] = 0x80000000;
    // One step of blue away from black, so it must stay.
    pixels[1] = 0xFF000001;
    pixels[2] = 0x40FFFFFF;
    pixels[3] = 0xFF000000;
    TintBlackPixels(bitmap);
    EXPECT_EQ(pixels[0], 0x800B95FFu);
    EXPECT_EQ(pixels[1], 0xFF000001u);
    EXPECT_EQ(pixels[2], 0x40FFFFFFu);
    EXPECT_EQ(pixels[3], 0xFF0B95FFu);
    // Pixel 2 is still white after the black pass; only its low 24 bits change, the alpha 0x40
    // stays.
    TintWhitePixels(bitmap);
    EXPECT_EQ(pixels[2], 0x400B95FFu);
}

TEST(WorkflowLabels, NameTheMelodyTrackOrInvalid) {
    Song song;
    EXPECT_STREQ(WorkflowLabel(0, 0, &song), "Generate Master Track And Independent Tracks");
    EXPECT_STREQ(WorkflowLabel(1, 12345, &song),
                 "Use Existing Melody Track 'Invalid' Then Harmonize Melody Then Render Other Tracks");
    // An unknown choice keeps the previous text.
    EXPECT_STREQ(WorkflowLabel(7, 0, &song),
                 "Use Existing Melody Track 'Invalid' Then Harmonize Melody Then Render Other Tracks");
    // A null song is accepted too. Only the first 31 characters, up to the closing quote, are
    // compared.
    EXPECT_EQ(std::strncmp(WorkflowLabel(2, 0, nullptr), "Generate Melody Track 'Invalid'", 31), 0);
}

} // namespace
