// The phrase commands of the Actions page and of the phrase shortcuts: the clipboard (also between two
// running copies of the program, through the clipboard file), repeating, moving and transposing, gluing,
// conversions to absolute and relative notes and to a generator, inserting and filling from the phrase
// browser, morphing between two phrases and stepping through a phrase's own history. Every edit runs
// under the view lock, then the song lock, and records one history step.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDefaults.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseAutoTranspose.h"
#include "BaseClasses/Phrases/PhraseClipboard.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// One of the library's own generators, taken anew: it starts from its kind's defaults.
std::unique_ptr<PhraseDefinition> LibraryGenerator(PhraseInspectorHost& host, const char* name) {
    // A null from the library is passed on as it is, so the callers test the result before they
    // use it. The defaults can only be written into a definition that exists.
    std::unique_ptr<PhraseDefinition> generator = host.LibraryPhrase(kGeneratorsGroup, name);
    if (generator != nullptr)
        TakeGeneratorDefaults(*generator);
    return generator;
}

// Ticks in one beat. Positions and lengths in this code count ticks, so a bar of four beats is
// 1024, and position 640 is shown as 2.50 in a history text.
constexpr int32 kBeat = 256;
// The value of GetKind() for which an inserted phrase gets its drum treatment.
constexpr int32 kDrumKind = 1;
// Upper bound on the phrases nested in one Phrase Container. Chosen phrases beyond it are left out
// without a message.
constexpr int32 kMaxContainerPhrases = 100;
// Used both to fetch the generator from the library and to recognise it by its definition's name
// when a fill is refused, so it must equal the library's name exactly.
constexpr const char* kMorpherName = "Rodave Variruv";

// A phrase's owner may be something other than a Track, in which case the cast gives null. Callers
// therefore read null as "on no track", whether the phrase is null, unowned or owned by another
// type.
Track* OwnerTrack(const Phrase* phrase) {
    return phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
}

// Compares addresses and never looks inside track, so it can be asked about a remembered pointer
// whose track may be gone. A null song or a null track gives false.
bool SongHasTrack(const Song* song, const Track* track) {
    for (int32 t = 0; song != nullptr && track != nullptr && t < song->CountTracks(); ++t)
        if (song->TrackAt(t) == track)
            return true;
    return false;
}

bool IsGenerated(const Phrase& phrase) {
    return (phrase.definition.flags & PhraseDefinition::kGenerated) != 0;
}

// The phrase's family on its track: the root it ghosts or repeats (itself when none) and every phrase
// whose source is that root.
std::vector<Phrase*> Family(Phrase* phrase) {
    Phrase* root = phrase;
    // The chain of sources is followed for at most 64 steps, so a chain that loops back on itself
    // still ends.
    for (int32 steps = 0; root->source != nullptr && steps < 64; ++steps)
        root = root->source;
    // The root comes first and is in the result even when it has no track to search. With B and C
    // ghosting A, asking for any of the three gives A, B, C.
    std::vector<Phrase*> family{root};
    if (Track* track = OwnerTrack(root))
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
            if (Phrase* member = track->TrackPhraseAt(p); member->source == root)
                family.push_back(member);
    return family;
}

// At the root level the tick plays no part; at the others it picks the fragment. The 0 returned
// for no fragment lies before any phrase's end, which RepeatCommand takes as nothing to repeat
// into.
int32 FragmentEnd(Song& song, int32 tick, int32 level) {
    SongFragment* fragment =
        level == SongFragment::kRootLevel ? song.GetRoot() : song.FragmentAtClamped(tick, level);
    return fragment != nullptr ? fragment->position + fragment->ContentLength() : 0;
}

// Adds the phrases at their starts from at, in order (sources before their ghosts), each selected.
void AddPhrasesAt(Track& track, std::vector<std::unique_ptr<Phrase>>& phrases, int32 at) {
    // AdoptPhrase takes the phrase and answers null, or hands it back when the track refuses it.
    // Refused ones are kept alive here until the loop ends, because later ghosts may still point
    // at them and need their content.
    std::vector<std::unique_ptr<Phrase>> refused;
    for (auto& phrase : phrases) {
        // The source of a ghost the track refused is not there to follow.
        for (const auto& gone : refused)
            if (phrase->source == gone.get()) {
                // The ghost takes over its lost source's definition and flattened notes before the
                // link is cleared, so it stands as a phrase of its own. This works only because a
                // source comes earlier in the list than its ghosts.
                phrase->SetDefinition(gone->definition);
                phrase->flattened.Copy(gone->flattened);
                phrase->source = nullptr;
            }
        phrase->selected = true;
        // The start is read before the move, after which phrase is null. With at = 1024, phrases
        // starting at 0 and 512 land at 1024 and 1536; with at = 0 they land at their own starts.
        const int32 tick = at + phrase->start;
        if (std::unique_ptr<Phrase> back = track.AdoptPhrase(std::move(phrase), tick))
            refused.push_back(std::move(back));
    }
}

} // namespace

// Single entry for the command codes. The commands defined in this code answer 1 also when they
// found nothing to do, so 1 means "this code was ours", not "something changed". message may be
// null for the codes handled here.
int32 UIPhraseInspector::PhraseCommand(uint32 code, CxMessage* message) {
    switch (code) {
    case FourCC("copy"):
    case FourCC("cut "):
        return ClipboardCommand(code);
    case FourCC("2xpt"): {
        // Into every unmuted track, the selected phrases of the others; a ghost follows its source's copy
        // when both are copied, else it becomes a phrase of its own.
        const std::vector<Phrase*> selection = SelectedInSong();
        if (mHost == nullptr)
            return 1;
        // The view lock comes first and the song lock second, and they are released the other way
        // round. Taking them in another order than the rest of the commands could make two threads
        // wait for each other.
        if (mHost->LockViews()) {
            if (Song* song = mHost->LockSong()) {
                for (int32 t = 0; t < song->CountTracks(); ++t) {
                    Track* target = song->TrackAt(t);
                    if (target == nullptr || target->GetMuteFlag())
                        continue;
                    // A track's own phrases are left out, so they are not doubled on top of
                    // themselves. With phrases selected on tracks 1 and 2 and a third track
                    // unmuted, track 1 gets those of 2, track 2 those of 1, and track 3 gets both.
                    std::vector<Phrase*> others;
                    for (Phrase* phrase : selection)
                        if (OwnerTrack(phrase) != target)
                            others.push_back(phrase);
                    // Copied again for each target, since adopting a copy gives it away to that
                    // track.
                    std::vector<std::unique_ptr<Phrase>> copies = phrase_clipboard::CopyForClipboard(others);
                    AddPhrasesAt(*target, copies, 0);
                    // AddPhrasesAt leaves its copies selected. Here everything outside the
                    // original selection is deselected again, so the command ends with the same
                    // phrases selected as before.
                    for (int32 p = 0; p < target->TrackPhraseCount(); ++p)
                        if (std::find(selection.begin(), selection.end(), target->TrackPhraseAt(p)) ==
                            selection.end())
                            target->TrackPhraseAt(p)->selected = false;
                }
                mHost->UnlockSong(song);
            }
            mHost->UnlockViews();
        }
        mHost->AddHistoryStep("Phrases duplicated");
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
        ScheduleRefresh();
        return 1;
    }
    // The flag tells Paste where to look for its target: false tries the track of the last right
    // click and the one copied from, true the selected track.
    case FourCC("past"):
        return Paste(false);
    case FourCC("pasp"):
        return Paste(true);
    // The digit gives how far to repeat and a final G asks for ghosts; 'repP' reads both from the
    // preferences instead.
    case FourCC("re00"):
    case FourCC("re0G"):
    case FourCC("re10"):
    case FourCC("re1G"):
    case FourCC("re20"):
    case FourCC("re2G"):
    case FourCC("repP"):
        return RepeatCommand(code);
    case FourCC("ungh"):
        // The shortcut's: every ghost the main window has selected.
        EachSelected("Phrases unghosted", [](Phrase& phrase) {
            // Ghosts only: a linked copy keeps its source.
            if (phrase.source == nullptr || phrase.sourcedetached)
                return false;
            // The definition comes from the source, so it is copied while the link still stands,
            // and source and sourceid are cleared together afterwards.
            const Phrase* original = phrase.source;
            phrase.SetDefinition(original->definition);
            phrase.source = nullptr;
            phrase.sourceid = 0;
            phrase.selected = true;
            return true;
        });
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
        return 1;
    case FourCC("PHna"): {
        // Stays false without a message, so only a message that reports the Enter key renames the
        // phrases.
        bool enter = false;
        if (message != nullptr)
            message->FindBool("enterpressed", &enter, 0);
        if (enter && mNameField != nullptr && mNameField->Text() != nullptr)
            RenameSelected(mNameField->Text());
        return 1;
    }
    case FourCC("mvlt"):
    case FourCC("mvrt"): {
        const std::vector<Phrase*> selection = SelectedInSong();
        EditComposition("Phrases moved", [&](Song& song) {
            // The end of the composition bounds the move to the right. With an end of 4096, a
            // phrase at 3840 would go to 4096 and is put back to 3840, the last beat. To the left,
            // a start of 100 would become -156 and is set to 0.
            const int32 end = song.GetRoot() != nullptr ? song.GetRoot()->ContentLength() : 0;
            for (Phrase* phrase : selection) {
                int32 start = phrase->start + (code == FourCC("mvlt") ? -kBeat : kBeat);
                if (code == FourCC("mvlt") && start < 1)
                    start = 0;
                if (code == FourCC("mvrt") && start >= end)
                    start = std::max(0, end - kBeat);
                phrase->SetStart(start);
                if (Track* track = OwnerTrack(phrase)) {
                    // Changing the start can put the phrase before or after its neighbours, so the
                    // track's order has to be renewed as well as its rendering.
                    track->SetNeedsSort(true, false);
                    track->InvalidateAll(phrase, true);
                }
            }
            return !selection.empty();
        });
        return 1;
    }
    case FourCC("mvup"):
    case FourCC("mvdn"):
    case FourCC("resT"): {
        const std::vector<Phrase*> selection = SelectedInSong();
        EditComposition("Phrases transposed", [&](Song&) {
            // A family is moved as a whole, so two selected members would each bring all of it
            // along. The list makes sure each phrase is shifted once: with ghosts B and C of A
            // both selected, A, B and C go up by one semitone, not two.
            std::vector<Phrase*> done;
            for (Phrase* phrase : selection)
                for (Phrase* member : Family(phrase)) {
                    if (std::find(done.begin(), done.end(), member) != done.end())
                        continue;
                    done.push_back(member);
                    // Up and down count from each member's own transposition and so keep the
                    // differences within a family. The reset gives every member 0 and thereby
                    // removes those differences.
                    const int32 amount = code == FourCC("resT")   ? 0
                                         : code == FourCC("mvup") ? member->transpose + 1
                                                                  : member->transpose - 1;
                    member->SetTranspose(amount, -1);
                    if (Track* track = OwnerTrack(member))
                        track->InvalidateAll(member, true);
                }
            return !done.empty();
        });
        return 1;
    }
    case FourCC("join"):
    case FourCC("Join"): {
        // 'Join' is the page's command and works on the phrases its editor collected, so it needs
        // a known editor. 'join' takes whatever is selected in the song.
        if (code == FourCC("Join") && !EditorKnown())
            return 1;
        std::vector<Phrase*> selection = code == FourCC("Join") ? CollectedPhrases() : SelectedInSong();
        EditComposition(code == FourCC("join") ? "Phrases glued" : "Phrases joined", [&](Song&) {
            bool glued = false;
            // Each pass takes the track of the first phrase left and pulls all phrases of that
            // track out of the selection, so the loop ends after one pass per track. Phrases on
            // tracks 1, 2, 1 give the group of first and third, which is glued, and then the
            // second alone, which is not.
            while (!selection.empty()) {
                Track* track = OwnerTrack(selection.front());
                CxList list;
                for (auto it = selection.begin(); it != selection.end();)
                    if (OwnerTrack(*it) == track) {
                        list.AddItem(*it);
                        // erase returns the next phrase, so the iterator is advanced by hand only
                        // in the other branch; doing both would skip one.
                        it = selection.erase(it);
                    } else {
                        ++it;
                    }
                // Gluing takes at least two phrases of one real track. Phrases without a track
                // form a group too, which is dropped here.
                if (track != nullptr && list.CountItems() > 1) {
                    track->GluePhrases(list);
                    glued = true;
                }
            }
            // Gluing may have replaced phrases that were selected, so the command ends with
            // nothing selected.
            if (Song* song = mHost->CurrentSong())
                song->DeselectPhrasesExcept(nullptr);
            return glued;
        });
        return 1;
    }
    case FourCC("Key0"):
    case FourCC("Abso"):
    case FourCC("Rest"):
    case FourCC("Key1"):
    case FourCC("Key2"):
    case FourCC("Key3"):
    case FourCC("Key4"):
    case FourCC("Key5"):
    case FourCC("Conv"):
    case FourCC("C2pg"):
    case FourCC("Auto"):
        return ConvertCommand(code);
    case FourCC("C2pr"):
        return ConvertToPercussionGenerator();
    case FourCC("AdX!"):
    case FourCC("Add!"):
    case FourCC("add!"):
    case FourCC("Fil!"):
    case FourCC("fil!"):
    case FourCC("IPC!"):
    case FourCC("IPc!"):
    case FourCC("Morp"):
    case FourCC("msg0"):
        return InsertCommand(code, message);
    case FourCC("rege"):
    case FourCC("rest"):
    case FourCC("delc"):
    case FourCC("next"):
    case FourCC("prev"):
    case FourCC("frst"):
    case FourCC("last"):
    case FourCC("ClrH"):
        return LocalHistoryCommand(code);
    case FourCC("Save"):
    case FourCC("SaPs"):
        return SaveCommand(code);
    case FourCC("SavP"):
    case FourCC("SavR"):
        return SaveEditedToLibrary(code, message);
    case FourCC("ExtN"):
        return ExtractToNewTrack();
    case FourCC("RGrp"):
        if (message != nullptr)
            RunSharedRhythmCommand(*message, SharedRhythms());
        return 1;
    case FourCC("PTmR"):
    case FourCC("PTmP"):
    case FourCC("PTmL"):
        return SelectionToTimelineRange(code);
    case FourCC("ImpA"):
    case FourCC("Aud!"): {
        // The main window asks for the file; the clip lands on the track at the position later.
        Track* track = contextTrack;
        int32 position = clickPosition;
        if (code == FourCC("ImpA") && message != nullptr) {
            message->FindPointer("track", reinterpret_cast<void**>(&track), 0);
            message->FindInt32("position", &position, 0);
        }
        // The track may come from a message as a bare pointer, so it is first looked up in the
        // current song. A negative position is raised to 0.
        if (mHost != nullptr && track != nullptr && SongHasTrack(mHost->CurrentSong(), track))
            mHost->ImportAudioAt(track, std::max(0, position));
        return 1;
    }
    default:
        // An answer of 0 means the code was not known there, and it goes on to the harmonization
        // commands, whose answer is final.
        if (const int32 handled = PhraseVariationCommand(code, message); handled != 0)
            return handled;
        return HarmonizationCommand(code, message);
    }
}

// Takes ownership of the phrase and replaces the whole clipboard with it; null leaves the
// clipboard empty.
void UIPhraseInspector::TakeClipboardPhrase(std::unique_ptr<Phrase> phrase) {
    phraseClipboard.clear();
    if (phrase != nullptr)
        phraseClipboard.push_back(std::move(phrase));
    // The span belongs to the phrases in the clipboard and Paste moves the playhead by it, so it
    // is computed anew whenever the content changes.
    mClipboardSpan = phrase_clipboard::Normalise(phraseClipboard);
    // The phrase was not copied from a track here, so Paste must not return to the track of an
    // earlier copy.
    mClipboardTrack = nullptr;
}

int32 UIPhraseInspector::ClipboardCommand(uint32 code) {
    const std::vector<Phrase*> selection = SelectedInSong();
    // Without the view lock nothing is copied, and a cut then removes nothing either: phrases only
    // leave the song after the clipboard holds them.
    if (mHost == nullptr || !mHost->LockViews())
        return 1;
    // Nothing selected empties the clipboard too: the next paste pastes nothing.
    phraseClipboard = phrase_clipboard::CopyForClipboard(selection);
    mClipboardSpan = phrase_clipboard::Normalise(phraseClipboard);
    // Remembered as a fallback for Paste when no track was right-clicked. With phrases from
    // several tracks, the first one's track counts.
    mClipboardTrack = selection.empty() ? nullptr : OwnerTrack(selection.front());
    mHost->UnlockViews();
    // The file is written after the views are released, so a slow disk does not hold the lock.
    // When writing fails, the clipboard in memory stays usable and a cut still goes on.
    const std::string path = mHost->ClipboardFilePath();
    if (!path.empty() && !phrase_clipboard::WriteFile(path.c_str(), phraseClipboard))
        mHost->ShowAlert("The clipboard file could not be written.");
    // The removal is an edit with its own history step; copying changes no phrase and records
    // none, it only refreshes the track's context menu.
    if (code == FourCC("cut "))
        EditComposition("Phrases cut", [&](Song&) {
            for (Phrase* phrase : selection)
                if (Track* track = OwnerTrack(phrase); track != nullptr && InSong(phrase))
                    track->RemovePhrase(phrase, true, true);
            return true;
        });
    else
        RefreshTrackContextMenu();
    return 1;
}

int32 UIPhraseInspector::Paste(bool selectedTrack) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    if (song == nullptr)
        return 1;
    // Another running copy's clipboard, when sharing is on and its file is there, wins; 'past' then pastes
    // as 'pasp' does.
    const std::string path = mHost->ClipboardFilePath();
    // Read into a separate list, so a file that cannot be read leaves this program's own clipboard
    // as it was.
    std::vector<std::unique_ptr<Phrase>> fromFile;
    if (!path.empty() && phrase_clipboard::ReadFile(path.c_str(), fromFile)) {
        phraseClipboard = std::move(fromFile);
        mClipboardSpan = phrase_clipboard::Normalise(phraseClipboard);
        // The phrases come from another running copy, whose tracks do not exist here.
        mClipboardTrack = nullptr;
        selectedTrack = true;
    }
    if (phraseClipboard.empty())
        return 1;
    Track* target = nullptr;
    if (selectedTrack) {
        // The selected track counts only if it is in the current song. Otherwise the first track
        // receiving MIDI input is taken, and without one the user is asked to select a track.
        target = mHost->SelectedTrack();
        if (!SongHasTrack(song, target))
            target = song->MidiInputTrackAt(0);
        if (target == nullptr) {
            mHost->ShowAlert("Select a track to paste the phrases in");
            return 1;
        }
    } else {
        // The order of choice is the right-clicked track, the track copied from, the first MIDI
        // input track and the first track of the song. The two remembered pointers are looked up
        // in the song before use, as their tracks may have been removed since.
        target = SongHasTrack(song, contextTrack) ? contextTrack : nullptr;
        if (target == nullptr && SongHasTrack(song, mClipboardTrack))
            target = mClipboardTrack;
        if (target == nullptr)
            target = song->MidiInputTrackAt(0);
        if (target == nullptr && song->CountTracks() > 0)
            target = song->TrackAt(0);
    }
    if (target == nullptr)
        return 1;
    // Read once, so that the phrases and the later move of the playhead count from the same place
    // even if it moves during the edit.
    const int32 at = mHost->PlayheadTick();
    // The tracks take ownership of what they adopt, so copies are handed out and the clipboard can
    // be pasted again. Links inside the clipboard lead to the copies, so a pasted ghost follows
    // its pasted source.
    std::vector<std::unique_ptr<Phrase>> copies = phrase_clipboard::CopyKeepingLinks(phraseClipboard);
    const bool pasted = EditComposition("Phrases pasted", [&](Song& locked) {
        // The target was chosen before the song was locked and could have been removed in between.
        if (!SongHasTrack(&locked, target))
            return false;
        AddPhrasesAt(*target, copies, at);
        target->InvalidateAll(true);
        return true;
    });
    // The next paste then follows on directly: pasted at 1024 with a span of 2048, the playhead
    // goes to 3072.
    if (pasted)
        mHost->SetPlayhead(at + mClipboardSpan);
    return 1;
}

int32 UIPhraseInspector::RepeatCommand(uint32 code) {
    int32 level = 0;
    bool ghosts = false;
    switch (code) {
    case FourCC("re00"):
    case FourCC("re0G"):
        level = 0;
        break;
    case FourCC("re10"):
    case FourCC("re1G"):
        level = 1;
        break;
    case FourCC("re20"):
    case FourCC("re2G"):
        level = 2;
        break;
    default:
        // The stored value becomes an index into the three levels below, so anything outside 0 to
        // 2 is brought back into that range.
        level = std::clamp(GetPreferenceInt("lastrepeatuntilopt", 0), 0, 2);
        ghosts = GetPreferenceInt("repeatghosts", 1) != 0;
        break;
    }
    // FourCC keeps the last character in the lowest byte, so 're1G' gives 'G' and asks for ghosts
    // while 're10' gives '0' and asks for copies.
    if (code != FourCC("repP"))
        ghosts = (code & 0xFF) == 'G';
    const std::vector<Phrase*> selection = SelectedInSong();
    // The repeat fills the space behind one phrase, so no selection and several phrases are both
    // refused.
    if (selection.size() != 1) {
        if (mHost != nullptr)
            mHost->ShowAlert(kRepeatNeedsOne);
        return 1;
    }
    Phrase* phrase = selection.front();
    // Indexed by level: 0 repeats to the end of the line, 1 to the end of the part, 2 to the end
    // of the composition.
    const int32 levels[] = {SongFragment::kLineLevel, SongFragment::kPartLevel, SongFragment::kRootLevel};
    EditComposition("Phrase repeated", [&](Song& song) {
        Track* track = OwnerTrack(phrase);
        const int32 until = FragmentEnd(song, phrase->Start(), levels[level]);
        // There must be room behind the phrase. One from 0 to 1024 in a line that ends at 1024 has
        // none and nothing is changed; if the line ends at 4096, the range from 1024 to 4096 is
        // filled.
        if (track == nullptr || until <= phrase->Start() + phrase->EffectiveLength())
            return false;
        track->RepeatPhraseUntil(phrase, until, 1, ghosts);
        return true;
    });
    return 1;
}

int32 UIPhraseInspector::ConvertCommand(uint32 code) {
    if (code == FourCC("Conv") && !EditorKnown())
        return 1;
    // The page's own conversion works where the page was opened; the shortcuts on the whole selection.
    const std::vector<Phrase*> selection = code == FourCC("Conv") ? CollectedPhrases() : SelectedInSong();
    if (mHost == nullptr)
        return 1;
    if (code == FourCC("Key0") || code == FourCC("Abso") || code == FourCC("Rest")) {
        EachSelected(
            "Phrases converted to absolute",
            [](Phrase& phrase) {
                // A generated phrase gets its notes by rendering, so it is rendered first and the
                // conversion has notes to work on.
                if (IsGenerated(phrase))
                    phrase.RenderWithVariations();
                phrase.ConvertToAbsolute();
                return true;
            },
            code != FourCC("Key0"));
        return 1;
    }
    // The five codes differ only in their last character, which FourCC keeps in the lowest byte,
    // so they are consecutive numbers and their distance from 'Key1' is the index into kModes.
    // 'Key4' gives index 3 and so mode 5; the modes are not in the order of the keys.
    if (code >= FourCC("Key1") && code <= FourCC("Key5")) {
        static constexpr int32 kModes[] = {0, 1, 3, 5, 4};
        const int32 mode = kModes[code - FourCC("Key1")];
        EachSelected("Phrases converted to relative", [mode](Phrase& phrase) {
            Track* track = OwnerTrack(&phrase);
            if (track == nullptr)
                return false;
            if (IsGenerated(phrase))
                phrase.RenderWithVariations();
            // Going through absolute notes first gives every phrase the same starting point, also
            // one that was already relative in another mode.
            phrase.ConvertToAbsolute();
            track->ConvertPhraseToRelative(mode, &phrase);
            phrase.conversionmode = mode;
            return true;
        });
        return 1;
    }
    if (code == FourCC("Conv")) {
        // The options are read once before the locks, so all phrases of one command are converted
        // with the same settings.
        const int32 mode = relativeMapping;
        const bool replaceChords = replaceMasterChords != 0;
        const bool articulations = convertArticulationsOption != 0;
        const bool nearestNotes = nearestNotesOption != 0;
        // Clamped before the cast, as a value too large for 16 bits would wrap: 70000 would turn
        // into 4464, and here becomes 127. The lowest value, -1, lies below every MIDI note.
        const auto bassLimit = int16(std::clamp(mHost->BassNoteThreshold(), -1, 127));
        bool changed = false;
        if (mHost->LockViews()) {
            if (Song* song = mHost->LockSong()) {
                for (Phrase* phrase : selection) {
                    // The phrases were collected before the song was locked, so one that has left
                    // the composition meanwhile is skipped.
                    Track* track = InSong(phrase) ? OwnerTrack(phrase) : nullptr;
                    if (track == nullptr)
                        continue;
                    if (articulations)
                        phrase->ConvertArticulations();
                    // This path also writes chord sections into the song, which is why the event
                    // raised at the end reports a changed song structure and not just changed
                    // tracks.
                    if (replaceChords)
                        track->CreateChordSectionsFromPhrase(mode, phrase, true, bassLimit);
                    else
                        track->ConvertPhraseToRelative(mode, phrase);
                    // Plain chord or scale notes, without the semitones that kept the old pitches.
                    if (nearestNotes)
                        phrase->definition.ClearSemitoneOffsets();
                    phrase->conversionmode = mode;
                    track->InvalidateAll(phrase, true);
                    changed = true;
                }
                mHost->UnlockSong(song);
            }
            mHost->UnlockViews();
        }
        mHost->AddHistoryStep("Phrases converted to relative");
        RaiseEvent(replaceChords ? "SongStructureChanged" : "TrackContentsChanged", nullptr, nullptr, 0,
                   nullptr, true);
        if (changed)
            ScheduleRefresh();
        return 1;
    }
    if (code == FourCC("Auto")) {
        // Fewer than three phrases: nothing moves, the step and the event still follow.
        std::vector<Phrase*> phrases = selection;
        const int32 transposeMode = mHost->TransposeMode();
        if (mHost->LockViews()) {
            if (Song* song = mHost->LockSong()) {
                AutoTransposePhrases(phrases, transposeMode);
                mHost->OrderSelection(phrases);
                mHost->UnlockSong(song);
            }
            mHost->UnlockViews();
        }
        mHost->AddHistoryStep("Phrases autotransposed");
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
        return 1;
    }
    // 'C2pg': the chosen generator over each phrase's own rhythm.
    const std::string name = lastConvertToGenerator;
    // Loaded once for the whole selection; each phrase below takes its own copy of it.
    std::unique_ptr<PhraseDefinition> loaded = LibraryGenerator(*mHost, name.c_str());
    char text[600];
    if (loaded == nullptr) {
        std::snprintf(text, sizeof(text), "Generator '%s' was not found!", name.c_str());
        mHost->ShowAlert(text);
        return 1;
    }
    // The conversion puts the phrase's rhythm in place of the generator's, which makes no sense
    // for one that has no rhythm generator. Both tests come before any phrase is touched.
    if (loaded->rgenerator == nullptr) {
        std::snprintf(text, sizeof(text), "Generator '%s' cannot be used (without rhythm generator)!",
                      name.c_str());
        mHost->ShowAlert(text);
        return 1;
    }
    EachSelected("Phrases converted to phrase generators", [&loaded](Phrase& phrase) {
        // The notes are rendered in a copy and the rhythm is drawn from them before the phrase's
        // definition is overwritten below. After that the original rhythm could no longer be
        // recovered.
        auto rendered = Phrase::PhraseCopy(phrase, false);
        rendered->RenderWithVariations();
        PhraseDefinition rhythm;
        rendered->definition.ExtractRhythm(rhythm);
        rendered.reset();
        // Copying the generator brings its library length along. The phrase keeps its own, which
        // is held in both the definition and the phrase.
        const int32 length = phrase.Length();
        phrase.definition.Copy(*loaded);
        phrase.definition.length = length;
        phrase.length = length;
        auto manual = std::make_unique<GeneratorDescriptor>();
        DefineManualEditingGenerator(*manual);
        // A rhythm without a length of its own takes the phrase's. The descriptor counts whole
        // beats while the points are set in ticks, so 1024 ticks give a length of 4.
        const int32 rhythmLength = rhythm.length > 0 ? rhythm.length : length;
        manual->length = rhythmLength / kBeat;
        manual->SetPointsFromNotes(0, rhythm, rhythmLength);
        phrase.definition.rgenerator = std::move(manual);
        // The phrase now has a new generator and rhythm but no notes made from them, so its
        // definition and its processed notes are both marked for regeneration.
        phrase.definition.flags |=
            PhraseDefinition::kHasRhythmGenerator | PhraseDefinition::kNeedsRegeneration;
        phrase.processed.flags |= PhraseDefinition::kNeedsRegeneration;
        return true;
    });
    return 1;
}

// Each sounding pitch of a phrase becomes a percussion row that plays the pitch's own notes, edited by hand.
int32 UIPhraseInspector::ConvertToPercussionGenerator() {
    const std::vector<Phrase*> selection = SelectedInSong();
    // Counted while the locks are held and reported afterwards, one alert per phrase.
    int32 missing = 0;
    bool changed = false;
    if (mHost->LockViews()) {
        if (Song* song = mHost->LockSong()) {
            for (Phrase* phrase : selection) {
                Track* track = OwnerTrack(phrase);
                if (track == nullptr)
                    continue;
                // Rendering makes the notes that sound, and played keeps a copy of them, because
                // the phrase's definition is replaced by the generator's a few lines on. The rows
                // are built from that copy.
                phrase->RenderWithVariations();
                PhraseDefinition played;
                played.Copy(phrase->definition);
                const int32 length = phrase->Length();
                std::unique_ptr<PhraseDefinition> loaded = LibraryGenerator(*mHost, "Percussion Generator");
                if (loaded == nullptr || loaded->generator == nullptr) {
                    ++missing;
                    continue;
                }
                phrase->definition.Copy(*loaded);
                phrase->definition.length = length;
                phrase->length = length;
                auto rows = std::make_unique<CxOwningList<PercussionVoice>>();
                // Set before any row is added: the rows are handed over by release(), so the list
                // has to delete them.
                rows->ownsItems = true;
                TArray<int16> pitches;
                played.DistinctPitchesDescending(pitches);
                // The pitches come from high to low and are walked from the end, so the rows start
                // with the lowest: 72, 60, 36 gives rows for 36, 60 and 72.
                for (int32 i = pitches.count - 1; i >= 0; --i) {
                    auto voice = std::make_unique<PercussionVoice>();
                    voice->note = pitches[i];
                    voice->rhythm = CreateRhythmGenerator("Manual Editing");
                    // Without a rhythm the row could not play anything; the voice is freed on
                    // leaving the pass and the pitch gets no row.
                    if (voice->rhythm == nullptr)
                        continue;
                    // The generator may come with points of its own. They are cleared so that the
                    // row strikes only where the phrase had this pitch.
                    voice->rhythm->length = 0;
                    voice->rhythm->ClearPoints(0);
                    for (int32 n = 0; n < played.CountNotes(); ++n) {
                        const PhraseNote& note = played.NoteAt(n);
                        // Deleted notes stay in the list with a mark and must not become strikes.
                        // Start, level and length are kept, so the row repeats the notes as they
                        // were played.
                        if (!note.IsDeleted() && note.pitch == pitches[i])
                            voice->rhythm->SetPoint(0, note.startbeat, float(note.level), note.notelength);
                    }
                    rows->AddItem(voice.release());
                }
                // The generator can be used without a test here because the phrase's definition
                // was copied from one whose generator was found not null above.
                phrase->definition.generator->percussionVoices = std::move(rows);
                phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
                phrase->processed.flags |= PhraseDefinition::kNeedsRegeneration;
                track->InvalidateAll(phrase, true);
                changed = true;
            }
            mHost->UnlockSong(song);
        }
        mHost->UnlockViews();
    }
    // Alerts wait until both locks are free; a failed phrase does not hold back the step or the event.
    for (int32 i = 0; i < missing; ++i)
        mHost->ShowAlert("'Percussion Generator' was not found!");
    // The phrase changed under the Generator tab's copy, as with every edit of the composition from here
    // (EditComposition): the tab takes a new copy at its next build, else it kept editing the generator
    // the phrase no longer has.
    if (changed)
        resetWorkingCopy = true;
    mHost->AddHistoryStep("Phrases converted to percussion generators");
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
    if (changed)
        ScheduleRefresh();
    return 1;
}

// group may be null. When given, it receives the group the phrase came from, which InsertCommand
// needs to choose between the default and the saved length.
std::unique_ptr<PhraseDefinition> UIPhraseInspector::BrowserPhrase(std::string* group) {
    if (mHost == nullptr)
        return nullptr;
    if (auto selected = mHost->FirstSelectedLibraryPhrase(group)) {
        // One of the library's own generators starts from its kind's defaults.
        if (group != nullptr && *group == kGeneratorsGroup)
            TakeGeneratorDefaults(*selected);
        return selected;
    }
    if (group != nullptr)
        *group = kGeneratorsGroup;
    // With nothing selected in the browser a chord generator stands in, tried under two names.
    // Null is returned only when neither is in the library.
    for (const char* name : {"Chord Generator", "Chord"})
        if (auto found = LibraryGenerator(*mHost, name))
            return found;
    return nullptr;
}

// The preference packs two units: 1 to 99 are bars, and from 100 on the part above 100 is beats.
// At four beats to the bar, 2 gives 2048 ticks, while 103 gives 768. A result of 0 means no
// default, and the caller then keeps the phrase's own length.
int32 UIPhraseInspector::DefaultGeneratorLength(Song& song, int32 tick) {
    const int32 n = mHost != nullptr ? mHost->GeneratedLengthPreference() : 0;
    if (n <= 0)
        return 0;
    if (n >= 100)
        return (n - 100) * kBeat;
    const SongFragment* section = song.FragmentAt(tick, SongFragment::kSectionLevel);
    // The section at the tick decides on the bar; where there is none, the song is asked. At least
    // one beat is counted, so a bar length of 0 cannot turn a wanted length into none.
    const int32 beats = section != nullptr ? section->GetBeatsPerBar() : song.BeatsPerBarAtTick(tick);
    return n * std::max(1, beats) * kBeat;
}

int32 UIPhraseInspector::InsertCommand(uint32 code, CxMessage* message) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    if (song == nullptr)
        return 1;
    // Comes from the end of this same method, which posts it after placing a melody generator. The
    // preference remembers that the hint was shown, so it appears once.
    if (code == FourCC("msg0")) {
        if (GetPreferenceInt("melodymsgshown", 0) == 0) {
            mHost->ShowNotice("Make the melody phrase shorter or longer by dragging the right edge.\n"
                              "Important: make sure you set the 'Resize Mode' to 'Regenerate'.");
            SetPreferenceInt("melodymsgshown", 1);
        }
        return 1;
    }
    if (code == FourCC("Morp")) {
        const std::vector<Phrase*> selection = SelectedInSong();
        std::unique_ptr<PhraseDefinition> morpher = LibraryGenerator(*mHost, kMorpherName);
        // The morph needs two phrases on one track. With more selected, only the first two count.
        if (morpher == nullptr || selection.size() < 2 ||
            OwnerTrack(selection[0]) != OwnerTrack(selection[1]))
            return 1;
        Phrase* a = selection[0];
        Phrase* b = selection[1];
        const int32 aEnd = a->start + a->SourceLength();
        const int32 bEnd = b->start + b->SourceLength();
        // True when the phrases overlap or touch, and then there is no room between them. A phrase
        // from 0 to 1024 and another starting at 1024 are refused; one starting at 1536 leaves a
        // gap of 512.
        if (b->start <= aEnd && a->start <= bEnd)
            return 1;
        // The phrases do not meet, so one lies wholly before the other whichever was listed first.
        // The new phrase starts at the end of the earlier one and fills the gap exactly.
        Phrase* earlier = aEnd < b->start ? a : b;
        Phrase* later = earlier == a ? b : a;
        const int32 gap = later->start - earlier->start - earlier->SourceLength();
        EditComposition("Rodave Variruv inserted", [&](Song&) {
            Track* track = OwnerTrack(earlier);
            if (track == nullptr || gap <= 0)
                return false;
            auto phrase = std::make_unique<Phrase>(morpher.get());
            phrase->SetLength(gap);
            if (track->GetKind() == kDrumKind) {
                if (GeneratorDescriptor* generator = phrase->definition.generator.get())
                    for (int32 p = 1; p <= 5; ++p)
                        StoreParameterValue(*generator, p, 0);
                phrase->SetTranspose(earlier->transpose, 2);
            }
            phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
            // AdoptPhrase answers null when the track has taken the phrase, so null is the success
            // here.
            return track->AdoptPhrase(std::move(phrase), earlier->start + earlier->SourceLength()) == nullptr;
        });
        return 1;
    }
    std::string group;
    const bool container = code == FourCC("IPC!") || code == FourCC("IPc!");
    std::unique_ptr<PhraseDefinition> definition =
        container ? LibraryGenerator(*mHost, "Phrase Container") : BrowserPhrase(&group);
    // Only 'AdX!' reports that there is nothing to insert; the others end quietly.
    if (definition == nullptr) {
        if (code == FourCC("AdX!"))
            mHost->ShowAlert("Select a phrase in the browser first");
        return 1;
    }
    const bool fill = code == FourCC("Fil!") || code == FourCC("fil!");
    if (fill && definition->name == kMorpherName) {
        mHost->ShowNotice("It is not possible to fill a track with 'Rodave Variruv'!\nIt has to be inserted "
                          "between two phrases.");
        return 1;
    }
    // Where: the message's position, the last right click, or the playhead.
    int32 position =
        code == FourCC("Add!") || code == FourCC("IPC!") ? clickPosition.load() : mHost->PlayheadTick();
    // Decides what moves on after the insertion: the playhead for these codes, the remembered
    // click position for the menu's.
    bool atPlayhead = code == FourCC("add!") || code == FourCC("IPc!") || code == FourCC("fil!");
    int32 note = 0;
    Track* track = nullptr;
    if (code == FourCC("AdX!") && message != nullptr) {
        // A position of 0 or more in the message is used as it is and leaves the playhead alone.
        // Without one, or with a negative one, the phrase goes to the playhead, which then moves
        // behind it.
        int32 given = -1;
        if (message->FindInt32("insert_pos", &given, 0) == kCxOk && given >= 0)
            position = given;
        else
            atPlayhead = true;
        message->FindInt32("insert_note", &note, 0);
        message->FindPointer("insert_track", reinterpret_cast<void**>(&track), 0);
    }
    if (code == FourCC("Add!") || code == FourCC("IPC!") || code == FourCC("Fil!"))
        track = SongHasTrack(song, contextTrack) ? contextTrack : nullptr;
    // Catches both a track that was never given and one that is not in the current song. The first
    // MIDI input track takes its place.
    if (!SongHasTrack(song, track))
        track = song->MidiInputTrackAt(0);
    if (track == nullptr) {
        mHost->ShowAlert(code == FourCC("AdX!") ? "Select a track to add the phrase to"
                                                : "Please select a track first.");
        return 1;
    }
    if (container) {
        auto chosen = mHost->SelectedLibraryPhrases();
        if (chosen.empty()) {
            mHost->ShowAlert("Please make a selection in the Phrase Browser\nbefore inserting a Phrase "
                             "Container of those phrases.");
            return 1;
        }
        GeneratorDescriptor* generator = definition->generator.get();
        // Only a generator that carries nested material can hold the chosen phrases.
        if (generator == nullptr || (generator->flags & GeneratorDescriptor::kNestedMaterial) == 0) {
            mHost->ShowAlert("Invalid Phrase Container...");
            return 1;
        }
        if (generator->phraseDefinitions == nullptr)
            generator->phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
        // Ownership is switched on before the list is emptied, so the phrases the library's
        // container came with are deleted rather than just forgotten.
        generator->phraseDefinitions->ownsItems = true;
        generator->phraseDefinitions->MakeEmpty();
        for (auto& chosenDefinition : chosen) {
            // Each phrase taken is released to the list, which owns it from then on. Those left
            // over are still owned by chosen and freed with it.
            if (generator->phraseDefinitions->CountItems() >= kMaxContainerPhrases)
                break;
            generator->phraseDefinitions->AddItem(chosenDefinition.release());
        }
    }
    char history[600];
    // snprintf cuts a very long name to fit the buffer. The position is shown in beats.
    std::snprintf(history, sizeof(history), "Phrase '%s' added at %.2f",
                  definition->name.Text() != nullptr ? definition->name.Text() : "",
                  double(position) / kBeat);
    // Set inside the edit and read after it, to move the playhead or the click position behind the
    // new phrase.
    int32 placedLength = 0;
    if (fill) {
        // Only the section the song editor shows; the whole composition when it shows all of it.
        SongFragment* view = mHost->ActiveView();
        if (view == nullptr)
            view = song->GetRoot();
        // Without any fragment both ends are 0, and the empty range makes the edit below change
        // nothing.
        const int32 from = view != nullptr ? view->position : 0;
        const int32 to = view != nullptr ? from + view->ContentLength() : 0;
        EditComposition("Track filled with phrases", [&](Song&) {
            if (to <= from)
                return false;
            DeselectForInsert(code, *track);
            track->InsertNewPhrase(*definition, from, to, 1, false);
            return true;
        });
        return 1;
    }
    const bool placed = EditComposition(history, [&](Song& locked) {
        // Deselecting comes before the phrase is added, so that the new phrase is the one left
        // selected.
        DeselectForInsert(code, *track);
        auto phrase = std::make_unique<Phrase>(definition.get());
        if (IsGenerated(*phrase)) {
            // From the song editor only the library's own generators take the default length: a generator
            // saved in another group comes in at the length it was saved with.
            const bool ownLength = code == FourCC("AdX!") && group != kGeneratorsGroup;
            // 0 means no default is set, and the phrase keeps the length of its definition.
            if (const int32 length = DefaultGeneratorLength(locked, position); length > 0 && !ownLength)
                phrase->SetLength(length);
            phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
        }
        if (code == FourCC("AdX!") && track->GetKind() == kDrumKind)
            PrepareForDrumTrack(*phrase);
        phrase->selected = true;
        // Taken after the length was settled and before the phrase is moved away.
        placedLength = phrase->SourceLength();
        // The move empties phrase, so this pointer is kept to reach it on its track. It may be
        // used only once the track has accepted it; a refused phrase is deleted and the edit ends.
        Phrase* added = phrase.get();
        if (track->AdoptPhrase(std::move(phrase), position) != nullptr)
            return false;
        // A note of 0 counts as none asked for. The track's own transposition is subtracted
        // because it is added again in playing: for note 60 on a track at +2 the phrase is brought
        // to 58.
        if (note > 0 && !mHost->IgnoreInsertNote()) {
            const char* generatorName =
                added->definition.generator != nullptr ? added->definition.generator->name.Text() : nullptr;
            // A std::string must not be built from a null pointer, so a missing name becomes an
            // empty one.
            const std::string generator = generatorName != nullptr ? generatorName : "";
            track->InvalidateAll(added, true);
            if (generator != "Melody Generator" && generator != "Percussion Generator")
                added->TransposeToPitch(float(note - track->GetTranspose()), -1);
        }
        return true;
    });
    if (!placed)
        return 1;
    // The next insertion then follows on directly: placed at 1024 with a length of 2048, the
    // playhead or the click position goes to 3072. With a position given in the message neither
    // moves.
    if (atPlayhead)
        mHost->SetPlayhead(position + placedLength);
    else if (code == FourCC("Add!") || code == FourCC("IPC!"))
        clickPosition = position + placedLength;
    // Posted rather than shown here; the message comes back to this method, which decides whether
    // the hint is still due.
    if (HasMelodyGenerator(*definition))
        PostWhat(FourCC("msg0"), true, 0);
    return 1;
}

void UIPhraseInspector::DeselectForInsert(uint32 code, Track& track) {
    // From a lane's menu the new phrase becomes that lane's only selected one; otherwise the track's.
    const bool fromMenu =
        code == FourCC("Add!") || code == FourCC("IPC!") || code == FourCC("IPc!") || code == FourCC("Fil!");
    // Without a known lane element the track is deselected also for the menu's codes.
    if (PhraseEditorElement* element = fromMenu ? ContextElement() : nullptr)
        element->DeselectPhrases(nullptr);
    else
        track.DeselectPhrases();
}

int32 UIPhraseInspector::LocalHistoryCommand(uint32 code) {
    if (mHost == nullptr)
        return 1;
    const std::vector<Phrase*> selection = SelectedInSong();
    // Clearing leaves the notes as they are, so it needs only the view lock, records no history
    // step and just redraws the window.
    if (code == FourCC("ClrH")) {
        if (!mHost->LockViews())
            return 1;
        for (Phrase* phrase : selection)
            phrase->ClearHistory();
        mHost->UnlockViews();
        mHost->InvalidateMainWindow();
        return 1;
    }
    bool restored = false;
    if (mHost->LockViews()) {
        if (Song* song = mHost->LockSong()) {
            for (Phrase* phrase : selection) {
                Track* track = OwnerTrack(phrase);
                const int32 count = phrase->history.CountItems();
                const int32 index = phrase->historyindex;
                int32 to = index;
                switch (code) {
                case FourCC("rege"):
                    // The state before the first regeneration is stored too, otherwise there would
                    // be no way back to it. A phrase without history thus ends with the old and
                    // the new state.
                    if (count == 0)
                        phrase->PushHistoryState();
                    if (track != nullptr) {
                        phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
                        track->RerenderPhrase(phrase);
                    }
                    phrase->PushHistoryState();
                    // continue goes on to the next phrase, as these commands are finished here.
                    // The cases that end with break only choose an index, which is checked and
                    // restored below the switch.
                    continue;
                case FourCC("rest"):
                    phrase->ClearHistory();
                    if (track != nullptr)
                        track->InvalidateAll(phrase, true);
                    continue;
                case FourCC("delc"):
                    // Once the current entry is removed, the phrase still shows it, so the entry
                    // that is current now is put back.
                    phrase->RemoveHistoryEntry();
                    phrase->RestoreHistoryEntry();
                    restored = true;
                    if (track != nullptr)
                        track->InvalidateAll(phrase, true);
                    continue;
                case FourCC("next"):
                    to = index + 1;
                    break;
                case FourCC("prev"):
                    to = index - 1;
                    break;
                case FourCC("frst"):
                    to = 0;
                    break;
                default:
                    to = count - 1;
                    break;
                }
                // Stepping does not wrap around: with three states and index 2, 'next' gives 3 and
                // the phrase stays as it is. An empty history is caught as well, since 'last' then
                // gives -1.
                if (to == index || to < 0 || to >= count)
                    continue;
                // Set first, because the restore takes the entry at this index.
                phrase->historyindex = to;
                phrase->RestoreHistoryEntry();
                restored = true;
                if (track != nullptr)
                    track->InvalidateAll(phrase, true);
            }
            mHost->UnlockSong(song);
        }
        mHost->UnlockViews();
    }
    // Recorded also when no phrase changed.
    mHost->AddHistoryStep("Phrase replaced");
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
    // A state put back rewrote the phrase under the Generator tab's copy: the tab takes it anew.
    if (restored) {
        resetWorkingCopy = true;
        ScheduleRefresh();
    }
    return 1;
}

int32 UIPhraseInspector::ExtractToNewTrack() {
    const std::vector<Phrase*> selection = SelectedInSong();
    if (selection.empty() || mHost == nullptr)
        return 1;
    if (mHost->LockViews()) {
        if (Song* song = mHost->LockSong()) {
            // The new track takes the first track's instrument and goes after the last one.
            Track* lowest = nullptr;
            Track* highest = nullptr;
            // The tracks are walked in song order, so the first match is the topmost track and the
            // last match the bottommost, whatever the order of the selection.
            for (int32 t = 0; t < song->CountTracks(); ++t)
                for (Phrase* phrase : selection)
                    if (OwnerTrack(phrase) == song->TrackAt(t)) {
                        lowest = lowest != nullptr ? lowest : song->TrackAt(t);
                        highest = song->TrackAt(t);
                    }
            // When none of the phrases is on a track of this song, no track is inserted.
            Track* added =
                lowest != nullptr ? song->InsertTrack(&lowest->GetInstrument(), 0, highest) : nullptr;
            if (added != nullptr) {
                added->SetKind(lowest->GetKind());
                added->SetHeight(Track::kDefaultRowHeight);
                std::vector<std::unique_ptr<Phrase>> copies = phrase_clipboard::CopyForClipboard(selection);
                AddPhrasesAt(*added, copies, 0);
                // AddPhrasesAt selected the copies. That is undone, so the originals, which stay
                // where they are, remain the selection.
                added->DeselectPhrases();
            }
            mHost->UnlockSong(song);
        }
        mHost->UnlockViews();
    }
    mHost->AddHistoryStep("Phrases extracted into new track");
    ScheduleRefresh();
    return 1;
}

int32 UIPhraseInspector::SelectionToTimelineRange(uint32 code) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    if (song == nullptr)
        return 1;
    // Starting values that any phrase replaces. If nothing is selected they stay, start is greater
    // than end, and the range is left alone.
    int32 start = INT32_MAX;
    int32 end = INT32_MIN;
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        const Track* track = song->TrackAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
            if (const Phrase* phrase = track->TrackPhraseAt(p); phrase->selected) {
                // The range runs from the earliest start to the latest end over all tracks, gaps
                // included: phrases from 256 to 768 and from 1024 to 1536 give 256 to 1536.
                start = std::min(start, phrase->start);
                end = std::max(end, phrase->start + phrase->SourceLength());
            }
    }
    if (start > end)
        return 1;
    mHost->SetTimelineRange(start, end);
    RaiseEvent("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, false);
    // 'PTmR' passes false for both, 'PTmP' only the second as true, and 'PTmL' both. The range is
    // set before this call, so the transport finds the new one.
    mHost->SetTransportLoop(code == FourCC("PTmL"), code != FourCC("PTmR"));
    return 1;
}

SharedRhythmHost UIPhraseInspector::SharedRhythms() {
    SharedRhythmHost shared;
    // The phrase open now is remembered, so the callbacks can tell later whether the inspector
    // still shows it. They also hold this inspector's pointer and must not outlive it.
    Phrase* origin = selectedPhrase;
    // The copy's descriptor is written with the composition locked and the edit lock held, in that order,
    // so the regeneration thread never reads it half written.
    shared.lockSong = [this]() -> Song* {
        // Without a song the edit lock is not taken either, so unlockSong may be called only after
        // lockSong returned one.
        Song* song = mHost != nullptr ? mHost->LockSong() : nullptr;
        if (song != nullptr)
            mEditLock.lock();
        return song;
    };
    shared.unlockSong = [this](Song* song) {
        // Released in the opposite order of the locking.
        mEditLock.unlock();
        mHost->UnlockSong(song);
    };
    // Another phrase opened meanwhile, or the phrase left the composition: nothing to set up.
    shared.descriptor = [this, origin]() -> GeneratorDescriptor* {
        if (origin == nullptr || selectedPhrase != origin || !InSong(origin))
            return nullptr;
        // Null also when the phrase has no rhythm generator.
        return workingPhrase.definition.rgenerator.get();
    };
    shared.source = [this, origin]() -> Phrase* {
        // Needs only the phrase to be in the composition still; unlike the descriptor it stays
        // available when another phrase has been opened.
        return origin != nullptr && InSong(origin) ? origin : nullptr;
    };
    shared.record = [this](const char* text) { mHost->AddHistoryStep(text); };
    shared.alert = [this](const char* text) { mHost->ShowAlert(text); };
    shared.ask = AskOverInspector(this);
    // The copy follows its new rhythm: regenerated, the tab built again once the choice has returned.
    shared.rebuild = [this] { PostToPage(FourCC("regn")); };
    return shared;
}
