#pragma once
// The metronome settings pages: the composition's ("Metronome", opened by a right click on the transport
// bar's Metronome button) and the phrase editor's ("Phrase Editor Metronome", which adds its tempo and
// beats per bar). Each edits the options record of its "Metronome" or "PhraseEditorMetronome" context:
// the instrument, the channel (shown only in the hosted instance), and the note and velocity of the
// strong first beat of a bar and of the weak other beats.
//
// On the composition's page, while the main player plays, switching the metronome and moving a velocity
// slider act at once on the hidden metronome track; instrument and note changes wait for the next start.
//
// The program's end deletes the options' context, maybe before the page: the page reaches the record
// through a weak reference, and an edit arriving after the context has gone changes nothing.

#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "CORVEX/ApplicationKit/CxWeakRef.h"

class InstrumentController;
class SliderControl;
class UIControl;
class UIMenuSelector2;
class UIPopupField;
class UIView;

class MetronomePanel : public UIInspector {
public:
    static constexpr uint32 kToggle = FourCC("Metr");
    static constexpr uint32 kOpen = FourCC("open");
    static constexpr uint32 kChannel = FourCC("Chan");
    static constexpr uint32 kStrongNote = FourCC("strN");
    static constexpr uint32 kWeakNote = FourCC("weaN");
    static constexpr uint32 kStrongVelocity = FourCC("strV");
    static constexpr uint32 kWeakVelocity = FourCC("weaV");
    static constexpr uint32 kInstrument = FourCC("inst");
    static constexpr uint32 kTempo = FourCC("MPbp");
    static constexpr uint32 kBeatsPerBar = FourCC("MPsi");
    static constexpr const char* kPageName = "MetronomePage";
    static constexpr const char* kPhraseEditorPageName = "PhraseEditorMetronomePage";

    // The page edits the options record of that context (its kind: the record's phraseEditor).
    MetronomePanel(Context* parent, OptionsContext<MetronomeOptions>* options, bool hosted);
    ~MetronomePanel() override;

    int32 MessageReceived(CxMessage* message) override;

    // The "Metronome" toggle, right-neutral: a right click opens this page under it.
    UIControl* BuildMetronomeButton(float side);
    UIControl* Button() const { return mButton; }
    UIView* Properties() const { return mProperties; }
    UIPopupField* ChannelPopup() const { return mChannel; }
    UIPopupField* BeatsPopup() const { return mBeats; }
    InstrumentController* InstrumentPicker() const { return mInstrument; }
    const Instrument& PageInstrument() const { return mPageInstrument; }
    UIMenuSelector2* NoteSelector(bool strong) const { return strong ? mStrongNote : mWeakNote; }
    SliderControl* VelocitySlider(bool strong) const { return strong ? mStrongVelocity : mWeakVelocity; }
    // A copy of the record; once its context has gone, the defaults of the page's kind.
    MetronomeOptions Options() const;
    bool PhraseEditor() const { return mPhraseEditor; }
    // Opens the page as a panel under the button (this page's own toggle, or the phrase editor's).
    void OpenUnder(UIView* button);

private:
    UIView* BuildProperties(const MetronomeOptions& options);
    UIView* AccentRow(bool strong, const MetronomeOptions& options);
    InstrumentController* BuildInstrumentPicker(const MetronomeOptions& options);
    // What an edit of the record leaves to do on the composition, once the record is let go.
    struct SongChange {
        int32 muted = -1;
        int32 channel = 0;
        int32 strongVelocity = -1;
        int32 weakVelocity = -1;
    };
    // The record's change a message asks for, made while the record is locked.
    SongChange EditOptions(CxMessage* message, MetronomeOptions& options);
    // The running composition's metronome track gets the velocity at once.
    void ApplyVelocityLive(bool strong, int32 velocity);

    // Value: the record; locked around each use, never while the song's lock is taken (the composition's
    // chunk is written under the song's lock and reads the record).
    mutable CxWeakRef mOptions;
    const bool mPhraseEditor;
    bool mHosted;
    UIView* mProperties = nullptr;
    UIControl* mButton = nullptr;
    UIPopupField* mBeats = nullptr;
    InstrumentController* mInstrument = nullptr;
    // What the picker shows and loads a choice into; the metronome plays the stored choice.
    Instrument mPageInstrument;
    UIPopupField* mChannel = nullptr;
    UIMenuSelector2* mStrongNote = nullptr;
    UIMenuSelector2* mWeakNote = nullptr;
    SliderControl* mStrongVelocity = nullptr;
    SliderControl* mWeakVelocity = nullptr;
};
