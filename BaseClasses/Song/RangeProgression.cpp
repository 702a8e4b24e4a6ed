/*
 * Fills a stretch of the master track with generated chords and writes chords into the song's
 * fragment tree. The chords around the range are named in scale degrees and handed to the
 * rule-based generator, and the ChordProgression it fills is all that links generating to placing.
 * Placing either cuts new sections on a temporary line and moves them into the song, or overwrites
 * the chords of existing sections. Both ways resolve degrees to letters last, section by section,
 * and then invalidate the ticks they touched.
 */
#include "BaseClasses/Song/RangeProgression.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <string>

namespace RangeProgression {

namespace {

// Seeds the running minimum in GiveToSections, so a section position below it takes over at once.
constexpr int32 kWholeSong = 0x7FFFFF;

// The chord in effect at tick named in scale degrees over the scale there; empty when none.
std::string DegreeNameAt(Song& song, int32 tick) {
    const Chord* found = song.ChordAtTick(tick);
    if (found == nullptr || found->notecount <= 0)
        return {};
    // Formatting works on a copy, so the chord in the song's tree stays as it is.
    Chord chord = *found;
    const char* name = chord.FormatName(kNotationUniversal, song.ScaleAtTick(tick), true, false, nullptr,
                                        false, false, nullptr);
    // The text is copied while the local chord still exists, so the result does not depend on its
    // lifetime.
    return name != nullptr ? std::string(name) : std::string();
}

// True when the root's notation bits under the mask are all zero; a song without a root answers
// false.
bool NamesByLetters(Song& song) {
    return song.GetRoot() != nullptr && (song.GetRoot()->GetChordNotation() & kNotationMask) == 0;
}

} // namespace

int32 BeatsIn(int32 start, int32 end) {
    // The division drops a partial beat: two and a half beats count as 2.
    return end > start ? (end - start) / Song::kTicksPerBeat : 0;
}

int32 LayoutBeatsPerBar(const Song& song, int32 tick) {
    const int32 beats = song.BeatsPerBarAtTick(tick);
    // A signature of 6 is laid out in threes; 2, 7 or 12 fall through to 4.
    if (beats == 3 || beats == 6)
        return 3;
    return beats == 5 ? 5 : 4;
}

int32 Generate(Song& song, const ChordRulesDB* rules, const RangeGeneratorOptions& options, int32 start,
               int32 end, ChordProgression& out) {
    // Emptied before the rule set is looked up, so a return of kNoRuleSet leaves no chords from an
    // earlier run.
    out.Clear();
    ChordProgressionRule set;
    if (rules == nullptr || options.ruleSet.empty() ||
        LoadRuleSetByName(rules, options.ruleSet.c_str(), &set) != 0)
        return kNoRuleSet;
    std::string previous, next;
    // A range at tick 0 has nothing before it, so the option is ignored there.
    if (options.connectPrevious && start > 0)
        previous = DegreeNameAt(song, start - 1);
    // One tick past the end: the first chord after the range.
    if (options.connectNext)
        next = DegreeNameAt(song, end + 1);
    // A name is empty when its option is off or no chord is found there; both reach the generator
    // as null. A chord count below 1 is raised to 1.
    return GenerateProgression(&set, out, options.chords < 1 ? 1 : options.chords, false,
                               options.allowReturn ? 0.0f : 1.0f, options.diversity,
                               previous.empty() ? nullptr : previous.c_str(),
                               next.empty() ? nullptr : next.c_str());
}

int32 LayOverRange(Song& song, const ChordProgression& progression, int32 start, int32 beats) {
    if (progression.CountChords() == 0 || beats < 1 || start < 0)
        return 0;
    // A line over the range, outside the tree, that the layout divides into chord sections.
    SongFragment line;
    // This fragment lives on the stack, so its sections have to be moved out before the function
    // returns.
    line.level = SongFragment::kLineLevel;
    line.position = start;
    line.length = beats * Song::kTicksPerBeat;
    line.song = &song;
    line.beatsPerBar = LayoutBeatsPerBar(song, start);
    AssignProgression(&progression, &line, beats, true);
    if (line.CountChildren() == 0)
        return 0;
    song.LinkPhrasesToLines();
    song.GetRoot()->ClearSelection();
    const bool letters = NamesByLetters(song);
    int32 position = start;
    int32 placed = 0;
    // Child 0 is taken out on each pass, which moves the next one up, until the temporary line
    // holds none.
    while (line.CountChildren() > 0) {
        SongFragment* section = line.ChildAt(0);
        line.RemoveChild(section);
        section->level = SongFragment::kSectionLevel;
        // Overwrites what the layout left here, so the grouping of the temporary line does not
        // travel into the song.
        section->beatsPerBar = -1;
        section->tempo = -1.0f;
        section->selected = 1;
        section->song = &song;
        // Degrees are resolved against the scale at this section's own start, since the scale can
        // change within the range.
        if (letters && section->chord.notecount > 0)
            section->chord.FromScaleDegrees(song.ScaleAtTick(position), false);
        // Read before the section is handed to the song. From start 2048, lengths 1024 and 512 put
        // sections at 2048 and 3072.
        const int32 length = section->length;
        song.InsertFragment(position, section);
        position += length;
        ++placed;
    }
    song.UpdateStructureAndTracks();
    song.InvalidateAll();
    song.InvalidateRange(start, start + beats * Song::kTicksPerBeat, true);
    return placed;
}

int32 GiveToSections(Song& song, const ChordProgression& progression,
                     const std::vector<SongFragment*>& sections) {
    SongFragment* root = song.GetRoot();
    if (root == nullptr)
        return 0;
    const bool letters = NamesByLetters(song);
    int32 changed = 0;
    int32 from = kWholeSong, to = 0;
    for (size_t i = 0; i < sections.size() && int32(i) < progression.CountChords(); ++i) {
        // The pointer is looked up before it is used, so a section that has left the tree is
        // skipped together with its chord: if the second of three is gone, the third still
        // receives chord 3.
        SongFragment* section = root->FindInSubtree(sections[i]);
        if (section == nullptr)
            continue;
        section->chord = *progression.ChordAt(int32(i));
        if (letters && section->chord.notecount > 0)
            section->chord.FromScaleDegrees(section->GetScale(), false);
        // One span covers all changed sections, gaps included: 0 to 512 and 2048 to 2560
        // invalidate 0 to 2560.
        from = std::min(from, section->position);
        to = std::max(to, section->position + section->length);
        ++changed;
    }
    if (changed == 0)
        return 0;
    song.InvalidateAll();
    song.InvalidateRange(from, to, true);
    return changed;
}

} // namespace RangeProgression
