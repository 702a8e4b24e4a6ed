/*
 * Wraps one native window for one plug-in instance and passes its events on to the roster. Create
 * opens the window hidden with this object as its event receiver; later calls size, show, raise or
 * hide it. Close requests and key presses arrive through the two Native overrides and are dropped
 * when no roster exists. The frame size is shared by all editor windows and converts between
 * whole-window and client sizes.
 */
#include "BaseClasses/Plugins/VSTiEditorWindow.h"

#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"

#include <algorithm>
#include <atomic>

namespace {

// X key symbols of the forwarded keys.
constexpr uint32 kSymSpace = 0x20;
constexpr uint32 kSymTab = 0xff09;
constexpr uint32 kSymReturn = 0xff0d;
constexpr uint32 kSymEscape = 0xff1b;
constexpr uint32 kSymHome = 0xff50;
// The arrow symbols run without a gap from left to down, which lets ForwardsKey test them as a
// range. Home lies just below that range.
constexpr uint32 kSymLeft = 0xff51;
constexpr uint32 kSymDown = 0xff54;
constexpr uint32 kSymEnd = 0xff57;
constexpr uint32 kSymKeypadEnter = 0xff8d;

std::atomic<int32> gFrameWidth{0};
std::atomic<int32> gFrameHeight{0};

} // namespace

std::unique_ptr<VSTiEditorWindow> VSTiEditorWindow::Create(VSTiInstance* instance) {
    std::unique_ptr<NativeWindow> native = CreateNativeWindow();
    if (!native || !instance)
        return nullptr;
    std::unique_ptr<VSTiEditorWindow> window(new VSTiEditorWindow(instance, std::move(native)));
    NativeWindowSpec spec;
    spec.title = "VSTi Editor";
    spec.frame = NativeRect{0, 0, kCreatedSize, kCreatedSize};
    // The window object must exist before this call, since it is registered as the event receiver.
    // On failure its destructor still calls Close on the native window.
    if (!window->mWindow->Open(spec, window.get()))
        return nullptr;
    return window;
}

// The serial is copied now, while the instance is certainly alive, so that a later check need not
// touch the instance.
VSTiEditorWindow::VSTiEditorWindow(VSTiInstance* instance, std::unique_ptr<NativeWindow> window)
    : mInstance(instance), mSerial(instance->serial), mWindow(std::move(window)) {}

VSTiEditorWindow::~VSTiEditorWindow() {
    mWindow->Close();
}

uint64 VSTiEditorWindow::NativeId() const {
    return mWindow->NativeId();
}

// Takes the frame off to get the client size: with a frame of 8 by 30, a window of 408 by 330 gets
// a client area of 400 by 300. Neither side goes below 1.
void VSTiEditorWindow::SetWindowSize(int32 width, int32 height) {
    int32 frameWidth = 0;
    int32 frameHeight = 0;
    FrameSize(&frameWidth, &frameHeight);
    mWindow->Resize(std::max(width - frameWidth, 1), std::max(height - frameHeight, 1));
}

int32 VSTiEditorWindow::WindowWidth() const {
    return mWindow->ClientFrame().width + gFrameWidth.load();
}

int32 VSTiEditorWindow::WindowHeight() const {
    return mWindow->ClientFrame().height + gFrameHeight.load();
}

// Takes a client size, so the frame is not subtracted as it is in SetWindowSize.
void VSTiEditorWindow::FitEditor(int32 width, int32 height) {
    mWindow->Resize(std::max(width, 1), std::max(height, 1));
}

void VSTiEditorWindow::Show(const char* title, bool topmost) {
    mWindow->SetTitle(title ? title : "");
    mWindow->Show(true);
    mShown = true;
    mWindow->Activate();
    mWindow->SetTopmost(topmost);
}

void VSTiEditorWindow::Raise(const char* title, bool topmost) {
    mWindow->Activate();
    mWindow->SetTitle(title ? title : "");
    mWindow->SetTopmost(topmost);
}

void VSTiEditorWindow::Hide() {
    mWindow->Show(false);
    mShown = false;
}

void VSTiEditorWindow::DispatchEvents() {
    mWindow->WaitAndDispatch(-1, 0);
}

// Pointer and serial must both match, because a later instance could be allocated at the same
// address.
void VSTiEditorWindow::NativeCloseRequested() {
    // Closing only hides: the plug-in's editor stays open in the window until the instance goes.
    if (VSTiInstance::IsLive(mInstance, mSerial))
        if (VSTiRoster* roster = VSTiRoster::Existing())
            roster->EditorCloseRequested(mInstance);
}

void VSTiEditorWindow::NativeKey(uint32_t keySym, uint32_t modifiers, bool down,
                                 const std::string& /*text*/) {
    if (!down)
        return;
    if (VSTiRoster* roster = VSTiRoster::Existing())
        if (ForwardsKey(roster->editorKeyMask, keySym))
            roster->ForwardEditorKey(keySym, modifiers);
}

// SetWindowSize takes the added frame off again, so the client area ends up as large as the editor
// rectangle. The default size counts as a whole window and gets no frame added.
void VSTiEditorWindow::WindowSizeFor(const ERect* rect, int32 frameWidth, int32 frameHeight, int32* width,
                                     int32* height) {
    if (!rect) {
        *width = kDefaultWidth;
        *height = kDefaultHeight;
        return;
    }
    *width = int32(rect->right) - int32(rect->left) + frameWidth;
    *height = int32(rect->bottom) - int32(rect->top) + frameHeight;
}

// A key outside the groups leaves the group at 0 and is refused under every mask. With mask 0x5
// (space and arrows), the left arrow passes and Tab does not.
bool VSTiEditorWindow::ForwardsKey(uint32 mask, uint32 keySym) {
    uint32 group = 0;
    if (keySym == kSymSpace)
        group = kKeySpace;
    else if (keySym == kSymReturn || keySym == kSymKeypadEnter)
        group = kKeyReturn;
    else if (keySym >= kSymLeft && keySym <= kSymDown)
        group = kKeyArrows;
    else if (keySym == kSymEscape)
        group = kKeyEscape;
    else if (keySym == kSymTab)
        group = kKeyTab;
    else if (keySym == kSymHome || keySym == kSymEnd)
        group = kKeyHomeEnd;
    return (mask & group) != 0;
}

void VSTiEditorWindow::SetFrameSize(int32 width, int32 height) {
    gFrameWidth.store(width);
    gFrameHeight.store(height);
}

void VSTiEditorWindow::FrameSize(int32* width, int32* height) {
    *width = gFrameWidth.load();
    *height = gFrameHeight.load();
}
