// A musician finding chords and the tempo on the master track of the running program: Quick Suggestions
// on the first section, "More suggestions...", "Random!", 90 BPM and 3/4 with the chords resized from
// the labels; the file saved holds it all, and undoing the signature gives 4/4 back.
#include "App/ChordSelector/ChordPalette.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/ChordSuggestions.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> FirstChords(Song& song, int32 count) {
    std::vector<std::string> names;
    for (SongFragment* section = song.FragmentAt(0, -1); section != nullptr && int32(names.size()) < count;
         section = song.NextFragment(section, 1)) {
        Chord chord = section->chord;
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

std::vector<int32> FirstLengths(Song& song, int32 count) {
    std::vector<int32> lengths;
    for (SongFragment* section = song.FragmentAt(0, -1); section != nullptr && int32(lengths.size()) < count;
         section = song.NextFragment(section, 1))
        lengths.push_back(section->length);
    return lengths;
}

class ChordHelpProgram : public ::testing::Test {
protected:
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        editor = VARNEditor::Instance();
        view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
        ASSERT_NE(view, nullptr);
        context = dynamic_cast<SongEditorContext*>(view->Target());
        ASSERT_NE(context, nullptr);
    }
    // The window point inside a rectangle of the first section's block on the master track.
    CxPoint InFirstBlock(CxRect SectionBlock::*rect, float dx = 0) {
        CxPoint point(-1, -1);
        if (!window->LockViews())
            return point;
        const SongEditorRow* row = view->FindRow(kMasterTrackRow);
        if (row != nullptr && row->sectionBlocks && !row->sectionBlocks->empty()) {
            const SectionBlock& block = row->sectionBlocks->front();
            const CxRect frame = view->Frame();
            const float scrollX = std::floor(view->ScrollOffset().x + 0.499f);
            const CxRect inside =
                rect != nullptr ? block.*rect : CxRect(0, 0, float(block.width), float(block.height));
            if (inside.Width() > 0)
                point = CxPoint(frame.left - scrollX + float(block.x) + inside.left + dx + 4,
                                frame.top + float(block.y) + (inside.top + inside.bottom) / 2);
        }
        window->UnlockViews();
        return point;
    }
    // The centre of the named view of the window's layers once it is there.
    bool InLayers(const char* name, CxPoint* at) {
        return UIDriver::WaitUntil([&] {
            if (!window->LockViews())
                return false;
            UIView* view = window->FindViewInLayers(name);
            if (view != nullptr) {
                const CxRect frame = view->Frame();
                *at = CxPoint(std::floor((frame.left + frame.right) / 2),
                              std::floor((frame.top + frame.bottom) / 2));
            }
            window->UnlockViews();
            return view != nullptr;
        });
    }
    // Clicks the named view of the window's layers once it is there.
    bool ClickInLayers(const char* name) {
        CxPoint at(-1, -1);
        return InLayers(name, &at) && UIDriver::Click(window, at) && UIDriver::WaitIdle(window);
    }
    // The tempo chosen from the first section's tempo label pop-up, which stays open.
    ::testing::AssertionResult ChooseTempo(int32 bpm) {
        const CxPoint tempoLabel = InFirstBlock(&SectionBlock::tempoLabelRect);
        if (tempoLabel.x < 0.0f)
            return ::testing::AssertionFailure() << "no tempo label";
        if (!UIDriver::Click(window, tempoLabel) || !ClickInLayers(std::to_string(bpm).c_str()))
            return ::testing::AssertionFailure() << "no " << bpm << " in the tempo pop-up";
        if (!UIDriver::WaitUntil([&] {
                HeldSong held;
                return held.song != nullptr && std::lround(held.song->GetRoot()->tempo) == bpm;
            }))
            return ::testing::AssertionFailure() << "the composition did not take the tempo " << bpm;
        return ::testing::AssertionSuccess();
    }
    bool StartAgain() {
        window = program.Start();
        if (window == nullptr || !program.WaitStarted())
            return false;
        editor = VARNEditor::Instance();
        view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
        context = view != nullptr ? dynamic_cast<SongEditorContext*>(view->Target()) : nullptr;
        return context != nullptr;
    }
    bool CloseTopLayer() {
        const int32 layers = window->CountLayers();
        window->CloseTopLayer(true);
        return UIDriver::WaitUntil([&] { return window->CountLayers() < layers; }) &&
               UIDriver::WaitIdle(window);
    }

    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
    SongEditor* view = nullptr;
    SongEditorContext* context = nullptr;
};

TEST_F(ChordHelpProgram, RandomChordsATempoAndAResizedSignatureAreSavedAndTheSignatureUndone) {
    const std::string path = program.Documents() + "/chord-help.qvCOMP";
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        held.song->GetRoot()->ruleSetName.SetTo("Default Major Scale Rules");
        held.song->SetFilePath(path.c_str());
        ASSERT_GE(FirstLengths(*held.song, 4).size(), 4u);
    }

    // The first section's chord opens Quick Suggestions; with the next three sections selected, "More
    // suggestions..." opens four columns.
    const CxPoint chordBox = InFirstBlock(nullptr, 16);
    ASSERT_GE(chordBox.x, 0.0f);
    ASSERT_TRUE(UIDriver::Click(window, chordBox));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return context->chordPopupLayer != nullptr; }));
    {
        HeldSong held;
        SongFragment* first = held.song->FragmentAt(0, -1);
        for (int32 n = 1; n <= 3; ++n)
            held.song->NextFragment(first, n)->selected = 1;
    }
    ASSERT_TRUE(ClickInLayers("moresuggestions"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return context->chordSuggestionsLayer != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return context->chordSuggestionsData != nullptr && context->chordSuggestionsData->extraSections == 3;
    }));

    // "Random!" from a known random state; each press that changes the chords is a step of its own.
    const int32 versions = TheHistory().CountVersions();
    int32 presses = 0;
    std::vector<std::string> before;
    {
        HeldSong held;
        before = FirstChords(*held.song, 4);
    }
    std::vector<std::string> generated;
    for (int32 attempt = 0; attempt < 4 && (generated.empty() || generated == before); ++attempt) {
        ResetGlobalRandomState();
        for (int32 skip = 0; skip < attempt; ++skip)
            RandomNext();
        ASSERT_TRUE(ClickInLayers("random"));
        ++presses;
        HeldSong held;
        generated = FirstChords(*held.song, 4);
    }
    ASSERT_NE(generated, before);
    EXPECT_GE(TheHistory().CountVersions(), versions + 1);
    EXPECT_LE(TheHistory().CountVersions(), versions + presses);
    ASSERT_TRUE(CloseTopLayer());

    // 90 BPM from the tempo label's pop-up.
    ASSERT_TRUE(ChooseTempo(90));
    ASSERT_TRUE(CloseTopLayer());

    // 3/4 with the chords resized, from the signature label's pop-up.
    const CxPoint signatureLabel = InFirstBlock(&SectionBlock::signatureLabelRect);
    ASSERT_GE(signatureLabel.x, 0.0f);
    ASSERT_TRUE(UIDriver::Click(window, signatureLabel));
    const int32 beforeSignature = TheHistory().CountVersions();
    if (SongEditor::resizeChordsForSignature == 0) {
        ASSERT_TRUE(ClickInLayers("resizechords"));
    }
    ASSERT_EQ(SongEditor::resizeChordsForSignature, 1);
    ASSERT_TRUE(ClickInLayers("3"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == beforeSignature + 1; }));
    ASSERT_TRUE(CloseTopLayer());

    ASSERT_TRUE(UIDriver::Key(window, 's', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(path.c_str()), 0);
    EXPECT_EQ(FirstChords(saved, 4), generated);
    EXPECT_EQ(std::lround(saved.GetRoot()->tempo), 90);
    EXPECT_EQ(saved.GetRoot()->beatsPerBar, 3);
    EXPECT_EQ(FirstLengths(saved, 4), (std::vector<int32>{768, 768, 768, 768}));

    // Undo takes the signature back with the sections' lengths (the tempo and the random chords are no
    // steps of their own).
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        EXPECT_EQ(held.song->GetRoot()->beatsPerBar, 4);
        EXPECT_EQ(FirstLengths(*held.song, 4), (std::vector<int32>{1024, 1024, 1024, 1024}));
    }
    SongEditor::resizeChordsForSignature = 0;
    EXPECT_TRUE(program.Quit());
}

// Return on the master track opens the chord selector for the selected chord section; with none
// selected it goes on to the shortcuts and opens nothing.
// A choice in the Quick Suggestions options is kept as the musician left it: after a restart the pop-up
// still leaves the borrowed chords out.
TEST_F(ChordHelpProgram, AQuickSuggestionsOptionIsKeptAfterARestart) {
    constexpr int32 kBorrowedChords = 2;
    ASSERT_EQ(context->Option(kBorrowedChords), 1);
    const CxPoint chordBox = InFirstBlock(nullptr, 16);
    ASSERT_GE(chordBox.x, 0.0f);
    ASSERT_TRUE(UIDriver::Click(window, chordBox));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return context->chordPopupLayer != nullptr; }));
    // The options field opens its menu, which holds the window until a choice: press and release at once.
    CxPoint options(-1, -1);
    ASSERT_TRUE(InLayers("quickoptions", &options));
    UIDriver::Headless(window)->InjectMotion(int32(options.x), int32(options.y), 0);
    UIDriver::Headless(window)->InjectClicks(int32(options.x), int32(options.y), UIDriver::kPrimary, 1, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Show Borrowed Chords"));
    // The choice writes the option under the window's view lock.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const UIViewLock views(window);
        return context->Option(kBorrowedChords) == 0;
    }));
    ASSERT_TRUE(CloseTopLayer());
    ASSERT_TRUE(program.Quit());

    ASSERT_TRUE(StartAgain());
    EXPECT_EQ(context->Option(kBorrowedChords), 0);
    const CxPoint again = InFirstBlock(nullptr, 16);
    ASSERT_GE(again.x, 0.0f);
    ASSERT_TRUE(UIDriver::Click(window, again));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return context->chordPopupLayer != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const QuickSuggestionsData* shown = context->quickSuggestionsData.get();
    const bool hidden =
        shown != nullptr && shown->borrowedSection != nullptr && shown->borrowedSection->IsHiddenSelf();
    // The stored preferences outlive the program in this process: the next test starts from the default.
    context->options[kBorrowedChords] = 1;
    window->UnlockViews();
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(program.Quit());
}

TEST_F(ChordHelpProgram, ReturnOnTheMasterTrackOpensTheChordSelectorForTheSelectedSection) {
    ASSERT_TRUE(ShortcutRegistry::Get().SetFocusGroup(FourCC("mast")));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ChordPalette* palette = ChordPalette::Instance();
    EXPECT_TRUE(palette == nullptr || palette->EditedFragment() == nullptr);

    SongFragment* second = nullptr;
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        second = held.song->FragmentAt(1024, 3);
        ASSERT_NE(second, nullptr);
        held.song->GetRoot()->SelectRange(1024, 1025);
    }
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    // The section the selector edits is read under the selector's looper lock, which its looper sets it
    // under.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        ChordPalette* open = ChordPalette::Instance();
        return open != nullptr &&
               looperstate::Under(open->Window(), [&] { return open->EditedFragment() == second; });
    }));
    EXPECT_TRUE(program.Quit());
}

// Without a MIDI input device the MIDI-keyboard pop-up's link leads to the MIDI page of the settings
// and flashes the input selector.
TEST_F(ChordHelpProgram, TheMidiKeyboardLinkOpensTheMidiSettingsAndFlashesTheInput) {
    editor->prefs.midiin = "None";
    {
        // The view lock before the song lock, as the window thread takes them.
        ASSERT_TRUE(window->LockViews());
        SongFragment* first = nullptr;
        {
            HeldSong held;
            first = held.song != nullptr ? held.song->FragmentAt(0, 3) : nullptr;
            if (first != nullptr)
                view->OpenMidiChordEntry(first, view->SectionBlockRect(first));
        }
        window->UnlockViews();
        ASSERT_NE(first, nullptr);
    }
    ASSERT_TRUE(ClickInLayers("midiinputlink"));
    UITabView* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    CxRect input, flash;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIView* selector = window->FindView("SMidiIn");
        UIView* shown = window->FindViewInLayers("flash");
        if (selector != nullptr && shown != nullptr) {
            input = selector->Frame();
            flash = shown->Frame();
        }
        window->UnlockViews();
        return selector != nullptr && shown != nullptr && tabs->Selection() == tabs->IndexOf("Settings");
    }));
    EXPECT_FLOAT_EQ(flash.Width(), input.Width() + 8);
    EXPECT_FLOAT_EQ(flash.Height(), input.Height() + 8);
    EXPECT_TRUE(program.Quit());
}

// The pop-up offers the MIDI settings exactly when the start-up opens no input of the "midiin" name:
// "<None>" is what this program's settings file holds without a device, "None" the settings page's choice.
TEST_F(ChordHelpProgram, TheMidiKeyboardLinkShowsExactlyWhenNoInputIsChosen) {
    const struct {
        const char* midiin;
        bool link;
    } cases[] = {{"<None>", true}, {"None", true}, {"", true}, {"Keys: Port 0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.midiin);
        editor->prefs.midiin = c.midiin;
        ASSERT_TRUE(window->LockViews());
        bool opened = false;
        {
            HeldSong held;
            SongFragment* first = held.song != nullptr ? held.song->FragmentAt(0, 3) : nullptr;
            if (first != nullptr)
                view->OpenMidiChordEntry(first, view->SectionBlockRect(first));
            opened = window->FindViewInLayers("midichordpopup") != nullptr;
        }
        const bool link = window->FindViewInLayers("midiinputlink") != nullptr;
        window->UnlockViews();
        window->CloseTopLayer(true);
        ASSERT_TRUE(opened);
        EXPECT_EQ(link, c.link);
    }
    EXPECT_TRUE(program.Quit());
}

// Escape over the tempo or the scale pop-up of a label closes that pop-up and mutes nothing. An undo
// while the tempo pop-up is open lights the tempo the composition has again, not the one undone.
TEST_F(ChordHelpProgram, EscapeClosesTheLabelsPopUpsAndTheTempoPopUpFollowsAnUndo) {
    const auto notice = [&] { return MessagePanelTextOf(window); };
    const auto lit = [&](const char* name) {
        if (!window->LockViews())
            return -1;
        auto* button = dynamic_cast<UIControl*>(window->FindViewInLayers(name));
        const int32 value = button != nullptr ? button->Value() : -1;
        window->UnlockViews();
        return value;
    };
    const auto open = [&](const char* name) {
        if (!window->LockViews())
            return false;
        const bool there = window->FindViewInLayers(name) != nullptr;
        window->UnlockViews();
        return there;
    };
    constexpr uint32_t kEscapeSym = 0xFF1B;

    ASSERT_TRUE(ChooseTempo(90));
    EXPECT_EQ(lit("90"), 1);
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        HeldSong held;
        return held.song != nullptr && std::lround(held.song->GetRoot()->tempo) == 120;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return lit("120") == 1 && lit("90") == 0; }))
        << "90 lit " << lit("90") << ", 120 lit " << lit("120");

    struct Case {
        CxRect SectionBlock::*label;
        const char* inside;
    };
    for (const Case& c : {Case{&SectionBlock::tempoLabelRect, "buttongrp"},
                          Case{&SectionBlock::scaleLabelRect, "notegrp1"}}) {
        if (!open(c.inside)) {
            const CxPoint at = InFirstBlock(c.label);
            ASSERT_GE(at.x, 0.0f) << c.inside;
            ASSERT_TRUE(UIDriver::Click(window, at));
        }
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return open(c.inside); })) << c.inside;
        ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return !open(c.inside); })) << c.inside << "'s pop-up stayed";
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_NE(notice(), "Panic! All sounds muted.") << c.inside;
    }
}

} // namespace
