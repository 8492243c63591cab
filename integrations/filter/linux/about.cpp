/*
 * Shows the about text through the current presenter and turns the button into an action: the
 * first closes the box, the others open a page through the host's file-list suite. The suite is
 * requested only once a page is wanted, so plain closing works without it.
 */
#include "about.h"

#include "alertpresenter.h"

#include <cstdio>

namespace filterplugin {

namespace {

constexpr std::int16_t kNoFileListSuite = 1;

/// Acquired on first use and kept for later calls.
const PSFileListSuite *gFileList = nullptr;

const PSFileListSuite *fileListSuite(SPBasicSuite *basic) {
    // A failed acquisition leaves the pointer null, so the next call tries again.
    if (!gFileList && basic) {
        const void *suite = nullptr;
        if (basic->AcquireSuite(kPSFileListSuite, kPSFileListSuiteVersion, &suite) == kSPNoError)
            gFileList = static_cast<const PSFileListSuite *>(suite);
    }
    return gFileList;
}

} // namespace

std::int16_t DoAbout(SPBasicSuite *basic) {
    char line[64];
    std::snprintf(line, sizeof line, "DoAbout is: %d\n", 16000);
    AlertPresenter &presenter = alertPresenter();
    presenter.log(line);
    const int button =
        presenter.choose("Velmora Lumicor Alpha", {"OK", kHostMakerAddress, kPluginMakerAddress});
    if (button == 1000) {
        presenter.log("DoAbout ok clicked.\n");
        return 0;
    }
    // 1001 is the second button; any other value left here selects the plug-in maker's page.
    const char *address = button == 1001 ? kHostMakerAddress : kPluginMakerAddress;
    const PSFileListSuite *suite = fileListSuite(basic);
    if (!suite)
        return kNoFileListSuite;
    suite->BrowseUrl(address);
    return 0;
}

} // namespace filterplugin
