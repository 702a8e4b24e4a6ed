#include "App/Shell/Pages/NoteShadingPreview.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Tracks/Track.h"

namespace {

constexpr uint64 kPreviewFlags = 0x180E2;
constexpr uint32 kBlue = 0xFF0000FF;
constexpr int32 kStep = 64;
constexpr int32 kBeat = 256;
// Note colour mode 11 with velocity shading.
constexpr uint32 kShadedColorMode = 0x8B;

} // namespace

NoteShadingPreview::NoteShadingPreview(float width)
    : PhraseEditorElement(kPreviewFlags, kModePreview),
      mTrack(std::make_unique<Track>(0, nullptr, nullptr, false)) {
    SetName("phrase_preview");
    PhraseDefinition notes;
    for (int32 start = 0; start < kLength; start += kStep) {
        // Velocity rises with the start: start x 127 / 1024, truncated.
        PhraseNote note(start, kStep, 60, int32(float(start) * 0.1240234375f));
        note.noteflags = PhraseNote::kAbsolute;
        note.noteindex = 60;
        note.pitch = 60;
        notes.AddNote(note);
    }
    mPhrase = std::make_unique<Phrase>(&notes);
    mPhrase->SetStart(0);
    mPhrase->SetLength(kLength);
    mTrack->SetColor(kBlue);
    mPhrase->track = mTrack.get();
    // The element paints the processed notes: a copy of the main ones, rendered below.
    mPhrase->processed.CopyFrom(mPhrase->definition, false);
    const Chord chord = Chord::ChordFromText("tmp");
    const Scale scale("Major", 0, nullptr);
    Phrase::RenderNotes(*mPhrase, 0, kLength, &chord, &scale, false, false, false);
    // The phrase alone: an element that lists tracks paints only their phrases, and this track holds none.
    AddPhrase(mPhrase.get());
    SetHeight(10);
    SetVisibleRange(0, (kLength + kBeat - 1) / kBeat * kBeat);
    SetWidth(width);
    SetMinRowCount(1);
    SetSnap(kStep);
    SetGrid(kStep);
    SetHelpText("Velocity Preview");
    SetNoteColorMode(kShadedColorMode);
}

NoteShadingPreview::~NoteShadingPreview() {
    // The element lists the phrase and the track without owning them.
    ClearContents();
}
