/*
 * Checks how a slider's number becomes its label, first for one value, then for two, and finally
 * for the helpers that prepare such format texts. The tables pair a format and its values with the
 * exact text expected, and small wrappers turn each result into a std::string, so comparisons go
 * by content. A two-value label takes two steps: the one-value format has its conversion doubled,
 * then both occurrences are filled in order.
 */
#include "App/MusicControls/FormatSliderValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string One(const char* format, float value) {
    CxString out;
    FormatSliderValue(&out, format, value);
    // The return type makes this a copy of the text, which has to happen before the local CxString
    // is destroyed.
    return out.Text();
}

std::string Two(const char* format, float a, float b) {
    CxString out;
    FormatSliderValues(&out, format, a, b);
    return out.Text();
}

TEST(FormatSliderValue, TokensRewriteTheFormatAndFillTheirOwnConversion) {
    struct Case {
        const char* format;
        float value;
        const char* expected;
    };
    // %8s counts eighths of a beat: 12 / 8 gives 1 1/2, and 9.7 drops its fraction first, giving 9
    // / 8. 65552 wraps to 16, hence 2 beats. %4B divides by four, so 6 gives 1.50. Notes wrap at
    // 128: 189 becomes 61, C#4. Decibels from -60 down show as minus infinity.
    const Case kCases[] = {
        {"%8s", 12, "1 1/2 beats"},
        {"%8s", 4, " 1/2 beat"},
        {"%8s", 8, "1 beat"},
        {"%8s", 0, "0 beats"},
        {"%8s", 9.7f, "1 1/8 beats"},
        {"+%8s", -4, "+-1 1/2 beat"}, // whole beats rounded toward minus infinity
        {"%8S", 12, "1 1/2"},
        {"Len: %8s", 65536 + 16, "Len: 2 beats"}, // the whole part as a 16-bit number
        {"Note %s", 60, "Note C4"},
        {"%s", 0, "C-1"},
        {"%s", 127, "G9"},
        {"%s", 128 + 61, "C#4"},
        {"%4B", 6, "1.50"},
        {"+%4B", -3, "+-0.75"},
        {"%0F %%", 0.26f, "26 %"},
        {"%0R %%", 0.25f, "75 %"},
        {"Vel: %.0f", 63.5f, "Vel: 64"},
        {"%.0f", -0.4f, "0"},
        {"%0dB", -6.25f, "-6.2"},
        {"%0dB", -59, "-59.0"},
        {"%0dB", -60, "-\xE2\x88\x9E"},
        {"%0dB dB", -90, "-\xE2\x88\x9E dB"},
        {"%.2f", 1.5f, "1.50"},
        {"%d steps", 7.9f, "7 steps"},
        {"no value", 3, "no value"},
        {"", 3, ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, One(c.format, c.value)) << c.format << " " << c.value;
    EXPECT_EQ("", One(nullptr, 1));
}

// The first conversion that can be filled takes the value, even after others that are left as
// text. %% is consumed as a pair, so in "%%s" the s is no note token. Integers are 64 bits wide,
// and 3e30 is limited to 9.2e18 because converting an out-of-range float to an integer is
// undefined.
TEST(FormatSliderValue, OnlyTheListedConversionReceivesAnArgumentAndEveryOtherSequenceShowsAsWritten) {
    struct Case {
        const char* format;
        float value;
        const char* expected;
    };
    // Formats such as a plug-in's parameter names: nothing but the one conversion reaches printf.
    const Case kCases[] = {
        {"%s %s %n %p", 60, "C4 %s %n %p"},
        {"%d %d %s", 60, "%d %d C4"},
        {"%8s and %f", 8, "1 beat and %f"},
        {"%.0f %x %.0f", 2.6f, "3 %x %.0f"},
        {"%n%f", 2, "%n2.000000"},
        {"%lld %hhn", 5, "5 %hhn"},
        {"%*d %d", 4, "%*d 4"},
        {"%1$d", 4, "%1$d"},
        {"%999999f", 1, "%999999f"},
        {"%.999f!", 1, "%.999f!"},
        {"%-5s|", 60, "%-5s|"}, // not the note token
        {"%08.3f", 1.5f, "0001.500"},
        {"%#x", 255, "0xff"},
        {"%u", -1, "18446744073709551615"},
        {"100%% %s", 62, "100% D4"},
        {"%%s", 60, "%s"},
        {"trailing %", 1, "trailing %"},
        {"%d", 3e30f, "9200000000000000000"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, One(c.format, c.value)) << c.format;
}

TEST(FormatSliderValue, TextsStayWithinTheLimitWithoutSplittingACharacter) {
    std::string longFormat(300, 'a');
    EXPECT_EQ(255u, One(longFormat.c_str(), 0).size());
    // The widest filled conversion still fits.
    EXPECT_LE(One("%99.99f%99.99f%99.99f", 3.4e38f).size(), 255u);
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9"; // two bytes each
    // 254 bytes hold 127 whole characters; the five digits would make 259, so the limit of 255 has
    // to cut the filled text.
    const std::string cut = One((accents.substr(0, 254) + "%.0f").c_str(), 12345);
    ASSERT_LE(cut.size(), 255u);
    EXPECT_NE(0xC3, static_cast<unsigned char>(cut.back())); // never half a character
}

TEST(FormatSliderValues, TwoValuesFillTheFirstTwoOccurrences) {
    struct Case {
        const char* format;
        float a, b;
        const char* expected;
    };
    // The values are used left to right: a third %d stays as written, and with a single %s the
    // second value is dropped.
    const Case kCases[] = {
        {"%s-%s", 60, 64, "C4-E4"},
        {"%8s-%8s", 4, 12, " 1/2 beat-1 1/2 beats"},
        {"%8S-%8S", 8, 16, "1-2"},
        {"%4B-%4B", 2, 6, "0.50-1.50"},
        {"%0F-%0F %%", 0.1f, 0.5f, "10-50 %"},
        {"Vel: %.0f-%.0f", 10, 20, "Vel: 10-20"},
        {"%d to %d to %d", 1, 2, "1 to 2 to %d"},
        {"%s", 60, 64, "C4"},
        {"plain", 1, 2, "plain"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, Two(c.format, c.a, c.b)) << c.format;
}

TEST(FormatSliderValue, TwoValueTextsRepeatTheFirstConversion) {
    struct Case {
        const char* text;
        bool withStrings;
        const char* expected;
    };
    // The copy is joined by a hyphen and goes directly behind the original, before any suffix such
    // as " %%". An escaped percent sign is not taken for the conversion.
    const Case kCases[] = {
        {"Velocity: %.0f", true, "Velocity: %.0f-%.0f"},
        {"Range: %.0f %%", false, "Range: %.0f-%.0f %%"},
        {"Notes: %s", true, "Notes: %s-%s"},
        {"Length: %8s", true, "Length: %8s-%8s"},
        {"Mix 50%%: %0F %%", true, "Mix 50%%: %0F-%0F %%"},
        {"no conversion", true, "no conversion"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, std::string(TwoValueSliderText(CxString(c.text), c.withStrings).Text()));
    // Doubling the sign lets a plain label pass through formatting, which turns %% back into one.
    EXPECT_EQ("50%% wet", std::string(EscapeSliderLabel("50% wet").Text()));
}

} // namespace
