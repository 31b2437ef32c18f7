#pragma once
// Writes large test JPEGs row by row through libjpeg, so a test holds one row at a time however big
// the picture (a progressive one keeps its coefficients in the encoder).

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

struct JpegWriteOptions {
    int width = 0;
    int height = 0;
    int quality = 92;
    bool progressive = false;
    bool fullChroma = false; // colour kept at full resolution (4:4:4) instead of halved both ways
    int restartInterval = 0; // a restart marker after every so many MCUs (0: none)
    bool arithmetic = false; // arithmetic coding instead of Huffman tables
    bool grey = false;       // one grey component
    // With `grey`, progressive in this many scans: the DC coefficients, then one AC coefficient a
    // scan, the last scan taking the rest (0: the library's own progression, when progressive).
    int scans = 0;
};

// `fillRow(y, rgb)` fills the row y with width × 3 samples (red, green, blue).
inline bool writeJpegByRows(const QString &path, const JpegWriteOptions &options,
                            const std::function<void(int y, JSAMPLE *rgb)> &fillRow)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(options.width);
    info.image_height = JDIMENSION(options.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.fullChroma) {
        info.comp_info[0].h_samp_factor = 1;
        info.comp_info[0].v_samp_factor = 1;
    }
    std::vector<jpeg_scan_info> script;
    if (options.grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    if (options.grey && options.scans > 1) {
        script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
        for (int k = 1; k < options.scans; ++k)
            script.push_back({1, {0, 0, 0, 0}, k, k + 1 == options.scans ? 63 : k, 0, 0});
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    } else if (options.progressive) {
        jpeg_simple_progression(&info);
    }
    info.restart_interval = JDIMENSION(options.restartInterval);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(options.width) * 3);
    while (info.next_scanline < info.image_height) {
        fillRow(int(info.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// A near-white page of a few lines of dark text, `width` pixels across, for writeJpegByRows: a line
// of letters every 400 rows, next to no data for the blocks between them.
inline std::function<void(int y, JSAMPLE *rgb)> pageOfText(int width)
{
    return [width](int y, JSAMPLE *rgb) {
        const int line = y % 400;
        for (int x = 0; x < width; ++x) {
            const int column = x % 11;
            const bool letter = line >= 30 && line < 44 && column < 7 && (x / 11 * 7 + y / 400 * 13) % 6 != 0
                && x > width / 10 && x < width * 8 / 10 && (line < 33 || line > 40 || column < 2 || column > 4);
            std::fill(rgb + 3 * x, rgb + 3 * x + 3, JSAMPLE(letter ? 30 : 252));
        }
    };
}
