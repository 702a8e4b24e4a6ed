/*
 * Fills the two popup menus from ascending tables and formats the buffer and port texts. Both fill
 * functions append a Default entry that carries the value 0, a separator and one entry per table
 * value, and then make sure that an entry is marked. AddEntry puts the choice into the item's
 * message, so whoever receives it needs no table. Nothing is kept between calls, and entries are
 * only appended.
 */
#include "App/Settings/AudioMenus.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"

#include <cstdio>

namespace {

// Must stay ascending: FillBufferSizeMenu finds the place of an unlisted size by comparing
// neighbours.
constexpr int32 kBufferSizes[] = {2,  3,  4,  5,  6,  7,  8,  9,  10,  12,  14, 16,
                                  18, 20, 25, 30, 35, 40, 45, 50, 100, 150, 200};
constexpr int32 kSampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

UIMenuItem* AddEntry(UIMenu* menu, const char* label, uint32 code, const char* field, int32 value,
                     bool marked) {
    CxMessage message(code);
    message.AddInt32(field, value);
    auto* item = new UIMenuItem(label, &message, 0, 0);
    item->SetMarked(marked);
    menu->AddItem(item);
    return item;
}

} // namespace

void FillBufferSizeMenu(UIMenu* menu, int32 storedMs, int32 defaultMs, int32 frames) {
    if (menu == nullptr)
        return;
    char label[64];
    if (storedMs == 0 && defaultMs != 0)
        std::snprintf(label, sizeof(label), "Default (%d msec, %d smpl)", int(defaultMs), int(frames));
    else
        std::snprintf(label, sizeof(label), "Default");
    UIMenuItem* first = AddEntry(menu, label, kBufferSizeCode, "fpb", 0, storedMs == 0);
    menu->AddSeparator();
    bool marked = storedMs == 0;
    constexpr int32 count = int32(sizeof(kBufferSizes) / sizeof(kBufferSizes[0]));
    for (int32 i = 0; i < count; ++i) {
        const int32 size = kBufferSizes[i];
        std::snprintf(label, sizeof(label), "%d msec", int(size));
        AddEntry(menu, label, kBufferSizeCode, "fpb", size, size == storedMs);
        marked = marked || size == storedMs;
        const bool last = i == count - 1;
        // A stored 13 fits between 12 and 14, so its own entry follows 12; a stored 250 follows
        // 200. A listed size fails one of the two comparisons at every step and is not added
        // twice. Testing last first keeps the read of i + 1 inside the table.
        if (storedMs > size && (last || storedMs < kBufferSizes[i + 1])) {
            std::snprintf(label, sizeof(label), "%d msec", int(storedMs));
            AddEntry(menu, label, kBufferSizeCode, "fpb", storedMs, true);
            marked = true;
        }
    }
    // Reached by a stored size below the smallest, such as 1: no entry equals it and none is
    // smaller, so Default takes the mark.
    if (!marked)
        first->SetMarked(true);
}

void FillSampleRateMenu(UIMenu* menu, int32 storedRate, int32 defaultRate) {
    if (menu == nullptr)
        return;
    char label[64];
    if (storedRate == 0 && defaultRate != 0)
        std::snprintf(label, sizeof(label), "Default (%d Hz)", int(defaultRate));
    else
        std::snprintf(label, sizeof(label), "Default");
    UIMenuItem* first = AddEntry(menu, label, kSampleRateCode, "rate", 0, storedRate == 0);
    menu->AddSeparator();
    bool marked = storedRate == 0;
    for (const int32 rate : kSampleRates) {
        std::snprintf(label, sizeof(label), "%d Hz", int(rate));
        AddEntry(menu, label, kSampleRateCode, "rate", rate, rate == storedRate);
        marked = marked || rate == storedRate;
    }
    // An unlisted rate gets no entry of its own, unlike a buffer size: a stored 22050 marks
    // Default.
    if (!marked)
        first->SetMarked(true);
}

CxString ActualBufferSizeText(int32 frames, int32 sampleRate) {
    char text[64];
    // 512 frames at 48000 Hz give 10.67 ms; a rate of zero or below gives 0.00 instead of a
    // division by zero.
    const float ms = sampleRate > 0 ? float(frames) * 1000.0f / float(sampleRate) : 0.0f;
    std::snprintf(text, sizeof(text), "%d samples, %.2f msec", int(frames), double(ms));
    return CxString(text);
}

std::vector<std::string> PortPairLabels(const std::vector<std::string>& ports) {
    auto shortName = [](const std::string& port) {
        // Only the first colon cuts, so "a:b:c" becomes "b:c"; a name without one stays whole.
        const size_t colon = port.find(':');
        return colon == std::string::npos ? port : port.substr(colon + 1);
    };
    std::vector<std::string> labels;
    for (size_t i = 0; i < ports.size(); i += 2)
        labels.push_back(i + 1 < ports.size() ? shortName(ports[i]) + "/" + shortName(ports[i + 1])
                                              : shortName(ports[i]));
    return labels;
}
