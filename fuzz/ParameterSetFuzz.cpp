// The parameter-set state of a composition's plug-in: a block that reads is written again and reads
// back to the same records and program name.
#include "BaseClasses/Plugins/ParameterSet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(std::numeric_limits<int32>::max()))
        return 0;
    std::vector<ParameterRecord> parameters;
    std::string program;
    if (!ParameterSet::Read(data, int32(size), parameters, program)) {
        if (!parameters.empty() || !program.empty())
            std::abort();
        return 0;
    }
    std::vector<uint8> written = ParameterSet::Write(parameters, program.c_str());
    std::vector<ParameterRecord> again;
    std::string againProgram;
    if (!ParameterSet::Read(written.data(), int32(written.size()), again, againProgram))
        std::abort();
    if (again.size() != parameters.size() || againProgram != program)
        std::abort();
    for (size_t i = 0; i < again.size(); ++i) {
        const float a = again[i].value;
        const float b = parameters[i].value;
        // Compare the bits: a NaN is kept as it was.
        if (again[i].name != parameters[i].name || std::memcmp(&a, &b, sizeof a) != 0)
            std::abort();
    }
    return 0;
}
