/*
 * Turns slider values into text through printf-like formats that also know tokens of their own,
 * such as "%8s", "%4B" and "%0dB". The format is copied up to a limit, the kind of token found in
 * it decides how the value is converted, and that token is rewritten as a plain conversion. Each
 * value travels with the byte position of its '%', and printing walks the rewritten format and
 * fills the sequences at those positions. printf never receives the caller's format, just one
 * rebuilt conversion at a time. The remaining functions prepare formats: they double a conversion
 * for two values, or join a label to a format.
 */
#include "App/MusicControls/FormatSliderValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32 kMaxDigits = 2; // widths and precisions up to 99
constexpr const char* kMinusInfinity = "-\xE2\x88\x9E";

// One '%' sequence of a format (never "%%"): [begin, end) in the format, its flags, width and precision
// as written, and its conversion character; 0 when the sequence is not one printf may be given.
struct Sequence {
    size_t begin = 0;
    size_t end = 0;
    std::string flags;
    std::string width;
    std::string precision; // with its '.', or empty
    char conversion = 0;
};

// The test for 0 is needed because strchr also finds the string's terminator, which would make 0
// count as a conversion.
bool IsIntegerConversion(char c) {
    return c != 0 && std::strchr("diuxXo", c) != nullptr;
}

bool IsFloatConversion(char c) {
    return c != 0 && std::strchr("fFeEgGaA", c) != nullptr;
}

// A third digit makes it fail, with two digits already in out and p on the third; the caller skips
// the rest.
bool ReadDigits(const std::string& f, size_t& p, std::string& out) {
    int32 digits = 0;
    while (p < f.size() && f[p] >= '0' && f[p] <= '9') {
        if (++digits > kMaxDigits)
            return false;
        out += f[p++];
    }
    return true;
}

// Expects '%' at start. "%5.1lf" gives width "5", precision ".1" and conversion 'f', the 'l' being
// dropped. "%123d" has too many digits, so its conversion stays 0 and its end lies behind the 'd'.
// The end is always beyond start, which lets callers advance by it without looping forever.
Sequence ReadSequence(const std::string& f, size_t start) {
    Sequence s;
    s.begin = start;
    size_t p = start + 1;
    while (p < f.size() && std::strchr("-+ #0", f[p]) != nullptr && f[p] != 0)
        s.flags += f[p++];
    bool valid = ReadDigits(f, p, s.width);
    if (valid && p < f.size() && f[p] == '.') {
        s.precision += f[p++];
        valid = ReadDigits(f, p, s.precision);
    }
    // Length modifiers are dropped: the argument's type is chosen here, never by the format.
    while (valid && p < f.size() && f[p] != 0 && std::strchr("hlLqjzt", f[p]) != nullptr)
        ++p;
    if (valid && p < f.size()) {
        const char c = f[p];
        if (c == 's' || IsIntegerConversion(c) || IsFloatConversion(c))
            s.conversion = c;
    }
    // A sequence that is not filled is shown as written, up to and including its last character.
    while (!valid && p < f.size() && f[p] >= '0' && f[p] <= '9')
        ++p;
    s.end = p < f.size() ? p + 1 : p;
    return s;
}

// The position of the first '%' sequence at or after `from` that starts with the token; "%%" pairs are
// literal percent signs and never start one. npos when absent.
size_t FindToken(const std::string& f, const char* token, size_t from = 0) {
    const size_t length = std::strlen(token);
    for (size_t i = from; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        if (f.compare(i, length, token) == 0)
            return i;
    }
    return std::string::npos;
}

// The starts of the '%' sequences in order.
std::vector<size_t> SequenceStarts(const std::string& f) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        starts.push_back(i);
        // Continues behind the sequence, since the loop's own increment adds the 1 taken off here.
        // Print steps over sequences the same way, so the positions agree.
        i = ReadSequence(f, i).end - 1;
    }
    return starts;
}

// The position is the offset of the '%' in the format as it stands after any rewriting; an
// argument whose position starts no sequence there is not printed.
struct Argument {
    size_t position = 0;
    bool isText = false;
    std::string text;
    double number = 0;
};

// Converting an out-of-range float to an integer is undefined, so NaN becomes 0 and the ends are
// clamped. The upper constant rounds to 2147483648 as a float, and the next float below it still
// fits.
int32 WholePart(float value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32>(value);
}

// Keeps the low 16 bits of the clamped whole part: 40000 comes out as -25536.
int16 WholeInt16(float value) {
    return static_cast<int16>(WholePart(value));
}

// The bounds lie a little inside the 64-bit range, whose limit is about 9.22e18, so the final cast
// is always defined.
long long WholeLongLong(double value) {
    if (!(value == value))
        return 0;
    if (value >= 9.2e18)
        return 9200000000000000000LL;
    if (value <= -9.2e18)
        return -9200000000000000000LL;
    return static_cast<long long>(value);
}

// One filled conversion, built from checked parts only, so printf sees exactly one argument of the type
// it expects.
std::string Render(const Sequence& s, const Argument& argument) {
    // With widths and precisions of at most 99, even the largest double fits: sign, 309 digits,
    // point and 99 decimals make 410 characters. Longer texts are cut by snprintf.
    char buffer[512];
    std::string spec = "%";
    const char c = s.conversion;
    if (c == 's') {
        // Other flags are undefined for strings.
        if (s.flags.find('-') != std::string::npos)
            spec += '-';
        spec += s.width + s.precision + "s";
        std::snprintf(buffer, sizeof buffer, spec.c_str(), argument.text.c_str());
    } else if (IsFloatConversion(c)) {
        spec += s.flags + s.width + s.precision + c;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), argument.number);
    } else {
        // '#' is undefined for decimal conversions, so it is kept for octal and hexadecimal ones
        // alone.
        for (char flag : s.flags) {
            if (flag != '#' || std::strchr("oxX", c) != nullptr)
                spec += flag;
        }
        spec += s.width + s.precision + "ll" + c;
        const long long whole = WholeLongLong(argument.number);
        // Unsigned conversions need an unsigned argument; a negative value therefore shows as its
        // 64-bit pattern, -1 under "%x" as sixteen f's.
        if (c == 'd' || c == 'i')
            std::snprintf(buffer, sizeof buffer, spec.c_str(), whole);
        else
            std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(whole));
    }
    return buffer;
}

// Stops a text from reaching a number conversion and a number from reaching "%s", either of which
// would make printf misread its argument.
bool Fits(const Sequence& s, const Argument& argument) {
    if (argument.isText)
        return s.conversion == 's';
    return IsIntegerConversion(s.conversion) || IsFloatConversion(s.conversion);
}

// Cuts to the limit without splitting a UTF-8 character.
void Limit(std::string& text) {
    if (text.size() <= size_t(kSliderTextLimit))
        return;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
    // starts one.
    size_t cut = size_t(kSliderTextLimit);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

std::string Print(const std::string& f, const std::vector<Argument>& arguments) {
    std::string out;
    // Stops once the output is over the limit, so a long format does no needless work; the exact
    // cut follows after the loop.
    for (size_t i = 0; i < f.size() && out.size() <= size_t(kSliderTextLimit);) {
        if (f[i] != '%') {
            out += f[i++];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        const Sequence s = ReadSequence(f, i);
        const Argument* filled = nullptr;
        for (const Argument& argument : arguments) {
            if (argument.position == i && Fits(s, argument))
                filled = &argument;
        }
        // A sequence without a fitting argument is copied as written, which leaves unknown or
        // surplus conversions visible in the text.
        if (filled != nullptr)
            out += Render(s, *filled);
        else
            out.append(f, s.begin, s.end - s.begin);
        i = s.end;
    }
    Limit(out);
    return out;
}

// A null format becomes an empty one, and no more than the limit is read from the caller's string.
std::string Capped(const char* format) {
    if (format == nullptr)
        return std::string();
    return std::string(format, strnlen(format, size_t(kSliderTextLimit)));
}

Argument TextAt(size_t position, const CxString& text) {
    Argument argument;
    argument.position = position;
    argument.isText = true;
    argument.text = text.Text();
    return argument;
}

Argument NumberAt(size_t position, double number) {
    Argument argument;
    argument.position = position;
    argument.number = number;
    return argument;
}

// Replaces the token at the position and gives the position back.
size_t Rewrite(std::string& f, size_t position, const char* token, const char* replacement) {
    // The replacement starts where the token did, so the position stays valid for the argument
    // even when the lengths differ.
    f.replace(position, std::strlen(token), replacement);
    return position;
}

// The first number conversions, up to count, receive the values in order.
std::vector<Argument> FirstNumbers(const std::string& f, const std::vector<double>& values) {
    // Text and unknown sequences are passed over without using up a value; number conversions
    // beyond the last value get no argument.
    std::vector<Argument> arguments;
    for (size_t start : SequenceStarts(f)) {
        if (arguments.size() == values.size())
            break;
        const Sequence s = ReadSequence(f, start);
        if (IsIntegerConversion(s.conversion) || IsFloatConversion(s.conversion))
            arguments.push_back(NumberAt(start, values[arguments.size()]));
    }
    return arguments;
}

void Store(CxString* out, const std::string& text) {
    if (out != nullptr)
        out->SetTo(text.c_str());
}

} // namespace

// Masking to 0-127 keeps the index valid for any input. Note 60 gives "C4" (60 / 12 - 1 = 4), 0
// gives "C-1", and -1 wraps to 127, "G9".
CxString SliderNoteName(int32 note) {
    static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    const int32 n = note & 127;
    return CxString(kNames[n % 12]) + std::to_string(n / 12 - 1).c_str();
}

CxString SliderBeatText(int32 eighths, bool withWord) {
    static constexpr const char* kFractions[8] = {"", " 1/8", " 1/4", " 3/8", " 1/2", " 5/8", " 3/4", " 7/8"};
    std::string text;
    if (eighths == 0) {
        text = "0";
    } else {
        // Whole beats rounded toward minus infinity, so the fraction is always the positive remainder.
        const int32 whole = eighths >= 0 ? eighths / 8 : -((-eighths + 7) / 8);
        if (whole != 0)
            text = std::to_string(whole);
        text += kFractions[eighths & 7];
    }
    if (withWord)
        text += (eighths == 0 || eighths > 8) ? " beats" : " beat";
    return CxString(text.c_str());
}

// The order of the tests decides, not the order in the format: in "%d %s" the "%s" is filled with
// a note name and "%d" appears as written. One token is filled per call.
void FormatSliderValue(CxString* out, const char* format, float value) {
    std::string f = Capped(format);
    size_t at = std::string::npos;
    std::vector<Argument> arguments;
    if ((at = FindToken(f, "%s")) != std::string::npos) {
        arguments.push_back(TextAt(at, SliderNoteName(WholePart(value))));
    } else if ((at = FindToken(f, "%8s")) != std::string::npos) {
        arguments.push_back(TextAt(Rewrite(f, at, "%8s", "%s"), SliderBeatText(WholeInt16(value), true)));
    } else if ((at = FindToken(f, "%8S")) != std::string::npos) {
        arguments.push_back(TextAt(Rewrite(f, at, "%8S", "%s"), SliderBeatText(WholeInt16(value), false)));
    } else if ((at = FindToken(f, "%4B")) != std::string::npos) {
        arguments.push_back(NumberAt(Rewrite(f, at, "%4B", "%.2f"), WholeInt16(value) * 0.25));
    } else if ((at = FindToken(f, "%0F")) != std::string::npos) {
        // Fractions become percentages: 0.25 shows as 25 here and as 75 under the reversed "%0R"
        // below.
        arguments.push_back(NumberAt(Rewrite(f, at, "%0F", "%.0f"), double(value) * 100.0));
    } else if ((at = FindToken(f, "%0R")) != std::string::npos) {
        arguments.push_back(NumberAt(Rewrite(f, at, "%0R", "%.0f"), (1.0 - double(value)) * 100.0));
    } else if ((at = FindToken(f, "%.0f")) != std::string::npos) {
        // Rounds halves upward before printing, since printf usually rounds them to even: 2.5
        // gives 3 rather than 2.
        arguments.push_back(NumberAt(at, std::floor(double(value) + 0.5)));
    } else if ((at = FindToken(f, "%0dB")) != std::string::npos) {
        // From -60 down the token gives way to the infinity sign and no argument is added; -59.9
        // still prints as a number.
        if (value <= -60.0f)
            f.replace(at, 4, kMinusInfinity);
        else
            arguments.push_back(NumberAt(Rewrite(f, at, "%0dB", "%.1f"), value));
    } else {
        arguments = FirstNumbers(f, {double(value)});
    }
    Store(out, Print(f, arguments));
}

void FormatSliderValues(CxString* out, const char* format, float value1, float value2) {
    std::string f = Capped(format);
    const float values[2] = {value1, value2};
    // The first two occurrences of the token, rewritten, each with its own argument.
    auto fillTwo = [&](const char* token, const char* replacement, auto makeArgument) {
        std::vector<Argument> arguments;
        size_t from = 0;
        for (int32 i = 0; i < 2; ++i) {
            const size_t at = FindToken(f, token, from);
            if (at == std::string::npos)
                break;
            f.replace(at, std::strlen(token), replacement);
            arguments.push_back(makeArgument(at, values[i]));
            // Without moving past the replacement, a "%s" replaced by itself would be found again
            // and both values would land on one position.
            from = at + std::strlen(replacement);
        }
        return arguments;
    };
    std::vector<Argument> arguments;
    if (FindToken(f, "%s") != std::string::npos) {
        arguments =
            fillTwo("%s", "%s", [](size_t at, float v) { return TextAt(at, SliderNoteName(WholePart(v))); });
    } else if (FindToken(f, "%8s") != std::string::npos) {
        arguments = fillTwo(
            "%8s", "%s", [](size_t at, float v) { return TextAt(at, SliderBeatText(WholeInt16(v), true)); });
    } else if (FindToken(f, "%8S") != std::string::npos) {
        arguments = fillTwo(
            "%8S", "%s", [](size_t at, float v) { return TextAt(at, SliderBeatText(WholeInt16(v), false)); });
    } else if (FindToken(f, "%4B") != std::string::npos) {
        arguments =
            fillTwo("%4B", "%.2f", [](size_t at, float v) { return NumberAt(at, WholeInt16(v) * 0.25); });
    } else if (FindToken(f, "%0F") != std::string::npos) {
        arguments =
            fillTwo("%0F", "%.0f", [](size_t at, float v) { return NumberAt(at, double(v) * 100.0); });
    } else {
        arguments = FirstNumbers(f, {double(value1), double(value2)});
    }
    Store(out, Print(f, arguments));
}

// Repeats the first conversion with a hyphen between: "%.1f Hz" becomes "%.1f-%.1f Hz". A text
// without any conversion comes back unchanged.
CxString TwoValueSliderText(const CxString& text, bool withStrings) {
    const std::string f = text.Text();
    const std::vector<size_t> starts = SequenceStarts(f);
    if (starts.empty())
        return text;
    const size_t at = starts.front();
    std::string conversion;
    // These tokens are matched whole first, because the character run below would stop too early
    // in some of them, taking "%0d" out of "%0dB".
    for (const char* token : {"%8s", "%8S", "%4B", "%0F", "%0R", "%0dB"}) {
        if (f.compare(at, std::strlen(token), token) == 0)
            conversion = token;
    }
    if (conversion.empty()) {
        const char* run = withStrings ? ".0123dflus" : ".0123dflu";
        size_t end = at + 1;
        while (end < f.size() && std::strchr(run, f[end]) != nullptr && f[end] != 0)
            ++end;
        conversion = f.substr(at, end - at);
    }
    std::string two = f.substr(0, at) + conversion + "-" + conversion + f.substr(at + conversion.size());
    Limit(two);
    return CxString(two.c_str());
}

// Doubled percent signs keep a label such as "Mix 50%" literal when the composed text is later
// used as a format. Null gives an empty text.
CxString EscapeSliderLabel(const char* label) {
    std::string escaped;
    for (const char* p = label; p != nullptr && *p != 0; ++p) {
        escaped += *p;
        if (*p == '%')
            escaped += '%';
    }
    return CxString(escaped.c_str());
}

// The label is escaped before the format is appended, so the format's own conversions stay live.
// "Gain" and "Gain:" both lead to "Gain: %d", while a label ending in a space is kept as it is.
CxString ComposeSliderMainText(const char* label, const char* format) {
    CxString text;
    if (label != nullptr) {
        text = EscapeSliderLabel(label);
        if (text.EndsWith(":"))
            text += " ";
        else if (!text.EndsWith(" "))
            text += ": ";
    }
    text += format != nullptr ? format : "";
    return text;
}
