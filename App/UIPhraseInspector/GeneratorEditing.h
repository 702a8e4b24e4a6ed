#pragma once
// The generator editors shared by the "Phrase" inspector's Generator tab and the phrase generator
// inspector: the parameter controls, the hand-drawn rhythm's pattern with its grid buttons, the "Rhythm
// Processing:" section and the rhythm pictures. Each sends its messages to the target it is given and
// edits the phrase it is given; the inspector that hosts it decides when to regenerate.

#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIDropZone.h"

#include <functional>
#include <memory>
#include <vector>

class Context;
class CxMessage;
class GeneratorDescriptor;
class Phrase;
class PhraseDefinition;
class PhraseEditorElement;
class Song;
class UIInspector;
class UIView;
class UIControl;
class UIPopupField;
class MidiDropReader;
class CxBufferWindow;
class CxString;
struct ParameterDefinition;

// A parameter message: "phrase" and "cont".
CxMessage ParameterMessage(uint32 code, Phrase* edited, int32 index);
// The parameter sliders' width: twice that of "Note Repetition Probab" in the default font.
float ParameterSliderWidth();
// Appends a parameter's control to the parent, or to the row that its flags open (0x100) or close (0x200)
// or indent it in (0x1000). A phrase generator's controls of any kind make rows and keep their sizes; a
// rhythm generator's plain sliders (`slider`) alone do, fitted to the row, the others stand above it.
void PlaceParameterControl(UIView* parent, UIView*& openRow, UIView* control, uint32 flags, bool rhythm,
                           bool slider, const char* rowName);
// A slider over the parameter's range (a range parameter shows both values), as wide as
// ParameterSliderWidth (206 pixels when the definition's flag 0x1000 indents it).
UIView* ParameterSlider(const ParameterDefinition& definition, CxMessage message, float value, float value2,
                        Context* target);
// The three-way slider (kind 4, "value1".."value3") or the two-sided slider (kind 5, "value") of a
// parameter showing its first two points.
UIView* ParameterSplitSlider(const ParameterDefinition& definition, const CxMessage& message, float value,
                             float value2, Context* target);
// Whose choice pop-up it is, which gives its looks. A phrase generator's is named "dat", or "msk" with
// bits, and has a caption column of 80 pixels; a rhythm generator's is named "dat" for either kind, its
// face right after its caption. Both are 10 to 1000 wide at their preferred height, and take no minimum
// width from their entries.
enum class ChoiceFieldForm { kPhraseGenerator, kRhythm };
// The choices of the label ("Caption|a|b|...") as a pop-up menu; each item's copy of the message carries
// "val" (the index, or the bit with bits). A label without choices gives the captioned field, empty.
UIView* ParameterMenuField(const ParameterDefinition& definition, const CxMessage& base, float current,
                           bool bits, Context* target, ChoiceFieldForm form);
// A check box showing whether the value is not 0.
UIView* ParameterCheckBox(const ParameterDefinition& definition, const CxMessage& message, float value,
                          Context* target);
// The same choices as a button controller whose value is the message's "value".
UIView* ParameterChoices(const ParameterDefinition& definition, CxMessage message, float current, bool bits,
                         Context* target);

// The control slots of the descriptor's definitions: emptied before its panel is built again, then each
// holds the control (or the group view) built for its parameter while that panel shows it.
void ForgetParameterControls(GeneratorDescriptor& descriptor);
void KeepParameterControl(GeneratorDescriptor& descriptor, int32 index, UIView* control);
// Every control a slot holds that is still within the panel shows its parameter's value again, sending
// nothing: an action ("Randomize!", "Reset") changed values the controls were built with.
void ShowParameterValues(const GeneratorDescriptor& descriptor, UIView* panel);

// A pulse generator's durations and phases (three each, every other parameter from "duration1" or
// "phase1") as one captioned row of three sliders; message(n) is the message for parameter n. Null when
// parameter i starts no such group; *covered is then 1, else how many parameters the walk passes over.
UIView* PulseGroupRow(const GeneratorDescriptor& descriptor, int32 i,
                      const std::function<CxMessage(int32)>& message, Context* target, int32* covered);

// A rhythm parameter naming a track (tracks) or an earlier phrase of the phrase's track: one entry per
// track ("%d: %s", the phrase's own disabled) or per phrase starting before it ("%d: %s @ %.1f"), each a
// copy of the message with "trackid" or "phraseid"; the stored id's entry is marked.
UIView* ParameterReferenceField(const ParameterDefinition& definition, const CxMessage& base, Phrase* phrase,
                                int32 storedId, bool tracks, Context* target);

// The melody contour of a Markov rule ("Markov" and three digits: last-but-one, last and next note) drawn
// for a line box of the given height; null for any other label.
std::unique_ptr<CxBufferWindow> MarkovPictureBitmap(const char* label, int32 lineHeight);
// That picture as an image view with the parameter's help text; null for any other label.
UIView* MarkovPicture(const ParameterDefinition& definition);

// The edited phrase's rhythm alone (for a reference the edited copy of its shared rhythm when given, else
// the composition's), at pitch 60, with its rhythm settings or without them; null without a rhythm
// generator or when its shared rhythm is gone.
std::unique_ptr<Phrase> RhythmCopyOf(std::unique_ptr<Phrase> copy, Song* song, bool processedSettings,
                                     const GeneratorDescriptor* editedShared = nullptr);

// The copy of a composition's shared rhythm an inspector's parameter rows edit: the composition's shared
// rhythm changes only by "Apply Changes To Shared Rhythm" (WriteSharedRhythm), as one step, for every
// phrase that plays it. The owner guards it as it guards its working phrase.
class SharedRhythmCopy {
public:
    SharedRhythmCopy();
    ~SharedRhythmCopy();
    // The copy while the working phrase's rhythm refers to the shared rhythm it was made from, else null.
    GeneratorDescriptor* For(const GeneratorDescriptor* reference) const;
    // The copy for the reference, made from the composition's shared rhythm when there is none yet.
    GeneratorDescriptor& Take(const GeneratorDescriptor& reference, const GeneratorDescriptor& shared);
    // The edits belonged to a working phrase that is gone.
    void Reset();

private:
    std::unique_ptr<GeneratorDescriptor> mCopy;
};
// "Shared rhythm: <name> (<generator>)".
CxString SharedRhythmCaption(const GeneratorDescriptor& shared);
// The composition's shared rhythm id takes the edited parameters (keeping its id and the name the
// composition lists it by) or the drawn pattern, and every phrase that plays it is made again; false when
// the composition holds no such rhythm or there is nothing to write. Under the song lock.
bool WriteSharedRhythm(Song& song, int32 id, const GeneratorDescriptor* parameters, Phrase* drawn);
// A rhythm shown read-only is one row of onsets; the editable pattern has room to draw in.
constexpr float kRhythmPreviewHeight = 19;
constexpr float kRhythmEditorHeight = 48;
PhraseEditorElement* RhythmPatternElement(uint64 flags, const char* name, std::unique_ptr<Phrase> shown,
                                          int32 snapIndex, float height = kRhythmPreviewHeight);
// The grid buttons (writing *snapIndex and the editor's snap), the editable pattern showing the phrase
// (stored in *editor; edited is called after each edit) and "Preview Rhythm" ('prRh' to the target); a
// shared rhythm's pattern has "Apply Changes To Shared Rhythm" beside it in one row.
void BuildManualRhythmEditor(UIView* page, std::unique_ptr<Phrase> shown, int32* snapIndex,
                             PhraseEditorElement** editor, std::function<void(Phrase*)> edited,
                             Context* target, bool shared = false);
// Whether the rhythm is drawn by hand ("Manual Editing").
bool IsManualEditingRhythm(const GeneratorDescriptor& rhythm);
// The drawn pattern becomes the rhythm's points; the rhythm keeps its length in beats.
void StoreDrawnRhythm(GeneratorDescriptor& rhythm, Phrase& drawn);
// "Rhythm Processing:" under its disclosure triangle (open while *openState is not 0): dotted notes, note
// length, rotate and snap, rests, accents, humanize. The controls send 'REst', 'regn', 'rego', 'REn!' and
// 'REr1'..'REr3' naming the edited phrase.
void BuildRhythmProcessingSection(UIView* page, Phrase* edited, int32* openState, Context* target);
// Stores what one of those messages says into the settings; false for a message naming no setting.
// rebuild: the controls that depend on a mode must be built again.
bool StoreRhythmSetting(PhraseDefinition& settings, uint32 code, const CxMessage& message, bool* rebuild);

// A parameter message ('ge!!', 'ge2!', 'ge3!', 'geR!', 'geM!', 'geA!', 'geMM', 'geC!', 'gUM!', 'gUMM'
// for the generator; the capitalised codes for the rhythm generator) stored at its "cont": 1 stored, -1
// naming no parameter of the descriptor, 0 not such a message. keepSeeds is cleared for a rhythm
// parameter whose change needs new seeds; history: the step's text.
int32 StoreParameterMessage(GeneratorDescriptor* generator, GeneratorDescriptor* rhythm, uint32 code,
                            const CxMessage& message, bool* keepSeeds, const char** history);
// A number of phrases chosen (the container's count buttons): slot "cont" takes "num" - 1 and the slot
// after it 0, so the arrangement starts over; the panel then builds its rows again and regenerates. False
// for a slot outside the descriptor.
bool GeneratorParamNumChosen(GeneratorDescriptor& descriptor, const CxMessage& message);
// A value chosen (an arrangement, from its button or the older menu's 'geA!'): slot "cont" takes the float
// "val" (0 for not a number); the panel then regenerates with new seeds.
bool GeneratorParamValChosen(GeneratorDescriptor& descriptor, const CxMessage& message);
// The copy's lengths, rhythm settings (the dotted notes with them), generator and, when it uses one,
// rhythm generator go into the target, which is marked for regeneration.
void ApplyGeneratorCopy(const Phrase& source, Phrase& target);

// The phrase container's number of phrases (kind 13: buttons 1..4, which also reset the arrangement),
// arrangement (14: the buttons for the number of phrases before it) or older arrangement menu (12). A
// press hands its change to edit, with countChanged for the number of phrases.
using ContainerEdit =
    std::function<void(const std::function<void(GeneratorDescriptor&)>& change, bool countChanged)>;
UIView* BuildContainerRow(GeneratorDescriptor& descriptor, int32 index, Phrase* edited, Context* target,
                          const ContainerEdit& edit);

// What the shared rhythm commands reach. Each dialog answer looks its targets up again: the composition
// through lockSong (null: nothing is done), the descriptor (null when it is gone) and the source phrase.
struct SharedRhythmHost {
    std::function<Song*()> lockSong;
    std::function<void(Song*)> unlockSong;
    std::function<GeneratorDescriptor*()> descriptor;
    std::function<Phrase*()> source;
    std::function<void(const char*)> record;
    std::function<void(const char*)> alert;
    // Shows the content as a page with "OK" and "Cancel"; the answer hears 1 for "OK".
    std::function<void(const char* title, UIView* content, std::function<void(int32)> answer)> ask;
    // The descriptor stands for another rhythm: the owner builds its panel again.
    std::function<void()> rebuild;
};
// SharedRhythmHost::ask for an inspector: the page with "OK" and "Cancel" over the window the inspector is
// shown in (the content is deleted when it shows in none).
std::function<void(const char* title, UIView* content, std::function<void(int32)> answer)>
AskOverInspector(UIInspector* inspector);
// A chosen 'RGrp' item ("groupid"; "new", "rename" or "delete"): the dialog of the command; then, for
// every item, the descriptor refers to the shared rhythm of that id when the composition has one (a
// command's names the one it uses now) and the owner builds its panel again.
void RunSharedRhythmCommand(const CxMessage& item, const SharedRhythmHost& host);

// The "Rhythm:" menu over the rhythm generator of that name (and shared rhythm it refers to, 0 for none):
// "Manual Editing", the rhythm generators and, with a composition to offer them from, its shared rhythms
// (their items carry sharedCode); a choice sends 'rhyt' with "selected_index" and "name" to the target.
UIPopupField* RhythmGeneratorField(const char* name, int32 referencedRhythmId, Song* sharedFrom,
                                   uint32 sharedCode, Context* target);
// The name of the entry at the index of that menu; null for none.
const char* ChosenRhythmName(UIPopupField* field, int32 index);
// The rhythm becomes the generator of that name (ignoring case; it keeps its length in beats), or a
// hand-drawn one starting from the notes shown; false when nothing changed.
bool ChooseRhythmGenerator(GeneratorDescriptor& rhythm, const char* name, const PhraseDefinition& shown);
// The zone taking a rhythm or phrase dragged from the browsers, or a dropped MIDI file (read by the
// reader on a worker; a file without notes alerts "Empty tracks found in MIDI file" and changes
// nothing): take gets the phrase found, on the window's looper.
UIDropZone* RhythmDropZone(MidiDropReader* reader, std::function<void(const char*)> alert,
                           std::function<void(const PhraseDefinition&)> take);
// The same drops taken by any view, such as a rhythm's pattern (it accepts both codes from then on).
void TakeRhythmDrops(UIView* view, MidiDropReader* reader, std::function<void(const char*)> alert,
                     std::function<void(const PhraseDefinition&)> take);

// The arrow of an inspector's rhythm drop zone: switched on, the owner's rhythmArrowState is set and follow
// runs; switched off, stop runs and, when the user switched it, the state is cleared. The zone may outlive
// its owner (its views go after it): both reach the owner only while the token still names it. A zone
// made while the state is on starts on.
template <typename Owner>
void LinkRhythmArrow(UIDropZone* zone, const std::shared_ptr<Owner*>& alive,
                     std::function<void(Owner&, UIDropZone*)> follow,
                     std::function<void(Owner&, UIDropZone*)> stop) {
    zone->switchedOn = [alive, follow = std::move(follow)](UIDropZone* switched) {
        if (Owner* owner = *alive) {
            owner->rhythmArrowState = 1;
            follow(*owner, switched);
        }
    };
    zone->switchedOff = [alive, stop = std::move(stop)](UIDropZone* switched, bool byUser) {
        if (Owner* owner = *alive) {
            stop(*owner, switched);
            if (byUser)
                owner->rhythmArrowState = 0;
        }
    };
    if (*alive != nullptr && (*alive)->rhythmArrowState != 0)
        zone->SetState(1);
}

// A dropped phrase or rhythm definition becomes the descriptor's hand-drawn rhythm ("Manual Editing"):
// the onsets it plays (a generated one is generated over C major first), its length in whole beats.
void TakeDroppedRhythm(GeneratorDescriptor& descriptor, const PhraseDefinition& dropped);

// The "Length:" menu of a rhythm: the entries (RhythmLengthEntries), each sending 'RhLn' with "length",
// the current one marked.
UIPopupField* RhythmLengthField(const std::vector<CxString>& entries, int32 current, Context* target);
// "Regenerate Rhythm!", sending 'ReRh' naming the edited phrase.
UIControl* RegenerateRhythmButton(Phrase* edited, Context* target);
// "Apply Changes To Shared Rhythm": sends 'acRh' with the drawing element as "reditor".
UIControl* ApplySharedRhythmButton(PhraseEditorElement* editor, Context* target);
// Whether the phrase sits in a track of the composition.
bool PhraseInSong(const Song* song, const Phrase* phrase);
