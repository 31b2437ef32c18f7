/*
 * Chooses, once per process, where roads run, and offers a one-request entry on top of that
 * choice. roadRunner holds both runners as function statics and fixes the choice from
 * readsInProcess() on its first call. InProcess runs each request on the calling thread, while
 * ThroughReaders hands the whole batch to runRoads. runThroughDoor wraps one request in
 * one-element lists and passes what the runner heard on to the calling thread's SkipRecord.
 */
#include "platform/readers/ReadingDoor.h"

namespace platform::readers {

namespace {

// Runs roads on the calling thread, as a reader would run them.
class InProcess final : public RoadRunner
{
public:
    std::vector<RoadResult> run(const std::vector<imaging::Request> &requests, const std::vector<int> &fds,
                                const std::function<bool()> &shouldStop) override
    {
        const auto stopped = [&] { return (shouldStop && shouldStop()) || ReaderStopScope::stopRequested(); };
        // A request without a matching descriptor, or a descriptor without a request, gets no
        // result.
        std::vector<RoadResult> results(std::min(requests.size(), fds.size()));
        for (size_t i = 0; i < results.size(); ++i) {
            if (stopped()) {
                results[i].stopped = true;
                continue;
            }
            // A fresh SkipRecord for each road keeps each result's heard fields to that road's
            // file alone.
            const SkipRecord heard;
            results[i].answer = imaging::runRoad(requests[i], fds[i], stopped);
            results[i].heard = heard.reason();
            results[i].heardPixels = heard.pixels();
        }
        return results;
    }
    bool gainsFromBatches() const override { return false; }
};

// Hands roads to readers of the pool.
class ThroughReaders final : public RoadRunner
{
public:
    std::vector<RoadResult> run(const std::vector<imaging::Request> &requests, const std::vector<int> &fds,
                                const std::function<bool()> &shouldStop) override
    {
        return runRoads(requests, fds, shouldStop);
    }
    bool gainsFromBatches() const override { return true; }
};

} // namespace

RoadRunner &roadRunner()
{
    static InProcess inProcess;
    static ThroughReaders throughReaders;
    // Fixed on the first call; a later change in readsInProcess() does not switch runners.
    static RoadRunner &chosen = readsInProcess() ? static_cast<RoadRunner &>(inProcess) : throughReaders;
    return chosen;
}

RoadResult runThroughDoor(const imaging::Request &request, int fd, const std::function<bool()> &shouldStop)
{
    std::vector<RoadResult> results = roadRunner().run({request}, {fd}, shouldStop);
    RoadResult result = std::move(results.front());
    SkipRecord::hear(result.heard, result.heardPixels);
    return result;
}

} // namespace platform::readers
