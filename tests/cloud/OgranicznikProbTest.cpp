/*
 * Checks OgranicznikProb, which counts refused attempts per address within a sliding window and
 * stops an address for a while once the limit is reached. It also remembers tokens the cloud
 * accepted, so these are checked even from a stopped address. A hand-moved clock gives each step
 * an exact time. The first test runs tables of refusals, acceptances and checks; the second drives
 * the address and token tables past their caps, also from four threads; the third checks which
 * accepted token gives up its place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/OgranicznikProb.h"

namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand; any thread may read it or move it on.
class ManualClock {
public:
    // The returned clock keeps a pointer to this object, so the ManualClock must outlive every
    // limiter given its clock; the time read is the fixed start plus ms_.
    OgranicznikProb::Zegar zegar() {
        return [this] { return start_ + std::chrono::milliseconds(ms_.load()); };
    }
    // set moves to an absolute time and advance adds atomically, so threads moving the clock
    // together lose no step.
    void set(std::chrono::milliseconds t) { ms_ = t.count(); }
    void advance(std::chrono::milliseconds d) { ms_ += d.count(); }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> ms_{0};
};

// One step of a case. expected means a stop for a refusal and an allowed check for a question; it
// is unused for an acceptance.
struct Step {
    enum Kind { Refused, Accepted, Asked } kind;
    int at; // seconds from the start
    std::string adres;
    std::string token;
    // Refused: this refusal stops the address. Asked: the cloud may check the token.
    bool expected;
};

Step refused(int at, std::string adres, bool stops, std::string token = "guess") {
    return {Step::Refused, at, std::move(adres), std::move(token), stops};
}
Step accepted(int at, std::string token) { return {Step::Accepted, at, "", std::move(token), false}; }
Step asked(int at, std::string adres, bool allowed, std::string token = "guess") {
    return {Step::Asked, at, std::move(adres), std::move(token), allowed};
}

TEST(OgranicznikProbTest, RefusalsStopAnAddressForAWhile) {
    // The stop is shorter than the window, so a test cannot pass by mixing them up.
    const OgranicznikProb::Ustawienia ustawienia{.Limit = 3, .Okno = 60s, .Blokada = 30s};
    struct Case {
        std::string_view name;
        std::vector<Step> steps;
    };
    // In the first case the refusals at 0, 25 and 50 lie within 60 s, so the one at 50 stops A
    // until 80. In the second, by 70 the refusal at 0 has left the window, and only 40, 70 and 80
    // make three. In the fifth, the stop from 2 still holds at 31, and only the refusal at 35
    // stops A again, so the count restarted. In the sixth, the stop ends at 55, 30 s after the
    // refusal at 25.
    const Case cases[] = {
        {"the third refusal within the window stops the address until the stop has passed",
         {refused(0, "A", false), refused(25, "A", false), asked(30, "A", true), refused(50, "A", true),
          asked(50, "A", false, "another guess"), asked(79, "A", false), asked(80, "A", true)}},
        {"the window slides: the refusals of the last minute count",
         {refused(0, "A", false), refused(40, "A", false), refused(70, "A", false), refused(80, "A", true)}},
        {"refusals spaced wider than the window never stop it",
         {refused(0, "A", false), refused(61, "A", false), refused(122, "A", false), refused(183, "A", false),
          asked(183, "A", true)}},
        {"refusals never three within one window never stop it",
         {refused(0, "A", false), refused(31, "A", false), refused(62, "A", false), refused(93, "A", false),
          refused(124, "A", false), asked(124, "A", true)}},
        {"after the stop the count starts from zero and a new episode is reported",
         {refused(0, "A", false), refused(1, "A", false), refused(2, "A", true), asked(31, "A", false),
          refused(33, "A", false), refused(34, "A", false), refused(35, "A", true), asked(36, "A", false)}},
        {"a refusal during the stop lengthens it without a new episode",
         {refused(0, "A", false), refused(1, "A", false), refused(2, "A", true), refused(20, "A", false),
          refused(25, "A", false), asked(54, "A", false), asked(55, "A", true)}},
        {"a token the cloud accepted is checked even from a stopped address",
         {accepted(0, "resident"), refused(1, "A", false), refused(2, "A", false), refused(3, "A", true),
          asked(4, "A", true, "resident"), asked(4, "A", false)}},
        {"a remembered token the cloud later refuses is forgotten and counts as a guess",
         {accepted(0, "stolen"), refused(1, "A", false, "stolen"), refused(2, "A", false), refused(3, "A", true),
          asked(4, "A", false, "stolen")}},
        {"other addresses keep their own count",
         {refused(0, "A", false), refused(1, "A", false), refused(2, "A", true), asked(3, "B", true),
          refused(4, "B", false), refused(5, "B", false), asked(6, "B", true), asked(6, "A", false)}},
    };
    // Each case gets its own clock and limiter, so no count or stop passes from one case to the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        OgranicznikProb ogranicznik(ustawienia, clock.zegar());
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "at " << s.at << " s, " << s.adres << " with " << s.token);
            // set, not advance: at counts from the start of the case.
            clock.set(std::chrono::seconds(s.at));
            switch (s.kind) {
            case Step::Refused:
                EXPECT_EQ(ogranicznik.Odmowa(s.adres, s.token), s.expected) << "refusal";
                break;
            case Step::Accepted:
                // Every acceptance in these tables names user 1.
                ogranicznik.Przyjety(s.token, 1);
                break;
            case Step::Asked:
                EXPECT_EQ(ogranicznik.Dopuszcza(s.adres, s.token), s.expected) << "check allowed";
                break;
            }
        }
    }
}

// The caps are 16 addresses and 8 tokens. The address "stopped" is stopped first so each part can
// check that it survives.
TEST(OgranicznikProbTest, ItsTablesStayBoundedWhateverComes) {
    const OgranicznikProb::Ustawienia ustawienia{
        .Limit = 3, .Okno = 60s, .Blokada = 60s, .MaksAdresow = 16, .MaksTokenow = 8};
    ManualClock clock;
    OgranicznikProb ogranicznik(ustawienia, clock.zegar());
    const auto stop = [&](const std::string& adres) {
        ogranicznik.Odmowa(adres, "guess");
        ogranicznik.Odmowa(adres, "guess");
        return ogranicznik.Odmowa(adres, "guess");
    };
    ASSERT_TRUE(stop("stopped"));

    {
        SCOPED_TRACE("many accepted tokens: the most recently accepted are kept");
        // Each token has its own user, so recency decides. The last eight, token992 to token999,
        // are kept; accepting token992 again leaves token993 the oldest, so "one more" pushes that
        // token out.
        for (int i = 0; i < 1000; ++i)
            ogranicznik.Przyjety("token" + std::to_string(i), i + 1);
        EXPECT_EQ(ogranicznik.Tokeny(), 8u);
        ogranicznik.Przyjety("token992", 993); // accepted again: now the most recent
        ogranicznik.Przyjety("one more", 5000);
        EXPECT_EQ(ogranicznik.Tokeny(), 8u);
        EXPECT_TRUE(ogranicznik.Dopuszcza("stopped", "token992"));
        EXPECT_TRUE(ogranicznik.Dopuszcza("stopped", "one more"));
        EXPECT_FALSE(ogranicznik.Dopuszcza("stopped", "token993"));
        EXPECT_FALSE(ogranicznik.Dopuszcza("stopped", "token0"));
    }
    {
        SCOPED_TRACE("many addresses guessing at once push each other out, not the stopped one");
        std::size_t most = 0;
        for (int i = 0; i < 1000; ++i) {
            // 10 ms per address, so the 1000 refusals span 10 s, inside one window.
            clock.advance(10ms);
            ogranicznik.Odmowa("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), "guess");
            most = std::max(most, ogranicznik.Adresy());
        }
        EXPECT_EQ(most, 16u);
        EXPECT_EQ(ogranicznik.Adresy(), 16u);
        EXPECT_FALSE(ogranicznik.Dopuszcza("stopped", "guess"));
        // The newest address kept its count: two more refusals stop it.
        EXPECT_FALSE(ogranicznik.Odmowa("10.1.3.231", "guess"));
        EXPECT_TRUE(ogranicznik.Odmowa("10.1.3.231", "guess"));
    }
    {
        SCOPED_TRACE("entries whose window and stop have passed make room");
        // 200 s is past both the 60 s window and the 60 s stop of every entry, so after the next
        // refusal only the new address is left, and "stopped" is free again.
        clock.advance(200s);
        ogranicznik.Odmowa("192.168.0.1", "guess");
        EXPECT_EQ(ogranicznik.Adresy(), 1u);
        EXPECT_TRUE(ogranicznik.Dopuszcza("stopped", "guess"));
    }
    {
        SCOPED_TRACE("four threads at once");
        std::atomic<std::size_t> mostAdresow = 0, mostTokenow = 0;
        // Raises most to n unless it already holds as much; a failed compare_exchange_weak reloads
        // m, and the loop tries again.
        const auto remember = [](std::atomic<std::size_t>& most, std::size_t n) {
            for (std::size_t m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
            }
        };
        // The latch releases the four threads together, so they call the limiter at once.
        std::latch start(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < 20000; ++i) {
                    // 96 addresses and 48 tokens among the threads, time enough for stops to end.
                    const std::string adres = "10.2." + std::to_string(t) + "." + std::to_string(i % 24);
                    const std::string token = "t" + std::to_string(t) + "-" + std::to_string(i % 12);
                    clock.advance(100ms);
                    // Every fifth step accepts a token for a user numbered 1 to 48. Other steps
                    // refuse only while the address is allowed, so stops keep being made and
                    // ending.
                    if (i % 5 == 0)
                        ogranicznik.Przyjety(token, t * 12 + i % 12 + 1);
                    else if (ogranicznik.Dopuszcza(adres, token))
                        ogranicznik.Odmowa(adres, token);
                    remember(mostAdresow, ogranicznik.Adresy());
                    remember(mostTokenow, ogranicznik.Tokeny());
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_LE(mostAdresow.load(), 16u);
        EXPECT_LE(mostTokenow.load(), 8u);
        // Still working as before.
        EXPECT_TRUE(stop("192.168.0.2"));
        EXPECT_FALSE(ogranicznik.Dopuszcza("192.168.0.2", "guess"));
        ogranicznik.Przyjety("resident", 777);
        EXPECT_TRUE(ogranicznik.Dopuszcza("192.168.0.2", "resident"));
        EXPECT_LE(ogranicznik.Adresy(), 16u);
    }
}

// The places of the accepted tokens are shared by user: the user holding
// the most gives one up, whoever's token came in, so one user's many texts
// never take the place of another resident's only one; and a token is the
// user's the cloud named last for it until it is refused.
TEST(OgranicznikProbTest, AcceptedTokensAreTheirUsersAndTheUserHoldingTheMostGivesUpAPlace) {
    // Only MaksTokenow is set; the other settings keep their defaults.
    OgranicznikProb ogranicznik(OgranicznikProb::Ustawienia{.MaksTokenow = 6});
    // 0 stands for a token that is not remembered.
    const auto whose = [&](const std::string& token) { return ogranicznik.Uzytkownik(token).value_or(0); };
    for (int r = 1; r <= 3; ++r)
        ogranicznik.Przyjety("resident" + std::to_string(r), r);
    // Users 1 to 3 hold one token each and user 9 a hundred, so with 6 places user 9 keeps only
    // its latest three, many97 to many99.
    for (int i = 0; i < 100; ++i)
        ogranicznik.Przyjety("many" + std::to_string(i), 9);
    EXPECT_EQ(ogranicznik.Tokeny(), 6u);
    {
        SCOPED_TRACE("the other residents keep their places, the many their latest");
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(whose("resident" + std::to_string(r)), r);
        EXPECT_EQ(whose("many99"), 9);
        EXPECT_EQ(whose("many97"), 9);
        EXPECT_EQ(whose("many96"), 0);
    }
    {
        SCOPED_TRACE("a new resident takes a place of the user holding the most");
        // User 9 holds 3 tokens, the most, so its oldest, many97, goes.
        ogranicznik.Przyjety("resident4", 4);
        EXPECT_EQ(whose("resident4"), 4);
        EXPECT_EQ(whose("resident1"), 1);
        EXPECT_EQ(whose("many97"), 0);
        EXPECT_EQ(whose("many98"), 9);
    }
    {
        SCOPED_TRACE("among users holding as many, the one accepting gives up his own");
        // Counting the new token, user 1 would hold 2, as does user 9; on the tie, user 1 gives up
        // its own older token, resident1.
        ogranicznik.Przyjety("resident1-again", 1);
        EXPECT_EQ(whose("resident1-again"), 1);
        EXPECT_EQ(whose("resident1"), 0);
        EXPECT_EQ(whose("many98"), 9);
        EXPECT_EQ(whose("many99"), 9);
    }
    {
        SCOPED_TRACE("a token the cloud names another user for is that user's; a refusal forgets that token only");
        // many99 now counts for user 3, who also holds resident3; the refusal then drops many99
        // alone.
        ogranicznik.Przyjety("many99", 3);
        EXPECT_EQ(whose("many99"), 3);
        ogranicznik.Odmowa("A", "many99");
        EXPECT_EQ(whose("many99"), 0);
        EXPECT_EQ(whose("resident3"), 3);
        EXPECT_EQ(whose("many98"), 9);
    }
    {
        SCOPED_TRACE("with one each, the least recently accepted goes");
        // Five places are held, so resident5 fills the sixth. For resident6 each user holds one,
        // and resident2, the earliest accepted of those left, goes.
        ogranicznik.Przyjety("resident5", 5);
        ogranicznik.Przyjety("resident6", 6);
        EXPECT_EQ(ogranicznik.Tokeny(), 6u);
        EXPECT_EQ(whose("resident2"), 0);
        for (const int r : {3, 4, 5, 6})
            EXPECT_EQ(whose("resident" + std::to_string(r)), r);
    }
}

} // namespace
