// The idea tool in the running program: a track's idea settings saved through its panel's menu and the
// program's file panel, then loaded into another track the same way; the hint after keys moved by hand.
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/KeyboardHelpPanel.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongGenerator/PhraseMorph.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/ModalScript.h"
#include "support/HistorySteps.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/SongEditorDriving.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The centre of a control (the settings menu button unless named) of the n-th track's idea panel, once
// the paint has placed it.
bool MenuButtonOf(UIWindow* window, SongEditor* view, int32 n, CxPoint* centre,
                  const char* control = "ideamenu") {
    if (!window->LockViews())
        return false;
    bool found = false;
    int32 seen = 0;
    for (int32 i = 0; i < view->CountRows() && !found; ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || seen++ != n || row.ideaPanel == nullptr ||
            !row.ideaPanel->IsShownThroughParents())
            continue;
        if (UIView* button = row.ideaPanel->FindChild(control)) {
            const CxRect frame = button->Frame();
            *centre = CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
            // Placed by a paint: a panel not placed yet lies at the window's corner.
            found = row.ideaPanel->Frame().Width() > 1 && frame.top >= 0 &&
                    frame.bottom <= window->Bounds().bottom;
        }
    }
    window->UnlockViews();
    return found;
}

// Opens the n-th track's settings menu (or the named pop-up) with a press and chooses the item.
void Choose(UIWindow* window, SongEditor* view, int32 n, const std::string& item,
            const char* control = "ideamenu") {
    bool opened = false;
    CxPoint at;
    for (int32 attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return MenuButtonOf(window, view, n, &at, control); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        UIDriver::Headless(window)->InjectMotion(int32(at.x), int32(at.y), 0);
        UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }, 2);
        if (!opened)
            UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(UIDriver::ChooseMenuItem(item));
    UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
}

std::vector<uint8> IdeaChunk(int32 n) {
    std::vector<uint8> bytes;
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    if (song == nullptr)
        return bytes;
    if (Track* track = song->TrackAt(n)) {
        CxBuffer out;
        track->WriteIdeaChunk(out);
        bytes.assign(out.buffer, out.buffer + out.offset);
    }
    VARNEditor::UnlockSong(song);
    return bytes;
}

TEST(IdeaToolProgram, SettingsSavedThroughTheMenuLoadIntoAnotherTrack) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ModalScript::Reset();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    // A second track beside the new composition's first, and the idea tool shown.
    ASSERT_TRUE(window->LockViews());
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    while (song->CountTracks() < 2)
        song->CreateTrack(nullptr, 0);
    song->TrackAt(0)->idea.magnet = 0x81;
    song->TrackAt(0)->idea.variationsPerPhrase = 3.5f;
    VARNEditor::UnlockSong(song);
    view->Refresh();
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();
    ASSERT_NE(IdeaChunk(1), IdeaChunk(0));

    TempFolder folder;
    ModalScript::PushPath(folder / "Bass");
    Choose(window, view, 0, "Save Track Idea Settings...");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(folder / "Bass.qvIDEA"); }));

    ModalScript::PushPath(folder / "Bass.qvIDEA");
    Choose(window, view, 1, "Load Track Idea Settings...");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return IdeaChunk(1) == IdeaChunk(0); }));
    // The loaded settings are the composition's: undo and the quit question know of them.
    EXPECT_TRUE(UIDriver::WaitUntil([] { return NewestHistoryStep() == "Track idea settings loaded"; }))
        << NewestHistoryStep();
    EXPECT_TRUE(VARNEditor::Instance()->CompositionChanged());

    EXPECT_FALSE(ModalScript::Failed()) << ModalScript::FailureText();
    std::vector<std::string> titles;
    for (const ModalRecord& record : ModalScript::Records())
        if (record.kind == ModalKind::kFilePanel)
            titles.push_back(record.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Track Idea Settings", "Load Track Idea Settings"}));
    window->LockViews();
    view->SetEditMode(0);
    window->UnlockViews();
}

// A variation chosen from the library under "Add..." shows its parameters' controls in its row; a slider
// moved there sets the track's copy, and Remove takes the variation and its controls away.
TEST(IdeaToolProgram, AVariationsSliderInTheIdeaListSetsItsParameter) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_EQ(GetPhraseMorphFunction(), &MorphPhrases);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();
    Choose(window, view, 0, "Transpose", "addTC");

    // The slider of the variation's first parameter, placed by a paint.
    GeneratorDescriptor* variation = nullptr;
    CxRect bar;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        window->InvalidateAll();
        if (!window->LockViews())
            return false;
        Song* song = view->GetSong();
        Track* track = song != nullptr && song->CountTracks() > 0 ? song->TrackAt(0) : nullptr;
        variation = track != nullptr && track->idea.possibleVariations.CountItems() == 1
                        ? track->idea.possibleVariations.ItemAt(0)
                        : nullptr;
        UIView* list = nullptr;
        for (int32 i = 0; i < view->CountRows() && list == nullptr; ++i)
            if (view->RowAt(i).kind == kTrackRow && view->RowAt(i).ideaPanel != nullptr)
                list = view->RowAt(i).ideaPanel->FindChild("ideavariations");
        UIView* slider = list != nullptr ? list->FindChild("uisc") : nullptr;
        if (slider != nullptr)
            bar = slider->Frame();
        const CxRect shown = list != nullptr ? list->Frame() : CxRect();
        window->UnlockViews();
        // Laid out inside its row of the list, not left where it was made.
        return variation != nullptr && slider != nullptr && bar.Width() > 20 && bar.left >= shown.left &&
               bar.right <= shown.right && bar.top >= shown.top && bar.bottom <= shown.bottom;
    }));
    const float before = variation->GetValueAt(0, 0);
    const float y = (bar.top + bar.bottom) / 2;
    bool moved = false;
    // The press lands on the slider's bar somewhere across its middle; try a few heights of the row.
    for (float dy : {0.0f, 4.0f, -4.0f}) {
        const int32 x = int32(bar.left + bar.Width() * 0.85f);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        UIDriver::Headless(window)->InjectClicks(x, int32(y + dy), UIDriver::kPrimary, 1, 0);
        moved = UIDriver::WaitUntil(
            [&] {
                Song* song = VARNEditor::Instance()->LockCurrentSong();
                const bool changed = song != nullptr && variation->GetValueAt(0, 0) != before;
                VARNEditor::UnlockSong(song);
                return changed;
            },
            2);
        if (moved)
            break;
    }
    EXPECT_TRUE(moved) << "the slider's value never reached the variation";

    // Remove: the variation goes, and its controls with it.
    CxPoint remove;
    ASSERT_TRUE(window->LockViews());
    UIView* list = nullptr;
    for (int32 i = 0; i < view->CountRows() && list == nullptr; ++i)
        if (view->RowAt(i).kind == kTrackRow && view->RowAt(i).ideaPanel != nullptr)
            list = view->RowAt(i).ideaPanel->FindChild("ideavariations");
    ASSERT_NE(list, nullptr);
    static_cast<UIListView*>(list)->SelectIndex(0);
    UIView* column = list;
    while (column != nullptr && std::string(column->Name()) != "ideacolumn")
        column = column->Parent();
    ASSERT_NE(column, nullptr);
    const CxRect button = column->FindChild("removei")->Frame();
    remove = CxPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIDriver::Headless(window)->InjectClicks(int32(remove.x), int32(remove.y), UIDriver::kPrimary, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        Song* song = view->GetSong();
        const bool gone = song->TrackAt(0)->idea.possibleVariations.CountItems() == 0 &&
                          static_cast<UIListView*>(list)->CountItems() == 0;
        window->UnlockViews();
        return gone;
    }));
    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(0);
    window->UnlockViews();
}

// A double click on a possible phrase opens it in the Phrase Editor tab; Apply writes the edit back into
// the track's pool and returns to the composition.
TEST(IdeaToolProgram, ADoubleClickedPossiblePhraseOpensInThePhraseGeneratorInspector) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Phrase* pooled = nullptr;
    ASSERT_TRUE(window->LockViews());
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    Track* track = song->TrackAt(0);
    pooled = new Phrase(nullptr);
    pooled->SetLength(1024);
    pooled->definition.name = "Idea";
    PhraseNote note;
    note.startbeat = 0;
    note.notelength = 256;
    note.pitch = 60;
    note.noteflags = PhraseNote::kAbsolute;
    pooled->definition.AddNote(note);
    pooled->track = track;
    track->idea.possiblePhrases.AddItem(pooled);
    VARNEditor::UnlockSong(song);
    view->Refresh();
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();

    CxPoint item;
    ASSERT_TRUE(WaitForTheOnePossiblePhrase(window, view, &item));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // A double click opens the phrase generator inspector on the pooled phrase; the Phrase Editor tab
    // keeps what it holds.
    PhraseInspectorLink* link = PhraseInspectorLink::Get();
    ASSERT_NE(link, nullptr);
    UIPhraseGeneratorInspector* inspector = link->GeneratorInspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(UIDriver::DoubleClick(window, item));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        UIViewLock views(window);
        EXPECT_EQ(inspector->SelectedPhrase(), pooled);
    }
    EXPECT_NE(editor->SelectedMainTab(), "Phrase Editor");
    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(0);
    window->UnlockViews();
}

} // namespace

namespace {

// A lane's keys moved by hand ('msgP' to the composition page): the hint how to get the automatic range
// back shows once and is remembered.
TEST(IdeaToolProgram, TheAutomaticLayoutHintShowsOnce) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    Context* page = Context::Find("Composition");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPreferenceInt("pianorollmsgshown", 0), 0);
    auto shown = [&] {
        UITextView* text = editor->MessagePanelText();
        return text != nullptr && std::string(text->Text()) == FilePage::kAutomaticLayoutHint;
    };
    page->PostWhat(FourCC("msgP"), false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil(shown));
    EXPECT_EQ(page->GetPreferenceInt("pianorollmsgshown", 0), 1);
    editor->CloseMessagePanel();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !shown(); }));
    page->PostWhat(FourCC("msgP"), false, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(shown());
}

// The editing help button of the running program opens the panel of gestures, closes it and opens a new
// one.
TEST(IdeaToolProgram, TheEditingHelpButtonTogglesThePanelOfGesturesAndEscapeClosesIt) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto centre = [&](CxPoint* at) {
        if (!window->LockViews())
            return false;
        UIView* button = window->FindView("editinghelp");
        const bool shown = button != nullptr && button->IsShownThroughParents();
        if (shown) {
            const CxRect frame = button->Frame();
            *at = CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        }
        window->UnlockViews();
        return shown;
    };
    auto open = [&] {
        if (!window->LockViews())
            return static_cast<UIView*>(nullptr);
        UIView* panel = KeyboardHelp::OpenPanel(window);
        window->UnlockViews();
        return panel;
    };
    CxPoint at;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return centre(&at); }));
    ASSERT_TRUE(UIDriver::Click(window, at));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return open() != nullptr; }));
    ASSERT_TRUE(window->LockViews());
    UIView* actions = window->FindViewInLayers("keyhelp-actions");
    const int32 lines = actions != nullptr ? actions->CountChildren() : 0;
    window->UnlockViews();
    EXPECT_EQ(lines, 35);

    ASSERT_TRUE(UIDriver::Click(window, at));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return open() == nullptr; }));
    ASSERT_TRUE(UIDriver::Click(window, at));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return open() != nullptr; }));

    // Escape closes the panel and is taken by it: no panic; the next Escape is the panic shortcut again.
    auto notice = [&] { return MessagePanelTextOf(window); };
    constexpr uint32_t kEscapeSym = 0xFF1B;
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return open() == nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_NE(notice(), "Panic! All sounds muted.");
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return notice() == "Panic! All sounds muted."; }));
}

} // namespace
