// The idea tool in the running program, as a musician uses it: two library phrases dropped on a track's
// idea list, the arrangement "AB...", 8 bars, a press on "Generate!"; then the track's settings saved and
// loaded into another track.
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/IdeaSettingsFile.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8> IdeaChunkOf(const Track* track) {
    CxBuffer out;
    track->WriteIdeaChunk(out);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

// The first track's idea panel, once a paint has placed it.
UIView* TrackPanel(SongEditor* view) {
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind == kTrackRow && row.ideaPanel != nullptr && row.ideaPanel->Frame().Width() > 1)
            return row.ideaPanel;
    }
    return nullptr;
}

TEST(IdeaGenerateProgram, TwoPhrasesArrangedABOverEightBarsThenTheSettingsMoveToAnotherTrack) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const PhraseLibraryLookup* library = PhraseLibraryLookup::Current();
    ASSERT_NE(library, nullptr);
    PhraseDefinition a, b;
    ASSERT_EQ(library->GetPhrase("Chord Generator", "Generators", &a), 0);
    ASSERT_EQ(library->GetPhrase("Arpeggiator", "Generators", &b), 0);

    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        const bool placed = TrackPanel(view) != nullptr;
        window->UnlockViews();
        return placed;
    }));

    // The two phrases dropped on the list, as the main window hands a drop over (under the view lock).
    ASSERT_TRUE(window->LockViews());
    UIView* panel = TrackPanel(view);
    UIView* list = panel->FindChild("ideaphrases");
    ASSERT_NE(list, nullptr);
    for (PhraseDefinition* dropped : {&a, &b}) {
        const CxRect frame = list->Frame();
        CxMessage drop(FourCC("DRph"));
        drop.AddPointer("phrase", dropped);
        drop.AddPoint("drop_point", CxPoint(frame.left + 20, frame.top + 10));
        EXPECT_TRUE(view->HandleDrop(&drop));
    }
    window->UnlockViews();
    window->InvalidateAll();

    // Two phrases to use, the arrangement "AB...", 8 bars replacing the composition.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIView* shown = TrackPanel(view);
        auto* count = shown != nullptr
                          ? dynamic_cast<UIUniversalController*>(shown->FindChild("ideaphrasecount"))
                          : nullptr;
        bool done = false;
        if (count != nullptr) {
            for (int32 i = 0; i < count->CountChoices(); ++i)
                if (count->ChoiceAt(i)->value == 2)
                    count->SelectChoice(i);
            auto* arrangement = dynamic_cast<UIUniversalController*>(shown->FindChild("ideaarrangement"));
            for (int32 i = 0; arrangement != nullptr && i < arrangement->CountChoices(); ++i)
                if (std::string(arrangement->ChoiceAt(i)->label.Text()) == "AB...")
                    done = arrangement->SelectChoice(i);
        }
        window->UnlockViews();
        return done;
    }));
    ASSERT_TRUE(window->LockViews());
    auto* bars = dynamic_cast<ValueSlider*>(window->FindView("genbars"));
    auto* mode = dynamic_cast<UIUniversalController*>(window->FindView("genmode"));
    ASSERT_NE(bars, nullptr);
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(bars->SetValueFromText("8"));
    mode->SelectChoice(0);
    window->UnlockViews();

    // "Generate!" pressed with the mouse, where the window placed it once the choices' layout settled.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    UIView* button = window->FindView("Genbutton");
    const CxRect at = button != nullptr ? button->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2)));

    // Eight bars generated under the sanitizer on a loaded machine may take a while.
    int32 barTicks = 0;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            Song* song = VARNEditor::Instance()->LockCurrentSong();
            if (song == nullptr)
                return false;
            barTicks = song->generateBeatsPerBar * Song::kTicksPerBeat;
            const bool made =
                song->GetRoot()->length == 8 * barTicks && song->TrackAt(0)->TrackPhraseCount() >= 2;
            VARNEditor::UnlockSong(song);
            return made;
        },
        60));

    Song* song = VARNEditor::Instance()->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    CxList leaves;
    song->CollectLeafFragments(leaves, false, nullptr);
    int32 covered = 0;
    for (int32 i = 0; i < leaves.CountItems(); ++i) {
        const auto* leaf = static_cast<const SongFragment*>(leaves.ItemAt(i));
        covered += leaf->length;
        EXPECT_NE(std::string(leaf->GetChord()->name), "") << leaf->position;
    }
    EXPECT_EQ(covered, 8 * barTicks);
    // The phrases follow A B A B ... from the start; which of the two listed phrases is A is drawn.
    Track* track = song->TrackAt(0);
    ASSERT_EQ(track->idea.possiblePhrases.CountItems(), 2);
    auto nameAt = [&](int32 i) {
        Phrase* phrase = track->TrackPhraseAt(i);
        Phrase* root = phrase->source != nullptr ? phrase->source : phrase;
        return std::string(root->Definition()->name.Text());
    };
    const std::vector<std::string> form = {nameAt(0), nameAt(1)};
    EXPECT_NE(form[0], form[1]);
    for (const std::string& name : form)
        EXPECT_TRUE(name == a.name.Text() || name == b.name.Text()) << name;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        EXPECT_EQ(nameAt(i), form[size_t(i % 2)]) << i;

    // Saved and loaded into a second track, the settings compare equal.
    Track* other = song->CountTracks() > 1 ? song->TrackAt(1) : song->CreateTrack(nullptr, 0);
    const std::vector<uint8> settings = IdeaChunkOf(track);
    VARNEditor::UnlockSong(song);
    TempFolder folder;
    const std::string saved = IdeaSettingsFile::Save(*track, (folder / "Bass").c_str());
    EXPECT_EQ(saved, folder / "Bass.qvIDEA");
    song = VARNEditor::Instance()->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(IdeaSettingsFile::Load(*other, saved.c_str()));
    EXPECT_EQ(IdeaChunkOf(other), settings);
    VARNEditor::UnlockSong(song);

    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(0);
    window->UnlockViews();
}

} // namespace
