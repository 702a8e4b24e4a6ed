#pragma once
// UIPhraseGeneratorInspector: the "Phrase Generator" inspector, in which a phrase the idea tool proposes
// is shaped on a private copy (the working phrase): its length, its rhythm generator and rhythm length,
// the rhythm processing and the generator's parameters. "Apply Changes" puts the copy's length, settings
// and generators into the composition's phrase as one history step.
//
// One phrase is regenerated per edit, on the thread that delivers the inspector's messages; nothing of
// the composition is rendered for it. The selected phrase is a plain pointer into a composition that undo
// may replace: every act first checks it still sits in a track of the current composition, or among a
// track's possible phrases (the idea tool's, which open it).
//
// Sources: UIPhraseGeneratorInspector.cpp (state, previews, messages), GeneratorInspectorPages.cpp (the
// Properties and Generator pages, the rhythm and parameter sections).

#include "App/Inspectors/UIInspector.h"
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <deque>
#include <memory>

class GeneratorDescriptor;
struct SharedRhythmHost;
class PhraseEditorElement;
class PhraseInspectorHost;
class UIPopupField;
class ValueSlider;

class UIPhraseGeneratorInspector : public UIInspector {
public:
    static constexpr int32 kKindGenerator = 3;
    static constexpr int32 kOpenPlacement = 25;
    static constexpr uint32 kOpen = FourCC("open");

    UIPhraseGeneratorInspector(Context* parent, PhraseInspectorHost* host);
    ~UIPhraseGeneratorInspector() override;

    int32 MessageReceived(CxMessage* message) override;
    // The rhythm browser's listener calls into the host: it leaves before the host goes.
    void SetHost(PhraseInspectorHost* host) {
        mRhythmLink.StopAll(mHost);
        ReplaceHost(mHost, host);
    }

    enum class Seeds { kKeep, kNew, kRhythmOnly };
    // Regenerates the working phrase over the selected phrase's harmony and redraws both previews.
    void RefreshPreviews(Seeds seeds);
    // The same, with the view lock already held.
    void RefreshPreviewsHeld(Seeds seeds);
    // The phrase becomes the selected one and both pages are built again (skipped when the view lock
    // cannot be taken).
    void BuildPropertiesPage(Phrase* phrase);

    Phrase* SelectedPhrase() const { return mSelected; }
    Phrase* WorkingPhrase() const { return mWorking.get(); }
    UIView* PropertiesPage() const { return mPropertiesPage; }
    UIView* GeneratorPage() const { return mGeneratorPage; }
    PhraseEditorElement* PhrasePreview() const { return mPhrasePreview; }
    PhraseEditorElement* RhythmPreview() const { return mRhythmPreview; }
    PhraseEditorElement* RhythmEditor() const { return mRhythmEditor; }
    UIPopupField* RhythmPopup() const { return mRhythmPopup; }
    ValueSlider* LengthSlider() const { return mLengthSlider; }

    // Archived preferences.
    int32 rhythmArrowState = 0;
    char lastRhythmGroup[512] = {};
    char lastPhraseGroup[512] = {};
    // Whether "Rhythm Processing:" is open; kept while the inspector lives, not stored.
    int32 rhythmProcessingOpen = 0;
    // The rhythm editors' grid index (0..6), used while the host shares none (SnapIndex).
    int32 rhythmSnapIndex = 2;
    // Whether the accompaniment's extensions are unfolded; kept while the inspector lives.
    int32 accompanimentExtensionsOpen = 0;
    int32* SnapIndex();

private:
    // The selected phrase while it sits in a track of the current composition or among a track's possible
    // phrases, else null (forgotten).
    Phrase* LiveSelected();
    void BuildPhrasePage();
    void BuildRhythmControls(UIView* page);
    void BuildRhythmPage(UIView* page);
    void BuildGeneratorParameters(UIView* page);
    // The descriptor's controls, in parameter order, with the rhythm generator's codes for rhythm.
    // A percussion row's rhythm (percussionRow 0 or more): its messages name the row.
    void BuildParameterControls(UIView* page, GeneratorDescriptor& descriptor, bool rhythm,
                                int32 percussionRow = -1);
    int32 Handle(uint32 code, CxMessage* message);
    void BuildButtons(UIView* page);
    void ReopenPanel();
    void ChooseRhythm(int32 index);
    // A parameter message for the generator (rhythm false) or the rhythm generator; false when it is not
    // one.
    bool StoreParameter(uint32 code, const CxMessage& message);
    void ApplyWorkingPhrase();
    void ChangeLength(int32 beats);
    // "Apply Changes To Shared Rhythm": the drawn pattern ("reditor") or the edited parameters.
    void ApplySharedRhythm(const CxMessage& message);
    // The edited copy of the shared rhythm the working phrase refers to, else null.
    GeneratorDescriptor* EditedSharedRhythm() const {
        return mWorking != nullptr ? mSharedRhythm.For(mWorking->definition.rgenerator.get()) : nullptr;
    }
    // The shared rhythm commands act on the working phrase's rhythm while it is the copy of this phrase.
    SharedRhythmHost SharedRhythms(Phrase* origin);
    void Preview();
    // The "Preview" toggle lit while the working phrase plays.
    void ShowPreviewState(bool playing);
    // The strum pattern's grid for the working phrase; its clicks and its options pop-up edit the working
    // phrase's generator and regenerate it ('regn'), which builds the grid again.
    void BuildStrumEditor(UIView* column);
    void EditStrums(const Phrase* working, const std::function<void(GeneratorDescriptor&)>& edit,
                    bool reseed);
    void ShowStrumOptions(UIControl* anchor);
    void CloseStrumOptions();
    // The accompaniment pattern's rows for the working phrase; a change regenerates it ('GMa!'), and
    // "Randomize!" rebuilds the page too ('regn').
    void BuildAccompanimentRows(UIView* column);
    // The percussion generator's rows for the working phrase; each click edits the working phrase's rows
    // under the view lock and regenerates it ('regn'), which builds the rows again.
    void BuildPercussionRows(UIView* column);
    void EditPercussion(const Phrase* working, const percussion_editor::RowEdit& edit);
    // An open row's rhythm editor: its parameters, or the drawn pattern of a hand-drawn rhythm.
    void BuildPercussionRhythm(UIView* editor, int32 row, const PercussionVoice& voice);
    // The percussion row a message names (kPercussionRowField) in the working phrase, else null.
    PercussionVoice* PercussionRowOf(const CxMessage& message) const;

    // With the rhythm zone's arrow on, every rhythm selected in the rhythm browser becomes the working
    // phrase's drawn rhythm.
    void FollowRhythmBrowser(const void* zone);
    // A dropped or browsed rhythm becomes the working phrase's hand-drawn rhythm; the pages follow.
    void TakeRhythm(const PhraseDefinition& rhythm);

    PhraseInspectorHost* mHost = nullptr;
    RhythmBrowserLink mRhythmLink;
    // The zone may outlive the inspector (the pages' views go after it): its switch reaches the inspector
    // through this token, cleared when the inspector goes.
    std::shared_ptr<UIPhraseGeneratorInspector*> mAlive = std::make_shared<UIPhraseGeneratorInspector*>(this);
    UIView* mPropertiesPage = nullptr;
    UIView* mGeneratorPage = nullptr;
    Phrase* mSelected = nullptr;
    UIPopupField* mRhythmPopup = nullptr;
    // Reads MIDI files dropped on the rhythm zone.
    std::unique_ptr<MidiDropReader> mDropReader;
    PhraseEditorElement* mPhrasePreview = nullptr;
    PhraseEditorElement* mRhythmPreview = nullptr;
    PhraseEditorElement* mRhythmEditor = nullptr;
    ValueSlider* mLengthSlider = nullptr;
    std::unique_ptr<Phrase> mWorking;
    Phrase* mWorkingOrigin = nullptr;
    bool mDiscardWorking = true;
    // A shared rhythm's parameters as edited here, for the working phrase that refers to it.
    SharedRhythmCopy mSharedRhythm;
    // The strum options pop-up, while it is open, and its window.
    UIWindow* mStrumOptionsWindow = nullptr;
    UILayer* mStrumOptionsLayer = nullptr;
    // The open rows' drawn patterns, written through by their grid buttons: kept a build longer than them.
    std::deque<PhraseEditorElement*> mPercussionEditors;
    std::deque<PhraseEditorElement*> mRetiredPercussionEditors;
};
