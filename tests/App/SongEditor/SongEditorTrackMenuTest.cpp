// Other buttons than the primary one on the song editor's header column: a track or its lane opens the
// track inspector on the matching page and takes the MIDI input; below the rows a menu adds a track.
#include "SongEditorFixture.h"

#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "support/ReceivedMessages.h"
#include "support/UIDriver.h"

#include <atomic>
#include <cmath>

namespace {

constexpr int32 kSecondaryButton = 3;

class SongEditorTrackMenuTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        ReceivedMessages::Instance().Clear();
        inspector.handler = &ReceivedMessages::Handle;
        menuContext.recordStep = context.recordStep;
        editor->SetTarget(&menuContext);
    }
    void TearDown() override {
        {
            // A followed change may still be rebuilding the rows on the looper, which reads the target.
            UIViewLock views(window->window);
            editor->SetTarget(&context);
        }
        SongEditorFixture::TearDown();
    }
    void RightClick(CxPoint at) {
        window->native->InjectMotion(int32(at.x), int32(at.y), 0);
        window->native->InjectButton(int32(at.x), int32(at.y), kSecondaryButton, true, 0);
        window->native->InjectButton(int32(at.x), int32(at.y), kSecondaryButton, false, 0);
    }
    // The left part of a row's header (clear of the keys beside it), of the row the function finds: found
    // and placed under the views, which the window thread rebuilds and lays the rows out under.
    template <typename Find> CxPoint HeaderOf(Find find) {
        return Held([&] {
            const CxRect rect = editor->RowWindowRect(find());
            return CxPoint(editor->Frame().left + 6, std::floor(rect.top + rect.Height() / 2));
        });
    }
    CxPoint TrackHeader(int32 n) {
        return HeaderOf([&]() -> const SongEditorRow& { return TrackRow(n); });
    }
    std::vector<CxMessage> Opened(size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return ReceivedMessages::Instance().Count() >= count; }));
        return ReceivedMessages::Instance().Of(FourCC("open"));
    }

    Context app{"app"};
    Context inspector{"Track", &app};
    SongEditorContext menuContext{&app};
};

TEST_F(SongEditorTrackMenuTest, ATrackOrItsLaneOpensTheTrackInspectorOnItsPageAndTakesTheInput) {
    Track* track = song.TrackAt(1);
    MidiControllerLane* lane = nullptr;
    // The window paints the track's lanes and its header by the live input: both set as a command sets them.
    Edit([&] {
        lane = track->CreateControllerLane(7, 100, "Volume", 0xB0, 1);
        lane->definition.flags = (lane->definition.flags & ~0x1u) | 0x2u;
        song.TrackAt(0)->SetMidiInputEnabled(true);
    });
    editor->Refresh();
    Paint();
    RightClick(TrackHeader(1));
    ASSERT_TRUE(window->Settle());
    std::vector<CxMessage> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    void* shown = nullptr;
    int32 page = -1;
    opened[0].FindPointer("track", &shown, 0);
    opened[0].FindInt32("open_controller", &page, 0);
    EXPECT_EQ(shown, track);
    EXPECT_EQ(page, 0);
    Held([&] {
        EXPECT_TRUE(track->IsMidiInputEnabled());
        EXPECT_FALSE(song.TrackAt(0)->IsMidiInputEnabled());
    });

    const auto laneRow = [&]() -> const SongEditorRow& {
        for (int32 i = 0; i < editor->CountRows(); ++i)
            if (editor->RowAt(i).kind == kControllerLaneRow && editor->RowAt(i).lane == lane)
                return editor->RowAt(i);
        ADD_FAILURE() << "no row for the lane";
        return editor->RowAt(0);
    };
    RightClick(HeaderOf(laneRow));
    ASSERT_TRUE(window->Settle());
    opened = Opened(2);
    ASSERT_EQ(opened.size(), 2u);
    opened[1].FindInt32("open_controller", &page, 0);
    EXPECT_EQ(page, 2);
}

TEST_F(SongEditorTrackMenuTest, OnATracksKeysThePressFitsThemToTheNotesAgainAndOpensTheTrack) {
    PhraseEditorElement* roll = TallKeysRoll();
    ASSERT_NE(roll, nullptr);
    // The window lays the roll out and the presses scroll its keys: read under the views.
    const CxRect rect = Held([&] { return editor->RowWindowRect(TrackRow(0)); });
    const float middle = std::floor((rect.top + rect.bottom) / 2);
    const float edge = editor->Frame().left + float(editor->HeaderWidth()) - 1;
    const CxPoint keys(edge - std::floor(Held([&] { return roll->KeyStripWidth(); }) / 2), middle);
    const int16 fitted = Held([&] { return roll->BottomPitch(); });
    const auto bottom = [&] { return Held([&] { return roll->BottomPitch(); }); };
    const int32 moved = 3;
    // Beside the keys the press leaves them where the drag put them; on them it fits them again. Either
    // way the track takes the input and opens on its first page.
    struct Case {
        CxPoint at;
        int16 bottom;
    };
    const Case cases[] = {{TrackHeader(0), int16(fitted + moved)}, {keys, fitted}};
    size_t count = 0;
    for (const Case& c : cases) {
        Edit([&] { song.TrackAt(1)->SetMidiInputEnabled(true); });
        if (bottom() == fitted) {
            const float rowHeight = Held([&] { return roll->RowHeight(); });
            ASSERT_TRUE(
                UIDriver::Drag(window->window, keys, CxPoint(keys.x, keys.y + float(moved) * rowHeight), 3));
            Paint();
        }
        ASSERT_EQ(bottom(), fitted + moved);
        RightClick(c.at);
        ASSERT_TRUE(window->Settle());
        Paint();
        roll = Held([&] { return TrackRow(0).pianoRoll; });
        EXPECT_EQ(bottom(), c.bottom) << c.at.x;
        const std::vector<CxMessage> opened = Opened(++count);
        ASSERT_EQ(opened.size(), count);
        void* shown = nullptr;
        int32 page = -1;
        opened.back().FindPointer("track", &shown, 0);
        opened.back().FindInt32("open_controller", &page, 0);
        EXPECT_EQ(shown, song.TrackAt(0));
        EXPECT_EQ(page, 0);
        Held([&] {
            EXPECT_TRUE(song.TrackAt(0)->IsMidiInputEnabled());
            EXPECT_FALSE(song.TrackAt(1)->IsMidiInputEnabled());
        });
    }
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorTrackMenuTest, OnTheGroupTracksKeysThePressFitsThemAgainButKeysOfSixPixelsTakeNone) {
    ShowGroupTrackOverLowRows();
    const float edge = editor->Frame().left + float(editor->HeaderWidth()) - 1;
    // Moves the keys of the row found by dragging them, right-clicks at the point and says whether they fit
    // again. The window lays the rows out and the press scrolls the keys: they are read under the views.
    auto refitsAt = [&](auto find, float x) {
        PhraseEditorElement* roll = nullptr;
        CxPoint keys;
        int16 fitted = 0;
        Held([&] {
            const SongEditorRow& row = find();
            roll = row.pianoRoll;
            const CxRect rect = editor->RowWindowRect(row);
            keys = CxPoint(edge - std::floor(roll->KeyStripWidth() / 2), std::floor(rect.top + 10));
            fitted = roll->BottomPitch();
            roll->ScrollRowsByPixels(int32(3 * roll->RowHeight()));
            roll->FitPitchRange();
        });
        Paint();
        EXPECT_NE(Held([&] { return roll->BottomPitch(); }), fitted);
        RightClick(CxPoint(x < 0 ? keys.x : x, keys.y));
        EXPECT_TRUE(window->Settle());
        Paint();
        return Held([&] { return roll->BottomPitch() == fitted; });
    };
    const auto group = [&]() -> const SongEditorRow& { return Row(kGroupTrackRow); };
    Held([&] {
        ASSERT_NE(group().pianoRoll, nullptr);
        ASSERT_GT(group().pianoRoll->KeyStripWidth(), 8.0f);
    });
    EXPECT_TRUE(refitsAt(group, -1));
    // A track row this low draws its keys 6 pixels wide: they count as none, the press only selects.
    Edit([&] { song.groupTrackState = 0; });
    editor->Refresh();
    Paint();
    const auto track = [&]() -> const SongEditorRow& { return TrackRow(0); };
    Held([&] { ASSERT_LE(track().pianoRoll->KeyStripWidth(), 8.0f); });
    EXPECT_FALSE(refitsAt(track, edge - 3));
    EXPECT_TRUE(Held([&] { return song.TrackAt(0)->IsMidiInputEnabled(); }));
}

TEST_F(SongEditorTrackMenuTest, AMembersLineOfTheGroupTrackOpensThatTracksInspector) {
    ShowGroupTrackOverLowRows();
    Track* member = song.TrackAt(1);
    // The group header's lines are placed as the window paints them.
    bool found = false;
    CxPoint at;
    Held([&] {
        for (const auto& item : editor->GroupHeader())
            if (item->code == FourCC("trnm") && item->object == member) {
                found = true;
                at = CxPoint(std::floor(item->x + 4), std::floor(item->y + item->height / 2));
            }
    });
    ASSERT_TRUE(found);
    const bool inputBefore = Held([&] { return member->IsMidiInputEnabled(); });
    RightClick(at);
    ASSERT_TRUE(window->Settle());
    const std::vector<CxMessage> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    void* shown = nullptr;
    opened[0].FindPointer("track", &shown, 0);
    EXPECT_EQ(shown, member);
    // Only the inspector opens: the live input stays where it was.
    EXPECT_EQ(Held([&] { return member->IsMidiInputEnabled(); }), inputBefore);
}

TEST_F(SongEditorTrackMenuTest, BelowTheRowsAMenuAddsATrackAndADismissedOneDoesNothing) {
    const CxRect rect = Held([&] { return editor->RowWindowRect(editor->RowAt(editor->CountRows() - 1)); });
    const CxPoint below(editor->Frame().left + 6, rect.bottom + 10);
    ASSERT_LT(below.y, kHeight);
    RightClick(below);
    NativeWindowHeadless* menuWindow = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(menuWindow, nullptr);
    UIMenu same;
    CxMessage add(FourCC("AdTr"));
    same.AddItem(new UIMenuItem("Add Track", &add, '+', 0));
    menu_driving::Click(menuWindow, menu_driving::RowCentre(same, 0));
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([] { return ReceivedMessages::Instance().Count() >= 1; }));
    EXPECT_EQ(ReceivedMessages::Instance().Last().what, FourCC("AdTr"));

    ReceivedMessages::Instance().Clear();
    RightClick(below);
    menuWindow = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(menuWindow, nullptr);
    menu_driving::Key(menuWindow, menu_driving::kEscape);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(ReceivedMessages::Instance().Count(), 0u);
}

} // namespace

namespace {

TEST_F(SongEditorTrackMenuTest, TheMasterTracksHeaderSelectsTheWholeCompositionAndOpensItsInspectorThere) {
    Context masterTrack{"MasterTrack", &app};
    masterTrack.handler = &ReceivedMessages::Handle;
    std::atomic<int32> selections{0};
    Context listener("listener", &masterTrack);
    listener.Subscribe(
        "FragmentSelectionChanged",
        [](void* cookie, Context*, void*, int32, CxMessage*) { ++*static_cast<std::atomic<int32>*>(cookie); },
        &selections);
    Edit([&] { song.FragmentAt(1024, 2)->selected = 1; });
    RightClick(HeaderOf([&]() -> const SongEditorRow& { return Row(kMasterTrackRow); }));
    ASSERT_TRUE(window->Settle());
    std::vector<CxMessage> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    void* shown = nullptr;
    int32 kind = 0;
    opened[0].FindPointer("fragment", &shown, 0);
    opened[0].FindInt32("open_kind", &kind, 0);
    EXPECT_EQ(shown, song.GetRoot());
    EXPECT_EQ(kind, 9);
    // The press selects on the mouse worker as the master track paints the selection.
    Held([&] {
        EXPECT_EQ(song.GetRoot()->selected, 1);
        EXPECT_EQ(song.FragmentAt(1024, 2)->selected, 0) << "the line's selection is cleared";
    });
    EXPECT_TRUE(WaitUntil([&] { return selections.load() == 1; }));
}

} // namespace
