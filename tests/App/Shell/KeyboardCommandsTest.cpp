// From a key press to its command: the default table, the lookup order over it, where each focus
// group's commands go, and the host and capture routes that take keys before the shortcuts.
#include "App/Shell/Commands/KeyboardCommands.h"

#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/BuiltinFaces.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Code(uint32 code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

uint32 FourOf(const char* text) {
    return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) | (uint32(uint8(text[2])) << 8) |
           uint32(uint8(text[3]));
}

// The main window's groups in their order, the defaults registered, every command recorded.
struct DefaultRegistry : ShortcutRegistry {
    DefaultRegistry() {
        for (const char* group : {"trak", "work", "time", "mast", "edit", "chrd"})
            AddFocusGroup(FourOf(group), group);
        SetFocusGroup(FourCC("work"));
        KeyboardCommands::RegisterDefaultShortcuts(*this);
        SetDispatcher([this](uint32 group, uint32 command) {
            ran.push_back(Code(group) + ":" + Code(command));
            return true;
        });
    }
    std::vector<std::string> ran;
};

TEST(KeyboardCommandsTest, DefaultTableHasItsRecordsPerGroupInOrder) {
    DefaultRegistry registry;
    ASSERT_EQ(registry.CountShortcuts(), KeyboardCommands::kDefaultShortcutCount);
    std::map<std::string, int> perGroup;
    int global = 0, withoutKey = 0;
    for (int32 i = 0; i < registry.CountShortcuts(); ++i) {
        const ShortcutEntry* entry = registry.ShortcutAt(i);
        ++perGroup[Code(entry->focusGroup)];
        global += entry->global;
        withoutKey += entry->key == 0 ? 1 : 0;
        EXPECT_EQ(entry->midiNote, 0u);
    }
    const std::map<std::string, int> expected = {{"trak", 40}, {"time", 21}, {"mast", 18},
                                                 {"work", 67}, {"chrd", 3},  {"edit", 18}};
    EXPECT_EQ(perGroup, expected);
    EXPECT_EQ(global, 48);
    EXPECT_EQ(withoutKey, 34);
    EXPECT_EQ(Code(registry.ShortcutAt(0)->action), "Xtrk");
    EXPECT_EQ(Code(registry.ShortcutAt(166)->action), "PElo");
    EXPECT_STREQ(registry.ShortcutAt(166)->name.Text(), "Toggle Loop Playback");

    // Stored assignments of moved keys are converted; unknown commands are passed by.
    CxMessage stored;
    for (const auto& [group, action, key, modifiers] :
         {std::tuple{"work", "2New", 'M', 0}, std::tuple{"trak", "FLME", 'F', 1},
          std::tuple{"work", "none", 'Z', 0}}) {
        stored.AddInt32("focusID", int32(FourOf(group)));
        stored.AddInt32("actionID", int32(FourOf(action)));
        stored.AddInt32("global", 1);
        stored.AddInt32("key", key);
        stored.AddInt32("modi", modifiers);
        stored.AddInt32("midi", 0);
    }
    registry.UnarchiveFrom(stored);
    EXPECT_EQ(registry.CountShortcuts(), KeyboardCommands::kDefaultShortcutCount);
    registry.FindByKey('-', 0);
    registry.FindByKey('M', kShortcutShift);
    registry.FindByKey('Z', 0);
    EXPECT_EQ(registry.ran, (std::vector<std::string>{"work:2New", "trak:FLME"}));
}

TEST(KeyboardCommandsTest, TheFocusGroupsOwnRecordsWinOverGlobalOnes) {
    DefaultRegistry registry;
    struct Case {
        const char* group;
        uint32 key, modifiers;
        const char* ran;
    };
    const Case cases[] = {
        {"work", ' ', 0, "work:PLAY"},
        {"edit", ' ', 0, "edit:PE>>"},
        {"time", ' ', 0, "work:PLAY"},
        {"edit", 'H', 0, "edit:MirH"},
        {"mast", 'H', 0, "trak:Fill"},
        {"work", 8, 0, "work:remo"},
        {"time", 127, 0, "time:Del!"},
        {"work", 'Z', kShortcutCtrl, "work:HUnd"},
        {"chrd", 0x1001, 0, "work:mod0"},
        {"time", 28, kShortcutCtrl | kShortcutShift, "time:MoSL"},
        {"trak", 'S', kShortcutCtrl | kShortcutShift, "work:SavA"},
    };
    for (const Case& c : cases) {
        registry.ran.clear();
        registry.SetFocusGroup(FourOf(c.group));
        registry.FindByKey(c.key, c.modifiers);
        ASSERT_FALSE(registry.ran.empty()) << c.group << " " << c.key;
        EXPECT_EQ(registry.ran.front(), c.ran) << c.group << " " << c.key;
    }
}

TEST(KeyboardCommandsTest, HostAndCaptureTakeKeysBeforeTheShortcuts) {
    DefaultRegistry registry;
    std::vector<uint32> forwarded;
    KeyboardCommands::KeyRoute route;
    route.forwardToHost = [&](uint32 key, int32) {
        forwarded.push_back(key);
        return true;
    };
    struct Case {
        bool hosted, playing;
        int32 mask, key;
        bool toHost;
    };
    const Case cases[] = {
        {false, false, 3, ' ', false}, {true, false, 3, ' ', true}, {true, false, 3, 13, true},
        {true, false, 3, 28, false},   {true, true, 3, ' ', false}, {true, false, 4, 30, true},
        {true, false, 32, 1, true},    {true, false, 16, 9, true},  {true, false, 2, ' ', false},
    };
    for (const Case& c : cases) {
        forwarded.clear();
        registry.ran.clear();
        route.hosted = c.hosted;
        route.playing = c.playing;
        route.sendKeysMask = c.mask;
        KeyboardCommands::RouteKeyPress(route, registry, c.key, 0, 0);
        EXPECT_EQ(forwarded.size(), c.toHost ? 1u : 0u) << c.key << " mask " << c.mask;
        // A key the host took does nothing in the program.
        EXPECT_EQ(registry.ran.empty(), c.toHost) << c.key << " mask " << c.mask;
    }

    // An open capture receives every key, global shortcut keys included, with four modifier bits.
    std::vector<std::pair<int32, int32>> captured;
    KeyboardCommands::SetKeyCapture(
        [&](int32 key, int32 modifiers, int32) { captured.emplace_back(key, modifiers); });
    registry.ran.clear();
    route.hosted = false;
    KeyboardCommands::RouteKeyPress(route, registry, ' ', 0x12, ' ');
    KeyboardCommands::RouteKeyPress(route, registry, 'Z', kShortcutCtrl, 'z');
    KeyboardCommands::SetKeyCapture(nullptr);
    EXPECT_FALSE(KeyboardCommands::KeyCaptureOpen());
    EXPECT_TRUE(registry.ran.empty());
    EXPECT_EQ(captured, (std::vector<std::pair<int32, int32>>{{' ', 2}, {'Z', kShortcutCtrl}}));
}

// A context that records the codes it receives, on whichever thread delivers them.
struct Receiver : Context {
    Receiver(const char* name, Context* parent) : Context(name, parent) {}
    int32 MessageReceived(CxMessage* message) override {
        std::lock_guard lock(mutex);
        codes.push_back(Code(message->what));
        return 1;
    }
    std::vector<std::string> Codes() {
        std::lock_guard lock(mutex);
        return codes;
    }
    std::mutex mutex;
    std::vector<std::string> codes;
};

class DispatchTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        for (const char* name : {"Track", "Timeline", "MasterTrack", "Phrase", "chordpalette"})
            receivers[name] = new Receiver(name, &app);
        auto* panel = new Context("Panels", &app);
        songEditorContext = new SongEditorContext(panel);
        notes = new Receiver("notes", nullptr);
        songEditorContext->noteCommands = notes;
        editor = std::make_unique<SongEditor>();
        editor->SetTarget(songEditorContext);
        songEditorContext->SetEditorView(editor.get());
        window.AddHandler(
            kCxAnyMessage,
            [](void* cookie, CxMessage* message) {
                auto* self = static_cast<DispatchTest*>(cookie);
                std::lock_guard lock(self->postedMutex);
                self->posted.push_back(Code(message->what));
                return true;
            },
            this);
        window.Run();
        targets.app = &app;
        targets.window = &window;
    }
    void TearDown() override {
        window.Quit();
        editor.reset();
        delete notes;
        BuiltinFacesTest::TearDown();
    }
    void Dispatch(const char* group, const char* command) {
        KeyboardCommands::DispatchCommand(targets, FourOf(group), FourOf(command));
    }
    std::vector<std::string> Posted() {
        EXPECT_TRUE(WaitFor([&] { return window.IsIdle(); }));
        std::lock_guard lock(postedMutex);
        return posted;
    }

    Context app{"app", nullptr};
    std::map<std::string, Receiver*> receivers;
    SongEditorContext* songEditorContext = nullptr;
    Receiver* notes = nullptr;
    std::unique_ptr<SongEditor> editor;
    CxLooper window{"window", CxLooperOwner::kCreator};
    std::mutex postedMutex;
    std::vector<std::string> posted;
    KeyboardCommands::CommandTargets targets;
};

TEST_F(DispatchTest, EachGroupReachesItsReceiver) {
    Dispatch("trak", "Xtrk");
    Dispatch("time", "MovL");
    Dispatch("mast", "nexC");
    Dispatch("chrd", "PRge");
    Dispatch("work", "rndr");
    Dispatch("work", "copy"); // phrase editing: the phrase inspector's
    Dispatch("work", "2New"); // outside note editing: nothing at all
    Dispatch("work", "Mod1"); // a window command, unlike 'mod1'
    Dispatch("work", "PLAY");
    Dispatch("glob", "Xyzw"); // an unknown group's command goes to the window as a bare code
    EXPECT_EQ(receivers["Track"]->Codes(), std::vector<std::string>{"Xtrk"});
    EXPECT_EQ(receivers["Timeline"]->Codes(), std::vector<std::string>{"MovL"});
    EXPECT_EQ(receivers["MasterTrack"]->Codes(), std::vector<std::string>{"nexC"});
    EXPECT_EQ(receivers["chordpalette"]->Codes(), std::vector<std::string>{"PRge"});
    EXPECT_EQ(receivers["Phrase"]->Codes(), (std::vector<std::string>{"rndr", "copy"}));
    EXPECT_TRUE(notes->Codes().empty());
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Mod1", "PLAY", "Xyzw"}));
}

TEST_F(DispatchTest, ModeCommandsSwitchTheSongEditorAndNoteEditingTakesTheSelectionCommands) {
    std::vector<std::string> steps;
    songEditorContext->recordStep = [&](const char* text) { steps.emplace_back(text); };
    // Note editing holds its steps in a group of the history that closes before its closing step.
    songEditorContext->historyGroup = [&](bool open) { steps.emplace_back(open ? "(group" : "group)"); };
    Dispatch("work", "mod2");
    EXPECT_EQ(editor->EditMode(), 2);
    Dispatch("work", "mod1");
    ASSERT_EQ(editor->EditMode(), 1);
    for (const char* command : {"copy", "2New", "mvlt", "seal", "rndr"})
        Dispatch("work", command);
    EXPECT_EQ(notes->Codes(), (std::vector<std::string>{"copy", "2New", "mvlt", "seal"}));
    // Entering note editing also closes the phrase page's pop-ups ('clos', posted: it may come at any
    // point); of the commands, only "rndr" reaches the page.
    std::vector<std::string> phrase = receivers["Phrase"]->Codes();
    phrase.erase(std::remove(phrase.begin(), phrase.end(), "clos"), phrase.end());
    EXPECT_EQ(phrase, std::vector<std::string>{"rndr"});
    // The mode already active changes nothing; leaving note editing is one step.
    Dispatch("work", "mod1");
    EXPECT_EQ(steps, std::vector<std::string>{"(group"});
    Dispatch("work", "mod0");
    Dispatch("work", "mod0");
    EXPECT_EQ(steps, (std::vector<std::string>{"(group", "group)", "Note editing finished"}));
    steps.erase(steps.begin(), steps.begin() + 2);
    // The idea tool shows its column and gives the master track its height back on leaving.
    const int32 height = editor->MasterTrackHeight();
    Dispatch("work", "mod4");
    EXPECT_EQ(editor->timelineOffsetX, float(editor->ideaColumnWidth));
    editor->masterTrackHeight = height + 30;
    Dispatch("work", "mod3");
    EXPECT_EQ(editor->timelineOffsetX, 0.0f);
    EXPECT_EQ(editor->MasterTrackHeight(), height);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Note editing finished", "Entered Idea Tool", "Left Idea Tool"}));
}

} // namespace
