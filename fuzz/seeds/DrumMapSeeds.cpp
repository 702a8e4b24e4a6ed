/*
 * Writes a General MIDI drum map as a binary block, then derives from it a truncated block and one
 * with an oversized note count.
 */
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSeeds.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<uint8_t> Block(const DrumMap& map) {
    CxBuffer out;
    map.Write(&out);
    return std::vector<uint8_t>(out.buffer, out.buffer + out.offset);
}

} // namespace

VELLATONE_FUZZ_SEEDS(DrumMap) {
    DrumMap map;
    // Nothing here deletes the notes, so the list is made their owner.
    map.notes.owns_notes = 1;
    std::snprintf(map.name, sizeof(map.name), "GeneralMIDI");
    for (int32 note = DrumMapDB::kFirstPercussionNote; note <= DrumMapDB::kLastPercussionNote; ++note) {
        auto* drum = new DrumNote();
        std::snprintf(drum->name, sizeof(drum->name), "%s", GeneralMidiPercussionName(note));
        drum->note = int16(note);
        drum->show = note <= 53 ? 1 : 0;
        map.notes.AddItem(drum);
    }
    const std::vector<uint8_t> whole = Block(map);
    seeds.Add("general-midi", whole);
    seeds.Add("cut", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3)));
    std::vector<uint8_t> huge = whole;
    // The name with its terminator takes 12 bytes after the first 4, so the count starts at 16.
    // The bytes FF FF FF 7F read as 2147483647 in little-endian order.
    const size_t countAt = 4 + sizeof("GeneralMIDI");
    huge[countAt] = huge[countAt + 1] = huge[countAt + 2] = 0xFF;
    huge[countAt + 3] = 0x7F;
    seeds.Add("huge-count", huge);
}
