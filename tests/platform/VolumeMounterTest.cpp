// Mounting a download folder's volume again: by UUID through a UDisks2 that the test serves on a bus of its own,
// by URL through a fake gio put first on PATH that records what it was given.
#include "Platform/VolumeMounter.h"

#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVirtualObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Platform::Volumes::Mounter;
namespace MountStatus = Platform::Volumes::MountStatus;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

constexpr const char* blockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* filesystemInterface = "org.freedesktop.UDisks2.Filesystem";

// UDisks2's object manager and its block devices, answering on its own thread while the mounter waits.
class FakeUDisks : public QDBusVirtualObject {
public:
    struct Device {
        QString name; // under /org/freedesktop/UDisks2/block_devices/
        QString uuid;
        // Decides whether the object also offers the Filesystem interface. Every device offers
        // Block with its UUID, so the UUID alone does not tell what can be mounted.
        bool hasFileSystem;
    };

    explicit FakeUDisks(std::vector<Device> devices) : _devices(std::move(devices)) {}

    // The error name a Mount call is answered with; none: mounted.
    void refuseMountsWith(QString errorName)
    {
        // The test sets this on its own thread while handleMessage reads it on the serving thread.
        std::lock_guard guard(_lock);
        _refusal = std::move(errorName);
    }
    // The object paths asked to mount, with the options each call carried.
    std::vector<QString> mountedPaths()
    {
        // Returns a copy made under the lock, so the caller can compare it while further calls
        // arrive.
        std::lock_guard guard(_lock);
        return _mounted;
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning true claims the message as handled; false leaves it to Qt D-Bus.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == "GetManagedObjects" && message.path() == "/org/freedesktop/UDisks2") {
            ManagedObjects objects;
            for (const Device& device : _devices) {
                // The reply nests object path, interface name and property name, in that order.
                // For "sdb" in the test below it holds Block alone, for "sda1" Block and
                // Filesystem.
                Interfaces interfaces{{blockInterface, {{"IdUUID", device.uuid}, {"Device", "/dev/" + device.name}}}};
                if (device.hasFileSystem)
                    interfaces.insert(filesystemInterface, {{"Size", QVariant::fromValue(qulonglong(1) << 30)}});
                objects.insert(QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/" + device.name), interfaces);
            }
            connection.send(message.createReply(QVariant::fromValue(objects)));
            return true;
        }
        if (message.interface() == filesystemInterface && message.member() == "Mount") {
            std::lock_guard guard(_lock);
            // Recorded before the answer is chosen, so a refused attempt is listed as well.
            _mounted.push_back(message.path());
            connection.send(_refusal.isEmpty() ? message.createReply(QString("/media/user/volume"))
                                               : message.createErrorReply(_refusal, "not allowed"));
            return true;
        }
        return false;
    }

private:
    // Never changed after construction, so the serving thread reads it without the lock, which
    // guards the two members below it.
    const std::vector<Device> _devices;
    std::mutex _lock;
    QString _refusal;
    std::vector<QString> _mounted;
};

// A bus of the test's own; UDisks2 on it when asked, served from a thread of its own.
class MountBus {
public:
    MountBus()
    {
        TestSupport::application();
        // Qt D-Bus can only marshal these nested maps once their types are registered, so this has
        // to come before the first GetManagedObjects reply.
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
    }
    ~MountBus()
    {
        // A test that served nothing has nothing to unregister. Otherwise the name and the object
        // tree go first, while the thread still runs, so that no new call is sent to an object
        // about to be destroyed.
        if (_udisks) {
            _service.unregisterService("org.freedesktop.UDisks2");
            _service.unregisterObject("/org/freedesktop/UDisks2", QDBusConnection::UnregisterTree);
        }
        _thread.quit();
        // Waiting here ensures that no handler still runs when the members are destroyed. If the
        // thread was never started, this returns at once.
        _thread.wait();
        // Qt keeps connections by name for the whole process. Without these calls the next
        // MountBus would be given the old connections, to a bus that is gone, under the same two
        // names.
        QDBusConnection::disconnectFromBus("udisks");
        QDBusConnection::disconnectFromBus("mounter");
    }

    FakeUDisks& serveUDisks(std::vector<FakeUDisks::Device> devices)
    {
        _udisks = std::make_unique<FakeUDisks>(std::move(devices));
        EXPECT_TRUE(_service.isConnected()) << _service.lastError().message().toStdString();
        // SubPath lets this one object answer for every path below it too, and so for each block
        // device that Mount is called on.
        EXPECT_TRUE(
            _service.registerVirtualObject("/org/freedesktop/UDisks2", _udisks.get(), QDBusConnection::SubPath));
        // Calls reach it on its own thread, so that it answers while the mounter waits on this one.
        _udisks->moveToThread(&_thread);
        _thread.start();
        // The name is claimed last, so whoever finds it on the bus also finds the object and its
        // running thread.
        EXPECT_TRUE(_service.registerService("org.freedesktop.UDisks2"));
        return *_udisks;
    }

    // A connection apart from the serving one, so the mounter's calls cross the bus as they would
    // between two processes.
    QDBusConnection mounterBus() const { return QDBusConnection::connectToBus(address(), "mounter"); }

private:
    QString address() const { return QString::fromStdString(_bus.address()); }

    // Declared first because the next member's initialiser already needs the bus address; members
    // are initialised in the order of declaration.
    TestSupport::PrivateBus _bus;
    QDBusConnection _service = QDBusConnection::connectToBus(address(), "udisks");
    QThread _thread;
    // Destroyed before the thread object, which the destructor has already brought to a stop.
    std::unique_ptr<FakeUDisks> _udisks;
};

TEST(VolumeMounterTest, ADiskIdMountsTheFileSystemWithThatUuidThroughUDisks)
{
    MountBus bus;
    FakeUDisks& udisks = bus.serveUDisks({
        {"sda1", "1111-AAAA", true},
        // A partition table or an encrypted container shares nothing with a file system but the property.
        {"sdb", "2222-BBBB", false},
        {"sdc1", "2222-BBBB", true},
    });
    const Mounter mounter(bus.mounterBus());

    struct Case {
        const char* name;
        std::string uuid;
        int status;
        // The fake's list is never cleared, so each case expects all the mounts so far. The
        // unknown UUID therefore repeats the two paths of the case before it.
        std::vector<QString> mounted;
    };
    const Case cases[] = {
        {"one file system", "1111-AAAA", MountStatus::mounted, {"/org/freedesktop/UDisks2/block_devices/sda1"}},
        {"the file system, not the block without one",
         "2222-BBBB",
         MountStatus::mounted,
         {"/org/freedesktop/UDisks2/block_devices/sda1", "/org/freedesktop/UDisks2/block_devices/sdc1"}},
        {"an unknown UUID mounts nothing",
         "9999-ZZZZ",
         MountStatus::noSuchVolume,
         {"/org/freedesktop/UDisks2/block_devices/sda1", "/org/freedesktop/UDisks2/block_devices/sdc1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(mounter.mountWithDict({{"Type", "DiskID"}, {"DiskID", c.uuid}}, &error), c.status) << error;
        EXPECT_EQ(udisks.mountedPaths(), c.mounted);
    }

    // From here on every Mount call is refused. The mounter finds the device as before, and the
    // D-Bus error name has to reach the caller's text.
    udisks.refuseMountsWith("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain");
    std::string error;
    EXPECT_EQ(mounter.mountDiskWithID("1111-AAAA", &error), MountStatus::busError);
    EXPECT_NE(error.find("NotAuthorizedCanObtain"), std::string::npos) << error;
}

TEST(VolumeMounterTest, WithoutUDisksOnTheBusADiskIdIsNotMounted)
{
    MountBus bus;
    const Mounter mounter(bus.mounterBus());
    std::string error;
    // A missing service gives the same status as a refused mount; the error text is what tells
    // them apart.
    EXPECT_EQ(mounter.mountDiskWithID("1111-AAAA", &error), MountStatus::busError);
    EXPECT_FALSE(error.empty());
}

// A gio first on PATH that writes its arguments, each ended by NUL, and answers with a status.
class FakeGioTest : public ::testing::Test {
protected:
    FakeGioTest()
    {
        TestSupport::application();
        _oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The fake's folder goes in front, so a gio installed on the machine is not the one found.
        setenv("PATH", (dir.makeDir("bin") + ":" + _oldPath).c_str(), 1);
        answerWith(0, "");
    }
    // The environment belongs to the whole process, so later tests need the old PATH back.
    ~FakeGioTest() override { setenv("PATH", _oldPath.c_str(), 1); }

    // Writes the script anew, so a test can change the answer between calls. The complaint goes
    // between single quotes in the shell text and must not contain one itself.
    void answerWith(int status, const std::string& complaint)
    {
        dir.writeFile("bin/gio",
                      "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                          log + "'\n" + "echo '" + complaint + "' >&2\n" + "exit " + std::to_string(status) + "\n",
                      0755);
    }

    // The arguments of the last run; none when gio never ran.
    std::optional<std::vector<std::string>> arguments() const
    {
        // The script creates this file even when it gets no arguments, so a missing file means
        // that it never ran. Each run overwrites it.
        std::ifstream in(log, std::ios::binary);
        if (!in)
            return std::nullopt;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        for (size_t start = 0; start < bytes.size();) {
            const size_t end = bytes.find('\0', start);
            arguments.push_back(bytes.substr(start, end - start));
            start = end == std::string::npos ? bytes.size() : end + 1;
        }
        return arguments;
    }

    // Has to stay ahead of the log path, which is computed from it.
    TestSupport::TempDir dir{"kavo-gio"};
    const std::string log = dir.pathOf("gio.args");
    // Built on an unconnected bus, as mounting by URL needs none.
    const Mounter mounter{QDBusConnection(QString())};

private:
    std::string _oldPath;
};

TEST_F(FakeGioTest, AShareUrlReachesGioAsOneArgumentWhateverItHolds)
{
    // A shell that interpreted the third URL would run one of its touch commands and create this
    // file.
    const std::string marker = dir.pathOf("shell-ran");
    const std::string urls[] = {
        "smb://fileserver/share",
        "sftp://user@host/home/user/My Downloads",
        "smb://server/share;touch " + marker + ";$(touch " + marker + ")`touch " + marker + "`&|<x>'\"",
        "dav://host/a b/c?x=1&y=2#frag",
        "NFS://server/export",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // Removes the arguments of the URL before, so they cannot pass for those of this one.
        fs::remove(log);
        // The second description has no "Type"; the URL entry is enough for it to be mounted by
        // URL.
        for (const auto& description : {Platform::Dictionary{{"Type", "URL"}, {"KavoURLMount", url}},
                                        Platform::Dictionary{{"KavoURLMount", url}}}) {
            std::string error;
            EXPECT_EQ(mounter.mountWithDict(description, &error), MountStatus::mounted) << error;
            // Exactly two arguments: the blank in "My Downloads" splits nothing, and "NFS" keeps
            // its capitals although the scheme is accepted.
            EXPECT_EQ(arguments(), (std::vector<std::string>{"mount", url}));
        }
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(FakeGioTest, AnAddressOffTheShareSchemesNeverRunsGio)
{
    const std::string refused[] = {
        "file:///etc",       "http://server/share", "https://server/x",
        "ssh://host/",       "javascript:alert(1)", "-oProxyCommand=touch x",
        "smb:share",         "smb:///share",        "",
        "/media/user/stick",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_EQ(mounter.mountURLString(url, &error), MountStatus::refused);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(arguments(), std::nullopt);
    }
}

TEST_F(FakeGioTest, GiosFailureIsItsStatusWithItsComplaint)
{
    // The status 2 comes back unchanged, and what the script wrote to its error output ends up in
    // the error text.
    answerWith(2, "gio: smb://server/share: Failed to mount Windows share: Connection refused");
    std::string error;
    EXPECT_EQ(mounter.mountURLString("smb://server/share", &error), 2);
    EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;

    // No gio at all: PATH holds only a folder without it.
    setenv("PATH", dir.makeDir("empty").c_str(), 1);
    EXPECT_EQ(mounter.mountURLString("smb://server/share", &error), MountStatus::gioFailed);
    // The log still holds what the first call passed.
    EXPECT_EQ(arguments(), (std::vector<std::string>{"mount", "smb://server/share"}));
}

} // namespace
