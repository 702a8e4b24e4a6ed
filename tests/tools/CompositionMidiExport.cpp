// Exports a composition (the file fixture's: a chord track and a drum track over repeated parts, tempo 96)
// with the song's own MIDI export, then prints what its tracks render: the tempo and every note-on at the
// file's 96 ticks per quarter, one a line ("<file track> <tick> note_on <channel> <key> <velocity>"), so
// an independent reader can check that the file holds the same notes, times and tempo.
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/SongFileFixtures.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.mid>\n", argv[0]);
        return 2;
    }
    StandardHarmonyLibraries harmony;
    Song song;
    songfixture::BuildFixtureSong(song);
    if (song.ExportMidiFile(argv[1], 0, 0) != 0)
        return 1;
    std::printf("division 96\n");
    std::printf("0 0 tempo %d\n", int(60000000.0f / song.GetRoot()->tempo + 0.5f));
    int32 fileTrack = 0;
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        Track* track = song.TrackAt(t);
        if (track->IsMuted())
            continue;
        ++fileTrack;
        // The export left the whole track's render in its list.
        MIDIEventList& list = track->GetEventList();
        const int32 channel = std::clamp(int32(track->GetMidiChannel()) - 1, 0, 15);
        for (int32 i = 0; i < list.CountEvents(); ++i) {
            const MIDIEvent& event = list.EventAt(i);
            if ((event.kind == 0 || (event.kind & 0xF0) == 0x90) && event.value > 0)
                std::printf("%d %lld note_on %d %d %d\n", int(fileTrack),
                            (long long)(int64(event.tick) * 3 / 8), int(channel), int(event.number & 0x7F),
                            int(event.value & 0x7F));
        }
    }
    return 0;
}
