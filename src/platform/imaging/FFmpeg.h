#pragma once

// FFmpeg, loaded the first time a video is read rather than with the program. Its libraries bring
// some ninety others with them, whose loading and set-up cost every process that maps them about
// 25 ms at its start, and make every fork of that process (a reader's) twice as slow; only video
// needs them. The program itself never maps them: a reader that reads video has them loaded by its
// parent before the fork (ReaderMain.cpp), and a road run in process loads them when first asked.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace platform::imaging {

#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
#define TWINSIFT_FFMPEG_SIDE_DATA(X) X(av_packet_side_data_get)
#else
#define TWINSIFT_FFMPEG_SIDE_DATA(X) X(av_stream_get_side_data)
#endif

// Every FFmpeg function the video roads call.
#define TWINSIFT_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(av_codec_is_decoder)                                                                                             \
    X(av_codec_iterate)                                                                                                \
    X(av_dict_free)                                                                                                    \
    X(av_dict_set)                                                                                                     \
    X(av_display_rotation_get)                                                                                         \
    X(av_find_best_stream)                                                                                             \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_image_alloc)                                                                                                  \
    X(av_log_set_level)                                                                                                \
    X(av_malloc)                                                                                                       \
    X(av_match_list)                                                                                                   \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_probe_input_buffer2)                                                                                          \
    X(av_read_frame)                                                                                                   \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_free_context)                                                                                           \
    X(avformat_open_input)                                                                                             \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)                                                                                               \
    X(sws_freeContext)                                                                                                 \
    X(sws_getContext)                                                                                                  \
    X(sws_scale)                                                                                                       \
    TWINSIFT_FFMPEG_SIDE_DATA(X)

struct FFmpeg {
#define TWINSIFT_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TWINSIFT_FFMPEG_FUNCTIONS(TWINSIFT_FFMPEG_MEMBER)
#undef TWINSIFT_FFMPEG_MEMBER
};

// The functions, the libraries loaded on the first call (of the major versions built against);
// null, with one line in the log, when they cannot be loaded (not installed, or asked inside a
// reader's sandbox, where nothing more can be loaded).
const FFmpeg *ffmpeg();

// True once ffmpeg() has loaded them in this process.
bool ffmpegLoaded();

} // namespace platform::imaging
