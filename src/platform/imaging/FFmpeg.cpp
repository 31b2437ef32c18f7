/*
 * Loads FFmpeg's four libraries at run time by the sonames of the major versions built against,
 * and resolves every function named in TWINSIFT_FFMPEG_FUNCTIONS into one static table. ffmpeg()
 * caches the result of the first attempt, success or null, for the life of the process.
 * ffmpegLoaded() reads an atomic flag that is set only after every symbol resolved, so asking it
 * never triggers a load.
 */
#include "platform/imaging/FFmpeg.h"

#include "platform/Log.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include <atomic>
#include <vector>

namespace platform::imaging {

namespace {

std::atomic<bool> loaded{false};

const FFmpeg *load()
{
    // Dependencies first; each stays loaded for the life of the process.
    static const char *const kLibraries[] = {
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    };
    std::vector<void *> handles;
    for (const char *library : kLibraries) {
        // With RTLD_LOCAL the symbols stay out of the global namespace, so they are reached only
        // through these handles with dlsym.
        void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = ::dlerror();
            logWarning(lcPlatform) << "Videos cannot be read: FFmpeg could not be loaded:" << (why ? why : library);
            return nullptr;
        }
        handles.push_back(handle);
    }
    // Searches the handles in load order, and the first library that defines the symbol wins.
    const auto find = [&](const char *symbol) -> void * {
        for (void *handle : handles)
            if (void *found = ::dlsym(handle, symbol))
                return found;
        logWarning(lcPlatform) << "Videos cannot be read: FFmpeg has no" << symbol;
        return nullptr;
    };
    static FFmpeg functions;
    bool complete = true;
// find runs for every name even after one fails, so each missing function gets its own line in the
// log.
#define TWINSIFT_FFMPEG_RESOLVE(name)                                                                                  \
    functions.name = reinterpret_cast<decltype(functions.name)>(find(#name));                                          \
    complete = complete && functions.name;
    TWINSIFT_FFMPEG_FUNCTIONS(TWINSIFT_FFMPEG_RESOLVE)
#undef TWINSIFT_FFMPEG_RESOLVE
    if (!complete)
        return nullptr;
    // Silences FFmpeg's own logging.
    functions.av_log_set_level(AV_LOG_QUIET);
    loaded = true;
    return &functions;
}

} // namespace

const FFmpeg *ffmpeg()
{
    // A function-local static initialises once, safely across threads, and a null result is kept
    // too, so a failed load is never retried.
    static const FFmpeg *const functions = load();
    return functions;
}

bool ffmpegLoaded()
{
    return loaded.load();
}

} // namespace platform::imaging
