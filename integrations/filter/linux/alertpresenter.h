#pragma once

#include <string>
#include <vector>

namespace filterplugin {

/// Where the plug-in's alerts, its about box and its log lines go. The default writes to
/// the system log and to the host's standard error (this system has no native alert for a
/// plug-in to show); a test installs its own to record them.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    /// A warning alert with one "OK" button.
    virtual void alert(const std::string &messageText, const std::string &informativeText) = 0;
    /// An alert with the buttons in this order; returns 1000 + the index of the one pressed.
    virtual int choose(const std::string &informativeText, const std::vector<std::string> &buttons) = 0;
    /// One line for the system log.
    virtual void log(const std::string &line) = 0;
};

/// The presenter in use; never null.
AlertPresenter &alertPresenter();
/// Installs presenter (not owned), or the default again for nullptr.
void setAlertPresenter(AlertPresenter *presenter);

/// Sets the host's result to the cancel code and, with a text, shows the failure alert.
void userCanceled(const char *text);

} // namespace filterplugin
