#pragma once
// The device tree, read from sysfs and the udev database: the hardware behind a volume. A tree
// that cannot be read answers false or empty texts and never raises.
#include <cstdint>
#include <string>

#include "framework/core/object/object.h"

namespace peru::win32 {

// One device: its sysfs folder, and the block device number ("major:minor") it was reached from.
struct DeviceNode
{
    std::string path;
    std::string blockDevice;
};

class CDeviceManager : public CObject
{
public:
    // The properties the volumes read.
    static constexpr std::int32_t kPropertyClass = 7;
    static constexpr std::int32_t kPropertyLocation = 13;

    // The roots are the system's unless a test gives others.
    explicit CDeviceManager(std::string sysRoot = "/sys", std::string udevRoot = "/run/udev/data");

    // False when the device tree cannot be read at all.
    bool isValid() const;
    bool findBlockDevice(std::uint32_t major, std::uint32_t minor, DeviceNode& out) const;
    // A partition's parent is its disk; a disk's parent is the hardware that holds it.
    bool getParent(const DeviceNode& device, DeviceNode& parent) const;
    // kPropertyClass: "Volume" for a partition, "DiskDrive" for a disk, else the device's
    // subsystem. kPropertyLocation: where the device sits (udev's ID_PATH, else its sysfs path).
    // Empty when the device has no such property.
    String getRegistryString(const DeviceNode& device, std::int32_t property) const;

    // The text about the disk drive behind the block device; empty when it is not on a disk
    // drive or the text has 3 characters or fewer.
    String getDeviceText(std::uint32_t major, std::uint32_t minor) const;
    // The same for the volume that holds a path.
    String getVolumeDeviceText(const std::string& path) const;

private:
    std::string m_sysRoot;
    std::string m_udevRoot;
};

} // namespace peru::win32
