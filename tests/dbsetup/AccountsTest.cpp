/*
 * Runs as root against the account named nobody and checks two kinds of walk. The tree walks are
 * GrantTreeAccess and DeleteTree; the single-path hand-overs are GiveFile and GiveFolder. The
 * walks take optional callbacks: the third argument runs between entries, and GrantTreeAccess's
 * fourth runs after an entry has been looked at. The tests use them to change the tree at a chosen
 * moment, then lstat what was there to show that owners and modes changed only where expected.
 * Links, second names and swapped folders must leave root's or a third user's files as they were.
 * Without root every test is skipped, and each builds its tree in a TemporaryHome.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/service/Accounts.h"
#include "tests/support/TemporaryHome.h"

namespace fs = std::filesystem;
namespace service = platform::service;

// The server's account may rename a folder of its data while root walks it
// and put a link to one of root's folders in its place. Root then goes on
// with the folder it had entered; what the link points at stays as it was.
TEST(TreeWalks, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
    // Changing a file's owner to another account needs root, so without it the test is skipped
    // rather than failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to an account takes root";
    // Every later check compares against this account's uid, so a missing account stops the test
    // here.
    const auto nobody = service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    // Pairs a label with a walk so the same swap runs against both hand-over and delete. The
    // walk's own result is ignored, because only root's folder matters.
    struct Walk {
        const char* name;
        std::function<bool(const fs::path&, const std::function<void()>&)> run;
    };
    const Walk walks[] = {
        {"hand-over", [](const fs::path& path, const std::function<void()>& between) {
             return service::GrantTreeAccess(path, "nobody", between);
         }},
        {"delete", [](const fs::path& path, const std::function<void()>& between) {
             return service::DeleteTree(path, between);
         }},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        // A fresh home for each walk, so the delete walk does not meet the base.old folder and
        // link the hand-over walk left.
        TemporaryHome home;
        const fs::path data = home.path() / "data", etc = home.path() / "etc";
        // The same name in both, so a walk that goes by names finds root's.
        fs::create_directories(data / "base");
        std::ofstream(data / "base/shadow") << "dane";
        fs::create_directories(etc);
        std::ofstream(etc / "shadow") << "root:tajne";
        // Root's file with mode 0400 is the state the checks after the walk compare against.
        fs::permissions(etc / "shadow", fs::perms::owner_read);

        // The first call comes before "base", the second inside it.
        int calls = 0;
        // The second call is the moment the walk is inside "base". Renaming it and putting a
        // directory link named "base" to etc in its place means a walk that reopened "base" by
        // name would land in etc.
        walk.run(data, [&] {
            if (++calls != 2)
                return;
            fs::rename(data / "base", data / "base.old");
            fs::create_directory_symlink(etc, data / "base");
        });
        // With fewer than two calls the swap never happened and the checks below would pass for
        // nothing, so the test stops.
        ASSERT_GE(calls, 2);

        struct stat info {};
        // For the delete walk the file must still exist; for the hand-over walk it must keep owner
        // root and mode 0400.
        ASSERT_EQ(lstat((etc / "shadow").c_str(), &info), 0) << "root's file is still there";
        EXPECT_EQ(info.st_uid, 0u);
        // The 07777 mask keeps the permission and special bits and drops the file-type bits.
        EXPECT_EQ(info.st_mode & 07777, 0400u);
        // The folder itself must keep root as owner too, not only the file in it.
        ASSERT_EQ(lstat(etc.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
    }
}

TEST(TreeWalks, HandOverGivesTheOwnerAccessAndLeavesLinkTargets) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to an account takes root";
    const auto nobody = service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    TemporaryHome home;
    const fs::path data = home.path() / "data", elsewhere = home.path() / "gdzie-indziej";
    fs::create_directories(data / "base/1");
    std::ofstream(data / "base/1/1259") << "tabela";
    // No permissions at all on the file and read and execute only on "base", so the expected 0600
    // and 0700 must be added by the walk, not found there.
    fs::permissions(data / "base/1/1259", fs::perms::none);
    fs::permissions(data / "base", fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(elsewhere) << "obcy";
    // A link inside the tree whose target lies outside it; the target must keep owner root.
    fs::create_symlink(elsewhere, data / "link");

    // The lambda is run at once, so the count of between calls comes out as a constant.
    const int between = [&] {
        int calls = 0;
        EXPECT_TRUE(service::GrantTreeAccess(data, "nobody", [&] { ++calls; }));
        return calls;
    }();
    // The entries under data are base, base/1, base/1/1259 and link, which makes four; data itself
    // gets no call.
    EXPECT_EQ(between, 4) << "once before each entry under the folder";
    struct Expected {
        fs::path path;
        uid_t uid;
        mode_t mode;
    };
    // Mode 0 means the mode is not compared. The link's own owner is read with lstat, while its
    // target elsewhere must stay uid 0.
    const Expected expected[] = {
        {data, nobody->uid, 0700},
        {data / "base", nobody->uid, 0700},
        {data / "base/1/1259", nobody->uid, 0600},
        {data / "link", nobody->uid, 0},
        {elsewhere, 0, 0},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path.string());
        struct stat info {};
        ASSERT_EQ(lstat(e.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, e.uid);
        // The 0700 mask compares only the owner's bits, so whatever group and other bits the walk
        // leaves do not matter.
        if (e.mode != 0)
            EXPECT_EQ(info.st_mode & 0700, e.mode);
    }
    // A path that does not exist and an account that does not exist both make the walk report
    // failure.
    EXPECT_FALSE(service::GrantTreeAccess(home.path() / "brak", "nobody"));
    EXPECT_FALSE(service::GrantTreeAccess(data, "nie-ma-takiego-konta"));
}

// The account may write its data folder: after root looked at a link or a
// pipe there, it may put a second name of a file it can write under the
// same name. That file, a third user's, must not become the account's.
TEST(TreeWalks, ALinkSwappedForASecondNameOfAnotherFileIsNotHandedOver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to an account takes root";
    const auto nobody = service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    // The third user's uid; the file given to it shows whether the walk changed that file's owner.
    const uid_t stranger = 54321;
    struct Kind {
        const char* name;
        std::function<void(const fs::path& target, const fs::path& at)> make;
    };
    // The link points at the third user's file; the pipe ignores the target and points nowhere.
    const Kind kinds[] = {
        {"symbolic link", [](const fs::path& target, const fs::path& at) { fs::create_symlink(target, at); }},
        {"pipe", [](const fs::path&, const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Kind& kind : kinds) {
        // Each kind runs once untouched and once with the swap, so the untouched run shows the
        // entry itself is handed over normally.
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (swapped ? ", swapped" : ""));
            TemporaryHome home;
            const fs::path data = home.path() / "data", entry = data / "wpis", other = home.path() / "cudzy";
            fs::create_directories(data);
            std::ofstream(other) << "cudze";
            ASSERT_EQ(chown(other.c_str(), stranger, stranger), 0);
            kind.make(other, entry);
            // In the swapped run the entry already belongs to nobody, as one the account made
            // itself would.
            if (swapped)
                ASSERT_EQ(lchown(entry.c_str(), nobody->uid, nobody->gid), 0) << "the account's own entry";

            int looks = 0;
            // No between callback. The fourth callback runs once the walk has looked at the entry,
            // and in the swapped run replaces that entry with a hard link to the third user's file
            // under the same name.
            const bool handed = service::GrantTreeAccess(data, "nobody", {}, [&] {
                ++looks;
                if (swapped) {
                    fs::remove(entry);
                    fs::create_hard_link(other, entry);
                }
            });
            // data holds a single entry, so the walk looks exactly once.
            EXPECT_EQ(looks, 1);
            // The untouched walk succeeds; the swapped one must report failure.
            EXPECT_EQ(handed, !swapped);
            struct stat info {};
            ASSERT_EQ(lstat(other.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, stranger) << "the link's target, or the file put in its place, stays";
            ASSERT_EQ(lstat(entry.c_str(), &info), 0);
            // Only the untouched run checks this, since in the swapped run the entry is the third
            // user's file itself.
            if (!swapped)
                EXPECT_EQ(info.st_uid, nobody->uid) << "the entry itself is the account's";
        }
    }
}

// A second name of another user's pipe or link, there from the start, is
// refused as a second name of another user's file is: its owner would
// become the account.
TEST(TreeWalks, ASecondNameOfAnotherUsersPipeOrLinkIsNotHandedOver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to an account takes root";
    const uid_t stranger = 54321;
    struct Kind {
        const char* name;
        std::function<void(const fs::path& at)> make;
    };
    const Kind kinds[] = {
        {"symbolic link", [](const fs::path& at) { fs::create_symlink("/etc/passwd", at); }},
        {"pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TemporaryHome home;
        const fs::path data = home.path() / "data", other = home.path() / "cudzy";
        fs::create_directories(data);
        kind.make(other);
        // lchown, so the link or pipe itself belongs to the third user and not what a link points
        // at.
        ASSERT_EQ(lchown(other.c_str(), stranger, stranger), 0);
        // Linux's link does not follow a symbolic link, so wpis becomes a second name of the link
        // itself or of the pipe.
        ASSERT_EQ(link(other.c_str(), (data / "wpis").c_str()), 0);
        // Both names share one inode, so handing wpis over would change the owner of other as
        // well; the walk must refuse.
        EXPECT_FALSE(service::GrantTreeAccess(data, "nobody"));
        struct stat info {};
        ASSERT_EQ(lstat(other.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, stranger);
    }
}

// What root gives the server's account by name (its log, its socket and
// data folders) is never reached through a link nor a second name of one
// of root's files.
TEST(GiveToAccount, NeverThroughALinkNorAnotherNameOfRootsFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to an account takes root";
    const auto nobody = service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    TemporaryHome home;
    const fs::path shadow = home.path() / "shadow", etc = home.path() / "etc";
    std::ofstream(shadow) << "root:tajne";
    fs::permissions(shadow, fs::perms::owner_read);
    fs::create_directories(etc);
    fs::create_symlink(shadow, home.path() / "log-link");
    fs::create_hard_link(shadow, home.path() / "log-hard");
    fs::create_directory_symlink(etc, home.path() / "folder-link");
    fs::create_directories(home.path() / "data");
    std::ofstream(home.path() / "data/plik") << "x";
    // A second name of root's file inside a folder that is otherwise the account's to take.
    fs::create_hard_link(shadow, home.path() / "data/drugie-imie");

    EXPECT_FALSE(service::GiveFile(home.path() / "log-link", "nobody"));
    EXPECT_FALSE(service::GiveFile(home.path() / "log-hard", "nobody"));
    // A directory link is refused even when an existing folder would do.
    EXPECT_FALSE(service::GiveFolder(home.path() / "folder-link", "nobody", 0700, true));
    // With the last argument false the folder must be made by this call, so an existing data
    // folder is refused.
    EXPECT_FALSE(service::GiveFolder(home.path() / "data", "nobody", 0700, false)) << "not made now";
    // The walk reaches drugie-imie, another name of root's file, and fails as a whole.
    EXPECT_FALSE(service::GrantTreeAccess(home.path() / "data", "nobody"));
    struct stat info {};
    for (const fs::path& path : {shadow, etc}) {
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u) << path;
    }
    // When stat fails the expression yields 0, so the check fails instead of reading an unfilled
    // stat.
    EXPECT_EQ(stat(shadow.c_str(), &info) == 0 ? info.st_mode & 07777 : 0, 0400u);

    // A file that does not exist yet is made and given to the account with mode 0600, as checked
    // below.
    EXPECT_TRUE(service::GiveFile(home.path() / "logs.txt", "nobody"));
    const auto made = service::GiveFolder(home.path() / "sockets", "nobody", 0755, false);
    ASSERT_TRUE(made);
    ASSERT_EQ(stat((home.path() / "sockets").c_str(), &info), 0);
    // GiveFolder returns the device and inode of the folder it made, which must match what stat
    // sees afterwards.
    EXPECT_EQ(*made, (service::FileIdentity{info.st_dev, info.st_ino}));
    EXPECT_EQ(info.st_uid, nobody->uid);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((home.path() / "logs.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->uid);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}
