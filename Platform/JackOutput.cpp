#include "Platform/JackOutput.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#ifdef VT_JACK
#include <jack/jack.h>
#endif

namespace {

[[maybe_unused]] constexpr const char* kClientName = "Vellatone";

[[maybe_unused]] std::string DefaultServerName() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && name[0] != '\0' ? name : "default";
}

} // namespace

JackOutput::JackOutput() = default;

JackOutput::~JackOutput() {
    Close();
}

#ifdef VT_JACK

namespace {

// libjack writes to stderr through its error and info functions when no server answers, which is the
// ordinary case for a probe. They are silenced while a client is opened, and whatever was set before
// is put back; the lock keeps two openings from restoring each other's silence.
std::mutex gMessageFunctionsLock;

void Silent(const char*) {}

jack_client_t* OpenClient(const std::string& server, jack_status_t* result = nullptr) {
    std::lock_guard<std::mutex> guard(gMessageFunctionsLock);
    void (*const error)(const char*) = jack_error_callback;
    void (*const info)(const char*) = jack_info_callback;
    jack_set_error_function(&Silent);
    jack_set_info_function(&Silent);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kClientName, jack_options_t(JackNoStartServer | JackServerName),
                                             &status, server.c_str());
    jack_set_error_function(error);
    jack_set_info_function(info);
    if (result != nullptr)
        *result = status;
    return client;
}

std::string ReasonForStatus(jack_status_t status) {
    if ((status & (JackServerFailed | JackServerError)) != 0)
        return "the JACK server is not running";
    if ((status & JackNameNotUnique) != 0)
        return "another client has the program's name";
    if ((status & JackVersionError) != 0)
        return "the JACK server speaks another protocol version";
    return "the JACK server refused the connection";
}

} // namespace

bool JackOutput::IsBuilt() {
    return true;
}

std::vector<std::string> JackOutput::FindServers() {
    std::vector<std::string> servers;
    const std::string name = DefaultServerName();
    if (jack_client_t* client = OpenClient(name)) {
        jack_client_close(client);
        servers.push_back(name);
    }
    return servers;
}

std::int32_t JackOutput::Open(const char* device, std::int32_t, std::int32_t) {
    Close();
    const std::string server = device != nullptr && device[0] != '\0' ? device : DefaultServerName();
    SetFailureReason({});
    jack_status_t status{};
    jack_client_t* client = OpenClient(server, &status);
    if (client == nullptr) {
        SetFailureReason(ReasonForStatus(status));
        return kFailed;
    }
    mClient = client;
    mLeft = jack_port_register(client, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    mRight = jack_port_register(client, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (mLeft == nullptr || mRight == nullptr || jack_set_process_callback(client, &Process, this) != 0) {
        SetFailureReason("the JACK server refused the program's ports");
        Close();
        return kFailed;
    }
    // The server calls the rate callback as soon as it is set and the period callback at activation,
    // with the values it already has: known first, they are no change and report nothing (a report
    // makes the window reopen the output, which would call them again).
    mRate = std::int32_t(jack_get_sample_rate(client));
    mPeriod = std::uint32_t(jack_get_buffer_size(client));
    jack_set_buffer_size_callback(client, &PeriodChanged, this);
    jack_set_sample_rate_callback(client, &RateChanged, this);
    jack_on_shutdown(client, &ShutDown, this);
    return 0;
}

std::int32_t JackOutput::Start() {
    auto* client = static_cast<jack_client_t*>(mClient);
    if (client == nullptr)
        return kFailed;
    if (mActive)
        return 0;
    if (jack_activate(client) != 0) {
        SetFailureReason("the JACK server refused to start the client");
        return kFailed;
    }
    mActive = true;
    // Pair p plays on the physical ports 2p+1 and 2p+2; a pair beyond them falls back to the last whole one.
    if (const char** ports =
            jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        std::int32_t count = 0;
        while (ports[count] != nullptr)
            ++count;
        if (count >= 2) {
            const std::int32_t pair = std::min(mChannelPair, count / 2 - 1);
            jack_connect(client, jack_port_name(static_cast<jack_port_t*>(mLeft)), ports[2 * pair]);
            jack_connect(client, jack_port_name(static_cast<jack_port_t*>(mRight)), ports[2 * pair + 1]);
        } else if (count == 1) {
            jack_connect(client, jack_port_name(static_cast<jack_port_t*>(mLeft)), ports[0]);
        }
        jack_free(ports);
    }
    return 0;
}

void JackOutput::Stop() {
    if (mClient != nullptr && mActive)
        jack_deactivate(static_cast<jack_client_t*>(mClient));
    mActive = false;
}

std::vector<std::string> JackOutput::PlaybackPorts() const {
    std::vector<std::string> names;
    auto* client = static_cast<jack_client_t*>(mClient);
    if (client == nullptr)
        return names;
    if (const char** ports =
            jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        for (std::int32_t i = 0; ports[i] != nullptr; ++i)
            names.emplace_back(ports[i]);
        jack_free(ports);
    }
    return names;
}

void JackOutput::Close() {
    Stop();
    if (mClient != nullptr)
        jack_client_close(static_cast<jack_client_t*>(mClient));
    mClient = nullptr;
    mLeft = nullptr;
    mRight = nullptr;
}

int JackOutput::Process(std::uint32_t frames, void* argument) {
    auto* output = static_cast<JackOutput*>(argument);
    auto* left = static_cast<float*>(jack_port_get_buffer(static_cast<jack_port_t*>(output->mLeft), frames));
    auto* right =
        static_cast<float*>(jack_port_get_buffer(static_cast<jack_port_t*>(output->mRight), frames));
    if (output->mPlanarFloat != nullptr) {
        output->mPlanarFloat(output->mPlanarContext, left, right, frames);
    } else {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    return 0;
}

#else

bool JackOutput::IsBuilt() {
    return false;
}

std::vector<std::string> JackOutput::FindServers() {
    return {};
}

std::int32_t JackOutput::Open(const char*, std::int32_t, std::int32_t) {
    SetFailureReason("this build has no JACK support");
    return kFailed;
}

std::int32_t JackOutput::Start() {
    return kFailed;
}

void JackOutput::Stop() {}

std::vector<std::string> JackOutput::PlaybackPorts() const {
    return {};
}

void JackOutput::Close() {}

int JackOutput::Process(std::uint32_t, void*) {
    return 0;
}

#endif

int JackOutput::PeriodChanged(std::uint32_t frames, void* argument) {
    auto* output = static_cast<JackOutput*>(argument);
    if (output->mPeriod.exchange(frames) != frames)
        output->Notify(kNotifyPeriod);
    return 0;
}

int JackOutput::RateChanged(std::uint32_t rate, void* argument) {
    auto* output = static_cast<JackOutput*>(argument);
    if (output->mRate.exchange(std::int32_t(rate)) != std::int32_t(rate))
        output->Notify(kNotifyRate);
    return 0;
}

void JackOutput::ShutDown(void* argument) {
    static_cast<JackOutput*>(argument)->Notify(kNotifyShutdown);
}

void JackOutput::Notify(std::int32_t code) {
    if (mNotify != nullptr)
        mNotify(mNotifyContext, code);
}
