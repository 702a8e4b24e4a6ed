// A long seeded script of arrangement edits; after every edit the song must still be consistent.

#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "SongTestSupport.h"

#include <random>
#include <sstream>
#include <string>

namespace {

using namespace songtest;

constexpr int32 kEditCount = 1000;
// Growth is undone past this length, so the script keeps a small song.
constexpr int32 kLengthCap = 64 * 1024;

class SongEditScriptTest : public SongTest {
protected:
    int32 Random(int32 low, int32 high) { return std::uniform_int_distribution<int32>(low, high)(engine); }
    bool Chance(int32 percent) { return Random(0, 99) < percent; }

    SongFragment* RandomFragment(int32 lowestLevel, int32 highestLevel) {
        CxList all;
        song.GetRoot()->CollectByLevel(all, lowestLevel, highestLevel, true);
        if (all.CountItems() == 0)
            return nullptr;
        return static_cast<SongFragment*>(all.ItemAt(Random(0, all.CountItems() - 1)));
    }

    int32 RandomTick() { return Random(-64, song.GetRoot()->length + 64); }

    void FillChords(CxOwningList<Chord>& chords) {
        static const char* const kTexts[] = {"C", "Dm", "Em", "F", "G", "Am", "Bdim"};
        chords.ownsItems = true;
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
        if (root->CountChildren() == 0) {
            Build(song, {Node("", {LineOf("", {"C", "G"})})});
            return "new part";
        }
        if (root->length > kLengthCap) {
            song.DeleteTime(kLengthCap / 2, root->length);
            return "trim";
        }
        switch (Random(0, 15)) {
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
            const int32 from = RandomTick();
            const int32 length = Random(0, 3000);
            const int32 at = RandomTick();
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
            SongFragment* fragment = RandomFragment(1, 3);
            what << "RemoveFragment " << (fragment != nullptr ? fragment->GetName() : "-");
            song.RemoveFragment(fragment, Chance(50));
            break;
        }
        case 10: {
            SongFragment* fragment = RandomFragment(1, 3);
            what << "DetachFragment " << (fragment != nullptr ? fragment->GetName() : "-");
            SongFragmentList list;
            song.DetachFragment(fragment, &list, Chance(50));
            Song::DeleteFragments(&list);
            break;
        }
        case 11: {
            SongFragment* fragment = RandomFragment(1, 3);
            if (fragment == nullptr)
                break;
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
            SongFragment* fragment = RandomFragment(0, 2);
            const int32 oldBeats = Random(1, 7);
            const int32 newBeats = Random(1, 7);
            what << "ScaleTime " << oldBeats << "->" << newBeats;
            if (fragment != nullptr) {
                fragment->ScaleTime(oldBeats, newBeats, Chance(50));
                song.InvalidateAll();
            }
            break;
        }
        case 14: {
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
        default: {
            // A repeat of a part, so the edits also meet reference copies.
            SongFragment* part = RandomFragment(1, 1);
            if (part == nullptr || part->IsReference() || root->CountChildren() > 6)
                break;
            std::string name = std::string("./") + part->GetName();
            what << "repeat " << name;
            Build(song, {Node(name.c_str(), {})});
            break;
        }
        }
        return what.str();
    }

    std::string Dump(const SongFragment* node, int32 depth) {
        std::ostringstream out;
        out << std::string(size_t(depth) * 2, ' ') << node->GetName() << " " << node->position << "+"
            << node->length << "\n";
        for (int32 i = 0; i < node->CountChildren(); ++i)
            out << Dump(node->ChildAt(i), depth + 1);
        return out.str();
    }

    // The structure invariants, with the tree brought up to date.
    void CheckNode(const SongFragment* node, const std::string& step) {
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
        song.UpdateStructure();
        SongFragment* root = song.GetRoot();
        ASSERT_EQ(root->parent, nullptr);
        ASSERT_EQ(root->position, 0);
        CheckNode(root, step);
        if (root->CountChildren() == 0) {
            ASSERT_EQ(root->length, 0) << step;
        }
        if (song.lastFragment != nullptr) {
            ASSERT_NE(root->FindInSubtree(song.lastFragment), nullptr) << step;
        }
        for (int32 i = 0; i < song.fragmentClipboard.CountItems(); ++i) {
            ASSERT_EQ(song.fragmentClipboard.ItemAt(i)->parent, nullptr) << step;
            ASSERT_EQ(song.fragmentClipboard.ItemAt(i)->CountChildren(), 0) << step;
        }
    }

    std::mt19937 engine{20261217};
    Song song;
};

TEST_F(SongEditScriptTest, EveryEditLeavesTheSongConsistent) {
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G", "C"})}),
                 Node("Part 2", {LineOf("Line 1", {"Am", "Dm", "G"})}), Node("./Part 1", {})});
    CheckSong("start");
    for (int32 step = 0; step < kEditCount; ++step) {
        const std::string what = std::to_string(step) + ": " + Edit();
        CheckSong(what);
        if (HasFatalFailure()) {
            ADD_FAILURE() << Dump(song.GetRoot(), 0);
            return;
        }
    }
}

} // namespace
