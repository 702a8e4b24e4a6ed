#include "Duolith/Widgets/ScreenFrame.h"

namespace {

constexpr float kHeadlessScreenWidth = 1920.0f;
constexpr float kHeadlessScreenHeight = 1080.0f;

} // namespace

void GetScreenFrame(CxRect& frame) {
    frame = CxRect(0, 0, kHeadlessScreenWidth, kHeadlessScreenHeight);
}
