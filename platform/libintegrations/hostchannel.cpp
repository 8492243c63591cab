#include "hostchannel.h"

#include "filechannel.h"
#include "filterpluginchannel.h"

std::unique_ptr<HostChannel> makeHostChannel(const LaunchArguments &launch) {
    if (launch.host == LaunchArguments::Host::FilterPlugin)
        return std::make_unique<FilterPluginChannel>();
    return std::make_unique<FileChannel>(launch);
}
