#pragma once
// The week's schedule: blocks that never overlap, a block past midnight
// counting on the next day too. Outside every block the player is silent.
#include "player/ScheduleBlock.h"

#include <cstddef>
#include <optional>
#include <vector>

// What an edit did: done, or refused with the reason; an overlap names the
// block met by its index in Blocks().
struct ScheduleEdit {
    enum class Result { Done, Invalid, Overlaps, NoSuchBlock };
    Result result = Result::Done;
    std::size_t blockMet = 0; // with Overlaps only

    explicit operator bool() const { return result == Result::Done; }
};

// A block occurrence in force at a moment of the week: the block and the
// weekday (0 Monday) it started on, which is the day before for the part
// of a block past midnight.
struct ScheduleOccurrence {
    std::size_t block = 0;
    int startWeekday = 0;
};

// The next moment of the week at which what plays changes, and what plays
// from then (none: silence).
struct ScheduleBoundary {
    int weekday = 0;
    int minute = 0;
    std::optional<std::size_t> block;
};

class Schedule {
public:
    Schedule() = default;

    const std::vector<ScheduleBlock>& Blocks() const { return m_blocks; }
    bool IsEmpty() const { return m_blocks.empty(); }

    // Each refuses an invalid block, or one meeting another, and then
    // leaves the schedule as it was.
    ScheduleEdit Add(const ScheduleBlock& block);
    ScheduleEdit Replace(std::size_t index, const ScheduleBlock& block);
    ScheduleEdit Remove(std::size_t index);
    // The block of Blocks() the given one would overlap, ignoring the one at
    // index except (the block being edited).
    std::optional<std::size_t> FindOverlap(const ScheduleBlock& block,
                                           std::optional<std::size_t> except = std::nullopt) const;

    // The block in force at that minute of that weekday (0 Monday).
    std::optional<ScheduleOccurrence> OccurrenceAt(int weekday, int minute) const;
    // The first change strictly after that minute, within a week; none
    // when the schedule is empty.
    std::optional<ScheduleBoundary> NextBoundary(int weekday, int minute) const;
    // Minutes since the last change at or before that minute, 0 when it
    // changes then; none when the schedule is empty.
    std::optional<int> MinutesSinceBoundary(int weekday, int minute) const;

private:
    std::vector<int> Edges() const;
    std::vector<ScheduleBlock> m_blocks;
};
