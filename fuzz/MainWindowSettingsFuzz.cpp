// The main window's settings readers over any settings file: the short keys, the settings registry, the
// stored window frame and the pages' option messages. Whatever the file holds, reading and storing once
// leaves every key in place, and reading that result again and storing it changes nothing more.
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<uint8_t> Image(const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    FUZZ_CHECK(message.Flatten(bytes.data(), uint32(bytes.size())) == 0);
    return bytes;
}

// The fields by name (values of one name in their order), nested messages as their images.
std::vector<std::tuple<std::string, uint32, std::vector<uint8_t>>> Fields(const CxMessage& message) {
    std::vector<std::tuple<std::string, uint32, std::vector<uint8_t>>> fields;
    for (uint32 i = 0; i < message.CountFields(); ++i) {
        const CxMessageField& field = *message.FieldAt(i);
        std::vector<uint8_t> bytes;
        if (const CxMessage* nested = field.Nested()) {
            bytes = Image(*nested);
        } else {
            const auto* begin = static_cast<const uint8_t*>(field.Bytes());
            bytes.assign(begin, begin + field.size);
        }
        fields.emplace_back(field.name, field.type, std::move(bytes));
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    return fields;
}

// One start and end of the main window's services over the store, the colour roles with them.
void ReadAndStore(CxSettings& store) {
    ColorManager colors;
    colors.BuildScheme();
    ColorManager::Install(&colors);
    LoadColorTable(store, colors);
    {
        VARNEditor editor(&store, nullptr, false, false);
        const CxRect frame = editor.MainFrame();
        FUZZ_CHECK(std::isfinite(frame.left) && std::isfinite(frame.top) && std::isfinite(frame.right) &&
                   std::isfinite(frame.bottom));
        FUZZ_CHECK(frame.left >= 8 && frame.top >= 30);
        editor.LoadPreferences();
        editor.AttachPreferencesToApplicationContext();
        new OptionsContext<TimelineOptions>(editor.ApplicationContext());
        new OptionsContext<MasterTrackOptions>(editor.ApplicationContext());
        new OptionsContext<MetronomeOptions>(MetronomeOptions::kPhraseEditorContextName,
                                             editor.ApplicationContext(), MetronomeOptions(true));
    }
    ShortcutRegistry::Reset();
    ColorManager::Install(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const std::string& folder = FuzzScratchFolder();
    FuzzWriteFile(folder + "/settings", data, size);
    std::vector<uint8_t> once;
    {
        CxSettings store("settings", folder.c_str(), false);
        ReadAndStore(store);
        FUZZ_CHECK(store.GetInfo("snap") == kCxOk && store.GetInfo("win") == kCxOk);
        CxMessage timeline;
        FUZZ_CHECK(store.FindMessage("Timeline", &timeline, 0) == kCxOk);
        FUZZ_CHECK(timeline.GetInfo("primarytime") == kCxOk);
        once = Image(store);
    }
    // The destructor wrote the file; it reads back as it was stored, and a second round keeps it.
    CxSettings again("settings", folder.c_str(), false);
    FUZZ_CHECK(again.InitCheck() == 0);
    FUZZ_CHECK(Image(again) == once);
    // A second round may move fields within the message, never change one.
    ReadAndStore(again);
    CxMessage first;
    FUZZ_CHECK(first.Unflatten(once.data(), uint32(once.size())) == 0);
    FUZZ_CHECK(Fields(again) == Fields(first));
    return 0;
}
