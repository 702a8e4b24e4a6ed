// The track zoom commands on a song editor in a headless window: the zoom and row heights they end at,
// a drum track left where the animation took it, and scrolling a track into view only when it is not.
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "SongEditorFixture.h"

#include <vector>

namespace {

class TrackZoomTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditor::zoomStepWait = [](int64) {};
    }
    void TearDown() override {
        SongEditorFixture::TearDown();
        SongEditor::zoomStepWait = [](int64 microseconds) { Snooze(microseconds); };
    }
    // Lengthens the composition to the beats (sections of four beats added in a third part).
    void LengthenTo(int32 beats) {
        using namespace songtest;
        SongFragment* line = LineOf("O1", {});
        for (int32 beat = 24; beat < beats; beat += 4)
            line->AddChild(Section(1024, "C"));
        // The window paints the structure: it grows as an edit grows it.
        Edit([&] {
            song.GetRoot()->AddChild(Node("Outro", {line}));
            song.InvalidateAll();
            song.UpdateStructure();
        });
        editor->Refresh();
    }
    void Resize(float width, float height) {
        ASSERT_TRUE(window->window->LockViews());
        editor->ResizeTo(width, height, false);
        editor->Refresh();
        window->window->UnlockViews();
    }
    // The rows and the tracks' heights as the window lays them out: read under the views and the composition.
    std::vector<int32> FlexibleHeights() {
        return Held([&] {
            std::vector<int32> heights;
            for (int32 i = 0; i < editor->CountRows(); ++i) {
                const SongEditorRow& row = editor->RowAt(i);
                if (row.kind == kTrackRow || row.kind == kGroupTrackRow || row.kind == kEnvelopeLaneRow ||
                    row.kind == kControllerLaneRow)
                    heights.push_back(row.height);
            }
            return heights;
        });
    }
    int32 HeightOf(int32 track) {
        return Held([&] { return song.TrackAt(track)->GetHeight(); });
    }
    SongEditor::ZoomMeasures Measures() {
        return Held([&] { return editor->MeasureZoom(); });
    }
    int32 ZoomNow() {
        return Held([&] { return editor->Zoom(); });
    }
};

TEST_F(TrackZoomTest, MinimizeFitsThreeQuartersOfTheWidthWithSmallRows) {
    LengthenTo(64);
    Resize(float(editor->HeaderWidth()) + 800, 520);
    ASSERT_EQ(Measures().beats, 64);
    ASSERT_TRUE(window->window->LockViews());
    editor->MinimizeAllTracks();
    window->window->UnlockViews();
    EXPECT_EQ(ZoomNow(), 9);
    for (int32 i = 0; i < song.CountTracks(); ++i)
        EXPECT_EQ(HeightOf(i), 19) << i;
    for (int32 height : FlexibleHeights())
        EXPECT_EQ(height, 19);
}

TEST_F(TrackZoomTest, MaximizeSharesTheHeightAmongTheFlexibleRowsAtTheFitZoom) {
    Resize(900, 600);
    const SongEditor::ZoomMeasures before = Measures();
    ASSERT_GE(before.flexible, 3);
    ASSERT_TRUE(window->window->LockViews());
    editor->MaximizeAllTracks();
    window->window->UnlockViews();
    const int32 share = (600 - before.fixedHeight) / before.flexible;
    EXPECT_EQ(ZoomNow(), before.fitZoom);
    for (int32 height : FlexibleHeights())
        EXPECT_EQ(height, share);
    EXPECT_EQ(HeightOf(2), share);
}

// Four flexible rows under 160 pixels of fixed rows in a 600-pixel view: 110 pixels each. (The program
// draws no end row below the last track, so a fourth track takes its share.)
TEST_F(TrackZoomTest, MaximizeGivesFourFlexibleRowsUnderA160PixelBandOf600A110PixelShareEach) {
    Edit([&] { song.CreateTrack(nullptr, 0); });
    Resize(900, 600);
    ASSERT_TRUE(window->window->LockViews());
    const SongEditor::ZoomMeasures band = editor->MeasureZoom();
    editor->SetMasterTrackHeight(editor->MasterTrackHeight() + 160 - band.fixedHeight);
    const SongEditor::ZoomMeasures before = editor->MeasureZoom();
    window->window->UnlockViews();
    ASSERT_EQ(before.flexible, 4);
    ASSERT_EQ(before.fixedHeight, 160);
    ASSERT_TRUE(window->window->LockViews());
    editor->MaximizeAllTracks();
    window->window->UnlockViews();
    EXPECT_EQ(FlexibleHeights(), (std::vector<int32>{110, 110, 110, 110}));
}

TEST_F(TrackZoomTest, OneTrackTallTheOthersSmallAndADrumTrackLeftWhereTheAnimationEnds) {
    Edit([&] {
        song.TrackAt(1)->SetKind(Track::kDrumTrack);
        for (int32 i = 0; i < 3; ++i)
            song.TrackAt(i)->SetHeight(100);
    });
    editor->Refresh();
    const SongEditor::ZoomMeasures m = Measures();
    ASSERT_TRUE(window->window->LockViews());
    editor->MinimizeAllButTrack(song.TrackAt(0));
    window->window->UnlockViews();
    EXPECT_EQ(HeightOf(0), m.viewHeight - m.fixedHeight - 19 * (m.flexible - 1));
    EXPECT_EQ(HeightOf(2), 19);
    // Twelve halvings from 100 toward 19 or 20 stop a pixel or so above; the drum track stays there.
    const int32 drum = HeightOf(1);
    EXPECT_GE(drum, 19);
    EXPECT_LE(drum, 21);
}

TEST_F(TrackZoomTest, MaximizingATrackFillsTheTrackAreaAndScrollingShowsOnlyWhatIsHidden) {
    const SongEditor::ZoomMeasures m = Measures();
    ASSERT_TRUE(window->window->LockViews());
    editor->MaximizeTrack(song.TrackAt(2));
    window->window->UnlockViews();
    EXPECT_EQ(HeightOf(2), m.trackArea);
    EXPECT_GT(editor->ScrollOffset().y, 0);

    // Back at the top with small rows: a visible track does not scroll.
    ASSERT_TRUE(window->window->LockViews());
    editor->MinimizeAllTracks();
    editor->ScrollTo(CxPoint(editor->ScrollOffset().x, 0));
    editor->ScrollTrackIntoView(song.TrackAt(0));
    window->window->UnlockViews();
    EXPECT_EQ(editor->ScrollOffset().y, 0);
}

} // namespace
