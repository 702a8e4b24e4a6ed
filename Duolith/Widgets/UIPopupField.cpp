/*
 * Runs a popup control whose state lives in its menu's check marks, from which the face text is
 * worked out. MouseDown is the main path: it lets the owner prepare the menu, opens it, updates
 * marks and face text, then reports the choice once its own view lock guard has ended. From Build
 * on the field holds a menu, since Build and SetMenu put an empty one in place of null, and the
 * other methods use mMenu without testing it.
 */
#include "Duolith/Widgets/UIPopupField.h"

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32 kViewSizesToContent = 0x3000;
constexpr uint32 kViewMinimumFromContent = 0x40000;
constexpr uint32 kViewWidth200 = 0x800;

// The length of the well-formed UTF-8 character at text, 0 when none starts there.
int32 Utf8Length(const unsigned char* text) {
    // Leads 0xC0 and 0xC1 could only encode ASCII in two bytes, and those above 0xF4 lie past the
    // Unicode range, so they give 0, as ASCII bytes do.
    const unsigned char lead = text[0];
    const int32 length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // The terminating zero fails this test, so a character cut short at the end of the string is
    // not read past it.
    for (int32 i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Holds the window's view lock when it may be had: a lock kept to another thread is gone without.
class OptionalViewLock {
public:
    explicit OptionalViewLock(UIWindow* window) : mWindow(window) {
        mLocked = window != nullptr && window->LockViews();
    }
    ~OptionalViewLock() {
        if (mLocked)
            mWindow->UnlockViews();
    }
    // A copy would unlock the same window a second time.
    OptionalViewLock(const OptionalViewLock&) = delete;
    OptionalViewLock& operator=(const OptionalViewLock&) = delete;

private:
    UIWindow* mWindow;
    bool mLocked = false;
};

} // namespace

CxString UIPopupField::ConvertText(const char* text) {
    std::string converted;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*bytes != 0) {
        const int32 length = Utf8Length(bytes);
        if (length > 0) {
            converted.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            bytes += length;
            continue;
        }
        // A lone 0xAE becomes 0xC2 0xAE, while an 0xAE that follows 0xC2 was copied above as part
        // of a two-byte character and gets no second prefix. Other single bytes, ASCII included,
        // pass unchanged.
        if (*bytes == 0xAE || *bytes == 0xB2 || *bytes == 0xA9)
            converted += static_cast<char>(0xC2);
        converted += static_cast<char>(*bytes);
        ++bytes;
    }
    return CxString(converted.c_str());
}

UIPopupField::UIPopupField(const CxRect& frame, const char* name, const char* caption, const char* text,
                           float divider, UIMenu* menu, uint32 flags, SelectionFunction function)
    : UIControl(frame, name, text, nullptr, nullptr), mMenu(menu), mModeFlags(flags),
      mSelectionFunction(function) {
    // Build must come first: the search for a marked item below needs a menu.
    Build(flags);
    SetSecondLabel(caption);
    SetFlags(Flags() | kViewSizesToContent);
    SetCaptionWidth(divider);
    if (flags & kNoContentMinimum)
        SetFlags(Flags() & ~kViewMinimumFromContent);
    if (flags & kMultipleChoice)
        SetFlags(Flags() | kViewWidth200);
    // Either bit of kSingleChoice is enough here, while MouseDown asks for both in places. With no
    // marked item the text passed in stays.
    if (UIMenuItem* marked = (flags & kSingleChoice) ? mMenu->FindMarkedItem() : nullptr)
        UIControl::SetLabel(marked->Label(), true);
}

UIPopupField::UIPopupField(UIMenu* menu, uint32 flags, SelectionFunction function)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, "", nullptr, nullptr), mMenu(menu), mModeFlags(flags),
      mSelectionFunction(function) {
    Build(flags);
    SetFlags(Flags() | kViewSizesToContent);
    if (UIMenuItem* marked = (flags & kSingleChoice) ? mMenu->FindMarkedItem() : nullptr)
        UIControl::SetLabel(marked->Label(), true);
}

void UIPopupField::Build(uint32 flags) {
    SetStyle(kSecondLabelLayout | ((flags & kFullWidthFace) ? kFullFaceWidth : 0));
    SetFaceStyle(kFacePopup);
    if (mMenu == nullptr)
        mMenu = new UIMenu();
}

UIPopupField::~UIPopupField() {
    delete mMenu;
}

void UIPopupField::SetMenu(UIMenu* menu) {
    if (menu == mMenu)
        return;
    // The field already points to the new menu when the old one is deleted.
    UIMenu* old = mMenu;
    mMenu = menu != nullptr ? menu : new UIMenu();
    delete old;
}

void UIPopupField::SetLabel(const char* text) {
    UIControl::SetLabel(text, true);
}

void UIPopupField::SetCaption(const char* text) {
    SetSecondLabel(text);
}

void UIPopupField::SetFaceText(const CxString& text) {
    UIControl::SetLabel(text.Text(), true);
    Invalidate(0);
}

void UIPopupField::UpdateLabel() {
    OptionalViewLock guard(Window());
    // The modes are tested in turn, so if several are set the last one decides the face text.
    if (mModeFlags & kSingleChoice) {
        UIMenuItem* marked = mMenu->FindMarkedItem();
        SetFaceText(marked != nullptr ? ConvertText(marked->Label()) : CxString(kSelectText));
    }
    if (mModeFlags & kMultipleChoice) {
        std::string text;
        bool any = false;
        for (int32 i = 0; i < mMenu->CountItems(); ++i) {
            UIMenuItem* item = mMenu->ItemAt(i);
            if (!item->IsMarked())
                continue;
            if (any)
                text += ", ";
            text += ConvertText(item->Label()).Text();
            any = true;
        }
        // The cut counts bytes and can split a character: 4094 ASCII bytes and a two-byte
        // character make 4096, the cut leaves the lead byte at the end, and removing it gives
        // 4094.
        if (text.size() > static_cast<size_t>(kMultipleChoiceLimit)) {
            text.resize(static_cast<size_t>(kMultipleChoiceLimit));
            // A character cut in two is dropped whole.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                text.pop_back();
            if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80))
                text.pop_back();
        }
        SetFaceText(any ? CxString(text.c_str()) : CxString(kSelectText));
    }
    if (mModeFlags & kListMode) {
        // Items from the first label that starts with a hyphen on are left out: labels A, B, -, C
        // give "(2) A, B" with kListCount and "A, B" without it.
        int32 count = mMenu->CountItems();
        for (int32 i = 0; i < mMenu->CountItems(); ++i) {
            if (mMenu->ItemAt(i)->Label()[0] == '-') {
                count = i;
                break;
            }
        }
        std::string text;
        if (mModeFlags & kListCount)
            text = count > 0 ? std::string("(").append(std::to_string(count)).append(") ") : kNoneText;
        for (int32 i = 0; i < count; ++i) {
            if (i > 0)
                text += ", ";
            text += mMenu->ItemAt(i)->Label();
            // Tested after the append, so the last label stays whole and the text may pass the
            // limit; the count in front still covers the items not listed.
            if (text.size() > static_cast<size_t>(kListLimit))
                break;
        }
        SetFaceText(CxString(text.c_str()));
    }
}

void UIPopupField::FitEveryItem() {
    OptionalViewLock guard(Window());
    CxString widest;
    // Starting below zero lets even an item of zero width become the widest.
    float widestWidth = -1;
    for (int32 i = 0; i < mMenu->CountItems(); ++i) {
        const CxString text = ConvertText(mMenu->ItemAt(i)->Label());
        if (const float width = MeasureText(text.Text()); width > widestWidth) {
            widest = text;
            widestWidth = width;
        }
    }
    SetWidestLabel(widest.Text());
}

void UIPopupField::MouseDown(CxPoint point, uint32, int32, uint32) {
    CancelPendingHelp();
    // Runs before the menu is measured or opened, so the owner can still fill it or change its
    // marks.
    if (openingFunction)
        openingFunction(mMenu);
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    float faceX = 0, faceY = 0, faceWidth = 0, faceHeight = 0;
    GetFaceRect(&faceX, &faceY, &faceWidth, &faceHeight);
    const CxRect bounds = Bounds();
    if (!(mModeFlags & kOpenAnywhere)) {
        const bool inFace = point.x >= bounds.left + faceX && point.x < bounds.left + faceX + faceWidth &&
                            point.y >= bounds.top + faceY && point.y < bounds.top + faceY + faceHeight;
        if (!inFace)
            return;
    }
    float offset = 0;
    // Raises the menu so that the marked item lies over the face: with the face at 300 and the
    // item's top at 40 it opens at 260. An item of a submenu is not used, as its frame belongs to
    // another menu.
    if ((mModeFlags & kSingleChoice) == kSingleChoice && mMenu->Parent() == nullptr) {
        if (UIMenuItem* marked = mMenu->FindMarkedItem(); marked != nullptr && marked->Menu() == mMenu)
            offset = marked->Frame().top;
    }
    CxPoint at = window->ConvertToScreen(CxPoint(bounds.left + faceX, bounds.top + faceY));
    at.y = std::max(at.y - offset, 1.0f);
    // No help pops up over the open menu.
    window->EnableHelp(false);
    UIMenuItem* chosen = mMenu->Go(at, window);
    window->EnableHelp(true);
    if (chosen == nullptr)
        return;
    {
        OptionalViewLock guard(window);
        // The field may have left the window while the menu was open; then nothing is marked or
        // reported.
        if (!window->ContainsView(this))
            return;
        if (mModeFlags & kToggleChosen)
            chosen->SetMarked(!chosen->IsMarked());
        if (mModeFlags & kMarkChosenAlone) {
            for (int32 i = 0; i < mMenu->CountItems(); ++i)
                mMenu->ItemAt(i)->SetMarked(false);
            chosen->SetMarked(true);
        }
        // Works on the menu that holds the chosen item, which may be a submenu; entries that open
        // submenus keep their marks.
        if ((mModeFlags & kMarkInChosensMenu) && chosen->Menu() != nullptr) {
            UIMenu* holder = chosen->Menu();
            for (int32 i = 0; i < holder->CountItems(); ++i) {
                if (holder->ItemAt(i)->Submenu() == nullptr)
                    holder->ItemAt(i)->SetMarked(false);
            }
            chosen->SetMarked(true);
        }
        if ((mModeFlags & kSingleChoice) == kSingleChoice)
            UIControl::SetLabel(chosen->Label(), true);
        if (mModeFlags & kMultipleChoice)
            UpdateLabel();
    }
    // One route at most reports the choice: an item with its own callback ends it here, then come
    // the function object, the plain function and last the item's message.
    if (chosen->GetCallback())
        return;
    if (selectionFunctionObject) {
        selectionFunctionObject(this, chosen);
        return;
    }
    if (mSelectionFunction != nullptr) {
        SnoozeUntil(SystemTime() + kSelectionDelay);
        mSelectionFunction(this, chosen);
        return;
    }
    if (chosen->Message() != nullptr) {
        // A copy is posted, so the item keeps its own message for the next choice.
        CxMessage copy(*chosen->Message());
        CxLooper* looper = Target() != nullptr ? Target() : window;
        looper->PostMessageTo(&copy, TargetHandler());
    }
}
