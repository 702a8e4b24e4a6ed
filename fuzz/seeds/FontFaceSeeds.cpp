#include "CORVEX/UtilityKit/FileHelpers.h"
#include "fuzz/FuzzSeeds.h"

#include <cstdlib>

// There is no font writer in the program: the seeds are installed fonts, the small CFF face whole (it
// opens, so measuring and drawing run) and the head of a TrueType face (its table checks run).
VELLATONE_FUZZ_SEEDS(FontFace) {
    const char* files[] = {"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                           "/usr/share/fonts/opentype/freefont/FreeMonoBold.otf"};
    const char* names[] = {"truetype-head", "cff-head"};
    for (int i = 0; i < 2; ++i) {
        void* block = nullptr;
        const int32 size = ReadFileToBuffer(files[i], &block);
        if (size > 0)
            seeds.Add(names[i], block, size_t(i == 0 && size > 4096 ? 4096 : size));
        std::free(block);
    }
}
