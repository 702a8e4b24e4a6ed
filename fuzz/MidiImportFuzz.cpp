// The importer's reader and both builders, and the conversion's model and builder: any input reads and
// builds without a fault, within the composition's range, and a refused file leaves no records. The
// compositions built are rendered over their first bars, as playing an import renders them.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Midi/MidiFileModel.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "fuzz/FuzzSupport.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static StandardHarmonyLibraries* libraries = new StandardHarmonyLibraries();
    (void)libraries;
    MidiImporter importer("midiimporter", nullptr, false);
    importer.imprecision = 24;
    const bool read = importer.file.Read(data, size);
    FUZZ_CHECK(read || importer.file.CountTracks() == 0);
    FUZZ_CHECK(read || !importer.file.warnings.empty());
    importer.file.ComputeTrackStatistics();
    for (const auto& track : importer.file.tracks)
        for (const ImportedMidiEvent& note : track->notes)
            FUZZ_CHECK(importer.file.ToProgramTicks(note.tick) < ImportedMidiFile::kMaxProgramTick);
    importer.AnalyseHarmony();
    std::unique_ptr<Song> dialog(importer.ImportTracks(nullptr));
    FUZZ_CHECK(dialog != nullptr);
    std::unique_ptr<Song> relative(importer.BuildComposition(true));
    FUZZ_CHECK(relative != nullptr);
    for (Song* built : {dialog.get(), relative.get()}) {
        built->InvalidateAll();
        built->RenderRange(0, 4 * 1024, 0, false);
    }

    MidiFileModel model;
    model.Read(data, size);
    std::unique_ptr<Song> converted(BuildSongFromMidiModel(model, true));
    FUZZ_CHECK(converted != nullptr || model.division < 1 || model.CountTracks() > 0);
    if (converted != nullptr) {
        FUZZ_CHECK(converted->CountTracks() == model.CountTracks());
        for (int32 i = 0; i < model.CountTracks(); ++i)
            FUZZ_CHECK(model.TrackAt(i)->track == converted->TrackAt(i));
        converted->InvalidateAll();
        converted->RenderRange(0, 4 * 1024, 0, false);
    }
    return 0;
}
