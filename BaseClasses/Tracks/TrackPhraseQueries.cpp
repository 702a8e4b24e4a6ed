// Read-only questions about a track's phrase list, and the selection flags of its phrases.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"

#include <functional>

namespace {

bool IsRepetitionCopy(const Phrase* phrase) {
    return phrase->source != nullptr && phrase->sourcedetached;
}

} // namespace

Phrase* Track::PhraseAtTick(int32 tick) const {
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->start <= tick && int64(tick) < int64(phrase->start) + phrase->SourceLength())
            return phrase;
    }
    return nullptr;
}

void Track::CollectSelectedPhrases(CxList& out) const {
    out.MakeEmpty();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        if (phrases.ItemAt(i)->selected)
            out.AddItem(phrases.ItemAt(i));
    }
}

Phrase* Track::CollectLinkedPhrases(Phrase* phrase, CxList& out) const {
    if (phrase == nullptr || !phrases.HasItem(phrase))
        return nullptr;
    Phrase* root = IsRepetitionCopy(phrase) ? phrase->source : phrase;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* each = phrases.ItemAt(i);
        if (each == root || (each->source == root && each->sourcedetached))
            out.AddItem(each);
    }
    return root;
}

CxOwningList<Phrase> Track::LinkedPhrases(Phrase* phrase) const {
    CxOwningList<Phrase> out;
    CollectLinkedPhrases(phrase, out);
    return out;
}

CxOwningList<Phrase> Track::PhrasesWhere(const std::function<bool(const Phrase*)>& predicate) const {
    CxOwningList<Phrase> out;
    CollectPhrasesIf(out, predicate);
    return out;
}

void Track::CollectPhrasesIf(CxList& out, const std::function<bool(const Phrase*)>& predicate) const {
    if (!predicate)
        throw std::bad_function_call();
    out.MakeEmpty();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        if (predicate(phrases.ItemAt(i)))
            out.AddItem(phrases.ItemAt(i));
    }
}

void Track::CollectPhrasesInRange(CxList& out, int32 from, int32 to, bool touching) const {
    out.MakeEmpty();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        const int64 start = phrase->start;
        const int64 end = start + phrase->SourceLength();
        const bool collected =
            touching ? (start < from && from < end && end <= to) || (from <= start && start < to)
                     : start >= from && end <= to;
        if (collected)
            out.AddItem(phrase);
    }
}
