/*
 * Keeps the data folder's library files usable, then builds the library globals from them and
 * tears them down again. Seeding and file checking work on disk only and belong before
 * LoadLibraries, which reads what they leave behind. LoadLibraries fills the globals in a fixed
 * order, since some libraries need registries or lookups set up by earlier steps. The SoundFont
 * and plug-in steps then add to the instrument library, and return 0 if there is none. Progress
 * goes out through replaceable hooks held in file-level variables, and FreeLibraries undoes both
 * the globals and the "current" pointers installed from them.
 */
#include "BaseClasses/Session/LibraryLoader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/GuitarChordTable.h"
#include "BaseClasses/Libraries/IdeaDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Libraries/SongTemplateDB.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/SoundFontInstrumentFile.h"
#include "BaseClasses/Session/StartupLogBook.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {
// Stands in for a missing status hook, so that gStatus can be called without a null test.
void NoStatus(const char*, const char*) {}

// The program cannot go on without its libraries, and whatever started it must learn that it failed.
void ExitOnFatal(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::exit(1);
}

// The setters below swap null for the default, so neither hook variable is ever null.
StartupStatusFunction gStatus = NoStatus;
// Set when LoadSoundFontInstruments gives its notice and cleared only by ResetNoSoundFontNotice,
// so a second call in the same run stays quiet.
bool gNoSoundFontNoticeGiven = false;
LibraryFatalFunction gFatal = ExitOnFatal;

void NoLog(const char*, int32) {}

// One titled stage: status, opening line with the path, then the caller builds and closes.
void OpenStage(StartupLogFunction log, const char* title, const char* opening, const std::string& path) {
    gStatus("-", title);
    log(CxString(opening, path.c_str()).Text(), 0);
}

// closing must hold exactly one %d for the count.
void CloseStage(StartupLogFunction log, const char* closing, int32 count) {
    log(CxString(closing, int(count)).Text(), 1);
}

// closing must hold %d and then %llu, in that order; the casts below make the arguments match
// those formats. start must come from SystemTime, taken before the library was built.
void CloseTimedStage(StartupLogFunction log, const char* closing, int32 count, int64 start) {
    const unsigned long long elapsed = (unsigned long long)(SystemTime() - start);
    log(CxString(closing, int(count), elapsed).Text(), 1);
}

// Adds a chord only when the library has none of that name, so a definition from the user's file
// wins over the built-in one. GetChord returning 0 counts as found. The new chord is handed over
// to the library and is not deleted here.
void AddDefaultChord(ChordDB& chords, const char* name, const char* aliases, std::vector<int16> intervals) {
    if (chords.GetChord(name, nullptr) == 0)
        return;
    auto* chord = new Chord(Chord::ChordFromNotes(name, int32(intervals.size()), intervals.data(),
                                                  Chord::kKeyboardChord, Chord::kNoBass, false));
    // The short name is a fixed-size array, so a longer alias list is cut to fit and still ends in
    // a NUL.
    std::snprintf(chord->shortname, sizeof(chord->shortname), "%s", aliases);
    chords.AddRecord(chord, nullptr);
}

// Works as AddDefaultChord does: a stored scale of the same name is left alone. found only
// receives the lookup's result and is not used further.
void AddDefaultScale(ScaleDB& scales, const char* name, std::vector<int16> intervals) {
    Scale found;
    if (scales.GetScale(name, found) == 0)
        return;
    scales.AddScale(new Scale(name, int32(intervals.size()), intervals.data()), nullptr, false);
}

// Takes the pointer by reference so that the global itself becomes null. Deleting null does
// nothing, so this also works for libraries that were never built, as after a failed
// LoadLibraries, and on a second call.
template <typename T> void Release(T*& library) {
    delete library;
    library = nullptr;
}
} // namespace

// The returned hook is never null, even on the first call, and can be passed back later to restore
// the earlier state.
StartupStatusFunction SetStartupStatusFunction(StartupStatusFunction status) {
    StartupStatusFunction previous = gStatus;
    gStatus = status != nullptr ? status : NoStatus;
    return previous;
}

// A replacement may return, unlike the default. LoadLibraries allows for that and then reports
// failure to its caller.
LibraryFatalFunction SetLibraryFatalFunction(LibraryFatalFunction fatal) {
    LibraryFatalFunction previous = gFatal;
    gFatal = fatal != nullptr ? fatal : ExitOnFatal;
    return previous;
}

int32 SeedFactoryData(const char* shipped, const char* data) {
    return SeedFactoryData(shipped, data, nullptr);
}

// Can be run at each start: files already present are skipped, so a run after a failed one carries
// on with what is still missing, and a run with nothing to do returns 0.
int32 SeedFactoryData(const char* shipped, const char* data, std::string* failure) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Returns -1 so that each failure can be a single return statement. Without a failure string
    // the reason is dropped.
    const auto fail = [failure](const std::string& what, const std::string& reason) {
        if (failure != nullptr)
            *failure = what + ": " + reason;
        return -1;
    };
    if (shipped == nullptr || data == nullptr)
        return fail("", "no folder given");
    if (!fs::is_directory(shipped, error))
        return fail(shipped, error ? error.message() : "not a folder");
    // The data folder itself first: a folder that cannot be made is said as such, not as a missing file.
    fs::create_directories(data, error);
    if (error || !fs::is_directory(data, error))
        return fail(data, error ? error.message() : "a file is in the way");
    const fs::path source(shipped);
    const fs::path target(data);
    int32 copied = 0;
    fs::recursive_directory_iterator walk(source, fs::directory_options::none, error);
    // increment sets error anew on each step, so an error left by a skipped entry does not end the
    // walk.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        // The link test is needed besides the file test, because is_regular_file follows a link
        // and would accept one that points to a file.
        if (entry.is_symlink(error) || !entry.is_regular_file(error))
            continue;
        // Keeps the folder layout: with shipped "/a/b", the file "/a/b/DB/x" gives "DB/x", which
        // lands in data as "DB/x".
        const fs::path relative = entry.path().lexically_relative(source);
        const fs::path destination = target / relative;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // present and is not replaced.
        if (fs::exists(fs::symlink_status(destination, error)))
            continue;
        fs::create_directories(destination.parent_path(), error);
        if (error)
            return fail(destination.parent_path().string(), error.message());
        std::vector<uint8> bytes;
        if (!PropertyList::ReadFileBytes(entry.path().c_str(), bytes))
            return fail(entry.path().string(), "could not be read");
        // errno is read at once, before another call can change it.
        if (WriteFileAtomically(destination.c_str(), bytes.data(), bytes.size()) < 0)
            return fail(destination.string(), std::strerror(errno));
        ++copied;
    }
    // The loop ends both at the end of the tree and on an error. Without this test, a walk that
    // broke off would pass as a complete copy.
    if (error)
        return fail(shipped, error.message());
    return copied;
}

namespace {

// Shared because CheckLibraryFiles compares a reason with it to recognise an empty file; both
// places must use the same text.
constexpr const char* kEmptyFile = "the file is empty";
// Relative to the data folder, not to the DB folder, hence the "DB/" in front.
constexpr const char* kChordsFile = "DB/Chords.qvCHRD";

// Why a text library file cannot be loaded as it is; empty when it can.
std::string LibraryFileDamage(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    std::string reason;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        reason = std::strerror(errno);
    } else {
        const long size = std::ftell(file);
        // Size 0 is tested first, because seeking to one byte before the end cannot work in an
        // empty file.
        if (size == 0)
            reason = kEmptyFile;
        else if (size < 0 || std::fseek(file, -1, SEEK_END) != 0)
            reason = "the file cannot be read";
        else if (std::fgetc(file) != '\n')
            reason = "the file ends in the middle of a record (it was cut short)";
    }
    std::fclose(file);
    return reason;
}

// What a text library's lines hold, as the loaders read them.
struct TextSurvey {
    // Stays false when the file cannot be read or PropertyList does not accept it; the other
    // fields then keep their defaults and say nothing about the file.
    bool text = false;
    // The file's bytes beyond the first NUL, which no loader reads.
    bool cutAtNul = false;
    int32 records = 0;
    // The first line that is neither a record, a comment nor empty (1-based), 0 when none.
    int32 unreadableLine = 0;
};

// A record line opens with a key: a word followed by "=".
bool IsRecordLine(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    const char* word = p;
    while (p < end && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_'))
        ++p;
    if (p == word || p >= end || *p != '=')
        return false;
    // Control bytes (other than a tab) belong to no record.
    for (const char* c = begin; c < end; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 && *c != '\t')
            return false;
    return true;
}

// Counts the records and finds the first bad line. For "a=1\r\n# note\r\nbad\r\n" it gives one
// record and unreadableLine 3: the comment line counts as a line but is neither a record nor an
// error.
TextSurvey SurveyLibraryText(const std::filesystem::path& path) {
    TextSurvey survey;
    std::vector<uint8> bytes;
    if (!PropertyList::ReadFileBytes(path.c_str(), bytes))
        return survey;
    PropertyList list;
    if (list.SetToFileBytes(bytes.data(), bytes.size()) != 0 || list.Text() == nullptr)
        return survey;
    survey.text = true;
    survey.cutAtNul = size_t(list.TextLength()) < bytes.size();
    const char* p = list.Text();
    const char* end = list.TextEnd();
    for (int32 line = 1; p < end; ++line) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        const char* first = p;
        while (first < lineEnd && (*first == ' ' || *first == '\t'))
            ++first;
        if (first < lineEnd && *first != '#') {
            if (IsRecordLine(p, lineEnd))
                ++survey.records;
            else if (survey.unreadableLine == 0)
                survey.unreadableLine = line;
        }
        p = lineEnd;
        if (p < end) {
            // A line break may be one byte or a pair of two different ones. "\r\n" is therefore
            // one break, while "\n\n" is two, which keeps the line numbers right across empty
            // lines.
            const char first = *p++;
            if (p < end && (*p == '\r' || *p == '\n') && *p != first)
                ++p;
        }
    }
    return survey;
}

// Why a library file is no longer what it should be, beyond LibraryFileDamage: compared with its factory
// copy (none: an empty path) where there is one. A file that holds fewer records than its factory copy
// but reads whole is the user's own change: note then names it, and no damage is said.
std::string LibraryContentDamage(const std::filesystem::path& path, const std::filesystem::path& factory,
                                 std::string* note) {
    // The binary table can be judged only by its number of entries, so without a factory copy
    // nothing is reported. Fewer entries than the factory copy always count as damage here; there
    // is no note as for text libraries.
    if (path.extension() == ".qvDAT") {
        if (factory.empty())
            return std::string();
        const GuitarChordTable table(path.c_str());
        const GuitarChordTable shipped(factory.c_str());
        if (table.CountEntries() >= shipped.CountEntries())
            return std::string();
        return "it holds " + std::to_string(table.CountEntries()) + " of the " +
               std::to_string(shipped.CountEntries()) + " guitar chords of its factory copy";
    }
    const TextSurvey survey = SurveyLibraryText(path);
    if (!survey.text)
        return "the file holds no library text";
    if (survey.cutAtNul)
        return "the file holds bytes that are no text";
    if (survey.unreadableLine > 0)
        return "line " + std::to_string(survey.unreadableLine) + " is no record";
    if (factory.empty())
        return std::string();
    const TextSurvey shipped = SurveyLibraryText(factory);
    // Only the number of records is compared, so a file with changed records passes as long as it
    // has at least as many as the factory copy.
    if (survey.records >= shipped.records)
        return std::string();
    std::vector<uint8> mine;
    std::vector<uint8> theirs;
    // A file cut exactly at a line end looks whole to LibraryFileDamage. It shows here as a
    // shorter file whose bytes all match the start of the factory copy. With 10 of 12 records,
    // such a file is damaged, but one that differs anywhere in its bytes only gets the note. The
    // size test must come before std::equal, which would otherwise read past the end of theirs.
    if (PropertyList::ReadFileBytes(path.c_str(), mine) &&
        PropertyList::ReadFileBytes(factory.c_str(), theirs) && mine.size() < theirs.size() &&
        std::equal(mine.begin(), mine.end(), theirs.begin()))
        return "it ends where its factory copy goes on (it was cut short)";
    if (note != nullptr)
        *note = "The library file " + path.string() + " holds " + std::to_string(survey.records) +
                " of the " + std::to_string(shipped.records) +
                " records of its factory copy; it is kept as it was changed.";
    return std::string();
}

// Tries "x.damaged", then "x.damaged.2" up to "x.damaged.1000", and returns the first name not
// taken, even by a dangling link. An empty result means that all are taken, and the caller must
// check for it.
std::string FreeAsideName(const std::filesystem::path& path) {
    std::error_code error;
    for (int32 number = 1; number <= 1000; ++number) {
        std::string aside = path.string() + ".damaged";
        if (number > 1)
            aside += "." + std::to_string(number);
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, error)))
            return aside;
    }
    return std::string();
}

} // namespace

// Checks each library in two steps, form first and content only if the form is good, and returns a
// problem for each damaged file, whether or not it could be replaced.
std::vector<LibraryFileProblem> CheckLibraryFiles(const char* shipped, const char* data) {
    namespace fs = std::filesystem;
    std::vector<LibraryFileProblem> problems;
    if (data == nullptr)
        return problems;
    const fs::path db = fs::path(data) / kLibraryFolder;
    std::error_code error;
    // The paths are collected before any is handled, because the repair renames and creates files
    // in the very folder being walked. Sorting then makes the order of the reports independent of
    // the file system.
    std::vector<fs::path> files;
    for (fs::directory_iterator walk(db, error); !error && walk != fs::directory_iterator();
         walk.increment(error)) {
        // The libraries are ".qv..." files (files kept aside end otherwise); the guitar chord table is
        // binary and is checked against its factory copy only.
        const std::string extension = walk->path().extension().string();
        // The extension is what follows the last dot, so "Chords.qvCHRD.damaged" gives ".damaged"
        // and "Chords.qvCHRD.damaged.2" gives ".2". Neither is checked again on the next start.
        if (extension.rfind(".qv", 0) != 0)
            continue;
        if (walk->is_regular_file(error))
            files.push_back(walk->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        const bool binary = path.extension() == ".qvDAT";
        const fs::path factory = shipped != nullptr && shipped[0] != '\0'
                                     ? fs::path(shipped) / kLibraryFolder / path.filename()
                                     : fs::path();
        // A text factory copy that is itself empty or cut short counts as none, so it is neither
        // compared with nor put in place of the user's file.
        const bool hasFactory = !factory.empty() && fs::is_regular_file(factory, error) &&
                                (binary || LibraryFileDamage(factory).empty());
        // The newline test means nothing for the binary table, so that goes straight to the
        // content check.
        std::string reason = binary ? std::string() : LibraryFileDamage(path);
        std::string note;
        if (reason.empty())
            reason = LibraryContentDamage(path, hasFactory ? factory : fs::path(), &note);
        // A note goes with an empty reason, so it is logged here and the file is left as it is.
        if (!note.empty())
            StartupLogBook::Log(note.c_str(), 2);
        if (reason.empty())
            continue;
        LibraryFileProblem problem{path.string(), reason, false, {}};
        // An empty file of the user's own (every record deleted) is no damage.
        if (reason == kEmptyFile && !hasFactory)
            continue;
        std::vector<uint8> bytes;
        // The factory bytes are read into memory before the user's file is moved; if they cannot
        // be read, that file stays where it is.
        if (hasFactory && PropertyList::ReadFileBytes(factory.c_str(), bytes)) {
            const std::string aside = FreeAsideName(path);
            fs::rename(path, aside, error);
            if (!aside.empty() && !error &&
                WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()) >= 0) {
                problem.restored = true;
                problem.keptAs = aside;
            }
        }
        problems.push_back(std::move(problem));
    }
    return problems;
}

// keptAs is used only when restored is set, so it may be empty otherwise.
std::string DescribeLibraryFileProblem(const LibraryFileProblem& problem) {
    std::string text = "The library file " + problem.path + " could not be loaded: " + problem.reason + ".";
    if (problem.restored)
        text += "\n\nVellatone goes on with the factory copy of this library. Your file was kept as " +
                problem.keptAs + ".";
    else
        text += "\n\nNo factory copy of it was found: Vellatone goes on with what could be read of it.";
    return text;
}

// Each stage opens, builds its library and closes with a count. The steps depend on one another in
// places, so keep their order when adding a library.
bool LoadLibraries(const char* dataFolder, StartupLogFunction log) {
    if (log == nullptr)
        log = NoLog;
    const std::string db = LibraryPath(dataFolder, kLibraryFolder);

    // The pointers are cleared, not deleted. Libraries from an earlier load must have gone through
    // FreeLibraries first.
    gChordDB = nullptr;
    gGuitarChords = nullptr;
    gScaleDB = nullptr;
    gInstrumentDB = nullptr;
    gGeneratorRegistry = nullptr;
    gPhraseDB = nullptr;
    gRhythmDB = nullptr;
    gCompositionDB = nullptr;
    gIdeaDB = nullptr;
    gScriptDB = nullptr;
    gArticulationDB = nullptr;
    gChordProgressionDB = nullptr;
    gChordRulesDB = nullptr;
    gTrackTemplateDB = nullptr;
    gDrumMapDB = nullptr;
    gChordVoicingDB = nullptr;

    OpenStage(log, "Chords", "Loading chords from '%s'", db);
    gChordDB = new ChordDB(db.c_str());
    // Tested before the default chords are added: with "Major" and "Minor" already in, the count
    // could not be 0 and a missing file would go unnoticed.
    if (gChordDB->CountRecords() == 0) {
        // The box names the file, so that the user knows what to put back.
        const std::string file = LibraryPath(dataFolder, kChordsFile);
        // An empty reason means the file is well formed as far as its end shows, yet gave no
        // chord, so a reason of its own is supplied.
        std::string reason = LibraryFileDamage(file);
        if (reason.empty())
            reason = "no chord could be read from it";
        const std::string text = std::string(kFatalText) + "\n\n" + file + ": " + reason + ".";
        gFatal(kFatalTitle, text.c_str());
        // Reached only if the hook returns. gChordDB then still points to the empty library, which
        // FreeLibraries releases, and it has not been made the current chord library.
        return false;
    }
    AddDefaultChord(*gChordDB, "Major", ",M,Maj", {0, 4, 7});
    AddDefaultChord(*gChordDB, "Minor", "m,min", {0, 3, 7});
    ChordLibrary::SetCurrent(gChordDB);
    CloseStage(log, "%d chords loaded", gChordDB->CountRecords());

    const std::string guitar = LibraryPath(dataFolder, kGuitarChordsFile);
    OpenStage(log, "Guitar Chords", "Loading guitar chords from '%s'", guitar);
    int64 start = SystemTime();
    gGuitarChords = new GuitarChordTable(guitar.c_str());
    GuitarChordLibrary::SetCurrent(gGuitarChords);
    CloseTimedStage(log, "%d guitar chords loaded, took %llu usec", gGuitarChords->CountEntries(), start);

    OpenStage(log, "Scales", "Loading scales from '%s'", db);
    // The "Auto" scale is offered from the start that follows the preference's change.
    gScaleDB = new ScaleDB(db.c_str(), ModelSettings::Get(ModelSetting::kAutoScale) != 0);
    CloseStage(log, "%d scales loaded", gScaleDB->CountRecords());
    // These come after the stage is closed, so the logged number covers only the scales loaded,
    // whereas the chord count above includes its defaults.
    AddDefaultScale(*gScaleDB, "Major", {0, 2, 4, 5, 7, 9, 11});
    AddDefaultScale(*gScaleDB, "Minor", {0, 2, 3, 5, 7, 8, 10});
    ScaleLibrary::SetCurrent(gScaleDB);

    OpenStage(log, "Instruments", "Loading instruments from '%s'", db);
    start = SystemTime();
    gInstrumentDB = new InstrumentDB(db.c_str());
    CloseTimedStage(log, "%d instruments loaded, took %llu usec", gInstrumentDB->CountRecords(), start);
    // The roster finds plug-ins and their sharing option in the instrument library.
    if (VSTiRoster* roster = VSTiRoster::Existing()) {
        roster->SetPluginLookup(&InstrumentDB::LookupPlugin);
        roster->SetInstrumentFolder(db.c_str());
    }

    OpenStage(log, "Phrases", "Loading factory phrases from '%s/Phrases.qvPHRS'", db);
    // The phrase generators join the phrase library before its file is read, so that stored generated
    // phrases find them.
    BuildGeneratorRegistry(GeneratorRegistry::Global());
    gGeneratorRegistry = &GeneratorRegistry::Global();
    gPhraseDB = new PhraseDB(db.c_str(), kPhrasesFile, gGeneratorRegistry);
    PhraseLibraryLookup::SetCurrent(gPhraseDB);
    // The generators are records of the phrase library too, so they are taken off: 250 records
    // with 10 generators are logged as 240 factory phrases.
    CloseStage(log, "%d factory phrases loaded",
               gPhraseDB->CountRecords() - gGeneratorRegistry->CountPhraseGenerators());

    OpenStage(log, "Rhythm Patterns", "Loading factory rhythms from '%s/Rhythms.qvRHYT'", db);
    gRhythmDB = new RhythmDB(db.c_str(), kRhythmsFile);
    CloseStage(log, "%d factory rhythms loaded", gRhythmDB->CountRecords());

    const std::string templates = LibraryPath(dataFolder, kTemplatesFolder);
    OpenStage(log, "Song Templates", "Loading templates from '%s'", templates);
    gCompositionDB = new SongTemplateDB(templates.c_str());
    CloseStage(log, "%d templates loaded", gCompositionDB->CountRecords());

    const std::string ideas = LibraryPath(dataFolder, kIdeasFolder);
    OpenStage(log, "Idea Presets", "Loading idea presets from '%s'", ideas);
    gIdeaDB = new IdeaDB(ideas.c_str());
    CloseStage(log, "%d idea presets loaded", gIdeaDB->CountRecords());

    // The built-in variations come before any script, and stored variations are set up from them.
    BuildVariationRegistry(VariationRegistry::Global());
    gScriptDB = new ScriptDB(dataFolder, VariationRegistry::Global());
    VariationLibraryLookup::SetCurrent(gScriptDB);

    OpenStage(log, "Articulations", "Loading articulation definitions from '%s'", db);
    gArticulationDB = new ArticulationDB(db.c_str());
    CloseStage(log, "%d articulation definitions loaded", gArticulationDB->CountRecords());

    OpenStage(log, "Chord Progressions", "Loading chord progressions from '%s'", db);
    gChordProgressionDB = new ChordProgressionDB(db.c_str());
    CloseStage(log, "%d chord progressions loaded", gChordProgressionDB->CountRecords());

    gChordRulesDB = CreateRulesLibrary(db.c_str());

    const std::string tracks = LibraryPath(dataFolder, kTrackTemplatesFolder);
    OpenStage(log, "Track Templates", "Loading track templates from '%s' ", tracks);
    gTrackTemplateDB = new TrackTemplateDB(tracks.c_str(), kTrackTemplatesFile);
    CloseStage(log, "%d track templates loaded", gTrackTemplateDB->CountRecords());

    OpenStage(log, "Drum Maps", "Loading drum maps from '%s' ", db);
    gDrumMapDB = new DrumMapDB(db.c_str());
    CloseStage(log, "%d drum maps loaded", gDrumMapDB->CountRecords());

    OpenStage(log, "Chord Voicings", "Loading chord voicings from '%s' ", db);
    gChordVoicingDB = new ChordVoicingDB(db.c_str());
    CloseStage(log, "%d chord voicings loaded", gChordVoicingDB->CountRecords());
    return true;
}

void ResetNoSoundFontNotice() {
    gNoSoundFontNoticeGiven = false;
}

// Needs the instrument library from LoadLibraries and does nothing without it. The order is
// connect, import, scan, and only then the look at the default instrument, so that the notice
// reflects what those steps brought in.
int32 LoadSoundFontInstruments(StartupLogFunction log, const char* defaultSoundFont) {
    if (log == nullptr)
        log = NoLog;
    if (gInstrumentDB == nullptr)
        return 0;
    SF2Synth* synth = SF2Synth::Get();
    ConnectSoundFontInstrumentFiles(synth);
    const char* soundFont =
        defaultSoundFont != nullptr ? defaultSoundFont : FindInstalledGeneralMidiSoundFont();
    // 0 means that nothing was imported, a positive result that the file was, and a negative one
    // that it could not be read.
    const int32 imported = ImportFirstSoundFont(synth, soundFont);
    // The start-up log names what a first start imported, and whether it could.
    if (imported != 0) {
        log(CxString("Importing SoundFont '%s'", soundFont).Text(), 0);
        log(imported > 0 ? "imported" : "it could not be read", imported > 0 ? 1 : 3 + 0x100);
    }
    synth->ScanSoundfontsFolder();
    // A default instrument of another kind leads to the notice just as a missing one does.
    const Instrument* instrument = gInstrumentDB->DefaultInstrument();
    if ((instrument == nullptr || instrument->kind != Instrument::kSoundFont) && !gNoSoundFontNoticeGiven) {
        // Said in the window, where the choice is made; the start-up log keeps it for a report.
        gNoSoundFontNoticeGiven = true;
        log(kNoSoundFontText, 2);
        UserNotifier::Report(kNoSoundFontTitle, kNoSoundFontText, kAlertIconInformation);
    }
    return synth->paths.CountItems();
}

// Goes through the roster's plug-ins and adds up what each instrument file lookup returns.
int32 LoadPluginInstruments() {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (gInstrumentDB == nullptr || roster == nullptr || gVSTBridgeMode.load() != 0)
        return 0;
    int32 loaded = 0;
    for (int32 i = 0; i < roster->CountPlugins(); ++i)
        loaded += gInstrumentDB->LoadInstrumentFileOf(roster->PluginAt(i)->path, 0);
    // Applied once after all files are in, not after each one.
    gInstrumentDB->ApplyViewPattern(gInstrumentDB->view.get(), nullptr, true);
    return loaded;
}

// Each "current" pointer is cleared before its library is deleted, so that no lookup is left
// pointing to freed memory. It is cleared only if it still points to the library held here; one
// installed from elsewhere stays.
void FreeLibraries() {
    if (VariationLibraryLookup::Current() == gScriptDB)
        VariationLibraryLookup::SetCurrent(nullptr);
    if (GuitarChordLibrary::Current() == gGuitarChords)
        GuitarChordLibrary::SetCurrent(nullptr);
    if (ChordLibrary::Current() == gChordDB)
        ChordLibrary::SetCurrent(nullptr);
    if (ScaleLibrary::Current() == gScaleDB)
        ScaleLibrary::SetCurrent(nullptr);
    Release(gGuitarChords);
    Release(gChordDB);
    Release(gChordProgressionDB);
    Release(gScaleDB);
    Release(gInstrumentDB);
    if (PhraseLibraryLookup::Current() == gPhraseDB)
        PhraseLibraryLookup::SetCurrent(nullptr);
    Release(gPhraseDB);
    Release(gRhythmDB);
    Release(gScriptDB);
    Release(gArticulationDB);
    Release(gTrackTemplateDB);
    Release(gDrumMapDB);
    // The registry is the global object of its class and not owned here, so it is emptied instead
    // of deleted. This comes after the release of the phrase library, which was built with a
    // pointer to it.
    if (gGeneratorRegistry != nullptr)
        gGeneratorRegistry->Clear();
    gGeneratorRegistry = nullptr;
    Release(gChordRulesDB);
    // Also the libraries the shell's clean-up would otherwise leave behind.
    Release(gCompositionDB);
    Release(gIdeaDB);
    Release(gChordVoicingDB);
}
