// The song editor follows what its context is told from any thread: the fragment the structure view
// shows (with the timeline range and the transport's region play), the group track, and the requests to
// recompute or rebuild the rows.
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "SongEditorFixture.h"
#include "support/ContextEvents.h"
#include "support/WaitFor.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records the "state" of every 'PLYS' it receives.
class TransportStandIn : public Context {
public:
    TransportStandIn() : Context("Transport", nullptr) {}
    ~TransportStandIn() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        if (message->what == FourCC("PLYS")) {
            int32 state = -1;
            message->FindInt32("state", &state);
            std::lock_guard<std::mutex> hold(lock);
            states.push_back(state);
        }
        return 1;
    }
    std::vector<int32> States() {
        std::lock_guard<std::mutex> hold(lock);
        return states;
    }

private:
    std::mutex lock;
    std::vector<int32> states;
};

class SongEditorFollowTest : public SongEditorFixture {
protected:
    // Runs the check on the window's thread's rows, under the view lock, until it holds.
    template <typename Check> bool RowsSettle(Check check) {
        return WaitFor([&] {
            if (!window->window->LockViews())
                return false;
            const bool done = check();
            window->window->UnlockViews();
            return done;
        });
    }
    size_t MasterBlocks() const {
        const SongEditorRow* master = editor->FindRow(kMasterTrackRow);
        return master != nullptr && master->sectionBlocks ? master->sectionBlocks->size() : 0;
    }
    void Post(uint32 code, int32 state = -1) {
        CxMessage message(code);
        if (state >= 0)
            message.AddInt32("state", state);
        std::thread other([&] { context.MessageReceived(&message); });
        other.join();
    }
};

TEST_F(SongEditorFollowTest, TheFragmentShownSetsTheTimelineRangeAndTheRegionPlay) {
    Context timeline("Timeline", nullptr);
    TransportStandIn transport;
    Context structure("Structure", nullptr);
    int32 handedOn = 0;
    context.regionChanged = [&] { ++handedOn; };
    auto show = [&](SongFragment* fragment) {
        std::thread other(
            [&] { structure.RaiseEvent("ActiveViewChanged", nullptr, fragment, 0, nullptr, false); });
        other.join();
    };
    SongFragment* chorus = song.GetRoot()->ChildAt(1);
    SongFragment* verseLine = song.GetRoot()->ChildAt(0)->ChildAt(0);
    ASSERT_EQ(chorus->position, 4096);

    show(chorus);
    ASSERT_TRUE(RowsSettle([&] { return MasterBlocks() == 2u && transport.States().size() == 1; }));
    EXPECT_TRUE(context.regionEnabled);
    EXPECT_EQ(context.regionStart, 4096);
    EXPECT_EQ(context.regionEnd, 4096 + 2048);
    EXPECT_EQ(transport.States(), std::vector<int32>{1});
    EXPECT_EQ(handedOn, 1);

    show(verseLine);
    ASSERT_TRUE(RowsSettle([&] { return MasterBlocks() == 4u && transport.States().size() == 2; }));
    EXPECT_EQ(context.regionStart, 0);
    EXPECT_EQ(context.regionEnd, 4096);
    EXPECT_EQ(transport.States().back(), 1);

    // The whole composition: no range, the transport plays everything.
    show(song.GetRoot());
    ASSERT_TRUE(RowsSettle([&] { return MasterBlocks() == 6u && transport.States().size() == 3; }));
    EXPECT_FALSE(context.regionEnabled);
    EXPECT_EQ(transport.States().back(), 0);

    // The fragment already shown changes nothing; null shows everything and leaves the range alone.
    show(song.GetRoot());
    show(nullptr);
    ASSERT_TRUE(RowsSettle([&] { return context.activeFragment == nullptr && MasterBlocks() == 6u; }));
    Paint();
    EXPECT_EQ(transport.States().size(), 3u);
    EXPECT_EQ(handedOn, 3);
}

TEST_F(SongEditorFollowTest, WithoutTimelineOrTransportOnlyTheRowsFollow) {
    Context structure("Structure", nullptr);
    bool told = false;
    context.regionChanged = [&] { told = true; };
    structure.RaiseEvent("ActiveViewChanged", nullptr, song.GetRoot()->ChildAt(1), 0, nullptr, false);
    ASSERT_TRUE(RowsSettle([&] { return MasterBlocks() == 2u; }));
    EXPECT_FALSE(told);
    EXPECT_FALSE(context.regionEnabled);
}

TEST_F(SongEditorFollowTest, TheCodesOfThePanelsAndPianoRollsRebuildOrRecomputeTheRows) {
    EventCount contentsChanged("songeditor:TrackContentsChanged");
    auto trackRows = [&] {
        int32 count = 0;
        for (int32 i = 0; i < editor->CountRows(); ++i)
            count += editor->RowAt(i).kind == kTrackRow ? 1 : 0;
        return count;
    };
    // 'Upda' recomputes the rows that are there. The heights are changed as an edit changes them: the
    // window lays the rows out from them.
    Edit([&] { song.TrackAt(1)->SetHeight(200); });
    Post(FourCC("Upda"));
    ASSERT_TRUE(RowsSettle([&] { return TrackRow(1).height == 200; }));
    // 'Upd2' also tells the others that a track's contents changed.
    Edit([&] { song.TrackAt(2)->SetHeight(150); });
    Post(FourCC("Upd2"));
    ASSERT_TRUE(RowsSettle([&] { return TrackRow(2).height == 150; }));
    EXPECT_TRUE(WaitFor([&] { return contentsChanged.Count() == 1; }));
    // 'Rege' rebuilds them: a new track gets its row.
    Edit([&] { song.CreateTrack(nullptr, 0); });
    Post(FourCC("Rege"));
    ASSERT_TRUE(RowsSettle([&] { return trackRows() == 4; }));

    // 'GrpT' opens and closes the group track; the structure change it raises rebuilds the rows.
    Post(FourCC("GrpT"), 5);
    ASSERT_TRUE(
        RowsSettle([&] { return song.groupTrackState == 1 && editor->FindRow(kGroupTrackRow) != nullptr; }));
    Post(FourCC("GrpT"), 0);
    ASSERT_TRUE(RowsSettle([&] {
        return song.groupTrackState == 0 && editor->FindRow(kGroupTrackRow) == nullptr && trackRows() == 4;
    }));
    // Without "state" it closes.
    Edit([&] { song.groupTrackState = 1; });
    Post(FourCC("GrpT"));
    ASSERT_TRUE(RowsSettle([&] { return song.groupTrackState == 0; }));
    Paint();
}

TEST_F(SongEditorFollowTest, AStructureChangeRebuildsTheListOfSelectedPhrases) {
    Context app("app", nullptr);
    Phrase* phrase = song.TrackAt(1)->TrackPhraseAt(0);
    Edit([&] { phrase->selected = 1; });
    // The looper rebuilds the list under the views.
    ASSERT_TRUE(Held([&] { return context.selectedPhrases.empty(); }));
    app.RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(RowsSettle([&] { return context.selectedPhrases.size() == 1; }));
    EXPECT_EQ(context.selectedPhrases[0], phrase);
}

} // namespace
