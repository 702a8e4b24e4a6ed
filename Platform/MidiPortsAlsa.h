#pragma once
// The ALSA sequencer backend: one duplex client "Vellatone" with an output port that sends every event
// directly to the destination it is addressed to, and an input port subscribed from the chosen source,
// read by a poll thread. Outputs are destinations with WRITE|SUBS_WRITE, inputs sources with
// READ|SUBS_READ; the System client and our own are left out; a repeated name gets " #2", " #3".

#include "Platform/MidiPorts.h"

#include <atomic>
#include <mutex>
#include <thread>

struct _snd_seq;

class MidiPortsAlsa final : public MidiPorts {
public:
    static constexpr const char* kClientName = "Vellatone";
    static constexpr const char* kOutputPortName = "Output";
    static constexpr const char* kInputPortName = "Input";

    // One client and its ports as the sequencer lists them.
    struct SequencerClient {
        int client;
        std::string name;
        std::vector<std::pair<int, std::string>> ports;
    };

    // Null when the sequencer cannot be opened (no /dev/snd/seq, no permission).
    static std::unique_ptr<MidiPortsAlsa> Open();
    // Every client of the sequencer with its ports, from a separate query client.
    static std::vector<SequencerClient> ListSequencer();

    ~MidiPortsAlsa() override;
    MidiPortsAlsa(const MidiPortsAlsa&) = delete;
    MidiPortsAlsa& operator=(const MidiPortsAlsa&) = delete;

    int ClientId() const { return mClient; }
    // The short message that a sequencer event made from `message` reads back as on input; 0 for
    // messages the sequencer does not carry (active sensing, system exclusive).
    static std::uint32_t ConvertThroughEvent(std::uint32_t message);

    std::vector<std::string> ListOutputs() override;
    std::vector<std::string> ListInputs() override;
    int OpenOutput(const std::string& name) override;
    void CloseOutput(int handle) override;
    bool Send(int handle, std::uint32_t message) override;
    int OpenInput(const std::string& name, InputHandler handler) override;
    void CloseInput() override;

private:
    struct Address {
        int client = -1;
        int port = -1;
    };
    struct Named {
        std::string name;
        Address address;
    };

    MidiPortsAlsa(_snd_seq* seq, int client, int outputPort, int inputPort);
    std::vector<Named> List(unsigned int capabilities);
    bool Resolve(const std::string& name, unsigned int capabilities, Address& address);
    void InputLoop();
    void StopInputThread();

    _snd_seq* mSeq;
    int mClient;
    int mOutputPort;
    int mInputPort;
    // Guards the handle's output side, the subscription calls and the tables below.
    std::mutex mMutex;
    std::vector<Address> mOpen; // handle -> destination; client -1 = closed
    Address mSource;
    InputHandler mHandler;
    std::mutex mHandlerMutex;
    std::thread mInputThread;
    int mWakeDescriptor = -1;
    std::atomic<bool> mStopping{false};
};
