/*
 * Checks that PracaWWatku turns anything its work function throws into a false answer. After the
 * failure the window must be enabled again, and exactly one new entry must appear in the exception
 * log, for a std::exception and for any other thrown value.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/ZapiszWyjatek.h"
#include "designer/PracaWWatku.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TestDataModule.h"

namespace {

class PracaWWatkuTest : public TestDataModule {
protected:
    void SetUp() override {
        // The Qt application is set up before the data module, because each case creates a
        // QWidget.
        TestApplication();
        TestDataModule::SetUp();
    }
    static std::string ExceptionLog() {
        // The whole log is read from the documents folder. A missing file gives an empty text.
        std::ifstream file(FolderDokumentow() + "/kandor_exception.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        // The search starts again one character after each match, so overlapping matches are
        // counted too.
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

} // namespace

// Whatever the work throws ends the work only: the answer is a failure, the
// window comes back and the log says so, also for what is no std::exception.
TEST_F(PracaWWatkuTest, AnythingTheWorkThrowsIsAFailureLoggedAndTheWindowComesBack) {
    struct Case {
        const char* name;
        std::function<bool(platform::db::Connection&)> praca;
        const char* logged;
    };
    const Case cases[] = {
        {"a std::exception", [](platform::db::Connection&) -> bool { throw std::runtime_error("praca padla"); },
         "praca padla"},
        {"something else", [](platform::db::Connection&) -> bool { throw 7; }, "unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget okno;
        // The log persists between cases and runs, so the test counts entries before and expects
        // exactly one more after.
        const int przed = Count(ExceptionLog(), "PracaWWatku");
        EXPECT_FALSE(PracaWWatku(okno, c.praca));
        EXPECT_TRUE(okno.isEnabled());
        const std::string log = ExceptionLog();
        EXPECT_EQ(Count(log, "PracaWWatku"), przed + 1);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}
