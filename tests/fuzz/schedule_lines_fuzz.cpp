// Any bytes as the schedule's lines in the settings file: they read without
// fault, what is kept has no overlaps, and it is written so that it reads
// again whole and writes the same.
#include "FuzzCheck.h"
#include "player/ScheduleText.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    const ScheduleReading read = ReadScheduleLines(lines);
    Require(read.schedule.Blocks().size() + read.problems.size() == lines.size());
    const std::vector<std::string> written = WriteScheduleLines(read.schedule);
    const ScheduleReading readAgain = ReadScheduleLines(written);
    Require(readAgain.problems.empty());
    Require(WriteScheduleLines(readAgain.schedule) == written);
    return 0;
}
