// Presses on the song editor through the headless window: phrases dragged in time and onto other tracks
// (Ctrl copies), the hold that a move waits for, length drags, header buttons, the ruler's playhead and
// region. The tracking loops are stepped by their sleeps, so nothing here waits for real time.
#include "SongEditorFixture.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/DragOutline.h"
#include "App/SongEditor/HeaderItemPainters.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "BaseClasses/Generators/LineGenerators.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/AbsoluteNote.h"
#include "support/ContextEvents.h"
#include "support/MidiFixture.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/TextInput.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kPrimaryButton = 1;

class SongEditorMouseTest : public SongEditorFixture {
protected:
    // Phrase p of track t, and where its block shows.
    Phrase* PhraseOf(int32 t, int32 p = 0) { return song.TrackAt(t)->TrackPhraseAt(p); }
    CxRect BlockOf(int32 row, Phrase* phrase) {
        Paint();
        // The looper rebuilds the lanes under the view lock when the song changes.
        UIViewLock views(window->window);
        return TrackRow(row).pianoRoll->PhraseRect(phrase);
    }
    // Presses at the point and plays the script: at the n-th sleep of the tracking loops the pointer goes
    // to the point given (a negative x releases it there). Returns when the press has been handled.
    // watch (when given) sees every sleep's count first, on the tracking loop's thread.
    void Gesture(CxPoint press, std::map<int32, CxPoint> script, uint32 modifiers = 0,
                 const std::function<void(int32)>& watch = {}) {
        // A press on the empty header column first, so that a press where the last one was is not
        // taken for the second click of a double click.
        const CxPoint aside(4, kHeight - 4);
        window->native->InjectClicks(int32(aside.x), int32(aside.y), kPrimaryButton, 1, 0);
        ASSERT_TRUE(window->Settle());
        std::mutex mutex;
        int32 last = script.empty() ? 0 : script.rbegin()->first;
        SteppedSnooze snooze([&](int32 count, int64) {
            std::lock_guard lock(mutex);
            if (watch)
                watch(count);
            auto it = script.find(count);
            if (it == script.end()) {
                // Past the script's end the button is let go, so a loop can never hang the test.
                if (count > last + 200)
                    window->native->InjectButton(int32(press.x), int32(press.y), kPrimaryButton, false,
                                                 modifiers);
                return;
            }
            const CxPoint to = it->second;
            if (to.x < 0)
                window->native->InjectButton(int32(-to.x), int32(to.y), kPrimaryButton, false, modifiers);
            else
                window->native->InjectMotion(int32(to.x), int32(to.y), modifiers);
        });
        window->native->InjectMotion(int32(press.x), int32(press.y), modifiers);
        window->native->InjectButton(int32(press.x), int32(press.y), kPrimaryButton, true, modifiers);
        // Settle counts the press until the mouse worker has finished with it, loops included.
        ASSERT_TRUE(window->Settle());
    }
    static CxPoint Release(CxPoint at) { return CxPoint(-at.x, at.y); }
    static CxPoint Centre(const CxRect& r) { return CxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    int32 Count(const char* step) const { return int32(std::count(steps.begin(), steps.end(), step)); }
    // The editing mode as the top bar's pop-up sets it, the lanes rebuilt and painted once the rebuilds the
    // switch posted have run too (a note measured before them may lie a row away after).
    void EditMode(int32 mode) {
        CxMessage change(FourCC("EMch"));
        change.AddInt32("mode", mode);
        context.MessageReceived(&change);
        editor->Refresh();
        ASSERT_TRUE(WaitFor([&] { return window->window->IsIdle(); }));
        Paint();
    }
    // A walking bass from the library, made of chord-relative notes two octaves under the chords, dropped on
    // the first lane at tick 4096; null when the drop placed nothing there.
    Phrase* DropWalkingBass() {
        PhraseDefinition walking;
        walking.name = "Walking Bass";
        walking.length = 1024;
        const int8 index[] = {0, 0, 1, 2};
        const int8 steps[] = {0, 1, 0, 0};
        for (int32 i = 0; i < 4; ++i) {
            PhraseNote note;
            note.startbeat = i * 256;
            note.notelength = 240;
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = index[i];
            note.noteoffsetsteps = steps[i];
            note.octaveoffset = -2;
            walking.AddNote(note);
        }
        {
            CxMessage drop(FourCC("DRph"));
            const SongEditorRow& row = TrackRow(0);
            const CxRect rect = editor->RowWindowRect(row);
            drop.AddPoint("drop_point", CxPoint(XOfTick(row, 4096) + 10, (rect.top + rect.bottom) / 2));
            drop.AddPointer("phrase", &walking);
            UIViewLock views(window->window);
            context.MessageReceived(&drop);
        }
        if (!window->Settle())
            return nullptr;
        CxLockGuard hold(song.GetLock());
        return song.TrackAt(0)->PhraseAtTick(4096);
    }
    // Where a tick of the lane's notes lies.
    static float NoteX(const PhraseEditorElement* roll, int32 tick) {
        return roll->NoteAreaLeft() + float((int64(tick) - roll->VisibleStart()) * roll->Zoom() >> 8);
    }
};

TEST_F(SongEditorMouseTest, APressReleasedBeforeTheHoldEndsMovesNothing) {
    Phrase* phrase = PhraseOf(0);
    const CxPoint at = Centre(BlockOf(0, phrase));
    Gesture(at, {{20, Release(at)}});
    EXPECT_EQ(phrase->start, 0);
    EXPECT_EQ(Count("Phrases moved"), 0);
    // Held still to the 50th poll, then dragged: it moves.
    Gesture(at, {{55, CxPoint(at.x + 64, at.y)}, {60, Release(CxPoint(at.x + 64, at.y))}});
    EXPECT_EQ(phrase->start, 512);
    EXPECT_EQ(Count("Phrases moved"), 1);
}

// The drag runs on the mouse worker while the window thread paints the phrases and the player renders
// them: a move waits for the composition's lock, held here by another thread from the 50th poll on.
TEST_F(SongEditorMouseTest, ADragMovesThePhraseOnlyUnderTheCompositionsLock) {
    Phrase* phrase = PhraseOf(0);
    const CxPoint at = Centre(BlockOf(0, phrase));
    const CxPoint to(at.x + 64, at.y);
    std::mutex mutex;
    std::condition_variable held;
    bool holding = false;
    bool waited = false;
    int32 startWhileHeld = -1;
    std::thread holder;
    Gesture(at, {{55, to}, {60, Release(to)}}, 0, [&](int32 count) {
        if (count != 50)
            return;
        holder = std::thread([&] {
            CxLockGuard hold(song.GetLock());
            {
                std::lock_guard guard(mutex);
                holding = true;
            }
            held.notify_all();
            waited = WaitFor([&] { return song.GetLock().Waiters() > 0; }, 5);
            startWhileHeld = phrase->start;
        });
        std::unique_lock guard(mutex);
        held.wait_for(guard, std::chrono::seconds(10), [&] { return holding; });
    });
    if (holder.joinable())
        holder.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(startWhileHeld, 0);
    EXPECT_EQ(phrase->start, 512);
}

TEST_F(SongEditorMouseTest, SelectedPhrasesMoveBySnappedStepsAndAFixedStartStays) {
    // A morphing phrase (flag 0x8000) fills the gap after the phrase before it: it keeps its start.
    Track* track = song.TrackAt(0);
    Phrase* second = tracktest::ChordPhrase(1);
    Phrase* before = tracktest::ChordPhrase(1);
    Phrase* fixed = tracktest::ChordPhrase(1);
    fixed->definition.flags |= 0x8000;
    // The lanes paint the track's phrases under the views and the composition.
    Edit([&] {
        ASSERT_TRUE(track->AddPhrase(second, 2048));
        ASSERT_TRUE(track->AddPhrase(before, 4096));
        ASSERT_TRUE(track->AddPhrase(fixed, 5120));
    });
    editor->Refresh();
    Phrase* first = PhraseOf(0);
    Edit([&] {
        for (Phrase* phrase : {first, second, fixed})
            phrase->selected = true;
    });
    const CxPoint at = Centre(BlockOf(0, first));
    // 70 pixels at 32 per beat: 560 ticks, snapped to the beat, 512.
    const CxPoint to(at.x + 70, at.y);
    Gesture(at, {{1, CxPoint(at.x + 10, at.y)}, {3, to}, {6, Release(to)}});
    EXPECT_EQ(first->start, 512);
    EXPECT_EQ(second->start, 2048 + 512);
    EXPECT_EQ(before->start, 4096);
    ASSERT_TRUE(track->ContainsPhrase(fixed));
    EXPECT_EQ(fixed->start, 5120);
    EXPECT_EQ(Count("Phrases moved"), 1);
}

TEST_F(SongEditorMouseTest, AfterADragTheSelectedPhraseListLeavesOutLinkedCopies) {
    context.song = &song;
    Phrase* first = PhraseOf(0);
    Phrase* other = PhraseOf(2);
    Phrase* linked = tracktest::ChordPhrase(1);
    linked->source = first;
    Edit([&] { ASSERT_TRUE(song.TrackAt(1)->AddPhrase(linked, 4096)); });
    editor->Refresh();
    Edit([&] {
        for (Phrase* phrase : {first, linked, other})
            phrase->selected = true;
    });
    const CxPoint at = Centre(BlockOf(0, first));
    const CxPoint to(at.x + 70, at.y);
    Gesture(at, {{1, CxPoint(at.x + 10, at.y)}, {3, to}, {6, Release(to)}});
    EXPECT_EQ(context.selectedPhrases, (std::vector<Phrase*>{first, other}));
}

TEST(SongEditorEditKindTest, KindsNameTheirUndoSteps) {
    const std::pair<int32, const char*> cases[] = {
        {0, "Notes created"},       {1, "Notes moved"},        {6, "Phrase drawn (line)"},
        {7, "Phrase drawn (line)"}, {17, "MIDI file dropped"}, {18, "Note editing"},
        {-1, "Note editing"},
    };
    for (const auto& [kind, name] : cases)
        EXPECT_STREQ(SongEditorContext::EditStepName(kind), name) << kind;
}

TEST_F(SongEditorMouseTest, APhraseDraggedOntoAnotherTrackGoesThere) {
    Phrase* phrase = PhraseOf(0);
    const CxPoint at = Centre(BlockOf(0, phrase));
    const SongEditorRow& target = TrackRow(1);
    const CxPoint over(at.x, editor->RowWindowRect(target).top + float(target.height) / 2);
    Gesture(at, {{1, CxPoint(at.x, at.y + 4)}, {3, over}, {6, Release(over)}});
    EXPECT_EQ(song.TrackAt(0)->TrackPhraseCount(), 0);
    ASSERT_EQ(song.TrackAt(1)->TrackPhraseCount(), 2);
    EXPECT_TRUE(song.TrackAt(1)->ContainsPhrase(phrase));
    EXPECT_EQ(phrase->start, 0);
    EXPECT_EQ(Count("Phrases moved"), 1);
}

TEST_F(SongEditorMouseTest, CtrlDragsCopiesAndLettingThemGoOverNoRowDropsThem) {
    Phrase* phrase = PhraseOf(0);
    const CxPoint at = Centre(BlockOf(0, phrase));
    const CxPoint later(at.x + 128, at.y);
    Gesture(at, {{1, CxPoint(at.x + 8, at.y)}, {3, later}, {6, Release(later)}}, kNativeControl);
    Track* track = song.TrackAt(0);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(phrase->start, 0);
    EXPECT_FALSE(phrase->selected);
    Phrase* copy = track->TrackPhraseAt(1);
    EXPECT_EQ(copy->start, 1024);
    EXPECT_TRUE(copy->selected);
    EXPECT_EQ(copy->source, nullptr);
    EXPECT_EQ(Count("Phrases moved"), 1);

    // Let go below every row: the copy goes again and no step is recorded.
    CxPoint nowhere;
    {
        // The drop's follow-up may lay the rows out again meanwhile.
        UIViewLock views(window->window);
        nowhere =
            CxPoint(at.x + 64, editor->RowWindowRect(editor->RowAt(editor->CountRows() - 1)).bottom + 20);
    }
    ASSERT_LT(nowhere.y, kHeight);
    Edit([&] {
        phrase->selected = true;
        copy->selected = false;
    });
    // Pressed where only the source lies (the copy covers its second half).
    const CxRect block = BlockOf(0, phrase);
    const CxPoint from(block.left + 10, (block.top + block.bottom) / 2);
    Gesture(from, {{1, CxPoint(from.x + 8, from.y)}, {3, nowhere}, {6, Release(nowhere)}}, kNativeControl);
    EXPECT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(Count("Phrases moved"), 1);

    // Ctrl+Shift makes a linked copy of a phrase that is no linked copy.
    Edit([&] { phrase->selected = true; });
    Gesture(from,
            {{1, CxPoint(from.x + 8, from.y)},
             {3, CxPoint(from.x + 256, from.y)},
             {6, Release(CxPoint(from.x + 256, from.y))}},
            kNativeControl | kNativeShift);
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    bool linked = false;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        linked =
            linked || (track->TrackPhraseAt(i)->source == phrase && !track->TrackPhraseAt(i)->sourcedetached);
    EXPECT_TRUE(linked);
}

TEST_F(SongEditorMouseTest, OverNoLaneADashedOutlineFollowsThePointerAndLeavesNoTrace) {
    Phrase* phrase = PhraseOf(0);
    const int32 start = phrase->start;
    const CxRect block = BlockOf(0, phrase);
    const CxPoint from(block.left + 10, (block.top + block.bottom) / 2);
    const SongEditorRow& last = editor->RowAt(editor->CountRows() - 1);
    const float below = editor->RowWindowRect(last).bottom + 4;
    const CxPoint nowhere(from.x + 40, below + 6);
    ASSERT_LT(below + block.Height() + 2, float(kHeight));
    // Outline pixels in the empty space below the rows.
    auto outlined = [&] {
        // The window paints the back buffer under its view lock: counted under it.
        UIViewLock views(window->window);
        const CxBufferWindow* buffer = window->window->BackBuffer();
        int32 count = 0;
        for (int32 y = int32(below); y < int32(below + block.Height() + 10) && y < kHeight; ++y)
            for (int32 x = 0; x < kWidth; ++x)
                count += buffer->PixelAt(CxPoint(float(x), float(y))) == DragOutline::kColor;
        return count;
    };
    const int32 before = outlined();
    std::vector<int32> seen;
    Gesture(from, {{1, CxPoint(from.x + 8, from.y)}, {3, nowhere}, {8, Release(nowhere)}}, 0,
            [&](int32 count) {
                if (count == 5 || count == 6)
                    seen.push_back(outlined());
            });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[0], before + 20);
    EXPECT_GT(seen[1], before + 20);
    // Let go over no lane: the phrase stays in its track, the outline is gone.
    EXPECT_TRUE(song.TrackAt(0)->ContainsPhrase(phrase));
    EXPECT_GE(phrase->start, start);
    Paint();
    EXPECT_EQ(outlined(), before);
}

TEST_F(SongEditorMouseTest, LengthDragResizesTheSelectedPhraseOnce) {
    Phrase* phrase = PhraseOf(0);
    Edit([&] { phrase->selected = true; });
    editor->phraseResizeMode = Phrase::kResizeScale;
    const CxRect grip = [&] {
        BlockOf(0, phrase);
        return TrackRow(0).pianoRoll->EndGripRect(phrase);
    }();
    ASSERT_TRUE(grip.IsValid());
    const CxPoint at = Centre(grip);
    const CxPoint to(at.x + 64, at.y);
    Gesture(at, {{52, to}, {55, Release(to)}});
    EXPECT_EQ(phrase->resizedlength, 2048 + 512);
    EXPECT_EQ(steps, std::vector<std::string>{"Phrase resized @0.00"});
}

TEST_F(SongEditorMouseTest, HeaderButtonsMuteAndSoloWithTheTrackNameAsWritten) {
    Track* track = song.TrackAt(0);
    Edit([&] { track->SetName("100%s"); });
    editor->Refresh();
    Paint();
    // Painting places the items, a layout rebuilds the rows: they are found under the views.
    const SongEditorHeaderItem* mute =
        Held([&] { return FindHeaderItem(*TrackRow(0).header, FourCC("mute")); });
    const SongEditorHeaderItem* solo =
        Held([&] { return FindHeaderItem(*TrackRow(0).header, FourCC("solo")); });
    ASSERT_NE(mute, nullptr);
    ASSERT_NE(solo, nullptr);
    for (const SongEditorHeaderItem* item : {mute, mute, solo}) {
        CxPoint at;
        {
            // Painting places the items.
            UIViewLock views(window->window);
            at = CxPoint(item->x + item->width / 2, item->y + item->height / 2);
        }
        Gesture(at, {{1, Release(at)}});
    }
    EXPECT_FALSE(track->IsMuted());
    EXPECT_TRUE(track->IsSolo());
    // Solo is not saved with the composition: it records no step.
    EXPECT_EQ(steps, (std::vector<std::string>{"Track '100%s' muted", "Track '100%s' unmuted"}));
}

TEST_F(SongEditorMouseTest, ARegionDraggedToTheRightEdgeScrollsTheViewAndGoesOn) {
    // Zoomed in, the composition is three screens wide.
    ASSERT_TRUE(window->window->LockViews());
    editor->SetZoom(128, true);
    window->window->UnlockViews();
    Paint();
    const SongEditorRow& ruler = Row(kRulerRow);
    const CxRect rect = editor->RowWindowRect(ruler);
    const float upper = rect.top + 3;
    ASSERT_EQ(editor->ScrollOffset().x, 0.0f);
    const CxPoint from(XOfTick(ruler, 1024), upper);
    // The pointer goes to the edge and wiggles there, so each round sees a new x.
    std::map<int32, CxPoint> script;
    for (int32 i = 1; i <= 20; ++i)
        script[i] = CxPoint(kWidth - 2 - float(i % 2), upper);
    script[21] = Release(CxPoint(kWidth - 2, upper));
    Gesture(from, script);
    // 15 pixels of each of twenty rounds: the region's end lies well past the first screen's ticks.
    EXPECT_GT(editor->ScrollOffset().x, 100.0f);
    EXPECT_EQ(context.regionStart, 1024);
    // The region reaches past what the first screen showed.
    EXPECT_GT(context.regionEnd, (int32(kWidth) - editor->HeaderWidth()) * 256 / 128);
}

TEST_F(SongEditorMouseTest, ARegionBeingDrawnSelectsTheSectionsUnderItAndHandsItsRangeOn) {
    const SongEditorRow& ruler = Row(kRulerRow);
    const float upper = editor->RowWindowRect(ruler).top + 3;
    std::mutex mutex;
    std::vector<std::tuple<int32, int32, bool>> ranges;
    context.regionDragged = [&](int32 start, int32 end, bool released) {
        std::lock_guard<std::mutex> hold(mutex);
        ranges.emplace_back(start, end, released);
    };
    const CxPoint from(XOfTick(ruler, 1024), upper);
    const CxPoint over(XOfTick(ruler, 2048), upper);
    const CxPoint to(XOfTick(ruler, 3072), upper);
    Gesture(from, {{1, over}, {4, to}, {8, Release(to)}});
    ASSERT_TRUE(window->Settle());
    // The second and third sections of the verse, nothing else.
    std::vector<int32> selected;
    for (int32 tick = 0; tick < song.GetRoot()->length; tick += 1024)
        if (song.FragmentAt(tick, -1)->selected != 0)
            selected.push_back(tick);
    EXPECT_EQ(selected, (std::vector<int32>{1024, 2048}));
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_GE(ranges.size(), 3u);
    EXPECT_EQ(ranges.front(), std::make_tuple(1024, 1024, false));
    EXPECT_NE(std::find(ranges.begin(), ranges.end(), std::make_tuple(1024, 2048, false)), ranges.end())
        << "the range follows the pointer";
    EXPECT_EQ(ranges.back(), std::make_tuple(1024, 3072, true));
}

TEST_F(SongEditorMouseTest, RulerPlacesThePlayheadAndDrawsTheRegion) {
    const SongEditorRow& ruler = Row(kRulerRow);
    const CxRect rect = editor->RowWindowRect(ruler);
    const float lower = rect.bottom - 3;
    const float upper = rect.top + 3;
    std::vector<std::pair<int32, bool>> moves;
    context.playheadSink = [&](int32 tick, bool live) { moves.emplace_back(tick, live); };
    // Each settled position is posted to the window, whose handler moves a running playback there.
    struct Located {
        std::mutex mutex;
        std::vector<int32> ticks;
        std::vector<int32> Get() {
            std::lock_guard<std::mutex> hold(mutex);
            return ticks;
        }
    } located;
    const CxHandlerFunction keep = [](void* cookie, CxMessage* message) {
        auto* out = static_cast<Located*>(cookie);
        std::lock_guard<std::mutex> hold(out->mutex);
        out->ticks.push_back(message->GetInt32("position"));
        return true;
    };
    window->window->AddHandler(SongEditor::kLocatePlayback, keep, &located);
    // Far from the playhead: a jump to the snapped tick (70 pixels at 32 per beat: 560, snapped 512).
    Gesture(CxPoint(XOfTick(ruler, 560), lower), {{1, Release(CxPoint(XOfTick(ruler, 560), lower))}});
    EXPECT_EQ(editor->Playhead(), 512);
    ASSERT_TRUE(WaitUntil([&] { return !located.Get().empty(); }));
    EXPECT_EQ(located.Get(), std::vector<int32>{512});
    // Near it: dragged unsnapped, settled where it is let go.
    moves.clear();
    const CxPoint near(XOfTick(ruler, 520), lower);
    const CxPoint away(XOfTick(ruler, 1000), lower);
    Gesture(near, {{1, away}, {4, Release(away)}});
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(moves.front().second);
    EXPECT_EQ(moves.back(), std::make_pair(editor->Playhead(), false));
    EXPECT_NEAR(editor->Playhead(), 1000, 8);
    ASSERT_TRUE(WaitUntil([&] { return located.Get().size() >= 2; }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(located.Get(), (std::vector<int32>{512, editor->Playhead()}))
        << "a drag posts where it ends only";
    ASSERT_TRUE(window->window->Lock());
    window->window->RemoveHandler(SongEditor::kLocatePlayback, keep, &located);
    window->window->Unlock();

    // A region drawn right to left still has its start before its end, on the beats.
    const CxPoint right(XOfTick(ruler, 3072), upper);
    const CxPoint left(XOfTick(ruler, 1024), upper);
    Gesture(right, {{1, left}, {4, Release(left)}});
    EXPECT_TRUE(context.regionEnabled);
    EXPECT_EQ(context.regionStart, 1024);
    EXPECT_EQ(context.regionEnd, 3072);
    Paint();
    // The band's lowest row is in the range colour itself; it lightens towards the top.
    const float bandBottom = rect.top + std::floor(rect.Height() * 0.5f);
    EXPECT_EQ(window->native->PresentedPixel(int32(XOfTick(ruler, 2176)), int32(bandBottom)),
              PianoRollColors::Role(PianoRollColors::kTimelineSelectedRangeInactive));
    EXPECT_NE(window->native->PresentedPixel(int32(XOfTick(ruler, 2176)), int32(rect.top + 1)),
              PianoRollColors::Role(PianoRollColors::kTimelineSelectedRangeInactive));
    // Shift outside the region extends it to the press at once.
    const CxPoint further(XOfTick(ruler, 4096), upper);
    Gesture(further, {{1, Release(further)}}, kNativeShift);
    EXPECT_EQ(context.regionStart, 1024);
    EXPECT_EQ(context.regionEnd, 4096);
    // A click away from the region without Shift leaves it empty and disabled.
    Gesture(CxPoint(XOfTick(ruler, 5120), upper), {{1, Release(CxPoint(XOfTick(ruler, 5120), upper))}});
    EXPECT_FALSE(context.regionEnabled);
}

TEST_F(SongEditorMouseTest, ARulerPressHeldStillAfterThePlayheadJumpsDragsTheZoom) {
    const SongEditorRow& ruler = Row(kRulerRow);
    const float lower = editor->RowWindowRect(ruler).bottom - 3;
    const int32 zoom = editor->Zoom();
    const CxPoint press(XOfTick(ruler, 2048), lower);
    const CxPoint further(press.x + 100, lower);
    // Still for the long press (150 polls), then a move to the right.
    Gesture(press, {{160, further}, {164, Release(further)}});
    EXPECT_EQ(editor->Playhead(), 2048);
    EXPECT_GT(editor->Zoom(), zoom);
    Edit([&] { editor->SetZoom(zoom, true); });
}

TEST_F(SongEditorMouseTest, EdgesAndCornersSizeTheHeaderTheRowsAndTheZoom) {
    // The header column's right edge beside the master track, 6 pixels wide: never narrower than 140 or
    // wider than 320. Beside a track it is the track's header (where its keyboard strip lies).
    struct Edge {
        bool track;
        float dx;
        int32 width;
    };
    for (const Edge e :
         {Edge{false, 500, 320}, Edge{false, -250, 140}, Edge{false, 30, 170}, Edge{true, 60, 170}}) {
        const float y =
            e.track ? float(TrackRow(0).y) + 10 : editor->RowWindowRect(Row(kMasterTrackRow)).top + 10;
        const CxPoint edge(float(editor->HeaderWidth()) - 5, y);
        const CxPoint to(edge.x + e.dx, edge.y);
        Gesture(edge, {{1, to}, {4, Release(to)}});
        EXPECT_EQ(editor->HeaderWidth(), e.width) << e.track << " " << e.dx;
    }
    // A track header's bottom edge, 6 pixels high: the track's height follows the pointer.
    Track* track = song.TrackAt(0);
    const int32 height = track->GetHeight();
    const CxRect row = editor->RowWindowRect(TrackRow(0));
    const CxPoint bottom(40, row.bottom - 5);
    const size_t before = StepCount();
    Gesture(bottom, {{1, CxPoint(40, bottom.y + 30)}, {4, Release(CxPoint(40, bottom.y + 30))}});
    EXPECT_EQ(track->GetHeight(), height + 30);
    // The height is saved with the track: the drag is one step.
    ASSERT_EQ(StepCount(), before + 1);
    EXPECT_EQ(steps.back(), "Track '" + std::string(track->GetDisplayName().Text()) + "' resized");
    // The chord-voicing row's header edge: its height, never above 2048.
    Edit([&] { editor->SetShowVoicingRow(true); });
    Paint();
    for (const auto& [dy, voicing] : {std::pair{40.0f, 168}, std::pair{3000.0f, 2048}}) {
        const CxRect strip = editor->RowWindowRect(Row(kChordVoicingRow));
        const CxPoint edge(40, strip.bottom - 2);
        const CxPoint to(40, edge.y + dy);
        Gesture(edge, {{1, to}, {4, Release(to)}});
        EXPECT_EQ(Row(kChordVoicingRow).height, voicing) << dy;
        EXPECT_EQ(editor->voicingRowHeight, voicing) << dy;
    }
    Edit([&] { editor->SetShowVoicingRow(false); });
    // The master track's bottom-right corner: 100 pixels to the right double the zoom.
    const SongEditorRow& master = Row(kMasterTrackRow);
    const CxRect rect = editor->RowWindowRect(master);
    const CxPoint corner(rect.right - 2, rect.bottom - 2);
    const CxPoint right(corner.x + 100, corner.y);
    Gesture(corner, {{1, right}, {4, Release(right)}});
    EXPECT_EQ(editor->Zoom(), 64);
    struct Case {
        int32 zoom;
        float dx;
        int32 result;
    };
    for (const Case c : {Case{32, 100, 64}, Case{32, -1000, 4}, Case{10, 50, 15}, Case{32, 0, 32}})
        EXPECT_EQ(SongEditor::RowDragZoom(c.zoom, c.dx), c.result) << c.zoom << " " << c.dx;
}

TEST_F(SongEditorMouseTest, TheGroupTracksKeysTakeAPressOnItsBottomEdge) {
    ShowGroupTrackOverLowRows();
    const SongEditorRow& group = Row(kGroupTrackRow);
    PhraseEditorElement* roll = group.pianoRoll;
    ASSERT_NE(roll, nullptr);
    ASSERT_GT(roll->KeyStripWidth(), 8.0f);
    const int32 height = editor->groupTrackHeight;
    const int16 bottomKey = roll->BottomPitch();
    const CxRect rect = editor->RowWindowRect(group);
    const float edge = editor->Frame().left + float(editor->HeaderWidth()) - 1;
    const CxPoint keys(edge - std::floor(roll->KeyStripWidth() / 2), rect.bottom - 2);
    const CxPoint up(keys.x, keys.y - 30);
    Gesture(keys, {{1, up}, {4, Release(up)}});
    // The keys moved; the row kept its height.
    EXPECT_NE(Row(kGroupTrackRow).pianoRoll->BottomPitch(), bottomKey);
    EXPECT_EQ(editor->groupTrackHeight, height);
}

TEST_F(SongEditorMouseTest, ARightClickOnAChordSelectsItsSectionUnlessItIsSelectedAlready) {
    // The rows are laid out anew after each click: the blocks are looked up each time.
    auto blocks = [&]() -> const std::vector<SectionBlock>& { return *Row(kMasterTrackRow).sectionBlocks; };
    ASSERT_TRUE(Row(kMasterTrackRow).sectionBlocks);
    ASSERT_GE(blocks().size(), 3u);
    const CxRect frame = editor->Frame();
    auto rightClick = [&](size_t index, uint32 modifiers) {
        const SectionBlock& block = blocks()[index];
        const int32 x = int32(frame.left) + block.x + block.width / 2, y = int32(frame.top) + block.y + 2;
        window->native->InjectClicks(x, y, 3, 1, modifiers);
        ASSERT_TRUE(window->Settle());
    };
    auto selected = [&] {
        std::vector<bool> marks;
        for (const SectionBlock& block : blocks())
            marks.push_back(block.section->selected != 0);
        return marks;
    };
    rightClick(0, 0);
    rightClick(1, 0);
    std::vector<bool> expected(blocks().size(), false);
    expected[1] = true;
    EXPECT_EQ(selected(), expected);
    rightClick(2, kNativeControl);
    expected[2] = true;
    EXPECT_EQ(selected(), expected);
    // Already selected: the selection stays as it is.
    rightClick(1, 0);
    EXPECT_EQ(selected(), expected);
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorMouseTest, ModifiersSelectSectionsAndAltSplitsOnTheMasterTrack) {
    // No chord pop-up over the row, so that every press lands on the blocks.
    editor->chordEntryMode = 99;
    auto blocks = [&]() -> const std::vector<SectionBlock>& { return *Row(kMasterTrackRow).sectionBlocks; };
    ASSERT_TRUE(Row(kMasterTrackRow).sectionBlocks);
    ASSERT_EQ(blocks().size(), 6u);
    const CxRect frame = editor->Frame();
    auto chordAt = [&](size_t index) {
        const SectionBlock& block = blocks()[index];
        return CxPoint(frame.left + float(block.x + block.width / 2), frame.top + float(block.y + 2));
    };
    auto click = [&](size_t index, uint32 modifiers) {
        const CxPoint at = chordAt(index);
        window->native->InjectClicks(4, int32(kHeight) - 4, kPrimaryButton, 1, 0);
        ASSERT_TRUE(window->Settle());
        window->native->InjectClicks(int32(at.x), int32(at.y), kPrimaryButton, 1, modifiers);
        ASSERT_TRUE(window->Settle());
    };
    auto selected = [&] {
        std::string marks;
        for (const SectionBlock& block : blocks())
            marks += block.section->selected != 0 ? 'x' : '.';
        return marks;
    };
    struct Case {
        size_t block;
        uint32 modifiers;
        const char* marks;
    };
    for (const Case c :
         {Case{1, 0, ".x...."}, Case{3, kNativeControl, ".x.x.."}, Case{5, kNativeShift, ".x.xxx"},
          Case{4, kNativeControl, ".x.x.x"}, Case{0, 0, "x....."}, Case{0, kNativeControl, "......"},
          // With nothing selected Shift has no other end to start from.
          Case{2, kNativeShift, "......"}, Case{2, 0, "..x..."},
          // The nearest selected section may lie after the clicked one.
          Case{0, kNativeShift, "xxx..."}}) {
        click(c.block, c.modifiers);
        EXPECT_EQ(selected(), c.marks) << c.block << " " << c.modifiers;
    }
    click(3, kNativeControl);
    Paint();
    {
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot("master-track-selection", shot));
    }
    // Alt splits the section at the press with a single click.
    const SongFragment* third = blocks()[3].section;
    const int32 length = third->length;
    click(3, kNativeAlt);
    ASSERT_EQ(blocks().size(), 7u);
    EXPECT_EQ(blocks()[3].section->length + blocks()[4].section->length, length);
    EXPECT_LT(blocks()[3].section->length, length);
    // With Shift as well the new half takes the chord of the section after it (on C, then on F).
    auto chordName = [&](size_t index) { return blocks()[index].section->chord.RootOrZero(); };
    const int16 next = chordName(1);
    ASSERT_NE(chordName(0), next);
    click(0, kNativeAlt | kNativeShift);
    ASSERT_EQ(blocks().size(), 8u);
    EXPECT_EQ(chordName(1), next);
}

TEST_F(SongEditorMouseTest, BothEdgesOfAChordBlockDragItsBoundaries) {
    auto blocks = [&]() -> const std::vector<SectionBlock>& { return *Row(kMasterTrackRow).sectionBlocks; };
    ASSERT_TRUE(Row(kMasterTrackRow).sectionBlocks);
    const CxRect frame = editor->Frame();
    const float beat = float(editor->Zoom());
    // 5 pixels inside the right edge of the first block, then 5 inside the left edge of the third.
    SongFragment* first = blocks()[0].section;
    SongFragment* second = blocks()[1].section;
    {
        const SectionBlock& block = blocks()[0];
        const CxPoint edge(frame.left + float(block.x + block.width - 5), frame.top + float(block.y + 2));
        const CxPoint to(edge.x + 2 * beat, edge.y);
        Gesture(edge, {{1, to}, {4, Release(to)}});
    }
    EXPECT_EQ(first->length, 1024 + 512);
    EXPECT_EQ(second->length, 1024 - 512);
    {
        const SectionBlock& block = blocks()[2];
        const CxPoint edge(frame.left + float(block.x + 5), frame.top + float(block.y + 2));
        const CxPoint to(edge.x + beat, edge.y);
        Gesture(edge, {{1, to}, {4, Release(to)}});
    }
    EXPECT_EQ(second->length, 1024 - 256);
    EXPECT_EQ(blocks()[2].section->length, 1024 - 256);
    EXPECT_EQ(first->length, 1024 + 512);
}

TEST_F(SongEditorMouseTest, AltDraggingTheRulerScrollsFasterTheFurtherThePointerGoes) {
    Edit([&] { editor->SetZoom(128, true); });
    Paint();
    const CxRect ruler = editor->RowWindowRect(Row(kRulerRow));
    const CxPoint press(400, ruler.top + 3);
    const CxPoint right(500, press.y);
    // 100 pixels from the press scroll 25 pixels a poll.
    Gesture(press, {{1, right}, {5, Release(right)}}, kNativeAlt);
    const float scrolled = editor->ScrollOffset().x;
    EXPECT_GE(scrolled, 75.0f);
    EXPECT_LE(scrolled, 125.0f);
    // Back to the left it returns, never below 0; the playhead and region are left alone.
    const CxPoint left(100, press.y);
    Gesture(press, {{1, left}, {40, Release(left)}}, kNativeAlt);
    EXPECT_EQ(editor->ScrollOffset().x, 0.0f);
    EXPECT_EQ(editor->Playhead(), 0);
    EXPECT_FALSE(context.regionEnabled);
}

namespace {

// Takes the part and line menu's 'open' as the structure page would.
class StructurePageStandIn : public Context {
public:
    StructurePageStandIn() : Context("Structure", nullptr) {}
    ~StructurePageStandIn() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        void* object = nullptr;
        if (message->what == FourCC("open") && message->FindPointer("object", &object) == kCxOk)
            opened.store(static_cast<SongFragment*>(object));
        return 1;
    }
    std::atomic<SongFragment*> opened{nullptr};
};

// Takes the timeline menu's 'open' as the timeline page would.
class TimelinePageStandIn : public Context {
public:
    TimelinePageStandIn() : Context("Timeline", nullptr) {}
    ~TimelinePageStandIn() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        CxPoint pos;
        void* window = nullptr;
        if (message->what == FourCC("open") && message->FindPoint("pos", &pos) == kCxOk &&
            message->FindPointer("window", &window) == kCxOk) {
            std::lock_guard guard(mutex);
            opened.push_back(pos);
        }
        return 1;
    }
    std::vector<CxPoint> Opened() {
        std::lock_guard guard(mutex);
        return opened;
    }

private:
    std::mutex mutex;
    std::vector<CxPoint> opened;
};

} // namespace

// The other buttons on the ruler open the timeline menu under the ruler at the pointer's x, from either
// half of it.
TEST_F(SongEditorMouseTest, TheRulersOtherButtonsOpenTheTimelineMenuUnderTheRuler) {
    TimelinePageStandIn page;
    const CxRect rect = editor->RowWindowRect(Row(kRulerRow));
    const std::vector<CxPoint> presses{CxPoint(XOfTick(Row(kRulerRow), 2048), rect.top + 2),
                                       CxPoint(XOfTick(Row(kRulerRow), 3072), rect.bottom - 2)};
    for (const CxPoint& at : presses) {
        window->native->InjectClicks(int32(at.x), int32(at.y), 3, 1, 0);
        ASSERT_TRUE(window->Settle());
    }
    ASSERT_TRUE(WaitFor([&] { return page.Opened().size() == 2; }, 10));
    for (size_t i = 0; i < presses.size(); ++i) {
        EXPECT_EQ(page.Opened()[i].x, std::floor(presses[i].x)) << i;
        EXPECT_EQ(page.Opened()[i].y, rect.bottom) << i;
    }
}

TEST_F(SongEditorMouseTest, TheStructureRowOpensItsMenuZoomsAndShowsALineAlone) {
    {
        UIViewLock views(window->window);
        SongEditorSettings::Get().structureRow = 1;
    }
    editor->Refresh();
    Paint();
    const SongEditorRow& structure = Row(kStructureRow);
    const CxRect rect = editor->RowWindowRect(structure);
    const float y = (rect.top + rect.bottom) / 2;
    SongFragment* chorus = song.FragmentAt(4096 + 512, SongFragment::kLineLevel);
    ASSERT_NE(chorus, nullptr);
    const CxPoint onChorus(XOfTick(structure, 4096 + 512), y);
    {
        // The other button: the part and line menu for the line there.
        StructurePageStandIn page;
        window->native->InjectClicks(int32(onChorus.x), int32(onChorus.y), 3, 1, 0);
        ASSERT_TRUE(window->Settle());
        EXPECT_TRUE(WaitFor([&] { return page.opened.load() == chorus; }, 10));
    }
    // Ctrl drags the zoom.
    const int32 zoom = editor->Zoom();
    const CxPoint further(onChorus.x + 100, y);
    Gesture(onChorus, {{1, further}, {4, Release(further)}}, kNativeControl);
    EXPECT_GT(editor->Zoom(), zoom);
    Edit([&] { editor->SetZoom(zoom, true); });
    Paint();
    // A double click makes the line the region and shows it alone; a second one the whole song again.
    window->native->InjectClicks(4, int32(kHeight) - 4, kPrimaryButton, 1, 0);
    ASSERT_TRUE(window->Settle());
    const CxPoint on(XOfTick(Row(kStructureRow), 4096 + 512), y);
    window->native->InjectClicks(int32(on.x), int32(on.y), kPrimaryButton, 2, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_TRUE(context.regionEnabled);
    EXPECT_EQ(context.regionStart, chorus->position);
    EXPECT_EQ(context.regionEnd, chorus->position + chorus->length);
    EXPECT_EQ(context.activeFragment, chorus);
    EXPECT_TRUE(chorus->selected);
    window->native->InjectClicks(4, int32(kHeight) - 4, kPrimaryButton, 1, 0);
    ASSERT_TRUE(window->Settle());
    // The rows now start at the line.
    ASSERT_TRUE(WaitFor([&] {
        Paint();
        UIViewLock views(window->window);
        return Row(kStructureRow).startTick == chorus->position;
    }));
    // Ticks are counted from the row's start.
    CxPoint again;
    {
        UIViewLock views(window->window);
        again = CxPoint(XOfTick(Row(kStructureRow), 256), y);
    }
    window->native->InjectClicks(int32(again.x), int32(again.y), kPrimaryButton, 2, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(context.activeFragment, nullptr);
    // The looper may still be rebuilding the lanes from the row's settings: changed under the view lock.
    UIViewLock views(window->window);
    SongEditorSettings::Get().structureRow = 0;
}

// During playback the context moves the playhead as the player goes: a playhead leaving the lanes on
// the right brings the view after it, one leaving them on the left brings it back.
TEST_F(SongEditorMouseTest, ThePlayheadLeavingTheLanesScrollsTheViewAfterIt) {
    Edit([&] { editor->SetZoom(128, true); });
    Paint();
    // The view follows only when it gets the view lock at once, as the looper does while nobody paints:
    // held here, a paint on a loaded machine cannot take the scroll from the test.
    UIViewLock views(window->window);
    const float most = float(editor->ContentWidth()) - editor->Frame().Width();
    ASSERT_GT(most, 1000.0f);
    editor->SetPlayhead(1024, false, true);
    EXPECT_EQ(editor->ScrollOffset().x, 0.0f) << "inside the lanes nothing moves";
    editor->SetPlayhead(4096, false, true);
    EXPECT_EQ(editor->ScrollOffset().x, std::min(most, 4096.0f * 128 / 256));
    editor->SetPlayhead(512, false, true);
    EXPECT_EQ(editor->ScrollOffset().x, 256.0f);
}

// A phrase stretched to 1485 ticks (its notes played 1.45 times further apart) and edited in note
// editing: once phrase editing is back the notes left alone play where they played before, and the one
// dragged a beat later plays where that beat of the phrase plays.
TEST_F(SongEditorMouseTest, LeavingNoteEditingKeepsTheNotesWhereTheyPlayed) {
    Track* track = song.TrackAt(0);
    auto* phrase = new Phrase(nullptr);
    Edit([&] {
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        phrase->SetLength(1024);
        for (int32 tick : {0, 256, 512, 768})
            phrase->definition.AddNote(Absolute(60, tick, 128));
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        phrase->SetResizeMode(Phrase::kResizeScale);
        phrase->SetResizedLength(1485);
        track->InvalidateAll(true);
        track->Update();
    });
    auto played = [&] {
        CxLockGuard hold(song.GetLock());
        std::vector<int32> ticks;
        for (const PhraseNote& note : phrase->processed.notes)
            ticks.push_back(phrase->start + note.startbeat);
        std::sort(ticks.begin(), ticks.end());
        return ticks;
    };
    const std::vector<int32> before = played();
    ASSERT_EQ(before, (std::vector<int32>{0, 371, 742, 1113}));
    EditMode(1);
    PhraseEditorElement* roll = TrackRow(0).pianoRoll;
    ASSERT_NE(roll, nullptr);
    const float y = roll->PitchToY(60) - roll->RowHeight() / 2;
    // The note at 256 of the phrase as written, one beat later.
    const CxPoint from(NoteX(roll, 256) + 6, y);
    const CxPoint to(from.x + float(roll->Zoom()), y);
    Gesture(from, {{1, to}, {4, Release(to)}});
    EditMode(0);
    EXPECT_EQ(played(), (std::vector<int32>{0, 742, 742, 1113}));
}

// A walking bass from the library, dropped on the first lane two octaves under the chords and made of
// chord-relative notes, is drawn in note editing: its notes get pitches, the lane's rows reach them and
// their rectangles lie on the lane, whose pixels change there. A drag of its first note a beat to the right
// moves that note in the composition, at the pitch it had, and its bar on the velocity lane.
TEST_F(SongEditorMouseTest, ADroppedRelativePhraseIsDrawnAndDraggedInNoteEditing) {
    Track* track = song.TrackAt(0);
    Phrase* dropped = DropWalkingBass();
    ASSERT_NE(dropped, nullptr);
    EditMode(1);
    PhraseEditorElement* roll = TrackRow(0).pianoRoll;
    ASSERT_NE(roll, nullptr);
    CxRect first;
    int16 firstPitch = 0;
    {
        UIViewLock views(window->window);
        ASSERT_EQ(dropped->flattened.CountNotes(), 4);
        const CxRect lane = editor->RowWindowRect(TrackRow(0));
        for (int32 i = 0; i < 4; ++i) {
            const PhraseNote& note = dropped->flattened.NoteAt(i);
            // The section's chord is A minor: A2, the step above it, C3 and E3.
            EXPECT_EQ(note.pitch, (std::array<int16, 4>{45, 47, 48, 52})[size_t(i)]) << i;
            EXPECT_GE(note.pitch, roll->BottomPitch()) << i;
            EXPECT_LE(note.pitch, roll->TopPitch()) << i;
            float left = 0, top = 0, right = 0, bottom = 0;
            roll->NoteRect(dropped, note, &left, &top, &right, &bottom);
            EXPECT_TRUE(lane.Contains(CxPoint(left + 1, top + 1)) &&
                        lane.Contains(CxPoint(right - 1, bottom - 1)))
                << i << ": " << left << "," << top << " " << right << "," << bottom;
            if (i == 0)
                first = CxRect(left, top, right, bottom);
        }
        firstPitch = dropped->flattened.NoteAt(0).pitch;
    }
    // The note's face against the same row a beat before the phrase, where the lane is empty.
    const int32 y = int32((first.top + first.bottom) / 2);
    EXPECT_NE(window->native->PresentedPixel(int32(first.left + 4), y),
              window->native->PresentedPixel(int32(first.left + 4 - float(roll->Zoom())), y))
        << "the first note is not drawn";

    const CxPoint from(first.left + 6, (first.top + first.bottom) / 2);
    const CxPoint to(from.x + float(roll->Zoom()), from.y);
    Gesture(from, {{1, to}, {4, Release(to)}});
    // The note's velocity bar goes with it, once the rebuilds the drag asked for have run.
    ASSERT_TRUE(WaitFor([&] { return window->window->IsIdle(); }));
    {
        CxLockGuard hold(song.GetLock());
        ASSERT_NE(track->velocityLane, nullptr);
        std::vector<int32> bars;
        for (int32 p = 0; p < track->velocityLane->points.count; ++p)
            if (track->velocityLane->points.Points()[p].owner == dropped)
                bars.push_back(track->velocityLane->points.Points()[p].tick);
        std::sort(bars.begin(), bars.end());
        EXPECT_EQ(bars, (std::vector<int32>{4352, 4352, 4608, 4864}));
    }
    EditMode(0);
    CxLockGuard hold(song.GetLock());
    ASSERT_TRUE(track->ContainsPhrase(dropped));
    // Where the notes play in the composition, as ticks of the song.
    std::vector<std::pair<int32, int16>> played;
    for (const PhraseNote& note : dropped->processed.notes)
        played.emplace_back(dropped->start + note.startbeat, note.pitch);
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played,
              (std::vector<std::pair<int32, int16>>{{4352, firstPitch}, {4352, 47}, {4608, 48}, {4864, 52}}));
}

// The window's looper rebuilds the lanes whenever a change is posted, also while a press holds the notes of
// note editing: a note selected by a click stays selected through a rebuild, and a drag rebuilt under (the
// lanes laid out again and then built anew, from the tracking loop itself, between its moves and the
// release) still moves the note it holds, into the phrase itself.
TEST_F(SongEditorMouseTest, RebuildsInNoteEditingKeepTheNotesAClickSelectedAndADragHolds) {
    Track* track = song.TrackAt(0);
    Phrase* dropped = DropWalkingBass();
    ASSERT_NE(dropped, nullptr);
    EditMode(1);
    PhraseEditorElement* roll = TrackRow(0).pianoRoll;
    ASSERT_NE(roll, nullptr);
    CxPoint from;
    {
        UIViewLock views(window->window);
        ASSERT_EQ(dropped->flattened.CountNotes(), 4);
        float left = 0, top = 0, right = 0, bottom = 0;
        roll->NoteRect(dropped, dropped->flattened.NoteAt(0), &left, &top, &right, &bottom);
        from = CxPoint(left + 6, (top + bottom) / 2);
    }
    const auto selected = [&] {
        UIViewLock views(window->window);
        std::vector<int32> marked;
        for (int32 i = 0; i < dropped->flattened.CountNotes(); ++i)
            if ((dropped->flattened.NoteAt(i).noteflags & PhraseNote::kSelected) != 0)
                marked.push_back(dropped->flattened.NoteAt(i).startbeat);
        return marked;
    };
    Gesture(from, {{1, Release(from)}});
    ASSERT_EQ(selected(), std::vector<int32>{0});
    editor->Relayout();
    editor->Refresh();
    Paint();
    EXPECT_EQ(selected(), std::vector<int32>{0}) << "a rebuild let the clicked note go";

    const CxPoint to(from.x + float(roll->Zoom()), from.y);
    Gesture(from, {{1, to}, {6, Release(to)}}, 0, [&](int32 count) {
        if (count == 2)
            editor->Relayout();
        else if (count == 4)
            editor->Refresh();
    });
    EditMode(0);
    CxLockGuard hold(song.GetLock());
    ASSERT_TRUE(track->ContainsPhrase(dropped));
    std::vector<int32> starts;
    for (const PhraseNote& note : dropped->definition.notes)
        starts.push_back(dropped->start + note.startbeat);
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<int32>{4352, 4352, 4608, 4864}));
}

// In note editing, with the group track open, the keyboard's notes go to the grouped track whose note is
// pressed.
TEST_F(SongEditorMouseTest, InNoteEditingTheKeyboardFollowsTheNotesSelectedInTheGroupTrack) {
    // A note of its own on the second track, where no other track's notes lie.
    auto* phrase = new Phrase(nullptr);
    Edit([&] {
        phrase->SetLength(1024);
        phrase->definition.AddNote(Absolute(60, 0, 256));
        ASSERT_TRUE(song.TrackAt(1)->AddPhrase(phrase, 5120));
        song.TrackAt(1)->InvalidateAll(true);
        song.TrackAt(1)->Update();
    });
    ShowGroupTrackOverLowRows();
    Edit([&] { song.TrackAt(0)->SetMidiInputEnabled(true); });
    EditMode(1);
    const SongEditorRow* group = editor->FindRow(kGroupTrackRow);
    ASSERT_TRUE(group != nullptr && group->pianoRoll != nullptr);
    CxPoint at;
    {
        UIViewLock views(window->window);
        PhraseEditorElement* roll = group->pianoRoll;
        at = CxPoint(NoteX(roll, 5120) + 6, roll->PitchToY(60) - roll->RowHeight() / 2);
        ASSERT_TRUE(editor->RowWindowRect(*group).Contains(at));
    }
    Gesture(at, {{1, Release(at)}});
    {
        CxLockGuard hold(song.GetLock());
        int32 selected = 0;
        for (int32 n = 0; n < phrase->flattened.CountNotes(); ++n)
            selected += (phrase->flattened.NoteAt(n).noteflags & PhraseNote::kSelected) != 0;
        // The note stays selected.
        EXPECT_EQ(selected, 1);
    }
    auto takes = [&](int32 i) {
        CxLockGuard hold(song.GetLock());
        return song.TrackAt(i)->IsMidiInputEnabled();
    };
    EXPECT_TRUE(WaitFor([&] { return takes(1); }, 10));
    ASSERT_TRUE(window->Settle());
    EXPECT_FALSE(takes(0));
    EXPECT_FALSE(takes(2));
    EditMode(0);
}

// While notes are dragged in note editing the timecode shows where the earliest moved note starts, and
// the playhead again once they are let go.
TEST_F(SongEditorMouseTest, TheTimecodeFollowsANoteDragAndThenThePlayheadAgain) {
    Track* track = song.TrackAt(0);
    auto* phrase = new Phrase(nullptr);
    Edit([&] {
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        phrase->SetLength(1024);
        for (int32 tick : {0, 512})
            phrase->definition.AddNote(Absolute(60, tick, 128));
        ASSERT_TRUE(track->AddPhrase(phrase, 1024));
        track->InvalidateAll(true);
        track->Update();
    });
    std::mutex mutex;
    std::vector<int32> shown;
    context.timecodeSink = [&](int32 tick) {
        std::lock_guard lock(mutex);
        shown.push_back(tick);
    };
    EditMode(1);
    PhraseEditorElement* roll = TrackRow(0).pianoRoll;
    ASSERT_NE(roll, nullptr);
    const float y = roll->PitchToY(60) - roll->RowHeight() / 2;
    const CxPoint from(NoteX(roll, 1024) + 6, y);
    const CxPoint later(from.x + float(roll->Zoom()), y);
    const CxPoint further(from.x + float(2 * roll->Zoom()), y);
    Gesture(from, {{1, later}, {3, further}, {6, Release(further)}});
    EXPECT_TRUE(WaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return !shown.empty() && shown.back() == -1;
        },
        10));
    std::lock_guard lock(mutex);
    EXPECT_EQ(shown, (std::vector<int32>{1024 + 256, 1024 + 512, -1}));
    context.timecodeSink = nullptr;
}

// A dragged phrase is read in the timecode from where it begins as the drag starts, then the playhead.
TEST_F(SongEditorMouseTest, TheTimecodeShowsWhereADraggedPhraseBeginsThenThePlayheadAgain) {
    std::mutex mutex;
    std::vector<int32> shown;
    context.timecodeSink = [&](int32 tick) {
        std::lock_guard lock(mutex);
        shown.push_back(tick);
    };
    Phrase* phrase = PhraseOf(1);
    const CxPoint at = Centre(BlockOf(1, phrase));
    Gesture(at, {{55, CxPoint(at.x + 64, at.y)}, {60, Release(CxPoint(at.x + 64, at.y))}});
    ASSERT_EQ(phrase->start, 1024 + 512);
    std::lock_guard lock(mutex);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 1024);
    EXPECT_EQ(shown[shown.size() - 2], 1024 + 512);
    EXPECT_EQ(shown.back(), -1);
    context.timecodeSink = nullptr;
}

// The same for a generated phrase, whose note editing shows it as it plays: a note removed there, the
// others play on where they did.
TEST_F(SongEditorMouseTest, LeavingNoteEditingKeepsAGeneratedPhrasesNotesWhereTheyPlayed) {
    Track* track = song.TrackAt(0);
    auto* phrase = new Phrase(nullptr);
    Edit([&] {
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        DefineLineGenerator(phrase->definition);
        GeneratorDescriptor* curve = phrase->definition.generator.get();
        curve->ClearPoints(0);
        curve->AppendPoint(0, 0, 60.0f, 0);
        curve->AppendPoint(0, 1024, 67.0f, 0);
        phrase->SetLength(1024);
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        phrase->SetResizeMode(Phrase::kResizeScale);
        phrase->SetResizedLength(1485);
        track->InvalidateAll(true);
        track->Update();
    });
    auto played = [&] {
        CxLockGuard hold(song.GetLock());
        std::vector<int32> ticks;
        for (const PhraseNote& note : phrase->processed.notes)
            ticks.push_back(phrase->start + note.startbeat);
        std::sort(ticks.begin(), ticks.end());
        return ticks;
    };
    const std::vector<int32> before = played();
    ASSERT_GE(before.size(), 3u);
    EditMode(1);
    int32 removed = -1;
    {
        UIViewLock views(window->window);
        PhraseNote& note = phrase->flattened.NoteAt(1);
        note.noteflags |= PhraseNote::kSelected;
        removed = phrase->start + note.startbeat;
    }
    context.noteCommands = context.NoteCommands();
    CxMessage remove(FourCC("remo"));
    context.noteCommands->MessageReceived(&remove);
    EditMode(0);
    std::vector<int32> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), removed));
    EXPECT_EQ(played(), expected);
}

TEST(SongEditorRegionDragTest, StatesFollowThePointer) {
    struct Case {
        SongEditor::RegionDrag state;
        int32 press, tick, start, end;
        SongEditor::RegionDrag next;
        int32 newStart, newEnd;
    };
    using R = SongEditor::RegionDrag;
    const Case cases[] = {
        {R::kNew, 1000, 1200, 1000, 1000, R::kEnd, 1000, 1200},
        {R::kNew, 1000, 800, 1000, 1000, R::kStart, 800, 1000},
        {R::kNew, 1000, 1000, 1000, 1000, R::kNew, 1000, 1000},
        {R::kStart, 0, 3000, 1000, 2000, R::kEnd, 1000, 3000},
        {R::kEnd, 0, 500, 1000, 2000, R::kStart, 500, 2000},
        {R::kMove, 1500, 1700, 1000, 2000, R::kMove, 1200, 2200},
    };
    for (const Case& c : cases) {
        int32 start = c.start, end = c.end;
        const R next = SongEditor::StepRegionDrag(c.state, c.press, c.tick, c.start - c.press,
                                                  c.end - c.press, &start, &end);
        EXPECT_EQ(next, c.next) << c.press << " " << c.tick;
        EXPECT_EQ(start, c.newStart) << c.press << " " << c.tick;
        EXPECT_EQ(end, c.newEnd) << c.press << " " << c.tick;
    }
}

// Presses on a lane reach the lane's piano roll, then the drags its answers ask for.
class SongEditorLanePressTest : public SongEditorMouseTest {
protected:
    void SetUp() override {
        SongEditorMouseTest::SetUp();
        PhraseEditorElement::SetEditRecorder([](Context* context, int32 kind) {
            if (auto* songContext = dynamic_cast<SongEditorContext*>(context))
                songContext->RecordEditUndoStep(kind);
        });
        editor->Refresh();
    }
    void TearDown() override {
        SongEditorSettings::Get().preferenceSlot = nullptr;
        context.playing = nullptr;
        context.allNotesOff = nullptr;
        context.previewPhrase = nullptr;
        PhraseEditorElement::SetEditRecorder(nullptr);
        SongEditorMouseTest::TearDown();
    }
    // Previews on, with the given phrase preview setting; what they send is kept in order: "off" for the
    // sound cut, "phrase on its track" for the phrase on the first track, "other" for anything else.
    void ListenToPreviews(Phrase* phrase, int32 phrasePreview) {
        previewSettings = {{"enablepreview", 1}, {"phrasepreview", phrasePreview}};
        SongEditorSettings::Get().preferenceSlot = [this](const char* key) -> int32* {
            return &previewSettings[key];
        };
        context.playing = [] { return false; };
        context.allNotesOff = [this] {
            std::lock_guard guard(heardMutex);
            heard.emplace_back("off");
        };
        context.previewPhrase = [this, phrase](Phrase* previewed, Track* track) {
            std::lock_guard guard(heardMutex);
            heard.emplace_back(previewed == phrase && track == song.TrackAt(0) ? "phrase on its track"
                                                                               : "other");
        };
    }
    // What the previews sent so far; forgotten after when asked.
    std::vector<std::string> Heard(bool forget = false) {
        std::lock_guard guard(heardMutex);
        std::vector<std::string> sent = heard;
        if (forget)
            heard.clear();
        return sent;
    }
    PhraseEditorElement* Lane(int32 row) {
        Paint();
        return TrackRow(row).pianoRoll;
    }
    void DoubleClick(CxPoint at) {
        window->native->InjectClicks(int32(at.x), int32(at.y), kPrimaryButton, 2, 0);
        ASSERT_TRUE(window->Settle());
    }

private:
    std::map<std::string, int32> previewSettings;
    std::mutex heardMutex;
    std::vector<std::string> heard;
};

TEST_F(SongEditorLanePressTest, TheMagnetAndMuteBoxesAboveABlockChangeThePhraseAndRecordASteps) {
    Phrase* phrase = PhraseOf(0);
    const CxRect magnet = Lane(0)->MagnetBoxRect(phrase);
    const CxRect mute = Lane(0)->MuteBoxRect(phrase);
    ASSERT_TRUE(magnet.IsValid() && mute.IsValid());
    // The boxes stand above the block; their lower edge lies inside the lane.
    auto lowerEdge = [](const CxRect& box) { return CxPoint((box.left + box.right) / 2, box.bottom - 3); };
    const int32 before = phrase->magnet;
    Gesture(lowerEdge(magnet), {{1, Release(lowerEdge(magnet))}});
    EXPECT_NE(phrase->magnet, before);
    Gesture(lowerEdge(mute), {{1, Release(lowerEdge(mute))}});
    EXPECT_NE(phrase->muted, 0);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.back(), "Phrase muted/unmuted");
    // Neither box selects nor moves the phrase.
    EXPECT_FALSE(phrase->selected);
    EXPECT_EQ(phrase->start, 0);
}

// Every lane draws its magnet from the three shared faces, made once for all elements: grey while off,
// red for the distance magnets, red with a blue band (a pixel higher and further right) for the ones
// that follow the envelope.
TEST_F(SongEditorLanePressTest, TheMagnetShowsItsModesSharedFace) {
    const CxBufferWindow* faces[3] = {
        PhraseEditorElement::SharedImage(PhraseEditorElement::kImageMagnetOff),
        PhraseEditorElement::SharedImage(PhraseEditorElement::kImageMagnetNear),
        PhraseEditorElement::SharedImage(PhraseEditorElement::kImageMagnetEnvelope)};
    for (int32 i = 0; i < PhraseEditorElement::kSharedImageCount; ++i)
        ASSERT_NE(PhraseEditorElement::SharedImage(i), nullptr) << i;
    {
        // A further element finds them made.
        PhraseEditorElement another(0, PhraseEditorElement::kModeTrackLane);
        EXPECT_EQ(PhraseEditorElement::SharedImage(PhraseEditorElement::kImageMagnetNear), faces[1]);
    }
    Phrase* phrase = PhraseOf(0);
    // A lane tall enough for the header controls above its block.
    Edit([&] { song.TrackAt(0)->SetHeight(120); });
    struct Case {
        int32 magnet;
        float dx, dy;
        bool red, band;
    };
    for (const Case c : {Case{Phrase::kMagnetOff, -2, -16, false, false},
                         Case{Phrase::kMagnetApproachAverage, -2, -16, true, false},
                         Case{Phrase::kMagnetHighestFollowsEnvelope, -1, -17, true, true}}) {
        SCOPED_TRACE(c.magnet);
        Edit([&] { phrase->SetMagnet(c.magnet); });
        editor->Refresh();
        const CxRect block = Lane(0)->PhraseRect(phrase);
        auto pixel = [&](float x, float y) {
            return CxColor(
                window->native->PresentedPixel(int32(block.left + c.dx + x), int32(block.top + c.dy + y)));
        };
        // A leg of the horseshoe, and where the band crosses its bottom.
        const CxColor leg = pixel(6, 9);
        if (c.red) {
            EXPECT_GT(ColorRed(leg), 0xB0);
            EXPECT_LT(ColorGreen(leg), 0x50);
        } else {
            EXPECT_NEAR(ColorRed(leg), 0x8C, 2);
            EXPECT_NEAR(ColorGreen(leg), 0x8C, 2);
        }
        const CxColor bottom = pixel(9, 11);
        EXPECT_EQ(ColorBlue(bottom) > 0xC0, c.band) << std::hex << bottom;
        // The black plate around it.
        EXPECT_EQ(pixel(3, 8) & 0x00FFFFFFu, 0u);
    }
}

// A phrase's mute button above its block is the track headers' own, so the two read alike: the M in
// the buttons' grey on their black while the phrase plays, in black on the muted red once it is muted.
TEST_F(SongEditorLanePressTest, APhrasesMuteButtonIsTheTrackHeadersMuteButton) {
    Phrase* phrase = PhraseOf(0);
    Edit([&] { song.TrackAt(0)->SetHeight(120); });
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        Edit([&] { phrase->SetMuted(muted); });
        editor->Refresh();
        const CxRect block = Lane(0)->PhraseRect(phrase);
        // Right of the magnet, its top 14 px above the block's.
        auto pixel = [&](float x, float y) {
            return CxColor(window->native->PresentedPixel(int32(block.left + 17 + x),
                                                          int32(block.top - 14 + y))) &
                   0x00FFFFFFu;
        };
        using PianoRollColors::Role;
        const uint32 face =
            muted ? HeaderItemPainters::kMutedColor : Role(PianoRollColors::kTrackHeaderButtonBackground);
        const uint32 stroke = muted ? 0xFF000000u : Role(PianoRollColors::kTrackHeaderButtonGraphics);
        // Inside the frame below the glyph, then the M's left leg and its top bar.
        EXPECT_EQ(pixel(2, 12), face & 0x00FFFFFFu) << std::hex << pixel(2, 12);
        EXPECT_EQ(pixel(2, 8), stroke & 0x00FFFFFFu) << std::hex << pixel(2, 8);
        EXPECT_EQ(pixel(6, 5), stroke & 0x00FFFFFFu) << std::hex << pixel(6, 5);
    }
}

// The lanes' elements are placed by painting: presses on the mute boxes above two blocks find the
// blocks under the views while the window paints, and each mutes or unmutes its phrase once.
TEST_F(SongEditorLanePressTest, PressesFindTheirPhraseWhileTheWindowPaintsTheLanes) {
    std::vector<CxPoint> boxes;
    for (int32 n : {0, 1}) {
        const CxRect mute = Lane(n)->MuteBoxRect(PhraseOf(n));
        ASSERT_TRUE(mute.IsValid());
        boxes.emplace_back(std::floor((mute.left + mute.right) / 2), mute.bottom - 3);
    }
    ClickWhilePainting(boxes, 6);
    EXPECT_EQ(StepCount(), 6u);
    CxLockGuard hold(song.GetLock());
    EXPECT_NE(PhraseOf(0)->muted, 0);
    EXPECT_NE(PhraseOf(1)->muted, 0);
}

TEST_F(SongEditorLanePressTest, APlainPressSelectsThePhraseAloneInItsLane) {
    Track* track = song.TrackAt(0);
    Phrase* other = tracktest::ChordPhrase(1);
    Edit([&] {
        ASSERT_TRUE(track->AddPhrase(other, 4096));
        other->selected = true;
    });
    editor->Refresh();
    Phrase* phrase = PhraseOf(0);
    const CxPoint at = Centre(Lane(0)->PhraseRect(phrase));
    Gesture(at, {{1, Release(at)}});
    EXPECT_TRUE(phrase->selected);
    EXPECT_FALSE(other->selected);
    EXPECT_EQ(phrase->start, 0);
    EXPECT_EQ(Count("Phrases moved"), 0);
}

// With previews on, a phrase pressed in its lane sounds on its track once the sound before is cut; a press
// on the lane's empty space cuts the sound.
TEST_F(SongEditorLanePressTest, APressedPhraseIsPreviewedAndAnEmptyPressCutsTheSound) {
    Phrase* phrase = PhraseOf(0);
    ListenToPreviews(phrase, 1);
    const CxPoint at = Centre(Lane(0)->PhraseRect(phrase));
    Gesture(at, {{1, Release(at)}});
    ASSERT_TRUE(phrase->selected);
    EXPECT_EQ(Heard(true), (std::vector<std::string>{"off", "phrase on its track"}));
    const CxPoint empty(XOfTick(TrackRow(0), 5000), at.y);
    Gesture(empty, {{1, Release(empty)}});
    EXPECT_FALSE(phrase->selected);
    EXPECT_EQ(Heard(), std::vector<std::string>{"off"});
}

// With the preview after moving on, the phrase let go after a drag sounds on its track.
TEST_F(SongEditorLanePressTest, APhraseLetGoAfterADragIsPreviewed) {
    Phrase* phrase = PhraseOf(0);
    ListenToPreviews(phrase, 8);
    const CxPoint at = Centre(Lane(0)->PhraseRect(phrase));
    const CxPoint to(at.x + 70, at.y);
    Gesture(at, {{1, CxPoint(at.x + 10, at.y)}, {3, to}, {6, Release(to)}});
    EXPECT_EQ(phrase->start, 512);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"off", "phrase on its track"}));
}

// With "Auto-Zoom During Phrase Dragging" off (its default) the lane's keys stay as they were while a
// phrase is dragged up and down; on, they follow the moved notes.
TEST_F(SongEditorLanePressTest, WithoutAutoZoomTheLanesKeysStayWhileAPhraseIsDragged) {
    std::map<std::string, int32> preferences;
    SongEditorSettings::Get().preferenceSlot = [&](const char* key) -> int32* { return &preferences[key]; };
    Phrase* phrase = PhraseOf(0);
    Edit([&] { song.TrackAt(0)->SetHeight(300); });
    for (const int32 autoZoom : {1, 0}) {
        SCOPED_TRACE(autoZoom);
        preferences["disable_auto_layout_during_phrase_dragging"] = autoZoom;
        editor->Refresh();
        PhraseEditorElement* roll = Lane(0);
        int16 before = 0, during = 0;
        CxPoint at;
        {
            UIViewLock views(window->window);
            before = roll->BottomPitch();
            ASSERT_TRUE(editor->RowWindowRect(TrackRow(0)).Contains(Centre(roll->PhraseRect(phrase))));
            at = Centre(roll->PhraseRect(phrase));
        }
        const CxPoint up(at.x, at.y - 40);
        CxRect block;
        Gesture(at, {{1, CxPoint(at.x, at.y - 10)}, {3, up}, {8, Release(up)}}, 0, [&](int32 count) {
            if (count == 6) {
                // The window paints the lane meanwhile, moving its views: read under its lock.
                const UIViewLock views(window->window);
                during = roll->BottomPitch();
                block = roll->PhraseRect(phrase);
            }
        });
        EXPECT_NE(phrase->transpose, 0);
        if (autoZoom == 1) {
            EXPECT_EQ(during, before);
            // The block has gone up with its notes meanwhile, under the pointer.
            EXPECT_NEAR(Centre(block).y, up.y, 20);
        } else {
            EXPECT_NE(during, before);
        }
        Edit([&] { phrase->SetTranspose(0, phrase->TransposeMode()); });
    }
    SongEditorSettings::Get().preferenceSlot = nullptr;
}

// A phrase picked in the phrase browser with its one-click replace on replaces the selected phrases in
// one step, and the first replaced sounds; picked with it off, it replaces nothing.
TEST_F(SongEditorLanePressTest, APhrasePickedWithOneClickReplaceReplacesTheSelectedPhrase) {
    Phrase* phrase = PhraseOf(0);
    ListenToPreviews(phrase, 4);
    const CxPoint at = Centre(Lane(0)->PhraseRect(phrase));
    Gesture(at, {{1, Release(at)}});
    ASSERT_TRUE(phrase->selected);
    Heard(true);
    std::unique_ptr<Phrase> library(tracktest::ChordPhrase(3));
    library->definition.name = "Picked";
    Context browser("PhraseDB", nullptr);
    auto pick = [&](int32 replace) {
        // As the browser raises it: under the main window's views.
        UIViewLock views(window->window);
        browser.RaiseEvent("PhraseSelected", "PhraseDB", &library->definition, replace, nullptr, false);
    };
    pick(0);
    EXPECT_NE(phrase->definition.name, "Picked");
    EXPECT_EQ(Count("Phrase replaced"), 0);
    pick(1);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(phrase->definition.name, "Picked");
    EXPECT_NE(PhraseOf(1)->definition.name, "Picked");
    EXPECT_EQ(Count("Phrase replaced"), 1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"off", "phrase on its track"}));
}

// In the group track's overwrite mode the keyboard's notes go to the track of the phrase pressed there.
TEST_F(SongEditorLanePressTest, InGroupOverwriteTheKeyboardFollowsThePhrasePressedInTheGroupTrack) {
    ShowGroupTrackOverLowRows();
    Edit([&] {
        song.groupOverwrite = 1;
        song.TrackAt(0)->SetMidiInputEnabled(true);
    });
    editor->Refresh();
    Paint();
    const SongEditorRow* group = editor->FindRow(kGroupTrackRow);
    ASSERT_TRUE(group != nullptr && group->pianoRoll != nullptr);
    Phrase* phrase = PhraseOf(2);
    CxRect block;
    {
        UIViewLock views(window->window);
        block = group->pianoRoll->PhraseRect(phrase);
    }
    ASSERT_TRUE(block.IsValid());
    const CxPoint at = Centre(block);
    Gesture(at, {{1, Release(at)}});
    ASSERT_TRUE(phrase->selected);
    CxLockGuard hold(song.GetLock());
    for (int32 i = 0; i < song.CountTracks(); ++i)
        EXPECT_EQ(song.TrackAt(i)->IsMidiInputEnabled(), i == 2) << i;
}

// With "deselect_other_phrases" a Ctrl press and a plain press on a new phrase leave the other lanes'
// phrases and notes unselected; the song editor announces the lane's new selection.
TEST_F(SongEditorLanePressTest, APressInOneLaneClearsTheOtherLanesSelectionsWhenTheSettingAsks) {
    for (const bool deselect : {true, false}) {
        SCOPED_TRACE(deselect);
        PianoRollSettings::Get().deselectOtherPhrases = deselect;
        Phrase* phrase = PhraseOf(0);
        Phrase* other = PhraseOf(1);
        window->window->LockViews();
        phrase->selected = false;
        other->selected = true;
        other->definition.NoteAt(0).noteflags |= PhraseNote::kSelected;
        context.selectedPhrases.clear();
        window->window->UnlockViews();
        const CxPoint at = Centre(Lane(0)->PhraseRect(phrase));
        NativeWindowHeadless::SetVirtualModifierKeys(kNativeControl);
        Gesture(at, {{1, Release(at)}}, kNativeControl);
        NativeWindowHeadless::SetVirtualModifierKeys(0);
        EXPECT_TRUE(phrase->selected);
        EXPECT_EQ(other->selected, !deselect);
        EXPECT_EQ((other->definition.NoteAt(0).noteflags & PhraseNote::kSelected) != 0, !deselect);
        // The selection list was rebuilt for the lane's press.
        EXPECT_NE(std::find(context.selectedPhrases.begin(), context.selectedPhrases.end(), phrase),
                  context.selectedPhrases.end());
        // A plain press on an unselected phrase replaces the selection: with the setting the other
        // lanes' phrases and notes go too, without it they stay.
        Phrase* third = PhraseOf(2);
        window->window->LockViews();
        other->selected = true;
        other->definition.NoteAt(0).noteflags |= PhraseNote::kSelected;
        window->window->UnlockViews();
        const CxPoint on = Centre(Lane(2)->PhraseRect(third));
        Gesture(on, {{1, Release(on)}});
        EXPECT_TRUE(third->selected);
        EXPECT_EQ(other->selected, !deselect);
        EXPECT_EQ((other->definition.NoteAt(0).noteflags & PhraseNote::kSelected) != 0, !deselect);
        window->window->LockViews();
        third->selected = false;
        window->window->UnlockViews();
    }
    PianoRollSettings::Get().deselectOtherPhrases = true;
}

TEST_F(SongEditorLanePressTest, ShiftDragsTheTimeOffsetAndTheStartGripCutsTheBeginningNeverBelowZero) {
    struct Case {
        bool startGrip;
        float dx;
        int32 expected;
        const char* step;
    };
    // 64 pixels at 32 per beat are 512 ticks.
    const Case cases[] = {{false, 64, 512, "Phrase time offset changed"},
                          {false, -64, -512, "Phrase time offset changed"},
                          {true, 64, 512, "Phrase truncated from beginning"},
                          {true, -64, 0, nullptr}};
    for (const Case& c : cases) {
        Phrase* phrase = PhraseOf(0);
        Edit([&] {
            phrase->timeoffset = 0;
            phrase->maskbeginning = 0;
            phrase->selected = true;
        });
        steps.clear();
        PhraseEditorElement* lane = Lane(0);
        const CxRect block = lane->PhraseRect(phrase);
        const CxPoint at =
            c.startGrip ? Centre(lane->StartGripRect(phrase)) : CxPoint(block.left + 40, Centre(block).y);
        const CxPoint to(at.x + c.dx, at.y);
        // Released during the hold: nothing changes.
        Gesture(at, {{20, Release(at)}}, c.startGrip ? 0 : kNativeShift);
        EXPECT_EQ(phrase->timeoffset + phrase->maskbeginning, 0);
        Gesture(at, {{52, to}, {55, Release(to)}}, c.startGrip ? 0 : kNativeShift);
        EXPECT_EQ(c.startGrip ? phrase->maskbeginning : phrase->timeoffset, c.expected)
            << c.startGrip << " " << c.dx;
        EXPECT_EQ(phrase->start, 0);
        EXPECT_EQ(steps, c.step != nullptr ? std::vector<std::string>{c.step} : std::vector<std::string>{});
    }
}

TEST_F(SongEditorLanePressTest, DoubleClicksAskForAPhraseOnEmptySpaceAndOpenAPressedOne) {
    struct PhraseContext : Context {
        PhraseContext() : Context("Phrase") {}
        // A delivery on the shared looper may still be under way: it ends before the members go.
        ~PhraseContext() override { StopDeliveries(); }
        int32 MessageReceived(CxMessage* message) override {
            std::lock_guard lock(mutex);
            if (message->what == FourCC("AdX!"))
                message->FindInt32("insert_pos", &position);
            changed.notify_all();
            return 0;
        }
        std::mutex mutex;
        std::condition_variable changed;
        int32 position = -1;
    } phraseContext;
    std::vector<Phrase*> opened;
    context.openPhrase = [&](Phrase* phrase, Track*, SongFragment*) { opened.push_back(phrase); };
    const SongEditorRow& row = TrackRow(0);
    // Past the lane's phrase (0 to 2048): 10 pixels right of beat 15 snaps back to it.
    const CxPoint empty(XOfTick(row, 3840) + 10, Centre(editor->RowWindowRect(row)).y);
    DoubleClick(empty);
    {
        std::unique_lock lock(phraseContext.mutex);
        ASSERT_TRUE(phraseContext.changed.wait_for(lock, std::chrono::seconds(10),
                                                   [&] { return phraseContext.position >= 0; }));
        EXPECT_EQ(phraseContext.position, 3840);
    }
    EXPECT_TRUE(opened.empty());
    Phrase* phrase = PhraseOf(0);
    DoubleClick(Centre(Lane(0)->PhraseRect(phrase)));
    EXPECT_EQ(opened, std::vector<Phrase*>{phrase});
    EXPECT_EQ(phrase->start, 0);
}

// The secondary button over a phrase opens the phrase menu: the phrase inspector's actions at the press,
// for that phrase and its track, with the phrase selected alone.
TEST_F(SongEditorLanePressTest, ASecondaryPressOnAPhraseOpensThePhraseMenuForIt) {
    struct PhraseContext : Context {
        PhraseContext() : Context("Phrase") {}
        ~PhraseContext() override { StopDeliveries(); }
        int32 MessageReceived(CxMessage* message) override {
            std::lock_guard lock(mutex);
            if (message->what == FourCC("open")) {
                message->FindPointer("phrase", &phrase);
                message->FindPointer("track", &track);
                ++opened;
            }
            changed.notify_all();
            return 0;
        }
        std::mutex mutex;
        std::condition_variable changed;
        void* phrase = nullptr;
        void* track = nullptr;
        int32 opened = 0;
    } phraseContext;
    Phrase* phrase = PhraseOf(1);
    const CxPoint at = Centre(Lane(1)->PhraseRect(phrase));
    window->native->InjectClicks(int32(at.x), int32(at.y), 3, 1, 0);
    ASSERT_TRUE(window->Settle());
    std::unique_lock lock(phraseContext.mutex);
    ASSERT_TRUE(phraseContext.changed.wait_for(lock, std::chrono::seconds(10),
                                               [&] { return phraseContext.opened > 0; }));
    EXPECT_EQ(phraseContext.opened, 1);
    EXPECT_EQ(phraseContext.phrase, phrase);
    EXPECT_EQ(phraseContext.track, song.TrackAt(1));
    EXPECT_TRUE(phrase->selected);
    EXPECT_FALSE(PhraseOf(0)->selected);
    EXPECT_EQ(phrase->start, 1024);
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorLanePressTest, ShiftCtrlAltDragsThePressedPhraseOutAsAMidiFile) {
    ScratchWorkingFolder scratch;
    std::vector<std::string> files, alerts, notes;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    context.inform = [&](const char* text) { notes.emplace_back(text); };
    CxPoint hot;
    window->window->SetDragHandler([&](const CxMessage& message, const CxBufferWindow* image, CxPoint at) {
        const char* file = nullptr;
        if (message.what == FourCC("_DRP") && message.FindString("file", &file) == kCxOk && image != nullptr)
            files.emplace_back(file);
        hot = at;
    });
    Phrase* phrase = PhraseOf(0);
    const CxPoint at = Centre(Lane(0)->PhraseRect(phrase));
    // Alt is read from the keyboard, as the lane reads all three.
    NativeWindowHeadless::SetVirtualModifierKeys(kNativeShift | kNativeControl | kNativeAlt);
    Gesture(at, {{1, Release(at)}}, kNativeShift | kNativeControl | kNativeAlt);
    NativeWindowHeadless::SetVirtualModifierKeys(0);
    window->window->SetDragHandler(nullptr);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::filesystem::path(files[0]).is_absolute()) << files[0];
    EXPECT_TRUE(std::filesystem::equivalent(files[0],
                                            std::filesystem::path(scratch.Path()) / "Vellatone-Phrases.mid"));
    EXPECT_GT(std::filesystem::file_size(files[0]), 14u);
    EXPECT_EQ(hot.x, 16);
    EXPECT_EQ(notes, std::vector<std::string>{"Dragging MIDI Phrases"});
    EXPECT_EQ(phrase->start, 0);
    EXPECT_TRUE(steps.empty());
}

// A file the editor drags out may be one dropped before (its phrases, written to the same path): the drop
// cache forgets what it read, so the next drop of any file reads it afresh.
TEST_F(SongEditorLanePressTest, DraggingPhrasesOutForgetsTheDroppedFile) {
    ScratchWorkingFolder scratch;
    const std::string dropped = scratch.Path() + "/dropped.mid";
    MidiFixture().Note(0, 0, 60, 96).Save(dropped);
    std::string alert;
    MidiImporter::FreeDropContext();
    ASSERT_NE(MidiImporter::ImportFile(dropped.c_str(), false, &alert), nullptr) << alert;
    const int32 reads = MidiImporter::DropReads();
    ASSERT_NE(MidiImporter::ImportFile(dropped.c_str(), false, &alert), nullptr) << alert;
    ASSERT_EQ(MidiImporter::DropReads(), reads);

    int32 drags = 0;
    window->window->SetDragHandler([&](const CxMessage&, const CxBufferWindow*, CxPoint) { ++drags; });
    const CxPoint at = Centre(Lane(0)->PhraseRect(PhraseOf(0)));
    NativeWindowHeadless::SetVirtualModifierKeys(kNativeShift | kNativeControl | kNativeAlt);
    Gesture(at, {{1, Release(at)}}, kNativeShift | kNativeControl | kNativeAlt);
    NativeWindowHeadless::SetVirtualModifierKeys(0);
    window->window->SetDragHandler(nullptr);
    ASSERT_EQ(drags, 1);

    ASSERT_NE(MidiImporter::ImportFile(dropped.c_str(), false, &alert), nullptr) << alert;
    EXPECT_EQ(MidiImporter::DropReads(), reads + 1);
    MidiImporter::FreeDropContext();
}

TEST_F(SongEditorLanePressTest, InNoteEditingTheLaneEditsNotesItself) {
    editor->SetEditMode(1);
    editor->Refresh();
    steps.clear();
    Track* track = song.TrackAt(0);
    const int32 phrases = track->TrackPhraseCount();
    const SongEditorRow& row = TrackRow(0);
    // A double click past the lane's phrase makes a note in a new phrase there.
    DoubleClick(CxPoint(XOfTick(row, 3840) + 10, Centre(editor->RowWindowRect(row)).y));
    EXPECT_EQ(track->TrackPhraseCount(), phrases + 1);
    EXPECT_EQ(steps, std::vector<std::string>{"Notes created"});
}

TEST_F(SongEditorLanePressTest, AHeaderHeldStillOrPressedWithCtrlScalesEveryTrackTogether) {
    const SongEditorRow& row = TrackRow(0);
    const CxRect header = editor->RowWindowRect(row);
    // A point of the header that no button covers, read under the views: painting places the items.
    CxPoint at(-1, std::floor((header.top + header.bottom) / 2));
    {
        UIViewLock views(window->window);
        for (float x = 4; x < float(editor->HeaderWidth()) - 10 && at.x < 0; x += 2)
            if (HeaderItemAt(*row.header, x, at.y) == 0)
                at.x = x;
    }
    ASSERT_GE(at.x, 0);
    const CxPoint up(at.x, at.y - 50);
    const CxPoint down(at.x, at.y + 50);
    const CxPoint farUp(at.x, at.y - 90);
    struct Case {
        const char* what;
        uint32 modifiers;
        std::map<int32, CxPoint> script;
        int32 height;
    };
    // From 60 px: 50 px down scale by 1.5, 50 px up by 0.5; 90 px up would leave 6 px, the floor is 19.
    const Case cases[] = {
        {"held still past the 150th poll", 0, {{152, down}, {156, Release(down)}}, 90},
        {"released at the 100th poll", 0, {{100, Release(at)}}, 60},
        {"moved at the 100th poll", 0, {{100, down}, {101, Release(down)}}, 60},
        {"with Ctrl at once", kNativeControl, {{1, up}, {3, Release(up)}}, 30},
        {"with Ctrl, up past the floor", kNativeControl, {{1, farUp}, {3, Release(farUp)}}, 19},
    };
    for (const Case& c : cases) {
        for (int32 i = 0; i < song.CountTracks(); ++i)
            song.TrackAt(i)->SetHeight(60);
        editor->Refresh();
        Paint();
        Gesture(at, c.script, c.modifiers);
        // A loop that ended early leaves the button down: let it go.
        window->native->InjectButton(int32(at.x), int32(at.y), kPrimaryButton, false, 0);
        ASSERT_TRUE(window->Settle());
        for (int32 i = 0; i < song.CountTracks(); ++i)
            EXPECT_EQ(song.TrackAt(i)->GetHeight(), c.height) << c.what << ", track " << i;
    }
    // The heights are saved with the tracks: each scaling that changed them is a step.
    EXPECT_EQ(steps, std::vector<std::string>(3, "Track heights scaled"));
}

// A track's name takes presses only where its text is measured: with real faces.
class SongEditorNamePressTest : public SongEditorLanePressTest {
protected:
    void SetUp() override {
        CxFontEngine::ResetInstance();
        CxFontEngine::Instance()->LoadBuiltinFaces();
        CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
        SongEditorLanePressTest::SetUp();
    }
    void TearDown() override {
        SongEditorLanePressTest::TearDown();
        CxFontEngine::ResetInstance();
    }
};

TEST_F(SongEditorNamePressTest, ADoubleClickOnATrackNameRenamesItAsWrittenAndSelectsIt) {
    Track* track = song.TrackAt(1);
    // Renamed under the view lock: the window paints the names.
    ASSERT_TRUE(window->window->LockViews());
    track->SetName("Keys");
    window->window->UnlockViews();
    editor->Refresh();
    Paint();
    EventCount told("songeditor:TrackPropertiesChanged");
    auto rename = [&](const std::string& text, uint32 endKey) {
        // The items are placed by the paint after each rebuild.
        Paint();
        const HeaderItemSeen name = TrackItem(1, FourCC("name"));
        ASSERT_TRUE(name.found);
        const CxRect item = Held([&] {
            const SongEditorHeaderItem* placed = FindHeaderItem(*TrackRow(1).header, FourCC("name"));
            return CxRect(placed->x, placed->y, placed->x + placed->width, placed->y + placed->height);
        });
        const CxPoint at(std::floor(item.left + 4), std::floor((item.top + item.bottom) / 2));
        ASSERT_GT(item.Width(), 0.0f);
        // A press aside first, so that the double click is counted from its own first press.
        window->native->InjectClicks(4, int32(kHeight) - 4, kPrimaryButton, 1, 0);
        ASSERT_TRUE(window->Settle());
        DoubleClick(at);
        ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
        EXPECT_EQ(std::string(window->window->GetEditText().Text()), std::string(track->GetName().Text()));
        EXPECT_TRUE(track->IsMidiInputEnabled());
        textinput::Key(window->native, textinput::kEnd);
        for (int32 i = 0; i < track->GetName().Length(); ++i)
            textinput::Key(window->native, textinput::kBackSpace);
        textinput::TypeText(window->native, text);
        textinput::Key(window->native, endKey);
        ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditNone; }));
        ASSERT_TRUE(window->Settle());
    };
    // The name is recorded as written, never read as a format.
    rename("Bass 100%s", textinput::kReturn);
    EXPECT_EQ(std::string(track->GetName().Text()), "Bass 100%s");
    EXPECT_EQ(steps, std::vector<std::string>{"Track renamed to 'Bass 100%s'"});
    // Escape keeps the name; Enter on the same name records nothing.
    rename("Lead", textinput::kEscape);
    rename("Bass 100%s", textinput::kReturn);
    EXPECT_EQ(std::string(track->GetName().Text()), "Bass 100%s");
    EXPECT_EQ(steps.size(), 1u);
    // Every commit tells the others, the unchanged one too; Escape tells nobody.
    EXPECT_TRUE(WaitFor([&] { return told.Count() == 2; }));
}

TEST_F(SongEditorNamePressTest, CtrlOnATrackNameDragsTheTrackOutUnderASafeFileName) {
    ScratchWorkingFolder scratch;
    std::vector<std::string> files, alerts, notes;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    context.inform = [&](const char* text) { notes.emplace_back(text); };
    window->window->SetDragHandler([&](const CxMessage& message, const CxBufferWindow*, CxPoint) {
        const char* file = nullptr;
        if (message.what == FourCC("_DRP") && message.FindString("file", &file) == kCxOk)
            files.emplace_back(file);
    });
    // A name that would climb out of the folder, hide the file or hold a control character.
    Track* track = song.TrackAt(0);
    Edit([&] { track->SetName("../Bass\x01 100%s"); });
    editor->Refresh();
    Paint();
    // The ruler paints the region under the views.
    Held([&] {
        context.regionEnabled = true;
        context.regionStart = 1024;
        context.regionEnd = 1024 + 8 * 256;
    });
    const std::string expected = "Vellatone-_._Bass_ 100%s.mid";
    EXPECT_EQ(SongEditor::DragOutFileName(track->GetDisplayName().Text()), expected);
    auto press = [&] {
        const HeaderItemSeen name = TrackItem(0, FourCC("name"));
        ASSERT_TRUE(name.found);
        const CxPoint at = Held([&] {
            const SongEditorHeaderItem* placed = FindHeaderItem(*TrackRow(0).header, FourCC("name"));
            return CxPoint(std::floor(placed->x + 4), std::floor(placed->y + placed->height / 2));
        });
        Gesture(at, {{1, Release(at)}}, kNativeControl);
    };
    press();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(files[0], std::filesystem::path(scratch.Path()) / expected));
    EXPECT_GT(std::filesystem::file_size(files[0]), 14u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Dragging MIDI Track '../Bass\x01 100%s' (timeline selection only - 8 beats)");
    // A file that cannot be written is said so, and nothing is dragged.
    std::filesystem::remove(files[0]);
    std::filesystem::create_directory(std::filesystem::path(scratch.Path()) / expected);
    context.regionEnabled = false;
    press();
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(alerts, std::vector<std::string>{"The track could not be written to a MIDI file."});
    EXPECT_EQ(notes.back(), "Dragging MIDI Track '../Bass\x01 100%s' (from start to end)");
    window->window->SetDragHandler(nullptr);
    EXPECT_TRUE(steps.empty());
}

} // namespace
