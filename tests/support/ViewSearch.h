#pragma once
// Finding views of a running window from a test: the first view below a root that a test picks, or the
// control with a label, searched under the window's view lock; and a view's centre to click.

#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <functional>
#include <string>

namespace viewsearch {

inline CxPoint Centre(UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

inline UIView* FindIn(UIWindow* window, UIView* root, const std::function<bool(UIView*)>& test) {
    if (root == nullptr || !window->LockViews())
        return nullptr;
    UIView* found = nullptr;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (found != nullptr)
            return;
        if (test(view)) {
            found = view;
            return;
        }
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(root);
    window->UnlockViews();
    return found;
}

inline UIControl* Labelled(UIWindow* window, UIView* root, const char* label) {
    return static_cast<UIControl*>(FindIn(window, root, [label](UIView* view) {
        auto* control = dynamic_cast<UIControl*>(view);
        return control != nullptr && control->Label() != nullptr && std::string(control->Label()) == label;
    }));
}

} // namespace viewsearch
