// The window system is chosen once per process, from VELLATONE_PLATFORM, at the first window. ctest sets
// it for every suite; a test program started by hand (a filter over a few suites) ran on whatever the
// shell had, so a test whose window needs the headless system passed or failed by which test happened to
// set it first. Every test program now starts headless unless its environment chose otherwise; the X
// tests switch over for themselves (OnXDisplay).
#include <cstdlib>

namespace {

const bool gHeadless = [] { return ::setenv("VELLATONE_PLATFORM", "headless", 0) == 0; }();

} // namespace
