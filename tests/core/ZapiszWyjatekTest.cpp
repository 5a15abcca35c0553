#include "core/ZapiszWyjatek.h"
#include "core/Tekst.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A home folder of the test's own, with XDG_CONFIG_HOME inside it.
class ExceptionLog : public ::testing::Test {
protected:

    void WriteUserDirs(const std::string& text) {
        fs::create_directories(home_ / "config");
        std::ofstream(home_ / "config" / "user-dirs.dirs") << text;
    }

    std::string ReadLog() {
        std::ifstream file(home_ / "Documents" / "kandor_exception.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    TemporaryHome temporaryHome_;
    const fs::path& home_ = temporaryHome_.path();
};

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// "YYYY-MM-DD hh:nn:ss"
bool IsTimestamp(std::string_view text) {
    constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

TEST_F(ExceptionLog, DocumentsFolderFollowsUserDirs) {
    struct Case { std::string_view name; std::optional<std::string> userDirs; std::string expected; };
    const Case cases[] = {
        {"no settings file", std::nullopt, home_ / "Documents"},
        {"relative to home", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n", home_ / "Dokumenty"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/desk docs\"\n", "/srv/desk docs"},
        {"among comments and other keys",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Pulpit\"\n"
         "  XDG_DOCUMENTS_DIR=\"$HOME/Moje \\\"dok\\\"\"\nXDG_MUSIC_DIR=\"$HOME/Muzyka\"\n",
         home_ / "Moje \"dok\""},
        {"commented out", "#XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n", home_ / "Documents"},
        {"neither absolute nor from home", "XDG_DOCUMENTS_DIR=\"Dokumenty\"\n", home_ / "Documents"},
        {"unterminated quote", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\n", home_ / "Documents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ / "config");
        if (c.userDirs)
            WriteUserDirs(*c.userDirs);
        EXPECT_EQ(FolderDokumentow(), c.expected);
    }
}

TEST_F(ExceptionLog, ConfigFolderDefaultsToDotConfig) {
    unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(home_ / ".config");
    std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n";
    EXPECT_EQ(FolderDokumentow(), (home_ / "Dokumenty").string());
}

TEST_F(ExceptionLog, NoHomeMeansNoFolderAndNoEntry) {
    unsetenv("HOME");
    EXPECT_EQ(FolderDokumentow(), "");
    ZapiszWyjatek(std::runtime_error("lost"), "S", 1);
    EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(ExceptionLog, EntryHasFourCrlfLinesAndCreatesTheFolder) {
    ASSERT_FALSE(fs::exists(home_ / "Documents"));
    const std::string before = LocalTimeText();
    ZapiszWyjatek(std::runtime_error("Błąd zapisu bramy"), "S", 155);
    const std::string after = LocalTimeText();

    const std::string log = ReadLog();
    const std::string tail = "\r\nS : 155\r\nBłąd zapisu bramy\r\n\r\n\r\n";
    ASSERT_EQ(log.size(), 19 + tail.size()) << log;
    EXPECT_EQ(log.substr(19), tail);
    const std::string time = log.substr(0, 19);
    EXPECT_TRUE(IsTimestamp(time)) << time;
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
}

TEST_F(ExceptionLog, EntriesAreAppendedInNestedMissingFolders) {
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/a/b/Dokumenty\"\n");
    ZapiszWyjatek("pierwszy", "TDM.cpp", 7);
    ZapiszWyjatek(std::logic_error("drugi\r\nz dwiema liniami"), "Mozg.cpp", -1);

    std::ifstream file(home_ / "a" / "b" / "Dokumenty" / "kandor_exception.log", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(file), {}};
    const std::string first = "\r\nTDM.cpp : 7\r\npierwszy\r\n\r\n\r\n";
    const std::string second = "\r\nMozg.cpp : -1\r\ndrugi\r\nz dwiema liniami\r\n\r\n\r\n";
    ASSERT_EQ(log.size(), 19 + first.size() + 19 + second.size()) << log;
    EXPECT_TRUE(IsTimestamp(log.substr(0, 19)));
    EXPECT_EQ(log.substr(19, first.size()), first);
    EXPECT_TRUE(IsTimestamp(log.substr(19 + first.size(), 19)));
    EXPECT_EQ(log.substr(19 + first.size() + 19), second);
}

TEST_F(ExceptionLog, UnwritableLogIsSilent) {
    // a folder where the file should be: open() fails, the call returns
    fs::create_directories(home_ / "Documents" / "kandor_exception.log");
    ZapiszWyjatek("lost", "S", 1);
    // the documents path is a file: the folder cannot be made
    fs::remove_all(home_ / "Documents");
    std::ofstream(home_ / "Documents") << "x";
    ZapiszWyjatek("lost", "S", 1);
    EXPECT_EQ(fs::file_size(home_ / "Documents"), 1u);
}

// The writers' entries found in a log's text, as (thread, number), each
// checked whole: a time, "W<thread> : <number>" and its message.
std::vector<std::pair<int, int>> WritersEntries(const std::string& log, const std::string& padding) {
    const std::string separator = "\r\n\r\n\r\n";
    std::vector<std::pair<int, int>> found;
    for (std::size_t pos = 0; pos < log.size();) {
        const auto end = log.find(separator, pos);
        EXPECT_NE(end, std::string::npos) << "torn entry at byte " << pos;
        if (end == std::string::npos)
            break;
        const std::string text = log.substr(pos, end - pos);
        int t = -1, i = -1;
        EXPECT_EQ(std::sscanf(text.c_str() + std::min<std::size_t>(19, text.size()), "\r\nW%d : %d", &t, &i), 2)
            << text;
        const std::string expected = "\r\nW" + std::to_string(t) + " : " + std::to_string(i) + "\r\nwpis " +
                                     std::to_string(t) + "/" + std::to_string(i) + padding;
        EXPECT_TRUE(IsTimestamp(text.substr(0, 19)) && text.substr(19) == expected) << text;
        found.emplace_back(t, i);
        pos = end + separator.size();
    }
    return found;
}

void RunWriters(int threads, int perThread, const std::string& padding) {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t, perThread, &padding] {
            for (int i = 0; i < perThread; ++i)
                ZapiszWyjatek("wpis " + std::to_string(t) + "/" + std::to_string(i) + padding,
                              "W" + std::to_string(t), i);
        });
    for (auto& w : writers)
        w.join();
}

TEST_F(ExceptionLog, ConcurrentWritersNeverInterleave) {
    constexpr int threads = 8, perThread = 200;
    // long messages make a torn write likely to show if entries were split
    const std::string padding(700, '.');
    RunWriters(threads, perThread, padding);

    std::set<std::pair<int, int>> seen;
    for (const auto& entry : WritersEntries(ReadLog(), padding))
        EXPECT_TRUE(seen.insert(entry).second) << entry.first << "/" << entry.second;
    EXPECT_EQ(seen.size(), std::size_t(threads * perThread));
}

// A log at its bound is rotated, not grown: the entries before go to the
// ".1" file (the older one there is dropped), the newest entry starts the
// log afresh, and writers that log at the moment of the rotation lose
// nothing and tear nothing.
TEST_F(ExceptionLog, ALogAtItsBoundIsRotatedAndKeepsTheNewestEntry) {
    const fs::path folder = home_ / "Documents";
    const fs::path log = folder / "kandor_exception.log", older = folder / "kandor_exception.log.1";
    fs::create_directories(folder);
    // Entries of an earlier run, up to just below the bound.
    const auto fill = [&](std::uint64_t size) {
        std::string text(size, 'x');
        for (std::size_t at = 99; at < text.size(); at += 100)
            text[at] = '\n';
        text.back() = '\n';
        std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
    };
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(file), {}};
    };
    {
        SCOPED_TRACE("one entry past the bound");
        // Entries of 34 bytes and their message: the first still fits.
        fill(GranicaDziennikaWyjatkow - 60);
        std::ofstream(older) << "the run before last";
        ZapiszWyjatek("ostatni w starym", "S", 1);
        ZapiszWyjatek("najnowszy", "S", 2);
        const std::string current = read(log), before = read(older);
        EXPECT_EQ(current.size(), 34u + 9u) << "the newest entry alone";
        EXPECT_EQ(current.substr(19), "\r\nS : 2\r\nnajnowszy\r\n\r\n\r\n");
        EXPECT_EQ(before.size(), GranicaDziennikaWyjatkow - 60 + 34 + 16) << "the whole earlier log";
        EXPECT_TRUE(before.ends_with("\r\nS : 1\r\nostatni w starym\r\n\r\n\r\n"));
    }
    {
        SCOPED_TRACE("writers logging across the bound");
        constexpr int threads = 8, perThread = 50;
        const std::string padding(300, '.');
        fill(GranicaDziennikaWyjatkow - 20'000);
        RunWriters(threads, perThread, padding);
        ZapiszWyjatek("wpis 99/0" + padding, "W99", 0);
        EXPECT_LE(fs::file_size(log), GranicaDziennikaWyjatkow);
        const std::string before = read(older), current = read(log);
        ASSERT_EQ(before.find('x'), 0u) << "rotated once, when the earlier entries filled the log";
        std::set<std::pair<int, int>> seen;
        for (const auto& entry : WritersEntries(before.substr(before.rfind('\n', before.find("\r\n")) + 1), padding))
            EXPECT_TRUE(seen.insert(entry).second);
        const auto latest = WritersEntries(current, padding);
        for (const auto& entry : latest)
            EXPECT_TRUE(seen.insert(entry).second);
        EXPECT_EQ(seen.size(), std::size_t(threads * perThread + 1)) << "every entry in one of the two files";
        ASSERT_FALSE(latest.empty());
        EXPECT_EQ(latest.back(), std::make_pair(99, 0)) << "the newest entry is the log's last";
    }
}

// The bound holds whatever an entry carries: the cloud's "error" member, for
// one, is logged as the cloud sent it, up to the 16 MiB its answer may take.
// Each of the two files stays within the bound, and the newest entry is
// still the log's.
TEST_F(ExceptionLog, AnEntryLongerThanTheBoundKeepsEachFileWithinIt) {
    const fs::path folder = home_ / "Documents";
    const std::string huge(3 * GranicaDziennikaWyjatkow, 'e');
    // Until the log has been moved aside once, so both files are written.
    int line = 0;
    while (++line < 1000 && (line <= 3 || !fs::exists(folder / "kandor_exception.log.1")))
        ZapiszWyjatek(huge, "S", line);
    ZapiszWyjatek("najnowszy", "S", line);
    for (const char* name : {"kandor_exception.log", "kandor_exception.log.1"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(folder / name));
        EXPECT_LE(fs::file_size(folder / name), GranicaDziennikaWyjatkow);
    }
    EXPECT_TRUE(ReadLog().ends_with("\r\nS : " + std::to_string(line) + "\r\nnajnowszy\r\n\r\n\r\n"));
}

// A long message keeps its start, cut at a whole character (the bound falls
// inside a two-byte letter here) and marked with the length it had.
TEST_F(ExceptionLog, ALongMessageKeepsItsStartCutAtAWholeCharacter) {
    std::string message = "a";
    while (message.size() <= DlugoscKomunikatuWyjatku)
        message += "\u017C";
    ZapiszWyjatek(message, "S", 1);
    const std::string log = ReadLog();
    const std::string kept = message.substr(0, DlugoscKomunikatuWyjatku - 1);
    EXPECT_NE(log.find("S : 1\r\n" + kept + " [... cut: " + std::to_string(message.size()) + " bytes in all]\r\n"),
              std::string::npos);
    EXPECT_TRUE(PoprawnyUtf8(log));
}

} // namespace
