// The program as it starts (the harness's headless run): what the last run kept is recovered at its last
// version, and a changed composition is settled before another replaces it.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Shown {
    std::string name;
    std::string file;
    bool changed = false;
};

Shown Current() {
    Shown shown;
    VARNEditor* editor = VARNEditor::Instance();
    if (editor == nullptr)
        return shown;
    if (Song* song = editor->LockCurrentSong()) {
        shown.name = song->GetName() != nullptr ? song->GetName() : "";
        shown.file = song->GetFilePath() != nullptr ? song->GetFilePath() : "";
        editor->UnlockSong(song);
    }
    shown.changed = editor->CompositionChanged();
    return shown;
}

// An edit as a page makes one: the composition changes, then the step is recorded.
void Rename(const char* name) {
    VARNEditor* editor = VARNEditor::Instance();
    if (Song* song = editor->LockCurrentSong()) {
        song->SetName(name);
        editor->UnlockSong(song);
    }
    editor->AddHistoryStep("Composition renamed");
}

std::string NameInFile(const std::string& path) {
    Song song;
    return song.Load(path.c_str()) == 0 && song.GetName() != nullptr ? song.GetName() : "(unreadable)";
}

// The last run ended without its clean-up after an edit the file does not hold: the next start shows the
// history's last version, counted as changed, under the file's name (or none for an untitled one), also
// when the command line names that file.
TEST(KeepingTheWorkProgramTest, TheNextStartShowsTheLastVersionOfTheKeptHistory) {
    struct Case {
        bool untitled;
        bool named;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        const bool untitled = c.untitled;
        SCOPED_TRACE(untitled ? "untitled" : c.named ? "with its file on the command line" : "with a file");
        ProgramHarness program;
        const std::string path = program.Data() + (untitled ? "/Untitled.qvCOMP" : "/Song.qvCOMP");
        {
            Song saved;
            saved.SetName("As saved");
            if (!untitled) {
                ASSERT_EQ(saved.Save(path.c_str()), 0);
            }
            History last;
            last.SetSettingsFolder(program.SettingsFolder().c_str());
            last.Open(untitled ? nullptr : path.c_str());
            last.AddVersion("Composition opened", &saved);
            Song edited;
            edited.SetName("Edited later");
            last.AddVersion("Composition renamed", &edited);
            ASSERT_TRUE(last.KeepForRecovery());
        }
        // The splash tells how the recovery went and then goes.
        const int64 hold = VARNEditor::recoveryNoticeMicros.exchange(2000000);
        UIWindow* window = c.named ? program.Start({path}) : program.Start();
        ASSERT_NE(window, nullptr);
        std::string told;
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            VARNEditor* editor = VARNEditor::Instance();
            if (editor == nullptr || !window->LockViews())
                return false;
            UITextView* status = editor->SplashLayer() != nullptr ? editor->SplashStatus(0) : nullptr;
            told = status != nullptr && status->Text() != nullptr ? status->Text() : told;
            window->UnlockViews();
            return told == "Recovery successful!";
        })) << told;
        ASSERT_TRUE(program.WaitStarted());
        VARNEditor::recoveryNoticeMicros.store(hold);
        const Shown shown = Current();
        EXPECT_EQ(shown.name, "Edited later");
        EXPECT_EQ(shown.file, untitled ? "" : path);
        EXPECT_TRUE(shown.changed);
        ASSERT_TRUE(program.Quit());
        // "auto_save" 1: the recovered edit reaches the file, or stays kept.
        if (!untitled) {
            EXPECT_EQ(NameInFile(path), "Edited later");
        }
    }
}

// 'Open' over a changed composition asks whatever "auto_save" says ("auto_save" is for quitting): Cancel
// keeps it, Yes saves it before the other opens; No lets an untitled one go.
TEST(KeepingTheWorkProgramTest, OpeningAnotherCompositionAsksAboutTheChangedOneFirst) {
    for (const int32 autoSave : {1, 0}) {
        SCOPED_TRACE("auto_save " + std::to_string(autoSave));
        ModalScriptScope modals;
        ProgramHarness program([autoSave](CxSettings& store) { store.SetInt32("auto_save", autoSave); });
        const std::string first = program.Data() + "/First.qvCOMP";
        const std::string second = program.Data() + "/Second.qvCOMP";
        for (const std::string& path : {first, second}) {
            Song song;
            song.SetName("As saved");
            ASSERT_EQ(song.Save(path.c_str()), 0);
        }
        UIWindow* window = program.Start({first});
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted([] { return !Current().file.empty(); }));
        const auto open = [&](const std::string& path) {
            CxMessage message(FourCC("Open"));
            message.AddString("file", path.c_str());
            window->PostMessage(&message);
            return UIDriver::WaitIdle(window);
        };
        Rename("First edited");
        ASSERT_TRUE(Current().changed);
        modals.Button(2);
        ASSERT_TRUE(open(second));
        EXPECT_EQ(Current().file, first);
        EXPECT_TRUE(Current().changed);
        EXPECT_EQ(NameInFile(first), "As saved");
        ASSERT_EQ(ModalScript::Records().size(), 1u);
        EXPECT_EQ(ModalScript::Records().back().title, "Composition Changed");
        ASSERT_FALSE(ModalScript::Records().back().texts.empty());
        EXPECT_EQ(ModalScript::Records().back().texts[0],
                  "The composition has been changed.\nWould you like to save the changes to\n" + first +
                      " ?");
        modals.Button(0);
        ASSERT_TRUE(open(second));
        EXPECT_EQ(Current().file, second);
        EXPECT_FALSE(Current().changed);
        EXPECT_EQ(NameInFile(first), "First edited");

        CxMessage fresh(FourCC("New!"));
        window->PostMessage(&fresh);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        ASSERT_EQ(Current().file, "");
        Rename("Untitled edited");
        modals.Button(1);
        ASSERT_TRUE(open(first));
        EXPECT_EQ(Current().file, first);
        ASSERT_EQ(ModalScript::Records().size(), 3u);
        EXPECT_EQ(ModalScript::Records().back().title, "Composition Changed");
        ASSERT_TRUE(program.Quit());
    }
}

} // namespace
