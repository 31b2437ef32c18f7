#pragma once

// The one door every road of the program goes through (ImageSource, VideoContainer, VideoFrames):
// whether a road runs in a reader process or in this process is decided here, once for the
// program, and nowhere else. Both ways run the same function of the decoding folder
// (imaging::runRoad) on the same checked descriptor.

#include "platform/imaging/Roads.h"
#include "platform/readers/ReaderPool.h"

#include <functional>

namespace platform::readers {

// Runs roads somewhere.
class RoadRunner
{
public:
    virtual ~RoadRunner() = default;
    // Runs `request` on the file open at `fd` (checked by the caller), asking `shouldStop` (may be
    // empty) and the thread's ReaderStopScope.
    virtual RoadResult run(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop) = 0;
};

// The runner in force: this process when readsInProcess(), else the pool of readers.
RoadRunner &roadRunner();

// roadRunner().run(request, fd, shouldStop).
RoadResult runThroughDoor(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop);

} // namespace platform::readers
