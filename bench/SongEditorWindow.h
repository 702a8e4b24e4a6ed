#pragma once
// A song editor filling a headless window of the given size, as the benches draw it: the window is shown
// and has taken its size before the composition is set, and has painted once. The window quits when
// this goes.
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Song/Song.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"

#include <chrono>
#include <thread>

class SongEditorWindow {
public:
    SongEditorWindow(float width, float height, const char* name, Song* song) : context(nullptr) {
        window = new UIWindow(CxRect(0, 0, width, height), name, "Song", 1, 0, 0);
        auto* root = new UIPanelView(CxRect(0, 0, width, height), "root", 0xFF202020, 0);
        root->SetKind(UIView::kKindColumn)->SetSpacing(0);
        view = new SongEditor();
        view->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
        view->SetTarget(&context);
        root->AddChild(view);
        window->SetRootView(root);
        window->ResizeTo(width, height);
        window->Show();
        // Sizing is the window thread's; a bench polls for it rather than measure a half-laid-out view.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window->Bounds().Width() != width && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        view->SetSong(song);
        window->UpdateNow();
    }
    ~SongEditorWindow() { window->Quit(); }
    SongEditorWindow(const SongEditorWindow&) = delete;
    SongEditorWindow& operator=(const SongEditorWindow&) = delete;

    SongEditorContext context;
    UIWindow* window = nullptr;
    SongEditor* view = nullptr;
};
