// What a musician sees of the idea tool on a real X server: the top bar's workflow and "Generate!", the
// generation bar, the progression panel on the master track and the idea panels of two tracks, one of
// them with two phrases and a variation with its controls to choose from and a volume lane.
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(IdeaToolX11Test, ThePanelsLookAsTheirGolden) {
    ScreenProgram screen(CxRect(100, 100, 1600, 700));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        while (song->CountTracks() < 2)
            song->CreateTrack(nullptr, 0);
        const PhraseLibraryLookup* library = PhraseLibraryLookup::Current();
        ASSERT_NE(library, nullptr);
        Track* track = song->TrackAt(0);
        for (const char* name : {"Chord Generator", "Arpeggiator"}) {
            PhraseDefinition definition;
            ASSERT_EQ(library->GetPhrase(name, "Generators", &definition), 0);
            auto* phrase = new Phrase(&definition);
            phrase->SetLength(4 * 256);
            phrase->track = track;
            track->idea.possiblePhrases.AddItem(phrase);
        }
        track->idea.phrasesToUse = 2;
        // A variation with its parameter controls, and a volume lane drawn under the track.
        ASSERT_NE(IdeaTrackPanel::AddLibraryVariation(track, "Transpose"), nullptr);
        track->idea.variationsToUse = 1;
        MidiControllerLane* lane = track->CreateControllerLane(7, 0, "Volume", 0xB0, 1);
        ASSERT_NE(lane, nullptr);
        lane->definition.flags = (lane->definition.flags & ~0x1u) | 0x2u;
        lane->definition.rowHeight = 60;
        for (const auto& [tick, value] : {std::pair{0, 40.0f}, {1024, 100.0f}, {2048, 64.0f}, {3072, 20.0f}})
            lane->AddPoint(tick, value, nullptr, 0);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(window->LockViews());
    view->Refresh();
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();
    ASSERT_TRUE(WaitFor([&] { return window->MouseWorkerIdle(); }));
    ASSERT_TRUE(window->UpdateNow());

    // Panels are placed by a paint; the second, the shot's own, shows them where the first put them.
    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden("idea-tool", shot));
    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(0);
    window->UnlockViews();
    ASSERT_TRUE(screen.Close(window));
}

} // namespace
