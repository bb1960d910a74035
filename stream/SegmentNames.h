#pragma once
#include <cstdint>
#include <string>

// The names in a segment store: a channel's, made from its address so that
// nothing of the address can be read from it, and a segment file's, made from
// the segment's id.
namespace SegmentNames {

// From the channel's address without user information.
std::string Channel(const std::string& url);
bool IsChannel(const std::string& name);
std::string File(std::uint64_t segment);
// False for any name that is not a segment file's.
bool ParseFile(const std::string& name, std::uint64_t* segment);

} // namespace SegmentNames
