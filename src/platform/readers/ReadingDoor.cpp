#include "platform/readers/ReadingDoor.h"

namespace platform::readers {

namespace {

// Runs a road on the calling thread, as a reader would run it.
class InProcess final : public RoadRunner
{
public:
    RoadResult run(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop) override
    {
        const auto stopped = [&] { return (shouldStop && shouldStop()) || ReaderStopScope::stopRequested(); };
        RoadResult result;
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        result.answer = imaging::runRoad(request, fd, stopped);
        return result;
    }
};

// Hands a road to a reader of the pool.
class ThroughReaders final : public RoadRunner
{
public:
    RoadResult run(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop) override
    {
        return readers::runRoad(request, fd, shouldStop);
    }
};

} // namespace

RoadRunner &roadRunner()
{
    static InProcess inProcess;
    static ThroughReaders throughReaders;
    static RoadRunner &chosen = readsInProcess() ? static_cast<RoadRunner &>(inProcess) : throughReaders;
    return chosen;
}

RoadResult runThroughDoor(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop)
{
    return roadRunner().run(request, fd, shouldStop);
}

} // namespace platform::readers
