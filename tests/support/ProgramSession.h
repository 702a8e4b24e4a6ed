#pragma once
// What the whole-program tests share: the current composition held for a scope, the text of the main
// window's message panel, and an action of the file panel clicked as a person would.
#include "App/Browsers/PanelLink.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

// The current composition for a scope, released however the scope ends.
struct HeldSong {
    HeldSong() : song(VARNEditor::Instance()->LockCurrentSong()) {}
    ~HeldSong() {
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
    }
    HeldSong(const HeldSong&) = delete;
    HeldSong& operator=(const HeldSong&) = delete;
    Song* song;
};

// The text the main window's message panel holds (empty when none), read under the window's view lock.
inline std::string MessagePanelTextOf(UIWindow* main) {
    VARNEditor* editor = VARNEditor::Instance();
    if (editor == nullptr || !main->LockViews())
        return std::string();
    UITextView* text = editor->MessagePanelText();
    const std::string shown = text != nullptr && text->Text() != nullptr ? text->Text() : "";
    main->UnlockViews();
    return shown;
}

// The main window's message panel is open with the text, read under the window's view lock.
inline bool MessagePanelShows(UIWindow* main, const std::string& text) {
    VARNEditor* editor = VARNEditor::Instance();
    if (editor == nullptr || !main->LockViews())
        return false;
    UITextView* shown = editor->MessagePanelText();
    const bool showing = editor->MessagePanelLayer() != nullptr && shown != nullptr && text == shown->Text();
    main->UnlockViews();
    return showing;
}

// Every text shown in one of the window's layers (its notices, panels and pop-ups), read under its view
// lock.
inline std::set<std::string> LayerTexts(UIWindow* window) {
    std::set<std::string> texts;
    if (window == nullptr || !window->LockViews())
        return texts;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (auto* text = dynamic_cast<UITextView*>(view); text != nullptr && text->Text() != nullptr)
            texts.insert(text->Text());
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    for (int32 i = 0; i < window->CountLayers(); ++i)
        if (UIView* view = window->GetLayerInfo(window->LayerAt(i), nullptr, nullptr, nullptr, nullptr))
            walk(view);
    window->UnlockViews();
    return texts;
}

// The file button ("FIL") of the top bar opens the file panel, once the one an earlier action closed has
// gone; the action of that label clicked there, with the modifier keys given. A failure names the step
// that did not come.
inline ::testing::AssertionResult ClickFileAction(UIWindow* window, const char* label,
                                                  uint32_t modifiers = 0) {
    UIView* button = window->FindView("filebutton");
    if (button == nullptr)
        return ::testing::AssertionFailure() << "no file button";
    if (!UIDriver::WaitUntil([&] { return window->FindViewInLayers("fileactions") == nullptr; }))
        return ::testing::AssertionFailure() << "the file actions of an earlier click stayed";
    if (!UIDriver::Click(window, viewsearch::Centre(button)))
        return ::testing::AssertionFailure() << "the file button's click was not taken";

    UIControl* action = nullptr;
    if (!UIDriver::WaitUntil([&] {
            return (action = viewsearch::Labelled(window, window->FindViewInLayers("fileactions"), label)) !=
                   nullptr;
        }))
        return ::testing::AssertionFailure()
               << "no file action \"" << label << "\"; the file panel "
               << (PanelLinkIsShown(VARNEditor::Instance()->GetFilePage()->Link()) ? "shows" : "is closed")
               << ", layers " << window->CountLayers() << ", skipped locks " << window->SkippedLocks();
    if (!UIDriver::WaitIdle(window) || !window->LockViews())
        return ::testing::AssertionFailure() << "the window did not settle with the file actions";
    const CxPoint centre = viewsearch::Centre(action);
    window->UnlockViews();
    // The pop-up takes presses once it has faded in far enough for the window's hit test to find it.
    if (!UIDriver::WaitUntil([&] {
            UIView* found = window->ViewAtInLayers(centre, false, false, nullptr, nullptr);
            while (found != nullptr && found != action)
                found = found->Parent();
            return found == action;
        }))
        return ::testing::AssertionFailure() << "the file action \"" << label << "\" was never hit";
    if (!UIDriver::Click(window, centre, UIDriver::kPrimary, modifiers))
        return ::testing::AssertionFailure() << "the click on \"" << label << "\" was not taken";
    return ::testing::AssertionSuccess();
}

// The description of the history's newest version; empty when there is none.
inline std::string LastStep() {
    const int32 n = TheHistory().CountVersions() - 1;
    std::string description;
    int32 id = 0, branch = 0;
    uint8 y, mo, d, h, mi, s;
    if (n < 0 || TheHistory().GetVersionInfo(n, &y, &mo, &d, &h, &mi, &s, &description, &id, &branch) < 0)
        return "";
    return description;
}
