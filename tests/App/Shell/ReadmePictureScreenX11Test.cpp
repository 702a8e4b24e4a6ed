// The picture at the top of the README, which shows this test's golden itself: the program on a real X
// server with a composition of three tracks over an eight-bar progression, the first track's page and the
// master track's page open.
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Hosting/MasterTrackHosting.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/CompositionFiles.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/TrackPageDriving.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A bass line: the chord's root on the first and third beat of every bar.
Phrase* BassPhrase(int32 bars) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(bars * kCompositionBar);
    for (int32 half = 0; half < bars * 2; ++half) {
        PhraseNote note;
        note.startbeat = half * 512;
        note.notelength = 448;
        note.noteflags = PhraseNote::kChordNote;
        note.noteindex = 0;
        phrase->definition.AddNote(note);
    }
    return phrase;
}

std::string WriteArrangement(const std::string& folder) {
    // The chords are read by name from the standard chord set.
    StandardHarmonyLibraries libraries;
    Song song;
    SongFragment* verse = songfixture::Fragment("Line 1");
    for (const char* chord : {"C", "Am", "F", "G7", "C", "Em", "Dm7", "G"})
        verse->AddChild(songfixture::Fragment("", kCompositionBar, chord));
    song.GetRoot()->AddChild(songfixture::With(songfixture::Fragment("Verse"), {verse}));
    song.GetRoot()->tempo = 96.0f;
    song.GetRoot()->scale.SetByName("Major", 0);
    song.GetRoot()->scale.enabled = true;
    song.SetName("Evening Walk");
    song.InvalidateAll();
    song.UpdateStructure();
    Track* piano = song.CreateTrack(nullptr, 0);
    Track* bass = song.CreateTrack(nullptr, 0);
    Track* drums = song.CreateTrack(nullptr, 0);
    piano->SetName("Piano");
    bass->SetName("Bass");
    drums->SetName("Drums");
    // Tracks made without an instrument have no channel of their own: each gets the one a musician gives.
    piano->SetMidiChannel(1);
    bass->SetMidiChannel(2);
    drums->SetMidiChannel(10);
    for (Track* track : {piano, bass, drums})
        track->SetHeight(120);
    for (int32 bar = 0; bar < 8; bar += 4) {
        piano->AddPhrase(songfixture::ChordPhrase(4), bar * kCompositionBar);
        bass->AddPhrase(BassPhrase(4), bar * kCompositionBar);
    }
    drums->AddPhrase(songfixture::DrumPhrase(2), 2 * kCompositionBar);
    drums->AddPhrase(songfixture::DrumPhrase(4), 4 * kCompositionBar);
    const std::string path = folder + "/Evening Walk.qvCOMP";
    return song.Save(path.c_str()) == 0 ? path : std::string();
}

TEST(ReadmePictureScreenTest, TheProgramOnAnArrangementWithItsPagesOpen) {
    ScreenProgram screen(CxRect(60, 40, 1340, 840),
                         [](CxSettings& store) { store.SetInt32("enable_help", 0); });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    const std::string path = WriteArrangement(program.Documents());
    ASSERT_FALSE(path.empty());
    UIWindow* window = program.Start({path});
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(program.WaitStarted([&] {
        Song* song = editor->LockCurrentSong();
        const bool loaded = song != nullptr && song->CountTracks() == 3;
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return loaded;
    }));
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    Track* first = song->TrackAt(0);
    SongFragment* section = song->FragmentAt(3 * kCompositionBar, -1);
    VARNEditor::UnlockSong(song);
    ASSERT_NE(section, nullptr);
    // The pages open where a musician would leave them: the track's left of the middle, the section's
    // right of it, each high enough to stand whole above the window's bottom edge (a page opened lower is
    // lifted until it ends on that edge); each has faded in and stopped moving.
    const auto settled = [&](UIInspector* inspector) {
        return WaitFor([&] {
            return PanelFadedInAndStill(window, inspector) && window->IsIdle() && !window->HasPendingPaint();
        });
    };
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    CxMessage open(TrackInspector::kOpen);
    open.AddPointer("track", first);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(240, 420));
    page->PostMessage(&open, true, 0);
    ASSERT_TRUE(settled(page));
    MasterTrackInspector* master = FindMasterTrackInspector();
    ASSERT_NE(master, nullptr);
    MasterTrackInspector::RequestOpen(master, section, window, CxPoint(880, 390));
    ASSERT_TRUE(settled(master));

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden("readme-main-window", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

} // namespace
