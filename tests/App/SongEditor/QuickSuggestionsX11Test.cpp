// What a musician sees after pressing a chord section on a real X server: the Quick Suggestions pop-up
// over the master track, with the chord entry menu above the section; after its "More suggestions..."
// with four sections selected, the Chord Suggestions pop-up with four columns; the pop-ups of the other
// chord entry modes (the MIDI keyboard, the circle of fifths, the typed chord); the tempo, signature and
// scale pop-ups of the composition's label; and the voicing dialog.
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/ChordSuggestions.h"
#include "App/SongEditor/MidiChordEntry.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class QuickSuggestionsX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!screen.SkipReason().empty())
            GTEST_SKIP() << screen.SkipReason();
        window = screen.Start();
        ASSERT_NE(window, nullptr);
        native = dynamic_cast<NativeWindowX11*>(window->Native());
        ASSERT_NE(native, nullptr);
        view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
        ASSERT_NE(view, nullptr);
        context = dynamic_cast<SongEditorContext*>(view->Target());
        ASSERT_NE(context, nullptr);
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->GetRoot()->ruleSetName.SetTo("Default Major Scale Rules");
        VARNEditor::UnlockSong(song);
    }
    // The press reaches the window's mouse worker as the server's would.
    void Click(float x, float y) {
        window->PostMouseButton(int32(x), int32(y), 0, 1, 1);
        window->PostMouseRelease(int32(x), int32(y));
    }
    // The first chord section, pressed as a person would; the pointer stays off the pop-up, so no hover
    // shows.
    void PressFirstSection() {
        ClickFirstSection();
        ASSERT_TRUE(viewsearch::WaitUnderViewLock(
            window, [&] { return context->chordPopupLayer != nullptr && window->MouseWorkerIdle(); }));
    }
    void ClickFirstSection() {
        ASSERT_TRUE(window->LockViews());
        const SongEditorRow* master = view->FindRow(kMasterTrackRow);
        const CxRect rect = master != nullptr ? view->RowWindowRect(*master) : CxRect();
        window->UnlockViews();
        ASSERT_NE(master, nullptr);
        Click(rect.left + 20, rect.top + 10);
    }
    // A pop-up the press on a value label opens (window coordinates at the master track's first section).
    void OpenAtMasterTrack(const std::function<bool(CxPoint, SongFragment*)>& open) {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        SongFragment* root = song->GetRoot();
        VARNEditor::UnlockSong(song);
        ASSERT_TRUE(window->LockViews());
        const SongEditorRow* master = view->FindRow(kMasterTrackRow);
        const CxRect rect = master != nullptr ? view->RowWindowRect(*master) : CxRect();
        const bool opened = master != nullptr && open(CxPoint(rect.left + 20, rect.bottom), root);
        window->UnlockViews();
        ASSERT_TRUE(opened);
        ASSERT_TRUE(WaitFor([&] { return window->IsIdle() && !window->HasPendingPaint(); }));
    }
    void ExpectGolden(const char* name) {
        Screenshot shot;
        ASSERT_TRUE(screen.Shoot(window, shot));
        EXPECT_EQ("", CompareWithGolden(name, shot));
        ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
        ASSERT_TRUE(screen.program->WaitEnded());
    }

    ScreenProgram screen{CxRect(100, 100, 900, 600)};
    UIWindow* window = nullptr;
    NativeWindowX11* native = nullptr;
    SongEditor* view = nullptr;
    SongEditorContext* context = nullptr;
};

// In the MIDI-keyboard chord mode the press opens the keyboard pop-up below the section: the hint, the
// chord in large type, C major's keys marked, the jump box and the possible scales' row.
TEST_F(QuickSuggestionsX11Test, TheMidiKeyboardPopUpLooksAsItsGolden) {
    view->chordEntryMode = SongEditor::kMidiKeyboardChords;
    PressFirstSection();
    ASSERT_NE(view->MidiChordEntryState(), nullptr);
    ExpectGolden("midi-chord-entry");
}

// The circle-of-fifths mode: the circle with the section's chord, its options and the chord builder.
TEST_F(QuickSuggestionsX11Test, TheCircleOfFifthsPopUpLooksAsItsGolden) {
    view->chordEntryMode = SongEditor::kCircleOfFifths;
    PressFirstSection();
    ExpectGolden("circle-of-fifths-popup");
}

// The typed-chord mode: the text field below the section, its text selected.
TEST_F(QuickSuggestionsX11Test, TheTypedChordFieldLooksAsItsGolden) {
    view->chordEntryMode = 2;
    ClickFirstSection();
    ASSERT_TRUE(WaitFor([&] {
        return window->TextEditState() == UIWindow::kTextEditOpen && window->MouseWorkerIdle() &&
               window->IsIdle();
    }));
    ExpectGolden("typed-chord-entry");
}

TEST_F(QuickSuggestionsX11Test, TheTempoSignatureAndScalePopUpsLookAsTheirGoldens) {
    const std::pair<const char*, std::function<bool(CxPoint, SongFragment*)>> popups[] = {
        {"tempo-popup",
         [&](CxPoint at, SongFragment* root) { return view->OpenTempoPopup(at, root) != nullptr; }},
        {"signature-popup",
         [&](CxPoint at, SongFragment* root) { return view->OpenSignaturePopup(at, root) != nullptr; }},
        {"scale-popup",
         [&](CxPoint at, SongFragment* root) { return view->OpenScalePopup(at, root) != nullptr; }},
    };
    for (const auto& [name, open] : popups) {
        OpenAtMasterTrack(open);
        Screenshot shot;
        ASSERT_TRUE(screen.Shoot(window, shot));
        EXPECT_EQ("", CompareWithGolden(name, shot));
        ASSERT_TRUE(window->LockViews());
        while (window->CountLayers() > 0)
            window->CloseTopLayer(true);
        window->UnlockViews();
    }
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}

// The voicing dialog for a concrete chord: the keyboard with the chord tones' numbers, the presets and
// the extra notes.
TEST_F(QuickSuggestionsX11Test, TheVoicingDialogLooksAsItsGolden) {
    OpenAtMasterTrack([&](CxPoint at, SongFragment*) {
        const Chord chord = Chord::ChordFromText("Cmaj7");
        return ShowVoicingInversionPopup(window, true, &chord, nullptr, nullptr, at, 1, nullptr,
                                         [](const CxString&) {}) != nullptr;
    });
    ExpectGolden("voicing-dialog");
}

TEST_F(QuickSuggestionsX11Test, ThePopUpOverTheMasterTrackLooksAsItsGolden) {
    PressFirstSection();
    ExpectGolden("quick-suggestions");
}

TEST_F(QuickSuggestionsX11Test, ChordSuggestionsWithFourColumnsLookAsTheirGolden) {
    PressFirstSection();
    {
        // With the three sections after the pressed one selected too, four columns open.
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        SongFragment* first = song->FragmentAt(0, -1);
        for (int32 n = 1; n <= 3 && first != nullptr; ++n)
            if (SongFragment* next = song->NextFragment(first, n))
                next->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(window->LockViews());
    UIView* more = context->quickSuggestionsData->panel->FindChild("moresuggestions");
    ASSERT_NE(more, nullptr);
    const CxRect link = more->Frame();
    window->UnlockViews();
    Click(link.left + 10, link.top + 5);
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        return context->chordSuggestionsLayer != nullptr && context->chordPopupLayer == nullptr &&
               window->MouseWorkerIdle();
    }));
    ASSERT_NE(context->chordSuggestionsData, nullptr);
    EXPECT_EQ(context->chordSuggestionsData->extraSections, 3);
    ExpectGolden("chord-suggestions");
}

} // namespace
