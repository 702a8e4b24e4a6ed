#pragma once
// The pop-up lists of recently opened files and of composition templates, shown as a layer over a window
// beside the button that asked, under a title: each entry a link that opens it (the opener's message with
// "path" posted to the window or the opener's context), recent entries with a "Remove" button and their
// last-opened time, templates deleted by a Ctrl-click. The clicks' state (the opener's message, the window)
// goes with the rows.
//
// Threads: built and clicked on the window's threads under its view lock; a click posts the open message
// and closes the pop-up, never waiting.

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>
#include <vector>

class Context;
class UILayer;
class UIView;
class UIWindow;

struct RecentFileEntry {
    int64 time = 0; // seconds since 1970
    std::string name;
    std::string path;
    std::string second;
    std::string third;
};

struct TemplateEntry {
    std::string name;
    std::string path;
};

namespace FilesPopup {

// Where a click's open message goes: to the window's own handler, or to a context (delivered as the
// context delivers).
struct Opener {
    CxMessage message;
    Context* target = nullptr;
};

// "Last opened 2026-12-18 03:04:05" in local time.
std::string LastOpenedText(int64 time);
// The link's text: the name, and "  (second)" when there is a second text.
std::string LinkText(const RecentFileEntry& entry);

// Shows the recent files under the title, with a "Cancel" button, pointing at the right centre of the
// anchor (window coordinates: the button that asked). remove, when set, gets the path of an entry whose
// "Remove" was pressed; the row goes and the pop-up stays. Null when the window's views cannot be had.
UILayer* ShowRecentFiles(UIWindow* window, const CxRect& anchor, const char* title,
                         std::vector<RecentFileEntry> entries, Opener opener,
                         std::function<void(const std::string& path)> remove);

// What a Ctrl-click on a template does besides closing the pop-up: remove the file and the library
// record, then tell the user.
struct TemplateDeletion {
    std::function<bool()> ctrlHeld;
    std::function<void(const TemplateEntry& entry)> remove;
    std::function<void(const char* text)> inform;
};
// Shown as the recent files are. addCurrent, when set, is called by the "Add Current Composition As
// Template" button below the rows, once the pop-up is closed.
UILayer* ShowTemplates(UIWindow* window, const CxRect& anchor, const char* title,
                       std::vector<TemplateEntry> entries, Opener opener, TemplateDeletion deletion,
                       std::function<void()> addCurrent = {});

constexpr const char* kAddTemplateLabel = "Add Current Composition As Template";

// The column a shown pop-up's rows are in, one child per entry, or the one line "None" without entries.
UIView* RowsOf(UILayer* layer);

} // namespace FilesPopup
