// The phrase browser in the running program, as a musician uses it: "PHR" in the top bar opens it, typing
// narrows the list, a generator's panel inserts it at the playback position on the first track, and the
// browser's options and frame come back at the next start.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/TextHistory.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindowX11.h"
#include "support/BrowserDriving.h"
#include "support/ListDriving.h"
#include "support/LooperState.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/SongEditorDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// The custom folders are read two seconds after the start, and the browsers' rows rebuilt then: a test
// holding a row waits for that first.
bool CustomFoldersLoaded() {
    return UIDriver::WaitUntil(
        [] {
            return !CustomLibraryLoader::Phrases().IsRunning() && !CustomLibraryLoader::Rhythms().IsRunning();
        },
        ProgramHarness::kStartSeconds);
}

// The search for "bass" has narrowed the rows: each names it.
bool OnlyBass(const std::vector<std::string>& rows) {
    for (std::string row : rows) {
        for (char& c : row)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (row.find("bass") == std::string::npos)
            return false;
    }
    return !rows.empty();
}

PhraseBrowser* Browser() {
    return dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
}

// The phrases of the track that start at the tick.
int32 PhrasesAt(Track* track, int32 tick) {
    int32 found = 0;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        found += track->TrackPhraseAt(i)->Start() == tick ? 1 : 0;
    return found;
}

// With "open browsers in a separate window" chosen, "PHR" opens the browser in a window of its own, and
// that window's close request closes the browser.
TEST(BrowserProgramTest, TheSeparateWindowSettingOpensTheBrowserInItsOwnWindow) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    // As the settings page sets it.
    VARNEditor::Instance()->settings.open_browsers_in_separate_window = 1;
    UIView* button = window->FindView("PHR");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
    PhraseBrowser* browser = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return (browser = Browser()) != nullptr &&
               looperstate::Under(browser->Looper(), [&] { return browser->IsOpen(); });
    }));
    UIWindow* own = browser->OwnWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(browser->Layer(), nullptr);
    EXPECT_FALSE(own->IsHidden());
    own->PostWhat(FourCC("_QRQ"));
    ASSERT_TRUE(looperstate::WaitUntil(browser->Looper(), [&] { return !browser->IsOpen(); }));
    EXPECT_TRUE(own->IsHidden());
    ASSERT_TRUE(program.Quit());
}

// Browsers in windows of their own open side by side, each as wide as its rows ask: the Variations
// browser opened after the Phrases browser opens beside it, not over it, and not at the least width.
TEST(BrowserProgramTest, BrowsersInTheirOwnWindowsOpenSideBySideAtTheirWidth) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("db_display", 1 | 2 | 32); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    VARNEditor::Instance()->settings.open_browsers_in_separate_window = 1;
    std::vector<CxRect> frames;
    for (const auto& [button, name] : {std::pair{"PHR", "PhraseDB"}, std::pair{"VAR", "VariationDB"}}) {
        SCOPED_TRACE(name);
        UIView* pressed = window->FindView(button);
        ASSERT_NE(pressed, nullptr);
        ASSERT_TRUE(UIDriver::Click(window, Centre(pressed)));
        BrowserPanel* browser = nullptr;
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            browser = dynamic_cast<BrowserPanel*>(Context::Find(name));
            return browser != nullptr &&
                   looperstate::Under(browser->Looper(), [&] { return browser->IsOpen(); });
        }));
        UIWindow* own = browser->OwnWindow();
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(UIDriver::WaitIdle(own));
        float width = 0, height = 0;
        ASSERT_TRUE(own->LockViews());
        browser->Root()->CalcSizes();
        browser->Root()->GetPreferredSize(&width, &height);
        own->UnlockViews();
        const CxRect frame = own->Frame();
        EXPECT_GE(frame.Width(), width) << "as wide as its rows";
        frames.push_back(frame);
    }
    const CxRect overlap = frames[0] & frames[1];
    EXPECT_FALSE(overlap.IsValid() && overlap.Width() > 0 && overlap.Height() > 0)
        << frames[0].left << "-" << frames[0].right << " and " << frames[1].left << "-" << frames[1].right;
    ASSERT_TRUE(program.Quit());
}

TEST(BrowserProgramTest, OpenFromTheTopBarSearchInsertAndFindItAgainNextTime) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    UIView* button = window->FindView("PHR");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    // The first browser on the left opens below the top bar at the left edge.
    EXPECT_EQ(browser->Root()->Frame().left, 0);
    EXPECT_EQ(browser->Root()->Frame().top, 64);

    ASSERT_TRUE(UIDriver::Click(window, Centre(browser->SearchField())));
    ASSERT_TRUE(UIDriver::TypeText(window, "bass"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<std::string> rows = RecordRows(window, browser);
        return !rows.empty() && rows.front() == "Bass Generator";
    }));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    // Enter searches once more and rebuilds the rows: the browser's looper has done so when idle.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));

    // The record's panel opens on a right click; its "Insert" puts the generator at the playhead.
    PlaybackControl::Get()->SetPlayhead(2048, false, false);
    UIListItem* row = nullptr;
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i) {
        if (RecordListView::RecordOfRow(list->ItemAt(i)) != nullptr)
            row = list->ItemAt(i);
    }
    window->UnlockViews();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(window, row));
    // The right click selects the row and opens its panel.
    ASSERT_TRUE(UIDriver::Click(window, Centre(row), UIDriver::kSecondary));
    // The panel's layer is added, and kept, under the window's view lock.
    UIView* insert = nullptr;
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        return browser->SelectionLayer() != nullptr && (insert = window->FindView("insertphrase")) != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(insert)));

    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Song* song = editor->LockCurrentSong();
        Track* track = song != nullptr
                           ? (song->MidiInputTrackAt(0) ? song->MidiInputTrackAt(0) : song->TrackAt(0))
                           : nullptr;
        const int32 count = track != nullptr ? PhrasesAt(track, 2048) : 0;
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return count == 1;
    }));
    EXPECT_GT(PlaybackControl::Get()->Playhead(), 2048);

    // Options the user leaves: sorted by name, then the browser closed where it was. The rows are
    // refilled on the browser's looper alone, as its options field does it.
    ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
        browser->View()->SetSortPattern("{name}", true);
        return true;
    }));
    CxMessage close(BrowserPanel::kOpenClose);
    browser->PostMessage(&close, true, 0);
    ASSERT_TRUE(looperstate::WaitUntil(browser->Looper(), [&] { return browser->Layer() == nullptr; }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);

    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    browser = Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_STREQ(browser->View()->sort_pattern, "{name}");
    EXPECT_FLOAT_EQ(browser->EnsurePreferences()->GetFloat("posy"), 64.0f);
    EXPECT_GT(browser->EnsurePreferences()->GetFloat("posh"), 0.0f);
    // The search entered last time is offered again from the search box's recent entries.
    TextHistory* recent = browser->SearchField() != nullptr ? browser->SearchField()->History() : nullptr;
    ASSERT_NE(recent, nullptr);
    const std::vector<CxString> offered = recent->MenuItems();
    EXPECT_NE(std::find(offered.begin(), offered.end(), CxString("bass")), offered.end());
    ASSERT_TRUE(program.Quit());
}

// "PHR" opens the phrase browser, "bass" typed into its search and committed with Enter: the browser and
// its first record row once the rows are rebuilt.
bool OpenAndSearchBass(UIWindow* window, PhraseBrowser** browser, UIListItem** row) {
    *browser = Browser();
    if (*browser == nullptr || !UIDriver::Click(window, Centre(window->FindView("PHR"))) ||
        !UIDriver::WaitUntil([&] { return BrowserFadedIn(window, *browser); }) ||
        !UIDriver::Click(window, Centre((*browser)->SearchField())) || !UIDriver::TypeText(window, "bass") ||
        !UIDriver::WaitUntil([&] { return OnlyBass(RecordRows(window, *browser)); }) ||
        !UIDriver::Key(window, 0xFF0D) ||
        !UIDriver::WaitUntil([&] { return (*browser)->Looper()->IsIdle(); }) || !window->LockViews())
        return false;
    *row = nullptr;
    UIListView* list = (*browser)->View()->List();
    for (int32 i = 0; i < list->CountItems() && *row == nullptr; ++i) {
        if (RecordListView::RecordOfRow(list->ItemAt(i)) != nullptr)
            *row = list->ItemAt(i);
    }
    window->UnlockViews();
    return *row != nullptr;
}

// The description of the newest composition version.
std::string NewestStep() {
    std::string text;
    const int32 count = TheHistory().CountVersions();
    if (count == 0 || TheHistory().GetVersionInfo(count - 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, &text, nullptr, nullptr) != 0)
        return "";
    return text;
}

TEST(BrowserProgramTest, APhraseDraggedFromTheBrowserOntoTheSecondTrackIsSavedThereAndTheBrowserReturns) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const std::string path = program.Documents() + "/dropped.qvCOMP";
    std::string secondName;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        while (song->CountTracks() < 2)
            song->CreateTrack(nullptr, 0);
        song->SetFilePath(path.c_str());
        secondName = song->TrackAt(1)->GetDisplayName().Text();
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(window->LockViews());
    view->Refresh();
    window->UnlockViews();
    ASSERT_TRUE(window->UpdateNow());

    PhraseBrowser* browser = nullptr;
    UIListItem* row = nullptr;
    ASSERT_TRUE(OpenAndSearchBass(window, &browser, &row));
    const std::string first = RecordListView::RecordOfRow(row)->name;
    ASSERT_TRUE(RevealRow(window, row));
    CxPoint from;
    CxPoint to;
    Track* second = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        second = song->TrackAt(1);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(window->LockViews());
    from = Centre(row);
    const bool onScreen = TrackDropPoint(view, second, 2048, &to);
    const bool underPanel = browser->Root()->Frame().Contains(to);
    window->UnlockViews();
    ASSERT_TRUE(onScreen);
    ASSERT_FALSE(underPanel) << "bar 3 of the second track lies under the browser";

    ASSERT_TRUE(UIDriver::DragFromRow(window, from, to, 6));
    const std::string added = "Phrase '" + first + "' added to track '" + secondName + "' @8.00";
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return NewestStep() == added; })) << NewestStep();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(PhrasesAt(song->TrackAt(1), 2048), 1);
        EXPECT_EQ(PhrasesAt(song->TrackAt(0), 2048), 0);
        VARNEditor::UnlockSong(song);
    }

    ASSERT_TRUE(UIDriver::Key(window, 's', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song saved;
        ASSERT_EQ(saved.Load(path.c_str()), 0);
        ASSERT_GE(saved.CountTracks(), 2);
        ASSERT_EQ(saved.TrackAt(1)->TrackPhraseCount(), 1);
        EXPECT_EQ(saved.TrackAt(1)->TrackPhraseAt(0)->Start(), 2048);
        EXPECT_STREQ(saved.TrackAt(1)->TrackPhraseAt(0)->definition.name.Text(), first.c_str());
    }

    // Options the user leaves: rows and groups by other patterns, the browser moved to the right edge.
    ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
        browser->View()->SetRowPattern("{name}", true);
        browser->View()->SetGroupPattern("{phrasekind}");
        return true;
    }));
    browser->PostWhat(BrowserPanel::kMoveRight, true, 0);
    float left = 0;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        left = browser->Root()->Frame().left;
        window->UnlockViews();
        return left > 0 && browser->Looper()->IsIdle();
    }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);

    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    browser = Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_STREQ(browser->View()->row_pattern, "{name}");
    EXPECT_STREQ(browser->View()->group_pattern, "{phrasekind}");
    EXPECT_FLOAT_EQ(browser->EnsurePreferences()->GetFloat("posx"), left);
    ASSERT_TRUE(program.Quit());
}

// A double click on a record row opens a copy of its phrase in the Phrase Editor tab, as a library phrase.
TEST(BrowserProgramTest, ADoubleClickedRowOpensItsPhraseInThePhraseEditor) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    PhraseBrowser* browser = nullptr;
    UIListItem* row = nullptr;
    ASSERT_TRUE(OpenAndSearchBass(window, &browser, &row));
    Record2* record = RecordListView::RecordOfRow(row);
    const std::string name = record->name;
    ASSERT_TRUE(RevealRow(window, row));
    ASSERT_TRUE(UIDriver::DoubleClick(window, Centre(row)));

    VARNEditor* editor = VARNEditor::Instance();
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        const bool open = editor->SelectedMainTab() == "Phrase Editor" && panel.fromLibrary &&
                          name == PhraseEditorPanel::NameText(panel);
        window->UnlockViews();
        return open;
    }));
    EXPECT_EQ(std::string(panel.libraryGroup.Text()), "Generators");
    EXPECT_EQ(panel.sourcePhrase, nullptr);
    // A generator's record opens as the notes it makes, without the generator: the roll has notes to edit.
    ASSERT_TRUE(window->LockViews());
    const PhraseDefinition* stored = PhraseDB::DefinitionOf(record);
    const bool generated = stored != nullptr && (stored->flags & PhraseDefinition::kGenerated) != 0;
    const int32 notes = panel.editedPhrase != nullptr ? panel.editedPhrase->flattened.CountNotes() : 0;
    const uint32 flags = panel.editedDefinition.flags;
    const bool withGenerator = panel.editedDefinition.generator != nullptr;
    window->UnlockViews();
    EXPECT_TRUE(generated) << name;
    EXPECT_GT(notes, 0) << name;
    EXPECT_EQ(flags & 0xCC140u, 0u);
    EXPECT_FALSE(withGenerator);
    ASSERT_TRUE(program.Quit());
}

// A right press on a browser's top-bar button opens that browser on the window's right side (a primary
// press opens it on the left, above).
TEST(BrowserProgramTest, ARightPressOnABrowserButtonOpensItOnTheRight) {
    ProgramHarness program(ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    UIView* button = window->FindView("PHR");
    ASSERT_NE(button, nullptr);
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    const auto shownFrame = [&](CxRect* frame) {
        return UIDriver::WaitUntil([&] {
            if (!BrowserFadedIn(window, browser) || !viewsearch::LockWithin(window))
                return false;
            *frame = browser->Root()->Frame();
            window->UnlockViews();
            return true;
        });
    };
    const float width = window->Bounds().Width();
    CxRect frame;
    ASSERT_TRUE(UIDriver::Click(window, Centre(button), UIDriver::kSecondary));
    ASSERT_TRUE(shownFrame(&frame));
    EXPECT_GT(frame.left, width / 2) << frame.left << " of " << width;
    EXPECT_LE(frame.right, width);
    ASSERT_TRUE(program.Quit());
}

// Two browsers docked on the left stand side by side, each at least as wide as its own header and filter
// row ask: the Phrases browser keeps its "Custom" filter and its history arrow whole.
TEST(BrowserProgramTest, TwoBrowsersDockedOnTheLeftEachKeepTheirWidth) {
    ProgramHarness program(ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    std::vector<BrowserPanel*> opened;
    for (const auto& [button, name] : {std::pair{"PHR", "PhraseDB"}, std::pair{"RHY", "RhythmDB"}}) {
        SCOPED_TRACE(name);
        UIView* pressed = window->FindView(button);
        ASSERT_NE(pressed, nullptr);
        ASSERT_TRUE(UIDriver::Click(window, Centre(pressed)));
        auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(name));
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
        opened.push_back(browser);
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(viewsearch::LockWithin(window));
    std::vector<CxRect> frames;
    for (BrowserPanel* browser : opened) {
        UIView* root = browser->Root();
        const CxRect frame = root->Frame();
        frames.push_back(frame);
        float minWidth = 0;
        root->GetSizeLimits(&minWidth, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Every control of the root's rows ends inside it.
        std::function<void(UIView*)> inside = [&](UIView* view) {
            for (int32 i = 0; i < view->CountChildren(); ++i) {
                UIView* child = view->ChildAt(i);
                if (child->IsHidden() || dynamic_cast<UIControl*>(child) == nullptr) {
                    if (dynamic_cast<UIScrollView*>(child) == nullptr)
                        inside(child);
                    continue;
                }
                EXPECT_LE(child->Frame().right, frame.right + 0.5f)
                    << browser->Name().Text() << ": " << (child->Name() != nullptr ? child->Name() : "")
                    << " " << child->Frame().left << ".." << child->Frame().right << " in " << frame.left
                    << ".." << frame.right;
            }
        };
        inside(root);
    }
    window->UnlockViews();
    EXPECT_LE(frames[0].right, frames[1].left + 0.5f) << "side by side";
    ASSERT_TRUE(program.Quit());
}

// "Close All Browser And Inspector Windows" closes the open browser and the open track inspector.
struct MenuLine {
    std::string text;
    int32 index;
    bool enabled;
    bool operator==(const MenuLine&) const = default;
};

void PrintTo(const MenuLine& line, std::ostream* out) {
    *out << '"' << line.text << "\" " << line.index << (line.enabled ? "" : " off");
}

// The rhythm browser offers the preview instruments as the phrase page does: no line for an audio track,
// a track or preview without an instrument named but not chosen, and on both the previews the program
// holds.
TEST(BrowserProgramTest, TheRhythmBrowserAndThePhrasePageOfferTheSamePreviewInstruments) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        Track* loop = song->CreateTrack(nullptr, 0);
        loop->SetName("Loop");
        loop->SetKind(Track::kAudioTrack);
        Track* bass = song->CreateTrack(nullptr, 0);
        bass->SetName("Bass");
        bass->GetInstrument().name = "Fretless";
        bass->GetInstrument().kind = Instrument::kMidi;
        Track* pads = song->CreateTrack(nullptr, 0);
        pads->SetName("Pads");
        pads->GetInstrument().name = "";
        VARNEditor::UnlockSong(song);
    }
    std::vector<MenuLine> page;
    ASSERT_TRUE(window->LockViews());
    {
        Song* song = editor->LockCurrentSong();
        UIMenu menu;
        PhraseEditorPanel::FillPreviewInstrumentMenu(editor->PhraseEditorPanelData(), &menu, 0, -3);
        for (int32 i = 0; i < menu.CountItems(); ++i) {
            const UIMenuItem* item = menu.ItemAt(i);
            int32 index = -100;
            if (item->Message() != nullptr)
                item->Message()->FindInt32("instr_index", &index);
            page.push_back({item->Label(), index, item->IsEnabled()});
        }
        VARNEditor::UnlockSong(song);
    }
    window->UnlockViews();
    ASSERT_TRUE(BrowserServices::Get().previewInstruments);
    std::vector<MenuLine> browser;
    for (const BrowserServices::PreviewChoice& choice : BrowserServices::Get().previewInstruments())
        browser.push_back({choice.label, choice.enabled ? choice.index : -100, choice.enabled});
    // The previews too are named from the instruments the program holds, on the page as in the browser.
    EXPECT_EQ(browser, page);
    EXPECT_TRUE(std::none_of(browser.begin(), browser.end(), [](const MenuLine& line) {
        return line.text.find("Loop") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(browser.begin(), browser.end(), [](const MenuLine& line) {
        return line.text.rfind("Track 'Pads': ", 0) == 0 && line.text.ends_with("<instrument not set>") &&
               !line.enabled;
    }));
}

TEST(BrowserProgramTest, CloseAllClosesTheBrowsersAndTheInspectors) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("PHR"))));
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(looperstate::WaitUntil(browser->Looper(), [&] { return browser->Layer() != nullptr; }));
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* inspector = TrackInspectorLink::Get()->Page();
    Track* first = nullptr;
    {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        first = song->TrackAt(0);
        VARNEditor::UnlockSong(song);
    }
    // As the song editor's header click opens it.
    CxMessage open(TrackInspector::kOpen);
    open.AddPointer("track", first);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(600, 120));
    inspector->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));

    // The command as its shortcut posts it.
    window->PostWhat(FourCC("CABI"));
    ASSERT_TRUE(looperstate::WaitUntil(browser->Looper(), [&] {
        return browser->Layer() == nullptr && !PanelLinkIsShown(inspector->Link());
    }));
    ASSERT_TRUE(program.Quit());
}

// The server's window takes no injected input: the messages the "PHR" button and the search field send
// open the browser and narrow it to "bass".
bool OpenNarrowedToBass(UIWindow* window, PhraseBrowser* browser) {
    CxMessage open(BrowserPanel::kOpenClose);
    open.AddPointer("window", window);
    open.AddInt32("buttons", 1);
    browser->PostMessage(&open, true, 0);
    if (!WaitFor([&] { return BrowserFadedIn(window, browser); }) || !window->LockViews())
        return false;
    browser->SearchField()->SetText("bass");
    window->UnlockViews();
    CxMessage search(BrowserPanel::kSearch);
    search.AddPointer("element", browser->SearchField());
    search.AddBool("enterpressed", true);
    browser->PostMessage(&search, true, 0);
    return WaitFor([&] {
        const std::vector<std::string> rows = RecordRows(window, browser);
        return !rows.empty() && rows.front() == "Bass Generator" && browser->Looper()->IsIdle();
    });
}

// On a real X server the open browser, narrowed to the bass generators, looks as its golden.
TEST(BrowserProgramTest, TheOpenPhraseBrowserLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(OpenNarrowedToBass(window, browser));
    // The generators' group opened, as its arrow opens it.
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems(); ++i) {
        if (RecordListView::RecordOfRow(list->ItemAt(i)) == nullptr) {
            list->Expand(i);
            break;
        }
    }
    window->UnlockViews();
    // The longer list is laid out again inside the panel, whose search row stays at its foot.
    ASSERT_TRUE(WaitFor([&] {
        if (!window->LockViews())
            return false;
        const UIView* search = window->FindView("searchrow");
        const bool settled = !window->RelayoutPending() && search != nullptr &&
                             search->Frame().bottom <= browser->Root()->Frame().bottom;
        window->UnlockViews();
        return settled;
    }));
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("phrase-browser", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

// With "open browsers in a separate window" on, a sample's record panel opens in the "inspector" window
// of its own, without the callout's pointer and rounding, and looks as its golden there.
TEST(BrowserProgramTest, ASamplesRecordPanelInItsOwnWindowLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 600), [](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CustomFoldersLoaded());
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    // A sample of the musician's own, as a drop on the list would store it.
    auto* library = dynamic_cast<PhraseDB*>(browser->Library());
    ASSERT_NE(library, nullptr);
    auto* definition = new PhraseDefinition();
    definition->name = "Ballad Bass";
    definition->length = 4 * 256;
    for (int32 i = 0; i < 8; ++i)
        definition->AddNote(PhraseNote(i * 128, 110, 40 + (i * 5) % 12, -1));
    // Stored outside the views: the browser's looper regroups after the store, taking the library's lock,
    // then the views.
    library->StorePhrase(0, definition, "Pop\\Ballads");
    ASSERT_TRUE(OpenNarrowedToBass(window, browser));
    ASSERT_TRUE(WaitFor([&] { return browser->Looper()->IsIdle(); }));
    // Chosen as a right click on its row chooses it.
    Record2* sample = library->FindByName("Ballad Bass", "Pop\\Ballads");
    ASSERT_TRUE(window->LockViews());
    if (sample != nullptr) {
        browser->View()->ClearSelection();
        sample->is_selected = 1;
        // Tags that hold no date, so the picture is the same on any day.
        sample->taglist->Clear();
        sample->taglist->Set("mood", "calm");
        sample->taglist->Set("style", "ballad");
    }
    window->UnlockViews();
    ASSERT_NE(sample, nullptr);
    // As the settings page sets it.
    VARNEditor::Instance()->settings.open_browsers_in_separate_window = 1;
    CxMessage properties(BrowserPanel::kProperties);
    properties.AddPoint("pos", CxPoint(300, 300));
    browser->PostMessage(&properties, true, 0);
    UIWindow* own = nullptr;
    ASSERT_TRUE(looperstate::WaitUntil(browser->Looper(), [&] {
        own = browser->SelectionWindow();
        return own != nullptr && !own->IsHidden() && own->Native() != nullptr && browser->Looper()->IsIdle();
    }));
    EXPECT_EQ(browser->SelectionLayer(), nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(own->Native());
    ASSERT_NE(native, nullptr);
    const CxRect frame = own->Frame();
    TempFolder scratch;
    Screenshot shot, last;
    // Settled once the window has its panel's size and two shots in a row agree.
    ASSERT_TRUE(WaitFor([&] {
        if (!own->UpdateNow() ||
            !TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/panel.xwd", shot))
            return false;
        const bool settled = shot.width == int32(frame.Width()) && shot.height == int32(frame.Height()) &&
                             shot.pixels == last.pixels;
        last = shot;
        return settled;
    }));
    EXPECT_EQ("", CompareWithGolden("record-panel-window", shot));
    auto* main = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(main->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}

} // namespace
