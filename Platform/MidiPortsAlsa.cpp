/*
 * Talks to other MIDI ports through one ALSA sequencer client, translating between packed 32-bit
 * short messages and sequencer events. Port names are resolved to a client and port address at
 * open time, and an output handle is an index into a table of such addresses. Outgoing messages
 * pass through BuildEvent to the addressed port; incoming events pass through PackEvent to the
 * handler on the input thread. That thread takes mHandlerMutex but not mMutex, so sending does not
 * wait for a running handler. It is joined before the subscription is dropped, and both happen
 * before the sequencer handle closes.
 */
#include "Platform/MidiPortsAlsa.h"

#include "Platform/AlsaOutput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>

namespace {

// Capabilities are seen from the other clients' side: a port we send to must be writable, one we
// listen to readable. Open therefore gives our own output port kInputCaps and our input port
// kOutputCaps.
constexpr unsigned int kOutputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned int kInputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// The short message of an incoming event; 0 for events that carry none (active sensing among them).
std::uint32_t PackEvent(const snd_seq_event_t& ev) {
    // Status goes in bits 0-7 and the data bytes in bits 8-14 and 16-22: note on, channel 0, note
    // 60, velocity 100 gives 0x643C90. The 7-bit masks keep a large value from spilling into its
    // neighbour.
    auto pack = [](unsigned status, unsigned d1, unsigned d2) {
        return std::uint32_t(status & 0xFF) | std::uint32_t(d1 & 0x7F) << 8 | std::uint32_t(d2 & 0x7F) << 16;
    };
    const snd_seq_ev_note_t& note = ev.data.note;
    const snd_seq_ev_ctrl_t& control = ev.data.control;
    switch (ev.type) {
    case SND_SEQ_EVENT_NOTEON:
        return pack(0x90 | (note.channel & 0x0F), note.note, note.velocity);
    case SND_SEQ_EVENT_NOTEOFF:
        return pack(0x80 | (note.channel & 0x0F), note.note, note.velocity);
    case SND_SEQ_EVENT_KEYPRESS:
        return pack(0xA0 | (note.channel & 0x0F), note.note, note.velocity);
    case SND_SEQ_EVENT_CONTROLLER:
        return pack(0xB0 | (control.channel & 0x0F), control.param, unsigned(control.value));
    case SND_SEQ_EVENT_PGMCHANGE:
        return pack(0xC0 | (control.channel & 0x0F), unsigned(control.value), 0);
    case SND_SEQ_EVENT_CHANPRESS:
        return pack(0xD0 | (control.channel & 0x0F), unsigned(control.value), 0);
    case SND_SEQ_EVENT_PITCHBEND: {
        // The sequencer counts bend from -8192 to 8191 with 0 as centre, the wire from 0 to 16383.
        // Centre becomes 8192, so the low seven bits are 0 and the high seven 0x40: 0x4000E0 on
        // channel 0.
        unsigned bend = unsigned(control.value + 8192) & 0x3FFF;
        return pack(0xE0 | (control.channel & 0x0F), bend, bend >> 7);
    }
    case SND_SEQ_EVENT_START:
        return 0xFA;
    case SND_SEQ_EVENT_CONTINUE:
        return 0xFB;
    case SND_SEQ_EVENT_STOP:
        return 0xFC;
    case SND_SEQ_EVENT_CLOCK:
        return 0xF8;
    case SND_SEQ_EVENT_SONGPOS: {
        // A 14-bit position, low seven bits first: 200 splits into 72 and 1, giving 0x0148F2.
        unsigned position = unsigned(control.value) & 0x3FFF;
        return pack(0xF2, position, position >> 7);
    }
    default:
        // Usable as "no message", because every status returned above has its top bit set.
        return 0;
    }
}

// The event of an outgoing short message; false for statuses the sequencer does not carry.
bool BuildEvent(std::uint32_t message, snd_seq_event_t& ev) {
    unsigned status = message & 0xFF;
    unsigned char channel = status & 0x0F;
    unsigned d1 = (message >> 8) & 0x7F;
    unsigned d2 = (message >> 16) & 0x7F;
    // Channel messages are told apart by the high nibble, as the low one holds the channel. System
    // messages use the whole byte as status, so they fall through to the second switch.
    switch (status & 0xF0) {
    case 0x80:
        snd_seq_ev_set_noteoff(&ev, channel, d1, d2);
        return true;
    case 0x90:
        snd_seq_ev_set_noteon(&ev, channel, d1, d2);
        return true;
    case 0xA0:
        snd_seq_ev_set_keypress(&ev, channel, d1, d2);
        return true;
    case 0xB0:
        snd_seq_ev_set_controller(&ev, channel, d1, d2);
        return true;
    case 0xC0:
        snd_seq_ev_set_pgmchange(&ev, channel, d1);
        return true;
    case 0xD0:
        snd_seq_ev_set_chanpress(&ev, channel, d1);
        return true;
    case 0xE0:
        // The inverse of PackEvent's shift: data bytes 0 and 64 make 8192, which becomes bend 0.
        snd_seq_ev_set_pitchbend(&ev, channel, int(d1 | d2 << 7) - 8192);
        return true;
    default:
        break;
    }
    switch (status) {
    case 0xF8:
        ev.type = SND_SEQ_EVENT_CLOCK;
        return true;
    case 0xFA:
        ev.type = SND_SEQ_EVENT_START;
        return true;
    case 0xFB:
        ev.type = SND_SEQ_EVENT_CONTINUE;
        return true;
    case 0xFC:
        ev.type = SND_SEQ_EVENT_STOP;
        return true;
    case 0xF2:
        ev.type = SND_SEQ_EVENT_SONGPOS;
        ev.data.control.value = int(d1 | d2 << 7);
        return true;
    default:
        return false;
    }
}

} // namespace

// Needs no open sequencer, as the event is only built and read back in memory. Bits a message does
// not use are lost: 0x123456F8 returns as 0xF8.
std::uint32_t MidiPortsAlsa::ConvertThroughEvent(std::uint32_t message) {
    snd_seq_event_t ev;
    // BuildEvent fills only the fields its message needs, so the rest must start at zero.
    snd_seq_ev_clear(&ev);
    return BuildEvent(message, ev) ? PackEvent(ev) : 0;
}

std::unique_ptr<MidiPortsAlsa> MidiPortsAlsa::Open() {
    snd_seq_t* seq = nullptr;
    const AlsaMessageScope quiet;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        return nullptr;
    snd_seq_set_client_name(seq, kClientName);
    int client = snd_seq_client_id(seq);
    int outputPort = snd_seq_create_simple_port(
        seq, kOutputPortName, kInputCaps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    int inputPort = snd_seq_create_simple_port(
        seq, kInputPortName, kOutputCaps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // No object owns the handle yet, so a failure here has to close it by hand.
    if (client < 0 || outputPort < 0 || inputPort < 0) {
        snd_seq_close(seq);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<MidiPortsAlsa>(new MidiPortsAlsa(seq, client, outputPort, inputPort));
}

MidiPortsAlsa::MidiPortsAlsa(_snd_seq* seq, int client, int outputPort, int inputPort)
    : mSeq(seq), mClient(client), mOutputPort(outputPort), mInputPort(inputPort) {}

// The input thread polls and reads mSeq, so it must have ended before the handle is closed.
MidiPortsAlsa::~MidiPortsAlsa() {
    CloseInput();
    snd_seq_close(mSeq);
}

// Unlike List, this filters nothing: the System client and the temporary query client appear too.
// The result is empty when the sequencer cannot be opened.
std::vector<MidiPortsAlsa::SequencerClient> MidiPortsAlsa::ListSequencer() {
    std::vector<SequencerClient> clients;
    snd_seq_t* seq = nullptr;
    const AlsaMessageScope quiet;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        return clients;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_malloc(&clientInfo);
    snd_seq_port_info_malloc(&portInfo);
    // Each query returns the next higher number, so starting at -1 includes client 0.
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
        SequencerClient entry{
            snd_seq_client_info_get_client(clientInfo), snd_seq_client_info_get_name(clientInfo), {}};
        snd_seq_port_info_set_client(portInfo, entry.client);
        // Reset for every client; otherwise the port search would go on from the last client's
        // final port.
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq, portInfo) >= 0)
            entry.ports.emplace_back(snd_seq_port_info_get_port(portInfo),
                                     snd_seq_port_info_get_name(portInfo));
        clients.push_back(std::move(entry));
    }
    snd_seq_port_info_free(portInfo);
    snd_seq_client_info_free(clientInfo);
    snd_seq_close(seq);
    return clients;
}

// Takes no lock itself: the callers already hold mMutex, which is not recursive.
std::vector<MidiPortsAlsa::Named> MidiPortsAlsa::List(unsigned int capabilities) {
    std::vector<Named> found;
    std::map<std::string, int> seen;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_malloc(&clientInfo);
    snd_seq_port_info_malloc(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(mSeq, clientInfo) >= 0) {
        int client = snd_seq_client_info_get_client(clientInfo);
        if (client == SND_SEQ_CLIENT_SYSTEM || client == mClient)
            continue;
        std::string clientName = snd_seq_client_info_get_name(clientInfo);
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(mSeq, portInfo) >= 0) {
            unsigned int caps = snd_seq_port_info_get_capability(portInfo);
            // Every requested bit must be present, so a port that is writable but not open to
            // subscription is left out.
            if ((caps & capabilities) != capabilities || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            std::string name = clientName + ": " + snd_seq_port_info_get_name(portInfo);
            // Only ports that passed the filter are counted, in query order. Two ports named
            // "Synth: MIDI" become "Synth: MIDI" and "Synth: MIDI #2", and the number can change
            // when the set of ports does.
            int count = ++seen[name];
            if (count > 1)
                name += " #" + std::to_string(count);
            found.push_back({name, {client, snd_seq_port_info_get_port(portInfo)}});
        }
    }
    snd_seq_port_info_free(portInfo);
    snd_seq_client_info_free(clientInfo);
    return found;
}

// Lists the ports afresh, so a device that has gone is not found. Pass the same capabilities the
// name was listed with, since they affect the "#" numbers. On failure the address is left
// untouched.
bool MidiPortsAlsa::Resolve(const std::string& name, unsigned int capabilities, Address& address) {
    for (const Named& entry : List(capabilities)) {
        if (entry.name == name) {
            address = entry.address;
            return true;
        }
    }
    return false;
}

std::vector<std::string> MidiPortsAlsa::ListOutputs() {
    std::lock_guard guard(mMutex);
    std::vector<std::string> names;
    for (const Named& entry : List(kOutputCaps))
        names.push_back(entry.name);
    return names;
}

std::vector<std::string> MidiPortsAlsa::ListInputs() {
    std::lock_guard guard(mMutex);
    std::vector<std::string> names;
    for (const Named& entry : List(kInputCaps))
        names.push_back(entry.name);
    return names;
}

// Makes no subscription: it only stores the address that Send will put on each event. Opening the
// same name twice gives two independent handles.
int MidiPortsAlsa::OpenOutput(const std::string& name) {
    std::lock_guard guard(mMutex);
    Address address;
    if (name.empty() || !Resolve(name, kOutputCaps, address))
        return -1;
    // Closed slots are used again before the table grows: with 0, 1 and 2 open, closing 1 makes
    // the next open return 1.
    for (size_t i = 0; i < mOpen.size(); ++i) {
        if (mOpen[i].client < 0) {
            mOpen[i] = address;
            return int(i);
        }
    }
    mOpen.push_back(address);
    return int(mOpen.size()) - 1;
}

// The slot is blanked, not erased, because erasing would shift the handles after it. Handles out
// of range are ignored.
void MidiPortsAlsa::CloseOutput(int handle) {
    std::lock_guard guard(mMutex);
    if (handle >= 0 && handle < int(mOpen.size()))
        mOpen[size_t(handle)] = Address();
}

bool MidiPortsAlsa::Send(int handle, std::uint32_t message) {
    std::lock_guard guard(mMutex);
    if (handle < 0 || handle >= int(mOpen.size()) || mOpen[size_t(handle)].client < 0)
        return false;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    if (!BuildEvent(message, ev))
        return false;
    snd_seq_ev_set_source(&ev, mOutputPort);
    snd_seq_ev_set_dest(&ev, mOpen[size_t(handle)].client, mOpen[size_t(handle)].port);
    // Direct means no queue and no scheduled time. Together with the unbuffered output call below,
    // the event leaves at once and needs no drain.
    snd_seq_ev_set_direct(&ev);
    return snd_seq_event_output_direct(mSeq, &ev) >= 0;
}

int MidiPortsAlsa::OpenInput(const std::string& name, InputHandler handler) {
    // Must come before the lock, since CloseInput takes mMutex itself. It also means a failed open
    // leaves no input open.
    CloseInput();
    std::lock_guard guard(mMutex);
    Address address;
    if (!Resolve(name, kInputCaps, address))
        return -1;
    if (snd_seq_connect_from(mSeq, mInputPort, address.client, address.port) < 0)
        return -1;
    // Kept so that CloseInput can undo this very subscription.
    mSource = address;
    {
        std::lock_guard handlerGuard(mHandlerMutex);
        mHandler = std::move(handler);
    }
    // On failure this is -1, an entry poll ignores; stopping then relies on the time-out in
    // InputLoop.
    mWakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The previous stop left this true, so it must be cleared before the new thread first tests
    // it.
    mStopping = false;
    mInputThread = std::thread([this] { InputLoop(); });
    return 0;
}

// Once this returns, the handler is no longer running and will not be called again. Call it from a
// thread other than the input thread, which cannot join itself.
void MidiPortsAlsa::CloseInput() {
    // Done without mMutex, so a handler that is busy in Send can finish and let the join complete.
    StopInputThread();
    std::lock_guard guard(mMutex);
    if (mSource.client >= 0)
        snd_seq_disconnect_from(mSeq, mInputPort, mSource.client, mSource.port);
    mSource = Address();
    std::lock_guard handlerGuard(mHandlerMutex);
    mHandler = nullptr;
}

void MidiPortsAlsa::StopInputThread() {
    if (!mInputThread.joinable())
        return;
    // Set before the wake-up, so the loop sees it as soon as poll returns.
    mStopping = true;
    std::uint64_t one = 1;
    if (mWakeDescriptor >= 0 && write(mWakeDescriptor, &one, sizeof one) < 0) {
        // The flag alone ends the loop at its next time-out.
    }
    mInputThread.join();
    // Closed only after the join, as the thread polls this descriptor until it ends.
    if (mWakeDescriptor >= 0)
        close(mWakeDescriptor);
    mWakeDescriptor = -1;
}

void MidiPortsAlsa::InputLoop() {
    int count = snd_seq_poll_descriptors_count(mSeq, POLLIN);
    // One entry more than the sequencer needs, for the wake descriptor in the last place.
    std::vector<pollfd> descriptors(size_t(count) + 1);
    snd_seq_poll_descriptors(mSeq, descriptors.data(), unsigned(count), POLLIN);
    descriptors[size_t(count)] = {mWakeDescriptor, POLLIN, 0};
    while (!mStopping) {
        // A time-out bounds the wait should the wake descriptor be missing.
        if (poll(descriptors.data(), descriptors.size(), 200) <= 0)
            continue;
        // Drains everything, because events already moved into the library's buffer would not wake
        // poll again. Testing the flag each time lets a stop cut into a steady stream.
        while (!mStopping && snd_seq_event_input_pending(mSeq, 1) > 0) {
            snd_seq_event_t* ev = nullptr;
            if (snd_seq_event_input(mSeq, &ev) < 0 || ev == nullptr)
                break;
            std::uint32_t message = PackEvent(*ev);
            if (message == 0)
                continue;
            // Held during the call, so the handler cannot be replaced or cleared while it runs.
            std::lock_guard handlerGuard(mHandlerMutex);
            if (mHandler)
                mHandler(message);
        }
    }
}
