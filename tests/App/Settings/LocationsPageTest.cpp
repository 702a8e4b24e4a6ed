// The "Locations" page's MIDI conversion in a headless window: the button converts on a worker with the
// group and relative switch as they stand, the panel shows the files and the count and closes after its
// pause, a second press meanwhile does nothing, and the window answers clicks while files are read.
#include "App/Settings/LocationsPage.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BuiltinFaces.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LocationsPageWindow : BuiltinFacesTest {
    void SetUp() override {
        BuiltinFacesTest::SetUp();

        LocationsPageHost host;
        host.convert = [this](const std::string& group, bool relative,
                              const LocationsPageHost::Progress& progress) {
            {
                std::lock_guard lock(mutex);
                calls.push_back(group + (relative ? " relative" : " absolute"));
            }
            progress("Song.mid");
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return released; });
            }
            progress("Other.mid");
            return 3;
        };
        host.messagePanel = [this](const char* text, const char* detail) {
            std::unique_lock lock(mutex);
            panels.push_back(std::string(text) + "|" + detail);
            // Held while closing: the test presses once the panel has gone and the worker has not returned.
            if (text[0] == '\0' && holdClosing) {
                closing = true;
                changed.notify_all();
                changed.wait(lock, [this] { return !holdClosing; });
            }
        };
        host.pause = [this](int32 milliseconds) {
            std::lock_guard lock(mutex);
            pauses.push_back(milliseconds);
        };
        page = new LocationsPage(std::move(host));
        window = new UIWindow(CxRect(100, 100, 800, 400), "locations", "Locations", 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        window->SetRootView(page);
        window->Show();
        window->ResizeTo(700, 300);
        window->UpdateNow();
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    void TearDown() override {
        Release();
        if (window != nullptr)
            window->Quit();
        BuiltinFacesTest::TearDown();
    }
    void Release() {
        {
            std::lock_guard lock(mutex);
            released = true;
            holdClosing = false;
        }
        changed.notify_all();
    }
    bool Click(UIView* view) {
        window->LockViews();
        const CxRect frame = view->Frame();
        window->UnlockViews();
        return UIDriver::Click(window, CxPoint(frame.left + 12, frame.top + frame.Height() / 2));
    }
    template <typename T> T Copy(const T& value) {
        std::lock_guard lock(mutex);
        return value;
    }

    LocationsPage* page = nullptr;
    UIWindow* window = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool holdClosing = false;
    bool closing = false;
    std::vector<std::string> calls;
    std::vector<std::string> panels;
    std::vector<int32> pauses;
};

TEST_F(LocationsPageWindow, TheButtonConvertsOnAWorkerAndReportsTheCount) {
    // Every build starts with an empty group and relative notes.
    EXPECT_EQ(std::string(page->GroupField()->TextString().Text()), "");
    EXPECT_EQ(page->RelativeBox()->Value(), 1);
    EXPECT_EQ(page->FindChild("midiconvgrp"), page->GroupField());
    EXPECT_EQ(page->FindChild("midiconv2rel"), page->RelativeBox());

    ASSERT_TRUE(Click(page->ConvertButton()));
    ASSERT_TRUE(WaitFor([&] { return Copy(calls).size() == 1; }));
    EXPECT_EQ(Copy(calls)[0], " relative");
    // While the files are read the window answers: the switch goes off, and a second press converts
    // nothing more.
    ASSERT_TRUE(Click(page->RelativeBox()));
    EXPECT_EQ(page->RelativeBox()->Value(), 0);
    ASSERT_TRUE(Click(page->ConvertButton()));
    EXPECT_TRUE(window->UpdateNow());
    EXPECT_TRUE(page->Busy());
    Release();
    ASSERT_TRUE(WaitFor([&] { return !page->Busy(); }));
    page->WaitIdle();
    EXPECT_EQ(Copy(calls).size(), 1u);
    EXPECT_EQ(Copy(panels),
              (std::vector<std::string>{
                  "Converting MIDI File To Phrase...|Please wait.",
                  "Converting MIDI File To Phrase...|Song.mid", "Converting MIDI File To Phrase...|Other.mid",
                  "Converting MIDI File To Phrase...|Conversion finished, 3 phrases added", "|"}));
    EXPECT_EQ(Copy(pauses), std::vector<int32>{1000});

    // The next press takes the switch as it is now.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(Click(page->ConvertButton()));
    ASSERT_TRUE(WaitFor([&] { return Copy(calls).size() == 2; }));
    EXPECT_EQ(Copy(calls)[1], " absolute");
    page->WaitIdle();
}

// The panel gone, the page takes a press at once, even while the worker that closed it has not returned:
// that press converts again once the worker is done.
TEST_F(LocationsPageWindow, APressAsThePanelClosesConvertsAgain) {
    Release();
    {
        std::lock_guard lock(mutex);
        holdClosing = true;
    }
    ASSERT_TRUE(Click(page->ConvertButton()));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [this] { return closing; }));
    }
    ASSERT_TRUE(Click(page->ConvertButton()));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        std::lock_guard lock(mutex);
        holdClosing = false;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitFor([&] { return Copy(calls).size() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return !page->Busy(); }));
    page->WaitIdle();
    EXPECT_EQ(Copy(panels).back(), "|");
}

} // namespace

// A cut keeps whole characters: a sequence crossing the limit goes whole, malformed bytes count alone.
// Each Browse button is a square folder icon one text line high, its label kept for the help and tests.
TEST_F(LocationsPageWindow, TheBrowseButtonsAreFolderIconsOneLineHigh) {
    const float side = CxFontEngine::Instance()->LineBoxHeight(nullptr, nullptr);
    ASSERT_GT(side, 0.0f);
    for (const char* name : {"browsephr", "browserhyt", "browsetpl", "browseapp"}) {
        window->LockViews();
        auto* button = dynamic_cast<UIControl*>(window->FindView(name));
        const CxRect frame = button != nullptr ? button->Frame() : CxRect();
        const uint32 face = button != nullptr ? button->FaceStyle() : 0;
        const bool pictured = button != nullptr && button->OffImage() != nullptr;
        window->UnlockViews();
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(face, UIControl::kFaceImageButton) << name;
        EXPECT_TRUE(pictured) << name;
        EXPECT_EQ(frame.Width(), side) << name;
        EXPECT_EQ(frame.Height(), side) << name;
    }
}

TEST(LocationsPageCut, TextIsCutBetweenCharacters) {
    struct Case {
        std::string text;
        size_t limit;
        size_t kept;
    };
    const std::string a1022(1022, 'a');
    const Case cases[] = {
        {std::string(1100, 'a'), 1023, 1023},
        {a1022 + "\xC3\xA9", 1023, 1022},                      // two bytes over the limit
        {std::string(1021, 'a') + "\xE2\x82\xAC", 1023, 1021}, // three
        {std::string(1020, 'a') + "\xF0\x9F\x8E\xB5", 1023, 1020},
        {std::string(1019, 'a') + "\xF0\x9F\x8E\xB5", 1023, 1023}, // ends exactly at it
        {"short \xC3\xA9", 1023, 8},
        {std::string(600, '\x80'), 511, 511}, // no start byte to find: bytes as they come
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocationsPage::CutText(c.text, c.limit), c.text.substr(0, c.kept)) << c.text.size();
}
