// The phrase page against a recording host and a composition of its own: the variations buttons, the
// Generator tab's branches and rhythm lengths, the parameter commands, the regeneration thread (coalescing,
// drags never applied), copying into the composition with its history, and the tab painted in a headless
// window.
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIButtonList2.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/MusicControls/UIValuePopup.h"
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/PossiblePhrases.h"
#include "App/UIPhraseInspector/StrumPatternEditor.h"
#include "App/UIPhraseInspector/UIPhraseGeneratorInspector.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/ThreeValueSlider.h"
#include "App/MusicControls/UIChordController.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Generators/GenericGenerator.h"
#include "BaseClasses/Generators/PianoChordPattern.h"
#include "BaseClasses/Generators/SchillingersInterference.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/TextHistory.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BuiltinFaces.h"
#include "support/ContextEvents.h"
#include "support/MidiFixture.h"
#include "support/PaintingThread.h"
#include "support/Screenshots.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// What a test reads of the pop-up with a caption on a page: its name, face, widths and frame, and the
// point on its face a press lands on. Read under the views' lock.
struct CaptionedPopup {
    std::string name;
    float faceX = 0, minWidth = 0, maxWidth = 0, weight = -1, preferredWidth = 0, preferredHeight = 0;
    CxRect frame;
    CxPoint at;
};
CaptionedPopup FindCaptionedPopup(UIView* page, const char* caption) {
    CaptionedPopup found;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (auto* field = dynamic_cast<UIPopupField*>(view); field != nullptr &&
                                                             field->SecondLabel() != nullptr &&
                                                             std::string(field->SecondLabel()) == caption) {
            found.name = view->Name() != nullptr ? view->Name() : "";
            float y = 0, width = 0, height = 0;
            field->GetFaceRect(&found.faceX, &y, &width, &height);
            found.minWidth = view->minWidth;
            found.maxWidth = view->maxWidth;
            found.weight = view->weight;
            view->GetPreferredSize(&found.preferredWidth, &found.preferredHeight);
            found.frame = view->Frame();
            found.at = CxPoint(found.frame.left + found.faceX + 8, found.frame.top + y + height / 2);
        }
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(page);
    return found;
}

struct RecordingHost : PhraseInspectorHost {
    std::vector<Phrase*> SelectedPhrases() override {
        std::vector<Phrase*> selected;
        for (int32 t = 0; song != nullptr && t < song->CountTracks(); ++t)
            for (int32 p = 0; p < song->TrackAt(t)->TrackPhraseCount(); ++p)
                if (Phrase* phrase = song->TrackAt(t)->TrackPhraseAt(p); phrase->selected)
                    selected.push_back(phrase);
        return selected;
    }
    Song* CurrentSong() override { return song; }
    Song* LockSong() override {
        song->GetLock().Lock();
        return song;
    }
    void UnlockSong(Song* locked) override { locked->GetLock().Unlock(); }
    // A view lock as the shell's: the window's once the inspector is shown in one (taken first, as the
    // window's own presses do), and one of the host's always, so that the test thread's sends and the
    // looper's deliveries never build or read the page at once.
    bool LockViews() override {
        UIWindow* window = views.load();
        if (window != nullptr && !window->LockViews())
            return false;
        viewMutex.lock();
        LockedWindows().push_back(window);
        return true;
    }
    void UnlockViews() override {
        UIWindow* window = LockedWindows().back();
        LockedWindows().pop_back();
        viewMutex.unlock();
        if (window != nullptr)
            window->UnlockViews();
    }
    static std::vector<UIWindow*>& LockedWindows() {
        thread_local std::vector<UIWindow*> locked;
        return locked;
    }
    std::atomic<UIWindow*> views{nullptr};
    std::recursive_mutex viewMutex;
    void AddHistoryStep(const char* text) override {
        // As the main window: whatever lends a phrase other settings gives them back first.
        if (beforeStep)
            beforeStep();
        std::lock_guard guard(mutex);
        history.push_back(text);
        if (atStep)
            atStep(text);
    }
    std::function<void()> beforeStep;
    std::function<void(const char*)> atStep;
    std::vector<std::string> History() {
        std::lock_guard guard(mutex);
        return history;
    }
    std::unique_ptr<PhraseDefinition> LibraryPhrase(const char*, const char* name) override {
        const PhraseDefinition* found = GeneratorRegistry::Global().FindPhraseGenerator(name);
        if (found == nullptr)
            return nullptr;
        auto copy = std::make_unique<PhraseDefinition>();
        copy->Copy(*found);
        return copy;
    }
    std::vector<std::unique_ptr<PhraseDefinition>> SelectedLibraryPhrases() override {
        std::vector<std::unique_ptr<PhraseDefinition>> copies;
        for (const PhraseDefinition* definition : library) {
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*definition);
            copies.push_back(std::move(copy));
        }
        return copies;
    }
    int32 GeneratedLengthPreference() override { return genlength; }
    // Notices come on whichever thread finds them (a dropped file's reader among them).
    void ShowNotice(const char* text) override {
        std::lock_guard guard(mutex);
        notices.push_back(text);
    }
    std::vector<std::string> Notices() {
        std::lock_guard guard(mutex);
        return notices;
    }
    // A modal alert is a notice too, kept apart as well.
    void ShowAlert(const char* text) override {
        {
            std::lock_guard guard(mutex);
            alerts.push_back(text);
        }
        ShowNotice(text);
    }
    std::vector<std::string> Alerts() {
        std::lock_guard guard(mutex);
        return alerts;
    }
    std::vector<std::string> alerts;
    bool PlayPhrasePreview(const Phrase& phrase, const Instrument* instrument, float tempo, const Chord*,
                           const Scale*, bool loop, int32 from, const DrumMap* drums) override {
        if (!previewsPlay)
            return false;
        // The page starts previews on its looper while the tests wait for one: what it records is read
        // after Previewed() has seen it.
        std::lock_guard guard(previewMutex);
        previewDrumMap = drums != nullptr ? drums->name : "(none)";
        previewLooped = loop;
        previewFrom = from;
        previewOnsets.clear();
        for (int32 i = 0; i < phrase.processed.CountNotes(); ++i)
            previewOnsets.push_back(phrase.processed.NoteAt(i).startbeat);
        previewInstrument = instrument;
        previewTempo = tempo;
        previewPlaying = true;
        previewed.push_back(phrase.length);
        return true;
    }
    bool StopPhrasePreview() override {
        const bool was = previewPlaying;
        previewPlaying = false;
        return was;
    }
    // Where the players stand: read by the ruler's follower on its own thread.
    int32 PhrasePreviewTick() override { return previewTick.load(); }
    int32 PlayheadTick() override { return playheadTick.load(); }
    std::atomic<int32> previewTick{-1};
    std::atomic<int32> playheadTick{0};
    int32 PositionFormat() override { return positionFormat; }
    int32 positionFormat = 0;
    bool PlayCompositionPreview(int32 from, int32 start, int32 end, bool loop,
                                std::function<void()> ended) override {
        if (!previewsPlay)
            return false;
        played = {from, start, end, loop ? 1 : 0};
        compositionEnded = std::move(ended);
        return true;
    }
    void StopCompositionPreview() override {
        ++compositionStops;
        compositionEnded = nullptr;
    }
    void OpenInPhraseEditor(const Phrase& edited, Phrase* target) override {
        openedNotes = edited.processed.CountNotes();
        openedTarget = target;
    }
    std::vector<int32> played;
    std::function<void()> compositionEnded;
    int32 compositionStops = 0;
    int32 openedNotes = -1;
    Phrase* openedTarget = nullptr;
    bool previewLooped = false;
    int32 previewFrom = -1;
    bool AskToApplyChanges() override { return askApply; }
    bool SharedRhythmsEnabled() override { return sharedRhythms; }
    bool sharedRhythms = false;
    void FollowRhythmBrowser(const void* owner, std::function<void(const PhraseDefinition&)> take) override {
        following = owner;
        followed = std::move(take);
    }
    void StopFollowingRhythmBrowser(const void* owner) override {
        if (owner == following)
            following = nullptr;
    }
    const void* following = nullptr;
    std::function<void(const PhraseDefinition&)> followed;
    int32* RhythmGridIndex() override { return sharedGrid ? &grid : nullptr; }
    bool sharedGrid = false;
    int32 grid = 2;
    bool ConfirmApplyChanges() override {
        ++asked;
        return answerYes;
    }
    bool askApply = false;
    std::atomic<bool> answerYes{false};
    std::atomic<int32> asked{0};
    bool previewsPlay = true;
    bool previewPlaying = false;
    std::vector<int32> Previewed() {
        std::lock_guard guard(previewMutex);
        return previewed;
    }
    std::mutex previewMutex;
    std::vector<int32> previewed;
    std::vector<int32> previewOnsets;
    const Instrument* previewInstrument = nullptr;
    float previewTempo = 0;
    std::string previewDrumMap; // the name of the map the preview plays through

    // The song editor's lanes, as the tests build them.
    std::vector<PhraseEditorElement*> SongEditorElements() override { return lanes; }
    std::vector<PhraseEditorElement*> lanes;

    std::vector<const PhraseDefinition*> library;
    int32 genlength = 1;
    std::vector<std::string> notices;
    Song* song = nullptr;
    std::mutex mutex;
    std::vector<std::string> history;
};

// The processed rhythm is shown read-only as one row of onsets, with no empty band under it.
void ExpectRhythmPreviewOneRowHigh(UIView* page) {
    UIView* preview = page->FindChild("rhythm_preview_editor");
    ASSERT_NE(preview, nullptr);
    EXPECT_FLOAT_EQ(19, preview->Frame().Height());
}

// Each frame bar that closes a page's rhythm section takes its 12 pixels of the column: the next row
// starts below it, not over it.
void ExpectRhythmSectionBarsTwelveHigh(UIView* page, int32 expected) {
    int32 bars = 0;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (view->Name() != nullptr && std::string(view->Name()) == "rgensend") {
            ++bars;
            EXPECT_FLOAT_EQ(12, view->Frame().Height());
            UIView* column = view->Parent();
            if (UIView* next = column->ChildAt(column->IndexOfChild(view) + 1)) {
                EXPECT_GE(next->Frame().top, view->Frame().bottom);
            }
        }
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(page);
    EXPECT_EQ(expected, bars);
}

class PhraseInspectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
    }
    static void TearDownTestSuite() {
        FreeLibraries();
        delete folder;
    }
    void SetUp() override {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        host.song = &song;
        song.GetRoot()->AddChild(
            songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.UpdateStructure();
        track = song.CreateTrack(nullptr, 0);
        inspector = std::make_unique<UIPhraseInspector>(&app, &host);
    }
    void TearDown() override {
        inspector.reset();
        ASSERT_TRUE(MidiDropReader::WaitForWorkers());
    }

    // A generated phrase of the generator at the tick, generated by its track.
    // The program rebuilds the page under the view lock; so does the test, or the looper's rebuild and
    // the window's painting meet it half done.
    void RefreshPage() {
        ASSERT_TRUE(host.LockViews());
        inspector->RefreshPhrasePage();
        host.UnlockViews();
    }
    Phrase* AddGenerated(const char* generator, int32 lengthTicks, int32 tick = 0, bool select = true) {
        const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator(generator);
        if (definition == nullptr)
            return nullptr;
        auto phrase = std::make_unique<Phrase>(definition);
        phrase->SetLength(lengthTicks);
        phrase->selected = select;
        Phrase* added = phrase.get();
        if (track->AdoptPhrase(std::move(phrase), tick) != nullptr)
            return nullptr;
        track->Update();
        return added;
    }
    // A 4-beat arpeggio playing the composition's shared rhythm "Even", a Euclidean rhythm; *id is the
    // shared rhythm's. Shared rhythms are offered.
    Phrase* AddOnSharedEuclideanRhythm(int32* id) {
        host.sharedRhythms = true;
        *id = song.AddSharedRhythm(4, "Even", nullptr);
        GeneratorDescriptor* shared = song.FindSharedRhythm(*id);
        std::unique_ptr<GeneratorDescriptor> euclid = CreateRhythmGenerator("Euclidean Rhythm");
        Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
        if (shared == nullptr || euclid == nullptr || phrase == nullptr)
            return nullptr;
        const CxString listed = shared->explanation;
        shared->Assign(*euclid);
        shared->sharedRhythmId = *id;
        shared->explanation = listed;
        auto reference = std::make_unique<GeneratorDescriptor>();
        DefineSharedRhythmGenerator(*reference, *shared, "Even");
        phrase->definition.rgenerator = std::move(reference);
        phrase->definition.flags |=
            PhraseDefinition::kHasRhythmGenerator | PhraseDefinition::kNeedsRegeneration;
        track->InvalidateAll(phrase, true);
        track->Update();
        return phrase;
    }
    // The onsets the notes play.
    static std::set<int32> Onsets(const PhraseDefinition& notes) {
        std::set<int32> starts;
        for (int32 i = 0; i < notes.CountNotes(); ++i)
            if (!notes.NoteAt(i).IsDeleted())
                starts.insert(notes.NoteAt(i).startbeat);
        return starts;
    }
    // A percussion phrase whose rows play the notes, each on a probabilistic rhythm, then shaped.
    Phrase* AddPercussion(std::initializer_list<int16> notes,
                          const std::function<void(PercussionVoice&)>& shape = nullptr) {
        Phrase* phrase = AddGenerated("Percussion Generator", 4 * 256);
        GeneratorDescriptor* generator = phrase != nullptr ? phrase->definition.generator.get() : nullptr;
        if (generator == nullptr)
            return nullptr;
        generator->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        generator->percussionVoices->ownsItems = true;
        for (int16 note : notes) {
            auto* voice = new PercussionVoice();
            voice->note = note;
            voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
            if (shape)
                shape(*voice);
            generator->percussionVoices->AddItem(voice);
        }
        return phrase;
    }
    int32 Send(CxMessage& message) { return inspector->DeliverWaiting(&message); }
    // What a looper writes as it builds the pages, read under the views it builds them under.
    template <typename Read> auto UnderViews(Read read) {
        const bool locked = host.LockViews();
        auto value = read();
        if (locked)
            host.UnlockViews();
        return value;
    }
    // The "userinput" dialog a command opened, once its looper has built its panel: the panel is built
    // under the window's view lock, so it is looked for there; null when none comes.
    UIInspector* UserInputShown() {
        UIInspector* dialog = nullptr;
        const bool shown = UIDriver::WaitUntil([&] {
            dialog = dynamic_cast<UIInspector*>(Context::Find("userinput"));
            // Faded in too: a fading layer takes no presses, so a click on its button would be lost.
            return dialog != nullptr && UnderViews([&] {
                       UILayer* layer = dialog->Link().layer.load();
                       UIWindow* shown = host.views.load();
                       return dialog->Link().panelView != nullptr &&
                              (layer == nullptr || shown == nullptr || !shown->IsLayerAnimating(layer));
                   });
        });
        return shown ? dialog : nullptr;
    }
    int32 Send(uint32 code) {
        CxMessage message(code);
        return Send(message);
    }
    // An event of the composition or the main window as the page hears it.
    void Event(const char* name, int32 state) {
        CxMessage raised(UIPhraseInspector::kEvent);
        raised.AddString("name", name);
        raised.AddInt32("state", state);
        Send(raised);
    }
    // The page opened over the window with its Generator tab in front, painted once.
    bool ShowGeneratorTab(TestWindow& window) {
        host.views = window.window;
        CxMessage open(UIPhraseInspector::kOpen);
        open.AddPointer("window", window.window);
        open.AddPoint("pos", CxPoint(10, 10));
        Send(open);
        if (!PanelLinkIsShown(inspector->Link()))
            return false;
        inspector->SelectLayerByKind(UIPhraseInspector::kKindGenerator);
        return window.Settle() && window.window->UpdateNow();
    }
    CxMessage Parameter(uint32 code, int32 index) {
        CxMessage message(code);
        message.AddPointer("phrase", &inspector->EditedPhrase());
        message.AddInt32("cont", index);
        return message;
    }
    // Sends the command and waits until every regeneration it asked for has been handed back.
    bool SendAndSettle(CxMessage& message) {
        Send(message);
        return UIDriver::WaitUntil(
            [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); });
    }
    std::vector<std::string> Texts(UIView* page) {
        std::vector<std::string> texts;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* text = dynamic_cast<UITextView*>(view))
                texts.push_back(text->Text());
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(page);
        return texts;
    }
    template <typename T> T* Named(UIView* root, const char* name) {
        T* found = nullptr;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (found == nullptr && view->Name() != nullptr && std::string(view->Name()) == name)
                found = dynamic_cast<T*>(view);
            for (int32 i = 0; found == nullptr && i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(root);
        return found;
    }
    std::string Processed(const Phrase& phrase) {
        std::string text;
        for (int32 i = 0; i < phrase.processed.CountNotes(); ++i) {
            const PhraseNote& note = phrase.processed.NoteAt(i);
            text += std::to_string(note.startbeat) + ":" + std::to_string(note.pitch) + " ";
        }
        return text;
    }

    // An Arpeggiator phrase whose rhythm is drawn by hand: strong onsets on the beats given.
    Phrase* AddHandDrawnRhythm(std::initializer_list<int32> beats) {
        Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
        if (phrase == nullptr)
            return nullptr;
        auto manual = std::make_unique<GeneratorDescriptor>();
        DefineManualEditingGenerator(*manual);
        for (int32 beat : beats)
            manual->SetPoint(0, beat * 256, 1.0f, 128);
        phrase->definition.rgenerator = std::move(manual);
        phrase->definition.flags |= PhraseDefinition::kHasRhythmGenerator;
        phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
        track->InvalidateAll(phrase, true);
        track->Update();
        return phrase;
    }
    static std::vector<int32> Starts(const PhraseDefinition& definition) {
        std::vector<int32> starts;
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            starts.push_back(definition.NoteAt(i).startbeat);
        return starts;
    }
    // The labels of a menu, a mark before each marked one.
    static std::vector<std::string> MenuLabels(UIPopupField* field) {
        std::vector<std::string> labels;
        for (int32 i = 0; field != nullptr && i < field->Menu()->CountItems(); ++i)
            if (UIMenuItem* item = field->Menu()->ItemAt(i); item != nullptr && item->Label() != nullptr &&
                                                             item->Label()[0] != 0 &&
                                                             std::string(item->Label()) != "---")
                labels.push_back(std::string(item->IsMarked() ? "*" : "") + item->Label());
        return labels;
    }
    // The "Note Length:" (0) and "Rests:" (1) menus, which share one view name.
    UIPopupField* Field(int32 which) {
        std::vector<UIPopupField*> found;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* field = dynamic_cast<UIPopupField*>(view);
                field != nullptr && view->Name() != nullptr && std::string(view->Name()) == "REnotelen")
                found.push_back(field);
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return which < int32(found.size()) ? found[size_t(which)] : nullptr;
    }

    static TempFolder* folder;
    Context app{"app"};
    Song song;
    Track* track = nullptr;
    RecordingHost host;
    std::unique_ptr<UIPhraseInspector> inspector;
};
TempFolder* PhraseInspectorTest::folder = nullptr;

// Closed as its close button closes it: delivered in turn with what the page's looper hands it. Closed
// from the side instead, a reopening the page had queued (an event, a regeneration) would find the
// panel still shown and bring it back once the close is over.
template <typename Page> void CloseAsItsButtonDoes(Page& page) {
    CxMessage close(UIInspector::kClose);
    page.DeliverWaiting(&close);
}

// The page leaves the window before the window goes, whatever the test's outcome.
template <typename Page> struct ClosesFirst {
    ~ClosesFirst() {
        // The window's looper hands the controls' messages to the page by plain pointer: none may still
        // be queued when the page goes.
        UIDriver::WaitIdle(host.window);
        CloseAsItsButtonDoes(*page);
        EXPECT_TRUE(UIDriver::WaitUntil([this] { return host.window->CountLayers() == 0; }))
            << "the panel stays closed";
        page.reset();
    }
    std::unique_ptr<Page>& page;
    TestWindow& host;
};
template <typename Page> ClosesFirst(std::unique_ptr<Page>&, TestWindow&) -> ClosesFirst<Page>;

} // namespace

// "Add..." beside the variation list offers the library's phrase variations; a choice adds it to the
// inspected phrase as one step.
TEST_F(PhraseInspectorTest, TheAddMenuOfTheVariationListAddsAVariation) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIPhraseInspector::kKindVariations);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    UIPopupField* add = inspector->AddPopup();
    UIMenu* menu = add->Menu();
    const std::string first =
        menu != nullptr && menu->CountItems() > 0 ? menu->ItemAt(0)->Label() : std::string();
    const CxPoint at = viewsearch::Centre(add);
    window.window->UnlockViews();
    ASSERT_FALSE(first.empty()) << "the menu offers the library's variations";

    // The menu opens under the press: the release goes in behind it.
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem(first));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return host.History().size() == 1; }));
    ASSERT_EQ(phrase->CountVariations(), 1);
    EXPECT_EQ(phrase->VariationAt(0)->GetName(), first);
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase variation '" + first + "' added"});
}

TEST_F(PhraseInspectorTest, VariationButtonsFollowTheListSelection) {
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inspector->VariationButton(i)->IsEnabled()) << i;

    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor first, second;
    first.name = "One";
    second.name = "Two";
    second.flags |= GeneratorDescriptor::kNotRemovable;
    phrase->InsertVariation(first, -1);
    phrase->InsertVariation(second, -1);
    RefreshPage();
    UIListView* list = inspector->VariationList();
    auto selectVariation = [&](int32 index) {
        for (int32 i = 0; i < list->CountItems(); ++i)
            if (list->ItemAt(i)->Data() == phrase->VariationAt(index)) {
                list->SelectItem(list->ItemAt(i), false, true, false);
                inspector->OnVariationSelection();
                return true;
            }
        return false;
    };
    struct Case {
        int32 index;
        bool remove, up, down;
    };
    for (const Case& c : {Case{0, true, false, true}, Case{1, false, true, false}}) {
        ASSERT_TRUE(selectVariation(c.index));
        EXPECT_EQ(inspector->VariationButton(0)->IsEnabled(), c.remove) << c.index;
        EXPECT_EQ(inspector->VariationButton(1)->IsEnabled(), c.up) << c.index;
        EXPECT_EQ(inspector->VariationButton(2)->IsEnabled(), c.down) << c.index;
    }
    // The page built again (the selection told again, a property edited) keeps the chosen row and its
    // buttons.
    RefreshPage();
    EXPECT_EQ(SelectedRowData(list), phrase->VariationAt(1));
    EXPECT_TRUE(inspector->VariationButton(1)->IsEnabled()) << "Up";
    EXPECT_FALSE(inspector->VariationButton(0)->IsEnabled()) << "Remove of a variation that must stay";
    // Moving the first down is one history step and keeps the moved variation selected.
    ASSERT_TRUE(selectVariation(0));
    CxMessage down(FourCC("MDTV"));
    Send(down);
    EXPECT_STREQ(phrase->VariationAt(1)->GetName(), "One");
    EXPECT_EQ(host.History(), std::vector<std::string>{"Variation moved down"});

    // Up on the first changes nothing and is still a step; Remove deletes the selected variation (its
    // track re-rendered as the variation asked) and leaves nothing selected.
    ASSERT_TRUE(selectVariation(0));
    CxMessage up(FourCC("MUTV"));
    Send(up);
    EXPECT_STREQ(phrase->VariationAt(0)->GetName(), "Two");
    ASSERT_TRUE(selectVariation(1));
    phrase->VariationAt(1)->flags |= GeneratorDescriptor::kRenderOnly;
    CxMessage remove(FourCC("ReTV"));
    Send(remove);
    ASSERT_EQ(phrase->CountVariations(), 1);
    EXPECT_STREQ(phrase->VariationAt(0)->GetName(), "Two");
    EXPECT_EQ(host.History(),
              (std::vector<std::string>{"Variation moved down", "Variation moved up", "Variation removed"}));
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inspector->VariationButton(i)->IsEnabled()) << i;
    // A remove that reaches a variation that may not go (a shortcut, a stale button) keeps it and records
    // nothing.
    ASSERT_TRUE(selectVariation(0));
    Send(remove);
    ASSERT_EQ(phrase->CountVariations(), 1);
    EXPECT_EQ(host.History().size(), 3u);
}

TEST_F(PhraseInspectorTest, TheArchivedMembersSurviveARestart) {
    EXPECT_STREQ(inspector->lastConvertToGenerator, "Arpeggiator");
    EXPECT_EQ(inspector->rhythmArrowState, 0);
    std::snprintf(inspector->lastConvertToGenerator, sizeof(inspector->lastConvertToGenerator), "%s",
                  "Chord Generator");
    std::snprintf(inspector->lastPhraseGroup, sizeof(inspector->lastPhraseGroup), "%s", "Mine");
    inspector->rhythmArrowState = 1;
    inspector->previewRepeatOption = 1;
    CxBuffer stored;
    inspector->Flatten(stored);
    inspector.reset();
    inspector = std::make_unique<UIPhraseInspector>(&app, &host);
    EXPECT_STREQ(inspector->lastConvertToGenerator, "Arpeggiator");
    CxBuffer restored(stored.buffer, stored.offset);
    ASSERT_EQ(inspector->Unflatten(restored), 0);
    EXPECT_STREQ(inspector->lastConvertToGenerator, "Chord Generator");
    EXPECT_STREQ(inspector->lastPhraseGroup, "Mine");
    EXPECT_EQ(inspector->rhythmArrowState, 1);
    EXPECT_EQ(inspector->previewRepeatOption, 1);
}

TEST_F(PhraseInspectorTest, RhythmLengthMenuOffersTheBeatsBelowThePhrase) {
    auto names = [](int32 ticks) {
        std::vector<std::string> out;
        for (const CxString& entry : RhythmLengthEntries(ticks))
            out.push_back(entry.Text());
        return out;
    };
    EXPECT_EQ(names(4 * 256), (std::vector<std::string>{"Phrase Length", "One Beat Repeating",
                                                        "2 Beats Repeating", "3 Beats Repeating"}));
    EXPECT_EQ(names(256), (std::vector<std::string>{"Phrase Length", "One Beat Repeating"}));
    const std::vector<std::string> unset = names(0);
    ASSERT_EQ(unset.size(), 32u);
    EXPECT_EQ(unset.back(), "31 Beats Repeating");

    // On the tab: a choice beyond the menu goes back to "Phrase Length".
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    phrase->definition.rgenerator->length = 9;
    RefreshPage();
    auto* popup = Named<UIPopupField>(inspector->GeneratorPage(), "RErhytlen");
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->Menu()->CountItems(), 4);
    EXPECT_TRUE(popup->Menu()->ItemAt(0)->IsMarked());
    EXPECT_EQ(inspector->EditedPhrase().definition.rgenerator->length, 0);

    // So does one stored while the regeneration thread copies the phrase (a menu built for a longer
    // phrase): the row built again puts it back under the lock that thread copies under. The thread
    // copies at its own pace, so a few rounds give it the chance to meet the build.
    for (int32 round = 0; round < 5; ++round) {
        CxMessage beyond(FourCC("RhLn"));
        beyond.AddInt32("length", 9);
        ASSERT_TRUE(SendAndSettle(beyond));
        popup = Named<UIPopupField>(inspector->GeneratorPage(), "RErhytlen");
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->Menu()->ItemAt(0)->IsMarked());
        std::lock_guard edit(inspector->EditLock());
        EXPECT_EQ(inspector->EditedPhrase().definition.rgenerator->length, 0);
    }
}

// A phrase without a length of its own offers the beats below its definition's length.
TEST_F(PhraseInspectorTest, RhythmLengthMenuOfAPhraseWithoutLengthFollowsItsDefinition) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    phrase->length = 0;
    phrase->definition.length = 6 * 256;
    RefreshPage();
    auto* popup = Named<UIPopupField>(inspector->GeneratorPage(), "RErhytlen");
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->Menu()->CountItems(), 6);
    EXPECT_STREQ(popup->Menu()->ItemAt(5)->Label(), "5 Beats Repeating");
}

// The rhythm row: the "Rhythm:" menu turns the copy's rhythm into a drawn one from the onsets shown (its own
// name changes nothing); a MIDI file dropped on the zone gives its first notes' onsets, one without notes
// says so and changes nothing; the composition keeps its rhythm.
TEST_F(PhraseInspectorTest, TheRhythmRowChoosesADrawnRhythmAndTakesDroppedMidiFiles) {
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    const std::string original = phrase->definition.rgenerator->GetName();
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto choose = [&](const char* name) {
        UIPopupField* rhythms = inspector->RhythmPopup();
        for (int32 i = 0; rhythms != nullptr && i < rhythms->Menu()->CountItems(); ++i)
            if (const char* chosen = ChosenRhythmName(rhythms, i);
                chosen != nullptr && std::string(chosen) == name) {
                CxMessage message(FourCC("rhyt"));
                message.AddInt32("selected_index", i);
                return SendAndSettle(message);
            }
        return false;
    };
    const uint64 before = inspector->RegenerationsRequested();
    ASSERT_TRUE(choose(original.c_str()));
    EXPECT_EQ(inspector->RegenerationsRequested(), before) << "its own name changes nothing";
    const std::vector<int32> shown = Starts(inspector->EditedPhrase().processed);
    ASSERT_TRUE(choose("Manual Editing"));
    const GeneratorDescriptor* drawn = inspector->EditedPhrase().definition.rgenerator.get();
    EXPECT_STREQ(drawn->GetName(), "Manual Editing");
    ASSERT_GT(drawn->slots[0].count, 0);
    EXPECT_EQ(drawn->slots[0].Points()[0].tick, shown.front());
    EXPECT_NE(inspector->RhythmEditor(), nullptr) << "the drawn pattern is on the page";

    TempFolder files;
    const std::string empty = files / "empty.mid";
    const std::string notes = files / "notes.mid";
    MidiFixture::SaveRhythmDropFiles(empty, notes);
    auto drop = [&](const std::string& path) {
        auto* zone = Named<UIView>(inspector->GeneratorPage(), "rhythmdrop");
        if (zone == nullptr || !window.window->LockViews())
            return false;
        CxMessage file(FourCC("_DRP"));
        file.AddString("file", path.c_str());
        zone->MessageDropped(CxPoint(2, 2), &file);
        window.window->UnlockViews();
        return UIDriver::WaitIdle(window.window) && window.Settle();
    };
    const int32 points = drawn->slots[0].count;
    ASSERT_TRUE(drop(empty));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Notices().empty(); }));
    EXPECT_EQ(host.Alerts(), std::vector<std::string>{"empty.mid:\nEmpty tracks found in MIDI file"});
    EXPECT_EQ(inspector->EditedPhrase().definition.rgenerator->slots[0].count, points);
    ASSERT_TRUE(drop(notes));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard edit(inspector->EditLock());
        const GeneratorDescriptor* rhythm = inspector->EditedPhrase().definition.rgenerator.get();
        return rhythm->slots[0].count == 2 && rhythm->slots[0].Points()[1].tick == 256;
    }));
    EXPECT_EQ(std::string(phrase->definition.rgenerator->GetName()), original) << "the copy only";
    MidiImporter::FreeDropContext();
}

// On a drum track an ordinary generator shows its onsets in a strip and no rows; the percussion
// generator keeps its rows.
TEST_F(PhraseInspectorTest, ADrumTracksPhraseShowsItsOnsetsUnlessItsGeneratorIsForDrums) {
    track->SetKind(Track::kDrumTrack);
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    UIView* page = inspector->GeneratorPage();
    EXPECT_EQ(Named<SliderControl>(page, "uisc"), nullptr) << "no parameter rows";
    auto heightLimit = [&] {
        float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, align = 0;
        inspector->PreviewView()->GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &align);
        return maxH;
    };
    ASSERT_NE(inspector->PreviewView(), nullptr);
    EXPECT_EQ(heightLimit(), 18.0f);
    const std::vector<int32> onsets = Starts(inspector->EditedPhrase().processed);
    ASSERT_FALSE(onsets.empty());
    EXPECT_TRUE(std::adjacent_find(onsets.begin(), onsets.end()) == onsets.end()) << "one note per onset";
    CxMessage again(FourCC("ReGP"));
    ASSERT_TRUE(SendAndSettle(again));
    const std::vector<int32> regenerated = Starts(inspector->EditedPhrase().processed);
    EXPECT_TRUE(std::adjacent_find(regenerated.begin(), regenerated.end()) == regenerated.end());

    phrase->selected = false;
    ASSERT_NE(AddGenerated("Percussion Generator", 4 * 256, 4 * 256), nullptr);
    RefreshPage();
    EXPECT_NE(Named<UIView>(inspector->GeneratorPage(), "percussioneditor"), nullptr);
    EXPECT_GT(heightLimit(), 18.0f);
}

TEST_F(PhraseInspectorTest, GeneratorTabExplainsWhatItCannotEdit) {
    auto firstText = [&] {
        const std::vector<std::string> texts = Texts(inspector->GeneratorPage());
        return texts.empty() ? std::string() : texts[0];
    };
    RefreshPage();
    EXPECT_EQ(firstText(), "No phrase selected.\nSelect a phrase generator to edit its properties.");

    Phrase* a = AddGenerated("Arpeggiator", 4 * 256, 0);
    Phrase* b = AddGenerated("Arpeggiator", 4 * 256, 8 * 256);
    ASSERT_NE(b, nullptr);
    RefreshPage();
    EXPECT_EQ(firstText(), "Multiple phrases selected.\nSelect a phrase generator to edit its properties");

    b->selected = false;
    auto plain = std::make_unique<PhraseDefinition>();
    plain->length = 256;
    plain->AddNote(PhraseNote(0, 128, 60, 100));
    auto made = std::make_unique<Phrase>(plain.get());
    made->SetLength(256);
    made->selected = true;
    a->selected = false;
    ASSERT_EQ(track->AdoptPhrase(std::move(made), 12 * 256), nullptr);
    RefreshPage();
    EXPECT_EQ(firstText(),
              "Selected phrase is not a generator.\nSelect a phrase generator to edit its properties.");
}

// With nothing selected the phrase page says how to get a phrase and the variation list holds one row that
// cannot be chosen; a selected phrase, or several, take both away.
TEST_F(PhraseInspectorTest, NothingSelectedTellsHowToGetAPhraseAndTheListSaysSo) {
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle());
    auto listRows = [&] {
        return UnderViews([&] {
            std::vector<std::string> rows;
            UIListView* list = inspector->VariationList();
            for (int32 i = 0; i < list->CountItems(); ++i) {
                auto* text = dynamic_cast<UITextListItem*>(list->ItemAt(i));
                rows.push_back(text == nullptr         ? std::string("?")
                               : text->IsItemEnabled() ? std::string(text->Text())
                                                       : std::string("disabled ") + text->Text());
            }
            return rows;
        });
    };
    const std::vector<std::string> shown = UnderViews([&] { return Texts(inspector->PropertiesPage()); });
    EXPECT_EQ(shown,
              std::vector<std::string>{
                  "No phrase selected.\n\u2022 insert a phrase by double-clicking or dropping one from "
                  "the browser\n\u2022 use the rubber-box or Shift-click for multiple selection\n"
                  "\u2022 toggle phrase selection by Ctrl-click\n\u2022 make a copy using Ctrl+drag\n"
                  "\u2022 make a ghost copy using Ctrl+Shift+drag\n\u2022 drag the rhythm of a phrase "
                  "(with variations) using Alt+drag\n\u2022 drag the rhythm of a phrase (without "
                  "variations) using Alt+Shift+drag\n"});
    EXPECT_EQ(listRows(), std::vector<std::string>{"disabled * No phrase selected *"});
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inspector->VariationButton(i)->IsEnabled()) << i;

    Phrase* first = AddGenerated("Arpeggiator", 4 * 256, 0);
    ASSERT_NE(first, nullptr);
    RefreshPage();
    EXPECT_TRUE(listRows().empty()) << "a phrase without variations";
    // Several selected: the first one's variations are listed, and its only one can be removed.
    Phrase* second = AddGenerated("Arpeggiator", 4 * 256, 8 * 256);
    ASSERT_NE(second, nullptr);
    auto variation = std::make_unique<GeneratorDescriptor>();
    variation->name = "Humanize";
    GeneratorDescriptor* listed = first->AdoptVariation(std::move(variation), -1);
    second->AdoptVariation(std::make_unique<GeneratorDescriptor>(), -1);
    second->AdoptVariation(std::make_unique<GeneratorDescriptor>(), -1);
    RefreshPage();
    EXPECT_EQ(UnderViews([&] { return inspector->VariationList()->CountItems(); }), 1);
    EXPECT_EQ(UnderViews([&] { return inspector->VariationList()->IndexOfData(listed); }), 0);
    UnderViews([&] {
        UIListView* list = inspector->VariationList();
        list->SelectItem(list->ItemAt(0), false, true, false);
        return 0;
    });
    EXPECT_TRUE(UnderViews([&] { return inspector->VariationButton(0)->IsEnabled(); })) << "Remove";
    EXPECT_FALSE(UnderViews([&] { return inspector->VariationButton(1)->IsEnabled(); })) << "Up";
    EXPECT_FALSE(UnderViews([&] { return inspector->VariationButton(2)->IsEnabled(); })) << "Down";
    Send(FourCC("ReTV"));
    EXPECT_EQ(first->CountVariations(), 0);
    EXPECT_EQ(second->CountVariations(), 2);
    const std::vector<std::string> several = UnderViews([&] { return Texts(inspector->PropertiesPage()); });
    ASSERT_FALSE(several.empty());
    EXPECT_EQ(several.front().rfind("No phrase selected.", 0), std::string::npos);
}

// A page opened near the window's bottom edge moves up to fit, and its "General" tab still shows its
// controls inside the panel.
TEST_F(PhraseInspectorTest, APageOpenedLowInTheWindowShowsItsGeneralTab) {
    TestWindow window(420, 500);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    inspector->selectedPropertyTab = 0;
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    host.views = window.window;
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window.window);
    open.AddPoint("pos", CxPoint(10, 460));
    open.AddPointer("phrase", phrase);
    Send(open);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    UnderViews([&] {
        const CxRect panel = PanelLinkBounds(inspector->Link());
        auto* name = Named<UIView>(inspector->PropertiesPage(), "PHname");
        EXPECT_NE(name, nullptr);
        if (name == nullptr)
            return 0;
        const CxRect field = name->Frame();
        EXPECT_FALSE(name->IsHidden());
        EXPECT_GT(field.Height(), 10.0f);
        EXPECT_GE(field.top, panel.top) << panel.top;
        EXPECT_LE(field.bottom, panel.bottom) << panel.bottom;
        EXPECT_LE(panel.bottom, 500.0f);
        return 0;
    });
}

// Opened for the first time, with nothing chosen before, the properties tab shows its "General" page
// with its rows; its "Chord" page captions both check boxes.
TEST_F(PhraseInspectorTest, TheFirstOpeningShowsTheGeneralRowsAndTheChordPageCaptionsItsBoxes) {
    const BuiltinFacesScope faces;
    // Built with the faces loaded, as the program builds it.
    inspector = std::make_unique<UIPhraseInspector>(&app, &host);
    TestWindow window(500, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    host.views = window.window;
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window.window);
    open.AddPoint("pos", CxPoint(10, 10));
    open.AddPointer("phrase", phrase);
    Send(open);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.window->UpdateNow());
    const auto shot = [&](const char* name) {
        const CxRect panel = UnderViews([&] { return PanelLinkBounds(inspector->Link()); });
        Screenshot picture;
        picture.width = int32_t(panel.Width());
        picture.height = int32_t(panel.Height());
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                picture.pixels.push_back(
                    window.native->PresentedPixel(int32(panel.left) + x, int32(panel.top) + y));
        EXPECT_TRUE(SaveScreenshot(name, picture));
    };
    shot("phrase-inspector-general-first-opening");
    ASSERT_EQ(inspector->ActiveKind(), UIInspector::kKindProperties);
    UnderViews([&] {
        const CxRect panel = PanelLinkBounds(inspector->Link());
        auto* tabs = Named<UITabView>(inspector->PropertiesPage(), "phrasetabs");
        auto* name = Named<UIView>(inspector->PropertiesPage(), "PHname");
        EXPECT_NE(tabs, nullptr);
        EXPECT_NE(name, nullptr);
        if (tabs == nullptr || name == nullptr)
            return 0;
        EXPECT_EQ(tabs->Selection(), 0);
        EXPECT_FALSE(name->IsHidden());
        const CxRect field = name->Frame();
        EXPECT_GT(field.Height(), 10.0f);
        EXPECT_GT(field.Width(), 40.0f);
        EXPECT_GE(field.top, panel.top);
        EXPECT_LE(field.bottom, panel.bottom);
        return 0;
    });
    // The name field is painted: its row is not the page's plain colour from end to end.
    const CxRect field =
        UnderViews([&] { return Named<UIView>(inspector->PropertiesPage(), "PHname")->Frame(); });
    std::set<uint32> colours;
    for (float x = field.left; x < field.right; ++x)
        colours.insert(window.native->PresentedPixel(int32(x), int32((field.top + field.bottom) / 2)));
    EXPECT_GT(colours.size(), 2u);

    // The "Chord" page: each check box draws its caption left of its box.
    UITabView* tabs = UnderViews([&] { return Named<UITabView>(inspector->PropertiesPage(), "phrasetabs"); });
    ASSERT_NE(tabs, nullptr);
    tabs->Select(2, false);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.window->UpdateNow());
    shot("phrase-inspector-chord-page");
    for (const char* boxName : {"PHusechord", "PHusescale"}) {
        SCOPED_TRACE(boxName);
        const auto [box, faceLeft] = UnderViews([&] {
            auto* control = Named<UIControl>(inspector->PropertiesPage(), boxName);
            float x = 0;
            if (control != nullptr)
                control->GetFaceRect(&x, nullptr, nullptr, nullptr);
            return std::pair{control != nullptr ? control->Frame() : CxRect(), x};
        });
        ASSERT_GT(faceLeft, 20.0f);
        // The caption's strokes: much lighter than the dark page under them.
        const auto light = [](uint32 pixel) {
            return int32((pixel >> 16) & 0xFF) + int32((pixel >> 8) & 0xFF) + int32(pixel & 0xFF);
        };
        const int32 ground = light(window.native->PresentedPixel(int32(box.left + 1), int32(box.top + 1)));
        int32 ink = 0;
        for (float y = box.top; y < box.bottom; ++y)
            for (float x = box.left; x < box.left + faceLeft - 2; ++x)
                ink += light(window.native->PresentedPixel(int32(x), int32(y))) > ground + 240 ? 1 : 0;
        EXPECT_GT(ink, 20) << "the caption is drawn";
    }
}

TEST_F(PhraseInspectorTest, ParameterPanelKeepsAnUnclosedRowAndStopsBitChoicesAtBit31) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    // A row opened by "Key Range" and never closed, and a bit choice of 40 entries.
    generator->definitions[generator->FindParameter("keyrange")].flags |= 0x100;
    ParameterDefinition bits;
    bits.key = "bits";
    bits.label = "Bits";
    for (int32 i = 0; i < 40; ++i)
        bits.label += ("|b" + std::to_string(i)).c_str();
    bits.kind = 6;
    bits.flags = ParameterDefinition::kOneValue;
    ASSERT_GE(generator->AddParameter(bits, 0), 0);
    RefreshPage();
    auto* column = Named<UIView>(inspector->GeneratorPage(), "generatorparameters");
    ASSERT_NE(column, nullptr);
    ASSERT_GT(column->CountChildren(), 1);
    UIView* last = column->ChildAt(column->CountChildren() - 1);
    EXPECT_STREQ(last->Name(), "parameterrow");
    ASSERT_GT(last->CountChildren(), 1);
    auto* first = dynamic_cast<SliderControl*>(last->ChildAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->MainText().Text()).find("Key Range"), 0u);
    auto* mask = Named<UIPopupField>(last, "msk");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Menu()->CountItems(), 32);
}

TEST_F(PhraseInspectorTest, ParameterCommandsStoreTheirValues) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    GeneratorDescriptor* edited = inspector->EditedPhrase().definition.generator.get();
    ASSERT_NE(edited, nullptr);
    const int32 keyrange = edited->FindParameter("keyrange");
    const int32 fill = edited->FindParameter("fill");
    ASSERT_GE(keyrange, 0);
    ASSERT_GE(fill, 0);
    struct Case {
        uint32 code;
        int32 index;
        float before;
        float val;
        float after;
    };
    for (const Case& c : {Case{FourCC("geMM"), keyrange, 5, 4, 1}, Case{FourCC("geMM"), keyrange, 1, 2, 3},
                          Case{FourCC("geC!"), fill, 0.5f, 0, 0}, Case{FourCC("geC!"), fill, 0, 0, 1},
                          Case{FourCC("geM!"), keyrange, 3, 7, 7}}) {
        edited->SetValueAt(c.index, 0, c.before);
        CxMessage message = Parameter(c.code, c.index);
        message.AddFloat("val", c.val);
        ASSERT_TRUE(SendAndSettle(message));
        EXPECT_EQ(edited->GetValueAt(c.index, 0), c.after) << std::hex << c.code << " " << c.before;
    }
    // The composition keeps its own generator until something is applied.
    EXPECT_EQ(phrase->definition.generator->GetValueAt(keyrange, 0), 3.0f);
    // An index outside the generator changes nothing and asks for no regeneration.
    const uint64 requested = inspector->RegenerationsRequested();
    CxMessage outside = Parameter(FourCC("ge!!"), 99);
    outside.AddFloat("value", 1);
    Send(outside);
    EXPECT_EQ(inspector->RegenerationsRequested(), requested);
    // A rhythm choice on a copy without a rhythm generator stores nothing, yet regenerates and is a step.
    {
        std::lock_guard edit(inspector->EditLock());
        inspector->EditedPhrase().definition.rgenerator.reset();
    }
    const size_t steps = host.History().size();
    for (uint32 code : {FourCC("GeM!"), FourCC("GUM!")}) {
        CxMessage rhythmless = Parameter(code, 0);
        rhythmless.AddFloat("val", 1);
        rhythmless.AddInt32("value", 1);
        ASSERT_TRUE(SendAndSettle(rhythmless));
    }
    EXPECT_EQ(inspector->RegenerationsRequested(), requested + 2);
    ASSERT_EQ(host.History().size(), steps + 2);
    EXPECT_EQ(host.History().back(), "Rhythm generator parameter changed");
}

TEST_F(PhraseInspectorTest, ADragRegeneratesButOnlyItsReleaseRecordsAndApplies) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    CxMessage autoApply(UIPhraseInspector::kAutoApply);
    // The box's own value decides; set it as a click would.
    std::function<UIControl*(UIView*)> findBox = [&](UIView* view) -> UIControl* {
        if (auto* control = dynamic_cast<UIControl*>(view); control != nullptr &&
                                                            control->Label() != nullptr &&
                                                            std::string(control->Label()) == "Auto-Apply")
            return control;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            if (UIControl* found = findBox(view->ChildAt(i)))
                return found;
        return nullptr;
    };
    UIControl* autoBox = findBox(inspector->GeneratorPage());
    ASSERT_NE(autoBox, nullptr);
    autoBox->SetValue(1);
    Send(autoApply);
    ASSERT_TRUE(inspector->AutoApply());

    const int32 keyrange = phrase->definition.generator->FindParameter("keyrange");
    const std::string before = Processed(*phrase);
    for (int32 event : {1, 0, 0}) {
        CxMessage drag = Parameter(FourCC("ge!!"), keyrange);
        drag.AddFloat("value", 6);
        drag.AddInt32("event", event);
        ASSERT_TRUE(SendAndSettle(drag));
    }
    EXPECT_TRUE(host.History().empty());
    EXPECT_EQ(phrase->definition.generator->GetValueAt(keyrange, 0), 3.0f);
    EXPECT_EQ(Processed(*phrase), before);
    EXPECT_NE(Processed(inspector->EditedPhrase()), before);

    CxMessage release = Parameter(FourCC("ge!!"), keyrange);
    release.AddFloat("value", 6);
    release.AddInt32("event", 2);
    ASSERT_TRUE(SendAndSettle(release));
    EXPECT_EQ(host.History(), (std::vector<std::string>{"*Phrase generator parameter changed",
                                                        "Generator copied to phrase @0.00"}));
    EXPECT_EQ(phrase->definition.generator->GetValueAt(keyrange, 0), 6.0f);
    EXPECT_EQ(Processed(*phrase), Processed(inspector->EditedPhrase()));
}

// "Regenerate!" gives the generator new seeds, and the rhythm generator only while the phrase uses it.
TEST_F(PhraseInspectorTest, RegenerateReseedsTheRhythmOnlyWhenThePhraseUsesIt) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    const PhraseDefinition* rhythm = GeneratorRegistry::Global().RhythmGeneratorAt(0);
    ASSERT_TRUE(rhythm != nullptr && rhythm->generator != nullptr);
    phrase->definition.rgenerator = std::make_unique<GeneratorDescriptor>(*rhythm->generator);
    auto seeds = [](const GeneratorDescriptor& generator) {
        std::vector<uint32> all;
        for (int32 i = 0; i < generator.parameterCount; ++i)
            all.push_back(generator.definitions[i].random.seed);
        return all;
    };
    phrase->definition.flags &= ~PhraseDefinition::kHasRhythmGenerator;
    RefreshPage();
    Phrase& edited = inspector->EditedPhrase();
    ASSERT_NE(edited.definition.rgenerator, nullptr);
    for (const bool uses : {false, true}) {
        if (uses)
            edited.definition.flags |= PhraseDefinition::kHasRhythmGenerator;
        const std::vector<uint32> main = seeds(*edited.definition.generator);
        const std::vector<uint32> own = seeds(*edited.definition.rgenerator);
        CxMessage regenerate(FourCC("ReGP"));
        ASSERT_TRUE(SendAndSettle(regenerate));
        EXPECT_NE(seeds(*edited.definition.generator), main) << uses;
        EXPECT_EQ(seeds(*edited.definition.rgenerator) != own, uses);
    }
}

// 'g&ap': new seeds for the copy, and the copy into the composition as one step; the composition's phrase
// then generates what the copy shows. With Auto-Apply the result's own copy is that one step.
TEST_F(PhraseInspectorTest, RegenerateAndApplyReseedsAndAppliesOnce) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    auto seeds = [](const Phrase& of) {
        std::vector<uint32> all;
        const GeneratorDescriptor& generator = *of.definition.generator;
        for (int32 i = 0; i < generator.parameterCount; ++i)
            all.push_back(generator.definitions[i].random.seed);
        return all;
    };
    const std::vector<uint32> before = seeds(*phrase);
    CxMessage both(FourCC("g&ap"));
    ASSERT_TRUE(SendAndSettle(both));
    EXPECT_NE(seeds(inspector->EditedPhrase()), before);
    EXPECT_EQ(seeds(*phrase), seeds(inspector->EditedPhrase()));
    EXPECT_EQ(Processed(*phrase), Processed(inspector->EditedPhrase()));
    EXPECT_EQ(host.History(), std::vector<std::string>{"Generator copied to phrase @0.00"});

    CxMessage autoApply(UIPhraseInspector::kAutoApply);
    autoApply.AddInt32("state", 1);
    Send(autoApply);
    ASSERT_TRUE(SendAndSettle(both));
    EXPECT_EQ(host.History().size(), 2u);
    EXPECT_EQ(seeds(*phrase), seeds(inspector->EditedPhrase()));
    EXPECT_EQ(Processed(*phrase), Processed(inspector->EditedPhrase()));
}

TEST_F(PhraseInspectorTest, RegenerationReadsTheFirstChordOfThePhrasesPlace) {
    // The generic generator draws among the notes of the chord in force: four of them under Fmaj7, where
    // a generator without the track's chords would know only a triad.
    songtest::FirstLine(song)->ChildAt(1)->chord = Chord::ChordFromText("Fmaj7");
    Phrase* phrase = AddGenerated(kGenericGeneratorName, 4 * 256, 1024);
    ASSERT_NE(phrase, nullptr);
    // Seeds of the test's own, so the notes do not depend on the tests run before.
    for (GeneratorDescriptor* generator :
         {phrase->definition.generator.get(), phrase->definition.rgenerator.get()})
        for (int32 i = 0; generator != nullptr && i < generator->parameterCount; ++i)
            generator->definitions[i].random.seed = uint32(1000 + i);
    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    track->InvalidateAll(phrase, true);
    track->Update();
    RefreshPage();
    CxMessage again(FourCC("rego"));
    ASSERT_TRUE(SendAndSettle(again));
    const Phrase& edited = inspector->EditedPhrase();
    // With these seeds the fourth beat sounds the full chord, its seventh included.
    std::vector<int32> first;
    for (int32 i = 0; i < edited.processed.CountNotes(); ++i) {
        const PhraseNote& note = edited.processed.NoteAt(i);
        if (note.startbeat == 768 && note.pitch >= 0)
            first.push_back(note.pitch);
    }
    EXPECT_EQ(first, (std::vector<int32>{65, 69, 72, 76})) << Processed(edited);
    // The seeds stayed: the composition's phrase, generated by its track, has the same notes.
    EXPECT_EQ(Processed(edited), Processed(*phrase));
}

TEST_F(PhraseInspectorTest, ApplyingKeepsTheStateBeforeAndShowsTheLength) {
    Phrase* phrase = AddGenerated("Arpeggiator", 5 * 256 + 96, 2 * 256);
    ASSERT_NE(phrase, nullptr);
    phrase->ClearHistory();
    RefreshPage();
    ASSERT_EQ(phrase->history.CountItems(), 0);
    CxMessage apply(FourCC("AplP"));
    Send(apply);
    EXPECT_EQ(phrase->history.CountItems(), 2);
    EXPECT_EQ(host.History(), std::vector<std::string>{"Generator copied to phrase @2.00"});
    auto* beats = Named<ValueSlider>(inspector->PropertiesPage(), "PHRlen");
    auto* eighths = Named<UIMenuSelector2>(inspector->PropertiesPage(), "PHRfraclen");
    ASSERT_NE(beats, nullptr);
    ASSERT_NE(eighths, nullptr);
    EXPECT_EQ(beats->value, 5);
    EXPECT_EQ(eighths->Value(), 3);
}

// A length set on the Properties tab is the length "Apply To Selection" gives the phrase afterwards: the
// Generator tab's copy follows it, and the tab is built again for it.
TEST_F(PhraseInspectorTest, ALengthSetInThePropertiesStaysThroughAnApply) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle());
    // The lengths are on the "Size" tab.
    const CxPoint sizeTab = UnderViews([&] {
        UITabView* tabs = inspector->PropertyTabs();
        const CxRect frame = tabs->Frame();
        const CxRect label = tabs->TabLabelRect(1);
        return CxPoint(frame.left + (label.left + label.right) / 2,
                       frame.top + (label.top + label.bottom) / 2);
    });
    ASSERT_TRUE(UIDriver::Click(window.window, sizeTab));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspector->selectedPropertyTab == 1; }); }));
    ASSERT_TRUE(window.Settle() && UIDriver::WaitIdle(window.window));
    const CxRect field = UnderViews([&] {
        auto* beats = Named<ValueSlider>(inspector->PropertiesPage(), "PHRlen");
        return beats != nullptr ? beats->Frame() : CxRect(0, 0, -1, -1);
    });
    ASSERT_TRUE(field.IsValid());
    // Typed as the musician types it: a click opens the box over the field.
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(field.left + 20, (field.top + field.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08)); // BackSpace
    ASSERT_TRUE(UIDriver::TypeText(window.window, "8"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UnderViews([&] { return phrase->length == 8 * 256; }); }));
    // The page is built again for the new length: the rhythm's "Length:" offers the beats below it.
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return UnderViews([&] {
            auto* popup = Named<UIPopupField>(inspector->GeneratorPage(), "RErhytlen");
            return popup != nullptr && popup->Menu()->CountItems() == 8;
        });
    }));
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    CxMessage apply(FourCC("AplP"));
    Send(apply);
    EXPECT_EQ(phrase->length, 8 * 256);
}

TEST_F(PhraseInspectorTest, LengthMaskAndMagnetEditTheShownPhrase) {
    Phrase* phrase = AddGenerated("Arpeggiator", 3 * 256 + 64);
    ASSERT_NE(phrase, nullptr);
    phrase->maskbeginning = 16;
    RefreshPage();
    UIView* page = inspector->PropertiesPage();
    auto* beats = Named<ValueSlider>(page, "PHRlen");
    auto* fraction = Named<UIMenuSelector2>(page, "PHRfraclen");
    auto* mask = Named<ValueSlider>(page, "PHRmask");
    ASSERT_NE(beats, nullptr);
    ASSERT_NE(fraction, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(beats->value, 3);
    EXPECT_STREQ(fraction->EntryAt(fraction->Value())->name, "+1/16");

    // As typing 5 does: the beats change, the fraction stays.
    ASSERT_TRUE(beats->SetValueFromText("5"));
    EXPECT_EQ(phrase->length, 1344);
    fraction->SetValue(3);
    fraction->changeFunctionObject(fraction);
    EXPECT_EQ(phrase->length, 5 * 256 + 96);
    phrase->SetLength(4 * 256);
    ASSERT_TRUE(mask->SetValueFromText("200"));
    // One beat stays; the mask keeps its fraction.
    EXPECT_EQ(phrase->maskbeginning, 3 * 256 + 16);
    EXPECT_EQ(host.History(), (std::vector<std::string>{"Phrase length changed", "Phrase length changed",
                                                        "Phrase mask changed"}));

    UIPopupField* magnet = inspector->MagnetPopup();
    ASSERT_NE(magnet, nullptr);
    // Hidden by its own Hide, on the "Chord" tab.
    EXPECT_TRUE(magnet->IsHiddenSelf());
    // Every choice keeps the transpose in force then, also one made while a magnet is already on; a mode
    // the field does not offer changes nothing.
    struct Choice {
        int32 transpose;
        int32 mode;
        int32 magnet;
        int32 saved;
    };
    for (const Choice& c : {Choice{3, Phrase::kMagnetAverageFollowsEnvelope, 129, 3},
                            Choice{5, Phrase::kMagnetHighestFollowsEnvelope, 128, 5}, Choice{7, 3, 128, 5},
                            Choice{7, Phrase::kMagnetAverageFollowsEnvelope, 129, 7}}) {
        phrase->transpose = c.transpose;
        CxMessage choose(FourCC("PHmg"));
        choose.AddInt32("mode", c.mode);
        Send(choose);
        EXPECT_EQ(phrase->magnet, c.magnet) << c.mode;
        EXPECT_EQ(phrase->magnetsavedtranspose, c.saved) << c.mode;
    }
    magnet = inspector->MagnetPopup();
    EXPECT_FALSE(magnet->IsHiddenSelf());
    std::vector<std::string> marked;
    for (int32 i = 0; i < magnet->Menu()->CountItems(); ++i)
        if (magnet->Menu()->ItemAt(i)->IsMarked())
            marked.push_back(magnet->Menu()->ItemAt(i)->Label());
    EXPECT_EQ(marked, std::vector<std::string>{"Average Note Height Follows Envelope"});
}

TEST_F(PhraseInspectorTest, RequestsCoalesceToTheNewest) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    const uint64 handedBack = inspector->ResultsHandedBack();
    {
        // The thread waits for the edit lock; every request made meanwhile folds into one. The view lock
        // comes first, as everywhere (a request takes it).
        ASSERT_TRUE(host.LockViews());
        {
            std::lock_guard held(inspector->EditLock());
            for (int32 i = 0; i < 10; ++i)
                inspector->RequestRegenerate(true, false);
            inspector->EditedPhrase().definition.generator->SetValueByKey("keyrange", 7);
        }
        host.UnlockViews();
    }
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    // The thread took the first request before it blocked; that result came out stale and was dropped,
    // so one generation from the newest state is all that was handed back.
    EXPECT_EQ(inspector->ResultsHandedBack() - handedBack, 1u);
    const std::string newest = Processed(inspector->EditedPhrase());
    CxMessage again(FourCC("rego"));
    ASSERT_TRUE(SendAndSettle(again));
    EXPECT_EQ(Processed(inspector->EditedPhrase()), newest);
}

// The preview is a piano roll under a ruler that fits its zoom to the width: the whole phrase shows, and a
// click on the ruler moves the marker in the roll.
TEST_F(PhraseInspectorTest, GeneratorTabPaintsThePreviewUnderARulerFittedToItsWidth) {
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 16 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto* preview = dynamic_cast<PhraseEditorElement*>(inspector->PreviewView());
    TimelineRuler* ruler = inspector->PreviewRuler();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(ruler, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(window.window->LockViews());
    const CxRect frame = preview->Frame();
    const CxRect rulerFrame = ruler->Frame();
    const CxRect strip = ruler->Strip()->Frame();
    const int32 beat = preview->Zoom();
    const int32 end = preview->VisibleEnd();
    window.window->UnlockViews();
    // The notes are painted in a blue role; the grid and keys are greys.
    int32 notePixels = 0;
    for (float y = frame.top + 1; y < frame.bottom - 1; y += 1)
        for (float x = frame.left + 33; x < frame.right - 1; x += 1) {
            const uint32 pixel = window.native->PresentedPixel(int32(x), int32(y));
            notePixels += int32(pixel & 0xFF) > int32((pixel >> 16) & 0xFF) + 100 ? 1 : 0;
        }
    EXPECT_EQ(end, 16 * 256);
    EXPECT_GE(frame.Height(), 64.0f);
    // Fitted: the sixteen beats fill the ruler's width to within one beat.
    EXPECT_NEAR(frame.left, rulerFrame.left, 1.0f);
    EXPECT_LE(frame.right, rulerFrame.right + 1.0f);
    EXPECT_GT(frame.Width() + float(beat), rulerFrame.Width());
    EXPECT_NEAR(strip.Height(), 32.0f, 1.0f);
    EXPECT_LE(strip.bottom, frame.top + 1.0f);
    EXPECT_GT(notePixels, 100) << "the notes lie in the picture";

    // A click on the ruler at beat 8 snaps the marker there; the roll's marker follows.
    const float x = preview->NoteAreaLeft() + preview->margin + float(8 * beat);
    window.native->InjectMotion(int32(x), int32(strip.top + strip.Height() / 2), 0);
    window.native->InjectButton(int32(x), int32(strip.top + strip.Height() / 2), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(x), int32(strip.top + strip.Height() / 2), UIDriver::kPrimary, false,
                                0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ruler->Position() == 8 * 256; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(preview->markerTick, 8 * 256);
    window.window->UnlockViews();
    const CxRect page = inspector->GeneratorPage()->Frame();
    Screenshot shot;
    shot.width = int32_t(page.Width());
    shot.height = int32_t(page.Height());
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x2 = 0; x2 < shot.width; ++x2)
            shot.pixels.push_back(window.native->PresentedPixel(int32(page.left) + x2, int32(page.top) + y));
    EXPECT_TRUE(SaveScreenshot("phrase-inspector-preview-ruler", shot));
}

// A regenerated phrase two octaves higher is still in the preview: its rows follow the new notes instead
// of staying on the range the old ones had.
TEST_F(PhraseInspectorTest, ThePreviewsRowsFollowARegeneratedPhraseToItsNewOctave) {
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto* preview = dynamic_cast<PhraseEditorElement*>(inspector->PreviewView());
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    // Every rendered note between the preview's lowest and highest row.
    const auto notesShown = [&]() -> ::testing::AssertionResult {
        if (!window.window->LockViews())
            return ::testing::AssertionFailure() << "no view lock";
        std::lock_guard edit(inspector->EditLock());
        const PhraseDefinition& notes = inspector->EditedPhrase().processed;
        ::testing::AssertionResult result = notes.CountNotes() > 0
                                                ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure() << "no notes";
        for (int32 i = 0; i < notes.CountNotes() && result; ++i) {
            const int32 pitch = notes.NoteAt(i).pitch;
            if (pitch < preview->BottomPitch() || pitch > preview->TopPitch())
                result = ::testing::AssertionFailure()
                         << "pitch " << pitch << " outside " << preview->BottomPitch() << ".."
                         << preview->TopPitch();
        }
        window.window->UnlockViews();
        return result;
    };
    ASSERT_TRUE(notesShown());
    {
        ASSERT_TRUE(window.window->LockViews());
        {
            std::lock_guard edit(inspector->EditLock());
            inspector->EditedPhrase().transpose += 24;
        }
        inspector->RequestRegenerate(true, false);
        window.window->UnlockViews();
    }
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_TRUE(notesShown());
}

// The parameter sliders take their width from the text "Note Repetition Probab" (twice its width in the
// interface font), the rhythm generator's rows too; one indented by its flag 0x1000 ends at 206 pixels.
TEST_F(PhraseInspectorTest, ParameterSlidersAreAsWideAsTwiceTheMeasuringText) {
    // An interface font to measure with (the width is measured once a run, with the first font there).
    const BuiltinFacesScope faces;
    ASSERT_GT(faces.faces, 0);
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    int32 measured = 0, height = 0;
    CxFontEngine::Instance()->StringWidth("Note Repetition Probab", &measured, &height, nullptr);
    ASSERT_GT(measured, 0);
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto firstSliderWidth = [&] {
        RefreshPage();
        return UnderViews([&] {
            auto* slider = Named<SliderControl>(inspector->GeneratorPage(), "uisc");
            float width = -1, tall = 0;
            if (slider != nullptr)
                slider->GetPreferredSize(&width, &tall);
            return width;
        });
    };
    EXPECT_EQ(firstSliderWidth(), 2.0f * float(measured));
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    int32 first = -1;
    for (int32 i = 0; i < generator->parameterCount && first < 0; ++i)
        if (generator->definitions[i].kind == kParameterSlider &&
            (generator->definitions[i].flags & 0x40) == 0)
            first = i;
    ASSERT_GE(first, 0);
    generator->definitions[first].flags |= 0x1000;
    {
        // The tab shows the working copy of the phrase.
        std::lock_guard edit(inspector->EditLock());
        inspector->EditedPhrase().definition.generator->definitions[first].flags |= 0x1000;
    }
    EXPECT_EQ(firstSliderWidth(), 206.0f);
    EXPECT_TRUE(UnderViews([&] {
        auto* slider = Named<SliderControl>(inspector->GeneratorPage(), "uisc");
        UIView* row = slider != nullptr ? slider->Parent() : nullptr;
        return row != nullptr && row->CountChildren() == 2 && row->ChildAt(0)->Name() != nullptr &&
               std::string(row->ChildAt(0)->Name()) == "indent" && row->ChildAt(1) == slider;
    })) << "the short slider stands indented";
    // The rhythm generator's rows under the rhythm row: the same width.
    {
        std::lock_guard edit(inspector->EditLock());
        PhraseDefinition& shown = inspector->EditedPhrase().definition;
        shown.rgenerator = CreateRhythmGenerator("Euclidean Rhythm");
        ASSERT_NE(shown.rgenerator, nullptr);
        shown.flags |= PhraseDefinition::kHasRhythmGenerator;
    }
    RefreshPage();
    const std::vector<float> rhythmWidths = UnderViews([&] {
        std::vector<float> widths;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* slider = dynamic_cast<SliderControl*>(view);
                slider != nullptr && slider->Message() != nullptr &&
                slider->Message()->what == FourCC("Ge!!")) {
                float width = -1, tall = 0;
                slider->GetPreferredSize(&width, &tall);
                widths.push_back(width);
            }
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return widths;
    });
    ASSERT_FALSE(rhythmWidths.empty()) << "the Euclidean rhythm's sliders";
    for (float width : rhythmWidths)
        EXPECT_EQ(width, 2.0f * float(measured));
}

TEST_F(PhraseInspectorTest, ARebuildNeverDeletesASliderInItsOwnDrag) {
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto* slider = Named<SliderControl>(inspector->GeneratorPage(), "uisc");
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    const CxRect frame = slider->Frame();
    window.window->UnlockViews();
    const CxPoint at(frame.left + frame.Width() / 2, frame.top + slider->BarHeight() / 2);
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->TrackingCount() > 0; }));
    auto event = [&] {
        CxMessage changed(UIPhraseInspector::kEvent);
        changed.AddString("name", "songeditor:TrackContentsChanged");
        Send(changed);
    };
    // The same selection: the values follow, the controls stay.
    event();
    EXPECT_EQ(Named<SliderControl>(inspector->GeneratorPage(), "uisc"), slider);
    // The playhead's event brings the panel over the main tab shown without taking the drag from the slider.
    Event("app:TimelinePositionChanged", 0);
    EXPECT_GT(window.window->TrackingCount(), 0);
    EXPECT_EQ(window.window->CapturedView(), slider);
    // Another selection while the slider is held: the rebuild waits for the release.
    phrase->selected = false;
    event();
    EXPECT_EQ(Named<SliderControl>(inspector->GeneratorPage(), "uisc"), slider);
    // The move makes the release send its value; that message finds the drag over.
    const int32 polls = window.native->PointerPolls();
    window.native->InjectMotion(int32(at.x + 30), int32(at.y), 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.native->PointerPolls() > polls + 1; }));
    window.native->InjectButton(int32(at.x + 30), int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window.window->LockViews())
            return false;
        const bool rebuilt = Named<SliderControl>(inspector->GeneratorPage(), "uisc") == nullptr;
        window.window->UnlockViews();
        return rebuilt;
    }));
    ASSERT_TRUE(window.Settle());
}

TEST_F(PhraseInspectorTest, PossiblePhrasesTakeThePreferredLengthAndTheLastOneStays) {
    Phrase* container = AddGenerated("Phrase Container", 4 * 256);
    ASSERT_NE(container, nullptr);
    RefreshPage();
    UIListView* list = inspector->PossiblePhrasesList();
    ASSERT_NE(list, nullptr);
    const int32 before = list->CountItems();
    auto rows = [&] {
        std::vector<std::string> texts;
        for (int32 i = before; i < list->CountItems(); ++i)
            texts.push_back(static_cast<UITextListItem*>(list->ItemAt(i))->Text());
        return texts;
    };
    const PhraseDefinition* generated = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    ASSERT_NE(generated, nullptr);
    PhraseDefinition plain;
    plain.name.SetTo("Plain");
    PhraseNote note;
    note.notelength = 128;
    plain.AddNote(note);
    // Whole beats only, rounded down.
    PhraseDefinition odd;
    odd.Copy(plain);
    odd.name.SetTo("Odd");
    odd.length = 1000;
    struct Case {
        const PhraseDefinition* source;
        int32 genlength;
        std::string row;
    };
    const std::string name = generated->name.Text();
    const Case cases[] = {{generated, 2, name + " (8 beats)"},
                          {generated, 104, name + " (4 beats)"},
                          {generated, 100, name + " (4 beats)"},
                          {&odd, 2, "Odd (3 beats)"},
                          {&plain, 2, "Plain (4 beats)"}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        host.library = {c.source};
        host.genlength = c.genlength;
        CxMessage add(FourCC("AddP"));
        Send(add);
        expected.push_back(c.row);
        EXPECT_EQ(rows(), expected) << c.genlength;
    }
    const CxOwningList<PhraseDefinition>* kept =
        inspector->EditedPhrase().definition.generator->phraseDefinitions.get();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ItemAt(kept->CountItems() - 1)->CountNotes(), 1) << "the plain phrase keeps its notes";
    EXPECT_EQ(kept->ItemAt(before)->length, 2048);

    // Every row selected: all but the last go, then the notice; Remove waits for a new selection.
    EXPECT_FALSE(inspector->PossiblePhrasesRemove()->IsEnabled());
    list->SelectAll();
    UIPhraseInspector::PossiblePhrasesListEvent(list, UIListView::kEventSelected, 0);
    EXPECT_TRUE(inspector->PossiblePhrasesRemove()->IsEnabled());
    CxMessage remove(FourCC("RemP"));
    Send(remove);
    EXPECT_EQ(list->CountItems(), 1);
    EXPECT_EQ(kept->CountItems(), 1);
    EXPECT_EQ(host.Notices(), std::vector<std::string>{"Please leave at least one phrase in the list"});
    EXPECT_FALSE(inspector->PossiblePhrasesRemove()->IsEnabled());
}

TEST(PossiblePhrases, GeneratedLengthsAndGridSteps) {
    struct Length {
        int32 genlength;
        int32 ticks;
    };
    for (const Length c : {Length{0, -1}, Length{1, 1024}, Length{2, 2048}, Length{99, 99 * 1024},
                           Length{100, 0}, Length{104, 1024}})
        EXPECT_EQ(PossiblePhrases::GeneratedLength(c.genlength), c.ticks) << c.genlength;
    struct Grid {
        uint32 code;
        int32 step;
    };
    for (const Grid c : {Grid{FourCC("beat"), 256}, Grid{FourCC("1/8 "), 32}, Grid{FourCC("Trip"), 170},
                         Grid{FourCC("8thN"), 85}, Grid{FourCC("16th"), 42}})
        EXPECT_EQ(PossiblePhrases::GridStep(PossiblePhrases::GridIndexOfCode(c.code, 0)), c.step);
    EXPECT_EQ(PossiblePhrases::GridIndexOfCode(FourCC("what"), 5), 5);
    EXPECT_EQ(PossiblePhrases::GridStep(7), 0);
}

TEST_F(PhraseInspectorTest, ALengthFractionCutsARecordedPhraseToIt) {
    PhraseDefinition notes;
    for (const auto& [start, length] : {std::pair{0, 100}, {800, 100}, {900, 50}}) {
        PhraseNote note;
        note.startbeat = start;
        note.notelength = length;
        note.noteflags = PhraseNote::kAbsolute;
        note.pitch = 60;
        notes.AddNote(note);
    }
    notes.length = 1000;
    auto owned = std::make_unique<Phrase>(&notes);
    owned->SetLength(1000);
    owned->selected = true;
    Phrase* phrase = owned.get();
    ASSERT_EQ(track->AdoptPhrase(std::move(owned), 0), nullptr);
    RefreshPage();
    auto* fraction = Named<UIMenuSelector2>(inspector->PropertiesPage(), "PHRfraclen");
    ASSERT_NE(fraction, nullptr);
    fraction->SetValue(3);
    fraction->changeFunctionObject(fraction);
    // 768 + 3 x 32: the note at 900 goes, the one at 800 ends at the new length.
    EXPECT_EQ(phrase->length, 864);
    ASSERT_EQ(phrase->definition.CountNotes(), 2);
    EXPECT_EQ(phrase->definition.NoteAt(1).notelength, 64);
    EXPECT_EQ(phrase->definition.NoteAt(0).notelength, 100);
}

TEST_F(PhraseInspectorTest, ABitChoiceMarkedWithAHashKeepsItsBitButOffersNoEntry) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ParameterDefinition levels;
    levels.key = "levels";
    levels.label = "Levels|#Off|Low|High";
    levels.kind = 6;
    levels.flags = ParameterDefinition::kOneValue;
    ASSERT_GE(phrase->definition.generator->AddParameter(levels, 4), 0);
    RefreshPage();
    auto* mask = Named<UIPopupField>(inspector->GeneratorPage(), "msk");
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->Menu()->CountItems(), 2);
    std::vector<std::pair<std::string, float>> entries;
    for (int32 i = 0; i < 2; ++i) {
        float bit = 0;
        mask->Menu()->ItemAt(i)->Message()->FindFloat("val", &bit, 0);
        entries.emplace_back(mask->Menu()->ItemAt(i)->Label(), bit);
    }
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, float>>{{"Low", 2.0f}, {"High", 4.0f}}));
    EXPECT_FALSE(mask->Menu()->ItemAt(0)->IsMarked());
    EXPECT_TRUE(mask->Menu()->ItemAt(1)->IsMarked());
}

// The Generator tab's choice pop-ups as a musician meets them: the phrase generator's line their faces up
// at a caption column of 80 pixels ("dat" for one choice, "msk" for bits) and take the column's width; the
// rhythm generator's are named "dat" for either kind, their face right after the caption. A choice on each
// face stores its value.
TEST_F(PhraseInspectorTest, TheGeneratorTabsChoicePopUpsLineUpAndStoreTheChoiceMade) {
    // Real faces, so that a caption has its width.
    struct Fonts {
        Fonts() {
            CxFontEngine::ResetInstance();
            CxFontEngine::Instance()->LoadBuiltinFaces();
            CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
        }
        ~Fonts() { CxFontEngine::ResetInstance(); }
    } fonts;
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    ParameterDefinition mode;
    mode.key = "mode";
    mode.label = "Mode|Alpha|Beta|Gamma";
    mode.kind = 3;
    mode.flags = ParameterDefinition::kOneValue;
    ParameterDefinition levels;
    levels.key = "levels";
    levels.label = "Levels|#Off|Low|High";
    levels.kind = 6;
    levels.flags = ParameterDefinition::kOneValue;
    const int32 modeIndex = generator->AddParameter(mode, 0);
    const int32 levelsIndex = generator->AddParameter(levels, 4);
    ASSERT_GE(modeIndex, 0);
    ASSERT_GE(levelsIndex, 0);
    phrase->definition.rgenerator = CreateRhythmGenerator("Bass Rhythm");
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    phrase->definition.flags |= PhraseDefinition::kHasRhythmGenerator | PhraseDefinition::kNeedsRegeneration;
    track->InvalidateAll(phrase, true);
    track->Update();
    const int32 insert = phrase->definition.rgenerator->FindParameter("insert");
    ASSERT_GE(insert, 0);
    ASSERT_EQ(phrase->definition.rgenerator->GetValueAt(insert, 0), 31.0f);

    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    struct Case {
        const char* caption;
        const char* name;
        bool column80;
        const char* choice;
        std::function<float()> stored;
        float expected;
    };
    // The copy's descriptors change under the page's edit lock as a choice is stored.
    const auto phraseValue = [this](int32 index) {
        return [this, index] {
            std::lock_guard edit(inspector->EditLock());
            return inspector->EditedPhrase().definition.generator->GetValueAt(index, 0);
        };
    };
    const auto rhythmValue = [this, insert] {
        std::lock_guard edit(inspector->EditLock());
        return inspector->EditedPhrase().definition.rgenerator->GetValueAt(insert, 0);
    };
    const Case cases[] = {{"Mode:", "dat", true, "Gamma", phraseValue(modeIndex), 2.0f},
                          {"Levels:", "msk", true, "Low", phraseValue(levelsIndex), 6.0f},
                          {"Patterns:", "dat", false,
                           "Two notes, 16th note (quarter beat) before and after beat", rhythmValue, 29.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        const CaptionedPopup seen =
            UnderViews([&] { return FindCaptionedPopup(inspector->GeneratorPage(), c.caption); });
        ASSERT_EQ(seen.name, c.name);
        if (c.column80) {
            EXPECT_EQ(seen.faceX, 80.0f);
        } else {
            int32 captionWidth = 0, captionHeight = 0;
            CxFontEngine::Instance()->StringWidth(c.caption, &captionWidth, &captionHeight, nullptr);
            ASSERT_GT(captionWidth, 20);
            EXPECT_GT(seen.faceX, float(captionWidth)) << "the face follows the caption";
            EXPECT_LT(seen.faceX, 80.0f);
        }
        EXPECT_EQ(seen.maxWidth, 1000.0f);
        EXPECT_EQ(seen.weight, 0.0f);

        window.native->InjectMotion(int32(seen.at.x), int32(seen.at.y), 0);
        window.native->InjectButton(int32(seen.at.x), int32(seen.at.y), UIDriver::kPrimary, true, 0);
        window.native->InjectButton(int32(seen.at.x), int32(seen.at.y), UIDriver::kPrimary, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
        ASSERT_TRUE(UIDriver::ChooseMenuItem(c.choice));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return c.stored() == c.expected; })) << c.stored();
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    }
}

TEST_F(PhraseInspectorTest, AChoiceLabelWithoutChoicesStillBuildsItsControlWithNoEntries) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    struct Case {
        int32 kind;
        const char* key;
    };
    const Case cases[] = {{3, "single"}, {6, "flags"}, {15, "buttons"}, {17, "bitbuttons"}};
    for (const Case& one : cases) {
        ParameterDefinition bare;
        bare.key = one.key;
        bare.label = "Bare";
        bare.kind = one.kind;
        bare.flags = ParameterDefinition::kOneValue;
        ASSERT_GE(phrase->definition.generator->AddParameter(bare, 0), 0);
    }
    RefreshPage();
    GeneratorDescriptor* shown = inspector->EditedPhrase().definition.generator.get();
    ASSERT_NE(shown, nullptr);
    for (const Case& one : cases) {
        SCOPED_TRACE(one.kind);
        const int32 index = shown->FindParameter(one.key);
        ASSERT_GE(index, 0);
        auto* control = reinterpret_cast<UIView*>(uintptr_t(shown->definitions[index].extra));
        ASSERT_NE(control, nullptr);
        if (auto* field = dynamic_cast<UIPopupField*>(control)) {
            EXPECT_STREQ(field->SecondLabel(), "Bare:");
            EXPECT_STREQ(field->Label(), "Select");
            EXPECT_EQ(field->Menu()->CountItems(), 0);
        } else {
            auto* buttons = dynamic_cast<UIUniversalController*>(control);
            ASSERT_NE(buttons, nullptr);
            EXPECT_EQ(buttons->CountChoices(), 0);
        }
    }
}

TEST_F(PhraseInspectorTest, TheBarClosingTheRhythmSectionTakesItsTwelvePixels) {
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_NE(AddGenerated("Arpeggiator", 4 * 256), nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    UIViewLock lock(window.window);
    ExpectRhythmSectionBarsTwelveHigh(inspector->GeneratorPage(), 1);
    ExpectRhythmPreviewOneRowHigh(inspector->GeneratorPage());
}

TEST_F(PhraseInspectorTest, RhythmProcessingModesShowTheirControlsAndStoreOnTheCopy) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    UIView* page = inspector->GeneratorPage();
    // Closed until first opened, its header still there.
    UIView* section = Named<UIView>(page, "rhythmprocessing");
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->IsHidden());
    EXPECT_NE(Named<UIView>(page, "rhythmprocessingtoggle"), nullptr);
    // The humanize sliders' right ends: a sixteenth for the positions, percentages for the others.
    std::vector<std::string> ends;
    for (const char* name : {"REhumanpos", "REhumanlen", "REhumanvelo"})
        if (auto* slider = Named<SliderControl>(page, name))
            ends.emplace_back(slider->RightCaption().Text());
    EXPECT_EQ(ends, (std::vector<std::string>{"1/16", "100%", "100%"}));

    auto choose = [&](const char* field, int32 mode) {
        CxMessage message(FourCC("regn"));
        message.AddInt32(field, mode);
        return SendAndSettle(message);
    };
    struct LengthCase {
        int32 mode;
        const char* shown;
        bool overlapOffered;
    };
    for (const LengthCase& one : {LengthCase{2, "2.00", true}, LengthCase{3, "100 %", true},
                                  LengthCase{4, "0.00", true}, LengthCase{1, nullptr, false}}) {
        SCOPED_TRACE(one.mode);
        ASSERT_TRUE(choose("notelengthmode", one.mode));
        EXPECT_EQ(inspector->EditedPhrase().definition.notelengthmode, one.mode);
        auto* slider = Named<SliderControl>(inspector->GeneratorPage(), "REnotelenslider");
        if (one.shown == nullptr) {
            EXPECT_EQ(slider, nullptr);
        } else {
            ASSERT_NE(slider, nullptr);
            EXPECT_NE(std::string(slider->MainDisplayText().Text()).find(one.shown), std::string::npos)
                << slider->MainDisplayText().Text();
        }
        const std::vector<std::string> labels = MenuLabels(Field(0));
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "Allow Notes To Overlap") != labels.end(),
                  one.overlapOffered);
    }
    // The composition's phrase is untouched until applied.
    EXPECT_EQ(phrase->definition.notelengthmode, 0);

    // Rests: none shows no sliders, every other mode all three; restart only for a cleared section.
    EXPECT_EQ(Named<SliderControl>(inspector->GeneratorPage(), "RErestsslider1"), nullptr);
    ASSERT_TRUE(choose("restsmode", 1));
    for (const char* name : {"RErestsslider1", "RErestsslider2", "RErestsslider3"})
        EXPECT_NE(Named<SliderControl>(inspector->GeneratorPage(), name), nullptr) << name;
    ASSERT_TRUE(choose("restsmode", 3));
    EXPECT_EQ(
        MenuLabels(Field(1)),
        (std::vector<std::string>{"None", "Remove Notes After:", "Remove Notes Before:", "*Clear Section:",
                                  "*Allow Notes To Restart After A Cleared Section"}));
    // Choosing the restart option flips its own mark; the mode keeps its mark and the field its text
    // (the field alone would mark the option alone and show it).
    UIPopupField* rests = Field(1);
    UIMenuItem* restartItem = rests->Menu()->ItemAt(rests->Menu()->CountItems() - 1);
    for (int32 i = 0; i < rests->Menu()->CountItems(); ++i)
        rests->Menu()->ItemAt(i)->SetMarked(rests->Menu()->ItemAt(i) == restartItem);
    ASSERT_TRUE(bool(rests->selectionFunctionObject));
    rests->selectionFunctionObject(rests, restartItem);
    EXPECT_EQ(MenuLabels(rests), (std::vector<std::string>{
                                     "None", "Remove Notes After:", "Remove Notes Before:", "*Clear Section:",
                                     "Allow Notes To Restart After A Cleared Section"}));
    EXPECT_STREQ(rests->Label(), "Clear Section:");
    rests->selectionFunctionObject(rests, restartItem);
    EXPECT_TRUE(restartItem->IsMarked()) << "a second choice marks it again";
    // Restart toggles without a rebuild: the sliders stay the same views.
    auto* restSlider = Named<SliderControl>(inspector->GeneratorPage(), "RErestsslider2");
    CxMessage restart(FourCC("rego"));
    restart.AddInt32("restart", 1);
    ASSERT_TRUE(SendAndSettle(restart));
    EXPECT_EQ(inspector->EditedPhrase().definition.restsrestart, 0);
    EXPECT_EQ(Named<SliderControl>(inspector->GeneratorPage(), "RErestsslider2"), restSlider);

    // Slider values land in their settings; one sent for another copy is dropped.
    CxMessage length = Parameter(FourCC("REr2"), 0);
    length.AddFloat("value", 12);
    ASSERT_TRUE(SendAndSettle(length));
    EXPECT_FLOAT_EQ(inspector->EditedPhrase().definition.restslength, 12);
    Phrase stranger(nullptr);
    CxMessage stray(FourCC("REr2"));
    stray.AddPointer("phrase", &stranger);
    stray.AddFloat("value", 3);
    Send(stray);
    EXPECT_FLOAT_EQ(inspector->EditedPhrase().definition.restslength, 12);
    // A stored mode no item names goes back to the first.
    {
        std::lock_guard edit(inspector->EditLock());
        inspector->EditedPhrase().definition.notelengthmode = 9;
    }
    inspector->RebuildGeneratorPanel();
    EXPECT_EQ(MenuLabels(Field(0)).front(), "*No Change");
}

TEST_F(PhraseInspectorTest, DottedNotesOfferARowOfButtonsAndThePopUpWhereTheRowDoesNotFit) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_NE(AddGenerated("Arpeggiator", 4 * 256), nullptr);
    inspector->rhythmProcessingOpen = 1;
    ASSERT_TRUE(ShowGeneratorTab(window));
    struct Seen {
        std::vector<std::string> buttons;
        float rowWidth = 0;
        float width = 0;
        int32 mode = UIUniversalController::kNone;
        CxRect popup;
    };
    const Seen seen = UnderViews([&] {
        Seen found;
        auto* dotted = Named<UIUniversalController>(inspector->GeneratorPage(), "REdotted");
        if (dotted == nullptr)
            return found;
        found.width = dotted->Frame().Width();
        found.mode = dotted->Mode();
        if (UIButtonList2* row = dotted->ButtonRow()) {
            for (int32 i = 0; i < row->CountChildren(); ++i)
                found.buttons.emplace_back(static_cast<UIControl*>(row->ChildAt(i))->Label());
            float height = 0;
            row->GetPreferredSize(&found.rowWidth, &height);
        }
        if (dotted->Popup() != nullptr && !dotted->Popup()->IsHidden())
            found.popup = dotted->Popup()->Frame();
        return found;
    });
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"None", "Dotted 1/2", "Dotted 1/4", "Dotted 1/8",
                                                      "Dotted 1/16", "Double Dotted 1/2", "Double Dotted 1/4",
                                                      "Double Dotted 1/8", "Double Dotted 1/16"}));
    // The nine buttons are wider than the page: it keeps its width and shows the pop-up.
    ASSERT_GT(seen.rowWidth, seen.width);
    ASSERT_EQ(seen.mode, UIUniversalController::kPopupField);
    ASSERT_TRUE(seen.popup.IsValid());

    // The stored code is the choice's, not its place in the list.
    const uint64 before = inspector->RegenerationsRequested();
    // Near its left end, where the face is drawn however wide the field's frame.
    const CxPoint at(seen.popup.left + 8, (seen.popup.top + seen.popup.bottom) / 2);
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Dotted 1/8"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard edit(inspector->EditLock());
        return inspector->EditedPhrase().definition.dottednotes == 2;
    }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return inspector->RegenerationsRequested() > before &&
               inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
    }));
}

// A generator's choice parameters of kinds 15 and 17 show one line of buttons, or their pop-up where the
// line does not fit; kinds 16 and 18 always show their buttons, wrapped over as many lines as they need.
TEST_F(PhraseInspectorTest, GeneratorChoicesShowOneLineOrThePopUpAndTheWrappingKindsWrap) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    ASSERT_NE(generator, nullptr);
    ASSERT_GE(generator->parameterCount, 4);
    const char* choices = "|Alpha Choice One|Bravo Choice Two|Charlie Choice Three|Delta Choice Four|Echo "
                          "Choice Five|Foxtrot Choice Six";
    const char* captions[] = {"Fifteen", "Sixteen", "Seventeen", "Eighteen"};
    for (int32 i = 0; i < 4; ++i) {
        ParameterDefinition& definition = generator->definitions[i];
        definition.kind = 15 + i;
        definition.flags = 0x1;
        definition.label = (std::string(captions[i]) + choices).c_str();
    }
    ASSERT_TRUE(ShowGeneratorTab(window));
    struct Seen {
        int32 mode = UIUniversalController::kNone;
        bool popup = false;
        float width = 0;
        float oneLine = 0;
        int32 lines = 0;
    };
    const std::vector<Seen> seen = UnderViews([&] {
        std::vector<Seen> found(4);
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* control = dynamic_cast<UIUniversalController*>(view);
                control != nullptr && control->Caption() != nullptr) {
                for (int32 i = 0; i < 4; ++i) {
                    if (std::string(control->Caption()) != std::string(captions[i]) + ":")
                        continue;
                    Seen& one = found[size_t(i)];
                    one.mode = control->Mode();
                    one.popup = control->Popup() != nullptr;
                    one.width = control->Frame().Width();
                    std::set<float> tops;
                    if (UIButtonList2* row = control->ButtonRow()) {
                        for (int32 b = 0; b < row->CountChildren(); ++b) {
                            float width = 0, height = 0;
                            row->ChildAt(b)->GetPreferredSize(&width, &height);
                            one.oneLine += width;
                            if (!row->IsHidden())
                                tops.insert(row->ChildAt(b)->Frame().top);
                        }
                    }
                    one.lines = int32(tops.size());
                }
            }
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return found;
    });
    for (int32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(captions[i]);
        ASSERT_GT(seen[size_t(i)].oneLine, seen[size_t(i)].width) << "six long choices do not fit one line";
        if (i % 2 == 0) {
            EXPECT_EQ(seen[size_t(i)].mode, UIUniversalController::kPopupField);
        } else {
            EXPECT_FALSE(seen[size_t(i)].popup);
            EXPECT_EQ(seen[size_t(i)].mode, UIUniversalController::kButtonRow);
            EXPECT_GT(seen[size_t(i)].lines, 1);
        }
    }
}

TEST_F(PhraseInspectorTest, RhythmSettingSlidersHoldAutoApplyUntilTheirRelease) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    CxMessage on(UIPhraseInspector::kAutoApply);
    on.AddInt32("state", 1);
    Send(on);
    auto* rotate = Named<SliderControl>(inspector->GeneratorPage(), "RErotate");
    ASSERT_NE(rotate, nullptr);
    CxMessage drag = rotate->Message() != nullptr ? *rotate->Message() : CxMessage();
    drag.AddFloat("value", 50);
    drag.AddInt32("event", SliderControl::kEventDrag);
    ASSERT_TRUE(SendAndSettle(drag));
    EXPECT_FLOAT_EQ(inspector->EditedPhrase().definition.rotate, 50);
    EXPECT_FLOAT_EQ(phrase->definition.rotate, 0);
    CxMessage release = rotate->Message() != nullptr ? *rotate->Message() : CxMessage();
    release.AddFloat("value", 25);
    release.AddInt32("event", SliderControl::kEventRelease);
    ASSERT_TRUE(SendAndSettle(release));
    EXPECT_FLOAT_EQ(phrase->definition.rotate, 25);
}

TEST_F(PhraseInspectorTest, AHandDrawnRhythmIsEditedWithThePianoRollsRhythmTools) {
    TestWindow window(520, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_NE(AddHandDrawnRhythm({0, 1, 2, 3}), nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    PhraseEditorElement* editor = inspector->RhythmEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(inspector->RhythmPreview(), nullptr);
    ASSERT_TRUE(window.window->LockViews());
    Phrase* drawn = editor->PhraseAt(0);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(Starts(drawn->definition), (std::vector<int32>{0, 256, 512, 768}));
    float left = 0, top = 0, right = 0, bottom = 0;
    editor->NoteRect(drawn, drawn->definition.NoteAt(1), &left, &top, &right, &bottom);
    window.window->UnlockViews();

    // The secondary button steps the second onset's accent down; the step reaches the copy's rhythm
    // generator, is recorded and regenerates the copy.
    const int32 x = int32(left) + 2;
    const int32 y = int32((top + bottom) / 2);
    const uint64 before = inspector->RegenerationsRequested();
    window.native->InjectClicks(x, y, 3, 1, 0);
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<std::string> history = host.History();
        return !history.empty() && history.back() == "*Phrase rhythm changed";
    }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return inspector->RegenerationsRequested() > before &&
               inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
    }));
    int32 tick = 0, length = 0;
    float value = 0;
    {
        std::lock_guard edit(inspector->EditLock());
        const GeneratorDescriptor* rhythm = inspector->EditedPhrase().definition.rgenerator.get();
        ASSERT_EQ(rhythm->GetPoint(0, 1, &tick, &value, &length), 0);
    }
    EXPECT_EQ(tick, 256);
    EXPECT_EQ(OnsetLevel(value), -2);

    // A snap button sets the pattern's grid.
    ASSERT_TRUE(window.window->LockViews());
    auto* quarter = Named<UIControl>(inspector->GeneratorPage(), "1/4");
    ASSERT_NE(quarter, nullptr);
    const CxRect button = quarter->Frame();
    window.window->UnlockViews();
    window.native->InjectClicks(int32(button.left + 3), int32(button.top + 3), 1, 1, 0);
    ASSERT_TRUE(window.Settle());
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspector->rhythmSnapIndex == 0; }); }));

    // The closed section opens in place: the same views, shown, the state kept for the next build.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    UIView* section = Named<UIView>(inspector->GeneratorPage(), "rhythmprocessing");
    UIView* toggle = Named<UIView>(inspector->GeneratorPage(), "rhythmprocessingtoggle");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(section->IsHidden());
    const CxRect at = toggle->Frame();
    window.window->UnlockViews();
    window.native->InjectClicks(int32(at.left + 2), int32(at.top + 2), 1, 1, 0);
    ASSERT_TRUE(window.Settle());
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return inspector->rhythmProcessingOpen != 0; }); }));
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(Named<UIView>(inspector->GeneratorPage(), "rhythmprocessing"), section);
    EXPECT_FALSE(section->IsHidden());
    window.window->UnlockViews();
    // What a musician sees of the open section, kept for a look.
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    Screenshot shot;
    shot.pixels = window.native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("phrase-inspector-rhythm-editor", shot));
}

// The rotation's "Snap:" selector, built on "1/8", shows every entry it is stepped or set to whole: its
// width fits the longest entry, not the one it was built on.
TEST_F(PhraseInspectorTest, TheSnapSelectorShowsEveryEntryWhole) {
    const BuiltinFacesScope faces;
    TestWindow window(520, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddHandDrawnRhythm({0, 1, 2, 3});
    ASSERT_NE(phrase, nullptr);
    phrase->definition.rotatesnap = 128;
    ASSERT_TRUE(ShowGeneratorTab(window));
    const auto snap = [&] {
        return UnderViews([&] { return Named<UIValuePopup>(inspector->GeneratorPage(), "RErotatesnap"); });
    };
    // The processing section opened, as its toggle opens it.
    const CxRect at = UnderViews(
        [&] { return Named<UIView>(inspector->GeneratorPage(), "rhythmprocessingtoggle")->Frame(); });
    window.native->InjectClicks(int32(at.left + 2), int32(at.top + 2), 1, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return inspector->rhythmProcessingOpen != 0; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.window->UpdateNow());
    ASSERT_NE(snap(), nullptr);
    EXPECT_STREQ(snap()->Label(), "1/8");
    const auto shownWhole = [&](const char* entry) {
        if (!UIDriver::WaitIdle(window.window) || !window.window->UpdateNow())
            return std::string("not painted");
        return UnderViews([&] {
            UIValuePopup* selector = Named<UIValuePopup>(inspector->GeneratorPage(), "RErotatesnap");
            if (selector == nullptr || std::string(selector->Label()) != entry)
                return std::string("not shown: ") + (selector != nullptr ? selector->Label() : "");
            return std::string(selector->DrawnLabel());
        });
    };
    // The upper arrow steps to "1/16".
    const CxRect face = UnderViews([&] { return snap()->FaceRect(); });
    const CxPoint upper(face.right - 3, face.top + 2);
    ASSERT_EQ(snap()->ArrowAt(upper), ValueSelector::kUpperArrow);
    window.native->InjectClicks(int32(upper.x), int32(upper.y), UIDriver::kPrimary, 1, 0);
    EXPECT_EQ(shownWhole("1/16"), "1/16");
    Screenshot shot;
    shot.pixels = window.native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("phrase-inspector-snap-selector", shot));
    // "None" and "1/16T" chosen from its list.
    // Each click apart from the last, so that none counts as a double click.
    float dx = 6;
    for (const char* entry : {"None", "1/16T"}) {
        const CxRect now = UnderViews([&] { return snap()->FaceRect(); });
        window.native->InjectClicks(int32(now.left + dx), int32((now.top + now.bottom) / 2),
                                    UIDriver::kPrimary, 1, 0);
        dx += 8;
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
        ASSERT_TRUE(UIDriver::ChooseMenuItem(entry));
        EXPECT_EQ(shownWhole(entry), entry);
    }
}

TEST_F(PhraseInspectorTest, TheRhythmPatternShowsTheRhythmAsDrawnAndThePreviewAsProcessed) {
    ASSERT_NE(AddHandDrawnRhythm({0}), nullptr);
    RefreshPage();
    // Rotated by a quarter of the 4-beat phrase on a beat grid.
    auto setting = [&](int32 which, float value) {
        CxMessage message(FourCC("REst"));
        message.AddPointer("phrase", &inspector->EditedPhrase());
        message.AddInt32("setting", which);
        message.AddFloat("value", value);
        return SendAndSettle(message);
    };
    ASSERT_TRUE(setting(2, 256));
    ASSERT_TRUE(setting(1, 25));
    EXPECT_EQ(inspector->EditedPhrase().definition.rotatesnap, 256);
    ASSERT_NE(inspector->RhythmPreview(), nullptr);
    // The regeneration brought the preview up to date without a rebuild.
    EXPECT_EQ(Starts(inspector->RhythmPreview()->PhraseAt(0)->definition), (std::vector<int32>{256}));
    // The pattern never folds the processing in, so an edit cannot store it.
    inspector->RebuildGeneratorPanel();
    ASSERT_NE(inspector->RhythmEditor(), nullptr);
    EXPECT_EQ(Starts(inspector->RhythmEditor()->PhraseAt(0)->definition), (std::vector<int32>{0}));
    EXPECT_EQ(Starts(inspector->RhythmPreview()->PhraseAt(0)->definition), (std::vector<int32>{256}));
}

namespace {

uint32 StringsWord(std::initializer_list<uint32> fields, uint32 kept = 0) {
    uint32 word = kept;
    int32 k = 0;
    for (uint32 field : fields)
        word |= field << (5 * k++);
    return word;
}

std::vector<uint32> Fields(uint32 word) {
    std::vector<uint32> fields;
    for (int32 k = 0; k < strum_editor::kStrings; ++k)
        fields.push_back((word >> (5 * k)) & 31u);
    return fields;
}

// A strum pattern of the events' string words (event words all down), with the last-used count.
void FillStrumPattern(GeneratorDescriptor& descriptor, const std::vector<uint32>& strings, float lastUsed) {
    descriptor.ClearPoints(0);
    for (uint32 word : strings)
        descriptor.AppendPoint(0, 1, 0.0f, int32(word));
    descriptor.ClearPoints(5);
    descriptor.SetPoint(5, 0, lastUsed, 0);
}

} // namespace

TEST(StrumPatternClicks, CellsStepTheirStringOrAllStrings) {
    using strum_editor::CellClick;
    const uint32 word = StringsWord({0, 1, 2, 3, 4, 9});
    EXPECT_EQ(Fields(CellClick(word, 0, kModifierAlt)), (std::vector<uint32>{1, 2, 3, 4, 0, 0}));
    // A plain click cycles one string through every state and back; Ctrl always clears it.
    uint32 cycled = 0;
    std::vector<uint32> states;
    for (int32 n = 0; n < 5; ++n) {
        cycled = CellClick(cycled, 2, 0);
        states.push_back(strum_editor::StringState(cycled, 2));
    }
    EXPECT_EQ(states, (std::vector<uint32>{1, 2, 3, 4, 0}));
    EXPECT_EQ(Fields(CellClick(word, 3, kModifierControl)), (std::vector<uint32>{0, 1, 2, 0, 4, 9}));
    // Shift clears all six strings and keeps the two bits above them.
    EXPECT_EQ(CellClick(StringsWord({3, 3, 3, 3, 3, 3}, 0xC0000000u), 0, kModifierShift), 0xC0000000u);
}

TEST(StrumPatternClicks, ACellsLookFollowsItsState) {
    UIControl cell("X", UIControl::Function());
    SetStringStateLook(3, 18, &cell);
    EXPECT_EQ(cell.FaceStyle(), 148u);
    ASSERT_NE(cell.OffImage(), nullptr) << "the pick icon";
    const CxBufferWindow* normal = cell.OffImage();
    EXPECT_STREQ(cell.HelpText(), "String is plucked normally (medium velocity)");
    SetStringStateLook(4, 18, &cell);
    EXPECT_NE(cell.OffImage(), normal) << "hard is drawn in another blue";
    SetStringStateLook(5, 18, &cell);
    EXPECT_STREQ(cell.HelpText(), "String is plucked hard (high velocity)") << "5 and above change nothing";
    SetStringStateLook(0, 18, &cell);
    EXPECT_EQ(cell.FaceStyle(), 161u);
    EXPECT_STREQ(cell.Label(), "");
    EXPECT_STREQ(cell.HelpText(), "String is ignored, it is left in the state it was");
}

TEST(StrumPatternClicks, HeadersShownCountRandomizeAndDirection) {
    GeneratorDescriptor strum;
    DefineStrumPattern(strum);
    // 24 events of which 8 were used last: 8 shown, a header click reaches all 24.
    FillStrumPattern(strum, std::vector<uint32>(24, StringsWord({0, 0, 0, 0, 0, 0})), 8);
    EXPECT_EQ(strum_editor::ShownEvents(strum), 8);
    strum_editor::HeaderClick(strum, 1);
    for (int32 i = 0; i < 24; ++i)
        EXPECT_EQ(strum_editor::StringState(uint32(strum.slots[0].Points()[i].length), 1), 2u) << i;
    // Not a number and a huge count show every event.
    for (float stored : {std::nanf(""), 1e30f, -3.0f, 24.0f}) {
        FillStrumPattern(strum, std::vector<uint32>(24, 0), stored);
        EXPECT_EQ(strum_editor::ShownEvents(strum), 24) << stored;
    }
    // States {0, 3, 1} of a string go to hard everywhere, then clear; spread bits stay.
    FillStrumPattern(strum, {StringsWord({0}), StringsWord({3}), StringsWord({1 | 8})}, 0);
    strum_editor::HeaderClick(strum, 0);
    EXPECT_EQ(Fields(uint32(strum.slots[0].Points()[2].length))[0], 4u | 8u);
    strum_editor::HeaderClick(strum, 0);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(strum_editor::StringState(uint32(strum.slots[0].Points()[i].length), 0), 0u);
    // The two highest strings never played: excluded from the next random pattern, which starts empty.
    FillStrumPattern(strum, {StringsWord({3, 2, 1, 4, 0, 0}), StringsWord({0, 0, 0, 1, 0, 0})}, 0);
    strum_editor::Randomize(strum);
    EXPECT_EQ(StrumStringMask(strum), 0x3FF00000u);
    EXPECT_EQ(strum.slots[0].count, 0);
    EXPECT_EQ(strum_editor::DirectionClick(0), 1u);
    EXPECT_EQ(strum_editor::DirectionClick(1 | 4), 2u | 4u);
    EXPECT_EQ(strum_editor::DirectionClick(2), 1u);
    EXPECT_EQ(strum_editor::GridGap(16), 8.0f);
    EXPECT_EQ(strum_editor::GridGap(17), 2.0f);
    EXPECT_EQ(strum_editor::GridGap(21), 0.0f);
}

TEST_F(PhraseInspectorTest, TheStrumGridShowsTheUsedEventsAndAHeaderClickReachesThemAll) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Strum Pattern Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.generator, nullptr);
    FillStrumPattern(*phrase->definition.generator, std::vector<uint32>(24, 0), 8);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(window.window->LockViews());
    int32 columns = 0;
    std::function<void(UIView*)> count = [&](UIView* view) {
        if (view->Name() != nullptr && std::string(view->Name()) == "strumevent")
            ++columns;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            count(view->ChildAt(i));
    };
    count(inspector->GeneratorPage());
    auto* header = Named<UIControl>(inspector->GeneratorPage(), "strumstring5");
    ASSERT_NE(header, nullptr);
    const CxRect frame = header->Frame();
    // Each string's header is its picture, top to bottom strings 1 to 6, without a label.
    std::vector<std::string> headerLooks;
    for (int32 field = 5; field >= 0; --field) {
        const std::string name = "strumstring" + std::to_string(field);
        auto* string = Named<UIControl>(inspector->GeneratorPage(), name.c_str());
        if (string == nullptr) {
            headerLooks.push_back("missing");
            continue;
        }
        const char code[5] = {'o', 'u', 't', char('1' + 5 - field), 0};
        const CxBufferWindow* picture =
            RenderIcon(FourCC(code), 0xB00C00, int32(string->Frame().Height()), 0);
        const bool pictured = picture != nullptr && string->OffImage() == picture &&
                              string->OnImage() == picture && string->DisabledImage() == picture;
        headerLooks.push_back(std::string(string->Label()) + (pictured ? code : "?"));
    }
    window.window->UnlockViews();
    EXPECT_EQ(headerLooks, (std::vector<std::string>{"out1", "out2", "out3", "out4", "out5", "out6"}));
    EXPECT_EQ(columns, 8);

    const int32 x = int32((frame.left + frame.right) / 2), y = int32((frame.top + frame.bottom) / 2);
    window.native->InjectClicks(x, y, UIDriver::kPrimary, 1, 0);
    ASSERT_TRUE(window.Settle());
    auto highestSoft = [&] {
        std::lock_guard edit(inspector->EditLock());
        const ValueSlot& slot = inspector->EditedPhrase().definition.generator->slots[0];
        if (slot.count < 24)
            return false;
        for (int32 i = 0; i < 24; ++i)
            if (strum_editor::StringState(uint32(slot.Points()[i].length), 5) != 2)
                return false;
        return true;
    };
    EXPECT_TRUE(UIDriver::WaitUntil(highestSoft));
    // The composition's phrase keeps its pattern until applied.
    EXPECT_EQ(strum_editor::StringState(uint32(phrase->definition.generator->slots[0].Points()[0].length), 5),
              0u);
}

// An open percussion row whose rhythm is drawn by hand shows the pattern to draw in: a double-click adds an
// onset to that row's rhythm alone, its strip shows it at once, the copy regenerates with it, and "Preview
// Rhythm" plays the row's pattern.

TEST_F(PhraseInspectorTest, RegeneratingTheSelectionReseedsItsGeneratorsButNotItsGhosts) {
    Phrase* original = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(original, nullptr);
    std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*original, true);
    copy->source = original;
    copy->sourcedetached = false;
    copy->selected = true;
    Phrase* ghost = copy.get();
    ASSERT_EQ(track->AdoptPhrase(std::move(copy), 1024), nullptr);
    // A ghost plays its source's generator: whatever it keeps of its own stays as it is.
    auto seeds = [](const Phrase& phrase) {
        std::vector<uint32> all;
        const GeneratorDescriptor* generator = phrase.definition.generator.get();
        for (int32 i = 0; generator != nullptr && i < generator->parameterCount; ++i)
            all.push_back(generator->definitions[i].random.seed);
        return all;
    };
    const std::vector<uint32> originalSeeds = seeds(*original);
    ASSERT_FALSE(originalSeeds.empty());
    RefreshPage();
    auto* button = Named<UIControl>(inspector->GeneratorPage(), "regenallp");
    ASSERT_NE(button, nullptr) << "two selected: the tab offers regenerating them all";
    ASSERT_NE(button->Message(), nullptr);
    CxMessage pressed(*button->Message());
    Send(pressed);
    EXPECT_NE(seeds(*original), originalSeeds);
    // Not reseeded on its own: it plays what its source now plays.
    const std::vector<uint32> followed = seeds(*ghost);
    EXPECT_TRUE(followed.empty() || followed == seeds(*original));
    EXPECT_EQ(host.History(), std::vector<std::string>{"Selected phrase generators regenerated"});
}
TEST_F(PhraseInspectorTest, AnActionButtonRunsItsActionOnTheCopyAndOneWithoutActionDoesNothing) {
    Phrase* phrase = AddGenerated("Markov Melody Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    UIControl* randomize = nullptr;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (auto* button = dynamic_cast<UIControl*>(view);
            button != nullptr && button->Label() != nullptr && std::string(button->Label()) == "Randomize!")
            randomize = button;
        for (int32 i = 0; randomize == nullptr && i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(inspector->GeneratorPage());
    ASSERT_NE(randomize, nullptr);
    constexpr int32 kWeight = 1;
    const float before = phrase->definition.generator->GetValueAt(kWeight, 0);
    // What the button sends, as the window would deliver it.
    ASSERT_NE(randomize->Message(), nullptr);
    CxMessage pressed(*randomize->Message());
    Send(pressed);
    EXPECT_EQ(std::fmod(inspector->EditedPhrase().definition.generator->GetValueAt(kWeight, 0), 25.0f), 0.0f);
    EXPECT_EQ(phrase->definition.generator->GetValueAt(kWeight, 0), before) << "the composition waits";
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase generator parameter changed"});
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    const uint64 requested = inspector->RegenerationsRequested();
    // A parameter that is no button, or a button without an action: nothing changes, nothing is recorded.
    constexpr int32 kReset = 33;
    ASSERT_EQ(inspector->EditedPhrase().definition.generator->definitions[kReset].label, CxString("Reset"));
    inspector->EditedPhrase().definition.generator->definitions[kReset].action = nullptr;
    for (int32 index : {kWeight, kReset}) {
        CxMessage run = Parameter(FourCC("RunP"), index);
        Send(run);
    }
    EXPECT_EQ(host.History().size(), 1u);
    EXPECT_EQ(inspector->RegenerationsRequested(), requested);
}
// "Randomize!" and "Reset" change the copy's weights and next notes behind the controls: clicked in the
// window, the sliders and "Next Note:" buttons show what the phrase plays now.
TEST_F(PhraseInspectorTest, ActionButtonsLeaveTheControlsShowingWhatThePhrasePlays) {
    ASSERT_NE(AddGenerated("Markov Melody Generator", 4 * 256), nullptr);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    struct Shown {
        std::vector<float> weights;
        std::vector<int32> offsets;
        std::map<std::string, CxRect> buttons;
    };
    const auto shown = [&] {
        Shown seen;
        if (!window.window->LockViews())
            return seen;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* slider = dynamic_cast<SliderControl*>(view))
                seen.weights.push_back(slider->GetValue());
            else if (auto* next = dynamic_cast<UIUniversalController*>(view))
                seen.offsets.push_back(next->GetValue());
            else if (auto* button = dynamic_cast<UIControl*>(view); button != nullptr && button->Label())
                seen.buttons[button->Label()] = button->Frame();
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        if (UIView* column = Named<UIView>(inspector->GeneratorPage(), "generatorparameters"))
            walk(column);
        window.window->UnlockViews();
        return seen;
    };
    const auto stored = [&] {
        Shown values;
        std::lock_guard edit(inspector->EditLock());
        const GeneratorDescriptor& generator = *inspector->EditedPhrase().definition.generator;
        for (int32 i : {1, 4, 7, 10, 13, 16, 19, 22, 25, 27, 29, 31})
            values.weights.push_back(generator.GetValueAt(i, 0));
        for (int32 i : {2, 5, 8, 11, 14, 17, 20, 23})
            values.offsets.push_back(int32(generator.GetValueAt(i, 0)));
        return values;
    };
    const Shown built = shown();
    ASSERT_EQ(built.weights, stored().weights);
    for (const char* label : {"Randomize!", "Reset"}) {
        SCOPED_TRACE(label);
        ASSERT_EQ(built.buttons.count(label), 1u);
        ASSERT_TRUE(UIDriver::Click(window.window, built.buttons.at(label).Center()));
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        const Shown now = shown();
        const Shown played = stored();
        EXPECT_EQ(now.weights, played.weights);
        EXPECT_EQ(now.offsets, played.offsets);
        // The defaults are 20 for every weight; the random ones are multiples of 25.
        const bool defaults = std::all_of(played.weights.begin(), played.weights.end(),
                                          [](float weight) { return weight == 20.0f; });
        EXPECT_EQ(defaults, std::string(label) == "Reset");
    }
}
// A parameter whose label ends in a colon keeps that one colon: the Markov generator's "Next Note:" rows.
TEST_F(PhraseInspectorTest, ALabelEndingInAColonGetsNoSecondOne) {
    ASSERT_NE(AddGenerated("Markov Melody Generator", 4 * 256), nullptr);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    std::vector<std::string> captions;
    UnderViews([&] {
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* choice = dynamic_cast<UIUniversalController*>(view);
                choice != nullptr && choice->Caption())
                captions.emplace_back(choice->Caption());
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return 0;
    });
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Next Note:"), 8)
        << ::testing::PrintToString(captions);
    for (const std::string& caption : captions)
        EXPECT_EQ(caption.find("::"), std::string::npos) << caption;
}
TEST_F(PhraseInspectorTest, CopiedSettingsBringThePercussionRowsAndTheContainersPhrases) {
    struct Case {
        const char* generator;
        bool rows;
    };
    for (const Case& c : {Case{"Percussion Generator", true}, Case{"Phrase Container", false}}) {
        Phrase* source = AddGenerated(c.generator, 4 * 256, 0, false);
        Phrase* target = AddGenerated(c.generator, 4 * 256, 4 * 256, false);
        ASSERT_NE(target, nullptr) << c.generator;
        GeneratorDescriptor* from = source->definition.generator.get();
        if (c.rows) {
            from->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
            from->percussionVoices->ownsItems = true;
            for (int32 note : {38, 36}) {
                auto* voice = new PercussionVoice();
                voice->note = int16(note);
                voice->muted = note == 36;
                voice->rhythm = std::make_unique<GeneratorDescriptor>();
                DefineManualEditingGenerator(*voice->rhythm);
                from->percussionVoices->AddItem(voice);
            }
        } else {
            from->phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
            from->phraseDefinitions->ownsItems = true;
            auto* picked = new PhraseDefinition();
            picked->name = "Picked";
            from->phraseDefinitions->AddItem(picked);
        }
        UIPhraseInspector::CopyGeneratorSettings(*source, *target);
        const GeneratorDescriptor* to = target->definition.generator.get();
        if (c.rows) {
            ASSERT_NE(to->percussionVoices, nullptr);
            ASSERT_EQ(to->percussionVoices->CountItems(), 2);
            EXPECT_EQ(to->percussionVoices->ItemAt(0)->note, 38);
            EXPECT_TRUE(to->percussionVoices->ItemAt(1)->muted);
            ASSERT_NE(to->percussionVoices->ItemAt(0)->rhythm, nullptr);
            EXPECT_NE(to->percussionVoices->ItemAt(0)->rhythm.get(),
                      from->percussionVoices->ItemAt(0)->rhythm.get());
        } else {
            ASSERT_NE(to->phraseDefinitions, nullptr);
            EXPECT_STREQ(to->phraseDefinitions->ItemAt(0)->name.Text(), "Picked");
            EXPECT_NE(to->phraseDefinitions->ItemAt(0), from->phraseDefinitions->ItemAt(0));
        }
    }
}
TEST_F(PhraseInspectorTest, AnOpenPercussionRowsDrawnRhythmIsEditedInPlace) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddPercussion({38, 36}, [](PercussionVoice& voice) {
        voice.editing = voice.note == 38;
        voice.rhythm = std::make_unique<GeneratorDescriptor>();
        DefineManualEditingGenerator(*voice.rhythm);
        voice.rhythm->length = 0;
        for (int32 tick : {0, 512})
            voice.rhythm->SetPoint(0, tick, 1.0f, 128);
    });
    ASSERT_NE(phrase, nullptr);
    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    track->InvalidateAll(phrase, true);
    track->Update();
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto rowStarts = [&](int32 row) {
        std::lock_guard edit(inspector->EditLock());
        const GeneratorDescriptor* rhythm =
            inspector->EditedPhrase().definition.generator->percussionVoices->ItemAt(row)->rhythm.get();
        std::vector<int32> starts;
        for (int32 i = 0; i < rhythm->slots[0].count; ++i) {
            int32 tick = 0, length = 0;
            float value = 0;
            rhythm->GetPoint(0, i, &tick, &value, &length);
            starts.push_back(tick);
        }
        return starts;
    };
    ASSERT_TRUE(window.window->LockViews());
    auto* editor = Named<PhraseEditorElement>(inspector->GeneratorPage(), "rhythm_editing");
    ASSERT_NE(editor, nullptr) << "the open row's drawn rhythm";
    Phrase* drawn = editor->PhraseAt(0);
    ASSERT_EQ(Starts(drawn->definition), (std::vector<int32>{0, 512}));
    float left0 = 0, left1 = 0, top = 0, right = 0, bottom = 0;
    editor->NoteRect(drawn, drawn->definition.NoteAt(1), &left1, &top, &right, &bottom);
    editor->NoteRect(drawn, drawn->definition.NoteAt(0), &left0, &top, &right, &bottom);
    window.window->UnlockViews();

    const uint64 before = inspector->RegenerationsRequested();
    ASSERT_TRUE(UIDriver::DoubleClick(window.window, CxPoint((left0 + left1) / 2 + 2, (top + bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rowStarts(0).size() == 3; }));
    EXPECT_EQ(rowStarts(0), (std::vector<int32>{0, 256, 512}));
    EXPECT_EQ(rowStarts(1), (std::vector<int32>{0, 512})) << "the other row keeps its rhythm";
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return inspector->RegenerationsRequested() > before &&
               inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
    }));
    EXPECT_TRUE(host.History().empty()) << "the copy changed, not the composition";
    {
        std::lock_guard edit(inspector->EditLock());
        const PhraseDefinition& processed = inspector->EditedPhrase().processed;
        std::vector<int32> snare;
        for (int32 i = 0; i < processed.CountNotes(); ++i)
            if (processed.NoteAt(i).startbeat == 256)
                snare.push_back(processed.NoteAt(i).startbeat);
        EXPECT_FALSE(snare.empty()) << Processed(inspector->EditedPhrase());
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(window.window->LockViews());
    auto* strip = Named<PhraseEditorElement>(inspector->GeneratorPage(), "percussionrhythm");
    ASSERT_NE(strip, nullptr);
    const std::vector<int32> shown = Starts(strip->PhraseAt(0)->definition);
    PhraseEditorElement* current = Named<PhraseEditorElement>(inspector->GeneratorPage(), "rhythm_editing");
    window.window->UnlockViews();
    EXPECT_EQ(shown, (std::vector<int32>{0, 256, 512}));

    CxMessage previewRow(FourCC("prRh"));
    previewRow.AddPointer("reditor", current);
    window.window->PostMessageTo(&previewRow, inspector.get());
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Previewed().empty(); }));
    EXPECT_EQ(host.previewOnsets, (std::vector<int32>{0, 256, 512}));
}

// A press on a percussion row's pattern drags the row's rhythm out as a rhythm definition of its own (the
// lanes and the rhythm library take such drops); the pattern says so in its help.
TEST_F(PhraseInspectorTest, APercussionRowsPatternDragsItsRhythmOut) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_NE(AddPercussion({38, 36}), nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    std::mutex mutex;
    std::vector<std::vector<int32>> dragged;
    window.window->SetDragHandler([&](const CxMessage& message, const CxBufferWindow*, CxPoint) {
        void* carried = nullptr;
        if (message.what != FourCC("DRph") || message.FindPointer("phrase", &carried, 0) != kCxOk)
            return;
        // Nothing takes the drop here: the dragged copy is the handler's to free.
        std::unique_ptr<PhraseDefinition> rhythm(static_cast<PhraseDefinition*>(carried));
        std::lock_guard guard(mutex);
        dragged.push_back(Starts(*rhythm));
    });
    ASSERT_TRUE(window.window->LockViews());
    auto* pattern = Named<PhraseEditorElement>(inspector->GeneratorPage(), "percussionrhythm");
    const CxRect frame = pattern != nullptr ? pattern->Frame() : CxRect(0, 0, -1, -1);
    const std::vector<int32> shown = pattern != nullptr && pattern->PhraseAt(0) != nullptr
                                         ? Starts(pattern->PhraseAt(0)->definition)
                                         : std::vector<int32>();
    const std::string help = pattern != nullptr && pattern->HelpText() != nullptr ? pattern->HelpText() : "";
    window.window->UnlockViews();
    ASSERT_TRUE(frame.IsValid());
    EXPECT_EQ(help,
              "Rhythm preview (not editable).\nYou can drag this pattern, or drop other rhythm patterns "
              "here to replace the rhythm.");
    ASSERT_FALSE(shown.empty());
    const CxPoint at((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard guard(mutex);
        return !dragged.empty();
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    window.window->SetDragHandler(nullptr);
    std::lock_guard guard(mutex);
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0], shown);
}

// A MIDI file or a library rhythm dropped on a closed percussion row's pattern becomes that row's drawn
// rhythm (the file's first notes' onsets); the other row keeps its generator, and the composition waits.
TEST_F(PhraseInspectorTest, ARhythmDroppedOnAPercussionRowsPatternBecomesItsRhythm) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddPercussion({38, 36});
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    TempFolder files;
    const std::string empty = files / "empty.mid";
    const std::string notes = files / "notes.mid";
    MidiFixture::SaveRhythmDropFiles(empty, notes);
    auto rhythmOf = [&](int32 row) {
        std::lock_guard edit(inspector->EditLock());
        const GeneratorDescriptor* rhythm =
            inspector->EditedPhrase().definition.generator->percussionVoices->ItemAt(row)->rhythm.get();
        std::string text = rhythm->GetName();
        for (int32 i = 0; i < rhythm->slots[0].count; ++i)
            text += " " + std::to_string(rhythm->slots[0].Points()[i].tick);
        return text;
    };
    auto dropOnPattern = [&](CxMessage& drop) {
        if (!UIDriver::WaitIdle(window.window) || !window.window->LockViews())
            return false;
        auto* pattern = Named<PhraseEditorElement>(inspector->GeneratorPage(), "percussionrhythm");
        const CxRect frame = pattern != nullptr ? pattern->Frame() : CxRect();
        window.window->UnlockViews();
        if (pattern == nullptr)
            return false;
        window.window->DeliverDrop(CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2),
                                   drop);
        return UIDriver::WaitIdle(window.window);
    };
    const std::string second = rhythmOf(1);

    CxMessage silent(FourCC("_DRP"));
    silent.AddString("file", empty.c_str());
    ASSERT_TRUE(dropOnPattern(silent));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Notices().empty(); }));
    EXPECT_EQ(host.Alerts(), std::vector<std::string>{"empty.mid:\nEmpty tracks found in MIDI file"});
    EXPECT_EQ(rhythmOf(0).rfind("Probabilistic Rhythm", 0), 0u) << "a file without notes changes nothing";

    CxMessage file(FourCC("_DRP"));
    file.AddString("file", notes.c_str());
    ASSERT_TRUE(dropOnPattern(file));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rhythmOf(0) == "Manual Editing 0 256"; })) << rhythmOf(0);
    EXPECT_EQ(rhythmOf(1), second);

    PhraseDefinition dragged;
    dragged.length = 1024;
    for (int32 tick : {0, 512, 768})
        dragged.AddNote(PhraseNote(tick, 64, 60, 100));
    CxMessage library(FourCC("DRph"));
    library.AddPointer("phrase", &dragged);
    ASSERT_TRUE(dropOnPattern(library));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rhythmOf(0) == "Manual Editing 0 512 768"; }))
        << rhythmOf(0);
    EXPECT_EQ(rhythmOf(1), second);
    EXPECT_STREQ(phrase->definition.generator->percussionVoices->ItemAt(0)->rhythm->GetName(),
                 "Probabilistic Rhythm")
        << "the copy only";
    MidiImporter::FreeDropContext();
}

// A row's "Regenerate!" gives that row's rhythm new seeds alone and leaves every lock as it was; a locked
// row's button is disabled, and the whole phrase's new seeds pass a locked row by.
TEST_F(PhraseInspectorTest, APercussionRowRegeneratesAloneAndLockedRowsKeepTheirRhythm) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase =
        AddPercussion({42, 38, 36}, [](PercussionVoice& voice) { voice.locked = voice.note == 36; });
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto seeds = [&] {
        std::lock_guard edit(inspector->EditLock());
        std::vector<uint32> out;
        const CxOwningList<PercussionVoice>* rows =
            inspector->EditedPhrase().definition.generator->percussionVoices.get();
        for (int32 i = 0; i < rows->CountItems(); ++i)
            out.push_back(rows->ItemAt(i)->rhythm->definitions[0].random.seed);
        return out;
    };
    auto locks = [&] {
        std::lock_guard edit(inspector->EditLock());
        std::vector<bool> out;
        const CxOwningList<PercussionVoice>* rows =
            inspector->EditedPhrase().definition.generator->percussionVoices.get();
        for (int32 i = 0; i < rows->CountItems(); ++i)
            out.push_back(rows->ItemAt(i)->locked);
        return out;
    };
    auto buttons = [&] {
        std::vector<UIControl*> found;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* control = dynamic_cast<UIControl*>(view);
                control != nullptr && view->Name() != nullptr && std::string(view->Name()) == "Regenerate!")
                found.push_back(control);
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return found;
    };
    const std::vector<uint32> before = seeds();
    ASSERT_TRUE(window.window->LockViews());
    std::vector<UIControl*> regenerate = buttons();
    ASSERT_EQ(regenerate.size(), 3u);
    EXPECT_TRUE(regenerate[1]->IsEnabled());
    EXPECT_FALSE(regenerate[2]->IsEnabled()) << "the locked row's";
    const CxRect second = regenerate[1]->Frame();
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window.window, second.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return seeds()[1] != before[1]; }));
    EXPECT_EQ(seeds()[0], before[0]);
    EXPECT_EQ(seeds()[2], before[2]);
    EXPECT_EQ(locks(), (std::vector<bool>{false, false, true}));
    // New seeds for the whole phrase: the locked row keeps its rhythm.
    {
        std::lock_guard edit(inspector->EditLock());
        inspector->EditedPhrase().definition.generator->Reseed();
    }
    const std::vector<uint32> after = seeds();
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(PhraseInspectorTest, PercussionRowsAddBelowTheLowestAndSortHighToLow) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Percussion Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    ASSERT_NE(generator, nullptr);
    if (generator->percussionVoices == nullptr) {
        generator->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        generator->percussionVoices->ownsItems = true;
    }
    while (generator->percussionVoices->CountItems() > 0)
        delete static_cast<PercussionVoice*>(generator->percussionVoices->RemoveItem(int32(0)));
    for (const auto& [note, offset] : {std::pair<int16, int32>{42, 96}, {36, 100}, {38, 0}}) {
        auto* voice = new PercussionVoice();
        voice->note = note;
        voice->offset = offset;
        voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
        generator->percussionVoices->AddItem(voice);
    }
    ASSERT_TRUE(ShowGeneratorTab(window));
    {
        // An offset no item names reads "<Invalid>".
        ASSERT_TRUE(window.window->LockViews());
        std::vector<std::string> offsets;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* field = dynamic_cast<UIValuePopup*>(view);
                field != nullptr &&
                std::string(view->Name() != nullptr ? view->Name() : "") == "percussionoffset")
                offsets.emplace_back(field->Label());
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        window.window->UnlockViews();
        EXPECT_EQ(offsets, (std::vector<std::string>{"+3/32", "<Invalid>", "+0"}));
    }
    auto notes = [&] {
        std::lock_guard edit(inspector->EditLock());
        std::vector<int32> out;
        const CxOwningList<PercussionVoice>* rows =
            inspector->EditedPhrase().definition.generator->percussionVoices.get();
        for (int32 i = 0; rows != nullptr && i < rows->CountItems(); ++i)
            out.push_back(rows->ItemAt(i)->note);
        return out;
    };
    auto click = [&](const char* name) {
        // The rebuilds the last click posted are done and laid out (the recording host's view lock is
        // no lock, so nothing may rebuild while the test reads the page).
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
        ASSERT_TRUE(window.window->LockViews());
        auto* control = Named<UIControl>(inspector->GeneratorPage(), name);
        const CxRect frame = control != nullptr ? control->Frame() : CxRect();
        window.window->UnlockViews();
        if (control == nullptr) {
            std::string all;
            std::function<void(UIView*)> walk = [&](UIView* view) {
                all += std::string(view->Name() != nullptr ? view->Name() : "-") + " ";
                for (int32 i = 0; i < view->CountChildren(); ++i)
                    walk(view->ChildAt(i));
            };
            walk(inspector->GeneratorPage());
            ADD_FAILURE() << all;
        }
        ASSERT_NE(control, nullptr) << name;
        const int32 x = int32((frame.left + frame.right) / 2), y = int32((frame.top + frame.bottom) / 2);
        window.native->InjectClicks(x, y, UIDriver::kPrimary, 1, 0);
        ASSERT_TRUE(window.Settle());
    };
    // Not a drum track: the warning shows.
    const std::vector<std::string> texts = Texts(inspector->GeneratorPage());
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "This generator is meant to be used in percussion tracks"),
        texts.end());
    // Each row shows its rhythm over the phrase.
    ASSERT_TRUE(window.window->LockViews());
    int32 patterns = 0;
    std::function<void(UIView*)> countPatterns = [&](UIView* view) {
        if (auto* element = dynamic_cast<PhraseEditorElement*>(view);
            element != nullptr && std::string(view->Name()) == "percussionrhythm") {
            ++patterns;
            EXPECT_EQ(element->PhraseAt(0)->Length(), 4 * 256);
        }
        for (int32 i = 0; i < view->CountChildren(); ++i)
            countPatterns(view->ChildAt(i));
    };
    countPatterns(inspector->GeneratorPage());
    window.window->UnlockViews();
    EXPECT_EQ(patterns, 3);
    click("percussionaddnote");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return notes().size() == 4; }));
    EXPECT_EQ(notes(), (std::vector<int32>{42, 36, 38, 35}));
    // Choosing a note sorts the rows, equal notes keeping their order.
    CxMessage choose(FourCC("PcNo"));
    choose.AddInt32("row", 0);
    choose.AddInt32("value", 42);
    // Through the window's looper, as the menu sends it, so the rebuild runs on the window's thread.
    window.window->PostMessageTo(&choose, inspector.get());
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return notes() == std::vector<int32>{42, 38, 36, 35}; }));
    // The first row's remove button: the row goes once its press returned, the page rebuilt.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        window.window->LockViews();
        int32 rows = 0;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            rows += view->Name() != nullptr && std::string(view->Name()) == "percussionrow" ? 1 : 0;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        window.window->UnlockViews();
        return rows == 4;
    }));
    // It asks first: the row goes only once "Click To Remove Percussion" is clicked.
    click("X");
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return window.window->FindViewInLayers("percussionremovelink") != nullptr; }));
    EXPECT_EQ(notes().size(), 4u);
    ASSERT_TRUE(window.window->LockViews());
    UIView* link = window.window->FindViewInLayers("percussionremovelink");
    const CxRect linkFrame = link != nullptr ? link->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(UIDriver::Click(window.window, linkFrame.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return notes().size() == 3; }));
    EXPECT_EQ(window.window->FindViewInLayers("percussionremovelink"), nullptr) << "the question closed";
    EXPECT_EQ(notes(), (std::vector<int32>{38, 36, 35}));
    // The composition's phrase keeps its three rows until applied.
    EXPECT_EQ(phrase->definition.generator->percussionVoices->CountItems(), 3);

    // "Edit" opens a row's own rhythm: its generator menu and rows edit that row's rhythm alone.
    auto rhythmOf = [&](int32 row) {
        std::lock_guard edit(inspector->EditLock());
        return std::string(
            inspector->EditedPhrase().definition.generator->percussionVoices->ItemAt(row)->rhythm->GetName());
    };
    auto editors = [&] {
        window.window->LockViews();
        int32 open = 0;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            open += view->Name() != nullptr && std::string(view->Name()) == "percussionrhythmeditor" ? 1 : 0;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        window.window->UnlockViews();
        return open;
    };
    EXPECT_EQ(editors(), 0) << "closed rows show only their pattern";
    click("Edit");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editors() == 1; }));
    // Each row: its buttons, its pattern, the open row's selectors below it, then a bar before the next.
    {
        window.window->LockViews();
        std::vector<std::string> order;
        if (auto* column = Named<UIView>(inspector->GeneratorPage(), "percussioneditor"))
            for (int32 i = 0; i < column->CountChildren(); ++i)
                order.emplace_back(column->ChildAt(i)->Name() != nullptr ? column->ChildAt(i)->Name() : "");
        window.window->UnlockViews();
        ASSERT_GE(order.size(), 8u);
        order.resize(8);
        EXPECT_EQ(order,
                  (std::vector<std::string>{"percussionrow", "percussionrhythm", "percussionrhythmeditor",
                                            "percussionseparator", "percussionrow", "percussionrhythm",
                                            "percussionseparator", "percussionrow"}));
    }
    CxMessage manual(FourCC("rhyt"));
    manual.AddInt32("selected_index", 0);
    manual.AddString("name", "Manual Editing");
    manual.AddInt32(UIPhraseInspector::kPercussionRowField, 0);
    window.window->PostMessageTo(&manual, inspector.get());
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return rhythmOf(0) == "Manual Editing"; }));
    EXPECT_EQ(rhythmOf(1), "Probabilistic Rhythm");
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    std::string before;
    {
        std::lock_guard edit(inspector->EditLock());
        before =
            inspector->EditedPhrase().definition.generator->percussionVoices->ItemAt(1)->rhythm->GetName();
    }
    // A rhythm parameter naming another row reaches that row's rhythm only.
    CxMessage probability = Parameter(FourCC("Ge!!"), 0);
    probability.AddFloat("value", 0.25f);
    probability.AddInt32(UIPhraseInspector::kPercussionRowField, 1);
    window.window->PostMessageTo(&probability, inspector.get());
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard edit(inspector->EditLock());
        return inspector->EditedPhrase()
                   .definition.generator->percussionVoices->ItemAt(1)
                   ->rhythm->GetValueAt(0, 0) == 0.25f;
    }));
    EXPECT_EQ(rhythmOf(1), before);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    // Its rhythm length too, from the open row's own "Length:" menu.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        window.window->LockViews();
        auto* lengths = Named<UIPopupField>(inspector->GeneratorPage(), "RErhytlen");
        const int32 items = lengths != nullptr ? lengths->Menu()->CountItems() : 0;
        window.window->UnlockViews();
        return items == 4;
    }));
    CxMessage twoBeats(FourCC("RhLn"));
    twoBeats.AddInt32("length", 2);
    twoBeats.AddInt32(UIPhraseInspector::kPercussionRowField, 0);
    window.window->PostMessageTo(&twoBeats, inspector.get());
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard edit(inspector->EditLock());
        return inspector->EditedPhrase().definition.generator->percussionVoices->ItemAt(0)->rhythm->length ==
               2;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));

    // The rule alone: chord and bass notes are not lowered further; no rows start at 60.
    CxOwningList<PercussionVoice> rows;
    rows.ownsItems = true;
    EXPECT_EQ(percussion_editor::NewRowNote(rows), 60);
    auto* chordRow = new PercussionVoice();
    chordRow->note = -3;
    rows.AddItem(chordRow);
    EXPECT_EQ(percussion_editor::NewRowNote(rows), -3);
}

namespace {

// A recorded phrase of the length in the track at the tick, with one note at its start.
Phrase* AddRecorded(Track* track, int32 lengthTicks, int32 tick, bool select = true) {
    PhraseDefinition notes;
    PhraseNote note;
    note.notelength = 64;
    note.noteflags = PhraseNote::kAbsolute;
    note.pitch = 60;
    notes.AddNote(note);
    notes.length = lengthTicks;
    auto owned = std::make_unique<Phrase>(&notes);
    owned->SetLength(lengthTicks);
    owned->selected = select;
    Phrase* phrase = owned.get();
    return track->AdoptPhrase(std::move(owned), tick) == nullptr ? phrase : nullptr;
}

// A linked (repetition) copy of the phrase at the tick, never selected.
Phrase* AddLinkedCopy(Track* track, Phrase* root, int32 tick) {
    Phrase* copy = AddRecorded(track, root->length, tick, false);
    if (copy != nullptr) {
        copy->source = root;
        copy->sourcedetached = true;
    }
    return copy;
}

bool HasText(const std::vector<std::string>& texts, const std::string& wanted) {
    for (const std::string& text : texts)
        if (text.find(wanted) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The row buttons are pictures: each its icon at the text line's height, brighter while pressed, the
// remove cross pressed in light red, "Regenerate!" dimmed while its row is locked. The offset is a value
// pop-up: its menu, opened by a click, sets the row's offset.
// A row's note menu offers the drum sounds of the phrase's track by their names, then the chord notes; a
// track without a drum map is told to get one and offers every MIDI note.
TEST_F(PhraseInspectorTest, APercussionRowsNoteMenuOffersTheTracksDrumSoundsThenTheChordNotes) {
    Phrase* phrase = AddGenerated("Percussion Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    ASSERT_NE(generator, nullptr);
    if (generator->percussionVoices == nullptr) {
        generator->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        generator->percussionVoices->ownsItems = true;
    }
    while (generator->percussionVoices->CountItems() > 0)
        delete static_cast<PercussionVoice*>(generator->percussionVoices->RemoveItem(int32(0)));
    auto* voice = new PercussionVoice();
    voice->note = 38;
    voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
    generator->percussionVoices->AddItem(voice);
    const auto labels = [&](TestWindow& window) {
        std::vector<std::pair<std::string, bool>> seen;
        UIViewLock lock(window.window);
        if (auto* field = Named<UIPopupField>(inspector->GeneratorPage(), "percussionnote"))
            for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
                if (const UIMenuItem* item = field->Menu()->ItemAt(i);
                    item != nullptr && !item->IsSeparator() && item->Label() != nullptr)
                    seen.emplace_back(item->Label(), item->IsMarked());
        return seen;
    };
    const auto find = [](const std::vector<std::pair<std::string, bool>>& items, const std::string& end) {
        return std::find_if(items.begin(), items.end(), [&](const auto& item) {
            return item.first.size() >= end.size() &&
                   item.first.compare(item.first.size() - end.size(), end.size(), end) == 0;
        });
    };
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    {
        const auto items = labels(window);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front().first, "Please set a drum map in the track!");
        const auto snare = find(items, " (Snare Drum 1)");
        ASSERT_NE(snare, items.end());
        EXPECT_EQ(snare->first.rfind("Note 38/", 0), 0u) << snare->first;
        EXPECT_TRUE(snare->second) << "the row's note is marked";
        EXPECT_EQ(items.size(), 1u + 128u + 1u + 11u)
            << "the hint, the MIDI notes, the heading and the codes";
        EXPECT_EQ(items.back().first, "Bass Note -4 Octaves");
    }
    DrumMap kit;
    kit.notes.owns_notes = 1;
    for (const auto& [name, note] : {std::pair<const char*, int16>{"Kick", 36}, {"Snare", 38}}) {
        auto* drum = new DrumNote();
        std::snprintf(drum->name, sizeof(drum->name), "%s", name);
        drum->note = note;
        drum->show = 1;
        kit.notes.AddItem(drum);
    }
    std::snprintf(kit.name, sizeof(kit.name), "Kit");
    track->SetDrumMap(kit);
    inspector->RebuildGeneratorPanel();
    const auto items = labels(window);
    ASSERT_EQ(items.size(), 2u + 1u + 11u);
    EXPECT_EQ(items[0].first.rfind("Note 36/", 0), 0u);
    EXPECT_NE(find(items, " (Kick)"), items.end());
    EXPECT_TRUE(find(items, " (Snare)")->second);
    EXPECT_EQ(items[2].first, "Chord Notes (Advanced Use):");
    EXPECT_EQ(items[3].first, "Chord Root");
}

TEST_F(PhraseInspectorTest, PercussionRowButtonsAreIconsAndTheOffsetPopUpSetsTheOffset) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddPercussion(
        {42, 36}, [](PercussionVoice& voice) { voice.locked = voice.muted = voice.note == 36; });
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    auto all = [&](const char* name) {
        std::vector<UIControl*> found;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* control = dynamic_cast<UIControl*>(view);
                control != nullptr && view->Name() != nullptr && std::string(view->Name()) == name)
                found.push_back(control);
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return found;
    };
    // The brightness of what the window shows over the control.
    auto brightness = [&](const CxRect& frame) {
        int64 sum = 0;
        for (int32 y = int32(frame.top); y < int32(frame.bottom); ++y)
            for (int32 x = int32(frame.left); x < int32(frame.right); ++x) {
                const uint32 pixel = window.native->PresentedPixel(x, y);
                sum += int64((pixel >> 16) & 0xFF) + int64((pixel >> 8) & 0xFF) + int64(pixel & 0xFF);
            }
        return sum;
    };
    struct Expected {
        const char* name;
        uint32 icon;
        uint32 pressed;
        uint32 pressedColor;
        bool push;
    };
    const Expected buttons[] = {{"X", FourCC("clea"), FourCC("clea"), 0xFFFF6060, true},
                                {"m", FourCC("volu"), FourCC("volo"), 0xF10000, false},
                                {"Lock", FourCC("lock"), FourCC("lock"), 0xF10000, false},
                                {"Edit", FourCC("penc"), FourCC("penc"), 0xF10000, false},
                                {"Regenerate!", FourCC("flsh"), FourCC("flsh"), 0xF10000, true}};
    ASSERT_TRUE(window.window->LockViews());
    std::map<std::string, std::vector<CxRect>> frames;
    for (const Expected& e : buttons) {
        const std::vector<UIControl*> found = all(e.name);
        ASSERT_EQ(found.size(), 2u) << e.name;
        for (UIControl* control : found) {
            const int32 size = percussion_editor::RowIconSize();
            const CxBufferWindow* icon = RenderIcon(e.icon, 0xB00C00, size, 0);
            ASSERT_NE(icon, nullptr) << e.name;
            EXPECT_EQ(control->FaceStyle(), 148u) << e.name;
            EXPECT_EQ(control->Style() & (UIControl::kToggle | UIControl::kActOnRelease),
                      e.push ? UIControl::kActOnRelease : UIControl::kToggle)
                << e.name;
            EXPECT_EQ(control->OffImage(), icon) << e.name;
            EXPECT_EQ(control->OnImage(), RenderIcon(e.pressed, e.pressedColor, size, 0)) << e.name;
            EXPECT_EQ(control->Frame().Width(), float(icon->Width())) << e.name;
            EXPECT_EQ(control->Frame().Height(), icon->Bounds().Height()) << e.name;
            frames[e.name].push_back(control->Frame());
        }
    }
    const std::vector<UIControl*> regenerate = all("Regenerate!");
    EXPECT_NE(regenerate[1]->DisabledImage(), nullptr) << "the dimmed picture";
    EXPECT_FALSE(regenerate[1]->IsEnabled());
    const std::vector<UIControl*> offsets = all("percussionoffset");
    ASSERT_EQ(offsets.size(), 2u);
    ASSERT_NE(dynamic_cast<UIValuePopup*>(offsets[0]), nullptr);
    const CxRect offsetFace = static_cast<UIValuePopup*>(offsets[0])->FaceRect();
    window.window->UnlockViews();
    // The pixels: the locked row's "Regenerate!" darker than the free one's, the muted row's mute button
    // in the pressed picture.
    EXPECT_LT(brightness(frames["Regenerate!"][1]), brightness(frames["Regenerate!"][0]));
    EXPECT_NE(brightness(frames["m"][1]), brightness(frames["m"][0]));
    Screenshot shot;
    const CxRect rows = frames["X"][0] | frames["Regenerate!"][1] | offsetFace;
    shot.width = int32_t(rows.Width());
    shot.height = int32_t(rows.Height());
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x)
            shot.pixels.push_back(window.native->PresentedPixel(int32(rows.left) + x, int32(rows.top) + y));
    EXPECT_TRUE(SaveScreenshot("percussion-row-buttons", shot));

    // The first row's offset: a click on its text opens the items, "+1/8" is chosen.
    const CxPoint text(offsetFace.left + 10, (offsetFace.top + offsetFace.bottom) / 2);
    window.native->InjectMotion(int32(text.x), int32(text.y), 0);
    window.native->InjectButton(int32(text.x), int32(text.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(text.x), int32(text.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("+1/8"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard edit(inspector->EditLock());
        return inspector->EditedPhrase().definition.generator->percussionVoices->ItemAt(0)->offset == 128;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        window.window->LockViews();
        auto* shown = Named<UIValuePopup>(inspector->GeneratorPage(), "percussionoffset");
        const bool rebuilt = shown != nullptr && std::string(shown->Label()) == "+1/8";
        window.window->UnlockViews();
        return rebuilt;
    }));
    EXPECT_EQ(phrase->definition.generator->percussionVoices->ItemAt(0)->offset, 0) << "until applied";
}

// A phrase playing a shared rhythm of a generator: the rhythm's parameter rows edit a copy of it, which
// the preview plays at once; the composition's shared rhythm changes only by "Apply Changes To Shared
// Rhythm", one step after which the composition's phrase plays what the preview played.
TEST_F(PhraseInspectorTest, ASharedRhythmsParametersAreEditedOnACopyAndApplied) {
    int32 id = 0;
    Phrase* phrase = AddOnSharedEuclideanRhythm(&id);
    ASSERT_NE(phrase, nullptr);
    const std::set<int32> before = Onsets(phrase->processed);
    ASSERT_GT(before.size(), 2u) << "ten notes in sixteen eighths";

    TestWindow window(700, 900);
    ClosesFirst closes{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(Named<UIView>(inspector->GeneratorPage(), "rhythm_editing"), nullptr);
    EXPECT_NE(Named<UIControl>(inspector->GeneratorPage(), "applyrg"), nullptr);
    EXPECT_NE(Named<UIView>(inspector->GeneratorPage(), "uisc"), nullptr) << "the parameter rows";
    window.window->UnlockViews();
    EXPECT_TRUE(HasText(Texts(inspector->GeneratorPage()), "Shared rhythm: Even (Euclidean Rhythm)"));

    // "Note Count" 16: every eighth of the phrase's four beats.
    CxMessage density = Parameter(FourCC("Ge!!"), 1);
    density.AddFloat("value", 16.0f);
    window.window->PostMessageTo(&density, inspector.get());
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    std::set<int32> edited;
    {
        std::lock_guard edit(inspector->EditLock());
        edited = Onsets(inspector->EditedPhrase().processed);
        EXPECT_EQ(inspector->EditedPhrase().definition.rgenerator->referencedRhythmId, id);
    }
    EXPECT_EQ(edited.size(), 8u) << "the preview plays the edited copy";
    EXPECT_EQ(song.FindSharedRhythm(id)->GetValueAt(1, 0), 10.0f) << "the composition's is unchanged";
    EXPECT_EQ(Onsets(phrase->processed), before);
    ASSERT_TRUE(window.window->LockViews());
    PhraseEditorElement* preview = inspector->RhythmPreview();
    const int32 shownNotes = preview != nullptr && preview->PhraseAt(0) != nullptr
                                 ? int32(Onsets(preview->PhraseAt(0)->definition).size())
                                 : -1;
    window.window->UnlockViews();
    EXPECT_EQ(shownNotes, 8) << "the rhythm preview too";

    const size_t steps = host.History().size();
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    auto* apply = Named<UIControl>(inspector->GeneratorPage(), "applyrg");
    const CxRect applyFrame = apply != nullptr ? apply->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(UIDriver::Click(window.window, applyFrame.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return song.FindSharedRhythm(id)->GetValueAt(1, 0) == 16.0f; }));
    EXPECT_EQ(host.History().size(), steps + 1);
    EXPECT_EQ(host.History().back(), "Shared rhythm changed");
    EXPECT_STREQ(song.FindSharedRhythm(id)->explanation.Text(), "Even");
    EXPECT_EQ(song.FindSharedRhythm(id)->sharedRhythmId, id);
    EXPECT_EQ(Onsets(phrase->processed), edited) << "the composition plays what the preview played";
}

TEST_F(PhraseInspectorTest, ThePropertiesFormShowsWhatTheSelectionAllows) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* first = AddRecorded(track, 4 * 256, 0);
    ASSERT_NE(first, nullptr);
    inspector->selectedPropertyTab = 2;
    RefreshPage();
    UIView* page = inspector->PropertiesPage();
    ASSERT_NE(inspector->PropertyTabs(), nullptr);
    EXPECT_EQ(inspector->PropertyTabs()->CountTabs(), 3);
    EXPECT_STREQ(inspector->PropertyTabs()->TabName(1), "Size");
    // The tab chosen last is chosen again.
    EXPECT_EQ(inspector->PropertyTabs()->Selection(), 2);
    EXPECT_TRUE(HasText(Texts(page), "Phrase selected at "));
    EXPECT_NE(Named<ValueSlider>(page, "PHRlen"), nullptr);
    EXPECT_NE(Named<ValueSlider>(page, "PHRrlen"), nullptr);
    EXPECT_NE(inspector->VoicingField(), nullptr);
    EXPECT_TRUE(inspector->ArticulationField()->IsEnabled());

    // Two phrases in two tracks: no length rows, the resize mode stays, no articulation.
    Phrase* second = AddRecorded(other, 4 * 256, 0);
    ASSERT_NE(second, nullptr);
    RefreshPage();
    page = inspector->PropertiesPage();
    EXPECT_TRUE(HasText(Texts(page), "Multiple phrases selected in multiple tracks"));
    EXPECT_EQ(Named<ValueSlider>(page, "PHRlen"), nullptr);
    EXPECT_EQ(Named<ValueSlider>(page, "PHRrlen"), nullptr);
    EXPECT_NE(Named<UIUniversalController>(page, "PHRresize"), nullptr);
    EXPECT_FALSE(inspector->ArticulationField()->IsEnabled());

    // Shorter than a beat, alone.
    second->selected = false;
    first->SetLength(128);
    RefreshPage();
    EXPECT_TRUE(HasText(Texts(inspector->PropertiesPage()), "Length: <1 Beat ?"));

    // An audio phrase: its samples, seconds and channels, and nothing below the header.
    std::vector<float> stereo(2 * 24000, 0.25f);
    first->definition.SetAudioSamples(stereo.data(), 24000);
    RefreshPage();
    const double seconds = 24000.0 / PhraseDefinition::EngineSampleRate();
    char expected[96];
    std::snprintf(expected, sizeof(expected),
                  "Length: 24000 Samples (%.2f secs)\nChannels: 2\nFormat: Floating Point", seconds);
    EXPECT_TRUE(HasText(Texts(inspector->PropertiesPage()), "Audio selected at "));
    EXPECT_TRUE(HasText(Texts(inspector->PropertiesPage()), expected));
    EXPECT_EQ(Named<ValueSlider>(inspector->PropertiesPage(), "PHRmask"), nullptr);
    first->definition.flags &= ~PhraseDefinition::kAudio;

    // A drum track's phrase has no voicing, magnet or lock rows.
    track->SetKind(1);
    RefreshPage();
    EXPECT_EQ(inspector->VoicingField(), nullptr);
    EXPECT_EQ(inspector->MagnetPopup(), nullptr);
    EXPECT_EQ(inspector->LockScalePopup(), nullptr);
}

// The "Articulation:" menu offers the articulations of the track's sets after "None"; the field names the
// one the selection shares, else "Multiple Articulations"; a choice sets it with its sets on every selected
// phrase.
TEST_F(PhraseInspectorTest, TheArticulationMenuOffersTheTracksArticulations) {
    // A library of one controller set with two articulations of one group, in place of the shipped one.
    const std::filesystem::path folder = ProcessTempBase() / "vt-phrase-articulations";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Strings.qvCTRL")
        << "controllerset=\"Strings\"; \r\n"
        << "group=\"Bows\"; articulation=\"Legato\"; keyswitch=C3; \r\n"
        << "group=\"Bows\"; articulation=\"Spiccato\"; keyswitch=48; \r\n";
    ArticulationDB library(folder.c_str());
    ArticulationDB* shipped = gArticulationDB;
    gArticulationDB = &library;
    struct Restore {
        ~Restore() {
            gArticulationDB = previous;
            std::filesystem::remove_all(made);
        }
        ArticulationDB* previous;
        std::filesystem::path made;
    } restore{shipped, folder};
    const uint32 controllerSet = NameHash("Strings"), articulationSet = NameHash("Bows");
    const std::vector<ArticulationMenuEntry> offered =
        library.ArticulationMenuEntries(controllerSet, articulationSet, 0);
    ASSERT_EQ(offered.size(), 3u);
    track->SetControllerSet(int32(controllerSet));
    track->SetArticulationSet(int32(articulationSet));
    Phrase* first = AddGenerated("Arpeggiator", 4 * 256);
    Phrase* second = AddGenerated("Arpeggiator", 4 * 256, 1024);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const ArticulationMenuEntry& one = offered[1];
    const ArticulationMenuEntry& other = offered[2];
    struct Case {
        const ArticulationMenuEntry* first;
        const ArticulationMenuEntry* second;
        std::string shown;
    };
    for (const Case& c : {Case{&one, &other, "Multiple Articulations"}, Case{&one, &one, one.label},
                          Case{nullptr, &one, "Multiple Articulations"}, Case{&one, nullptr, one.label}}) {
        first->SetArticulation(c.first != nullptr ? int32(c.first->artihash) : 0,
                               c.first != nullptr ? uint32(c.first->articulation) : uint32(-1));
        second->SetArticulation(c.second != nullptr ? int32(c.second->artihash) : 0,
                                c.second != nullptr ? uint32(c.second->articulation) : uint32(-1));
        RefreshPage();
        UIPopupField* field = inspector->ArticulationField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(std::string(field->Label()), c.shown) << c.shown;
    }
    UIPopupField* field = inspector->ArticulationField();
    const std::vector<std::string> labels = MenuLabels(field);
    ASSERT_EQ(labels.size(), offered.size());
    EXPECT_EQ(labels.front(), "None");
    EXPECT_EQ(labels[1], "*" + one.label);

    // Choosing the other one sets it, with the track's sets, on both.
    for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
        if (UIMenuItem* item = field->Menu()->ItemAt(i); item->Label() == other.label) {
            field->selectionFunctionObject(field, item);
            break;
        }
    for (const Phrase* phrase : {first, second}) {
        EXPECT_EQ(phrase->ArticulationHash(), int32(other.artihash));
        EXPECT_EQ(phrase->Articulation(), other.articulation);
        EXPECT_EQ(uint32(phrase->controllerset), controllerSet);
        EXPECT_EQ(uint32(phrase->articulationset), articulationSet);
    }
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase articulation changed"});
    // "None" takes the articulation away with the sets its item names (none).
    field = inspector->ArticulationField();
    ASSERT_NE(field, nullptr);
    field->selectionFunctionObject(field, field->Menu()->ItemAt(0));
    for (const Phrase* phrase : {first, second}) {
        EXPECT_EQ(phrase->Articulation(), -1);
        EXPECT_EQ(phrase->ArticulationHash(), 0);
        EXPECT_EQ(phrase->controllerset, 0);
        EXPECT_EQ(phrase->articulationset, 0);
    }
}

TEST_F(PhraseInspectorTest, AGhostShowsItsRowsAndOnlyMaskAndOffset) {
    Phrase* original = AddRecorded(track, 4 * 256, 0, false);
    Phrase* ghost = AddRecorded(track, 4 * 256, 1024);
    ASSERT_NE(ghost, nullptr);
    ghost->source = original;
    ghost->sourcedetached = false;
    RefreshPage();
    UIView* page = inspector->PropertiesPage();
    EXPECT_TRUE(HasText(Texts(page), "Phrase is a ghost!"));
    EXPECT_NE(Named<UIControl>(page, "selectorig"), nullptr);
    EXPECT_NE(Named<UIControl>(page, "unghost"), nullptr);
    EXPECT_NE(Named<UIControl>(page, "inhibitvar"), nullptr);
    EXPECT_EQ(Named<ValueSlider>(page, "PHRlen"), nullptr);
    EXPECT_EQ(Named<UIUniversalController>(page, "PHRresize"), nullptr);
    EXPECT_NE(Named<ValueSlider>(page, "PHRmask"), nullptr);
    EXPECT_NE(Named<ValueSlider>(page, "PHRoffs"), nullptr);

    // The button acts in the lane the page was opened in.
    PhraseEditorElement lane(0, PhraseEditorElement::kModeLaneNotes);
    lane.AddTrack(track);
    host.lanes = {&lane};
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("phrase", ghost);
    open.AddPointer("editor", &lane);
    Send(open);
    CxMessage unghost(FourCC("Ungh"));
    unghost.AddPointer("phrase", ghost);
    Send(unghost);
    host.lanes.clear();
    EXPECT_EQ(ghost->source, nullptr);
    EXPECT_EQ(host.History().back(), "Phrases unghosted");
}

TEST_F(PhraseInspectorTest, SizeSlidersKeepABeatAndTheirFractions) {
    Phrase* phrase = AddRecorded(track, 4 * 256, 0);
    ASSERT_NE(phrase, nullptr);
    phrase->maskbeginning = 32;
    phrase->timeoffset = 64;
    RefreshPage();
    UIView* page = inspector->PropertiesPage();
    auto* offset = Named<ValueSlider>(page, "PHRoffs");
    auto* offsetFraction = Named<UIMenuSelector2>(page, "PHRoffsfrac");
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(offsetFraction, nullptr);
    EXPECT_EQ(offsetFraction->Value(), 2);
    ASSERT_TRUE(offset->SetValueFromText("-200"));
    EXPECT_EQ(phrase->timeoffset, -3 * 256 + 64);
    ASSERT_TRUE(offset->SetValueFromText("200"));
    EXPECT_EQ(phrase->timeoffset, 3 * 256 + 64);
    auto* maskFraction = Named<UIMenuSelector2>(page, "PHRmaskfrac");
    ASSERT_NE(maskFraction, nullptr);
    maskFraction->SetValue(4);
    maskFraction->changeFunctionObject(maskFraction);
    EXPECT_EQ(phrase->maskbeginning, 128);

    // Length fraction 3 on 1000 ticks keeps the whole beats: 864; a recorded note past it goes.
    Phrase* odd = AddRecorded(track, 1000, 8 * 256);
    ASSERT_NE(odd, nullptr);
    odd->definition.AddNote(PhraseNote(900, 50, 62, 100));
    phrase->selected = false;
    RefreshPage();
    auto* lengthFraction = Named<UIMenuSelector2>(inspector->PropertiesPage(), "PHRfraclen");
    ASSERT_NE(lengthFraction, nullptr);
    EXPECT_EQ(lengthFraction->Value(), 7);
    lengthFraction->SetValue(3);
    lengthFraction->changeFunctionObject(lengthFraction);
    EXPECT_EQ(odd->length, 864);
    EXPECT_EQ(odd->definition.CountNotes(), 1);
    odd->selected = false;

    // "Regenerate" on a generated phrase takes its source length and disables the resized row.
    Phrase* generated = AddGenerated("Arpeggiator", 4 * 256, 2048);
    ASSERT_NE(generated, nullptr);
    phrase->selected = false;
    RefreshPage();
    auto* mode = Named<UIUniversalController>(inspector->PropertiesPage(), "PHRresize");
    ASSERT_NE(mode, nullptr);
    mode->SetValue(Phrase::kResizeRegenerate);
    mode->changeFunction(mode, 0);
    EXPECT_EQ(generated->resizemode, Phrase::kResizeRegenerate);
    EXPECT_EQ(generated->resizedlength, generated->SourceLength());
    RefreshPage();
    EXPECT_FALSE(Named<ValueSlider>(inspector->PropertiesPage(), "PHRrlen")->IsEnabled());
    // A phrase that must regenerate takes "Regenerate" whatever is chosen.
    generated->definition.flags |= PhraseDefinition::kForceRegenerate;
    mode = Named<UIUniversalController>(inspector->PropertiesPage(), "PHRresize");
    mode->SetValue(Phrase::kResizeScale);
    mode->changeFunction(mode, 0);
    EXPECT_EQ(generated->resizemode, Phrase::kResizeRegenerate);
}

TEST_F(PhraseInspectorTest, NameStateAndTransposeReachTheLinkedFamilies) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* a = AddRecorded(track, 2 * 256, 0);
    Phrase* b = AddRecorded(other, 2 * 256, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Phrase* aCopy = AddLinkedCopy(track, a, 1024);
    Phrase* bCopy = AddLinkedCopy(other, b, 1024);
    Phrase* bystander = AddRecorded(track, 2 * 256, 2048, false);
    RefreshPage();
    UITextControlWin32* name = inspector->NameField();
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(inspector->RenameSelected("Riff"));
    for (Phrase* renamed : {a, b, aCopy, bCopy})
        EXPECT_STREQ(renamed->definition.name.Text(), "Riff");
    EXPECT_STRNE(bystander->definition.name.Text(), "Riff");

    auto* transpose = Named<UIUniversalController>(inspector->PropertiesPage(), "PHtransmode");
    ASSERT_NE(transpose, nullptr);
    transpose->SetValue(3);
    transpose->changeFunction(transpose, 0);
    for (Phrase* changed : {a, b, aCopy, bCopy})
        EXPECT_EQ(changed->transposemode, 3);
    EXPECT_EQ(bystander->transposemode, 2);

    auto* state = Named<UIUniversalController>(inspector->PropertiesPage(), "PHstate");
    ASSERT_NE(state, nullptr);
    state->SetValue(1);
    state->changeFunction(state, 0);
    EXPECT_EQ(aCopy->muted, 1);
    EXPECT_EQ(bCopy->muted, 1);
    EXPECT_EQ(bystander->muted, 0);
}

// The transpose slider transposes the phrase and its linked copy while it is dragged, and the drag is one
// step of the history, recorded at the release.
TEST_F(PhraseInspectorTest, ADragOfTheTransposeSliderTransposesAsItMovesAndIsOneStep) {
    TestWindow window(520, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* inspected = AddRecorded(track, 2 * 256, 0);
    ASSERT_NE(inspected, nullptr);
    Phrase* copy = AddLinkedCopy(track, inspected, 1024);
    ASSERT_NE(copy, nullptr);
    inspector->selectedPropertyTab = 0;
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    float bar = 0;
    const CxRect frame = UnderViews([&] {
        auto* slider = Named<SliderControl>(inspector->PropertiesPage(), "PHtranspose");
        if (slider == nullptr || slider->Window() == nullptr || slider->IsHidden())
            return CxRect(0, 0, -1, -1);
        bar = slider->BarHeight();
        return slider->Frame();
    });
    ASSERT_TRUE(frame.IsValid());
    const CxPoint at(frame.left + frame.Width() / 2, frame.top + bar / 2);
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->TrackingCount() > 0; }));
    for (int32 step = 1; step <= 3; ++step) {
        const int32 polls = window.native->PointerPolls();
        window.native->InjectMotion(int32(at.x) + 20 * step, int32(at.y), 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.native->PointerPolls() > polls + 1; }));
    }
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UnderViews([&] { return inspected->transpose > 0; }); }));
    EXPECT_TRUE(host.History().empty()) << "nothing is recorded while the slider is held";
    window.native->InjectButton(int32(at.x) + 60, int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.History().empty(); }));
    ASSERT_TRUE(window.Settle());
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase transposed"});
    EXPECT_GT(inspected->transpose, 0);
    EXPECT_EQ(copy->transpose, inspected->transpose);
}

// "Resize Mode:" and "Transpose:" are rows of buttons where the page is wide enough (the pop-up otherwise);
// a press on one sets its mode.
TEST_F(PhraseInspectorTest, TheResizeAndTransposeModesAreRowsOfButtons) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* inspected = AddRecorded(track, 4 * 256, 0);
    ASSERT_NE(inspected, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    struct Case {
        int32 tab;
        const char* name;
        std::vector<std::string> labels;
    };
    // The "General" tab last: its "Phrase" button is pressed below.
    const Case cases[] = {{1, "PHRresize", {"Disable", "Scale", "Repeat", "Sustain", "Regenerate"}},
                          {0, "PHtransmode", {"Disable", "Notes", "Phrase", "Octave"}}};
    CxRect phraseButton;
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        inspector->selectedPropertyTab = one.tab;
        inspector->SelectLayerByKind(UIInspector::kKindProperties);
        RefreshPage();
        ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
        std::vector<std::string> labels;
        const int32 mode = UnderViews([&] {
            auto* control = Named<UIUniversalController>(inspector->PropertiesPage(), one.name);
            if (control == nullptr || control->ButtonRow() == nullptr)
                return int32(UIUniversalController::kNone);
            for (int32 i = 0; i < control->ButtonRow()->CountChildren(); ++i) {
                auto* button = static_cast<UIControl*>(control->ButtonRow()->ChildAt(i));
                labels.emplace_back(button->Label());
                if (labels.back() == "Phrase")
                    phraseButton = button->Frame();
            }
            return control->Mode();
        });
        EXPECT_EQ(labels, one.labels);
        EXPECT_EQ(mode, UIUniversalController::kButtonRow);
    }
    ASSERT_TRUE(phraseButton.IsValid());
    window.native->InjectClicks(int32(phraseButton.left + 3),
                                int32((phraseButton.top + phraseButton.bottom) / 2), 1, 1, 0);
    ASSERT_TRUE(window.Settle());
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspected->transposemode == 2; }); }));
}

TEST_F(PhraseInspectorTest, TheMagnetSwitchRestoresTheTransposeItSaved) {
    Phrase* phrase = AddRecorded(track, 4 * 256, 0);
    ASSERT_NE(phrase, nullptr);
    phrase->transpose = 5;
    RefreshPage();
    auto* magnet = Named<UIUniversalController>(inspector->PropertiesPage(), "PHmagnetswitch");
    ASSERT_NE(magnet, nullptr);
    EXPECT_TRUE(inspector->MagnetPopup()->IsHiddenSelf());
    magnet->SetValue(1);
    magnet->changeFunction(magnet, 0);
    EXPECT_EQ(phrase->magnet, Phrase::kMagnetMinimizeDistance);
    EXPECT_FALSE(inspector->MagnetPopup()->IsHiddenSelf());
    EXPECT_EQ(MenuLabels(inspector->MagnetPopup()).front(), "*Minimize Note Distance From Previous Phrase");
    phrase->transpose = -7;
    magnet->SetValue(0);
    magnet->changeFunction(magnet, 0);
    EXPECT_EQ(phrase->magnet, Phrase::kMagnetOff);
    EXPECT_EQ(phrase->transpose, 5);
    EXPECT_TRUE(inspector->MagnetPopup()->IsHiddenSelf());
}

// The "Lock To Scale:" algorithm chosen from its menu through the window sets the mode (1 + the entry)
// on every selected phrase as one step, and the form built again shows the entry chosen.
TEST_F(PhraseInspectorTest, TheLockToScaleMenuSetsTheModeOnEverySelectedPhrase) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* first = AddRecorded(track, 2 * 256, 0);
    Phrase* second = AddRecorded(track, 2 * 256, 1024);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->locktoscale = 1;
    second->locktoscale = 2;
    inspector->selectedPropertyTab = 2;
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    const CxRect face = UnderViews([&] {
        UIPopupField* field = Named<UIPopupField>(inspector->PropertiesPage(), "lockscale");
        return field != nullptr && field->IsShownThroughParents() ? field->Frame() : CxRect(0, 0, -1, -1);
    });
    ASSERT_TRUE(face.IsValid());
    window.native->InjectClicks(int32(face.right - 10), int32(face.top + face.Height() / 2),
                                UIDriver::kPrimary, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Find Previous Scale Note Downward + Find Best Chord Inversions"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return first->locktoscale == 3 && second->locktoscale == 3; }); }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !host.History().empty(); }));
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase lock to scale changed"});
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(window.Settle());
    const std::vector<std::string> shown =
        UnderViews([&] { return MenuLabels(Named<UIPopupField>(inspector->PropertiesPage(), "lockscale")); });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back(), "*Find Previous Scale Note Downward + Find Best Chord Inversions");
}

TEST_F(PhraseInspectorTest, TheVoicingMenuChangesTheInspectedTracksFamilies) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* inspected = AddRecorded(track, 2 * 256, 0);
    Phrase* elsewhere = AddRecorded(other, 2 * 256, 0);
    Phrase* copy = AddLinkedCopy(track, inspected, 1024);
    inspected->voicingname.SetTo("Spread@0;1");
    RefreshPage();
    UIPopupField* field = inspector->VoicingField();
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Label(), "Use Track Voicing");
    const int32 id = inspected->id;
    const auto choose = [&](const char* label) {
        inspector->BuildVoicingMenu(field->Menu(), id);
        UIMenuItem* item = field->Menu()->FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        inspector->OnVoicingMenuSelect(field, item, id);
    };
    choose("Acoustic Guitar");
    EXPECT_EQ(inspected->voicingkind, 1);
    EXPECT_EQ(copy->voicingkind, 1);
    EXPECT_EQ(copy->voicingsource, Phrase::kOwnVoicing);
    EXPECT_EQ(elsewhere->voicingsource, Phrase::kTrackVoicing);
    EXPECT_STREQ(inspected->voicingname.Text(), "Spread@0;1");
    choose("Use Track Voicing");
    choose("Override Master Track Voicing");
    EXPECT_STREQ(field->Label(), "Acoustic Guitar");
    inspector->BuildVoicingMenu(field->Menu(), id);
    std::vector<std::string> marked;
    for (const std::string& label : MenuLabels(field))
        if (label[0] == '*')
            marked.push_back(label);
    EXPECT_EQ(marked, (std::vector<std::string>{"*Override Master Track Voicing", "*Acoustic Guitar"}));
    // A phrase gone from the song is no longer changed.
    choose("Closed Voicing");
    EXPECT_EQ(inspected->voicingkind, 0);
    inspector->OnVoicingMenuSelect(field, field->Menu()->FindItem("Acoustic Guitar"), -12345);
    EXPECT_EQ(inspected->voicingkind, 0);
}

// "Edit Voicing..." chosen from the field: while the editor is open only the inspected phrase has its own
// voicing and nobody is told; closing the editor (a press outside it) gives the inspected phrase's family
// in its track that voicing, though the editor handed over nothing, and tells the others once. A selected
// phrase of another track keeps its voicing.
TEST_F(PhraseInspectorTest, EditVoicingPassesTheVoicingOnWhenTheEditorCloses) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* inspected = AddRecorded(track, 2 * 256, 0);
    Phrase* copy = AddLinkedCopy(track, inspected, 1024);
    Phrase* elsewhere = AddRecorded(other, 2 * 256, 0);
    ASSERT_TRUE(inspected != nullptr && copy != nullptr && elsewhere != nullptr);
    inspected->voicingname.SetTo("Wide@0;12");
    // The field is on the "Chord" tab of the properties.
    inspector->selectedPropertyTab = 2;
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    const CxRect face = UnderViews([&] {
        UIPopupField* field = inspector->VoicingField();
        if (field == nullptr || field->Window() == nullptr || field->IsHidden())
            return CxRect(0, 0, -1, -1);
        float x = 0, y = 0, width = 0, height = 0;
        field->GetFaceRect(&x, &y, &width, &height);
        const CxRect frame = field->Frame();
        return CxRect(frame.left + x, frame.top + y, frame.left + x + width, frame.top + y + height);
    });
    ASSERT_TRUE(face.IsValid());
    EventCount told("TrackContentsChanged");
    const CxPoint at(face.left + 10, (face.top + face.bottom) / 2);
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Edit Voicing..."));
    // The window's thread sets and clears the editor's layer under the view lock.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return inspector->VoicingEditorLayer() != nullptr; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(UnderViews([&] { return std::string(inspector->VoicingField()->Label()); }), "Wide");
    EXPECT_EQ(inspected->voicingkind, 2);
    EXPECT_EQ(inspected->voicingsource, Phrase::kOwnVoicing);
    for (const Phrase* phrase : {copy, elsewhere}) {
        EXPECT_EQ(phrase->voicingkind, 0);
        EXPECT_EQ(phrase->voicingsource, Phrase::kTrackVoicing);
    }
    EXPECT_EQ(told.Count(), 0);

    // A press outside the editor closes it.
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(690, 880)));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return inspector->VoicingEditorLayer() == nullptr; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(copy->voicingkind, 2);
    EXPECT_EQ(copy->voicingsource, Phrase::kOwnVoicing);
    EXPECT_STREQ(copy->voicingname.Text(), "Wide@0;12");
    EXPECT_EQ(elsewhere->voicingsource, Phrase::kTrackVoicing);
    EXPECT_EQ(elsewhere->voicingname.Length(), 0);
    EXPECT_EQ(told.Count(), 1);
    EXPECT_EQ(UnderViews([&] { return std::string(inspector->VoicingField()->Label()); }), "Wide");
}

// The "Chord" tab's chord field is the compact picker: a click on its root opens the root menu and the
// pick becomes the phrase's chord as one step; a chord set into it as a drop sets it does the same.
TEST_F(PhraseInspectorTest, TheChordFieldsPicksAndDropsBecomeThePhrasesChord) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* inspected = AddRecorded(track, 2 * 256, 0);
    ASSERT_NE(inspected, nullptr);
    inspector->selectedPropertyTab = 2;
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    UIChordController* field = nullptr;
    const CxRect root = UnderViews([&] {
        field = Named<UIChordController>(inspector->PropertiesPage(), "PHchord");
        if (field == nullptr || field->Window() == nullptr || field->IsHidden())
            return CxRect(0, 0, -1, -1);
        return field->RootSelector() != nullptr ? field->RootSelector()->Frame() : field->Frame();
    });
    ASSERT_TRUE(root.IsValid());
    const CxPoint at = root.Center();
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("D"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UnderViews([&] { return inspected->chord.base == 2; }); }));
    // The step is recorded just after the chord is set, on the window's thread.
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !host.History().empty(); }));
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase chord changed"});

    // The main window's drop sets the chord into the field and tells its owner.
    UnderViews([&] {
        field->ShowChord(Chord::ChordFromText("Gm"));
        field->SendChange();
        return 0;
    });
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_TRUE(UnderViews([&] { return inspected->chord.IsSameChordAndBass(&field->chord, nullptr); }));
    EXPECT_EQ(inspected->chord.base, 7);

    // A chord dragged from a browser and let go over the field, as the window delivers it.
    const Chord dropped = Chord::ChordFromText("Em");
    CxMessage drop(UIChordController::kChordDrop);
    drop.AddPointer("chord", &dropped);
    window.window->DeliverDrop(UnderViews([&] { return field->Frame().Center(); }), drop);
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return inspected->chord.IsSameChordAndBass(&dropped, nullptr); }); }));
}

// The "Chord" tab's scale field is the compact picker: its base note menu opens on a click and the pick
// becomes the scale of the phrase and of its linked copy as one step, the chord kept.
TEST_F(PhraseInspectorTest, TheScaleFieldsPickBecomesThePhrasesScale) {
    TestWindow window(700, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* inspected = AddRecorded(track, 2 * 256, 0);
    ASSERT_NE(inspected, nullptr);
    Phrase* linked = AddLinkedCopy(track, inspected, 1024);
    ASSERT_NE(linked, nullptr);
    inspected->chord = Chord::ChordFromText("Am");
    inspector->selectedPropertyTab = 2;
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    const CxRect base = UnderViews([&] {
        auto* scale = Named<ScaleController>(inspector->PropertiesPage(), "PHscale");
        if (scale == nullptr || scale->BaseSelector() == nullptr ||
            scale->BaseSelector()->Window() == nullptr)
            return CxRect(0, 0, -1, -1);
        return scale->BaseSelector()->Frame();
    });
    ASSERT_TRUE(base.IsValid()) << "the field is a picker with a base note menu";
    const CxPoint at = base.Center();
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("D"));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspected->scale.Base() == 2; }); }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !host.History().empty(); }));
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase scale changed"});
    UnderViews([&] {
        EXPECT_EQ(linked->scale.Base(), 2);
        EXPECT_EQ(inspected->usescale, 0) << "the pick leaves the override switch as it is";
        EXPECT_EQ(inspected->chord.base, 9);
        return 0;
    });

    // Switching the override on names the chord field's chords in the phrase's scale.
    const CxRect box = UnderViews([&] {
        auto* use = Named<UIView>(inspector->PropertiesPage(), "PHusescale");
        return use != nullptr ? use->Frame() : CxRect(0, 0, -1, -1);
    });
    ASSERT_TRUE(box.IsValid());
    // The box stands after its caption, a little inside the control's right end.
    window.native->InjectClicks(int32(box.right - 17), int32((box.top + box.bottom) / 2), 1, 1, 0);
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UnderViews([&] { return inspected->usescale == 1; }); }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return UnderViews([&] {
            auto* chord = Named<UIChordController>(inspector->PropertiesPage(), "PHchord");
            return chord != nullptr && chord->scale.Base() == 2;
        });
    }));
}

// "Edit Voicing..." on a phrase without a voicing text reads "Custom Voicing"; the editor closes with the
// panel, and the phrase alone has taken its own empty voicing.
TEST_F(PhraseInspectorTest, EditVoicingWithoutAVoicingTextReadsCustomVoicing) {
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* inspected = AddRecorded(track, 2 * 256, 0);
    ASSERT_NE(inspected, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(host.LockViews());
    UIPopupField* field = inspector->VoicingField();
    const bool shown = field != nullptr && field->Window() != nullptr;
    if (shown)
        inspector->OpenVoicingEditorPopup(field, inspected->id);
    const std::string label = field != nullptr ? field->Label() : "";
    host.UnlockViews();
    ASSERT_TRUE(shown);
    EXPECT_EQ(label, "Custom Voicing");
    EXPECT_EQ(inspected->voicingkind, 2);
    EXPECT_EQ(inspected->voicingsource, Phrase::kOwnVoicing);
    EXPECT_EQ(inspected->voicingname.Length(), 0);
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase voicing changed"});
    EXPECT_NE(inspector->VoicingEditorLayer(), nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    CloseAsItsButtonDoes(*inspector);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }, 5));
}

namespace {

// The labels of the Actions page's buttons, in order.
std::vector<std::string> ActionLabels(UIView* page) {
    std::vector<std::string> labels;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (auto* button = dynamic_cast<UIControl*>(view);
            button != nullptr && view->Name() != nullptr && std::string(view->Name()) == "action")
            labels.push_back(button->Label());
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(page);
    return labels;
}

bool Has(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

} // namespace

// The song editor's press that opens the page names the lane's track and beat: the actions insert there,
// and a selected phrase's own track comes first.
TEST_F(PhraseInspectorTest, TheOpeningPressGivesTheActionsTheirTrackAndBeat) {
    // The other track takes the live input: without the press's track the actions would go there.
    Track* other = song.CreateTrack(nullptr, 0);
    other->SetMidiInputEnabled(true);
    PhraseDefinition riff;
    riff.name.SetTo("Riff");
    riff.AddNote(PhraseNote(0, 256, 60, 100));
    riff.length = 1024;
    host.library = {&riff};
    // No window: the page is built, and the test alone talks to the inspector.
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPoint("pos", CxPoint(10, 10));
    open.AddInt32("click_pos", 2048);
    open.AddPointer("track", track);
    Send(open);
    EXPECT_TRUE(Has(ActionLabels(inspector->ActionsPage()),
                    "Remove All Phrases In '" + std::string(track->GetDisplayName().Text()) + "'"));
    Send(FourCC("Add!"));
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0)->Start(), 2048);
    EXPECT_EQ(other->TrackPhraseCount(), 0);

    // A phrase selected on the other track makes that track the page's.
    track->TrackPhraseAt(0)->selected = false;
    ASSERT_NE(AddRecorded(other, 4 * 256, 0, true), nullptr);
    RefreshPage();
    EXPECT_EQ(inspector->contextTrack, other);
}

TEST_F(PhraseInspectorTest, TheActionsFollowTheSelectionAndTheTrack) {
    Phrase* a = AddRecorded(track, 4 * 256, 0, false);
    Phrase* b = AddRecorded(track, 4 * 256, 1024, false);
    Phrase* c = AddRecorded(track, 4 * 256, 2048, false);
    ASSERT_NE(c, nullptr);
    a->definition.name.SetTo("Lead");
    inspector->contextTrack = track;
    const std::string name = track->GetDisplayName().Text();

    // Nothing selected on an instrument track.
    RefreshPage();
    std::vector<std::string> labels = ActionLabels(inspector->ActionsPage());
    EXPECT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[1], "Fill With 'Chord Generator'");
    EXPECT_EQ(labels[2], "Duplicate Phrases To Unmuted Tracks");
    EXPECT_EQ(labels[3], "Remove All Phrases In '" + name + "'");
    EXPECT_EQ(labels[4], "Select All Phrases In '" + name + "'");

    struct Case {
        std::vector<Phrase*> selected;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {{a},
         {"Repeat Phrase Until The End Of...", "Remove 'Lead'",
          "Convert To Phrase Generator:", "Harmonize Melody..."},
         {"Glue Selected Phrases", "AutoTranspose", "Morph Between 2 Phrases",
          "Extract 1 Selected Phrases To New Track"}},
        {{a, b},
         {"Morph Between 2 Phrases", "Glue Selected Phrases", "Remove 2 Selected Phrases",
          "Extract 2 Selected Phrases To New Track"},
         {"AutoTranspose", "Repeat Phrase Until The End Of..."}},
        {{a, b, c}, {"AutoTranspose", "Remove 3 Selected Phrases"}, {"Morph Between 2 Phrases"}},
    };
    for (const Case& each : cases) {
        for (Phrase* phrase : {a, b, c})
            phrase->selected =
                std::find(each.selected.begin(), each.selected.end(), phrase) != each.selected.end();
        RefreshPage();
        labels = ActionLabels(inspector->ActionsPage());
        for (const char* label : each.present)
            EXPECT_TRUE(Has(labels, label)) << each.selected.size() << ": " << label;
        for (const char* label : each.absent)
            EXPECT_FALSE(Has(labels, label)) << each.selected.size() << ": " << label;
    }

    // A split counts only phrases that strictly hold the click.
    a->selected = true;
    b->selected = true;
    c->selected = false;
    for (const auto& [click, count] : {std::pair{1024, 0}, {2048, 0}, {1100, 1}, {0, 0}, {100, 1}}) {
        inspector->clickPosition = click;
        RefreshPage();
        labels = ActionLabels(inspector->ActionsPage());
        int32 splits = 0;
        for (const std::string& label : labels)
            splits += label.rfind("Split ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(splits, count) << click;
    }

    // The "To Group:" field offers the recent groups; every rebuild finds the same history again.
    ASSERT_NE(inspector->GroupField(), nullptr);
    TextHistory* groups = inspector->GroupField()->History();
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->Name(), "pe_recentgroups");
    RefreshPage();
    EXPECT_EQ(inspector->GroupField()->History(), groups);

    // A drum track converts to the percussion generator and offers no harmonisation.
    track->SetKind(1);
    RefreshPage();
    labels = ActionLabels(inspector->ActionsPage());
    EXPECT_TRUE(Has(labels, "Convert To 'Percussion Generator'"));
    EXPECT_FALSE(Has(labels, "Convert To Phrase Generator:"));
    EXPECT_FALSE(Has(labels, "Harmonize Melody..."));
    // Its button reaches the conversion through the callback it carries instead of a message.
    std::function<UIControl*(UIView*)> find = [&](UIView* view) -> UIControl* {
        if (auto* button = dynamic_cast<UIControl*>(view);
            button != nullptr && std::string(button->Label()) == "Convert To 'Percussion Generator'")
            return button;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            if (UIControl* found = find(view->ChildAt(i)))
                return found;
        return nullptr;
    };
    UIControl* percussion = find(inspector->ActionsPage());
    ASSERT_NE(percussion, nullptr);
    percussion->Invoke();
    for (Phrase* phrase : {a, b}) {
        ASSERT_NE(phrase->definition.generator, nullptr);
        EXPECT_EQ(phrase->definition.generator->name, "Percussion Generator");
    }

    // An audio track: the import and the removing and selecting buttons only.
    track->SetKind(3);
    RefreshPage();
    labels = ActionLabels(inspector->ActionsPage());
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().rfind("Import Audio File At ", 0), 0u);
    EXPECT_TRUE(Has(labels, "Remove 2 Selected Phrases"));
    EXPECT_TRUE(Has(labels, "Deselect All Phrases"));
    EXPECT_FALSE(Has(labels, "Cut Phrases"));
    EXPECT_FALSE(Has(labels, "Align To Beats"));
}

// What the page hears: an opening without a phrase brings the Actions tab forward, one while the panel
// shows changes nothing; a timeline event names the lane (and so the track) the actions work in, and a
// selection event its "editor"; 'rebu' builds every page again for the selection.
TEST_F(PhraseInspectorTest, OpeningsAndEventsNameTheLaneAndTheTrackTheActionsWorkIn) {
    Track* other = song.CreateTrack(nullptr, 0);
    ASSERT_NE(AddRecorded(track, 4 * 256, 0, false), nullptr);
    Phrase* elsewhere = AddRecorded(other, 4 * 256, 0, false);
    ASSERT_NE(elsewhere, nullptr);
    PhraseEditorElement first(0, PhraseEditorElement::kModeLaneNotes);
    first.AddTrack(track);
    PhraseEditorElement second(0, PhraseEditorElement::kModeLaneNotes);
    second.AddTrack(other);
    host.lanes = {&first, &second};
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    host.views = window.window;
    const auto opening = [&](int32 click, Track* on, PhraseEditorElement* lane) {
        CxMessage open(UIPhraseInspector::kOpen);
        open.AddPointer("window", window.window);
        open.AddPoint("pos", CxPoint(10, 10));
        open.AddInt32("click_pos", click);
        open.AddPointer("track", on);
        open.AddPointer("editor", lane);
        return open;
    };
    const auto lane = [&] { return UnderViews([&] { return inspector->ContextElement(); }); };

    inspector->FindTabByKind(UIPhraseInspector::kKindVariations);
    CxMessage open = opening(512, track, &first);
    Send(open);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    EXPECT_EQ(inspector->CurrentPage(), inspector->FindTabByLabel("Actions"));
    EXPECT_EQ(lane(), &first);
    CxMessage again = opening(900, other, &second);
    Send(again);
    EXPECT_EQ(inspector->clickPosition, 512);
    EXPECT_EQ(inspector->contextTrack, track);
    EXPECT_EQ(lane(), &first);

    CxMessage moved(UIPhraseInspector::kEvent);
    moved.AddString("name", "songeditor:TimelinePositionChanged");
    moved.AddPointer("object", &second);
    moved.AddInt32("state", 700);
    Send(moved);
    EXPECT_EQ(lane(), &second);
    EXPECT_EQ(inspector->contextTrack, other);
    EXPECT_EQ(inspector->clickPosition, 700);

    elsewhere->selected = true;
    Send(FourCC("rebu"));
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderViews([&] { return inspector->InspectedPhrase() == elsewhere; }); }));

    // Out of sight: a selection event's "editor" is the page's lane; a timeline event without a lane
    // leaves none.
    // The events bring the shown panel back on the page's looper: that is over before the close.
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Context::SharedLooper()->IsIdle(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    CloseAsItsButtonDoes(*inspector);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    CxMessage selected(UIPhraseInspector::kEvent);
    selected.AddString("name", "songeditor:PhraseSelectionChanged");
    CxMessage data(FourCC("data"));
    data.AddPointer("editor", &first);
    selected.AddMessage("data", data);
    Send(selected);
    EXPECT_EQ(lane(), &first);
    Event("app:TimelinePositionChanged", 100);
    EXPECT_EQ(lane(), nullptr);
    host.lanes.clear();
}

TEST_F(PhraseInspectorTest, EventsOutOfSightAreOnlyNotedAndTheActionsFollowThePlayheadAndTheBrowser) {
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* a = AddGenerated("Arpeggiator", 4 * 256);
    Phrase* b = AddRecorded(track, 4 * 256, 1024, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_EQ(inspector->InspectedPhrase(), a);
    // A second press on the phrase while the page shows keeps the copy edited but not applied.
    const int32 keyrange = a->definition.generator->FindParameter("keyrange");
    {
        std::lock_guard edit(inspector->EditLock());
        inspector->EditedPhrase().definition.generator->SetValueAt(keyrange, 0, 9);
    }
    CxMessage again(UIPhraseInspector::kOpen);
    again.AddPointer("window", window.window);
    again.AddPoint("pos", CxPoint(10, 10));
    again.AddInt32("click_pos", 0);
    Send(again);
    ASSERT_EQ(inspector->EditedSource(), a);
    EXPECT_EQ(inspector->EditedPhrase().definition.generator->GetValueAt(keyrange, 0), 9.0f);
    auto splits = [&] {
        int32 count = 0;
        for (const std::string& label : ActionLabels(inspector->ActionsPage()))
            count += label.rfind("Split ", 0) == 0 ? 1 : 0;
        return count;
    };
    // The opening press moved the playhead where it opened the page: its event builds nothing again, so a
    // press or a choice being made on the tab is not lost to a tab built anew under it.
    // The page's first view is marked, so a page built anew is told from the one kept.
    auto marked = [&] {
        UIView* page = inspector->ActionsPage();
        return page->CountChildren() > 0 && page->ChildAt(0)->Name() != nullptr &&
               std::string(page->ChildAt(0)->Name()) == "kept";
    };
    ASSERT_GT(inspector->ActionsPage()->CountChildren(), 0);
    inspector->ActionsPage()->ChildAt(0)->SetName("kept");
    Event("app:TimelinePositionChanged", 0);
    EXPECT_TRUE(marked());
    // Another time format at the same place gives the labels that format.
    host.positionFormat = 1;
    Event("app:TimelinePositionChanged", 0);
    EXPECT_FALSE(marked());
    // The playhead moved into the selected phrase: the actions split there and insert there.
    EXPECT_EQ(splits(), 0);
    Event("app:TimelinePositionChanged", 300);
    EXPECT_EQ(inspector->clickPosition, 300);
    EXPECT_EQ(splits(), 1);
    // A record chosen in the phrase browser: the insert names it.
    const PhraseDefinition* chosen = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    ASSERT_NE(chosen, nullptr);
    host.library = {chosen};
    Event("PhraseDB:PhraseSelected", 0);
    EXPECT_TRUE(Has(ActionLabels(inspector->ActionsPage()), "Fill With 'Arpeggiator'"));

    // Out of sight the page stays as it was built; the insert position still follows.
    // The events bring the shown panel back on the page's looper: that is over before the close.
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Context::SharedLooper()->IsIdle(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    CloseAsItsButtonDoes(*inspector);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    a->selected = false;
    b->selected = true;
    Event("songeditor:PhraseSelectionChanged", 0);
    Event("app:TimelinePositionChanged", 1100);
    EXPECT_EQ(inspector->InspectedPhrase(), a);
    EXPECT_EQ(inspector->clickPosition, 1100);
    // Its copy is of a phrase no longer selected: the preview shortcut plays nothing.
    CxMessage shortcut(FourCC("PrUT"));
    Send(shortcut);
    ASSERT_FALSE(host.Notices().empty());
    EXPECT_EQ(host.Notices().back(), "Shortcut usable only during editing a phrase generator.");
    EXPECT_TRUE(host.played.empty());
    // Another composition: the track the actions worked on is forgotten at once.
    inspector->contextTrack = track;
    Event("app:SongChanged", 0);
    EXPECT_EQ(inspector->contextTrack, nullptr);
    // Shown again, however it is opened, it follows the composition.
    ASSERT_TRUE(window.window->LockViews());
    OpenInspector(inspector->Link(), window.window, CxPoint(10, 10), 0);
    window.window->UnlockViews();
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspector->InspectedPhrase() == b; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(splits(), 1);
}

// A phrase picked in the browser, the playhead moved and the selection changed each open the shown panel
// again ('opn!' tells the page so), where it stands and over the main tab it opened over; out of sight they
// open nothing.
namespace {
std::atomic<int32> gOpenings{0};
int32 CountOpenings(Context*, CxMessage* message) {
    if (message->what == UIInspector::kOpened)
        ++gOpenings;
    return 0;
}
} // namespace

TEST_F(PhraseInspectorTest, BrowserPicksPlayheadMovesAndSelectionsOpenTheShownPanelAgain) {
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* a = AddRecorded(track, 4 * 256, 0, true);
    Phrase* b = AddRecorded(track, 4 * 256, 1024, false);
    ASSERT_NE(b, nullptr);
    host.views = window.window;
    window.window->SetLayerMask(1);
    inspector->handler = &CountOpenings;
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window.window);
    open.AddPoint("pos", CxPoint(10, 10));
    open.AddPointer("track", track);
    open.AddPointer("phrase", a);
    Send(open);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    const auto openingsSettled = [&] {
        return UIDriver::WaitUntil([&] {
            CxLooper* looper = Context::SharedLooper();
            return (looper == nullptr || looper->IsIdle()) && UIDriver::WaitIdle(window.window);
        });
    };
    ASSERT_TRUE(openingsSettled());
    const PhraseDefinition* chosen = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    ASSERT_NE(chosen, nullptr);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"browser",
         [&] {
             host.library = {chosen};
             Event("PhraseDB:PhraseSelected", 0);
         }},
        {"playhead", [&] { Event("app:TimelinePositionChanged", 300); }},
        {"playhead kept", [&] { Event("app:TimelinePositionChanged", 300); }},
        {"lane press", [&] { Event("songeditor:TempTimelinePositionChanged", 500); }},
        {"selection",
         [&] {
             std::swap(a->selected, b->selected);
             Event("songeditor:PhraseSelectionChanged", 0);
         }},
        {"same selection", [&] { Event("songeditor:PhrasePropertiesChanged", 0); }},
    };
    for (const auto& [what, run] : steps) {
        SCOPED_TRACE(what);
        const CxRect before = PanelLinkBounds(inspector->Link());
        const int32 openings = gOpenings;
        run();
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return gOpenings == openings + 1; }));
        ASSERT_TRUE(openingsSettled());
        EXPECT_EQ(PanelLinkBounds(inspector->Link()).LeftTop(), before.LeftTop());
    }
    // Another main tab shown: the events leave the panel with the tab it opened over.
    window.window->SetLayerMask(2);
    Event("app:TimelinePositionChanged", 600);
    ASSERT_TRUE(openingsSettled());
    EXPECT_FALSE(inspector->Link().layer.load()->ShownUnder(2));
    // Out of sight nothing opens.
    // The events bring the shown panel back on the page's looper: that is over before the close.
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Context::SharedLooper()->IsIdle(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    CloseAsItsButtonDoes(*inspector);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
    ASSERT_TRUE(openingsSettled());
    const int32 closed = gOpenings;
    Event("PhraseDB:PhraseSelected", 0);
    Event("app:TimelinePositionChanged", 700);
    ASSERT_TRUE(openingsSettled());
    EXPECT_EQ(gOpenings, closed);
    inspector->handler = nullptr;
}

// Every step that shows the Actions tab or builds it again (the tab chosen, the playhead, the browser, the
// selection, a press on the phrase again) leaves its buttons where the window then keeps them: read with
// the view lock still held after the step, they are where the settled window has them, and the window's
// hit test finds each one there. The tab was laid out in the last tab's frame until the animation thread
// resized the panel, and a tab built again while drawing was off waited for a paint nothing asked for.
TEST_F(PhraseInspectorTest, EachStepLeavesTheActionsWhereTheSettledWindowKeepsThem) {
    TestWindow window(420, 800);
    ClosesFirst closeFirst{inspector, window};
    Phrase* a = AddGenerated("Arpeggiator", 4 * 256);
    Phrase* b = AddRecorded(track, 4 * 256, 1024, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    const PhraseDefinition* chosen = GeneratorRegistry::Global().FindPhraseGenerator("Chord Generator");
    ASSERT_NE(chosen, nullptr);
    int32 tick = 0;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"tabs",
         [&] {
             inspector->SelectLayerByKind(UIInspector::kKindProperties);
             inspector->SelectLayerByKind(UIInspector::kKindActions);
         }},
        {"playhead", [&] { Event("app:TimelinePositionChanged", tick += 300); }},
        {"browser",
         [&] {
             host.library = host.library.empty() ? std::vector<const PhraseDefinition*>{chosen}
                                                 : std::vector<const PhraseDefinition*>{};
             Event("PhraseDB:PhraseSelected", 0);
         }},
        {"selection",
         [&] {
             std::swap(a->selected, b->selected);
             Event("songeditor:PhraseSelectionChanged", 0);
         }},
        {"press again",
         [&] {
             CxMessage again(UIPhraseInspector::kOpen);
             again.AddPointer("window", window.window);
             again.AddPoint("pos", CxPoint(10, 10));
             again.AddInt32("click_pos", tick);
             Send(again);
         }},
    };
    // The panel's frame and the buttons', as text; "missed" for a button the hit test does not find at its
    // centre. The caller holds the view lock.
    auto frames = [&] {
        auto placed = [](const CxRect& frame) {
            char text[80];
            std::snprintf(text, sizeof(text), " %g,%g-%g,%g", frame.left, frame.top, frame.right,
                          frame.bottom);
            return std::string(text);
        };
        std::string laidOut = placed(PanelLinkBounds(inspector->Link()));
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (view->Name() != nullptr && std::string(view->Name()) == "action") {
                const CxRect frame = view->Frame();
                const CxPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
                UIView* hit = window.window->ViewAtInLayers(centre, false, false, nullptr, nullptr);
                while (hit != nullptr && hit != view)
                    hit = hit->Parent();
                laidOut += hit == view ? placed(frame) : " missed";
            }
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->ActionsPage());
        return laidOut;
    };
    for (int32 round = 0; round < 4; ++round)
        for (const auto& [what, run] : steps) {
            SCOPED_TRACE(std::string(what) + " in round " + std::to_string(round));
            ASSERT_TRUE(window.window->LockViews());
            run();
            const std::string atOnce = frames();
            window.window->UnlockViews();
            EXPECT_EQ(atOnce.find("missed"), std::string::npos) << atOnce;
            ASSERT_TRUE(UIDriver::WaitUntil([&] {
                CxLooper* looper = Context::SharedLooper();
                return (looper == nullptr || looper->IsIdle()) && UIDriver::WaitIdle(window.window) &&
                       !window.window->IsLayerAnimating(inspector->Link().layer);
            }));
            ASSERT_TRUE(window.window->LockViews());
            const std::string settled = frames();
            window.window->UnlockViews();
            EXPECT_EQ(settled, atOnce);
        }
}

TEST_F(PhraseInspectorTest, AbsoluteNotesOfferTheRelativeConversionWithItsMapping) {
    Phrase* phrase = AddRecorded(track, 4 * 256, 0);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    std::vector<std::string> labels = ActionLabels(inspector->ActionsPage());
    EXPECT_TRUE(Has(labels, "Convert To Relative Form"));
    EXPECT_FALSE(Has(labels, "Convert To Absolute Notes"));
    UIPopupField* mapping = inspector->MappingField();
    ASSERT_NE(mapping, nullptr);
    EXPECT_STREQ(mapping->Label(), "Chord+Scale Steps");
    EXPECT_EQ(MenuLabels(mapping)[2], "*Chord Notes [+Scale Steps]");
    CxMessage choose(FourCC("Algo"));
    choose.AddInt32("value", 1);
    Send(choose);
    EXPECT_EQ(inspector->relativeMapping, 1);
    EXPECT_STREQ(mapping->Label(), "Chord+semitones");

    // A linked copy is left out of the test: a selection of it alone converts to absolute notes.
    Phrase* copy = AddLinkedCopy(track, phrase, 1024);
    phrase->selected = false;
    copy->selected = true;
    RefreshPage();
    labels = ActionLabels(inspector->ActionsPage());
    EXPECT_TRUE(Has(labels, "Convert To Absolute Notes"));
    EXPECT_EQ(inspector->MappingField(), nullptr);
}

TEST_F(PhraseInspectorTest, CutPasteRemoveAndSelectAreStepsOfTheComposition) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* a = AddRecorded(track, 2 * 256, 0);
    Phrase* b = AddRecorded(track, 2 * 256, 1024);
    ASSERT_NE(b, nullptr);
    a->definition.name.SetTo("First");
    RefreshPage();
    CxMessage cut(FourCC("cut "));
    Send(cut);
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    RefreshPage();
    EXPECT_TRUE(Has(ActionLabels(inspector->ActionsPage()), "Paste Phrases"));
    // Pasted where the phrases came from, at the playhead, keeping their distance.
    CxMessage paste(FourCC("past"));
    Send(paste);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(track->TrackPhraseAt(0)->Start(), 0);
    EXPECT_EQ(track->TrackPhraseAt(1)->Start(), 1024);
    EXPECT_STREQ(track->TrackPhraseAt(0)->definition.name.Text(), "First");
    // No selected track and no MIDI input track: the paste says so and changes nothing.
    CxMessage pasteToSelected(FourCC("pasp"));
    Send(pasteToSelected);
    EXPECT_EQ(host.Notices().back(), "Select a track to paste the phrases in");
    EXPECT_EQ(other->TrackPhraseCount(), 0);

    inspector->contextTrack = track;
    CxMessage selectAll(FourCC("SeAT"));
    Send(selectAll);
    EXPECT_EQ(host.SelectedPhrases().size(), 2u);
    // Removed from the lane's menu: the lane the page was opened in.
    PhraseEditorElement lane(0, PhraseEditorElement::kModeLaneNotes);
    lane.AddTrack(track);
    host.lanes = {&lane};
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("editor", &lane);
    Send(open);
    CxMessage remove(FourCC("Remo"));
    Send(remove);
    host.lanes.clear();
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(host.History(), (std::vector<std::string>{"Phrases cut", "Phrases pasted", "Phrases removed"}));
}

TEST(ContainerArrangements, ButtonsAndMenuFollowTheNumberOfPhrases) {
    EXPECT_EQ(ContainerArrangementLabels(0, false), std::vector<std::string>{"AAAA...=0"});
    const std::vector<std::string> two = ContainerArrangementLabels(1, false);
    ASSERT_EQ(two.size(), 11u);
    EXPECT_EQ(two.back(), "Random=10");
    // Value 6 is "ABBB..." with two phrases and "Random" with four.
    EXPECT_EQ(two[6], "ABBB...=6");
    EXPECT_EQ(ContainerArrangementLabels(2, false).back(), "Random=7");
    const std::vector<std::string> four = ContainerArrangementLabels(3, false);
    EXPECT_EQ(four.back(), "Random=6");
    EXPECT_EQ(four[3], "ABCDCB...=7");
    EXPECT_EQ(four[5], "ABCDCBA...=8");
    EXPECT_EQ(ContainerArrangementLabels(1, true).size(), 5u);
    for (int32 outside : {-1, 4})
        EXPECT_TRUE(ContainerArrangementLabels(outside, false).empty());
}

TEST_F(PhraseInspectorTest, TheOlderArrangementMenuActsAsAChoiceAndAnArrangementFirstShowsNothing) {
    Phrase* container = AddGenerated("Phrase Container", 4 * 256);
    ASSERT_NE(container, nullptr);
    RefreshPage();
    GeneratorDescriptor descriptor(*container->definition.generator);
    ASSERT_GE(descriptor.parameterCount, 2);
    StoreParameterValue(descriptor, 0, 1.0f);
    const ContainerEdit none = [](const std::function<void(GeneratorDescriptor&)>&, bool) {};
    auto controls = [](UIView* row, const char* name) {
        int32 found = 0;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            found += view->Name() != nullptr && std::string(view->Name()) == name ? 1 : 0;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(row);
        return found;
    };
    // An arrangement at index 0 has no number of phrases before it: its caption alone.
    descriptor.definitions[0].kind = 14;
    std::unique_ptr<UIView> first(
        BuildContainerRow(descriptor, 0, &inspector->EditedPhrase(), inspector.get(), none));
    EXPECT_EQ(controls(first.get(), "arrangement"), 0);
    descriptor.definitions[0].kind = 12;
    first.reset(BuildContainerRow(descriptor, 0, &inspector->EditedPhrase(), inspector.get(), none));
    auto* empty = Named<UIPopupField>(first.get(), "dat");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Menu()->CountItems(), 0);
    // The menu form after two phrases: five entries, each a choice the page stores as it stores 'geM!'.
    descriptor.definitions[1].kind = 12;
    std::unique_ptr<UIView> row(
        BuildContainerRow(descriptor, 1, &inspector->EditedPhrase(), inspector.get(), none));
    auto* menu = Named<UIPopupField>(row.get(), "dat");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Menu()->CountItems(), 5);
    ASSERT_NE(menu->Menu()->ItemAt(3)->Message(), nullptr);
    CxMessage chosen(*menu->Menu()->ItemAt(3)->Message());
    EXPECT_EQ(chosen.what, FourCC("geA!"));
    auto seeds = [](const GeneratorDescriptor& generator) {
        std::vector<uint32> all;
        for (int32 i = 0; i < generator.parameterCount; ++i)
            all.push_back(generator.definitions[i].random.seed);
        return all;
    };
    const std::vector<uint32> before = seeds(*inspector->EditedPhrase().definition.generator);
    ASSERT_TRUE(SendAndSettle(chosen));
    EXPECT_EQ(ParameterValue(*inspector->EditedPhrase().definition.generator, 1), 3.0f);
    // A chosen arrangement regenerates as its buttons do: with new seeds.
    EXPECT_NE(seeds(*inspector->EditedPhrase().definition.generator), before);
    EXPECT_EQ(host.History(), std::vector<std::string>{"Phrase generator parameter changed"});
}
TEST_F(PhraseInspectorTest, ThePhraseCountButtonsStoreTheCountAndResetTheArrangement) {
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* container = AddGenerated("Phrase Container", 4 * 256);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    std::vector<CxRect> counts;
    std::vector<std::string> arrangements;
    const auto read = [&] {
        counts.clear();
        arrangements.clear();
        if (!window.window->LockViews())
            return;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* button = dynamic_cast<UIControl*>(view); button != nullptr && view->Name() != nullptr) {
                if (std::string(view->Name()) == "phrasecount")
                    counts.push_back(button->Frame());
                else if (std::string(view->Name()) == "arrangement")
                    arrangements.push_back(std::string(button->Value() != 0 ? "*" : "") + button->Label());
            }
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        window.window->UnlockViews();
    };
    read();
    ASSERT_EQ(counts.size(), 4u);
    // Two phrases stored (value 1): eleven arrangements show.
    EXPECT_EQ(arrangements.size(), 11u);
    CxMessage arrangement(FourCC("geM!"));
    arrangement.AddPointer("phrase", &inspector->EditedPhrase());
    arrangement.AddInt32("cont", 1);
    arrangement.AddFloat("val", 5.0f);
    ASSERT_TRUE(SendAndSettle(arrangement));
    // "3": three phrases, the arrangement back to 0, the tab rebuilt with three phrases' arrangements.
    const CxRect three = counts[2];
    ASSERT_TRUE(UIDriver::Click(window.window,
                                CxPoint((three.left + three.right) / 2, (three.top + three.bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        read();
        return arrangements.size() == 12u &&
               inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
    }));
    EXPECT_EQ(arrangements.front(), "*ABCA...");
    std::lock_guard lock(inspector->EditLock());
    int32 tick = 0, length = 0;
    float count = 0, order = 0;
    GeneratorDescriptor* generator = inspector->EditedPhrase().definition.generator.get();
    generator->GetPoint(0, 0, &tick, &count, &length);
    generator->GetPoint(1, 0, &tick, &order, &length);
    EXPECT_EQ(count, 2.0f);
    EXPECT_EQ(order, 0.0f);
}

TEST_F(PhraseInspectorTest, ThePreviewPlaysTheEditedCopyWithItsTracksInstrumentAndToggles) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    ASSERT_NE(Named<UIControl>(inspector->GeneratorPage(), "previewm"), nullptr);
    inspector->EditedPhrase().SetLength(3 * 256);
    CxMessage preview(FourCC("PrVP"));
    Send(preview);
    // The edited copy plays, not the composition's phrase.
    EXPECT_EQ(host.previewed, std::vector<int32>{3 * 256});
    EXPECT_EQ(host.previewInstrument, &track->GetInstrument());
    EXPECT_GT(host.previewTempo, 0.0f);
    Send(preview);
    EXPECT_FALSE(host.previewPlaying);
    EXPECT_EQ(host.previewed.size(), 1u);
    EXPECT_EQ(host.previewDrumMap, "(none)");
    // A drum track's copy is heard through the track's drum map.
    DrumMap kit;
    DrumMap::CopyName(kit.name, "Kit");
    track->SetKind(Track::kDrumTrack);
    track->SetDrumMap(kit);
    Send(preview);
    EXPECT_EQ(host.previewDrumMap, "Kit");
    Send(preview);
    // Nothing to play it with.
    host.previewsPlay = false;
    Send(preview);
    ASSERT_FALSE(host.Notices().empty());
    EXPECT_EQ(host.Notices().back(), "Current instrument not found. Please select a track.");
}

// The composition preview plays the composition with the edited settings lent to its phrase; they go
// back when it stops, however it stops, and never reach a step: the page's own steps are taken with the
// phrase's own settings and the preview plays on; anything else the main window keeps (an edit, a save)
// ends it first. A phrase gone from the composition is left alone.
TEST_F(PhraseInspectorTest, TheCompositionPreviewLendsTheEditedSettingsUntilItStops) {
    CxMessage shortcut(FourCC("PrUT"));
    Send(shortcut);
    EXPECT_EQ(host.Notices(),
              std::vector<std::string>{"Shortcut usable only during editing a phrase generator."});
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256, 1024);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    const int32 keyrange = phrase->definition.generator->FindParameter("keyrange");
    ASSERT_GE(keyrange, 0);
    // The page lends and restores the settings under the composition's lock.
    auto value = [&] {
        Song* locked = host.LockSong();
        const float got = phrase->definition.generator->GetValueAt(keyrange, 0);
        host.UnlockSong(locked);
        return got;
    };
    const float own = value();
    CxMessage edit = Parameter(FourCC("ge!!"), keyrange);
    edit.AddFloat("value", own + 4);
    ASSERT_TRUE(SendAndSettle(edit));
    host.beforeStep = [&] { inspector->EndCompositionPreview(); };
    std::vector<float> atSteps;
    host.atStep = [&](const char*) { atSteps.push_back(value()); };

    CxMessage inSong(FourCC("PrVA"));
    Send(inSong);
    EXPECT_EQ(host.played, (std::vector<int32>{1024, 1024, 2048, 0}));
    EXPECT_TRUE(inspector->CompositionPreviewPlaying());
    EXPECT_EQ(value(), own + 4) << "lent";
    CxMessage released = Parameter(FourCC("ge!!"), keyrange);
    released.AddFloat("value", own + 5);
    released.AddInt32("event", 2);
    ASSERT_TRUE(SendAndSettle(released));
    EXPECT_EQ(atSteps, std::vector<float>{own}) << "the step keeps the phrase's own settings";
    EXPECT_TRUE(inspector->CompositionPreviewPlaying());
    EXPECT_EQ(value(), own + 5) << "the phrase follows the copy while it plays";
    // The main window keeps the composition (a save, an edit elsewhere): the settings go back first.
    std::thread([&] { inspector->EndCompositionPreview(); }).join();
    EXPECT_EQ(host.compositionStops, 1);
    EXPECT_FALSE(inspector->CompositionPreviewPlaying());
    EXPECT_EQ(value(), own);
    EXPECT_EQ(phrase->start, 1024);

    // The transport stopped it: the end is heard on the page's thread.
    Send(inSong);
    ASSERT_TRUE(inspector->CompositionPreviewArmed());
    std::function<void()> ended = host.compositionEnded;
    ASSERT_TRUE(ended != nullptr);
    std::thread([ended] { ended(); }).join();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !inspector->CompositionPreviewArmed() && value() == own; }));
    // A second press stops it.
    Send(inSong);
    EXPECT_EQ(value(), own + 5);
    Send(inSong);
    EXPECT_EQ(value(), own);
    EXPECT_FALSE(inspector->CompositionPreviewPlaying());

    // Applied while it plays: one step, and the applied settings are the phrase's own from then on.
    Send(inSong);
    atSteps.clear();
    CxMessage apply(FourCC("AplP"));
    Send(apply);
    const std::vector<std::string> steps = host.History();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Generator copied to phrase @4.00"), 1);
    EXPECT_TRUE(inspector->CompositionPreviewPlaying());
    inspector->EndCompositionPreview();
    EXPECT_EQ(value(), own + 5);

    // A phrase removed meanwhile is never written.
    Send(inSong);
    ASSERT_TRUE(inspector->CompositionPreviewArmed());
    std::unique_ptr<Phrase> removed(track->RemovePhrase(phrase, false, false));
    ASSERT_NE(removed, nullptr);
    inspector->EndCompositionPreview();
    EXPECT_FALSE(inspector->CompositionPreviewArmed());
    EXPECT_EQ(removed->definition.generator->GetValueAt(keyrange, 0), own + 5);
}

// The ruler over the preview follows whichever preview plays, also across a rebuild of the tab: the phrase
// preview by its own tick, the composition preview by the playhead from the phrase's start. A second press
// leaves it where it stopped, and the next preview starts there; a preview that played out sends it back to
// 0, and another phrase inspected stops what played for the last one.
TEST_F(PhraseInspectorTest, TheRulerFollowsEitherPreviewAndRestsWhenItStops) {
    TestWindow window(420, 900);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256, 1024);
    Phrase* other = AddGenerated("Arpeggiator", 4 * 256, 0, false);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    auto rulerAt = [&](int32 tick) {
        return UIDriver::WaitUntil([&] {
            UIDriver::WaitIdle(window.window);
            // A rebuild of the tab replaces the ruler: it is looked at under the views it is built under.
            return UnderViews([&] {
                TimelineRuler* ruler = inspector->PreviewRuler();
                return ruler != nullptr && ruler->Position() == tick;
            });
        });
    };
    auto following = [&] {
        return UnderViews([&] {
            TimelineRuler* ruler = inspector->PreviewRuler();
            return ruler != nullptr && ruler->Strip()->FollowerActive();
        });
    };
    EXPECT_FALSE(following());

    host.previewTick = 300;
    CxMessage alone(FourCC("PrVP"));
    Send(alone);
    ASSERT_TRUE(rulerAt(300));
    CxMessage rebuild(FourCC("rebu"));
    Send(rebuild);
    host.previewTick = 640;
    EXPECT_TRUE(rulerAt(640)) << "the rebuilt tab's ruler follows too";
    // Stopped by a second press: the ruler stays, and the next preview starts there.
    Send(alone);
    EXPECT_FALSE(host.previewPlaying);
    EXPECT_FALSE(following());
    CxMessage ended(FourCC("PrVe"));
    Send(ended);
    Send(rebuild);
    EXPECT_TRUE(rulerAt(640));
    Send(alone);
    EXPECT_EQ(host.previewFrom, 640);
    // Played out: back to the start.
    host.previewPlaying = false;
    host.previewTick = -1;
    Send(ended);
    EXPECT_TRUE(rulerAt(0));
    EXPECT_FALSE(following());

    host.playheadTick = 1024 + 512;
    CxMessage inSong(FourCC("PrVA"));
    Send(inSong);
    ASSERT_TRUE(inspector->CompositionPreviewPlaying());
    EXPECT_EQ(host.played, (std::vector<int32>{1024, 1024, 2048, 0}));
    EXPECT_TRUE(rulerAt(512));
    host.playheadTick = 1024 + 900;
    EXPECT_TRUE(rulerAt(900));

    // Another phrase inspected: the composition preview ends and the ruler rests.
    phrase->selected = false;
    other->selected = true;
    ASSERT_TRUE(host.LockViews());
    RefreshPage();
    host.UnlockViews();
    EXPECT_FALSE(inspector->CompositionPreviewPlaying());
    EXPECT_EQ(host.compositionStops, 1);
    EXPECT_TRUE(rulerAt(0));
    EXPECT_FALSE(following());
    // The phrase preview too; the host's preview of another page is left playing.
    Send(alone);
    ASSERT_TRUE(host.previewPlaying);
    other->selected = false;
    phrase->selected = true;
    ASSERT_TRUE(host.LockViews());
    RefreshPage();
    host.UnlockViews();
    EXPECT_FALSE(host.previewPlaying);
    host.previewPlaying = true;
    ASSERT_TRUE(host.LockViews());
    RefreshPage();
    host.UnlockViews();
    EXPECT_TRUE(host.previewPlaying) << "the same phrase: nothing of another page is stopped";
}

// A preview's end heard after the tab lost its generator touches no toggle of the earlier build.
TEST_F(PhraseInspectorTest, APreviewEndAfterTheTabLostItsGeneratorTouchesNothingGone) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    ASSERT_NE(Named<UIControl>(inspector->GeneratorPage(), "previewm"), nullptr);
    CxMessage alone(FourCC("PrVP"));
    Send(alone);
    ASSERT_TRUE(host.previewPlaying);
    phrase->selected = false;
    RefreshPage();
    for (const uint32 code : {FourCC("PrVe"), UIPhraseInspector::kPreviewStates}) {
        CxMessage message(code);
        Send(message);
    }
    EXPECT_EQ(Named<UIControl>(inspector->GeneratorPage(), "previewm"), nullptr);
}

TEST_F(PhraseInspectorTest, TheEditButtonOpensTheCopyAndTheLoopRepeatsThePreview) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    UIView* page = inspector->GeneratorPage();
    for (const char* name :
         {"regenp", "previewm", "previewm2", "previewloop", "editm", "savep", "saver", "clearhist", "applyp"})
        EXPECT_NE(Named<UIControl>(page, name), nullptr) << name;
    CxMessage edit(FourCC("EdiM"));
    Send(edit);
    EXPECT_EQ(host.openedTarget, phrase);
    EXPECT_EQ(host.openedNotes, inspector->EditedPhrase().processed.CountNotes());
    EXPECT_GT(host.openedNotes, 0);
    auto* loop = Named<UIControl>(page, "previewloop");
    ASSERT_NE(loop, nullptr);
    loop->SetValue(1);
    loop->Invoke();
    EXPECT_EQ(inspector->previewRepeatOption, 1);
    CxMessage preview(FourCC("PrVP"));
    Send(preview);
    EXPECT_TRUE(host.previewLooped);
    // One preview at a time: the other waits until this one ends.
    EXPECT_FALSE(Named<UIControl>(page, "previewm2")->IsEnabled());
    EXPECT_EQ(Named<UIControl>(page, "previewm")->Value(), 1);
    CxMessage over(FourCC("PrVe"));
    Send(over);
    EXPECT_TRUE(Named<UIControl>(page, "previewm2")->IsEnabled());
    EXPECT_EQ(Named<UIControl>(page, "previewm")->Value(), 0);
    track->SetKind(Track::kDrumTrack);
    inspector->RebuildGeneratorPanel();
    EXPECT_EQ(Named<UIControl>(inspector->GeneratorPage(), "editm"), nullptr) << "no Edit on a drum track";
}

TEST_F(PhraseInspectorTest, PreviewRhythmPlaysThePatternOnShowAndToggles) {
    TestWindow window(520, 900);
    ClosesFirst closeFirst{inspector, window};
    ASSERT_NE(AddHandDrawnRhythm({0, 2, 3}), nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(window.window->LockViews());
    auto* button = Named<UIControl>(inspector->GeneratorPage(), "previewr");
    PhraseEditorElement* editor = inspector->RhythmEditor();
    window.window->UnlockViews();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(editor, nullptr);
    CxMessage press(FourCC("prRh"));
    press.AddPointer("reditor", editor);
    Send(press);
    ASSERT_EQ(host.previewed.size(), 1u);
    EXPECT_EQ(host.previewOnsets, (std::vector<int32>{0, 512, 768}));
    EXPECT_EQ(host.previewInstrument, &track->GetInstrument());
    EXPECT_TRUE(host.previewPlaying);
    Send(press);
    EXPECT_FALSE(host.previewPlaying);
    // An element that is not on show plays nothing.
    CxMessage stale(FourCC("prRh"));
    stale.AddPointer("reditor", &host);
    Send(stale);
    EXPECT_EQ(host.previewed.size(), 1u);
}

TEST_F(PhraseInspectorTest, AClickOnAPropertiesTabShowsItsPageAndIsKeptForTheNextBuild) {
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* phrase = AddGenerated("Arpeggiator", 3 * 256 + 64);
    ASSERT_NE(phrase, nullptr);
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window.window);
    open.AddPoint("pos", CxPoint(10, 10));
    Send(open);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    inspector->SelectLayerByKind(UIInspector::kKindProperties);
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    const auto shoot = [&](const char* name) {
        ASSERT_TRUE(window.window->LockViews());
        const CxRect page = inspector->PropertiesPage()->Frame();
        window.window->UnlockViews();
        Screenshot shot;
        shot.width = int32_t(page.Width());
        shot.height = int32_t(page.Height());
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x)
                shot.pixels.push_back(
                    window.native->PresentedPixel(int32(page.left) + x, int32(page.top) + y));
        EXPECT_TRUE(SaveScreenshot(name, shot));
    };
    shoot("phrase-properties-general");
    ASSERT_TRUE(window.window->LockViews());
    UITabView* tabs = inspector->PropertyTabs();
    const CxRect frame = tabs->Frame();
    const CxRect label = tabs->TabLabelRect(1);
    auto* length = Named<ValueSlider>(inspector->PropertiesPage(), "PHRlen");
    const bool shownBefore = length->IsShownThroughParents();
    window.window->UnlockViews();
    EXPECT_FALSE(shownBefore);
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(frame.left + (label.left + label.right) / 2,
                                                       frame.top + (label.top + label.bottom) / 2)));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspector->selectedPropertyTab == 1; }); }));
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    shoot("phrase-properties-size");
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_TRUE(Named<ValueSlider>(inspector->PropertiesPage(), "PHRlen")->IsShownThroughParents());
    // Built again, the form opens on "Size".
    RefreshPage();
    EXPECT_EQ(inspector->PropertyTabs()->Selection(), 1);
    window.window->UnlockViews();
}

TEST_F(PhraseInspectorTest, RepeatFillsTheLineWithGhostsOfThePhrase) {
    Phrase* phrase = AddRecorded(track, 256, 0);
    ASSERT_NE(phrase, nullptr);
    SongFragment* line = song.FragmentAt(0, SongFragment::kLineLevel);
    ASSERT_NE(line, nullptr);
    const int32 end = line->position + line->ContentLength();
    ASSERT_GT(end, 256);
    RefreshPage();
    ASSERT_TRUE(Has(ActionLabels(inspector->ActionsPage()), "Repeat Phrase Until The End Of..."));
    CxMessage repeat(FourCC("repP"));
    Send(repeat);
    ASSERT_EQ(track->TrackPhraseCount(), end / 256);
    for (int32 p = 1; p < track->TrackPhraseCount(); ++p)
        EXPECT_EQ(track->TrackPhraseAt(p)->source, phrase) << p;
    EXPECT_EQ(host.History().back(), "Phrase repeated");
}

TEST(StrumOptions, BulkEditsRewriteEveryEvent) {
    using strum_editor::BulkEdit;
    // Strings: ignored, muted, soft, normal with spread 1, hard, normal. First word: down, mute, spread 2,
    // delay 5.
    const uint32 strings = StringsWord({0, 1, 2, 3 | 8, 4, 3}, 0xC0000000u);
    const uint32 flags = 1u | 4u | (2u << 3) | (5u << 8);
    struct Case {
        BulkEdit edit;
        std::vector<uint32> fields;
        uint32 first;
    };
    const Case cases[] = {
        {BulkEdit::kHard, {0, 1, 4, 4, 4, 4}, flags},
        {BulkEdit::kNormal, {0, 1, 3, 3, 3, 3}, flags},
        {BulkEdit::kSoft, {0, 1, 2, 2, 2, 2}, flags},
        {BulkEdit::kNoteSpread0, {0, 1, 2, 3, 4, 3}, flags},
        {BulkEdit::kNoteSpread3, {24, 25, 26, 27, 28, 27}, flags},
        {BulkEdit::kStrumSpread0, {0, 1, 2, 11, 4, 3}, flags & ~24u},
        {BulkEdit::kStrumSpread1, {0, 1, 2, 11, 4, 3}, (flags & ~24u) | 8u},
        {BulkEdit::kUp, {0, 1, 2, 11, 4, 3}, (flags & ~3u) | 2u},
        // String 1 ignored: up.
        {BulkEdit::kAuto, {0, 1, 2, 11, 4, 3}, (flags & ~3u) | 2u},
    };
    for (const Case& one : cases) {
        GeneratorDescriptor strum;
        DefineStrumPattern(strum);
        strum.ClearPoints(0);
        strum.AppendPoint(0, int32(flags), 0.0f, int32(strings));
        strum_editor::ApplyBulkEdit(strum, one.edit);
        const ValuePoint& event = strum.slots[0].Points()[0];
        EXPECT_EQ(Fields(uint32(event.length)), one.fields) << int32(one.edit);
        EXPECT_EQ(uint32(event.length) & 0xC0000000u, 0xC0000000u) << int32(one.edit);
        EXPECT_EQ(uint32(event.tick), one.first) << int32(one.edit);
    }
    // Alternating directions start with the first one named; "Auto" after a note spread goes down, since
    // string 1's whole field is then 8 or more.
    GeneratorDescriptor strum;
    DefineStrumPattern(strum);
    strum.ClearPoints(0);
    for (int32 i = 0; i < 3; ++i)
        strum.AppendPoint(0, 0, 0.0f, 0);
    strum_editor::ApplyBulkEdit(strum, BulkEdit::kUpDown);
    EXPECT_EQ(strum.slots[0].Points()[0].tick & 3, 2);
    EXPECT_EQ(strum.slots[0].Points()[1].tick & 3, 1);
    EXPECT_EQ(strum.slots[0].Points()[2].tick & 3, 2);
    strum_editor::ApplyBulkEdit(strum, BulkEdit::kNoteSpread1);
    strum_editor::ApplyBulkEdit(strum, BulkEdit::kAuto);
    EXPECT_EQ(strum.slots[0].Points()[1].tick & 3, 1);
    // One delay for all, bits 16-31 cleared.
    strum.slots[0].Points()[0].tick = int32(0x7F0301u);
    strum_editor::SetStringDelay(strum, 9);
    EXPECT_EQ(uint32(strum.slots[0].Points()[0].tick), 0x0901u);
    EXPECT_EQ(strum_editor::StringDelay(strum), 9);
    strum.ClearPoints(0);
    EXPECT_EQ(strum_editor::StringDelay(strum), 2);
}

TEST(StrumOptions, KeyswitchNamesReadBackInAnyCase) {
    const CxString name = strum_editor::KeyswitchName(26);
    ASSERT_GT(name.Length(), 0);
    std::string lower = name.Text();
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(strum_editor::ParseKeyswitch(name), 26);
    EXPECT_EQ(strum_editor::ParseKeyswitch(CxString(lower.c_str())), 26);
    EXPECT_EQ(strum_editor::ParseKeyswitch(CxString("60")), 60);
    const int32 d1 = strum_editor::ParseKeyswitch(CxString("D1"));
    EXPECT_EQ(strum_editor::ParseKeyswitch(CxString("d1")), d1);
    EXPECT_STREQ(strum_editor::KeyswitchName(d1).Text(), "D1");
    EXPECT_EQ(strum_editor::ParseKeyswitch(CxString("loud")), 0);
}

TEST_F(PhraseInspectorTest, TheStrumOptionsEditTheCopyAndEnableTheirFields) {
    Phrase* phrase = AddGenerated("Strum Pattern Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    FillStrumPattern(*phrase->definition.generator, {}, 0);
    RefreshPage();
    ASSERT_NE(Named<UIControl>(inspector->GeneratorPage(), "strumoptions"), nullptr);
    std::unique_ptr<UIView> panel(inspector->BuildStrumOptions());
    ASSERT_NE(panel, nullptr);
    // No events: the delay shows 2.
    auto* delay = Named<ShortValueSlider>(panel.get(), "strumdelay");
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->value, 2);
    auto* hard = Named<ShortValueSlider>(panel.get(), "strumhard");
    ASSERT_NE(hard, nullptr);
    EXPECT_EQ(hard->value, 120);
    // The 16-bit field clamps a typed number beyond 16 bits; it never wraps.
    ASSERT_TRUE(hard->SetValueFromText("40000"));
    EXPECT_EQ(hard->value, 127);
    ASSERT_TRUE(hard->SetValueFromText("99.9"));
    auto* muteKeyswitch = Named<ShortValueSlider>(panel.get(), "strummuteks");
    ASSERT_NE(muteKeyswitch, nullptr);
    EXPECT_TRUE(muteKeyswitch->IsEnabled());
    EXPECT_EQ(std::string(muteKeyswitch->Label()),
              std::string(strum_editor::KeyswitchName(26).Text()) + " (26)");
    UICheckBox* softAsMute = nullptr;
    std::function<void(UIView*)> find = [&](UIView* view) {
        if (auto* box = dynamic_cast<UICheckBox*>(view);
            box != nullptr && box->Label() != nullptr &&
            std::string(box->Label()) == "Use Soft Strum As Mute Articulation")
            softAsMute = box;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            find(view->ChildAt(i));
    };
    find(panel.get());
    ASSERT_NE(softAsMute, nullptr);
    softAsMute->SetValue(1);
    softAsMute->Invoke();
    EXPECT_FALSE(muteKeyswitch->IsEnabled());
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    std::lock_guard lock(inspector->EditLock());
    const GeneratorDescriptor& edited = *inspector->EditedPhrase().definition.generator;
    EXPECT_EQ(edited.GetValueAt(1, 0), 99.0f);
    EXPECT_EQ(edited.GetValueAt(6, 0), 1.0f);
    // The composition's phrase is not touched until applied.
    EXPECT_EQ(phrase->definition.generator->GetValueAt(6, 0), 0.0f);
}

TEST(Accompaniment, RandomizeKeepsItsRules) {
    GeneratorDescriptor descriptor;
    DefinePianoChordPattern(descriptor);
    for (int32 drop : {4, 6, 8, 10})
        StoreParameterValue(descriptor, drop, 1.0f);
    StoreParameterValue(descriptor, 12, 77.0f);
    StoreParameterValue(descriptor, 17, 1.0f);
    for (int32 run = 0; run < 300; ++run) {
        RandomizeAccompaniment(descriptor);
        ASSERT_EQ(ParameterValue(descriptor, 17), 0.0f);
        for (int32 k : {3, 5, 7, 9, 11}) {
            const float v = ParameterValue(descriptor, k);
            ASSERT_TRUE(v <= 0 || (v >= 2 && v <= 4)) << k << " " << v;
        }
        if (ParameterValue(descriptor, 2) > 13) {
            ASSERT_EQ(ParameterValue(descriptor, 3), 0.0f);
        }
        for (int32 drop : {4, 6, 8, 10})
            ASSERT_EQ(ParameterValue(descriptor, drop), 1.0f);
        ASSERT_EQ(ParameterValue(descriptor, 12), 77.0f);
        ASSERT_GE(ParameterValue(descriptor, 1), 0.0f);
        ASSERT_LE(ParameterValue(descriptor, 1), 3.0f);
    }
}

// "Randomize!" draws the bass from its 23 codes listed in numeric order, so a given random sequence gives
// the same left hand as in any other build of the program: each pick takes the draw at its place in the
// program's random sequence (position, pattern, four placements each with its "Every Nth" draw, bass).
TEST(Accompaniment, RandomizeDrawsTheBassFromTheCodesInNumericOrder) {
    const std::vector<float> basses = {0,   -1,  -2,  -3,  1,   -10, -11, -12, -13, -14, -15, -16,
                                       -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27};
    const auto pick = [](uint32 draw, const std::vector<float>& from) {
        const int32 n = int32(from.size());
        const float r = float(draw & 0x7FFF) / 32768.0f;
        return from[size_t(std::clamp(r > 0.999f ? n - 1 : int32(r * float(n)), 0, n - 1))];
    };
    ResetGlobalRandomState();
    std::vector<uint32> sequence;
    for (int32 i = 0; i < 4000; ++i)
        sequence.push_back(RandomNext());
    ResetGlobalRandomState();
    GeneratorDescriptor descriptor;
    DefinePianoChordPattern(descriptor);
    size_t next = 0;
    for (int32 run = 0; run < 200; ++run) {
        RandomizeAccompaniment(descriptor);
        next += 2;
        for (int32 k : {3, 5, 7, 9})
            next += ParameterValue(descriptor, k) >= 2 ? 2 : 1;
        const float bass = pick(sequence[next++], basses);
        if (bass == 1) {
            EXPECT_EQ(ParameterValue(descriptor, 11), pick(sequence[next++], {2, 3, 4})) << run;
            continue;
        }
        ASSERT_EQ(ParameterValue(descriptor, 11), bass) << run;
    }
}

TEST_F(PhraseInspectorTest, TheAccompanimentRowsFollowThePatternAndThePlacements) {
    Phrase* phrase = AddGenerated("Piano Chord Pattern Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor& stored = *phrase->definition.generator;
    StoreParameterValue(stored, 2, 0.0f);
    StoreParameterValue(stored, 3, 5.0f);
    StoreParameterValue(stored, 5, -1.0f);
    RefreshPage();
    std::vector<UIUniversalController*> placements, drops;
    std::vector<SliderControl*> sliders;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        const std::string name = view->Name() != nullptr ? view->Name() : "";
        if (name == "accplacement")
            placements.push_back(dynamic_cast<UIUniversalController*>(view));
        else if (name == "accdrop")
            drops.push_back(dynamic_cast<UIUniversalController*>(view));
        else if (name == "accn")
            sliders.push_back(dynamic_cast<SliderControl*>(view));
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(inspector->GeneratorPage());
    ASSERT_EQ(placements.size(), 4u);
    ASSERT_EQ(sliders.size(), 4u);
    ASSERT_EQ(drops.size(), 4u);
    // The hands' titles are section titles: the row font, in the normal text colour.
    CxFontEngine* fonts = CxFontEngine::Instance();
    ASSERT_NE(fonts, nullptr);
    for (const char* text : {"Right Hand:", "Left Hand:"}) {
        UITextView* title = nullptr;
        std::function<void(UIView*)> find = [&](UIView* view) {
            if (auto* shown = dynamic_cast<UITextView*>(view);
                shown != nullptr && title == nullptr && std::strcmp(shown->Text(), text) == 0)
                title = shown;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                find(view->ChildAt(i));
        };
        find(inspector->GeneratorPage());
        ASSERT_NE(title, nullptr) << text;
        EXPECT_EQ(title->TextColor(), UIControl::kRoleNormalText) << text;
        EXPECT_EQ(title->Font(), fonts->RowFont()) << text;
    }
    // A stored 5 shows "Every Nth Event:" with the slider at 5; "Rhythmic Chords" disables the placements
    // and sliders, not the drops.
    EXPECT_EQ(placements[0]->GetValue(), 1);
    EXPECT_EQ(sliders[0]->GetValue(), 5.0f);
    EXPECT_EQ(placements[1]->GetValue(), -1);
    EXPECT_EQ(sliders[1]->GetValue(), 1.0f);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(placements[i]->IsEnabled()) << i;
        EXPECT_FALSE(sliders[i]->IsEnabled()) << i;
        EXPECT_TRUE(drops[i]->IsEnabled()) << i;
    }
    auto* mode = Named<UIUniversalController>(inspector->GeneratorPage(), "accmode");
    ASSERT_NE(mode, nullptr);
    mode->SetValue(3);
    mode->changeFunction(mode, 0);
    // An arpeggio enables the drops and the slider of the placed 7th only; the placements keep their state.
    EXPECT_TRUE(sliders[0]->IsEnabled());
    EXPECT_FALSE(sliders[1]->IsEnabled());
    EXPECT_FALSE(placements[0]->IsEnabled());
    // "Every Nth Event:" stores the slider's value, not 1.
    sliders[1]->SetValue(6.0f, 3);
    placements[1]->SetValue(1);
    placements[1]->changeFunction(placements[1], 0);
    std::lock_guard lock(inspector->EditLock());
    const GeneratorDescriptor& edited = *inspector->EditedPhrase().definition.generator;
    EXPECT_EQ(ParameterValue(edited, 2), 3.0f);
    EXPECT_EQ(ParameterValue(edited, 5), 6.0f);
    EXPECT_EQ(ParameterValue(stored, 2), 0.0f);
}

namespace {

// The phrase generator inspector over the same host and composition; the "Phrase" page stays, as in the
// program.
class PhraseGeneratorInspectorTest : public PhraseInspectorTest {
protected:
    void SetUp() override {
        PhraseInspectorTest::SetUp();
        generator = std::make_unique<UIPhraseGeneratorInspector>(&app, &host);
    }
    void TearDown() override {
        generator.reset();
        PhraseInspectorTest::TearDown();
    }
    void Open(Phrase* phrase) {
        CxMessage open(UIPhraseGeneratorInspector::kOpen);
        open.AddPointer("phrase", phrase);
        generator->MessageReceived(&open);
    }
    int32 SendToGenerator(CxMessage& message) { return generator->MessageReceived(&message); }
    // The inspector opened over the window on the phrase, its generator page in front, painted once.
    bool ShowGeneratorPage(TestWindow& window, Phrase* phrase) {
        host.views = window.window;
        CxMessage open(UIPhraseGeneratorInspector::kOpen);
        open.AddPointer("phrase", phrase);
        open.AddPointer("window", window.window);
        open.AddPoint("pos", CxPoint(10, 10));
        SendToGenerator(open);
        if (!PanelLinkIsShown(generator->Link()))
            return false;
        generator->SelectLayerByKind(UIPhraseGeneratorInspector::kKindGenerator);
        return window.Settle() && window.window->UpdateNow();
    }
    CxMessage WorkingParameter(uint32 code, int32 index) {
        CxMessage message(code);
        message.AddPointer("phrase", generator->WorkingPhrase());
        message.AddInt32("cont", index);
        return message;
    }
    int32 Steps(const std::string& text) {
        const std::vector<std::string> all = host.History();
        return int32(std::count(all.begin(), all.end(), text));
    }
    std::unique_ptr<UIPhraseGeneratorInspector> generator;
};

} // namespace

// Opened on one of the idea tool's possible phrases, which nothing has generated yet, the preview shows the
// phrase's notes at once, without "Regenerate!".
TEST_F(PhraseGeneratorInspectorTest, APossiblePhraseShowsItsNotesAsItOpens) {
    const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    ASSERT_NE(definition, nullptr);
    Phrase* possible = IdeaTrackPanel::AddPossiblePhrase(track, *definition);
    ASSERT_NE(possible, nullptr);
    ASSERT_EQ(possible->processed.CountNotes(), 0);
    TestWindow window(520, 900);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, possible));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.window->UpdateNow());
    const auto [notes, frame] = UnderViews([&] {
        PhraseEditorElement* preview = generator->PhrasePreview();
        return std::pair{
            generator->WorkingPhrase() != nullptr ? generator->WorkingPhrase()->processed.CountNotes() : -1,
            preview != nullptr ? preview->Frame() : CxRect()};
    });
    EXPECT_GT(notes, 0);
    ASSERT_GT(frame.Width(), 40.0f);
    // The notes are painted in a blue role; the grid and keys are greys.
    int32 notePixels = 0;
    for (float y = frame.top + 1; y < frame.bottom - 1; y += 1)
        for (float x = frame.left + 33; x < frame.right - 1; x += 1) {
            const uint32 pixel = window.native->PresentedPixel(int32(x), int32(y));
            notePixels += int32(pixel & 0xFF) > int32((pixel >> 16) & 0xFF) + 100 ? 1 : 0;
        }
    EXPECT_GT(notePixels, 50);
    EXPECT_EQ(possible->processed.CountNotes(), 0) << "the possible phrase itself is left as it was";
}

// The same in the "Phrase Generator" panel: "Randomize!" clicked, its sliders and "Next Note:" buttons show
// the working phrase's new values.
TEST_F(PhraseGeneratorInspectorTest, RandomizeLeavesTheControlsShowingTheWorkingPhrasesValues) {
    Phrase* phrase = AddGenerated("Markov Melody Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    std::vector<float> weights;
    std::vector<int32> offsets;
    CxRect randomize;
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    const auto read = [&] {
        weights.clear();
        offsets.clear();
        UIViewLock lock(window.window);
        // The generator's own rows stand below the rhythm section's last divider.
        bool own = false;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (view->Name() != nullptr && std::string(view->Name()) == "rgensend") {
                own = true;
                weights.clear();
                offsets.clear();
            }
            if (auto* slider = dynamic_cast<SliderControl*>(view); slider != nullptr && own)
                weights.push_back(slider->GetValue());
            else if (auto* next = dynamic_cast<UIUniversalController*>(view); next != nullptr && own)
                offsets.push_back(next->GetValue());
            else if (auto* button = dynamic_cast<UIControl*>(view);
                     button != nullptr && button->Label() != nullptr &&
                     std::string(button->Label()) == "Randomize!")
                randomize = button->Frame();
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(generator->GeneratorPage());
    };
    read();
    ASSERT_TRUE(randomize.IsValid());
    ASSERT_TRUE(UIDriver::Click(window.window, randomize.Center()));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    read();
    std::vector<float> played;
    std::vector<int32> nextNotes;
    {
        UIViewLock lock(window.window);
        const GeneratorDescriptor& working = *generator->WorkingPhrase()->definition.generator;
        for (int32 i : {1, 4, 7, 10, 13, 16, 19, 22, 25, 27, 29, 31})
            played.push_back(working.GetValueAt(i, 0));
        for (int32 i : {2, 5, 8, 11, 14, 17, 20, 23})
            nextNotes.push_back(int32(working.GetValueAt(i, 0)));
    }
    EXPECT_NE(played, std::vector<float>(12, 20.0f)) << "the weights were drawn anew";
    EXPECT_EQ(weights, played);
    EXPECT_EQ(offsets, nextNotes);
}

// A possible strum phrase's pattern is edited on the "Phrase Generator" page itself: its grid shows the
// events the generator used, a string's header click changes the working copy in every event and the grid
// is built again from them, and the options pop-up's bulk edits reach the copy too; the composition's
// phrase keeps its pattern until applied.
// The Phrase Generator page closes its rhythm rows and its rhythm page with a bar each.
TEST_F(PhraseGeneratorInspectorTest, TheBarsClosingTheRhythmSectionTakeTheirTwelvePixels) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    UIViewLock lock(window.window);
    ExpectRhythmSectionBarsTwelveHigh(generator->GeneratorPage(), 2);
    ExpectRhythmPreviewOneRowHigh(generator->GeneratorPage());
}

TEST_F(PhraseGeneratorInspectorTest, TheStrumGridAndItsOptionsEditTheWorkingPhrase) {
    Phrase* phrase = AddGenerated("Strum Pattern Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    FillStrumPattern(*phrase->definition.generator, std::vector<uint32>(24, 0), 8);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const auto columns = [&] {
        UIViewLock lock(window.window);
        int32 count = 0;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (view->Name() != nullptr && std::string(view->Name()) == "strumevent")
                ++count;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(generator->GeneratorPage());
        return count;
    };
    EXPECT_EQ(columns(), 8);
    const auto centre = [&](const char* name) {
        UIViewLock lock(window.window);
        auto* control = Named<UIControl>(generator->GeneratorPage(), name);
        return control != nullptr ? control->Frame().Center() : CxPoint(-1, -1);
    };
    const auto states = [&](int32 field) {
        UIViewLock lock(window.window);
        std::vector<uint32> seen;
        const ValueSlot& slot = generator->WorkingPhrase()->definition.generator->slots[0];
        for (int32 i = 0; i < slot.count; ++i)
            seen.push_back(strum_editor::StringState(uint32(slot.Points()[i].length), field));
        return seen;
    };
    const CxPoint header = centre("strumstring5");
    ASSERT_GE(header.x, 0);
    ASSERT_TRUE(UIDriver::Click(window.window, header));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<uint32> now = states(5);
        return now.size() >= 24 && std::all_of(now.begin(), now.end(), [](uint32 s) { return s == 2; });
    }));
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    int32 used = 0;
    {
        UIViewLock lock(window.window);
        used = strum_editor::ShownEvents(*generator->WorkingPhrase()->definition.generator);
    }
    EXPECT_GT(used, 0);
    EXPECT_EQ(columns(), used) << "the grid is built again from the regenerated copy";

    const CxPoint options = centre("strumoptions");
    ASSERT_GE(options.x, 0);
    ASSERT_TRUE(UIDriver::Click(window.window, options));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return window.window->FindView("strumhard") != nullptr;
    }));
    ASSERT_TRUE(window.Settle());
    CxPoint hard(-1, -1);
    {
        UIViewLock lock(window.window);
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* button = dynamic_cast<UIControl*>(view);
                button != nullptr && button->Label() != nullptr && std::string(button->Label()) == "Hard" &&
                view->Name() != nullptr && std::string(view->Name()) == "strumbulk")
                hard = button->Frame().Center();
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        // The pop-up's column holds the velocity field and the bulk buttons.
        UIView* column = window.window->FindView("strumhard");
        while (column != nullptr &&
               !(column->Name() != nullptr && std::string(column->Name()) == "strumoptions"))
            column = column->Parent();
        if (column != nullptr)
            walk(column);
    }
    ASSERT_GE(hard.x, 0);
    ASSERT_TRUE(UIDriver::Click(window.window, hard));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<uint32> now = states(5);
        return now.size() >= 24 && std::all_of(now.begin(), now.end(), [](uint32 s) { return s == 4; });
    }));
    EXPECT_EQ(strum_editor::StringState(uint32(phrase->definition.generator->slots[0].Points()[0].length), 5),
              0u);
    // "Cancel" closes the pop-up and keeps what it did.
    CxPoint cancel(-1, -1);
    {
        UIViewLock lock(window.window);
        if (UIView* button = window.window->FindView("Cancel"))
            cancel = button->Frame().Center();
    }
    ASSERT_GE(cancel.x, 0);
    ASSERT_TRUE(UIDriver::Click(window.window, cancel));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return window.window->FindView("strumhard") == nullptr;
    }));
    EXPECT_EQ(states(5), std::vector<uint32>(states(5).size(), 4u));
}

// A possible piano pattern phrase is shaped on the "Phrase Generator" page too: its accompaniment rows
// show the working phrase's values, a change reaches the working copy (not the composition's phrase) and
// the rows that depend on the pattern follow it.
TEST_F(PhraseGeneratorInspectorTest, TheAccompanimentRowsEditTheWorkingPhrase) {
    Phrase* phrase = AddGenerated("Piano Chord Pattern Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    StoreParameterValue(*phrase->definition.generator, 2, 0.0f);
    StoreParameterValue(*phrase->definition.generator, 3, 5.0f);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    UIUniversalController* mode = nullptr;
    std::vector<SliderControl*> sliders;
    {
        UIViewLock lock(window.window);
        mode = Named<UIUniversalController>(generator->GeneratorPage(), "accmode");
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (view->Name() != nullptr && std::string(view->Name()) == "accn")
                sliders.push_back(dynamic_cast<SliderControl*>(view));
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(generator->GeneratorPage());
    }
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(sliders.size(), 4u);
    {
        UIViewLock lock(window.window);
        EXPECT_EQ(mode->GetValue(), 0);
        EXPECT_EQ(sliders[0]->GetValue(), 5.0f);
        EXPECT_FALSE(sliders[0]->IsEnabled());
        mode->SetValue(3);
        mode->changeFunction(mode, 0);
        EXPECT_TRUE(sliders[0]->IsEnabled()) << "an arpeggio enables the placed 7th's slider";
    }
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return ParameterValue(*generator->WorkingPhrase()->definition.generator, 2) == 3.0f;
    }));
    EXPECT_EQ(ParameterValue(*phrase->definition.generator, 2), 0.0f);
}

// A percussion generator is shaped on the "Phrase Generator" page too: its rows' buttons, the note menu
// and "Add Note" edit the working copy (not the composition's phrase), and the page shows the result.
TEST_F(PhraseGeneratorInspectorTest, ThePercussionRowsEditTheWorkingPhrase) {
    Phrase* phrase = AddGenerated("Percussion Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* own = phrase->definition.generator.get();
    ASSERT_NE(own, nullptr);
    if (own->percussionVoices == nullptr) {
        own->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        own->percussionVoices->ownsItems = true;
    }
    while (own->percussionVoices->CountItems() > 0)
        delete static_cast<PercussionVoice*>(own->percussionVoices->RemoveItem(int32(0)));
    auto* voice = new PercussionVoice();
    voice->note = 38;
    voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
    own->percussionVoices->AddItem(voice);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    // Note and mute of each row of the working copy.
    const auto rows = [&] {
        UIViewLock lock(window.window);
        std::vector<std::pair<int32, bool>> seen;
        const Phrase* working = generator->WorkingPhrase();
        const CxOwningList<PercussionVoice>* list =
            working != nullptr && working->definition.generator != nullptr
                ? working->definition.generator->percussionVoices.get()
                : nullptr;
        for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
            seen.emplace_back(list->ItemAt(i)->note, list->ItemAt(i)->muted);
        return seen;
    };
    const auto click = [&](const char* name) {
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
        CxPoint at(-1, -1);
        {
            UIViewLock lock(window.window);
            if (auto* control = Named<UIControl>(generator->GeneratorPage(), name))
                at = control->Frame().Center();
        }
        ASSERT_GE(at.x, 0) << name;
        ASSERT_TRUE(UIDriver::Click(window.window, at));
    };
    using Rows = std::vector<std::pair<int32, bool>>;
    EXPECT_EQ(rows(), (Rows{{38, false}}));
    click("percussionaddnote");
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return rows() == Rows{{38, false}, {37, false}};
    })) << rows().size();
    click("m");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rows() == Rows{{38, true}, {37, false}}; }));
    // A note chosen from the row's menu sorts the rows, as the menu's item sends it.
    CxMessage choose(FourCC("PcNo"));
    choose.AddInt32("row", 1);
    choose.AddInt32("value", 42);
    window.window->PostMessageTo(&choose, generator.get());
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return rows() == Rows{{42, false}, {38, true}}; }));
    // The page shows each row with its rhythm; the composition's phrase is as it was.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    int32 patterns = 0;
    {
        UIViewLock lock(window.window);
        std::function<void(UIView*)> walk = [&](UIView* view) {
            patterns += view->Name() != nullptr && std::string(view->Name()) == "percussionrhythm" ? 1 : 0;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(generator->GeneratorPage());
    }
    EXPECT_EQ(patterns, 2);
    ASSERT_EQ(own->percussionVoices->CountItems(), 1);
    EXPECT_EQ(own->percussionVoices->ItemAt(0)->note, 38);
    EXPECT_FALSE(own->percussionVoices->ItemAt(0)->muted);
}

// An open row's rhythm is edited on that page too: its parameters, its length and its generator reach that
// row's rhythm of the working copy alone.
TEST_F(PhraseGeneratorInspectorTest, AnOpenPercussionRowsRhythmIsEditedThere) {
    Phrase* phrase = AddGenerated("Percussion Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* own = phrase->definition.generator.get();
    ASSERT_NE(own, nullptr);
    if (own->percussionVoices == nullptr) {
        own->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        own->percussionVoices->ownsItems = true;
    }
    while (own->percussionVoices->CountItems() > 0)
        delete static_cast<PercussionVoice*>(own->percussionVoices->RemoveItem(int32(0)));
    for (int16 note : {42, 36}) {
        auto* voice = new PercussionVoice();
        voice->note = note;
        voice->editing = note == 36;
        voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
        own->percussionVoices->AddItem(voice);
    }
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const auto rhythm = [&](int32 row) {
        const GeneratorDescriptor* descriptor =
            generator->WorkingPhrase()->definition.generator->percussionVoices->ItemAt(row)->rhythm.get();
        return descriptor;
    };
    // The open row's first slider, as it sends its value.
    CxMessage moved;
    {
        UIViewLock lock(window.window);
        UIView* editor = Named<UIView>(generator->GeneratorPage(), "percussionrhythmeditor");
        ASSERT_NE(editor, nullptr);
        SliderControl* slider = nullptr;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* found = dynamic_cast<SliderControl*>(view); found != nullptr && slider == nullptr)
                slider = found;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(editor);
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->Message(), nullptr);
        moved = *slider->Message();
    }
    int32 index = -1;
    ASSERT_EQ(moved.FindInt32("cont", &index, 0), kCxOk);
    const float before = ParameterValue(*rhythm(0), index);
    const float chosen = ParameterValue(*rhythm(1), index) == 10.0f ? 20.0f : 10.0f;
    moved.AddFloat("value", chosen);
    moved.AddInt32("event", 2);
    window.window->PostMessageTo(&moved, generator.get());
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    {
        UIViewLock lock(window.window);
        EXPECT_EQ(ParameterValue(*rhythm(1), index), chosen);
        EXPECT_EQ(ParameterValue(*rhythm(0), index), before) << "the closed row keeps its rhythm";
    }
    CxMessage length(FourCC("RhLn"));
    length.AddInt32("length", 2);
    length.AddInt32(UIPhraseInspector::kPercussionRowField, 1);
    window.window->PostMessageTo(&length, generator.get());
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return rhythm(1)->length == 2;
    }));
    CxMessage manual(FourCC("rhyt"));
    manual.AddString("name", "Manual Editing");
    manual.AddInt32(UIPhraseInspector::kPercussionRowField, 1);
    window.window->PostMessageTo(&manual, generator.get());
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return std::string(rhythm(1)->GetName()) == "Manual Editing" &&
               Named<UIView>(generator->GeneratorPage(), "rhythm_editing") != nullptr;
    }));
    UIViewLock lock(window.window);
    EXPECT_STREQ(rhythm(0)->GetName(), "Probabilistic Rhythm");
    EXPECT_STREQ(own->percussionVoices->ItemAt(1)->rhythm->GetName(), "Probabilistic Rhythm");
}

// A MIDI file without notes dropped on a percussion row's pattern is refused with the red alert, as on
// the rhythm zone, and the row keeps its rhythm.
TEST_F(PhraseGeneratorInspectorTest, AMidiFileWithoutNotesDroppedOnAPercussionRowIsRefusedWithTheAlert) {
    Phrase* phrase = AddGenerated("Percussion Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* own = phrase->definition.generator.get();
    ASSERT_NE(own, nullptr);
    own->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
    own->percussionVoices->ownsItems = true;
    auto* voice = new PercussionVoice();
    voice->note = 38;
    voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
    own->percussionVoices->AddItem(voice);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    TempFolder files;
    const std::string empty = files / "empty.mid";
    const std::string notes = files / "notes.mid";
    MidiFixture::SaveRhythmDropFiles(empty, notes);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.Settle());
    const CxRect frame = UnderViews([&] {
        auto* pattern = Named<PhraseEditorElement>(generator->GeneratorPage(), "percussionrhythm");
        return pattern != nullptr ? pattern->Frame() : CxRect();
    });
    ASSERT_GT(frame.Width(), 0);
    CxMessage silent(FourCC("_DRP"));
    silent.AddString("file", empty.c_str());
    window.window->DeliverDrop(frame.Center(), silent);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Notices().empty(); }));
    EXPECT_EQ(host.Alerts(), std::vector<std::string>{"empty.mid:\nEmpty tracks found in MIDI file"});
    EXPECT_EQ(UnderViews([&] {
                  const Phrase* working = generator->WorkingPhrase();
                  return std::string(
                      working->definition.generator->percussionVoices->ItemAt(0)->rhythm->GetName());
              }),
              "Probabilistic Rhythm");
    MidiImporter::FreeDropContext();
}

TEST_F(PhraseGeneratorInspectorTest, PagesExplainWhatTheyCannotEdit) {
    Open(nullptr);
    EXPECT_EQ(Texts(generator->PropertiesPage()),
              std::vector<std::string>{"Select a phrase generator to edit its properties."});
    EXPECT_EQ(
        Texts(generator->GeneratorPage()),
        std::vector<std::string>{"No phrase selected.\nSelect a phrase generator to edit its properties."});
    auto plain = std::make_unique<Phrase>(nullptr);
    plain->SetLength(1024);
    Phrase* recorded = plain.get();
    ASSERT_EQ(track->AdoptPhrase(std::move(plain), 0), nullptr);
    Open(recorded);
    EXPECT_EQ(Texts(generator->PropertiesPage()),
              std::vector<std::string>{"Length can be set for phrase generators only."});
    EXPECT_EQ(Texts(generator->GeneratorPage()),
              std::vector<std::string>{
                  "Selected phrase is not a generator.\nSelect a phrase generator to edit its properties."});
    EXPECT_EQ(generator->WorkingPhrase(), nullptr);
}

TEST_F(PhraseGeneratorInspectorTest, TheLengthSliderShowsWholeBeatsAndKeepsTheFractionAsOneStep) {
    Phrase* phrase = AddGenerated("Arpeggiator", 7 * 256 + 128);
    ASSERT_NE(phrase, nullptr);
    Open(phrase);
    ValueSlider* length = generator->LengthSlider();
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->value, 7);
    ASSERT_TRUE(length->SetValueFromText("9"));
    EXPECT_EQ(phrase->length, 2432);
    EXPECT_EQ(phrase->definition.length, 2432);
    EXPECT_EQ(Steps("Phrase length changed"), 1);
    // Regenerated on resizing: the resized length follows and the seeds are new.
    phrase->SetResizeMode(Phrase::kResizeRegenerate);
    GeneratorDescriptor before;
    before.Assign(*phrase->definition.generator);
    ASSERT_TRUE(length->SetValueFromText("8"));
    EXPECT_EQ(phrase->resizedlength, 8 * 256 + 128);
    bool reseeded = false;
    for (int32 i = 0; i < before.parameterCount; ++i)
        reseeded = reseeded || before.definitions[i].random.seed !=
                                   phrase->definition.generator->definitions[i].random.seed;
    EXPECT_TRUE(reseeded);
    EXPECT_EQ(Steps("Phrase length changed"), 2);
}

TEST_F(PhraseGeneratorInspectorTest, ParametersShapeTheWorkingCopyAndApplyCopiesItAsOneStep) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256, 256);
    ASSERT_NE(phrase, nullptr);
    Open(phrase);
    Phrase* working = generator->WorkingPhrase();
    ASSERT_NE(working, nullptr);
    ASSERT_NE(generator->PhrasePreview(), nullptr);
    const int32 keyrange = working->definition.generator->FindParameter("keyrange");
    ASSERT_GE(keyrange, 0);
    struct Case {
        uint32 code;
        int32 index;
        const char* field;
        float value;
        float expected;
    };
    // A "cont" outside the 40 slots (or past the generator's parameters) changes nothing.
    working->definition.generator->SetValueAt(keyrange, 0, 5);
    for (const Case& c :
         {Case{FourCC("geMM"), keyrange, "val", 4, 1}, Case{FourCC("geMM"), keyrange, "val", 4, 5},
          Case{FourCC("ge!!"), 40, "value", 9, 5}, Case{FourCC("ge!!"), -1, "value", 9, 5},
          Case{FourCC("ge!!"), keyrange, "value", 7, 7}}) {
        CxMessage message = WorkingParameter(c.code, c.index);
        message.AddFloat(c.field, c.value);
        SendToGenerator(message);
        EXPECT_EQ(working->definition.generator->GetValueAt(keyrange, 0), c.expected)
            << std::hex << c.code << std::dec << " " << c.index;
    }
    EXPECT_EQ(phrase->definition.generator->GetValueAt(keyrange, 0), 3.0f) << "only the copy changed";
    EXPECT_TRUE(host.History().empty());
    // Every rhythm option travels with the apply, the dotted notes too.
    working->definition.dottednotes = 2;
    working->definition.accent4 = 40;
    CxMessage apply(FourCC("AplP"));
    SendToGenerator(apply);
    EXPECT_EQ(phrase->definition.generator->GetValueAt(keyrange, 0), 7.0f);
    EXPECT_EQ(phrase->definition.dottednotes, 2);
    EXPECT_EQ(phrase->definition.accent4, 40.0f);
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    EXPECT_STREQ(phrase->definition.rgenerator->GetName(), working->definition.rgenerator->GetName());
    EXPECT_EQ(host.History(), std::vector<std::string>{"Generator copied to phrase @1.00"});
    // Edits stay through rebuilds; a second 'open' of the same phrase starts from it again.
    working->definition.generator->SetValueAt(keyrange, 0, 11);
    generator->BuildPropertiesPage(phrase);
    EXPECT_EQ(generator->WorkingPhrase()->definition.generator->GetValueAt(keyrange, 0), 11.0f);
    Open(phrase);
    EXPECT_EQ(generator->WorkingPhrase()->definition.generator->GetValueAt(keyrange, 0), 7.0f);
}

// A phrase container on the "Phrase Generator" page: two phrases and the "Random" arrangement show as
// chosen, the phrase list is left to the idea tool, and "4" stores four phrases, starts the arrangement
// over and shows the arrangements of four.
TEST_F(PhraseGeneratorInspectorTest, TheContainersCountAndArrangementButtonsEditTheWorkingPhrase) {
    Phrase* phrase = AddGenerated("Phrase Container", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    StoreParameterValue(*phrase->definition.generator, 0, 1.0f);
    StoreParameterValue(*phrase->definition.generator, 1, 10.0f);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    std::vector<CxRect> counts;
    std::vector<std::string> shown;
    const auto read = [&] {
        counts.clear();
        shown.clear();
        UIViewLock lock(window.window);
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* button = dynamic_cast<UIControl*>(view); button != nullptr && view->Name() != nullptr) {
                const std::string mark = button->Value() != 0 ? "*" : "";
                if (std::string(view->Name()) == "phrasecount") {
                    counts.push_back(button->Frame());
                    shown.push_back(mark + button->Label());
                } else if (std::string(view->Name()) == "arrangement") {
                    shown.push_back(mark + button->Label());
                }
            }
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(generator->GeneratorPage());
    };
    read();
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "*2", "3", "4", "AB...", "AAAB...", "AABA...", "AABB...",
                                               "ABAA...", "ABBA...", "ABBB...", "AAB...", "ABA...", "ABB...",
                                               "*Random"}));
    {
        UIViewLock lock(window.window);
        const std::vector<std::string> texts = Texts(generator->GeneratorPage());
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "Please do not use the Phrase Container here.\nThe Idea Tool does the same more "
                            "flexibly."),
                  texts.end());
    }
    ASSERT_EQ(counts.size(), 4u);
    ASSERT_TRUE(UIDriver::Click(window.window, counts[3].Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        read();
        return shown.size() == 16u;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    read();
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[3], "*4");
    EXPECT_EQ(shown[4], "*ABCD...");
    EXPECT_EQ(shown.back(), "Random");
    UIViewLock lock(window.window);
    const GeneratorDescriptor& working = *generator->WorkingPhrase()->definition.generator;
    EXPECT_EQ(working.GetValueAt(0, 0), 3.0f);
    EXPECT_EQ(working.GetValueAt(1, 0), 0.0f);
    EXPECT_EQ(phrase->definition.generator->GetValueAt(0, 0), 1.0f) << "the composition's until applied";
}

// In a composition of 3/4 bars, the preview of a phrase is generated as the composition generates it, in
// its metre and over its chords: after "Regenerate!" and "Apply Changes" the composition's phrase plays the
// notes the preview showed (the preview names their pitches by the first chord).
TEST_F(PhraseGeneratorInspectorTest, ThePreviewIsGeneratedInTheCompositionsMetreAndChords) {
    song.GetRoot()->beatsPerBar = 3;
    song.UpdateStructure();
    using Note = std::tuple<int32, int32, uint32, int32, int32, int32, int32>;
    const auto notes = [](const PhraseDefinition& definition) {
        std::vector<Note> all;
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            if (const PhraseNote& n = definition.NoteAt(i); !n.IsDeleted())
                all.emplace_back(n.startbeat, n.notelength, n.noteflags, n.noteindex, n.noteoffsetsteps,
                                 n.noteoffsetsemi, n.octaveoffset);
        return all;
    };
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    const auto press = [&](const char* name) {
        CxRect frame;
        {
            UIViewLock lock(window.window);
            if (auto* button = Named<UIControl>(generator->GeneratorPage(), name))
                frame = button->Frame();
        }
        return frame.IsValid() && UIDriver::Click(window.window, frame.Center()) &&
               UIDriver::WaitIdle(window.window);
    };
    for (const char* name : {"Fingerpicking Generator", "Piano Chord Pattern Generator"}) {
        // Each on a track of its own: no phrase follows to lead into.
        track = song.CreateTrack(nullptr, 0);
        Phrase* phrase = AddGenerated(name, 6 * 256);
        ASSERT_NE(phrase, nullptr) << name;
        // Picked strings ringing on would be cut where a later chord sounds the same pitch, which the
        // preview's one chord does not show.
        if (GeneratorDescriptor& made = *phrase->definition.generator; made.FindParameter("sustain") >= 0) {
            StoreParameterValue(made, made.FindParameter("sustain"), 0.0f);
            track->InvalidateAll(phrase, true);
            track->Update();
        }
        ASSERT_TRUE(ShowGeneratorPage(window, phrase)) << name;
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        ASSERT_TRUE(press("regenp")) << name;
        std::vector<Note> previewed;
        {
            UIViewLock lock(window.window);
            previewed = notes(generator->WorkingPhrase()->processed);
        }
        ASSERT_FALSE(previewed.empty()) << name;
        ASSERT_TRUE(press("applyp")) << name;
        UIViewLock lock(window.window);
        EXPECT_EQ(notes(phrase->processed), previewed) << name;
    }
}

TEST_F(PhraseGeneratorInspectorTest, SlidersWriteOnlyTheWorkingPhraseAndAGonePhraseIsForgotten) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    Open(phrase);
    Phrase* working = generator->WorkingPhrase();
    ASSERT_NE(working, nullptr);
    working->definition.notelengthamount = 2;
    Phrase stranger(nullptr);
    for (Phrase* named : {&stranger, phrase}) {
        CxMessage message(FourCC("REn!"));
        message.AddPointer("phrase", named);
        message.AddFloat("value", 12);
        SendToGenerator(message);
    }
    EXPECT_EQ(working->definition.notelengthamount, 2.0f);
    CxMessage mine(FourCC("REr2"));
    mine.AddPointer("phrase", working);
    mine.AddFloat("value", 12);
    SendToGenerator(mine);
    EXPECT_EQ(working->definition.restslength, 12.0f);

    // Undo replaces the composition: the inspector's pointer names nothing any more.
    ASSERT_EQ(track->RemovePhrase(phrase, true, false), nullptr);
    CxMessage apply(FourCC("AplP"));
    SendToGenerator(apply);
    CxMessage regenerate(FourCC("ReGP"));
    SendToGenerator(regenerate);
    EXPECT_EQ(generator->SelectedPhrase(), nullptr);
    EXPECT_TRUE(host.History().empty());
}

// In a window lower than the "Phrase Generator" panel the panel ends at the window's bottom and its page,
// as wide as in a window tall enough for it, scrolls down beside its bar to its buttons, by the wheel and
// by the bar's knob; "Apply Changes" then lies in sight and a click on it applies the working phrase.
TEST_F(PhraseGeneratorInspectorTest, APageLowerThanTheWindowScrollsToItsButtonsAtItsOwnWidth) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    const auto panelFrame = [this](TestWindow& window) {
        UIViewLock lock(window.window);
        return PanelLinkBounds(generator->Link());
    };
    float fullWidth = 0, fullHeight = 0, pageWidth = 0;
    {
        TestWindow tall(700, 1000);
        generator->rhythmProcessingOpen = 1;
        ClosesFirst closeFirst{generator, tall};
        ASSERT_TRUE(ShowGeneratorPage(tall, phrase));
        ASSERT_TRUE(UIDriver::WaitIdle(tall.window));
        fullWidth = panelFrame(tall).Width();
        fullHeight = panelFrame(tall).Height();
        UIViewLock lock(tall.window);
        pageWidth = generator->GeneratorPage()->Frame().Width();
        EXPECT_EQ(UIScrollView::ScrollingAround(generator->GeneratorPage()), nullptr) << "nothing to scroll";
    }
    constexpr float kLow = 450;
    ASSERT_GT(fullHeight, kLow + 100);
    host.views = nullptr;
    generator = std::make_unique<UIPhraseGeneratorInspector>(&app, &host);
    generator->rhythmProcessingOpen = 1;
    TestWindow window(700, kLow);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    const CxRect panel = panelFrame(window);
    EXPECT_LE(panel.bottom, kLow);
    UIScrollView* scroller = nullptr;
    CxRect barFrame, content;
    {
        UIViewLock lock(window.window);
        scroller = UIScrollView::ScrollingAround(generator->GeneratorPage());
        ASSERT_NE(scroller, nullptr) << "the page scrolls";
        EXPECT_TRUE(scroller->ScrollBar(0)->IsHidden()) << "nothing to scroll across";
        EXPECT_FALSE(scroller->ScrollBar(1)->IsHidden());
        barFrame = scroller->ScrollBar(1)->Frame();
        content = scroller->ContentRect();
        EXPECT_EQ(generator->GeneratorPage()->Frame().Width(), pageWidth) << "the page keeps its width";
        EXPECT_EQ(panel.Width(), fullWidth + barFrame.Width()) << "the panel makes room for the bar only";
        EXPECT_LE(generator->GeneratorPage()->Frame().right, content.right) << "nothing cut at the right";
        EXPECT_LE(content.bottom, kLow);
    }
    const auto offset = [&] {
        UIViewLock lock(window.window);
        return generator->GeneratorPage()->ScrollOffset().y;
    };
    const auto wheelTo = [&](int32 notch) {
        for (int32 i = 0; i < 60; ++i) {
            const float before = offset();
            // Over the page's margin, beside its controls.
            const CxPoint margin(content.right - 4, (content.top + content.bottom) / 2);
            if (!UIDriver::Wheel(window.window, margin, notch) || offset() == before)
                return;
        }
    };
    struct Case {
        const char* way;
        std::function<void()> scrollDown;
    };
    const Case cases[] = {
        {"the wheel", [&] { wheelTo(-kNativeWheelNotch); }},
        {"the bar's knob",
         [&] {
             CxRect knob;
             {
                 UIViewLock lock(window.window);
                 knob = scroller->ScrollBar(1)->RecordedKnobRect();
             }
             ASSERT_TRUE(knob.IsValid());
             ASSERT_TRUE(UIDriver::Drag(window.window, knob.Center(),
                                        CxPoint(knob.Center().x, barFrame.bottom + 40)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        wheelTo(kNativeWheelNotch);
        ASSERT_EQ(offset(), 0.0f);
        c.scrollDown();
        EXPECT_GT(offset(), 0.0f);
        CxRect apply;
        {
            UIViewLock lock(window.window);
            auto* button = Named<UIControl>(generator->GeneratorPage(), "applyp");
            ASSERT_NE(button, nullptr);
            apply = button->Frame();
        }
        EXPECT_GE(apply.top, content.top);
        EXPECT_LE(apply.bottom, content.bottom) << "\"Apply Changes\" in sight";
        const size_t steps = host.History().size();
        ASSERT_TRUE(UIDriver::Click(window.window, apply.Center()));
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        EXPECT_EQ(host.History().size(), steps + 1) << "the click applied";
    }
}

TEST_F(PhraseGeneratorInspectorTest, TheRhythmSectionFollowsTheRhythmGenerator) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.flags & PhraseDefinition::kHasRhythmGenerator, 0u);
    const std::string original = phrase->definition.rgenerator->GetName();
    ASSERT_NE(original, "Manual Editing");
    Open(phrase);
    UIView* page = generator->GeneratorPage();
    EXPECT_EQ(MenuLabels(Named<UIPopupField>(page, "RErhytlen")),
              (std::vector<std::string>{"*Phrase Length", "One Beat Repeating", "2 Beats Repeating",
                                        "3 Beats Repeating"}));
    const std::vector<std::string> texts = Texts(page);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rhythm Processing:"), texts.end());
    EXPECT_NE(generator->RhythmPreview(), nullptr);
    EXPECT_EQ(generator->RhythmEditor(), nullptr);
    CxMessage length(FourCC("RhLn"));
    length.AddInt32("length", 2);
    SendToGenerator(length);
    EXPECT_EQ(generator->WorkingPhrase()->definition.rgenerator->length, 2);

    // "Manual Editing" starts from the onsets shown; the rebuilt page draws it in the editable pattern.
    UIPopupField* rhythms = generator->RhythmPopup();
    ASSERT_NE(rhythms, nullptr);
    int32 manual = -1;
    for (int32 i = 0; i < rhythms->Menu()->CountItems(); ++i)
        if (UIMenuItem* item = rhythms->Menu()->ItemAt(i);
            item->Label() != nullptr && std::string(item->Label()) == "Manual Editing")
            manual = i;
    ASSERT_GE(manual, 0);
    CxMessage choose(FourCC("rhyt"));
    choose.AddInt32("selected_index", manual);
    SendToGenerator(choose);
    GeneratorDescriptor* rhythm = generator->WorkingPhrase()->definition.rgenerator.get();
    EXPECT_STREQ(rhythm->GetName(), "Manual Editing");
    EXPECT_GT(rhythm->slots[0].count, 0);
    Phrase* working = generator->WorkingPhrase();
    generator->BuildPropertiesPage(phrase);
    ASSERT_NE(generator->RhythmEditor(), nullptr);
    EXPECT_EQ(generator->WorkingPhrase(), working) << "edits survive rebuilds";
    EXPECT_STREQ(working->definition.rgenerator->GetName(), "Manual Editing");
    EXPECT_EQ(std::string(phrase->definition.rgenerator->GetName()), original) << "copy only";
}

namespace {

// The shared rhythm commands against a composition of their own: the dialogs are answered by the test.
struct SharedRhythmDialogs {
    SharedRhythmDialogs() {
        host.lockSong = [this]() -> Song* { return songGone ? nullptr : &song; };
        host.unlockSong = [](Song*) {};
        host.descriptor = [this]() -> GeneratorDescriptor* { return descriptorGone ? nullptr : &descriptor; };
        host.source = []() -> Phrase* { return nullptr; };
        host.record = [this](const char* text) { steps.push_back(text); };
        host.alert = [this](const char* text) { alerts.push_back(text); };
        host.ask = [this](const char* title, UIView* shown, std::function<void(int32)> reply) {
            titles.push_back(title);
            content.reset(shown);
            answer = std::move(reply);
        };
        host.rebuild = [this] { ++rebuilds; };
        DefineManualEditingGenerator(descriptor);
        descriptor.length = 2;
    }
    void Choose(const char* command, int32 groupId) {
        CxMessage item(kSharedRhythmPicked);
        item.AddInt32("groupid", groupId);
        if (command != nullptr)
            item.AddBool(command, true);
        RunSharedRhythmCommand(item, host);
    }
    template <typename T> T* Field(const char* name) {
        std::function<T*(UIView*)> walk = [&](UIView* view) -> T* {
            if (view->Name() != nullptr && std::string(view->Name()) == name)
                if (auto* found = dynamic_cast<T*>(view))
                    return found;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                if (T* found = walk(view->ChildAt(i)))
                    return found;
            return nullptr;
        };
        return content != nullptr ? walk(content.get()) : nullptr;
    }
    Song song;
    GeneratorDescriptor descriptor;
    SharedRhythmHost host;
    bool songGone = false;
    bool descriptorGone = false;
    std::vector<std::string> steps, alerts, titles;
    std::unique_ptr<UIView> content;
    std::function<void(int32)> answer;
    int32 rebuilds = 0;
};

} // namespace

TEST(SharedRhythmCommands, NewRhythmAsksForANameAndALengthAndRefusesATakenName) {
    SharedRhythmDialogs dialogs;
    const int32 pulse = dialogs.song.AddSharedRhythm(4, "Pulse", nullptr);
    const int32 count = dialogs.song.sharedRhythms.CountItems();
    dialogs.Choose("new", 0);
    ASSERT_EQ(dialogs.titles, std::vector<std::string>{"New Rhythm"});
    auto* name = dialogs.Field<UITextControlWin32>("labl");
    auto* length = dialogs.Field<ValueSlider>("length");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_STREQ(name->Text(), "New Shared Rhythm Name");
    EXPECT_EQ(length->value, 4);
    EXPECT_EQ(dialogs.rebuilds, 1) << "the choice itself";

    name->SetText("Pulse");
    dialogs.answer(1);
    EXPECT_EQ(dialogs.alerts, std::vector<std::string>{"Rhythm already exists with that name!"});
    EXPECT_EQ(dialogs.song.sharedRhythms.CountItems(), count);
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, 0);
    EXPECT_EQ(dialogs.rebuilds, 2);

    // A fresh name: eight beats, one onset per beat, the reference keeping its own length.
    dialogs.Choose("new", 0);
    dialogs.Field<UITextControlWin32>("labl")->SetText("Eights");
    dialogs.Field<ValueSlider>("length")->SetValue(8);
    dialogs.answer(1);
    ASSERT_EQ(dialogs.song.sharedRhythms.CountItems(), count + 1);
    const GeneratorDescriptor* eights = dialogs.song.FindSharedRhythm(pulse + 1);
    ASSERT_NE(eights, nullptr);
    ASSERT_EQ(eights->slots[0].count, 8);
    for (int32 beat = 0; beat < 8; ++beat) {
        EXPECT_EQ(eights->slots[0].Points()[beat].tick, beat * 256);
        EXPECT_EQ(eights->slots[0].Points()[beat].value, beat % 4 == 0 ? -1.0f : -2.0f)
            << "strong on 1 and 5";
    }
    EXPECT_EQ(eights->length, 8);
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, pulse + 1);
    EXPECT_EQ(dialogs.descriptor.length, 2);
    EXPECT_EQ(dialogs.steps, std::vector<std::string>{"Shared rhythm created"});

    // Cancel creates nothing and still has the panel rebuilt.
    const int32 before = dialogs.rebuilds;
    dialogs.Choose("new", 0);
    dialogs.answer(2);
    EXPECT_EQ(dialogs.song.sharedRhythms.CountItems(), count + 1);
    EXPECT_EQ(dialogs.rebuilds, before + 2);
}

TEST(SharedRhythmCommands, AnswersFindTheirTargetsAgain) {
    SharedRhythmDialogs dialogs;
    const int32 pulse = dialogs.song.AddSharedRhythm(4, "Pulse", nullptr);
    const int32 count = dialogs.song.sharedRhythms.CountItems();
    // An answer after the descriptor went creates the rhythm but sets nothing up.
    dialogs.Choose("new", 0);
    dialogs.Field<UITextControlWin32>("labl")->SetText("Later");
    dialogs.descriptorGone = true;
    dialogs.answer(1);
    EXPECT_EQ(dialogs.song.sharedRhythms.CountItems(), count + 1);
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, 0);
    // The rename and delete items name the rhythm the copy uses: each choice sets the copy up on it and
    // has the panel built again at once. An answer after the composition went does nothing at all.
    dialogs.descriptorGone = false;
    const int32 rebuilds = dialogs.rebuilds;
    dialogs.Choose("rename", pulse);
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, pulse);
    EXPECT_STREQ(dialogs.Field<UITextControlWin32>("labl")->Text(), "Pulse");
    dialogs.Field<UITextControlWin32>("labl")->SetText("Beat");
    dialogs.songGone = true;
    dialogs.answer(1);
    EXPECT_STREQ(dialogs.song.FindSharedRhythm(pulse)->explanation.Text(), "Pulse");
    // Renamed, it keeps its id and the copy takes the new name; the panel shows it.
    dialogs.songGone = false;
    dialogs.Choose("rename", pulse);
    dialogs.Field<UITextControlWin32>("labl")->SetText("Beat");
    dialogs.answer(1);
    EXPECT_STREQ(dialogs.song.FindSharedRhythm(pulse)->explanation.Text(), "Beat");
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, pulse);
    EXPECT_STREQ(dialogs.descriptor.GetName(), "Beat");
    // Cancel changes nothing and builds nothing again.
    dialogs.Choose("rename", pulse);
    dialogs.answer(2);
    EXPECT_STREQ(dialogs.song.FindSharedRhythm(pulse)->explanation.Text(), "Beat");
    EXPECT_EQ(dialogs.rebuilds, rebuilds + 4);
    // Deleted, it is gone from the composition and the copy plays a rhythm of its own, the same; either
    // answer builds the panel again.
    dialogs.Choose("delete", pulse);
    EXPECT_EQ(dialogs.titles.back(), "Delete Rhythm");
    dialogs.answer(2);
    EXPECT_NE(dialogs.song.FindSharedRhythm(pulse), nullptr);
    EXPECT_EQ(dialogs.rebuilds, rebuilds + 6);
    dialogs.Choose("delete", pulse);
    dialogs.answer(1);
    EXPECT_EQ(dialogs.song.FindSharedRhythm(pulse), nullptr);
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, 0);
    EXPECT_STREQ(dialogs.descriptor.GetName(), "Manual Editing");
    EXPECT_EQ(dialogs.descriptor.slots[0].count, 4);
    EXPECT_EQ(dialogs.rebuilds, rebuilds + 8);
    // Any other item makes the copy refer to its rhythm.
    const int32 beat = dialogs.song.AddSharedRhythm(4, "Beat", nullptr);
    dialogs.Choose(nullptr, beat);
    EXPECT_EQ(dialogs.descriptor.referencedRhythmId, beat);
    EXPECT_EQ(dialogs.steps, (std::vector<std::string>{"Shared rhythm created", "Shared rhythm renamed",
                                                       "Shared rhythm deleted"}));
}

TEST_F(PhraseGeneratorInspectorTest, ADroppedGeneratedDefinitionBecomesTheOnsetsItPlays) {
    // Alone, "Rodave Variruv" plays two three-note chords: two onsets over four beats.
    PhraseDefinition rodave;
    rodave.name = "Rodave Variruv";
    rodave.flags |= PhraseDefinition::kGenerated;
    rodave.generator = std::make_unique<GeneratorDescriptor>();
    GeneratorDescriptor rhythm;
    TakeDroppedRhythm(rhythm, rodave);
    EXPECT_STREQ(rhythm.GetName(), "Manual Editing");
    std::vector<int32> onsets;
    for (int32 i = 0; i < rhythm.slots[0].count; ++i)
        if (onsets.empty() || onsets.back() != rhythm.slots[0].Points()[i].tick)
            onsets.push_back(rhythm.slots[0].Points()[i].tick);
    EXPECT_EQ(onsets, (std::vector<int32>{0, 896}));
    EXPECT_EQ(rhythm.length, 4);

    // Dropped on the inspector's zone, a recorded rhythm replaces the working phrase's rhythm only.
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    Open(phrase);
    auto* zone = Named<UIView>(generator->GeneratorPage(), "rhythmdrop");
    ASSERT_NE(zone, nullptr);
    PhraseDefinition played;
    played.length = 512;
    played.AddNote(PhraseNote(128, 64, 60, -1));
    CxMessage drop(FourCC("DRph"));
    drop.AddPointer("phrase", &played);
    zone->MessageDropped(CxPoint(2, 2), &drop);
    const GeneratorDescriptor* own = generator->WorkingPhrase()->definition.rgenerator.get();
    EXPECT_STREQ(own->GetName(), "Manual Editing");
    ASSERT_GE(own->slots[0].count, 1);
    EXPECT_EQ(own->slots[0].Points()[0].tick, 128);
    EXPECT_STRNE(phrase->definition.rgenerator->GetName(), "Manual Editing");
}

// A MIDI file dropped on the Generator tab's rhythm zone gives the working phrase the onsets of its first
// notes; one without notes is refused with the red alert, and the rhythm stays.
TEST_F(PhraseGeneratorInspectorTest, AMidiFileDroppedOnTheRhythmZoneGivesItsOnsetsOrAnAlert) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const std::string original = phrase->definition.rgenerator->GetName();
    TempFolder files;
    const std::string empty = files / "empty.mid";
    const std::string notes = files / "notes.mid";
    MidiFixture::SaveRhythmDropFiles(empty, notes);
    const auto drop = [&](const std::string& path) {
        auto* zone = Named<UIView>(generator->GeneratorPage(), "rhythmdrop");
        if (zone == nullptr || !window.window->LockViews())
            return false;
        CxMessage file(FourCC("_DRP"));
        file.AddString("file", path.c_str());
        zone->MessageDropped(CxPoint(2, 2), &file);
        window.window->UnlockViews();
        return UIDriver::WaitIdle(window.window) && window.Settle();
    };
    const auto rhythm = [&] {
        return UnderViews([&] {
            const GeneratorDescriptor* own = generator->WorkingPhrase()->definition.rgenerator.get();
            std::string text = own->GetName();
            for (int32 i = 0; i < own->slots[0].count; ++i)
                text += " " + std::to_string(own->slots[0].Points()[i].tick);
            return text;
        });
    };
    const std::string before = rhythm();
    ASSERT_TRUE(drop(empty));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Notices().empty(); }));
    EXPECT_EQ(host.Alerts(), std::vector<std::string>{"empty.mid:\nEmpty tracks found in MIDI file"});
    EXPECT_EQ(rhythm(), before);
    ASSERT_TRUE(drop(notes));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return rhythm() == "Manual Editing 0 256"; })) << rhythm();
    EXPECT_EQ(std::string(phrase->definition.rgenerator->GetName()), original) << "the copy only";
    MidiImporter::FreeDropContext();
}

TEST_F(PhraseGeneratorInspectorTest, ApplyingADrawnSharedRhythmWritesTheOneTheCopyRefersTo) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    const int32 pulse = song.AddSharedRhythm(4, "Pulse", nullptr);
    const int32 eights = song.AddSharedRhythm(8, "Eights", nullptr);
    DefineSharedRhythmGenerator(*phrase->definition.rgenerator, *song.FindSharedRhythm(pulse), "Pulse");
    Open(phrase);
    ASSERT_NE(generator->RhythmEditor(), nullptr);
    ASSERT_NE(Named<UIControl>(generator->GeneratorPage(), "applyrg"), nullptr);
    const int32 pulsePoints = song.FindSharedRhythm(pulse)->slots[0].count;

    // A shared-rhythm item switches the copy to another shared rhythm; the rebuilt editor draws that one.
    CxMessage item(kSharedRhythmPicked);
    item.AddInt32("groupid", eights);
    SendToGenerator(item);
    ASSERT_EQ(generator->WorkingPhrase()->definition.rgenerator->referencedRhythmId, eights);
    generator->BuildPropertiesPage(phrase);
    ASSERT_NE(generator->RhythmEditor(), nullptr);
    Phrase* drawn = generator->RhythmEditor()->PhraseAt(0);
    ASSERT_NE(drawn, nullptr);
    drawn->definition.AddNote(PhraseNote(64, 32, 60, -1));

    // A message from an earlier editor, or without one, changes nothing and records nothing.
    for (PhraseEditorElement* editor :
         {static_cast<PhraseEditorElement*>(nullptr), generator->RhythmPreview()}) {
        CxMessage stale(FourCC("acRh"));
        stale.AddPointer("reditor", editor);
        SendToGenerator(stale);
    }
    EXPECT_EQ(Steps("Shared rhythm changed"), 0);

    CxMessage apply(FourCC("acRh"));
    apply.AddPointer("reditor", generator->RhythmEditor());
    SendToGenerator(apply);
    const GeneratorDescriptor* written = song.FindSharedRhythm(eights);
    std::vector<int32> ticks;
    for (int32 i = 0; i < written->slots[0].count; ++i)
        ticks.push_back(written->slots[0].Points()[i].tick);
    EXPECT_NE(std::find(ticks.begin(), ticks.end(), 64), ticks.end()) << "the drawn onset";
    EXPECT_EQ(written->length, 8);
    EXPECT_EQ(song.FindSharedRhythm(pulse)->slots[0].count, pulsePoints) << "the phrase's old rhythm";
    EXPECT_EQ(Steps("Shared rhythm changed"), 1);
}

// A pulse rhythm's three durations and three phases read as two rows in both inspectors, each slider
// writing its own parameter; without the group flag the sliders stand in ordinary rows.
TEST_F(PhraseGeneratorInspectorTest, PulseDurationsAndPhasesShowAsTwoRows) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    DefineSchillingersInterference(*phrase->definition.rgenerator);
    ASSERT_EQ(std::string(phrase->definition.rgenerator->definitions[0].key.Text()), "duration1");
    auto rows = [](UIView* page) {
        std::vector<std::pair<std::string, std::vector<int32>>> found;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* label = dynamic_cast<UILabelView*>(view);
                label != nullptr &&
                (std::string(label->Text()) == "Durations:" || std::string(label->Text()) == "Phases:")) {
                std::vector<int32> indexes;
                for (int32 i = 0; i < label->Control()->CountChildren(); ++i)
                    if (auto* slider = dynamic_cast<SliderControl*>(label->Control()->ChildAt(i))) {
                        int32 index = -1;
                        slider->Message()->FindInt32("cont", &index, 0);
                        indexes.push_back(index);
                    }
                found.emplace_back(label->Text(), indexes);
            }
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(page);
        return found;
    };
    const std::vector<std::pair<std::string, std::vector<int32>>> expected = {{"Durations:", {0, 2, 4}},
                                                                              {"Phases:", {1, 3, 5}}};
    Open(phrase);
    EXPECT_EQ(rows(generator->GeneratorPage()), expected);
    RefreshPage();
    EXPECT_EQ(rows(inspector->GeneratorPage()), expected);
    auto* first = Named<SliderControl>(inspector->GeneratorPage(), "uisc");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->MainText().Text(), "#1: %.0f");

    // The third phase slider writes parameter 5 of the copy.
    CxMessage phase = WorkingParameter(FourCC("Ge!!"), 5);
    phase.AddFloat("value", 7.0f);
    SendToGenerator(phase);
    float value = 0;
    int32 tick = 0, length = 0;
    generator->WorkingPhrase()->definition.rgenerator->GetPoint(5, 0, &tick, &value, &length);
    EXPECT_EQ(value, 7.0f);

    phrase->definition.rgenerator->definitions[0].flags &= ~0x100u;
    Open(phrase);
    const auto plain = rows(generator->GeneratorPage());
    ASSERT_EQ(plain.size(), 1u) << "the phases still group";
    EXPECT_EQ(plain[0].first, "Phases:");
}

// Rows by the flags 0x100 (opens) and 0x200 (closes): a rhythm generator's sliders share their row, each
// 80 to 130 pixels wide, and its check box defined between them stands above the row, in both inspectors;
// the narrow slider dragged to its end still writes its parameter. On the generator inspector's own page a
// phrase generator's check box joins the row and its sliders keep their width.
TEST_F(PhraseGeneratorInspectorTest, RowGroupsFitARhythmsSlidersAndLetAPhrasesControlsJoin) {
    // Texts drawn for the pictures.
    const BuiltinFacesScope faces;
    ASSERT_GT(faces.faces, 0);
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    ASSERT_STRNE(phrase->definition.rgenerator->GetName(), "Manual Editing");
    struct Indexes {
        int32 opens, box, middle, closes;
    };
    auto define = [](GeneratorDescriptor& defined) {
        auto add = [&](const char* key, uint32 kind, uint32 flags) {
            ParameterDefinition definition;
            definition.key = key;
            definition.label = key;
            definition.kind = kind;
            definition.flags = flags;
            definition.minimum = 0;
            definition.maximum = 10;
            definition.format = "%.0f";
            return defined.AddParameter(definition, 2);
        };
        return Indexes{add("rowopens", kParameterSlider, 0x100), add("rowbox", kParameterCheckBox, 0),
                       add("rowmiddle", kParameterColoredSlider, 0),
                       add("rowcloses", kParameterSlider, 0x200)};
    };
    const Indexes rhythm = define(*phrase->definition.rgenerator);
    const Indexes own = define(*phrase->definition.generator);
    ASSERT_GE(rhythm.closes, 0);
    ASSERT_GE(own.closes, 0);

    // The controls of a generator's parameters on a page, by "cont": rhythm rows send 'G...'.
    struct Seen {
        bool shared = false;
        bool boxInRow = false;
        int32 boxAt = -1, rowAt = -1;
        std::vector<float> widths;
        CxPoint knob, end;
    };
    auto look = [](UIWindow* window, UIView* page, const Indexes& at, bool rhythmRows) {
        Seen seen;
        std::map<int32, UIView*> controls;
        std::function<void(UIView*)> find = [&](UIView* view) {
            const CxMessage* message = nullptr;
            if (auto* slider = dynamic_cast<SliderControl*>(view))
                message = slider->Message();
            else if (auto* control = dynamic_cast<UIControl*>(view))
                message = control->Message();
            int32 index = -1;
            if (message != nullptr && ((message->what >> 24) == 'G') == rhythmRows &&
                message->FindInt32("cont", &index, 0) == kCxOk)
                controls[index] = view;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                find(view->ChildAt(i));
        };
        if (!window->LockViews())
            return seen;
        find(page);
        auto control = [&](int32 index) { return controls.count(index) != 0 ? controls[index] : nullptr; };
        UIView* row = control(at.opens) != nullptr ? control(at.opens)->Parent() : nullptr;
        seen.shared = row != nullptr;
        for (int32 index : {at.opens, at.middle, at.closes}) {
            seen.shared = seen.shared && control(index) != nullptr && control(index)->Parent() == row;
            seen.widths.push_back(control(index) != nullptr ? control(index)->Frame().Width() : -1);
        }
        if (UIView* box = control(at.box)) {
            seen.boxInRow = box->Parent() == row;
            seen.boxAt = box->Parent()->IndexOfChild(box);
            seen.rowAt =
                row != nullptr && row->Parent() == box->Parent() ? box->Parent()->IndexOfChild(row) : -1;
        }
        if (auto* slider = dynamic_cast<SliderControl*>(control(at.closes))) {
            // Frames are in the window's coordinates.
            const CxRect frame = slider->Frame();
            const float y = frame.top + slider->BarHeight() / 2;
            seen.knob = CxPoint(frame.left + frame.Width() * slider->Position1(), y);
            seen.end = CxPoint(frame.right + 20, y);
        }
        window->UnlockViews();
        return seen;
    };
    auto fitted = [](const Seen& seen, const char* where) {
        EXPECT_TRUE(seen.shared) << where << ": the three sliders share the opening slider's row";
        for (float width : seen.widths) {
            EXPECT_GE(width, 80.0f) << where;
            EXPECT_LE(width, 130.0f) << where;
        }
        EXPECT_GE(seen.boxAt, 0) << where;
        EXPECT_LT(seen.boxAt, seen.rowAt) << where << ": the check box stands above the row";
    };
    auto dragToEnd = [](UIWindow* window, const Seen& seen, const std::function<float()>& stored) {
        EXPECT_TRUE(UIDriver::Drag(window, seen.knob, seen.end, 5));
        EXPECT_TRUE(UIDriver::WaitIdle(window));
        float value = -1;
        if (window->LockViews()) {
            value = stored();
            window->UnlockViews();
        }
        return value;
    };
    {
        TestWindow window(700, 900);
        ClosesFirst closesFirst{generator, window};
        ASSERT_TRUE(ShowGeneratorPage(window, phrase));
        const Seen rows = look(window.window, generator->GeneratorPage(), rhythm, true);
        fitted(rows, "the generator inspector's rhythm");
        const Seen phraseRows = look(window.window, generator->GeneratorPage(), own, false);
        EXPECT_TRUE(phraseRows.shared);
        EXPECT_TRUE(phraseRows.boxInRow) << "a phrase generator's check box joins the row";
        for (float width : phraseRows.widths)
            EXPECT_EQ(width, ParameterSliderWidth());
        Screenshot shot;
        shot.pixels = window.native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot("generator-inspector-row-group", shot));
        EXPECT_EQ(dragToEnd(window.window, rows,
                            [&] {
                                return generator->WorkingPhrase()->definition.rgenerator->GetValueAt(
                                    rhythm.closes, 0);
                            }),
                  10.0f);
    }
    {
        TestWindow window(700, 900);
        ClosesFirst closesFirst{inspector, window};
        ASSERT_TRUE(ShowGeneratorTab(window));
        const Seen rows = look(window.window, inspector->GeneratorPage(), rhythm, true);
        fitted(rows, "the phrase inspector's rhythm");
        Screenshot shot;
        shot.pixels = window.native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot("phrase-inspector-rhythm-row-group", shot));
        EXPECT_EQ(dragToEnd(window.window, rows,
                            [&] {
                                std::lock_guard edit(inspector->EditLock());
                                return inspector->EditedPhrase().definition.rgenerator->GetValueAt(
                                    rhythm.closes, 0);
                            }),
                  10.0f);
    }
}

// Split sliders and the track and phrase choices of a rhythm, built alike by both inspectors.
TEST_F(PhraseGeneratorInspectorTest, SplitSlidersAndTrackAndPhraseChoicesShowAndStore) {
    Phrase* phrase = AddGenerated("Generic Generator", 4 * 256, 1152);
    ASSERT_NE(phrase, nullptr);
    auto count = [](UIView* page, const char* name) {
        int32 found = 0;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (view->Name() != nullptr && std::string(view->Name()) == name)
                ++found;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(page);
        return found;
    };
    Open(phrase);
    RefreshPage();
    for (UIView* page : {generator->GeneratorPage(), inspector->GeneratorPage()}) {
        EXPECT_EQ(count(page, "uisc3"), 2) << "note repetition, polyphony";
        EXPECT_EQ(count(page, "uisc2"), 1) << "note usage";
    }
    auto* three = Named<ThreeValueSlider>(generator->GeneratorPage(), "uisc3");
    ASSERT_NE(three, nullptr);
    CxMessage split = WorkingParameter(FourCC("ge3!"), 1);
    split.AddFloat("value1", 20.0f);
    split.AddFloat("value2", 30.0f);
    split.AddFloat("value3", 50.0f);
    SendToGenerator(split);
    float value = 0;
    int32 tick = 0, length = 0;
    generator->WorkingPhrase()->definition.generator->GetPoint(1, 2, &tick, &value, &length);
    EXPECT_EQ(value, 50.0f);

    // A rhythm whose first parameters name a track and an earlier phrase.
    Track* second = song.CreateTrack(nullptr, 0);
    ASSERT_NE(second, nullptr);
    second->SetName("Bass");
    Phrase* earlier = phrase;
    earlier->definition.name = "Intro";
    earlier->selected = false;
    phrase = AddGenerated("Arpeggiator", 4 * 256, 2560);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* rhythm = phrase->definition.rgenerator.get();
    ASSERT_NE(rhythm, nullptr);
    DefineSchillingersInterference(*rhythm);
    rhythm->definitions[0].kind = kParameterTrackChoice;
    rhythm->definitions[0].label = "Track";
    rhythm->definitions[0].help = "ids";
    rhythm->definitions[1].kind = kParameterPhraseChoice;
    rhythm->definitions[1].label = "Phrase";
    rhythm->definitions[1].help = "ids";
    rhythm->SetValueAt(0, second->GetId(), float(second->GetId()));
    auto entries = [](UIPopupField* field) {
        std::vector<std::string> out;
        for (int32 i = 0; field != nullptr && i < field->Menu()->CountItems(); ++i) {
            UIMenuItem* item = field->Menu()->ItemAt(i);
            out.push_back(std::string(item->IsMarked() ? "*" : "") + (item->IsEnabled() ? "" : "-") +
                          item->Label());
        }
        return out;
    };
    auto fields = [](UIView* page) {
        std::vector<UIPopupField*> out;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* field = dynamic_cast<UIPopupField*>(view);
                field != nullptr && field->HelpText() != nullptr && std::string(field->HelpText()) == "ids")
                out.push_back(field);
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(page);
        return out;
    };
    Open(phrase);
    RefreshPage();
    const std::string own = std::string("-1: ") + track->GetDisplayName().Text();
    for (UIView* page : {generator->GeneratorPage(), inspector->GeneratorPage()}) {
        const std::vector<UIPopupField*> shown = fields(page);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(entries(shown[0]), (std::vector<std::string>{own, "*2: Bass"}));
        EXPECT_EQ(entries(shown[1]), std::vector<std::string>{"1: Intro @ 5.5"});
    }
    CxMessage pick = WorkingParameter(FourCC("GeP!"), 1);
    pick.AddInt32("phraseid", earlier->id);
    SendToGenerator(pick);
    generator->WorkingPhrase()->definition.rgenerator->GetPoint(1, 0, &tick, &value, &length);
    EXPECT_EQ(tick, earlier->id);
    EXPECT_EQ(value, float(earlier->id));
    CxMessage phrasePick = Parameter(FourCC("GeT!"), 0);
    phrasePick.AddInt32("trackid", track->GetId());
    ASSERT_TRUE(SendAndSettle(phrasePick));
    inspector->EditedPhrase().definition.rgenerator->GetPoint(0, 0, &tick, &value, &length);
    EXPECT_EQ(tick, track->GetId()) << "the phrase inspector stores the choice too";
}

// A Markov rule's contour: the notes stand on the levels its last three digits name, the step to the next
// note drawn red; other endings stand all on top, other labels draw nothing.
TEST(MarkovPicture, NotesStandOnTheLevelsOfTheRulesEnding) {
    // Line box 21 rounds down to 20: steps of 12, a 32 by 20 picture.
    struct Case {
        const char* label;
        int32 y[3];
    };
    const Case cases[] = {{"Markov211", {4, 10, 10}}, {"Markov135", {16, 10, 4}}, {"Markov999", {4, 4, 4}}};
    for (const Case& c : cases) {
        std::unique_ptr<CxBufferWindow> picture = MarkovPictureBitmap(c.label, 21);
        ASSERT_NE(picture, nullptr) << c.label;
        EXPECT_EQ(picture->Width(), 32);
        EXPECT_EQ(picture->Height(), 20);
        EXPECT_EQ(picture->PixelAt(CxPoint(4, c.y[0])), 0xFF000000u) << c.label;
        EXPECT_EQ(picture->PixelAt(CxPoint(16, c.y[1])), 0xFF000000u) << c.label;
        EXPECT_EQ(picture->PixelAt(CxPoint(28, c.y[2])), 0xFFFF0000u) << c.label;
    }
    std::unique_ptr<CxBufferWindow> flat = MarkovPictureBitmap("Markov211", 21);
    EXPECT_EQ(flat->PixelAt(CxPoint(22, 10)) & 0x00FFFFFFu, 0x00FF0000u) << "the step to the next note";
    EXPECT_EQ(flat->PixelAt(CxPoint(0, 19)), 0xFFAAAAAAu) << "the gradient starts grey";
    EXPECT_EQ(MarkovPictureBitmap("Weight", 21), nullptr);
}

TEST_F(PhraseGeneratorInspectorTest, BothInspectorsShowTheMelodyRulesContours) {
    Phrase* phrase = AddGenerated("Markov Melody Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    auto pictures = [](UIView* page) {
        int32 found = 0;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (auto* image = dynamic_cast<UIImageView*>(view);
                image != nullptr && image->HelpText() != nullptr &&
                std::string(image->HelpText()) == "Movement based on last two notes.")
                ++found;
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(page);
        return found;
    };
    Open(phrase);
    RefreshPage();
    EXPECT_EQ(pictures(generator->GeneratorPage()), 12);
    EXPECT_EQ(pictures(inspector->GeneratorPage()), 12);
}

TEST_F(PhraseInspectorTest, AnUnappliedEditIsOfferedBeforeTheSelectionMovesOn) {
    // The page follows the selection while it is shown.
    TestWindow window(420, 700);
    ClosesFirst closeFirst{inspector, window};
    Phrase* first = AddGenerated("Arpeggiator", 4 * 256);
    Phrase* second = AddGenerated("Arpeggiator", 4 * 256, 4 * 256, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(ShowGeneratorTab(window));
    const int32 keyrange = first->definition.generator->FindParameter("keyrange");
    auto moveOn = [&](Phrase* from, Phrase* to) {
        // The looper reads the selection as it rebuilds the page: under the views and the composition.
        if (!host.LockViews())
            return false;
        Song* locked = host.LockSong();
        from->selected = false;
        to->selected = true;
        host.UnlockSong(locked);
        host.UnlockViews();
        CxMessage changed(UIPhraseInspector::kEvent);
        changed.AddString("name", "songeditor:PhraseSelectionChanged");
        Send(changed);
        return UIDriver::WaitUntil(
            [&] { return UnderViews([&] { return inspector->EditedSource() == to; }); });
    };
    struct Case {
        bool ask;
        bool yes;
        int32 questions;
        float applied;
    };
    int32 asked = 0;
    for (const Case& c : {Case{false, true, 0, 3}, Case{true, false, 1, 3}, Case{true, true, 1, 9}}) {
        host.askApply = c.ask;
        host.answerYes = c.yes;
        RefreshPage();
        ASSERT_EQ(inspector->EditedSource(), first);
        CxMessage edit = Parameter(FourCC("ge!!"), keyrange);
        edit.AddFloat("value", 9);
        ASSERT_TRUE(SendAndSettle(edit));
        ASSERT_TRUE(moveOn(first, second));
        asked += c.questions;
        EXPECT_EQ(host.asked.load(), asked);
        Song* locked = host.LockSong();
        const float applied = first->definition.generator->GetValueAt(keyrange, 0);
        host.UnlockSong(locked);
        EXPECT_EQ(applied, c.applied) << c.ask << c.yes;
        // Back on the first phrase with nothing edited: no question.
        ASSERT_TRUE(moveOn(second, first));
        EXPECT_EQ(host.asked.load(), asked);
        first->definition.generator->SetValueAt(keyrange, 0, 3);
    }
}

TEST_F(PhraseGeneratorInspectorTest, BothInspectorsDrawRhythmsOnTheMainWindowsOneGrid) {
    host.sharedGrid = true;
    Phrase* phrase = AddHandDrawnRhythm({0, 2});
    ASSERT_NE(phrase, nullptr);
    RefreshPage();
    Open(phrase);
    ASSERT_NE(inspector->RhythmEditor(), nullptr);
    ASSERT_NE(generator->RhythmEditor(), nullptr);
    // "1/8 Triplet" pressed in the generator inspector: its pattern snaps to 85 ticks at once, the
    // phrase inspector's from its next build.
    auto* triplet = Named<UIControl>(generator->GeneratorPage(), "1/8 Triplet");
    ASSERT_NE(triplet, nullptr);
    triplet->Invoke();
    EXPECT_EQ(host.grid, 5);
    EXPECT_EQ(generator->RhythmEditor()->snapOverride, 85);
    inspector->RebuildGeneratorPanel();
    ASSERT_NE(inspector->RhythmEditor(), nullptr);
    EXPECT_EQ(inspector->RhythmEditor()->snapOverride, 85);
    EXPECT_EQ(inspector->rhythmSnapIndex, 2) << "the page's own index is not used";
    // A stored grid past the buttons counts as the last, "1/16 Triplet".
    host.grid = 9;
    inspector->RebuildGeneratorPanel();
    ASSERT_NE(inspector->RhythmEditor(), nullptr);
    EXPECT_EQ(inspector->RhythmEditor()->snapOverride, 42);
}

TEST_F(PhraseGeneratorInspectorTest, ADrumPhraseShowsOnsetsAndAPreviewNeedsAnInstrument) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    Open(phrase);
    EXPECT_NE(Named<SliderControl>(generator->GeneratorPage(), "uisc"), nullptr);
    host.previewsPlay = false;
    CxMessage preview(FourCC("PrVP"));
    SendToGenerator(preview);
    EXPECT_EQ(host.Notices(),
              std::vector<std::string>{"Current instrument not found. Please select a track."});

    track->SetKind(Track::kDrumTrack);
    Open(phrase);
    EXPECT_EQ(Named<SliderControl>(generator->GeneratorPage(), "uisc"), nullptr) << "no parameter rows";
    ASSERT_NE(generator->PhrasePreview(), nullptr);
    const PhraseDefinition& shown = generator->WorkingPhrase()->definition;
    for (int32 i = 1; i < shown.CountNotes(); ++i)
        EXPECT_NE(shown.NoteAt(i).startbeat, shown.NoteAt(i - 1).startbeat) << "one note per onset";
}

// "Preview" is a square toggle: clicked, it plays the working phrase and stays lit; when the preview has
// played out it goes dark, and a click that plays nothing (no instrument) leaves it dark.
TEST_F(PhraseGeneratorInspectorTest, ThePreviewToggleIsLitOnlyWhileTheWorkingPhrasePlays) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(700, 1000);
    ClosesFirst closeFirst{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const auto toggle = [&] { return Named<UIControl>(generator->GeneratorPage(), "previewm"); };
    const CxRect face = UnderViews([&] { return toggle() != nullptr ? toggle()->Frame() : CxRect(); });
    ASSERT_NE(UnderViews(toggle), nullptr);
    EXPECT_EQ(UnderViews([&] { return toggle()->Style(); }), UIControl::kToggle);
    EXPECT_EQ(face.Width(), 23);
    EXPECT_EQ(face.Height(), 23);
    const auto lit = [&] { return UnderViews([&] { return toggle()->Value(); }); };
    ASSERT_TRUE(UIDriver::Click(window.window, face.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Previewed().empty(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(lit(), 1);

    // Played out: the preview's end reaches the page that plays previews, and this toggle with it.
    host.previewPlaying = false;
    CxMessage ended(FourCC("PrVe"));
    inspector->PostMessage(&ended, true, 0);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return lit() == 0; }));

    host.previewsPlay = false;
    ASSERT_TRUE(UIDriver::Click(window.window, face.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !host.Notices().empty(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(lit(), 0);
}

// "Preview" hears a drum track's phrase through the track's drum map, as the track plays it; a melodic
// track's without one.
TEST_F(PhraseGeneratorInspectorTest, ThePreviewPlaysThroughTheDrumMapOfADrumTrack) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    Open(phrase);
    CxMessage preview(FourCC("PrVP"));
    SendToGenerator(preview);
    EXPECT_EQ(host.previewDrumMap, "(none)");
    SendToGenerator(preview);
    ASSERT_FALSE(host.previewPlaying);

    DrumMap kit;
    DrumMap::CopyName(kit.name, "Kit");
    track->SetKind(Track::kDrumTrack);
    track->SetDrumMap(kit);
    Open(phrase);
    SendToGenerator(preview);
    EXPECT_TRUE(host.previewPlaying);
    EXPECT_EQ(host.previewDrumMap, "Kit");
}

// With shared rhythms on, the Generator tab's "Rhythm:" menu offers the composition's; choosing one makes
// the edited copy follow it (the composition's phrase waits for Apply).
TEST_F(PhraseInspectorTest, ASharedRhythmChosenInTheRhythmMenuBecomesTheCopysRhythm) {
    host.sharedRhythms = true;
    const int32 id = song.AddSharedRhythm(2, "Pulse", nullptr);
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(700, 900);
    ClosesFirst closes{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_EQ(inspector->EditedSource(), phrase);

    auto* rhythms = Named<UIPopupField>(inspector->GeneratorPage(), "rgens");
    ASSERT_NE(rhythms, nullptr);
    const CxMessage* pick = nullptr;
    for (int32 i = 0; pick == nullptr && i < rhythms->Menu()->CountItems(); ++i)
        if (UIMenu* submenu = rhythms->Menu()->ItemAt(i)->Submenu())
            for (int32 j = 0; pick == nullptr && j < submenu->CountItems(); ++j)
                if (const CxMessage* message = submenu->ItemAt(j)->Message();
                    message != nullptr && message->what == FourCC("RGrp") &&
                    std::string(submenu->ItemAt(j)->Label()).rfind("Pulse", 0) == 0)
                    pick = message;
    ASSERT_NE(pick, nullptr) << "the shared rhythm is offered";
    CxMessage chosen(*pick);
    ASSERT_TRUE(SendAndSettle(chosen));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    {
        std::lock_guard edit(inspector->EditLock());
        ASSERT_NE(inspector->EditedPhrase().definition.rgenerator, nullptr);
        EXPECT_EQ(inspector->EditedPhrase().definition.rgenerator->referencedRhythmId, id);
    }
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    EXPECT_NE(phrase->definition.rgenerator->referencedRhythmId, id);

    // A drawn shared rhythm is edited in place; "Apply Changes To Shared Rhythm" writes the pattern into
    // the composition's shared rhythm as one step.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        window.window->LockViews();
        const bool built = Named<UIControl>(inspector->GeneratorPage(), "applyrg") != nullptr;
        window.window->UnlockViews();
        return built;
    }));
    // The menu built again marks the shared rhythm the copy now plays, and only it.
    ASSERT_TRUE(window.window->LockViews());
    std::vector<std::string> marked;
    if (auto* field = Named<UIPopupField>(inspector->GeneratorPage(), "rgens"))
        for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
            if (UIMenu* submenu = field->Menu()->ItemAt(i)->Submenu())
                for (int32 j = 0; j < submenu->CountItems(); ++j)
                    if (submenu->ItemAt(j)->IsMarked())
                        marked.push_back(submenu->ItemAt(j)->Label());
    window.window->UnlockViews();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].rfind("Pulse", 0), 0u) << marked[0];
    ASSERT_TRUE(window.Settle() && window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    auto* editor = Named<PhraseEditorElement>(inspector->GeneratorPage(), "rhythm_editing");
    auto* apply = Named<UIControl>(inspector->GeneratorPage(), "applyrg");
    ASSERT_NE(editor, nullptr);
    auto* previewButton = Named<UIControl>(inspector->GeneratorPage(), "previewr");
    ASSERT_NE(previewButton, nullptr);
    ASSERT_NE(apply, nullptr);
    // A shared pattern's two buttons stand side by side in one row under the pattern.
    EXPECT_EQ(previewButton->Parent(), apply->Parent());
    EXPECT_NE(apply->Parent(), editor->Parent());
    Phrase* drawn = editor->PhraseAt(0);
    ASSERT_EQ(Starts(drawn->definition), (std::vector<int32>{0, 256}));
    float left0 = 0, left1 = 0, top = 0, right = 0, bottom = 0;
    editor->NoteRect(drawn, drawn->definition.NoteAt(0), &left0, &top, &right, &bottom);
    editor->NoteRect(drawn, drawn->definition.NoteAt(1), &left1, &top, &right, &bottom);
    const CxRect applyFrame = apply->Frame();
    window.window->UnlockViews();
    // A new note half way between the two.
    ASSERT_TRUE(UIDriver::DoubleClick(window.window, CxPoint((left0 + left1) / 2 + 2, (top + bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(song.FindSharedRhythm(id)->slots[0].count, 2) << "nothing is shared before Apply";
    ASSERT_TRUE(UIDriver::Click(window.window, applyFrame.Center()));
    // The step is recorded once the write under the composition's lock is over: the rhythm is read after
    // it, not half written.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<std::string> steps = host.History();
        return !steps.empty() && steps.back() == "Shared rhythm changed";
    }));
    EXPECT_EQ(song.FindSharedRhythm(id)->slots[0].count, 3);
    EXPECT_EQ(song.FindSharedRhythm(id)->flags & 0x40000u, 0u) << "the changed flag is cleared again";
}

// The "Shared Rhythms" commands as the Generator tab's "Rhythm:" menu gives them: while a command's dialog
// is open the menu shows the rhythm the copy plays, not the command; Enter in the name field answers
// nothing; a renamed rhythm is offered under its new name; Cancel keeps the copy's edits and a deleted
// rhythm leaves the copy playing a rhythm of its own, its other edits kept.
TEST_F(PhraseInspectorTest, TheSharedRhythmCommandsShowTheRhythmAndKeepTheCopysEdits) {
    int32 id = 0;
    Phrase* phrase = AddOnSharedEuclideanRhythm(&id);
    ASSERT_NE(phrase, nullptr);
    const std::set<int32> onsets = Onsets(phrase->processed);
    TestWindow window(700, 900);
    ClosesFirst closes{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_EQ(inspector->EditedSource(), phrase);
    // An edit on the copy, not applied.
    const int32 keyrange = phrase->definition.generator->FindParameter("keyrange");
    ASSERT_GE(keyrange, 0);
    const float own = phrase->definition.generator->GetValueAt(keyrange, 0);
    CxMessage edit = Parameter(FourCC("ge!!"), keyrange);
    edit.AddFloat("value", own + 2);
    edit.AddInt32("event", 2);
    ASSERT_TRUE(SendAndSettle(edit));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.Settle());
    const auto copyKeyrange = [&] {
        std::lock_guard lock(inspector->EditLock());
        return inspector->EditedPhrase().definition.generator->GetValueAt(keyrange, 0);
    };
    ASSERT_EQ(copyKeyrange(), own + 2);
    const auto face = [&] {
        return UnderViews([&] {
            auto* field = Named<UIPopupField>(inspector->GeneratorPage(), "rgens");
            return std::string(field != nullptr && field->Label() != nullptr ? field->Label() : "");
        });
    };
    const std::string shown = face();
    ASSERT_EQ(shown.rfind("Even", 0), 0u) << shown;
    std::vector<std::string> steps = host.History();
    // Chooses the "Shared Rhythms" item and waits for its dialog; the dialog, or null.
    const auto choose = [&](const std::string& item) -> UIInspector* {
        const CxPoint at = UnderViews([&] {
            auto* field = Named<UIPopupField>(inspector->GeneratorPage(), "rgens");
            return field != nullptr ? viewsearch::Centre(field) : CxPoint();
        });
        window.native->InjectMotion(int32(at.x), int32(at.y), 0);
        window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
        if (!UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }) ||
            !UIDriver::ChooseMenuItem("Shared Rhythms>" + item))
            return nullptr;
        UIInspector* dialog = UserInputShown();
        if (dialog == nullptr || !UIDriver::WaitUntil([&] {
                return inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
            }) ||
            !UIDriver::WaitIdle(window.window) || !window.Settle())
            return nullptr;
        return dialog;
    };
    const auto answer = [&](UIInspector* dialog, const char* button) {
        const CxPoint at =
            UnderViews([&] { return viewsearch::Centre(dialog->Link().panelView->FindChild(button)); });
        return UIDriver::Click(window.window, at) &&
               UIDriver::WaitUntil([] { return Context::Find("userinput") == nullptr; }) &&
               UIDriver::WaitUntil([&] {
                   return inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
               }) &&
               UIDriver::WaitIdle(window.window) && window.Settle();
    };
    const auto offered = [&] {
        return UnderViews([&] {
            std::vector<std::string> labels;
            if (auto* field = Named<UIPopupField>(inspector->GeneratorPage(), "rgens"))
                for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
                    if (UIMenu* submenu = field->Menu()->ItemAt(i)->Submenu())
                        for (int32 j = 0; j < submenu->CountItems(); ++j)
                            if (submenu->ItemAt(j)->Label() != nullptr)
                                labels.push_back(submenu->ItemAt(j)->Label());
            return labels;
        });
    };

    UIInspector* rename = choose("Rename 'Even'...");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(face(), shown) << "the menu shows the rhythm again";
    auto* name = UnderViews(
        [&] { return static_cast<UITextControlWin32*>(rename->Link().panelView->FindChild("labl")); });
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return name->IsEditOpen(); }));
    EXPECT_TRUE(UIDriver::Key(window.window, 0xFF08));
    EXPECT_TRUE(UIDriver::TypeText(window.window, "Beat"));
    EXPECT_TRUE(UIDriver::Key(window.window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(Context::Find("userinput"), rename) << "Enter answers nothing";
    EXPECT_STREQ(song.FindSharedRhythm(id)->explanation.Text(), "Even");
    ASSERT_TRUE(answer(rename, "OK"));
    EXPECT_STREQ(song.FindSharedRhythm(id)->explanation.Text(), "Beat");
    const std::vector<std::string> renamed = offered();
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), "Rename 'Beat'..."), renamed.end());
    EXPECT_EQ(face().rfind("Beat", 0), 0u) << face();

    UIInspector* remove = choose("Delete Shared Rhythm...");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(face().rfind("Beat", 0), 0u) << face();
    ASSERT_TRUE(answer(remove, "Cancel"));
    EXPECT_NE(song.FindSharedRhythm(id), nullptr);
    EXPECT_EQ(copyKeyrange(), own + 2) << "Cancel keeps the copy's edits";

    remove = choose("Delete Shared Rhythm...");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(answer(remove, "OK"));
    EXPECT_EQ(song.FindSharedRhythm(id), nullptr);
    EXPECT_EQ(phrase->definition.rgenerator->referencedRhythmId, 0);
    EXPECT_EQ(copyKeyrange(), own + 2) << "the copy keeps its other edits";
    {
        std::lock_guard lock(inspector->EditLock());
        const GeneratorDescriptor* rhythm = inspector->EditedPhrase().definition.rgenerator.get();
        ASSERT_NE(rhythm, nullptr);
        EXPECT_EQ(rhythm->referencedRhythmId, 0);
        EXPECT_STREQ(rhythm->GetName(), "Euclidean Rhythm") << "a copy of the deleted rhythm";
        EXPECT_EQ(Onsets(inspector->EditedPhrase().processed), onsets) << "it sounds the same";
    }
    const std::vector<std::string> left = offered();
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& label) {
                                return label.rfind("Beat", 0) == 0 || label == "Delete Shared Rhythm...";
                            }),
              0);
    EXPECT_NE(std::find(left.begin(), left.end(), "New Shared Rhythm..."), left.end());
    steps.insert(steps.end(), {"Shared rhythm renamed", "Shared rhythm deleted"});
    EXPECT_EQ(host.History(), steps);
}

// The strum options pop-up opens over the strum grid for the copy shown; once another phrase's copy takes
// its place the pop-up closes, so none of its controls edits a copy it was not opened for.
TEST_F(PhraseInspectorTest, TheStrumOptionsCloseWhenAnotherCopyTakesThePage) {
    Phrase* first = AddGenerated("Strum Pattern Generator", 4 * 256);
    Phrase* second = AddGenerated("Strum Pattern Generator", 4 * 256, 1024, false);
    ASSERT_NE(second, nullptr);
    FillStrumPattern(*first->definition.generator, {}, 0);
    TestWindow window(700, 900);
    ClosesFirst closes{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_EQ(inspector->EditedSource(), first);
    ASSERT_TRUE(window.window->LockViews());
    UIControl* options = Named<UIControl>(inspector->GeneratorPage(), "strumoptions");
    const CxRect frame = options != nullptr ? options->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(options, nullptr);
    const int32 layers = window.window->CountLayers();
    {
        // The press opens the pop-up on the mouse worker while the window thread paints. The click is
        // injected whole: a window that paints without pause never looks settled, so only the pop-up is
        // waited for here, and the window's rest once the painting has stopped.
        PaintingThread painting(window.window, nullptr);
        NativeWindowHeadless* native = UIDriver::Headless(window.window);
        ASSERT_NE(native, nullptr);
        native->InjectClicks(int32((frame.left + frame.right) / 2), int32((frame.top + frame.bottom) / 2), 1,
                             1, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            UIViewLock lock(window.window);
            return inspector->StrumOptionsLayer() != nullptr;
        }));
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(window.window->CountLayers(), layers + 1);

    first->selected = false;
    second->selected = true;
    CxMessage refresh(UIPhraseInspector::kRefreshPage);
    Send(refresh);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return UnderViews([&] { return inspector->EditedSource() == second; }); }));
    EXPECT_EQ(inspector->StrumOptionsLayer(), nullptr);
    EXPECT_EQ(window.window->CountLayers(), layers);
}

// The strum options' fields are 16-bit value fields: a click on the upper arrow of "Hard Strum
// Velocity:" raises it by one, and its one change regenerates the copy with the new velocity.
TEST_F(PhraseInspectorTest, AStrumOptionsArrowOrTypedNoteNameEditsItsSixteenBitField) {
    Phrase* phrase = AddGenerated("Strum Pattern Generator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    FillStrumPattern(*phrase->definition.generator, {}, 0);
    TestWindow window(700, 900);
    ClosesFirst closes{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    ASSERT_TRUE(window.window->LockViews());
    UIControl* options = Named<UIControl>(inspector->GeneratorPage(), "strumoptions");
    const CxRect frame = options != nullptr ? options->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(UIDriver::Click(window.window,
                                CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return inspector->StrumOptionsLayer() != nullptr;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window) && window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    auto* hard = dynamic_cast<ShortValueSlider*>(window.window->FindView("strumhard"));
    const CxRect face = hard != nullptr ? hard->FaceRect() : CxRect();
    const int16 before = hard != nullptr ? hard->value : 0;
    window.window->UnlockViews();
    ASSERT_NE(hard, nullptr);
    EXPECT_EQ(before, 120);
    const CxPoint upper(face.right - 3, face.top + 2);
    ASSERT_EQ(hard->ArrowAt(upper), ShortValueSlider::kUpperArrow);
    ASSERT_TRUE(UIDriver::Click(window.window, upper));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    ASSERT_TRUE(window.window->LockViews());
    const int16 after = hard->value;
    window.window->UnlockViews();
    EXPECT_EQ(after, 121);
    // A note name typed into the palm mute keyswitch field becomes that keyswitch and regenerates.
    ASSERT_TRUE(window.window->LockViews());
    auto* keyswitch = dynamic_cast<ShortValueSlider*>(window.window->FindView("strummuteks"));
    const CxRect keyFace = keyswitch != nullptr ? keyswitch->FaceRect() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(keyswitch, nullptr);
    const uint64 requested = inspector->RegenerationsRequested();
    ASSERT_TRUE(
        UIDriver::Click(window.window, CxPoint(keyFace.left + 10, (keyFace.top + keyFace.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    for (int32 i = 0; i < 4; ++i)
        ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08)); // BackSpace
    ASSERT_TRUE(UIDriver::TypeText(window.window, "e2"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    const int32 e2 = strum_editor::ParseKeyswitch(CxString("E2"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return inspector->RegenerationsRequested() > requested &&
               inspector->RegenerationsApplied() == inspector->RegenerationsRequested();
    }));
    {
        std::lock_guard lock(inspector->EditLock());
        EXPECT_EQ(inspector->EditedPhrase().definition.generator->GetValueAt(4, 0), float(e2));
    }
    // "Cancel" closes the pop-up and keeps the change.
    ASSERT_TRUE(window.window->LockViews());
    UIView* cancel = window.window->FindView("Cancel");
    const CxRect cancelFrame = cancel != nullptr ? cancel->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint((cancelFrame.left + cancelFrame.right) / 2,
                                                       (cancelFrame.top + cancelFrame.bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window.window);
        return inspector->StrumOptionsLayer() == nullptr;
    }));
    std::lock_guard lock(inspector->EditLock());
    EXPECT_EQ(inspector->EditedPhrase().definition.generator->GetValueAt(1, 0), 121.0f);
}

// The rhythm zone's arrow, clicked on, follows the rhythm browser: a rhythm selected there becomes the
// copy's drawn rhythm; the arrow stays on through the tab's rebuilds and, clicked off, lets the browser go.
TEST_F(PhraseInspectorTest, TheRhythmZonesArrowFollowsTheRhythmBrowser) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    TestWindow window(700, 900);
    ClosesFirst closes{inspector, window};
    ASSERT_TRUE(ShowGeneratorTab(window));
    const auto arrow = [&] {
        ASSERT_TRUE(window.window->LockViews());
        auto* zone = Named<UIDropZone>(inspector->GeneratorPage(), "rhythmdrop");
        const CxRect frame = zone != nullptr ? zone->Frame() : CxRect();
        window.window->UnlockViews();
        ASSERT_NE(zone, nullptr);
        ASSERT_TRUE(zone->HasSwitch());
        ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(frame.right - UIDropZone::kSwitchSize / 2.0f,
                                                           frame.top + frame.Height() / 2)));
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    };
    arrow();
    ASSERT_NE(host.following, nullptr);
    ASSERT_TRUE(host.followed != nullptr);

    // A rhythm of three onsets selected in the browser.
    PhraseDefinition rhythm;
    for (const int32 beat : {0, 1, 3})
        rhythm.AddNote(PhraseNote(beat * 256, 128, 60, 100));
    rhythm.length = 1024;
    host.followed(rhythm);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard edit(inspector->EditLock());
        const GeneratorDescriptor* drawn = inspector->EditedPhrase().definition.rgenerator.get();
        return drawn != nullptr && std::string(drawn->GetName()) == "Manual Editing";
    }));
    // The browser hands its rhythms over on its own window's thread, the next one while the tab is still
    // being built again for the last.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    const std::function<void(const PhraseDefinition&)> take = UnderViews([&] { return host.followed; });
    const uint64 requested = inspector->RegenerationsRequested();
    std::thread browser([&] {
        for (int32 n = 0; n < 4; ++n)
            take(rhythm);
    });
    browser.join();
    // Each one builds the tab again and regenerates the copy.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const uint64 now = inspector->RegenerationsRequested();
        return now >= requested + 4 && inspector->RegenerationsApplied() == now;
    }));
    // The tab was built again: its new zone follows in the old one's place.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    ASSERT_TRUE(window.window->LockViews());
    auto* zone = Named<UIDropZone>(inspector->GeneratorPage(), "rhythmdrop");
    const bool on = zone != nullptr && zone->State() == 1;
    window.window->UnlockViews();
    EXPECT_TRUE(on);
    EXPECT_EQ(host.following, zone);
    // The arrow's state is the archived preference, so it is on again after a restart.
    EXPECT_EQ(inspector->rhythmArrowState, 1);

    arrow();
    EXPECT_EQ(host.following, nullptr);
    EXPECT_EQ(inspector->rhythmArrowState, 0);
}

// The phrase's restriction flags decide which of the buttons the page offers; a rhythm generator that
// regenerates brings "Regenerate!" back.
TEST_F(PhraseGeneratorInspectorTest, RestrictedPhrasesOfferFewerButtons) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    const uint32 flags = phrase->definition.flags;
    const uint32 rhythmFlags = phrase->definition.rgenerator->flags;
    struct Case {
        uint32 phraseFlags;
        uint32 rhythmFlags;
        bool regenerate;
        bool preview;
    };
    for (const Case& c : {Case{0, 0, true, true}, Case{0x8000, 0, true, false}, Case{0x800, 0, false, true},
                          Case{0x800, 0x20000, true, true}}) {
        phrase->definition.flags = (flags & ~0x8800u) | c.phraseFlags;
        phrase->definition.rgenerator->flags = (rhythmFlags & ~0x20000u) | c.rhythmFlags;
        Open(phrase);
        UIView* page = generator->GeneratorPage();
        EXPECT_EQ(Named<UIControl>(page, "regenp") != nullptr, c.regenerate) << std::hex << c.phraseFlags;
        EXPECT_EQ(Named<UIControl>(page, "previewm") != nullptr, c.preview) << std::hex << c.phraseFlags;
        EXPECT_NE(Named<UIControl>(page, "applyp"), nullptr);
    }
}

// The phrase generator inspector over a window, on a phrase playing a shared rhythm of a generator: the
// rhythm's slider, dragged, edits a copy of the shared rhythm, which the previews play at once; the
// composition's shared rhythm changes only by "Apply Changes To Shared Rhythm", one step after which the
// composition's phrase plays what the preview played.
TEST_F(PhraseGeneratorInspectorTest, ASharedRhythmsControlsEditACopyUntilApplied) {
    int32 id = 0;
    Phrase* phrase = AddOnSharedEuclideanRhythm(&id);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* shared = song.FindSharedRhythm(id);
    const std::set<int32> before = Onsets(phrase->processed);
    const int32 count = shared->FindParameter("density");
    ASSERT_GE(count, 0);
    const float stored = shared->GetValueAt(count, 0);

    TestWindow window(700, 900);
    ClosesFirst closes{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));

    // The rhythm's "Ge!!" slider of that parameter, and where its knob and the end of its bar are.
    SliderControl* slider = nullptr;
    CxPoint knob, end;
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_TRUE(HasText(Texts(generator->GeneratorPage()), "Shared rhythm: Even (Euclidean Rhythm)"));
    std::function<void(UIView*)> find = [&](UIView* view) {
        if (auto* candidate = dynamic_cast<SliderControl*>(view);
            candidate != nullptr && candidate->Message() != nullptr &&
            candidate->Message()->what == FourCC("Ge!!")) {
            int32 index = -1;
            candidate->Message()->FindInt32("cont", &index, 0);
            if (index == count)
                slider = candidate;
        }
        for (int32 i = 0; slider == nullptr && i < view->CountChildren(); ++i)
            find(view->ChildAt(i));
    };
    find(generator->GeneratorPage());
    if (slider != nullptr) {
        const CxRect frame = slider->Frame();
        const float y = frame.top + slider->BarHeight() / 2;
        knob = CxPoint(frame.left + frame.Width() * slider->Position1(), y);
        end = CxPoint(frame.right - 2, y);
    }
    auto* apply = Named<UIControl>(generator->GeneratorPage(), "applyrg");
    const CxRect applyFrame = apply != nullptr ? apply->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(slider, nullptr) << "the shared rhythm's parameter rows";
    ASSERT_NE(apply, nullptr);

    ASSERT_TRUE(UIDriver::Drag(window.window, knob, end, 5));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    std::set<int32> previewed;
    ASSERT_NE(generator->WorkingPhrase(), nullptr);
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(generator->WorkingPhrase()->definition.rgenerator->referencedRhythmId, id);
    EXPECT_EQ(generator->WorkingPhrase()->definition.rgenerator->parameterCount, 0) << "the reference";
    previewed = Onsets(generator->WorkingPhrase()->processed);
    PhraseEditorElement* preview = generator->RhythmPreview();
    const std::set<int32> rhythmShown = preview != nullptr && preview->PhraseAt(0) != nullptr
                                            ? Onsets(preview->PhraseAt(0)->definition)
                                            : std::set<int32>();
    window.window->UnlockViews();
    EXPECT_EQ(song.FindSharedRhythm(id)->GetValueAt(count, 0), stored) << "the composition's is unchanged";
    EXPECT_EQ(Onsets(phrase->processed), before);
    EXPECT_NE(previewed, before) << "the preview plays the edited copy";
    EXPECT_EQ(rhythmShown, previewed) << "the rhythm preview too";

    const size_t steps = host.History().size();
    ASSERT_TRUE(UIDriver::Click(window.window, applyFrame.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return host.History().size() == steps + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_GT(song.FindSharedRhythm(id)->GetValueAt(count, 0), stored);
    EXPECT_EQ(host.History().back(), "Shared rhythm changed");
    EXPECT_STREQ(song.FindSharedRhythm(id)->explanation.Text(), "Even");
    EXPECT_EQ(song.FindSharedRhythm(id)->sharedRhythmId, id);
    EXPECT_EQ(Onsets(phrase->processed), previewed) << "the composition plays what the preview played";
}

// In the phrase generator inspector a taken name is refused with the red alert, and a deleted shared rhythm
// leaves the working phrase playing a copy of it, which the rhythm preview shows.
TEST_F(PhraseGeneratorInspectorTest, ASharedRhythmsTakenNameAlertsAndADeletedOneLeavesACopy) {
    int32 id = 0;
    Phrase* phrase = AddOnSharedEuclideanRhythm(&id);
    ASSERT_NE(phrase, nullptr);
    song.AddSharedRhythm(4, "New Shared Rhythm Name", nullptr);
    const int32 count = song.sharedRhythms.CountItems();
    TestWindow window(700, 900);
    ClosesFirst closes{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const std::set<int32> onsets = UnderViews([&] {
        PhraseEditorElement* preview = generator->RhythmPreview();
        return preview != nullptr && preview->PhraseAt(0) != nullptr
                   ? Onsets(preview->PhraseAt(0)->definition)
                   : std::set<int32>();
    });
    ASSERT_FALSE(onsets.empty()) << "the rhythm preview";
    // The command item's message as the "Rhythm:" menu holds it, sent as its choice sends it; its dialog
    // answered with a click.
    const auto command = [&](const std::string& label, const char* button) {
        std::unique_ptr<CxMessage> item = UnderViews([&]() -> std::unique_ptr<CxMessage> {
            if (auto* field = Named<UIPopupField>(generator->GeneratorPage(), "rgens"))
                for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
                    if (UIMenu* submenu = field->Menu()->ItemAt(i)->Submenu())
                        for (int32 j = 0; j < submenu->CountItems(); ++j)
                            if (submenu->ItemAt(j)->Label() == label && submenu->ItemAt(j)->Message())
                                return std::make_unique<CxMessage>(*submenu->ItemAt(j)->Message());
            return nullptr;
        });
        if (item == nullptr)
            return false;
        window.window->PostMessageTo(item.get(), generator.get());
        UIInspector* dialog = UserInputShown();
        if (dialog == nullptr || !UIDriver::WaitIdle(window.window))
            return false;
        const CxPoint at =
            UnderViews([&] { return viewsearch::Centre(dialog->Link().panelView->FindChild(button)); });
        return UIDriver::Click(window.window, at) &&
               UIDriver::WaitUntil([] { return Context::Find("userinput") == nullptr; }) &&
               UIDriver::WaitIdle(window.window) && window.Settle();
    };
    ASSERT_TRUE(command("New Shared Rhythm...", "OK"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !host.Alerts().empty(); }));
    EXPECT_EQ(host.Alerts(), std::vector<std::string>{"Rhythm already exists with that name!"});
    EXPECT_EQ(song.sharedRhythms.CountItems(), count);

    ASSERT_TRUE(command("Delete Shared Rhythm...", "OK"));
    EXPECT_EQ(song.FindSharedRhythm(id), nullptr);
    const auto played = [&] {
        return UnderViews([&] {
            const GeneratorDescriptor* rhythm = generator->WorkingPhrase()->definition.rgenerator.get();
            PhraseEditorElement* preview = generator->RhythmPreview();
            return std::make_tuple(std::string(rhythm->GetName()), rhythm->referencedRhythmId,
                                   preview != nullptr && preview->PhraseAt(0) != nullptr
                                       ? Onsets(preview->PhraseAt(0)->definition)
                                       : std::set<int32>());
        });
    };
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return std::get<2>(played()) == onsets; }));
    EXPECT_EQ(played(), std::make_tuple(std::string("Euclidean Rhythm"), 0, onsets));
}

// A rhythm generator's choice pop-ups are the parameter panel's own: named "dat", their face right after
// the caption (no caption column of the generator page's 80 pixels), as wide as the page lets them; a
// choice in the bit pop-up toggles its bit.
TEST_F(PhraseGeneratorInspectorTest, ARhythmGeneratorsBitPopUpFitsItsCaptionAndTogglesTheChosenBit) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    phrase->definition.rgenerator = CreateRhythmGenerator("Bass Rhythm");
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    phrase->definition.flags |= PhraseDefinition::kHasRhythmGenerator | PhraseDefinition::kNeedsRegeneration;
    track->InvalidateAll(phrase, true);
    track->Update();
    const int32 insert = phrase->definition.rgenerator->FindParameter("insert");
    ASSERT_GE(insert, 0);
    ASSERT_EQ(phrase->definition.rgenerator->GetValueAt(insert, 0), 31.0f);
    TestWindow window(700, 900);
    ClosesFirst closes{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const CaptionedPopup seen =
        UnderViews([&] { return FindCaptionedPopup(generator->GeneratorPage(), "Patterns:"); });
    ASSERT_EQ(seen.name, "dat");
    int32 captionWidth = 0, captionHeight = 0;
    CxFontEngine::Instance()->StringWidth("Patterns:", &captionWidth, &captionHeight, nullptr);
    EXPECT_GT(seen.faceX, float(captionWidth)) << "the face follows the caption";
    EXPECT_LT(seen.faceX, 80.0f);
    EXPECT_EQ(seen.maxWidth, 1000.0f);
    EXPECT_EQ(seen.weight, 0.0f);

    window.native->InjectMotion(int32(seen.at.x), int32(seen.at.y), 0);
    window.native->InjectButton(int32(seen.at.x), int32(seen.at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(seen.at.x), int32(seen.at.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Two notes, 16th note (quarter beat) before and after beat"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return UnderViews([&] {
            return generator->WorkingPhrase()->definition.rgenerator->GetValueAt(insert, 0) == 29.0f;
        });
    })) << "bit 2 cleared";
}

// The generator page's choice pop-ups as a musician meets them: named "dat" for one choice and "msk" for
// bits, their faces at a caption column of 80 pixels, as wide as the page (at most 1000, no least width
// from their entries) at their own height; the bit pop-up asks for 100 pixels where a row keeps sizes. A
// choice on each stores its value in the working phrase.
TEST_F(PhraseGeneratorInspectorTest, ThePagesChoicePopUpsSpanThePageAndStoreTheChoiceMade) {
    const BuiltinFacesScope faces;
    ASSERT_GT(faces.faces, 0);
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* own = phrase->definition.generator.get();
    auto add = [own](const char* key, const char* label, uint32 kind, float value) {
        ParameterDefinition definition;
        definition.key = key;
        definition.label = label;
        definition.kind = kind;
        definition.flags = ParameterDefinition::kOneValue;
        return own->AddParameter(definition, value);
    };
    const int32 mode = add("mode", "Mode|Alpha|Beta|Gamma", kParameterChoice, 0);
    const int32 levels = add("levels", "Levels|#Off|Low|High", kParameterFlags, 4);
    ASSERT_GE(mode, 0);
    ASSERT_GE(levels, 0);
    TestWindow window(700, 900);
    ClosesFirst closes{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    Screenshot shot;
    shot.pixels = window.native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("generator-inspector-choice-popups", shot));
    struct Case {
        const char* caption;
        const char* name;
        float preferredWidth;
        const char* choice;
        int32 index;
        float stored;
    };
    for (const Case& c :
         {Case{"Mode:", "dat", -1, "Gamma", mode, 2.0f}, Case{"Levels:", "msk", 100, "Low", levels, 6.0f}}) {
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        float pageWidth = -1;
        const CaptionedPopup seen = UnderViews([&] {
            // The phrase preview spans the page's column.
            if (UIView* preview = generator->GeneratorPage()->FindChild("phrase_preview"); preview != nullptr)
                pageWidth = preview->Frame().Width();
            return FindCaptionedPopup(generator->GeneratorPage(), c.caption);
        });
        ASSERT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.faceX, 80.0f);
        EXPECT_EQ(seen.minWidth, 10.0f);
        EXPECT_EQ(seen.maxWidth, 1000.0f);
        ASSERT_GT(pageWidth, 300.0f);
        EXPECT_EQ(seen.frame.Width(), pageWidth) << "the pop-up takes the page's width";
        EXPECT_EQ(seen.frame.Height(), seen.preferredHeight);
        if (c.preferredWidth > 0) {
            EXPECT_EQ(seen.preferredWidth, c.preferredWidth);
        }

        window.native->InjectMotion(int32(seen.at.x), int32(seen.at.y), 0);
        window.native->InjectButton(int32(seen.at.x), int32(seen.at.y), UIDriver::kPrimary, true, 0);
        window.native->InjectButton(int32(seen.at.x), int32(seen.at.y), UIDriver::kPrimary, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
        ASSERT_TRUE(UIDriver::ChooseMenuItem(c.choice));
        const auto stored = [&] {
            return generator->WorkingPhrase()->definition.generator->GetValueAt(c.index, 0);
        };
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return UnderViews([&] { return stored() == c.stored; }); }))
            << UnderViews(stored);
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    }
}

// A row that a parameter opens and none closes never shows on the generator page, nor do the parameters it
// would hold; they keep no reference to a control, and the parameters before it show as ever.
TEST_F(PhraseGeneratorInspectorTest, ARowNeverClosedLeavesItsParametersOffThePage) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    GeneratorDescriptor* own = phrase->definition.generator.get();
    const int32 keyrange = own->FindParameter("keyrange");
    ASSERT_GE(keyrange, 0);
    auto add = [own](const char* key, uint32 kind, uint32 flags) {
        ParameterDefinition definition;
        definition.key = key;
        definition.label = key;
        definition.kind = kind;
        definition.flags = flags | ParameterDefinition::kOneValue;
        definition.maximum = 10;
        return own->AddParameter(definition, 1);
    };
    const int32 opens = add("opens", kParameterSlider, 0x100);
    const int32 box = add("inside", kParameterCheckBox, 0);
    ASSERT_GE(box, 0);
    TestWindow window(700, 900);
    ClosesFirst closes{generator, window};
    ASSERT_TRUE(ShowGeneratorPage(window, phrase));
    const std::set<int32> shown = UnderViews([&] {
        std::set<int32> found;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            const CxMessage* message = nullptr;
            if (auto* slider = dynamic_cast<SliderControl*>(view))
                message = slider->Message();
            else if (auto* control = dynamic_cast<UIControl*>(view))
                message = control->Message();
            int32 index = -1;
            if (message != nullptr && (message->what >> 24) == 'g' &&
                message->FindInt32("cont", &index, 0) == kCxOk)
                found.insert(index);
            for (int32 i = 0; i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(generator->GeneratorPage());
        return found;
    });
    EXPECT_EQ(shown.count(keyrange), 1u);
    EXPECT_EQ(shown.count(opens), 0u);
    EXPECT_EQ(shown.count(box), 0u);
    UnderViews([&] {
        const GeneratorDescriptor& working = *generator->WorkingPhrase()->definition.generator;
        EXPECT_NE(working.definitions[keyrange].extra, 0u);
        EXPECT_EQ(working.definitions[opens].extra, 0u);
        EXPECT_EQ(working.definitions[box].extra, 0u);
        return 0;
    });
}

// A state of the phrase's own history put back rewrites the composition's phrase: the Generator tab's
// copy follows it (it kept the generator of the state it was made from).
TEST_F(PhraseInspectorTest, AStatePutBackFromThePhrasesHistoryGivesTheTabANewCopy) {
    Phrase* phrase = AddGenerated("Arpeggiator", 4 * 256);
    ASSERT_NE(phrase, nullptr);
    const int32 keyrange = phrase->definition.generator->FindParameter("keyrange");
    ASSERT_GE(keyrange, 0);
    const float first = phrase->definition.generator->GetValueAt(keyrange, 0);
    Send(FourCC("rege"));
    phrase->definition.generator->SetValueAt(keyrange, 0, first + 5);
    Send(FourCC("rege"));
    RefreshPage();
    ASSERT_EQ(inspector->EditedSource(), phrase);
    EXPECT_EQ(inspector->EditedPhrase().definition.generator->GetValueAt(keyrange, 0), first + 5);
    Send(FourCC("frst"));
    ASSERT_EQ(phrase->definition.generator->GetValueAt(keyrange, 0), first);
    // The refresh the command schedules.
    RefreshPage();
    EXPECT_EQ(inspector->EditedPhrase().definition.generator->GetValueAt(keyrange, 0), first);
}
