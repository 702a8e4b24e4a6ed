// The SoundFont list: the start-up pass over the Soundfonts folder, importing files and folders,
// removing entries and storing the list. Presets are counted through a silent synthesiser of their own,
// so an import never locks the playing one.
#include "BaseClasses/Audio/SF2Synth.h"

#include <fnmatch.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseClasses/Audio/SoundFontPresetList.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

constexpr const char* kSoundfontsFolder = "Soundfonts";
constexpr const char* kGenerateTitle = "Generating SF2 Presets";
// Entries pointing into these folders are left over from old installations and are dropped.
constexpr const char* kStaleFolders[] = {"\\Vellatone\\Soundfonts\\QV", "/Vellatone/Soundfonts/QV"};
// Folders below the chosen one that a folder import walks.
constexpr int32 kImportDepth = 3;

void ReportProgress(const char* title, const char* text) {
    if (gApplication != nullptr)
        gApplication->ReportProgress(CxString(title), CxString(text));
}

// Both separators count, so "C:\a/b.sf2" gives "b.sf2", and a path without one comes back whole.
// The result points into path and is valid only as long as path is.
const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Adds the slash only where it is missing: "/a" and "/a/" with "b.sf2" both give "/a/b.sf2". An
// empty folder leaves the name relative.
std::string JoinPath(const char* folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

bool BeginsWithRiff(const char* path) {
    const FileHandle handle = OpenRegularFile(path, 0);
    if (handle == kInvalidFileHandle)
        return false;
    char head[4] = {};
    // The byte count is tested first, so a file shorter than four bytes is refused without
    // comparing. The result is held in riff so that the handle is closed on both outcomes.
    const bool riff = FileRead(handle, head, 4) == 4 && std::memcmp(head, "RIFF", 4) == 0;
    FileClose(handle);
    return riff;
}

// Takes the string off the list and frees it here, so a pointer obtained earlier from ItemAt, or
// through the added list of AddSoundFontFolder, dangles afterwards.
void RemoveEntry(CxStringList& list, int32 index) {
    delete static_cast<CxString*>(list.RemoveItem(index));
}

} // namespace

// Recurses depth first and appends to the same list. With depth 0 the folder's own files are still
// collected, but no sub-folder is entered. A null argument, or a folder that cannot be opened,
// adds nothing.
void CollectSoundFontFiles(CxStringList* out, const char* folder, int32 depth) {
    if (out == nullptr || folder == nullptr)
        return;
    CxFile directory(folder, kCxFileReadOnly);
    if (directory.InitCheck() != 0 || directory.IsFile())
        return;
    char name[kCxFileNameBufferSize + 1];
    bool isDirectory = false;
    for (int32 found = directory.GetFirstEntry(name, "*", &isDirectory); found == 0;
         found = directory.GetNextEntry(name, &isDirectory)) {
        const std::string path = JoinPath(folder, name);
        if (isDirectory) {
            // The dot test also covers "." and "..", which would otherwise walk the same folders
            // again until depth ran out.
            if (name[0] != '.' && depth > 0)
                CollectSoundFontFiles(out, path.c_str(), depth - 1);
        } else if (fnmatch("*.sf2", name, FNM_CASEFOLD) == 0 && BeginsWithRiff(path.c_str())) {
            out->AddItem(new CxString(path.c_str()));
        }
    }
}

int32 SF2Synth::FindListedSoundFont(const char* path) const {
    // A null path ends the loop before its first pass and so gives -1, which lets RemoveSoundFont
    // pass its argument on unchecked.
    for (int32 i = 0; path != nullptr && i < paths.CountItems(); ++i)
        if (CompareNoCase(paths.ItemAt(i)->Text(), path) == 0)
            return i;
    return -1;
}

int32 SF2Synth::ImportSoundFont(const char* path) {
    if (path == nullptr || FindListedSoundFont(path) >= 0)
        return 0;
    const char* fileName = FileNameOf(path);
    ReportProgress(kGenerateTitle, fileName);
    std::vector<SoundFontPresetInfo> presets;
    // Leaves before any list is touched, so a file that cannot be read never puts paths, names and
    // infos out of step.
    if (!ListSoundFontPresets(path, presets)) {
        ReportProgress(kGenerateTitle, "Load error.");
        return 0;
    }
    const int32 count = int32(presets.size());
    // The three lists grow together; an index found in paths is used for names and infos as well.
    paths.AddItem(new CxString(path));
    names.AddItem(new CxString(fileName));
    // Gives "1 preset in /a/b.sf2" or "12 presets in /a/b.sf2". The path is appended after
    // formatting, so a percent sign in it is not taken for a format specifier.
    infos.AddItem(new CxString(CxString("%d preset%s in ", int(count), count > 1 ? "s" : "") + path));
    // An existing instrument file is never rewritten: the user may have edited it.
    const bool hasFile = instrumentFiles.exists != nullptr && instrumentFiles.exists(path);
    if (!hasFile && instrumentFiles.write != nullptr)
        instrumentFiles.write(path, presets);
    ReportProgress(kGenerateTitle, "Done.");
    return count;
}

// Imports come first because ImportSoundFont writes missing instrument files, which the second
// loop then needs to find in order to keep the entry.
void SF2Synth::ScanSoundfontsFolder() {
    if (instrumentFiles.folder.empty())
        return;
    std::string folder = instrumentFiles.folder;
    // Trailing slashes must go before the cut: "/data/Instruments/" becomes "/data/Instruments"
    // and then "/data/Soundfonts". Otherwise the cut would fall on the last slash and place the
    // folder inside the library's. A lone "/" is kept and gives "/Soundfonts".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? kSoundfontsFolder : folder.substr(0, cut + 1) + kSoundfontsFolder;

    CxStringList found;
    found.ownsItems = true;
    CollectSoundFontFiles(&found, folder.c_str(), kImportDepth);
    for (int32 i = 0; i < found.CountItems(); ++i)
        ImportSoundFont(found.ItemAt(i)->Text());

    // The index advances only past kept entries; after a removal the next entry has moved into
    // slot i and is examined there.
    for (int32 i = 0; i < paths.CountItems();) {
        const char* path = paths.ItemAt(i)->Text();
        bool keep = true;
        for (const char* stale : kStaleFolders)
            keep = keep && std::strstr(path, stale) == nullptr;
        if (keep) {
            ReportProgress("-", FileNameOf(path));
            // A null load hook counts as no instrument file, so the entry is dropped.
            keep = instrumentFiles.load != nullptr && instrumentFiles.load(path, 0) != 0;
        }
        if (keep) {
            ++i;
            continue;
        }
        RemoveEntry(paths, i);
        RemoveEntry(names, i);
        RemoveEntry(infos, i);
    }
}

void SF2Synth::AddSoundFontFolder(const char* folder, CxList* added, ProgressFunction progress,
                                  void* cookie) {
    CxStringList found;
    found.ownsItems = true;
    CollectSoundFontFiles(&found, folder, kImportDepth);
    const int32 count = found.CountItems();
    // The first report gives the file count with no presets yet; one more follows after each file,
    // including files that were skipped.
    if (progress != nullptr)
        progress(count, 0, cookie);
    int32 total = 0;
    for (int32 i = 0; i < count; ++i) {
        // Growth of paths tells a new entry apart, since a return of 0 can mean that the file was
        // listed already, was unreadable or holds no presets. A new entry is always the last one.
        const int32 before = paths.CountItems();
        total += ImportSoundFont(found.ItemAt(i)->Text());
        if (progress != nullptr)
            progress(count, total, cookie);
        if (added != nullptr && paths.CountItems() > before)
            added->AddItem(paths.ItemAt(paths.CountItems() - 1));
    }
}

void SF2Synth::RemoveSoundFont(const char* path) {
    // One index serves all three lists, so it is looked up once, before paths changes. An unlisted
    // or null path does nothing.
    const int32 index = FindListedSoundFont(path);
    if (index < 0)
        return;
    RemoveEntry(paths, index);
    RemoveEntry(names, index);
    RemoveEntry(infos, index);
}

void SF2Synth::StoreSoundFontList(CxMessage* message) const {
    if (message == nullptr)
        return;
    // Each list is stored as a run of its own in the same order, so the nth path, name and info
    // belong together.
    for (int32 i = 0; i < paths.CountItems(); ++i)
        message->AddString("path", *paths.ItemAt(i));
    for (int32 i = 0; i < names.CountItems(); ++i)
        message->AddString("name", *names.ItemAt(i));
    for (int32 i = 0; i < infos.CountItems(); ++i)
        message->AddString("info", *infos.ItemAt(i));
}
