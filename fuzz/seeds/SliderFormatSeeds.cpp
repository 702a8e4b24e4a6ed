// Slider main texts as the sliders compose them from their labels and formats, and the two-value texts
// derived from them, each with a pair of values.
#include "App/MusicControls/FormatSliderValue.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>
#include <string>

namespace {

std::string WithValues(float a, float b, const CxString& format) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &a, sizeof a);
    std::memcpy(bytes.data() + 4, &b, sizeof b);
    return bytes + format.Text();
}

} // namespace

VELLATONE_FUZZ_SEEDS(SliderFormat) {
    struct Slider {
        const char* label;
        const char* format;
        float a, b;
    };
    const Slider sliders[] = {
        {"Velocity", "%.0f", 64, 100},    {"Length:", "%8s", 12, 4},     {"Offset ", "+%8S", -4, 8},
        {"Swing", "%0F %%", 0.25f, 0.5f}, {"Dry", "%0R %%", 0.1f, 0.9f}, {"Volume", "%0dB", -60, -6},
        {"Note", "%s", 60, 127},          {"Shift", "+%4B", 6, -3},      {"Cutoff 50%", "%.2f", 1.5f, 2},
        {"Mix %d %s %n", "%.0f", 3, 4},   {nullptr, "%d steps", 7, 8},   {"Plain", nullptr, 1, 2},
    };
    int index = 0;
    for (const Slider& slider : sliders) {
        const CxString main = ComposeSliderMainText(slider.label, slider.format);
        const std::string name = "slider-" + std::to_string(index++);
        seeds.Add(name.c_str(), WithValues(slider.a, slider.b, main));
        seeds.Add((name + "-two").c_str(), WithValues(slider.a, slider.b, TwoValueSliderText(main, true)));
    }
}
