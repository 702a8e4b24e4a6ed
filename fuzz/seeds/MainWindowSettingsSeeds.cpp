/*
 * Runs a main window editor on a settings store and uses the file it leaves as a seed, once with
 * defaults and once with changed preferences. StoredFile nests its scopes so that the editor goes
 * first, then the colours, then the store, and the file is read last.
 */
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The settings file the main window's store writes after a run that changed what change() changes.
std::vector<uint8_t> StoredFile(void (*change)(VARNEditor&)) {
    const std::string folder = FuzzScratchFolder();
    // Starts without a file from an earlier call, so its values cannot mix into this one.
    std::filesystem::remove(folder + "/settings");
    {
        CxSettings store("settings", folder.c_str(), false);
        // The colour roles are stored with the preferences; one is changed from the scheme.
        ColorManager colors;
        colors.BuildScheme();
        colors.SetRoleValue(0xF00000, 0xFF203040);
        ColorManager::Install(&colors);
        {
            VARNEditor editor(&store, nullptr, false, false);
            // Loading comes before the change, which it could otherwise overwrite.
            editor.LoadPreferences();
            change(editor);
            editor.AttachPreferencesToApplicationContext();
            // The two option contexts are created under the application context and are not
            // deleted here.
            auto* timeline = new OptionsContext<TimelineOptions>(editor.ApplicationContext());
            timeline->options.primarytime = 4;
            new OptionsContext<MetronomeOptions>(editor.ApplicationContext());
        }
        ShortcutRegistry::Reset();
        // Uninstalled while the colour manager still exists, so no pointer to it is left behind.
        ColorManager::Install(nullptr);
    }
    std::ifstream stream(folder + "/settings", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

VELLATONE_FUZZ_SEEDS(MainWindowSettings) {
    seeds.Add("defaults", StoredFile([](VARNEditor&) {}));
    seeds.Add("changed", StoredFile([](VARNEditor& editor) {
                  editor.prefs.snap = 1024;
                  editor.prefs.hostapi = "ALSA Direct";
                  editor.prefs.previews[EditorPreferences::kBassPreview].port = "Synth: Port 1";
                  editor.prefs.last_comp = "Someone";
                  editor.settings.base_octave = -2;
                  editor.settings.master_track_maximum_font_size = 48.0f;
                  editor.settings.last_midi_export_directory = "/music/exports";
                  // A frame 1200 wide and 860 high that lies wholly left of the origin.
                  editor.SetMainFrame(CxRect(-3000, 40, -1800, 900));
              }));
}
