#pragma once
// The MIDI devices of the machine: destinations to send to and sources to record from, each known by
// its name "<client name>: <port name>". A short message is packed as status | data1 << 8 | data2 << 16;
// system real-time messages (0xF8, 0xFA, 0xFB, 0xFC) are the status byte alone, song position 0xF2
// carries its two data bytes.
//
// Two backends: the ALSA sequencer (one client "Vellatone" that other programs see and connect to) and
// an in-memory backend for tests that records every message sent with its time and injects input.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MidiPorts {
public:
    // Runs on the backend's input thread (the injecting thread for the in-memory backend).
    using InputHandler = std::function<void(std::uint32_t message)>;

    virtual ~MidiPorts() = default;

    // Destinations (outputs) and sources (inputs) in the order the system lists them.
    virtual std::vector<std::string> ListOutputs() = 0;
    virtual std::vector<std::string> ListInputs() = 0;

    // Opens the named destination: a handle of 0 or more, or -1 when no destination has that name or
    // it cannot be reached. The name is resolved at each open.
    virtual int OpenOutput(const std::string& name) = 0;
    virtual void CloseOutput(int handle) = 0;
    // False when the handle is not open or the system refused the message.
    virtual bool Send(int handle, std::uint32_t message) = 0;

    // Records from the named source (one at a time: a new source replaces the previous one). 0, or -1
    // when no source has that name or it cannot be connected.
    virtual int OpenInput(const std::string& name, InputHandler handler) = 0;
    // Stops recording; after it returns the handler does not run any more.
    virtual void CloseInput() = 0;

    // The machine's backend: the in-memory one (with no devices) under VELLATONE_PLATFORM=headless or
    // when the sequencer cannot be opened, else the ALSA sequencer.
    static std::unique_ptr<MidiPorts> Create();
};
