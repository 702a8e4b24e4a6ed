// Programs and state of an instance: program names, MIDI program names, program changes, and the state
// as the plug-in's chunk or as a parameter set of 40-byte records.
#include "BaseClasses/Plugins/VSTiInstance.h"

#include "BaseClasses/Plugins/ParameterSet.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr int32 kMaxCategoryDepth = 16;
constexpr uint8 kProgramChange = 0xC0;
constexpr uint8 kController = 0xB0;
constexpr uint8 kBankSelectMsb = 0;
constexpr uint8 kBankSelectLsb = 32;

void CopyCut(char* to, int32 room, const char* from) {
    if (!to || room <= 0)
        return;
    std::strncpy(to, from, size_t(room - 1));
    to[room - 1] = 0;
}

} // namespace

int32 VSTiInstance::GetProgramName(char* buffer, int32 bufferSize) {
    int32 program = int32(Dispatch(effGetProgram, 0, 0, nullptr));
    if (buffer && bufferSize > 0) {
        char scratch[kNameScratch + 1] = {};
        Dispatch(effGetProgramName, 0, 0, scratch);
        scratch[kNameScratch] = 0;
        CopyCut(buffer, bufferSize, scratch);
    }
    return program;
}

VstIntPtr VSTiInstance::SetProgram(int32 program) {
    VstIntPtr answer = Dispatch(effSetProgram, 0, program, nullptr);
    currentProgram = program;
    return answer;
}

void VSTiInstance::GetProgramNameIndexed(int32 index, char* name, int32 nameSize) {
    if (numPrograms < 1) {
        CopyCut(name, nameSize, "Default");
        return;
    }
    char scratch[kNameScratch + 1] = {};
    if (Dispatch(effGetProgramNameIndexed, index, 2, scratch) == 0) {
        Dispatch(effSetProgram, 0, index, nullptr);
        std::memset(scratch, 0, sizeof scratch);
        Dispatch(effGetProgramName, 0, 0, scratch);
    }
    scratch[kNameScratch] = 0;
    CopyCut(name, nameSize, scratch);
}

bool VSTiInstance::GetMidiProgramName(int32 index, int32 channel, MidiProgramName* program, char* path,
                                      int32 pathSize) {
    if (!program)
        return false;
    // The plug-in writes into a scratch larger than the record, as some overrun its name.
    union {
        MidiProgramName record;
        char room[kNameScratch];
    } scratch = {};
    scratch.record.thisProgramIndex = index;
    VstIntPtr count = Dispatch(effGetMidiProgramName, channel, 0, &scratch.record);
    scratch.record.name[sizeof scratch.record.name - 1] = 0;
    *program = scratch.record;
    if (count == 0 || index >= count || program->thisProgramIndex < 0)
        return false;
    if (path && pathSize > 0) {
        path[0] = 0;
        std::string chain;
        std::set<int32> visited;
        int32 category = program->parentCategoryIndex;
        for (int32 depth = 0; category >= 0 && depth < kMaxCategoryDepth && visited.insert(category).second;
             ++depth) {
            union {
                MidiProgramCategory record;
                char room[kNameScratch];
            } asked = {};
            asked.record.thisCategoryIndex = category;
            if (Dispatch(effGetMidiProgramCategory, channel, 0, &asked.record) < 1)
                break;
            asked.record.name[sizeof asked.record.name - 1] = 0;
            if (asked.record.name[0] == 0)
                break;
            chain = std::string(asked.record.name) + "/" + chain;
            category = asked.record.parentCategoryIndex;
        }
        CopyCut(path, pathSize, chain.c_str());
    }
    return true;
}

bool VSTiInstance::SendProgramChange(int32 program, int32 bankMsb, int32 bankLsb, uint8 channel) {
    if (!timedEvents.LockIfPermitted())
        return false;
    if (bankMsb >= 0)
        timedEvents.AddTimedEvent(0, kController | channel, kBankSelectMsb, uint8(bankMsb & 0x7F), channel);
    if (bankLsb >= 0)
        timedEvents.AddTimedEvent(0, kController | channel, kBankSelectLsb, uint8(bankLsb & 0x7F), channel);
    timedEvents.AddTimedEvent(0, kProgramChange | channel, uint8(program & 0x7F), 0, channel);
    timedEvents.Unlock();
    return true;
}

uint64 VSTiInstance::StateFingerprint(const uint8* data, int32 size) {
    uint64 hash = 14695981039346656037ull;
    auto mix = [&hash](uint8 byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (int32 i = 0; i < size; ++i)
        mix(data[i]);
    for (int32 shift = 0; shift < 32; shift += 8)
        mix(uint8(uint32(size) >> shift));
    return hash == 0 ? 1 : hash;
}

int32 VSTiInstance::GetState(std::vector<uint8>& state) {
    state.clear();
    if (programChunks) {
        void* chunk = nullptr;
        VstIntPtr size = Dispatch(effGetChunk, 0, 0, &chunk);
        if (!chunk || size <= 0 || size > VstIntPtr(INT32_MAX)) {
            stateChecksum = 0;
            return 0;
        }
        const auto* bytes = static_cast<const uint8*>(chunk);
        state.assign(bytes, bytes + size);
        stateChecksum = StateFingerprint(state.data(), int32(size));
        return int32(size);
    }
    stateChecksum = 0;
    if (numParams <= 0)
        return 0;
    std::vector<ParameterRecord> parameters(static_cast<size_t>(numParams));
    for (int32 i = 0; i < numParams; ++i) {
        char scratch[kNameScratch + 1] = {};
        Dispatch(effGetParameterProperties, i, 0, scratch);
        std::memset(scratch, 0, sizeof scratch);
        Dispatch(effGetParamName, i, 0, scratch);
        scratch[kNameScratch] = 0;
        parameters[size_t(i)].name = scratch;
        char ignored[kNameScratch + 1] = {};
        Dispatch(effGetParamLabel, i, 0, ignored);
        Dispatch(effGetParamDisplay, i, 0, ignored);
        parameters[size_t(i)].value = effect && effect->getParameter ? effect->getParameter(effect, i) : 0.0f;
    }
    Dispatch(effGetProgram, 0, 0, nullptr);
    char programName[kNameScratch + 1] = {};
    Dispatch(effGetProgramName, 0, 0, programName);
    programName[kNameScratch] = 0;
    state = ParameterSet::Write(parameters, programName);
    return int32(state.size());
}

void VSTiInstance::SetParameterByName(const char* name, float value, int32 hint) {
    if (!name || !effect || !effect->setParameter)
        return;
    auto nameOf = [this](int32 index, char* out) {
        std::memset(out, 0, kNameScratch + 1);
        Dispatch(effGetParamName, index, 0, out);
        out[kNameScratch] = 0;
    };
    char scratch[kNameScratch + 1];
    if (hint >= 0 && hint < numParams) {
        nameOf(hint, scratch);
        if (std::strcmp(scratch, name) == 0) {
            effect->setParameter(effect, hint, value);
            return;
        }
    }
    for (int32 i = 0; i < numParams; ++i) {
        nameOf(i, scratch);
        if (std::strcmp(scratch, name) == 0) {
            effect->setParameter(effect, i, value);
            return;
        }
    }
}

void VSTiInstance::SetState(const uint8* data, int32 size) {
    if (!data || size <= 0)
        return;
    uint64 fingerprint = StateFingerprint(data, size);
    if (stateChecksum != 0 && stateChecksum == fingerprint)
        return;
    stateChecksum = fingerprint;
    if (programChunks) {
        Dispatch(effSetChunk, 0, size, const_cast<uint8*>(data));
        return;
    }
    // Only whole records count; a block without its final record restores nothing.
    std::vector<ParameterRecord> parameters;
    std::string programName;
    if (!ParameterSet::Read(data, size, parameters, programName))
        return;
    for (size_t i = 0; i < parameters.size(); ++i)
        SetParameterByName(parameters[i].name.c_str(), parameters[i].value, int32(i));
    char name[kNameScratch] = {};
    std::strncpy(name, programName.c_str(), sizeof name - 1);
    Dispatch(effSetProgramName, 0, 0, name);
}
