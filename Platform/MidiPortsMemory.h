#pragma once
// The in-memory MIDI backend: named devices that a test declares, a record of every message sent with
// its time and destination, and input injected by the test. Safe to use from several threads.

#include "Platform/MidiPorts.h"

#include <mutex>

class MidiPortsMemory final : public MidiPorts {
public:
    struct SentMessage {
        std::int64_t time;
        std::string output;
        std::uint32_t message;
    };

    MidiPortsMemory() = default;

    void AddOutput(const std::string& name);
    void AddInput(const std::string& name);
    // Opens of this name fail from now on (a device that is listed but busy).
    void RefuseOpen(const std::string& name);
    // The time each sent message is stamped with; without it, every time is 0.
    void SetTimeSource(std::function<std::int64_t()> source);

    std::vector<SentMessage> Sent() const;
    void ClearSent();
    // Calls the input handler on the calling thread; false when no input is open.
    bool Inject(std::uint32_t message);
    std::string OpenInputName() const;
    // Outputs open right now (each open counts).
    int CountOpenOutputs() const;

    std::vector<std::string> ListOutputs() override;
    std::vector<std::string> ListInputs() override;
    int OpenOutput(const std::string& name) override;
    void CloseOutput(int handle) override;
    bool Send(int handle, std::uint32_t message) override;
    int OpenInput(const std::string& name, InputHandler handler) override;
    void CloseInput() override;

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mOutputs;
    std::vector<std::string> mInputs;
    std::vector<std::string> mRefused;
    // Handle -> destination name; an empty name is a closed handle.
    std::vector<std::string> mOpen;
    std::vector<SentMessage> mSent;
    std::function<std::int64_t()> mTimeSource;
    std::string mInputName;
    InputHandler mHandler;
    // Held while the handler runs, so CloseInput waits for a delivery in progress.
    std::mutex mDeliveryMutex;
};
