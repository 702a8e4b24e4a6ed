// The chord progression, scale and tempo of a generated part, by the composition's progression method.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Values of progressionMethod. They are written as plain numbers into the settings chunk, so
// renumbering them would change the meaning of saved songs.
constexpr int32 kFromBrowserRelative = 0;
constexpr int32 kFromList = 1;
constexpr int32 kFromRuleSet = 2;
constexpr int32 kFromListAbsolute = 3;
constexpr int32 kFromBrowserAbsolute = 4;
// Only this many scale candidates are looked at for one whose base is the progression's root.
constexpr int32 kScaleCandidates = 10;

// An index below n from the next random value, in single precision.
int32 RandomIndex(int32 n) {
    // The 15-bit value is scaled by 1/32768: for n = 10, a value of 16384 gives index 5. The min
    // catches a product that single precision rounds up to n. n must be at least 1, as 0 would
    // give -1; the callers deal with empty lists first.
    const float r = float(RandomNext() & 0x7FFF);
    return std::min(int32(float(n) * r * 3.0517578125e-05f), n - 1);
}

// Only the first chord is looked at, and an empty progression counts as not relative.
bool IsRelative(const ChordProgression& progression) {
    return progression.CountChords() > 0 && progression.ChordAt(0)->degree != 0;
}

// Every chord, taken from scale degrees of the scale, is one of the scale's chords.
bool FitsScale(const ChordProgression& progression, const Scale& scale) {
    for (int32 i = 0; i < progression.CountChords(); ++i) {
        // The conversion to real notes is done on a copy, as the progression belongs to the
        // library and must keep its degrees.
        Chord chord = Chord::ChordCopy(progression.ChordAt(i));
        chord.FromScaleDegrees(&scale, false);
        if (!scale.ContainsChord(chord))
            return false;
    }
    return true;
}

// Copies of the library's progressions of at least two chords that pass the filter, in record order.
void CollectFromBrowser(ProgressionList& out, bool (*accept)(const ChordProgression&, const Scale&),
                        const Scale& scale) {
    // The list deletes its copies when it goes out of scope, so a caller that wants to keep one
    // has to copy it again.
    out.ownsItems = true;
    // Without a library the list stays empty, which the callers report as no progressions found.
    if (gChordProgressionDB == nullptr)
        return;
    for (int32 i = 0; i < gChordProgressionDB->CountRecords(); ++i) {
        const auto* progression =
            static_cast<const ChordProgression*>(gChordProgressionDB->RecordAt(i)->object);
        if (progression != nullptr && progression->CountChords() >= 2 && accept(*progression, scale))
            out.AddItem(ChordProgression::CopyFrom(progression));
    }
}

} // namespace

// Chooses a progression by progressionMethod, finds a scale for it if the method calls for one,
// and lays the chords over the part's first line. Problems are added to errors and don't stop the
// run: notation, tempo and layout are still brought up to date. The part must already be in the
// tree with its line, as GeneratePart arranges.
void Song::GenerateProgressionForPart(SongFragment* part, CxString& errors) {
    if (part == nullptr) {
        errors += "Internal error: Part is NULL!\n";
        return;
    }
    // owned holds the progressions made here; listed ones stay in progressionList.
    std::unique_ptr<ChordProgression> owned;
    const ChordProgression* progression = nullptr;
    bool refused = false;
    bool findScale = false;

    auto pickFromList = [this, &errors]() -> ChordProgression* {
        // An empty list has to be caught here, before RandomIndex is asked for an index.
        const int32 n = progressionList.CountItems();
        if (n == 0) {
            errors += "Progression list is empty!\n";
            return nullptr;
        }
        return progressionList.ItemAt(RandomIndex(n));
    };

    switch (progressionMethod) {
    case kFromBrowserRelative: {
        ProgressionList candidates;
        CollectFromBrowser(
            candidates,
            [](const ChordProgression& p, const Scale& scale) {
                return IsRelative(p) && FitsScale(p, scale);
            },
            generationScale);
        // The chosen progression is copied into owned because candidates, and what it holds, is
        // gone at the end of this case.
        if (candidates.CountItems() == 0)
            errors += "No relative progressions found in the browser?!\n";
        else
            owned.reset(ChordProgression::CopyFrom(candidates.ItemAt(RandomIndex(candidates.CountItems()))));
        part->scale = generationScale;
        break;
    }
    case kFromList:
        progression = pickFromList();
        part->scale = generationScale;
        break;
    case kFromRuleSet: {
        part->scale = generationScale;
        ChordProgressionRule* set =
            gChordRulesDB != nullptr ? gChordRulesDB->RuleSetByName(ruleSetName) : nullptr;
        // To keep the rhythm, one chord is needed for each existing section, counted over the
        // whole tree. The count replaces the chordCount setting and stays there after this call.
        if (keepHarmonicRhythm != 0) {
            CxList sections;
            root->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, false);
            chordCount = sections.CountItems();
        }
        owned = std::make_unique<ChordProgression>();
        // The two settings are turned into fractions: permission to return to the previous chord
        // gives 0 and its absence 1, while a diversity of 50 is passed as 0.5.
        const int32 result =
            GenerateProgression(set, *owned, chordCount, false, allowReturnToPrevious != 0 ? 0.0f : 1.0f,
                                diversity / 100.0f, nullptr, nullptr);
        if (result == kGenerateNoPrevious)
            errors += "Could not continue progression from previous chord.\nChord not found in rule set.";
        else if (result == kGenerateNoNext)
            errors += "Could not connect progression to next chord.\nChord not found in rule set.";
        else if (result == kGenerateNoStart)
            errors += "Rule did not provide starting chord.\nSolution: fix the rule.";
        break;
    }
    case kFromListAbsolute:
        progression = pickFromList();
        // The scale is to be found from the chords themselves, which degrees can't provide since
        // they need a scale to become notes. After a refusal findScale stays false and the part's
        // scale is left as it was.
        if (progression != nullptr && IsRelative(*progression)) {
            errors +=
                "Progression list should not contain chords\nwith roman numeral notation otherwise the\n"
                "scale cannot be figured out.\n";
            progression = nullptr;
            refused = true;
        }
        findScale = progression != nullptr;
        break;
    case kFromBrowserAbsolute: {
        ProgressionList candidates;
        // The filter ignores the scale; generationScale is passed only because CollectFromBrowser
        // takes one.
        CollectFromBrowser(
            candidates, [](const ChordProgression& p, const Scale&) { return !IsRelative(p); },
            generationScale);
        if (candidates.CountItems() == 0)
            errors += "No absolute progressions found in the browser?!\n";
        owned.reset(ChordProgression::CopyFrom(
            candidates.CountItems() > 0 ? candidates.ItemAt(RandomIndex(candidates.CountItems())) : nullptr));
        findScale = true;
        break;
    }
    default:
        break;
    }
    // From here on progression is a plain pointer, whether the object is held by owned or by
    // progressionList, and nothing below may delete it.
    if (owned != nullptr)
        progression = owned.get();

    // The chords are copied into one array because the finder takes a pointer and a count. Up to
    // three searches with different settings follow, each run only if those before it found
    // nothing; without a scale library none is run.
    if (findScale && progression != nullptr) {
        ScaleList candidates;
        candidates.ownsItems = true;
        const ScaleLibrary* library = ScaleLibrary::Current();
        std::vector<Chord> chords;
        for (int32 i = 0; i < progression->CountChords(); ++i)
            chords.push_back(*progression->ChordAt(i));
        if (library != nullptr && !chords.empty()) {
            const Chord* data = chords.data();
            const int32 count = int32(chords.size());
            ScaleFinder::FindMatchingScales(*library, data, count, candidates, 1, false);
            if (candidates.CountItems() == 0)
                ScaleFinder::FindMatchingScales(*library, data, count, candidates, 0, false);
            if (candidates.CountItems() == 0)
                ScaleFinder::FindMatchingScales(*library, data, count, candidates, 0, true);
        }
        if (candidates.CountItems() == 0) {
            errors += "Not a single scale found for progression\n";
            errors += progression->GetName();
        } else {
            // The front chord exists here: candidates are only found when chords isn't empty.
            const int16 root = chords.front().RootOrZero();
            const Scale* chosen = candidates.ItemAt(0);
            // The first candidate is the fallback. If the first chord's root is 7 and the
            // candidates' bases are 0, 5 and 7, the third is taken; a base of 7 first met at index
            // 12 is beyond the limit, and index 0 is used.
            const int32 looked = std::min(candidates.CountItems(), kScaleCandidates);
            for (int32 i = 0; i < looked; ++i) {
                if (candidates.ItemAt(i)->base == root) {
                    chosen = candidates.ItemAt(i);
                    break;
                }
            }
            // The scale is set on the part by name and base while candidates, which owns the
            // chosen one, is still alive.
            part->scale.SetByName(chosen->name, chosen->base);
        }
    }

    if (progression != nullptr && progression->CountChords() == 0 && !refused)
        errors += "No chord progression was found for this scale\n";
    // Bit 0 of the options sets the notation at the root, so it holds for the song and not just
    // this part. It must be set before the chords are assigned, because
    // AssignProgressionKeepingRhythm reads it.
    root->chordNotation = (progressionOptions & 1u) != 0 ? 1 : 0;
    part->tempo = generationTempo;

    SongFragment* line = part->ChildAt(0);
    // A part without a line, or a progression without chords, leaves the placeholder section in
    // place. The line's length is passed in whole beats, so 4 bars of 4 beats give 16.
    if (progression != nullptr && progression->CountChords() >= 1 && line != nullptr) {
        if (progressionMethod == kFromRuleSet && keepHarmonicRhythm != 0)
            AssignProgressionKeepingRhythm(progression, line);
        else
            AssignProgression(progression, line, line->length / kTicksPerBeat, true);
    }

    structureDirty = 1;
    layoutDirty = 1;
    // The remembered fragment is dropped because assigning chords can replace the section it
    // names.
    lastFragment = nullptr;
    InvalidateRange(0, Track::kWholeSong, true);
    UpdateStructure();
    // The part's own range is invalidated after the update, when its position is current; the end
    // is capped to fit int32.
    InvalidateRange(part->position, int32(std::min<int64>(int64(part->position) + part->length, INT32_MAX)),
                    true);
}

// Assigns the chords with -1 in place of a beat count, then copies the resulting sections and
// inserts them again one by one, turning degrees into notes where the notation asks for it. If the
// lock can't be had, the result of the first assignment stands.
void Song::AssignProgressionKeepingRhythm(const ChordProgression* progression, SongFragment* line) {
    if (progression == nullptr || line == nullptr)
        return;
    AssignProgression(progression, line, -1, true);
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    LinkPhrasesToLines();
    const int32 notation = root->chordNotation;
    // The line's bounds are noted before the insertions change the tree, for the invalidation at
    // the end.
    const int32 lineStart = line->position;
    const int32 lineLength = line->length;

    // The sections are copied first: placing the copies replaces the very sections being walked.
    std::vector<SongFragment*> copies;
    for (int32 i = 0; i < line->CountChildren(); ++i) {
        const SongFragment* section = line->ChildAt(i);
        auto* copy = new SongFragment();
        copy->chord = section->chord;
        copy->scale = section->scale;
        copy->length = section->length;
        copy->level = SongFragment::kSectionLevel;
        copy->tempo = -1.0f;
        copy->beatsPerBar = -1;
        copy->selected = 1;
        copy->displayFlag = 0;
        copy->song = this;
        copies.push_back(copy);
    }
    // Places are summed from the lengths, not read from the sections, which are being replaced.
    // Lengths of 480 and 960 in a line starting at 1920 go in at 1920 and 2400.
    int64 position = lineStart;
    for (SongFragment* copy : copies) {
        const int32 at = int32(std::min<int64>(position, INT32_MAX));
        // Only named chords are converted, and only with notation 0; otherwise the degrees are
        // kept. The scale is the one in force where the copy will go.
        if (notation == 0 && copy->chord.name[0] != '\0') {
            SongFragment* found = FragmentAtClamped(at, -1);
            lastFragment = found;
            if (const Scale* scale = found != nullptr ? found->GetScale() : nullptr)
                copy->chord.FromScaleDegrees(scale, false);
        }
        // The length is added before the insertion, so the copy is not read after it has been
        // handed to the tree.
        position += copy->length;
        InsertFragment(at, copy);
    }

    UpdateStructureAndTracks();
    InvalidateAll();
    InvalidateRange(lineStart, int32(std::min<int64>(int64(lineStart) + lineLength, INT32_MAX)), true);
}
