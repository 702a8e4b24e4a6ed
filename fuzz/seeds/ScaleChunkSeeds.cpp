/*
 * Writes scales as chunks and seeds them: the default scale, a custom one, and three in a row.
 */
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSeeds.h"

namespace {

// All scales go into one buffer, so their chunks follow each other with nothing added between
// them.
void AddScales(FuzzSeedSink& seeds, const char* name, std::initializer_list<const Scale*> scales) {
    CxBuffer buffer;
    for (const Scale* scale : scales)
        scale->WriteChunk(buffer);
    seeds.Add(name, buffer.buffer, size_t(buffer.offset));
}

} // namespace

VELLATONE_FUZZ_SEEDS(ScaleChunk) {
    const Scale major;
    AddScales(seeds, "major", {&major});

    const int16 blues[] = {0, 3, 5, 6, 7, 10};
    // The count is passed apart from the array and has to match its six entries.
    Scale custom("Blues", 6, blues);
    custom.SetBase(4);
    custom.enabled = false;
    AddScales(seeds, "custom", {&custom});

    // Counting the major scale as mode 0, dorian is mode 1 and locrian mode 6.
    const Scale dorian(1);
    const Scale locrian(6);
    AddScales(seeds, "modes", {&dorian, &locrian, &major});
}
