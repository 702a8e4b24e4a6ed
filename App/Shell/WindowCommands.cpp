// The main window's own commands: colour themes, the panel animation, the shortcut focus group and the
// shortcut files. Files are asked for through the application's file panel requests, whose answers come
// back here with "file".
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/Pages/ShortcutsPage.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"
#include "Platform/OpenUrl.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Turns a message sent to the main window into an action and reports whether it was one of its
// commands. Focus codes are matched first, then a running shortcut capture may take the message,
// and only then does the switch look at the code. File commands take two passes: the first posts a
// panel request naming a reply code, and the second arrives under that code with the chosen path.
// The codes of such a pair differ only in the case of the last letter, as "ThmI" and "Thmi".
constexpr const char* kThemeFilter = "Theme Files (*.qvTHEME):*.qvTHEME:All Files:*.*";
constexpr const char* kShortcutFilter = "Shortcut Files (*.qvKEYS):*.qvKEYS:All Files:*.*";
constexpr const char* kHtmlFilter = "HTML Files (*.html):*.html:All Files:*.*";

std::string SettingsFolder() {
    return Folders::DataFolder() + "/Settings";
}

// Theme and shortcut files keep their ending only when it is spelt exactly so.
std::string WithExactExtension(const std::string& file, const std::string& extension) {
    // The size test comes first because the subtraction would wrap for a name shorter than the
    // ending, and compare would throw. With ".qvTHEME", "Dark" becomes "Dark.qvTHEME",
    // "Dark.qvTHEME" stays, and "Dark.qvtheme" becomes "Dark.qvtheme.qvTHEME".
    const bool ends = file.size() >= extension.size() &&
                      file.compare(file.size() - extension.size(), extension.size(), extension) == 0;
    return ends ? file : file + extension;
}

// Pairs the message code that asks for a focus group with the group handed to the shortcut
// registry; the two differ, as "focL" selects "time".
struct FocusCode {
    uint32 code;
    uint32 group;
};

constexpr FocusCode kFocusCodes[] = {{FourCC("focu"), kNextFocusGroup},
                                     {FourCC("focT"), FourCC("trak")},
                                     {FourCC("focL"), FourCC("time")},
                                     {FourCC("focW"), FourCC("work")},
                                     {FourCC("focM"), FourCC("mast")}};

} // namespace

bool VARNEditor::HandleWindowCommand(CxMessage* message) {
    const uint32 code = message->what;
    const char* file = nullptr;
    // An empty path counts as no file, so the reply cases below do nothing with it. They must test
    // this before using the pointer, which can be null.
    const bool hasFile = message->FindString("file", &file) == kCxOk && file != nullptr && file[0] != '\0';
    // A file panel over the window; its answer comes back to this window as reply with "file".
    const auto ask = [&](bool save, uint32 reply, const char* name, const char* title, const char* filters) {
        CxMessage request(FourCC(save ? "save" : "open"));
        request.AddString("path", SettingsFolder().c_str());
        if (name != nullptr)
            request.AddString("fname", name);
        request.AddString("title", title);
        request.AddString("filters", filters);
        // The reply code travels as a number in the request and comes back as the message's own
        // code, so each code passed here needs a case in the switch.
        request.AddInt32("message", int32(reply));
        request.AddPointer("looper", static_cast<CxLooper*>(mWindow));
        if (mApplication != nullptr)
            mApplication->PostMessage(&request);
    };
    const auto redraw = [&] {
        if (mWindow != nullptr)
            mWindow->InvalidateAll();
    };
    ColorManager* colors = ColorManager::Instance();
    ShortcutRegistry& shortcuts = ShortcutRegistry::Get();
    for (const FocusCode& focus : kFocusCodes) {
        if (code == focus.code) {
            // The whole window is redrawn because the focus group has changed.
            shortcuts.SetFocusGroup(focus.group);
            redraw();
            return true;
        }
    }
    // Asked before the switch, so a message the capture takes does not also run a command. The
    // focus codes above have already returned and never get here.
    if (EndShortcutCapture(message))
        return true;
    switch (code) {
    case FourCC("Them"): {
        const char* theme = nullptr;
        // Only the roles that exist take the table's values.
        if (message->FindString("theme", &theme) == kCxOk && colors != nullptr &&
            colors->ApplyScheme(theme, true)) {
            // Reached only when a scheme was applied; a missing or refused name leaves the list
            // and the window as they are, yet the command still counts as handled.
            RefreshAppearanceList();
            redraw();
        }
        return true;
    }
    case FourCC("ThmI"):
        ask(false, FourCC("Thmi"), nullptr, "Select a theme to open", kThemeFilter);
        return true;
    case FourCC("Thmi"):
        // An unreadable file changes no role; the page is shown again all the same.
        if (hasFile && colors != nullptr) {
            colors->LoadFromFile(file);
            RefreshAppearanceList();
            redraw();
        }
        return true;
    case FourCC("ThmE"):
        ask(true, FourCC("Thme"), "MyTheme.qvTHEME", "Save the current theme", kThemeFilter);
        return true;
    case FourCC("Thme"):
        // The tests run left to right, so nothing is saved without a file and a color manager, and
        // the alert appears only when a save was tried and failed.
        if (hasFile && colors != nullptr && !colors->SaveToFile(WithExactExtension(file, ".qvTHEME").c_str()))
            ShowAlert("The theme could not be saved!");
        return true;
    case FourCC("QStT"):
        OpenQuickStartTutorial();
        return true;
    case FourCC("askT"):
        AskQuickStartTutorial();
        return true;
    case kRoleSettingCode:
        if (colors != nullptr)
            ApplyRoleSetting(*colors, *message);
        // The whole window, so every button and panel of the kind shows the new number at once.
        if (message->GetInfo("window") == kCxOk)
            redraw();
        return true;
    case FourCC("!Fad"): {
        int32 value = 0;
        // One value drives both directions: the panels' opening and closing animation are set
        // together. Without the value or the context both keep their old setting.
        if (message->FindInt32("value", &value) == kCxOk && mAppContext != nullptr) {
            mAppContext->SetPreferenceInt("panelinanimation", value);
            mAppContext->SetPreferenceInt("paneloutanimation", value);
        }
        return true;
    }
    // Both codes write to the same path and differ only in the layout exported, so the file holds
    // whichever was asked for last.
    case FourCC("ShCB"):
    case FourCC("ShC2"): {
        const std::string folder = SettingsFolder();
        // The folder may not exist yet. The error code overload keeps a failure from throwing; the
        // export's status then decides whether the page is opened.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string path = folder + "/QVShortcuts.html";
        const int32 status = code == FourCC("ShCB") ? shortcuts.ExportHTML(path.c_str())
                                                    : shortcuts.ExportHTMLTwoColumns(path.c_str());
        if (status == 0)
            OpenUrl("file://" + path);
        return true;
    }
    case FourCC("ShCE"):
        ask(true, FourCC("ShCe"), "MyShortcuts.qvKEYS", "Save current shortcuts", kShortcutFilter);
        return true;
    case FourCC("ShCe"):
        if (hasFile && shortcuts.ExportToFile(WithExactExtension(file, ".qvKEYS").c_str()) != 0)
            ShowAlert("The shortcuts could not be saved!");
        return true;
    case FourCC("ShCH"):
        ask(true, FourCC("ShCh"), "MyShortcuts.html", "Save current shortcuts", kHtmlFilter);
        return true;
    case FourCC("ShCh"):
        // Unlike the two codes that write QVShortcuts.html, this one saves where the user chose,
        // reports a failure and does not open the result.
        if (hasFile && shortcuts.ExportHTML(WithExactExtension(file, ".html").c_str()) != 0)
            ShowAlert("The shortcuts could not be saved!");
        return true;
    case FourCC("ShCI"):
        ask(false, FourCC("ShCi"), nullptr, "Select a shortcut file to open", kShortcutFilter);
        return true;
    case FourCC("ShCi"):
        if (!hasFile)
            return true;
        // The list is rebuilt only after a successful import; a non-zero status shows the alert
        // instead.
        if (shortcuts.ImportFromFile(file) != 0)
            ShowAlert("The shortcut file could not be read!");
        else
            RefreshShortcutList(mWindow, shortcuts, this);
        return true;
    // The shift drops the last letter of the code, so an unlisted "ShCx" still counts as handled,
    // while a code outside that range returns false to the caller.
    default:
        // The rest of the shortcut range has no action.
        return (code >> 8) == (FourCC("ShC ") >> 8);
    }
}
