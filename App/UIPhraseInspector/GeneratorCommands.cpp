/*
 * Turns the Generator tab's messages into changes of the edited copy, workingPhrase, and
 * regenerates that copy on a worker thread. GeneratorCommand stores a value and calls
 * RequestRegenerate, which gathers what the worker needs into mRequest; WorkerLoop generates a
 * private copy, leaves it in mResult and posts kRegenerated, and TakeRegenerated brings the notes
 * back. From there, or from an apply command, CopyGeneratorToPhrases carries the settings into the
 * composition. mEditLock guards the edited copy, mWorkLock the request, the result and the
 * counters; the worker holds them one at a time, so a long generation blocks neither.
 */
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/PossiblePhrases.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "BaseClasses/Phrases/GenerationSnapshot.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <pthread.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int32 kTicksPerBeat = 256;
// A rhythm parameter whose change needs new seeds.
constexpr uint32 kReseedsOnChange = 0x4000000;

// The rhythm and generation settings of a definition, word by word.
void CopySettingsWords(const PhraseDefinition& from, PhraseDefinition& to) {
    // Generators, notes, lengths and flags are not part of this; the callers move them on their
    // own. A setting added to the definition has to be added here too, or the edited copy would
    // play it while the composition's phrase kept its old value.
    to.notelengthmode = from.notelengthmode;
    to.allowoverlap = from.allowoverlap;
    to.notelengthamount = from.notelengthamount;
    to.restsmode = from.restsmode;
    to.restsrestart = from.restsrestart;
    to.restsstart = from.restsstart;
    to.restslength = from.restslength;
    to.restsrepeat = from.restsrepeat;
    to.reserved10 = from.reserved10;
    to.rotatesnap = from.rotatesnap;
    to.rotate = from.rotate;
    to.accent4 = from.accent4;
    to.accent8 = from.accent8;
    to.accent16 = from.accent16;
    to.humanizepositions = from.humanizepositions;
    to.humanizelengths = from.humanizelengths;
    to.humanizevelocities = from.humanizevelocities;
    to.dottednotes = from.dottednotes;
}

// The definition's length and the phrase's length are separate values and both go over: a
// 1024-tick pattern in a 4096-tick phrase keeps both numbers. The regeneration flag is added to
// the target's other flags, which stay, so that the old notes are not taken as current.
void CopyFlagsLengthsSettings(const Phrase& source, Phrase& target) {
    target.definition.flags |= PhraseDefinition::kNeedsRegeneration;
    target.processed.flags |= PhraseDefinition::kNeedsRegeneration;
    const int32 length = source.definition.length;
    target.definition.length = length;
    target.processed.length = length;
    target.flattened.length = length;
    target.SetLength(source.length);
    CopySettingsWords(source.definition, target.definition);
}

// Copies only a rhythm generator that the source has and uses; otherwise the target's own stays
// untouched. A target without one gets a new descriptor to copy into.
void CopyRhythmGenerator(const Phrase& source, Phrase& target) {
    if ((source.definition.flags & PhraseDefinition::kHasRhythmGenerator) == 0 ||
        source.definition.rgenerator == nullptr)
        return;
    if (target.definition.rgenerator == nullptr)
        target.definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    target.definition.rgenerator->Assign(*source.definition.rgenerator);
}

// Null for a null phrase, for a phrase without a track and for one whose holder is not a Track, so
// callers test the result.
Track* TrackOf(Phrase* phrase) {
    return phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
}

// Writes point 0 (and 1, 2 when given) of the parameter; false for an index outside the descriptor.
bool StorePoints(GeneratorDescriptor* descriptor, int32 index, const float* values, int32 count) {
    // A null descriptor is allowed and simply refused, so callers can pass a rhythm generator the
    // phrase may not have.
    if (descriptor == nullptr || index < 0 || index >= descriptor->parameterCount)
        return false;
    for (int32 i = 0; i < count; ++i) {
        const float value = std::isfinite(values[i]) ? values[i] : 0.0f;
        // An existing first point is changed in place, which keeps its tick and length; SetValueAt
        // is for a slot that has none yet.
        if (i == 0) {
            int32 tick = 0, length = 0;
            float old = 0;
            if (descriptor->GetPoint(index, 0, &tick, &old, &length) == 0 &&
                descriptor->slots[index].count > 0)
                descriptor->slots[index].Points()[0].value = value;
            else
                descriptor->SetValueAt(index, 0, value);
        } else if (descriptor->slots[index].count > i) {
            descriptor->slots[index].Points()[i].value = value;
        } else {
            // The loop runs upwards, so an append always fills the next free place: three values
            // for a slot with one point overwrite point 0, then append points 1 and 2.
            descriptor->AppendPoint(index, i, value, 0);
        }
    }
    return true;
}

// A missing descriptor reads as 0, so the toggles can work out their new value first and leave the
// refusal to StorePoints.
float PointValue(const GeneratorDescriptor* descriptor, int32 index) {
    return descriptor != nullptr ? descriptor->GetValueAt(index, 0) : 0.0f;
}

} // namespace

// Copies the whole generator, where CopyGeneratorSettings goes parameter by parameter.
// RestoreCompositionPreview uses it to put the kept settings back. A target without a generator
// does not gain one. The track is not told: the caller has to invalidate and update it.
void ApplyGeneratorCopy(const Phrase& source, Phrase& target) {
    CopyFlagsLengthsSettings(source, target);
    if (target.definition.generator != nullptr && source.definition.generator != nullptr)
        target.definition.generator->Assign(*source.definition.generator);
    CopyRhythmGenerator(source, target);
}

// Stores one control's message and answers 1 for stored, -1 for a known code that stored nothing
// and 0 for a code it does not know. The caller holds the edit lock and sets *keepSeeds to true
// beforehand, as it is only ever cleared here. *history is set for a known code even when nothing
// was stored, so the answer has to be looked at first.
int32 StoreParameterMessage(GeneratorDescriptor* generator, GeneratorDescriptor* rhythm, uint32 code,
                            const CxMessage& message, bool* keepSeeds, const char** history) {
    // A message without "cont" leaves -1, which the store steps refuse as outside the parameters.
    int32 index = -1;
    message.FindInt32("cont", &index, 0);
    auto floatField = [&message](const char* name) {
        float value = 0;
        message.FindFloat(name, &value, 0);
        return value;
    };
    bool stored = false;
    switch (code) {
    case FourCC("ge!!"):
    case FourCC("ge2!"):
    case FourCC("Ge!!"):
    case FourCC("Ge2!"): {
        const bool onRhythm = code == FourCC("Ge!!") || code == FourCC("Ge2!");
        const float value = floatField("value");
        stored = StorePoints(onRhythm ? rhythm : generator, index, &value, 1);
        // The order of the tests matters: stored being true proves that rhythm is not null and the
        // index is in range, so the definition can be read.
        if (code == FourCC("Ge!!") && stored && (rhythm->definitions[index].flags & kReseedsOnChange) != 0)
            *keepSeeds = false;
        *history = onRhythm ? "*Rhythm generator parameter changed" : "*Phrase generator parameter changed";
        break;
    }
    case FourCC("geR!"): {
        const float values[2] = {floatField("value"), floatField("valuemax")};
        stored = StorePoints(generator, index, values, 2);
        *history = "*Phrase generator parameter changed";
        break;
    }
    case FourCC("ge3!"):
    case FourCC("Ge3!"): {
        const float values[3] = {floatField("value1"), floatField("value2"), floatField("value3")};
        stored = StorePoints(code == FourCC("ge3!") ? generator : rhythm, index, values, 3);
        *history = code == FourCC("ge3!") ? "*Phrase generator parameter changed"
                                          : "*Rhythm generator parameter changed";
        break;
    }
    case FourCC("geA!"):
        // Sent by the menu that BuildContainerRow makes.
        stored = generator != nullptr && GeneratorParamValChosen(*generator, message);
        // A new arrangement is a regeneration: new seeds, as its buttons give.
        *keepSeeds = false;
        *history = "Phrase generator parameter changed";
        break;
    case FourCC("geM!"):
    case FourCC("GeM!"): {
        const float value = floatField("val");
        // Without a rhythm generator a rhythm choice stores nothing, yet still regenerates and is a step.
        stored = StorePoints(code == FourCC("GeM!") ? rhythm : generator, index, &value, 1) ||
                 (code == FourCC("GeM!") && rhythm == nullptr);
        *history = code == FourCC("GeM!") ? "Rhythm generator parameter changed"
                                          : "Phrase generator parameter changed";
        break;
    }
    case FourCC("gUM!"):
    case FourCC("gUMM"):
    case FourCC("GUM!"):
    case FourCC("GUMM"): {
        int32 value = 0;
        message.FindInt32("value", &value, 0);
        // Points hold floats, which are exact for whole numbers up to 16777216.
        const float stored0 = float(value);
        const bool onRhythm = code == FourCC("GUM!") || code == FourCC("GUMM");
        stored =
            StorePoints(onRhythm ? rhythm : generator, index, &stored0, 1) || (onRhythm && rhythm == nullptr);
        *history = onRhythm ? "Rhythm generator parameter changed" : "Phrase generator parameter changed";
        break;
    }
    case FourCC("geMM"):
    case FourCC("GeMM"): {
        GeneratorDescriptor* descriptor = code == FourCC("geMM") ? generator : rhythm;
        // Flips the bits of "val" in the stored mask: 5 with 4 gives 1, and the same choice again
        // gives 5. The step through int64 is needed because turning a negative float straight into
        // an unsigned integer is undefined in C++.
        const float toggled =
            float(uint32(int64(PointValue(descriptor, index))) ^ uint32(int64(floatField("val"))));
        stored = StorePoints(descriptor, index, &toggled, 1);
        *history = code == FourCC("geMM") ? "Phrase generator parameter changed"
                                          : "Rhythm generator parameter changed";
        break;
    }
    case FourCC("geC!"):
    case FourCC("GeC!"): {
        GeneratorDescriptor* descriptor = code == FourCC("geC!") ? generator : rhythm;
        // Any value other than 0 counts as on, so 0.5 is switched to 0 and only 0 becomes 1.
        const float toggled = PointValue(descriptor, index) == 0.0f ? 1.0f : 0.0f;
        stored = StorePoints(descriptor, index, &toggled, 1);
        *history = code == FourCC("geC!") ? "Phrase generator parameter changed"
                                          : "Rhythm generator parameter changed";
        break;
    }
    case FourCC("GeT!"):
    case FourCC("GeP!"): {
        int32 id = 0;
        message.FindInt32(code == FourCC("GeT!") ? "trackid" : "phraseid", &id, 0);
        // Written here and not through StorePoints, which leaves the tick of an existing point
        // alone. The tick also keeps the id exact where a float would round it.
        if (rhythm != nullptr && index >= 0 && index < rhythm->parameterCount) {
            // The id is kept both as the value and as the point's tick.
            if (rhythm->slots[index].count > 0) {
                rhythm->slots[index].Points()[0].value = float(id);
                rhythm->slots[index].Points()[0].tick = id;
            } else {
                rhythm->SetValueAt(index, id, float(id));
            }
            stored = true;
        }
        *history = "Rhythm generator parameter changed";
        break;
    }
    default:
        return 0;
    }
    return stored ? 1 : -1;
}

// Copies parameter by parameter up to the smaller count, so a generator with 12 parameters fills
// just the first 9 of one that has 9. The composition preview lends the edited settings through
// it, and CopyGeneratorToPhrases uses it for several phrases at once. It invalidates the target on
// its track but leaves Track::Update to the caller.
void UIPhraseInspector::CopyGeneratorSettings(const Phrase& source, Phrase& target) {
    CopyFlagsLengthsSettings(source, target);
    GeneratorDescriptor* to = target.definition.generator.get();
    const GeneratorDescriptor* from = source.definition.generator.get();
    if (to != nullptr && from != nullptr) {
        for (int32 i = 0; i < from->parameterCount && i < to->parameterCount; ++i) {
            to->definitions[i] = from->definitions[i];
            to->slots[i].CopyFrom(from->slots[i]);
        }
        // A container's phrases, and a percussion generator's rows each with its own rhythm, as the
        // source has them (copied as the descriptor copies them, owned by the target).
        if ((from->flags & GeneratorDescriptor::kNestedMaterial) != 0 || from->percussionVoices != nullptr) {
            // The lists are moved out of a temporary copy, since the source goes on being edited
            // and must keep its own.
            GeneratorDescriptor nested(*from);
            if ((from->flags & GeneratorDescriptor::kNestedMaterial) != 0) {
                to->phraseDefinitions = std::move(nested.phraseDefinitions);
                to->phrases = std::move(nested.phrases);
            }
            if (from->percussionVoices != nullptr)
                to->percussionVoices = std::move(nested.percussionVoices);
        }
    }
    CopyRhythmGenerator(source, target);
    if (Track* track = TrackOf(&target))
        track->InvalidateAll(&target, true);
}

// With notify the target is the first selected phrase, otherwise mCurrentPhrase. A target in the
// composition gets the whole generator; without one, a message that names a generator sends the
// parameters to each selected phrase of that name. The message may be null, as with Auto-Apply.
// The callers here hold the view lock.
void UIPhraseInspector::CopyGeneratorToPhrases(const CxMessage* message, bool notify) {
    if (mPreview == nullptr || mHost == nullptr)
        return;
    // Gives a previewed phrase its own settings back for the length of this function and lends the
    // edited ones again at its end if the preview still plays. Without it the history states
    // pushed below could record settings that were only lent.
    const OwnEdit own(*this);
    const Phrase& source = workingPhrase;
    Phrase* target = nullptr;
    if (notify) {
        const std::vector<Phrase*> selected = mHost->SelectedPhrases();
        target = selected.empty() ? nullptr : selected[0];
    } else {
        target = mCurrentPhrase;
    }
    if (target != nullptr && !InSong(target))
        target = nullptr;
    Song* song = mHost->LockSong();
    if (target != nullptr) {
        // A phrase with no history yet first records how it was; the push after the copy then has
        // an earlier state to go back to.
        if (target->history.CountItems() == 0)
            target->PushHistoryState();
        CopyFlagsLengthsSettings(source, *target);
        if (target->definition.generator != nullptr && source.definition.generator != nullptr) {
            target->definition.generator->Assign(*source.definition.generator);
            CopyRhythmGenerator(source, *target);
            target->PushHistoryState();
            if (Track* track = TrackOf(target)) {
                track->InvalidateAll(target, true);
                track->Update();
            }
            if (song != nullptr)
                mHost->UnlockSong(song);
            // Cleared so that the unlock at the end of the function does not run a second time.
            song = nullptr;
            if (mPendingEditTarget == target)
                mPendingEditTarget = nullptr;
            char text[128];
            // Ticks become beats: a start of 640 reads "@2.50".
            std::snprintf(text, sizeof(text), "Generator copied to phrase @%.2f",
                          double(target->start) / double(kTicksPerBeat));
            mHost->AddHistoryStep(text);
        }
        if (mHost->LockViews()) {
            ShowLengths(*target);
            mHost->UnlockViews();
        }
    } else if (const char* name = nullptr;
               message != nullptr && message->FindString("generator", &name, 0) == kCxOk) {
        // One history step covers all the phrases changed in this loop, and it is added after the
        // song lock is given back.
        for (Phrase* phrase : mHost->SelectedPhrases()) {
            if (phrase == nullptr || phrase->definition.name != name)
                continue;
            CopyGeneratorSettings(source, *phrase);
            if (Track* track = TrackOf(phrase))
                track->Update();
        }
        if (song != nullptr)
            mHost->UnlockSong(song);
        song = nullptr;
        mHost->AddHistoryStep("Generator copied to multiple phrases");
    }
    if (song != nullptr)
        mHost->UnlockSong(song);
    if (notify)
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
}

// Asks the worker for new notes and returns without waiting; they arrive later through
// kRegenerated. There is one request slot, so a second call before the worker wakes replaces the
// first and only the newest is generated. keepSeeds repeats the same random choices with the new
// settings, and rhythmOnly limits new seeds to the rhythm. Don't call it with the edit lock held,
// as it takes that lock to reseed.
void UIPhraseInspector::RequestRegenerate(bool keepSeeds, bool rhythmOnly) {
    if (selectedPhrase == nullptr)
        return;
    if (!keepSeeds) {
        std::lock_guard edit(mEditLock);
        if (!rhythmOnly && workingPhrase.definition.generator != nullptr)
            workingPhrase.definition.generator->Reseed();
        // A rhythm generator the phrase does not use keeps its seeds.
        if (workingPhrase.definition.rgenerator != nullptr &&
            (workingPhrase.definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0)
            workingPhrase.definition.rgenerator->Reseed();
        // "Regenerate Rhythm!" of a shared rhythm: its edited copy; the whole phrase's new seeds leave the
        // shared rhythm as the composition plays it.
        if (GeneratorDescriptor* shared = rhythmOnly ? EditedSharedRhythm() : nullptr)
            shared->Reseed();
    }
    mPendingEditTarget = selectedPhrase;
    // Everything the worker needs from the composition is copied here, under the locks, briefly.
    const bool views = mHost != nullptr && mHost->LockViews();
    // Views first, then the song: TakeRegenerated reaches the song lock in the same order through
    // CopyGeneratorToPhrases. Two threads taking them in opposite orders could block each other
    // for good.
    Song* song = mHost != nullptr ? mHost->LockSong() : nullptr;
    // A phrase outside the composition has no track to ask, so it gets no chord, scale or context
    // and the worker generates it on its own.
    Track* track = InSong(selectedPhrase) ? TrackOf(selectedPhrase) : nullptr;
    const Chord* chord = track != nullptr ? track->ChordAt(selectedPhrase->start, false) : nullptr;
    const Scale* scale = track != nullptr ? track->ScaleAt(selectedPhrase->start, false) : nullptr;
    const bool harmony = chord != nullptr && scale != nullptr;
    Chord chordCopy;
    Scale scaleCopy;
    // The pointers lead into the composition and can be relied on only while the song is locked,
    // hence the copies. Chord and scale count only as a pair; with one missing the worker skips
    // the rendering.
    if (harmony) {
        chordCopy = *chord;
        scaleCopy = *scale;
    }
    // The generator sees only the first chord, as the phrase's own regeneration would at its start.
    std::shared_ptr<GenerationSnapshot> context;
    if (track != nullptr) {
        context = std::make_shared<GenerationSnapshot>();
        // A snapshot that fails is dropped whole, and the worker then generates as it does for a
        // phrase without a track.
        if (!track->SnapshotContextForPhrase(*selectedPhrase, 1, *context))
            context.reset();
    }
    const int32 start = selectedPhrase->start;
    // The copy generates away from the composition: the shared rhythm it refers to goes with it (the
    // worker prefers the one edited here). Only this thread changes which one the copy refers to.
    std::shared_ptr<GeneratorDescriptor> sharedRhythm;
    // Only an id above 0 refers to a shared rhythm. It is looked up and copied while the song is
    // still locked, so later changes to it cannot reach the worker halfway through.
    if (const GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
        rhythm != nullptr && rhythm->referencedRhythmId > 0 && song != nullptr)
        if (const GeneratorDescriptor* shared = song->FindSharedRhythm(rhythm->referencedRhythmId))
            sharedRhythm = std::make_shared<GeneratorDescriptor>(*shared);
    if (song != nullptr)
        mHost->UnlockSong(song);
    if (views)
        mHost->UnlockViews();
    {
        std::lock_guard work(mWorkLock);
        mRequest.pending = true;
        // The drag state is noted with the request, since the slider may be released before the
        // result arrives; a result asked for in mid-drag is then still not applied by itself.
        mRequest.dragging = holdAutoApply;
        mRequest.serial = ++mRequested;
        mRequest.harmony = harmony;
        if (harmony) {
            mRequest.chord = chordCopy;
            mRequest.scale = scaleCopy;
        }
        mRequest.start = start;
        mRequest.context = std::move(context);
        mRequest.sharedRhythm = std::move(sharedRhythm);
    }
    // The request was written under mWorkLock, so a worker just about to sleep sees it in its wait
    // condition and cannot miss this wake.
    mWake.notify_one();
}

// The highest serial dealt with, including results that were dropped. Once it equals
// RegenerationsRequested, the newest request has been taken care of.
uint64 UIPhraseInspector::RegenerationsApplied() const {
    std::lock_guard work(mWorkLock);
    return mApplied;
}

// Counts results that went into the edited copy, not requests: three quick requests can end with 3
// requested, 3 applied and 1 handed back.
uint64 UIPhraseInspector::ResultsHandedBack() const {
    std::lock_guard work(mWorkLock);
    return mHandedBack;
}

uint64 UIPhraseInspector::RegenerationsRequested() const {
    std::lock_guard work(mWorkLock);
    return mRequested;
}

// Runs until StopWorker, one request per pass. Generation happens outside both locks, so the tab
// can go on editing and asking meanwhile.
void UIPhraseInspector::WorkerLoop() {
    pthread_setname_np(pthread_self(), "async");
    for (;;) {
        Request request;
        {
            std::unique_lock work(mWorkLock);
            // The condition covers wakes without a cause and requests made while the last one was
            // being generated. Stopping is tested first and wins over a waiting request.
            mWake.wait(work, [this] { return mStopping || mRequest.pending; });
            if (mStopping)
                return;
            request = mRequest;
            // Cleared under the same lock as the copy, so finding it set again further down means
            // that a newer request has come in.
            mRequest.pending = false;
        }
        std::unique_ptr<Phrase> copy;
        std::shared_ptr<GeneratorDescriptor> sharedRhythm = request.sharedRhythm;
        {
            std::lock_guard edit(mEditLock);
            // The copy is taken now, not when the request was made, so it may already hold later
            // edits. Those bring a request of their own, which replaces this result.
            copy = Phrase::PhraseCopy(workingPhrase, false);
            if (const GeneratorDescriptor* edited = EditedSharedRhythm())
                sharedRhythm = std::make_shared<GeneratorDescriptor>(*edited);
        }
        // Cut loose from track and source, because this thread does not hold the song lock and
        // must not follow pointers into the composition.
        copy->track = nullptr;
        copy->source = nullptr;
        copy->definition.flags |= PhraseDefinition::kNeedsRegeneration;
        // In force for the rest of this pass, through both Process and RenderNotes. The descriptor
        // it points to is held by a local declared earlier, which C++ destroys later.
        const SharedRhythmStandIn standIn(sharedRhythm.get());
        if (request.context != nullptr) {
            // Generated at the composition phrase's place, then put back where the editor shows it.
            const int32 shown = copy->start;
            copy->start = request.start;
            copy->Process(request.context->Codes(), request.context->Values());
            copy->start = shown;
        } else {
            copy->Process(nullptr, nullptr);
        }
        copy->ResetPitchRange();
        // At least one beat is rendered, so a phrase of length 0 still covers 256 ticks. Without
        // harmony the notes stay as Process left them.
        if (request.harmony)
            Phrase::RenderNotes(*copy, 0, std::max(copy->length, kTicksPerBeat), &request.chord,
                                &request.scale, true, false, false);
        bool post = false;
        {
            std::lock_guard work(mWorkLock);
            // Stopping is tested again because generating takes time: once it is asked for, no
            // result is stored and no message posted.
            if (mStopping)
                return;
            // A newer request makes this result stale: only the newest is handed back.
            if (!mRequest.pending) {
                // Replaces an older result the page has not taken yet. Two messages can then be
                // waiting for one result, and the second finds nothing.
                mResult = std::move(copy);
                mResultDragging = request.dragging;
                mResultSerial = request.serial;
                post = true;
            }
        }
        if (post)
            PostWhat(kRegenerated, true, 0);
    }
}

// Waits for a generation already running to finish. The worker needs the edit lock on its way, so
// a caller holding that lock would wait forever.
void UIPhraseInspector::StopWorker() {
    {
        std::lock_guard work(mWorkLock);
        // Set under the lock: otherwise the worker could test its condition, miss the flag and
        // then sleep through the notify.
        mStopping = true;
    }
    mWake.notify_all();
    // A thread never started or already joined is not joinable, so a second call does no harm.
    if (mWorker.joinable())
        mWorker.join();
}

// Brings the worker's notes into the edited copy, then either applies the copy to the composition
// or passes it to the running preview.
void UIPhraseInspector::TakeRegenerated() {
    std::unique_ptr<Phrase> result;
    bool dragging = false;
    uint64 serial = 0;
    {
        std::lock_guard work(mWorkLock);
        result = std::move(mResult);
        dragging = mResultDragging;
        serial = mResultSerial;
    }
    if (result == nullptr)
        return;
    if (mHost == nullptr || !mHost->LockViews()) {
        std::lock_guard work(mWorkLock);
        // The result is lost, yet its serial counts as dealt with, so the applied counter still
        // catches up with the requested one. mHandedBack stays, as nothing was taken.
        mApplied = std::max(mApplied, serial);
        return;
    }
    bool patternGrew = false;
    {
        std::lock_guard edit(mEditLock);
        // The result's notes and pitch range are taken, not its settings: a slider moved while the
        // worker was busy would otherwise jump back.
        workingPhrase.processed.CopyFrom(result->processed, false);
        if (mDrumPreview)
            workingPhrase.processed.ToMonophonicRhythm();
        workingPhrase.highestpitch = result->highestpitch;
        workingPhrase.lowestpitch = result->lowestpitch;
        patternGrew = TakeComposedStrums(*result, serial);
        // The rows follow the new notes: a changed octave or range would leave them off the picture.
        if (auto* rows = dynamic_cast<PhraseEditorElement*>(mPreview))
            rows->FitPitchRange();
    }
    if (mPreview != nullptr)
        mPreview->Invalidate(0);
    UpdateGeneratorEditors();
    // A result from mid-drag is not applied, so one gesture doesn't leave a step for each
    // movement. Otherwise the previewed phrase follows the copy directly; when applying, the
    // OwnEdit in CopyGeneratorToPhrases lends the new settings again by itself.
    if (mAutoApply && !dragging && selectedPhrase != nullptr && InSong(selectedPhrase))
        CopyGeneratorToPhrases(nullptr, true);
    else
        FollowCompositionPreview();
    mHost->UnlockViews();
    // The grid shows the events the generator composed.
    if (patternGrew && !dragging)
        RebuildGeneratorPanel();
    std::lock_guard work(mWorkLock);
    // Raised last, so whoever sees the new count finds the notes already in the edited copy.
    mApplied = std::max(mApplied, serial);
    ++mHandedBack;
}

// Answers 1 for a command dealt with, even if it changed nothing, and 0 for one that is not its
// own. The first three commands work without an edited copy, so they come before the test for one.
// Parameter codes are then handled in two steps: the value is stored under the edit lock, and
// everything that takes that lock itself follows after it is released.
int32 UIPhraseInspector::GeneratorCommand(uint32 code, CxMessage* message) {
    if (code == kRegenerated) {
        TakeRegenerated();
        return 1;
    }
    if (code == kAutoApply) {
        int32 state = 0;
        // A "state" in the message wins; without it the box itself is read. The Apply button is of
        // use only while Auto-Apply is off.
        if (message->FindInt32("state", &state, 0) == kCxOk)
            mAutoApply = state != 0;
        else
            mAutoApply = mAutoApplyBox != nullptr && mAutoApplyBox->Value() != 0;
        if (mApplyButton != nullptr)
            mApplyButton->SetEnabled(!mAutoApply);
        return 1;
    }
    // Not to be confused with "ReGP" below: this one regenerates the selected phrases in the
    // composition, the other the edited copy.
    if (code == FourCC("ReGp")) {
        if (mHost == nullptr)
            return 1;
        const OwnEdit own(*this);
        Song* song = mHost->LockSong();
        for (Phrase* phrase : mHost->SelectedPhrases()) {
            if (phrase == nullptr || (phrase->definition.flags & PhraseDefinition::kGenerated) == 0)
                continue;
            phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
            phrase->processed.flags |= PhraseDefinition::kNeedsRegeneration;
            // A phrase that has a source is marked for regeneration but keeps its seeds.
            if (phrase->source == nullptr) {
                if (phrase->definition.generator != nullptr)
                    phrase->definition.generator->Reseed();
                if (phrase->definition.rgenerator != nullptr)
                    phrase->definition.rgenerator->Reseed();
            }
            if (Track* track = TrackOf(phrase)) {
                track->InvalidateAll(phrase, true);
                track->Update();
            }
        }
        if (song != nullptr)
            mHost->UnlockSong(song);
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
        mHost->AddHistoryStep("Selected phrase generators regenerated");
        return 1;
    }
    // Everything below works on the edited copy, which exists only while the Generator tab shows one.
    if (mPreview == nullptr || selectedPhrase == nullptr)
        return 0;
    if (PossiblePhrasesCommand(code))
        return 1;
    if (RhythmCommand(code, message) != 0 || PercussionCommand(code, message) != 0)
        return 1;
    int32 index = -1;
    message->FindInt32("cont", &index, 0);
    // Controls that report a gesture send "event": 0 and 1 while it lasts, another value at its
    // release. A message without it is a single click and gets its history step at once.
    int32 event = -1;
    const bool hasEvent = message->FindInt32("event", &event, 0) == kCxOk;
    GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
    GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
    const char* history = nullptr;
    bool keepSeeds = true;
    bool stored = true;
    int32 percussionRow = -1;
    {
        std::lock_guard edit(mEditLock);
        // A percussion row's rhythm parameter: that row's rhythm, nothing else.
        if (message->FindInt32(kPercussionRowField, &percussionRow, 0) == kCxOk) {
            const CxOwningList<PercussionVoice>* rows =
                generator != nullptr ? generator->percussionVoices.get() : nullptr;
            PercussionVoice* voice =
                rows != nullptr && percussionRow >= 0 && percussionRow < rows->CountItems()
                    ? rows->ItemAt(percussionRow)
                    : nullptr;
            // A row that no longer exists or has no rhythm ends the command as handled, with
            // nothing changed.
            if (voice == nullptr || voice->rhythm == nullptr)
                return 1;
            rhythm = voice->rhythm.get();
            // With the generator null, a phrase parameter's code sent with a row number stores
            // nothing instead of changing the whole phrase.
            generator = nullptr;
        } else if (GeneratorDescriptor* shared = EditedSharedRhythm()) {
            // The rows of a shared rhythm edit its copy.
            rhythm = shared;
        }
        switch (code) {
        case FourCC("RhLn"): {
            int32 length = 0;
            message->FindInt32("length", &length, 0);
            if (rhythm != nullptr)
                rhythm->length = std::max(0, length);
            break;
        }
        case FourCC("RunP"):
            stored = generator != nullptr && generator->RunParameterAction(index);
            history = "Phrase generator parameter changed";
            break;
        // These codes store nothing. They are listed so that they don't reach the default case,
        // which would report them as unknown and end the command before the switch below acts on
        // them.
        case FourCC("rego"):
        case FourCC("regM"):
        case FourCC("regn"):
        case FourCC("ReGP"):
        case FourCC("ReRh"):
        case FourCC("AplP"):
        case FourCC("g&ap"):
            break;
        default: {
            const int32 result =
                StoreParameterMessage(generator, rhythm, code, *message, &keepSeeds, &history);
            if (result == 0)
                return 0;
            stored = result > 0;
        }
        }
    }
    // The edit lock is released by now, which RequestRegenerate needs.
    switch (code) {
    case FourCC("ReGP"):
        RequestRegenerate(false, false);
        return 1;
    case FourCC("ReRh"):
        RequestRegenerate(false, true);
        return 1;
    case FourCC("rego"):
    case FourCC("regM"):
    case FourCC("regn"):
        RequestRegenerate(true, false);
        return 1;
    case FourCC("g&ap"):
        // The new seeds go into the composition with the copy, whose phrase then generates the same notes
        // itself; with Auto-Apply the result's own copy is the one step.
        RequestRegenerate(false, false);
        if (!mAutoApply && mHost->LockViews()) {
            CopyGeneratorToPhrases(message, true);
            mHost->UnlockViews();
        }
        return 1;
    // Applies the copy as it stands, without asking for new notes.
    case FourCC("AplP"):
        if (mHost->LockViews()) {
            CopyGeneratorToPhrases(message, true);
            mHost->UnlockViews();
        }
        return 1;
    case FourCC("RhLn"):
        RequestRegenerate(true, false);
        RebuildGeneratorPanel();
        return 1;
    default:
        break;
    }
    // Nothing was stored, so there is neither a history step nor a regeneration.
    if (!stored)
        return 1;
    // An action changes values behind the controls: they show them before the phrase plays them.
    if (code == FourCC("RunP") && generator != nullptr && mHost->LockViews()) {
        {
            std::lock_guard edit(mEditLock);
            ShowParameterValues(*generator, mGeneratorPage);
        }
        mHost->UnlockViews();
    }
    // A moving slider (its press included) marks the gesture; only its release ends it.
    holdAutoApply = hasEvent && (event == 0 || event == 1);
    // The step goes first: the regeneration it asks for may be applied, with its own step, at once.
    if (history != nullptr && (!hasEvent || !holdAutoApply)) {
        // The step is recorded with the previewed phrase's own settings in place, not the lent
        // ones.
        const OwnEdit own(*this);
        mHost->AddHistoryStep(history);
    }
    RequestRegenerate(keepSeeds, false);
    // The row's pattern shows the changed rhythm once the gesture has ended.
    if (percussionRow >= 0 && !holdAutoApply)
        PostToPage(FourCC("rebu"));
    return 1;
}

// Adds the phrases selected in the library to the generator's list or removes the ones selected in
// the tab. True means the code was one of these two, even when there was nothing to do.
bool UIPhraseInspector::PossiblePhrasesCommand(uint32 code) {
    if (code != FourCC("AddP") && code != FourCC("RemP"))
        return false;
    GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
    if (generator == nullptr || mHost == nullptr)
        return true;
    bool refused = false;
    bool changed = false;
    {
        std::lock_guard edit(mEditLock);
        if (code == FourCC("AddP")) {
            const int32 genlength = mHost->GeneratedLengthPreference();
            for (const std::unique_ptr<PhraseDefinition>& definition : mHost->SelectedLibraryPhrases())
                if (definition != nullptr) {
                    PossiblePhrases::Add(*generator, *definition, genlength);
                    changed = true;
                }
        } else if (mPossibleList != nullptr) {
            // The selection is gathered in full before Remove changes the list the pointers lead
            // into.
            std::vector<const PhraseDefinition*> selected;
            for (int32 n = 0; mPossibleList->SelectedItem(n) != nullptr; ++n)
                selected.push_back(
                    static_cast<const PhraseDefinition*>(mPossibleList->SelectedItem(n)->Data()));
            const int32 before =
                generator->phraseDefinitions != nullptr ? generator->phraseDefinitions->CountItems() : 0;
            refused = !PossiblePhrases::Remove(*generator, selected);
            // Judged by the number of entries, so a refused removal or an empty selection makes no
            // history step and no regeneration.
            changed = generator->phraseDefinitions != nullptr &&
                      generator->phraseDefinitions->CountItems() != before;
        }
    }
    if (refused)
        mHost->ShowNotice(PossiblePhrases::kKeepOneNotice);
    FillPossiblePhrases();
    if (changed) {
        const OwnEdit own(*this);
        mHost->AddHistoryStep("Phrase generator parameter changed");
        // The seeds stay, so the new result comes from the changed list and not from new random
        // choices.
        RequestRegenerate(true, false);
    }
    return true;
}
