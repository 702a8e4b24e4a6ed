// Slider value texts over formats from outside (a plug-in's parameter names become slider labels): any
// format and values give a text of at most 255 bytes, a label composed into a main text shows as
// written, and the two-value texts derived from any text format safely too.
#include "App/MusicControls/FormatSliderValue.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

namespace {

float ReadFloat(const uint8_t* data) {
    float value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

} // namespace

// Input: two floats (8 bytes), then the format.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 4096)
        return 0;
    const float a = ReadFloat(data);
    const float b = ReadFloat(data + 4);
    const std::string format(reinterpret_cast<const char*>(data + 8), size - 8);

    CxString out;
    FormatSliderValue(&out, format.c_str(), a);
    FUZZ_CHECK(out.Length() <= kSliderTextLimit);
    FormatSliderValues(&out, format.c_str(), a, b);
    FUZZ_CHECK(out.Length() <= kSliderTextLimit);

    for (const bool withStrings : {false, true}) {
        const CxString two = TwoValueSliderText(CxString(format.c_str()), withStrings);
        FUZZ_CHECK(two.Length() <= kSliderTextLimit || two == CxString(format.c_str()));
        FormatSliderValues(&out, two.Text(), a, b);
        FUZZ_CHECK(out.Length() <= kSliderTextLimit);
    }

    // The format as a label: no conversion of it is filled, so it shows exactly as written.
    const std::string label(format.c_str(), std::min<size_t>(std::strlen(format.c_str()), 100));
    const CxString main = ComposeSliderMainText(label.c_str(), "%.0f");
    FormatSliderValue(&out, main.Text(), a);
    FUZZ_CHECK(std::strncmp(out.Text(), label.c_str(), label.size()) == 0);
    return 0;
}
