#pragma once
// A MIDI backend for the program's engine that hands everything to a device set the test keeps, so the
// test still sees the devices after the clean-up has deleted the engine.

#include "Platform/MidiPorts.h"
#include "Platform/MidiPortsMemory.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SharedMidiPorts final : public MidiPorts {
public:
    explicit SharedMidiPorts(std::shared_ptr<MidiPortsMemory> devices) : mDevices(std::move(devices)) {}
    std::vector<std::string> ListOutputs() override { return mDevices->ListOutputs(); }
    std::vector<std::string> ListInputs() override { return mDevices->ListInputs(); }
    int OpenOutput(const std::string& name) override { return mDevices->OpenOutput(name); }
    void CloseOutput(int handle) override { mDevices->CloseOutput(handle); }
    bool Send(int handle, std::uint32_t message) override { return mDevices->Send(handle, message); }
    int OpenInput(const std::string& name, InputHandler handler) override {
        return mDevices->OpenInput(name, std::move(handler));
    }
    void CloseInput() override { mDevices->CloseInput(); }

private:
    std::shared_ptr<MidiPortsMemory> mDevices;
};
