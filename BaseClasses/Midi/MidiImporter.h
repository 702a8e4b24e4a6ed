#pragma once
// MidiImporter: the context "midiimporter" that owns one parsed MIDI file, the results of its harmony
// analysis and the import options, and builds compositions from it: the import page's builder (every
// option, chords on the master track, per-track conversion, phrase detection) and the drop builder
// (fewer options, absolute or chord-relative). A second importer, the drop context, serves drops through
// ImportFile and keeps the file's two built forms.
//
// Threads: Open, the builders and ImportFile may run on any thread but the window's; the harmony analysis
// that track flag changes ask for runs on a worker of its own ("async"), fills a result privately and
// swaps it in only when it completed. The builders wait for a running analysis first.

#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Midi/ImportedMidiFile.h"
#include "BaseClasses/Midi/MidiHarmony.h"
#include "CORVEX/ApplicationKit/Context.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Song;
class Track;
class Phrase;
class PhraseDefinition;
class Instrument;

// The global options of the phrase detection, read afresh at every detection.
struct MidiImportOptions {
    static constexpr int32 kPhraseSizeNone = 0;
    static constexpr int32 kPhraseSizeOneBar = 1;
    static constexpr int32 kPhraseSizeTwoBars = 2;
    // "Preferred Phrase Size", "Minimum Note Count In A Phrase" (read by nothing),
    // "Minimum Phrase Length (Beats)", "Maximum Phrase Length (Beats)", "Use Ghost Phrases".
    static std::atomic<int32> preferredPhraseSize;
    static std::atomic<int32> minimumNoteCount;
    static std::atomic<int32> minimumPhraseLength;
    static std::atomic<int32> maximumPhraseLength;
    static std::atomic<int32> useGhostPhrases;
};

class MidiImporter : public Context {
public:
    static constexpr const char* kContextName = "midiimporter";
    static constexpr const char* kDropContextName = "MIDI Drop Context";
    static constexpr const char* kCouldNotOpen = "The requested MIDI file could not be opened.";
    // "use_instrument"
    static constexpr int32 kInstrumentPiano = 0;
    static constexpr int32 kInstrumentNoPatchChange = 1;
    static constexpr int32 kInstrumentGeneralMidi = 2;
    static constexpr int32 kInstrumentSoundFont = 3;
    // "channel_10_option"
    static constexpr int32 kDrumsIntact = 0;
    static constexpr int32 kDrumsSplit = 1;
    static constexpr int32 kDrumsJoined = 2;

    // Registers the six options with their defaults, then (loadStored) takes the stored choices.
    MidiImporter(const char* name, Context* parent, bool loadStored);
    ~MidiImporter() override;
    MidiImporter(const MidiImporter&) = delete;
    MidiImporter& operator=(const MidiImporter&) = delete;

    void WillSavePreferences() override;
    // Hands the message to onMessage (the import page's handler); 0 without one.
    int32 MessageReceived(CxMessage* message) override;
    std::function<int32(CxMessage*)> onMessage;
    // Called on the worker after an asynchronous analysis swapped in its results.
    std::function<void()> onAnalysed;

    // Resets the model, reads the file, runs the statistics and the harmony analysis. The message is the
    // reader's warnings, or kCouldNotOpen; the tracks that were read stay. False when nothing was read.
    bool Open(const char* filePath, std::string& message);
    // Empties the model and the results (the warnings stay).
    void Reset();

    // The analysis on the calling thread, replacing the results.
    void AnalyseHarmony();
    // Asks for a fresh analysis on the worker and returns at once: a running one is cancelled and this
    // request starts when it has ended (one request waits at most).
    void StartAnalysis();
    // Until no analysis runs or waits.
    void WaitForAnalysis();
    bool AnalysisRunning();
    // Track flags, changed against the worker's snapshot of the model.
    void SetTrackImport(int32 index, bool on);
    void SetTrackAnalyse(int32 index, bool on);
    void SetTrackConvert(int32 index, uint32 mode);

    // The import page's builder: a new composition, or (current given) the tracks built for adding to the
    // current composition, in a composition of their own that HandOverTracks empties into it. A cancel
    // stops it within milliseconds with null.
    Song* ImportTracks(Song* current, ImportCancel cancel = {});
    // Moves the tracks of such a holder into the composition (whose lock the caller holds), each with a
    // new id of that composition. Returns the number moved.
    static int32 HandOverTracks(Song* holder, Song* into);
    // The drop builder; the caller owns the composition.
    Song* BuildComposition(bool relative);

    // The drop cache: the composition built from the file for a drop, read once per path, size and
    // modification time; the composition stays the cache's until another file is asked for. Null after a
    // failure, with the text to show in alert.
    static Song* ImportFile(const char* filePath, bool relative, std::string* alert);
    // The same, with the composition handed to use under the cache's lock, so that an import of another
    // path on another thread cannot free it meanwhile. False (use not called) after a failure.
    static bool UseImportedFile(const char* filePath, bool relative, std::string* alert,
                                const std::function<void(Song& song)>& use);
    // Forgets the drop context at once, or, while another thread uses the cache, at the next request:
    // it never waits.
    static void FreeDropContext();
    // What a drop takes of a built composition: a copy of the first phrase of the first of its first
    // kDropCandidateTracks tracks that holds one, ready to edit, started at the tick and belonging to no
    // track; null when none holds a phrase.
    static constexpr int32 kDropCandidateTracks = 16;
    static std::unique_ptr<Phrase> FirstDroppedPhrase(Song& song, int32 at);
    // Drop-context reads so far (tests).
    static int32 DropReads();

    // The results, under their lock; the copy is the caller's.
    struct Snapshot {
        std::vector<Chord> chords;
        std::vector<std::string> scales; // readable names
        std::vector<Scale> scaleRecords; // the same scales
        std::string message;
        std::string info;
        bool canTrim = false;
    };
    Snapshot Results();
    // Scales of the result; index 0 the best. Under the results lock.
    int32 CountScales();

    // Options (registered members).
    int32 trimSilence = 0;
    int32 autoDetectPhrases = 1;
    int32 linesPerPart = 4;
    int32 barsPerLine = 4;
    int32 useInstrument = kInstrumentSoundFont;
    int32 channel10Option = kDrumsIntact;
    // The stored values of MidiImportOptions, in its order: kept in this context's preference group and
    // copied into the options when loaded and whenever the settings change them (StoreGlobalOptions).
    int32 globalOptions[5] = {1, 3, 3, 8, 0};
    void StoreGlobalOptions();
    // The chosen detected scale; the "Scale Detection:" mode; the timing tolerance in ticks.
    int32 scaleIndex = 0;
    uint32 scaleDetection = 0;
    int32 imprecision = -1;
    // The "Use GM SoundFont:" group; empty without a choice.
    std::string soundFontGroup;
    bool hosted = false;
    // Row height of new melodic tracks; 0 keeps the track's own.
    int32 newTrackHeight = 0;
    // What the shell does to every new track. selectSound replaces the program selection on the track's
    // output (the instrument sources' program change or SoundFont preset), which imports and drops make.
    std::function<void(Track*)> prepareTrack;
    std::function<void(Track*, bool drum)> selectSound;

    std::string path;
    std::string lastImportedName;
    // Whether the last ImportTracks built the file imported before it.
    bool lastReimport = false;
    std::string midiFolder;
    ImportedMidiFile file;
    // The drum map given to channel 10 tracks: a copy the importer owns.
    DrumMap drumMap;
    void SetDrumMap(const DrumMap& map);

private:
    // ImportFile's work, with the cache's lock held by the caller.
    static Song* ImportFileLocked(const char* filePath, bool relative, std::string* alert);
    MidiHarmonyOptions HarmonyOptions() const;
    void RunAnalysisWorker();
    void TakeResult(MidiHarmonyResult& fresh);
    Track* MakeMelodicTrack(Song* song, ImportedMidiTrack& record, bool dialog, int32 first, int32 length);
    Track* MakeDrumTrack(Song* song, const char* name, bool dialog, bool joined = false);
    // The found instrument's sound on the new track's channel; nothing when none was found.
    void SelectSound(Track* track, bool drum, bool found);
    void AddDrumPhrase(Track* track, const std::vector<PhraseNote>& notes, int32 length, bool sort);
    const Instrument* ChooseInstrument(const ImportedMidiTrack* record, bool drum, bool dialog,
                                       bool joined = false);
    void ImportControllers(Track* track, const ImportedMidiTrack& record, int32 first);
    PhraseNote NoteOf(const ImportedMidiEvent& event, bool dialog, int32 first, bool& keep) const;
    void BuildDrumTracks(Song* song, bool dialog, int32 first, int32 length, int32 lineLength);

    std::mutex mFileLock; // the records' flags against the worker's snapshot
    std::mutex mResultsLock;
    MidiHarmonyResult mResults;
    std::mutex mRunLock;
    std::condition_variable mRunDone;
    bool mRunning = false;
    bool mPending = false;
    std::atomic<bool> mCancel{false};
    std::thread mWorker;
};

// Phrase detection over one track: passages that repeat become groups of phrases, the rest is cut at
// the preferred size or at lengths whose ends cut no note. Every note of the track ends in exactly one
// phrase and the phrases do not overlap. False when cancelled, the track then as it was. The caller
// brings the track up to date (Track::UpdateRange) once it holds the phrases.
bool DetectTrackPhrases(Track* track, int32 barUnit, ImportCancel cancel = {});
// The same over several tracks, their searches side by side on up to as many threads as the processor
// has cores (a track's phrases depend on its own notes alone); the tracks then take their phrases in
// order. False when cancelled, every track then as it was. A cancel's looks are taken one at a time, so
// that the look that sees the cancel is the last one.
// With taken, each track takes its phrases as soon as its search ends and taken is called for it, on
// the calling thread, while the other searches go on; the phrase ids are those taking them in order
// gives. A cancel then leaves the tracks that took theirs changed.
bool DetectTracksPhrases(const std::vector<Track*>& tracks, int32 barUnit, ImportCancel cancel = {},
                         const std::function<void(Track*)>& taken = {});
// The detection of one source phrase: the phrases found are appended to out (not yet a track's), named
// after name ("MIDI" when empty) and the counter, which runs on. False when cancelled.
bool DetectPhrases(Phrase& source, const std::string& name, int32 barUnit, int32& counter,
                   std::vector<std::unique_ptr<Phrase>>& out, ImportCancel cancel = {});
// 0 different, 1 repeat, 2 variation; times relative to each passage's start.
int32 ComparePassages(const std::vector<PhraseNote>& a, const std::vector<PhraseNote>& b);

// A new composition of the name: one part holding one line holding one "Major" section (the intervals 0,
// 4, 7 on the default root) of length ticks, the skeleton the builders insert their chord sections into.
Song* NewMidiSkeletonSong(const char* name, int32 length);
