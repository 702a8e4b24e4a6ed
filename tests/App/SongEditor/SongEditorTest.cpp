// The song editor on a headless window: its rows and section blocks follow the composition and the zoom,
// what it paints lands where its rows are (fixed rows stay put while the tracks scroll under them), the
// playhead is drawn exactly inside the song and follows the transport's events.
#include "SongEditorFixture.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/HeaderItemPainters.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Windows/UILayer.h"
#include "support/BuiltinFaces.h"
#include "support/Screenshots.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace songtest;
using PianoRollColors::Role;

// Text strokes show their colour at their cores, within a little smoothing.
bool Near(uint32 pixel, uint32 color) {
    for (const int32 shift : {16, 8, 0}) {
        if (std::abs(int32((pixel >> shift) & 0xFF) - int32((color >> shift) & 0xFF)) > 0x30)
            return false;
    }
    return true;
}

class SongEditorTest : public SongEditorFixture {
protected:
    uint32 Pixel(float x, float y) const { return window->native->PresentedPixel(int32_t(x), int32_t(y)); }
    // Some pixel of the master track's block shows the colour (a chord name's strokes).
    bool BlockShows(int32 index, uint32 color) const {
        const SectionBlock& block = (*Row(kMasterTrackRow).sectionBlocks)[size_t(index)];
        for (int32 y = block.y; y < block.y + block.height; ++y) {
            for (int32 x = block.x; x < block.x + block.width; ++x)
                if (Near(Pixel(float(x), float(y)), color))
                    return true;
        }
        return false;
    }
    // The playhead's line colour, as the window shows it without the shortcut focus on the workspace.
    uint32 BarColor() const { return Role(PianoRollColors::kVerticalBarUnselected); }
};

TEST_F(SongEditorTest, RowsFollowTheCompositionAndSectionBlocksTheZoom) {
    ASSERT_GE(editor->CountRows(), 5);
    EXPECT_EQ(editor->RowAt(0).kind, kRulerRow);
    EXPECT_EQ(editor->RowAt(1).kind, kMasterTrackRow);
    int32 tracks = 0;
    for (int32 i = 0; i < editor->CountRows(); ++i)
        tracks += editor->RowAt(i).kind == kTrackRow ? 1 : 0;
    EXPECT_EQ(tracks, 3);
    EXPECT_EQ(int32(editor->PianoRolls().size()), 3);
    // Rows are stacked without gaps.
    for (int32 i = 1; i < editor->CountRows(); ++i)
        EXPECT_EQ(editor->RowAt(i).y, editor->RowAt(i - 1).y + editor->RowAt(i - 1).height) << i;

    const SongEditorRow& master = Row(kMasterTrackRow);
    ASSERT_TRUE(master.sectionBlocks);
    ASSERT_EQ(master.sectionBlocks->size(), 6u);
    const SectionBlock& second = (*master.sectionBlocks)[1];
    EXPECT_EQ(second.width, 128); // 1024 ticks at 32 pixels per beat
    EXPECT_EQ(second.x, master.x + 6 + 128);
    const CxRect rect = editor->SectionBlockRect(second.section);
    EXPECT_EQ(rect.left, float(second.x));
    EXPECT_EQ(rect.right, float(second.x + 128));

    struct Case {
        int32 zoom, stored, width;
    };
    for (const Case c : {Case{64, 64, 256}, Case{0, 1, 4}, Case{-5, 1, 4}, Case{3, 3, 12}}) {
        // The window thread may be painting the rows the zoom lays out again.
        UIViewLock views(window->window);
        editor->SetZoom(c.zoom, true);
        EXPECT_EQ(editor->Zoom(), c.stored) << c.zoom;
        EXPECT_EQ((*Row(kMasterTrackRow).sectionBlocks)[1].width, c.width) << c.zoom;
    }
    EXPECT_EQ(editor->SectionBlockRect(nullptr).right, -1.0f);
}

TEST_F(SongEditorTest, EmptyAreasShowTheBackgroundAndTheHeaderColumnBelowTheRows) {
    const SongEditorRow& last = editor->RowAt(editor->CountRows() - 1);
    const float belowRows = float(last.y + last.height) + 10;
    ASSERT_LT(belowRows, kHeight);
    const uint32 background = BlendColor(Role(PianoRollColors::kWorkspace), 0x10000000);
    EXPECT_EQ(Pixel(editor->HeaderWidth() + 200, belowRows), background);
    EXPECT_EQ(Pixel(20, belowRows), Role(PianoRollColors::kTrackHeader));
    // Right of the song's end (6 sections of 128 pixels after the margin).
    const float songEnd = float(last.x + last.width);
    ASSERT_LT(songEnd + 20, kWidth);
    EXPECT_EQ(Pixel(songEnd + 10, float(last.y) + 5), background);
    // The master track's label strip under the chord blocks.
    const SongEditorRow& master = Row(kMasterTrackRow);
    EXPECT_EQ(Pixel(float(master.x + 700), float(master.y + master.height - 3)), Role(0x46));
}

TEST_F(SongEditorTest, SeparatorsUnderTrackRowsAreOneToThreePixels) {
    const SongEditorRow& track = Row(kTrackRow);
    const float x = float(track.x + 300);
    const float bottom = float(track.y + track.height);
    const uint32 line = Role(PianoRollColors::kTrackSeparatorLine);
    struct Case {
        uint32 width;
        int32 pixels;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{5, 3}}) {
        manager.SetRoleValue((PianoRollColors::kTrackSeparatorWidth << 16) | 0xFFFF, c.width);
        Paint();
        for (int32 k = 1; k <= 3; ++k)
            EXPECT_EQ(Pixel(x, bottom - float(k)) == line, k <= c.pixels)
                << "width " << c.width << " row " << k;
    }
}

TEST_F(SongEditorTest, PlayheadIsDrawnUpToSixtyFourTicksPastTheEnd) {
    const int32 length = song.GetRoot()->length;
    const SongEditorRow& track = Row(kTrackRow);
    // A point in the lowest track row, away from its separator.
    const float y = float(track.y + track.height / 2);
    auto column = [&](int32 tick) { return float(editor->HeaderWidth() + 6 + (tick * editor->Zoom() >> 8)); };
    struct Case {
        int32 tick;
        bool drawn;
    };
    for (const Case c :
         {Case{length + 64, true}, Case{length + 65, false}, Case{512, true}, Case{-10, false}}) {
        editor->SetPlayhead(c.tick, false, false);
        Paint();
        const float x = column(std::max(c.tick, 0));
        EXPECT_EQ(Pixel(x, y) == BarColor(), c.drawn) << c.tick;
    }
    // A tick far below the song's start is taken as 0.
    editor->SetPlayhead(-5000, false, true);
    EXPECT_EQ(editor->Playhead(), 0);
    // The head's tip is on the top of the master track.
    editor->SetPlayhead(1024, false, false);
    Paint();
    const SongEditorRow& master = Row(kMasterTrackRow);
    const float x = column(1024);
    const float tip = float(master.y) - 1;
    EXPECT_EQ(Pixel(x, tip), Role(PianoRollColors::kTimelinePlayhead));
    EXPECT_EQ(Pixel(x - 1, tip), 0xFF000000u);
    EXPECT_EQ(Pixel(x + 1, tip), 0xFF000000u);
    // Six rows up the head is 13 pixels wide; its top row is a black line.
    EXPECT_EQ(Pixel(x - 6, tip - 6), 0xFF000000u);
    EXPECT_EQ(Pixel(x + 6, tip - 6), 0xFF000000u);
    EXPECT_EQ(Pixel(x - 5, tip - 11), 0xFF000000u);
    EXPECT_NE(Pixel(x - 7, tip - 6), 0xFF000000u);
}

TEST_F(SongEditorTest, ScrolledTracksSlideUnderTheFixedRows) {
    const SongEditorRow& master = Row(kMasterTrackRow);
    const float y = float(master.y + master.height - 3);
    std::vector<uint32> before;
    for (float x = float(master.x + 10); x < float(master.x + 700); x += 37)
        before.push_back(Pixel(x, y));
    editor->ScrollTo(CxPoint(0, 60));
    Paint();
    std::vector<uint32> after;
    for (float x = float(master.x + 10); x < float(master.x + 700); x += 37)
        after.push_back(Pixel(x, y));
    EXPECT_EQ(before, after);
}

TEST_F(SongEditorTest, HeaderItemsPerRowAndWhatTheIdeaColumnSays) {
    const SongEditorRow& track = Row(kTrackRow);
    ASSERT_TRUE(track.header);
    std::vector<uint32> codes;
    for (const auto& item : *track.header)
        codes.push_back(item->code);
    const std::vector<uint32> buttons = {FourCC("name"), FourCC("mute"), FourCC("solo"),
                                         FourCC("view"), FourCC("vst "), FourCC("enve")};
    ASSERT_GE(codes.size(), buttons.size());
    EXPECT_EQ(std::vector<uint32>(codes.begin(), codes.begin() + 6), buttons);
    EXPECT_EQ(editor->MasterHeader().size(), 4u);
    EXPECT_EQ(editor->TimelineHeader().size(), 2u);
    // A painted track row has placed its name and mute button inside its header.
    const SongEditorHeaderItem* mute = FindHeaderItem(*track.header, FourCC("mute"));
    ASSERT_NE(mute, nullptr);
    EXPECT_GE(mute->x, 0.0f);
    EXPECT_LT(mute->x, float(editor->HeaderWidth()));
    EXPECT_EQ(HeaderItemAt(*track.header, mute->x + 1, mute->y + 1), FourCC("mute"));

    // The idea tool adds 'idea' and 'gene' after 'voic' on the master track and after 'enve' on a track.
    editor->SetEditMode(4);
    Paint();
    std::vector<uint32> master;
    for (const auto& item : editor->MasterHeader())
        master.push_back(item->code);
    EXPECT_EQ(master, (std::vector<uint32>{FourCC("name"), FourCC("keyb"), FourCC("magn"), FourCC("voic"),
                                           FourCC("idea"), FourCC("gene")}));
    const SongEditorRow& idea = Row(kTrackRow);
    ASSERT_TRUE(idea.header);
    ASSERT_GE(idea.header->size(), 8u);
    EXPECT_EQ((*idea.header)[6]->code, FourCC("idea"));
    EXPECT_EQ((*idea.header)[7]->code, FourCC("gene"));
    // A track left out of the idea tool says so in its idea column, without a panel; the others hold
    // their idea panel there.
    song.TrackAt(1)->idea.generationEnabled = 0;
    editor->Refresh();
    Paint();
    auto whiteText = [&](int32 n) {
        const SongEditorRow& row = TrackRow(n);
        int32 count = 0;
        const float left = float(editor->HeaderWidth());
        for (int32 y = row.y + 2; y < row.y + std::min(row.height, 20); ++y) {
            for (float x = left + 8; x < left + 200; ++x)
                count += (Pixel(x, float(y)) & 0xE0E0E0u) == 0xE0E0E0u ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(whiteText(1), 0);
    EXPECT_EQ(TrackRow(1).ideaPanel, nullptr);
    EXPECT_NE(TrackRow(0).ideaPanel, nullptr);
    song.TrackAt(1)->idea.generationEnabled = 1;
    // The master track likewise; harmonising a melody without it is skipped, and the text says that too.
    auto masterText = [&] {
        const SongEditorRow& row = Row(kMasterTrackRow);
        int32 count = 0;
        const float left = float(editor->HeaderWidth());
        for (int32 y = row.y + 2; y < row.y + std::min(row.height, 20); ++y) {
            for (float x = left + 8; x < left + editor->TimelineOffsetX(); ++x)
                count += (Pixel(x, float(y)) & 0xE0E0E0u) == 0xE0E0E0u ? 1 : 0;
        }
        return count;
    };
    // Included, its column holds the progression panel; excluded, the panel goes out of sight.
    const UIView* panel = Row(kMasterTrackRow).ideaPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->Frame().top, editor->Frame().top + float(Row(kMasterTrackRow).y));
    // The window thread draws from these fields: they change under the window's lock.
    auto set = [&](int32 included, int32 workflow) {
        ASSERT_TRUE(window->window->LockViews());
        song.masterTrackIncluded = included;
        song.workflow = workflow;
        window->window->UnlockViews();
    };
    set(0, song.workflow);
    Paint();
    EXPECT_LT(panel->Frame().bottom, 0.0f);
    const int32 excluded = masterText();
    EXPECT_GT(excluded, 0);
    set(0, 2);
    Paint();
    EXPECT_GT(masterText(), excluded);
    set(1, 0);
    editor->SetEditMode(0);
    EXPECT_EQ(editor->MasterHeader().size(), 4u);
}

TEST_F(SongEditorTest, DrumAndAudioTracksDrawTheirOwnKindOfRow) {
    song.TrackAt(1)->SetKind(Track::kDrumTrack);
    song.TrackAt(2)->SetKind(Track::kAudioTrack);
    editor->Refresh();
    Paint();
    struct Case {
        int32 row;
        bool drums, noPitchColumn, whiteKeys, blackKeys, displayOptions;
    };
    for (const Case c : {Case{0, false, false, true, true, true}, Case{1, true, false, false, false, false},
                         Case{2, false, true, false, false, false}}) {
        const SongEditorRow& row = TrackRow(c.row);
        ASSERT_NE(row.pianoRoll, nullptr);
        const uint64 flags = row.pianoRoll->Flags64();
        EXPECT_EQ((flags & PhraseEditorElement::kDrumStyle) != 0, c.drums) << c.row;
        EXPECT_EQ((flags & PhraseEditorElement::kNoPitchColumn) != 0, c.noPitchColumn) << c.row;
        EXPECT_EQ((flags & PhraseEditorElement::kEndGrip) != 0, !c.noPitchColumn) << c.row;
        // The key strip at the header column's right edge: piano keys, drum names only, or nothing.
        int32 white = 0, black = 0;
        const float x = float(editor->HeaderWidth()) - 3;
        for (int32 y = row.y + 1; y < row.y + row.height - 3; ++y) {
            white += Pixel(x, float(y)) == 0xFFFFFFFFu ? 1 : 0;
            black += Pixel(x, float(y)) == 0xFF111111u ? 1 : 0;
        }
        EXPECT_EQ(white > 0, c.whiteKeys) << c.row;
        EXPECT_EQ(black > 0, c.blackKeys) << c.row;
        const SongEditorHeaderItem* view = FindHeaderItem(*row.header, FourCC("view"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->enabled != 0, c.displayOptions) << c.row;
    }
}

TEST_F(SongEditorTest, HeaderItemsGrowWithAPositiveFontSizeDelta) {
    struct Case {
        int32 delta;
        float size;
    };
    for (const Case c : {Case{0, 16.0f}, Case{-3, 16.0f}, Case{4, 20.0f}}) {
        SongEditorSettings::Get().fontSizeDelta = c.delta;
        SongEditor other;
        EXPECT_EQ(other.HeaderItemSize(), c.size) << c.delta;
        EXPECT_GE(other.HeaderWidth(), SongEditor::kDefaultHeaderWidth);
    }
    SongEditorSettings::Get().fontSizeDelta = 0;
}

TEST_F(SongEditorTest, ChordNamesFollowTheMasterTracksHeightUpToTheMaximumChordFontSize) {
    CxFontEngine* engine = CxFontEngine::Instance();
    struct Case {
        int32 height;
        float maximum;
    };
    for (const Case c : {Case{400, 32.0f}, Case{400, 12.0f}, Case{400, 80.0f}, Case{40, 80.0f}}) {
        SongEditorSettings::Get().maxChordFontSize = c.maximum;
        editor->SetMasterTrackHeight(c.height);
        Paint();
        ASSERT_NE(editor->chordLayout->Font(), nullptr);
        const float rowSize = engine->PixelsToPoints(editor->chordLineHeight);
        EXPECT_FLOAT_EQ(editor->chordLayout->Font()->Size(), std::min(c.maximum, rowSize))
            << c.height << " " << c.maximum;
    }
    SongEditorSettings::Get().maxChordFontSize = 32.0f;
}

TEST_F(SongEditorTest, MuteButtonColourFollowsMuteAndSolo) {
    Track* first = song.TrackAt(0);
    Track* second = song.TrackAt(1);
    EXPECT_EQ(HeaderItemPainters::MuteButtonColor(*first), 0u);
    first->SetMuted(true);
    EXPECT_EQ(HeaderItemPainters::MuteButtonColor(*first), HeaderItemPainters::kMutedColor);
    first->SetMuted(false);
    second->SetSolo(true, nullptr);
    EXPECT_EQ(HeaderItemPainters::MuteButtonColor(*first), HeaderItemPainters::kMutedBySoloColor);
    EXPECT_EQ(HeaderItemPainters::MuteButtonColor(*second), 0u);
}

// A track's colour brightened for its header's tint and its group-track swatch keeps its hue and
// saturation and gains brightness: more for the track that takes the keyboard's notes.
TEST_F(SongEditorTest, TrackTintsAndSwatchesBrightenTheTrackColourWithoutPalingIt) {
    auto near = [](uint32 pixel, uint32 color) {
        for (const int32 shift : {16, 8, 0})
            if (std::abs(int32((pixel >> shift) & 0xFF) - int32((color >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    struct Case {
        bool input;
        uint32 shown;
    };
    SongEditorSettings::Get().trackHeaderTheme = 1;
    Track* track = song.TrackAt(0);
    for (const Case c : {Case{false, 0xFFA8542A}, Case{true, 0xFFD06834}}) {
        Edit([&] {
            track->SetColor(0xFF804020);
            track->SetMidiInputEnabled(c.input);
        });
        editor->Refresh();
        Paint();
        const SongEditorRow& row = TrackRow(0);
        const uint32 tint = Pixel(3, float(row.y + row.height / 2));
        EXPECT_TRUE(near(tint, c.shown)) << std::hex << tint << " for " << c.shown;

        SongEditorHeaderItem swatch;
        swatch.object = track;
        swatch.width = swatch.height = 8;
        CxBufferWindow target(CxRect(0, 0, 8, 8), 4);
        HeaderItemPainters::PaintTrackColorSwatch(swatch, &target);
        const uint32 painted = target.PixelAt(CxPoint(4, 4));
        EXPECT_TRUE(near(painted, c.shown)) << std::hex << painted << " for " << c.shown;
    }
    SongEditorSettings::Get().trackHeaderTheme = 0;
}

// The chord voicing row's preview button shows the icon set's speaker in the colours of its state.
TEST_F(SongEditorTest, TheVoicingPreviewButtonShowsTheSpeakerIconInTheColoursOfItsState) {
    struct Case {
        int32 preview;
        uint32 background, graphics;
    };
    const int32 kept = SongEditorSettings::Get().voicingChordPreview;
    for (const Case c : {Case{0, Role(PianoRollColors::kTrackHeaderButtonBackground),
                              Role(PianoRollColors::kTrackHeaderButtonGraphics)},
                         Case{2, Role(PianoRollColors::kTrackHeaderButtonSelectedGraphics), 0xFF000000}}) {
        SongEditorSettings::Get().voicingChordPreview = c.preview;
        SongEditorHeaderItem button;
        button.width = button.height = 16;
        CxBufferWindow target(CxRect(0, 0, 16, 16), 4);
        HeaderItemPainters::PaintVoicingPreviewButton(button, &target);
        const CxBufferWindow* icon = RenderIcon(FourCC("volu"), c.graphics, 16, 0);
        ASSERT_TRUE(icon != nullptr && icon->Width() == 16 && icon->Height() == 16);
        int32 wrong = 0;
        std::string first;
        for (int32 y = 1; y < 15; ++y)
            for (int32 x = 1; x < 15; ++x) {
                // The icon's own pixel: its parts in the graphics colour, and any part fixed black.
                const uint32 drawn = icon->PixelAt(CxPoint(float(x), float(y)));
                const uint32 alpha = drawn >> 24;
                const uint32 pixel = target.PixelAt(CxPoint(float(x), float(y))) | 0xFF000000;
                auto near = [](uint32 a, uint32 b) {
                    for (const int32 shift : {16, 8, 0})
                        if (std::abs(int32((a >> shift) & 0xFF) - int32((b >> shift) & 0xFF)) > 1)
                            return false;
                    return true;
                };
                if ((alpha == 0 && pixel != (c.background | 0xFF000000)) ||
                    (alpha == 0xFF && !near(pixel, drawn))) {
                    if (wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(pixel) +
                                " alpha " + std::to_string(alpha);
                }
            }
        EXPECT_EQ(wrong, 0) << "preview " << c.preview << ", first at " << first;
    }
    SongEditorSettings::Get().voicingChordPreview = kept;
}

TEST_F(SongEditorTest, PlayheadFollowsTheTransportsEventsFromAnyThread) {
    // The transport raises its moves from the "app" context, the timeline thread's live ones included.
    Context app("app", nullptr);
    std::thread follower([&] { app.RaiseEvent("PlayheadMoved", nullptr, nullptr, 2048, nullptr, false); });
    follower.join();
    EXPECT_EQ(editor->Playhead(), 2048);
    app.RaiseEvent("PlayheadMoved", nullptr, nullptr, -5000, nullptr, false);
    EXPECT_EQ(editor->Playhead(), 0);
    // A view that is gone is no longer told.
    context.SetEditorView(nullptr);
    app.RaiseEvent("PlayheadMoved", nullptr, nullptr, 512, nullptr, false);
    EXPECT_EQ(editor->Playhead(), 0);
    context.SetEditorView(editor);
}

TEST_F(SongEditorTest, TheRowsFollowTheCompositionsNotificationsOnTheWindowsThread) {
    Context app("app", nullptr);
    auto raise = [&](const char* name) {
        std::thread other([&] { app.RaiseEvent(name, nullptr, nullptr, 0, nullptr, false); });
        other.join();
    };
    // A track's new height: the rows are recomputed.
    song.TrackAt(1)->SetHeight(200);
    raise("TrackPropertiesChanged");
    EXPECT_TRUE(WaitFor([&] {
        if (!window->window->LockViews())
            return false;
        const bool done = TrackRow(1).height == 200;
        window->window->UnlockViews();
        return done;
    }));
    // A chord changed: a relayout alone keeps the lanes' harmony; the notification of the change feeds
    // them the new chord.
    auto root = [&] {
        PhraseEditorElement* lane = TrackRow(0).pianoRoll;
        return lane != nullptr && lane->CountChordSpans() > 0 ? lane->ChordSpanAt(0).root : int16(-2);
    };
    const int16 before = root();
    ASSERT_EQ(before % 12, 0);
    Edit([&] { song.GetRoot()->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord = Chord::ChordFromText("F#"); });
    editor->Relayout();
    EXPECT_EQ(root(), before);
    raise("FragmentDataChanged");
    EXPECT_TRUE(WaitFor([&] {
        if (!window->window->LockViews())
            return false;
        const bool done = root() % 12 == 6;
        window->window->UnlockViews();
        return done;
    }));
    // The part shown goes away with a structure change: the whole composition is shown again.
    SongFragment* chorus = song.GetRoot()->ChildAt(1);
    {
        // The window paints the part shown under the views.
        UIViewLock views(window->window);
        context.activeFragment = chorus;
        editor->Refresh();
    }
    ASSERT_EQ(Row(kMasterTrackRow).sectionBlocks->size(), 2u);
    ASSERT_TRUE(window->window->LockViews());
    song.GetRoot()->RemoveChild(chorus);
    // Freed once the rows no longer point into it.
    std::unique_ptr<SongFragment> removed(chorus);
    song.InvalidateAll();
    song.UpdateStructure();
    window->window->UnlockViews();
    raise("SongStructureChanged");
    EXPECT_TRUE(WaitFor([&] {
        if (!window->window->LockViews())
            return false;
        const SongEditorRow* master = editor->FindRow(kMasterTrackRow);
        const bool done = context.activeFragment == song.GetRoot() && master != nullptr &&
                          master->sectionBlocks && master->sectionBlocks->size() == 4u;
        window->window->UnlockViews();
        return done;
    }));
    Paint();
}

TEST_F(SongEditorTest, AGroupOfTracksWithoutNotesShowsTheTwoOctavesAroundMiddleC) {
    Song empty;
    empty.groupTrackState = 1;
    empty.GetRoot()->AddChild(songtest::Node("Verse", {songtest::LineOf("V1", {"C", "F"})}));
    empty.InvalidateAll();
    empty.UpdateStructure();
    empty.CreateTrack(nullptr, 0);
    empty.CreateTrack(nullptr, 0);
    // The window paints the part shown and the composition under the views.
    {
        UIViewLock views(window->window);
        context.activeFragment = empty.GetRoot();
        editor->SetSong(&empty);
    }
    Paint();
    EXPECT_EQ(editor->KeyZoomLevel(), 5);
    UIViewLock views(window->window);
    context.activeFragment = song.GetRoot();
    editor->SetSong(&song);
}

TEST_F(SongEditorTest, EveryRebuildTellsTheBarLengthOfTheShownSection) {
    std::vector<int32> told;
    context.barLengthChanged = [&](int32 beatsPerBar) { told.push_back(beatsPerBar); };
    SongFragment* chorus = song.GetRoot()->ChildAt(1);
    // The window thread draws the part shown, its bars and the zoom under the views, and the composition
    // under its lock too.
    Edit([&] {
        chorus->beatsPerBar = 3;
        song.InvalidateAll();
        song.UpdateStructure();
    });
    UIViewLock views(window->window);
    context.activeFragment = chorus;
    editor->Refresh();
    editor->Relayout();
    context.activeFragment = song.GetRoot();
    editor->SetZoom(40, true);
    editor->SetZoom(41, false);
    EXPECT_EQ(told, (std::vector<int32>{3, 3, 4}));
    context.barLengthChanged = nullptr;
}

// The brightest red channel inside the rectangle (window coordinates): grey text on the dark strip shows
// its own colour at its strokes' cores, smoothed edges only darker.
uint32 Brightest(const NativeWindowHeadless& native, const CxRect& r) {
    uint32 brightest = 0;
    for (int32 y = int32(r.top); y < int32(r.bottom); ++y) {
        for (int32 x = int32(r.left); x < int32(r.right); ++x)
            brightest = std::max(brightest, (native.PresentedPixel(x, y) >> 16) & 0xFF);
    }
    return brightest;
}

TEST_F(SongEditorTest, LabelsAreBrightWhereTheyChangeAndGreyWhereALineRepeatsThem) {
    manager.SetRoleValue(0x44 << 16, 0xFFFFFFFF);
    manager.SetRoleValue(0x45 << 16, 0xFFAAAAAA);
    Paint();
    const SongEditorRow& master = Row(kMasterTrackRow);
    ASSERT_TRUE(master.sectionBlocks);
    const std::vector<SectionBlock>& blocks = *master.sectionBlocks;
    ASSERT_EQ(blocks.size(), 6u);
    auto labelArea = [](const SectionBlock& block, const CxRect& label) {
        return CxRect(float(block.x) + label.left, float(block.y) + label.top, float(block.x) + label.right,
                      float(block.y) + label.bottom);
    };
    // The first section of each line has all three labels; the others none.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const bool lineStart = i == 0 || i == 4;
        EXPECT_EQ(blocks[i].tempoLabelRect.IsValid(), lineStart) << i;
        EXPECT_EQ(blocks[i].signatureLabelRect.IsValid(), lineStart) << i;
        EXPECT_EQ(blocks[i].scaleLabelRect.IsValid(), lineStart) << i;
    }
    // Three labels laid out left to right, each 8 pixels after the previous text.
    EXPECT_LT(blocks[0].scaleLabelRect.right + 8, blocks[0].tempoLabelRect.right);
    EXPECT_FLOAT_EQ(blocks[0].tempoLabelRect.left, blocks[0].scaleLabelRect.right + 8);
    EXPECT_FLOAT_EQ(blocks[0].signatureLabelRect.left, blocks[0].tempoLabelRect.right + 8);
    const CxRect first = labelArea(blocks[0], blocks[0].tempoLabelRect);
    const CxRect repeated = labelArea(blocks[4], blocks[4].tempoLabelRect);
    auto bright = [](uint32 level) { return level >= 0xE8; };
    auto grey = [](uint32 level) { return level >= 0x90 && level <= 0xAA; };
    EXPECT_TRUE(bright(Brightest(*window->native, first))) << Brightest(*window->native, first);
    EXPECT_TRUE(grey(Brightest(*window->native, repeated))) << Brightest(*window->native, repeated);
    const CxRect signature = labelArea(blocks[4], blocks[4].signatureLabelRect);
    EXPECT_TRUE(grey(Brightest(*window->native, signature)));
    EXPECT_TRUE(bright(Brightest(*window->native, labelArea(blocks[0], blocks[0].signatureLabelRect))));

    // A tempo change at the chorus: its tempo label turns bright, its signature stays grey.
    Edit([&] { song.GetRoot()->ChildAt(1)->tempo = 90; });
    editor->Refresh();
    Paint();
    const std::vector<SectionBlock>& after = *Row(kMasterTrackRow).sectionBlocks;
    EXPECT_TRUE(bright(Brightest(*window->native, labelArea(after[4], after[4].tempoLabelRect))));
    EXPECT_TRUE(grey(Brightest(*window->native, labelArea(after[4], after[4].signatureLabelRect))));
}

TEST_F(SongEditorTest, ChordNamesTakeTheColourOfTheirSectionsState) {
    constexpr uint32 kPlain = 0xFFFF0000, kOutOfScale = 0xFF00FF00, kSelected = 0xFF0000FF,
                     kOverridden = 0xFFFFFF00, kHover = 0xFF00FFFF;
    manager.SetRoleValue(0x40 << 16, kPlain);
    manager.SetRoleValue(0x41 << 16, kOutOfScale);
    manager.SetRoleValue(0x4A << 16, kSelected);
    manager.SetRoleValue(0x43 << 16, kOverridden);
    manager.SetRoleValue(0x42 << 16, kHover);
    SongFragment* line = song.GetRoot()->ChildAt(0)->ChildAt(0);
    Edit([&] {
        line->ChildAt(1)->chord = Chord::ChordFromText("F#");
        line->ChildAt(2)->selected = 1;
    });
    editor->Refresh();
    Paint();
    auto shows = [&](int32 index, uint32 color) { return BlockShows(index, color); };
    EXPECT_TRUE(shows(0, kPlain));
    EXPECT_TRUE(shows(1, kOutOfScale));
    EXPECT_FALSE(shows(1, kPlain));
    EXPECT_TRUE(shows(2, kSelected));
    EXPECT_NE((*Row(kMasterTrackRow).sectionBlocks)[1].flags & SectionBlock::kOutOfScale, 0u);
    // Under the pointer.
    editor->hoverBlock = &(*editor->rows[size_t(editor->masterRowIndex)].sectionBlocks)[0];
    Paint();
    EXPECT_TRUE(shows(0, kHover));
    EXPECT_FALSE(shows(0, kPlain));
    editor->hoverBlock = nullptr;
    // With the keyboard's chord override every name is the overridden colour, selected and out-of-scale
    // ones too.
    song.chordOverrideEnabled = 1;
    Paint();
    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(shows(i, kOverridden)) << i;
    EXPECT_FALSE(shows(1, kOutOfScale));
    song.chordOverrideEnabled = 0;
}

TEST_F(SongEditorTest,
       APaintWhileAnotherThreadHoldsTheCompositionNeitherWaitsNorShowsItAndFollowsTheRelease) {
    constexpr uint32 kPlain = 0xFFFF0000, kOverridden = 0xFFFFFF00;
    manager.SetRoleValue(0x40 << 16, kPlain);
    manager.SetRoleValue(0x43 << 16, kOverridden);
    editor->Refresh();
    Paint();
    ASSERT_TRUE(BlockShows(0, kPlain));
    // Another thread (an export, a command) holds the song lock across a change.
    std::mutex mutex;
    std::condition_variable changed;
    int32 stage = 0;
    std::thread holder([&] {
        CxLockGuard hold(song.GetLock());
        song.chordOverrideEnabled = 1;
        std::unique_lock guard(mutex);
        stage = 1;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return stage == 2; });
    });
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return stage == 1; }));
    }
    const int32 refused = editor->RefusedPaints();
    // The window thread's pass ends while the lock is held (UpdateNow gives up after a few seconds), and the
    // picture is the one before the change.
    editor->Invalidate(0);
    EXPECT_TRUE(window->window->UpdateNow());
    EXPECT_GT(editor->RefusedPaints(), refused);
    EXPECT_TRUE(BlockShows(0, kPlain));
    EXPECT_FALSE(BlockShows(0, kOverridden));
    {
        std::lock_guard guard(mutex);
        stage = 2;
    }
    changed.notify_all();
    holder.join();
    // Nothing asks for a paint after the release: the refused one is made up by itself.
    EXPECT_TRUE(WaitFor([&] { return BlockShows(0, kOverridden); }));
    song.chordOverrideEnabled = 0;
}

TEST_F(SongEditorTest, OutlandishStoredSizesDrawWithTheirReplacements) {
    Track* track = song.TrackAt(0);
    for (const int32 height : {0, -1, 1000000}) {
        // The rows are laid out from the track's height under the views, where the window paints them.
        Edit([&] { track->SetHeight(height); });
        editor->Refresh();
        Paint();
        EXPECT_EQ(Row(kTrackRow).height, SongEditor::kReplacementRowHeight) << height;
    }
    for (const int32 zoom : {0, -1, -5, 1000000, 1}) {
        Edit([&] { editor->SetZoom(zoom, true); });
        editor->SetPlayhead(3000, false, false);
        Paint();
        EXPECT_EQ(editor->Zoom(), std::max(zoom, 1)) << zoom;
    }
    // Every shown piano roll keeps a zoom of at least 1.
    for (PhraseEditorElement* roll : editor->PianoRolls())
        EXPECT_GE(roll->Zoom(), 1);
}

TEST_F(SongEditorTest, PhrasesWaitingOnAnotherTrackStopAtThePassCapAndAreCounted) {
    // A ghost on the first track of a phrase on a later track settles in one re-update pass; a ghost
    // of a phrase on a track outside the composition never can, and the loop stops after one pass per
    // track and one more.
    Track outside(999, nullptr, &song, false);
    Phrase* foreign = tracktest::ChordPhrase(2);
    outside.AddPhrase(foreign, 0);
    outside.updatedInPass = false;
    struct Case {
        Track* sourceTrack;
        int32 passes, waiting;
    } cases[] = {{song.TrackAt(2), 1, 0}, {&outside, song.CountTracks() + 1, 1}};
    for (const Case& c : cases) {
        Phrase* ghost = tracktest::ChordPhrase(2);
        ghost->source = c.sourceTrack->TrackPhraseAt(0);
        ghost->sourcedetached = false;
        ASSERT_TRUE(song.TrackAt(0)->AddPhrase(ghost, 4096));
        editor->Refresh();
        Paint();
        EXPECT_EQ(editor->UpdatePassesRun(), c.passes) << c.passes;
        EXPECT_EQ(editor->PhrasesLeftWaiting(), c.waiting) << c.passes;
        ghost->source = nullptr;
        song.TrackAt(0)->RemovePhrase(ghost, true, false);
    }
    outside.updatedInPass = true;
}

TEST_F(SongEditorTest, AnOpenGroupTrackShowsEveryTrackInItsOneRow) {
    Edit([&] { song.groupTrackState = 1; });
    editor->Refresh();
    Paint();
    {
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        SaveScreenshot("song-editor-group-track", shot);
    }
    int32 trackRows = 0;
    int32 groupRows = 0;
    for (int32 i = 0; i < editor->CountRows(); ++i) {
        trackRows += editor->RowAt(i).kind == kTrackRow ? 1 : 0;
        groupRows += editor->RowAt(i).kind == kGroupTrackRow ? 1 : 0;
    }
    EXPECT_EQ(trackRows, 0);
    ASSERT_EQ(groupRows, 1);
    const SongEditorRow& group = editor->RowAt(editor->CountRows() - 1);
    EXPECT_EQ(group.kind, kGroupTrackRow);
    EXPECT_EQ(group.color, Role(PianoRollColors::kTrackHeader));
    ASSERT_NE(group.pianoRoll, nullptr);
    EXPECT_EQ(group.pianoRoll->CountTracks(), 3);
    // 'name', 'view', 'over', then six items per member track.
    EXPECT_EQ(editor->GroupHeader().size(), 3u + 6u * 3u);
    EXPECT_GE(editor->KeyZoomLevel(), 2);
    EXPECT_LE(editor->KeyZoomLevel(), 6);
    // Its keys lie in the header column, left of the lane, and leave the lane's first beats free.
    auto middleC = [&](float x) {
        int32 count = 0;
        for (int32 y = group.y; y < group.y + group.height; ++y)
            count += Pixel(x, float(y)) == 0xFF51FF68u ? 1 : 0;
        return count;
    };
    EXPECT_GT(middleC(float(group.x) - 6), 0);
    EXPECT_EQ(middleC(float(group.x) + 10), 0);
    EXPECT_EQ(middleC(float(group.x) + 25), 0);
    // Closing it brings the track rows back.
    Edit([&] { song.groupTrackState = 0; });
    editor->Refresh();
    EXPECT_EQ(editor->FindRow(kGroupTrackRow), nullptr);
    EXPECT_NE(editor->FindRow(kTrackRow), nullptr);
}

TEST_F(SongEditorTest, TheVoicingRowOpensBelowTheMasterTrackAndShowsEachSectionsChord) {
    const SongEditorHeaderItem* voic = FindHeaderItem(editor->MasterHeader(), FourCC("voic"));
    ASSERT_NE(voic, nullptr);
    auto press = [&](const SongEditorHeaderItem* item) {
        const int32_t x = int32_t(item->x + item->width / 2);
        const int32_t y = int32_t(item->y + item->height / 2);
        window->native->InjectClicks(x, y, 1, 1, 0);
        ASSERT_TRUE(window->Settle());
    };
    // The first opening explains the row once, in a bubble the window's thread opens.
    static int32 seen = 0;
    seen = 0;
    SongEditorSettings::Get().voicingExplanationShown = 0;
    SongEditorSettings::Get().voicingExplanationSeen = [] { ++seen; };
    const int32 layers = window->window->CountLayers();
    press(voic);
    ASSERT_EQ(editor->ShowVoicingRow(), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(WaitFor([&] { return window->window->CountLayers() == layers + 1; }));
    ASSERT_TRUE(window->window->LockViews());
    {
        // The bubble points at the row's left edge right of the headers and the idea column, half the
        // row's height down.
        const SongEditorRow* row = editor->FindRow(kChordVoicingRow);
        UILayer* layer = window->window->LayerAt(window->window->CountLayers() - 1);
        auto* bubble = layer != nullptr ? dynamic_cast<UICalloutView*>(layer->view) : nullptr;
        EXPECT_TRUE(row != nullptr && bubble != nullptr);
        if (row != nullptr && bubble != nullptr) {
            const CxRect frame = bubble->Frame();
            const CxPoint tip = bubble->PointerTip();
            EXPECT_EQ(frame.left + tip.x,
                      editor->Frame().left + float(editor->HeaderWidth()) + editor->TimelineOffsetX());
            EXPECT_EQ(frame.top + tip.y, editor->Frame().top + float(row->y + row->height / 2));
        }
    }
    window->window->CloseTopLayer(true);
    window->window->UnlockViews();
    editor->Refresh();
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(window->window->CountLayers(), layers);
    SongEditorSettings::Get().voicingExplanationShown = 1;
    SongEditorSettings::Get().voicingExplanationSeen = nullptr;
    Paint();
    const SongEditorRow* found = editor->FindRow(kChordVoicingRow);
    ASSERT_NE(found, nullptr);
    const SongEditorRow& master = Row(kMasterTrackRow);
    EXPECT_EQ(found->y, master.y + master.height);
    EXPECT_EQ(found->height, 128);
    EXPECT_EQ(found->minHeight, 19);
    EXPECT_EQ(TrackRow(0).y, found->y + found->height);
    std::vector<uint32> codes;
    for (const auto& item : editor->VoicingHeader())
        codes.push_back(item->code);
    EXPECT_EQ(codes, (std::vector<uint32>{FourCC("name"), FourCC("view"), FourCC("prev")}));

    // One span per chord section; the first section's voiced notes show in the row's colour for them.
    ChordVoicingEditorElement* element = found->voicingEditor;
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->CountChordSpans(), 6);
    EXPECT_EQ(element->TickToX(1024), XOfTick(*found, 1024));
    auto voicedPixels = [&] {
        int32 count = 0;
        const float x = XOfTick(*found, 900);
        for (int32 y = found->y; y < found->y + found->height; ++y)
            count += Pixel(x, float(y)) == Role(0x4C) ? 1 : 0;
        return count;
    };
    {
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        SaveScreenshot("song-editor-voicing-row", shot);
    }
    const int32 shown = voicedPixels();
    EXPECT_GT(shown, 0);
    // The keyboard strip sits at the header column's right edge, at the row's pitches (its left side
    // is clear of the note names).
    const float keys = float(editor->HeaderWidth()) - 1 - std::min(32.0f, 6.0f * element->RowHeight()) + 1;
    const float c4 = element->RowTop(60) + element->RowHeight() / 2;
    EXPECT_EQ(Pixel(keys, c4), 0xFF51FF68u);

    // Scrolled down, the tracks slide under it.
    editor->ScrollTo(CxPoint(0, 60));
    Paint();
    EXPECT_EQ(voicedPixels(), shown);
    editor->ScrollTo(CxPoint(0, 0));

    // Stored heights outside 8..2048 give 128.
    struct Height {
        int32 stored, used;
    };
    for (const Height h : {Height{0, 128}, Height{-1, 128}, Height{4, 128}, Height{1000000, 128},
                           Height{8, 8}, Height{2048, 2048}}) {
        editor->voicingRowHeight = h.stored;
        editor->Relayout();
        Paint();
        EXPECT_EQ(Row(kChordVoicingRow).height, h.used) << h.stored;
    }
    editor->voicingRowHeight = 128;
    editor->Refresh();
    Paint();

    // The button closes it again.
    press(FindHeaderItem(editor->MasterHeader(), FourCC("voic")));
    EXPECT_EQ(editor->ShowVoicingRow(), 0);
    EXPECT_EQ(editor->FindRow(kChordVoicingRow), nullptr);
    EXPECT_EQ(TrackRow(0).y, master.y + master.height);
}

TEST_F(SongEditorTest, ControllerLanesDrawTheirPointsAsBarsAndAnEmptyRangeAtMidHeight) {
    Track* track = song.TrackAt(0);
    MidiControllerLane* lane = track->CreateControllerLane(7, 64, "Volume", 0xB0, 2);
    ASSERT_NE(lane, nullptr);
    lane->definition.flags = (lane->definition.flags & ~0x3u) | ParameterDefinition::kLaneShown;
    lane->definition.rowHeight = 60;
    lane->AddPoint(1024, 127, nullptr, 0);
    lane->AddPoint(3072, 0, nullptr, 0);
    struct Case {
        float minimum, maximum;
        bool fullBar;
    };
    for (const Case c : {Case{0, 127, true}, Case{50, 50, false}, Case{90, 10, false}}) {
        lane->definition.minimum = c.minimum;
        lane->definition.maximum = c.maximum;
        editor->Refresh();
        Paint();
        const SongEditorRow* row = editor->FindRow(kControllerLaneRow);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->track, track);
        EXPECT_EQ(row->height, 60);
        EXPECT_EQ(row->y, TrackRow(0).y + TrackRow(0).height);
        const float top = float(row->y);
        const float bottom = top + float(row->height);
        const float x = XOfTick(*row, 1024);
        const uint32 bar = Role(PianoRollColors::kMidiController);
        // The bar stands on the row's bottom; at full scale it reaches near the top, with no range it
        // stops at mid height.
        EXPECT_EQ(Pixel(x, bottom - 8), bar) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(Pixel(x, top + 8) == bar, c.fullBar) << c.minimum << ".." << c.maximum;
        if (!c.fullBar) {
            EXPECT_EQ(Pixel(XOfTick(*row, 3072), bottom - 8), bar);
            // Its top (a lighter line) at mid height.
            EXPECT_EQ(Pixel(x, bottom - 30 + 1), bar);
            EXPECT_NE(Pixel(x, bottom - 30), bar);
            EXPECT_NE(Pixel(x, bottom - 30 - 1), bar);
        }
    }
    // Stored lane heights nobody means still draw.
    for (const int32 height : {0, -1, 1000000}) {
        lane->definition.rowHeight = height;
        editor->Refresh();
        Paint();
        const SongEditorRow* row = editor->FindRow(kControllerLaneRow);
        ASSERT_NE(row, nullptr);
        EXPECT_GE(row->height, 1) << height;
    }
}

// The structure row's line boxes come to a point at both ends; an envelope lane fills under its curve,
// and an empty value range lies at mid height.
TEST_F(SongEditorTest, TheStructureRowAndEnvelopeLanesDrawTheirShapes) {
    SongEditorSettings::Get().structureRow = 1;
    editor->Refresh();
    Paint();
    const SongEditorRow* structure = editor->FindRow(kStructureRow);
    ASSERT_NE(structure, nullptr);
    CxList lines;
    song.GetRoot()->CollectByLevel(lines, SongFragment::kLineLevel, SongFragment::kLineLevel, false);
    ASSERT_GT(lines.CountItems(), 1);
    auto* second = static_cast<SongFragment*>(lines.ItemAt(1));
    const float top = float(structure->y);
    const float k = float(structure->height / 2);
    const float left = XOfTick(*structure, second->position);
    // The second line's box: its colour under the label's end, and the point of its left end filled at
    // mid height and open at the top.
    const uint32 lineColor = Pixel(left + k + 200, top + float(structure->height) - 2);
    EXPECT_NE(lineColor, Role(PianoRollColors::kTrackHeader));
    EXPECT_EQ(Pixel(left + 1, top + k), lineColor);
    EXPECT_EQ(Pixel(left + 1, top + 1), Role(PianoRollColors::kTrackHeader));
    // Each line keeps its own colour from paint to paint.
    EXPECT_EQ(lineColor, second->color | 0xFF000000u);
    for (int32 again = 0; again < 2; ++again) {
        editor->Refresh();
        Paint();
        EXPECT_EQ(Pixel(left + k + 200, top + float(structure->height) - 2), lineColor) << again;
    }
    SongEditorSettings::Get().structureRow = 0;

    Track* track = song.TrackAt(0);
    auto controller = std::make_unique<GeneratorDescriptor>();
    ParameterDefinition parameter;
    parameter.flags = ParameterDefinition::kLaneShown;
    parameter.rowHeight = 60;
    controller->AddParameter(parameter, 0.0f);
    controller->ClearPoints(0);
    controller->AppendPoint(0, 0, 0.0f, 0);
    controller->AppendPoint(0, 4096, 1.0f, 0);
    GeneratorDescriptor* envelope = track->AdoptVariation(std::move(controller), -1);
    ASSERT_NE(envelope, nullptr);
    for (const bool emptyRange : {false, true}) {
        envelope->definitions[0].minimum = emptyRange ? 0.5f : 0.0f;
        envelope->definitions[0].maximum = emptyRange ? 0.5f : 1.0f;
        editor->Refresh();
        Paint();
        const SongEditorRow* lane = editor->FindRow(kEnvelopeLaneRow);
        ASSERT_NE(lane, nullptr);
        const float bottom = float(lane->y + lane->height);
        const float late = XOfTick(*lane, 3800);
        // Near the end the curve stands near the top at full scale, at mid height without a range.
        const uint32 under = Pixel(late, bottom - 4);
        EXPECT_EQ(Pixel(late, float(lane->y) + 10) == under, !emptyRange) << emptyRange;
        EXPECT_EQ(Pixel(late, bottom - float(lane->height) / 2 + 3), under) << emptyRange;
        EXPECT_EQ(Pixel(late, bottom - float(lane->height) / 2 - 4) == under, !emptyRange) << emptyRange;
    }
}

TEST(SongEditorRules, KeyDensityRowHeightsAndStopSnapping) {
    struct Density {
        int32 low, high, level;
    };
    for (const Density d :
         {Density{0, 127, 2}, Density{40, 95, 2}, Density{40, 94, 3}, Density{40, 85, 3}, Density{40, 84, 4},
          Density{40, 70, 4}, Density{40, 69, 5}, Density{40, 60, 5}, Density{40, 59, 6}, Density{60, 60, 6},
          Density{60, 64, 6}, Density{36, 91, 2}, Density{60, 80, 5}, Density{60, 79, 6}, Density{48, 72, 5}})
        EXPECT_EQ(SongEditor::KeyZoomLevelFor(d.low, d.high), d.level) << d.low << ".." << d.high;
    struct Height {
        int32 in, out;
    };
    for (const Height h :
         {Height{7, 128}, Height{8, 8}, Height{2048, 2048}, Height{2049, 128}, Height{-3, 128}})
        EXPECT_EQ(SongEditor::ClampRowHeight(h.in), h.out) << h.in;
    struct Stop {
        int32 tick;
        bool snap;
        int32 out;
    };
    for (const Stop s : {Stop{256 + 16, false, 256}, Stop{256 + 17, false, 256 + 17}, Stop{240, false, 256},
                         Stop{256 + 127, true, 256}, Stop{256 + 128, true, 512}, Stop{99999, true, 4096}})
        EXPECT_EQ(SongEditorContext::SnapStopPosition(s.tick, 4096, s.snap), s.out)
            << s.tick << " " << s.snap;
}

} // namespace

TEST_F(SongEditorTest, TheRulerNumbersAsThePrimaryFormatAndMarksTheCompositionsEnd) {
    const SongEditorRow& ruler = Row(kRulerRow);
    const uint32 background = Role(0x02);
    // Some pixel of the label place right of a beat's line shows a number.
    auto numbered = [&](int32 tick) {
        const float x = XOfTick(ruler, tick);
        for (float y = float(ruler.y) + 1; y < float(ruler.y + ruler.height / 2); ++y) {
            for (float dx = 3; dx < 14; ++dx)
                if (Pixel(x + dx, y) != background)
                    return true;
        }
        return false;
    };
    struct Case {
        int32 format;
        int32 barsOnly;
        bool secondBeat;
    };
    // Bar formats count "1.2" at every beat unless bars only; beat formats number every beat.
    for (const Case c : {Case{2, 0, true}, Case{2, 1, false}, Case{0, 1, true}, Case{0, 0, true}}) {
        SongEditorSettings::Get().primaryTime = c.format;
        SongEditorSettings::Get().barsOnly = c.barsOnly;
        Paint();
        EXPECT_TRUE(numbered(0)) << c.format << " " << c.barsOnly;
        EXPECT_EQ(numbered(256), c.secondBeat) << c.format << " " << c.barsOnly;
    }
    SongEditorSettings::Get().primaryTime = 2;
    SongEditorSettings::Get().barsOnly = 0;
    // The wedge at the row's right edge: a black line over the full height, then the lighter inside.
    const float right = float(ruler.x + ruler.width) - editor->ScrollOffset().x;
    const float middle = float(ruler.y + ruler.height / 2);
    EXPECT_EQ(Pixel(right, middle), 0xFF000000u);
    EXPECT_EQ(Pixel(right, float(ruler.y)), 0xFF000000u);
    EXPECT_EQ(Pixel(right + 3, middle), BlendColor(background, 0x40FFFFFF) | 0xFF000000u);
}
