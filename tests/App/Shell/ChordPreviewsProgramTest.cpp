// The main window's preview commands in the running program on the "Null" output: a chord or scale
// controller's command starts its preview under the controller, a second one stops it, a third starts it
// again; a given chord sounds under a key of its own. A chord's phrase previews tell what they play.
#include "App/ChordSelector/ChordMessages.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/ChordPreviews.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/EnginePlayers.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace {

int32 PlayingUnder(uint64 key) {
    return PlayersUnder(RTAudioEngine::Get(), key).playing;
}

TEST(ChordPreviewsProgramTest, ControllerCommandsToggleTheirPreviewAndAGivenChordSounds) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(RTAudioEngine::Get(), nullptr);

    UIChordController chords("chords", 0, FourCC("prCh"), nullptr);
    chords.ShowChord(Chord::ChordFromText("Dm"));
    ScaleController scales("scales", 0, FourCC("prSc"), nullptr);
    scales.ShowScale(Scale("Major", 7, nullptr));
    const uint64 chordKey = uint64(reinterpret_cast<uintptr_t>(&chords));
    const uint64 scaleKey = uint64(reinterpret_cast<uintptr_t>(&scales));
    CxMessage chordPress(FourCC("prCh"));
    chordPress.AddPointer("chordcontroller", &chords);
    CxMessage scalePress(FourCC("CASp"));
    scalePress.AddPointer("scalecontroller", &scales);

    for (int32 expected : {1, 0, 1}) {
        main->PostMessage(&chordPress);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(chordKey) == expected; })) << expected;
    }
    main->PostMessage(&scalePress);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(scaleKey) == 1; }));
    // Each controller's preview is its own: the chord's plays on.
    EXPECT_EQ(PlayingUnder(chordKey), 1);

    CxMessage given(FourCC("ChPV"));
    AddChord(given, "chord", Chord::ChordFromText("G7"));
    main->PostMessage(&given);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(ChordPreviews::kGivenChordKey) == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

} // namespace

namespace {

// A chord's phrase previews in the running program: an empty phrase editor says so; of two selected
// phrases the first plays over the chord with its own transpose, and saying that the first is used is
// shown once for previews less than an hour apart.
TEST(ChordPreviewsProgramTest, PhrasePreviewsTellWhatTheyPlay) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    ChordPreviews::ForgetNotices();
    const Chord chord = Chord::ChordFromText("G");

    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionEditorPhrase, chord, nullptr));
    EXPECT_TRUE(MessagePanelShows(main, "Phrase Editor is empty, nothing to preview."));
    EXPECT_EQ(PlayingUnder(ChordPreviews::kChordPreviewKey), 0);

    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        Track* track = held.song != nullptr ? held.song->CreateTrack(nullptr, 0) : nullptr;
        for (int32 i = 0; track != nullptr && i < 2; ++i) {
            auto* phrase = new Phrase(nullptr);
            PhraseNote root;
            root.notelength = 256;
            root.noteflags = PhraseNote::kChordNote;
            phrase->definition.AddNote(root);
            phrase->definition.length = 512;
            phrase->SetLength(512);
            phrase->SetTranspose(12 * (i + 1), 3);
            phrase->selected = true;
            if (!track->AddPhrase(phrase, 1024 * i))
                delete phrase;
        }
    }
    main->UnlockViews();
    const char* multiple = "From multiple selected phrases the first one is used for preview.";
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionSelectedPhrase, chord, nullptr));
    EXPECT_TRUE(MessagePanelShows(main, multiple));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(ChordPreviews::kChordPreviewKey) == 1; }));
    int32 transpose = -1;
    std::string trackName;
    {
        std::lock_guard guard(engine->EngineLock());
        for (int32 i = 0; i < engine->CountPlayers(); ++i) {
            SongPlayer* player = engine->PlayerAt(i);
            Song* played = player->key == ChordPreviews::kChordPreviewKey ? player->GetSong() : nullptr;
            if (played != nullptr && played->CountTracks() > 0 &&
                played->TrackAt(0)->TrackPhraseCount() > 0) {
                trackName = played->TrackAt(0)->GetName().Text();
                transpose = played->TrackAt(0)->TrackPhraseAt(0)->Transpose();
            }
        }
    }
    EXPECT_EQ(trackName, "PrPreviewTrack2");
    EXPECT_EQ(transpose, 12);
    editor->CloseMessagePanel();
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionSelectedPhrase, chord, nullptr));
    EXPECT_FALSE(MessagePanelShows(main, multiple));
    ChordPreviews::StopChordPreview(1);
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

} // namespace
