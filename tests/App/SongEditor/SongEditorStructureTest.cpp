// Structure edits from the song editor: the composition's end dragged on the ruler by whole beats, a
// section boundary dragged, chord sections split and glued, each one undo step, and nothing recorded for
// an edit that did not happen.
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "BaseClasses/Song/SongFragment.h"
#include "SongEditorFixture.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace {

class SongEditorStructureTest : public SongEditorFixture {
protected:
    int32 SongLength() { return song.GetRoot()->length; }
    int32 Sections() {
        int32 count = 0;
        for (int32 tick = 0; tick < SongLength(); ++count) {
            SongFragment* section = song.FragmentAt(tick, 3);
            if (section == nullptr)
                break;
            tick = section->position + section->length;
        }
        return count;
    }
    // Drags the ruler's end by dx pixels.
    void DragEnd(float dx) { DragBy(RulerEnd(), dx); }
    // Where the ruler shows the composition's end, as the window lays the rows out under the views.
    CxPoint RulerEnd() {
        return Held([&] {
            const SongEditorRow& ruler = Row(kRulerRow);
            return CxPoint(XOfTick(ruler, ruler.startTick + ruler.lengthTicks),
                           float(editor->RowWindowRect(ruler).top + 3));
        });
    }
    // A point on the master track at the tick, dy below the row's top.
    CxPoint OnMaster(int32 tick, float dy) {
        return Held([&] {
            const SongEditorRow& master = Row(kMasterTrackRow);
            return CxPoint(XOfTick(master, tick), float(editor->RowWindowRect(master).top) + dy);
        });
    }
    // Presses at the point and lets go dx pixels to the right.
    void DragBy(CxPoint at, float dx, const std::function<void()>& beforeRelease = {}) {
        SteppedDrag(at, CxPoint(at.x + dx, at.y), beforeRelease);
    }
    // A press at one point, the move to the other at the loop's first sleep and the release at its fourth;
    // beforeRelease runs on the drag's own thread just before the release.
    void SteppedDrag(CxPoint at, CxPoint to, const std::function<void()>& beforeRelease = {}) {
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1)
                window->native->InjectMotion(int32(to.x), int32(to.y), 0);
            if (count == 4) {
                if (beforeRelease)
                    beforeRelease();
                window->native->InjectButton(int32(to.x), int32(to.y), 1, false, 0);
            }
        });
        window->native->InjectMotion(int32(at.x), int32(at.y), 0);
        window->native->InjectButton(int32(at.x), int32(at.y), 1, true, 0);
        ASSERT_TRUE(WaitUntil([&] { return SteppedSnooze::Sleeps() >= 4; }));
        ASSERT_TRUE(window->Settle());
    }
};

TEST_F(SongEditorStructureTest, TheEndDraggedOnTheRulerAddsAndRemovesWholeBeats) {
    const int32 length = SongLength();
    DragEnd(64); // two beats at 32 pixels a beat
    EXPECT_EQ(SongLength(), length + 512);
    EXPECT_EQ(steps, std::vector<std::string>{"2 beats added to timeline"});
    // 2.4 beats to the left remove two; a phrase across the cut keeps what lies before it.
    Track* track = song.TrackAt(0);
    Edit([&] { ASSERT_TRUE(track->AddPhrase(tracktest::ChordPhrase(1), 5632)); });
    editor->Refresh();
    const int32 end = SongLength();
    steps.clear();
    DragEnd(-76.8f);
    EXPECT_EQ(SongLength(), end - 512);
    EXPECT_EQ(steps, std::vector<std::string>{"2 beats removed from the timeline"});
    Phrase* cut = track->PhraseAtTick(5632);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->start + cut->SourceLength(), 6144);
    // Let go where it started: nothing to record.
    steps.clear();
    DragEnd(0);
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorStructureTest, TheRulerShowsTheEndWhereItIsDraggedBeforeTheRelease) {
    const int32 length = Held([&] { return Row(kRulerRow).lengthTicks; });
    const CxPoint at = RulerEnd();
    // Two beats on at 32 pixels a beat, then a quarter beat more: on a beat line the end sits on the beat,
    // inside a beat it follows the pointer.
    const CxPoint onBeat(at.x + 64, at.y), inBeat(at.x + 64 + 8, at.y);
    struct Seen {
        int32 length = -1;
        int32 width = -1;
    };
    std::mutex mutex;
    Seen seenOnBeat, seenInBeat;
    int32 phase = 0;
    SteppedSnooze snooze([&](int32 count, int64) {
        std::lock_guard guard(mutex);
        // Between its rounds the drag holds no lock, and the window's looper may be laying the rows out.
        const UIViewLock views(window->window);
        const SongEditorRow* shown = editor->FindRow(kRulerRow);
        if (count == 1) {
            window->native->InjectMotion(int32(onBeat.x), int32(onBeat.y), 0);
        } else if (phase == 0 && shown != nullptr && shown->lengthTicks != length) {
            seenOnBeat = {shown->lengthTicks, shown->width};
            phase = 1;
            window->native->InjectMotion(int32(inBeat.x), int32(inBeat.y), 0);
        } else if (phase == 1 && shown != nullptr && shown->width != seenOnBeat.width) {
            seenInBeat = {shown->lengthTicks, shown->width};
            phase = 2;
            window->native->InjectButton(int32(inBeat.x), int32(inBeat.y), 1, false, 0);
        } else if (count > 400) {
            window->native->InjectButton(int32(inBeat.x), int32(inBeat.y), 1, false, 0);
        }
    });
    window->native->InjectMotion(int32(at.x), int32(at.y), 0);
    window->native->InjectButton(int32(at.x), int32(at.y), 1, true, 0);
    ASSERT_TRUE(window->Settle());
    std::lock_guard guard(mutex);
    ASSERT_EQ(phase, 2) << "the ruler kept its end while it was dragged";
    EXPECT_EQ(seenOnBeat.length, length + 512);
    EXPECT_EQ(seenOnBeat.width, (length + 512) * 32 / 256 + 6);
    EXPECT_EQ(seenInBeat.length, length + 512);
    EXPECT_EQ(seenInBeat.width, (length + 512 + 64) * 32 / 256 + 6);
    EXPECT_EQ(SongLength(), length + 512);
}

TEST_F(SongEditorStructureTest, ASectionsRightEdgeMovesTheBoundaryOnTheGridWithinItsNeighbours) {
    SongFragment* first = song.FragmentAt(0, 3);
    SongFragment* second = song.FragmentAt(first->length, 3);
    ASSERT_TRUE(first != nullptr && second != nullptr && first != second);
    const int32 length = first->length, secondEnd = second->position + second->length;
    // Presses just left of the boundary and drags by dx pixels.
    auto drag = [&](float dx) {
        const CxPoint at = OnMaster(first->position + first->length, 5);
        DragBy(CxPoint(at.x - 2, at.y), dx);
        Paint();
    };
    // Two beats right at 32 pixels a beat, with the structure's beat grid.
    drag(64);
    EXPECT_EQ(first->length, length + 512);
    EXPECT_EQ(second->position, first->position + first->length);
    EXPECT_EQ(second->position + second->length, secondEnd);
    EXPECT_EQ(steps, std::vector<std::string>{"Fragment resized at 0.00"});
    // Past the section's own start or the next one's end: the boundary stays, nothing is recorded.
    steps.clear();
    const int32 moved = first->length;
    drag(-float(moved) * 32 / 256 - 40);
    drag(float(second->length) * 32 / 256 + 40);
    EXPECT_EQ(first->length, moved);
    EXPECT_EQ(second->position + second->length, secondEnd);
    EXPECT_TRUE(steps.empty());
}

// The boundary after the second section (F, 1024 to 2048) dragged on the master track: whole beats, or the
// snap with "Use Snap For Chord Positions"; never closer than one step to either end; one step named by
// where the left section starts; nothing recorded when the pointer only went out of range.
TEST_F(SongEditorStructureTest, ASectionBoundaryDragFollowsTheBeatOrTheSnapAndIsOneStep) {
    struct Case {
        int32 useSnap;
        int32 snap;
        float dx;
        int32 leftLength;
    };
    int32 useSnap = 0;
    SongEditorSettings::Get().preferenceSlot = [&useSnap](const char* key) -> int32* {
        return std::string(key) == "useappsnap4frag" ? &useSnap : nullptr;
    };
    const int32 snapBefore = PianoRollSettings::Get().songEditorSnap;
    // 52 pixels at 32 a beat are 416 ticks: 1440 rounds to six beats, or to eleven 128-tick steps.
    for (const Case& c : {Case{0, 128, 52, 1536}, Case{1, 128, 52, 1408}, Case{0, 256, 1000, 1024}}) {
        SongFragment* left = song.FragmentAt(1024, 3);
        SongFragment* right = left != nullptr ? song.NextFragment(left, 1) : nullptr;
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        Edit([&] {
            left->length = 1024;
            right->position = 2048;
            right->length = 1024;
            song.InvalidateFragmentLayout();
            song.InvalidateAll();
            song.UpdateStructure();
        });
        editor->Refresh();
        Paint();
        useSnap = c.useSnap;
        PianoRollSettings::Get().songEditorSnap = c.snap;
        steps.clear();
        const CxPoint edge = OnMaster(2048, 10);
        const CxPoint at(edge.x - 2, edge.y);
        SteppedDrag(at, CxPoint(at.x + c.dx, at.y));
        EXPECT_EQ(left->length, c.leftLength) << c.useSnap << " " << c.dx;
        EXPECT_EQ(right->position, 1024 + c.leftLength) << c.useSnap << " " << c.dx;
        EXPECT_EQ(right->position + right->length, 3072) << c.useSnap << " " << c.dx;
        if (c.leftLength != 1024)
            EXPECT_EQ(steps, std::vector<std::string>{"Fragment resized at 4.00"})
                << c.useSnap << " " << c.dx;
        else
            EXPECT_TRUE(steps.empty()) << c.dx;
    }
    SongEditorSettings::Get().preferenceSlot = nullptr;
    PianoRollSettings::Get().songEditorSnap = snapBefore;
}

TEST_F(SongEditorStructureTest, SectionsSplitInsideAndGlueAtTheirEdges) {
    const int32 sections = Sections();
    int32 snapped = -1;
    EXPECT_EQ(editor->SplitOrGlueSection(500, 0, &snapped), 1);
    EXPECT_EQ(snapped, 512);
    EXPECT_EQ(Sections(), sections + 1);
    ASSERT_EQ(song.FragmentAt(512, 3)->position, 512);
    // Glued at the cut: the earlier section takes the later in and keeps its chord.
    Edit([&] { song.FragmentAt(512, 3)->chord = Chord::ChordFromText("Dm"); });
    EXPECT_EQ(editor->SplitOrGlueSection(512, 0, nullptr), 0);
    EXPECT_EQ(Sections(), sections);
    EXPECT_EQ(song.FragmentAt(0, 3)->length, 1024);
    const Chord c = Chord::ChordFromText("C");
    EXPECT_TRUE(song.FragmentAt(0, 3)->chord.IsSameChordAndBass(&c, nullptr));
    // With Shift the later section takes the earlier in, and keeps its own chord.
    ASSERT_EQ(editor->SplitOrGlueSection(512, 0, nullptr), 1);
    Edit([&] { song.FragmentAt(512, 3)->chord = Chord::ChordFromText("Dm"); });
    EXPECT_EQ(editor->SplitOrGlueSection(512, 1, nullptr), 0);
    const Chord dm = Chord::ChordFromText("Dm");
    EXPECT_TRUE(song.FragmentAt(0, 3)->chord.IsSameChordAndBass(&dm, nullptr));
    EXPECT_EQ(song.FragmentAt(0, 3)->position, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"Chord section split", "Chord sections glued",
                                               "Chord section split", "Chord sections glued"}));
    // No section there, or no neighbour to glue to: nothing happens and nothing is recorded.
    steps.clear();
    EXPECT_EQ(editor->SplitOrGlueSection(SongLength() + 4096, 0, nullptr), -1);
    EXPECT_EQ(editor->SplitOrGlueSection(0, 0, nullptr), -1);
    EXPECT_TRUE(steps.empty());

    // A double click on a chord in the master track splits its section under the pointer.
    const SectionBlock block = Held([&] { return Row(kMasterTrackRow).sectionBlocks->front(); });
    const CxRect frame = editor->Frame();
    const CxPoint at(frame.left + float(block.x + block.width / 2), frame.top + float(block.y + 2));
    editor->MouseDown(at, 1, 2, 0);
    EXPECT_EQ(Sections(), sections + 1);
    EXPECT_EQ(steps, std::vector<std::string>{"Chord section split"});
}

// On the chord-voicing lane, away from the chords' notes, a press at a section's edge moves that boundary
// as on the master track, and a secondary press splits the section under it, the lane marking the cut.
TEST_F(SongEditorStructureTest, TheVoicingLanesSectionEdgesMoveAndASecondaryPressSplits) {
    editor->SetShowVoicingRow(true);
    Paint();
    ChordVoicingEditorElement* element = Held([&] { return editor->VoicingEditor(); });
    ASSERT_NE(element, nullptr);
    const CxRect lane = Held([&] { return editor->RowWindowRect(Row(kChordVoicingRow)); });
    SongFragment* first = song.FragmentAt(0, 3);
    SongFragment* second = song.FragmentAt(first->length, 3);
    ASSERT_TRUE(first != nullptr && second != nullptr && first != second);
    const int32 length = first->length, secondEnd = second->position + second->length;
    // A height on no chord note at both of the section's edges.
    // The lane lays its chords out as it paints: read under the views.
    auto free = [&](float x) {
        return Held([&] {
            for (float y = lane.top + 2; y < lane.bottom - 2; ++y)
                if (!element->IsChordNoteAt(CxPoint(x, y)) && !element->IsChordNoteAt(CxPoint(x + 8, y)))
                    return y;
            return -1.0f;
        });
    };
    const auto xOf = [&](int32 tick) { return Held([&] { return element->TickToX(tick); }); };
    const float rightEdge = xOf(length) - 2;
    const float y = free(rightEdge - 8);
    ASSERT_GE(y, 0.0f);
    // Two beats right at 32 pixels a beat; then back one from just right of the second's left edge.
    // While the button is held the lane marks the boundary where the drag has taken it.
    int32 marked = -2;
    const auto mark = [&] { marked = element->PositionMarker(); };
    DragBy(CxPoint(rightEdge, y), 64, mark);
    Paint();
    EXPECT_EQ(first->length, length + 512);
    EXPECT_EQ(second->position + second->length, secondEnd);
    EXPECT_EQ(marked, first->position + length + 512);
    DragBy(CxPoint(xOf(first->length) + 2, y), -32, mark);
    Paint();
    EXPECT_EQ(first->length, length + 256);
    EXPECT_EQ(marked, first->position + length + 256);
    EXPECT_EQ(steps, (std::vector<std::string>{"Fragment resized at 0.00", "Fragment resized at 0.00"}));

    steps.clear();
    const int32 sections = Sections();
    const int32 cut = second->position + 512;
    // The native secondary button.
    window->native->InjectClicks(int32(xOf(cut)), int32(y), 3, 1, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(Sections(), sections + 1);
    EXPECT_EQ(song.FragmentAt(cut, 3)->position, cut);
    EXPECT_EQ(steps, std::vector<std::string>{"Chord section split"});
    EXPECT_EQ(Held([&] { return element->PositionMarker(); }), cut);
}

} // namespace
