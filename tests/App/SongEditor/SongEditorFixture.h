#pragma once
// A song editor on a headless window over a small composition: two parts of six sections (1024 ticks
// each), three tracks with one chord phrase each, 1024 ticks apart.

#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/BuiltinFaces.h"
#include "support/MenuDriving.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SongEditorFixture : public BuiltinFacesTest {
protected:
    static constexpr float kWidth = 1000;
    static constexpr float kHeight = 520;

    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        // A main window of an earlier test may have left its hooks and its preferences behind (its
        // structure row moves every row down and the chord pop-ups with them).
        SongEditorSettings::Get() = SongEditorSettings{};
        SongEditorContext::RegisterColorRoles(manager);
        using namespace songtest;
        song.GetRoot()->AddChild(Node("Verse", {LineOf("V1", {"C", "F", "G", "C"})}));
        song.GetRoot()->AddChild(Node("Chorus", {LineOf("C1", {"Am", "F"})}));
        song.GetRoot()->scale.SetByName("Major", 0);
        song.GetRoot()->tempo = 120;
        song.GetRoot()->beatsPerBar = 4;
        song.InvalidateAll();
        song.UpdateStructure();
        for (int32 i = 0; i < 3; ++i) {
            Track* track = song.CreateTrack(nullptr, 0);
            track->AddPhrase(tracktest::ChordPhrase(2), 1024 * i);
        }
        context.recordStep = [this](const char* text) {
            std::lock_guard guard(stepsMutex);
            steps.emplace_back(text);
        };
        ShowEditor();
    }
    // A new window with a new editor of the composition on it, painted.
    void ShowEditor() {
        window = std::make_unique<TestWindow>(kWidth, kHeight);
        editor = new SongEditor();
        editor->SetTarget(&context);
        context.SetEditorView(editor);
        editor->ResizeTo(kWidth, kHeight, false);
        window->Add(editor);
        editor->SetSong(&song);
        Paint();
    }
    void TearDown() override {
        window.reset();
        // A file read for a drop still under way reads the libraries this test frees.
        ASSERT_TRUE(MidiDropReader::WaitForWorkers());
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    void Paint() {
        editor->Invalidate(0);
        ASSERT_TRUE(window->window->UpdateNow());
    }
    const SongEditorRow& Row(int32 kind) const {
        const SongEditorRow* row = editor->FindRow(kind);
        EXPECT_NE(row, nullptr) << "no row of kind " << kind;
        return row != nullptr ? *row : editor->RowAt(0);
    }
    // The n-th track row.
    const SongEditorRow& TrackRow(int32 n) const {
        int32 seen = 0;
        for (int32 i = 0; i < editor->CountRows(); ++i) {
            if (editor->RowAt(i).kind == kTrackRow && seen++ == n)
                return editor->RowAt(i);
        }
        ADD_FAILURE() << "no track row " << n;
        return editor->RowAt(0);
    }
    // The first track's piano roll on a row tall enough for keys of the strip's full 32 pixels (at the
    // fixture's height they are drawn 6 pixels wide, which counts as no strip).
    PhraseEditorElement* TallKeysRoll() {
        Edit([&] { song.TrackAt(0)->SetHeight(240); });
        editor->Refresh();
        Paint();
        return Held([&] {
            PhraseEditorElement* roll = TrackRow(0).pianoRoll;
            EXPECT_TRUE(roll != nullptr && roll->KeyStripWidth() == 32.0f);
            return roll;
        });
    }
    // Window x of a tick on a row of the timeline (the view at the window's origin).
    float XOfTick(const SongEditorRow& row, int32 tick) const {
        return float(row.x) + 6.0f + float(tick) * float(editor->Zoom()) / 256.0f - editor->ScrollOffset().x;
    }
    // Presses at the window point, whose press runs a menu on the mouse worker; the menu's window once
    // it is shown (null after ten seconds).
    NativeWindowHeadless* PressForMenu(CxPoint at) {
        window->native->InjectMotion(int32(at.x), int32(at.y), 0);
        window->native->InjectButton(int32(at.x), int32(at.y), 1, true, 0);
        window->native->InjectButton(int32(at.x), int32(at.y), 1, false, 0);
        return menu_driving::WaitForMenuWindow(0);
    }
    // A primary click at the window point while another thread holds the composition's lock, as a paint
    // or an export may: the command's edit waits for the lock (a thread is seen waiting for it) and has
    // changed nothing until the release; then it has.
    template <typename Changed> void ExpectClickWaitsForTheSong(CxPoint at, Changed changed) {
        std::mutex mutex;
        std::condition_variable stageChanged;
        int32 stage = 0;
        std::thread holder([&] {
            CxLockGuard hold(song.GetLock());
            std::unique_lock guard(mutex);
            stage = 1;
            stageChanged.notify_all();
            stageChanged.wait_for(guard, std::chrono::seconds(30), [&] { return stage == 2; });
        });
        {
            std::unique_lock guard(mutex);
            EXPECT_TRUE(stageChanged.wait_for(guard, std::chrono::seconds(10), [&] { return stage == 1; }));
        }
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
        EXPECT_TRUE(WaitFor([&] { return song.GetLock().Waiters() > 0; }, 5));
        EXPECT_FALSE(changed());
        {
            std::lock_guard guard(mutex);
            stage = 2;
        }
        stageChanged.notify_all();
        holder.join();
        ASSERT_TRUE(window->Settle());
        // Read as the window thread paints it: under the lock.
        CxLockGuard hold(song.GetLock());
        EXPECT_TRUE(changed());
    }
    // Primary clicks at the window points in turn (apart, so that none is a double click), one after
    // another (each waited for by the step it records),
    // while another thread has the window paint the editor over and over, as it does when anything
    // moves: painting places the header items and the lanes' blocks, so a press that reads them without
    // the views races with it (ThreadSanitizer reports it).
    void ClickWhilePainting(const std::vector<CxPoint>& points, int32 clicks) {
        std::atomic<bool> done{false};
        std::thread painter([&] {
            while (!done.load()) {
                editor->Invalidate(0);
                window->window->UpdateNow();
            }
        });
        for (int32 i = 0; i < clicks; ++i) {
            const size_t before = StepCount();
            const CxPoint at = points[size_t(i) % points.size()];
            window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
            EXPECT_TRUE(WaitFor([&] { return StepCount() > before; }, 10)) << "click " << i;
        }
        done.store(true);
        painter.join();
        ASSERT_TRUE(window->Settle());
    }
    // Runs a change of the test's own as a command makes it: under the views and the composition, which
    // the window thread reads as it paints.
    template <typename Change> auto Edit(Change change) -> decltype(change()) {
        UIViewLock views(window->window);
        CxLockGuard hold(song.GetLock());
        return change();
    }
    // Reads what the window thread lays out or paints, or a press or a looper changes, as painting reads
    // it: under the views and the composition.
    template <typename Read> auto Held(Read read) -> decltype(read()) {
        UIViewLock views(window->window);
        CxLockGuard hold(song.GetLock());
        return read();
    }
    // A header item as the window thread last placed it, copied under the views it places the items under.
    struct HeaderItemSeen {
        bool found = false;
        bool visible = false;
        bool enabled = false;
        CxPoint centre;
        bool Pressable() const { return found && visible && enabled; }
    };
    template <typename List> HeaderItemSeen SeeHeaderItem(List list, uint32 code) {
        UIViewLock views(window->window);
        HeaderItemSeen seen;
        if (const SongEditorHeaderItem* item = FindHeaderItem(list(), code)) {
            seen.found = true;
            seen.visible = item->visible != 0;
            seen.enabled = item->enabled != 0;
            seen.centre =
                CxPoint(std::floor(item->x + item->width / 2), std::floor(item->y + item->height / 2));
        }
        return seen;
    }
    HeaderItemSeen MasterItem(uint32 code) {
        return SeeHeaderItem([&]() -> const HeaderItemList& { return editor->MasterHeader(); }, code);
    }
    HeaderItemSeen TrackItem(int32 n, uint32 code) {
        return SeeHeaderItem([&]() -> const HeaderItemList& { return *TrackRow(n).header; }, code);
    }
    // The group track shown over tracks 40 pixels high, so that it lies inside the window; painted.
    void ShowGroupTrackOverLowRows() {
        Edit([&] {
            for (int32 i = 0; i < song.CountTracks(); ++i)
                song.TrackAt(i)->SetHeight(40);
            song.groupTrackState = 1;
        });
        editor->Refresh();
        Paint();
    }
    static CxPoint MiddleOf(const UIView* view) {
        const CxRect frame = view->Frame();
        return CxPoint(std::floor((frame.left + frame.right) / 2),
                       std::floor((frame.top + frame.bottom) / 2));
    }
    // A primary click at the middle of the view (window coordinates), settled.
    void ClickCentre(UIView* view) {
        ASSERT_NE(view, nullptr);
        const CxRect frame = view->Frame();
        const int32 x = int32(std::floor((frame.left + frame.right) / 2));
        const int32 y = int32(std::floor((frame.top + frame.bottom) / 2));
        window->native->InjectClicks(x, y, 1, 1, 0);
        ASSERT_TRUE(window->Settle());
    }
    void Wheel(float x, float y, int32 notches, uint32 modifiers) {
        window->native->InjectWheel(int32(x), int32(y), notches * kNativeWheelNotch, modifiers);
        ASSERT_TRUE(window->Settle());
    }

    StandardHarmonyLibraries libraries;
    Song song;
    SongEditorContext context{nullptr};
    std::unique_ptr<TestWindow> window;
    SongEditor* editor = nullptr;
    // The section the typed chord entry is open on, read under the views it is set under.
    SongFragment* EntrySection() {
        UIViewLock views(window->window);
        return editor->ChordEntrySection();
    }
    // The chord pop-up's layer as painting sees it: its close function clears it on the window thread.
    UILayer* PopupLayer() {
        const UIViewLock views(window->window);
        return context.chordPopupLayer;
    }
    // Steps are recorded on the window's threads: a test waiting for one reads the count through this,
    // and after it the steps themselves.
    size_t StepCount() {
        std::lock_guard guard(stepsMutex);
        return steps.size();
    }
    void ClearSteps() {
        std::lock_guard guard(stepsMutex);
        steps.clear();
    }
    std::mutex stepsMutex;
    std::vector<std::string> steps;
};
