#pragma once
// PhraseInspectorLink: the main window's side of the "Phrase" inspector page and of the phrase generator
// inspector. It owns both (contexts named "Phrase" and "IdeaPhraseGen" under "app") and gives them the
// selection, the composition, the locks and the history. The page follows the song editor's selection
// through the events it raises; 'open' with "window" and "pos" posted to either context shows it (the
// generator inspector's also names its "phrase").

#include "App/Browsers/BrowserPreview.h"
#include "App/UIPhraseInspector/UIPhraseGeneratorInspector.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include <memory>
#include <mutex>
#include <vector>

class ShellServices;

class PhraseInspectorLink : public PhraseInspectorHost {
public:
    explicit PhraseInspectorLink(ShellServices* editor);
    ~PhraseInspectorLink() override;
    PhraseInspectorLink(const PhraseInspectorLink&) = delete;
    PhraseInspectorLink& operator=(const PhraseInspectorLink&) = delete;

    // The one instance while the main window's pages are up; null otherwise.
    static PhraseInspectorLink* Get();
    UIPhraseInspector* Page() const { return mPage; }
    // The phrase generator inspector ("IdeaPhraseGen"), served by the same host.
    UIPhraseGeneratorInspector* GeneratorInspector() const { return mGeneratorInspector; }

    // In track order, or in the order OrderSelection gave while the same phrases stay selected.
    std::vector<Phrase*> SelectedPhrases() override;
    void OrderSelection(const std::vector<Phrase*>& order) override;
    Song* CurrentSong() override;
    Song* LockSong() override;
    void UnlockSong(Song* song) override;
    bool LockViews() override;
    bool TryLockViews() override;
    void UnlockViews() override;
    void AddHistoryStep(const char* text) override;
    std::vector<std::unique_ptr<PhraseDefinition>> SelectedLibraryPhrases() override;
    std::unique_ptr<PhraseDefinition> FirstSelectedLibraryPhrase(std::string* group) override;
    int32 GeneratedLengthPreference() override;
    void ShowNotice(const char* text) override;
    void InvalidateMainWindow() override;
    int32 PositionFormat() override;
    void SelectOnly(Phrase* phrase) override;
    int32 PlayheadTick() override;
    bool SharedRhythmsEnabled() override;
    int32* RhythmGridIndex() override;
    bool AskToApplyChanges() override;
    bool ConfirmApplyChanges() override;
    bool PlayPhrasePreview(const Phrase& phrase, const Instrument* instrument, float tempo,
                           const Chord* chord, const Scale* scale, bool loop, int32 from,
                           const DrumMap* drums) override;
    bool StopPhrasePreview() override;
    int32 PhrasePreviewTick() override;
    bool PlayCompositionPreview(int32 from, int32 start, int32 end, bool loop,
                                std::function<void()> ended) override;
    void StopCompositionPreview() override;
    void OpenInPhraseEditor(const Phrase& edited, Phrase* target) override;
    void ShowInformation(const char* text) override;
    std::string ClipboardFilePath() override;
    bool SharedClipboardHasPhrases() override;
    void SetPlayhead(int32 tick) override;
    std::unique_ptr<PhraseDefinition> LibraryPhrase(const char* group, const char* name) override;
    void ShowAlert(const char* text) override;
    Track* SelectedTrack() override;
    bool LibraryHasPhrase(const char* group, const char* name) override;
    void StoreLibraryPhrase(std::unique_ptr<PhraseDefinition> definition, const char* group) override;
    void SelectLibraryPhrase(const char* group, const char* name) override;
    std::string ExpandTokens(const char* text) override;
    const Instrument* ChordPreviewInstrument() override;
    SongFragment* ActiveView() override;
    std::vector<PhraseEditorElement*> SongEditorElements() override;
    void SetTimelineRange(int32 start, int32 end) override;
    void SetTransportLoop(bool loop, bool play) override;
    void ImportAudioAt(Track* track, int32 tick) override;
    int32 TransposeMode() override;
    int32 BassNoteThreshold() override;
    void ShowProgress(const char* text) override;
    void FollowRhythmBrowser(const void* owner, std::function<void(const PhraseDefinition&)> take) override;
    void StopFollowingRhythmBrowser(const void* owner) override;

private:
    ShellServices* mEditor = nullptr;
    // The page's looper and the window's thread both ask for the selection.
    std::mutex mOrderMutex;
    std::vector<Phrase*> mSelectionOrder;
    UIPhraseInspector* mPage = nullptr;
    UIPhraseGeneratorInspector* mGeneratorInspector = nullptr;
    std::unique_ptr<BrowserPreview> mPreview;
    // The rhythm editors' one grid index (1/16 at first) without a main window; with one, its "rgrid".
    int32 mRhythmGridIndex = 2;
};

void InstallPhraseInspector(ShellServices* editor);
void RemovePhraseInspector();
