#pragma once
// The top-level window a plug-in draws its editor into. It is created hidden when the instance is
// constructed and the plug-in is given its display id; it is shown and raised on request, fitted to the
// editor when the plug-in asks for a size, hidden (never destroyed) when the user closes it, and destroyed
// with the instance. Everything here runs on the main thread, which also delivers the window's display
// events: a shown editor's idle call does it, and only a shown window can be closed or typed into.

#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Platform/NativeWindow.h"

#include <memory>
#include <string>

class VSTiInstance;

class VSTiEditorWindow : private NativeWindowEvents {
public:
    // The window's size when the plug-in gives no editor rectangle.
    static constexpr int32 kDefaultWidth = 200;
    static constexpr int32 kDefaultHeight = 100;
    static constexpr int32 kCreatedSize = 100;
    static constexpr int32 kTitleLength = 255;

    // Key groups of the "send_keystroke_to_vellatone" mask.
    static constexpr uint32 kKeySpace = 0x1;
    static constexpr uint32 kKeyReturn = 0x2;
    static constexpr uint32 kKeyArrows = 0x4;
    static constexpr uint32 kKeyEscape = 0x8;
    static constexpr uint32 kKeyTab = 0x10;
    static constexpr uint32 kKeyHomeEnd = 0x20;

    // The hidden window "VSTi Editor" for the instance; null without a window system or when the
    // display refused it.
    static std::unique_ptr<VSTiEditorWindow> Create(VSTiInstance* instance);
    ~VSTiEditorWindow() override;
    VSTiEditorWindow(const VSTiEditorWindow&) = delete;
    VSTiEditorWindow& operator=(const VSTiEditorWindow&) = delete;

    // The id the plug-in's editor is opened with.
    uint64 NativeId() const;
    NativeWindow* Window() const { return mWindow.get(); }

    // The whole window's size: the client area plus the frame the window system adds.
    void SetWindowSize(int32 width, int32 height);
    int32 WindowWidth() const;
    int32 WindowHeight() const;
    // Fits the client area to an editor of that size.
    void FitEditor(int32 width, int32 height);

    void Show(const char* title, bool topmost);
    // Raises a shown window and renews its title and stacking.
    void Raise(const char* title, bool topmost);
    void Hide();
    bool IsShown() const { return mShown; }
    // Delivers the display's pending events without waiting.
    void DispatchEvents();

    // The window size for an editor rectangle (null: none) and the frame the window system adds.
    static void WindowSizeFor(const ERect* rect, int32 frameWidth, int32 frameHeight, int32* width,
                              int32* height);
    // Whether a key-down of that key symbol is forwarded to the main window under the mask.
    static bool ForwardsKey(uint32 mask, uint32 keySym);
    // The frame the window system adds around a client area. On X it is 0: the window manager draws its
    // decorations outside the client area, so sizing the window is sizing the client. Tests set one to
    // stand for a window system with frames.
    static void SetFrameSize(int32 width, int32 height);
    static void FrameSize(int32* width, int32* height);

private:
    VSTiEditorWindow(VSTiInstance* instance, std::unique_ptr<NativeWindow> window);
    void NativeCloseRequested() override;
    void NativeKey(uint32_t keySym, uint32_t modifiers, bool down, const std::string& text) override;

    VSTiInstance* mInstance;
    uint32 mSerial;
    std::unique_ptr<NativeWindow> mWindow;
    bool mShown = false;
};
