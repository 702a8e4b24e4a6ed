#pragma once
// The song editor's top bar opens its pop-ups (the editing modes, the browsers' menu) as pop-up layers
// of the main window.

class UIWindow;

namespace TopBarPopUps {

// The name of a pop-up's root view (found among the window's layers).
constexpr const char* kPanelName = "editing modes";
// Closes the open pop-up: true when one was open, so that the Escape closing it does nothing else.
bool Close(UIWindow* window);
// Closes the layer whose root view has the name, under the window's view lock: true when one was open.
bool CloseNamed(UIWindow* window, const char* name);

} // namespace TopBarPopUps
