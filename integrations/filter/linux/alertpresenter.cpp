/*
 * Routes user-visible messages through one replaceable presenter, held in a plain pointer without
 * locking. Until another is installed, a static object writes them to the system log, and alerts
 * and log lines also to standard error.
 */
#include "alertpresenter.h"

#include "pluginstate.h"

#include <syslog.h>

#include <cstdio>

namespace filterplugin {

namespace {

class SystemLogPresenter : public AlertPresenter {
public:
    void alert(const std::string &messageText, const std::string &informativeText) override {
        // The texts are passed as arguments, not as the format, so percent signs in them print
        // literally.
        syslog(LOG_WARNING, "%s: %s", messageText.c_str(), informativeText.c_str());
        std::fprintf(stderr, "%s: %s\n", messageText.c_str(), informativeText.c_str());
    }
    int choose(const std::string &informativeText, const std::vector<std::string> &) override {
        // Nobody can answer here: the first button stands.
        syslog(LOG_NOTICE, "%s", informativeText.c_str());
        return 1000;
    }
    void log(const std::string &line) override {
        syslog(LOG_NOTICE, "%s", line.c_str());
        std::fprintf(stderr, "%s", line.c_str());
    }
};

SystemLogPresenter gSystemLog;
AlertPresenter *gPresenter = &gSystemLog;

} // namespace

AlertPresenter &alertPresenter() {
    return *gPresenter;
}

// Only the pointer is kept, so the presenter must outlive its use.
void setAlertPresenter(AlertPresenter *presenter) {
    gPresenter = presenter ? presenter : &gSystemLog;
}

// The result is set before the text is looked at, so a null text cancels silently.
void userCanceled(const char *text) {
    *gResult = userCanceledErr;
    if (!text)
        return;
    alertPresenter().alert("Cannot Proceed", text);
}

} // namespace filterplugin
