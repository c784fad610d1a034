/*
 * Finds where the disk under a file is attached, using Linux's sysfs tree and the udev database. A
 * path gives a device number through stat, the number gives a sysfs folder, and from there the
 * search climbs from partition to disk to the hardware behind it, whose location is the answer. A
 * step that fails ends the search with an empty text.
 */
#include "framework/platform/device_manager.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "framework/platform/native_paths.h"

namespace peru::win32 {

namespace {

// Follows all links. A path that does not exist gives an empty string, which callers use as their
// test for existence.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole text is returned.
std::string lastSegment(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Character devices have a dev file too, hence the look at the parent folder. A partition such as
// block/sda/sda1 also passes, so callers test for the partition file first.
bool isBlockDevice(const std::string& path)
{
    return pathExists(path + "/dev") && parentFolder(path).find("/block") != std::string::npos;
}

std::string firstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

// The root is resolved because device paths are, and they are later compared with it as a prefix.
CDeviceManager::CDeviceManager(std::string sysRoot, std::string udevRoot)
    : m_sysRoot(realPath(sysRoot)), m_udevRoot(std::move(udevRoot))
{}

bool CDeviceManager::isValid() const
{
    return !m_sysRoot.empty() && pathExists(m_sysRoot + "/dev/block");
}

bool CDeviceManager::findBlockDevice(std::uint32_t major, std::uint32_t minor, DeviceNode& out) const
{
    if (!isValid())
        return false;
    const std::string number = std::to_string(major) + ":" + std::to_string(minor);
    // The entry is a link: 8:1 may lead to a folder ending in block/sda/sda1.
    const std::string path = realPath(m_sysRoot + "/dev/block/" + number);
    if (path.empty())
        return false;
    out.path = path;
    out.blockDevice = number;
    return true;
}

bool CDeviceManager::getParent(const DeviceNode& device, DeviceNode& parent) const
{
    if (!isValid() || device.path.empty())
        return false;
    std::string path;
    // A partition's folder lies inside its disk's folder, but a disk's hardware is reached through
    // its device link. A disk without that link, such as a loop device, has no parent here.
    if (pathExists(device.path + "/partition"))
        path = parentFolder(device.path);
    else if (isBlockDevice(device.path))
        path = realPath(device.path + "/device");
    else
        path = parentFolder(device.path);
    // Nothing above the device tree's root is a device.
    const std::string devices = m_sysRoot + "/devices/";
    if (path.empty() || path.compare(0, devices.size(), devices) != 0)
        return false;
    parent.path = path;
    // Going from partition 8:1 to its disk reads 8:0. Hardware has no block number, so it keeps
    // the disk's, which the udev lookup needs.
    parent.blockDevice = isBlockDevice(path) ? firstLine(path + "/dev") : device.blockDevice;
    return true;
}

String CDeviceManager::getRegistryString(const DeviceNode& device, std::int32_t property) const
{
    if (!isValid() || device.path.empty())
        return String();
    if (property == kPropertyClass) {
        if (pathExists(device.path + "/partition"))
            return String("Volume");
        if (isBlockDevice(device.path))
            return String("DiskDrive");
        const std::string subsystem = realPath(device.path + "/subsystem");
        return subsystem.empty() ? String() : String(lastSegment(subsystem));
    }
    if (property == kPropertyLocation) {
        if (!device.blockDevice.empty()) {
            std::ifstream data(m_udevRoot + "/b" + device.blockDevice);
            // The prefix is ten characters long; what follows it is the location. Without such a
            // line, the sysfs path below devices serves instead.
            for (std::string line; std::getline(data, line);)
                if (line.rfind("E:ID_PATH=", 0) == 0)
                    return String(line.substr(10));
        }
        const std::string devices = m_sysRoot + "/devices/";
        if (device.path.compare(0, devices.size(), devices) == 0)
            return String(device.path.substr(devices.size()));
    }
    return String();
}

String CDeviceManager::getDeviceText(std::uint32_t major, std::uint32_t minor) const
{
    DeviceNode node;
    if (!findBlockDevice(major, minor, node))
        return String();
    // A number that already names a whole disk needs no first climb.
    DeviceNode disk = node;
    if (getRegistryString(node, kPropertyClass).str() == "Volume" && !getParent(node, disk))
        return String();
    DeviceNode hardware;
    if (getRegistryString(disk, kPropertyClass).str() != "DiskDrive" || !getParent(disk, hardware))
        return String();
    const String location = getRegistryString(hardware, kPropertyLocation);
    // A location of three characters or fewer counts as none.
    return location.length() > 3 ? location : String();
}

String CDeviceManager::getVolumeDeviceText(const std::string& path) const
{
    struct stat info
    {
    };
    // Major number 0 marks file systems without a block device of their own, such as tmpfs.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || ::major(info.st_dev) == 0)
        return String();
    return getDeviceText(::major(info.st_dev), ::minor(info.st_dev));
}

} // namespace peru::win32
