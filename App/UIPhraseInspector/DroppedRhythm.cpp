// A phrase or rhythm dragged from the browsers onto a rhythm editor becomes a hand-drawn rhythm: a
// generated phrase is generated first (over C major), so its onsets are what it plays.
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <memory>

namespace {

constexpr int32 kDefaultLength = 1024;

// The library's "Rodave Variruv" generates from the phrase it is placed after: alone it is shown as two
// three-note chords, on the first beat and an eighth before the bar's end.
std::unique_ptr<PhraseDefinition> TwoChords() {
    auto definition = std::make_unique<PhraseDefinition>();
    definition->length = kDefaultLength;
    for (int32 tick : {0, 896})
        for (int8 index = 0; index < 3; ++index) {
            PhraseNote note(tick, 128, 0, -1);
            note.noteflags = 1;
            note.noteindex = index;
            definition->AddNote(note);
        }
    return definition;
}

} // namespace

void TakeDroppedRhythm(GeneratorDescriptor& descriptor, const PhraseDefinition& dropped) {
    DefineManualEditingGenerator(descriptor);
    if ((dropped.flags & PhraseDefinition::kGenerated) == 0 || dropped.generator == nullptr) {
        descriptor.SetPointsFromNotes(0, dropped, dropped.length);
        return;
    }
    std::unique_ptr<PhraseDefinition> chords = dropped.name == "Rodave Variruv" ? TwoChords() : nullptr;
    Phrase played(chords != nullptr ? chords.get() : &dropped);
    played.processed.Copy(played.definition);
    if (played.length <= 0)
        played.SetLength(kDefaultLength);
    played.definition.flags |= PhraseDefinition::kNeedsRegeneration;
    played.Process(nullptr, nullptr);
    static constexpr int16 kTriad[] = {0, 4, 7};
    static constexpr int16 kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    const Chord chord = Chord::ChordFromNotes("C 7", 3, kTriad, 0, 0, false);
    const Scale scale("C major", 7, kMajor);
    Phrase::RenderNotes(played, 0, played.length, &chord, &scale, true, false, false);
    descriptor.SetPointsFromNotes(0, played.processed, played.processed.length);
}
