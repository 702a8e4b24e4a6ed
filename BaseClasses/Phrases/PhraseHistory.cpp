// The local history of a phrase: earlier states of its main definition to step between and restore.

#include "BaseClasses/Phrases/Phrase.h"

#include <memory>

namespace {

// The caller owns the copy until release() hands it to the history list.
std::unique_ptr<PhraseDefinition> CopyOf(const PhraseDefinition& definition) {
    auto copy = std::make_unique<PhraseDefinition>();
    copy->CopyFrom(definition, true);
    return copy;
}

} // namespace

// The new state goes to the end even when historyindex stands further back: with 3 entries and
// index 0, a push gives 4 entries and index 3.
void Phrase::PushHistoryState() {
    history.AddItem(CopyOf(definition).release());
    historyindex = history.CountItems() - 1;
}

void Phrase::UpdateHistoryState() {
    if (history.ItemAt(historyindex) == nullptr) {
        PushHistoryState();
        return;
    }
    // Holds the old entry so that it is deleted on return, after its slot has the new pointer.
    std::unique_ptr<PhraseDefinition> replaced(history.ItemAt(historyindex));
    history.ReplaceItem(historyindex, CopyOf(definition).release());
}

// The index stays, so the following entry moves under it; after removing the last entry it steps
// back by one.
void Phrase::RemoveHistoryEntry() {
    if (history.ItemAt(historyindex) == nullptr)
        return;
    std::unique_ptr<PhraseDefinition> removed(
        static_cast<PhraseDefinition*>(history.RemoveItem(historyindex)));
    if (historyindex >= history.CountItems())
        historyindex = history.CountItems() - 1;
}

void Phrase::RestoreHistoryEntry() {
    const PhraseDefinition* entry = history.ItemAt(historyindex);
    if (entry == nullptr)
        return;
    definition.CopyFrom(*entry, true);
    // Process reuses the stored notes of a generated phrase unless a regeneration is due, so the
    // restored settings have to request one.
    definition.flags |= PhraseDefinition::kNeedsRegeneration;
    processed.flags |= PhraseDefinition::kNeedsRegeneration;
}

void Phrase::ClearHistory() {
    history.MakeEmpty();
    historyindex = 0;
}
