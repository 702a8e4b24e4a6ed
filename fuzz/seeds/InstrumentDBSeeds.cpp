/*
 * Writes a MIDI, a SoundFont and a plugin instrument as database text, and adds a hand-written
 * text with a line that has no name. Quiet instrument sources are current while this runs, and the
 * earlier ones are put back at the end.
 */
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/QuietInstrumentSources.h"

#include <string>

namespace {

// The caller owns the result; fields not set here keep their constructed values.
Instrument* Make(uint32 kind, const char* name, const char* file, int32 program, int32 bank) {
    auto* instrument = new Instrument();
    instrument->kind = kind;
    instrument->name.SetTo(name);
    instrument->file.SetTo(file);
    instrument->program = program;
    instrument->bank_msb = bank;
    instrument->category.SetTo("Piano");
    instrument->function = 19;
    return instrument;
}

} // namespace

VELLATONE_FUZZ_SEEDS(InstrumentDB) {
    QuietInstrumentSources sources;
    InstrumentSources* previous = InstrumentSources::SetCurrent(&sources);
    // The SoundFont below refers to its source by index 0, so the folder is looked up first.
    sources.FolderIndex("/usr/share/sounds/sf2");
    InstrumentDB library(nullptr);
    Instrument* midi = Make(Instrument::kMidi, "Acoustic Piano", "", 0, -1);
    Instrument* soundFont = Make(Instrument::kSoundFont, "Steel \"Guitar\"", "GM.sf2", 25, 0);
    soundFont->source_index = 0;
    soundFont->chord = 1;
    Instrument* plugin = Make(Instrument::kVSTi, "Pad (VSTi)", "Synth.so", 4, 2);
    plugin->send_bank_select = 1;
    plugin->bank_lsb = 7;
    plugin->chunk.SetTo("Synth-Pad (VSTi).qvVSTI");
    plugin->chunk_channel = 3;
    PropertyList out;
    library.WriteHeader(&out);
    out.AddText("vstiplugin=\"/usr/lib/vst/Synth.so\"; create_new_instance=0; preset_selection=0; ");
    out.EndLine();
    for (Instrument* instrument : {midi, soundFont, plugin}) {
        Record2 record;
        record.object = instrument;
        record.taglist = TagSetParse("mood=warm; @live; _note=37; ");
        // The vstiplugin line was put in by hand above, so the library is told the preamble is
        // already there.
        library.preamble_written = 1;
        library.WriteRecord(&record, &out);
        out.EndLine();
        // The instrument is taken out of the record before it is deleted, so the record does not
        // keep a dangling pointer.
        record.object = nullptr;
        delete instrument;
    }
    seeds.Add("three-kinds", std::string(out.Text(), size_t(out.TextLength())));
    seeds.Add("no-name", std::string("kind=SF2; _file=\"x.sf2\"; \r\nname=\"After\"; kind=VSTICHUNK; \r\n"));
    InstrumentSources::SetCurrent(previous);
}
