#pragma once
// The "Keyboard Shortcuts" settings page: one list, "shcutlist", whose first two items (the "Shortcuts"
// heading and the import/export popup) stay, followed by a heading per focus group and a row per
// shortcut: its name, a key button and a "Global" switch bound to the entry. A key button opens the
// capture panel "shortcutpanel": the next key press (modifiers masked to four bits) becomes the key, a
// clash is named in a red notice and assigned all the same, and no command runs meanwhile.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class ShortcutRegistry;
class UIControl;
class UIInspector;
class UIListView;
class UIView;
class UIWindow;
class ShellServices;
struct ShortcutEntry;

// The groups the page lists, in its order.
inline constexpr uint32 kShortcutPageGroups[] = {FourCC("trak"), FourCC("time"), FourCC("mast"),
                                                 FourCC("work"), FourCC("edit"), FourCC("chrd")};

UIView* BuildShortcutsPage(ShellServices* editor);
// Appends the group headings and their rows.
void FillShortcutList(UIListView* list, ShortcutRegistry& registry, ShellServices* editor);
// Rebuilds everything after the first two items of the window's "shcutlist" under its view lock; nothing
// when the lock cannot be taken or the list is missing.
void RefreshShortcutList(UIWindow* window, ShortcutRegistry& registry, ShellServices* editor);

// Opens the capture panel for the key button of the entry, centred in the main window, and routes the
// window's key presses to it until it has closed: a key closes it, names a clash, assigns the key and
// relabels the button. The panel deletes itself once closed and then posts kShortcutCaptureEnded to the
// main window, whose thread lets go of the key hook (EndShortcutCapture).
inline constexpr uint32 kShortcutCaptureEnded = FourCC("ShCx");
UIInspector* ShowShortcutCapturePanel(ShellServices* editor, UIControl* keyButton, ShortcutEntry* entry);
// True for kShortcutCaptureEnded, which it handles.
bool EndShortcutCapture(CxMessage* message);
