/*
 * Tests the device manager, which follows a block device number through sysfs to its disk and the
 * hardware behind it and reads a text that locates that hardware. The fixture builds a small copy
 * of the directories and links under a temporary folder, and the manager is given that folder's
 * roots. Two further tests use roots that do not exist and the machine's own tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/platform/device_manager.h"

namespace {

namespace fs = std::filesystem;
using peru::win32::CDeviceManager;
using peru::win32::DeviceNode;

// A small device tree: a SATA disk 8:0 with partition 8:1, and a loop device 7:0 on no hardware.
class DeviceTree : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time apart. Whatever an earlier
        // process with the same id left behind is removed first.
        root = fs::temp_directory_path() / ("devices-" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path hardware = root / "sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
        const fs::path disk = hardware / "block/sda";
        fs::create_directories(disk / "sda1");
        fs::create_directories(root / "sys/devices/virtual/block/loop0");
        fs::create_directories(root / "sys/dev/block");
        fs::create_directories(root / "sys/class/scsi_device");
        fs::create_directories(root / "udev");
        write(disk / "dev", "8:0");
        write(disk / "sda1/dev", "8:1");
        // A partition's directory lies inside its disk's and has this extra file, which the disk's
        // lacks.
        write(disk / "sda1/partition", "1");
        write(root / "sys/devices/virtual/block/loop0/dev", "7:0");
        // The link leads from the disk back up to the hardware and so forms a loop. remove_all()
        // deletes links without following them, so clearing the tree still ends. The loop device
        // gets no such link and therefore has no parent.
        fs::create_directory_symlink(hardware, disk / "device");
        // The class of the hardware is the last name of this link's target, "scsi_device".
        fs::create_directory_symlink(root / "sys/class/scsi_device", hardware / "subsystem");
        fs::create_directory_symlink(disk, root / "sys/dev/block/8:0");
        fs::create_directory_symlink(disk / "sda1", root / "sys/dev/block/8:1");
        fs::create_directory_symlink(root / "sys/devices/virtual/block/loop0", root / "sys/dev/block/7:0");
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the next query. An existing file is replaced.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

    fs::path root;
};

TEST_F(DeviceTree, APartitionLeadsToItsDiskAndTheHardware)
{
    CDeviceManager devices((root / "sys").string(), (root / "udev").string());
    ASSERT_TRUE(devices.isValid());
    DeviceNode partition, disk, hardware;
    ASSERT_TRUE(devices.findBlockDevice(8, 1, partition));
    EXPECT_EQ(devices.getRegistryString(partition, CDeviceManager::kPropertyClass).str(), "Volume");
    // A partition's parent is its disk, and the disk's parent is the hardware.
    ASSERT_TRUE(devices.getParent(partition, disk));
    EXPECT_EQ(devices.getRegistryString(disk, CDeviceManager::kPropertyClass).str(), "DiskDrive");
    ASSERT_TRUE(devices.getParent(disk, hardware));
    EXPECT_EQ(devices.getRegistryString(hardware, CDeviceManager::kPropertyClass).str(), "scsi_device");
    // Without udev's data the location is the device's place in the tree.
    EXPECT_EQ(devices.getRegistryString(hardware, CDeviceManager::kPropertyLocation).str(),
              "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0");
    EXPECT_EQ(devices.getDeviceText(8, 1).str(), "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0");
    EXPECT_EQ(devices.getDeviceText(8, 0).str(), "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0");

    // The manager already exists and has answered, so udev's data must be read anew for each
    // question. The file belongs to the disk 8:0, yet the partition 8:1 gets its ID_PATH too.
    write(root / "udev/b8:0", "S:disk/by-id/ata-X\nE:ID_PATH=pci-0000:00:1f.2-ata-1\nE:ID_MODEL=X");
    EXPECT_EQ(devices.getDeviceText(8, 1).str(), "pci-0000:00:1f.2-ata-1");
    // Three characters or fewer are no text.
    write(root / "udev/b8:0", "E:ID_PATH=abc");
    // A text that is too short gives an empty answer; the place in the tree does not step in for
    // it.
    EXPECT_TRUE(devices.getDeviceText(8, 1).isEmpty());
}

TEST_F(DeviceTree, DevicesOnNoDiskDriveHaveNoText)
{
    CDeviceManager devices((root / "sys").string(), (root / "udev").string());
    // 7:0 exists and is even classed as a disk drive, but no hardware lies above it. 9:9 is not in
    // the tree at all.
    EXPECT_TRUE(devices.getDeviceText(7, 0).isEmpty());
    EXPECT_TRUE(devices.getDeviceText(9, 9).isEmpty());
    DeviceNode loop, parent;
    ASSERT_TRUE(devices.findBlockDevice(7, 0, loop));
    EXPECT_EQ(devices.getRegistryString(loop, CDeviceManager::kPropertyClass).str(), "DiskDrive");
    EXPECT_FALSE(devices.getParent(loop, parent));
}

TEST(DeviceManager, AnUnreadableTreeAnswersNothing)
{
    CDeviceManager devices("/nonexistent/sys", "/nonexistent/udev");
    EXPECT_FALSE(devices.isValid());
    // Both nodes stay unfilled, and the queries have to answer false or empty for them as well.
    DeviceNode node, parent;
    EXPECT_FALSE(devices.findBlockDevice(8, 0, node));
    EXPECT_FALSE(devices.getParent(node, parent));
    EXPECT_TRUE(devices.getRegistryString(node, CDeviceManager::kPropertyClass).isEmpty());
    EXPECT_TRUE(devices.getDeviceText(8, 0).isEmpty());
    EXPECT_TRUE(devices.getVolumeDeviceText("/").isEmpty());
}

TEST(DeviceManager, TheSystemTreeAnswersWithoutError)
{
    // Uses the machine's own directories. What "/" answers depends on the machine, so that call is
    // only expected not to raise.
    CDeviceManager devices;
    // tmpfs and the proc file system sit on no device.
    EXPECT_TRUE(devices.getVolumeDeviceText("/proc").isEmpty());
    EXPECT_TRUE(devices.getVolumeDeviceText("/nonexistent").isEmpty());
    (void)devices.getVolumeDeviceText("/");
}

} // namespace
