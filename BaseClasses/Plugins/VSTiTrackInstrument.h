#pragma once
// What the roster needs of a track's VST instrument when it connects a composition's tracks to the
// instances (after a load) or hands them to another composition: the instance id the instrument saved,
// its instance pointer, and the program it asks to be sent. The instrument record implements it; the
// roster reaches it from a track through the finder the instrument library installs.

#include "CORVEX/UtilityKit/CxTypes.h"

class Track;
class VSTiInstance;

class VSTiTrackInstrument {
public:
    virtual ~VSTiTrackInstrument() = default;

    virtual int32 SavedInstanceId() const = 0;
    virtual VSTiInstance* Instance() const = 0;
    virtual void SetInstance(VSTiInstance* instance) = 0;
    // Whether bank select and program change are sent when the instrument is connected.
    virtual bool SendsProgram() const = 0;
    virtual int32 Program() const = 0;
    // Negative: not sent.
    virtual int32 BankMsb() const = 0;
    virtual int32 BankLsb() const = 0;
    // The first entry of the channel list, 1-based.
    virtual int32 MidiChannel() const = 0;
};

// The VST instrument of a track, or null when the track has none.
using VSTiTrackInstrumentFinder = VSTiTrackInstrument* (*)(Track* track);

// A track's own instrument seen through that interface: the instance id the track read from its
// composition, its instrument's instance, program-send flag, program, banks and channel. The roster uses
// it when no finder is installed.
class TrackVSTiInstrument : public VSTiTrackInstrument {
public:
    explicit TrackVSTiInstrument(Track* track) : mTrack(track) {}

    int32 SavedInstanceId() const override;
    VSTiInstance* Instance() const override;
    void SetInstance(VSTiInstance* instance) override;
    bool SendsProgram() const override;
    int32 Program() const override;
    int32 BankMsb() const override;
    int32 BankLsb() const override;
    int32 MidiChannel() const override;

private:
    Track* mTrack;
};
