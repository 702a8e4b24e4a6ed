#pragma once
// The notes a press in a piano roll lets the musician hear: the note a click selects, the notes a double
// click creates, the notes a drag carries to another pitch. The element hands them to the sink the main
// window installs (the audio engine's preview paths); without a sink nothing sounds. Calls come from the
// mouse worker and the window's thread, never from the render thread.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class Track;

class NoteAudition {
public:
    // The gestures that sound, as the "notepreview" setting's bits.
    static constexpr uint32 kSelection = 0x1;
    static constexpr uint32 kBandSelection = 0x2;
    static constexpr uint32 kCreation = 0x4;
    static constexpr uint32 kMoving = 0x8;

    // One note to sound: on its track's instrument, or on the preview instrument when the track is null
    // (the phrase editor), offset ticks after now.
    struct Note {
        Track* track = nullptr;
        int32 offset = 0;
        int32 length = 0;
        int32 pitch = 0;
        int32 velocity = 127;
        // A rhythm onset without a drum track sounds on the chord preview instrument.
        bool chordPreview = false;
    };

    virtual ~NoteAudition() = default;
    // Silences what sounded before: the song of the track, or the preview instrument for null.
    virtual void Silence(Track* track) = 0;
    virtual void Play(const Note& note) = 0;
    // While the phrase editor's own preview plays, its song carries the edits: no single notes then.
    virtual bool PreviewPlaying() const { return false; }
    // Whether the composition plays: a band drawn in the phrase editor then sounds nothing, whichever way.
    virtual bool SongPlaying() const { return false; }

    // The sink in use (null: silence); the caller keeps it alive while it is installed.
    static void Install(NoteAudition* sink);
    static NoteAudition* Installed();
    // Whether the settings let the gesture sound ("enablepreview" and the gesture's "notepreview" bit).
    static bool Allows(uint32 gesture);
    // Silences once per distinct track (the preview instrument for notes without one) unless silence is
    // false, then plays every sounding note; nothing when the gesture is not allowed, no sink is installed
    // or the list is empty. True when something was played.
    static bool Sound(uint32 gesture, const std::vector<Note>& notes, bool silence = true);
};
