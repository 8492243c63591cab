/*
 * Gives each launch a FileChannel; one from the filter plug-in is copied first with its host set
 * to None, its files and flags kept.
 */
#include "hostchannel.h"

#include "filechannel.h"

#include <QDebug>

std::unique_ptr<HostChannel> makeHostChannel(const LaunchArguments &launch) {
    if (launch.host != LaunchArguments::Host::FilterPlugin)
        return std::make_unique<FileChannel>(launch);
    qWarning() << "The filter plug-in's channel is not available; starting without a host";
    LaunchArguments byUser = launch;
    byUser.host = LaunchArguments::Host::None;
    return std::make_unique<FileChannel>(byUser);
}
