#pragma once
#include <cstddef>
#include <string>

// Text the stream carries (a title), made fit for the desktop: control
// characters and broken UTF-8 dropped, line breaks and tabs made spaces, and
// no more than maxCharacters characters kept.
std::string CleanStreamText(const std::string& text, std::size_t maxCharacters = 256);
