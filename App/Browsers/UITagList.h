#pragma once
// UITagList: shows and edits the user tags of library records: a header (label, delete, add, a field for
// a new tag) over one toggle button per tag ("name" or "name=value"). Over one record's own tag set, or
// over the tags several records have in common ("Common Tags:"), where every change goes to each record.
// Every record changed is marked dirty and its library saved, so the change outlives the run.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class TagSet;
class UIControl;
class UITextControlWin32;
class UIWindow;
struct Record2;

class UITagList : public UIView {
public:
    static constexpr int32 kMaxTagText = 510;
    // A tag's in-place edit is at least this wide.
    static constexpr int32 kMinEditWidth = 120;

    // One record's tags, edited in place; the record (when given) is marked changed after each edit.
    UITagList(const char* label, TagSet* tags, bool atSignMode, Record2* record);
    // The tags common to the records, and every edit applied to each of them.
    UITagList(const char* label, const CxList& records, bool atSignMode);
    ~UITagList() override;

    void Rebuild();
    // 'Dele' and 'AddT' (the header buttons); 1 when handled.
    int32 ButtonMessage(uint32 code);
    // A tag's edit accepted with the new text (index into the shown buttons).
    void EditDone(int32 button, const char* text, bool accepted);

    // Called after the records' tags changed (the owner regroups its view there, off this thread).
    std::function<void()> onChanged;

    UITextControlWin32* Field() const { return mField; }
    UIControl* DeleteButton() const { return mDelete; }
    const std::vector<UIControl*>& TagButtons() const { return mButtons; }
    TagSet* Tags() const { return mTags; }
    // The refusal shown last ("" when none).
    const CxString& LastRefusal() const { return mRefusal; }

private:
    void Build(const char* label, bool multi);
    // A tag button's press: one click selects the tag, a double click edits it in place.
    static bool TagButtonInvoked(UIControl* button, CxPoint point, uint32 buttons, int32 clicks,
                                 uint32 modifiers);
    void StartEdit(UIControl* button);
    void SelectButton(UIControl* button);
    // Checks the text; false (the message shown) when it is refused.
    bool Accept(const char* text);
    // The tag list's text split into name and value, with the at sign in front in at-sign mode.
    void Split(const char* text, CxString* name, CxString* value) const;
    void Changed(Record2* first);

    UIControl* mDelete = nullptr;
    UIControl* mAdd = nullptr;
    UITextControlWin32* mField = nullptr;
    UIView* mContainer = nullptr;
    TagSet* mTags = nullptr;
    std::unique_ptr<TagSet> mOwnTags;
    bool mAtSign = false;
    Record2* mRecord = nullptr;
    std::vector<UIControl*> mButtons;
    // The tag names behind the buttons, button for button.
    std::vector<CxString> mButtonTags;
    std::unique_ptr<CxList> mRecords;
    CxString mRefusal;
    UIWindow* mEditWindow = nullptr;
    uint64 mEdit = 0;
};
