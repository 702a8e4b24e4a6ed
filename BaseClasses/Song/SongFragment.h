#pragma once
// SongFragment: a node of the composition's master-track tree: level 0 the composition (the root),
// 1 a part, 2 a line, 3 a chord section. Every node may set a scale, chord, tempo, beats per bar,
// chord-name notation and progression rule set; a node that leaves one unset inherits it from the nearest
// ancestor that sets it. A node whose name begins with '.' or '/' is a reference: it stands for another
// fragment, and its children are fresh copies of that fragment's children.
//
// Source files of this class: SongFragment.cpp (record, children, colours, names, paths, searches,
// selection, dump), SongFragmentContext.cpp (the context lookups and the voice-leading pass),
// SongFragmentReferences.cpp (reference copies and their resolution), SongFragmentChords.cpp (the
// chord walks over a subtree), SongFragmentEdits.cpp (split, clone, make unique, rescale).

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/HarmonySection.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>

class CxBuffer;
class CxList;
class Song;
class SongFragmentList;

// Aligned to a cache line, so that the fields a walk over the sections reads, which come first, share one.
class alignas(64) SongFragment : public HarmonySection {
public:
    static constexpr int32 kNameSize = 128;
    static constexpr int32 kNotationInherit = -1;
    // Tempo and beats per bar of -2 follow the plug-in host.
    static constexpr int32 kFollowHost = -2;
    static constexpr int32 kRootLevel = 0;
    static constexpr int32 kPartLevel = 1;
    static constexpr int32 kLineLevel = 2;
    static constexpr int32 kSectionLevel = 3;
    // Voice-leading modes of ApplyVoiceLeading.
    static constexpr int32 kVoiceLeadingOff = 0;
    static constexpr int32 kVoiceLeadingWhole = 1;
    static constexpr int32 kVoiceLeadingPerPart = 2;
    static constexpr int32 kVoiceLeadingPerLine = 3;
    // Hue step between successive part colours, and the colour's saturation and value.
    static constexpr uint32 kHueStep = 39;
    static constexpr uint8 kColorSaturation = 255;
    static constexpr uint8 kColorValue = 190;
    // White at alpha 0x50, blended over a part colour for every second line.
    static constexpr uint32 kLineTint = 0x50FFFFFF;
    // Paths longer than this are cut before they are searched.
    static constexpr int32 kMaxPathLength = 511;

    SongFragment();
    // Deletes the children with their subtrees.
    ~SongFragment() override;
    SongFragment(const SongFragment&) = delete;
    SongFragment& operator=(const SongFragment&) = delete;

    // Children. Each attaches the child (parent, level, song) and then applies the colour rules.
    void AddChild(SongFragment* child);
    // At the anchor's index; appended when the anchor is not a child.
    void InsertChildBefore(SongFragment* child, const SongFragment* anchor);
    // After the anchor; first when the anchor is not a child.
    void InsertChildAfter(SongFragment* child, const SongFragment* anchor);
    // Takes the child out of the list (the caller owns it then); false when it is no child.
    bool RemoveChild(SongFragment* child);
    int32 CountChildren() const;
    // Null outside 0..count-1.
    SongFragment* ChildAt(int32 index) const;
    int32 IndexOfChild(const SongFragment* child) const;
    // Null until the first child is attached.
    SongFragmentList* Children() const { return children.get(); }

    // Names. Every name stored is cut at 127 bytes (never inside a UTF-8 character) and at the first
    // control character.
    const char* GetName() const { return name; }
    void SetName(const char* text);
    bool IsNotReference() const { return name[0] != '.' && name[0] != '/'; }
    bool IsReference() const { return !IsNotReference(); }
    bool HasChildNamed(const char* text) const;
    // The first free automatic name for a new child: "Part N" under the root, "Line N" under a part, A..Z
    // then A1, A2... under a line. Writes nothing under a chord section.
    void NextFreeChildName(char* out, int32 capacity = kNameSize) const;
    // Renames every non-reference child by its index (Part N, Line N, a letter); references keep their
    // names but count in the index.
    void RenumberChildren();
    // Copies a name into a fixed name field with the rules of SetName.
    static void CopyName(char* target, int32 capacity, const char* source);

    // Paths: "/" for the root, else "/Part 1/Line 2" (the root's own name is left out).
    CxString& GetPath(CxString& out) const;
    // The node at the path below this node, or null; "" and "/" give this node.
    SongFragment* FindByPath(const char* path);
    // The names from the root down to this node joined by U+25B8.
    CxString& GetDisplayPath(CxString& out) const;

    // Searches and walks: pre-order, a node before its children. A null node means this fragment.
    SongFragment* FindInSubtree(const SongFragment* target, SongFragment* node = nullptr);
    // Whether the target is this fragment or lies below it: up the target's parents where each holds the
    // one below, else the whole subtree searched.
    bool Holds(const SongFragment* target);
    SongFragment* FindByName(const char* text, SongFragment* node = nullptr);
    void CollectByLevel(CxList& out, int32 lowestLevel, int32 highestLevel, bool includeReferences,
                        SongFragment* node = nullptr);
    void CollectSelected(CxList& out, int32 lowestLevel, int32 highestLevel, bool includeReferences,
                         SongFragment* node = nullptr);
    // An empty callback visits nothing.
    void ForEach(const std::function<void(SongFragment*)>& callback, SongFragment* node = nullptr);
    // The fragment at the level containing the tick below this node (Song::FragmentAt): the deepest one
    // for a level of -1; null when the tick is outside [position, position + length).
    SongFragment* FindAt(int32 tick, int32 wantedLevel);
    // The same answer over a tree the song has laid out: a node whose children still stand as the layout
    // placed them, end to end in order, looks among them by halving (a long line of sections is searched
    // in log steps, not one step per section); any other node walks its children as FindAt does. Each
    // child looked at adds one to *steps when given.
    SongFragment* FindAtLaidOut(int32 tick, int32 wantedLevel, int64* steps = nullptr);
    // Length as the sum of the subtree, a reference counting with its own length; a node without
    // children has its own length. Nothing is stored.
    int32 ContentLength() const;

    // Selection.
    void ClearSelection(SongFragment* node = nullptr);
    void SelectAll(SongFragment* node = nullptr);
    // Selects every node with position + length > from and position < to.
    void SelectRange(int32 from, int32 to, SongFragment* node = nullptr);

    // A new part colour from this node's hue counter, which steps on by kHueStep.
    uint32 DrawColor();

    // Appends "name (pos=P, len=L, color=0xC)" lines, two spaces per depth, positions in beats.
    void DumpTree(CxString& out, int32 depth) const;

    // Context lookups (SongFragmentContext.cpp): from this node up to the root, the nearest node that
    // sets the value; the defaults when none does. A source output receives the supplying node and is
    // left as it was when the value comes from a default or the host.
    // The scale in force. A supplied scale named "Auto" gives the calling thread's Auto scale, derived from
    // the chord in force here; it is valid until this thread's next scale lookup.
    const Scale* GetScale(SongFragment** source = nullptr) const;
    const Chord* GetChord() const;
    // The same for the phrases, which see a section only through HarmonySection.
    const Chord* SectionChord() const override { return GetChord(); }
    const Scale* SectionScale() const override { return GetScale(); }
    int32 SectionStart() const override { return position; }
    float GetTempo(SongFragment** source = nullptr) const;
    // The tempo of a fragment that sets none: the host's while one gives it, else the default.
    static float HostTempoOrDefault(float host);
    int32 GetBeatsPerBar(SongFragment** source = nullptr) const;
    // The notation in force here: the first value of 0 or more from this node up to the root; -1 when
    // none is set. Passed as the notation of Chord::FormatName and Chord::FormatLabel.
    int32 GetChordNotation() const;
    CxString& GetRuleSetName(CxString& out, SongFragment** source = nullptr) const;
    // The voice-leading pass over the chord sections below node (null: this node, which is then the
    // root that keeps the pass's state). Mode 0 off, 1 through the whole tree, 2 restarting at each part,
    // 3 at each line.
    void ApplyVoiceLeading(int32 mode, SongFragment* node = nullptr);
    // The shared defaults: C major and the plain major triad.
    static const Scale& DefaultScale();
    static const Chord& DefaultChord();

    // References (SongFragmentReferences.cpp).
    // A deep copy named by the source's path (source null: this node); every child copy is named by its
    // own path. The caller attaches or deletes it.
    SongFragment* CopyAsReference(const SongFragment* source = nullptr) const;
    // Rebuilds every reference below node (null: this node) from its source: "./Name" is the first
    // non-reference sibling of that name, any other reference name a path from lookupRoot (null: the
    // song's root, else the top of this tree). A reference whose source is missing, is a reference, or is
    // the reference or one of its ancestors, keeps no children and its own length.
    void UpdateReferences(SongFragment* node = nullptr, SongFragment* lookupRoot = nullptr);

    // Structure edits (SongFragmentEdits.cpp).
    // Every member but the children: name, parent, level, song, flags, settings, position, length, colour,
    // chords and change marks.
    void CopyMembers(const SongFragment& source);
    // Cuts the fragment at the offset: it keeps [position, position + offset) and a new sibling after it,
    // with an automatic name and the fragment's chord, scale, tempo and beats per bar, takes the rest. The
    // children from the offset on go to the new sibling, a child across the offset being split in turn, so
    // both halves stay covered by their sections. 1 on success; 0, changing nothing, for an offset outside
    // 1 .. length - 1, a fragment without parent, or a reference.
    int32 Split(int32 offset, SongFragment** out = nullptr);
    // A deep copy of source (null: this fragment) and its subtree, not selected, not collapsed. The caller
    // attaches or deletes it.
    SongFragment* Clone(const SongFragment* source = nullptr) const;
    // Replaces the fragment in its parent by a copy under a new automatic name; the fragment leaves the
    // tree (to the song's detached list, or deleted outside a song). A reference becomes an ordinary
    // fragment whose copied children are renamed by the next layout.
    void MakeUnique();
    // Rescales the chord sections of every line below by newBeats / oldBeats, positions rounded to beats;
    // with keepLength each line keeps its old length. Sections that come out empty leave the tree.
    void ScaleTime(int32 oldBeats, int32 newBeats, bool keepLength);

    // The 'frag' chunk (SongFragmentChunk.cpp): this fragment and its subtree; a reference stores only its
    // name and its parent's name. Read replaces this fragment's stored fields and children from the
    // chunk at the buffer's offset: -1 for no 'frag' chunk there, a version outside 1..4 or a child that
    // fails (the children read before it stay). Nothing is read past the chunk's end, and fragments
    // nested below chord sections are passed over. The offset moves past the chunk on success.
    int32 Write(CxBuffer& buffer) const;
    int32 Read(CxBuffer& buffer);

    // Chord walks over a subtree (SongFragmentChords.cpp), pre-order, references included.
    // After reading: clears the selected and collapsed flags, sets song and levels, renders the chords.
    // Called on the root; node null starts at the root and ends by refreshing the song's change marks.
    void PrepareTree(SongFragment* node, Song* owner, int32 atLevel);
    // Degree chords become pitch-class chords of the scale in force. Returns 0.
    int32 ChordsFromScaleDegrees(int32* failures, int32* successes);
    // Pitch-class chords become degree chords; -1 when a failure counter was given and counted some.
    int32 ChordsToScaleDegrees(int32 unused, int32* failures, int32* successes);
    // Rebuilds each chord with chord tones from the scale; a chord whose fitted interval set the chord
    // library does not know is left as it was. Returns 0.
    int32 FitChordsToScale(const Scale& target);
    // Chords by the semitones; with transposeScales every named scale's base too. Returns 0.
    int32 Transpose(int32 semitones, bool transposeScales);

    // The fields every walk over the sections reads come first, with the scale whose usable fields lead, so
    // that a walk of a long line of sections (the track update walks every section once per track) reads
    // few cache lines of each.
    // Not owned; null for the root.
    SongFragment* parent = nullptr;
    // Does not own its items: this fragment deletes its children.
    std::unique_ptr<SongFragmentList> children;
    int32 level = kRootLevel;
    int32 length = 0;
    int32 position = 0;
    // Written by the song's layout: the child count when it last placed the children end to end in order
    // (each of a length of 0 or more, all inside the tick range); -1 when it could not.
    int32 laidOutChildren = -1;
    // Set when usable (a name, intervals, enabled).
    Scale scale;
    // The rest of the record, in the order of the fragment's layout.
    char name[kNameSize];
    // The parent's name as stored in a file; informational.
    char parentName[kNameSize];
    // Not owned; copied from the parent when attached.
    Song* song = nullptr;
    uint8 selected = 0;
    // Read by the song editor's drawing; not stored in files.
    uint8 displayFlag = 0;
    uint8 collapsed = 0;
    // Above 0 set; -2 the host's; otherwise inherited.
    float tempo = 0.0f;
    int32 beatsPerBar = 0;
    // 0xAARRGGBB; 0 means none yet.
    uint32 color = 0;
    // Low 8 bits: hue of the next part colour drawn from this node.
    uint32 hueCounter = 0;
    // Set when usable.
    Chord chord;
    // 0 or more: set here; -1: inherit.
    int32 chordNotation = kNotationInherit;
    // On the root: the mode of the last voice-leading pass.
    int32 voiceLeadingMode = -1;
    // On the root: working state of the voice-leading pass.
    Chord previousChord;
    // Change marks of a chord section: the nodes that supply its scale, tempo and beats per bar, and
    // whether that source changes here (Song::RefreshChangeMarks).
    SongFragment* scaleSource = nullptr;
    uint8 scaleChanged = 0;
    SongFragment* tempoSource = nullptr;
    uint8 tempoChanged = 0;
    SongFragment* beatsPerBarSource = nullptr;
    uint8 beatsPerBarChanged = 0;
    // Empty: inherit.
    CxString ruleSetName;

private:
    int32 ReadAtDepth(CxBuffer& buffer, int32 depth);
    // Sets parent, level and song, then applies the colour rules.
    // Parent, level and song of a child just placed in the list; its colour by the rules unless it keeps
    // the one it came with (a file's, read as stored).
    void Attach(SongFragment* child, bool deriveColor = true);
    void ApplyColorRules(SongFragment* child);
    SongFragmentList& EnsureChildren();
};
