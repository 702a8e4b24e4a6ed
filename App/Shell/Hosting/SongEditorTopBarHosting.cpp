/*
 * Connects the song editor's top bar to the main window by filling two callbacks of the editor's
 * context: one counts the records of a browser, the other carries out a request code. A code is
 * first matched against the browsers, and a match posts an open-or-close message to that browser's
 * panel. The remaining codes open the file, structure or help panel below its button, turn to a
 * settings page or fit the window. Panels are looked up by context name at each request, so one
 * that is not built is simply passed over.
 */
#include "App/Shell/Hosting/SongEditorTopBarHosting.h"
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/PanelLink.h"
#include "App/Inspectors/StructureInspector.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/KeyboardHelpPanel.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

// The main window's "Settings" tab on one of its pages.
void SelectSettingsPage(ShellServices* editor, UIWindow* window, const char* page) {
    // The main tab is selected before the lock is taken; only the change of the inner page needs
    // it here. A missing tab group or an unknown page name gives -1, which leaves the inner page
    // as it was.
    editor->SelectMainTab("Settings");
    auto* pages = dynamic_cast<UITabView*>(window->FindView("stabgroup"));
    const int32 index = pages != nullptr ? pages->IndexOf(page) : -1;
    if (index >= 0 && window->LockViews()) {
        pages->Select(index, false);
        window->UnlockViews();
    }
}

// The point below a top-bar control, in window coordinates.
CxPoint Below(const UIView* view) {
    // A control spanning 10 to 60 across and 8 to 32 down gives the point (10, 32). A missing
    // control falls back to an empty default rectangle instead of being read.
    const CxRect frame = view != nullptr ? view->Frame() : CxRect();
    return CxPoint(frame.left, frame.bottom);
}

} // namespace

// Codes and context names share one index, so the position of the matching code also finds the
// name. Null tells topBarRequest to try its own codes.
const char* BrowserContextOfCode(unsigned int code) {
    for (int32 i = 0; i < SongEditorContext::kBrowserCount; ++i)
        if (SongEditorContext::BrowserCode(i) == code)
            return SongEditorContext::BrowserContextName(i);
    return nullptr;
}

// Both pointers are kept in the request callback, so the shell services and the context must
// outlive its last call.
void InstallSongEditorTopBar(ShellServices* editor, SongEditorContext* context) {
    context->browserRecordCount = [](int32 index) -> int32 {
        if (index < 0 || index >= SongEditorContext::kBrowserCount)
            return -1;
        // Only a browser that is built can be opened; the others stay greyed.
        auto* browser =
            dynamic_cast<BrowserPanel*>(Context::Find(SongEditorContext::BrowserContextName(index)));
        Database2* library = browser != nullptr ? browser->Library() : nullptr;
        // Three results are told apart: -1 for a browser that is not built, 0 for one that has no
        // library yet, and otherwise the library's count.
        return library != nullptr ? library->CountRecords() : (browser != nullptr ? 0 : -1);
    };
    context->topBarRequest = [editor, context](uint32 code, uint32 buttons) {
        UIWindow* window = editor->GetWindow();
        if (window == nullptr)
            return;
        if (const char* name = BrowserContextOfCode(code)) {
            auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(name));
            if (browser == nullptr)
                return;
            CxMessage toggle(BrowserPanel::kOpenClose);
            toggle.AddPointer("window", window);
            toggle.AddPoint("position", CxPoint(0, 0));
            toggle.AddInt32("buttons", int32(buttons));
            browser->PostMessage(&toggle, true, 0);
            return;
        }
        switch (code) {
        case FourCC("fil!"):
            editor->ToggleFilePanel(Below(context->fileButton));
            break;
        case FourCC("Strc"): {
            Context* structure = Context::Find(StructureInspector::kContextName);
            if (structure == nullptr)
                return;
            // The inspector is reached through the window's message queue, so it opens after this
            // request has returned.
            CxMessage open(StructureInspector::kOpen);
            open.AddPoint("pos", Below(context->structureButton));
            open.AddPointer("window", window);
            window->PostMessageTo(&open, structure);
            break;
        }
        case FourCC("Keys"): {
            // The panel opens under the help button, which stays free for the second press that closes it.
            KeyboardHelp::Toggle(window, Below(context->editingHelpButton));
            break;
        }
        case FourCC("MIDs"):
            // The MIDI-keyboard chord pop-up's hint: the MIDI page of the settings, its input flashed.
            SelectSettingsPage(editor, window, "MIDI");
            // The field is looked up after its page has been chosen. Negative insets enlarge the
            // frame by 4 on each side, so 100 to 200 becomes 96 to 204 and the flash surrounds the
            // field.
            if (UIView* input = window->FindView("SMidiIn")) {
                CxRect frame = input->Frame();
                frame.InsetBy(-4, -4);
                window->FlashRect(frame, 0xFF089EFD);
            }
            break;
        case FourCC("Keyb"):
            SelectSettingsPage(editor, window, "Keyboard Shortcuts");
            break;
        case SongEditorContext::kFitWindowRequest:
            editor->FitWindowToPages();
            break;
        default:
            break;
        }
    };
}
