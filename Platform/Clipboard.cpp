/*
 * Picks a clipboard backend by window system at the first request and keeps it until a reset. The
 * separate chosen flag lets a null result count as a remembered choice too.
 */
#include "Platform/Clipboard.h"

#include "Platform/ClipboardHeadless.h"
#include "Platform/ClipboardX11.h"
#include "Platform/NativeWindow.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gClipboardMutex;
std::unique_ptr<Clipboard> gClipboard;
bool gChosen = false;

} // namespace

Clipboard* Clipboard::Current() {
    std::lock_guard guard(gClipboardMutex);
    if (!gChosen) {
        switch (CurrentWindowSystem()) {
        case WindowSystemKind::kHeadless:
            gClipboard = std::make_unique<ClipboardHeadless>();
            break;
        case WindowSystemKind::kX11:
            gClipboard = std::make_unique<ClipboardX11>();
            break;
        case WindowSystemKind::kNone:
            break;
        }
        gChosen = true;
    }
    return gClipboard.get();
}

void Clipboard::Reset() {
    // Destroyed after the lock is released, since ending the X backend joins its thread, whose
    // callbacks may ask for the current clipboard.
    std::unique_ptr<Clipboard> ending;
    {
        std::lock_guard guard(gClipboardMutex);
        ending = std::move(gClipboard);
        gChosen = false;
    }
}
