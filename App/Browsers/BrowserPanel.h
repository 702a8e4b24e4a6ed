#pragma once
// BrowserPanel: the panel every library browser is built on. A context with a view tree: a header (close,
// title, options, the kind's buttons, collapse), the library's record list, the kind filter buttons and
// the search row. It opens docked, as a layer over the main window at the place the main window gives, or
// in a window of its own ("open_browsers_in_separate_window"), and answers the commands the browsers
// share: searching at each key, the kind filters, the "Browser Options" panel, the token help, the record
// panel, removing records and their tags. The kind (BrowserKind) gives the texts, keys and defaults.
//
// Messages reach the panel on its own looper. Changes to a window's views happen under that window's view
// lock; operations that take the library's lock (regrouping) are called without a view lock held.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CxMessage;
class Database2;
class PhraseDefinition;
class RecordListView;
class UIBackgroundView;
class UIControl;
class UILayer;
class UITagList;
class UITextControlWin32;
class UIView;
class UIWindow;
struct Record2;

struct TokenHelpRow {
    const char* token;
    const char* description;
    bool heading;
};

struct BrowserKind {
    const char* title;
    // "{phrasekind}": the filter "<token>&<mask>" selects the kinds shown.
    const char* kindToken;
    const char* displayKey;
    const char* displayDefault;
    const char* groupKey;
    const char* groupDefault;
    const char* sortKey;
    const char* sortDefault;
    const char* filterKey;
    const char* filterDefault;
    uint32 notifyCode;
    const char* kindWord;
    const char* selectionEvent;
    struct Filter {
        const char* label;
        int32 bit;
        const char* help;
    };
    std::vector<Filter> filters;
    // The kind's own section of the token help and its examples.
    std::vector<TokenHelpRow> ownTokens;
    std::vector<TokenHelpRow> examples;
    // The selection panel in the kind's own words: the title for no record and for several ("%d" is the
    // count), and the button that removes several records: its label ("%d" the count), name and help.
    const char* noneSelected = "No items selected";
    const char* severalSelected = "%d items selected";
    const char* removeLabel = "Remove %d items";
    const char* removeName = "removeitems";
    const char* removeHelp = "Remove items from the library.";
    // What "Reset All Browser Options" leaves where it is not the first start's display pattern or filter
    // (null: the same).
    const char* resetDisplay = nullptr;
    const char* resetFilter = nullptr;
    // The mask "Reset All Browser Options" leaves, and how many kind buttons share a row (0: all).
    int32 resetMask = 255;
    int32 filtersPerRow = 0;
    // A kind without a record panel ignores 'Prop' (its rows' secondary click).
    bool recordPanel = true;
    // Whether the teardown stores the four expressions for the next start.
    bool keepsExpressions = true;
    // The record panel's tags are the user tags alone (stored with the at sign, shown without it): the
    // record's other entries are its attributes, not tags to show or remove.
    bool userTagsOnly = false;
};

class BrowserPanel : public Context {
public:
    static constexpr uint32 kOpenClose = FourCC("OpCl");
    static constexpr uint32 kOpen = FourCC("Open");
    static constexpr uint32 kClose = FourCC("clos");
    // Ends the kind's audition while it plays (another composition becomes current, or it starts).
    static constexpr uint32 kStopPreview = FourCC("PvSt");
    static constexpr uint32 kCloseSelection = FourCC("clsP");
    static constexpr uint32 kLayerMoved = FourCC("layM");
    static constexpr uint32 kMoveLeft = FourCC("mvlt");
    static constexpr uint32 kMoveRight = FourCC("mvrt");
    static constexpr uint32 kSearch = FourCC("Sear");
    static constexpr uint32 kKindFilter = FourCC("Filt");
    static constexpr uint32 kOptions = FourCC("View");
    static constexpr uint32 kInfo = FourCC("Info");
    static constexpr uint32 kGroupField = FourCC("grop");
    static constexpr uint32 kSortField = FourCC("sort");
    static constexpr uint32 kFilterField = FourCC("filt");
    static constexpr uint32 kDisplayField = FourCC("disp");
    static constexpr uint32 kSecondLineField = FourCC("dis2");
    static constexpr uint32 kReset = FourCC("Rst!");
    static constexpr uint32 kProperties = FourCC("Prop");
    static constexpr uint32 kRemove = FourCC("RmvP");
    static constexpr uint32 kRemoveTags = FourCC("RmTg");
    static constexpr uint32 kReload = FourCC("ReLd");
    static constexpr uint32 kCollapseAll = FourCC("ColA");
    // SelectStored from another thread: "name" and, when given, "group".
    static constexpr uint32 kSelectStored = FourCC("SlSt");
    static constexpr int32 kDefaultKindMask = 7;
    static constexpr int32 kPanelWidth = 170;
    // Expressions longer than the record view keeps are refused.
    static constexpr int32 kMaxExpression = 127;

    BrowserPanel(Context* parent, const char* name, BrowserKind kind, Database2* library, uint32 layerMask);
    // Stores the view's patterns, the open groups and a separate window's frame into the preferences.
    ~BrowserPanel() override;

    int32 MessageReceived(CxMessage* message) override;

    void Open(UIWindow* window, bool left);
    void Close();
    bool IsOpen() const;
    // After a store added it, on any thread: the list regrouped, then the record of that name in the group
    // alone selected and scrolled to, on this browser's looper (posted from another thread). False when
    // the library has no such record.
    bool SelectStored(const char* name, const char* group);
    // The main window's pop-up help switched: the browser's own window and its record window follow, on
    // this browser's looper ("on").
    static constexpr uint32 kPopupHelp = FourCC("BrHp");
    void SetPopupHelp(bool on);
    // SetPopupHelp for every browser among the context's descendants.
    static void SetPopupHelpUnder(Context* root, bool on);

    // What tests and the shell look at.
    UIBackgroundView* Root() const { return mRoot; }
    UIView* Header() const { return mHeader; }
    RecordListView* View() const { return mView; }
    Database2* Library() const { return mLibrary; }
    UITextControlWin32* SearchField() const { return mSearchField; }
    UILayer* Layer() const { return mLayer; }
    UIWindow* OwnWindow() const { return mOwnWindow; }
    UIWindow* HostWindow() const { return mWindow; }
    int32 KindMask() const { return mKindMask; }
    const BrowserKind& Kind() const { return mKind; }
    UILayer* OptionsLayer() const { return mOptionsLayer; }
    UILayer* SelectionLayer() const { return mSelectionLayer; }
    // The "inspector" window the record panel opens in with "open_browsers_in_separate_window" on.
    UIWindow* SelectionWindow() const { return mSelectionWindow; }
    UITagList* CommonTagList() const { return mTagList; }
    UITextControlWin32* OptionField(int32 index) const;
    const std::vector<UIControl*>& KindButtons() const { return mKindButtons; }
    // The token help rows in order: the kind's section, the generic and operator sections, the examples.
    std::vector<TokenHelpRow> TokenHelpRows() const;
    // The kind filter "<token>&" prefix.
    std::string FilterPrefix() const;
    // Every kind button's bit, and at least the first three.
    int32 AllKindBits() const;

protected:
    // The kind's record panel body for one record; the base adds the record's tag list.
    virtual void BuildRecordBody(UIView* body, Record2* record);
    // Runs `change` on the open record panel, callout or window, under its window's view lock; false when
    // none is shown.
    bool WithRecordPanel(const std::function<void(UIView* panel)>& change);
    // The kind's own messages: true when handled.
    virtual bool KindMessage(CxMessage* message);
    // Ends the kind's audition and shows its button off; kinds without one have nothing to end.
    virtual void StopPreview() {}
    // Whether a selected record is removed (and named in the question).
    virtual bool Removable(const Record2* record) const;
    // Inserts the kind's header buttons before the collapse button.
    void InsertHeaderButton(UIView* button);
    // The generated divider entry's record panel: its explanation, else what it is for.
    static bool IsDividerEntry(const Record2* record, const PhraseDefinition* definition);
    static UIView* DividerExplanation(const PhraseDefinition* definition);
    // The browser's events, raised under the main window's view lock.
    void RaiseUnderViews(const char* event, void* object, int32 state);
    void ShowNotice(UIView* anchor, const char* text);
    // The message panel over the main window while the loader still reads, self-closing.
    void ShowLoaderWaiting(const char* text);
    // A button of the record panel that sends the code to the target.
    static UIControl* CommandButton(const char* name, const char* label, uint32 code, const char* help,
                                    Context* target);
    // A record panel's text field that posts the code with "element" and "enterpressed" on Enter.
    UITextControlWin32* RecordField(const char* name, const char* label, const char* text, uint32 code,
                                    const char* help, float labelWidth, uint32 flags);
    // The open record panel's toggle of that name shows the value.
    void SetPanelToggle(const char* name, int32 value);
    // An edited record: marked changed, the library's changes saved, the list regrouped.
    void SaveEditedRecord(Record2* record);
    // The header's reload button (">", 'ReLd' to this browser).
    void AddReloadButton(const char* help);
    // Reloads the custom folder while the loader's lock is free, else says it still reads: the waiting
    // texts name the kind. `reload` gets the folder from the services (null: the library's own).
    void ReloadCustom(bool rhythms, const char* reloading, const char* waiting,
                      const std::function<void(const char* folder)>& reload);
    Database2* mLibrary;
    RecordListView* mView = nullptr;

private:
    void BuildRoot();
    // On the looper: regrouped, then the stored record selected and scrolled to.
    void ShowStored(const char* name, const char* group);
    void BuildRows();
    void ApplySearch(UITextControlWin32* field);
    void ApplyKindFilter(int32 bit, int32 state);
    void OpenOptions();
    void ApplyOptionField(uint32 code, CxMessage* message);
    void ResetOptions();
    void ShowTokenHelp(UIView* anchor);
    void OpenRecordPanel(CxPoint pos, bool openLeft);
    // Makes the frame the "inspector" window's root (the window made on first use) and shows it at the
    // point, given in screen coordinates.
    void ShowRecordWindow(UIView* frame, CxPoint screen);
    void RemoveSelected();
    void RemoveSelectedTags();
    void CloseLayer(std::atomic<UILayer*>& layer);
    // The window the options and record panels open in: the own window, else the main window.
    UIWindow* PanelHost() const;
    // A field's text, refused (with a notice) when longer than an expression may be.
    bool FieldText(UITextControlWin32* field, std::string* out);
    std::string PreferenceString(const char* key, const char* defaultValue);
    void StoreString(const char* key, const char* text);
    float PreferenceFloat(const char* key, float defaultValue);
    void StoreFloat(const char* key, float value);
    void StoreFrame();
    // The own window's frame, in screen coordinates.
    void StoreWindowFrame();
    void Raise(const char* event);

    BrowserKind mKind;
    uint32 mLayerMask;
    UIBackgroundView* mRoot = nullptr;
    UIView* mHeader = nullptr;
    UIView* mCollapseButton = nullptr;
    UITextControlWin32* mSearchField = nullptr;
    std::vector<UIControl*> mKindButtons;
    UILayer* mLayer = nullptr;
    // The layer fading out after a close, until it is removed.
    UILayer* mClosingLayer = nullptr;
    UIWindow* mWindow = nullptr;
    UIWindow* mOwnWindow = nullptr;
    std::atomic<UIWindow*> mSelectionWindow{nullptr};
    // Cleared by CloseLayer and by the window's close callbacks, and read on other threads.
    std::atomic<UILayer*> mOptionsLayer{nullptr};
    std::atomic<UILayer*> mSelectionLayer{nullptr};
    UIControl* mInfoButton = nullptr;
    UIControl* mOptionsButton = nullptr;
    UITextControlWin32* mFields[4] = {};
    UITagList* mTagList = nullptr;
    int32 mKindMask = kDefaultKindMask;
    bool mBuilt = false;
    bool mLeft = true;
    // The docked panel's frame, kept for the next opening.
    CxRect mFrame;
};
