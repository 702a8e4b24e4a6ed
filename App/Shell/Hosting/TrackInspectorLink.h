#pragma once
// TrackInspectorLink: the main window's side of the "Track" inspector page. It owns the page (a context
// named "Track" under "app"), and gives it the composition, the locks, the history, the alerts, the song
// editor and the engines, and builds the two sliders the main window owns (the track colour's hue and a
// lane's value). The song editor opens the page for a track by posting 'open' with "track", "window" and
// "pos" to the context named "Track".

#include "App/Inspectors/TrackInspector.h"

class ShellServices;

class TrackInspectorLink : public TrackInspectorHost {
public:
    explicit TrackInspectorLink(ShellServices* editor);
    ~TrackInspectorLink() override;
    TrackInspectorLink(const TrackInspectorLink&) = delete;
    TrackInspectorLink& operator=(const TrackInspectorLink&) = delete;

    // The one instance while the main window's pages are up; null otherwise.
    static TrackInspectorLink* Get();
    TrackInspector* Page() const { return mPage; }

    Song* CurrentSong() override;
    Song* LockSong() override;
    void UnlockSong(Song* song) override;
    bool LockViews() override;
    void UnlockViews() override;
    void AddHistoryStep(const char* text) override;
    void ShowAlert(const char* text) override;
    void ShowInfoAlert(const char* text) override;
    bool IsHosted() override;
    int32 Preference(const char* key, int32 fallback) override;
    const Instrument* NewTrackInstrument() override;
    void RefreshSongEditor() override;
    void ZoomTracks(uint32 code, Track* track) override;
    void ScrollToTrack(Track* track) override;
    void RefreshInstrumentMenus() override;
    void AllNotesOff(Track* track) override;
    void SendToTrack(Track* track, uint8 status, uint8 data1, uint8 data2) override;
    void SendProgram(Track* track, const Instrument& instrument) override;
    int32 OpenMidiOutput(const char* name) override;
    std::vector<std::string> MidiOutputNames() override;
    std::string DefaultMidiOutputName() override;
    bool SelectedPhrase(PhraseDefinition* out) override;
    SongFragment* ActiveView() override;
    void ImportAudio(Track* track, int32 tick) override;
    UILayer* OpenVoicingEditor(UIWindow* window, CxPoint at, const CxString& text,
                               std::function<void()> closed,
                               std::function<void(const CxString& voicing)> changed) override;
    void CloseVoicingEditor(UIWindow* window, UILayer* layer) override;
    // Reads the audio file into a clip and hands it to the page for the track at the tick; false, with
    // nothing handed over, when the file cannot be read or there is no page.
    bool PlaceAudioFile(const char* path, int32 trackId, int32 tick);
    void OpenPluginEditor(Track* track) override;
    std::string PluginProgramName(Track* track) override;
    bool TimelineRange(int32* from, int32* to) override;
    UIView* BuildColorControl(Track* track) override;
    UIView* BuildLaneSlider(Track* track, int32 laneIndex, MidiControllerLane& lane) override;

private:
    ShellServices* mEditor = nullptr;
    TrackInspector* mPage = nullptr;
};

void InstallTrackInspector(ShellServices* editor);
void RemoveTrackInspector();
