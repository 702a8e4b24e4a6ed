// Presses on the group track's header through the headless window: a member's edit state, mute and the
// overwrite mode's moves of selected phrases and notes; and Shift on a track's mute.
#include "SongEditorFixture.h"

#include "App/SongEditor/SongEditorHeaderItem.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>

namespace {

class SongEditorGroupHeaderTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        // Low rows, so that the group track's header lies inside the window.
        ShowGroupTrackOverLowRows();
    }
    void TearDown() override {
        NativeWindowHeadless::SetVirtualModifierKeys(0);
        SongEditorFixture::TearDown();
    }
    void Press(CxPoint at, uint32 modifiers = 0) {
        NativeWindowHeadless::SetVirtualModifierKeys(modifiers);
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, modifiers);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    // The centre of a member's item in the group track's header, as painting placed it under the views.
    CxPoint MemberItem(const Track* track, uint32 code) {
        Paint();
        UIViewLock views(window->window);
        for (const auto& item : editor->GroupHeader()) {
            if (item->code == code && item->object == track) {
                EXPECT_NE(item->visible, 0) << "hidden";
                // Near the item's left edge: a long name reaches under the keys beside the header.
                return CxPoint(std::floor(item->x + std::min(4.0f, item->width / 2)),
                               std::floor(item->y + item->height / 2));
            }
        }
        ADD_FAILURE() << "no item";
        return CxPoint(-1, -1);
    }
    // Four pixels into the item of the list, read under the views painting places the items under.
    template <typename List> std::optional<CxPoint> ItemCorner(List list, uint32 code) {
        UIViewLock views(window->window);
        const SongEditorHeaderItem* item = FindHeaderItem(list(), code);
        if (item == nullptr)
            return std::nullopt;
        return CxPoint(std::floor(item->x + 4), std::floor(item->y + 4));
    }
};

TEST_F(SongEditorGroupHeaderTest, EditStatesCycleAndMuteFollowsTheEffectiveState) {
    Track* track = song.TrackAt(1);
    ASSERT_EQ(track->GetGroupEditState(), 0);
    std::vector<int32> states;
    for (int32 i = 0; i < 3; ++i) {
        Press(MemberItem(track, FourCC("tred")));
        states.push_back(track->GetGroupEditState());
    }
    EXPECT_EQ(states, (std::vector<int32>{1, 2, 0}));

    // Silenced by another track's solo, a mute press sets its own flag and says "muted"; the inspectors
    // hear of it, as of a solo press.
    Context listener("listener", &context);
    std::atomic<int32> heard{0};
    listener.Subscribe(
        "TrackPropertiesChanged",
        [](void* cookie, Context*, void*, int32, CxMessage*) { ++*static_cast<std::atomic<int32>*>(cookie); },
        &heard);
    Edit([&] { song.TrackAt(0)->SetSolo(true, nullptr); });
    Press(MemberItem(track, FourCC("trmu")));
    EXPECT_EQ(steps.back(), "Track '" + std::string(track->GetDisplayName().Text()) + "' muted");
    EXPECT_TRUE(WaitFor([&] { return heard.load() == 1; }));
    const size_t recorded = steps.size();
    Press(MemberItem(track, FourCC("trso")));
    EXPECT_TRUE(track->IsSolo());
    EXPECT_EQ(steps.size(), recorded);
    EXPECT_TRUE(WaitFor([&] { return heard.load() == 2; }));
    Press(MemberItem(track, FourCC("trso")));

    // Shift on a track header's mute clears every mute and solo at once.
    Edit([&] { song.groupTrackState = 0; });
    editor->Refresh();
    Paint();
    // Painting places the items: where the press goes is read under the views.
    const std::optional<CxPoint> mute =
        ItemCorner([&]() -> const HeaderItemList& { return *TrackRow(0).header; }, FourCC("mute"));
    ASSERT_TRUE(mute.has_value());
    Press(*mute, 1);
    EXPECT_EQ(steps.back(), "Mute and solo disabled in all tracks");
    Held([&] {
        for (int32 i = 0; i < song.CountTracks(); ++i) {
            EXPECT_FALSE(song.TrackAt(i)->IsSolo()) << i;
            EXPECT_FALSE(song.TrackAt(i)->IsMuted()) << i;
        }
    });
}

TEST_F(SongEditorGroupHeaderTest, OverwriteModeMovesSelectedPhrasesToTheClickedTrack) {
    Track* target = song.TrackAt(0);
    Phrase* own = target->TrackPhraseAt(0);
    Phrase* other = song.TrackAt(1)->TrackPhraseAt(0);
    Edit([&] {
        own->selected = 1;
        other->selected = 1;
    });
    const int32 start = other->start;
    // Overwrite off: the name only selects.
    Press(MemberItem(target, FourCC("trnm")));
    EXPECT_TRUE(target->IsMidiInputEnabled());
    EXPECT_TRUE(song.TrackAt(1)->ContainsPhrase(other));
    const std::optional<CxPoint> over =
        ItemCorner([&]() -> const HeaderItemList& { return editor->GroupHeader(); }, FourCC("over"));
    ASSERT_TRUE(over.has_value());
    Press(*over);
    ASSERT_EQ(Held([&] { return int32(song.groupOverwrite); }), 1);
    // The move changes two tracks: undo must find it. The mode is one of the composition's view
    // settings, no step of its own.
    const size_t before = StepCount();
    Press(MemberItem(target, FourCC("trnm")));
    EXPECT_TRUE(target->ContainsPhrase(other));
    EXPECT_EQ(other->start, start);
    EXPECT_TRUE(target->ContainsPhrase(own));
    EXPECT_EQ(song.TrackAt(1)->TrackPhraseCount(), 0);
    ASSERT_EQ(StepCount(), before + 1);
    EXPECT_EQ(steps.back(),
              "Selected phrases moved to track '" + std::string(target->GetDisplayName().Text()) + "'");
    // Nothing left to move: the press only selects and records nothing.
    Press(MemberItem(target, FourCC("trnm")));
    EXPECT_EQ(StepCount(), before + 1);
    // Outside phrase editing the press gathers selected notes, never whole phrases: in the idea tool a
    // selected phrase stays on its track.
    editor->SetEditMode(4);
    Paint();
    Edit([&] { other->selected = 1; });
    Press(MemberItem(song.TrackAt(1), FourCC("trnm")));
    EXPECT_TRUE(target->ContainsPhrase(other));
    editor->SetEditMode(0);
    Edit([&] { song.groupOverwrite = 0; });
}

TEST_F(SongEditorGroupHeaderTest, InNoteEditingSelectedNotesOfTwoPhrasesBecomeOneNewPhrase) {
    Track* target = song.TrackAt(2);
    Phrase* first = song.TrackAt(0)->TrackPhraseAt(0);
    Phrase* second = song.TrackAt(1)->TrackPhraseAt(0);
    // The lanes paint the phrases' transpositions and the header the mode.
    Edit([&] {
        first->SetTranspose(3, 1);
        second->SetTranspose(0, 2);
    });
    editor->SetEditMode(1);
    Edit([&] { song.groupOverwrite = 1; });
    Paint();
    const CxPoint name = MemberItem(target, FourCC("trnm"));
    // Every note of the first phrase and the first note of the second, selected where the lanes paint them.
    Edit([&] {
        first->ProcessedToEditBase();
        second->ProcessedToEditBase();
        for (int32 n = 0; n < first->flattened.notes.count; ++n)
            first->flattened.notes[n].noteflags |= 0x400;
        second->flattened.notes[0].noteflags |= 0x400;
    });
    // A phrase without notes gives none and so stays.
    auto* silent = new Phrase(nullptr);
    silent->SetLength(1024);
    Edit([&] { ASSERT_TRUE(song.TrackAt(1)->AddPhrase(silent, 3072)); });
    const int32 firstNotes = first->flattened.notes.count;
    const int32 secondNotes = second->flattened.notes.count;
    ASSERT_GT(firstNotes, 0);
    const int32 before = target->TrackPhraseCount();
    const size_t stepsBefore = StepCount();
    // Where the notes the second phrase keeps sound: it is fitted to them, its start to their first beat.
    int32 keptFirst = INT32_MAX;
    for (int32 n = 1; n < second->flattened.notes.count; ++n)
        keptFirst = std::min(keptFirst, second->flattened.notes[n].startbeat);
    const int32 keptStart = second->start + keptFirst;
    const int32 fittedStart = second->start + keptFirst / 256 * 256;
    Press(name);
    ASSERT_EQ(target->TrackPhraseCount(), before + 1);
    ASSERT_EQ(StepCount(), stepsBefore + 1);
    EXPECT_EQ(steps.back(),
              "Selected notes moved to track '" + std::string(target->GetDisplayName().Text()) + "'");
    Phrase* made = nullptr;
    for (int32 i = 0; i < target->TrackPhraseCount(); ++i)
        if (target->TrackPhraseAt(i)->definition.name == "New")
            made = target->TrackPhraseAt(i);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TransposeMode(), 2);
    EXPECT_EQ(made->Transpose(), 0);
    // It starts at the earliest note and lasts whole beats.
    EXPECT_EQ(made->start, 0);
    EXPECT_EQ(made->Length() % 256, 0);
    EXPECT_EQ(made->definition.notes.count, firstNotes + 1);
    // The emptied phrase is gone, the other keeps its unselected notes.
    EXPECT_EQ(song.TrackAt(0)->TrackPhraseCount(), 0);
    EXPECT_EQ(second->flattened.notes.count, secondNotes - 1);
    EXPECT_EQ(second->definition.notes.count, secondNotes - 1);
    EXPECT_EQ(second->start, fittedStart);
    ASSERT_GT(second->definition.notes.count, 0);
    EXPECT_EQ(second->start + second->definition.notes[0].startbeat, keptStart);
    EXPECT_EQ(song.TrackAt(1)->TrackPhraseCount(), 2);
    Edit([&] { song.groupOverwrite = 0; });
    editor->SetEditMode(0);
}

// Live MIDI input follows the note selection while notes are edited, and only then.
TEST_F(SongEditorGroupHeaderTest, LiveInputGoesToTheTracksHoldingSelectedNotes) {
    Phrase* second = song.TrackAt(1)->TrackPhraseAt(0);
    Edit([&] { song.TrackAt(0)->SetMidiInputEnabled(true); });
    auto select = [&] {
        Edit([&] {
            second->ProcessedToEditBase();
            second->flattened.notes[0].noteflags |= 0x400;
        });
    };
    select();
    auto route = [&] {
        ASSERT_TRUE(window->window->LockViews());
        editor->RouteMidiInputToSelection();
        window->window->UnlockViews();
    };
    route();
    EXPECT_TRUE(song.TrackAt(0)->IsMidiInputEnabled());
    EXPECT_FALSE(song.TrackAt(1)->IsMidiInputEnabled());
    editor->SetEditMode(1);
    select();
    route();
    EXPECT_FALSE(song.TrackAt(0)->IsMidiInputEnabled());
    EXPECT_TRUE(song.TrackAt(1)->IsMidiInputEnabled());
    EXPECT_FALSE(song.TrackAt(2)->IsMidiInputEnabled());
    editor->SetEditMode(0);
}

} // namespace
