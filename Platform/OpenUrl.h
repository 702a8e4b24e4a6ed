#pragma once
// Opens a web page or a mail address in the user's own program for it. Only http, https and mailto
// addresses are opened, and file:// for a regular file inside the data folder (one the program wrote); under
// the headless window system the address is only recorded (ModalScript's records), never opened.

#include <string>

// False when the address is refused or the opener could not be started.
bool OpenUrl(const std::string& url);
// The scheme rule alone: http:, https: or mailto: (case-insensitive), no control characters.
bool IsOpenableUrl(const std::string& url);
// A file:// address naming a regular file whose real path lies inside the folder's real path.
bool IsOpenableFileUrl(const std::string& url, const std::string& folder);
// "mailto:address?subject=...&body=..." with subject and body percent-encoded (null counts as empty), cut
// to at most 2020 characters without splitting an encoded character; then opened as OpenUrl does.
std::string MailToUrl(const std::string& address, const char* subject, const char* body);
bool OpenMailTo(const std::string& address, const char* subject, const char* body);
