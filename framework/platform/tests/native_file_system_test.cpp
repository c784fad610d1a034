#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/istring.h"
#include "framework/platform/file_system_manager.h"
#include "framework/platform/file_system_volume.h"
#include "framework/platform/native_file_system.h"
#include "framework/platform/native_paths.h"
#include "tests/support/file_text.h"
#include "tests/support/text_values.h"

namespace {

using peru::P;
using peru::String;
using peru::win32::CFileSystem;

template <class Enum> std::vector<std::string> nativeTexts(const P<Enum>& e)
{
    std::vector<std::string> out;
    while (e->hasNext()) {
        peru::PC<peru::IBase> element;
        e->next(element);
        // Strings are objects too; their text is what counts.
        const auto* text = peru::interfaceCast<const peru::IString>(element.get());
        out.push_back(text ? String(const_cast<peru::IString*>(text)).str() : element->toString().str());
    }
    return out;
}

std::string nativeMakeTempFolder()
{
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/fsXXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// The longest of the root URIs that is a folder of path on path's device; "" when none is.
std::string holdingRoot(const std::vector<std::string>& rootURIs, const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::string();
    const std::string real = resolved;
    struct stat file
    {
    };
    ::stat(real.c_str(), &file);
    for (std::string folder = real; !folder.empty();) {
        folder = folder.substr(0, folder.rfind('/'));
        const std::string point = folder.empty() ? "/" : folder;
        struct stat info
        {
        };
        const std::string uri = peru::win32::fileUriOf(point == "/" ? "/" : point + "/")->toString().str();
        if (std::find(rootURIs.begin(), rootURIs.end(), uri) != rootURIs.end() &&
            ::stat(point.c_str(), &info) == 0 && info.st_dev == file.st_dev)
            return point;
    }
    return std::string();
}

// Volume notices on demand.
class CFakeMonitor : public peru::CObject, public virtual peru::win32::IVolumeMonitor
{
public:
    static inline int created = 0;
    static inline CFakeMonitor* last = nullptr;
    static void create(P<peru::win32::IVolumeMonitor>& out)
    {
        ++created;
        last = new CFakeMonitor;
        out.adopt(last);
    }
    void start(peru::win32::IVolumeNoticeSink* s) override { sink = s; }
    void stop() override { sink = nullptr; }
    peru::win32::IVolumeNoticeSink* sink = nullptr;
};

class CNativeRecordingListener : public peru::CObject, public virtual peru::IFileSystemVolumeListener
{
public:
    CNativeRecordingListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void volumeArrived(peru::IFileSystem& source) override
    {
        m_log.push_back(m_name + " arrived");
        lastSource = &source;
    }
    void volumeRemoved(peru::IFileSystem&) override { m_log.push_back(m_name + " removed"); }
    peru::IFileSystem* lastSource = nullptr;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(NativeFileSystem, ServesFileAndShellURIsAndOwnVolumeIds)
{
    P<CFileSystem> fs = peru::adoptPtr(new CFileSystem);
    struct Case
    {
        const char* uri;
        bool handled;
        bool isVirtual;
    };
    for (const Case& c :
         {Case{"file:///tmp/a.txt", true, false}, Case{"FILE:///tmp/", true, false}, Case{"shellid:/", true, true},
          Case{"x://h/p", false, true}, Case{"/tmp/a.txt", false, true}, Case{"http://h/p", false, true}}) {
        EXPECT_EQ(fs->canHandle(*testsupport::parsedUri(c.uri)), c.handled) << c.uri;
        EXPECT_EQ(fs->isVirtual(*testsupport::parsedUri(c.uri)), c.isVirtual) << c.uri;
    }
    EXPECT_TRUE(fs->ownsVolumeId(String("osfs:/")));
    EXPECT_TRUE(fs->ownsVolumeId(String("osfs:dev:8:1")));
    EXPECT_FALSE(fs->ownsVolumeId(String("/")));
    EXPECT_FALSE(fs->ownsVolumeId(String::null()));
    EXPECT_THROW(fs->getVolumeById(String("C:\\")), peru::CInvalidVolumeIDError);
    EXPECT_EQ(nativeTexts(fs->getRoots()), std::vector<std::string>{"shellid:/"});
}

TEST(NativeFileSystem, ListsVolumeIdsOfMountPoints)
{
    P<CFileSystem> fs = peru::adoptPtr(new CFileSystem);
    const std::vector<std::string> ids = nativeTexts(fs->getVolumeIds(String::null()));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids, nativeTexts(fs->getVolumeIds(String("file"))));
    EXPECT_TRUE(nativeTexts(fs->getVolumeIds(String("http"))).empty());
    bool root = false;
    for (const std::string& id : ids) {
        EXPECT_EQ(id.rfind("osfs:/", 0), 0u) << id;
        EXPECT_EQ(id.back(), '/') << id;
        root = root || id == "osfs:/";
        P<peru::IFileSystemVolume> volume = fs->getVolumeById(String(id));
        EXPECT_EQ(volume->getId().str().rfind("osfs:", 0), 0u);
        const std::vector<std::string> roots = nativeTexts(volume->getRootURIs());
        EXPECT_NE(std::find(roots.begin(), roots.end(), peru::win32::fileUriOf(id.substr(5))->toString().str()),
                  roots.end())
            << id;
    }
    EXPECT_TRUE(root) << "the root file system is always a volume";
}

TEST(NativeFileSystem, VolumeOfATemporaryFileIsItsMountPoint)
{
    P<CFileSystem> fs = peru::adoptPtr(new CFileSystem);
    const std::string folder = nativeMakeTempFolder();
    testsupport::writeFileText(folder + "/a.txt", "x");

    // One of the volume's folders holds the file, on the file's device (whatever this machine
    // mounts where).
    P<peru::IFileSystemVolume> volume = fs->getVolume(*peru::win32::fileUriOf(folder + "/a.txt"));
    const std::vector<std::string> roots = nativeTexts(volume->getRootURIs());
    const std::string mountPoint = holdingRoot(roots, folder + "/a.txt");
    EXPECT_FALSE(mountPoint.empty()) << ::testing::PrintToString(roots);
    // A file yet to be written lies on the same volume.
    EXPECT_EQ(nativeTexts(fs->getVolume(*peru::win32::fileUriOf(folder + "/new/b.txt"))->getRootURIs()), roots);

    // The unique name a volume gives of itself leads back to the same volume.
    const String id = volume->getId();
    EXPECT_TRUE(fs->ownsVolumeId(id));
    EXPECT_NE(id.str(), "osfs:" + mountPoint) << "the unique name, not the mount point";
    EXPECT_EQ(nativeTexts(fs->getVolumeById(id)->getRootURIs()), roots);
    EXPECT_EQ(fs->getVolumeById(id)->getId().str(), id.str());

    // Free space: the caller's share never exceeds the total for all users.
    auto& native = *peru::checkedInterfaceCast<peru::win32::IWin32FileSystemVolume>(volume.get());
    const std::int64_t totalBefore = volume->getTotalFreeSpace();
    const std::int64_t forCaller = fs->getFreeSpace(*peru::win32::fileUriOf(folder + "/a.txt"));
    const std::int64_t nativeForCaller = native.getFreeSpaceForCaller();
    const std::int64_t totalAfter = static_cast<peru::IFileSystemVolume&>(native).getFreeSpace();
    EXPECT_GT(totalBefore, 0);
    EXPECT_LE(forCaller, std::max(totalBefore, totalAfter));
    EXPECT_LE(nativeForCaller, std::max(totalBefore, totalAfter));

    // The manager serves the same through the system's file system.
    P<peru::IFileSystemManager>& manager = peru::getFileSystemManager();
    EXPECT_TRUE(manager->canHandle(*peru::win32::fileUriOf(folder)));
    EXPECT_EQ(nativeTexts(manager->getVolume(*peru::win32::fileUriOf(folder + "/a.txt"))->getRootURIs()), roots);
    EXPECT_FALSE(nativeTexts(manager->getVolumeIds(String::null())).empty());
    EXPECT_THROW(manager->getFileObject(*testsupport::parsedUri("x://h/p")), peru::CURITypeNotSupportedError);
    EXPECT_THROW(manager->getVolumeById(String("/")), peru::CInvalidVolumeIDError);
}

TEST(NativeFileSystem, VolumeOfAPathThatIsNoMountPoint)
{
    const std::string folder = nativeMakeTempFolder();
    P<peru::IFileSystemVolume> volume = peru::adoptPtr(new peru::win32::CFileSystemVolume(String("osfs:" + folder)));
    EXPECT_EQ(volume->getId().str(), "osfs:" + folder + "/");
    EXPECT_EQ(nativeTexts(volume->getRootURIs()),
              std::vector<std::string>{peru::win32::fileUriOf(folder + "/")->toString().str()});
    EXPECT_GT(volume->getTotalFreeSpace(), 0);

    P<peru::IFileSystemVolume> gone =
        peru::adoptPtr(new peru::win32::CFileSystemVolume(String("osfs:" + folder + "/missing/")));
    EXPECT_THROW(gone->getId(), peru::CFileNotFoundError);
    EXPECT_THROW(gone->getTotalFreeSpace(), peru::CFileNotFoundError);
    P<peru::IFileSystemVolume> unknown =
        peru::adoptPtr(new peru::win32::CFileSystemVolume(String("osfs:no-such-volume")));
    EXPECT_EQ(unknown->getId().str(), "osfs:no-such-volume");
    EXPECT_TRUE(nativeTexts(unknown->getRootURIs()).empty());
    EXPECT_THROW(unknown->getTotalFreeSpace(), peru::CFileNotFoundError);
}

TEST(MountTable, ParsesEntriesAndKeepsRealFileSystems)
{
    const std::string folder = nativeMakeTempFolder();
    ::mkdir((folder + "/with blank").c_str(), 0700);
    ::mkdir((folder + "/disk").c_str(), 0700);
    ::mkdir((folder + "/srv").c_str(), 0700);
    testsupport::writeFileText(folder + "/file-mount", "x");
    const std::string table = "20 1 0:30 / / rw - overlay overlay rw\n"
                              "21 20 0:20 / /proc rw - proc proc rw\n"
                              "22 20 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
                              "23 20 0:25 / /run rw,nosuid shared:5 - tmpfs tmpfs rw\n"
                              "24 20 8:1 / $/with\\040blank rw shared:1 master:2 - ext4 /dev/sda1 rw\n"
                              "25 20 8:2 / $/disk rw - vfat /dev/sda2 rw\n"
                              "26 25 8:3 / $/disk rw - btrfs /dev/sda3 rw\n"
                              "27 20 8:1 /etc/hosts $/file-mount rw - ext4 /dev/sda1 rw\n"
                              "28 20 0:40 / $/share rw - nfs4 server:/export rw\n"
                              "29 20 8:1 /srv $/srv rw - ext4 /dev/sda1 rw\n"
                              "garbage line\n";
    std::string text = table;
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$'))
        text.replace(at, 1, folder);
    const std::vector<peru::win32::MountEntry> entries = peru::win32::parseMountInfo(text);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[4].mountPoint, folder + "/with blank");
    EXPECT_EQ(entries[4].major, 8u);
    EXPECT_EQ(entries[4].minor, 1u);
    EXPECT_EQ(entries[4].type, "ext4");
    EXPECT_EQ(entries[4].source, "/dev/sda1");
    EXPECT_EQ(entries[3].type, "tmpfs") << "optional fields are skipped";
    EXPECT_EQ(entries[7].root, "/etc/hosts");

    const std::string info = folder + "/mountinfo";
    testsupport::writeFileText(info, text);
    peru::win32::VolumeSources sources;
    sources.mountInfo = info;
    sources.byUuid = folder + "/by-uuid";
    peru::win32::CVolumeManager volumes(sources);
    std::vector<std::string> points;
    for (const peru::win32::MountEntry& volume : volumes.listVolumes())
        points.push_back(volume.mountPoint);
    // The overlay root stays, pseudo file systems go, the covered mount gives way to the one on top,
    // a file mount is no volume and the share's folder does not exist.
    EXPECT_EQ(points, (std::vector<std::string>{"/", folder + "/with blank", folder + "/disk", folder + "/srv"}));
    peru::win32::MountEntry mount;
    ASSERT_TRUE(volumes.findMountPoint(folder + "/disk/", mount));
    EXPECT_EQ(mount.type, "btrfs");
    EXPECT_EQ(volumes.getUniqueName(mount), "dev:8:3");
    ASSERT_TRUE(volumes.findByUniqueName("dev:8:1", mount));
    EXPECT_EQ(mount.mountPoint, folder + "/with blank");
    EXPECT_EQ(volumes.getMountPaths(mount), (std::vector<std::string>{folder + "/with blank/", folder + "/srv/"}))
        << "a part of the file system mounted elsewhere counts, a mounted file does not";
    ASSERT_TRUE(volumes.findMountOf(folder + "/with blank/sub/x.jpg", mount));
    EXPECT_EQ(mount.mountPoint, folder + "/with blank");
    ASSERT_TRUE(volumes.findMountOf(folder + "/elsewhere", mount));
    EXPECT_EQ(mount.mountPoint, "/");
}

// A changed root (a chroot, a container) reads a table that leaves out its own root and names
// mounts of the host it does not see; without /proc it reads none at all.
TEST(MountTable, TheRootIsAlwaysAVolumeAndUnseenMountsAreLeftOut)
{
    const std::string folder = nativeMakeTempFolder();
    ::mkdir((folder + "/disk").c_str(), 0700);
    struct stat rootInfo
    {
    };
    ASSERT_EQ(::stat("/", &rootInfo), 0);
    struct Case
    {
        const char* name;
        const char* table; // nullptr: no table to read
        std::vector<std::string> volumes;
    };
    for (const Case& c : {
             Case{"no table", nullptr, {"/"}},
             Case{"chroot",
                  "30 29 0:4090 / /proc rw - proc proc rw\n"
                  "31 29 0:4091 / /dev rw - devtmpfs udev rw\n"
                  "40 1 8:5 / /no-such-host-mount rw - ext4 /dev/sda5 rw\n"
                  "41 1 8:6 / $/gone rw - ext4 /dev/sda6 rw\n"
                  "42 1 8:7 / $/disk rw - ext4 /dev/sda7 rw\n",
                  {"/", "$/disk"}},
         }) {
        SCOPED_TRACE(c.name);
        peru::win32::VolumeSources sources;
        sources.mountInfo = folder + "/mountinfo-" + c.name;
        if (c.table) {
            std::string text = c.table;
            for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$'))
                text.replace(at, 1, folder);
            testsupport::writeFileText(sources.mountInfo, text);
        }
        sources.byUuid = folder + "/by-uuid";
        sources.byLabel = folder + "/by-label";
        peru::win32::CVolumeManager volumes(sources);
        std::vector<std::string> points;
        for (const peru::win32::MountEntry& volume : volumes.listVolumes())
            points.push_back(volume.mountPoint);
        std::vector<std::string> expected;
        for (std::string point : c.volumes)
            expected.push_back(point[0] == '$' ? folder + point.substr(1) : point);
        EXPECT_EQ(points, expected);

        // The root stands for the device it is on.
        peru::win32::MountEntry mount;
        ASSERT_TRUE(volumes.findMountPoint("/", mount));
        EXPECT_EQ(mount.major, major(rootInfo.st_dev));
        EXPECT_EQ(mount.minor, minor(rootInfo.st_dev));
        EXPECT_EQ(volumes.getMountPaths(mount).front(), "/");
        ASSERT_TRUE(volumes.findByUniqueName(volumes.getUniqueName(mount), mount));
        EXPECT_EQ(mount.mountPoint, "/");

        // A path belongs to the nearest mount this root sees, else to the root.
        for (const std::string& path : {folder + "/gone/x.jpg", std::string("/no-such-host-mount/x.jpg")}) {
            ASSERT_TRUE(volumes.findMountOf(path, mount)) << path;
            EXPECT_EQ(mount.mountPoint, "/") << path;
        }
        ASSERT_TRUE(volumes.findMountOf(folder + "/disk/new/x.jpg", mount));
        EXPECT_EQ(mount.mountPoint, c.table ? folder + "/disk" : "/");

        // Through the file system: the root's volume id, and a volume for any file.
        P<CFileSystem> fs = peru::adoptPtr(new CFileSystem(&CFakeMonitor::create, volumes));
        const std::vector<std::string> ids = nativeTexts(fs->getVolumeIds(String::null()));
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), "osfs:/");
        EXPECT_EQ(nativeTexts(fs->getVolume(*peru::win32::fileUriOf(folder + "/gone/x.jpg"))->getRootURIs()).front(),
                  peru::win32::fileUriOf("/")->toString().str());
        EXPECT_GT(fs->getVolumeById(String("osfs:/"))->getTotalFreeSpace(), 0);
    }
}

// The block device node of the root file system, when this machine has one.
std::string rootDeviceNode(std::uint32_t& major, std::uint32_t& minor)
{
    for (const peru::win32::MountEntry& mount : peru::win32::CVolumeManager().readMounts()) {
        if (mount.mountPoint != "/" || mount.major == 0)
            continue;
        major = mount.major;
        minor = mount.minor;
        DIR* dir = ::opendir("/dev");
        while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
            const std::string node = std::string("/dev/") + entry->d_name;
            struct stat info
            {
            };
            if (::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && ::major(info.st_rdev) == major &&
                ::minor(info.st_rdev) == minor) {
                ::closedir(dir);
                return node;
            }
        }
        if (dir)
            ::closedir(dir);
    }
    return std::string();
}

TEST(MountTable, UniqueNamesAndLabelsFromTheDeviceLinks)
{
    std::uint32_t major = 0, minor = 0;
    const std::string node = rootDeviceNode(major, minor);
    if (node.empty())
        GTEST_SKIP() << "no block device node for the root file system";
    const std::string folder = nativeMakeTempFolder();
    peru::win32::VolumeSources sources;
    sources.byUuid = folder + "/by-uuid";
    sources.byLabel = folder + "/by-label";
    ::mkdir(sources.byUuid.c_str(), 0700);
    ::mkdir(sources.byLabel.c_str(), 0700);
    ASSERT_EQ(::symlink(node.c_str(), (sources.byUuid + "/1234-ABCD").c_str()), 0);
    ASSERT_EQ(::symlink(node.c_str(), (sources.byLabel + "/My\\x20Disk").c_str()), 0);
    peru::win32::CVolumeManager volumes(sources);
    peru::win32::MountEntry root;
    ASSERT_TRUE(volumes.findMountPoint("/", root));
    EXPECT_EQ(volumes.getUniqueName(root), "1234-ABCD");
    EXPECT_EQ(volumes.getLabel(root), "My Disk");

    P<CFileSystem> fs = peru::adoptPtr(new CFileSystem(&peru::win32::createGioVolumeMonitor, volumes));
    P<peru::IFileSystemVolume> volume = fs->getVolumeById(String("osfs:/"));
    EXPECT_EQ(volume->getId().str(), "osfs:1234-ABCD");
    EXPECT_EQ(volume->getLabel().str(), "My Disk");
    EXPECT_EQ(nativeTexts(fs->getVolumeById(String("osfs:1234-ABCD"))->getRootURIs()),
              nativeTexts(volume->getRootURIs()));
}

TEST(NativeFileSystem, VolumeNoticesReachListenersThroughTheMonitor)
{
    CFakeMonitor::created = 0;
    P<CFileSystem> fs = peru::adoptPtr(new CFileSystem(&CFakeMonitor::create));
    std::vector<std::string> log;
    P<CNativeRecordingListener> a = peru::adoptPtr(new CNativeRecordingListener(log, "a"));
    P<CNativeRecordingListener> b = peru::adoptPtr(new CNativeRecordingListener(log, "b"));
    EXPECT_FALSE(fs->isMonitoring());
    fs->addVolumeListener(a.get());
    fs->addOwnedVolumeListener(b.get());
    EXPECT_EQ(CFakeMonitor::created, 1) << "one monitor, made with the first listener";
    ASSERT_NE(CFakeMonitor::last->sink, nullptr);

    CFakeMonitor::last->sink->onVolumeArrived();
    CFakeMonitor::last->sink->onVolumeRemoved();
    EXPECT_EQ(log, (std::vector<std::string>{"b arrived", "a arrived", "b removed", "a removed"}));
    EXPECT_EQ(a->lastSource, static_cast<peru::IFileSystem*>(fs.get()));

    fs->removeVolumeListener(a.get());
    fs->removeVolumeListener(b.get());
    EXPECT_TRUE(fs->isMonitoring()) << "the monitor stays";
    log.clear();
    CFakeMonitor::last->sink->onVolumeArrived();
    EXPECT_TRUE(log.empty());

    // Through a manager, its own listeners hear of it with the manager as the source.
    P<peru::IFileSystemManager> manager;
    peru::createInto<peru::CFileSystemManager>(manager);
    manager->mount(fs.get());
    manager->addVolumeListener(a.get());
    CFakeMonitor::last->sink->onVolumeArrived();
    EXPECT_EQ(log, std::vector<std::string>{"a arrived"});
    EXPECT_EQ(a->lastSource, static_cast<peru::IFileSystem*>(manager.get()));
    EXPECT_EQ(CFakeMonitor::created, 1);
    manager->removeVolumeListener(a.get());
    P<CFakeMonitor> monitor(CFakeMonitor::last);
    manager = nullptr;
    fs = nullptr;
    EXPECT_EQ(monitor->sink, nullptr) << "the file system stops its monitor when it goes";
}

} // namespace
