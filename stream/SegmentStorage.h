#pragma once
#include "stream/OggPage.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Where a segment store keeps the bytes of its segments: files under a cache
// folder, or memory. The store keeps the index (which segments there are, of
// which channel, how big, which go first) and calls in here under its own
// lock, all but Read; a storage calls the store's Listener back without any
// lock of its own held. A segment's bytes are its chain's header pages as
// given, then its audio pages numbered on from them.
class SegmentStorage {
public:
    // What the store hears of writes that are done after the call that asked
    // for them, on the storage's own thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Nothing more goes to the segment: it is complete in the storage.
        virtual void Closed(std::uint64_t segment) = 0;
        // The segment could not be made: nothing of it is kept.
        virtual void NotMade(std::uint64_t segment) = 0;
        // A page could not be added: the segment ends before it.
        virtual void NotWritten(std::uint64_t segment) = 0;
    };

    // What earlier runs left.
    struct Earlier {
        struct Segment {
            std::string channel;
            std::size_t bytes = 0;
        };
        std::set<std::string> channels;            // usable
        std::map<std::uint64_t, Segment> segments; // by id
    };

    enum class Reading {
        Ours,    // what is there, if anything; of no use, it may be removed
        Foreign, // not plainly ours: never removed, only forgotten
    };

    virtual ~SegmentStorage() = default;

    // Once, first.
    virtual Earlier Scan() = 0;
    // After the store has asked to remove what it does not keep of the
    // earlier runs; the listener is told of what happens from then on.
    virtual void Start(Listener* listener) = 0;
    // Makes room for the channel's segments; false when there can be none.
    virtual bool OpenChannel(const std::string& channel) = 0;

    // Each false when the storage cannot take it now.
    virtual bool Create(std::uint64_t segment, const std::string& channel, const std::vector<OggPage>& headers) = 0;
    virtual bool Write(std::uint64_t segment, const OggPage& page, std::uint32_t sequence) = 0;
    // True when the segment is complete at once; else the listener hears it.
    virtual bool Close(std::uint64_t segment) = 0;
    virtual void Remove(std::uint64_t segment, const std::string& channel) = 0;

    // The segment's bytes as far as they are there. May read a file.
    virtual Reading Read(const std::string& channel, std::uint64_t segment, std::vector<std::uint8_t>* bytes) const = 0;
    // Waits until everything handed in so far is done.
    virtual void Flush() = 0;
};
