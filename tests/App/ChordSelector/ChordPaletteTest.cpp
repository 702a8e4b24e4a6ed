#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/ChordSelector/ProgressionDragImage.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/UIChordInsertButton.h"
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UICircleOfFifth.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/MidiPortsMemory.h"
#include "support/ChordSelectorDriving.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ShippedMajorRules.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace songtest;

namespace {

// Texts the selector's looper records, read by the test thread.
class Recorder {
public:
    void push_back(const char* text) {
        std::lock_guard guard(mMutex);
        mTexts.emplace_back(text);
    }
    size_t size() const {
        std::lock_guard guard(mMutex);
        return mTexts.size();
    }
    bool empty() const { return size() == 0; }
    std::string operator[](size_t index) const {
        std::lock_guard guard(mMutex);
        return index < mTexts.size() ? mTexts[index] : std::string();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mTexts;
};

// The selector between a main window of its own and a composition of two chord sections, C and G.
class ChordPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VELLATONE_PLATFORM", "headless", 1);
        ModelSettings::ResetAll();
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "G"})})});
        midi = std::make_unique<RTMidiEngine>(std::make_unique<MidiPortsMemory>(), false);
    }
    void TearDown() override {
        palette.reset();
        app.reset();
        ModelSettings::ResetAll();
    }

    // With stored preferences the selector loads them from "app"'s message.
    ChordPalette* Start(bool stored = false) {
        app = std::make_unique<Context>("app");
        if (stored)
            app->SetPreferences(&preferences, true);
        ChordPaletteHost host;
        host.mainWindow = [this] { return main.window; };
        host.lockSong = [this] {
            song.GetLock().Lock();
            return &song;
        };
        host.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
        host.addHistoryStep = [this](const char* text) { steps.push_back(text); };
        host.midi = midi.get();
        host.alert = [this](const char* text) { alerts.push_back(text); };
        host.generatorMenu = [this](UIWindow* window, CxMessage* message) {
            handedOn.emplace_back(window, message->what);
            return true;
        };
        host.phrasePreview = [this] { return phrasePreviewOn.load(); };
        host.relativeChords = [this] { return relativeChords; };
        host.voicingEditor = [](const Chord& chord, const Scale* scale,
                                std::function<void(const CxString& voicing)> changed) -> UIView* {
            return ShowVoicingInversionDialog(true, &chord, scale, nullptr, std::move(changed));
        };
        host.masterTrackCommand = [this](uint32 code) {
            const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
            commands.push_back(text);
        };
        palette = std::make_unique<ChordPalette>(app.get(), std::move(host));
        return palette.get();
    }
    SongFragment* SectionAt(int32 index) { return FirstLine(song)->ChildAt(index); }
    UIWindow* Selector() { return palette->Window(); }
    bool Idle() {
        return UIDriver::WaitUntil([&] { return UIDriver::Headless(Selector()) != nullptr; }) &&
               UIDriver::WaitIdle(Selector());
    }
    // Presses the tab's chord button options field and chooses the item of its menu.
    bool ChooseOption(const char* item) {
        Selector()->LockViews();
        UIView* options = Selector()->FindView("options");
        const CxRect frame = options != nullptr ? options->Frame() : CxRect();
        Selector()->UnlockViews();
        if (options == nullptr)
            return false;
        const auto x = int32_t(frame.left + 4), y = int32_t(frame.top + 4);
        UIDriver::Headless(Selector())->InjectMotion(x, y, 0);
        UIDriver::Headless(Selector())->InjectButton(x, y, 1, true, 0);
        const bool chosen = UIDriver::ChooseMenuItem(item);
        UIDriver::Headless(Selector())->InjectButton(x, y, 1, false, 0);
        return chosen;
    }
    // Opens the selector for a progression of those chords, each of that length, and waits until it shows.
    bool OpenForChords(std::initializer_list<const char*> names, int32 length) {
        ChordProgression old;
        for (const char* name : names) {
            Chord chord = Chord::ChordFromText(name);
            chord.length = length;
            old.AddChord(chord);
        }
        palette->OpenForProgression(&old, "Mine", true, CxPoint(-1, -1));
        return looperstate::WaitUntil(Selector(),
                                      [&] {
                                          return palette->Mode() == ChordPalette::kForProgression &&
                                                 palette->Progression().CountChords() == int32(names.size());
                                      }) &&
               Idle();
    }
    // Opens the selector for the section and waits until it shows.
    bool OpenFor(SongFragment* section) {
        palette->Open(section, true, CxPoint(-1, -1));
        return UIDriver::WaitUntil([&] { return !Selector()->IsHidden(); }) && Idle();
    }
    // The buttons named so in the selector, in tree order.
    std::vector<UIChordButton*> Buttons(const char* name) {
        std::vector<UIChordButton*> found;
        Selector()->LockViews();
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (std::string(view->Name()) == name)
                found.push_back(static_cast<UIChordButton*>(view));
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(Selector()->RootView());
        Selector()->UnlockViews();
        return found;
    }
    UIChordButton* ButtonLabelled(const char* name, const char* label) {
        for (UIChordButton* button : Buttons(name)) {
            if (std::string(button->LabelText()) == label)
                return button;
        }
        return nullptr;
    }
    // A press on the strip's nth insert button with that mouse button.
    bool ClickInsert(size_t index, int32_t button) {
        std::vector<UIView*> inserts;
        Selector()->LockViews();
        if (UIView* strip = Selector()->FindView("striprow"))
            for (int32 i = 0; i < strip->CountChildren(); ++i)
                if (std::string(strip->ChildAt(i)->Name()) == "ADDER")
                    inserts.push_back(strip->ChildAt(i));
        const CxRect frame = index < inserts.size() ? inserts[index]->Frame() : CxRect();
        Selector()->UnlockViews();
        if (index >= inserts.size())
            return false;
        return UIDriver::Click(Selector(),
                               CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2),
                               button) &&
               Idle();
    }
    bool Click(UIChordButton* button) {
        if (button == nullptr)
            return false;
        const CxRect frame = button->Label()->Frame();
        return UIDriver::Click(Selector(),
                               CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
    }
    // A notice with that text shown over the selector window.
    bool SelectorShows(const std::string& wanted) {
        bool said = false;
        Selector()->LockViews();
        std::function<void(UIView*)> walk = [&](UIView* shown) {
            if (auto* text = dynamic_cast<UITextView*>(shown); text != nullptr && text->Text() != nullptr)
                said = said || std::string(text->Text()) == wanted;
            for (int32 i = 0; i < shown->CountChildren(); ++i)
                walk(shown->ChildAt(i));
        };
        for (int32 i = 0; i < Selector()->CountLayers(); ++i)
            walk(Selector()->LayerAt(i)->view);
        Selector()->UnlockViews();
        return said;
    }
    std::string Labels(const char* name) {
        std::string text;
        for (UIChordButton* button : Buttons(name))
            text += std::string(text.empty() ? "" : " ") + button->LabelText();
        return text;
    }

    StandardHarmonyLibraries libraries;
    Song song;
    TestWindow main{200, 100, "mainwindow"};
    std::unique_ptr<RTMidiEngine> midi;
    // The generator parameter messages the selector handed on, with the window they were for.
    std::vector<std::pair<UIWindow*, uint32>> handedOn;
    CxMessage preferences;
    std::unique_ptr<Context> app;
    std::unique_ptr<ChordPalette> palette;
    Recorder steps;
    Recorder alerts;
    // The master-track commands the selector asked the main window for.
    Recorder commands;
    // The phrase browser's one-click preview switch.
    std::atomic<bool> phrasePreviewOn{false};
    // "Enable Chords With Relative Notes" as the selector finds it when it builds its window.
    bool relativeChords = false;
};

TEST_F(ChordPaletteTest, RootThenTypeChangeTheSectionWithOneStepEach) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    EXPECT_EQ(palette->EditedFragment(), SectionAt(1));
    EXPECT_EQ(Selector()->Title(), "Chord Selector");
    EXPECT_FALSE(main.window->IsHidden());
    // The root of the section's G is selected.
    UIChordButton* g = ButtonLabelled("rootnote", "G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->IsSelected(), 1);

    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "D")));
    ASSERT_TRUE(Idle());
    EXPECT_STREQ(SectionAt(1)->chord.name, "Major");
    EXPECT_EQ(SectionAt(1)->chord.base, 2);
    ASSERT_TRUE(Click(ButtonLabelled("listchord", "m7")));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(SectionAt(1)->chord.base, 2);
    EXPECT_TRUE(SectionAt(1)->chord.HasShortName("m7")) << SectionAt(1)->chord.shortname;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].rfind("Chord changed to '", 0), 0u) << steps[1];
    EXPECT_NE(steps[1].find("D"), std::string::npos) << steps[1];
    // The other section is untouched; the root buttons now show the new type.
    EXPECT_STREQ(SectionAt(0)->chord.name, "Major");
    EXPECT_EQ(SectionAt(0)->chord.base, 0);
    EXPECT_NE(ButtonLabelled("rootnote", "D"), nullptr);
}

TEST_F(ChordPaletteTest, NotesRowFollowsTheScaleFilter) {
    SectionAt(1)->scale = Scale(0);
    SectionAt(1)->scale.base = 2;
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    EXPECT_EQ(Labels("rootnote"), "D E F# G A B C#");
    for (UIChordButton* button : Buttons("rootnote"))
        EXPECT_EQ(button->Style(), std::string(button->LabelText()).size() == 2 ? 0xC00Fu : 0x400Fu);
    palette->listConstrain = 0;
    CxMessage off(ChordPalette::kFilter);
    off.AddInt32("which", 0);
    off.AddInt32("value", 0);
    Selector()->PostMessage(&off);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Labels("rootnote"), "D D# E F F# G G# A A# B C C#");
}

// The note filter's keys are set on the keyboard its small keyboard opens; the list follows at once while
// the filter is on, and the scale picked in the filter row rebuilds the notes row.
TEST_F(ChordPaletteTest, TheNoteFilterKeyboardSetsTheNotesAndTheScalePickerTheScale) {
    CxMessage own;
    own.AddInt32("list_constrain_notes", 1);
    own.AddInt32("list_constrain", 0);
    preferences.AddMessage("chordpalette", own);
    Start(true);
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    auto listed = [&] { return " " + Labels("listchord") + " "; };
    ASSERT_NE(listed().find(" m "), std::string::npos) << listed();
    auto* small =
        dynamic_cast<UIKeyboard*>(viewsearch::FindIn(Selector(), Selector()->RootView(), [](UIView* view) {
            return std::string(view->Name()) == "notefilterkeys";
        }));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetKeyMask(), 0u);
    ASSERT_TRUE(UIDriver::Click(Selector(), viewsearch::Centre(small)));
    ASSERT_TRUE(Idle());
    UIKeyboard* keys = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!Selector()->LockViews())
            return false;
        keys = dynamic_cast<UIKeyboard*>(Selector()->FindViewInLayers("notefilterpopup"));
        Selector()->UnlockViews();
        return keys != nullptr;
    }));
    // The white keys' lower halves, found by the keyboard's own hit test.
    auto keyPoint = [&](int32 note) {
        Selector()->LockViews();
        const CxRect frame = keys->Frame();
        CxPoint found(-1, -1);
        for (float x = frame.left; x < frame.right && found.x < 0; x += 1)
            if (keys->KeyAt(CxPoint(x, frame.bottom - 3)) == note)
                found = CxPoint(x + 2, frame.bottom - 3);
        Selector()->UnlockViews();
        return found;
    };
    for (const int32 note : {0, 4}) {
        const CxPoint at = keyPoint(note);
        ASSERT_GE(at.x, 0) << note;
        ASSERT_TRUE(UIDriver::Click(Selector(), at));
        ASSERT_TRUE(Idle());
    }
    EXPECT_EQ(palette->listConstrainNoteMask, 0x11);
    EXPECT_EQ(small->GetKeyMask(), 0x11u);
    // {C, E} keeps the major triad and drops the minor one.
    EXPECT_NE(listed().find(" M "), std::string::npos) << listed();
    EXPECT_EQ(listed().find(" m "), std::string::npos) << listed();
    while (Selector()->CountLayers() > 0)
        Selector()->CloseTopLayer(true);
    // The filter row's scale picker: D major with the scale filter on.
    CxMessage scaleOn(ChordPalette::kFilter);
    scaleOn.AddInt32("which", 0);
    scaleOn.AddInt32("value", 1);
    Selector()->PostMessage(&scaleOn);
    ASSERT_TRUE(Idle());
    auto* picker = dynamic_cast<ScaleController*>(
        viewsearch::FindIn(Selector(), Selector()->RootView(),
                           [](UIView* view) { return std::string(view->Name()) == "tabscale"; }));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetScale()->Base(), 0);
    // D chosen in it, on the press worker as a menu choice runs: the rebuild it causes frees the picker
    // only after the choice has returned.
    Selector()->AfterPresses([picker] { picker->OnBaseNoteChosen(2); });
    ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->CurrentScale().Base() == 2; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Labels("rootnote"), "D E F# G A B C#");
}

// In master-track mode the strip names where the edited section starts and offers its neighbours; a
// section that left the song asks for another.
TEST_F(ChordPaletteTest, TheMasterTrackLineNamesTheSectionAndAsksForItsNeighbours) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    auto text = [&](const char* wanted) {
        return viewsearch::FindIn(Selector(), Selector()->RootView(), [wanted](UIView* view) {
                   auto* label = dynamic_cast<UITextView*>(view);
                   return label != nullptr && std::string(label->Text()) == wanted;
               }) != nullptr;
    };
    // Without the main window's timecode the position is counted in beats from 1.
    const std::string at = "Chord At " + std::to_string(SectionAt(1)->position / 256 + 1);
    EXPECT_TRUE(text(at.c_str()));
    for (const char* name : {"nextchord", "previouschord"}) {
        UIView* button = viewsearch::FindIn(Selector(), Selector()->RootView(), [name](UIView* view) {
            return std::string(view->Name()) == name;
        });
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(UIDriver::Click(Selector(), viewsearch::Centre(button)));
        ASSERT_TRUE(Idle());
    }
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands[0], "nexC");
    EXPECT_EQ(commands[1], "prvC");
    EXPECT_TRUE(steps.empty());
    // The section leaves the song: the next rebuild forgets it.
    SongFragment* gone = SectionAt(1);
    song.GetLock().Lock();
    FirstLine(song)->RemoveChild(gone);
    song.GetLock().Unlock();
    palette->Open(SectionAt(0), true, CxPoint(-1, -1));
    ASSERT_TRUE(Idle());
    const std::string first = "Chord At " + std::to_string(SectionAt(0)->position / 256 + 1);
    EXPECT_TRUE(text(first.c_str()));
    palette->Open(gone, true, CxPoint(-1, -1));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return text(ChordPalette::kNoSectionText); }));
    delete gone;
}

TEST_F(ChordPaletteTest, ChordRowsHoldTenButtons) {
    // 25 chord types on the root: rows of 10, 10 and 5.
    MemoryChordLibrary many;
    many.Add("Major", ",M", {0, 4, 7});
    for (int16 i = 1; i < 25; ++i)
        many.Add(("Type" + std::to_string(i)).c_str(), ("t" + std::to_string(i)).c_str(), {0, i, 26});
    ChordLibrary::Scoped scoped(&many);
    CxMessage own;
    own.AddInt32("list_constrain", 0);
    preferences.AddMessage("chordpalette", own);
    Start(true);
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    std::vector<int32> rows;
    Selector()->LockViews();
    UIView* content = Selector()->FindView("root2");
    for (int32 i = 0; content != nullptr && i < content->CountChildren(); ++i) {
        if (std::string(content->ChildAt(i)->Name()) == "chordgrp")
            rows.push_back(content->ChildAt(i)->CountChildren());
    }
    Selector()->UnlockViews();
    EXPECT_EQ(rows, (std::vector<int32>{10, 10, 5}));
}

TEST_F(ChordPaletteTest, ChordListOrderAndNoteFilter) {
    std::vector<Chord> chords;
    const Scale major(0);
    ChordPalette::ListChords(nullptr, 0, 0, false, major, chords);
    auto index = [&](const char* name) {
        for (size_t i = 0; i < chords.size(); ++i) {
            if (std::string(chords[i].name) == name)
                return int32(i);
        }
        return -1;
    };
    ASSERT_GE(index("Minor"), 0);
    EXPECT_LT(index("Major"), index("Minor"));
    for (size_t i = 1; i < chords.size(); ++i)
        EXPECT_LE(chords[i - 1].Complexity(), chords[i].Complexity());
    // The mask {C, E} keeps C major and drops C minor; off, it has no effect.
    ChordPalette::ListChords(nullptr, 0, 0x11, true, major, chords);
    EXPECT_GE(index("Major"), 0);
    EXPECT_EQ(index("Minor"), -1);
    ChordPalette::ListChords(nullptr, 0, 0x11, false, major, chords);
    EXPECT_GE(index("Minor"), 0);
    // In C major on D, the scale filter keeps Dm and drops D major.
    ChordPalette::ListChords(&major, 2, 0, false, major, chords);
    EXPECT_GE(index("Minor"), 0);
    EXPECT_EQ(index("Major"), -1);
}

TEST_F(ChordPaletteTest, DeletedSectionRecordsNothing) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    SongFragment* gone = SectionAt(1);
    song.GetLock().Lock();
    FirstLine(song)->RemoveChild(gone);
    song.GetLock().Unlock();
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "D")));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(palette->EditedFragment(), nullptr);
    delete gone;
}

// With the phrase browser's one-click preview on, a phrase selected there sounds over the selector's
// chord (the browser's phrase instead of the chord, the source kept), and an emptied selection stops it.
TEST_F(ChordPaletteTest, ASelectedBrowserPhrasePreviewsOverTheSelectorsChord) {
    std::mutex mutex;
    std::vector<std::pair<uint32, std::string>> played;
    std::vector<uint32> stopped;
    UIWindow* askedIn = nullptr;
    PreviewCounter::SetPreviewFunctions(
        [&](uint32 flags, const Chord& chord, const Scale*, UIWindow* window) {
            Chord named = chord;
            std::lock_guard guard(mutex);
            askedIn = window;
            played.emplace_back(flags, named.DisplayName(false, 0, nullptr));
            return true;
        },
        [&](uint32 flags) {
            std::lock_guard guard(mutex);
            stopped.push_back(flags);
        },
        nullptr);
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    int phrase = 0;
    auto count = [&] {
        std::lock_guard guard(mutex);
        return played.size() + stopped.size();
    };
    // Off: nothing.
    app->RaiseEvent("PhraseSelected", nullptr, &phrase, 0, nullptr, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(count(), 0u);
    phrasePreviewOn = true;
    app->RaiseEvent("PhraseSelected", nullptr, &phrase, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return count() == 1; }));
    app->RaiseEvent("PhraseSelected", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return count() == 2; }));
    PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
    const uint32 source = palette->PreviewFlags() & ChordButtonSettings::kPreviewSourceMask;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].first, (palette->PreviewFlags() & ~0x7Cu) | 0x40u);
    EXPECT_NE(source, 0u);
    EXPECT_EQ(played[0].second, "G");
    // What the preview tells goes to the selector's own window.
    EXPECT_EQ(askedIn, palette->Window());
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0], played[0].first);
}

TEST_F(ChordPaletteTest, SelectionChangeFollowsTheSelectedSection) {
    Start();
    SectionAt(1)->selected = 1;
    app->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    // The edited section and its chord, G, once the selector's looper has taken the event.
    EXPECT_TRUE(looperstate::WaitUntil(Selector(), [&] {
        return palette->EditedFragment() == SectionAt(1) && palette->CurrentChord().base == 7 &&
               Selector()->IsIdle();
    }));
}

TEST_F(ChordPaletteTest, OpenForTheMasterTrackLeavesProgressionMode) {
    Start();
    ChordProgression empty;
    palette->OpenForProgression(&empty, "Mine", true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Mode() == ChordPalette::kForProgression; }));
    ASSERT_TRUE(Idle());
    // An empty progression shows one insert button and the numerals' placeholder.
    Selector()->LockViews();
    UIView* strip = Selector()->FindView("striprow");
    const int32 children = strip != nullptr ? strip->CountChildren() : -1;
    Selector()->UnlockViews();
    EXPECT_EQ(children, 1);
    // A secondary click makes the insert button the permanent insertion point: chords chosen one after
    // another line up there, in the progression, not the song.
    ASSERT_TRUE(ClickInsert(0, UIDriver::kSecondary));
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "F")));
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "G")));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->Progression().FormatChordLabels().Text(),
              std::string("[b]IV[/b][n][/n] - [b]V[/b][n][/n]"));
    EXPECT_TRUE(steps.empty());
    // A click on the permanent point ends it; a click on an insert button puts the current chord there,
    // as long as the chord before it.
    ASSERT_TRUE(ClickInsert(2, UIDriver::kPrimary));
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "A")));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->Progression().CountChords(), 2);
    ASSERT_TRUE(ClickInsert(0, UIDriver::kPrimary));
    EXPECT_EQ(palette->Progression().FormatChordLabels().Text(),
              std::string("[b]VI[/b][n][/n] - [b]IV[/b][n][/n] - [b]V[/b][n][/n]"));

    ASSERT_TRUE(OpenFor(SectionAt(0)));
    EXPECT_EQ(palette->Mode(), ChordPalette::kForMasterTrack);
    Selector()->LockViews();
    EXPECT_EQ(Selector()->FindView("striprow"), nullptr);
    Selector()->UnlockViews();
}

TEST_F(ChordPaletteTest, PreviewModeReplacesThePreviewSourceAndLeavingItGivesTheFlagsBack) {
    Start();
    const uint32 original = palette->PreviewFlags();
    palette->OpenForPreview(ChordPalette::kPreviewPhraseEditor);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !Selector()->IsHidden(); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->Mode(), ChordPalette::kForPreview);
    EXPECT_EQ(palette->PreviewFlags() & ChordButtonSettings::kPreviewWhatMask, 0x10u);
    EXPECT_EQ(palette->PreviewFlags() & ~ChordButtonSettings::kPreviewWhatMask,
              original & ~ChordButtonSettings::kPreviewWhatMask);
    // The strip's source choice: the browser's phrase.
    Selector()->LockViews();
    UIControl* browser = nullptr;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (auto* control = dynamic_cast<UIControl*>(view);
            control != nullptr && std::string(control->Label()) == "Preview Phrase Browser")
            browser = control;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    if (UIView* source = Selector()->FindView("previewsource"))
        walk(source);
    const CxRect frame = browser != nullptr ? browser->Frame() : CxRect();
    Selector()->UnlockViews();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(
        UIDriver::Click(Selector(), CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
    ASSERT_TRUE(looperstate::WaitUntil(
        Selector(), [&] { return palette->PreviewKind() == ChordPalette::kPreviewBrowserPhrase; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->PreviewFlags() & ChordButtonSettings::kPreviewWhatMask, 0x40u);
    // Meanwhile the chord buttons' options switch root position playing.
    CxMessage rootPosition(ChordPalette::kOption);
    rootPosition.AddInt32("code", int32(FourCC("pRoo")));
    Selector()->PostMessage(&rootPosition);
    ASSERT_TRUE(Idle());
    const uint32 changed = original ^ ChordButtonSettings::kPreviewRootPosition;
    // Opened again (another target, then one it does not know, which keeps the last): each opening saves
    // the flags as they are, with the source the musician had before preview mode replaced it.
    palette->OpenForPreview(ChordPalette::kPreviewSelectedPhrase);
    palette->OpenForPreview(7);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->PreviewKind(), ChordPalette::kPreviewSelectedPhrase);
    EXPECT_EQ(palette->PreviewFlags() & ChordButtonSettings::kPreviewWhatMask, 0x20u);
    EXPECT_EQ(palette->SavedPreviewFlags(), changed);
    ChordProgression empty;
    palette->OpenForProgression(&empty, "Mine", true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Mode() == ChordPalette::kForProgression; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->PreviewFlags(), changed);
    EXPECT_EQ(palette->SavedPreviewFlags(), 0u);
    // Entered again after leaving: saved afresh, and given back again on leaving.
    palette->OpenForPreview(ChordPalette::kPreviewPhraseEditor);
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Mode() == ChordPalette::kForPreview; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->SavedPreviewFlags(), changed);
    palette->OpenForProgression(&empty, "Mine", true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Mode() == ChordPalette::kForProgression; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->PreviewFlags(), changed);
}

TEST_F(ChordPaletteTest, HeldMidiNotesApplyAndAReleaseKeepsTheChord) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    auto press = [&](uint32 note, bool down, int32 held) {
        RTMidiEngine::ProcessInput((down ? 0x90u : 0x80u) | note << 8 | (down ? 100u : 0u) << 16, uint32(-1),
                                   midi.get());
        return looperstate::WaitUntil(Selector(), [&] { return palette->HeldNoteCount() == held; }) && Idle();
    };
    ASSERT_TRUE(press(62, true, 1));
    ASSERT_TRUE(press(65, true, 2));
    EXPECT_TRUE(steps.empty());
    ASSERT_TRUE(press(69, true, 3));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(SectionAt(0)->chord.base, 2);
    EXPECT_STREQ(SectionAt(0)->chord.name, "Minor");
    ASSERT_TRUE(press(65, false, 2));
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_STREQ(SectionAt(0)->chord.name, "Minor");
    ASSERT_TRUE(press(65, true, 3));
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(ChordPaletteTest, StoredSizesAndFlagsAreCheckedOnLoad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ChordPalette::IsUsableSize(CxRect(0, 0, nan, 300)));
    EXPECT_FALSE(ChordPalette::IsUsableSize(CxRect(0, 0, 1e9f, 300)));
    EXPECT_FALSE(ChordPalette::IsUsableSize(CxRect(0, 0, -1, -1)));
    EXPECT_TRUE(ChordPalette::IsUsableSize(CxRect(0, 0, 640, 480)));

    // A first run stores a size for the Circle Of Fifths (a tab that can take more room), a colour mode
    // and preview flags of 0.
    Start(true);
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage circle(ChordPalette::kMainTab);
    circle.AddInt32("tab", ChordPalette::kCircleTab);
    Selector()->PostMessage(&circle);
    ASSERT_TRUE(Idle());
    const CxRect preferred = Selector()->Bounds();
    Selector()->ResizeTo(840, 600);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->Bounds().Width() == 840; }) && Idle());
    palette->Settings().SetColorMode(ChordButtonSettings::kColorConsonance);
    palette->Settings().SetPreviewFlags(0);
    palette.reset();

    // The next run opens on that tab at that size; the flags come back usable (a source and a content)
    // and the mode as stored.
    Start(true);
    EXPECT_EQ(palette->Settings().PreviewFlags(), 9u);
    EXPECT_EQ(palette->Settings().ColorMode(), ChordButtonSettings::kColorConsonance);
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    EXPECT_EQ(palette->Tab(), ChordPalette::kCircleTab);
    EXPECT_EQ(Selector()->Bounds().Width(), 840);
    EXPECT_EQ(Selector()->Bounds().Height(), 600);
    palette.reset();

    // Sizes that no screen holds open at the preferred size.
    for (const CxRect& stored : {CxRect(0, 0, 1e9f, 400), CxRect(0, 0, nan, nan)}) {
        CxMessage own;
        ASSERT_EQ(preferences.FindMessage("chordpalette", &own), kCxOk);
        own.ReplaceRect("window_sizes_3", stored, 0);
        preferences.ReplaceMessage("chordpalette", own);
        Start(true);
        ASSERT_TRUE(OpenFor(SectionAt(0)));
        EXPECT_EQ(Selector()->Bounds().Width(), preferred.Width());
        EXPECT_EQ(Selector()->Bounds().Height(), preferred.Height());
        palette.reset();
    }
}

TEST_F(ChordPaletteTest, GeneratedProgressionKeepsTheOldLengths) {
    ShippedMajorRules rules;
    Start();
    ChordProgression old;
    for (int32 length : {256, 512, 768}) {
        Chord chord = Chord::ChordFromText("C");
        chord.length = length;
        old.AddChord(chord);
    }
    palette->OpenForProgression(&old, "Mine", true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 3; }) &&
        Idle());
    palette->lastChordCount = 8;
    palette->lastRuleSet = ShippedMajorRules::kName;
    palette->PostWhat(ChordPalette::kGenerate, true, 0);
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 8; }) &&
        Idle());
    std::vector<int32> lengths;
    for (int32 i = 0; i < 8; ++i)
        lengths.push_back(palette->Progression().ChordAt(i)->length);
    EXPECT_EQ(lengths, (std::vector<int32>{256, 512, 768, 768, 768, 768, 768, 768}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(steps.empty());

    // A rule set the library does not have is reported in the selector and changes nothing.
    palette->lastRuleSet = "No Such Rules";
    palette->PostWhat(ChordPalette::kGenerate, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return SelectorShows("Could not find rule set."); }) && Idle());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(palette->Progression().CountChords(), 8);
    palette.reset();
}

TEST_F(ChordPaletteTest, TheLengthMenuOfAStripChordChangesTheProgression) {
    Start();
    ChordProgression old;
    for (int32 length : {320, 0}) {
        Chord chord = Chord::ChordFromText("C");
        chord.length = length;
        old.AddChord(chord);
    }
    palette->OpenForProgression(&old, "Mine", true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 2; }) &&
        Idle());
    std::vector<UIChordButton*> strip = Buttons("stripchord");
    ASSERT_EQ(strip.size(), 2u);
    UIControl* link = strip[0]->LengthLink();
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->Label(), "1/4 + 1/16");
    Selector()->LockViews();
    const CxRect frame = link->Frame();
    Selector()->UnlockViews();
    const auto x = int32_t((frame.left + frame.right) / 2), y = int32_t((frame.top + frame.bottom) / 2);
    UIDriver::Headless(Selector())->InjectClicks(x, y, 1, 1, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("2/4"));
    // The quarters change, the sixteenth stays; the chord without a length takes the chosen one.
    ASSERT_TRUE(looperstate::WaitUntil(Selector(),
                                       [&] { return palette->Progression().ChordAt(0)->length == 576; }) &&
                Idle());
    EXPECT_EQ(palette->Progression().ChordAt(1)->length, 512);
    strip = Buttons("stripchord");
    ASSERT_EQ(strip.size(), 2u);
    EXPECT_STREQ(strip[1]->LengthLink()->Label(), "2/4");
}

TEST_F(ChordPaletteTest, OptionsMenuRecoloursTheChordButtons) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    Selector()->LockViews();
    UIView* options = Selector()->FindView("options");
    const std::string help = options != nullptr && options->HelpText() != nullptr ? options->HelpText() : "";
    Selector()->UnlockViews();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(help, "Chord display/preview/MIDI input options.");
    ASSERT_TRUE(ChooseOption("Color: By Common Notes"));
    ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->Settings().ColorMode() == 3; }) &&
                Idle());
    const Chord current = palette->CurrentChord();
    UIChordButton* suspended = ButtonLabelled("listchord", "sus4");
    UIChordButton* major = ButtonLabelled("listchord", "M");
    ASSERT_NE(major, nullptr);
    EXPECT_EQ(major->FaceColor(), 0xFF64E380u);
    ASSERT_NE(suspended, nullptr);
    EXPECT_EQ(suspended->FaceColor(), UIChordButton::CommonNotesColor(suspended->GetChord(), current));
    EXPECT_NE(suspended->FaceColor(), major->FaceColor());
    // The legend of the mode opens below the field.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->CountLayers() == 1; }));
    UILayer* legend = Selector()->LayerAt(0);
    EXPECT_NE(viewsearch::FindIn(Selector(), legend != nullptr ? legend->view : nullptr,
                                 [](UIView* view) {
                                     auto* text = dynamic_cast<UITextView*>(view);
                                     return text != nullptr && text->Text() != nullptr &&
                                            std::string(text->Text()) == ": Includes current chord notes";
                                 }),
              nullptr);
}

TEST_F(ChordPaletteTest, CloseHidesAndEachTabKeepsItsSize) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    UIDriver::Headless(Selector())->InjectCloseRequest();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->IsHidden(); }));
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    const CxRect list = Selector()->Bounds();
    CxMessage circle(ChordPalette::kMainTab);
    circle.AddInt32("tab", ChordPalette::kCircleTab);
    Selector()->PostMessage(&circle);
    ASSERT_TRUE(Idle());
    Selector()->ResizeTo(840, 600);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->Bounds().Width() == 840; }));
    CxMessage other(ChordPalette::kMainTab);
    other.AddInt32("tab", 0);
    Selector()->PostMessage(&other);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->Tab(), 0);
    EXPECT_EQ(palette->WindowSize(ChordPalette::kCircleTab).Width(), 840);
    EXPECT_EQ(Selector()->Bounds().Width(), list.Width());
    EXPECT_EQ(Selector()->Bounds().Height(), list.Height());
    Selector()->PostMessage(&circle);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->Bounds().Width() == 840; }) && Idle());
    EXPECT_EQ(palette->Tab(), ChordPalette::kCircleTab);
    EXPECT_EQ(Selector()->Bounds().Height(), 600);
}

// Clicks the selector's mode tab whose page carries the tag, as the musician does.
bool ClickModeTab(UIWindow* selector, int32 tag) {
    return ClickSelectorTab(selector, tag, "modetabs");
}

// From the Palette back to the Chord List, in each mode and after each way of reaching it: the window takes
// the smaller layout, and where the Palette was but the Chord List is not, none of the Palette shows. A
// window kept at the taller size of a progression's strip once left the Palette's lower rows below a
// master-track or preview Chord List that could not fill it; a window dragged larger did the same.
TEST_F(ChordPaletteTest, TheChordListLeavesNoneOfThePaletteOutsideItsLayout) {
    const struct {
        const char* route;
        std::function<bool()> reach;
        // The strip's generate dialog open over the Palette, which the first press on a tab closes.
        bool dialog = false;
    } routes[] = {
        {"for the master track", [&] { return OpenFor(SectionAt(0)); }},
        {"for a progression",
         [&] {
             return OpenForChords({"C", "Am"}, 1024);
         }},
        {"for preview",
         [&] {
             palette->OpenForPreview(ChordPalette::kPreviewPhraseEditor);
             return UIDriver::WaitUntil([&] { return Selector() != nullptr && !Selector()->IsHidden(); }) &&
                    Idle();
         }},
        {"for the master track after a progression",
         [&] {
             return OpenForChords({"C", "Am"}, 1024) &&
                    ClickModeTab(Selector(), ChordPalette::kForMasterTrack) && Idle() &&
                    palette->Mode() == ChordPalette::kForMasterTrack;
         }},
        {"for preview after a progression",
         [&] {
             return OpenForChords({"C", "Am"}, 1024) && ClickModeTab(Selector(), ChordPalette::kForPreview) &&
                    Idle() && palette->Mode() == ChordPalette::kForPreview;
         }},
        {"for a progression, behind the generate dialog",
         [&] {
             return OpenForChords({"C", "Am"}, 1024);
         },
         true},
    };
    const auto dialogShown = [&] { return SelectorShows("Generate Chord Progression"); };
    const auto rootFrame = [&] {
        Selector()->LockViews();
        const CxRect frame = Selector()->RootView()->Frame();
        Selector()->UnlockViews();
        return frame;
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.route);
        palette.reset();
        app.reset();
        Start();
        ASSERT_TRUE(route.reach());
        ASSERT_EQ(palette->Tab(), ChordPalette::kChordListTab);
        ASSERT_TRUE(ClickSelectorTab(Selector(), ChordPalette::kPaletteTab) && Idle());
        ASSERT_EQ(palette->Tab(), ChordPalette::kPaletteTab);
        if (route.dialog) {
            Selector()->LockViews();
            UIView* generate = Selector()->FindView("generate");
            const CxRect button = generate != nullptr ? generate->Frame() : CxRect();
            Selector()->UnlockViews();
            ASSERT_NE(generate, nullptr);
            ASSERT_TRUE(UIDriver::Click(Selector(), button.Center()) && UIDriver::WaitUntil(dialogShown) &&
                        Idle());
        }
        int32_t paletteWidth = 0, paletteHeight = 0;
        const std::vector<uint32_t> shown =
            UIDriver::Headless(Selector())->PresentedImage(&paletteWidth, &paletteHeight);

        ASSERT_TRUE(ClickSelectorTab(Selector(), ChordPalette::kChordListTab) && Idle());
        if (route.dialog) {
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return !dialogShown(); }) && Idle());
            if (palette->Tab() != ChordPalette::kChordListTab) {
                ASSERT_TRUE(ClickSelectorTab(Selector(), ChordPalette::kChordListTab) && Idle());
            }
        }
        ASSERT_EQ(palette->Tab(), ChordPalette::kChordListTab);
        const CxRect layout = rootFrame();
        ASSERT_LT(layout.Height(), float(paletteHeight)) << "the Chord List is the smaller layout";
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> now = UIDriver::Headless(Selector())->PresentedImage(&width, &height);
        EXPECT_LE(float(width), layout.Width());
        EXPECT_LE(float(height), layout.Height());
        int32 left = 0;
        for (int32_t y = 0; y < std::min(height, paletteHeight); ++y)
            for (int32_t x = 0; x < std::min(width, paletteWidth); ++x)
                if (!layout.Contains(CxPoint(float(x) + 0.5f, float(y) + 0.5f)) &&
                    now[size_t(y) * size_t(width) + size_t(x)] ==
                        shown[size_t(y) * size_t(paletteWidth) + size_t(x)])
                    ++left;
        EXPECT_EQ(left, 0) << "pixels of the Palette outside the Chord List's " << layout.Width() << " x "
                           << layout.Height() << " in a window of " << width << " x " << height;
        // Nor can the window's edge be dragged past what the layout fills.
        UIDriver::Headless(Selector())->InjectResize(width + 200, height + 200);
        ASSERT_TRUE(Idle());
        const CxRect dragged = rootFrame();
        EXPECT_LE(Selector()->Bounds().Width(), dragged.Width());
        EXPECT_LE(Selector()->Bounds().Height(), dragged.Height());
    }
}

} // namespace

// The strip's buttons: the naming choice follows the first chord and converts the chords, "Drag!" drags
// a copy (or says there is nothing), "Save..." stores under the chords' names and asks before replacing,
// and "Reset" asks until told not to.
TEST_F(ChordPaletteTest, StripButtonsDragSaveResetAndRename) {
    TempFolder folder;
    ChordProgressionDB library(folder.Path().c_str());
    ChordProgressionDB* previous = gChordProgressionDB;
    gChordProgressionDB = &library;
    ModalScriptScope script;
    // The progression browser's context, which takes a request to select a stored record.
    static Recorder* shown = nullptr;
    Recorder revealed;
    shown = &revealed;
    Context browser("ProgressionDB");
    browser.handler = [](Context*, CxMessage* message) -> int32 {
        const char* name = nullptr;
        const char* group = "";
        if (message->what == FourCC("SlSt") && message->FindString("name", &name) == kCxOk) {
            message->FindString("group", &group);
            shown->push_back((std::string(group) + "/" + name).c_str());
        }
        return 1;
    };
    Start();
    ChordProgression old;
    for (const char* text : {"C", "F"}) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 256;
        old.AddChord(chord);
    }
    palette->OpenForProgression(&old, "Mine", true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 2; }) &&
        Idle());
    auto view = [&](const char* name) {
        Selector()->LockViews();
        UIView* found = Selector()->FindView(name);
        Selector()->UnlockViews();
        return found;
    };
    auto press = [&](const char* name) {
        UIView* found = view(name);
        if (found == nullptr)
            return false;
        Selector()->LockViews();
        const CxPoint centre = found->Frame().Center();
        Selector()->UnlockViews();
        return UIDriver::Click(Selector(), centre) && Idle();
    };
    // A pop-up still fading out takes the next press: the strip's buttons are pressed once all are gone.
    auto pressStrip = [&](const char* name) {
        return UIDriver::WaitUntil([&] { return Selector()->CountLayers() == 0; }) && press(name);
    };
    ASSERT_NE(view("naming"), nullptr);
    EXPECT_STREQ(static_cast<UIControl*>(view("naming"))->Label(), "C, D, E...");

    std::mutex dragMutex;
    std::vector<CxMessage> drags;
    std::vector<uint8> shownPixels;
    CxRect shownBounds;
    CxPoint shownHot;
    Selector()->SetDragHandler([&](const CxMessage& message, const CxBufferWindow* image, CxPoint hot) {
        std::lock_guard guard(dragMutex);
        EXPECT_NE(image, nullptr);
        drags.push_back(message);
        if (image != nullptr) {
            shownBounds = image->Bounds();
            shownPixels.assign(image->Pixels(), image->Pixels() + image->ByteSize());
        }
        shownHot = hot;
    });
    ASSERT_TRUE(pressStrip("drag"));
    {
        std::lock_guard guard(dragMutex);
        ASSERT_EQ(drags.size(), 1u);
        EXPECT_EQ(drags[0].what, FourCC("DRpr"));
        ChordProgression dropped;
        ASSERT_TRUE(FindProgression(drags[0], "chordprogression", dropped));
        ASSERT_EQ(dropped.CountChords(), 2);
        EXPECT_EQ(dropped.ChordAt(1)->base, 5);
        // The drag shows the progression's card: its chord names and length.
        CxPoint hot;
        const std::unique_ptr<CxBufferWindow> card = ProgressionDragImage(dropped, &hot);
        EXPECT_EQ(shownBounds, card->Bounds());
        EXPECT_EQ(shownPixels, std::vector<uint8>(card->Pixels(), card->Pixels() + card->ByteSize()));
        EXPECT_EQ(shownHot, CxPoint(3, 3));
    }

    // Saved under the chords' names in the group it came with; the same name again is asked about.
    ASSERT_TRUE(pressStrip("save"));
    ASSERT_NE(view("labl"), nullptr);
    EXPECT_EQ(std::string(static_cast<UITextControlWin32*>(view("grp"))->TextString().Text()), "Mine");
    EXPECT_EQ(std::string(static_cast<UITextControlWin32*>(view("labl"))->TextString().Text()),
              "{list of chords}");
    ASSERT_TRUE(press("OK"));
    CxString names;
    palette->Progression().FormatChordList(names);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return library.CountRecords() == 1; }) && Idle());
    EXPECT_EQ(std::string(names.Text()), "C - F");
    EXPECT_EQ(library.FindProgression("C - F", "Mine", nullptr), 0);
    EXPECT_STREQ(palette->Progression().GetName(), "C - F");
    // The progression browser is asked to select and show the new record.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return revealed.size() == 1; }));
    EXPECT_EQ(revealed[0], "Mine/C - F");
    script.Button(1);
    ASSERT_TRUE(pressStrip("save"));
    EXPECT_EQ(std::string(static_cast<UITextControlWin32*>(view("labl"))->TextString().Text()), "C - F");
    ASSERT_TRUE(press("OK"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return script.Records().size() == 1; }) && Idle());
    EXPECT_EQ(script.Records()[0].title, "Progression exists");
    EXPECT_EQ(library.CountRecords(), 1);

    // Letters become degrees of the scale.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->CountLayers() == 0; }));
    {
        Selector()->LockViews();
        const CxPoint centre = view("naming")->Frame().Center();
        Selector()->UnlockViews();
        NativeWindowHeadless* native = UIDriver::Headless(Selector());
        native->InjectClicks(int32_t(centre.x), int32_t(centre.y), 1, 1, 0);
    }
    ASSERT_TRUE(UIDriver::ChooseMenuItem("I, II, III..."));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().ChordAt(0)->degree != 0; }) &&
        Idle());
    EXPECT_STREQ(static_cast<UIControl*>(view("naming"))->Label(), "I, II, III...");

    // "Reset" asks; Cancel keeps the chords but the ticked box is kept, and the next reset just empties.
    ASSERT_TRUE(pressStrip("reset"));
    ASSERT_NE(view("dontask"), nullptr);
    ASSERT_TRUE(press("dontask"));
    ASSERT_TRUE(press("Cancel"));
    ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->doNotAskReset == 1; }));
    EXPECT_EQ(palette->Progression().CountChords(), 2);
    ASSERT_TRUE(pressStrip("reset"));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 0; }) &&
        Idle());
    EXPECT_EQ(view("dontask"), nullptr);

    // Nothing to drag: a notice, no drag (the lone insert button's hint is up meanwhile).
    ASSERT_TRUE(press("drag"));
    auto noticeShown = [&] {
        bool said = false;
        Selector()->LockViews();
        std::function<void(UIView*)> walk = [&](UIView* shown) {
            if (auto* text = dynamic_cast<UITextView*>(shown); text != nullptr && text->Text() != nullptr)
                said = said || std::string(text->Text()) == "Nothing to drag,\nEmpty progression.";
            for (int32 i = 0; i < shown->CountChildren(); ++i)
                walk(shown->ChildAt(i));
        };
        for (int32 i = 0; i < Selector()->CountLayers(); ++i)
            walk(Selector()->LayerAt(i)->view);
        Selector()->UnlockViews();
        return said;
    };
    EXPECT_TRUE(UIDriver::WaitUntil(noticeShown));
    {
        std::lock_guard guard(dragMutex);
        EXPECT_EQ(drags.size(), 1u);
    }
    palette.reset();
    gChordProgressionDB = previous;
}

// The generate dialog over a rules library in a folder of its own, with a set that names no start chord.
class GenerateDialogTest : public ChordPaletteTest {
protected:
    void SetUp() override {
        ChordPaletteTest::SetUp();
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        auto* empty = new ChordProgressionRule();
        empty->SetName("Startless");
        rules->StoreRuleSet(empty);
        previousRules = gChordRulesDB;
        gChordRulesDB = rules.get();
    }
    void TearDown() override {
        ChordPaletteTest::TearDown();
        gChordRulesDB = previousRules;
        rules.reset();
    }
    // The selector in progression mode over chords of those lengths.
    bool StartWith(const std::vector<int32>& lengths) {
        Start();
        ChordProgression old;
        for (int32 length : lengths) {
            Chord chord = Chord::ChordFromText("C");
            chord.length = length;
            old.AddChord(chord);
        }
        palette->OpenForProgression(&old, "Mine", true, CxPoint(-1, -1));
        return looperstate::WaitUntil(Selector(),
                                      [&] {
                                          return palette->Mode() == ChordPalette::kForProgression &&
                                                 palette->Progression().CountChords() ==
                                                     int32(lengths.size());
                                      }) &&
               Idle();
    }
    UIView* View(const char* name) {
        Selector()->LockViews();
        UIView* found = Selector()->FindView(name);
        Selector()->UnlockViews();
        return found;
    }
    bool Press(const char* name, int32_t button = UIDriver::kPrimary) {
        UIView* found = View(name);
        if (found == nullptr)
            return false;
        Selector()->LockViews();
        const CxPoint centre = found->Frame().Center();
        Selector()->UnlockViews();
        return UIDriver::Click(Selector(), centre, button) && Idle();
    }
    bool OpenDialog() {
        return UIDriver::WaitUntil([&] { return Selector()->CountLayers() == 0; }) && Press("generate") &&
               UIDriver::WaitUntil([&] { return View("generatecount") != nullptr; }) && Idle();
    }
    SliderControl* Slider(const char* name) { return static_cast<SliderControl*>(View(name)); }
    // A press on the slider's bar where the value lies.
    bool SetSlider(const char* name, float value) {
        SliderControl* slider = Slider(name);
        if (slider == nullptr)
            return false;
        Selector()->LockViews();
        const CxRect frame = slider->Frame();
        const float t = (value - slider->Minimum()) / (slider->Maximum() - slider->Minimum());
        const CxPoint at(frame.left + 1 + t * (frame.Width() - 2), frame.top + slider->BarHeight() / 2);
        Selector()->UnlockViews();
        return UIDriver::Click(Selector(), at) && Idle();
    }

    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules;
    ChordRulesDB* previousRules = nullptr;
};

TEST_F(GenerateDialogTest, APrimaryClickOpensTheDialogAndASecondaryOneGeneratesAtOnce) {
    ASSERT_TRUE(StartWith({256, 256}));
    palette->lastRuleSet = rules->RuleSetAt(0)->GetName();
    palette->lastChordCount = 6;
    ASSERT_TRUE(Press("generate", UIDriver::kSecondary));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 6; }) &&
        Idle());
    EXPECT_EQ(View("generatecount"), nullptr);
    EXPECT_EQ(Selector()->CountLayers(), 0);
    ASSERT_TRUE(OpenDialog());
    EXPECT_EQ(palette->Progression().CountChords(), 6);
    // "OK" generates with the dialog's count: the larger of 4 and the strip's chords.
    ASSERT_TRUE(Press("OK"));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 6; }) &&
        Idle());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(GenerateDialogTest, OpeningStoresTheChordCountOfTheStrip) {
    const struct {
        int32 chords, stored;
        float shown;
    } cases[] = {{2, 4, 4}, {12, 12, 12}, {40, 40, 30}};
    for (const auto& c : cases) {
        ASSERT_TRUE(StartWith(std::vector<int32>(size_t(c.chords), 256))) << c.chords;
        palette->lastChordCount = 8;
        ASSERT_TRUE(OpenDialog()) << c.chords;
        EXPECT_EQ(palette->lastChordCount, c.stored) << c.chords;
        EXPECT_EQ(Slider("generatecount")->GetValue(), c.shown) << c.chords;
        if (c.chords == 40) {
            // Unless the slider moves, "OK" generates the stored count beyond the slider's end.
            ASSERT_TRUE(Press("OK"));
            ASSERT_TRUE(looperstate::WaitUntil(Selector(),
                                               [&] { return palette->Progression().CountChords() == 40; }));
        }
        ASSERT_TRUE(Idle());
        palette.reset();
    }
}

TEST_F(GenerateDialogTest, ControlsStoreTheirOptionsAtOnceAndCancelKeepsThem) {
    ASSERT_TRUE(StartWith({256, 512, 768}));
    palette->lastRuleSet = "Gone Away";
    ASSERT_TRUE(OpenDialog());
    // A stored set the library lacks gives way to its first set.
    EXPECT_STREQ(palette->lastRuleSet.Text(), rules->RuleSetAt(0)->GetName());
    EXPECT_EQ(Slider("generatediversity")->GetValue(), 50);
    ASSERT_TRUE(SetSlider("generatediversity", 73));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::fabs(palette->lastChordDiversity - 0.73f) < 1e-5f; }))
        << palette->lastChordDiversity;
    // The degree buttons follow the borrowed count; the mask stays.
    EXPECT_FALSE(View("borroweddegrees")->IsEnabled());
    ASSERT_TRUE(SetSlider("generateborrowed", 1));
    ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->lastBorrowedCount == 1; }) &&
                Idle());
    EXPECT_TRUE(View("borroweddegrees")->IsEnabled());
    ASSERT_TRUE(SetSlider("generateborrowed", 0));
    ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->lastBorrowedCount == 0; }) &&
                Idle());
    EXPECT_FALSE(View("borroweddegrees")->IsEnabled());
    EXPECT_EQ(palette->lastBorrowedDegrees, 127);
    ASSERT_TRUE(SetSlider("generatecount", 9));
    ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->lastChordCount == 9; }));
    ASSERT_TRUE(Press("Cancel"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->CountLayers() == 0; }) && Idle());
    EXPECT_EQ(palette->Progression().CountChords(), 3);
    EXPECT_EQ(palette->lastChordCount, 9);
    // "OK" over three chords of lengths a, b, c: the new chords keep them, the last one repeated.
    ASSERT_TRUE(OpenDialog());
    ASSERT_TRUE(SetSlider("generatecount", 8));
    ASSERT_TRUE(Press("OK"));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 8; }) &&
        Idle());
    std::vector<int32> lengths;
    for (int32 i = 0; i < 8; ++i)
        lengths.push_back(palette->Progression().ChordAt(i)->length);
    EXPECT_EQ(lengths, (std::vector<int32>{256, 512, 768, 768, 768, 768, 768, 768}));
    // The strip names its letter chords in the current scale.
    EXPECT_EQ(palette->Progression().ChordAt(0)->degree, 0);
}

TEST_F(GenerateDialogTest, ASetWithoutStartChordsIsToldAndEmptiesTheStrip) {
    ASSERT_TRUE(StartWith({256, 256}));
    palette->lastRuleSet = "Startless";
    palette->PostWhat(ChordPalette::kGenerate, true, 0);
    // Told in the selector window, where the button was pressed.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return SelectorShows(ChordPalette::kNoStartChord); }) && Idle());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(palette->Progression().CountChords(), 0);
    EXPECT_STREQ(palette->Progression().GetName(), "");
}

// With no rule set named, neither stored nor by the song, nothing stands in: the selector says so and
// the strip keeps its chords.
TEST_F(GenerateDialogTest, WithoutANamedRuleSetNothingIsGenerated) {
    ASSERT_TRUE(StartWith({256, 256}));
    palette->lastRuleSet = "";
    song.GetRoot()->ruleSetName.SetTo("");
    const std::string named = palette->Progression().GetName();
    palette->PostWhat(ChordPalette::kGenerate, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return SelectorShows("Could not find rule set."); }) && Idle());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(palette->Progression().CountChords(), 2);
    EXPECT_EQ(palette->Progression().GetName(), named);
}

TEST_F(GenerateDialogTest, ARuleSetChosenInThePopupIsStored) {
    ASSERT_TRUE(StartWith({256}));
    palette->lastRuleSet = rules->RuleSetAt(0)->GetName();
    ASSERT_TRUE(OpenDialog());
    std::vector<RuleSetMenuItem> items;
    FillRuleSetMenu(rules.get(), items, nullptr);
    ASSERT_GE(items.size(), 2u);
    UIView* popup = View("generaterules");
    ASSERT_NE(popup, nullptr);
    Selector()->LockViews();
    const CxPoint centre = popup->Frame().Center();
    Selector()->UnlockViews();
    NativeWindowHeadless* native = UIDriver::Headless(Selector());
    native->InjectClicks(int32_t(centre.x), int32_t(centre.y), UIDriver::kPrimary, 1, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem(items[1].label));
    // The choice reaches the palette on its looper: read once the press and the looper are done.
    ASSERT_TRUE(UIDriver::WaitIdle(Selector()));
    EXPECT_EQ(palette->lastRuleSet, CxString(items[1].rulename.c_str())) << palette->lastRuleSet.Text();
    ASSERT_TRUE(Press("Cancel"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Selector()->CountLayers() == 0; }) && Idle());
}

// An inserted chord is as long as the chord before its place, the first chord at the front, and the
// current chord in an empty progression, whose lone insert button is the highlighted one with a hint.
// A section brings its rule set along; the phrase editor brings its scale and chord, previews its phrase
// and edits no section, and a rule set without start chords gives way to the one for the scale.
TEST_F(GenerateDialogTest, OpeningForASectionOrThePhraseEditorTakesItsHarmonyAndRules) {
    Start();
    song.GetRoot()->ruleSetName.SetTo("Startless");
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    EXPECT_STREQ(palette->Rules().GetName(), "Startless");

    Scale minor;
    minor.SetByName("Minor", 9);
    const Chord am = Chord::ChordFromText("Am");
    palette->OpenForPhraseEditor(&minor, &am, true, CxPoint(-1, -1));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Mode() == ChordPalette::kForPreview; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->PreviewKind(), ChordPalette::kPreviewPhraseEditor);
    EXPECT_EQ(palette->LastFragment(), SectionAt(1));
    Chord shown = palette->CurrentChord();
    EXPECT_STREQ(shown.DisplayName(false, 0, nullptr), "Am");
    EXPECT_EQ(palette->CurrentScale().Base(), 9);
    EXPECT_STREQ(palette->Rules().GetName(), RuleSetNameForScale(&minor));
    EXPECT_GT(palette->Rules().start_rules.CountItems(), 0);

    // A chord chosen now changes no section.
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "D")));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(steps.empty());
    Chord second = *SectionAt(1)->GetChord();
    EXPECT_STREQ(second.DisplayName(false, 0, nullptr), "G");
}

// Colouring by chord suggestion on the Palette: the section's rule set, taken when the selector opened for
// it, greens the chords it suggests after the current chord and leaves the others grey.
TEST_F(GenerateDialogTest, ThePaletteColoursBySuggestionFromTheSectionsRules) {
    Start();
    song.GetRoot()->ruleSetName.SetTo("Default Major Scale Rules");
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_STREQ(palette->Rules().GetName(), "Default Major Scale Rules");
    CxMessage tab(ChordPalette::kMainTab);
    tab.AddInt32("tab", ChordPalette::kPaletteTab);
    Selector()->PostMessage(&tab);
    CxMessage colour(ChordPalette::kOption);
    colour.AddInt32("code", int32(FourCC("col4")));
    Selector()->PostMessage(&colour);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(palette->Settings().ColorMode(), ChordButtonSettings::kColorSuggestion);
    // What a chord no rule suggests shows.
    Chord plain = Chord::ChordFromText("C"), from = plain;
    const uint32 grey = UIChordButton::SuggestionColor(plain, from, nullptr, ChordProgressionRule());
    int32 suggested = 0, others = 0;
    Selector()->LockViews();
    Chord current = palette->CurrentChord();
    for (UIChordButton* button : palette->ListGroup().buttons) {
        Chord shown = button->GetChord();
        const uint32 expected =
            UIChordButton::ColorFor(ChordButtonSettings::kColorSuggestion, shown, &current,
                                    &palette->CurrentScale(), &palette->Rules());
        EXPECT_EQ(button->FaceColor(), expected) << button->LabelText();
        (expected == grey ? others : suggested) += 1;
    }
    Selector()->UnlockViews();
    EXPECT_GT(suggested, 0);
    EXPECT_GT(others, 0);
}

TEST_F(GenerateDialogTest, InsertedChordsTakeTheirNeighboursLength) {
    ASSERT_TRUE(StartWith({768, 256}));
    ASSERT_TRUE(ClickInsert(2, UIDriver::kPrimary)); // after the last
    ASSERT_TRUE(ClickInsert(1, UIDriver::kPrimary)); // between the first two
    ASSERT_TRUE(ClickInsert(0, UIDriver::kPrimary)); // at the front
    std::vector<int32> lengths;
    for (int32 i = 0; i < palette->Progression().CountChords(); ++i)
        lengths.push_back(palette->Progression().ChordAt(i)->length);
    EXPECT_EQ(lengths, (std::vector<int32>{768, 768, 768, 256, 256}));
    palette.reset();

    ASSERT_TRUE(StartWith({}));
    Selector()->LockViews();
    UIView* row = Selector()->FindView("striprow");
    const uint32 style = row != nullptr && row->CountChildren() == 1
                             ? static_cast<UIChordInsertButton*>(row->ChildAt(0))->Style()
                             : 0;
    Selector()->UnlockViews();
    EXPECT_EQ(style, 11u);
    const int32 current = palette->CurrentChord().length;
    ASSERT_TRUE(ClickInsert(0, UIDriver::kPrimary));
    ASSERT_EQ(palette->Progression().CountChords(), 1);
    EXPECT_EQ(palette->Progression().ChordAt(0)->length, current);
}

// A strip chord's menu deletes that chord, or with chords selected by Ctrl-click all of them at once.
TEST_F(GenerateDialogTest, AStripChordsMenuDeletesItOrTheSelectedChords) {
    ASSERT_TRUE(StartWith({256, 512, 768, 1024}));
    const auto lengths = [&] {
        std::vector<int32> found;
        for (int32 i = 0; i < palette->Progression().CountChords(); ++i)
            found.push_back(palette->Progression().ChordAt(i)->length);
        return found;
    };
    const auto centre = [&](size_t index) {
        std::vector<UIChordButton*> strip = Buttons("stripchord");
        Selector()->LockViews();
        const CxRect frame = index < strip.size() ? strip[index]->Label()->Frame() : CxRect();
        Selector()->UnlockViews();
        return CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    };
    const auto menuOn = [&](size_t index, const char* item) {
        const CxPoint at = centre(index);
        NativeWindowHeadless* native = UIDriver::Headless(Selector());
        native->InjectMotion(int32_t(at.x), int32_t(at.y), 0);
        native->InjectButton(int32_t(at.x), int32_t(at.y), UIDriver::kSecondary, true, 0);
        const bool chosen = UIDriver::ChooseMenuItem(item);
        native->InjectButton(int32_t(at.x), int32_t(at.y), UIDriver::kSecondary, false, 0);
        return chosen && Idle();
    };
    ASSERT_TRUE(menuOn(1, "Delete This Chord"));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 3; }) &&
        Idle());
    EXPECT_EQ(lengths(), (std::vector<int32>{256, 768, 1024}));
    EXPECT_EQ(Buttons("stripchord").size(), 3u);

    ASSERT_TRUE(UIDriver::Click(Selector(), centre(0), UIDriver::kPrimary, kModifierControl) && Idle());
    ASSERT_TRUE(UIDriver::Click(Selector(), centre(2), UIDriver::kPrimary, kModifierControl) && Idle());
    ASSERT_TRUE(menuOn(2, "Delete Selected Chords"));
    ASSERT_TRUE(
        looperstate::WaitUntil(Selector(), [&] { return palette->Progression().CountChords() == 1; }) &&
        Idle());
    EXPECT_EQ(lengths(), (std::vector<int32>{768}));
    EXPECT_TRUE(steps.empty());
}

TEST_F(ChordPaletteTest, ANameTypedOnAStripChordReplacesItInTheProgression) {
    Start();
    ASSERT_TRUE(OpenForChords({"C", "Am"}, 256));
    std::vector<UIChordButton*> strip = Buttons("stripchord");
    ASSERT_EQ(strip.size(), 2u);
    EXPECT_NE(strip[1]->Style() & UIChordButton::kNameEntry, 0u);
    const struct {
        int32 index;
        const char* name;
        int16 base; // of chord 1 afterwards
    } cases[] = {{1, "F", 5}, {2, "G", 5}, {-1, "G", 5}};
    for (const auto& c : cases) {
        Chord typed = Chord::ChordFromText(c.name);
        typed.length = 256;
        CxMessage rename(ChordPalette::kStripName);
        rename.AddInt32("index", c.index);
        AddChord(rename, "chord", typed);
        Selector()->PostMessage(&rename);
        ASSERT_TRUE(Idle());
        ASSERT_EQ(palette->Progression().CountChords(), 2);
        EXPECT_EQ(palette->Progression().ChordAt(1)->base, c.base) << c.index;
        EXPECT_EQ(palette->Progression().ChordAt(1)->length, 256);
    }
    EXPECT_EQ(Labels("stripchord"), "C F");
    EXPECT_TRUE(steps.empty());
}

TEST_F(ChordPaletteTest, GeneratorParameterMessagesAreHandledForTheSelectorWindow) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    for (uint32 code : {ChordPalette::kGeneratorChoice, ChordPalette::kGeneratorValue}) {
        CxMessage choice(code);
        choice.AddInt32("cont", 0);
        choice.AddFloat("val", 1.0f);
        Selector()->PostMessage(&choice);
    }
    ASSERT_TRUE(Idle());
    ASSERT_EQ(handedOn.size(), 2u);
    EXPECT_EQ(handedOn[0].first, Selector());
    EXPECT_EQ(handedOn[0].second, ChordPalette::kGeneratorChoice);
    EXPECT_EQ(handedOn[1].second, ChordPalette::kGeneratorValue);
}

// Each of the other tabs shows its chords and a click on one applies it to the edited section.
TEST_F(ChordPaletteTest, TheOtherTabsOfferChordsThatApply) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    const struct {
        int32 tab;
        const char* label; // a chord the tab offers in C major
        int16 base;
    } cases[] = {{ChordPalette::kPaletteTab, "Dm", 2}, {ChordPalette::kScaleDegreesTab, "Em", 4}};
    for (const auto& c : cases) {
        CxMessage open(ChordPalette::kMainTab);
        open.AddInt32("tab", c.tab);
        Selector()->PostMessage(&open);
        ASSERT_TRUE(Idle());
        ASSERT_EQ(palette->Tab(), c.tab);
        // Letters, so that the labels name the chords as the cases do.
        for (uint32 what : {ChordPalette::kPaletteOption, ChordPalette::kDegreesOption}) {
            CxMessage letters(what);
            letters.AddInt32("option", what == ChordPalette::kPaletteOption ? ChordPalette::kPaletteNaming
                                                                            : ChordPalette::kDegreesNaming);
            letters.AddInt32("value", 0);
            Selector()->PostMessage(&letters);
        }
        ASSERT_TRUE(Idle());
        const size_t before = steps.size();
        ASSERT_TRUE(Click(ButtonLabelled("tabchord", c.label)) && Idle())
            << c.tab << " " << Labels("tabchord");
        EXPECT_EQ(steps.size(), before + 1) << c.tab;
        EXPECT_EQ(SectionAt(0)->chord.base, c.base) << c.tab;
    }
}

// The main tabs in their order, "Relative Chords" second while relative chords are enabled: a click on the
// second tab opens it, and without it the second tab is "Scale Degrees".
TEST_F(ChordPaletteTest, TheMainTabsComeInTheirOrder) {
    struct Case {
        bool relative;
        std::vector<std::string> names;
        int32 second;
    };
    const Case cases[] = {
        {true,
         {"Chord List", "Relative Chords", "Scale Degrees", "Palette", "Builder", "Circle Of Fifths"},
         ChordPalette::kRelativeTab},
        {false,
         {"Chord List", "Scale Degrees", "Palette", "Builder", "Circle Of Fifths"},
         ChordPalette::kScaleDegreesTab},
    };
    for (const Case& c : cases) {
        relativeChords = c.relative;
        palette.reset();
        Start();
        ASSERT_TRUE(OpenFor(SectionAt(0)));
        Selector()->LockViews();
        auto* tabs = dynamic_cast<UITabView*>(Selector()->FindView("maintabs"));
        std::vector<std::string> names;
        for (int32 i = 0; tabs != nullptr && i < tabs->CountTabs(); ++i)
            names.emplace_back(tabs->TabName(i));
        const CxRect strip = tabs != nullptr ? tabs->Frame() : CxRect();
        const CxRect label = tabs != nullptr ? tabs->TabLabelRect(1) : CxRect();
        Selector()->UnlockViews();
        EXPECT_EQ(names, c.names) << c.relative;
        ASSERT_TRUE(UIDriver::Click(Selector(),
                                    CxPoint(strip.left + label.Center().x, strip.top + label.Center().y)));
        ASSERT_TRUE(looperstate::WaitUntil(Selector(), [&] { return palette->Tab() == c.second; }))
            << c.relative;
    }
}

TEST_F(ChordPaletteTest, TheRelativeChordsTabListsOnlyRelativeChords) {
    Chord relative = Chord::ChordFromText("Cm");
    std::snprintf(relative.name, sizeof(relative.name), "%s", "Relative Third");
    relative.relative = 1;
    libraries.chords.Add(relative);
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage open(ChordPalette::kMainTab);
    open.AddInt32("tab", ChordPalette::kRelativeTab);
    Selector()->PostMessage(&open);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(palette->Tab(), ChordPalette::kRelativeTab);
    ASSERT_EQ(Buttons("tabchord").size(), 1u) << Labels("tabchord");
    ASSERT_TRUE(Click(Buttons("tabchord")[0]) && Idle());
    EXPECT_STREQ(SectionAt(0)->chord.name, "Relative Third");
    EXPECT_EQ(steps.size(), 1u);
}

// A library without relative chords leaves the tab its options and one 1 x 1 placeholder row.
TEST_F(ChordPaletteTest, ALibraryWithoutRelativeChordsLeavesAPlaceholderRow) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage open(ChordPalette::kMainTab);
    open.AddInt32("tab", ChordPalette::kRelativeTab);
    Selector()->PostMessage(&open);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(palette->Tab(), ChordPalette::kRelativeTab);
    EXPECT_TRUE(Buttons("tabchord").empty()) << Labels("tabchord");
    Selector()->LockViews();
    UIView* row = Selector()->FindView("chordgrp");
    const CxRect frame = row != nullptr ? row->Frame() : CxRect();
    const int32 children = row != nullptr ? row->CountChildren() : -1;
    Selector()->UnlockViews();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(children, 0);
    EXPECT_EQ(frame.Width(), 1);
    EXPECT_EQ(frame.Height(), 1);
}

// Relative chords come simplest first (by their scale steps), stay where the library keeps them (on no
// root of the current chord's), and the one named as the current chord is selected.
TEST_F(ChordPaletteTest, RelativeChordsComeSimplestFirstAsStored) {
    struct Entry {
        const char* name;
        std::vector<int16> steps;
    };
    const Entry entries[] = {
        {"Triad Steps", {0, 2, 4}}, {"Seventh Steps", {0, 2, 4, 6}}, {"Dyad Steps", {0, 2}}};
    for (const Entry& entry : entries) {
        Chord relative =
            Chord::ChordFromNotes(entry.name, int32(entry.steps.size()), entry.steps.data(), 0, -1, false);
        std::snprintf(relative.name, sizeof(relative.name), "%s", entry.name);
        relative.relative = 1;
        libraries.chords.Add(relative);
    }
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(1)));
    CxMessage open(ChordPalette::kMainTab);
    open.AddInt32("tab", ChordPalette::kRelativeTab);
    Selector()->PostMessage(&open);
    ASSERT_TRUE(Idle());
    std::vector<UIChordButton*> shown = Buttons("tabchord");
    ASSERT_EQ(shown.size(), 3u) << Labels("tabchord");
    const char* order[] = {"Dyad Steps", "Triad Steps", "Seventh Steps"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(shown[i]->GetChord().name, order[i]) << i;
        EXPECT_EQ(shown[i]->GetChord().base, 0) << "moved onto G";
        EXPECT_EQ(shown[i]->IsSelected(), 0);
    }
    ASSERT_TRUE(Click(shown[1]) && Idle());
    EXPECT_STREQ(SectionAt(1)->chord.name, "Triad Steps");
    // Shown again for the chord it now is: that one is selected.
    Selector()->PostMessage(&open);
    ASSERT_TRUE(Idle());
    shown = Buttons("tabchord");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->IsSelected(), 0);
    EXPECT_EQ(shown[1]->IsSelected(), 1);
}

// The Builder's voicing editor: a key clicked there voices the edited section, one step, and the
// selector's previews take that voicing.
TEST_F(ChordPaletteTest, TheBuildersVoicingEditorVoicesTheSection) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage open(ChordPalette::kMainTab);
    open.AddInt32("tab", ChordPalette::kBuilderTab);
    Selector()->PostMessage(&open);
    ASSERT_TRUE(Idle());
    Selector()->LockViews();
    auto* dialog = dynamic_cast<VoicingInversionDialog*>(Selector()->FindView("buildervoicing"));
    CxPoint at(-1, -1);
    if (dialog != nullptr) {
        UIKeyboard* keys = dialog->Keyboard();
        const CxRect frame = keys->Frame();
        const float y = std::floor(frame.bottom - 4);
        for (float x = frame.left; x < frame.right && at.x < 0; x += 1)
            if (keys->KeyAt(CxPoint(x, y)) == 72)
                at = CxPoint(x + 3, y);
    }
    Selector()->UnlockViews();
    ASSERT_NE(dialog, nullptr);
    ASSERT_GE(at.x, 0) << "no C5 on the editor's keyboard";
    ASSERT_TRUE(UIDriver::Click(Selector(), at));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return steps.size() == 1; }));
    ASSERT_TRUE(Idle());
    Chord voiced = SectionAt(0)->chord;
    const std::string text = voiced.VoicingText().Text() != nullptr ? voiced.VoicingText().Text() : "";
    EXPECT_EQ(text.rfind("Custom@", 0), 0u) << text;
    EXPECT_EQ(steps[0].rfind("Chord changed to '", 0), 0u);
    EXPECT_STREQ(palette->Settings().Voicing().Text(), text.c_str());
}

TEST_F(ChordPaletteTest, TheBuilderAddsAnIntervalAndTheTabsScalePickerChangesTheScale) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage open(ChordPalette::kMainTab);
    open.AddInt32("tab", ChordPalette::kBuilderTab);
    Selector()->PostMessage(&open);
    ASSERT_TRUE(Idle());
    CxMessage seventh(ChordPalette::kBuilderInterval);
    seventh.AddInt32("interval", 10);
    seventh.AddInt32("value", 1);
    Selector()->PostMessage(&seventh);
    ASSERT_TRUE(Idle());
    EXPECT_STREQ(SectionAt(0)->chord.name, Chord::ChordFromText("C7").name);
    EXPECT_EQ(steps.size(), 1u);
    // Out-of-range intervals change nothing.
    seventh.ReplaceInt32("interval", 40);
    Selector()->PostMessage(&seventh);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(steps.size(), 1u);

    CxMessage degrees(ChordPalette::kMainTab);
    degrees.AddInt32("tab", ChordPalette::kScaleDegreesTab);
    Selector()->PostMessage(&degrees);
    CxMessage minor(ChordPalette::kTabScale);
    minor.AddString("name", "Minor");
    minor.AddInt32("base", 9);
    Selector()->PostMessage(&minor);
    CxMessage letters(ChordPalette::kDegreesOption);
    letters.AddInt32("option", ChordPalette::kDegreesNaming);
    letters.AddInt32("value", 0);
    Selector()->PostMessage(&letters);
    ASSERT_TRUE(Idle());
    EXPECT_STREQ(palette->CurrentScale().name, "Minor");
    EXPECT_EQ(palette->CurrentScale().Base(), 9);
    EXPECT_NE(ButtonLabelled("tabchord", "Am"), nullptr) << Labels("tabchord");
}

// A click on a strip chord makes it the current chord, and the next chosen root replaces it; a second
// click takes the selection away, and chosen chords leave the strip alone.
TEST_F(ChordPaletteTest, AClickedStripChordIsCurrentUntilASecondClickLetsItGo) {
    Start();
    ASSERT_TRUE(OpenForChords({"C", "Am"}, 256));
    const auto clickStrip = [&](size_t index) {
        std::vector<UIChordButton*> strip = Buttons("stripchord");
        return index < strip.size() && Click(strip[index]) && Idle();
    };
    ASSERT_TRUE(clickStrip(1));
    EXPECT_TRUE(palette->CurrentChord().IsSameRootAndName(palette->Progression().ChordAt(1), nullptr));
    ASSERT_EQ(Buttons("stripchord").size(), 2u);
    EXPECT_NE(Buttons("stripchord")[1]->IsSelected(), 0);
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "F")) && Idle());
    EXPECT_EQ(palette->Progression().ChordAt(1)->base, 5);
    EXPECT_EQ(palette->Progression().ChordAt(1)->length, 256);

    ASSERT_TRUE(clickStrip(1));
    EXPECT_EQ(Buttons("stripchord")[1]->IsSelected(), 0);
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "G")) && Idle());
    EXPECT_EQ(palette->Progression().ChordAt(0)->base, 0);
    EXPECT_EQ(palette->Progression().ChordAt(1)->base, 5);
    EXPECT_TRUE(steps.empty());
}

// A strip chord clicked while an insert button is the permanent insertion point takes the next chosen
// chord; once it is let go again the chords chosen go in at the permanent point, which still shows.
TEST_F(ChordPaletteTest, APermanentInsertPointOutlastsAStripChordsClick) {
    Start();
    ASSERT_TRUE(OpenForChords({"C", "Am"}, 256));
    const auto clickStrip = [&](size_t index) {
        std::vector<UIChordButton*> strip = Buttons("stripchord");
        return index < strip.size() && Click(strip[index]) && Idle();
    };
    ASSERT_TRUE(ClickInsert(2, UIDriver::kSecondary));
    ASSERT_TRUE(clickStrip(0));
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "F")) && Idle());
    ASSERT_EQ(palette->Progression().CountChords(), 2);
    EXPECT_EQ(palette->Progression().ChordAt(0)->base, 5);
    ASSERT_TRUE(clickStrip(0));
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "G")) && Idle());
    ASSERT_TRUE(Click(ButtonLabelled("rootnote", "D")) && Idle());
    ASSERT_EQ(palette->Progression().CountChords(), 4);
    EXPECT_EQ(palette->Progression().ChordAt(2)->base, 7);
    EXPECT_EQ(palette->Progression().ChordAt(3)->base, 2);
    // The permanent point is the insert button after the new chords, and the only one that looks so.
    std::vector<bool> permanent;
    Selector()->LockViews();
    if (UIView* strip = Selector()->FindView("striprow"))
        for (int32 i = 0; i < strip->CountChildren(); ++i)
            if (auto* insert = dynamic_cast<UIChordInsertButton*>(strip->ChildAt(i)))
                permanent.push_back(insert->IsPermanent());
    Selector()->UnlockViews();
    EXPECT_EQ(permanent, (std::vector<bool>{false, false, false, false, true}));
}

namespace {

// The selector on one of its tabs, with helpers for the views of that tab.
class ChordTabsTest : public ChordPaletteTest {
protected:
    bool ShowTab(int32 tab) {
        CxMessage open(ChordPalette::kMainTab);
        open.AddInt32("tab", tab);
        Selector()->PostMessage(&open);
        return Idle() && palette->Tab() == tab;
    }
    std::vector<UIView*> Views(const char* name) {
        std::vector<UIView*> found;
        Selector()->LockViews();
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (std::string(view->Name()) == name)
                found.push_back(view);
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(Selector()->RootView());
        Selector()->UnlockViews();
        return found;
    }
    void PostOption(uint32 what, int32 option, int32 value, int32 index = 0) {
        CxMessage changed(what);
        changed.AddInt32("option", option);
        changed.AddInt32("value", value);
        changed.AddInt32("index", index);
        Selector()->PostMessage(&changed);
    }
    // A click on the circle that far above its centre (or beside it at the angle in degrees).
    bool ClickCircle(float distance, float degrees = 90, uint32 modifiers = 0,
                     int32 button = UIDriver::kPrimary) {
        std::vector<UIView*> circles = Views("circle");
        if (circles.size() != 1)
            return false;
        const CxRect frame = circles[0]->Frame();
        const double a = degrees * 3.14159265 / 180;
        const CxPoint at(float(frame.left + 200 + distance * std::cos(a)),
                         float(frame.top + 200 - distance * std::sin(a)));
        return UIDriver::Click(Selector(), at, button, modifiers) && Idle();
    }
    std::string SectionChordName(int32 index) {
        Chord named = SectionAt(index)->chord;
        return named.NameText(kNotationAsStored, nullptr);
    }
};

} // namespace

// The palette, which picks the rules for suggestions, offers to colour its buttons by them.
TEST_F(ChordTabsTest, ThePalettesOptionsColourByChordSuggestion) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kPaletteTab));
    ASSERT_EQ(Views("options").size(), 1u);
    const int32 before = palette->Settings().ColorMode();
    ASSERT_NE(before, ChordButtonSettings::kColorSuggestion);
    ASSERT_TRUE(ChooseOption("Color: By Chord Suggestion"));
    EXPECT_TRUE(looperstate::WaitUntil(Selector(), [&] {
        return palette->Settings().ColorMode() == ChordButtonSettings::kColorSuggestion;
    }));
    // The colouring stays with the Palette: another tab, whose options offer no such item, colours as
    // before, and the Palette takes it up again when it comes back.
    ASSERT_TRUE(ShowTab(ChordPalette::kChordListTab));
    EXPECT_EQ(palette->Settings().ColorMode(), before);
    ASSERT_TRUE(ShowTab(ChordPalette::kScaleDegreesTab));
    EXPECT_EQ(palette->Settings().ColorMode(), before);
    ASSERT_TRUE(ShowTab(ChordPalette::kPaletteTab));
    EXPECT_EQ(palette->Settings().ColorMode(), ChordButtonSettings::kColorSuggestion);
}

TEST_F(ChordTabsTest, ThePaletteShowsEachScaleNoteFromTheTopWithItsCategories) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kPaletteTab));
    Selector()->LockViews();
    const ChordPalette::PaletteItem* root = palette->PaletteRoot();
    ASSERT_NE(root, nullptr);
    std::vector<int32> notes;
    for (const ChordPalette::PaletteItem* row : root->children) {
        notes.push_back(row->children.front()->pitchClass);
        EXPECT_EQ(row->children.size(), 4u); // the label, "Base", "+6" and "+7"
    }
    Selector()->UnlockViews();
    EXPECT_EQ(notes, (std::vector<int32>{11, 9, 7, 5, 4, 2, 0}));
    EXPECT_EQ(Views("palettetitle").size(), 3u);
    EXPECT_EQ(Views("palettenote").size(), 7u);
    EXPECT_EQ(Views("paletteless").size(), 1u);
    EXPECT_EQ(Views("palettemore").size(), 1u);
    // Universal notation names the chords by degree; letters after the naming switch.
    EXPECT_EQ(ButtonLabelled("tabchord", "Dm"), nullptr) << Labels("tabchord");
    PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteNaming, 0);
    ASSERT_TRUE(Idle());
    EXPECT_NE(ButtonLabelled("tabchord", "Dm"), nullptr) << Labels("tabchord");
    // "More >" as far as "+13", then it is gone; the grid grows a column per level.
    for (int32 i = 0; i < 3; ++i)
        PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteShowAll, 1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Views("palettetitle").size(), 6u);
    EXPECT_TRUE(Views("palettemore").empty());
}

TEST_F(ChordTabsTest, PaletteLimitsPutTheRestIntoOverflowFieldsAndAStoredTinyLimitStillEnds) {
    // More chords within a sixth that C major holds on C.
    libraries.chords.Add("Test One", "t1", {0, 2, 4, 7});
    libraries.chords.Add("Test Two", "t2", {0, 4, 5, 7});
    libraries.chords.Add("Test Three", "t3", {0, 2, 5, 7});
    libraries.chords.Add("Test Four", "t4", {0, 2, 4, 5, 7});
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kPaletteTab));
    // Chosen in the Layout menu as a person chooses: the rebuild deletes that field, so it is posted.
    std::vector<UIView*> layout = Views("palettelayout");
    ASSERT_EQ(layout.size(), 1u);
    const CxRect frame = layout[0]->Frame();
    NativeWindowHeadless* native = UIDriver::Headless(Selector());
    const int32_t x = int32_t(frame.left + 4), y = int32_t(frame.top + 4);
    native->InjectMotion(x, y, 0);
    native->InjectButton(x, y, UIDriver::kPrimary, true, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Allow Maximum 2 Rows Per Note"))
        << frame.left << "," << frame.top << " " << frame.right << "," << frame.bottom << " in "
        << Selector()->Bounds().Width() << " x " << Selector()->Bounds().Height();
    native->InjectButton(x, y, UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->layoutMaxRowsPerBox, 2);
    CxMessage columns(ChordPalette::kPaletteMaxColumns);
    columns.AddInt32("cnt", 2);
    Selector()->PostMessage(&columns);
    ASSERT_TRUE(Idle());
    size_t shownButtons = 0, overflowing = 0;
    Selector()->LockViews();
    for (const ChordPalette::PaletteItem* row : palette->PaletteRoot()->children) {
        for (size_t k = 1; k < row->children.size(); ++k) {
            const ChordPalette::PaletteItem* category = row->children[k];
            const size_t count = category->children.size();
            // One column of two rows per category: a full cell shows one chord and the field.
            EXPECT_LE(size_t(category->overflowIndex), 1u);
            if (category->overflowIndex > 0)
                ++overflowing;
            shownButtons += category->overflowIndex > 0 ? size_t(category->overflowIndex) : count;
        }
    }
    Selector()->UnlockViews();
    EXPECT_GT(overflowing, 0u);
    EXPECT_EQ(Buttons("tabchord").size(), shownButtons);
    EXPECT_EQ(Views("paletteoverflow").size(), overflowing);
}

TEST_F(ChordTabsTest, PaletteHighlightingFollowsTheScaleToggleAndTheNoteButtons) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kPaletteTab));
    PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteNaming, 0);
    PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteScaleToggle, 1, 0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->HighlightMode(), 1);
    auto marks = [&](auto expected) {
        Selector()->LockViews();
        int32 highlighted = 0;
        for (UIChordButton* button : palette->ListGroup().buttons) {
            Chord shown = button->GetChord();
            shown.FromScaleDegrees(&palette->CurrentScale(), false);
            if (button->IsSelected() != 0) {
                EXPECT_FALSE(button->highlighted) << button->LabelText();
                continue;
            }
            EXPECT_EQ(button->highlighted, expected(shown)) << button->LabelText();
            highlighted += button->highlighted ? 1 : 0;
        }
        Selector()->UnlockViews();
        return highlighted;
    };
    // Every palette chord lies in C major; the selected C is not marked.
    EXPECT_GT(marks([](const Chord&) { return true; }), 0);
    // The E note button: the chords holding E.
    ASSERT_TRUE(Click(ButtonLabelled("palettenote", "E")) && Idle()) << Labels("palettenote");
    EXPECT_EQ(palette->HighlightMode(), 2);
    const Scale cMajor = palette->CurrentScale();
    EXPECT_GT(marks([&](const Chord& c) { return c.NoteIndexOfPitchClass(4, &cMajor) != -1; }), 0);
    // Locked, a refresh takes every mark away and leaves the note buttons and the toggles as they are.
    PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteLock, 1);
    ASSERT_TRUE(Idle());
    palette->RefreshPalette();
    EXPECT_EQ(marks([](const Chord&) { return false; }), 0);
    EXPECT_NE(ButtonLabelled("palettenote", "E")->IsSelected(), 0);
    PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteLock, 0);
    ASSERT_TRUE(Idle());
    palette->RefreshPalette();
    EXPECT_GT(marks([&](const Chord& c) { return c.NoteIndexOfPitchClass(4, &cMajor) != -1; }), 0);
    // Letting the only note go again clears every mark.
    PostOption(ChordPalette::kPaletteOption, ChordPalette::kPaletteNote, 0, 4);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->HighlightMode(), 0);
    EXPECT_EQ(marks([](const Chord&) { return false; }), 0);
}

TEST_F(ChordTabsTest, ACircleClickPicksTheChordAndWritesTheRingsScaleAsTheOptionSays) {
    FirstLine(song)->scale = Scale(0);
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kCircleTab));
    UICircleOfFifth* circle = palette->CircleView();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->Mode(), 0);
    // Am in the minor half: the chord and, by the default option, A minor where the scale is set.
    ASSERT_TRUE(ClickCircle(100));
    EXPECT_EQ(SectionChordName(0), "A Minor");
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_STREQ(FirstLine(song)->scale.name, "Minor");
    EXPECT_EQ(FirstLine(song)->scale.Base(), 9);
    EXPECT_FALSE(SectionAt(0)->scale.IsUsable());
    // The guard ring between the halves picks nothing for the song.
    ASSERT_TRUE(ClickCircle(118.5f));
    EXPECT_EQ(steps.size(), 1u);
    // Option 0: a plain click leaves the scale, Alt gives the section a scale of its own.
    PostOption(ChordPalette::kCircleOption, ChordPalette::kCircleScaleOption, 0);
    FirstLine(song)->scale = Scale(0);
    ASSERT_TRUE(ClickCircle(140, 60));
    EXPECT_EQ(SectionChordName(0), "G Major");
    EXPECT_STREQ(FirstLine(song)->scale.name, "Major");
    ASSERT_TRUE(ClickCircle(100, 60, kModifierAlt));
    EXPECT_EQ(SectionChordName(0), "E Minor");
    EXPECT_STREQ(SectionAt(0)->scale.name, "Minor");
    EXPECT_EQ(SectionAt(0)->scale.Base(), 9);
    EXPECT_STREQ(FirstLine(song)->scale.name, "Major");
    EXPECT_EQ(steps.size(), 3u);
}

TEST_F(ChordTabsTest, ASecondaryClickOnTheCircleAppliesTheChordWithoutAPreview) {
    std::mutex mutex;
    std::vector<std::string> played;
    PreviewCounter::SetPreviewFunctions(
        [&](uint32, const Chord& chord, const Scale*, UIWindow*) {
            Chord named = chord;
            std::lock_guard guard(mutex);
            played.emplace_back(named.DisplayName(false, 0, nullptr));
            return true;
        },
        [](uint32) {}, nullptr);
    auto previews = [&] {
        std::lock_guard guard(mutex);
        return played.size();
    };
    FirstLine(song)->scale = Scale(0);
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kCircleTab));
    ASSERT_TRUE(ClickCircle(140, 60));
    EXPECT_EQ(SectionChordName(0), "G Major");
    EXPECT_EQ(previews(), 1u);
    ASSERT_TRUE(ClickCircle(100, 60, 0, UIDriver::kSecondary));
    EXPECT_EQ(SectionChordName(0), "E Minor");
    EXPECT_EQ(previews(), 1u);
    PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
}

TEST_F(ChordTabsTest, CircleOptionsChangeTheViewInPlaceAndAreStored) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kCircleTab));
    UICircleOfFifth* circle = palette->CircleView();
    ASSERT_NE(circle, nullptr);
    PostOption(ChordPalette::kCircleOption, ChordPalette::kCircleColors, 3);
    PostOption(ChordPalette::kCircleOption, ChordPalette::kCircleFlats, 0);
    PostOption(ChordPalette::kCircleOption, ChordPalette::kCircleRoot, 7);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->co5thColorScheme, 3);
    EXPECT_EQ(palette->co5thShowFlats, 0);
    Selector()->LockViews();
    EXPECT_EQ(circle->ColorScheme(), 3);
    EXPECT_FALSE(circle->UsesFlats());
    EXPECT_EQ(circle->Root(), 7);
    Selector()->UnlockViews();
    EXPECT_EQ(palette->CurrentScale().Base(), 7);
    // Exactly one colour item is marked.
    std::vector<UIView*> buttons = Views("circlemenubutton");
    ASSERT_EQ(buttons.size(), 1u);
    UIMenu* menu = static_cast<UIPopupField*>(buttons[0])->Menu();
    int32 marked = 0;
    for (int32 i = 0; i < 4; ++i)
        marked += menu->ItemAt(i)->IsMarked() ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked()); // "Distance From Tonal Center"
    // A mode button sets the scale (option 1) and lights only itself.
    PostOption(ChordPalette::kCircleOption, ChordPalette::kCircleMode, 1);
    ASSERT_TRUE(Idle());
    EXPECT_STREQ(palette->CurrentScale().name, "Dorian");
    EXPECT_EQ(palette->CurrentScale().Base(), 7);
    int32 on = 0;
    for (UIView* mode : Views("circlemode"))
        on += static_cast<UIControl*>(mode)->Value();
    EXPECT_EQ(on, 1);
}

TEST_F(ChordTabsTest, AScaleThatIsNoModeLightsDorian) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage minor(ChordPalette::kTabScale);
    minor.AddString("name", "Harmonic Minor");
    minor.AddInt32("base", 0);
    Selector()->PostMessage(&minor);
    ASSERT_TRUE(ShowTab(ChordPalette::kCircleTab));
    std::vector<UIView*> modes = Views("circlemode");
    ASSERT_EQ(modes.size(), 7u);
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(static_cast<UIControl*>(modes[i])->Value(), i == 1 ? 1 : 0) << i;
    Selector()->LockViews();
    EXPECT_EQ(palette->CircleView()->Mode(), 1);
    Selector()->UnlockViews();
}

TEST_F(ChordTabsTest, TheBuilderEdgesTogglesByTheScaleExcludesWithinAColumnAndKeepsTheRoot) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    CxMessage key(ChordPalette::kTabScale);
    key.AddString("name", "Major");
    key.AddInt32("base", 2);
    Selector()->PostMessage(&key);
    CxMessage pick(ChordPalette::kPick);
    pick.AddInt32("kind", ChordPalette::kPickType);
    AddChord(pick, "chord", Chord::ChordFromText("D"));
    Selector()->PostMessage(&pick);
    ASSERT_TRUE(ShowTab(ChordPalette::kBuilderTab));
    ASSERT_EQ(SectionChordName(0), "D Major");
    std::string on, red;
    for (UIView* view : Views("interval")) {
        auto* toggle = static_cast<UIControl*>(view);
        const std::string label = toggle->Label();
        if (toggle->Value() != 0)
            on += label + " ";
        if (toggle->EdgeColor(false) == 0xFFFF0000)
            red += label + " ";
    }
    EXPECT_EQ(on, "Root 3 5 ");
    EXPECT_EQ(red, "\u266D3 \u266D5 \u266F5 \u266D7 \u266D9 \u266F9 \u266F11 \u266D13 \u266F13 ");
    // The root cannot be turned off; the chord stays D and is still applied.
    const size_t before = steps.size();
    CxMessage toggled(ChordPalette::kBuilderInterval);
    toggled.AddInt32("interval", 0);
    toggled.AddInt32("value", 0);
    Selector()->PostMessage(&toggled);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(SectionChordName(0), "D Major");
    EXPECT_TRUE(Selector()->IsHelpShowing());
    EXPECT_EQ(steps.size(), before + 1);
    // The minor third replaces the major one.
    toggled.ReplaceInt32("interval", 3);
    toggled.ReplaceInt32("value", 1);
    Selector()->PostMessage(&toggled);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(SectionChordName(0), "D Minor");
}

TEST_F(ChordTabsTest, DegreeChordsAreTheScalesTriadsNumberedByPositionOrAgainstTheMajorTable) {
    const auto names = [](const char* scaleName) {
        Scale key;
        key.SetByName(scaleName, 0);
        std::vector<std::string> out;
        for (Chord chord : ChordPalette::DegreeChords(key)) {
            EXPECT_EQ(chord.degree, 1);
            char text[16];
            std::snprintf(text, sizeof(text), "%d%+d:", chord.base, chord.basealter);
            chord.FromScaleDegrees(&key, false);
            out.push_back(std::string(text) + chord.NameText(kNotationAsStored, nullptr));
        }
        return out;
    };
    EXPECT_EQ(names("Major"),
              (std::vector<std::string>{"0+0:C Major", "1+0:D Minor", "2+0:E Minor", "3+0:F Major",
                                        "4+0:G Major", "5+0:A Minor", "6+0:B Diminished"}));
    // Twelve notes read against the major scale: C sharp is degree 1 lowered, with its major triad first.
    const std::vector<std::string> chromatic = names("Chromatic");
    ASSERT_GE(chromatic.size(), 4u);
    EXPECT_EQ(chromatic[0], "0+0:C Major");
    EXPECT_EQ(chromatic[1], "0+0:C Minor");
    EXPECT_EQ(chromatic[2], "1-1:Db Major");
    EXPECT_EQ(chromatic[3], "1-1:Db Minor");
    // Harmonic minor by position: an augmented third degree, a diminished and an augmented seventh (and
    // A flat carries both a major and a minor triad, the minor one through B as C flat).
    const std::vector<std::string> harmonic = names("Harmonic Minor");
    std::string all;
    for (const std::string& name : harmonic)
        all += name + ", ";
    ASSERT_EQ(harmonic.size(), 9u) << all;
    EXPECT_EQ(harmonic[2], "2+0:Eb Augmented") << all;
    EXPECT_EQ(harmonic[5], "5+0:Ab Major") << all;
    EXPECT_EQ(harmonic[7], "6+0:B Diminished") << all;
    EXPECT_EQ(harmonic[8], "6+0:B Augmented") << all;
}

// In universal notation the bass buttons under the degree chords stay scale degrees after a chord click,
// and "/V" puts the scale's fifth under the current chord whichever notation that chord is written in.
TEST_F(ChordTabsTest, TheDegreesTabsBassButtonsAreDegreesOfTheScale) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kScaleDegreesTab));
    ASSERT_EQ(palette->degreesUseUniversal, 1);
    const auto basses = [&] {
        std::vector<std::string> labels;
        for (UIChordButton* button : Buttons("bassnote"))
            labels.emplace_back(button->LabelText());
        return labels;
    };
    const std::vector<std::string> numerals = basses();
    ASSERT_EQ(numerals.size(), 7u);
    EXPECT_NE(numerals[4].find('V'), std::string::npos) << numerals[4];
    const auto bassOf = [&](int32 index) {
        song.GetLock().Lock();
        Chord applied = SectionAt(index)->chord;
        song.GetLock().Unlock();
        // Degrees read as the notes of the selector's scale, C major.
        Scale key;
        key.SetByName("Major", 0);
        if (applied.degree != 0)
            applied.FromScaleDegrees(&key, false);
        const int32 root = applied.RootPitch(&key) % 12;
        const int32 bass = applied.bass < 0 ? -1 : applied.BassPitch(&key) % 12;
        return std::pair<int32, int32>{root, bass};
    };
    // The section holds C written with letters: "/V" gives C over G.
    ASSERT_TRUE(Click(Buttons("bassnote")[4]) && Idle());
    EXPECT_EQ(bassOf(0), (std::pair<int32, int32>{0, 7}));

    // After the second degree's chord the basses still read as degrees, and "/V" gives D minor over G.
    std::vector<UIChordButton*> degreeChords = Buttons("tabchord");
    ASSERT_GE(degreeChords.size(), 7u);
    ASSERT_TRUE(Click(degreeChords[1]) && Idle());
    EXPECT_EQ(bassOf(0).first, 2);
    EXPECT_EQ(basses(), numerals);
    ASSERT_TRUE(Click(Buttons("bassnote")[4]) && Idle());
    EXPECT_EQ(bassOf(0), (std::pair<int32, int32>{2, 7}));
}

TEST_F(ChordTabsTest, TheDegreesTabFoldsItsRowsByTheirBitsAndSwitchesNaming) {
    Start();
    ASSERT_TRUE(OpenFor(SectionAt(0)));
    ASSERT_TRUE(ShowTab(ChordPalette::kScaleDegreesTab));
    std::vector<UIView*> rows = Views("kindrow");
    ASSERT_EQ(rows.size(), 6u);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r]->IsHidden(), r != 0) << r;
    CxMessage toggled(ChordPalette::kDegreesOption);
    toggled.AddInt32("option", ChordPalette::kDegreesRow);
    toggled.AddInt32("value", 0x8);
    Selector()->PostMessage(&toggled);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(palette->degreesShown, 3 | 0x8);
    EXPECT_FALSE(rows[2]->IsHidden());
    // The "5th's" row never repeats the plain triads the degree buttons show.
    CxMessage letters(ChordPalette::kDegreesOption);
    letters.AddInt32("option", ChordPalette::kDegreesNaming);
    letters.AddInt32("value", 0);
    Selector()->PostMessage(&letters);
    ASSERT_TRUE(Idle());
    const std::string labels = Labels("tabchord");
    EXPECT_EQ(labels.substr(0, 20), "C Dm Em F G Am Bdim ") << labels;
    EXPECT_EQ(labels.find(" Dm ", 20), std::string::npos) << labels;
}
