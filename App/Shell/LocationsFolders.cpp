// The user's folders of the Locations page: custom phrases, custom rhythms and track templates. A change
// never moves files: the library saves its edited records from the old folder there, forgets them and
// reads the new folder.
#include "App/Settings/LocationsPage.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace {

constexpr uint32 kAlertAccent = 0xFFEE6688;
constexpr uint32 kInfoAccent = 0xFF88AAEE;
constexpr uint32 kBlack = 0xFF000000;

bool IsPlainFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Saves the edited records that came from the folder, then takes them out of the library.
void UnloadFolder(Database2* library, const std::string& folder) {
    if (library == nullptr || folder.empty())
        return;
    CxList records;
    library->RecordsInFolder(&records, folder.c_str());
    library->SaveAndRemoveRecords(&records);
}

} // namespace

std::string VARNEditor::LibraryFolder(int32 library) const {
    switch (library) {
    case LocationsPage::kPhrases:
        return prefs.custphr.Text();
    case LocationsPage::kRhythms:
        return prefs.custrhyt.Text();
    case LocationsPage::kTemplates:
        return gTrackTemplateDB != nullptr ? gTrackTemplateDB->GetDefaultPath() : "";
    default:
        return "";
    }
}

void VARNEditor::ChangeLibraryFolder(int32 library, const std::string& path, bool typed) {
    if (path.empty() || library < 0 || library >= LocationsPage::kFolderRows)
        return;
    auto* page = dynamic_cast<LocationsPage*>(mLocationsPage);
    if (IsPlainFile(path)) {
        ShowMessagePanel(kAlertAccent, 8, 10, "A file with the same name already exists!", 20, kBlack,
                         nullptr, 0, 0, true);
        if (typed && page != nullptr)
            page->ShowFolder(library);
        return;
    }
    // The preference holds kFolderSize bytes with its terminator; a long path loses whole characters.
    const std::string cut = LocationsPage::CutText(path, EditorPreferences::kFolderSize - 1);
    if (library == LocationsPage::kTemplates) {
        if (gTrackTemplateDB == nullptr)
            return;
        ShowMessagePanel(kInfoAccent, 8, 10, "Loading Track Templates...", 12, kBlack, "Please wait.", 8,
                         kBlack, false);
        UnloadFolder(gTrackTemplateDB, gTrackTemplateDB->GetDefaultPath());
        gTrackTemplateDB->SetDefaultPath(cut.c_str(), 0);
        const std::string pattern = std::string("*.") + gTrackTemplateDB->GetExtension();
        gTrackTemplateDB->LoadAll(cut.c_str(), pattern.c_str(), TrackTemplateDB::kLoadFlags);
        gTrackTemplateDB->RefreshViewLater();
        CloseMessagePanel();
        if (page != nullptr)
            page->ShowFolder(library);
        return;
    }
    const bool phrases = library == LocationsPage::kPhrases;
    CustomLibraryLoader& loader = phrases ? CustomLibraryLoader::Phrases() : CustomLibraryLoader::Rhythms();
    Database2* records = phrases ? static_cast<Database2*>(gPhraseDB) : static_cast<Database2*>(gRhythmDB);
    if (loader.IsRunning())
        ShowMessagePanel(kInfoAccent, 8, 10,
                         phrases ? "Waiting for custom phrases to finish loading..."
                                 : "Waiting for custom rhythms to finish loading...",
                         20, kBlack, nullptr, 0, 0, true);
    // On the looper, never the window thread. The old folder's records go in any case, so a load of it
    // still running is ended rather than waited for.
    loader.Stop(mSettings);
    {
        std::lock_guard<std::mutex> loading(loader.LoaderLock());
        CxString& folder = phrases ? prefs.custphr : prefs.custrhyt;
        const std::string old = folder.Text();
        folder = cut.c_str();
        UnloadFolder(records, old);
    }
    if (page != nullptr)
        page->ShowFolder(library);
    loader.Start(cut, mSettings);
}
