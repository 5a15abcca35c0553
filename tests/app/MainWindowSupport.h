/*
 * Test helpers for the main window, each hooking global state in its constructor and clearing it
 * in its destructor. ScriptedLogins installs a modal executor through UstawWykonawceModalnego that
 * fills the login and password-change dialogs from queues, hands every other dialog to an optional
 * callback and records each dialog's object name. RecordingSounds keeps the file playing now and a
 * log of play and stop requests. StandInWindows registers one factory per window kind through
 * UstawFabrykeOkna, and every window those factories build appends "Kind:Call" lines to the log
 * the registry object owns. Copying is deleted in both installers because their installed lambdas
 * capture this.
 */
#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Dzwieki.h"
#include "app/Modalnie.h"
#include "app/OknoPodgladu.h"
#include "app/UnitLogowanie.h"
#include "tests/support/ScriptedDialogs.h"

// Answers the login and password dialogs from a script while it lives; a
// dialog without a scripted answer is cancelled, and every other dialog
// goes to `others` (cancelled without one). Records which dialogs were
// shown.
class ScriptedLogins {
public:
    struct Login {
        std::string name, password;
    };
    struct PasswordChange {
        std::string current, fresh, again;
    };

    // The executor runs instead of the dialog's exec. Each login or change dialog pops exactly one
    // queue entry, whether it answers or cancels, so queue entries line up one to one with the
    // dialogs shown. The name is recorded before the kind is checked, so shown lists every dialog,
    // including those passed to others.
    ScriptedLogins() {
        UstawWykonawceModalnego([this](QDialog& dialog) {
            shown.push_back(dialog.objectName().toStdString());
            if (auto* login = dynamic_cast<TFormLogowanie*>(&dialog)) {
                // An empty queue or a nullopt front cancels without touching the edits. Pop on an
                // empty queue does nothing, so a dialog beyond the script consumes nothing.
                if (logins.empty() || !logins.front())
                    return Pop(logins), int(QDialog::Rejected);
                // The front is read for both fields before Pop, because Pop destroys the entry.
                login->EditUzytkownik->setText(QString::fromStdString(logins.front()->name));
                login->EditHaslo->setText(QString::fromStdString(logins.front()->password));
                Pop(logins);
                return int(QDialog::Accepted);
            }
            if (auto* change = dynamic_cast<TFormZmianaHasla*>(&dialog)) {
                if (changes.empty() || !changes.front())
                    return Pop(changes), int(QDialog::Rejected);
                change->EditAktualneHaslo->setText(QString::fromStdString(changes.front()->current));
                change->EditNoweHaslo->setText(QString::fromStdString(changes.front()->fresh));
                change->EditNoweHaslo2->setText(QString::fromStdString(changes.front()->again));
                Pop(changes);
                return int(QDialog::Accepted);
            }
            // Any other dialog class goes to `others` when one is set. A test can make `others`
            // call dialog.exec() so the real dialog runs.
            return others ? others(dialog) : int(QDialog::Rejected);
        });
    }
    // Clears the executor set in the constructor, whose lambda holds this and must not outlive the
    // object.
    ~ScriptedLogins() { UstawWykonawceModalnego(nullptr); }
    // A copy would share the hook that points at the original, and its destructor would clear that
    // hook while the original still lives.
    ScriptedLogins(const ScriptedLogins&) = delete;
    ScriptedLogins& operator=(const ScriptedLogins&) = delete;

    // nullopt: the operator cancels.
    std::deque<std::optional<Login>> logins;
    // The same rule as logins, but for the password-change dialog: the fields are current, fresh
    // and again, and nullopt cancels.
    std::deque<std::optional<PasswordChange>> changes;
    // Object names of every dialog the executor saw, in the order they were shown.
    std::vector<std::string> shown;
    std::function<int(QDialog&)> others;

private:
    template <class T>
    static void Pop(std::deque<T>& d) {
        if (!d.empty())
            d.pop_front();
    }
};

// The sound card: what plays now, and every request.
class RecordingSounds : public OdtwarzaczDzwiekow {
public:
    // A second play replaces the first with no stop logged in between, so requests shows the exact
    // order the main window used.
    void Odtwarzaj(const QString& file) override {
        playing = file.toStdString();
        requests.push_back("play " + *playing);
    }
    // Resets playing to nullopt, which tests compare against to see that nothing plays.
    void Zatrzymaj() override {
        playing.reset();
        requests.push_back("stop");
    }
    std::optional<std::string> playing;
    std::vector<std::string> requests;
};

// A live window that records the main window's calls as "Kind:Call".
class StandInWindow : public QWidget, public OknoPodgladu {
public:
    // The log is held by reference and must outlive the window. The factories below pass
    // StandInWindows::log.
    StandInWindow(std::string kind, std::vector<std::string>& log) : kind_(std::move(kind)), log_(log) {}
    QWidget* Widget() override { return this; }
    void Odswiez() override { Record("Odswiez"); }
    void UstawWiersze() override { Record("UstawWiersze"); }
    void Przeladuj() override { Record("Przeladuj"); }
    void OdswiezZdarzenia() override { Record("OdswiezZdarzenia"); }
    void OdswiezKarte(int com, int address) override {
        Record("OdswiezKarte " + std::to_string(com) + " " + std::to_string(address));
    }
    // These return the fields first and end, which tests set to choose the row range the main
    // window treats as visible.
    int PierwszyWidoczny() const override { return first; }
    int KoniecWidocznych() const override { return end; }
    int first = 0, end = 0;

private:
    void Record(const std::string& call) { log_.push_back(kind_ + ":" + call); }
    std::string kind_;
    std::vector<std::string>& log_;
};

// Factories of stand-in windows for every kind while it lives.
class StandInWindows {
public:
    // Each factory captures the kind's name by value and this for the shared log, so every window
    // built while this object lives writes into log.
    StandInWindows() {
        for (const auto& [kind, name] : Names())
            UstawFabrykeOkna(kind, [this, name = name] { return new StandInWindow(name, log); });
    }
    // Walks the same map as the constructor, so every factory registered there is reset.
    ~StandInWindows() {
        for (const auto& [kind, name] : Names())
            UstawFabrykeOkna(kind, nullptr);
    }
    StandInWindows(const StandInWindows&) = delete;
    StandInWindows& operator=(const StandInWindows&) = delete;

    // A function-local static, built once on the first call. It names all twelve kinds that get a
    // factory.
    static const std::map<RodzajOkna, std::string>& Names() {
        static const std::map<RodzajOkna, std::string> names = {
            {RodzajOkna::Zdarzenia, "Zdarzenia"},   {RodzajOkna::ZdarzeniaAktywne, "ZdarzeniaAktywne"},
            {RodzajOkna::ZdarzeniaCentrali, "ZdarzeniaCentrali"},
            {RodzajOkna::Wejscia, "Wejscia"},       {RodzajOkna::Wyjscia, "Wyjscia"},
            {RodzajOkna::Bramy, "Bramy"},           {RodzajOkna::Przejazdy, "Przejazdy"},
            {RodzajOkna::Przyciski, "Przyciski"},   {RodzajOkna::Czytniki, "Czytniki"},
            {RodzajOkna::Diagnostyka, "Diagnostyka"}, {RodzajOkna::Wizualizacja, "Wizualizacja"},
            {RodzajOkna::MiejscaParkingowe, "MiejscaParkingowe"},
        };
        return names;
    }

    std::vector<std::string> log;
};

