#pragma once

// The one door every road of the program goes through (ImageSource, VideoContainer, VideoFrames):
// whether a road runs in a reader process or in this process is decided here, once for the
// program, and nowhere else. Both ways run the same function of the decoding folder
// (imaging::runRoad) on the same checked descriptor.

#include "platform/imaging/Roads.h"
#include "platform/readers/ReaderPool.h"

#include <functional>
#include <vector>

namespace platform::readers {

// Runs roads somewhere.
class RoadRunner
{
public:
    virtual ~RoadRunner() = default;
    // Runs `requests` in their order, each on the file open at the descriptor in the same place of
    // `fds` (checked by the caller), asking `shouldStop` (may be empty) and the thread's
    // ReaderStopScope. What a SkipRecord would have heard of each file is in its result's `heard`.
    virtual std::vector<RoadResult> run(const std::vector<imaging::Request> &requests, const std::vector<int> &fds,
                                        const std::function<bool()> &shouldStop) = 0;
    // True when running several requests at once costs less than running them one by one.
    virtual bool gainsFromBatches() const = 0;
};

// The runner in force: this process when readsInProcess(), else the pool of readers.
RoadRunner &roadRunner();

// Runs one road through the runner in force; the thread's SkipRecord hears what it heard.
RoadResult runThroughDoor(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop);

} // namespace platform::readers
