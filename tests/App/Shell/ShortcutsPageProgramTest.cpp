// The real program's "Keyboard Shortcuts" page: its sections, a key given by clicking a shortcut's button
// and pressing the key (clashes named, assigned all the same, no command run), "Set <Unassigned>", the
// shortcut files by the scripted file panel and an import at a fresh start.
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Pages/ShortcutsPage.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The key symbol handed to UIDriver::Key. The test never compares an entry with it; it counts by
// the key that the entry holds after the press.
constexpr uint32_t kUpSym = 0xFF52;

// A file that cannot be opened gives an empty string, so callers have to check for that. Binary
// mode keeps the bytes as they are for the copy written later.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty for a null item, for an item of another type and for one without text, so callers can
// compare the result without checking first.
std::string HeadingText(UIListItem* item) {
    auto* text = dynamic_cast<UITextListItem*>(item);
    return text != nullptr && text->Text() != nullptr ? text->Text() : "";
}

struct Section {
    std::string heading;
    int32 rows = 0;
};

// The list's sections after its first two items: each heading with the number of rows under it.
std::vector<Section> Sections(UIListView* list) {
    std::vector<Section> sections;
    // An item without a parent starts a section and any other item counts for the latest one:
    // heading, row, row, heading, row gives 2 and 1. The caller holds the view lock, as the items
    // belong to the window.
    for (int32 i = 2; i < list->CountItems(); ++i) {
        UIListItem* item = list->ItemAt(i);
        if (item->Parent() == nullptr)
            sections.push_back({HeadingText(item), 0});
        else if (!sections.empty())
            ++sections.back().rows;
    }
    return sections;
}

// Both pointers are null when no row matches; key alone is null when the row's second child is not
// a control. They are borrowed from the list.
struct Row {
    UIListItem* item = nullptr;
    UIControl* key = nullptr;
};

// The row whose name label reads the text under the heading.
Row FindRow(UIListView* list, const char* heading, const char* name) {
    // Set anew at each heading, so a row of the same name in another section is not taken.
    bool inSection = false;
    for (int32 i = 2; i < list->CountItems(); ++i) {
        UIListItem* item = list->ItemAt(i);
        UIView* content = item->ContentView();
        if (item->Parent() == nullptr) {
            inSection = HeadingText(item) == heading;
            continue;
        }
        // Child 0 is read as the name and child 1 as the key button; content with fewer than three
        // children is not a shortcut row.
        if (!inSection || content == nullptr || content->CountChildren() < 3)
            continue;
        auto* label = dynamic_cast<UITextView*>(content->ChildAt(0));
        if (label != nullptr && std::string(label->Text()) == name)
            return {item, dynamic_cast<UIControl*>(content->ChildAt(1))};
    }
    return {};
}

// Group and name must both match, and the first match wins. The result points into the registry
// itself: reading or changing it needs the looper's lock, and null means that no such entry
// exists.
ShortcutEntry* EntryNamed(uint32 group, const char* name) {
    ShortcutRegistry& registry = ShortcutRegistry::Get();
    for (int32 i = 0; i < registry.CountShortcuts(); ++i)
        if (registry.ShortcutAt(i)->focusGroup == group && registry.ShortcutAt(i)->name == name)
            return registry.ShortcutAt(i);
    return nullptr;
}

// The registry belongs to the window's looper, which changes it as the capture panel's keys arrive: the
// test reads and changes it under that looper's lock.
template <typename Work> void UnderLooper(UIWindow* window, Work work) {
    // A failed ASSERT leaves only this helper, not the test that called it. Results fetched
    // through it are therefore checked again by the caller, or start from a value that fails the
    // later check.
    ASSERT_TRUE(looperstate::Under(window, [&] {
        work();
        return true;
    }));
}

// Drives the page as a user would, through clicks on the window. Open() comes first, since the
// other methods use the window and list it finds. ClickKey() brings up the capture panel, the test
// then sends a key or a click, and WaitClosed() must succeed before labels, notice or registry are
// read. The harness is held by reference and has to outlive this object.
class ShortcutsPage {
public:
    explicit ShortcutsPage(ProgramHarness& program) : program(program) {}

    bool Open() {
        window = program.Start();
        if (window == nullptr || !program.WaitStarted())
            return false;
        // The page is shown and its list looked up under one lock. The lock is given back before
        // the wait, so that the window can work through what the page change has queued.
        if (!window->LockViews())
            return false;
        const bool shown = program.ShowSettingsPage("Keyboard Shortcuts");
        list = dynamic_cast<UIListView*>(window->FindView("shcutlist"));
        window->UnlockViews();
        return shown && list != nullptr && UIDriver::WaitIdle(window);
    }

    // Scrolls the row into view and clicks its key button; true once the capture panel is up.
    bool ClickKey(const char* heading, const char* name) {
        if (!window->LockViews())
            return false;
        // The row is looked up on each call instead of being kept, so the pointers are as fresh as
        // the list. A missing row leaves key null and ends in false after the unlock.
        Row row = FindRow(list, heading, name);
        if (row.item != nullptr)
            list->ScrollToItem(row.item);
        window->UnlockViews();
        if (row.key == nullptr || !UIDriver::WaitIdle(window))
            return false;
        // The frame is read in a second lock, after the window has gone idle, because scrolling
        // moves the button; a frame taken before it would send the click to the old place.
        window->LockViews();
        const CxRect frame = row.key->Frame();
        window->UnlockViews();
        // The middle of the button: a frame with left 100 and width 60 gives x = 130.
        const CxPoint centre(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
        // Waiting for the panel here is what lets a test send its key straight afterwards. Sent
        // earlier, the key could reach the main window and run as a shortcut.
        return UIDriver::Click(window, centre) &&
               UIDriver::WaitUntil([] { return Context::Find("shortcutpanel") != nullptr; });
    }

    // The label is copied while the views are locked. A missing row gives an empty string, which
    // matches none of the texts the tests expect.
    std::string KeyLabel(const char* heading, const char* name) {
        window->LockViews();
        Row row = FindRow(list, heading, name);
        const std::string label = row.key != nullptr ? row.key->Label() : "";
        window->UnlockViews();
        return label;
    }

    // The capture panel has gone and given the keys back.
    bool WaitClosed() {
        // The panel's context goes first; the idle wait then lets the window finish the work that
        // follows, so label and notice can be read.
        return UIDriver::WaitUntil([] { return Context::Find("shortcutpanel") == nullptr; }) &&
               UIDriver::WaitIdle(window);
    }

    // The text of the program's message panel, or an empty string when there is no such text view.
    std::string Notice() {
        window->LockViews();
        UITextView* text = VARNEditor::Instance()->MessagePanelText();
        const std::string shown = text != nullptr ? text->Text() : "";
        window->UnlockViews();
        return shown;
    }

    ProgramHarness& program;
    UIWindow* window = nullptr;
    UIListView* list = nullptr;
};

} // namespace

TEST(ShortcutsPageProgram, SectionsClashesAndUnassigningThroughTheWindow) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("auto_save", 0);
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    ShortcutsPage page(program);
    ASSERT_TRUE(page.Open());

    // The heading and its popup, then the six groups in the page's order with the default rows.
    ASSERT_TRUE(page.window->LockViews());
    // Everything is copied out under the lock and checked after it is released: a failing ASSERT
    // returns from the test at once and would leave the views locked.
    const std::vector<Section> sections = Sections(page.list);
    const std::string first = HeadingText(page.list->ItemAt(0));
    const bool popupUnderHeading = page.list->ItemAt(1)->Parent() == page.list->ItemAt(0);
    page.window->UnlockViews();
    EXPECT_EQ("Shortcuts", first);
    EXPECT_TRUE(popupUnderHeading);
    // The page's own order, in which 'Workspace' comes fourth. The numbers are the rows of the
    // built-in set, 167 in all, so a default shortcut added to a group or taken from it changes
    // its number here.
    const std::vector<std::pair<std::string, int32>> expected = {
        {"Track Headers", 40}, {"Timeline", 21},      {"Master Track", 18},
        {"Workspace", 67},     {"Phrase Editor", 18}, {"Chord Selector (all shortcuts must be global)", 3}};
    // Fatal, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(expected.size(), sections.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, sections[i].heading);
        EXPECT_EQ(expected[i].second, sections[i].rows) << sections[i].heading;
    }

    // Up for "Move Track Up" clashes within its group and is assigned anyway: two entries carry it.
    ShortcutEntry* moveUp = nullptr;
    // The pointer is kept for the whole test, through several assignments. That relies on an
    // assignment changing the entry in place and not replacing it.
    UnderLooper(page.window, [&] { moveUp = EntryNamed(FourCC("trak"), "Move Track Up"); });
    ASSERT_NE(moveUp, nullptr);
    ASSERT_TRUE(page.ClickKey("Track Headers", "Move Track Up"));
    ASSERT_TRUE(UIDriver::Key(page.window, kUpSym));
    ASSERT_TRUE(page.WaitClosed());
    EXPECT_EQ("Shortcut already exists in same focus group!", page.Notice());
    int32 carryingUp = 0;
    // Starts at 1 so that the check for 0 fails if the work under the looper never ran.
    uint32 modifiers = 1;
    std::string moveUpText;
    UnderLooper(page.window, [&] {
        modifiers = moveUp->modifiers;
        for (int32 i = 0; i < ShortcutRegistry::Get().CountShortcuts(); ++i) {
            const ShortcutEntry* entry = ShortcutRegistry::Get().ShortcutAt(i);
            // Adds 1 for each 'trak' entry with the same key and no modifiers. moveUp counts
            // itself, so 2 means that the entry it clashed with has kept its key.
            carryingUp +=
                entry->focusGroup == FourCC("trak") && entry->key == moveUp->key && entry->modifiers == 0;
        }
        moveUpText = ShortcutRegistry::Get().GetShortcutText(*moveUp).Text();
    });
    EXPECT_EQ(0u, modifiers);
    EXPECT_EQ(2, carryingUp);
    EXPECT_EQ(moveUpText, page.KeyLabel("Track Headers", "Move Track Up"));

    // H on a timeline command clashes with the global fill of the track headers.
    const ShortcutEntry* timeline = nullptr;
    std::string timelineName;
    UnderLooper(page.window, [&] {
        // Any 'time' entry will do, so the first one is taken and its name leads to the row. The
        // loop stops as soon as the pointer is set.
        for (int32 i = 0; i < ShortcutRegistry::Get().CountShortcuts() && timeline == nullptr; ++i)
            if (ShortcutRegistry::Get().ShortcutAt(i)->focusGroup == FourCC("time"))
                timeline = ShortcutRegistry::Get().ShortcutAt(i);
        if (timeline != nullptr)
            timelineName = timeline->name.Text();
    });
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(page.ClickKey("Timeline", timelineName.c_str()));
    // The symbol and the text it types are passed separately; the clash is with a shortcut of
    // another group, so the notice names that group.
    ASSERT_TRUE(UIDriver::Key(page.window, 'h', 0, "h"));
    ASSERT_TRUE(page.WaitClosed());
    EXPECT_EQ("Shortcut already exists globally in 'Track Headers'!", page.Notice());
    std::string timelineText;
    UnderLooper(page.window,
                [&] { timelineText = ShortcutRegistry::Get().GetShortcutText(*timeline).Text(); });
    EXPECT_EQ(timelineText, page.KeyLabel("Timeline", timelineName.c_str()));

    // The key pressed into the panel runs nothing: Space does not start playback; the MIDI note stays.
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    // Written straight into the entry so that the next press has a note to preserve: afterwards
    // the key must be Space and the note still 61.
    UnderLooper(page.window, [&] { moveUp->midiNote = 61; });
    ASSERT_TRUE(page.ClickKey("Track Headers", "Move Track Up"));
    ASSERT_TRUE(UIDriver::Key(page.window, ' ', 0, " "));
    ASSERT_TRUE(page.WaitClosed());
    // Checked only after WaitClosed(), when the window has been idle; checked sooner, a playback
    // command still in the queue would go unnoticed.
    EXPECT_FALSE(playback->IsPlaying());
    UnderLooper(page.window, [&] {
        EXPECT_EQ(uint32(' '), moveUp->key);
        EXPECT_EQ(61u, moveUp->midiNote);
    });

    // "Set <Unassigned>" clears key and MIDI note.
    ASSERT_TRUE(page.ClickKey("Track Headers", "Move Track Up"));
    // ClickKey() has just seen this context, so the lookup is not null here. The cast is unchecked
    // and relies on the panel being a UIInspector.
    UIInspector* panel = static_cast<UIInspector*>(Context::Find("shortcutpanel"));
    ASSERT_TRUE(page.window->LockViews());
    // The button is searched for in the panel's own view, not in the whole window. A panel without
    // a view gives null, which is asserted only after the unlock.
    UIView* unassign =
        panel->Link().panelView != nullptr ? panel->Link().panelView->FindChild("unas") : nullptr;
    const CxRect frame = unassign != nullptr ? unassign->Frame() : CxRect();
    page.window->UnlockViews();
    ASSERT_NE(unassign, nullptr);
    ASSERT_TRUE(UIDriver::Click(page.window, CxPoint(frame.left + frame.Width() / 2, frame.top + 4)));
    ASSERT_TRUE(page.WaitClosed());
    // Both values were set before, the key to Space and the note to 61, so the zeros can only come
    // from the click.
    UnderLooper(page.window, [&] {
        EXPECT_EQ(0u, moveUp->key);
        EXPECT_EQ(0u, moveUp->midiNote);
    });
    EXPECT_EQ("<Unassigned>", page.KeyLabel("Track Headers", "Move Track Up"));

    // Once the panel has gone, keys are shortcuts again: Space plays.
    ASSERT_TRUE(UIDriver::Key(page.window, ' ', 0, " "));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying(); }, 20));
    // The same key toggles: the second press stops playback again, so the program quits while
    // nothing plays.
    ASSERT_TRUE(UIDriver::Key(page.window, ' ', 0, " "));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !playback->IsPlaying(); }, 20));
    ASSERT_TRUE(program.Quit());
}

TEST(ShortcutsPageProgram, AKeyExportedByTheFilePanelIsImportedAtAFreshStartAndRuns) {
    const auto quiet = [](CxSettings& store) {
        store.SetInt32("auto_save", 0);
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    };
    // Declared outside both program runs, since each of them has a file panel to answer.
    ModalScriptScope script;
    // Carries the exported bytes out of the first run's scope, so the second run needs nothing
    // from the first one's documents folder.
    std::string file;
    {
        // The inner scope ends the first harness before the second one is built, so the two
        // programs never exist side by side.
        ProgramHarness program(quiet);
        ShortcutsPage page(program);
        ASSERT_TRUE(page.Open());
        ASSERT_TRUE(page.ClickKey("Workspace", "Start/Stop Playback"));
        ASSERT_TRUE(UIDriver::Key(page.window, 'j', kNativeControl | kNativeShift, "J"));
        ASSERT_TRUE(page.WaitClosed());
        const ShortcutEntry* play = nullptr;
        UnderLooper(page.window, [&] {
            play = EntryNamed(FourCC("work"), "Start/Stop Playback");
            // This ASSERT leaves only the lambda, which is why the pointer is checked once more
            // after the call.
            ASSERT_NE(play, nullptr);
            EXPECT_EQ(kShortcutCtrl | kShortcutShift, play->modifiers);
        });
        ASSERT_NE(play, nullptr);

        // "keys" gains the ending; "KEYS.QVKEYS" is not spelt so and gains it too.
        const std::string exported = program.Documents() + "/keys";
        const std::string doubled = program.Documents() + "/KEYS.QVKEYS";
        // The answer is laid down before the command is posted, because the command opens the
        // panel that asks for it. The same order holds for the second export and for the import.
        script.Path(exported);
        page.window->PostWhat(FourCC("ShCE"));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(exported + ".qvKEYS"); }));
        script.Path(doubled);
        page.window->PostWhat(FourCC("ShCE"));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(doubled + ".qvKEYS"); }));
        EXPECT_FALSE(std::filesystem::exists(doubled));
        // A file exists as soon as it is created, perhaps before its content is written. Reading
        // waits until the window, which does the export, is idle.
        ASSERT_TRUE(UIDriver::WaitIdle(page.window));
        file = ReadAll(exported + ".qvKEYS");
        ASSERT_TRUE(program.Quit());
    }
    ASSERT_FALSE(file.empty());

    // Fresh settings: the default key until the file is imported; then the button shows the new key and
    // the key plays.
    ProgramHarness program(quiet);
    const std::string copy = program.Documents() + "/keys.qvKEYS";
    {
        // The braces close the stream, and so flush the file, before the import reads it.
        std::ofstream out(copy, std::ios::binary);
        out << file;
    }
    ShortcutsPage page(program);
    ASSERT_TRUE(page.Open());
    // Shows that nothing of the first run has carried over, so the new key seen later must come
    // from the file.
    EXPECT_EQ("Space", page.KeyLabel("Workspace", "Start/Stop Playback"));
    script.Path(copy);
    page.window->PostWhat(FourCC("ShCI"));
    const ShortcutEntry* play = nullptr;
    // This may run before or after the import, as the command was only posted. The pointer serves
    // in both cases as long as the import updates entries in place; the wait below then watches
    // the modifiers change.
    UnderLooper(page.window, [&] { play = EntryNamed(FourCC("work"), "Start/Stop Playback"); });
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(looperstate::WaitUntil(page.window,
                                       [&] { return play->modifiers == (kShortcutCtrl | kShortcutShift); }));
    // The entry changes first; the idle wait gives the page time to show the new text on its
    // button.
    ASSERT_TRUE(UIDriver::WaitIdle(page.window));
    std::string playText;
    UnderLooper(page.window, [&] { playText = ShortcutRegistry::Get().GetShortcutText(*play).Text(); });
    EXPECT_EQ(playText, page.KeyLabel("Workspace", "Start/Stop Playback"));
    EXPECT_NE("Space", page.KeyLabel("Workspace", "Start/Stop Playback"));
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    // The imported key has to run the command, not merely be displayed: the first press starts
    // playback and the second stops it before the program quits.
    ASSERT_TRUE(UIDriver::Key(page.window, 'j', kNativeControl | kNativeShift, "J"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::Key(page.window, 'j', kNativeControl | kNativeShift, "J"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !playback->IsPlaying(); }, 20));
    ASSERT_TRUE(program.Quit());
}
