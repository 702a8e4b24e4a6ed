// The master track's MIDI-keyboard chord pop-up, played through an in-memory MIDI device: chords are
// taken as keys go down, a chord of fewer keys only after a second held, all keys let go move on to the
// next section; the on-screen keyboard's clicks set the chord with a step each, the MIDI keyboard never.
#include "App/SongEditor/MidiChordEntry.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Midi/MidiChordInputListener.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/MidiPortsMemory.h"
#include "SongEditorFixture.h"
#include "support/UIDriver.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace {

class MidiChordEntryTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        auto memory = std::make_unique<MidiPortsMemory>();
        ports = memory.get();
        ports->AddInput("Keys");
        SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(memory), false));
        ASSERT_EQ(ExistingMidiEngine()->SetInput("Keys"), 0);
        SongEditorSettings::Get().midiInputChosen = [this] { return inputChosen; };
        SongEditorSettings::Get().runsHosted = false;
    }
    void TearDown() override {
        // The pop-up goes before the engine its listener is registered with.
        window->window->CloseTopLayer(true);
        EXPECT_TRUE(window->Settle());
        EXPECT_EQ(editor->MidiChordEntryState(), nullptr);
        SetMidiEngine(nullptr);
        SongEditorSettings::Get().midiInputChosen = nullptr;
        SongEditorSettings::Get().runsHosted = false;
        SongEditorFixture::TearDown();
    }
    SongFragment* Section(int32 n) {
        SongFragment* section = song.FragmentAt(0, -1);
        for (int32 i = 0; i < n && section != nullptr; ++i)
            section = song.FragmentAt(section->position + section->length, -1);
        return section;
    }
    // The looper sets the chords and the selection under the views and the composition, which the master
    // track paints them under: they are read under both.
    std::string ChordName(SongFragment* section) {
        Chord chord = Held([&] { return section->chord; });
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        return name != nullptr ? name : "";
    }
    bool OpenOn(int32 n) {
        const CxPoint at = Held([&] {
            editor->chordEntryMode = SongEditor::kMidiKeyboardChords;
            const SectionBlock& block = (*Row(kMasterTrackRow).sectionBlocks)[size_t(n)];
            return CxPoint(float(block.x) + 10 - editor->ScrollOffset().x, float(block.y) + 10);
        });
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
        return window->Settle() && WaitUntil([&] { return Entry() != nullptr; });
    }
    MidiChordEntry* Entry() {
        window->window->LockViews();
        MidiChordEntry* entry = editor->MidiChordEntryState();
        window->window->UnlockViews();
        return entry;
    }
    // A key through the device; returns once the window's thread has taken it in.
    bool Key(int32 note, bool down) {
        MidiChordEntry* entry = Entry();
        if (entry == nullptr)
            return false;
        const int32 before = entry->listener->PostedCount();
        if (!ports->Inject(uint32((down ? 0x90 : 0x80) | note << 8 | (down ? 100 : 0) << 16)))
            return false;
        return WaitUntil([&] { return entry->listener->PostedCount() == before + 1; }) &&
               UIDriver::WaitIdle(window->window);
    }
    std::string Label() {
        const UIViewLock views(window->window);
        MidiChordEntry* entry = editor->MidiChordEntryState();
        return entry != nullptr ? std::string(entry->midiChordLabel->Text()) : std::string();
    }
    // What the open entry shows and where it is, as the looper left it under the views.
    template <typename Read> auto OfEntry(Read read) {
        return Held([&] { return read(*editor->MidiChordEntryState()); });
    }
    int32 SelectedOf(SongFragment* section) {
        return Held([&] { return int32(section->selected); });
    }
    // The clock passes the timer's deadline; true once the timer has run the action and it was applied.
    bool PassSecond(CxManualClock& clock) {
        MidiChordEntry* entry = Entry();
        const int32 runs = entry->midiChordTimer->RunCount();
        clock.Advance(1100000);
        return WaitUntil([&] { return entry->midiChordTimer->RunCount() == runs + 1; }) &&
               UIDriver::WaitIdle(window->window);
    }

    MidiPortsMemory* ports = nullptr;
    bool inputChosen = true;
};

} // namespace

TEST_F(MidiChordEntryTest, KeysDownTakeTheChordAndKeysLetGoOnlyOnceHeldASecond) {
    CxManualClock clock;
    ASSERT_TRUE(OpenOn(1));
    SongFragment* second = Section(1);
    ASSERT_EQ(ChordName(second), "F");
    EXPECT_EQ(Held([&] { return editor->chordEntryMode; }), SongEditor::kMidiKeyboardChords);
    // The device is set: no hint to the settings.
    window->window->LockViews();
    EXPECT_NE(window->window->FindViewInLayers("midichordhint"), nullptr);
    EXPECT_EQ(window->window->FindViewInLayers("midiinputlink"), nullptr);
    window->window->UnlockViews();

    // One key is no chord; C and E make the two-note chord at once, G then C major.
    ASSERT_TRUE(Key(60, true));
    EXPECT_EQ(ChordName(second), "F");
    ASSERT_TRUE(Key(64, true));
    const std::string twoNotes = ChordName(second);
    EXPECT_NE(twoNotes, "F");
    EXPECT_EQ(Held([&] { return second->chord.notecount; }), 2);
    ASSERT_TRUE(Key(67, true));
    EXPECT_EQ(ChordName(second), "C");
    EXPECT_TRUE(OfEntry([](MidiChordEntry& entry) { return entry.midiChordKeyboard->IsKeyOn(67); }));

    // G let go: C major stays until C and E have been held a second, then C and E.
    ASSERT_TRUE(Key(67, false));
    EXPECT_EQ(ChordName(second), "C");
    EXPECT_NE(Entry()->midiChordTimer->Deadline(), 0);
    ASSERT_TRUE(PassSecond(clock));
    EXPECT_EQ(ChordName(second), twoNotes);

    // G again, let go and pressed again within the second: the chord of all three keys stays after it.
    ASSERT_TRUE(Key(67, true));
    ASSERT_TRUE(Key(67, false));
    ASSERT_TRUE(Key(67, true));
    EXPECT_EQ(ChordName(second), "C");
    EXPECT_EQ(Entry()->midiChordTimer->Deadline(), 0);
    clock.Advance(1100000);
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    EXPECT_EQ(ChordName(second), "C");

    // All let go within the second: C major stays, "-" shows and the next section becomes the current one.
    ASSERT_TRUE(Key(67, false));
    ASSERT_TRUE(Key(64, false));
    ASSERT_TRUE(Key(60, false));
    EXPECT_EQ(Label(), "-");
    EXPECT_EQ(Entry()->midiChordTimer->Deadline(), 0);
    EXPECT_EQ(ChordName(second), "C");
    SongFragment* third = Section(2);
    EXPECT_EQ(OfEntry([](MidiChordEntry& entry) { return entry.section; }), third);
    EXPECT_EQ(SelectedOf(second), 0);
    EXPECT_EQ(SelectedOf(third), 1);
    // The next chord goes into the third section.
    ASSERT_TRUE(Key(62, true));
    ASSERT_TRUE(Key(65, true));
    ASSERT_TRUE(Key(69, true));
    EXPECT_EQ(ChordName(third), "Dm");
    EXPECT_EQ(ChordName(second), "C");
    // A step for every chord that changed a section (the same chord again changed nothing): C E, C,
    // C E after the second, C, then D F and D minor.
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 6; }));
    EXPECT_EQ(steps.back(), "Chord changed to 'D Minor'");
    for (const std::string& step : steps)
        EXPECT_EQ(step.rfind("Chord changed to '", 0), 0u) << step;
}

TEST_F(MidiChordEntryTest, TheFirstMessageIsNoReleaseAndTheLastSectionStaysCurrent) {
    context.options[SongEditorContext::kJumpToNextChord] = 1;
    ASSERT_TRUE(OpenOn(4));
    SongFragment* chorus = Section(4);
    SongFragment* last = Section(5);
    // A stray release with no key held right after opening is no "all keys let go": no move.
    ASSERT_TRUE(Key(61, false));
    EXPECT_EQ(OfEntry([](MidiChordEntry& entry) { return entry.section; }), chorus);
    EXPECT_EQ(SelectedOf(chorus), 1);
    EXPECT_FALSE(OfEntry([](MidiChordEntry& entry) { return bool(entry.midiChordFirstEvent); }));
    auto playAndLetGo = [&] {
        for (int32 note : {60, 64})
            ASSERT_TRUE(Key(note, true));
        for (int32 note : {60, 64})
            ASSERT_TRUE(Key(note, false));
        EXPECT_EQ(Label(), "-");
    };
    playAndLetGo();
    EXPECT_EQ(OfEntry([](MidiChordEntry& entry) { return entry.section; }), last);
    // On the last section it stays.
    playAndLetGo();
    EXPECT_EQ(OfEntry([](MidiChordEntry& entry) { return entry.section; }), last);
    EXPECT_EQ(SelectedOf(last), 1);

    // Without the jump the section stays too.
    context.options[SongEditorContext::kJumpToNextChord] = 0;
    window->window->CloseTopLayer(true);
    ASSERT_TRUE(window->Settle());
    ASSERT_EQ(Entry(), nullptr);
    ASSERT_TRUE(OpenOn(1));
    playAndLetGo();
    EXPECT_EQ(OfEntry([](MidiChordEntry& entry) { return entry.section; }), Section(1));
}

TEST_F(MidiChordEntryTest, OnScreenKeysSetEvenOneNoteWithAStepEach) {
    inputChosen = false;
    ASSERT_TRUE(OpenOn(0));
    window->window->LockViews();
    UIView* link = window->window->FindViewInLayers("midiinputlink");
    UIKeyboard* keys = Entry()->midiChordKeyboard;
    // C major's keys are marked on opening.
    const bool marked = keys->IsKeyOn(60) && keys->IsKeyOn(64) && keys->IsKeyOn(67);
    const CxRect frame = keys->Frame();
    window->window->UnlockViews();
    EXPECT_NE(link, nullptr);
    EXPECT_TRUE(marked);
    // Every key of C major let go on screen but E: E alone becomes the chord, a step per click.
    for (int32 note : {60, 67}) {
        window->window->LockViews();
        int32 x = int32(frame.left);
        while (x < int32(frame.right) && keys->KeyAt(CxPoint(float(x), frame.bottom - 4)) != note)
            ++x;
        window->window->UnlockViews();
        ASSERT_LT(x, int32(frame.right)) << note;
        window->native->InjectClicks(x, int32(frame.bottom) - 4, 1, 1, 0);
        ASSERT_TRUE(window->Settle());
    }
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.back().rfind("Chord changed to '", 0), 0u) << steps.back();
    SongFragment* first = Section(0);
    Held([&] {
        EXPECT_EQ(first->chord.notecount, 1);
        EXPECT_EQ(first->chord.renderedcount, 1);
    });
}

TEST_F(MidiChordEntryTest, StartedForThePluginThereIsNoDeviceHint) {
    SongEditorSettings::Get().runsHosted = true;
    ASSERT_TRUE(OpenOn(0));
    window->window->LockViews();
    EXPECT_EQ(window->window->FindViewInLayers("midichordhint"), nullptr);
    EXPECT_NE(window->window->FindViewInLayers("midichordkeyboard"), nullptr);
    window->window->UnlockViews();
}

TEST(MidiChordTimerTest, RunsOncePastItsDeadlineUnlessCancelledOrReplaced) {
    CxManualClock clock;
    std::atomic<int32> runs{0};
    std::atomic<int32> last{0};
    auto wait = [&](int32 count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs.load() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return runs.load() == count;
    };
    {
        MidiChordTimer timer(&clock);
        timer.Arm(clock.SystemTime() + 1000000, [&] {
            last = 1;
            ++runs;
        });
        clock.Advance(900000);
        // Replaced before it was due: only the second runs, once.
        timer.Arm(clock.SystemTime() + 1000000, [&] {
            last = 2;
            ++runs;
        });
        clock.Advance(900000);
        EXPECT_EQ(timer.RunCount(), 0);
        clock.Advance(200000);
        ASSERT_TRUE(wait(1));
        EXPECT_EQ(last.load(), 2);
        clock.Advance(5000000);
        EXPECT_EQ(timer.Deadline(), 0);
        // Cancelled: nothing runs however late.
        timer.Arm(clock.SystemTime() + 1000000, [&] { ++runs; });
        timer.Cancel();
        clock.Advance(5000000);
        EXPECT_EQ(timer.RunCount(), 1);
        // Still armed at its end: the thread ends without running it.
        timer.Arm(clock.SystemTime() + 1000000, [&] { ++runs; });
    }
    EXPECT_EQ(runs.load(), 1);
}
