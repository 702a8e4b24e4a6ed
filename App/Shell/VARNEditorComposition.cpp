// The composition "New Composition" gives and the start-up falls back to: chord sections of a bar each on
// C, F, G, C, one track, all shaped by the "new composition" and new-track settings.
#include "App/Shell/VARNEditor.h"

#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "CORVEX/UtilityKit/CxLock.h"

namespace {

// Semitones above C: 0 is C, 5 is F and 7 is G.
constexpr int16 kSectionRoots[4] = {0, 5, 7, 0};

} // namespace

// A hosted run gets the library's default instrument whatever the setting says. Otherwise the
// setting picks a lookup, and a lookup that finds nothing, or a setting outside 0 to 4, also ends
// at the default. gInstrumentDB must not be null; NewDefaultComposition checks that and takes the
// library's lock, if it has one, before calling.
const Instrument* ChooseNewTrackInstrument(const ShellServices& editor) {
    InstrumentDB& library = *gInstrumentDB;
    if (editor.IsHosted())
        return library.DefaultInstrument();
    const Instrument* chosen = nullptr;
    switch (editor.WindowSettings().default_instrument_for_new_tracks) {
    case 0:
        chosen = library.FindInstrument("DERoviv.oz2", "Piano");
        break;
    case 1:
        chosen = library.FindGeneralMidiProgram(0);
        break;
    case 2:
        chosen = library.FindGeneralMidiProgram(-1);
        break;
    case 3: {
        // Case 3 reuses the instrument set for the chord preview, found by its group and name.
        const PreviewChannel& chord = editor.Preferences().previews[EditorPreferences::kChordPreview];
        chosen = library.FindInstrument(chord.group.Text(), chord.instrument.Text());
        break;
    }
    case 4:
        chosen = library.FindInstrument("GeneralUser GS-QV.sf2", "Stereo Grand");
        break;
    default:
        break;
    }
    return chosen != nullptr ? chosen : library.DefaultInstrument();
}

// Builds the tree of root, part, line and sections first, then the scale, the track and the
// optional chord conversion. The song is returned as a raw pointer that is not kept here, so the
// caller takes it over.
Song* VARNEditor::NewDefaultComposition() {
    const EditorPreferences& p = prefs;
    auto* song = new Song();
    song->SetName("Untitled");
    song->SetComposer(p.last_comp.c_str());
    song->SetFilePath(nullptr);

    SongFragment* root = song->GetRoot();
    root->tempo = mHosted ? -2.0f : float(p.new_deftmp);
    root->beatsPerBar = mHosted ? -2 : p.new_defbeat;

    auto* part = new SongFragment();
    part->SetName("Part 1");
    root->AddChild(part);
    auto* line = new SongFragment();
    line->SetName("Line 1");
    part->AddChild(line);
    // A length of zero or less gives a line without sections, and the division by new_deflen below
    // is then never reached.
    for (int32 i = 0; i < p.new_deflen; ++i) {
        auto* section = new SongFragment();
        // Names run AA, AB up to AZ, and the 27th section starts again at AA.
        const char name[3] = {'A', char('A' + (i % 26)), '\0'};
        section->SetName(name);
        // The length comes from the preference, not from root->beatsPerBar, which is negative in a
        // hosted run.
        section->length = p.new_defbeat * Song::kTicksPerBeat;
        // GetChord fills the section's chord and returns 0 on success. If chords are turned off,
        // the library is missing or the lookup fails, the section stays but its chord is disabled.
        if (p.new_defnochd <= 0 && gChordDB != nullptr && gChordDB->GetChord("Major", &section->chord) == 0) {
            // Spreads the four roots evenly over the sections. With 8 sections each root covers
            // two; with 6 the indexes are 0, 0, 1, 2, 2, 3, giving C, C, F, G, G, C.
            const int32 index = int32(float(i) * 4.0f / float(p.new_deflen));
            // The clamp keeps the table read in range even if float rounding brings the index to
            // 4.
            section->chord.SetRoot(kSectionRoots[index < 0 ? 0 : index > 3 ? 3 : index]);
        } else {
            section->chord.enabled = false;
        }
        line->AddChild(section);
    }
    song->InvalidateAll();
    root->scale.SetByName("Major", 0);
    root->ruleSetName = "Default Major Scale Rules";

    const Instrument* instrument = nullptr;
    if (gInstrumentDB != nullptr) {
        // A library lock kept by another thread leaves the choice to the track (its default instrument).
        CxAutoLock guard(gInstrumentDB->lock.get());
        // A library that has no lock at all may be read without one, hence the second test.
        if (guard.IsLocked() || gInstrumentDB->lock == nullptr)
            instrument = ChooseNewTrackInstrument(*this);
    }
    Track* track = song->CreateTrack(instrument, 0);
    if (track != nullptr) {
        // Without an articulation library the set number falls back to 0.
        const int32 generalMidi =
            gArticulationDB != nullptr ? int32(gArticulationDB->FindGeneralMidiSet()) : 0;
        if (p.setGM != 0 || settings.add_midi_volume_to_new_tracks != 0 ||
            settings.add_midi_pan_to_new_tracks != 0)
            track->SetControllerSet(generalMidi);
        // The lanes, Transpose and the Expression slider follow the new-track settings of the registry.
        ModelSettings::Set(ModelSetting::kAddMidiVolumeToNewTracks, settings.add_midi_volume_to_new_tracks);
        ModelSettings::Set(ModelSetting::kAddMidiPanToNewTracks, settings.add_midi_pan_to_new_tracks);
        ModelSettings::Set(ModelSetting::kAddTransposeToNewTracks, settings.add_transpose_to_new_tracks);
        ModelSettings::Set(ModelSetting::kAddExpressionSliderToNewTracks,
                           settings.add_expression_slider_to_new_tracks);
        // Comes after the settings are stored, so that the defaults applied to this track follow
        // the current values and not earlier ones.
        ApplyNewTrackDefaults(*track);
        track->SetName("{preset}");
        track->SetHeight(p.new_deftrk);
    }
    // Done last, since scale degrees depend on both the section chords and the root's scale set
    // above. The report is discarded.
    if (p.userelchd > 0) {
        CxString report;
        song->ConvertChordsToScaleDegrees(&report, 1);
    }
    return song;
}
