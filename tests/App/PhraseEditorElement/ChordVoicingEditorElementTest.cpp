// The voicing track's element: a chord section's tones and voiced notes, the pitch range fitted to them,
// the mapping between ticks, pitches and pixels, and what it paints on a headless window.
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "support/BuiltinFaces.h"
#include "support/Screenshots.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using E = ChordVoicingEditorElement;
using PianoRollColors::Role;

Scale Major() {
    Scale scale;
    scale.SetByName("Major", 0);
    return scale;
}

// The element put in the window at (60, 10), 500 by 200, and painted; false when the window did not paint.
bool Painted(TestWindow& window, E* element) {
    window.window->LockViews();
    element->MoveTo(CxPoint(60, 10), false);
    element->ResizeTo(500, 200, false);
    window.window->UnlockViews();
    window.Add(element);
    element->Invalidate(0);
    return window.window->UpdateNow();
}

TEST(ChordVoicingRules, SpansMarkEveryOctaveOfTheTonesAndTheVoicedNotes) {
    StandardHarmonyLibraries libraries;
    E element(E::kSongEditorOptions);
    const Scale scale = Major();
    const Chord chord = Chord::ChordFromText("Am");
    element.AddScaleSpan(0, 1024, &scale);
    element.AddChordSpan(0, 1024, &chord, scale, nullptr);
    element.AddChordSpan(1024, 1024, nullptr, scale, nullptr);
    ASSERT_EQ(element.CountChordSpans(), 2);
    const HarmonySpan& am = element.ChordSpanAt(0);
    // A is the root (1), C the third (3), E the fifth (5), in every octave.
    for (const int32 octave : {0, 12, 48, 108}) {
        EXPECT_EQ(am.degreeByPitch[9 + octave], 1) << octave;
        EXPECT_EQ(am.degreeByPitch[12 + octave], 3) << octave;
        EXPECT_EQ(am.degreeByPitch[4 + octave], 5) << octave;
        EXPECT_EQ(am.degreeByPitch[5 + octave], 0) << octave;
    }
    int32 voiced = 0;
    for (int32 n = 0; n < 128; ++n) {
        if (am.voicedByPitch[n] != 0) {
            ++voiced;
            EXPECT_NE(am.degreeByPitch[n], 0) << n;
        }
    }
    EXPECT_EQ(voiced, chord.notecount > 0 ? 3 : 0);
    // A section without a chord is an empty span.
    const HarmonySpan& none = element.ChordSpanAt(1);
    for (int32 n = 0; n < 128; ++n)
        ASSERT_EQ(none.degreeByPitch[n] + none.voicedByPitch[n], 0) << n;
}

TEST(ChordVoicingRules, RowLabelsNameTheNoteAndItsDegree) {
    StandardHarmonyLibraries libraries;
    const Scale scale = Major();
    EXPECT_EQ(ChordVoicingEditorElement::RowLabel(60, 1, scale), "C4  (Root)");
    EXPECT_EQ(ChordVoicingEditorElement::RowLabel(64, 3, scale), "E4  (3)");
    EXPECT_EQ(ChordVoicingEditorElement::RowLabel(79, 5, scale), "G5  (5)");
}

TEST(ChordVoicingRules, ThePitchRangeFitsTheVoicingsWithTheMarginAndTheFewestRows) {
    StandardHarmonyLibraries libraries;
    const Scale scale = Major();
    // Without spans: 48..72 and the margin of 4.
    E empty(E::kSongEditorOptions);
    empty.SetRowMargin(4);
    empty.SetHeight(200);
    empty.FitPitchRange();
    EXPECT_EQ(empty.ContentBottom(), 44);
    EXPECT_EQ(empty.ContentTop(), 76);

    // One chord: its lowest and highest voiced notes, widened two rows at a time to 12 rows at least.
    E one(E::kSongEditorOptions);
    const Chord chord = Chord::ChordFromText("C");
    one.AddChordSpan(0, 1024, &chord, scale, nullptr);
    one.SetHeight(200);
    one.FitPitchRange();
    int32 low = 128, high = -1;
    for (int32 n = 0; n < 128; ++n) {
        if (one.ChordSpanAt(0).voicedByPitch[n] != 0) {
            low = std::min(low, n);
            high = std::max(high, n);
        }
    }
    ASSERT_LE(low, high);
    EXPECT_GE(one.ContentTop() - one.ContentBottom() + 1, 12);
    EXPECT_LE(one.ContentTop() - one.ContentBottom() + 1, 13);
    EXPECT_LE(one.ContentBottom(), low);
    EXPECT_GE(one.ContentTop(), high);
    // The rows are whole pixels between the smallest and the largest row height.
    EXPECT_EQ(one.RowHeight(), 16.0f);

    // Heights the host never means: no row below 3 pixels, none above the largest.
    for (const float height : {0.0f, -1.0f, 1000000.0f}) {
        E odd(E::kSongEditorOptions);
        odd.SetHeight(height);
        odd.FitPitchRange();
        EXPECT_GE(odd.RowHeight(), 3.0f) << height;
        EXPECT_LE(odd.RowHeight(), 16.0f) << height;
    }
}

TEST(ChordVoicingRules, TicksPitchesAndPixelsMapBothWays) {
    E element(E::kGutter);
    element.ResizeTo(400, 120, false);
    element.MoveTo(CxPoint(100, 10), false);
    element.SetTimeRange(1024, 1024 + 4096);
    element.SetHorizontalZoom(32);
    element.SetHeight(120);
    element.SetMinRowCount(12);
    element.SetMaxRowHeight(10);
    element.FitPitchRange();
    // The gutter moves the content 6 pixels right.
    EXPECT_EQ(element.TickToX(1024), 106.0f);
    EXPECT_EQ(element.TickToX(1024 + 512), 106.0f + 64.0f);
    EXPECT_EQ(element.XToTick(50), 1024);
    EXPECT_EQ(element.XToTick(106.0f + 64.0f), 1024 + 512);
    EXPECT_EQ(element.XToTick(5000), 1024 + 4096 - 1);
    const float top = element.RowTop(60);
    EXPECT_EQ(element.YToPitch(top + 1), 60);
    EXPECT_EQ(element.YToPitch(top - 1), 61);
    // The zoom stays within 1..1024.
    for (const int32 zoom : {0, -5, 5000}) {
        element.SetHorizontalZoom(zoom);
        EXPECT_GE(element.HorizontalZoom(), 1);
        EXPECT_LE(element.HorizontalZoom(), 1024);
    }
}

TEST(ChordVoicingRules, KeysChosenByHandStayWithinTheirLimitsUntilReset) {
    E element(E::kSongEditorOptions);
    element.ResizeTo(400, 120, false);
    element.SetHeight(120);
    element.SetMaxRowHeight(10);
    element.FitPitchRange();
    const float fitted = element.RowHeight();
    ASSERT_EQ(element.FixedBottomPitch(), -1);
    // One pixel more per row, the rows chosen by hand from now on.
    element.ZoomRows(1);
    EXPECT_EQ(element.RowHeight(), std::min(10.0f, fitted + 1));
    EXPECT_EQ(element.FixedRowHeight(), element.RowHeight());
    EXPECT_GE(element.FixedBottomPitch(), 0);
    // At the largest row height a zoom changes nothing but still fixes the rows.
    element.ZoomRows(5);
    EXPECT_EQ(element.RowHeight(), 10.0f);
    element.ZoomRows(-40);
    EXPECT_EQ(element.RowHeight(), 3.0f);
    // Down past pitch 0 stops there with no partial row; up stops at 96.
    element.ScrollRows(-500);
    EXPECT_EQ(element.FixedBottomPitch(), 0);
    EXPECT_EQ(element.PixelOffset(), 0);
    element.ScrollRows(500);
    EXPECT_EQ(element.FixedBottomPitch(), 96);
    element.FitPitchRange();
    EXPECT_EQ(element.VisibleBottom(), 96);
    element.ResetRows();
    element.FitPitchRange();
    EXPECT_EQ(element.FixedBottomPitch(), -1);
    EXPECT_EQ(element.RowHeight(), fitted);
}

class ChordVoicingPaintTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        SongEditorContext::RegisterColorRoles(manager);
    }
    StandardHarmonyLibraries libraries;
};

TEST_F(ChordVoicingPaintTest, VoicedNotesAndOtherTonesShowAsBarsOverTheirSectionAndTheKeysBeside) {
    TestWindow window(600, 220);
    const Scale scale = Major();
    const Chord chord = Chord::ChordFromText("C");
    auto* element = new E(E::kSongEditorOptions);
    element->SetTimeRange(0, 2048);
    element->SetHorizontalZoom(64);
    element->SetHeight(200);
    element->SetMaxRowHeight(12);
    element->SetMinRowCount(12);
    // Rows beyond the voicing show chord tones that it leaves out.
    element->SetRowMargin(5);
    element->AddScaleSpan(0, 1024, &scale);
    element->AddChordSpan(0, 1024, &chord, scale, nullptr);
    element->AddScaleSpan(1024, 1024, &scale);
    element->AddChordSpan(1024, 1024, nullptr, scale, nullptr);
    element->SetScale(scale);
    element->FitPitchRange();
    ASSERT_TRUE(Painted(window, element));

    const HarmonySpan& span = element->ChordSpanAt(0);
    int32 voiced = -1, tone = -1;
    for (int32 n = element->VisibleBottom(); n <= element->VisibleTop() && n < 128; ++n) {
        if (span.voicedByPitch[n] != 0 && voiced < 0)
            voiced = n;
        if (span.voicedByPitch[n] == 0 && span.degreeByPitch[n] != 0 && tone < 0)
            tone = n;
    }
    ASSERT_GE(voiced, 0);
    ASSERT_GE(tone, 0);
    auto pixel = [&](float x, float y) { return window.native->PresentedPixel(int32_t(x), int32_t(y)); };
    const float h = element->RowHeight();
    // Near the right end of the section, away from the label at its left.
    const float inside = element->TickToX(1024) - 4;
    EXPECT_EQ(pixel(inside, element->RowTop(voiced) + h / 2), Role(0x4C));
    EXPECT_EQ(pixel(inside, element->RowTop(tone) + h / 2), Role(0x4D));
    // The section without a chord shows no bars.
    const float empty = element->TickToX(1024) + 40;
    EXPECT_NE(pixel(empty, element->RowTop(voiced) + h / 2), Role(0x4C));
    EXPECT_NE(pixel(empty, element->RowTop(tone) + h / 2), Role(0x4D));
    // The label's strokes are dark on the bar's left.
    bool dark = false;
    for (float x = element->TickToX(0) + 3; x < element->TickToX(0) + 60; ++x) {
        for (float y = element->RowTop(voiced) + 1; y < element->RowTop(voiced) + h - 1; ++y)
            dark = dark || (pixel(x, y) & 0xFFFFFF) < 0x404040;
    }
    EXPECT_TRUE(dark);
    EXPECT_GE(h, 10.0f);
    // The position marker, on a row that is no chord tone (the bars cover it).
    element->SetPositionMarker(512);
    element->Invalidate(0);
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_EQ(span.degreeByPitch[62], 0);
    EXPECT_EQ(pixel(element->TickToX(512), element->RowTop(62) + h / 2), 0xFFA8DAFFu);

    // Hits: a voiced note and a chord-tone row are chord notes, a row between them is not.
    EXPECT_TRUE(element->IsChordNoteAt(CxPoint(inside, element->RowTop(voiced) + h / 2)));
    EXPECT_TRUE(element->IsChordNoteAt(CxPoint(inside, element->RowTop(tone) + h / 2)));
    float left = 0, right = 0;
    bool first = false, last = false;
    ASSERT_EQ(element->ChordSpanAtX(element->TickToX(1500), &left, &right, &first, &last),
              &element->ChordSpanAt(1));
    EXPECT_EQ(left, element->TickToX(1024));
    EXPECT_FALSE(first);
    EXPECT_TRUE(last);

    // The keyboard beside it: at most six rows wide, middle C marked, the black key above it.
    CxBufferWindow target(CxRect(0, 0, 100, 220), 4);
    target.clip = CxRect(0, 0, 100, 220);
    element->DrawKeyboard(target, 99, 10, 32, 0xFFFFFFFF);
    const float width = std::min(32.0f, 6.0f * h);
    const float c4 = element->RowTop(60) + h / 2;
    auto key = [&](float x, float y) { return target.PixelAt(CxPoint(x, y)) | 0xFF000000u; };
    EXPECT_EQ(key(99 - width + 1, c4), 0xFF51FF68u);
    EXPECT_EQ(key(99 - width + 1, c4 - h), 0xFF111111u);
    EXPECT_NE(key(99 - width - 2, c4), 0xFF51FF68u);
}

} // namespace

// A row of 7 pixels or more names its bar: the note, its octave and its degree, from the bar's left. In rows
// of 5 and 6 pixels no label reads, and the bar stays plain.
TEST_F(ChordVoicingPaintTest, RowsOfSevenPixelsOrMoreNameTheirBars) {
    for (const float rows : {5.0f, 6.0f, 7.0f, 8.0f, 9.0f}) {
        SCOPED_TRACE(rows);
        TestWindow window(600, 220);
        const Scale scale = Major();
        const Chord chord = Chord::ChordFromText("C");
        auto* element = new E(E::kSongEditorOptions);
        element->SetTimeRange(0, 1024);
        element->SetHorizontalZoom(64);
        element->SetHeight(200);
        element->SetMaxRowHeight(rows);
        element->SetMinRowCount(12);
        element->AddScaleSpan(0, 1024, &scale);
        element->AddChordSpan(0, 1024, &chord, scale, nullptr);
        element->SetScale(scale);
        element->FitPitchRange();
        ASSERT_TRUE(Painted(window, element));
        const float h = element->RowHeight();
        ASSERT_EQ(h, rows);
        const HarmonySpan& span = element->ChordSpanAt(0);
        int32 voiced = -1;
        for (int32 n = element->VisibleBottom(); n <= element->VisibleTop() && n < 128 && voiced < 0; ++n)
            if (span.voicedByPitch[n] != 0)
                voiced = n;
        ASSERT_GE(voiced, 0);
        const float top = element->RowTop(voiced);
        int32 ink = 0;
        for (float x = element->TickToX(0) + 3; x < element->TickToX(0) + 60; ++x)
            for (float y = top + 1; y < top + h - 1; ++y)
                ink += window.native->PresentedPixel(int32_t(x), int32_t(y)) != Role(0x4C) ? 1 : 0;
        // Far from the label the bar is plain.
        EXPECT_EQ(window.native->PresentedPixel(int32_t(element->TickToX(1024) - 4), int32_t(top + h / 2)),
                  Role(0x4C));
        if (rows >= 7.0f)
            EXPECT_GT(ink, 8) << "the label is drawn";
        else
            EXPECT_EQ(ink, 0) << "a plain bar";
        // Four times as large, to be looked at.
        constexpr int32_t kScale = 4;
        Screenshot shot;
        shot.width = 120 * kScale;
        shot.height = int32_t(4 * h) * kScale;
        const float shotTop = std::max(0.0f, top - 1.5f * h);
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x)
                shot.pixels.push_back(window.native->PresentedPixel(int32_t(element->TickToX(0)) + x / kScale,
                                                                    int32_t(shotTop) + y / kScale));
        EXPECT_TRUE(SaveScreenshot("voicing-lane-labels-" + std::to_string(int32(rows)) + "px", shot));
    }
}
