/*
 * Exercises the file system manager against fakes that record what reaches them, and then a volume
 * class with two faces whose method names overlap. The fixture mounts two fakes for scheme x with
 * one for scheme y between them, so call logs, the numbers 1 and 2 and name prefixes tell which
 * fake answered. Volume notices flow the other way: the manager registers a listener with its file
 * systems, a test fires that stored pointer by hand, and recording listeners append to one log
 * whose order is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/error/uri_error.h"
#include "framework/core/text/istring.h"
#include "framework/platform/file_system_manager.h"

namespace {

using peru::P;
using peru::String;

P<peru::IURI> uri(const char* text)
{
    return peru::parseURI(String(text));
}

// Drains the enumeration into plain strings so that a whole sequence can be compared at once. The
// enumeration is used up afterwards, so callers pass a fresh one each time.
std::vector<std::string> texts(const P<peru::IConstEnum>& e)
{
    std::vector<std::string> out;
    while (e->hasNext()) {
        peru::PC<peru::IBase> element;
        e->next(element);
        // Strings are objects too; their text is what counts.
        const auto* text = peru::interfaceCast<const peru::IString>(element.get());
        // String is built from a non-const pointer, hence the cast. An element that is not a
        // string falls back to its toString() text.
        out.push_back(text ? String(const_cast<peru::IString*>(text)).str() : element->toString().str());
    }
    return out;
}

// A file system that serves one scheme and one volume-id prefix and records what it was asked.
class CFakeFileSystem : public peru::CObject, public virtual peru::IFileSystem
{
public:
    CFakeFileSystem(std::string scheme, std::string name) : m_scheme(std::move(scheme)), m_name(std::move(name)) {}

    bool canHandle(const peru::IURI& u) override { return u.isScheme(String(m_scheme)); }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "y:7" belongs to scheme y, while "osfs:/" belongs to none of the fakes.
    bool ownsVolumeId(const String& id) override { return id.str().rfind(m_scheme + ":", 0) == 0; }
    P<peru::IFileSystemVolume> getVolume(const peru::IURI&) override
    {
        // The log entry is what the tests check; the null result is not looked at.
        calls.push_back("getVolume");
        return nullptr;
    }
    P<peru::IFileSystemVolume> getVolumeById(const String&) override
    {
        calls.push_back("getVolumeById");
        return nullptr;
    }
    P<peru::IConstEnum> getVolumeIds(const String&) override { return list(m_name + "-volume"); }
    void addVolumeListener(peru::IFileSystemVolumeListener* listener) override
    {
        // A counter instead of a flag, so that registering twice for two listeners would show up
        // as 2.
        ++registrations;
        // The parameter hides the member, so this-> is needed. The pointer is kept without a
        // reference.
        this->listener = listener;
    }
    // The manager is expected to register through the non-owning call; arriving here fails the
    // test.
    void addOwnedVolumeListener(peru::IFileSystemVolumeListener*) override { ADD_FAILURE(); }
    void removeVolumeListener(peru::IFileSystemVolumeListener*) override
    {
        ++unregistrations;
        // Clears the pointer whichever listener was passed, since a fake holds one at a time. The
        // counters keep running over later registrations.
        listener = nullptr;
    }
    // Lets a test tell the two fakes of scheme x apart by number: 1 from "first", 2 from "second".
    std::int64_t getFreeSpace(const peru::IURI&) override { return m_name == "first" ? 1 : 2; }
    P<peru::IConstEnum> getRoots() override { return list(m_name + "-root"); }
    P<peru::IEnum> getPathURIs(const peru::IURI&) override { return nullptr; }
    P<peru::IFileObjectCursor> createFolderCursor(const peru::IURI&, const String&) override
    {
        calls.push_back("createFolderCursor");
        return nullptr;
    }
    P<peru::IFileObjectCursor> createShellFolderCursor(const peru::IURI&) override { return nullptr; }
    // True for "first" alone, so a true answer through the manager shows that "first" was asked
    // before "second".
    bool isVirtual(const peru::IURI&) override { return m_name == "first"; }
    P<peru::IFileObject> getFileObject(const peru::IURI&) override
    {
        calls.push_back("getFileObject");
        return nullptr;
    }

    int registrations = 0;
    int unregistrations = 0;
    peru::IFileSystemVolumeListener* listener = nullptr;
    std::vector<std::string> calls;

private:
    static P<peru::IConstEnum> list(const std::string& element)
    {
        P<peru::IConstArray> array;
        peru::createInto<peru::CConstArray>(array);
        array->add(String(element).get());
        return array->createConstEnum();
    }

    std::string m_scheme;
    std::string m_name;
};

// Writes its name and the event into a log shared by several listeners, so one vector shows the
// order across all of them. The log is held by reference and must outlive the listener.
class CRecordingListener : public peru::CObject, public virtual peru::IFileSystemVolumeListener
{
public:
    CRecordingListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void volumeArrived(peru::IFileSystem& source) override
    {
        m_log.push_back(m_name + " arrived");
        lastSource = &source;
    }
    void volumeRemoved(peru::IFileSystem& source) override
    {
        m_log.push_back(m_name + " removed");
        lastSource = &source;
    }
    // Compared for identity only; it holds no reference to the source.
    peru::IFileSystem* lastSource = nullptr;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

struct Fixture
{
    Fixture()
    {
        peru::createInto<peru::CFileSystemManager>(manager);
        first = peru::adoptPtr(new CFakeFileSystem("x", "first"));
        second = peru::adoptPtr(new CFakeFileSystem("x", "second"));
        other = peru::adoptPtr(new CFakeFileSystem("y", "other"));
        // "second" goes in last although it is declared before "other". The y fake thus sits
        // between the two x fakes, and an order taken from mounting differs from one grouped by
        // scheme.
        manager->mount(first.get());
        manager->mount(other.get());
        manager->mount(second.get());
    }
    P<peru::IFileSystemManager> manager;
    P<CFakeFileSystem> first;
    P<CFakeFileSystem> second;
    P<CFakeFileSystem> other;
};

// Requests that one file system must answer go to the newest mount that can handle them, whereas
// isVirtual and the gathering calls work from the oldest mount on.
TEST(FileSystemManager, DispatchGoesToTheMostRecentlyMountedHandler)
{
    Fixture f;
    f.manager->getFileObject(*uri("x://h/p"));
    f.manager->createFolderCursor(*uri("x://h/"), String("*.txt"));
    f.manager->getVolume(*uri("y://h/p"));
    EXPECT_TRUE(f.first->calls.empty());
    EXPECT_EQ(f.second->calls, (std::vector<std::string>{"getFileObject", "createFolderCursor"}));
    EXPECT_EQ(f.other->calls, std::vector<std::string>{"getVolume"});
    // 2 comes from "second"; had the older mount been asked, the answer would be 1.
    EXPECT_EQ(f.manager->getFreeSpace(*uri("x://h/p")), 2);
    f.manager->getVolumeById(String("y:7"));
    // back() on an empty vector is undefined, so the test must stop here if nothing was logged.
    ASSERT_FALSE(f.other->calls.empty());
    EXPECT_EQ(f.other->calls.back(), "getVolumeById");

    // isVirtual asks in mount order.
    EXPECT_TRUE(f.manager->isVirtual(*uri("x://h/p")));

    // Gathering keeps mount order: a snapshot of every file system's elements.
    EXPECT_EQ(texts(f.manager->getVolumeIds(String("x"))),
              (std::vector<std::string>{"first-volume", "other-volume", "second-volume"}));
    EXPECT_EQ(texts(f.manager->getRoots()), (std::vector<std::string>{"first-root", "other-root", "second-root"}));

    f.manager->unmount(f.second.get());
    f.manager->getFileObject(*uri("x://h/p"));
    // With "second" gone the older mount takes over. Its log holds this one call, which also shows
    // that the earlier requests did not reach it.
    EXPECT_EQ(f.first->calls, std::vector<std::string>{"getFileObject"});
}

// Asking whether something can be handled gives false when no file system serves it, but a real
// request raises. URIs and volume ids raise different error types.
TEST(FileSystemManager, UnservedRequestsRaiseAndTestsAnswerFalse)
{
    Fixture f;
    EXPECT_TRUE(f.manager->canHandle(*uri("y:z")));
    EXPECT_FALSE(f.manager->canHandle(*uri("q://h/p")));
    EXPECT_FALSE(f.manager->ownsVolumeId(String("osfs:/")));
    EXPECT_THROW(f.manager->getFileObject(*uri("q://h/p")), peru::CURITypeNotSupportedError);
    EXPECT_THROW(f.manager->getFreeSpace(*uri("q://h/p")), peru::CURITypeNotSupportedError);
    EXPECT_THROW(f.manager->isVirtual(*uri("q://h/p")), peru::CURITypeNotSupportedError);
    EXPECT_THROW(f.manager->getVolumeById(String("osfs:/")), peru::CInvalidVolumeIDError);

    P<peru::IFileSystemManager> empty;
    peru::createInto<peru::CFileSystemManager>(empty);
    EXPECT_FALSE(empty->canHandle(*uri("x:y")));
    // With nothing mounted, gathering still gives an enumeration that can be asked, just an empty
    // one.
    EXPECT_FALSE(empty->getVolumeIds(String::null())->hasNext());
}

// Follows one manager through the life of its listener list: the first listener makes it register
// with its file systems, and removing the last one makes it unregister. The counters are
// cumulative, so the expected numbers depend on the order of the steps.
TEST(FileSystemManager, ListensToItsFileSystemsExactlyWhileItHasListeners)
{
    Fixture f;
    // Declared before the listeners, which keep a reference to it, so it is destroyed after them.
    std::vector<std::string> log;
    P<CRecordingListener> a = peru::adoptPtr(new CRecordingListener(log, "a"));
    P<CRecordingListener> b = peru::adoptPtr(new CRecordingListener(log, "b"));

    f.manager->addVolumeListener(a.get());
    f.manager->addOwnedVolumeListener(b.get());
    for (CFakeFileSystem* fs : {f.first.get(), f.second.get(), f.other.get()})
        EXPECT_EQ(fs->registrations, 1) << "registered once, with the first listener";
    // One reference is the local b, the other the manager's.
    EXPECT_EQ(b->getRefCount(), 2) << "an owned listener is held";

    // A file system mounted while there are listeners is listened to at once.
    P<CFakeFileSystem> late = peru::adoptPtr(new CFakeFileSystem("z", "late"));
    f.manager->mount(late.get());
    EXPECT_EQ(late->registrations, 1);

    // Notices go to every listener, the last added first, with the manager as source.
    ASSERT_NE(f.first->listener, nullptr);
    // Fires the pointer the manager registered, as a file system would when a volume appears.
    f.first->listener->volumeArrived(*f.first);
    late->listener->volumeRemoved(*late);
    EXPECT_EQ(log, (std::vector<std::string>{"b arrived", "a arrived", "b removed", "a removed"}));
    EXPECT_EQ(a->lastSource, static_cast<peru::IFileSystem*>(f.manager.get()));

    // A listener added twice is told twice.
    f.manager->addVolumeListener(a.get());
    log.clear();
    f.second->listener->volumeArrived(*f.second);
    // The list holds a, b, a, so last-added-first reads the same in both directions; the second "a
    // arrived" is what shows the duplicate entry.
    EXPECT_EQ(log, (std::vector<std::string>{"a arrived", "b arrived", "a arrived"}));

    // One removal takes out one entry. After this line b and one a remain, and after the next only
    // a.
    f.manager->removeVolumeListener(a.get());
    f.manager->removeVolumeListener(b.get());
    EXPECT_EQ(b->getRefCount(), 1) << "removing an owned listener releases it";
    EXPECT_EQ(f.first->unregistrations, 0) << "one listener is left";
    f.manager->removeVolumeListener(a.get());
    for (CFakeFileSystem* fs : {f.first.get(), f.second.get(), f.other.get(), late.get()}) {
        EXPECT_EQ(fs->registrations, 1);
        EXPECT_EQ(fs->unregistrations, 1) << "unregistered once, with the last listener";
    }

    // Unmounting while listening unregisters from that file system.
    f.manager->addVolumeListener(a.get());
    f.manager->unmount(late.get());
    // The first came when the last listener left, the second from unmounting after a was added
    // again.
    EXPECT_EQ(late->unregistrations, 2);
    f.manager->removeVolumeListener(a.get());
}

// A volume as the production wizard sees it: the total under the volume's own name, the
// caller's share under the system face's name.
class CFixedVolume : public peru::CObject, public virtual peru::win32::IWin32FileSystemVolume
{
public:
    String getId() override { return String("osfs:fixed"); }
    String getLabel() override { return String(); }
    P<peru::IEnum> getRootURIs() override
    {
        P<peru::IArray> list;
        peru::createInto<peru::CArray>(list);
        list->add(uri("file:///mnt/fixed/").get());
        return list->createEnum();
    }
    // 100 and 40 differ so that each expectation below shows which of the two methods was reached.
    std::int64_t getTotalFreeSpace() override { return 100; }
    String getDeviceText() override { return String(); }
    std::int64_t getFreeSpace() override { return 40; }
};

TEST(FileSystemVolume, TwoNameSetsMapOntoOneInterface)
{
    P<CFixedVolume> volume = peru::adoptPtr(new CFixedVolume);
    // Both references name the same object. The static type decides what getFreeSpace means, so
    // calling it on the concrete pointer would not test the mapping.
    peru::IFileSystemVolume& plain = *volume;
    peru::win32::IWin32FileSystemVolume& native = *volume;
    EXPECT_EQ(plain.getFreeSpace(), 100) << "the volume's getFreeSpace is the total for all users";
    EXPECT_EQ(plain.getTotalFreeSpace(), 100);
    EXPECT_EQ(native.getFreeSpaceForCaller(), 40);
    EXPECT_EQ(native.getFreeSpace(), 40) << "the system face's getFreeSpace is the caller's share";
    EXPECT_EQ(plain.getID().str(), "osfs:fixed");
    P<peru::IArray> points = plain.getMountPoints();
    ASSERT_EQ(points->getCount(), 1);
    EXPECT_EQ(points->get(0)->toString().str(), "file:///mnt/fixed/");
}

} // namespace
