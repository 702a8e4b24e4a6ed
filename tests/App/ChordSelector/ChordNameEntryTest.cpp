// Typing a chord's name: the entry opened by a double click or the "Edit" item, a name the library cannot
// read, and one it can.
#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Inspectors/UserInputPanel.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "support/TestWindow.h"
#include "support/TextInput.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each test builds one of these as a local. It holds a single button showing C and stands in for
// the group's two outlets: the input panel, which is really opened but also recorded, and the
// alert, whose text is only collected.
struct NameEntryFixture {
    NameEntryFixture() {
        owner.SetPreferenceInt("panelinanimation", 0);
        owner.SetPreferenceInt("paneloutanimation", 0);
        settings.SetNameEntry(1);
        group.settings = &settings;
        // Opens the real panel as a child of the fixture's owner context and keeps its pointer.
        // The pointer is atomic because the panel runs on a thread of its own while the test
        // thread polls for it.
        group.userInput = [this](UIWindow* host, const char* title, int32 buttons, UIView* content,
                                 CxPoint point, std::function<void(int32)> callback) -> Context* {
            UIInspector* opened =
                ShowUserInputPanel(&owner, host, title, buttons, content, point, std::move(callback));
            panel.store(opened);
            return opened;
        };
        group.alert = [this](const char* text) {
            // The lock lets an alert arrive from another thread while the test reads the list.
            // Alerts() takes the same lock and returns a copy.
            std::lock_guard guard(mutex);
            alerts.emplace_back(text);
        };
        Chord chord = Chord::ChordFromText("C");
        button = new UIChordButton(&chord, UIChordButton::kSelectable | UIChordButton::kNameEntry |
                                               UIChordButton::kContextMenu | UIChordButton::kOfferEdit);
        button->SetGroup(&group);
        group.buttons.push_back(button);
        window.Add(button);
    }
    CxPoint ButtonCentre() const {
        const CxRect frame = button->Frame();
        return CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }
    // The entry's field once its edit is open.
    UITextControlWin32* OpenField() {
        // Polls until the panel exists, its "labl" field is found, that field's edit is open and
        // the window has a text edit box. Typing earlier could miss the field. Gives null if this
        // does not happen in time.
        UITextControlWin32* field = nullptr;
        // The panel's looper builds its views under the window's view lock: they are looked at there.
        const bool open = WaitUntil([&] {
            UIInspector* opened = panel.load();
            // A failed lock leaves nothing to unlock, so this attempt ends here and the next poll
            // tries again.
            if (opened == nullptr || !window.window->LockViews())
                return false;
            UIView* content = opened->Link().panelView;
            field =
                content != nullptr ? dynamic_cast<UITextControlWin32*>(content->FindChild("labl")) : nullptr;
            const bool editing =
                field != nullptr && field->IsEditOpen() && window.window->TextEditBox() != nullptr;
            window.window->UnlockViews();
            return editing;
        });
        // The last poll may have found the field without its edit being open, so the pointer
        // counts only when the wait succeeded.
        return open ? field : nullptr;
    }
    // Replaces the text as a user would: End moves the caret behind the last character, twelve
    // backspaces clear a name of up to twelve characters, and Return submits the new one. For "C"
    // the first backspace is enough and the other eleven find nothing to delete.
    void Type(const std::string& name) {
        NativeWindowHeadless* native = window.native;
        textinput::Key(native, textinput::kEnd);
        for (int i = 0; i < 12; ++i)
            textinput::Key(native, textinput::kBackSpace);
        textinput::TypeText(native, name);
        textinput::Key(native, textinput::kReturn);
    }
    // The panel deletes itself on its own thread once closed: it is unlisted first and leaves its owner's
    // children last, and the owner must not be destroyed before that, or both would delete it.
    bool PanelGone() {
        // Also true when no panel was ever opened, so the result means something only after
        // OpenField has succeeded.
        return WaitUntil([this] {
            if (Context::Find("userinput") != nullptr)
                return false;
            const std::vector<Context*> children = owner.Children();
            // The stored pointer is only compared, never followed, because the panel may already
            // have been deleted.
            return std::find(children.begin(), children.end(), panel.load()) == children.end();
        });
    }
    std::vector<std::string> Alerts() {
        std::lock_guard guard(mutex);
        return alerts;
    }

    // Declared first, so the chord library is there before the constructor reads "C" and stays
    // until the other members are gone.
    StandardHarmonyLibraries libraries;
    TestWindow window{500, 300};
    // Goes first, with a panel still open, before the window that shows it.
    Context owner{"owner"};
    ChordButtonSettings settings;
    ChordButtonGroup group;
    UIChordButton* button = nullptr;
    std::mutex mutex;
    std::vector<std::string> alerts;
    // The panel the entry opened, alive until it has closed.
    std::atomic<UIInspector*> panel{nullptr};
};

} // namespace

TEST(ChordNameEntry, AnUnknownNameIsToldAndKeepsTheChord) {
    NameEntryFixture fixture;
    ASSERT_TRUE(UIDriver::DoubleClick(fixture.window.window, fixture.ButtonCentre()));
    UITextControlWin32* field = fixture.OpenField();
    ASSERT_NE(field, nullptr);
    // The field starts with the chord's name.
    EXPECT_STREQ(field->TextString().Text(), "C");
    fixture.Type("Xyz");
    ASSERT_TRUE(fixture.PanelGone());
    // The panel's end does not yet mean that the window has dealt with the answer, so the test
    // waits for the window before it reads the alerts and the button.
    ASSERT_TRUE(UIDriver::WaitIdle(fixture.window.window));
    EXPECT_EQ(fixture.Alerts(), std::vector<std::string>{"Chord name not recognized"});
    // The name holds the chord type without its root, so the label check below is what shows that
    // the root is still C.
    EXPECT_STREQ(fixture.button->GetChord().name, Chord::ChordFromText("C").name);
    EXPECT_STREQ(fixture.button->LabelText(), "C");
}

TEST(ChordNameEntry, TheEditItemReplacesTheChordByTheTypedName) {
    NameEntryFixture fixture;
    UIWindow* window = fixture.window.window;
    NativeWindowHeadless* native = fixture.window.native;
    const CxPoint at = fixture.ButtonCentre();
    native->InjectClicks(int32(at.x), int32(at.y), UIDriver::kSecondary, 1, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Edit"));
    UITextControlWin32* field = fixture.OpenField();
    ASSERT_NE(field, nullptr);
    fixture.Type("Dm7");
    ASSERT_TRUE(fixture.PanelGone());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(fixture.Alerts().empty());
    Chord expected = Chord::ChordFromText("Dm7");
    EXPECT_STREQ(fixture.button->GetChord().name, expected.name);
    EXPECT_EQ(fixture.button->GetChord().notecount, expected.notecount);
    // The expected label is formatted from a freshly read Dm7, which also covers the root that the
    // name comparison above leaves out.
    EXPECT_STREQ(fixture.button->LabelText(), expected.FormatName(kNotationAsStored, nullptr, true, false,
                                                                  nullptr, false, false, nullptr));
}

TEST(ChordNameEntry, AnOwnerHearsTheTypedChordWithTheOldLength) {
    NameEntryFixture fixture;
    // The typed text carries no length, so 512 can reach the callback only from the chord being
    // replaced.
    fixture.button->GetChord().length = 512;
    std::atomic<int32> told{0};
    Chord heard;
    fixture.button->SetNameEnteredCallback([&](UIChordButton* named) {
        // The chord is stored before the counter goes up. Once the test sees 1, the copy is
        // complete and can be read without a lock.
        heard = named->GetChord();
        told.fetch_add(1);
    });
    ASSERT_TRUE(UIDriver::DoubleClick(fixture.window.window, fixture.ButtonCentre()));
    ASSERT_NE(fixture.OpenField(), nullptr);
    fixture.Type("Am");
    ASSERT_TRUE(fixture.PanelGone());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return told.load() == 1; }));
    EXPECT_STREQ(heard.name, Chord::ChordFromText("Am").name);
    // Roots count semitones up from C as 0, which makes A 9.
    EXPECT_EQ(heard.base, 9);
    EXPECT_EQ(heard.length, 512);
}

TEST(ChordNameEntry, CancelChangesNothing) {
    NameEntryFixture fixture;
    ASSERT_TRUE(UIDriver::DoubleClick(fixture.window.window, fixture.ButtonCentre()));
    UITextControlWin32* field = fixture.OpenField();
    ASSERT_NE(field, nullptr);
    UIInspector* panel = fixture.panel.load();
    ASSERT_NE(panel, nullptr);
    // A valid name different from C is put in first. If cancelling applied the text after all, the
    // label would change and the test would notice.
    field->SetText("Dm7");
    CxMessage cancel(FourCC("butt"));
    cancel.AddInt32("which", 2);
    // The button message goes straight to the panel, so no click on a button is needed. The panel
    // is still open here, which keeps the loaded pointer valid.
    panel->PostMessage(&cancel, true, 0);
    ASSERT_TRUE(fixture.PanelGone());
    EXPECT_STREQ(fixture.button->LabelText(), "C");
    EXPECT_TRUE(fixture.Alerts().empty());
}
