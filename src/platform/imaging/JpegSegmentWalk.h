#pragma once

// The one walk over the markers of a JPEG that every reading of its head, and every check made
// before a decoder sees it, goes through. It meets the markers as the JPEG library does: from
// SOI, fill bytes (FF) and stray bytes between segments passed over, a segment's body skipped
// unread, and (when asked) the compressed data after each SOS header searched for the next marker,
// stuffed FF 00 pairs and restart markers being part of that data. It reads through a short window
// that the next read replaces, so no byte it passes is kept, and it keeps the bounds past which no
// library may see a file: the number of segments, the bytes of comment and application segments,
// and the bytes before the first scan; and, through the scans, those past which no decoder may be
// given the picture: the blocks its frame states and its scans walk against its compressed data.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace platform {

// Bytes of a JPEG: up to `length` bytes from `offset` (fewer near the end of the data, empty at
// the end or after a read error).
using JpegMoreBytes = std::function<QByteArray(qint64 offset, qint64 length)>;

// The most marker segments a JPEG may hold from SOI to EOI. Camera files hold a handful (a few
// dozen with large multi-segment profiles or previews, a few more between the scans of a
// progressive picture); the JPEG library, and Qt's reader over it, keep each comment, Exif or
// profile segment in a list they walk to the end for every new one, wherever it stands, so a file
// with tens of thousands of them takes minutes inside one library call. Such a file is refused
// before any library sees it.
inline constexpr int kMaxJpegSegments = 2000;
// The most bytes the comment and application (APPn) segments of a JPEG may hold together. Qt's
// reader keeps every comment, Exif and profile segment and makes several copies of them (the
// comments as text), some five times their size in all; the largest real metadata (profiles,
// extended XMP holding a depth map or a second picture) stays within a few megabytes.
inline constexpr qint64 kMaxJpegMetadataBytes = 16 * 1024 * 1024;
// The most bytes from SOI to the first scan's header. Past the metadata, a real head holds a few
// kilobytes of tables; every reader of the head (the JPEG library, the metadata library) reads
// byte by byte through fill and stray bytes and through tables, so a file padded there would cost
// a pass over all of it for each reading.
inline constexpr qint64 kMaxJpegHeadBytes = kMaxJpegMetadataBytes + 4 * 1024 * 1024;

// Huffman-coded data takes at least one bit for every block of a picture (its DC coefficient's
// code in the first scan; a baseline picture two: that and an end of block), even a flat grey
// one with tables of its own; a real photo takes hundreds. A picture whose compressed data falls
// short of one byte for this many blocks of the size it states, an eighth of that least, so a
// quarter of it for a picture cut at half its data, is damaged: the decoder would allocate for
// every block it states (a 914-byte file stating 65471 x 63183 takes 294 MB, a 2 KB progressive
// one stating 12000 x 12000 its coefficients' 894 MB) and fill nearly all of them with nothing.
inline constexpr qint64 kMinJpegBlocksPerByte = 64;
// Arithmetic coding has no such least: it codes a block like the ones before it in a few
// hundredths of a bit, so a black picture of 100 MP takes 211 bytes, and decoding it still walks
// every block. An arithmetic-coded frame may walk this many blocks whatever its data holds (the
// blocks of every component, as many times as its scans walk them, and the coefficients a
// progressive frame keeps for each: 400 MB at most); past them, and past kMinJpegBlocksPerByte
// blocks for every byte of its data, it is damaged. A 209-byte frame stating 56568 x 56568 would
// walk 75 million blocks, 11 s of decoding.
inline constexpr qint64 kMaxJpegFreeArithmeticBlocks = qint64(3) << 20;
// Within that, a block costs what it decodes to: a black one 30 ns, one of 63 coefficients from
// data that ran out (which by the coding's convention goes on as zero bits) 0.5 to 1.4 us, so a
// 1,076-byte frame of noise stating 8000 x 8000 takes 2 to 4 s, where a real picture's data holds a
// few bits for each coefficient it codes. An arithmetic-coded frame walking more than this many
// blocks, and more than kJpegTrialBlocksPerByte for every byte of its data (a real picture takes
// bytes for every block, a flat one next to none), is decoded once on trial before any reader
// decodes it, its coefficients counted as they come (decodeJpegWithin): one for each block a scan
// walks, the places up to each block's last coefficient in the band its scan codes, and the bits
// of each coefficient's size, each 7 to 20 ns of decoding. The trial is given up, and the picture
// left out as too large, past kJpegTrialFreeWork of that and kJpegTrialWorkPerByte for every byte
// of its data: the same count, and so the same answer, on every machine. Real pictures count 6 to
// 13 for each byte (photos, noise at quality 100, pages of text), a frame of noise stating more
// than its data holds hundreds of thousands; the free part is 0.1 to 0.3 s of decoding.
inline constexpr qint64 kMaxJpegUntriedArithmeticBlocks = qint64(1) << 18;
inline constexpr qint64 kJpegTrialBlocksPerByte = 4;
#ifdef TWINSIFT_FUZZ
// The fuzz build allows a sixteenth of the free work and a quarter for each byte: each input has 2 s
// for all its roads, whose counting and decoding the sanitizers slow many times over.
inline constexpr qint64 kJpegTrialFreeWork = qint64(1) << 20;
inline constexpr qint64 kJpegTrialWorkPerByte = 16;
#else
inline constexpr qint64 kJpegTrialFreeWork = qint64(1) << 24;
inline constexpr qint64 kJpegTrialWorkPerByte = 64;
#endif

// Each scan walks every block of the components it names, even one that codes them all as one run
// of empty blocks in a few bytes: a progressive photo's scans walk its blocks 5 to 10 times over
// (a scan for each coefficient of every component, the most spectral selection makes, 64 times),
// while 900 empty scans after an 8000 x 8000 picture take 5 s of decoding. Scans that walk the
// blocks more than this many times over, and more than kMaxJpegFreeScanBlocks in all, make the
// picture too costly to decode (too large), whatever its pixels.
inline constexpr qint64 kMaxJpegScanPasses = 64;
inline constexpr qint64 kMaxJpegFreeScanBlocks = qint64(1) << 20;

// How far a walk goes: to the first scan's header (what a header or metadata reading meets), or
// through the compressed data of every scan to EOI (what a decode meets).
enum class JpegExtent { BeforeScan, ThroughEnd };

// What a walk over the markers of a JPEG found.
struct JpegMarkerCount {
    int segments = 0;         // marker segments met (restart markers inside a scan not counted)
    qint64 metadataBytes = 0; // bytes of the comment and APPn segments among them
    qint64 headBytes = 0;     // bytes walked before the first scan's header
    // The 8 x 8 blocks of the picture's size as its first frame header states it (0 for none),
    // and, when the walk went through every scan, the bytes of compressed data after the scan
    // headers (restart markers and tables between scans left out).
    qint64 frameBlocks = 0;
    qint64 scanBytes = 0;
    bool throughScans = false;
    // Whether that frame is arithmetic-coded; the blocks of all its components (what a decoder
    // that keeps the coefficients holds), its scans and the blocks they walk, each scan's over the
    // components it names.
    bool arithmetic = false;
    qint64 componentBlocks = 0;
    int scans = 0;
    qint64 scannedBlocks = 0;
    // Why no library may see the file (past kMaxJpegSegments, kMaxJpegMetadataBytes or
    // kMaxJpegHeadBytes), for a log line; empty when it may.
    QString refusal() const;
    // Why no decoder may be given the picture as damaged (walked through its scans: less
    // compressed data than kMinJpegBlocksPerByte allows, for an arithmetic-coded frame past
    // kMaxJpegFreeArithmeticBlocks), for a log line; empty when one may.
    QString shortfall() const;
    // Why decoding the picture would cost far more than its pixels (walked through its scans:
    // scans past kMaxJpegScanPasses), for a log line as too large; empty when it would not.
    QString excess() const;
    // Whether an arithmetic-coded frame is to be decoded on trial (kMaxJpegUntriedArithmeticBlocks)
    // before a reader decodes it.
    bool needsTrial() const;
    // The work such a trial may count before it is given up (kJpegTrialFreeWork and
    // kJpegTrialWorkPerByte for every byte of the compressed data).
    qint64 trialWork() const;
};

// One marker as the walk meets it.
struct JpegSegment {
    int marker = 0;     // the marker code (FF xx)
    qint64 offset = 0;  // where its length field starts (the byte after the code)
    qint64 length = 0;  // its length field (two bytes and the body); 0 for a marker without one
                        // (RSTn, TEM), -1 when the data ends inside the field
    qint64 skipped = 0; // bytes passed over before it: fill bytes and stray bytes
    bool stray = false; // some of those were stray bytes (not FF, or a stuffed FF 00 pair)
    qint64 end() const { return offset + length; }
};

class JpegSegmentWalk
{
public:
    // Why the walk stopped.
    enum class End {
        Walking,     // not yet
        NotJpeg,     // no FF D8 at the start
        FirstScan,   // BeforeScan: the first SOS segment was given
        EndOfImage,  // EOI
        SecondImage, // another SOI, where the library stops
        EndOfData,   // the data ran out (or could not be read)
        PastBound,   // a bound of JpegMarkerCount was passed
    };

    // A walk over `size` bytes read through `bytesAt`, up to `extent`.
    JpegSegmentWalk(JpegMoreBytes bytesAt, qint64 size, JpegExtent extent);

    // The next segment with a length field (SOS included), or, before the first scan, the next
    // marker without one; false once the walk has ended (see end()).
    bool next(JpegSegment &segment);

    End end() const { return end_; }
    const JpegMarkerCount &count() const { return count_; }

    // `length` bytes from `offset`, read anew (fewer when the data ends first).
    QByteArray bytes(qint64 offset, qint64 length) const;

private:
    // The byte at `offset`; -1 past the end or after a read error.
    int at(qint64 offset);
    // The first offset in [offset, limit) holding FF (or, with `ff` false, not FF); `limit` when
    // there is none, -1 after a read error.
    qint64 find(qint64 offset, qint64 limit, bool ff);
    bool load(qint64 offset, qint64 length);
    bool pastBound() const;
    // Reads the first frame header's components (its length field at `at`), and counts the blocks
    // the scan whose header is at `at` walks.
    void readFrame(qint64 at, int code);
    void countScan(qint64 at);

    struct Component {
        int id = -1;
        int h = 1;
        int v = 1;
        qint64 blocks = 0; // its blocks across and down, multiplied
    };

    JpegMoreBytes bytesAt_;
    qint64 size_;
    JpegExtent extent_;
    QByteArray window_;
    qint64 windowStart_ = 0;
    qint64 position_ = 0; // the next byte to walk
    bool inScan_ = false; // after the first SOS header
    bool sawFrame_ = false;
    std::vector<Component> components_;
    qint64 mcus_ = 0; // minimum coded units of an interleaved scan
    End end_ = End::Walking;
    JpegMarkerCount count_;
};

} // namespace platform
