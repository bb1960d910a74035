#include "player/ScheduleFollower.h"

#include "player/LocalWeekTime.h"

namespace {

constexpr std::time_t kSecondsPerMinute = 60;

bool SameSound(const std::optional<ScheduleBlock>& a, const std::optional<ScheduleBlock>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->channel == b->channel && a->volume == b->volume;
}

} // namespace

std::optional<ScheduleFollower::InForce> ScheduleFollower::At(std::time_t moment) const
{
    const auto local = ReadLocalWeekTime(moment);
    if (!local)
        return std::nullopt;
    InForce state;
    if (const auto since = m_schedule.MinutesSinceBoundary(local->weekday, local->minute))
        state.boundary = local->day * schedule::kMinutesPerDay + local->minute - *since;
    if (const auto occurrence = m_schedule.OccurrenceAt(local->weekday, local->minute))
        state.block = m_schedule.Blocks()[occurrence->block];
    return state;
}

ScheduleAction ScheduleFollower::ActionFor(const InForce& state)
{
    if (!state.block)
        return {ScheduleAction::Kind::Stop};
    return {ScheduleAction::Kind::Play, state.block->channel, state.block->volume};
}

void ScheduleFollower::SetSchedule(const Schedule& schedule)
{
    m_schedule = schedule;
    // The boundary last seen, as the new schedule places it: an edit alone
    // is no boundary, so a person's action within the block still stands.
    if (m_last) {
        if (const auto rebased = At(m_lastMoment))
            m_last->boundary = rebased->boundary;
    }
}

ScheduleAction ScheduleFollower::Begin()
{
    m_held = false;
    m_lastMoment = m_clock.Now();
    m_last = At(m_lastMoment);
    return m_last ? ActionFor(*m_last) : ScheduleAction{};
}

ScheduleAction ScheduleFollower::Check()
{
    if (!m_last)
        return {};
    const std::time_t moment = m_clock.Now();
    const auto now = At(moment);
    if (!now)
        return {};
    const InForce last = *m_last;
    m_last = now;
    m_lastMoment = moment;
    if (now->boundary != last.boundary) {
        m_held = false;
        return ActionFor(*now);
    }
    // Within the same block only an edit of the schedule changes what plays.
    if (!m_held && !SameSound(now->block, last.block))
        return ActionFor(*now);
    return {};
}

std::optional<ScheduleBoundary> ScheduleFollower::NextChange() const
{
    const auto local = ReadLocalWeekTime(m_clock.Now());
    if (!local)
        return std::nullopt;
    return m_schedule.NextBoundary(local->weekday, local->minute);
}

std::optional<int> ScheduleFollower::SecondsToNextChange(int within) const
{
    const std::time_t now = m_clock.Now();
    const auto current = At(now);
    if (!current || !current->boundary)
        return std::nullopt;
    // What is in force changes only as a minute starts (zones are whole
    // minutes off UTC), so only those moments are looked at.
    const std::time_t intoMinute = ((now % kSecondsPerMinute) + kSecondsPerMinute) % kSecondsPerMinute;
    for (std::time_t moment = now - intoMinute + kSecondsPerMinute; moment - now <= within;
         moment += kSecondsPerMinute) {
        const auto then = At(moment);
        if (then && then->boundary != current->boundary)
            return static_cast<int>(moment - now);
    }
    return std::nullopt;
}
