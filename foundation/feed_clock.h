#pragma once
// The feed's clock as its flights agree on it. Every report carries the feed's time stamp, and for
// a professional user that time is the program's clock (a replay of another day gives parked
// aircraft and learned stands that day and slot). One flight's stamps can lie far off all the
// others (a capture of Oakland County opens with eight flights stamped nine hours ahead of the
// rest; an aircraft stamped a day ahead among a recording's traffic moved a Monday afternoon to
// Tuesday evening, and the stands learned in that run were stored under it). So the clock is the
// median of the latest report times of the flights still reporting, one vote a flight however
// often it reports, and it moves only where most of them agree: no single flight moves it, a
// replay of another date moves it with its flights. A flight votes once it has reported more than
// once: a new made-up id every 2 s, each heard once and stamped an hour ahead, held the clock an
// hour ahead of ten real flights for as long as it went on.
//
// The clock decides no report's fate: a flight whose stamps lie off the others' (a source that
// runs minutes late) is still a flight the user expects to see. What keeps one stray stamp from
// upsetting a flight's own motion is that flight's own run of stamps (traffic/flights/report_clock.h).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qtr {

// How far from their median the flights' report times may lie and still agree on one clock (s).
// The feed's stragglers trail the newest reports by a minute at most, and a flight's stamps run up
// to a minute and a half ahead of the median (59 s behind and 82 s ahead in the captures of Los
// Angeles and Oakland County); a slot of the day lasts half an hour.
inline constexpr double reportTimeTolerance = 300.0;

// The latest report times of the flights still reporting, and the clock they agree on.
class FeedClockVotes {
public:
    // More flights than the feed brings to any region: a flood of made-up ids gives way to itself.
    static constexpr std::size_t mostVoters = 2048;

    // Notes the flight's report time as its vote, in place of its last one. Each vote is carried
    // on by the PC's steady clock (steadySeconds) from when it was cast: the votes of flights
    // reporting every few seconds are seconds old, and after a pause of the feed its reports
    // resume at its own time, not where it paused.
    void note(std::uint32_t flightId, double reportTime, double steadySeconds);
    // Seconds since 1970 UTC the flights agree on, carried on to the moment; none until two do.
    std::optional<double> agreedAt(double steadySeconds) const;
    // The same at the last vote noted.
    std::optional<double> agreed() const { return agreed_; }
    // How many flights are heard (their votes have not lapsed at the last count), those heard once
    // too: they count only once heard again.
    std::size_t voting() const { return votes_.size(); }

private:
    struct Vote {
        double reportTime = 0;
        double heardAt = 0;      // s of the steady clock
        double interval = 0;     // s between its reports as heard, 0 until it reported twice
        bool heardAgain = false; // a second report of the flight came: its vote counts
    };
    // A flight that left the feed votes no more: after three of its own report intervals of
    // silence (a minute for one heard once), so that a flight reporting every second lapses within
    // seconds and one on the ground reporting every half minute stays.
    static bool lapsed(const Vote& vote, double steadySeconds);
    void count(double steadySeconds);
    // The median of the votes of flights heard again, carried on to the moment, when more than
    // half of them (and two at least) lie within the tolerance of it.
    std::optional<double> majorityMedian(double steadySeconds);

    std::unordered_map<std::uint32_t, Vote> votes_;
    std::vector<double> times_; // reused by each count
    std::optional<double> agreed_;
    double agreedAtSteady_ = 0;
    std::optional<double> countedAt_;
};

// The reader's (every parsed line votes); guarded inside noteReportTime, agreedFeedTimeNow and
// resetFeedClock, so that the worker may ask while the reader notes.
extern FeedClockVotes feedClockVotes;
// The clock the flights agree on (seconds since 1970 UTC) at the last vote, 0 while they agree on
// none: what the program clock follows for a professional user. Read by any thread.
extern std::atomic<double> agreedFeedTime;

// Notes a parsed line's time for its flight and publishes the clock the flights agree on.
void noteReportTime(std::uint32_t flightId, double reportTime);
// The agreed clock carried on to this moment; none while the flights agree on none.
std::optional<double> agreedFeedTimeNow();
// A new feed connection or run: no votes, no agreed clock.
void resetFeedClock();

} // namespace qtr
