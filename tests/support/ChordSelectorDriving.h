#pragma once
// Driving the chord selector of the running program: the section it edits, its chord, its buttons.
#include "App/ChordSelector/UIChordButton.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr uint32 kKeySymF10 = 0xFFC7;

// The path of the second chord section, after giving the composition one when it has a single section.
inline std::string SecondSectionPath(VARNEditor* editor) {
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return "";
    CxList sections;
    song->GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel,
                                    false);
    if (sections.CountItems() == 1) {
        auto* only = static_cast<SongFragment*>(sections.ItemAt(0));
        only->Split(only->length / 2);
        sections.MakeEmpty();
        song->GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel,
                                        false);
    }
    std::string path;
    if (sections.CountItems() >= 2) {
        auto* second = static_cast<SongFragment*>(sections.ItemAt(1));
        second->selected = 1;
        CxString text;
        path = second->GetPath(text).Text();
    }
    UnlockSong(song);
    return path;
}

// The first spelling and the root of the chord of the section at the path, read under the song lock.
inline std::string ChordAt(VARNEditor* editor, const std::string& path) {
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return "";
    SongFragment* section = song->GetRoot()->FindByPath(path.c_str());
    std::string text = "missing";
    if (section != nullptr) {
        const std::string spellings = section->chord.shortname;
        text = spellings.substr(0, spellings.find(',')) + "@" + std::to_string(section->chord.base);
    }
    UnlockSong(song);
    return text;
}

// The chord buttons of that name, in tree order.
inline std::vector<UIChordButton*> FindButtons(UIWindow* window, const char* name) {
    std::vector<UIChordButton*> found;
    if (!viewsearch::LockWithin(window))
        return found;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (std::string(view->Name()) == name)
            found.push_back(static_cast<UIChordButton*>(view));
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(window->RootView());
    window->UnlockViews();
    return found;
}

inline UIChordButton* FindButton(UIWindow* window, const char* name, const char* label) {
    for (UIChordButton* button : FindButtons(window, name))
        if (std::string(button->LabelText()) == label)
            return button;
    return nullptr;
}

inline bool ClickButton(UIWindow* window, const char* name, const char* label) {
    UIChordButton* button = FindButton(window, name, label);
    if (button == nullptr)
        return false;
    const CxRect frame = button->Label()->Frame();
    return UIDriver::Click(window, CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
}

// Clicks the label of the selector's main tab (or of the tab view named) whose page carries the tag; false
// when it is not shown.
inline bool ClickSelectorTab(UIWindow* selector, int32 tag, const char* tabView = "maintabs") {
    if (!selector->LockViews())
        return false;
    auto* tabs = dynamic_cast<UITabView*>(selector->FindView(tabView));
    const int32 page = tabs != nullptr ? tabs->IndexOfPageTag(uint32(tag)) : -1;
    const CxRect strip = tabs != nullptr ? tabs->Frame() : CxRect();
    const CxRect label = page >= 0 ? tabs->TabLabelRect(page) : CxRect();
    selector->UnlockViews();
    return page >= 0 &&
           UIDriver::Click(selector, CxPoint(strip.left + label.Center().x, strip.top + label.Center().y));
}
