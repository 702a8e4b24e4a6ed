/*
 * Lets a settings store write its own file and uses the file's bytes as seeds. SavedFile fills a
 * store in the scratch folder, lets it go out of scope and reads back what is on disk.
 */
#include "CORVEX/UtilityKit/CxSettings.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The file the store itself saves.
std::vector<uint8_t> SavedFile(void (*fill)(CxSettings&)) {
    const std::string folder = FuzzScratchFolder();
    const std::string path = folder + "/Seed.settings";
    // A file left by an earlier call would otherwise be there when the store opens the same path.
    std::filesystem::remove(path);
    {
        // No save is called here: the store writes its file by the end of this scope, so it is
        // read only afterwards.
        CxSettings settings("Seed.settings", folder.c_str(), false);
        fill(settings);
    }
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

VELLATONE_FUZZ_SEEDS(CxSettings) {
    seeds.Add("empty", SavedFile([](CxSettings&) {}));
    seeds.Add("values", SavedFile([](CxSettings& settings) {
                  settings.SetString("current_language", "en");
                  settings.SetInt32("window_x", 120);
                  settings.SetFloat("volume", 0.8f);
                  const uint8 raw[] = {0, 1, 2, 3, 250};
                  settings.SetRaw("recent", raw, int32(sizeof raw));
              }));
    seeds.Add("nested", SavedFile([](CxSettings& settings) {
                  CxMessage window(FourCC("WIND"));
                  window.AddRect("frame", CxRect(10, 20, 300, 400)).AddBool("zoomed", false);
                  settings.SetMessage("main_window", window);
                  settings.GetInt32("tempo", 120);
              }));
}
