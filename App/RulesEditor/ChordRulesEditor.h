#pragma once
// The "Chord Rules Editor" page: picks a rule set of the rules library and edits it in place, its start
// chords, end chords and, per source chord, the weighted next chords. Every edit is written to the set's
// file at once; edits and copies run under the library's lock, since generation reads the sets from other
// threads. Rows are rebuilt after each edit; a row taken out while a press in it still runs (the button
// whose press rebuilt them, a slider being dragged) is deleted by the window once that press has ended.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class ChordProgressionRule;
class ChordRulesDB;
class CxFont;
class UIInspector;
class UIControl;
class UIMenu;
class UIPopupField;
class UITextControlWin32;
class UIView;
class UIWindow;
struct cprule;

class ChordRulesEditor {
public:
    static constexpr const char* kHintText = " \xE2\x86\x91 Select a rule set   ";
    static constexpr const char* kNewName = "New Rule";
    static constexpr const char* kNameUsed = "Name already used, rename failed";
    static constexpr const char* kAlreadyAdded = "Chord already added";
    static constexpr const char* kSameAsSource = "Chord cannot be the same as the source chord";
    static constexpr const char* kFirstAddHelp =
        "Double-click on a button to assign a chord name.\nUse only scale degree notation.";
    // Block kinds, and the add-source-chord button's.
    static constexpr int32 kStart = 0;
    static constexpr int32 kEnd = 1;
    static constexpr int32 kNext = 2;
    static constexpr int32 kSource = 3;

    // What the page needs from the main window; any may be empty (questions then answer OK).
    struct Services {
        // True when the user confirmed.
        std::function<bool(const char* title, const char* text)> confirm;
        std::function<void(const char* text)> alert;
        std::function<void(const char* text)> infoAlert;
        // The one-time help preference "rulehelp1".
        std::function<int32()> helpShown;
        std::function<void()> setHelpShown;
    };

    // The library is asked for at every use: the program loads it after the page is built.
    ChordRulesEditor(std::function<ChordRulesDB*()> library, Services services);
    ChordRulesDB* Library() const;
    ~ChordRulesEditor();
    ChordRulesEditor(const ChordRulesEditor&) = delete;
    ChordRulesEditor& operator=(const ChordRulesEditor&) = delete;

    // The page root; the page owns its views, the editor must outlive them.
    UIView* Build();
    void ShowRuleSet(ChordProgressionRule* set);
    ChordProgressionRule* Current() const { return current; }
    UIView* RulesColumn() const { return column; }
    UIPopupField* RuleSetPopup() const { return popup; }
    UITextControlWin32* NameField() const { return nameField; }

    // The page's operations, as its controls run them.
    void SelectRuleSet(const char* name);
    // False (and the refusal shown) when another set has the name.
    bool RenameCurrent(const char* name);
    void NewRules();
    void DuplicateRules();
    void DeleteRules();
    void AddChord(int32 kind, const cprule* first);
    // Validates and applies a typed chord name; false (and the alert shown) on a clash.
    bool ApplyChordName(cprule* entry, bool isSource, const char* typed);
    void DeleteChord(cprule* entry, bool isSource);
    void DuplicateChord(cprule* entry, bool isSource);
    // The weight of a slider value 0..20 (0 or below counts as 1).
    void SetWeight(cprule* entry, float sliderValue);
    // The name entry panel for the entry, beside the button: an inspector panel shown without a slide.
    void OpenNameEntry(cprule* entry, bool isSource, UIView* button);
    // The open name entry panel, or null.
    UIInspector* NameEntryPanel() const;

    // A name field's text: at most 11 bytes, cut before a character that would not fit whole.
    static void CopyName(char* field, const char* text);
    // The name, or the name followed by " 2", " 3" ... until no set of the library has it.
    static std::string FreeName(const ChordRulesDB* library, const std::string& name);

private:
    // Keeps the scroll position when the same set is shown again, so that an edit does not move the list.
    void Rebuild(bool sameSet);
    void AddBlock(int32 kind, UIView* target, const std::vector<cprule*>& entries);
    UIView* ChordRow(cprule* entry, bool isNext, float width);
    UIControl* AddButton(int32 kind, const cprule* first, const char* help);
    void FillMenu();
    void FillMenu(UIMenu* menu);
    void Changed();
    void Lock();
    void Unlock();
    bool Confirm(const char* title, const char* text);
    void Alert(const char* text);
    static bool ChordMouseDown(UIView* view, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers,
                               void* userData);

    std::function<ChordRulesDB*()> libraryOf;
    Services services;
    ChordProgressionRule* current = nullptr;
    UIPopupField* popup = nullptr;
    UITextControlWin32* nameField = nullptr;
    UIControl* duplicateButton = nullptr;
    UIControl* deleteButton = nullptr;
    UIView* root = nullptr;
    UIView* column = nullptr;
    CxFont* hintFont = nullptr;
    // What each chord button stands for, for its mouse hook; each button holds its own.
    struct ButtonEntry {
        ChordRulesEditor* editor;
        cprule* entry;
        bool isSource;
    };
    // A chord button, holding its entry: the entry lives as long as a press can reach the button.
    class EntryButton;
    // The open name entry panel, or null; it clears this when it goes, on the thread that deletes it
    // once it has closed, while presses read it on the mouse worker.
    class NamePanel;
    std::atomic<NamePanel*> namePanel{nullptr};
};
