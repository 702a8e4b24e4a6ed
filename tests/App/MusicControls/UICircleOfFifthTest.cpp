// The circle-of-fifths view on its own: the sectors each layout builds, what a click at a distance from
// the centre picks, the colours it paints into a buffer, and the minor half without a library minor.
#include "App/MusicControls/UICircleOfFifth.h"

#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32 kUnder = 0xFF123456;

class CircleOfFifthsView : public ::testing::Test {
protected:
    void SetUp() override {
        ColorManager::Install(&colors);
        colors.BuildScheme();
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        engine->RegisterFunction("system", "Roboto");
        if (engine->LoadBuiltinFaces() == 0)
            GTEST_SKIP() << "no font faces installed";
        target.clip = target.Bounds();
        FillRect(target, target.Bounds(), kFillCopy, kUnder);
    }
    void TearDown() override {
        circle.reset();
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }
    // A circle of radius 200 for the key, laid out as the chord selector's tab lays it out.
    UICircleOfFifth& Make(const char* scaleName, int16 root, bool parallel, bool rings, int32 scheme = 0) {
        circle = std::make_unique<UICircleOfFifth>();
        circle->ResizeTo(400, 400, false);
        circle->SetRoot(root);
        circle->SetRadius(200);
        Scale key;
        key.SetByName(scaleName, root);
        circle->SetScale(key);
        circle->SetColorScheme(scheme);
        circle->SetShowParallelMinor(parallel);
        circle->SetShowMajorMinorRings(rings);
        circle->RebuildNow();
        return *circle;
    }
    // The labels of the ring group's sectors clockwise from the top, "-" where a position has none.
    std::vector<std::string> Ring(int32 group) const {
        std::vector<std::string> labels(12, "-");
        for (int32 i = 0; i < circle->CountSectors(); ++i) {
            const CircleSector* s = circle->SectorAtIndex(i);
            if (s->ringGroup != group)
                continue;
            const double middle = (double(s->startAngle) + double(s->endAngle)) / 2;
            const int32 position = int32(std::lround((1.5707963 - middle) / 0.5235988 + 24)) % 12;
            labels[size_t(position)] = s->label.Text();
        }
        return labels;
    }
    // The point that far above the centre.
    static CxPoint Above(float distance) { return CxPoint(200, 200 - distance); }
    void Paint() { circle->Draw(target, target.Bounds()); }

    ColorManager colors;
    StandardHarmonyLibraries libraries;
    CxBufferWindow target{CxRect(0, 0, 400, 400), 4};
    std::unique_ptr<UICircleOfFifth> circle;
};

TEST_F(CircleOfFifthsView, APlainMajorKeyReadsByFifthsWithItsNumerals) {
    Make("Major", 0, false, false);
    const std::vector<std::string> notes = {"C",
                                            "G",
                                            "D",
                                            "A",
                                            "E",
                                            "B",
                                            "G\xE2\x99\xAD",
                                            "D\xE2\x99\xAD",
                                            "A\xE2\x99\xAD",
                                            "E\xE2\x99\xAD",
                                            "B\xE2\x99\xAD",
                                            "F"};
    EXPECT_EQ(Ring(1), notes);
    const std::vector<std::string> numerals = {"I", "V", "IIm", "VIm", "IIIm", "VII\xE2\x97\xA6",
                                               "-", "-", "-",   "-",   "-",    "IV"};
    EXPECT_EQ(Ring(2), numerals);
    // Sharps when asked; a note outside the key picks its major chord.
    circle->SetUseFlats(false);
    circle->RebuildNow();
    EXPECT_EQ(Ring(1)[6], "F\xE2\x99\xAF");
}

TEST_F(CircleOfFifthsView, TheMinorHalfIsTheRelativeMinorInsideTheMajorKey) {
    Make("Major", 0, true, false);
    const std::vector<std::string> minorNotes = Ring(3);
    EXPECT_EQ(minorNotes[0], "A");
    EXPECT_EQ(minorNotes[1], "E");
    EXPECT_EQ(minorNotes[2], "B");
    EXPECT_EQ(minorNotes[11], "D");
    const std::vector<std::string> numerals = Ring(4);
    EXPECT_EQ(numerals[0], "Im");
    EXPECT_EQ(numerals[1], "Vm");
    EXPECT_EQ(numerals[2], "II\xE2\x97\xA6");
    EXPECT_EQ(numerals[3], "-");
    EXPECT_EQ(numerals[8], "VI");
    EXPECT_EQ(numerals[11], "IVm");
    EXPECT_STREQ(circle->MinorScale().name, "Minor");
    EXPECT_EQ(circle->MinorScale().Base(), 9);
    // With the rings the minor notes are minor chords.
    circle->SetShowMajorMinorRings(true);
    circle->RebuildNow();
    EXPECT_EQ(Ring(3)[0], "Am");
    EXPECT_EQ(Ring(3)[1], "Em");
}

TEST_F(CircleOfFifthsView, AClickPicksBySectorTheGuardRingCallingNoCallback) {
    Make("Major", 0, true, false);
    std::vector<std::string> picked;
    std::vector<std::string> scales;
    circle->SetClickCallback([&](UICircleOfFifth*, const Chord& chord, const Scale& scale, uint32, uint32) {
        Chord named = chord;
        picked.emplace_back(named.NameText(kNotationAsStored, nullptr));
        scales.emplace_back(scale.name);
    });
    const struct {
        float distance;
        const char* chord; // the view's chord afterwards
        bool callback;
        const char* scale;
    } cases[] = {{118, "C Major", false, ""},
                 {116, "A Minor", true, "Minor"},
                 {140, "C Major", true, "Major"},
                 {180, "C Major", true, "Major"},
                 {60, "A Minor", true, "Minor"}};
    for (const auto& c : cases) {
        picked.clear();
        scales.clear();
        circle->MouseDown(Above(c.distance), 1, 1, 0);
        circle->RebuildNow();
        Chord shown = circle->HighlightedChord();
        EXPECT_EQ(std::string(shown.NameText(kNotationAsStored, nullptr)), c.chord) << c.distance;
        ASSERT_EQ(picked.size(), c.callback ? 1u : 0u) << c.distance;
        if (c.callback) {
            EXPECT_EQ(picked[0], c.chord) << c.distance;
            EXPECT_EQ(scales[0], c.scale) << c.distance;
        }
    }
    // Outside the circle nothing happens.
    picked.clear();
    circle->MouseDown(CxPoint(2, 2), 1, 1, 0);
    EXPECT_TRUE(picked.empty());
}

TEST_F(CircleOfFifthsView, ASectorAcrossThreeOClockIsHitOnBothSides) {
    Make("Major", 0, false, false);
    // Position 3 (A) spans 345 to 375 degrees.
    for (double degrees : {-10.0, 10.0}) {
        const double a = degrees * 3.14159265 / 180;
        const CircleSector* hit =
            circle->SectorAt(CxPoint(float(200 + 140 * std::cos(a)), float(200 - 140 * std::sin(a))));
        ASSERT_NE(hit, nullptr) << degrees;
        EXPECT_EQ(hit->pitch, 9) << degrees;
        EXPECT_EQ(hit->kind, 2) << degrees;
    }
}

TEST_F(CircleOfFifthsView, ModeNamesDecideTheCircleAndUnknownNamesShowDorian) {
    const struct {
        const char* name;
        int32 mode;
    } cases[] = {{"Harmonic Minor", 1}, {"Minor", 5}, {"Aeolian", 5}, {"Major", 0}, {"Lydian", 3}};
    for (const auto& c : cases) {
        Make(c.name, 2, false, false);
        EXPECT_EQ(circle->Mode(), c.mode) << c.name;
        EXPECT_EQ(circle->CircleScale().Base(), 2) << c.name;
    }
    // A stored mode past the list keeps its number (so no minor half) and shows the last mode.
    circle->SetMode(9);
    EXPECT_EQ(circle->Mode(), 9);
    EXPECT_STREQ(circle->CircleScale().name, "Locrian");
}

TEST_F(CircleOfFifthsView, ColourSchemesPaintTheirFillsAndAnUnknownOnePaintsWhite) {
    // Inside the note ring away from the labels: C at the top (position 0), G beside it (position 1,
    // darkened), D with the highlighted chord and D flat outside the key.
    const auto at = [](int32 position) {
        const double a = (90.0 - 30.0 * position + 10.0) * 3.14159265 / 180;
        return CxPoint(float(200 + 160 * std::cos(a)), float(200 - 160 * std::sin(a)));
    };
    const CxPoint top = at(0);
    const CxPoint g = at(1);
    const struct {
        int32 scheme;
        uint32 atTop;
    } cases[] = {{0, 0xFFAAAAAA}, {1, 0xFFFFBBBB}, {2, 0xFFFDFE04}, {9, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        Make("Major", 0, false, false, c.scheme);
        circle->SetChord(Chord::ChordFromText("Dm"));
        FillRect(target, target.Bounds(), kFillCopy, kUnder);
        Paint();
        EXPECT_EQ(target.PixelAt(top), c.atTop) << c.scheme;
        if (c.scheme == 9) {
            EXPECT_EQ(target.PixelAt(g), BlendColor(0xFFFFFFFF, 0x0A000000));
        }
    }
    // The highlighted chord is painted in the selection colour; outside the circle nothing is touched.
    EXPECT_EQ(target.PixelAt(at(2)), colors.ResolveColor(0xF10000));
    EXPECT_EQ(target.PixelAt(CxPoint(1, 1)), kUnder);
    // Tonality leaves notes outside the key plain white, also at odd positions.
    Make("Major", 0, false, false, 1);
    FillRect(target, target.Bounds(), kFillCopy, kUnder);
    Paint();
    EXPECT_EQ(target.PixelAt(at(7)), 0xFFFFFFFF);
}

TEST_F(CircleOfFifthsView, HoverDarkensTheSectorUnderThePointerAndLeavingClearsIt) {
    Make("Major", 0, false, false, 0);
    circle->MouseMoved(Above(160), UIView::kTransitEntered, nullptr);
    Paint();
    EXPECT_EQ(target.PixelAt(Above(160)), BlendColor(0xFFAAAAAA, 0x40404040));
    circle->MouseMoved(Above(160), UIView::kTransitExited, nullptr);
    Paint();
    EXPECT_EQ(target.PixelAt(Above(160)), 0xFFAAAAAA);
}

TEST_F(CircleOfFifthsView, WithoutALibraryMinorTheMinorHalfIsANaturalMinorAndTheUserIsToldOnce) {
    MemoryScaleLibrary majorOnly;
    majorOnly.Add("Major", {0, 2, 4, 5, 7, 9, 11});
    ScaleLibrary::Scoped scoped(&majorOnly);
    const int32 before = UICircleOfFifth::MissingMinorFallbacks();
    Make("Major", 0, true, false);
    circle->SetRoot(2);
    circle->RebuildNow();
    EXPECT_EQ(UICircleOfFifth::MissingMinorFallbacks(), before + 2);
    EXPECT_EQ(UICircleOfFifth::MissingMinorNotices(), 1);
    // B minor on D: its third degree is D major, not the major scale's minor.
    EXPECT_EQ(circle->MinorScale().Base(), 11);
    EXPECT_EQ(Ring(4)[0], "Im");
    EXPECT_EQ(Ring(3)[0], "B");
}

// The press runs on the mouse worker while the window thread paints the circle: the chord the press marks
// is changed under the window's views, so while another thread holds them the press waits (seen waiting)
// with the old chord still marked, and marks its own once they are released.
TEST_F(CircleOfFifthsView, APressMarksItsChordOnlyUnderTheViews) {
    TestWindow w(400, 400, "circle");
    auto* shown = new UICircleOfFifth();
    Scale key;
    key.SetByName("Major", 0);
    shown->SetUp(key, Chord::ChordFromText("C"), 0, false, true, false);
    shown->ResizeTo(400, 400, false);
    std::mutex mutex;
    std::condition_variable stageChanged;
    int32 stage = 0;
    shown->SetClickCallback([&](UICircleOfFifth*, const Chord&, const Scale&, uint32, uint32) {
        std::unique_lock guard(mutex);
        stage = 1;
        stageChanged.notify_all();
        stageChanged.wait_for(guard, std::chrono::seconds(10), [&] { return stage == 2; });
    });
    w.Add(shown);
    auto marked = [&] {
        Chord chord = shown->HighlightedChord();
        return std::string(chord.NameText(kNotationAsStored, nullptr));
    };
    {
        UIViewLock views(w.window);
        ASSERT_EQ(shown->Frame(), CxRect(0, 0, 400, 400));
        shown->RebuildNow();
        ASSERT_NE(shown->SectorAt(Above(60)), nullptr);
        ASSERT_EQ(marked(), "C Major");
    }

    w.native->InjectClicks(200, 140, 1, 1, 0);
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(stageChanged.wait_for(guard, std::chrono::seconds(10), [&] { return stage == 1; }));
    }
    {
        UIViewLock views(w.window);
        {
            std::lock_guard guard(mutex);
            stage = 2;
        }
        stageChanged.notify_all();
        EXPECT_TRUE(WaitUntil([&] { return w.window->ViewLockWaiters() > 0; }, 5));
        EXPECT_EQ(marked(), "C Major");
    }
    ASSERT_TRUE(w.Settle());
    UIViewLock views(w.window);
    EXPECT_EQ(marked(), "A Minor");
}

} // namespace
