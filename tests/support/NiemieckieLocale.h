#pragma once
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

// A C library locale whose decimal separator is ',' for the test's span:
// de_DE when the system has it, else made from the system's locale sources
// into a folder of the test's. Wlacz() is false, with the reason, when
// neither can be had.
class NiemieckieLocale {
public:
    bool Wlacz(std::string& powod) {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return true;
        folder_ = std::filesystem::path(::testing::TempDir()) / "niemieckie-locale";
        std::filesystem::create_directories(folder_);
        const std::string polecenie = "localedef -i de_DE -f ISO-8859-1 '" + (folder_ / "de_DE.ISO-8859-1").string() +
                                      "' >/dev/null 2>&1";
        if (std::system(polecenie.c_str()) != 0) {
            powod = "no German locale and none can be made (localedef, package locales)";
            return false;
        }
        setenv("LOCPATH", folder_.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.ISO-8859-1")) {
            powod = "the German locale made does not load";
            return false;
        }
        return true;
    }
    ~NiemieckieLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
};
