// The voicing track's presses: a chord tone switched on or off in the section's voicing, and with Ctrl a
// pitch class added to or removed from the section's chord.

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32 kSecondaryButton = 2;
constexpr int32 kPreviewChanges = 1;
constexpr int32 kPreviewBackground = 2;
constexpr int32 kWholeSong = 8388607;

int32 PitchClass(int32 pitch) {
    return ((pitch % 12) + 12) % 12;
}

const Scale* ScaleOf(const SongFragment* section) {
    const Scale* scale = section->GetScale();
    return scale != nullptr ? scale : &SongFragment::DefaultScale();
}

} // namespace

HarmonySpan* ChordVoicingEditorElement::FindSpanAt(int32 tick) {
    return const_cast<HarmonySpan*>(SpanAtTick(tick));
}

void ChordVoicingEditorElement::Refuse(CxPoint at, const char* text) {
    if (services.refuse)
        services.refuse(at, text);
}

void ChordVoicingEditorElement::MouseDown(CxPoint point, uint32 buttons, int32, uint32) {
    if (buttons == kSecondaryButton)
        return;
    const CxRect frame = Frame();
    if (point.y < frame.top || point.y > frame.bottom)
        return;
    // Rows above 127 or below 0 (the margin rows at either end) are no pitch.
    const int32 pitch = YToPitch(point.y);
    if (pitch < 0 || pitch > 127)
        return;
    HarmonySpan* span = FindSpanAt(XToTick(point.x));
    if (span == nullptr || span->fragment == nullptr)
        return;
    SongFragment* section = span->fragment;
    // Spans are a copy of the composition taken at the last rebuild: a section that left it is not touched.
    if (services.sectionShown && !services.sectionShown(section))
        return;
    const bool ctrl = (GetModifierKeys() & kModifierControl) != 0;
    bool changed = false;
    if (span->degreeByPitch[pitch] == 0) {
        if (ctrl) {
            changed = EditChordNotes(*span, pitch, true);
        } else if ((services.previewBits & kPreviewBackground) != 0 && services.preview) {
            Chord copy(section->chord);
            const CxString text = copy.VoicingText();
            copy.SetVoicing(text);
            copy.Render(ScaleOf(section));
            services.preview(copy, ScaleOf(section));
        }
    } else if (ctrl) {
        if (section->chord.UsedNoteCount() <= 2) {
            Refuse(point, kTwoNotesText);
            return;
        }
        changed = EditChordNotes(*span, pitch, false);
    } else if (span->voicedByPitch[pitch] == 0) {
        span->voicedByPitch[pitch] = 1;
        changed = true;
    } else {
        const int32 voiced =
            int32(std::count_if(std::begin(span->voicedByPitch), std::end(span->voicedByPitch),
                                [](uint8 on) { return on != 0; }));
        if (voiced <= 2) {
            Refuse(point, kTwoVoicedText);
            return;
        }
        span->voicedByPitch[pitch] = 0;
        changed = true;
    }
    if (Song* song = section->song)
        if (SongFragment* root = song->GetRoot())
            root->ClearSelection();
    section->selected = 1;
    if (!changed) {
        if (services.selectionChanged)
            services.selectionChanged();
        return;
    }
    chordDataChanged = true;
    ApplyVoicing(*span, ctrl && span->degreeByPitch[pitch] == 0 ? pitch : -1);
}

bool ChordVoicingEditorElement::EditChordNotes(HarmonySpan& span, int32 pitch, bool add) {
    SongFragment* section = span.fragment;
    const Scale* scale = ScaleOf(section);
    const Chord* inForce = section->GetChord();
    if (inForce == nullptr)
        return false;
    Chord copy(*inForce);
    const bool byDegrees = copy.degree != 0;
    copy.FromScaleDegrees(scale, false);
    if (add) {
        // A chord holds at most 32 notes: a full one takes no more.
        if (copy.UsedNoteCount() >= Chord::kMaxNotes)
            return false;
        const int16 interval = int16(PitchClass(pitch - copy.base + 120));
        if (copy.HasInterval(interval))
            return false;
        copy.AddInterval(interval);
    } else {
        // A press that matches no chord note leaves the chord and its voicing as they are.
        const int32 index = inForce->NoteIndexOfPitchClass(int16(pitch), scale);
        if (index < 0 || index >= inForce->UsedNoteCount())
            return false;
        copy.RemoveInterval(copy.notes[index]);
    }
    Chord result;
    if (const ChordLibrary* library = ChordLibrary::Current())
        library->AddUserDefinedChord(copy, result);
    else
        result = copy;
    if (result.UsedNoteCount() == 0)
        return false;
    if (byDegrees)
        result.ToScaleDegrees(scale, false);
    // The library's chord comes without an octave: the section keeps its own.
    const int32 octave = section->chord.Octave();
    section->chord.ChangeChord(result, true);
    section->chord.SetOctave(octave);
    return true;
}

void ChordVoicingEditorElement::ApplyVoicing(HarmonySpan& span, int32 addedPitch) {
    SongFragment* section = span.fragment;
    const Scale* scale = ScaleOf(section);
    Chord& chord = section->chord;
    chord.Render(scale);
    const int32 notes =
        std::clamp(std::min(chord.UsedNoteCount(), chord.pitchcount), 0, int32(Chord::kMaxNotes));
    // The tones numbered for the chord as it is now (a chord edit renumbers them); a voiced pitch whose
    // class left the chord sounds no more, an added one sounds where it was clicked.
    int32 degreeByClass[12] = {};
    for (int32 i = 0; i < notes; ++i)
        degreeByClass[PitchClass(chord.pitches[i])] = 2 * i + 1;
    if (addedPitch >= 0 && addedPitch < 128)
        span.voicedByPitch[addedPitch] = 1;
    std::vector<VoicingKey> keys;
    for (int32 pitch = 0; pitch < 128; ++pitch) {
        const int32 degree = degreeByClass[PitchClass(pitch)];
        if (span.voicedByPitch[pitch] == 0 || degree == 0)
            continue;
        keys.push_back({degree, VoicingOctaveOffset(pitch, chord.pitches[(degree - 1) / 2])});
    }
    CxString text = chord.VoicingText();
    if (!keys.empty())
        SetVoicingSectionForCount(
            text, WriteVoicingSection(keys.data(), int32(keys.size()), notes, std::min(7, notes)));
    RenameVoicing(text, "Custom");
    chord.SetVoicing(text);
    chord.Render(scale);
    chord.UpdateSlashNote(scale);
    Chord copy(chord);
    if ((services.previewBits & kPreviewChanges) != 0 && services.preview)
        services.preview(copy, scale);
    if (Song* song = section->song) {
        song->InvalidateChordDependentPhrases(section);
        song->InvalidateRange(0, kWholeSong, true);
    }
    const char* name = copy.NameText(15, scale);
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    if (services.chordChanged)
        services.chordChanged(section, step.c_str());
}
