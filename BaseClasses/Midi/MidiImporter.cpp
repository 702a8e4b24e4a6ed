/*
 * Turns a MIDI file into a song: the file is read into track records, their harmony is analysed,
 * and a song tree with tracks and phrases is built from both. ImportTracks builds with the
 * dialog's choices and can be cancelled; BuildComposition serves dropped files through a
 * process-wide cache that holds one file at a time. Analysis runs inline or on a single worker
 * thread, and code that replaces the file or builds from it waits for that worker first. mRunLock
 * guards the run state, mFileLock the records and mResultsLock the chords and scales; mResultsLock
 * is taken last when locks nest.
 */
#include "BaseClasses/Midi/MidiImporter.h"

#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

// Process-wide values, in the same order as the slots 0 to 4 of globalOptions. StoreGlobalOptions
// clamps an importer's choices into them.
std::atomic<int32> MidiImportOptions::preferredPhraseSize{1};
std::atomic<int32> MidiImportOptions::minimumNoteCount{3};
std::atomic<int32> MidiImportOptions::minimumPhraseLength{3};
std::atomic<int32> MidiImportOptions::maximumPhraseLength{8};
std::atomic<int32> MidiImportOptions::useGhostPhrases{0};

namespace {

// Program ticks in a beat. File ticks depend on the file's division and go through ToProgramTicks
// before they meet this unit.
constexpr int32 kBeat = 256;
// The largest tick a position or length may take, just under 32768 beats. Sums are made in 64 bits
// and clamped to it before they are narrowed to int32.
constexpr int32 kWholeRange = 0x7FFFFF;
constexpr uint32 kImportedNoteFlags = PhraseNote::kAbsolute | PhraseNote::kConvertedFromAbsolute;
// Length given to dialog notes whose converted length is 0: a sixteenth of a beat.
constexpr int32 kZeroLengthInDialog = 16;
// The two lane flags exclude each other: a lane starts with the first when its first event lies at
// tick 0, and ImportControllers swaps it for the second when a later event arrives.
constexpr uint32 kLaneAtStartOnly = 0x1;
constexpr uint32 kLaneLater = 0x2;
// ConvertPhraseToRelative's modes.
constexpr int32 kChordRelativeMode = 3;
constexpr int32 kScaleRelativeMode = 0;

// Both separators count, so "a/b\c.mid" gives "c.mid"; a path without a separator comes back
// whole.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty for a bare file name and for a file directly under the root; Open then keeps the folder it
// remembered before.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The section every skeleton holds: "Major" with the intervals 0, 4, 7 on the default root.
SongFragment* SkeletonSection(Song* song, int32 length) {
    auto* section = new SongFragment();
    std::strcpy(section->chord.name, "Major");
    section->chord.notecount = 3;
    section->chord.notes[0] = 0;
    section->chord.notes[1] = 4;
    section->chord.notes[2] = 7;
    section->chord.enabled = true;
    section->length = length;
    section->song = song;
    return section;
}

// The chord's length becomes the section's length. The chord's start is not used here: callers
// pass it to InsertFragment.
SongFragment* ChordSection(Song* song, const Chord& chord) {
    auto* section = new SongFragment();
    section->chord = chord;
    section->length = chord.length;
    section->level = SongFragment::kSectionLevel;
    section->tempo = -1.0f;
    section->beatsPerBar = -1;
    section->song = song;
    return section;
}

// A missing or unusable scale becomes "None", so the root has a definite scale before its tonic
// chord is taken. ImportTracks asks for a rule set only for a new composition, not when tracks
// join an existing one.
void SetRootScale(SongFragment* root, const Scale* chosen, bool ruleSet) {
    if (chosen != nullptr && chosen->IsUsable())
        root->scale = *chosen;
    else
        root->scale.SetByName("None", 0);
    if (ruleSet) {
        // The search is case-sensitive and tries "Major" first; a scale name with neither word
        // leaves the rule set name as it was.
        if (std::strstr(root->scale.name, "Major") != nullptr)
            root->ruleSetName = "Default Major Scale Rules";
        else if (std::strstr(root->scale.name, "Minor") != nullptr)
            root->ruleSetName = "Default Minor Scale Rules";
    }
    root->scale.TonicChord(root->chord);
}

// One file's read context and the songs built from it, one per conversion kind, each built at its
// first request. The lock covers every field except forget, which is atomic because it is set
// exactly when the lock could not be had. The songs belong to the cache; callers get a borrowed
// pointer.
struct DropCache {
    std::mutex lock;
    std::unique_ptr<MidiImporter> context;
    std::unique_ptr<Song> absolute;
    std::unique_ptr<Song> relative;
    int64 size = -1;
    int64 modified = -1;
    int32 reads = 0;
    // Asked to forget the drop context while a reader held the cache: the next request does it.
    std::atomic<bool> forget{false};
};

DropCache& Drops() {
    // Never destroyed: a drop's worker may still be reading as the program's statics go.
    static DropCache* cache = new DropCache;
    return *cache;
}

// The beat snap of an absolute phrase: a note just before a beat gets the offset that makes its snapped
// start fall on that beat; the note itself stays.
void MarkBeatOffsets(Phrase& phrase, int32 tolerance) {
    PhraseDefinition& definition = *phrase.Definition();
    for (int32 i = 0; i < definition.CountNotes(); ++i) {
        PhraseNote& note = definition.NoteAt(i);
        const int64 position = int64(phrase.start) + note.startbeat;
        // The double modulo keeps the result within 0 to 255 for negative positions too: -6 gives
        // 250, six ticks before the beat.
        const int32 into = int32(((position % kBeat) + kBeat) % kBeat);
        // With a tolerance of 24, a note 240 ticks into its beat gets the offset -16, while one at
        // 232 is left alone. The sign matches NoteOf, where the offset is the tick minus the
        // snapped tick.
        if (into > kBeat - tolerance)
            note.startoffset = into - kBeat;
    }
}

// The song tree nests root, part, line and section. This adds one line whose single section spans
// the whole length.
void AddSkeletonLine(Song* song, SongFragment* part, int32 length) {
    auto* line = new SongFragment();
    part->AddChild(line);
    line->AddChild(SkeletonSection(song, length));
}

} // namespace

// Copies the choices into the process-wide options, each clamped to its own range; the members
// keep their unclamped values. The indexes must follow the order of kGlobalKeys in the
// constructor.
void MidiImporter::StoreGlobalOptions() {
    MidiImportOptions::preferredPhraseSize.store(std::clamp(globalOptions[0], 0, 2));
    MidiImportOptions::minimumNoteCount.store(std::clamp(globalOptions[1], 1, 10));
    MidiImportOptions::minimumPhraseLength.store(std::clamp(globalOptions[2], 1, 32));
    MidiImportOptions::maximumPhraseLength.store(std::clamp(globalOptions[3], 1, 32));
    MidiImportOptions::useGhostPhrases.store(globalOptions[4] != 0 ? 1 : 0);
}

// The smallest song tree: one part, one line, one section. The caller owns the song;
// BuildComposition puts it in a unique_ptr at once.
Song* NewMidiSkeletonSong(const char* name, int32 length) {
    auto* song = new Song();
    song->SetName(name);
    song->SetComposer("");
    auto* part = new SongFragment();
    song->GetRoot()->AddChild(part);
    AddSkeletonLine(song, part, length);
    return song;
}

MidiImporter::MidiImporter(const char* name, Context* parent, bool loadStored) : Context(name, parent) {
    AddMemberInt32(&trimSilence, 4, "trim_silence", 0);
    AddMemberInt32(&autoDetectPhrases, 4, "auto_detect_phrases", 1);
    AddMemberInt32(&linesPerPart, 4, "lines_per_part", 4);
    AddMemberInt32(&barsPerLine, 4, "bars_per_line", 4);
    AddMemberInt32(&useInstrument, 4, "use_instrument", kInstrumentSoundFont);
    AddMemberInt32(&channel10Option, 4, "channel_10_option", kDrumsIntact);
    static constexpr const char* kGlobalKeys[5] = {"preferred_phrase_size", "minimum_note_count",
                                                   "minimum_phrase_length", "maximum_phrase_length",
                                                   "use_ghost_phrases"};
    // The current member values serve as defaults here. The key order fixes which slot holds which
    // choice, and StoreGlobalOptions relies on it.
    for (int32 i = 0; i < 5; ++i)
        AddMemberInt32(&globalOptions[i], 4, kGlobalKeys[i], globalOptions[i]);
    // The stored choices come after registering, which sets the defaults.
    if (loadStored) {
        LoadMembers(this);
        const char* folder = nullptr;
        if (Preferences() != nullptr && Preferences()->FindString("midipath", &folder, 0) == kCxOk &&
            folder != nullptr)
            midiFolder = folder;
        // Only an importer that loads stored choices publishes them, so a drop context, made with
        // loadStored false, leaves the process-wide options alone.
        StoreGlobalOptions();
    }
    file.Reset();
    if (gDrumMapDB != nullptr)
        if (const DrumMap* map = gDrumMapDB->FindDrumMap(DrumMapDB::kGeneralMidiMap))
            SetDrumMap(*map);
}

// g++ 12 takes the destroying delete that Context declares for a mismatch with the global new that made
// the importer, though that delete gives the block back to the global delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Cancels and waits for the worker before any member goes, as the worker uses this object until it
// returns. The cancel only shortens the wait. The join is still needed after WaitForAnalysis,
// because destroying a joinable std::thread ends the program.
MidiImporter::~MidiImporter() {
    {
        std::lock_guard<std::mutex> run(mRunLock);
        mCancel = true;
    }
    WaitForAnalysis();
    if (mWorker.joinable())
        mWorker.join();
    StopDeliveries();
    // The choices go into the preference message the base hands to the parent as it goes, so the next run
    // starts with them.
    if (!skipPreferences) {
        // Drop contexts set skipPreferences, so reading a dropped file does not overwrite the
        // user's stored choices.
        WillSavePreferences();
        StoreMembers(this);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The folder is not a registered member, so it is written by hand under the key the constructor
// reads back.
void MidiImporter::WillSavePreferences() {
    SetPreferenceString("midipath", midiFolder.c_str());
}

// Without a handler the message counts for nothing and the answer is 0.
int32 MidiImporter::MessageReceived(CxMessage* message) {
    return onMessage ? onMessage(message) : 0;
}

// Deep copy: this importer gets its own DrumNote objects, so later changes to the source map do
// not reach it. Null entries in the source are skipped.
void MidiImporter::SetDrumMap(const DrumMap& map) {
    // Copying a map onto itself would empty the source before its notes were read.
    if (&map == &drumMap)
        return;
    drumMap.notes.MakeEmpty();
    drumMap.notes.owns_notes = 1;
    std::copy(std::begin(map.name), std::end(map.name), std::begin(drumMap.name));
    for (int32 i = 0; i < map.notes.CountItems(); ++i)
        if (const DrumNote* note = map.notes.NoteAt(i))
            drumMap.notes.AddItem(new DrumNote(*note));
    // Comes after the notes are in, since it works on the new list.
    drumMap.RebuildShownNotes();
}

MidiHarmonyOptions MidiImporter::HarmonyOptions() const {
    MidiHarmonyOptions options;
    options.trimSilence = trimSilence != 0;
    // A negative imprecision means "use the model setting"; 0 is an explicit choice and is passed
    // on. NoteOf and ImportTracks resolve it in the same way, so analysis and note placement agree
    // on the tolerance.
    options.imprecision =
        imprecision >= 0 ? imprecision : ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision);
    options.scaleDetection = scaleDetection;
    return options;
}

// Waits first, or a running worker could publish the old file's chords after the reset. TakeResult
// with an empty result also sets the scale choice and the file's first and last tick back.
void MidiImporter::Reset() {
    WaitForAnalysis();
    std::lock_guard<std::mutex> hold(mFileLock);
    // file.Reset would lose the warnings, so they are carried across it and stay readable after
    // the model is emptied.
    const std::string warnings = file.warnings;
    file.Reset();
    file.warnings = warnings;
    MidiHarmonyResult empty;
    TakeResult(empty);
}

// A null or empty path returns false and leaves the loaded file untouched. Otherwise the old file
// is replaced, and success means that at least one track was found; message can carry warnings
// even then. The analysis runs inline, so chords and scales are ready on return.
bool MidiImporter::Open(const char* filePath, std::string& message) {
    message.clear();
    if (filePath == nullptr || filePath[0] == '\0')
        return false;
    WaitForAnalysis();
    path = filePath;
    if (const std::string folder = FolderPart(path); !folder.empty())
        midiFolder = folder;
    {
        std::lock_guard<std::mutex> hold(mFileLock);
        file.Reset();
        file.ReadFile(filePath);
        message = file.warnings;
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        file.ComputeTrackStatistics();
    }
    AnalyseHarmony();
    return file.CountTracks() > 0;
}

// Swapping keeps the locked part short: the old lists leave in fresh and are freed by the caller.
// Scales are ranked best first, so index 0 selects the best one of the new list. The ticks are
// copied into the file because BuildComposition reads its trim point there.
void MidiImporter::TakeResult(MidiHarmonyResult& fresh) {
    std::lock_guard<std::mutex> hold(mResultsLock);
    mResults.Swap(fresh);
    scaleIndex = 0;
    file.firstTick = mResults.firstTick;
    file.lastTick = mResults.lastTick;
}

// Runs on the calling thread and reads the file records directly, without the worker's copy. The
// null flag means that no cancel can be requested.
void MidiImporter::AnalyseHarmony() {
    WaitForAnalysis();
    MidiHarmonyResult fresh;
    if (AnalyseMidiHarmony(file, HarmonyOptions(), nullptr, fresh))
        TakeResult(fresh);
}

// At most one worker exists. While it runs, a new request cancels the current pass and sets
// mPending, and the same thread starts over; several requests made during one pass therefore lead
// to a single further pass.
void MidiImporter::StartAnalysis() {
    std::unique_lock<std::mutex> run(mRunLock);
    // Also set when nothing runs, which does no harm: the worker clears it at the start of its
    // pass.
    mCancel = true;
    if (mRunning) {
        mPending = true;
        return;
    }
    mRunning = true;
    // A finished worker has returned or is returning: its thread ends at once.
    if (mWorker.joinable())
        mWorker.join();
    mWorker = std::thread([this] { RunAnalysisWorker(); });
}

void MidiImporter::RunAnalysisWorker() {
    pthread_setname_np(pthread_self(), "async");
    for (;;) {
        // Cleared for each pass, or the request that ended the previous pass would end this one
        // too.
        mCancel = false;
        // The model as it is now: the window thread may change flags while the analysis runs.
        ImportedMidiFile copy;
        {
            std::lock_guard<std::mutex> hold(mFileLock);
            copy.tempo = file.tempo;
            copy.beatsPerBar = file.beatsPerBar;
            copy.division = file.division;
            copy.endTick = file.endTick;
            for (const auto& record : file.tracks) {
                auto track = std::make_unique<ImportedMidiTrack>();
                track->import = record->import;
                track->analyse = record->analyse;
                track->firstBeat = record->firstBeat;
                track->lastBeat = record->lastBeat;
                // Notes are the bulk of the copy, so only records that are both imported and
                // analysed bring them. The others stay as empty records, which keeps count and
                // order the same as in the file.
                if (record->import != 0 && record->analyse != 0)
                    track->notes = record->notes;
                copy.tracks.push_back(std::move(track));
            }
        }
        MidiHarmonyResult fresh;
        const bool complete = AnalyseMidiHarmony(copy, HarmonyOptions(), &mCancel, fresh);
        std::lock_guard<std::mutex> run(mRunLock);
        // Checked under mRunLock, so a request that arrives after the analysis finished but before
        // this point still gets its pass. The fresh result is dropped even when complete, as it
        // describes flags that may have changed since.
        if (mPending) {
            mPending = false;
            continue;
        }
        // A cancelled pass leaves the previous chords and scales in place.
        if (complete)
            TakeResult(fresh);
        mRunning = false;
        mCancel = false;
        mRunDone.notify_all();
        // Called on the worker thread with mRunLock held. The callback must not call
        // StartAnalysis, WaitForAnalysis, AnalysisRunning or anything that waits for the worker,
        // or it would lock against itself; Results takes another lock and can be called. Threads
        // woken by the notify go on only after the callback returns.
        if (complete && onAnalysed)
            onAnalysed();
        return;
    }
}

// Returns at once when nothing runs. mRunning stays true from one pass to the next, so a pending
// request lengthens the wait until its pass has finished as well.
void MidiImporter::WaitForAnalysis() {
    std::unique_lock<std::mutex> run(mRunLock);
    mRunDone.wait(run, [this] { return !mRunning; });
}

bool MidiImporter::AnalysisRunning() {
    std::lock_guard<std::mutex> run(mRunLock);
    return mRunning;
}

// An index without a track is ignored. The flag changes under mFileLock because the worker copies
// the records under it. No analysis is started here, so the shown chords stay as they are until
// one is requested.
void MidiImporter::SetTrackImport(int32 index, bool on) {
    std::lock_guard<std::mutex> hold(mFileLock);
    if (ImportedMidiTrack* track = file.TrackAt(index))
        track->import = on ? 1 : 0;
}

void MidiImporter::SetTrackAnalyse(int32 index, bool on) {
    std::lock_guard<std::mutex> hold(mFileLock);
    if (ImportedMidiTrack* track = file.TrackAt(index))
        track->analyse = on ? 1 : 0;
}

void MidiImporter::SetTrackConvert(int32 index, uint32 mode) {
    std::lock_guard<std::mutex> hold(mFileLock);
    // There are three conversion kinds; larger numbers wrap round, so 4 becomes 1.
    if (ImportedMidiTrack* track = file.TrackAt(index))
        track->convert = mode % 3;
}

// Copies everything out, so the caller can use the snapshot while a later analysis swaps the
// lists. During a run it gives the last complete result. The scale names and scale records run in
// parallel: one index fits both, and scaleIndex too.
MidiImporter::Snapshot MidiImporter::Results() {
    Snapshot out;
    std::lock_guard<std::mutex> hold(mResultsLock);
    for (int32 i = 0; i < mResults.chords.CountItems(); ++i)
        out.chords.push_back(*mResults.chords.ItemAt(i));
    for (int32 i = 0; i < mResults.scales.CountItems(); ++i) {
        out.scales.push_back(mResults.scales.ItemAt(i)->ReadableNameString().Text());
        out.scaleRecords.push_back(*mResults.scales.ItemAt(i));
    }
    out.message = mResults.message;
    out.info = mResults.info;
    out.canTrim = mResults.canTrim;
    return out;
}

int32 MidiImporter::CountScales() {
    std::lock_guard<std::mutex> hold(mResultsLock);
    return mResults.scales.CountItems();
}

// Maps the instrument option to an entry of the instrument library, under the library's lock. The
// result is lent, not handed over, and is null when there is no library, its lock fails or a
// lookup finds nothing. A null record comes only from drum tracks, whose branches never read the
// program.
const Instrument* MidiImporter::ChooseInstrument(const ImportedMidiTrack* record, bool drum, bool dialog,
                                                 bool joined) {
    if (gInstrumentDB == nullptr)
        return nullptr;
    InstrumentDB& db = *gInstrumentDB;
    CxAutoLock guard(db.lock.get());
    if (db.lock != nullptr && !guard.IsLocked())
        return nullptr;
    // The host's rules apply only to dialog imports; a dropped file picks its instruments as if
    // not hosted.
    const bool hostedRules = dialog && hosted;
    const int32 program = record != nullptr ? record->program : -1;
    const int32 channel = record != nullptr ? record->channel : ImportedMidiTrack::kPercussionChannel;
    int32 option = useInstrument;
    // The sound font choice needs a group picked in the dialog. Without one, and for every dropped
    // file, it falls back to General MIDI.
    if (option == kInstrumentSoundFont && (!dialog || soundFontGroup.empty()))
        option = kInstrumentGeneralMidi;
    switch (option) {
    case kInstrumentPiano:
    case kInstrumentNoPatchChange: {
        // Hosted, both lookups are skipped and the library's default instrument is used.
        Instrument* found = hostedRules ? nullptr
                            : option == kInstrumentPiano
                                ? db.FindInstrument("DERoviv.oz2", "Piano")
                                : db.FindInstrument("GeneralMIDI", "No Patch Change");
        return found != nullptr ? found : db.DefaultInstrument();
    }
    case kInstrumentSoundFont:
        // Hosted, the drums joined in one track play through the host like the General MIDI choice.
        if (drum && joined && hostedRules)
            return db.VSTOutputInstrument();
        return drum ? db.FindDrumKitInGroup(soundFontGroup.c_str())
                    : db.FindProgramInGroup(program, soundFontGroup.c_str());
    default:
        if (hostedRules) {
            (void)channel;
            return db.VSTOutputInstrument();
        }
        return drum ? db.FindInstrument("GeneralMIDI", "No Patch Change")
                    : db.FindGeneralMidiProgram(program);
    }
}

// Builds a phrase note in program ticks from a file event. keep turns false when the start falls
// before the trimmed beginning or past the range; the note is filled in even then, with a clamped
// start, so callers must test keep before adding it.
PhraseNote MidiImporter::NoteOf(const ImportedMidiEvent& event, bool dialog, int32 first, bool& keep) const {
    PhraseNote note;
    int64 start = file.ToProgramTicks(event.tick);
    if (trimSilence != 0)
        start -= first;
    keep = start >= 0 && start <= kWholeRange;
    const int32 tick = int32(std::clamp<int64>(start, 0, kWholeRange));
    note.startbeat = tick;
    if (dialog) {
        const int32 tolerance = imprecision >= 0
                                    ? imprecision
                                    : ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision);
        // The start itself stays as played and only the offset records the snap: if 1010 snaps to
        // 1024, startbeat is 1010 and startoffset is -14.
        const int32 snapped = SnapToNextBeat(tick, tolerance);
        if (snapped != tick)
            note.startoffset = tick - snapped;
    }
    note.notelength = int32(std::clamp<int64>(file.ToProgramTicks(event.length), 0, kWholeRange));
    if (dialog && note.notelength == 0)
        note.notelength = kZeroLengthInDialog;
    note.velocity = 1.0f;
    note.noteflags = kImportedNoteFlags;
    // The mask keeps data bytes within 0 to 127, so the int8 fields never turn negative.
    note.noteindex = int8(event.data1 & 0x7F);
    note.pitch2 = event.data1 & 0x7F;
    // Set on the drop route only; dialog notes leave pitch at its default and carry the number in
    // noteindex and pitch2.
    if (!dialog)
        note.pitch = event.data1 & 0x7F;
    note.level = int8(event.data2 & 0x7F);
    return note;
}

// Sets the playing device to the new track's sound. Nothing happens when no instrument was chosen,
// and a selectSound callback replaces the built-in way entirely.
void MidiImporter::SelectSound(Track* track, bool drum, bool found) {
    if (!found)
        return;
    if (selectSound) {
        selectSound(track, drum);
        return;
    }
    InstrumentSources* sources = InstrumentSources::Current();
    if (sources == nullptr)
        return;
    const Instrument& instrument = track->GetInstrument();
    // Tracks count channels from 1 and the sources from 0, so channel 10 is sent as 9.
    const int32 channel = int32(track->GetMidiChannel()) - 1;
    if (instrument.kind == Instrument::kMidi && !drum)
        sources->SendProgramChange(channel, instrument.program, instrument.bank_msb, instrument.bank_lsb,
                                   instrument.OutputPort());
    else if (instrument.kind == Instrument::kSoundFont && instrument.sfont_id >= 0)
        sources->ProgramSelect(instrument.sfont_id, instrument.program, instrument.bank_msb, channel);
}

// Makes one track with one phrase holding all the record's notes, and stores the track in the
// record, where the later conversion passes look for it. Returns null when the song gives no
// track.
Track* MidiImporter::MakeMelodicTrack(Song* song, ImportedMidiTrack& record, bool dialog, int32 first,
                                      int32 length) {
    const Instrument* chosen = ChooseInstrument(&record, false, dialog);
    Track* track = song->CreateTrack(chosen, 0);
    if (track == nullptr)
        return nullptr;
    if (prepareTrack)
        prepareTrack(track);
    track->SetName(record.name.c_str());
    track->SetMidiChannel(uint8(record.channel + 1));
    record.track = track;
    // Host programs count from 1, with 0 for none: program 0 becomes 1, and an absent program, -1,
    // becomes 0.
    if (dialog && hosted)
        track->hostProgram = record.program >= 0 && record.program <= 127 ? record.program + 1 : 0;
    if (dialog && newTrackHeight > 0)
        track->SetHeight(newTrackHeight);
    SelectSound(track, false, chosen != nullptr);
    auto phrase = std::make_unique<Phrase>(nullptr);
    PhraseDefinition& definition = *phrase->Definition();
    const std::string leaf = FileNamePart(path);
    // Dialog phrases are called "midi"; dropped ones take the file name, unless the path has no
    // folder part.
    definition.name.SetTo(dialog || leaf == path ? "midi" : leaf.c_str());
    definition.length = length;
    for (const ImportedMidiEvent& event : record.notes) {
        bool keep = true;
        const PhraseNote note = NoteOf(event, dialog, first, keep);
        if (keep)
            definition.AddNote(note);
    }
    definition.SortNotes();
    int32 at = 0;
    if (dialog) {
        // Aligning yields the phrase's start and may change the definition's length, so the start
        // and SetLength below are set only afterwards.
        at = definition.AlignToBeats();
    } else {
        // A dropped file's phrase starts at 0. BuildComposition has no UpdateRange pass like the
        // one in ImportTracks, so the processed and flattened notes are filled here.
        phrase->processed.Copy(definition);
        phrase->flattened.Copy(definition);
    }
    phrase->start = at;
    phrase->SetLength(definition.length);
    (void)track->AdoptPhrase(std::move(phrase), at);
    if (dialog)
        ImportControllers(track, record, first);
    return track;
}

// Sorts the record's controller events into lanes, one for each controller number and one for
// pitch bend, creating a lane at the first event that needs it.
void MidiImporter::ImportControllers(Track* track, const ImportedMidiTrack& record, int32 first) {
    for (const ImportedMidiEvent& event : record.controllers) {
        const int64 raw = file.ToProgramTicks(event.tick);
        int64 position = raw;
        // An event at tick 0 is not shifted, so initial settings survive trimming. With 512 ticks
        // trimmed, an event at 0 stays at 0, one at 300 becomes -212 and adds no point, and one at
        // 600 lands on 88.
        if (position >= 1 && trimSilence != 0)
            position -= first;
        const bool bend = event.status == ImportedMidiEvent::kPitchBend;
        MidiControllerLane* lane = nullptr;
        for (int32 i = 0; i < track->ControllerLaneCount() && lane == nullptr; ++i) {
            MidiControllerLane* each = track->ControllerLaneAt(i);
            // Bend lanes have no controller number, so they are recognised by a negative number
            // together with their status.
            if (bend ? each->GetControllerNumber() < 0 && each->GetStatus() == MidiControllerLane::kPitchBend
                     : each->GetControllerNumber() == event.data1)
                lane = each;
        }
        if (lane != nullptr) {
            // Tested on the untrimmed tick, so trimming does not make a later event look like an
            // initial one. A second bend event marks the lane as later whatever its tick.
            if (bend || raw != 0)
                lane->definition.flags = (lane->definition.flags & ~kLaneAtStartOnly) | kLaneLater;
        } else {
            auto fresh = std::make_unique<MidiControllerLane>();
            if (bend)
                fresh->SetChannelMessage(MidiControllerLane::kPitchBend, 2, -1, "Pitch Bend");
            else
                fresh->SetController(event.data1, -1, nullptr);
            fresh->definition.flags = raw == 0 ? (fresh->definition.flags | kLaneAtStartOnly) & ~kLaneLater
                                               : (fresh->definition.flags | kLaneLater) & ~kLaneAtStartOnly;
            lane = track->AddControllerLane(fresh.release());
        }
        // A bend joins two 7-bit halves, low one first: 0 and 64 give 8192, the centre of the
        // 14-bit range. A controller has its value in the second byte alone.
        if (lane != nullptr && position >= 0)
            lane->AddPoint(int32(std::min<int64>(position, kWholeRange)),
                           bend ? float(event.data1 + 128 * event.data2) : float(event.data2), nullptr, 0);
    }
}

// The General MIDI map is only the starting point: BuildDrumTracks may put the importer's own map
// over it. prepareTrack runs once channel and kind are set, so it sees a finished drum track.
Track* MidiImporter::MakeDrumTrack(Song* song, const char* name, bool dialog, bool joined) {
    const Instrument* chosen = ChooseInstrument(nullptr, true, dialog, joined);
    Track* track = song->CreateTrack(chosen, 0);
    if (track == nullptr)
        return nullptr;
    track->SetName(name);
    track->SetMidiChannel(10);
    track->SetKind(Track::kDrumTrack);
    if (prepareTrack)
        prepareTrack(track);
    if (gDrumMapDB != nullptr)
        if (const DrumMap* map = gDrumMapDB->FindDrumMap(DrumMapDB::kGeneralMidiMap))
            track->SetDrumMap(*map);
    SelectSound(track, true, chosen != nullptr);
    return track;
}

// Unlike a melodic phrase, this one is aligned to beats on both routes. Sorting is asked for when
// several records are joined, because their notes arrive record after record and not in order of
// time.
void MidiImporter::AddDrumPhrase(Track* track, const std::vector<PhraseNote>& notes, int32 length,
                                 bool sort) {
    auto phrase = std::make_unique<Phrase>(nullptr);
    PhraseDefinition& definition = *phrase->Definition();
    definition.name.SetTo("perc");
    definition.length = length;
    for (const PhraseNote& note : notes)
        definition.AddNote(note);
    if (sort)
        definition.SortNotes();
    const int32 at = definition.AlignToBeats();
    phrase->start = at;
    phrase->SetLength(definition.length);
    (void)track->AdoptPhrase(std::move(phrase), at);
}

// Builds percussion tracks in one of three ways: all records joined in one track, one track for
// each pitch of a record, or one track for each record. Dropped files always take the last way. A
// lineLength of 0 means the phrases are not cut.
void MidiImporter::BuildDrumTracks(Song* song, bool dialog, int32 first, int32 length, int32 lineLength) {
    std::vector<ImportedMidiTrack*> drums;
    for (const auto& record : file.tracks)
        if (record->import != 0 && record->IsPercussion())
            drums.push_back(record.get());
    // With pitch -1 it returns all untaken notes and marks none. With a pitch it marks each
    // matching note as taken, including those NoteOf rejects; otherwise the split loop below would
    // find them again and never end.
    auto notesOf = [&](ImportedMidiTrack& record, int32 pitch) {
        std::vector<PhraseNote> out;
        for (ImportedMidiEvent& event : record.notes) {
            if (event.status == ImportedMidiEvent::kTaken || (pitch >= 0 && event.data1 != pitch))
                continue;
            bool keep = true;
            const PhraseNote note = NoteOf(event, dialog, first, keep);
            if (keep)
                out.push_back(note);
            if (pitch >= 0)
                event.status = ImportedMidiEvent::kTaken;
        }
        return out;
    };
    auto cut = [&](Track* track) {
        // Cuts at each line end inside the phrase: with lines of 4096 and a length of 10000, at
        // 4096 and 8192.
        if (dialog && lineLength > 0 && lineLength < length)
            for (int32 t = lineLength; t < length; t += lineLength)
                track->SplitPhraseAt(t);
    };
    const int32 option = dialog ? channel10Option : kDrumsIntact;
    if (option == kDrumsJoined) {
        Track* joined = MakeDrumTrack(song, "GM Drums", dialog, true);
        std::vector<PhraseNote> all;
        for (ImportedMidiTrack* record : drums) {
            const std::vector<PhraseNote> notes = notesOf(*record, -1);
            all.insert(all.end(), notes.begin(), notes.end());
            record->track = joined;
        }
        if (joined != nullptr) {
            AddDrumPhrase(joined, all, length, true);
            cut(joined);
        }
    } else {
        for (ImportedMidiTrack* record : drums) {
            if (option == kDrumsSplit) {
                for (;;) {
                    // The first note not yet taken decides the next pitch, so tracks come in order
                    // of first appearance: pitches 36, 42, 36 give two tracks, the first with two
                    // notes.
                    auto next = std::find_if(
                        record->notes.begin(), record->notes.end(),
                        [](const ImportedMidiEvent& e) { return e.status != ImportedMidiEvent::kTaken; });
                    if (next == record->notes.end())
                        break;
                    Track* track = MakeDrumTrack(song, record->name.c_str(), dialog);
                    const std::vector<PhraseNote> notes = notesOf(*record, next->data1);
                    if (track == nullptr)
                        break;
                    record->track = track;
                    AddDrumPhrase(track, notes, length, false);
                    cut(track);
                }
            } else {
                Track* track = MakeDrumTrack(song, record->name.c_str(), dialog);
                if (track == nullptr)
                    continue;
                if (dialog)
                    record->track = track;
                AddDrumPhrase(track, notesOf(*record, -1), length, false);
                cut(track);
            }
        }
    }
    for (ImportedMidiTrack* record : drums) {
        if (dialog && drumMap.notes.CountItems() > 0 && record->track != nullptr)
            record->track->SetDrumMap(drumMap);
        // Splitting used the status as its marker; putting it back lets the same records be
        // imported again.
        for (ImportedMidiEvent& event : record->notes)
            event.status = ImportedMidiEvent::kNote;
    }
}

// Returns a song the caller owns, or null after a cancel. current only tells whether tracks are
// being added to a composition: it is not touched here, and the returned song then serves as the
// holder for HandOverTracks. mFileLock is held throughout, so changes of track flags wait until
// the build ends.
Song* MidiImporter::ImportTracks(Song* current, ImportCancel cancel) {
    WaitForAnalysis();
    std::lock_guard<std::mutex> hold(mFileLock);
    const bool adding = current != nullptr;
    // A file without a usable division is taken as 96 ticks per beat, which also keeps the
    // divisions below from dividing by zero.
    const int64 d = file.division > 0 ? file.division : 96;
    std::vector<Chord> chords;
    Scale chosen;
    bool hasScale = false;
    int32 first = 0;
    int32 last = 0;
    {
        std::lock_guard<std::mutex> results(mResultsLock);
        for (int32 i = 0; i < mResults.chords.CountItems(); ++i)
            chords.push_back(*mResults.chords.ItemAt(i));
        if (const Scale* scale =
                mResults.scales.ItemAt(std::clamp(scaleIndex, 0, mResults.scales.CountItems())))
            chosen = *scale, hasScale = true;
        first = mResults.firstTick;
        last = mResults.lastTick;
    }
    // Rounded up to whole beats: with a division of 480, an end at 1000 gives 3 beats, or 768
    // ticks.
    int64 length64 = (file.endTick + d - 1) / d * kBeat;
    if (trimSilence != 0)
        length64 = int64(last) - first;
    const int32 length = int32(std::clamp<int64>(length64, 0, kWholeRange));
    const int32 perBar = file.beatsPerBar < 2 ? 4 : file.beatsPerBar;
    const int64 beatsPerLine = int64(perBar) * std::max(barsPerLine, 0);
    // Four bars of four beats make lines of 16 beats, or 4096 ticks.
    const int32 lineLength = int32(std::min<int64>(beatsPerLine * kBeat, kWholeRange));

    auto song = std::make_unique<Song>();
    song->SetName(FileNamePart(path).c_str());
    song->SetComposer("");
    SongFragment* root = song->GetRoot();
    auto* part = new SongFragment();
    root->AddChild(part);
    // The lower limit of two beats also protects the loop: a line length of 0 would never reduce
    // remaining.
    if (!adding && beatsPerLine >= 2) {
        int64 remaining = length;
        int32 lines = 0;
        while (remaining > 0) {
            auto* line = new SongFragment();
            part->AddChild(line);
            line->AddChild(SkeletonSection(song.get(), int32(std::min<int64>(remaining, lineLength))));
            remaining -= lineLength;
            // A new part begins only while music remains, so no empty part trails. 20480 ticks in
            // lines of 4096, four to a part, give parts of four lines and one.
            if (++lines >= std::max(linesPerPart, 1) && remaining > 0) {
                part = new SongFragment();
                root->AddChild(part);
                lines = 0;
            }
        }
    } else {
        AddSkeletonLine(song.get(), part, length);
    }
    root->tempo = file.tempo < 10.0f || file.tempo > 300.0f ? 120.0f : file.tempo;
    root->beatsPerBar = perBar;
    SetRootScale(root, hasScale ? &chosen : nullptr, !adding);
    // Chords are inserted by tick, so the skeleton's structure is brought up to date first, and
    // once more after the chords have changed it.
    song->InvalidateAll();
    song->UpdateStructure();
    for (size_t i = 0; i < chords.size(); ++i) {
        // Looked at for every 64th chord only, beginning with the first.
        if (i % 64 == 0 && cancel.Requested())
            return nullptr;
        song->InsertFragment(chords[i].start, ChordSection(song.get(), chords[i]));
    }
    song->InvalidateAll();
    song->UpdateStructure();
    if (cancel.Requested())
        return nullptr;

    // Phrases are cut at line ends only when phrase detection is off; otherwise the detection
    // decides where they divide.
    const bool cutLines = !adding && autoDetectPhrases == 0 && lineLength > 0 && lineLength < length;
    for (const auto& record : file.tracks) {
        if (cancel.Requested())
            return nullptr;
        if (record->import == 0 || record->IsPercussion())
            continue;
        Track* track = MakeMelodicTrack(song.get(), *record, true, first, length);
        if (track != nullptr && cutLines)
            for (int32 t = lineLength; t < length; t += lineLength)
                track->SplitPhraseAt(t);
    }
    BuildDrumTracks(song.get(), true, first, length, cutLines ? lineLength : 0);
    if (cancel.Requested())
        return nullptr;

    const int32 tolerance =
        imprecision >= 0 ? imprecision : ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision);
    // Runs after the chords are inserted and the phrases cut, so chord-relative notes refer to the
    // final chords and every piece is converted separately.
    for (const auto& record : file.tracks) {
        if (record->import == 0 || record->IsPercussion() || record->track == nullptr)
            continue;
        Track* track = record->track;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            if (cancel.Requested())
                return nullptr;
            Phrase* phrase = track->TrackPhraseAt(i);
            if (record->convert == ImportedMidiTrack::kKeepAbsolute)
                MarkBeatOffsets(*phrase, tolerance);
            else
                track->ConvertPhraseToRelative(record->convert == ImportedMidiTrack::kChordRelative
                                                   ? kChordRelativeMode
                                                   : kScaleRelativeMode,
                                               phrase);
        }
    }
    if (cancel.Requested())
        return nullptr;
    if (autoDetectPhrases != 0) {
        std::vector<Track*> tracks;
        for (int32 i = 0; i < song->CountTracks(); ++i)
            tracks.push_back(song->TrackAt(i));
        // Each track is brought up to date while the longer searches go on; a cancel throws the whole
        // composition away.
        if (!DetectTracksPhrases(tracks, file.beatsPerBar, cancel,
                                 [](Track* track) { track->UpdateRange(0, kWholeRange); }))
            return nullptr;
    } else {
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            if (cancel.Requested())
                return nullptr;
            song->TrackAt(i)->UpdateRange(0, kWholeRange);
        }
    }
    // Reached only by a completed import, so a cancelled one does not count as the last. Only the
    // file name is compared: the same name in another folder is a reimport too.
    const std::string name = FileNamePart(path);
    lastReimport = name == lastImportedName;
    lastImportedName = name;
    // Tracks for the current composition join it on the thread that owns it, once it is known that they
    // may (not during playback), together with the history step that can take them back.
    return song.release();
}

// Moves all tracks from the holder into the other song and returns how many went. Each round takes
// the track at index 0, as removal moves the next one up; a failed removal ends the loop, which
// would otherwise repeat forever.
int32 MidiImporter::HandOverTracks(Song* holder, Song* into) {
    if (holder == nullptr || into == nullptr)
        return 0;
    int32 moved = 0;
    while (holder->CountTracks() > 0) {
        Track* track = holder->RemoveTrackById(holder->TrackAt(0)->GetId());
        if (track == nullptr)
            break;
        // Drops the id the holder gave, which a track of the receiving song may already use.
        track->SetId(-1);
        into->AddTrack(track);
        ++moved;
    }
    return moved;
}

// Builds a whole song with fixed choices: silence trimmed, drums intact, no phrase detection, no
// cancel. With relative set, the harmony is analysed, its chords are inserted and the melodic
// phrases are made chord-relative. The caller owns the song.
Song* MidiImporter::BuildComposition(bool relative) {
    WaitForAnalysis();
    {
        std::lock_guard<std::mutex> hold(mFileLock);
        file.ComputeTrackStatistics();
        trimSilence = 1;
        // Rounds the trim point down to a bar line, so notes keep their place in the bar: with
        // four beats, 1500 becomes 1024.
        if (file.beatsPerBar > 0 && file.firstTick > 0)
            file.firstTick -= file.firstTick % (file.beatsPerBar * kBeat);
    }
    std::vector<Chord> chords;
    if (relative) {
        AnalyseHarmony();
        std::lock_guard<std::mutex> results(mResultsLock);
        for (int32 i = 0; i < mResults.chords.CountItems(); ++i)
            chords.push_back(*mResults.chords.ItemAt(i));
    }
    std::lock_guard<std::mutex> hold(mFileLock);
    const int64 d = file.division > 0 ? file.division : 96;
    const int32 length = int32(std::clamp<int64>((file.endTick + d - 1) / d * kBeat, 0, kWholeRange));
    // Read after AnalyseHarmony on purpose: TakeResult replaces file.firstTick, so the relative
    // route trims by the analysis's first tick and the absolute route by the bar line found above.
    const int32 first = file.firstTick;
    std::unique_ptr<Song> song(NewMidiSkeletonSong(FileNamePart(path).c_str(), length));
    SongFragment* root = song->GetRoot();
    root->tempo = file.tempo < 10.0f || file.tempo > 600.0f ? 120.0f : file.tempo;
    root->beatsPerBar = file.beatsPerBar < 2 ? 4 : file.beatsPerBar;
    SetRootScale(root, nullptr, false);
    song->InvalidateAll();
    song->UpdateStructure();
    for (const Chord& chord : chords)
        song->InsertFragment(chord.start, ChordSection(song.get(), chord));
    if (!chords.empty()) {
        song->InvalidateAll();
        song->UpdateStructure();
    }
    for (const auto& record : file.tracks)
        if (record->import != 0 && !record->IsPercussion())
            MakeMelodicTrack(song.get(), *record, false, first, length);
    BuildDrumTracks(song.get(), false, first, length, 0);
    if (relative) {
        for (const auto& record : file.tracks) {
            // Drum phrases stay absolute, because their note numbers choose drum sounds and must
            // not follow the chords.
            if (record->IsPercussion() || record->track == nullptr)
                continue;
            for (int32 i = 0; i < record->track->TrackPhraseCount(); ++i)
                record->track->ConvertPhraseToRelative(kChordRelativeMode, record->track->TrackPhraseAt(i));
        }
    }
    return song.release();
}

// The song belongs to the cache and lasts until a later request reads a file again. The lock is
// free once this returns, so work that must exclude other requests goes through UseImportedFile.
Song* MidiImporter::ImportFile(const char* filePath, bool relative, std::string* alert) {
    DropCache& cache = Drops();
    std::lock_guard<std::mutex> hold(cache.lock);
    return ImportFileLocked(filePath, relative, alert);
}

// Runs use while the cache is locked, so no other request can replace the song meanwhile. The lock
// is not recursive: use must not call the drop functions of this class. Returns false, without
// calling use, when the file was refused.
bool MidiImporter::UseImportedFile(const char* filePath, bool relative, std::string* alert,
                                   const std::function<void(Song& song)>& use) {
    DropCache& cache = Drops();
    std::lock_guard<std::mutex> hold(cache.lock);
    Song* song = ImportFileLocked(filePath, relative, alert);
    if (song == nullptr)
        return false;
    if (use)
        use(*song);
    return true;
}

// The caller must hold the cache's lock. Answers from the cache when path, size and modification
// time all match, and otherwise reads the file again.
Song* MidiImporter::ImportFileLocked(const char* filePath, bool relative, std::string* alert) {
    DropCache& cache = Drops();
    if (alert != nullptr)
        alert->clear();
    // Dropping the context is enough: the comparison below then fails, and both songs go too.
    if (cache.forget.exchange(false))
        cache.context.reset();
    struct stat info = {};
    // A file that cannot be examined never counts as the same, so reading is tried each time and
    // the alert is filled each time.
    const bool exists = filePath != nullptr && ::stat(filePath, &info) == 0;
    const int64 size = exists ? int64(info.st_size) : -1;
    const int64 modified = exists ? int64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec : -1;
    const bool same = cache.context != nullptr && exists && cache.context->path == filePath &&
                      cache.size == size && cache.modified == modified;
    if (!same) {
        cache.context.reset();
        cache.absolute.reset();
        cache.relative.reset();
        // Filled outside the cache and moved in only after a read without warnings, so a refused
        // file leaves the cache empty instead of half filled.
        auto context = std::make_unique<MidiImporter>(kDropContextName, nullptr, false);
        context->skipPreferences = true;
        context->path = filePath != nullptr ? filePath : "";
        ++cache.reads;
        // The alert names the file it speaks of.
        const auto refuse = [&](const std::string& text) {
            if (alert != nullptr) {
                *alert = FileNamePart(context->path) + ":\n" + text;
                while (!alert->empty() && alert->back() == '\n')
                    alert->pop_back();
            }
            return nullptr;
        };
        if (!context->file.ReadFile(filePath))
            return refuse(context->file.warnings.empty() ? kCouldNotOpen : context->file.warnings);
        // Stricter than Open: a file that could be read but gave warnings is refused as well.
        if (!context->file.warnings.empty())
            return refuse(context->file.warnings);
        cache.context = std::move(context);
        cache.size = size;
        cache.modified = modified;
    }
    // Both kinds share one context, so asking for the second kind builds a song without reading
    // the file again.
    std::unique_ptr<Song>& result = relative ? cache.relative : cache.absolute;
    if (result == nullptr)
        result.reset(cache.context->BuildComposition(relative));
    return result.get();
}

// Looks through at most kDropCandidateTracks tracks and copies the first phrase of the first track
// that has one; null when none has. The cached song is left unchanged.
std::unique_ptr<Phrase> MidiImporter::FirstDroppedPhrase(Song& song, int32 at) {
    const int32 tracks = std::min(song.CountTracks(), kDropCandidateTracks);
    for (int32 t = 0; t < tracks; ++t) {
        Track* track = song.TrackAt(t);
        if (track == nullptr || track->TrackPhraseCount() == 0)
            continue;
        std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*track->TrackPhraseAt(0), false);
        copy->PrepareEditBase();
        copy->SetStart(at);
        // Clears the links to track and source, so the copy does not point into a song that the
        // cache may free.
        copy->track = nullptr;
        copy->source = nullptr;
        return copy;
    }
    return nullptr;
}

void MidiImporter::FreeDropContext() {
    DropCache& cache = Drops();
    // The window thread calls this before its own drags: it never waits for a read under way.
    std::unique_lock<std::mutex> hold(cache.lock, std::try_to_lock);
    if (!hold.owns_lock()) {
        // The next request picks this up in ImportFileLocked, before it compares files.
        cache.forget = true;
        return;
    }
    cache.forget = false;
    // Only the context goes now; the songs stay until the next request, so a pointer from
    // ImportFile outlives this call.
    cache.context.reset();
}

// Counts attempts to read, refused files included; answers from the cache do not raise it. Waits
// for a read under way.
int32 MidiImporter::DropReads() {
    DropCache& cache = Drops();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.reads;
}
