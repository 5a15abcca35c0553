/*
 * Tests for the registry: values written through one accessor read back only through the same kind
 * of accessor, deleting values and whole key trees, where each root keeps its file and with what
 * mode, the Run key written as autostart desktop files, saves that fail part-way, and narrowing a
 * wide file that holds a password. Every test starts with a TemporaryRegistry, and the file
 * locations the tests expect are relative to its folder() and home(). A test that compares files
 * on disk uses ReadFile to take a whole file as text.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"
#include "tests/support/TemporaryRegistry.h"

using platform::registry::AutostartCommand;
using platform::registry::AutostartProgram;
using platform::registry::Registry;
using platform::registry::Root;
using platform::registry::RunKey;

namespace {

// The key most tests open. Its parent path is deleted as a whole in DeletesValuesAndKeys, which
// takes this key and its subkey with it.
constexpr char kKey[] = "Software\\ZARVO\\Kadnoro";

// Reads the whole file into a string. A file that cannot be opened inserts nothing, so the result
// is an empty string rather than an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Registry, ValuesKeepTheirKindAcrossAccessors) {
    TemporaryRegistry temporary;
    {
        // Kept in its own block so this object is gone before the reading Registry below is made;
        // the reads then come from a fresh object, not from this one.
        Registry registry;
        // With create set to false, opening a key that is not there fails; the next call, with
        // create set to true, makes it.
        EXPECT_FALSE(registry.openKey(kKey, false)) << "the key does not exist yet";
        ASSERT_TRUE(registry.openKey(kKey, true));
        EXPECT_TRUE(registry.writeInteger("DniKopiiBezpieczenstwa", -5));
        EXPECT_TRUE(registry.writeString("FolderKopiiBezpieczenstwa", "/home/ąę/kopie, nowe"));
        EXPECT_TRUE(registry.writeString("MainPos", "10,20,800,600,1"));
        EXPECT_TRUE(registry.writeString("Pusta", ""));
        // A text shaped like an encoded binary value. The read below expects the same text back,
        // not bytes.
        EXPECT_TRUE(registry.writeString("Malpa", "@ByteArray(x)"));
        // Zero, 0xFF and a newline are the bytes a line-based ini file would break on, so they
        // show that binary survives the round trip.
        EXPECT_TRUE(registry.writeBinary("ZCKols", {0, 1, 0xFF, '\n'}));
    }
    Registry registry;
    ASSERT_TRUE(registry.openKey(kKey, false));
    EXPECT_EQ(registry.readInteger("DniKopiiBezpieczenstwa"), -5);
    EXPECT_EQ(registry.readString("FolderKopiiBezpieczenstwa"), "/home/ąę/kopie, nowe");
    EXPECT_EQ(registry.readString("MainPos"), "10,20,800,600,1");
    EXPECT_EQ(registry.readString("Pusta"), "");
    EXPECT_EQ(registry.readString("Malpa"), "@ByteArray(x)") << "a text is never taken for binary";
    EXPECT_EQ(registry.readBinary("ZCKols"), (std::vector<std::uint8_t>{0, 1, 0xFF, '\n'}));
    // Each accessor answers only for its own kind of value. A string read as an integer, binary
    // read as a string and a string read as binary all give nullopt, just as a missing value does.
    EXPECT_EQ(registry.readInteger("FolderKopiiBezpieczenstwa"), std::nullopt) << "a text is not a number";
    EXPECT_EQ(registry.readString("ZCKols"), std::nullopt);
    EXPECT_EQ(registry.readBinary("MainPos"), std::nullopt);
    EXPECT_EQ(registry.readInteger("Brak"), std::nullopt);
    // A missing value and an empty string are told apart: "Pusta" holds "" and still exists.
    EXPECT_FALSE(registry.valueExists("Brak"));
    EXPECT_TRUE(registry.valueExists("Pusta"));
}

TEST(Registry, DeletesValuesAndKeys) {
    TemporaryRegistry temporary;
    Registry registry;
    // A Registry has one current key at a time. The subkey is opened and written first, and then
    // kKey becomes the current key for the rest of the test.
    ASSERT_TRUE(registry.openKey("Software\\ZARVO\\Kadnoro\\Okna", true));
    registry.writeInteger("A", 1);
    ASSERT_TRUE(registry.openKey(kKey, true));
    registry.writeInteger("B", 2);
    registry.writeInteger("C", 3);

    EXPECT_TRUE(registry.deleteValue("B"));
    EXPECT_FALSE(registry.deleteValue("B")) << "already gone";
    // valueNames lists only the current key's own values, so "A", which lives in the subkey, is
    // not listed.
    EXPECT_EQ(registry.valueNames(), std::vector<std::string>{"C"});
    EXPECT_TRUE(registry.keyExists("Software\\ZARVO\\Kadnoro\\Okna"));

    // Deleting the parent removes its whole subtree, including the key this object has open.
    EXPECT_TRUE(registry.deleteKey("Software\\ZARVO"));
    EXPECT_FALSE(registry.keyExists(kKey));
    EXPECT_FALSE(registry.keyExists("Software\\ZARVO\\Kadnoro\\Okna"));
    // After its current key is deleted, a write fails instead of making the key again.
    EXPECT_FALSE(registry.writeInteger("C", 3)) << "the deleted key was the current one";
}

TEST(Registry, UserFileIsPrivateAndRootsAreApart) {
    TemporaryRegistry temporary;
    Registry user(Root::CurrentUser);
    Registry machine(Root::LocalMachine);
    ASSERT_TRUE(user.openKey(kKey, true));
    ASSERT_TRUE(user.writeString("FacilityKey", "tajne"));
    // The user root's file lies under a "user" folder inside the temporary folder, and the machine
    // root's under "machine".
    EXPECT_EQ(user.file(), temporary.folder() / "user" / "registry.ini");
    struct stat info {};
    ASSERT_EQ(stat(user.file().c_str(), &info), 0);
    // Exactly 0600, checked after a write that stores a secret.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A key made under CurrentUser does not show under LocalMachine, so the two roots do not share
    // data.
    EXPECT_FALSE(machine.keyExists(kKey));
    EXPECT_EQ(machine.file(), temporary.folder() / "machine" / "registry.ini");
}

TEST(Registry, UserFileIsInTheConfigFolderWhenNotMoved) {
    TemporaryRegistry temporary;
    // With KANDOR_REGISTRY_DIR unset, the test expects the user file under the temporary home's
    // config folder, the autostart folder beside it, and the machine file at a fixed path under
    // /etc.
    unsetenv("KANDOR_REGISTRY_DIR");
    Registry user;
    EXPECT_EQ(user.file(), temporary.home() / "config" / "kandor" / "registry.ini");
    EXPECT_EQ(Registry::autostartFolder(), temporary.home() / "config" / "autostart");
    Registry machine(Root::LocalMachine);
    EXPECT_EQ(machine.file(), std::filesystem::path("/etc/kandor/registry.ini"));
}

TEST(Registry, RunEntryIsAnAutostartFile) {
    TemporaryRegistry temporary;
    // A path with a space and double quotes in it, so the command has to be quoted and escaped.
    const std::string program = "/opt/kandor \"nowy\"/kandor";
    const std::string command = AutostartCommand(program, "/as");
    // AutostartCommand puts the program in double quotes, puts a backslash before each inner
    // quote, then adds the argument after a space. AutostartProgram undoes this; for an unquoted
    // command the program ends at the first space.
    EXPECT_EQ(command, "\"/opt/kandor \\\"nowy\\\"/kandor\" /as");
    EXPECT_EQ(AutostartProgram(command), program);
    EXPECT_EQ(AutostartProgram("/usr/bin/kandor /as"), "/usr/bin/kandor");

    Registry registry;
    // Values under RunKey become files: writing "ZARVO Kadnoro" makes a desktop file of that name
    // in the autostart folder, as the checks below show.
    ASSERT_TRUE(registry.openKey(RunKey, true));
    EXPECT_FALSE(registry.valueExists("ZARVO Kadnoro"));
    ASSERT_TRUE(registry.writeString("ZARVO Kadnoro", command));

    const auto file = temporary.folder() / "autostart" / "ZARVO Kadnoro.desktop";
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
    // The desktop file's own escaping doubles the backslashes of the quoting.
    EXPECT_NE(text.find("Exec=\"/opt/kandor \\\\\"nowy\\\\\"/kandor\" /as\n"), std::string::npos) << text;

    // A fresh Registry reads back exactly the command that was written. Deleting the value removes
    // the desktop file, and the value then no longer exists.
    Registry other;
    ASSERT_TRUE(other.openKey(RunKey, false));
    EXPECT_EQ(other.readString("ZARVO Kadnoro"), command);
    EXPECT_TRUE(other.deleteValue("ZARVO Kadnoro"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(other.valueExists("ZARVO Kadnoro"));
}

// Under a umask of 0 (a service, a root shell) nothing the registry makes
// may be writable by others: the machine's folder holds a file with the
// database's password that another account could otherwise replace, and
// an autostart file's Exec line runs at the next login.
TEST(Registry, MadeFoldersAndFilesAreNeverWritableByOthersWhateverTheUmask) {
    TemporaryRegistry temporary;
    // With a umask of 0, only the modes the registry asks for itself decide the results. The
    // earlier umask is put back once the registries are gone.
    const mode_t saved = ::umask(0);
    {
        Registry machine(Root::LocalMachine);
        ASSERT_TRUE(machine.openKey(kKey, true));
        EXPECT_TRUE(machine.writeString("PSQL_pass", "tajne"));
        Registry user(Root::CurrentUser);
        ASSERT_TRUE(user.openKey(kKey, true));
        EXPECT_TRUE(user.writeString("FacilityKey", "tajne"));
        ASSERT_TRUE(user.openKey(RunKey, true));
        EXPECT_TRUE(user.writeString("ZARVO Kadnoro", AutostartCommand("/usr/bin/kandor", "/as")));
    }
    ::umask(saved);
    const struct {
        std::filesystem::path path;
        // A path passes when it has no permission bit outside this mask. For example, a file at
        // 0664 checked against 0644 leaves 0020, so the check fails.
        mode_t most; // the widest mode allowed
    } cases[] = {
        {temporary.folder(), 0755},
        {temporary.folder() / "machine", 0755},
        {temporary.folder() / "machine" / "registry.ini", 0600},
        {temporary.folder() / "user", 0700},
        {temporary.folder() / "user" / "registry.ini", 0600},
        {temporary.folder() / "autostart", 0755},
        {temporary.folder() / "autostart" / "ZARVO Kadnoro.desktop", 0644},
    };
    for (const auto& c : cases) {
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0) << c.path;
        EXPECT_EQ(info.st_mode & 0777 & ~c.most, 0u) << c.path << " has mode " << std::oct << (info.st_mode & 0777);
    }
}

// A save cut short (a full disk, a file-size limit) must leave the earlier
// file whole and say so: the machine's file holds the database's password,
// and a desk that reads back half a file cannot log in. The write runs in a
// child under a file-size limit smaller than the file, with SIGXFSZ ignored
// so the write fails as it would on a full disk.
TEST(Registry, SaveThatCannotBeWrittenWholeKeepsTheEarlierFileAndFails) {
    TemporaryRegistry temporary;
    // Two values of 4096 characters each make the saved file far larger than the child's 1024-byte
    // limit, so every change below has to rewrite more than the limit allows.
    const std::string padding(4096, 'x');
    std::filesystem::path path;
    {
        Registry machine(Root::LocalMachine);
        ASSERT_TRUE(machine.openKey(kKey, true));
        ASSERT_TRUE(machine.writeString("PSQL_pass", "tajne"));
        ASSERT_TRUE(machine.writeString("Opis", padding));
        ASSERT_TRUE(machine.writeString("Zapas", padding));
        path = machine.file();
    }
    const std::string before = ReadFile(path);
    struct stat beforeInfo {};
    ASSERT_EQ(::stat(path.c_str(), &beforeInfo), 0);

    const struct {
        const char* name;
        // A plain function pointer, so each case must be a lambda that captures nothing.
        bool (*change)(Registry&);
    } cases[] = {
        {"a new value", [](Registry& r) { return r.writeString("Nowa", std::string(8192, 'y')); }},
        {"a changed value", [](Registry& r) { return r.writeString("Opis", std::string(8192, 'z')); }},
        {"a deleted value", [](Registry& r) { return r.deleteValue("Zapas"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file-size limit and the ignored SIGXFSZ are set up only in the child, so the test
        // process keeps its own limits.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Without this, passing the size limit kills the process with SIGXFSZ. With it
            // ignored, the write call fails with an error instead, which is what the save has to
            // report.
            std::signal(SIGXFSZ, SIG_IGN);
            // A soft and a hard limit of 1024 bytes, far below the size of the existing file.
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            Registry machine(Root::LocalMachine);
            // Exit code 3 marks a failed open, so it cannot be mistaken for 1 (the save reported
            // failure) or 0 (the save claimed success); only 1 passes.
            if (!machine.openKey(kKey, false))
                ::_exit(3);
            ::_exit(c.change(machine) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << "a save the disk refused is reported as a failure";
        EXPECT_EQ(ReadFile(path), before) << "the earlier file stays whole";
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::error_code error;
        // The error_code overload ends the loop quietly if the folder cannot be read. Any entry
        // other than registry.ini would be left over from a failed save.
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error))
            EXPECT_EQ(entry.path().filename(), "registry.ini") << "no part of the failed save is left";
    }
    // After all three refused saves, every earlier value is still there, including "Zapas", whose
    // deletion was refused.
    Registry machine(Root::LocalMachine);
    ASSERT_TRUE(machine.openKey(kKey, false));
    EXPECT_EQ(machine.readString("PSQL_pass"), "tajne");
    EXPECT_EQ(machine.readString("Opis"), padding);
    EXPECT_EQ(machine.readString("Zapas"), padding);
}

// A file found wider than it should be (written by hand, by an older
// release) is narrowed without a write once it holds a password; one without
// a password stays readable by the desk's accounts, and a link is never
// followed to another file.
TEST(Registry, APasswordFileFoundWideIsNarrowedWithoutAWrite) {
    TemporaryRegistry temporary;
    const std::filesystem::path file = temporary.folder() / "machine" / "registry.ini";
    std::filesystem::create_directories(file.parent_path());
    // lstat reports a symlink's own mode, not its target's, and a path that is missing gives 0.
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    };
    struct Case {
        const char* name;
        std::string text;
        mode_t after;
    };
    // Only the text that holds PSQL_pass is expected to be narrowed to 0600; the other text stays
    // at 0644.
    const Case cases[] = {
        {"a password", "[Software]\nZARVO\\Kandoro\\Server\\PSQL_pass=tajne\n", 0600},
        {"no password", "[Software]\nZARVO\\Kandoro\\Server\\PSQL_user=kandor\n", 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten and widened to 0644 on each round, so both cases start from the same wide
        // file.
        std::ofstream(file, std::ios::trunc) << c.text;
        ::chmod(file.c_str(), 0644);
        // protectPassword succeeds in both cases. The unchanged text checked below shows the
        // narrowing happened without rewriting the file.
        EXPECT_TRUE(Registry(Root::LocalMachine).protectPassword());
        EXPECT_EQ(modeOf(file), c.after);
        EXPECT_EQ(ReadFile(file), c.text);
    }

    const std::filesystem::path elsewhere = temporary.folder() / "inny.ini";
    std::ofstream(elsewhere) << cases[0].text;
    ::chmod(elsewhere.c_str(), 0644);
    std::filesystem::remove(file);
    // The registry file is replaced by a link to a wide file that holds a password.
    // protectPassword has to refuse, and the target has to keep its 0644.
    std::filesystem::create_symlink(elsewhere, file);
    EXPECT_FALSE(Registry(Root::LocalMachine).protectPassword());
    EXPECT_EQ(modeOf(elsewhere), 0644u) << "the link's target is not the registry";
}
