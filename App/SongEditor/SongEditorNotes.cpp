// The song editor's note operations across all its piano rolls at once: deselecting, deleting and
// copying the selected notes, and re-expressing them in another note mapping while they keep sounding as
// they do. The note keys of note editing reach them through the context's note commands.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32 kNotesDeleted = 3;
constexpr int32 kNotesChanged = 4;
constexpr int32 kPhraseReplaced = 13;
constexpr int32 kWholeSong = 0x7FFFFF;

// Clears the phrases' selection and their notes' in the element; true when anything was selected.
bool DeselectIn(PhraseEditorElement& element, const Track* keepTrack, bool notesOnly = false) {
    bool any = false;
    for (Phrase* phrase : element.ShownPhrases()) {
        const bool kept = notesOnly || (keepTrack != nullptr && keepTrack->ContainsPhrase(phrase));
        if (!kept && phrase->selected) {
            phrase->selected = false;
            any = true;
        }
        for (PhraseDefinition* notes : {&phrase->definition, &phrase->processed, &phrase->flattened})
            for (PhraseNote& note : notes->notes)
                if ((note.noteflags & PhraseNote::kSelected) != 0) {
                    note.noteflags &= ~PhraseNote::kSelected;
                    any = true;
                }
    }
    element.focusPhrase = nullptr;
    element.Invalidate(0);
    return any;
}

// The note keys while the song editor edits notes.
class NoteCommands : public Context {
public:
    explicit NoteCommands(SongEditorContext* owner) : Context("songeditornotes"), mOwner(owner) {}
    int32 MessageReceived(CxMessage* message) override {
        SongEditor* editor = mOwner->EditorView();
        if (editor == nullptr || message == nullptr)
            return Context::MessageReceived(message);
        // The keys arrive on the main window's looper, while the window thread draws the lanes' notes and
        // their selection under the view lock: they are read and changed under it.
        switch (message->what) {
        case FourCC("copy"):
        case FourCC("Clip"):
            mOwner->TakeCopiedNotes(CopyUnderViews(editor));
            return 0;
        case FourCC("cut "):
            mOwner->TakeCopiedNotes(CopyUnderViews(editor));
            editor->DeleteSelectedNotes();
            return 0;
        case FourCC("remo"):
        case FourCC("Remo"):
            editor->DeleteSelectedNotes();
            return 0;
        case FourCC("dese"): {
            const UIViewLock views(editor->Window());
            editor->DeselectAll();
            return 0;
        }
        case FourCC("seal"):
        case FourCC("past"):
        case FourCC("mvlt"):
        case FourCC("mvrt"):
        case FourCC("mvup"):
        case FourCC("mvdn"):
        case FourCC("2New"):
            RunOnLanePressedLast(editor, message->what);
            return 0;
        default:
            return Context::MessageReceived(message);
        }
    }

private:
    static std::unique_ptr<Phrase> CopyUnderViews(SongEditor* editor) {
        const UIViewLock views(editor->Window());
        return editor->CopySelectedNotes();
    }

    // Select all, paste, the moves and "new phrase" work on one lane: the piano roll pressed last, while the
    // song editor still shows it. The lanes are rebuilt under the window's view lock, so they are looked up
    // under it; the main window's lane inspector runs the command and records its step.
    void RunOnLanePressedLast(SongEditor* editor, uint32 code) {
        UIViewLock views(editor->Window());
        PhraseEditorElement* pressed = PhraseEditorElement::LastPressed();
        const std::vector<PhraseEditorElement*>& lanes = editor->PianoRolls();
        if (pressed == nullptr || std::find(lanes.begin(), lanes.end(), pressed) == lanes.end() ||
            !mOwner->laneNotes)
            return;
        CxMessage command(code);
        command.AddPointer("editor", pressed);
        mOwner->laneNotes(&command);
    }

    SongEditorContext* mOwner;
};

} // namespace

bool SongEditor::DeselectAllExcept(PhraseEditorElement* keep) {
    bool any = false;
    for (PhraseEditorElement* element : mPianoRollOrder)
        if (element != keep)
            any = DeselectIn(*element, nullptr) || any;
    Invalidate(0);
    return any;
}

bool SongEditor::DeselectNotes() {
    bool any = false;
    for (PhraseEditorElement* element : mPianoRollOrder)
        any = DeselectIn(*element, nullptr, true) || any;
    Invalidate(0);
    return any;
}

void SongEditor::ClearActivePhraseExcept(PhraseEditorElement* keep) {
    for (PhraseEditorElement* element : mPianoRollOrder)
        if (element != keep)
            element->focusPhrase = nullptr;
    Invalidate(0);
}

void SongEditor::ResetElementHover() {
    for (PhraseEditorElement* element : mPianoRollOrder)
        element->RequestRowFit();
    Invalidate(0);
}

int32 SongEditor::RowTickAt(float x, float y, const SongEditorRow** rowOut) const {
    const SongEditorRow* row = RowAtPoint(x, y);
    if (rowOut != nullptr)
        *rowOut = row;
    if (row == nullptr)
        return -1;
    const int32 ticks = int32((x - float(headerWidth)) * 256.0f) / std::max(1, pixelsPerBeat);
    return SnapTimeRound(ticks, SnapSetting()) + row->startTick;
}

const SectionBlock* SongEditor::SectionBoxAt(const SongEditorRow& row, float x, float y,
                                             int32* indexOut) const {
    if (!row.sectionBlocks || y < float(row.y) || y >= float(row.y + row.height))
        return nullptr;
    for (size_t i = 0; i < row.sectionBlocks->size(); ++i) {
        const SectionBlock& block = (*row.sectionBlocks)[i];
        if (float(block.x) <= x && x < float(block.x + block.width)) {
            if (indexOut != nullptr)
                *indexOut = int32(i);
            return &block;
        }
    }
    return nullptr;
}

bool SongEditor::DeselectAll() {
    return DeselectAllExcept(nullptr);
}

bool SongEditor::DeselectAllExceptTrack(Track* track) {
    bool any = false;
    for (PhraseEditorElement* element : mPianoRollOrder)
        any = DeselectIn(*element, track) || any;
    Invalidate(0);
    return any;
}

void SongEditor::DeleteSelectedNotes() {
    {
        // The notes go where painting reads them under the views and the player and a save under the
        // composition's lock: both are held, views first.
        const SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        for (PhraseEditorElement* element : mPianoRollOrder) {
            std::vector<PhraseEditorElement::NoteRef> refs;
            element->CollectSelectedNotes(&refs);
            element->DeleteSelectedNotes();
            // The edited notes become the phrases' own before the tracks take their notes afresh.
            for (const PhraseEditorElement::NoteRef& ref : refs)
                if (ref.definition == &ref.phrase->flattened)
                    ref.phrase->ConvertToEdited(true);
            element->Invalidate(0);
        }
        // In note editing no phrase stays focused on notes that are gone.
        if (editMode != 0)
            for (PhraseEditorElement* element : mPianoRollOrder)
                element->focusPhrase = nullptr;
        Invalidate(0);
        if (song != nullptr)
            song->RefreshAllTracks();
    }
    SongEditorContext* context = EditorContext();
    if (context == nullptr)
        return;
    // The note inspector shows the lane's selection again, now without the deleted notes: it would
    // otherwise edit the notes that took their places.
    if (context->laneNotes) {
        CxMessage selection(FourCC("Sel!"));
        context->laneNotes(&selection);
    }
    context->RecordEditUndoStep(kNotesDeleted);
}

std::unique_ptr<Phrase> SongEditor::CopySelectedNotes() const {
    std::vector<PhraseNote> gathered;
    for (PhraseEditorElement* element : mPianoRollOrder) {
        std::vector<PhraseEditorElement::NoteRef> refs;
        element->CollectSelectedNotes(&refs);
        for (const PhraseEditorElement::NoteRef& ref : refs)
            gathered.push_back(ref.definition->NoteAt(ref.index));
    }
    auto copy = std::make_unique<Phrase>(nullptr);
    PhraseDefinition& notes = copy->definition;
    notes.name.SetTo("Pasted");
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; });
    int32 first = INT32_MAX, last = 0;
    for (const PhraseNote& note : gathered)
        first = std::min(first, note.startbeat);
    for (PhraseNote note : gathered) {
        note.startbeat -= first;
        note.noteflags &= ~PhraseNote::kSelected;
        last = std::max(last, note.startbeat + note.notelength);
        notes.AddNote(note);
    }
    notes.length = gathered.empty() ? 0 : last;
    copy->length = copy->resizedlength = notes.length;
    return copy;
}

void SongEditor::SetSelectedNoteKind(int32 mode) {
    SongEditorContext* context = EditorContext();
    PianoRollSettings::Get().noteConversion = mode;
    {
        // The notes are converted where painting and the player read them.
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        for (PhraseEditorElement* element : mPianoRollOrder) {
            for (int32 t = 0; t < element->CountTracks(); ++t) {
                Track* track = element->TrackAt(t);
                bool touched = false;
                for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
                    Phrase* phrase = track->TrackPhraseAt(p);
                    // The pitches the notes sound at now, which the new mapping keeps.
                    element->RenderEdited(phrase);
                    for (PhraseNote& note : phrase->flattened.notes) {
                        if ((note.noteflags & PhraseNote::kSelected) == 0 || note.IsDeleted())
                            continue;
                        // A note outside every section has no harmony to be expressed against: it stays as it
                        // is, the others are converted.
                        SongFragment* section =
                            song != nullptr ? song->FragmentAt(phrase->start + note.startbeat, -1) : nullptr;
                        if (section == nullptr)
                            continue;
                        Chord harmony;
                        const Scale* scale = nullptr;
                        track->ChordAndScaleForPhrase(harmony, scale, section, *phrase);
                        if (scale == nullptr)
                            continue;
                        phrase->conversionmode = mode;
                        PitchToRelativeNote(mode, note.pitch, scale, &harmony, &note.noteflags,
                                            &note.noteindex, &note.noteoffsetsteps, &note.noteoffsetsemi,
                                            &note.octaveoffset);
                        note.noteflags |= PhraseNote::kSelected;
                        touched = true;
                    }
                }
                if (touched) {
                    for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                        track->TrackPhraseAt(p)->ConvertToEdited(true);
                    track->RefreshAllPhrases(false);
                    track->UpdateRange(0, kWholeSong);
                    for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                        element->RenderEdited(track->TrackPhraseAt(p));
                }
            }
        }
    }
    Relayout();
    if (context != nullptr)
        context->RecordEditUndoStep(kNotesChanged);
}

Context* SongEditorContext::NoteCommands() {
    if (mNoteCommands == nullptr)
        mNoteCommands = std::make_unique<::NoteCommands>(this);
    return mNoteCommands.get();
}

void SongEditorContext::TakeCopiedNotes(std::unique_ptr<Phrase> phrase) {
    if (notesCopied)
        notesCopied(std::move(phrase));
}

void SongEditor::OpenChordSelectorForSection(SongFragment* section, CxRect box) {
    ChordButtonServices& services = ChordButtonServices::Get();
    if (!services.openSelector || !SectionStillShown(section))
        return;
    const CxRect frame = Frame();
    const CxPoint at(frame.left + 1 + box.left - std::floor(ScrollOffset().x + 0.499f),
                     frame.top + 1 + box.bottom);
    UIWindow* window = Window();
    mEditedSection = section;
    services.openSelector(section, window != nullptr ? window->ConvertToScreen(at) : at);
}

void SongEditor::HandlePhraseSelectionChanged(Phrase* phrase) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr)
        return;
    const bool playing = context->playing && context->playing();
    if (playing && !SongEditorSettings::Get().runsHosted)
        return;
    if (phrase == nullptr) {
        if (!playing && context->allNotesOff)
            context->allNotesOff();
        return;
    }
    const auto preference = [](const char* key, int32 fallback) {
        const SongEditorSettings& settings = SongEditorSettings::Get();
        const int32* slot = settings.preferenceSlot ? settings.preferenceSlot(key) : nullptr;
        return slot != nullptr ? *slot : fallback;
    };
    if (!phrase->selected || preference("enablepreview", 1) == 0 ||
        (preference("phrasepreview", 255) & 1) == 0 ||
        (phrase->definition.flags & PhraseDefinition::kAudio) != 0)
        return;
    if (context->allNotesOff)
        context->allNotesOff();
    if (context->previewPhrase)
        context->previewPhrase(phrase, dynamic_cast<Track*>(phrase->track));
}

void SongEditor::FollowPhraseSelection(Phrase* phrase) {
    if (song == nullptr)
        return;
    bool group = false;
    {
        // The event may name a phrase an edit took meanwhile: only one the composition holds is played.
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        if (phrase != nullptr && !HoldsPhrase(phrase))
            return;
        group = song->groupTrackState != 0;
        if (group && song->groupOverwrite == 1) {
            // The keyboard's notes go to the tracks of the selected phrases, linked copies aside.
            song->ClearMidiInputTrack();
            for (int32 t = 0; t < song->CountTracks(); ++t) {
                Track* track = song->TrackAt(t);
                for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
                    const Phrase* each = track->TrackPhraseAt(p);
                    if (each->selected && (each->source == nullptr || each->sourcedetached)) {
                        track->SetMidiInputEnabled(true);
                        break;
                    }
                }
            }
        }
    }
    HandlePhraseSelectionChanged(phrase);
    if (group) {
        LiveInputSwitched();
        FollowChange(kFollowRelayout);
    }
}

bool SongEditor::HoldsPhrase(const Phrase* phrase) const {
    for (int32 t = 0; t < song->CountTracks(); ++t)
        if (song->TrackAt(t)->ContainsPhrase(phrase))
            return true;
    return false;
}

void SongEditor::ReplaceSelectedPhrases(const PhraseDefinition& library) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || song == nullptr)
        return;
    Phrase* first = nullptr;
    bool replaced = false;
    {
        SongEditHold hold(Window(), song);
        if (hold.Held()) {
            // Read again under the composition: an undo may have replaced the phrases the list named.
            context->RebuildSelectedPhraseList();
            for (Phrase* phrase : context->selectedPhrases) {
                auto* track = dynamic_cast<Track*>(phrase->track);
                if (track == nullptr || (phrase->definition.flags & PhraseDefinition::kAudio) != 0)
                    continue;
                track->SetPhraseDefinition(phrase, library, false);
                track->Update();
                replaced = true;
                if (track->ContainsPhrase(phrase)) {
                    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
                    phrase->processed.flags |= PhraseDefinition::kNeedsRegeneration;
                    if (first == nullptr)
                        first = phrase;
                }
            }
            if (replaced)
                song->RenderChangedTracks();
        }
    }
    if (replaced) {
        FollowChange(kFollowRelayout);
        context->RecordEditUndoStep(kPhraseReplaced);
    }
    context->BroadcastTrackContentsChanged(nullptr, nullptr);
    // The first phrase replaced sounds, unless the browser previews its pick itself.
    const bool playing = context->playing && context->playing();
    if (playing || first == nullptr || !first->selected ||
        (first->definition.flags & PhraseDefinition::kAudio) != 0 ||
        (context->browserPreviews && context->browserPreviews()))
        return;
    if (!PhrasePreviewOn(kPreviewReplaced))
        return;
    if (context->allNotesOff)
        context->allNotesOff();
    if (context->previewPhrase)
        context->previewPhrase(first, dynamic_cast<Track*>(first->track));
}

bool SongEditor::PhrasePreviewOn(uint32 option) {
    const SongEditorSettings& settings = SongEditorSettings::Get();
    const int32* enabled = settings.preferenceSlot ? settings.preferenceSlot("enablepreview") : nullptr;
    const int32* flags = settings.preferenceSlot ? settings.preferenceSlot("phrasepreview") : nullptr;
    return (enabled == nullptr || *enabled != 0) && (uint32(flags != nullptr ? *flags : 255) & option) != 0;
}

void SongEditor::PreviewMovedPhrase(Phrase* pressed) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || song == nullptr || pressed == nullptr ||
        (context->playing && context->playing()) || !PhrasePreviewOn(kPreviewMoved))
        return;
    Track* track = nullptr;
    {
        // A copy let go over no lane is gone again.
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !HoldsPhrase(pressed) || !pressed->selected ||
            (pressed->definition.flags & PhraseDefinition::kAudio) != 0)
            return;
        track = dynamic_cast<Track*>(pressed->track);
    }
    if (context->allNotesOff)
        context->allNotesOff();
    if (context->previewPhrase)
        context->previewPhrase(pressed, track);
}

SongFragment* SongEditor::EditedSection() const {
    return SectionStillShown(mEditedSection) ? mEditedSection : nullptr;
}

void SongEditor::ApplyChordToSelectors(SongFragment* section) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || section == nullptr || !SectionStillShown(section))
        return;
    for (const SongEditorContext::ChordSelectorLink& selector : context->chordSelectors) {
        const Chord* inForce = section->GetChord();
        Chord copy;
        if (inForce != nullptr)
            copy = *inForce;
        const int16 own = selector.bass ? selector.bass() : int16(-1);
        if (selector.setChecked)
            selector.setChecked(own == copy.bass);
        copy.bass = own;
        if (selector.setChord)
            selector.setChord(copy);
    }
}

bool SongEditor::OpenChordSelectorForSelection() {
    if (song == nullptr || song->GetRoot() == nullptr)
        return false;
    CxList selected;
    song->GetRoot()->CollectSelected(selected, 3, 3, false);
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        auto* section = static_cast<SongFragment*>(selected.ItemAt(i));
        const CxRect box = SectionBlockRect(section);
        if (box.right < box.left || box.bottom < box.top)
            continue;
        OpenChordSelectorForSection(section, box);
        return true;
    }
    return false;
}
