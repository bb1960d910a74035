#pragma once
// One block of the week's schedule: on the chosen weekdays, from the start
// minute to the end minute of the day, one channel plays at one volume.

namespace schedule {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kDaysPerWeek = 7;
constexpr int kMinutesPerWeek = kDaysPerWeek * kMinutesPerDay;
constexpr int kChannelCount = 10;

// Weekdays from Monday (0) to Sunday (6), as the bits of ScheduleBlock::weekdays.
constexpr unsigned WeekdayBit(int weekday)
{
    return 1u << weekday;
}
constexpr unsigned kAllWeekdays = (1u << kDaysPerWeek) - 1;

} // namespace schedule

struct ScheduleBlock {
    unsigned weekdays = 0; // schedule::WeekdayBit of each day the block starts on
    int startMinute = 0;   // of the day, 0..1439
    // Of the day, 0..1439. At or before the start the block runs past
    // midnight and ends on the next day; it never equals the start.
    int endMinute = 0;
    int channel = 0;  // row of the channel catalogue, 0..9
    int volume = 100; // 0..100

    // Minutes the block lasts, 1..1439.
    int Length() const
    {
        const int length = (endMinute - startMinute) % schedule::kMinutesPerDay;
        return length <= 0 ? length + schedule::kMinutesPerDay : length;
    }
    // Every field in its range and a length of at least a minute.
    bool IsValid() const
    {
        return weekdays != 0 && (weekdays & ~schedule::kAllWeekdays) == 0 && startMinute >= 0
            && startMinute < schedule::kMinutesPerDay && endMinute >= 0 && endMinute < schedule::kMinutesPerDay
            && endMinute != startMinute && channel >= 0 && channel < schedule::kChannelCount && volume >= 0
            && volume <= 100;
    }
    bool operator==(const ScheduleBlock& o) const
    {
        return weekdays == o.weekdays && startMinute == o.startMinute && endMinute == o.endMinute
            && channel == o.channel && volume == o.volume;
    }
    bool operator!=(const ScheduleBlock& o) const { return !(*this == o); }
};
