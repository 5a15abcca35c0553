#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "residents/OdczytKodow.h"

// Stands in for the capture dialogs while it lives: each entry answers with
// the next scripted read (nothing scripted, or nullopt: cancelled) and
// records what it was asked.
class ScriptedCapture {
public:
    // The kind, the code, the counter and the validity period.
    using Read = KodOdczytany;
    struct Call {
        int kind;              // as handed in; -1 for a transponder
        bool skipDeviceCheck;
        QWidget* owner;
    };
    // How the operator closes a capture that read a code: "&Dodaj kolejny"
    // ticked or not, and "&OK" or "&Kolejny użytkownik" (ok false).
    struct Closing {
        bool ticked;
        bool ok;
    };

    ScriptedCapture() {
        UstawOdczytyKodow({[this](QWidget* owner) -> std::unique_ptr<OdczytIdentyfikatora> {
                               return std::make_unique<Reader>(*this, owner);
                           },
                           [this](QWidget* owner) -> std::unique_ptr<OdczytTranspondera> {
                               return std::make_unique<Keypad>(*this, owner);
                           }});
    }
    ~ScriptedCapture() { UstawOdczytyKodow({}); }
    ScriptedCapture(const ScriptedCapture&) = delete;
    ScriptedCapture& operator=(const ScriptedCapture&) = delete;

    std::deque<std::optional<Read>> reads;
    std::deque<std::optional<std::string>> transponders;
    // One per capture that read a code, in order; none left: as the caller
    // set the tick, closed with "&OK".
    std::deque<Closing> closings;
    std::vector<Call> calls;

private:
    template <class T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
        if (answers.empty())
            return std::nullopt;
        std::optional<T> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    // The options are kept as the real captures keep them.
    template <class Base>
    class Options : public Base {
    public:
        void UstawKolejny(bool) override {}
        void UstawNieZamykaj(bool) override {}
        void UstawCBIdentWiele(bool ticked, bool) override { many_ = ticked; }
        bool CBIdentWiele() const override { return many_; }
        bool ZamknietoOk() const override { return ok_; }

    protected:
        void Close(ScriptedCapture& script) {
            if (script.closings.empty())
                return;
            many_ = script.closings.front().ticked;
            ok_ = script.closings.front().ok;
            script.closings.pop_front();
        }

    private:
        bool many_ = false;
        bool ok_ = true;
    };

    class Reader : public Options<OdczytIdentyfikatora> {
    public:
        Reader(ScriptedCapture& script, QWidget* owner) : script_(script), owner_(owner) {}
        bool OdczytajZOkresem(int& kind, std::string& code, std::int32_t& counter, bool skip, DataCzas& from,
                              DataCzas& to) override {
            script_.calls.push_back({kind, skip, owner_});
            const auto read = Next(script_.reads);
            if (!read)
                return false;
            kind = read->rodzaj;
            code = read->kod;
            counter = read->licznik;
            from = read->od;
            to = read->do_;
            this->Close(script_);
            return true;
        }
        bool Odczytaj(int& kind, std::string& code, std::int32_t& counter, bool skip) override {
            DataCzas from{}, to{};
            return OdczytajZOkresem(kind, code, counter, skip, from, to);
        }
        bool Szukaj(int& kind, std::string& code, std::int32_t& counter, bool skip) override {
            return Odczytaj(kind, code, counter, skip);
        }

    private:
        ScriptedCapture& script_;
        QWidget* owner_;
    };

    class Keypad : public Options<OdczytTranspondera> {
    public:
        Keypad(ScriptedCapture& script, QWidget* owner) : script_(script), owner_(owner) {}
        bool Odczytaj(std::string& code, bool skip) override {
            script_.calls.push_back({-1, skip, owner_});
            const auto read = Next(script_.transponders);
            if (!read)
                return false;
            code = *read;
            this->Close(script_);
            return true;
        }
        bool Szukaj(std::string& code, bool skip) override { return Odczytaj(code, skip); }

    private:
        ScriptedCapture& script_;
        QWidget* owner_;
    };
};
