// The master-track page's property edits: name, composer, notation, rules, chord, scale, tempo, beats
// per bar and length.
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Song/AudioPhraseLengths.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"

#include <cstdio>
#include <string>

namespace {

// Passed as the end of the range that starts at 0 in InvalidateAllTracks, so one call covers the
// song up to tick 0x7FFFFF.
constexpr int32 kWholeSong = 0x7FFFFF;

// A message without a "state" entry reads as 0, which the override handlers treat as switched off.
int32 StateOf(CxMessage* message) {
    int32 state = 0;
    message->FindInt32("state", &state);
    return state;
}

void InvalidateAllTracks(Song* song) {
    song->InvalidateRange(0, kWholeSong, true);
}

// The format must take a string first and a floating-point number second, since both are passed on
// in that order without a check. Handlers use it for step texts, with a tick position divided by
// kTicksPerBeat: six and a half beats prints as "@6.50".
std::string Formatted(const char* format, const char* text, double quarters) {
    // snprintf never writes past the 512 bytes, so a long name is cut to fit, terminator included.
    // The return copies the text into a std::string before this array goes out of scope.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, text, quarters);
    return buffer;
}

std::string Formatted(const char* format, int value) {
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

} // namespace

// Acts only when the message reports the enter key, so other messages from the field change
// nothing. The edit leaves its outcome in three flags, and the alert, title update, notification
// and step follow once Edit has returned. The result is false on every path.
bool MasterTrackInspector::HandleName(CxMessage* message) {
    bool enter = false;
    message->FindBool("enterpressed", &enter);
    if (mCurrent == nullptr || !enter)
        return false;
    const CxString text = mNameField->TextString();
    bool refused = false;
    bool renamedSong = false;
    bool changedName = false;
    const bool edited = Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
        // An unchanged name counts as a successful edit but leaves changedName false, so the
        // notification still goes out while no step is recorded. It also has to come before the
        // lookup below, which could otherwise find the fragment's own name.
        if (text == fragment->GetName())
            return true;
        // A fragment without a parent skips the duplicate search. For the others, a hit sets
        // refused before returning false, which lets the code after Edit tell a name clash from
        // other failures.
        if (fragment->parent != nullptr &&
            song->GetRoot()->FindByName(text.Text(), fragment->parent) != nullptr) {
            refused = true;
            return false;
        }
        fragment->SetName(text.Text());
        changedName = true;
        song->InvalidateAll();
        // The root fragment's name doubles as the song's name, so both are set together and the
        // host is told about the new title afterwards.
        if (fragment->level == SongFragment::kRootLevel) {
            song->SetName(text.Text());
            renamedSong = true;
        }
        return true;
    });
    if (refused) {
        if (mHost.alert)
            mHost.alert(kRenameFailed);
        Refresh(mCurrent, false);
        return false;
    }
    if (!edited)
        return false;
    if (renamedSong && mHost.titleChanged)
        mHost.titleChanged();
    Raise("FragmentDataChanged/NameChanged", mCurrent, false);
    // The name is saved with the composition: a rename is a step like any other edit.
    if (changedName)
        Step(("Renamed to '" + std::string(text.Text()) + "'").c_str());
    return false;
}

// Needs no current fragment, because the composer belongs to the song; Edit is therefore called
// with nullptr.
void MasterTrackInspector::HandleComposer(CxMessage* message) {
    bool enter = false;
    message->FindBool("enterpressed", &enter);
    if (!enter)
        return;
    const CxString text = mComposerField->TextString();
    CxString stored;
    if (!Edit(nullptr, [&](Song* song, SongFragment*) {
            song->SetComposer(text.Text());
            // The composer is read back from the song, so the step text and the host callback
            // carry what the song holds rather than what was typed.
            stored.SetTo(song->GetComposer());
            return true;
        }))
        return;
    std::string step = "Composer set to '";
    step += stored.Text();
    step += "'";
    Step(step.c_str());
    if (mHost.composerChanged)
        mHost.composerChanged(stored.Text());
}

// Converts chords only when the notation crosses between 0 and a positive value. Going from 0 to 2
// converts to scale degrees with notation 2, and going from 2 to 0 converts back. Going from 1 to
// 2 converts nothing, leaves result at 0 and the report empty, and only stores the new number.
void MasterTrackInspector::HandleNaming(CxMessage* message) {
    int32 naming = 0;
    if (message->FindInt32("naming", &naming) != kCxOk)
        return;
    CxString report;
    int32 result = 0;
    if (!Edit(nullptr, [&](Song* song, SongFragment* root) {
            // The old notation must be read before chordNotation is overwritten below, since the
            // direction of the conversion depends on both.
            const int32 current = root->GetChordNotation();
            if (current == 0 && naming > 0)
                result = song->ConvertChordsToScaleDegrees(&report, naming);
            else if (naming == 0 && current >= 1)
                result = song->ConvertChordsFromScaleDegrees(&report);
            // The notation changes whatever the conversion made of the chords.
            root->chordNotation = naming;
            InvalidateAllTracks(song);
            return true;
        }))
        return;
    // A negative result sends the report to alertString when the host supplies it; otherwise a
    // report that has text goes to infoAlert. A conversion with nothing to say shows neither.
    if (result < 0 && mHost.alertString)
        mHost.alertString(report);
    else if (report.Length() > 0 && mHost.infoAlert)
        mHost.infoAlert(report.Text());
    Raise("SongStructureChanged", mCurrent, true);
    Step("Chord naming changed");
}

void MasterTrackInspector::HandleRuleSet(CxMessage* message) {
    const char* name = nullptr;
    if (mCurrent == nullptr || message->FindString("rulename", &name) != kCxOk || name == nullptr)
        return;
    // The chosen name becomes the fragment's own rule set. HandleRuleOverride is the counterpart
    // that switches between an own set and none.
    if (!Edit(mCurrent, [&](Song*, SongFragment* fragment) {
            fragment->ruleSetName.SetTo(name);
            return true;
        }))
        return;
    Raise("SongStructureChanged", mCurrent, true);
    Step(("Chord rules set to '" + std::string(name) + "'").c_str());
}

void MasterTrackInspector::HandleRuleOverride(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    const int32 state = StateOf(message);
    CxString inEffect;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            if (state == 0) {
                fragment->ruleSetName.SetTo("");
            } else {
                // Switching the override on starts from the rule set already in effect, so the
                // chords keep the same rules until another set is picked. If no set is in effect,
                // the fragment's field stays as it is and the popup merely loses its marks.
                fragment->GetRuleSetName(inEffect);
                if (inEffect.Length() > 0)
                    fragment->ruleSetName = inEffect;
            }
            InvalidateAllTracks(song);
            return true;
        }))
        return;
    if (state != 0) {
        // The popup shows the set the fragment now holds as its own, whatever it showed before.
        const UIViewLock views(mRulesPopup->Window());
        UIMenu* menu = mRulesPopup->Menu();
        if (inEffect.Length() > 0) {
            menu->RemoveAllItems();
            FillRuleSetMenu(menu, kRuleSet, inEffect);
        } else {
            menu->ClearMarks();
        }
        mRulesPopup->UpdateLabel();
    }
    mRulesPopup->SetEnabled(state != 0);
    Step("Fragment chord rules overridden");
    Raise("FragmentDataChanged", mCurrent, false);
}

// One message changes one aspect of the chord. The keys are tried in a fixed order: name, note,
// bass, voicing, octave, and then the whole chord of the sending controller. A message carrying
// both a name and a note therefore applies only the name.
void MasterTrackInspector::HandleChord(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    void* pointer = nullptr;
    message->FindPointer("chordcontroller", &pointer);
    auto* controller = static_cast<UIChordController*>(pointer);
    const char* name = nullptr;
    int32 note = 0, bass = 0, octave = 0, modifier = 0;
    const char* voicing = nullptr;
    bool constrain = false;
    message->FindInt32("relnotemod", &modifier);
    std::string stepText;
    // True when the message carries "constrain" and none of name, note or bass. The flag has two
    // uses: it keeps the controller's chord from being copied into the fragment, and it later
    // selects SetConstrain instead of ShowChord.
    const bool constrained =
        message->FindBool("constrain", &constrain) == kCxOk && message->FindString("name", &name) != kCxOk &&
        message->FindInt32("note", &note) != kCxOk && message->FindInt32("bass", &bass) != kCxOk;
    Chord shown;
    const bool edited = Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
        Chord& chord = fragment->chord;
        if (message->FindString("name", &name) == kCxOk && name != nullptr) {
            Chord found;
            ChordLibrary* library = ChordLibrary::Current();
            // GetChord returns 0 when it finds the name. With no library or an unknown name the
            // chord stays as it was, though the invalidation and the step below still take place.
            if (library != nullptr && library->GetChord(name, found) == 0) {
                const int16 root = chord.base;
                const int16 keptBass = chord.bass;
                const int32 degree = chord.degree;
                const int32 rootModifier = chord.basealter;
                const int32 bassModifier = chord.bassalter;
                const int32 keptOctave = chord.Octave();
                // These values are saved first because assigning found replaces the entire chord.
                // They are put back only if the old chord had notes, so picking a new type keeps
                // the root, bass, alterations and octave, while an empty chord takes everything
                // from the library.
                const bool usable = chord.notecount > 0;
                chord = found;
                if (usable) {
                    chord.base = root;
                    chord.bass = keptBass;
                    chord.degree = degree;
                    chord.basealter = rootModifier;
                    chord.bassalter = bassModifier;
                    chord.SetOctave(keptOctave);
                }
                // Runs after the restore on purpose: a library chord with a non-zero degree ends
                // up with degree 1 even if the previous chord's degree was just put back.
                if (found.degree != 0)
                    chord.degree = 1;
            }
        } else if (message->FindInt32("note", &note) == kCxOk) {
            // Negative numbers encode a scale degree as -2 minus the root: -2 gives root 0 and -5
            // gives root 3, with degree set to 1 and the modifier kept as the alteration. Other
            // numbers are stored directly, and degree and alteration are reset so nothing remains
            // from an earlier degree chord.
            if (note < 0) {
                chord.SetRoot(int16(-2 - note));
                chord.degree = 1;
                chord.basealter = modifier;
            } else {
                chord.SetRoot(int16(note));
                chord.degree = 0;
                chord.basealter = 0;
            }
        } else if (message->FindInt32("bass", &bass) == kCxOk) {
            // Uses the same encoding as the root, but the threshold is below -1, so -1 itself
            // reaches SetBass unchanged and clears the alteration. A bass of -4 becomes 2 with the
            // modifier applied.
            if (bass < -1) {
                chord.SetBass(int16(-2 - bass));
                chord.bassalter = modifier;
            } else {
                chord.SetBass(int16(bass));
                chord.bassalter = 0;
            }
        } else if (message->FindString("voicing", &voicing) == kCxOk && voicing != nullptr) {
            // The chosen voicing becomes the section's own, as the scale in effect renders it.
            const Scale* scale = fragment->GetScale();
            chord.SetVoicing(CxString(voicing));
            chord.Render(scale);
            // The voicing text is taken after the first render so that it reflects the scale.
            // Setting the renamed text replaces the voicing, which is why the chord is rendered a
            // second time before its slash note is updated.
            CxString custom = chord.VoicingText();
            RenameVoicing(custom, "Custom");
            chord.SetVoicing(custom);
            chord.Render(scale);
            chord.UpdateSlashNote(scale);
        } else if (message->FindInt32("octave", &octave) == kCxOk) {
            // Octaves from -1 to 9 are stored one higher, as 0 to 10, so 4 is stored as 5. A
            // number outside that range removes the octave setting.
            if (octave >= -1 && octave <= 9)
                chord.SetOctave(octave + 1);
            else
                chord.ClearOctave();
        } else if (constrained) {
            // Only the sender's option changes.
        } else if (controller != nullptr) {
            chord = controller->chord;
        }
        // Any chord that ends up with notes is switched on, whichever key brought the change; one
        // without notes keeps its enabled flag.
        if (chord.notecount > 0)
            chord.enabled = true;
        song->InvalidateChordDependentPhrases(fragment);
        InvalidateAllTracks(song);
        shown = chord;
        // The name is made from a copy, separate from the chord stored in the fragment. A negative
        // notation is passed as 0, and a null name becomes an empty text in the step.
        Chord named = chord;
        const char* text = named.NameText(fragment->GetChordNotation() < 0 ? 0 : fragment->GetChordNotation(),
                                          fragment->GetScale());
        stepText = Formatted("Chord changed to %s @%.2f", text != nullptr ? text : "",
                             double(fragment->position) / Song::kTicksPerBeat);
        return true;
    });
    if (!edited)
        return;
    if (controller != nullptr) {
        // The field's window draws it under its lock; this runs on the page's looper.
        const UIViewLock views(controller->Window());
        if (constrained)
            controller->SetConstrain(constrain);
        else
            controller->ShowChord(shown);
    }
    Raise("FragmentDataChanged", mCurrent, false);
    Step(stepText.c_str());
}

// With closest match on, a scale change at the root level also refits the chords to the new scale.
// At other levels, or with the option off, only the fragment's scale changes.
void MasterTrackInspector::HandleScale(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    void* pointer = nullptr;
    message->FindPointer("scalecontroller", &pointer);
    auto* controller = static_cast<ScaleController*>(pointer);
    const bool closest = mHost.closestMatch && mHost.closestMatch();
    std::string stepText;
    Scale applied;
    const bool edited = Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
        const bool refit = fragment->level == SongFragment::kRootLevel && closest;
        // Only the low four bits of the root's notation matter here. The values 0 and 15 both
        // count as note names, which decides whether the chords are converted back after
        // refitting.
        const int32 notation = song->GetRoot()->chordNotation & 0xF;
        const bool noteNames = notation == 0 || notation == 15;
        CxString report;
        // The chords must become scale degrees while the old scale is still in place, because the
        // assignment below replaces it. Notation 3 converts with 3 and stays in degrees; notation
        // 0 converts with 1 and is turned back into note names after the fit.
        if (refit)
            song->ConvertChordsToScaleDegrees(fragment, &report, noteNames ? 1 : notation);
        if (controller != nullptr) {
            fragment->scale = controller->scale;
            fragment->scale.enabled = true;
        }
        if (refit) {
            song->FitChordsToScale(fragment, &fragment->scale);
            if (noteNames)
                song->ConvertChordsFromScaleDegrees(fragment, &report);
        }
        InvalidateAllTracks(song);
        if (mHost.silenceTracks)
            mHost.silenceTracks(song);
        applied = fragment->scale;
        stepText = Formatted("Scale changed to %s @%.2f", applied.ReadableName(),
                             double(fragment->position) / Song::kTicksPerBeat);
        return true;
    });
    if (!edited)
        return;
    {
        // The lock lives only to the closing brace, so it is gone before Raise and Step run. The
        // chord field gets the copy of the scale taken during the edit.
        const UIViewLock views(mChordController->Window());
        mChordController->SetScale(applied);
    }
    Raise("FragmentDataChanged", mCurrent, false);
    Step(stepText.c_str());
}

// The note only decides whether to act: a missing or zero note is ignored, while the scale itself
// comes from the controller. Unlike HandleScale, this leaves the enabled flag as the controller's
// scale has it and does not refit chords.
void MasterTrackInspector::HandleBaseNote(CxMessage* message) {
    int32 note = 0;
    if (mCurrent == nullptr || message->FindInt32("note", &note) != kCxOk || note == 0)
        return;
    void* pointer = nullptr;
    message->FindPointer("scalecontroller", &pointer);
    auto* controller = static_cast<ScaleController*>(pointer);
    std::string stepText;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            if (controller != nullptr)
                fragment->scale = controller->scale;
            InvalidateAllTracks(song);
            if (mHost.silenceTracks)
                mHost.silenceTracks(song);
            stepText = Formatted("Scale changed to %s @%.2f", fragment->scale.ReadableName(),
                                 double(fragment->position) / Song::kTicksPerBeat);
            return true;
        }))
        return;
    Raise("FragmentDataChanged", mCurrent, false);
    Step(stepText.c_str());
}

// Switching off only clears the enabled flag and keeps the notes, so switching on again brings the
// same scale back. A fragment whose scale has no notes starts from a copy of the scale in effect
// instead.
void MasterTrackInspector::HandleScaleOverride(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    const int32 state = StateOf(message);
    Scale shown;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            if (state == 0) {
                fragment->scale.enabled = false;
            } else if (fragment->scale.HasNotes()) {
                fragment->scale.enabled = true;
            } else if (const Scale* inEffect = fragment->GetScale()) {
                fragment->scale = *inEffect;
                fragment->scale.enabled = true;
            }
            shown = fragment->scale;
            InvalidateAllTracks(song);
            if (mHost.silenceTracks)
                mHost.silenceTracks(song);
            return true;
        }))
        return;
    {
        const UIViewLock views(mScaleController->Window());
        // Switched off, the scale field keeps what it was showing and is merely disabled along
        // with its label and the closest match box.
        if (state != 0)
            mScaleController->ShowScale(shown);
        for (UIView* view : {static_cast<UIView*>(mScaleController), static_cast<UIView*>(mClosestMatch),
                             static_cast<UIView*>(mScaleLabel)})
            view->SetEnabled(state != 0);
    }
    Step("Fragment scale override changed");
    Raise("FragmentDataChanged", mCurrent, false);
}

bool MasterTrackInspector::HandleTempo(CxMessage* message) {
    void* pointer = nullptr;
    if (mCurrent == nullptr || message->FindPointer("tempocontroller", &pointer) != kCxOk ||
        pointer == nullptr)
        return false;
    const float tempo = static_cast<UITempoController*>(pointer)->GetTempo();
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            // The change is wrapped in a function so the host can run it while holding the
            // playback position; without that callback it runs directly. It captures locals by
            // reference, so it has to run before the callback returns. The new tempo must be
            // stored before the tempo map is invalidated and the structure updated, and clip
            // lengths come last because they depend on the tempo.
            const auto change = [&] {
                fragment->tempo = tempo;
                song->InvalidateTempoMap();
                song->UpdateStructure();
                // Audio clips last as long in time as before.
                UpdateAudioPhraseLengths(*song);
            };
            if (mHost.keepPlaybackPosition)
                mHost.keepPlaybackPosition(change);
            else
                change();
            return true;
        }))
        return false;
    char text[64];
    // The cast drops the fraction for the step text only: 120.5 reads as 120 there, while the
    // fragment keeps the full value.
    std::snprintf(text, sizeof(text), "Fragment tempo changed to %lu", static_cast<unsigned long>(tempo));
    Step(text);
    Raise("FragmentDataChanged", mCurrent, false);
    return false;
}

void MasterTrackInspector::HandleTempoOverride(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    const bool on = StateOf(message) != 0;
    const bool followHost = mHost.hosted && mHostTempo->Value() != 0;
    float shown = 0;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            const auto change = [&] {
                // The tempo in effect is read before the field is overwritten, so switching the
                // override on begins at the tempo already heard. Switching it off stores -1 unless
                // the host's tempo is being followed.
                const float inEffect = fragment->GetTempo();
                fragment->tempo = followHost ? float(SongFragment::kFollowHost) : (on ? inEffect : -1.0f);
                song->InvalidateTempoMap();
                song->UpdateStructure();
                // Read again after the update, because the tempo in effect may now come from
                // somewhere other than this fragment. The field below shows it only when it is
                // above 0.
                shown = fragment->GetTempo();
            };
            if (mHost.keepPlaybackPosition)
                mHost.keepPlaybackPosition(change);
            else
                change();
            song->InvalidateFragmentLayout();
            return true;
        }))
        return;
    {
        const UIViewLock views(mTempoController->Window());
        mTempoController->SetEnabled(on);
        if (shown > 0)
            mTempoController->SetTempo(shown);
        if (mHost.hosted) {
            mHostTempo->SetEnabled(on);
            mHostTempo->SetValue(0);
        }
    }
    Step("Fragment tempo override changed");
    Raise("FragmentDataChanged", mCurrent, false);
}

void MasterTrackInspector::HandleHostTempo(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    // Only a state of exactly 1 means on; every other value, or a missing one, means off.
    const bool on = StateOf(message) == 1;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            // The tempo map changes under a running playback: it goes on from the same tick.
            const auto change = [&] {
                if (on) {
                    fragment->tempo = float(SongFragment::kFollowHost);
                    // Following the host applies to the whole song, so the fragments below the
                    // root give up their own tempos by being set to -1.
                    song->GetRoot()->ForEach([](SongFragment* each) {
                        if (each->level > SongFragment::kRootLevel)
                            each->tempo = -1.0f;
                    });
                } else {
                    // Replaces the follow-host marker with the tempo currently in effect, giving
                    // the fragment a fixed number to continue with.
                    fragment->tempo = fragment->GetTempo();
                }
                song->InvalidateFragmentLayout();
                song->InvalidateTempoMap();
                song->UpdateStructure();
            };
            if (mHost.keepPlaybackPosition)
                mHost.keepPlaybackPosition(change);
            else
                change();
            return true;
        }))
        return;
    {
        const UIViewLock views(mTempoController->Window());
        SetUseHostTempo(on);
        // The tempo field is editable only while the host's tempo is not in use, hence the
        // inverted flag.
        mTempoController->SetEnabled(!on);
    }
    Raise("FragmentDataChanged", mCurrent, false);
    Step(on ? "Host tempo used" : "Host tempo no longer used");
}

void MasterTrackInspector::HandleSignatureOverride(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    const bool on = StateOf(message) != 0;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            // Fetched before the assignment so that switching on keeps the current bar length as
            // the fragment's own value; switching off stores -1. No tempo changes here, so the
            // playback position callback is not involved.
            const int32 inEffect = fragment->GetBeatsPerBar();
            fragment->beatsPerBar = on ? inEffect : -1;
            song->InvalidateTempoMap();
            return true;
        }))
        return;
    mBeatsSlider->SetEnabled(on);
    mBeatsLabel->SetEnabled(on);
    Step("Fragment signature override changed");
    Raise("FragmentDataChanged", mCurrent, false);
}

void MasterTrackInspector::HandleHostSignature(CxMessage* message) {
    if (mCurrent == nullptr)
        return;
    const bool on = StateOf(message) == 1;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            // Switching off turns the bar length in effect into the fragment's own number. The
            // right side is evaluated before the assignment, so GetBeatsPerBar still sees the old
            // setting.
            fragment->beatsPerBar = on ? SongFragment::kFollowHost : fragment->GetBeatsPerBar();
            song->InvalidateTempoMap();
            return true;
        }))
        return;
    mBeatsSlider->SetEnabled(!on);
    mBeatsLabel->SetEnabled(!on);
    Raise("FragmentDataChanged", mCurrent, false);
    Step(on ? "Host signature used" : "Host signature no longer used");
}

// Takes the beats from a message's "sig" entry and does nothing if it is missing. BeatsChanged
// makes the same edit from a plain number but announces it through RaiseOnApplication rather than
// Raise.
void MasterTrackInspector::HandleSignature(CxMessage* message) {
    int32 beats = 0;
    if (mCurrent == nullptr || message->FindInt32("sig", &beats) != kCxOk)
        return;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            fragment->beatsPerBar = beats;
            song->InvalidateTempoMap();
            return true;
        }))
        return;
    Step(Formatted("Fragment signature changed to %d", int(beats)).c_str());
    Raise("FragmentDataChanged", mCurrent, false);
}

void MasterTrackInspector::BeatsChanged(int32 beats) {
    if (mCurrent == nullptr)
        return;
    if (!Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
            fragment->beatsPerBar = beats;
            song->InvalidateTempoMap();
            return true;
        }))
        return;
    Step(Formatted("Fragment signature changed to %d", int(beats)).c_str());
    RaiseOnApplication("SongStructureChanged", true);
}

// Takes a length in quarter notes and treats two levels differently. A section simply gets the new
// length, while a line inserts or deletes time in the song, which moves whatever follows. Other
// levels are refused, as is a length equal to the present one.
void MasterTrackInspector::LengthChanged(int32 quarterNotes) {
    if (mCurrent == nullptr)
        return;
    int32 removed = 0, added = 0;
    bool zero = false;
    const bool edited = Edit(mCurrent, [&](Song* song, SongFragment* fragment) {
        const int32 old = fragment->length;
        // The part of the length below a quarter note is kept.
        const int32 wanted = quarterNotes * Song::kTicksPerBeat + old % Song::kTicksPerBeat;
        if (wanted == 0) {
            zero = true;
            return false;
        }
        if (wanted == old)
            return false;
        if (fragment->level == SongFragment::kSectionLevel) {
            fragment->length = wanted;
        } else if (fragment->level == SongFragment::kLineLevel) {
            const int32 start = fragment->position;
            if (wanted < old) {
                // The new end is held at 0 or above. A line at beat 8 that shrinks from 16 beats
                // to 12 gets its end at beat 20, so beats 20 to 24 are deleted and the step
                // reports 4 beats removed.
                const int32 end = start + wanted > 0 ? start + wanted : 0;
                for (int32 i = 0; i < song->CountTracks(); ++i) {
                    // Each track is split at both edges of the doomed range before DeleteTime, so
                    // that phrases reaching across an edge are divided there first.
                    song->TrackAt(i)->SplitPhraseAt(end);
                    song->TrackAt(i)->SplitPhraseAt(start + old);
                }
                song->DeleteTime(end, start + old - end);
                removed = start + old - end;
            } else {
                // The extra length goes to the fragment found at the line's last tick, one before
                // its end, since the end tick itself already belongs to what follows. If none is
                // found, the edit stops before any time is inserted.
                SongFragment* last = song->FragmentAt(start + old - 1, -1);
                if (last == nullptr)
                    return false;
                last->length += wanted - old;
                song->InsertTime(start + old, wanted - old);
                song->InvalidateAll();
                song->InvalidateFragmentLayout();
                song->UpdateStructure();
                added = wanted - old;
            }
        } else {
            return false;
        }
        // Shared by both levels once the lengths are final: names, layout, tracks and structure
        // are all brought up to date from the new positions.
        song->AutoNameFragments(nullptr);
        song->InvalidateFragmentLayout();
        InvalidateAllTracks(song);
        song->UpdateStructure();
        return true;
    });
    if (zero) {
        mLengthSlider->SetValue(1);
        return;
    }
    if (!edited)
        return;
    // At most one of removed and added is above zero, and both stay zero for a section, which
    // inserts and deletes no time. A line therefore sends an extra application-wide notice and a
    // step with the beat count before the common ending.
    if (removed > 0) {
        RaiseOnApplication("SongStructureChanged", false);
        Step(Formatted("%d beats removed", int(removed / Song::kTicksPerBeat)).c_str());
    } else if (added > 0) {
        RaiseOnApplication("SongStructureChanged", false);
        Step(Formatted("%d beats added", int(added / Song::kTicksPerBeat)).c_str());
    }
    Step(Formatted("Section length set to %d", int(quarterNotes)).c_str());
    Raise("SongStructureChanged", mCurrent, false);
}
