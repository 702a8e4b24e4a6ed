#pragma once
// MIDI files dropped on a track row of the song editor. Reading and building the file can take long, so it
// runs on a worker of its own ("async"), never on the window's threads: the worker copies the first phrase
// of the built composition and asks the window's looper to place it. There, under the view lock, the copy
// goes into the track (in the lane at the snapped drop tick; on the header from the track's start, after
// the track was emptied) as one undo step "MIDI file dropped". A track or composition that went away
// meanwhile takes nothing.

#include "App/PhraseEditorElement/MidiDropReader.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include "CORVEX/UtilityKit/CxPoint.h"

#include <string>
#include <vector>

class ChordProgression;
class Song;
class SongEditor;
class UILayer;
class UIWindow;

class SongEditorMidiDrops {
public:
    static constexpr const char* kEmptyTracks = "Empty tracks found in MIDI file";

    struct Request {
        std::string path;
        // Chords detected and the notes made chord-relative (Ctrl held at the drop).
        bool relative = false;
        // The header's drop: the track's phrases go first.
        bool replace = false;
        int32 tick = 0;
        int32 trackId = -1;
        const Song* song = nullptr;
    };

    explicit SongEditorMidiDrops(SongEditor* editor) : mEditor(editor) {}
    SongEditorMidiDrops(const SongEditorMidiDrops&) = delete;
    SongEditorMidiDrops& operator=(const SongEditorMidiDrops&) = delete;

    // Queues the drop and returns at once; the window's looper places the result.
    void Start(UIWindow* window, Request request);
    // Drops queued, being read, or read and not yet placed (tests wait for 0).
    int32 Pending() const { return mReader.Pending(); }

    // The reader the master track's chord strip shares.
    MidiDropReader& Reader() { return mReader; }

private:
    // On the window's looper, with the view lock held.
    void Place(const Request& request, MidiDropReader::Result& result);

    SongEditor* mEditor;
    MidiDropReader mReader;
};

// A MIDI file dragged over the master track shows the chords its harmony analysis finds as a strip of
// boxes, one per chord, as wide as the chord is long, following the pointer; with Ctrl the strip starts
// at the chord section under the pointer and each chord takes the length of the sections from there (the
// master track's harmonic rhythm). The file is read on a worker; until it arrives no strip shows. Dropped
// on the master track, the chords go in at the strip's tick as one step "Chords were dropped on the master
// track": as new sections with their own lengths, or with Ctrl into the sections from there on.
class SongEditorMidiChords {
public:
    static constexpr const char* kDroppedStep = "Chords were dropped on the master track";
    static constexpr const char* kCtrlHint =
        "Hold down Ctrl to preserve the harmonic\nrhythm of the master track!";

    explicit SongEditorMidiChords(SongEditor* editor) : mEditor(editor) {}
    ~SongEditorMidiChords();
    SongEditorMidiChords(const SongEditorMidiChords&) = delete;
    SongEditorMidiChords& operator=(const SongEditorMidiChords&) = delete;

    // A drag move over the master track at the (snapped) tick.
    void Update(const std::string& path, int32 tick, bool ctrl);
    // The same for a progression dragged from its browser: its own chords, no file to read.
    void UpdateProgression(const ChordProgression& progression, int32 tick, bool ctrl);
    // The drag left the master track: the strip goes; the file's chords are kept for its next visit.
    void Close();
    // The drop at the tick: the chords are laid now, or when the file arrives.
    void Drop(const std::string& path, int32 tick, bool ctrl);

    int32 Pending() const { return mReader.Pending(); }
    UILayer* Layer() const { return mLayer; }
    // How long the Ctrl hint shows, at the most.
    static constexpr int64 kHintHold = 5000000;
    // The Ctrl hint, shown above the first strip ever (the context's "holdownctrlmsg") for five seconds of
    // the window's clock, or until the strip closes.
    UILayer* Hint() const { return mHint; }
    // The chords the strip shows, with the lengths it shows them at.
    const std::vector<Chord>& Shown() const { return mShown; }
    int32 Tick() const { return mTick; }
    bool Anchored() const { return mAnchored; }

private:
    void StartRead(const std::string& path);
    void Landed(uint32 serial, MidiDropReader::Result& result);
    // Builds the strip at the tick (anchored: from the section there) and opens its layer.
    void Show(int32 tick, bool anchored);
    void RemoveLayer();
    void ShowHintOnce(CxPoint at);
    void RemoveHint();
    CxPoint PositionOf(int32 tick) const;
    void Lay(int32 tick, bool ctrl);

    SongEditor* mEditor;
    MidiDropReader mReader;
    std::string mPath;
    // The chords of mPath once read (own lengths); mLoaded says they are there.
    std::vector<Chord> mChords;
    bool mLoaded = false;
    bool mOpen = false;
    bool mWaiting = false;
    uint32 mSerial = 0;
    bool mCommit = false;
    bool mCommitCtrl = false;
    // The composition the drop was meant for: another one shown meanwhile takes nothing.
    const Song* mCommitSong = nullptr;
    int32 mTick = 0;
    bool mCtrl = false;
    bool mAnchored = false;
    int32 mAnchorStart = 0;
    int32 mAnchorEnd = 0;
    std::vector<Chord> mShown;
    UILayer* mLayer = nullptr;
    UILayer* mHint = nullptr;
    // The window closes the hint at this system time; until shortly before it the layer is still ours.
    int64 mHintDue = 0;
    bool mHintTimed = false;
};
