#pragma once
#include "stream/OggPage.h"

#include <cstddef>
#include <memory>

// Plays a channel's cache from its oldest page on, and again from the oldest
// after the newest. Used by one thread at a time.
class CacheReader {
public:
    enum class Step {
        Page,      // a page was given
        NeedsLoad, // call Load, then Next again
        Nothing,   // the cache holds no audio to play
    };

    virtual ~CacheReader() = default;
    // The next page; jump tells that it does not follow the one given before
    // (a new segment, or the loop).
    virtual Step Next(OggPage* page, bool* jump) = 0;
    // Does what Next asked for, which may take a while (a file read); called
    // without holding any lock that the fetcher needs.
    virtual void Load() {}
};

// The recent pages of one channel, kept in segments cut at page boundaries,
// each beginning with a copy of its chain's header pages so that it plays on
// its own. Safe to use from several threads.
class ChannelCache {
public:
    virtual ~ChannelCache() = default;
    // The pages of the stream in order, each tagged as a header page of its
    // chain or not; a chain's header pages come first. Never waits for a disk.
    virtual void Add(const OggPage& page, bool header) = 0;
    // Pages were left out: the next page that begins a packet begins a segment.
    virtual void Break() = 0;
    // True when there may be audio to play.
    virtual bool HasAudio() const = 0;
    // True when there is audio that plays; may read files to make sure.
    virtual bool CheckAudio() { return HasAudio(); }
    virtual std::size_t Bytes() const = 0;
    virtual std::unique_ptr<CacheReader> ReadFromOldest() const = 0;
};
