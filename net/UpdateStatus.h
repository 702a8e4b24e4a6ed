#pragma once
// What the support page shows of the update check: its state, the status label, the check button's
// label and help text. The page only shows these; presses and results go through here, on the owner's
// thread.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class UpdateStatus {
public:
    // States: no check since start-up, and the three results of a check.
    static constexpr int32 kNoCheck = 2;
    static constexpr int32 kFailed = -1;
    static constexpr int32 kCurrent = 0;
    static constexpr int32 kNewer = 1;

    static constexpr const char* kCheckLabel = "Check For Updates";
    static constexpr const char* kCheckHelp =
        "Press to check for updates on-line.\nInternet connection is required.";
    static constexpr const char* kDownloadLabel = "Download Update";
    static constexpr const char* kDownloadHelp =
        "Open the update URL in your web browser.\nThe installer is not executed.\nQuit Vellatone and "
        "install "
        "the update\nover the current version.\nDatabase changes will not get lost.";
    static constexpr const char* kUpToDate = "Vellatone is up to date.";
    static constexpr const char* kErrorConnecting = "Error connecting to server.";
    static constexpr const char* kNewerAfterCheck = "There is a newer version: %s";
    static constexpr const char* kNewerAtStartUp = "Newer version available: %s";
    // The start-up notice the main window shows after a start-up check found a newer version.
    static constexpr const char* kNoticeTitle = "An update is available!";
    static constexpr const char* kNoticeText = "Click on 'Download Update' under the 'Support' tab";

    enum class Press {
        kNothing,          // a check is running: the press does nothing more
        kCheck,            // start a check now
        kOpenDownloadPage, // a newer version is known: open the download page
    };

    int32 State() const { return mState; }
    bool Checking() const { return mChecking; }
    const std::string& Label() const { return mLabel; }
    const std::string& ButtonLabel() const { return mButtonLabel; }
    const std::string& ButtonHelp() const { return mButtonHelp; }
    const std::string& LatestVersion() const { return mLatestVersion; }

    // The check button was pressed. kCheck marks a check as running until its result is applied.
    Press OnPress();
    // A start-up check was started: presses meanwhile do nothing.
    void OnStartupCheckStarted() { mChecking = true; }
    // The result of a check (-1, 0 or 1 with the version text for 1); a start-up check keeps the label
    // as it was after a failure.
    void ApplyResult(int32 result, const std::string& version, bool startUp);

private:
    int32 mState = kNoCheck;
    bool mChecking = false;
    std::string mLabel = " ";
    std::string mButtonLabel = kCheckLabel;
    std::string mButtonHelp = kCheckHelp;
    std::string mLatestVersion;
};
