#pragma once
// UIRhythmSelector: the control of a rhythm-valued generator parameter: a drop zone naming the rhythm,
// which takes a dragged rhythm pattern or phrase ('DRph' with "phrase"), and under it a piano-roll view of
// the rhythm that cannot be edited. A drop makes the phrase's rhythm (one onset per start) the
// parameter's points and calls the change callback.

#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>

class CxMessage;
class CxString;
class GeneratorDescriptor;
class MidiDropReader;
class Phrase;
class PhraseDefinition;
class PhraseEditorElement;
class UIDropZone;

class UIRhythmSelector : public UIView {
public:
    static constexpr uint32 kPhraseDrag = FourCC("DRph");
    static constexpr uint32 kFileDrop = FourCC("_DRP");

    explicit UIRhythmSelector(const char* label);
    ~UIRhythmSelector() override;

    // Binds the control to the descriptor's parameter (not owned) and shows its rhythm.
    void SetRhythmSlot(GeneratorDescriptor* descriptor, int32 slot);
    // The drop zone's handler: true when the message changed the parameter, or for a MIDI file, when
    // its reading began. A dragged copy the message hands over ("delete_phrase") is deleted here. A
    // dropped MIDI file ('_DRP', "file") is read on a worker; on the window's looper it gives the first
    // phrase of the first of its 16 first tracks that has one ("Empty tracks found in MIDI file" when
    // none has), unless the control was bound to another parameter meanwhile.
    bool Dropped(const CxMessage* message);
    // MIDI files dropped and not taken yet (tests wait for 0).
    int32 PendingFileDrops() const;

    UIDropZone* DropZone() const { return mDropZone; }
    PhraseEditorElement* RhythmView() const { return mRhythmView; }
    const char* RhythmName() const;

    std::function<void(UIRhythmSelector*)> changed;
    // Runs the write of the parameter's points; a parameter of the composition is written under its lock.
    // Without it the points are written directly.
    std::function<void(const std::function<void()>& write)> writeGuard;

private:
    void ShowSlot();
    bool Apply(const PhraseDefinition& definition);
    bool DroppedFile(const char* path);

    GeneratorDescriptor* mDescriptor = nullptr;
    int32 mSlot = 0;
    UIDropZone* mDropZone = nullptr;
    PhraseEditorElement* mRhythmView = nullptr;
    std::unique_ptr<PhraseDefinition> mShown;
    std::unique_ptr<Phrase> mPhrase;
    std::unique_ptr<CxString> mName;
    std::unique_ptr<MidiDropReader> mReader;
};
