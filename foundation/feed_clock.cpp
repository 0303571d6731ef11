#include "foundation/feed_clock.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/report_copies.h"
#include "foundation/time_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace qtr {

FeedClockVotes feedClockVotes;
std::atomic<double> agreedFeedTime{0.0};

namespace {

std::mutex feedClockMutex;

// A flight heard once has no interval of its own yet.
constexpr double lapseOfOneReportSeconds = 60.0;
constexpr double shortestLapseSeconds = 3.0;
constexpr double longestLapseSeconds = 120.0;
constexpr double intervalsOfSilence = 3.0;
// Once the flights agree on a clock, the votes are counted again at most this often: a datagram
// comes for every flight every few seconds, and a count sorts every flight's vote. Until then every
// vote counts them, so that the first agreement comes with the vote that makes it.
constexpr double countEverySeconds = 0.5;

double steadySecondsNow() { return std::chrono::duration<double>(clock().steadyNow().time_since_epoch()).count(); }

} // namespace

bool FeedClockVotes::lapsed(const Vote& vote, double steadySeconds)
{
    const double lapse = vote.interval > 0.0
                             ? std::clamp(intervalsOfSilence * vote.interval, shortestLapseSeconds, longestLapseSeconds)
                             : lapseOfOneReportSeconds;
    return steadySeconds - vote.heardAt > lapse;
}

std::optional<double> FeedClockVotes::majorityMedian(double steadySeconds)
{
    times_.clear();
    for (const auto& [id, vote] : votes_)
        if (vote.heardAgain) times_.push_back(vote.reportTime + (steadySeconds - vote.heardAt));
    if (times_.size() < 2) return std::nullopt;
    const auto middle = times_.begin() + static_cast<std::ptrdiff_t>((times_.size() - 1) / 2);
    std::nth_element(times_.begin(), middle, times_.end());
    const double median = *middle;
    const auto agreeing = static_cast<std::size_t>(std::count_if(
        times_.begin(), times_.end(), [median](double t) { return std::fabs(t - median) <= reportTimeTolerance; }));
    if (agreeing < 2 || 2 * agreeing <= times_.size()) return std::nullopt;
    return median;
}

void FeedClockVotes::count(double steadySeconds)
{
    std::erase_if(votes_, [steadySeconds](const auto& entry) { return lapsed(entry.second, steadySeconds); });
    countedAt_ = steadySeconds;
    if (const std::optional<double> median = majorityMedian(steadySeconds)) {
        agreed_ = median;
        agreedAtSteady_ = steadySeconds;
    }
}

void FeedClockVotes::note(std::uint32_t flightId, double reportTime, double steadySeconds)
{
    if (!std::isfinite(reportTime)) return;
    auto vote = votes_.find(flightId);
    if (vote == votes_.end()) {
        if (votes_.size() >= mostVoters) count(steadySeconds);
        if (votes_.size() >= mostVoters)
            votes_.erase(std::min_element(votes_.begin(), votes_.end(), [](const auto& a, const auto& b) {
                return a.second.heardAt < b.second.heardAt;
            }));
        vote = votes_.emplace(flightId, Vote{reportTime, steadySeconds, 0.0, false}).first;
    } else {
        Vote& v = vote->second;
        // Copies of one report (the captures repeat lines) are no measure of how often it reports.
        if (const double gap = steadySeconds - v.heardAt; !withinCopiesTime(gap))
            v.interval = v.interval > 0.0 ? (v.interval + gap) / 2.0 : gap;
        // A second report of the flight: a stamp of its own, not a copy of the last one sent again at once.
        if (v.interval > 0.0 || !withinCopiesTime(reportTime - v.reportTime)) v.heardAgain = true;
        v.reportTime = reportTime;
        v.heardAt = steadySeconds;
    }
    if (!agreed_ || !countedAt_ || steadySeconds - *countedAt_ >= countEverySeconds) count(steadySeconds);
}

std::optional<double> FeedClockVotes::agreedAt(double steadySeconds) const
{
    if (!agreed_) return std::nullopt;
    return *agreed_ + (steadySeconds - agreedAtSteady_);
}

void noteReportTime(std::uint32_t flightId, double reportTime)
{
    const double steadySeconds = steadySecondsNow();
    std::lock_guard lock(feedClockMutex);
    const double before = agreedFeedTime.load();
    feedClockVotes.note(flightId, reportTime, steadySeconds);
    const double agreed = feedClockVotes.agreedAt(steadySeconds).value_or(0.0);
    agreedFeedTime.store(agreed);
    // A jump (a replay of another date, or the first agreement) is said; the clock's steady
    // advance is not.
    if (std::fabs(agreed - before) > reportTimeTolerance && std::fabs(agreed) < 1e11) {
        static RepeatLimitedLog jumpLog;
        jumpLog.write("feed clock moved",
                      fmt::format("the flights agree on the feed's clock: {} UTC", timeToText(std::llround(agreed))));
    }
}

std::optional<double> agreedFeedTimeNow()
{
    const double steadySeconds = steadySecondsNow();
    std::lock_guard lock(feedClockMutex);
    return feedClockVotes.agreedAt(steadySeconds);
}

void resetFeedClock()
{
    std::lock_guard lock(feedClockMutex);
    feedClockVotes = {};
    agreedFeedTime.store(0.0);
}

} // namespace qtr
