#pragma once
// Chord: the value record in which the system speaks about harmony. A chord type (name, short spellings,
// notes as intervals above a root) placed on a root, with an optional bass, octave and voicing, and the
// results of the last rendering to absolute pitches. Root and bass are pitch classes or, with `degree`
// set, degree indices of the scale in force.
//
// A plain structure without virtual functions: copied by value on hot paths, embedded in other records,
// its fields read and written directly by the harmony code. The field order is the record's layout.
//
// Source files of this class: Chord.cpp (record, root/bass/octave, consonance), ChordDegrees.cpp
// (resolution against a scale), ChordRendering.cpp (pitches, voicing, voice leading, note by index).

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;
class Scale;

class Chord {
public:
    static constexpr int32 kNameSize = 128;
    static constexpr int32 kShortNameSize = 128;
    static constexpr int32 kSymbolSize = 256;
    static constexpr int32 kMaxNotes = 32;

    // The note count held within 0..kMaxNotes, whatever a damaged record stored.
    int32 UsedNoteCount() const {
        return notecount < 0 ? 0 : (notecount > kMaxNotes ? kMaxNotes : notecount);
    }
    static constexpr int32 kVoicingBytes = 64;
    static constexpr int32 kVoicedSlots = 64;
    static constexpr int32 kRenderedSize = 64;
    // A voiced rendering keeps at most this many pitches.
    static constexpr int32 kMaxVoicedPitches = 32;

    static constexpr int16 kNoBass = -1;
    static constexpr int32 kOctaveUnset = -1;
    // The octave an unset octave sounds in: the root at 60 + base.
    static constexpr int32 kDefaultOctave = 5;
    static constexpr int32 kNothingSaved = -10;

    // `kind`
    static constexpr int32 kKeyboardChord = 0;
    static constexpr int32 kGuitarChord = 1;

    // Packed voicing section bytes (`voicingdata`, `savedvoicingdata`).
    static constexpr uint8 kSectionEnd = 0x00;
    static constexpr uint8 kNoteWithoutOffset = 0xFF;
    static constexpr uint8 kOffsetCountMask = 0x1F;
    static constexpr uint8 kExtensionMask = 0xE0;
    static constexpr uint8 kMark7th = 0x20;
    static constexpr uint8 kMark9th = 0x40;
    static constexpr uint8 kMark11th = 0x60;
    static constexpr uint8 kMark13th = 0x80;
    // Ends the doublings records of `voicingdoublings`.
    static constexpr uint8 kDoublingsEnd = 127;

    // Positions of `pitches` that rendering fills with extensions when the chord has no note there.
    static constexpr int32 kSlot7th = 3;
    static constexpr int32 kSlot9th = 4;
    static constexpr int32 kSlot11th = 5;
    static constexpr int32 kSlot13th = 6;

    // `fitflags`
    static constexpr uint32 kFitOutsideScale = 0x1;
    static constexpr uint32 kFitNotHeptatonic = 0x4;
    static constexpr uint32 kFitNoTonicTriad = 0x8;

    // Consonance weight of an interval class (semitones mod 12).
    static constexpr float kConsonance[12] = {1.0f, 0.1f,  0.3f,  0.5f, 0.6f, 0.55f,
                                              0.2f, 0.85f, 0.25f, 0.5f, 0.2f, 0.1f};

    Chord();
    Chord(const Chord&) = default;
    Chord& operator=(const Chord&) = default;
    // Copies what Render and BassPitch read and the rendered pitches (notes, kind, degrees, octave, voicing
    // bytes), nothing else (texts, voicing strings, voiced slots, doublings, timing): a phrase renders
    // against a working copy of every section's chord, and the whole record costs more than the section's
    // notes.
    void CopyRenderingFields(const Chord& from);
    ~Chord() = default;

    // Construction. Notes are intervals above the root, or absolute pitches with fromPitches (the first
    // becomes the root and octave). The name "tmp" gives the plain major triad whatever the notes.
    static Chord ChordFromNotes(const char* name, int32 notecount, const int16* notes, int32 kind, int16 bass,
                                bool fromPitches);
    // A copy that starts a fresh working state (no symbol, slots, rendered pitches or saved voicing);
    // a null source gives the default chord.
    static Chord ChordCopy(const Chord* source);

    // Root, bass, octave and consonance.
    void ComputeHarmony();
    // 0..11 sets the root; 12..23 the root of that pitch class; 24 and above root and octave.
    void SetRoot(int16 pitch);
    // The pitch class of the pitch; a negative pitch removes the bass.
    void SetBass(int16 pitch);
    int16 RootOrZero() const { return notecount == 0 ? int16(0) : base; }
    // Moves a letter root; with an octave set the octave follows the root across C.
    void TransposeRoot(int32 semitones);
    bool HasFixedOctave() const { return octave >= 0 || kind != kKeyboardChord; }
    void EnsureOctave();
    void ClearOctave() { octave = kOctaveUnset; }
    int32 Octave() const { return octave; }
    void SetOctave(int32 newOctave) { octave = newOctave; }
    bool IsUsable() const;
    // Seven notes, 255 = absent; root, bass and the other fields stay.
    void SetFromNoteList(const char* name, const int16 noteList[7]);

    // Octave part of a pitch: 12 x octave, or 60 while the octave is unset.
    int32 OctavePart() const { return octave < 0 ? 60 : 12 * octave; }
    // Bytes of a packed voicing section up to and including its end byte, never more than 64.
    static int32 VoicingSectionLength(const uint8* section);
    // Whole octaves by which a transposition of the given semitones moves notes: the nearest octave,
    // halves away from zero. Chord notes, scale notes and bass notes of a transposed phrase all use it.
    static int32 TransposeOctaves(int32 semitones);

    // Scale-degree resolution. Turns degree root and bass into pitch classes in place; nothing happens to
    // a chord that is not degree-based, or when the scale is null or has no notes.
    void FromScaleDegrees(const Scale* scale, bool carryOctave);
    int32 RootPitch(const Scale* scale) const;
    // The bass pitch, or the root's when there is no bass.
    int32 BassPitch(const Scale* scale) const;

    // Rendering. Render fills `pitches` (chord notes and extension slots) and `rendered` (voiced).
    void Render(const Scale* scale);
    // Fills target (null: this chord) with the guitar shape of the chord's name, or a copy of the chord.
    void RenderVoiced(const Scale* scale, Chord* target);
    // Least total movement between the two rendered chords; the signed sum of that pairing is written to
    // signedSum when given.
    int32 VoiceLeadingCost(const Chord& other, int32* signedSum) const;
    // Renders, then gives the index of the rendered note nearest to the pitch and the offset from it;
    // -100 when nothing renders. The second scale is not used.
    int32 NearestChordNote(const Scale* scale, const Scale* unused, int16 pitch, int8* semitones,
                           int8* octaves);
    // The pitch as an offset in semitones and octaves from the chord's bass.
    void BassOffset(const Scale* scale, int16 pitch, int8* semitones, int8* octaves) const;
    // Rebuilds `rendered` and `voicedslots` from `pitches` and `voicingdata`.
    void ApplyVoicingToNotes();
    // Forgets the packed voicing offsets and doublings, leaving the notes as they are.
    void ClearPackedVoicing();

    // Pitch of a chord note by index; negative indices continue the chord downward. Both render first.
    int32 NotePitch(int32 index, const Scale* scale);
    // As NotePitch, but -1 .. -notecount count from the top of the chord in its own octave.
    int32 NotePitchFromTop(int32 index, const Scale* scale);

    // Names and symbols (ChordSymbol.cpp, ChordNames.cpp, ChordColors.cpp). A notation is a ChordNotation
    // (ChordNotation.h). The formatters write into `symbol`, never more than kSymbolSize - 1 bytes, and
    // return it; callers copy what they keep. Degree chords in notations 0, 2 and 3 need the scale; without
    // one they are named in universal numerals.
    //
    // The chord symbol (C, Dm7/F, bVII, viiø7, D). suffixStart and voicingStart (each may be null) receive
    // where the text after the root or degree and the voicing part begin in `symbol`.
    char* FormatName(int32 notation, const Scale* scale, bool withBass, bool withOctave, char** suffixStart,
                     bool unicode, bool withVoicing, char** voicingStart);
    // The same text in the inline style markup of the settings chord_note_style, chord_name_style and
    // chord_inversion_style, the voicing in parentheses and scaled by size (1.0 = normal).
    char* FormatLabel(int32 notation, const Scale* scale, bool withBass, bool withOctave, char** suffixStart,
                      bool unicode, bool withVoicing, char** voicingStart, float size);
    // The first spelling of `shortname`, in `symbol`.
    char* ShortNameText();
    // A ChordTriadKind of the first three notes.
    int32 TriadKind() const;
    // Turns a letter chord into degrees of the scale in place; false (fitflags bit 0) when the root has no
    // degree or the chord does not fit the scale.
    bool ToScaleDegrees(const Scale* scale, bool adjustOctave);
    // Root with octave and the type's full name (C3 Major, V4 Major); `name` itself for an empty chord.
    const char* NameText(int32 notation, const Scale* scale);
    // R-3-5-b7; intervals outside 0..22 show as "?".
    CxString& IntervalNamesText(CxString& out, bool unicode) const;
    // C, E, G: spelled as NoteNameString spells them.
    CxString& NoteNamesText(CxString& out, const Scale* scale, bool unicode) const;
    // Root, the alias at that index of `shortname` and the bass; null when there is no such alias.
    const char* DisplayName(bool withBass, int32 aliasIndex, const Scale* scale);
    // Colours (CxColor) by consonance (computing `harmony` when it is 0), by the triads the notes stack,
    // and by the root's distance from the scale's base around the circle of fifths.
    uint32 ConsonanceColor();
    uint32 TonalityColor() const;
    uint32 TonalCenterDistanceColor(const Scale* scale) const;
    // Sorting score, simplest first.
    int32 Complexity() const;

    // Voicing (ChordVoicing.cpp). `voicing`, `voicingdata` and `voicingdoublings` always change together.
    // Sets the voicing text and packs its section for the note count (or the nearest fewer) with one offset
    // per note; the other offsets become doublings. An empty text clears the voicing.
    void SetVoicing(const CxString& voicingString);
    // As SetVoicing, but every listed offset sounds and there are no doublings.
    void SetVoicingAllOffsets(const CxString& voicingString);
    // Takes the chord type, root, bass and octave of source, keeping this chord's length, start and working
    // fields, and applies this chord's own voicing text (keepVoicing) or the source's to the new note count.
    void ChangeChord(const Chord& source, bool keepVoicing);
    // The further octave offsets of voicing entry k relative to its main offset, written to out (room for
    // 31); returns their number.
    int32 DoublingOffsets(int32 entryIndex, int32* out) const;
    // The voicing text; a packed section without a text is first written out as a "Custom@" text.
    CxString& VoicingText();
    // With the setting use_slash_note_for_voicings on, the lowest voiced note becomes the bass (none when it
    // is the root). Renders the chord.
    void UpdateSlashNote(const Scale* scale);
    bool RenderedHasPitchClass(int16 pitchClass) const;
    CxString Dump() const;

    // Automatic voicing (ChordVoicingChoice.cpp): tries octaves 0..7 and the built-in voicings, keeps the
    // first with the least measure and renders the chord with it.
    // Top note nearest to the target pitch.
    void VoiceToPitch(int16 targetPitch, const Scale* scale);
    // Within pitches 48..72: lowest note nearest to the previous chord's, top note nearest to its top, or the
    // least movement from it. A previous chord that renders no note leaves this chord as it is.
    void VoiceNearBass(const Chord& previous, const Scale* scale);
    void VoiceNearTop(const Chord& previous, const Scale* scale);
    void VoiceLeadFrom(const Chord& previous, const Scale* scale);
    // apply: puts octave and voicing aside (once) and takes the least movement from the previous chord as it
    // was rendered; otherwise brings the put-aside octave and voicing back.
    void AutoVoiceLead(bool apply, const Chord& previous, const Scale* scale);

    // Chord text (ChordText.cpp): "C", "F#m7/C#", "Bb3maj7", "IV", "bVII7", "ii7", "5/1", "Dm7[0;1;0;0]".
    // The chord type is always a copy of a chord-library entry. Text naming no type leaves notecount 0.
    static Chord ChordFromText(const char* text);
    // ChordFromText("C"), worked out once a thread while the chord library's revision stays: every new
    // phrase starts on it, and a composition read for an undo makes thousands at once.
    static const Chord& DefaultChord();
    void Parse(const char* text);
    // Whether text equals one of the comma-separated spellings of `shortname` (the first may be empty).
    bool HasShortName(const char* text) const;

    // The 'chrd' chunk (ChordChunk.cpp). Reading refuses (-1, chord unchanged) a chunk that is cut short,
    // claims more notes or voicing bytes than the record holds, or is not a 'chrd' chunk of versions 1..7.
    static constexpr uint32 kChunkId = FourCC("chrd");
    static constexpr int32 kChunkVersion = 7;
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);

    // Comparison (ChordCompare.cpp) on copies resolved through the scale; a null other chord is never equal.
    bool IsSameChord(const Chord* other, const Scale* scale) const;
    bool IsSameRootAndName(const Chord* other, const Scale* scale) const;
    bool IsSameChordAndBass(const Chord* other, const Scale* scale) const;
    // Same root and this chord's first notes are the other's (false when the other has more notes).
    bool StartsWithChord(const Chord* other, const Scale* scale) const;
    // The same chord, or every interval of the other is among this chord's (roots not compared).
    bool ContainsChord(const Chord* other, const Scale* scale) const;
    // This chord has more notes and holds every interval of the other (by pitch class failing an equal
    // interval); extra receives the difference in note count. No resolution.
    bool ExtendsChord(const Chord* other, int32* extra) const;

    // Note set (ChordEdits.cpp). Intervals are the valid `notes`.
    bool HasInterval(int16 interval) const;
    // Inserts in ascending place unless present; a chord with 32 notes is left as it is.
    void AddInterval(int16 interval);
    void RemoveInterval(int16 interval);
    int32 IndexOfInterval(int16 interval) const;
    // Index of the first note with the pitch's class, after resolution; -1 when none (or a degree chord
    // without a scale).
    int32 NoteIndexOfPitchClass(int16 pitch, const Scale* scale) const;
    // The nearest chord tone within 7 semitones, upward first on ties; -1 when none.
    int32 NearestChordPitch(int16 pitch, const Scale* scale) const;
    static int32 CommonPitchClassCount(const Chord* a, const Chord* b);
    // Bit (11 - pitch class) per note: C is 0x800, B 0x001.
    uint32 PitchClassMask() const;

    // Extensions (ChordExtensions.cpp). HasExtension kinds are scale steps 2..13; found receives the last
    // listed candidate interval present.
    bool HasExtension(int32 extensionKind, int32* found) const;
    // Switches the 7th, 9th, 11th or 13th on (the first candidate above the chord's root that is a scale
    // note) or off, then names the chord anew through the chord library.
    void SetExtension(int32 extensionKind, bool on, const Scale& scale);
    // 5, 6, 7, 8, 9, 11 or 13 by the span from the lowest to the highest interval; 0 beyond 22 or for an
    // empty chord.
    int32 SpanKind() const;

    char name[kNameSize];
    char shortname[kShortNameSize];
    char symbol[kSymbolSize];
    int32 notecount;
    int16 notes[kMaxNotes];
    int16 bass;
    int32 kind;
    float harmony;
    uint8 voicingdata[kVoicingBytes];
    uint8 voicingdoublings[kVoicingBytes];
    int32 voicedslots[kVoicedSlots];
    CxString voicing;
    CxString savedvoicing;
    int32 savedoctave;
    uint8 savedvoicingdata[kVoicingBytes];
    int16 base;
    int32 octave;
    int32 degree;
    int32 relative;
    int32 basealter;
    int32 bassalter;
    int32 pitchcount;
    int16 pitches[kMaxNotes];
    int32 renderedcount;
    int16 rendered[kRenderedSize];
    uint32 fitflags;
    int32 length;
    int32 start;
    bool enabled;

private:
    // Octave part plus the scale position of a degree (diatonic tables included); used by rendering.
    int32 DegreePitch(const Scale& scale, int32 degreeIndex) const;
    void FillExtensionSlots(const Scale* scale, int32 rootPitch);
};

// Appends " (!)" to a name shown for a chord or note outside the scale in force; the text never grows past
// capacity bytes, its terminator included.
void AppendNotInScaleMark(char* text, int32 capacity);

// Least total movement between two pitch lists, pairing the shorter with an ascending choice of as many
// pitches of the longer; the signed sum of that pairing (longer minus shorter) goes to signedSum.
int32 PitchListVoiceLeadingCost(const int16* a, int32 countA, const int16* b, int32 countB, int32* signedSum);

// Letters of chord text: I, V, X in either case; A..H in either case.
bool IsRomanNumeralLetter(char c);
bool IsNoteLetter(char c);
