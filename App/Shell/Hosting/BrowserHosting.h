#pragma once
// The main window's side of the library browsers: it makes the browser contexts under "app", gives them
// their services (placement, the composition, drags, notices, the loaders), and answers the library
// drag messages and images the browsers' rows ask for.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>
#include <vector>

class BrowserPanel;
class Chord;
class Context;
class CxBufferWindow;
class CxMessage;
class PhraseDefinition;
class Scale;
class SongEditor;
class UIInspector;
class UIView;
class UIWindow;
class ShellServices;
struct Record2;

// Where browsers open: a stored frame (clamped into the host), else stacked on their side below the top
// bar. The stacks refer to panels without owning them.
class BrowserPlacement {
public:
    static constexpr float kTopOffset = 64;

    // The frame in the host's client area (width x height); a panel without a stored frame opens at the
    // top offset (kTopOffset, or lower where the top bar's browser buttons reach further down).
    CxRect Place(BrowserPanel* panel, bool left, float hostWidth, float hostHeight,
                 float topOffset = kTopOffset);
    static void Store(BrowserPanel* panel);
    // The panel's layer moved to the left or right edge, keeping its top.
    static CxPoint Snap(const CxRect& frame, bool left, float hostWidth);
    void Forget(BrowserPanel* panel);

private:
    std::vector<BrowserPanel*> mLeft;
    std::vector<BrowserPanel*> mRight;
    std::vector<CxRect> mLeftFrames;
    std::vector<CxRect> mRightFrames;
};

// Makes the browser of a context name ("PhraseDB", "RhythmDB") when its library is loaded, else a plain
// context of that name.
Context* MakeBrowserContext(const char* name, Context* parent);
// Installs the services and the record view factory (once the main window exists).
void InstallBrowserServices(ShellServices* editor);
// Posts 'clos' to each of the library browsers that exists.
void CloseAllBrowsers();
// "Close All Browser And Inspector Windows" ('CABI'): each inspector under the context whose panel is
// shown closes it, then every browser closes. False for other messages.
bool CloseAllPanels(Context* app, CxMessage* message);
// "Add To History With Comments" ('A2HI'): the input page "Store Composition In History With Comment"
// centred over the window, with the text field "labl" ("Comment:", 200 wide, "Comment" at first); "OK"
// with a comment hands it to record exactly as typed, an empty one records nothing. Returns the page.
UIInspector* AskHistoryComment(Context* app, UIWindow* window,
                               std::function<void(const char* comment)> record);
// The same page asking for a group ("grp", empty) and a name ("labl", the given text); "OK" with a name
// hands both to ok.
UIInspector* AskGroupAndName(Context* app, UIWindow* window, const char* title, const char* name,
                             std::function<void(const std::string& group, const std::string& name)> ok);
// 'A2HI' opens AskHistoryComment over the main window, recording into its history. False for other
// messages.
bool HandleHistoryComment(ShellServices* editor, CxMessage* message);
// The credits panel "copyr" under the context: opened with its top-right corner at the point, or closed
// when it is open. True when it opened.
bool ToggleCredits(Context* app, UIWindow* window, CxPoint topRight);

// 'DRph': the record and a copy of its definition ("phrase"). The copy stays alive until the next drag is
// made (a drag may end nowhere, or on a target that only reads it), so "delete_phrase" is false and no
// target deletes it. A generated copy gets 0x200; from "Generators" its length follows "genlength" (1-99
// bars of four beats, 100 + n beats); a length of 0 becomes 1024. Nothing for a record without a definition.
void PhraseDragMessage(Record2* record, CxMessage* message);
// The browsers' "edit" of a record arrives as this message once its copy is taken: the Phrase Editor tab
// opens it. False for other messages.
bool OpenEditedRecord(ShellServices* editor, CxMessage* message);
// The other library rows' drags: the record and its object under the drop's code ('DRch' "chord", 'DRsc'
// "scale", 'DRin' "instrument", 'DRpr' "chordprogression", 'DRmo' "modificator"). Nothing for a record
// without an object.
void ChordDragMessage(Record2* record, CxMessage* message);
void ScaleDragMessage(Record2* record, CxMessage* message);
void InstrumentDragMessage(Record2* record, CxMessage* message);
void ProgressionDragMessage(Record2* record, CxMessage* message);
void VariationDragMessage(Record2* record, CxMessage* message);
// A chord as the keys of a small keyboard from its lowest to its highest note (at least one octave), its
// notes and root marked; wide chords get narrower keys. Hot spot (4, 4); null without notes.
CxBufferWindow* ChordDragImage(const Chord& chord, CxPoint* hotPoint);
// One octave with the scale's pitch classes marked and its base as the root. Hot spot (4, 4).
CxBufferWindow* ScaleDragImage(const Scale& scale, CxPoint* hotPoint);
// The key width ChordDragImage uses for a span of that many octaves.
int32 ChordImageKeyWidth(int32 octaves);
// The phrase as a 64 x 32 picture, hot spot (4, 4); null for a record without an object.
CxBufferWindow* PhraseDragImage(Record2* record, CxPoint* hotPoint);
// A dragged rhythm's picture: 128 x 64, its hot point at (4, 4).
CxBufferWindow* RhythmDragImage(Record2* record, CxPoint* hotPoint);
