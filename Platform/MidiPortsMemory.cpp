/*
 * Plays the part of MIDI hardware with lists of names: sends on an open handle are appended to a
 * log, and injected messages go to the current handler. One mutex guards the data and a second is
 * held around each handler call. Where both are needed, the delivery mutex is taken first, an
 * order that prevents deadlock.
 */
#include "Platform/MidiPortsMemory.h"

#include <algorithm>

void MidiPortsMemory::AddOutput(const std::string& name) {
    std::lock_guard guard(mMutex);
    mOutputs.push_back(name);
}

void MidiPortsMemory::AddInput(const std::string& name) {
    std::lock_guard guard(mMutex);
    mInputs.push_back(name);
}

void MidiPortsMemory::RefuseOpen(const std::string& name) {
    std::lock_guard guard(mMutex);
    mRefused.push_back(name);
}

void MidiPortsMemory::SetTimeSource(std::function<std::int64_t()> source) {
    std::lock_guard guard(mMutex);
    mTimeSource = std::move(source);
}

std::vector<MidiPortsMemory::SentMessage> MidiPortsMemory::Sent() const {
    std::lock_guard guard(mMutex);
    return mSent;
}

void MidiPortsMemory::ClearSent() {
    std::lock_guard guard(mMutex);
    mSent.clear();
}

bool MidiPortsMemory::Inject(std::uint32_t message) {
    std::lock_guard delivery(mDeliveryMutex);
    InputHandler handler;
    {
        std::lock_guard guard(mMutex);
        // Copied so that the handler runs with mMutex free and may call Send or the list methods.
        // It must not open or close the input, as both wait for the delivery mutex held here.
        handler = mHandler;
    }
    if (!handler)
        return false;
    handler(message);
    return true;
}

std::string MidiPortsMemory::OpenInputName() const {
    std::lock_guard guard(mMutex);
    return mInputName;
}

int MidiPortsMemory::CountOpenOutputs() const {
    std::lock_guard guard(mMutex);
    return int(std::count_if(mOpen.begin(), mOpen.end(), [](const std::string& n) { return !n.empty(); }));
}

std::vector<std::string> MidiPortsMemory::ListOutputs() {
    std::lock_guard guard(mMutex);
    return mOutputs;
}

std::vector<std::string> MidiPortsMemory::ListInputs() {
    std::lock_guard guard(mMutex);
    return mInputs;
}

int MidiPortsMemory::OpenOutput(const std::string& name) {
    std::lock_guard guard(mMutex);
    if (name.empty() || std::find(mOutputs.begin(), mOutputs.end(), name) == mOutputs.end() ||
        std::find(mRefused.begin(), mRefused.end(), name) != mRefused.end())
        return -1;
    // An empty string marks a free slot, which is why an empty name is refused above.
    auto freeSlot = std::find(mOpen.begin(), mOpen.end(), std::string());
    if (freeSlot != mOpen.end()) {
        *freeSlot = name;
        return int(freeSlot - mOpen.begin());
    }
    mOpen.push_back(name);
    return int(mOpen.size()) - 1;
}

void MidiPortsMemory::CloseOutput(int handle) {
    std::lock_guard guard(mMutex);
    if (handle >= 0 && handle < int(mOpen.size()))
        mOpen[size_t(handle)].clear();
}

bool MidiPortsMemory::Send(int handle, std::uint32_t message) {
    std::lock_guard guard(mMutex);
    if (handle < 0 || handle >= int(mOpen.size()) || mOpen[size_t(handle)].empty())
        return false;
    // The time source runs under mMutex, so it must not call back into this object.
    mSent.push_back({mTimeSource ? mTimeSource() : 0, mOpen[size_t(handle)], message});
    return true;
}

int MidiPortsMemory::OpenInput(const std::string& name, InputHandler handler) {
    std::lock_guard delivery(mDeliveryMutex);
    std::lock_guard guard(mMutex);
    // The checks come before any change, so a failed open leaves the current input and its handler
    // in place.
    if (std::find(mInputs.begin(), mInputs.end(), name) == mInputs.end() ||
        std::find(mRefused.begin(), mRefused.end(), name) != mRefused.end())
        return -1;
    mInputName = name;
    mHandler = std::move(handler);
    return 0;
}

void MidiPortsMemory::CloseInput() {
    std::lock_guard delivery(mDeliveryMutex);
    std::lock_guard guard(mMutex);
    mInputName.clear();
    mHandler = nullptr;
}
