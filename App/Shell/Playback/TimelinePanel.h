#pragma once
// TimelinePanel: the "Timeline" page. Its properties tab sets how the timeline shows time (the primary
// and secondary timecode formats, bars only, the structure row, the region switch, the count-in) and
// takes typed playhead positions and region bounds; its actions tab fills the region with a progression
// generated from a rule set, removes or splits it, and adds beats or bars at the playhead. The commands
// themselves are TimelineCommands'. The sections are built anew on every timeline, structure, position
// and playback event while the page is shown.
//
// The formats are the main window's view state (the top bar's displays and the composition's stored
// view share them): the page takes the stored preferences at its start and stores them back when it
// goes.

#include "App/Inspectors/ProgressionGeneratorControls.h"
#include "App/Shell/Playback/TimelineCommands.h"

class SliderControl;
class UIPopupField;
class UITextControlWin32;
class UIUniversalController;
class UIView;
class ValueSlider;

class TimelinePanel : public TimelineCommands {
public:
    static constexpr int32 kOpenKind = 25;
    // Display section.
    static constexpr uint32 kPrimaryTime = FourCC("Tim1");
    static constexpr uint32 kSecondaryTime = FourCC("Tim2");
    static constexpr uint32 kRegionStart = FourCC("Ran1");
    static constexpr uint32 kRegionEnd = FourCC("Ran2");
    static constexpr uint32 kBarsOnly = FourCC("BarO");
    static constexpr uint32 kStructure = FourCC("Stru");
    static constexpr uint32 kRegionEnabled = FourCC("EnRa");
    static constexpr uint32 kPrimaryFormat = FourCC("tmf1");
    static constexpr uint32 kSecondaryFormat = FourCC("tmf2");
    // Set on the format messages the page sends the time displays after storing a format.
    static constexpr const char* kFromTimeline = "fromtimeline";
    // Region section.
    static constexpr uint32 kGenerate = FourCC("genP");
    static constexpr uint32 kChordCount = GeneratorControls::kChordCount;

    TimelinePanel(Context* parent, ShellServices* editor);
    ~TimelinePanel() override;

    int32 MessageReceived(CxMessage* message) override;
    // Both sections built again, under the host window's view lock when the page is shown (nothing when
    // that lock cannot be had).
    void Rebuild();

    UIView* DisplaySection() const { return mDisplay; }
    UIView* RegionSection() const { return mRegion; }
    UITextControlWin32* TimeField(bool primary) const { return primary ? mPrimaryField : mSecondaryField; }
    UITextControlWin32* RegionField(bool start) const { return start ? mStartField : mEndField; }
    UIPopupField* FormatPopup(bool primary) const { return primary ? mPrimaryPopup : mSecondaryPopup; }
    UIPopupField* RuleSetPopup() const { return mRulePopup; }
    SliderControl* ChordCountSlider() const { return mCountSlider; }
    UIUniversalController* CountInControl() const { return mCountIn; }
    bool Playing() const { return mPlaying; }
    int32 ChordCount() const { return mChoices.chordCount; }
    // The count-in in bars as the song holds it (0, 1 or 2 of the root's bars).
    int32 CountInBars();
    // The chosen count-in without the transport to ask: keep moves the content with the bars.
    void SetCountIn(int32 bars, bool keep);

private:
    void BuildDisplayOptions();
    void BuildRegionPanel();
    bool HandleDisplayMessage(CxMessage* message);
    void SetFormat(bool primary, int32 format);
    void TypedPosition(uint32 code);
    void GenerateIntoRegion();
    void AskCountIn(int32 bars);
    CxString Formatted(int32 tick, int32 format);
    UIWindow* HostWindow() const;
    // The shown panel opens out to its page's preferred size, as far as its window allows: the rows a
    // region adds are shown whole.
    void FitPanelToPage();
    void Add(UIView* section, UIView* child, bool indented);

    UIView* mDisplay = nullptr;
    UIView* mRegion = nullptr;
    UIPopupField* mPrimaryPopup = nullptr;
    UIPopupField* mSecondaryPopup = nullptr;
    UITextControlWin32* mPrimaryField = nullptr;
    UITextControlWin32* mSecondaryField = nullptr;
    UITextControlWin32* mStartField = nullptr;
    UITextControlWin32* mEndField = nullptr;
    UIUniversalController* mCountIn = nullptr;
    UIPopupField* mRulePopup = nullptr;
    SliderControl* mCountSlider = nullptr;
    SliderControl* mDiversitySlider = nullptr;
    ValueSlider* mInsertSlider = nullptr;
    bool mPlaying = false;
    GeneratorChoices mChoices;
};
