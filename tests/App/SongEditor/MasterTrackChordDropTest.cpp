// Chords dropped on the master track: their own lengths without Ctrl, the sections' lengths with it (the
// chords left over dropped), a dragged line's chords copied, and one history step and a cleared drop
// state every time.
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Song/SongFragment.h"
#include "SongEditorFixture.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Layout = std::vector<std::pair<int32, std::string>>;

class MasterTrackChordDropTest : public SongEditorFixture {
protected:
    // (start, chord name) of every chord section, in order.
    Layout Sections() {
        Layout out;
        for (int32 tick = 0; tick < song.GetRoot()->length;) {
            SongFragment* section = song.FragmentAt(tick, -1);
            if (section == nullptr || section->length <= 0)
                break;
            out.emplace_back(section->position, section->chord.name);
            tick = section->position + section->length;
        }
        return out;
    }
    // As a drag over the master track leaves the drop's state, under the views the window paints its strip
    // under; then the drop as the looper makes it.
    void Drop(int32 tick, uint32 modifiers) {
        Held([&] {
            editor->chordPreviewProgression = &progression;
            editor->chordPreviewTick = tick;
            editor->chordDropPending = true;
        });
        editor->DropChordsOnMasterTrack(modifiers);
    }
    bool Pending() {
        return Held([&] { return editor->IsDropPending(); });
    }
    ChordProgression progression;
};

TEST_F(MasterTrackChordDropTest, OwnLengthsWithoutCtrlTheSectionsLengthsWithIt) {
    for (const char* text : {"Dm", "Em", "A", "Bb"}) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 512;
        progression.AddChord(chord);
    }
    const Layout before = Sections();
    // Ctrl: the four sections from tick 1024 take the chords and keep their starts.
    Drop(1024, 2);
    Layout after = Sections();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_EQ(song.FragmentAt(1024, -1)->chord.base, 2);
    EXPECT_STREQ(song.FragmentAt(1024, -1)->chord.name, "Minor");
    EXPECT_EQ(song.FragmentAt(4096, -1)->chord.base, 10);
    EXPECT_STREQ(song.FragmentAt(4096, -1)->chord.name, "Major");
    EXPECT_EQ(steps, (std::vector<std::string>{"Chords were dropped on the master track"}));
    EXPECT_FALSE(Pending());
    EXPECT_EQ(Held([&] { return editor->chordPreviewProgression; }), nullptr);

    // Ctrl over the last two sections: two chords laid, the rest dropped, nothing added.
    const int32 last = Sections()[Sections().size() - 2].first;
    Drop(last, 2);
    EXPECT_EQ(Sections().size(), before.size());

    // Without Ctrl: four 512-tick sections from the drop on.
    Drop(0, 0);
    after = Sections();
    ASSERT_GE(after.size(), 4u);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(after[size_t(i)].first, 512 * i) << i;
    EXPECT_EQ(steps.size(), 3u);
}

TEST_F(MasterTrackChordDropTest, ALinesChordsAreCopiedAndNothingDroppedStillEndsTheDrop) {
    SongFragment* chorus = song.FragmentAt(4096, SongFragment::kLineLevel);
    ASSERT_NE(chorus, nullptr);
    Held([&] {
        editor->droppedFragment = chorus;
        editor->chordPreviewTick = 0;
        editor->chordDropPending = true;
    });
    editor->DropChordsOnMasterTrack(2);
    EXPECT_EQ(song.FragmentAt(0, -1)->chord.base, 9);
    EXPECT_STREQ(song.FragmentAt(0, -1)->chord.name, "Minor");
    EXPECT_FALSE(Pending());

    Held([&] {
        editor->droppedFragment = nullptr;
        editor->chordDropPending = true;
    });
    editor->DropChordsOnMasterTrack(0);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_FALSE(Pending());
}

// The drop comes on the context's looper while the window thread takes the drag over the master track
// and paints its chord strip under the views: the drop's end, which closes the strip, waits for them.
TEST_F(MasterTrackChordDropTest, TheDropsEndWaitsForTheViews) {
    Held([&] { editor->chordDropPending = true; });
    ASSERT_TRUE(window->window->LockViews());
    std::thread looper([&] { editor->EndChordDrop(); });
    EXPECT_TRUE(WaitFor([&] { return window->window->ViewLockWaiters() > 0; }, 5));
    EXPECT_TRUE(editor->IsDropPending());
    window->window->UnlockViews();
    looper.join();
    EXPECT_FALSE(Pending());
}

} // namespace
