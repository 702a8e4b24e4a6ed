#include "App/Browsers/UIRhythmSelector.h"

#include "App/Browsers/BrowserServices.h"
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint64 kRhythmViewFlags = 0xC81080A2;
constexpr int32 kRhythmViewMode = 3;
constexpr int32 kTicksPerBeat = 256;

} // namespace

UIRhythmSelector::UIRhythmSelector(const char* label)
    : UIView(UIView::kKindColumn, "rhythmselector", 0, 0.5f), mName(std::make_unique<CxString>(label)) {
    mDropZone = new UIDropZone(label != nullptr ? label : "", kPhraseDrag, kFileDrop, 0, 0);
    mDropZone->SetHelpText("Drop a rhythm pattern or phrase or a MIDI file here!");
    mDropZone->SetDropCallback([this](UIView*, CxMessage* message) { Dropped(message); });
    AddChild(mDropZone);
    mRhythmView = new PhraseEditorElement(kRhythmViewFlags, kRhythmViewMode);
    mRhythmView->SetName("UIRhythmSelector");
    mRhythmView->SetHelpText("Rhythm preview (not editable)");
    mRhythmView->SetVisibleRange(0, 4 * kTicksPerBeat);
    mRhythmView->SetMinRowCount(12);
    mRhythmView->SetHeight(19);
    mRhythmView->SetWidth(260);
    // Snap and grid follow the rhythm editor's grid, so a dropped rhythm shows on the lines it was made on.
    const auto& grid = BrowserServices::Get().rhythmGridTicks;
    const int32 ticks = std::clamp(grid ? grid() : kTicksPerBeat, 1, kTicksPerBeat);
    mRhythmView->SetSnap(ticks);
    mRhythmView->SetGrid(ticks);
    // The onsets are drawn against a one-note chord, so every row reads as a hit.
    const int16 onset[] = {0x40};
    const Chord rhythm = Chord::ChordFromNotes("rhythm", 1, onset, 0, -1, true);
    mRhythmView->SetChord(&rhythm);
    mRhythmView->SetSizeLimits(64, 6000, 19, 19, 0, 0.5f);
    AddChild(mRhythmView);
}

UIRhythmSelector::~UIRhythmSelector() {
    changed = nullptr;
    // The view lists the shown phrase without owning it.
    if (mRhythmView != nullptr)
        mRhythmView->ClearContents();
}

const char* UIRhythmSelector::RhythmName() const {
    return mName->Text();
}

void UIRhythmSelector::SetRhythmSlot(GeneratorDescriptor* descriptor, int32 slot) {
    mDescriptor = descriptor;
    mSlot = slot;
    ShowSlot();
}

void UIRhythmSelector::ShowSlot() {
    mRhythmView->ClearContents();
    mPhrase.reset();
    if (mDescriptor == nullptr)
        return;
    mShown = std::make_unique<PhraseDefinition>();
    mDescriptor->PointsToNotes(mSlot, *mShown);
    mPhrase = std::make_unique<Phrase>(mShown.get());
    // Whole beats over the rhythm: its length, or its last note's end when that lies beyond (a length kept
    // in whole beats can fall short of a rhythm 1.5 beats long).
    int32 length = std::max(1, mPhrase->Length());
    for (int32 i = 0; i < mShown->CountNotes(); ++i)
        length = std::max(length, mShown->NoteAt(i).startbeat + mShown->NoteAt(i).notelength);
    mRhythmView->SetVisibleRange(0, (length + kTicksPerBeat - 1) / kTicksPerBeat * kTicksPerBeat);
    mRhythmView->AddPhrase(mPhrase.get());
    mRhythmView->Invalidate(0);
}

bool UIRhythmSelector::Dropped(const CxMessage* message) {
    if (message == nullptr || mDescriptor == nullptr)
        return false;
    if (message->what == kFileDrop)
        return DroppedFile(message->GetString("file"));
    const auto* definition = static_cast<const PhraseDefinition*>(message->GetPointer("phrase"));
    if (definition == nullptr)
        return false;
    Apply(*definition);
    if (message->GetBool("delete_phrase"))
        delete definition;
    return true;
}

bool UIRhythmSelector::DroppedFile(const char* path) {
    UIWindow* window = Window();
    if (path == nullptr || path[0] == 0 || window == nullptr)
        return false;
    if (mReader == nullptr)
        mReader = std::make_unique<MidiDropReader>();
    MidiDropReader::Job job;
    job.path = path;
    job.absolute = true;
    GeneratorDescriptor* descriptor = mDescriptor;
    const int32 slot = mSlot;
    // The reader's alert names the file; so does the one for a file with no notes.
    const std::string file(path);
    const std::string empty = file.substr(file.find_last_of('/') + 1) + ":\nEmpty tracks found in MIDI file";
    mReader->Read(window, std::move(job), [this, descriptor, slot, empty](MidiDropReader::Result& result) {
        // Bound to another parameter meanwhile: the file was meant for the old one.
        if (mDescriptor != descriptor || mSlot != slot || mDescriptor == nullptr)
            return;
        const char* problem = !result.alert.empty()        ? result.alert.c_str()
                              : result.absolute == nullptr ? empty.c_str()
                                                           : nullptr;
        if (problem != nullptr) {
            if (BrowserServices::Get().alert)
                BrowserServices::Get().alert(problem);
            return;
        }
        Apply(result.absolute->definition);
    });
    return true;
}

int32 UIRhythmSelector::PendingFileDrops() const {
    return mReader != nullptr ? mReader->Pending() : 0;
}

bool UIRhythmSelector::Apply(const PhraseDefinition& definition) {
    const auto write = [&] { mDescriptor->SetPointsFromNotes(mSlot, definition, 0); };
    if (writeGuard)
        writeGuard(write);
    else
        write();
    mName = std::make_unique<CxString>(definition.name.Text());
    mDropZone->SetLabel(mName->Text());
    ShowSlot();
    if (changed)
        changed(this);
    return true;
}
