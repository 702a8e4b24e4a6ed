// Library objects dropped on the main window that no view under the pointer took: the song editor gets
// them when they fall on it, chord, scale and instrument fields take theirs, and a temporary phrase copy
// is freed here, once, whoever used it.
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/UIChordController.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr uint32 kChordDrop = FourCC("DRch");
constexpr uint32 kScaleDrop = FourCC("DRsc");
constexpr uint32 kInstrumentDrop = FourCC("DRin");
constexpr uint32 kPhraseDrop = FourCC("DRph");
constexpr uint32 kVariationDrop = FourCC("DRmo");
constexpr uint32 kTemplateDrop = FourCC("DRtt");
constexpr uint32 kProgressionDrop = FourCC("DRpr");

template <typename Field> Field* FieldAbove(UIView* view) {
    for (; view != nullptr; view = view->Parent())
        if (auto* field = dynamic_cast<Field*>(view))
            return FieldTakesDrops(field) ? field : nullptr;
    return nullptr;
}

} // namespace

bool VARNEditor::OnSongEditor(CxPoint point) const {
    // A song editor on a tab that is not selected is hidden through its parents.
    return mSongEditor != nullptr && mSongEditor->Window() == mWindow &&
           mSongEditor->IsShownThroughParents() && mSongEditor->Frame().Contains(point);
}

bool VARNEditor::HandleDropCommand(CxMessage* message) {
    const uint32 code = message->what;
    const bool object = code == kChordDrop || code == kScaleDrop || code == kInstrumentDrop;
    const bool phrase =
        code == kPhraseDrop || code == kVariationDrop || code == kTemplateDrop || code == kProgressionDrop;
    if (!object && !phrase)
        return false;
    CxPoint point;
    const bool placed = message->FindPoint("drop_point", &point) == kCxOk;
    if (placed && mWindow != nullptr && mWindow->LockViews()) {
        if (OnSongEditor(point)) {
            // Under the view lock and then the composition's, as every edit of the song editor.
            Song* song = LockCurrentSong();
            if (song != nullptr && song == mSongEditor->song)
                mSongEditor->HandleDrop(message);
            UnlockSong(song);
        } else if (code == kPhraseDrop && PhraseEditorPanel::DropPhrase(mPhraseEditorPanel, message, point)) {
            // Merged into the Phrase Editor tab's phrase.
        } else if (object && mWindow->RootView() != nullptr) {
            UIView* under = mWindow->RootView()->ViewAt(point);
            void* dropped = nullptr;
            if (code == kChordDrop && message->FindPointer("chord", &dropped) == kCxOk &&
                dropped != nullptr) {
                if (UIChordController* field = FieldAbove<UIChordController>(under)) {
                    field->ShowChord(*static_cast<const Chord*>(dropped));
                    field->SendChange();
                }
            } else if (code == kScaleDrop && message->FindPointer("scale", &dropped) == kCxOk &&
                       dropped != nullptr) {
                if (ScaleController* field = FieldAbove<ScaleController>(under)) {
                    field->ShowScale(*static_cast<const Scale*>(dropped));
                    field->SendChange();
                }
            } else if (code == kInstrumentDrop) {
                // The field's owner records the step when told of the new instrument.
                if (InstrumentController* field = FieldAbove<InstrumentController>(under))
                    field->TakeDroppedInstrument(*message);
            }
        }
        mWindow->UnlockViews();
    }
    // The copy made for the drag is this receiver's whether or not anything used it.
    FreeDroppedPhrase(*message);
    return true;
}

void VARNEditor::FreeDroppedPhrase(CxMessage& message) {
    void* copy = nullptr;
    if (message.what != kPhraseDrop || !message.GetBool("delete_phrase") ||
        message.FindPointer("phrase", &copy) != kCxOk || copy == nullptr)
        return;
    message.RemoveName("phrase");
    message.RemoveName("delete_phrase");
    delete static_cast<PhraseDefinition*>(copy);
}
