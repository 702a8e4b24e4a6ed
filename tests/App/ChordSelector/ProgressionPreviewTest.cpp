// The strip's "Preview": the progression as the chord buttons' preview plays it, with its own lengths,
// through a player of the audio engine that the test renders block by block; the chord that sounds is
// marked, and the player's end lets "Preview" go through the preview counter.
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/UIChordButton.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/MidiPortsMemory.h"
#include "support/LooperState.h"
#include "support/ShippedMajorRules.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace songtest;

namespace {

constexpr uint32 kBlock = 4800;

class ProgressionPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VELLATONE_PLATFORM", "headless", 1);
        ModelSettings::ResetAll();
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "G"})})});
        midi = std::make_unique<RTMidiEngine>(std::make_unique<MidiPortsMemory>(), false);
        engine = std::make_unique<RTAudioEngine>();
        engine->SetFormat(48000, kBlock);
        // The test renders the blocks; the render thread stays out.
        engine->SetOffline(true);
        piano.name = "Piano";
        app = std::make_unique<Context>("app");
        ChordPaletteHost host;
        host.mainWindow = [this] { return main.window; };
        host.lockSong = [this] {
            song.GetLock().Lock();
            return &song;
        };
        host.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
        host.midi = midi.get();
        host.buildProgressionPreview = [this](uint32 flags, const ChordProgression& progression,
                                              const Scale& scale) {
            builds.fetch_add(1);
            PreviewVoices voices;
            voices.chord = &piano;
            return BuildProgressionPreviewSong(flags, &progression, &scale, voices, previewPhrase);
        };
        palette = std::make_unique<ChordPalette>(app.get(), std::move(host));
    }
    void TearDown() override {
        palette.reset();
        app.reset();
        // A stopped preview never rendered again is still listed: the engine's end deletes it.
        engine.reset();
        ModelSettings::ResetAll();
    }

    UIWindow* Selector() { return palette->Window(); }
    bool Idle() {
        return UIDriver::WaitUntil([&] { return UIDriver::Headless(Selector()) != nullptr; }) &&
               UIDriver::WaitIdle(Selector());
    }
    // Opens the selector on a progression of chords of these lengths (C, G, F, ...).
    bool OpenWith(std::vector<int32> lengths) {
        const char* names[] = {"C", "G", "F", "Am"};
        ChordProgression progression;
        for (size_t i = 0; i < lengths.size(); ++i) {
            Chord chord = Chord::ChordFromText(names[i % 4]);
            chord.length = lengths[i];
            progression.AddChord(chord);
        }
        palette->OpenForProgression(&progression, "Mine", true, CxPoint(-1, -1));
        return looperstate::WaitUntil(palette->Window(),
                                      [&] {
                                          return !Selector()->IsHidden() &&
                                                 palette->Progression().CountChords() ==
                                                     int32(lengths.size());
                                      }) &&
               Idle();
    }
    UIControl* Control(const char* name) {
        Selector()->LockViews();
        auto* found = static_cast<UIControl*>(Selector()->FindView(name));
        Selector()->UnlockViews();
        return found;
    }
    bool Press(const char* name) {
        UIControl* control = Control(name);
        if (control == nullptr)
            return false;
        Selector()->LockViews();
        const CxRect frame = control->Frame();
        Selector()->UnlockViews();
        return UIDriver::Click(Selector(),
                               CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)) &&
               Idle();
    }
    // The preview's counter and follower set the buttons on the selector's looper under its views, while
    // the tests wait for them: read there too.
    int32 ValueOf(const char* name) {
        if (!Selector()->LockViews())
            return -1;
        auto* control = static_cast<UIControl*>(Selector()->FindView(name));
        const int32 value = control != nullptr ? control->Value() : -1;
        Selector()->UnlockViews();
        return value;
    }
    bool EnabledOf(const char* name) {
        UIControl* control = Control(name);
        return control != nullptr && control->IsEnabled();
    }
    SongPlayer* Player() {
        std::lock_guard guard(engine->EngineLock());
        for (int32 i = 0; i < engine->CountPlayers(); ++i)
            if (engine->PlayerAt(i)->key == palette->PreviewKey())
                return engine->PlayerAt(i);
        return nullptr;
    }
    void Render(int32 blocks) {
        for (int32 i = 0; i < blocks; ++i) {
            engine->RenderBlock(position, kBlock, true);
            position += kBlock;
        }
    }
    // The index of the strip's one marked chord, -1 when none is, -2 for more than one.
    int32 Marked() {
        int32 marked = -1;
        Selector()->LockViews();
        const std::vector<UIChordButton*>& buttons = palette->StripGroup().buttons;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->marked)
                marked = marked == -1 ? int32(i) : -2;
        Selector()->UnlockViews();
        return marked;
    }

    // The pixels of the marking green on each strip chord's face, as drawn now.
    std::vector<int32> GreenPixels() {
        std::vector<int32> counts;
        if (!Selector()->UpdateNow())
            return counts;
        Selector()->LockViews();
        const CxBufferWindow* buffer = Selector()->BackBuffer();
        for (UIChordButton* button : palette->StripGroup().buttons) {
            const CxRect face = button->Label()->Frame();
            int32 count = 0;
            for (int32 y = int32(face.top); y < int32(face.bottom); ++y)
                for (int32 x = int32(face.left); x < int32(face.right); ++x)
                    count += buffer->PixelAt(CxPoint(float(x), float(y))) == UIChordButton::kMarkColor;
            counts.push_back(count);
        }
        Selector()->UnlockViews();
        return counts;
    }

    StandardHarmonyLibraries libraries;
    Song song;
    TestWindow main{200, 100, "mainwindow"};
    std::unique_ptr<RTMidiEngine> midi;
    std::unique_ptr<RTAudioEngine> engine;
    Instrument piano;
    std::unique_ptr<Context> app;
    std::unique_ptr<ChordPalette> palette;
    std::atomic<int32> builds{0};
    // The phrase a phrase preview source plays (the phrase editor's, say).
    const PhraseDefinition* previewPhrase = nullptr;
    uint64 position = 0;
};

TEST_F(ProgressionPreviewTest, PlaysTheChordsWithTheirLengthsMarksTheSoundingOneAndEndsByItself) {
    ASSERT_TRUE(OpenWith({512, 1536}));
    ASSERT_EQ(ValueOf("preview"), 0);
    ASSERT_TRUE(EnabledOf("loop"));
    ASSERT_TRUE(Press("preview"));
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return palette->ProgressionPreviewPlaying(); }));
    EXPECT_EQ(ValueOf("preview"), 1);
    EXPECT_FALSE(EnabledOf("loop"));

    SongPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    const SongFragment* root = player->GetSong()->GetRoot();
    ASSERT_EQ(root->CountChildren(), 2);
    EXPECT_EQ(root->ChildAt(0)->length, 512);
    EXPECT_EQ(root->ChildAt(1)->length, 1536);
    EXPECT_EQ(root->ChildAt(1)->position, 512);

    // At 120 a second is 512 ticks: the first chord sounds for ten blocks, the second for thirty.
    Render(2);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Marked() == 0; }));
    Render(10);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Marked() == 1; }));
    EXPECT_EQ(ValueOf("preview"), 1);
    // The sounding chord wears the green frame, the other none.
    const std::vector<int32> green = GreenPixels();
    ASSERT_EQ(green.size(), 2u);
    EXPECT_EQ(green[0], 0);
    EXPECT_GT(green[1], 20);

    // The render pass only marks the end; the counter lets "Preview" go, the follower "LOOP" and the mark.
    Render(32);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ValueOf("preview") == 0; }));
    EXPECT_FALSE(palette->ProgressionPreviewPlaying());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return EnabledOf("loop") && Marked() == -1; }));
}

// Chords without lengths previewed through a phrase last one phrase each: the mark follows the phrase's
// length, not a fixed one.
TEST_F(ProgressionPreviewTest, ChordsWithoutLengthsAreFollowedOnePhraseEach) {
    PhraseDefinition phrase;
    phrase.length = 256;
    PhraseNote note;
    note.notelength = 64;
    note.noteflags = PhraseNote::kAbsolute;
    note.pitch = 60;
    phrase.AddNote(note);
    previewPhrase = &phrase;
    ASSERT_TRUE(OpenWith({0, 0}));
    palette->Settings().SetPreviewFlags(ChordButtonSettings::kPreviewChordInstrument | 0x10);
    ASSERT_TRUE(Press("preview"));
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return palette->ProgressionPreviewPlaying(); }));
    SongPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->GetSong()->GetRoot()->CountChildren(), 2);
    EXPECT_EQ(player->GetSong()->GetRoot()->ChildAt(0)->length, 256);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Marked() == 0; }));
    // Six blocks are some 307 ticks: the second phrase, on the second chord.
    Render(6);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Marked() == 1; }));
    ASSERT_TRUE(Press("preview"));
}

TEST_F(ProgressionPreviewTest, NothingToPlayPopsPreviewBackOut) {
    struct Case {
        const char* what;
        std::vector<int32> lengths;
        uint32 flags;
    } cases[] = {
        {"Preview Off", {512, 512}, ChordButtonSettings::kPreviewChordAndBass},
        {"empty progression",
         {},
         ChordButtonSettings::kPreviewChordInstrument | ChordButtonSettings::kPreviewChord},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenWith(c.lengths)) << c.what;
        palette->Settings().SetPreviewFlags(c.flags);
        ASSERT_TRUE(Press("preview")) << c.what;
        EXPECT_EQ(ValueOf("preview"), 0) << c.what;
        EXPECT_EQ(engine->CountPlayers(), 0) << c.what;
        EXPECT_TRUE(EnabledOf("loop")) << c.what;
    }
}

TEST_F(ProgressionPreviewTest, ASecondPressOrAModeChangeStopsItAndLoopPlaysOn) {
    ASSERT_TRUE(OpenWith({256, 256}));
    ASSERT_TRUE(Press("loop"));
    EXPECT_EQ(palette->loopProgression, 1);
    ASSERT_TRUE(Press("preview"));
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return palette->ProgressionPreviewPlaying(); }));
    // Looping, the player outlasts its song.
    Render(20);
    EXPECT_TRUE(palette->ProgressionPreviewPlaying());
    ASSERT_TRUE(Press("preview"));
    EXPECT_FALSE(palette->ProgressionPreviewPlaying());
    EXPECT_EQ(ValueOf("preview"), 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return EnabledOf("loop"); }));

    // The shortcut presses "Preview" too; leaving the strip's mode ends the preview.
    palette->PostWhat(ChordPalette::kPreviewProgression, true, 0);
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return palette->ProgressionPreviewPlaying(); }) &&
        Idle());
    EXPECT_EQ(ValueOf("preview"), 1);
    CxMessage tab(ChordPalette::kModeTab);
    tab.AddInt32("mode", ChordPalette::kForMasterTrack);
    Selector()->PostMessage(&tab);
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return !palette->ProgressionPreviewPlaying(); }) &&
        Idle());
    EXPECT_EQ(Control("preview"), nullptr);
}

TEST_F(ProgressionPreviewTest, GenerateAndPreviewPlaysTheNewProgression) {
    ShippedMajorRules rules;
    ASSERT_TRUE(OpenWith({512}));
    palette->lastChordCount = 4;
    palette->lastRuleSet = ShippedMajorRules::kName;
    palette->PostWhat(ChordPalette::kGenerateAndPreview, true, 0);
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] {
                                           return palette->Progression().CountChords() == 4 &&
                                                  palette->ProgressionPreviewPlaying();
                                       }) &&
                Idle());
    SongPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetSong()->GetRoot()->CountChildren(), 4);
    EXPECT_EQ(ValueOf("preview"), 1);
    palette.reset();
}

} // namespace
