// A long seeded script of arrangement edits; after every edit the song must still be consistent and
// survive saving: its image reads back into a song that writes the same bytes.

#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "SongTestSupport.h"
#include "fuzz/SongFileFixtures.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace songtest;
using songfixture::Image;

constexpr int32 kEditCount = 1000;
// Growth is undone past this length, so the script keeps a small song.
constexpr int32 kLengthCap = 64 * 1024;

// Run builds a song and repeats three steps: Edit makes one random change, CheckSong tests the
// tree and the tracks, CheckRoundTrip tests the saved image. The fixed seeds replay the same
// script in each run, so the step number in a failure message is enough to reach it again. Adding,
// removing or reordering a Random call changes the edits after it.
class SongEditScriptTest : public SongTest {
protected:
    // Both ends are included and low must not exceed high, so callers clamp ranges that could turn
    // empty.
    int32 Random(int32 low, int32 high) { return std::uniform_int_distribution<int32>(low, high)(engine); }
    // Random gives 0 to 99, so Chance(70) holds for 0 to 69, which is 70 values of 100.
    bool Chance(int32 percent) { return Random(0, 99) < percent; }

    SongFragment* RandomFragment(int32 lowestLevel, int32 highestLevel) {
        CxList all;
        song.GetRoot()->CollectByLevel(all, lowestLevel, highestLevel, true);
        if (all.CountItems() == 0)
            return nullptr;
        return static_cast<SongFragment*>(all.ItemAt(Random(0, all.CountItems() - 1)));
    }

    // Reaches 64 ticks before the song and 64 past its end, so edits also get positions outside
    // it.
    int32 RandomTick() { return Random(-64, song.GetRoot()->length + 64); }

    void FillChords(CxOwningList<Chord>& chords) {
        static const char* const kTexts[] = {"C", "Dm", "Em", "F", "G", "Am", "Bdim"};
        chords.ownsItems = true;
        // The start value is drawn once, giving one to three chords. Lengths go from -128 over 0
        // to 1024, so the song also meets chords without a usable length.
        for (int32 i = Random(1, 3); i > 0; --i) {
            auto* chord = new Chord(Chord::ChordFromText(kTexts[Random(0, 6)]));
            chord->length = Random(-1, 8) * 128;
            chords.AddItem(chord);
        }
    }

    // One edit; the text names it for the failure message.
    std::string Edit() {
        SongFragment* root = song.GetRoot();
        std::ostringstream what;
        // Earlier edits can delete the whole song. Several cases below draw ticks up to
        // root->length - 1, which at length 0 would be the empty range 0 to -1, so this step
        // builds a new part instead.
        if (root->CountChildren() == 0) {
            Build(song, {Node("", {LineOf("", {"C", "G"})})});
            return "new part";
        }
        // Tested before the edit, so the song can stand above the cap for one step. The deleted
        // range starts at 32768 and is as long as the song, so it reaches the end whatever the
        // length is.
        if (root->length > kLengthCap) {
            song.DeleteTime(kLengthCap / 2, root->length);
            return "trim";
        }
        // Draws 15 and 21 have no case of their own and go to default. Cases that break early
        // return an empty text or one written before an edit that was not made.
        switch (Random(0, 21)) {
        case 0: {
            const int32 at = RandomTick();
            const int32 length = Random(-1, 24) * 64;
            what << "InsertFragment " << at << " " << length;
            song.InsertFragment(at, Section(length, "Am"));
            break;
        }
        case 1: {
            const int32 from = RandomTick();
            const int32 length = Random(-16, 4096);
            what << "DeleteTime " << from << " " << length;
            song.DeleteTime(from, length);
            break;
        }
        case 2: {
            // Adding a beat, as the timeline does it: the section at the tick grows, then the tracks.
            const int32 at = Random(0, std::max(root->length - 1, 0));
            what << "add a beat " << at;
            // The root is left out because its length must be the sum of its parts. A section
            // found at the tick grows by 256, and InsertTime then opens the same 256 ticks on the
            // tracks.
            if (SongFragment* section = song.FragmentAt(at, -1); section != nullptr && section != root) {
                section->length += 256;
                song.InvalidateAll();
                song.InsertTime(at, 256);
            }
            break;
        }
        case 3: {
            const int32 ticks = Random(0, 2) * 1024;
            const bool keep = Chance(70);
            what << "SetCountIn " << ticks << " " << keep;
            song.SetCountIn(ticks, keep);
            break;
        }
        case 4:
        case 5:
        case 6: {
            // Ranges and paste positions inside the song: content pasted past its end would be dropped.
            const int32 from = Random(0, root->length - 1);
            const int32 length = Random(0, root->length - from);
            const int32 at = Random(0, root->length - 1);
            const int32 kind = Random(0, 2);
            what << "clipboard " << kind << " " << from << " " << length << " at " << at;
            if (kind == 2) {
                song.CutTime(from, length);
            } else {
                song.CopyTime(from, length);
                if (kind == 0)
                    song.PasteInsert(at);
                else
                    song.PasteOverwrite(at);
            }
            break;
        }
        case 7: {
            CxOwningList<Chord> chords;
            FillChords(chords);
            const int32 at = RandomTick();
            what << "InsertChordsAt " << at << " x" << chords.CountItems();
            song.InsertChordsAt(at, chords);
            break;
        }
        case 8: {
            CxOwningList<Chord> chords;
            FillChords(chords);
            const int32 at = RandomTick();
            what << "ReplaceChordsAt " << at;
            song.ReplaceChordsAt(at, chords);
            break;
        }
        case 9: {
            // Without keeping phrases with their lines, the caller takes the fragment's time from the
            // tracks first, as the structure panel does.
            SongFragment* fragment = RandomFragment(1, 3);
            const bool keep = Chance(50);
            what << "RemoveFragment " << (fragment != nullptr ? fragment->GetName() : "-") << " " << keep;
            if (fragment != nullptr && !keep)
                song.DeleteTracksTime(fragment->position, fragment->length);
            song.RemoveFragment(fragment, keep);
            break;
        }
        case 10: {
            SongFragment* fragment = RandomFragment(1, 3);
            what << "DetachFragment " << (fragment != nullptr ? fragment->GetName() : "-");
            if (fragment != nullptr)
                song.DeleteTracksTime(fragment->position, fragment->length);
            SongFragmentList list;
            song.DetachFragment(fragment, &list, false);
            Song::DeleteFragments(&list);
            break;
        }
        case 11: {
            SongFragment* fragment = RandomFragment(1, 3);
            if (fragment == nullptr)
                break;
            // A fragment of 1024 ticks gets offsets from -16 to 1040, so splits at its edges and
            // outside it are tried as well as inside.
            const int32 offset = Random(-16, fragment->length + 16);
            what << "Split " << fragment->GetName() << " at " << offset;
            fragment->Split(offset);
            break;
        }
        case 12: {
            SongFragment* fragment = RandomFragment(1, 3);
            what << "MakeUnique " << (fragment != nullptr ? fragment->GetName() : "-");
            if (fragment != nullptr)
                fragment->MakeUnique();
            break;
        }
        case 13: {
            // Levels 0 to 2 take in the root, parts and lines, but no single section.
            SongFragment* fragment = RandomFragment(0, 2);
            const int32 oldBeats = Random(1, 7);
            const int32 newBeats = Random(1, 7);
            what << "ScaleTime " << oldBeats << "->" << newBeats;
            if (fragment != nullptr) {
                // Phrases are linked while the lines still have their old places. The scaling
                // changes lengths, so the structure is marked out of date and then brought up to
                // date together with the tracks.
                song.LinkPhrasesToLines();
                fragment->ScaleTime(oldBeats, newBeats, Chance(50));
                song.InvalidateAll();
                song.UpdateStructureAndTracks();
            }
            break;
        }
        case 14: {
            // The two ticks are drawn apart from each other, so the range may be reversed, empty
            // or outside the song.
            root->SelectRange(RandomTick(), RandomTick());
            const int32 at = RandomTick();
            what << "sections copied and pasted at " << at;
            song.CopySelectedSections(nullptr, nullptr);
            if (Chance(50))
                song.PasteSectionsInsert(at);
            else
                song.PasteSectionsOverwrite(at, nullptr);
            break;
        }
        case 16: {
            // A part duplicated in the tree, its time duplicated, repeated or exchanged on the tracks.
            SongFragment* part = RandomFragment(1, 1);
            if (part == nullptr || part->IsReference())
                break;
            // Kept before the tree changes, because the track calls below need the place the part
            // had, not the one it gets.
            const int32 at = part->position;
            const int32 length = part->length;
            const int32 kind = Random(0, 2);
            what << "part duplicated " << kind << " " << part->GetName();
            if (kind == 2) {
                SongFragment* next = root->ChildAt(root->IndexOfChild(part) + 1);
                if (next == nullptr)
                    break;
                const int32 nextLength = next->length;
                root->RemoveChild(next);
                root->InsertChildBefore(next, part);
                song.InvalidateAll();
                // The ranges are named by their old places: a part of 4096 at 0 and a next one of
                // 2048 give SwapRanges(0, 4096, 4096, 2048).
                song.SwapRanges(at, length, at + length, nextLength);
                break;
            }
            root->InsertChildAfter(part->Clone(), part);
            song.InvalidateAll();
            if (kind == 0)
                song.DuplicateTime(at, length);
            else
                song.RepeatTime(at, length);
            break;
        }
        case 17: {
            Track* track = RandomTrack();
            const int32 from = Random(0, root->length - 1);
            // from is at most one below the end and at least 1 is added, so to lies past from even
            // when cut to the song's length.
            const int32 to = std::min(root->length, from + Random(1, 4096));
            what << "InsertNewPhrase " << from << ".." << to;
            PhraseDefinition definition;
            definition.name.SetTo(Chance(50) ? "Pad" : "Lead");
            definition.length = Random(0, 6) * 256;
            definition.AddNote(PhraseNote(0, 128, 60 + Random(0, 12), 100));
            track->InsertNewPhrase(definition, from, to, uint8(Random(0, 1)), Chance(50));
            break;
        }
        case 18: {
            Track* track = RandomTrack();
            // On a track without phrases the index is 0 instead of -1, and the null check below
            // ends the case.
            Phrase* phrase = track->TrackPhraseAt(Random(0, std::max(track->TrackPhraseCount() - 1, 0)));
            if (phrase == nullptr)
                break;
            const int32 kind = Random(0, 3);
            what << "phrase edit " << kind << " at " << phrase->start;
            if (kind == 0) {
                // This draw needs phrase->start to be no greater than the song's length, which
                // CheckTracks asserted after the step before.
                track->RepeatPhraseUntil(phrase, Random(phrase->start, root->length), uint8(Random(0, 1)),
                                         Chance(50));
            } else if (kind == 1) {
                track->SplitPhrase(phrase, phrase->start + Random(-8, phrase->SourceLength() + 8));
            } else if (kind == 2) {
                CxList list;
                track->CollectPhrasesInRange(list, phrase->start, phrase->start + 4096, true);
                track->GluePhrases(list);
            } else {
                track->RemovePhrase(phrase, true, true);
            }
            break;
        }
        case 19: {
            Track* track = RandomTrack();
            const int32 from = Random(0, root->length - 1);
            const int32 length = Random(1, root->length - from);
            // The target is limited so that the copied range still ends inside the song: for 2000
            // ticks in a song of 4096, to is at most 2096.
            const int32 to = Random(0, root->length - length);
            const int32 kind = Random(0, 3);
            what << "track range " << kind << " " << from << "+" << length << " to " << to;
            if (kind == 0) {
                track->CopyRange(from, length, to);
            } else if (kind == 1) {
                track->CopyRangeToClipboard(from, length);
                track->PasteClipboard(to);
            } else if (kind == 2) {
                track->ClearPhrasesInRange(from, from + length);
            } else {
                track->RemovePhrasesInRange(from, from + length);
            }
            break;
        }
        case 20: {
            Track* track = RandomTrack();
            const int32 at = Random(0, root->length);
            what << "AddPhrase at " << at;
            Phrase* phrase = new Phrase(nullptr);
            phrase->SetLength(Random(1, 8) * 256);
            phrase->definition.AddNote(PhraseNote(0, 256, 48 + Random(0, 24), 100));
            phrase->selected = Chance(30);
            // A refused phrase stays with the caller, who deletes it; an accepted one belongs to
            // the track.
            if (!track->AddPhrase(phrase, at))
                delete phrase;
            break;
        }
        default: {
            // A repeat of a part, so the edits also meet reference copies.
            SongFragment* part = RandomFragment(1, 1);
            // Without repeats this draw changes nothing. Parts that are references are passed
            // over, and a root with more than six children gets no further repeat, which bounds
            // the growth of the tree.
            if (!withRepeats || part == nullptr || part->IsReference() || root->CountChildren() > 6)
                break;
            // A name beginning with ./ makes the node a reference to the part of that name, so it
            // is built without children.
            std::string name = std::string("./") + part->GetName();
            what << "repeat " << name;
            Build(song, {Node(name.c_str(), {})});
            break;
        }
        }
        return what.str();
    }

    std::string Dump(const SongFragment* node, int32 depth) {
        // Gives one line for a node and indents it two spaces a level; a part at 0 with 4096 ticks
        // ends in "Part 1 0+4096".
        std::ostringstream out;
        out << std::string(size_t(depth) * 2, ' ') << node->GetName() << " " << node->position << "+"
            << node->length << "\n";
        for (int32 i = 0; i < node->CountChildren(); ++i)
            out << Dump(node->ChildAt(i), depth + 1);
        return out.str();
    }

    // Needs at least one track; Run creates three before the first edit.
    Track* RandomTrack() { return song.TrackAt(Random(0, song.CountTracks() - 1)); }

    // The phrase invariants: in start order (unless a sort is pending), inside the song, owned by their
    // track, and every source a phrase of the song.
    void CheckTracks(const std::string& step) {
        const int32 end = song.GetRoot()->length;
        for (int32 t = 0; t < song.CountTracks(); ++t) {
            Track* track = song.TrackAt(t);
            // An edit inside the source of a repeat changes the repeat's length too, which moves no phrase:
            // those past the new end wait for the next validation to take them away.
            if (withRepeats)
                track->ValidatePhrases();
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                const Phrase* phrase = track->TrackPhraseAt(i);
                ASSERT_GE(phrase->start, 0) << step;
                ASSERT_LE(phrase->start, end) << step << " track " << t << " at " << phrase->start;
                ASSERT_EQ(phrase->track, track) << step;
                if (i > 0 && track->needsSort == 0) {
                    ASSERT_LE(track->TrackPhraseAt(i - 1)->start, phrase->start) << step << " track " << t;
                }
                // The source may be a phrase that an edit has deleted, so the pointer is looked up
                // in the song and not followed here.
                if (phrase->source != nullptr) {
                    ASSERT_TRUE(song.ContainsPhrase(phrase->source)) << step << " dangling source";
                }
            }
            for (int32 i = 0; i < track->clipboard.CountItems(); ++i) {
                const Phrase* copy = track->clipboard.ItemAt(i);
                // A copy's source has to be on the same clipboard, not in the song, so that later
                // edits of the song cannot take it away.
                if (copy->source != nullptr) {
                    ASSERT_TRUE(track->clipboard.HasItem(copy->source)) << step << " clipboard link";
                }
            }
        }
    }

    // The structure invariants, with the tree brought up to date.
    void CheckNode(const SongFragment* node, const std::string& step) {
        // Children must follow each other without gap or overlap. With the node at 2048 and
        // children of 1024 and 512, they have to start at 2048 and 3072 and the node has to be
        // 1536 long.
        int64 sum = 0;
        for (int32 i = 0; i < node->CountChildren(); ++i) {
            const SongFragment* child = node->ChildAt(i);
            ASSERT_EQ(child->parent, node) << step;
            ASSERT_EQ(child->level, node->level + 1) << step;
            ASSERT_LE(child->level, SongFragment::kSectionLevel) << step;
            ASSERT_EQ(child->song, &song) << step;
            ASSERT_GT(child->length, 0) << step;
            ASSERT_EQ(child->position, node->position + sum) << step << " gap before " << child->GetName();
            if (child->level == SongFragment::kSectionLevel) {
                ASSERT_EQ(child->CountChildren(), 0) << step;
            } else {
                // Parts and lines must not be left empty; an edit that takes the last child has to
                // take the parent too.
                ASSERT_GT(child->CountChildren(), 0) << step << " empty " << child->GetName();
            }
            CheckNode(child, step);
            sum += child->length;
        }
        if (node->CountChildren() > 0) {
            ASSERT_EQ(node->length, sum) << step << " " << node->GetName();
        }
    }

    void CheckSong(const std::string& step) {
        // Edits may leave positions and lengths to be worked out later, so they are updated before
        // anything is compared.
        song.UpdateStructure();
        SongFragment* root = song.GetRoot();
        ASSERT_EQ(root->parent, nullptr);
        ASSERT_EQ(root->position, 0);
        CheckNode(root, step);
        if (root->CountChildren() == 0) {
            ASSERT_EQ(root->length, 0) << step;
        }
        if (song.lastFragment.load() != nullptr) {
            ASSERT_NE(root->FindInSubtree(song.lastFragment.load()), nullptr) << step;
        }
        for (int32 i = 0; i < song.fragmentClipboard.CountItems(); ++i) {
            ASSERT_EQ(song.fragmentClipboard.ItemAt(i)->parent, nullptr) << step;
            ASSERT_EQ(song.fragmentClipboard.ItemAt(i)->CountChildren(), 0) << step;
        }
        CheckTracks(step);
    }

    static void ReadImage(const std::vector<uint8>& image, Song& into) {
        CxBuffer in(image.data(), int32(image.size()));
        EXPECT_EQ(into.Read(in), 0);
    }

    // Where two images part, named by the nearest chunk that starts before that byte.
    static std::string WhereTheyDiffer(const std::vector<uint8>& a, const std::vector<uint8>& b) {
        // If one image is the start of the other, at ends up as the shorter one's size.
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        std::string chunk = "?";
        // Chunks start on a multiple of 4 with a size word and then a four-letter id, so the
        // search steps back by words from the difference and takes the first text that looks like
        // an id. Data that happens to look like letters can be named too.
        for (size_t tag = at & ~size_t(3); tag + 8 <= a.size(); tag -= 4) {
            const bool named = std::all_of(a.begin() + long(tag) + 4, a.begin() + long(tag) + 8,
                                           [](uint8 c) { return c >= 'A' && c <= 'z'; });
            if (named) {
                chunk.assign(a.begin() + long(tag) + 4, a.begin() + long(tag) + 8);
                chunk += " at " + std::to_string(tag);
                break;
            }
            // tag is unsigned: going back from 0 would wrap, and tag + 8 would then be 4 and pass
            // the loop's test.
            if (tag == 0)
                break;
        }
        return "byte " + std::to_string(at) + " (sizes " + std::to_string(a.size()) + " and " +
               std::to_string(b.size()) + "), inside " + chunk;
    }

    void CheckRoundTrip(const std::string& step) {
        const std::vector<uint8> first = Image(song);
        Song read;
        ReadImage(first, read);
        const std::vector<uint8> second = Image(read);
        if (song.GetRoot()->CountChildren() == 0) {
            // A tree with nothing in it reads as damaged and gets a placeholder part; from there the
            // image is stable.
            ASSERT_EQ(read.GetRoot()->CountChildren(), 1) << step;
            EXPECT_STREQ(read.GetRoot()->ChildAt(0)->GetName(), "Corrupted Part") << step;
            Song again;
            ReadImage(second, again);
            const std::vector<uint8> third = Image(again);
            ASSERT_TRUE(third == second)
                << step << ": the repaired image changes at " << WhereTheyDiffer(second, third);
            return;
        }
        ASSERT_TRUE(second == first) << step << ": the image read back writes other bytes from "
                                     << WhereTheyDiffer(first, second);
    }

    void Run() {
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G", "C"})}),
                     Node("Part 2", {LineOf("Line 1", {"Am", "Dm", "G"})})});
        if (withRepeats)
            Build(song, {Node("./Part 1", {})});
        for (int32 t = 0; t < 3; ++t) {
            Track* track = song.CreateTrack(nullptr, 0);
            for (int32 at = 0; at < song.GetRoot()->length; at += 1024 * (t + 1)) {
                auto* phrase = new Phrase(nullptr);
                phrase->SetLength(1024);
                phrase->definition.AddNote(PhraseNote(0, 256, 60 + t, 100));
                if (!track->AddPhrase(phrase, at))
                    delete phrase;
            }
        }
        CheckSong("start");
        for (int32 step = 0; step < kEditCount; ++step) {
            const std::string what = std::to_string(step) + ": " + Edit();
            CheckSong(what);
            // An ASSERT leaves just the function it stands in, so a fatal failure in CheckSong has
            // to be asked for here before the song is written.
            if (!HasFatalFailure())
                CheckRoundTrip(what);
            // Later steps would build on a broken song, so the tree is printed and the script
            // ends.
            if (HasFailure()) {
                ADD_FAILURE() << Dump(song.GetRoot(), 0);
                return;
            }
        }
    }

    // The image holds the time it was written: a fixed clock keeps two writes comparable.
    CxManualClock clock;
    std::mt19937 engine{20261217};
    // Set before Run: it adds the first repeat, lets the default edit add more, and makes
    // CheckTracks validate the phrases first.
    bool withRepeats = false;
    Song song;
};

TEST_F(SongEditScriptTest, EveryEditLeavesTheSongConsistent) {
    Run();
}

TEST_F(SongEditScriptTest, EditsAmongRepeatsLeaveTheSongConsistent) {
    withRepeats = true;
    // The engine was seeded when the fixture was made, so a different script needs a new seed
    // before Run.
    engine.seed(20261218);
    Run();
}

} // namespace
