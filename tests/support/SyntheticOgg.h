#pragma once
// Ogg pages made by hand for tests of what handles pages without decoding
// them: a Vorbis chain's header pages and audio pages with chosen granules.
#include "stream/OggPage.h"

#include <cstdint>
#include <vector>

using OggBytes = std::vector<std::uint8_t>;

// One page holding the packets given; the last one goes on into the next
// page when lastOpen is set.
OggPage MakeOggPage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, std::uint8_t flags,
                    const std::vector<OggBytes>& packets, bool lastOpen = false);

// The identification page and the comment-and-setup page of a Vorbis chain.
// setupByte tells chains apart that decode differently.
std::vector<OggPage> VorbisHeaderPages(std::uint32_t serial, std::uint32_t rate, std::uint8_t setupByte = 0);

// An audio page of one packet of the given size, beginning with the page's
// sequence number (AudioMark reads it back).
OggPage VorbisAudioPage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule,
                        std::size_t bytes = 1500);

std::uint32_t AudioMark(const OggPage& page);

OggBytes BytesOf(const std::vector<OggPage>& pages);
