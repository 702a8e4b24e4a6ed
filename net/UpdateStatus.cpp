/*
 * Holds the support page's state between a press and its result: OnPress marks a check as running,
 * ApplyResult ends it and picks the texts, and a known newer version turns later presses into
 * opening the download page.
 */
#include "net/UpdateStatus.h"

#include <string_view>

namespace {

std::string Fill(std::string_view format, const std::string& version) {
    std::string text(format);
    // Only the first "%s" is replaced, and as plain text, so a percent sign in the version has no
    // effect.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, version);
    return text;
}

} // namespace

UpdateStatus::Press UpdateStatus::OnPress() {
    if (mChecking)
        return Press::kNothing;
    if (mState == kNewer)
        return Press::kOpenDownloadPage;
    mChecking = true;
    return Press::kCheck;
}

void UpdateStatus::ApplyResult(int32 result, const std::string& version, bool startUp) {
    mChecking = false;
    // A value outside the three results, such as 2 (kNoCheck), counts as failed.
    if (result != kNewer && result != kCurrent)
        result = kFailed;
    mState = result;
    if (result == kFailed) {
        if (!startUp)
            mLabel = kErrorConnecting;
        return;
    }
    if (result == kCurrent) {
        mLabel = kUpToDate;
        return;
    }
    mLatestVersion = version;
    mLabel = Fill(startUp ? kNewerAtStartUp : kNewerAfterCheck, version);
    mButtonLabel = kDownloadLabel;
    mButtonHelp = kDownloadHelp;
}
