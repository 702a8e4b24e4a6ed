// The instrument picker over the shipped instrument library in a headless window: its rows by style,
// the buttons by instrument kind, group and preset choices with what they post, a plug-in's program
// change, a failing load, the drag highlight, the window handlers' lifetime and the library's reports.
#include "App/MusicControls/InstrumentController.h"

#include "App/Inspectors/TrackInspector.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/ReceivedMessages.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kChanged = FourCC("TRic");

using Received = ReceivedMessages;

std::string Text(const CxMessage& message, const char* name) {
    const char* text = nullptr;
    return message.FindString(name, &text, 0) == kCxOk ? text : "<none>";
}

// Labels of the marked items of a menu and its submenus.
std::vector<std::string> Marked(UIMenu* menu) {
    std::vector<std::string> marked;
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            for (const std::string& label : Marked(item->Submenu()))
                marked.push_back(label);
        } else if (item->IsMarked()) {
            marked.emplace_back(item->Label());
        }
    }
    return marked;
}

UIMenuItem* ItemLabelled(UIMenu* menu, const char* label) {
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            if (UIMenuItem* found = ItemLabelled(item->Submenu(), label))
                return found;
        } else if (std::strcmp(item->Label(), label) == 0) {
            return item;
        }
    }
    return nullptr;
}

std::string PluginPath(const char* name) {
    return std::string(VELLATONE_TEST_PLUGINS) + "/lib" + name + ".so";
}

class InstrumentControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
        // The program's catalog: the instrument library and the plug-in roster.
        InstallLibraryInstrumentCatalog();
    }
    static void TearDownTestSuite() {
        FreeLibraries();
        delete folder;
    }
    void SetUp() override {
        Received::Instance().Clear();
        target.handler = &Received::Handle;
    }
    void TearDown() override {
        EXPECT_TRUE(UIDriver::WaitIdle(window.window));
        for (InstrumentController* controller : made)
            Remove(controller);
        // The instruments' plug-ins are the test's: nothing is given back to a roster.
        instrument.vsti = nullptr;
    }
    // Out of the window and deleted, before the libraries it listens to go.
    void Remove(InstrumentController* controller) {
        if (std::find(made.begin(), made.end(), controller) == made.end())
            return;
        made.erase(std::find(made.begin(), made.end(), controller));
        window.window->LockViews();
        window.root->RemoveChild(controller);
        window.window->UnlockViews();
        delete controller;
    }
    InstrumentController* Make(uint32 style, uint32 code = kChanged) {
        CxMessage notification(code);
        auto* controller = new InstrumentController(CxRect(0, 0, 300, 64), "TRinst", "Instrument: ", style,
                                                    nullptr, -1, code != 0 ? &notification : nullptr);
        controller->SetTarget(&target);
        window.Add(controller);
        window.window->LockViews();
        controller->LayoutTo(300, 64);
        window.window->UnlockViews();
        controller->SetInstrument(&instrument, nullptr, -1);
        made.push_back(controller);
        return controller;
    }
    // Binds a plug-in instance to the instrument as a loaded plug-in instrument has it.
    void BindPlugin(InstrumentController* controller, VSTiInstance* instance) {
        instrument.kind = Instrument::kVSTi;
        instrument.vsti = instance;
        controller->Refresh();
    }
    std::vector<CxMessage> Posted(size_t count) {
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return Received::Instance().Of(kChanged).size() >= count; }));
        return Received::Instance().Of(kChanged);
    }

    static TempFolder* folder;
    RecordingSources sources;
    Context target{"target"};
    TestWindow window{400, 120};
    Instrument instrument;
    std::vector<InstrumentController*> made;
};
TempFolder* InstrumentControllerTest::folder = nullptr;

TEST_F(InstrumentControllerTest, StyleDecidesTheRowsAndTheSaveButton) {
    const struct {
        uint32 style;
        int32 rows;
        bool save;
    } cases[] = {
        {0, 2, true},
        {InstrumentController::kOneRowWithoutSave, 2, true},
        {InstrumentController::kNoSaveButton, 2, false},
        {InstrumentController::kNoSaveButton | InstrumentController::kOneRowWithoutSave, 1, false},
    };
    for (const auto& c : cases) {
        InstrumentController* controller = Make(c.style);
        EXPECT_EQ(controller->CountChildren(), c.rows) << c.style;
        EXPECT_EQ(controller->SaveButton() != nullptr, c.save) << c.style;
        EXPECT_NE(controller->Style() & InstrumentController::kRegistersHandlers, 0u);
        // Any part leads back to the controller, and the controller to itself.
        InstrumentController* found = nullptr;
        EXPECT_TRUE(InstrumentController::FromView(controller->PresetPopup(), &found));
        EXPECT_EQ(found, controller);
        found = nullptr;
        EXPECT_TRUE(InstrumentController::FromView(controller, &found));
        EXPECT_EQ(found, controller);
        EXPECT_FALSE(InstrumentController::FromView(window.root, &found));
        Remove(controller);
    }
}

TEST_F(InstrumentControllerTest, ButtonsFollowTheInstrumentKind) {
    InstrumentController* controller = Make(0);
    controller->SetInstrument(nullptr, nullptr, -1);
    EXPECT_STREQ(controller->InstrumentPopup()->Label(), "---");
    EXPECT_STREQ(controller->PresetPopup()->Label(), "Not Set!");

    controller->SetInstrument(&instrument, nullptr, -1);
    instrument.kind = Instrument::kMidi;
    controller->Refresh();
    EXPECT_TRUE(controller->EditHidden());
    EXPECT_TRUE(controller->SaveHidden());

    VSTiInstance plain(PluginPath("vt_testsynth").c_str(), VSTiInstance::kAcceptInstrument);
    VSTiInstance edited(PluginPath("vt_testeditor").c_str(), VSTiInstance::kAcceptInstrument);
    ASSERT_EQ(plain.GetStatus(), VSTiInstance::kLoaded);
    ASSERT_EQ(edited.GetStatus(), VSTiInstance::kLoaded);
    BindPlugin(controller, &plain);
    EXPECT_TRUE(controller->EditHidden());
    EXPECT_FALSE(controller->SaveHidden());
    BindPlugin(controller, &edited);
    EXPECT_FALSE(controller->EditHidden());
    EXPECT_FALSE(controller->SaveHidden());
    // Only a plug-in with an instance offers its state as a preset, and only with the style asking.
    EXPECT_EQ(controller->PresetPopup()->Menu()->FindItemByWhat(FourCC("VSTa")), nullptr);
    instrument.vsti = nullptr;
}

TEST_F(InstrumentControllerTest, AGroupLoadsItsFirstInstrumentAndAPresetLoadsByName) {
    InstrumentController* controller = Make(0);
    UIMenuItem* group = ItemLabelled(controller->InstrumentPopup()->Menu(), "MIDI: GeneralMIDI");
    ASSERT_NE(group, nullptr);
    controller->InstrumentChosen(group);
    const Instrument* first = gInstrumentDB->InstrumentInGroup("GeneralMIDI", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(instrument.name.Text()), first->name.Text());
    EXPECT_EQ(Marked(controller->InstrumentPopup()->Menu()), (std::vector<std::string>{"MIDI: GeneralMIDI"}));
    EXPECT_EQ(Marked(controller->PresetPopup()->Menu()), (std::vector<std::string>{first->name.Text()}));
    EXPECT_TRUE(controller->PresetPopup()->IsEnabled());

    UIMenuItem* preset = ItemLabelled(controller->PresetPopup()->Menu(), "Electric Piano 1");
    ASSERT_NE(preset, nullptr);
    controller->PresetChosen(preset);
    EXPECT_STREQ(instrument.name.Text(), "Electric Piano 1");
    EXPECT_EQ(instrument.program, 4);
    EXPECT_STREQ(controller->PresetPopup()->Label(), "Electric Piano 1");

    const std::vector<CxMessage> posted = Posted(2);
    ASSERT_EQ(posted.size(), 2u);
    void* pointer = nullptr;
    posted[1].FindPointer("instrument", &pointer, 0);
    EXPECT_EQ(pointer, &instrument);
    EXPECT_EQ(Text(posted[1], "group"), "GeneralMIDI");
    EXPECT_EQ(Text(posted[1], "preset"), "Electric Piano 1");
}

TEST_F(InstrumentControllerTest, WithoutANotificationCodeTheInstrumentChangesSilently) {
    InstrumentController* controller = Make(0, 0);
    controller->LoadRecord(gInstrumentDB->FindInstrument("GeneralMIDI", "Electric Piano 1"));
    EXPECT_STREQ(instrument.name.Text(), "Electric Piano 1");
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(Received::Instance().Count(), 0u);
}

TEST_F(InstrumentControllerTest, AFailingLoadResetsToTheDefaultAndStillNotifies) {
    InstrumentController* controller = Make(0);
    controller->loadFunction = [](Instrument* target, const Instrument* source, CxString* errors) {
        target->CopyFields(*source);
        errors->SetTo("no such plug-in");
    };
    controller->LoadRecord(gInstrumentDB->FindInstrument("GeneralMIDI", "Electric Piano 1"));
    const Instrument* fallback = gInstrumentDB->DefaultInstrument();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(std::string(instrument.name.Text()), fallback->name.Text());
    EXPECT_EQ(Posted(1).size(), 1u);
}

TEST_F(InstrumentControllerTest, AProgramChangeRenamesTheInstrumentAndMovesTheMark) {
    InstrumentController* controller = Make(0);
    VSTiInstance synth(PluginPath("vt_testsynth").c_str(), VSTiInstance::kAcceptInstrument);
    ASSERT_EQ(synth.GetStatus(), VSTiInstance::kLoaded);
    BindPlugin(controller, &synth);
    synth.SetProgram(1);
    char expected[InstrumentController::kProgramNameSize] = {};
    synth.GetProgramName(expected, sizeof(expected));
    ASSERT_NE(expected[0], '\0');

    CxMessage changed(FourCC("VstP"));
    changed.AddPointer("vsti", &synth);
    // Another listener's notice is left to the window's other handlers.
    changed.AddPointer("cookie", window.root);
    EXPECT_EQ(controller->HandleVSTiMessage(&changed), 0);
    EXPECT_STRNE(instrument.name.Text(), expected);
    changed.ReplacePointer("cookie", controller);
    EXPECT_EQ(controller->HandleVSTiMessage(&changed), 1);
    EXPECT_STREQ(instrument.name.Text(), expected);
    instrument.vsti = nullptr;
}

TEST_F(InstrumentControllerTest, EditReachesOnlyItsOwnControllerOnceAfterAttachingAgain) {
    InstrumentController* controller = Make(0);
    VSTiInstance edited(PluginPath("vt_testeditor").c_str(), VSTiInstance::kAcceptInstrument);
    BindPlugin(controller, &edited);
    std::atomic<int32> opened{0};
    controller->editorFunction = [&](VSTiInstance* instance) {
        EXPECT_EQ(instance, &edited);
        ++opened;
    };
    // Taken off the window and put back (which attaches it again): the handlers must not double.
    window.window->LockViews();
    window.root->RemoveChild(controller);
    window.root->AddChild(controller);
    window.window->UnlockViews();

    CxMessage other(FourCC("VSTi"));
    other.AddPointer("source", window.root);
    EXPECT_EQ(controller->HandleVSTiMessage(&other), 0);
    UIDriver::Click(window.window, controller->EditButton()->Frame().Center());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return opened.load() >= 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(opened.load(), 1);

    // Gone: a late 'VSTi' naming it reaches nothing (a handler left behind would read freed memory).
    Remove(controller);
    CxMessage late(FourCC("VSTi"));
    late.AddPointer("source", controller);
    window.window->PostMessage(&late);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(opened.load(), 1);
    instrument.vsti = nullptr;
}

// The library reports a deleted record on another thread while the window holds its view lock: the
// report waits for nothing (a thread deleting a picker under the lock waits for the report in flight), a
// picker deleted meanwhile is not reached, and the kept one lets its borrowed instrument go on the
// window's looper once the lock is free.
TEST_F(InstrumentControllerTest, ALibraryReportIsCarriedOutOnTheWindowAndWaitsForNoLock) {
    InstrumentController* kept = Make(0);
    InstrumentController* going = Make(0);
    ASSERT_TRUE(window.window->LockViews());
    std::atomic<bool> reported{false};
    std::thread editor([&] {
        gInstrumentDB->NotifyListeners(kRecordDeleted);
        reported.store(true);
    });
    const bool returned = UIDriver::WaitUntil([&] { return reported.load(); });
    EXPECT_TRUE(returned);
    EXPECT_EQ(kept->GetInstrument(), &instrument);
    if (returned) {
        window.root->RemoveChild(going);
        made.erase(std::find(made.begin(), made.end(), going));
        delete going;
    }
    window.window->UnlockViews();
    editor.join();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    window.window->LockViews();
    EXPECT_EQ(kept->GetInstrument(), nullptr);
    EXPECT_GT(kept->InstrumentPopup()->Menu()->CountItems(), 0);
    window.window->UnlockViews();
}

// A record deleted while the picker's page is put away (an inspector on another tab, or closed): shown
// again, the picker lets its borrowed instrument go before it draws what may be gone.
TEST_F(InstrumentControllerTest, ARecordDeletedWhileThePickersPageIsAwayIsLetGoWhenItIsShownAgain) {
    InstrumentController* controller = Make(0);
    auto* page = window.Add(new UIView(UIView::kKindColumn, "page", 0, 0));
    window.window->LockViews();
    window.root->RemoveChild(controller);
    page->AddChild(controller);
    window.root->RemoveChild(page);
    window.window->UnlockViews();
    std::thread([] { gInstrumentDB->NotifyListeners(kRecordDeleted); }).join();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    window.Add(page);
    window.window->LockViews();
    EXPECT_EQ(controller->GetInstrument(), nullptr);
    page->RemoveChild(controller);
    window.root->AddChild(controller);
    window.window->UnlockViews();
}

TEST_F(InstrumentControllerTest, ADragOverTintsTheBackgroundByKindUntilItLeaves) {
    InstrumentController* controller = Make(0);
    CxMessage instrumentDrag(FourCC("DRin"));
    CxMessage phraseDrag(FourCC("DRph"));
    // Moves reach a view under the view lock, as the mouse worker delivers them.
    std::lock_guard views(window.window->ViewLock());
    controller->MouseMoved(CxPoint(5, 5), 2, &instrumentDrag);
    EXPECT_EQ(controller->Color(), InstrumentController::kDragInstrumentColor);
    controller->MouseMoved(CxPoint(5, 5), 3, nullptr);
    EXPECT_EQ(controller->Color(), InstrumentController::kNoBackground);
    controller->MouseMoved(CxPoint(5, 5), 2, &phraseDrag);
    EXPECT_EQ(controller->Color(), InstrumentController::kDragOtherColor);
    // Moves inside and moves without a drag change nothing.
    controller->MouseMoved(CxPoint(6, 6), 1, &phraseDrag);
    EXPECT_EQ(controller->Color(), InstrumentController::kDragOtherColor);
}

} // namespace
