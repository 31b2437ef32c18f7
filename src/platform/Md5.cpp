#include "platform/Md5.h"

#include "platform/RegularFile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

// MD5 as the default provider gives it, fetched once: a context set up with it looks nothing up
// (EVP_md5() would be looked up in the provider store again at every setup).
const EVP_MD *md5Algorithm()
{
    static EVP_MD *const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched ? fetched : EVP_md5();
}

// What a thread digests files with, made at its first file and kept for the next: the context, set
// up again for each file, and the buffer the chunks are read into. The buffer grows to the largest
// file the thread read, up to a chunk, and is never cleared: only bytes just read are digested.
struct FileDigester {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    std::unique_ptr<char[]> chunk;
    std::size_t capacity = 0;

    FileDigester() = default;
    FileDigester(const FileDigester &) = delete;
    FileDigester &operator=(const FileDigester &) = delete;
    ~FileDigester() { EVP_MD_CTX_free(ctx); }

    // A buffer of at least `wanted` bytes (at most Md5::kChunkSize) holding anything.
    char *buffer(std::size_t wanted)
    {
        if (capacity < wanted) {
            capacity = std::min(std::max(wanted, capacity * 2), Md5::kChunkSize);
            chunk.reset(new char[capacity]);
        }
        return chunk.get();
    }
};

// The 32 lowercase hexadecimal digits of a digest.
QString hexDigits(const unsigned char *digest, unsigned int length)
{
    static const char digits[] = "0123456789abcdef";
    QString text(qsizetype(length) * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(digits[digest[i] >> 4]);
        *out++ = QLatin1Char(digits[digest[i] & 0xf]);
    }
    return text;
}

} // namespace

struct Md5::Impl {
    EVP_MD_CTX *ctx = nullptr;
    bool ok = false;
};

Md5::Md5()
    : d(std::make_unique<Impl>())
{
    d->ctx = EVP_MD_CTX_new();
    d->ok = d->ctx && EVP_DigestInit_ex(d->ctx, md5Algorithm(), nullptr) == 1;
}

Md5::~Md5()
{
    if (d->ctx)
        EVP_MD_CTX_free(d->ctx);
}

bool Md5::update(const void *data, std::size_t length)
{
    if (!d->ok)
        return false;
    d->ok = EVP_DigestUpdate(d->ctx, data, length) == 1;
    return d->ok;
}

QByteArray Md5::finish()
{
    if (!d->ok)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    d->ok = false;
    if (EVP_DigestFinal_ex(d->ctx, digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QString Md5::hex(const QByteArray &data)
{
    Md5 md5;
    md5.update(data.constData(), std::size_t(data.size()));
    return QString::fromLatin1(md5.finish().toHex());
}

Md5::FileResult Md5::ofFile(const QString &path, const std::function<bool()> &shouldStop)
{
    FileResult result;
    const std::optional<RegularFile> file = path.isEmpty() ? std::nullopt : RegularFile::openScanned(path);
    if (!file) {
        result.status = FileStatus::OpenFailed;
        return result;
    }
    thread_local FileDigester digester;
    if (!digester.ctx || EVP_DigestInit_ex(digester.ctx, md5Algorithm(), nullptr) != 1) {
        result.status = FileStatus::ReadFailed;
        return result;
    }
    // A chunk, or the file's size when that is less (a file that grew since its open is read on in
    // pieces of that size).
    const std::size_t length = std::clamp<std::size_t>(std::size_t(std::max<qint64>(file->size(), 0)), 1, kChunkSize);
    char *const chunk = digester.buffer(length);
    for (;;) {
        if (shouldStop && shouldStop())
            break;
        const ssize_t got = ::read(file->descriptor(), chunk, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.status = FileStatus::ReadFailed;
            return result;
        }
        if (got == 0)
            break;
        if (EVP_DigestUpdate(digester.ctx, chunk, std::size_t(got)) != 1) {
            result.status = FileStatus::ReadFailed;
            return result;
        }
    }
    if (shouldStop && shouldStop()) {
        result.status = FileStatus::Stopped;
        return result;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(digester.ctx, digest, &size) != 1 || size != 16) {
        result.status = FileStatus::ReadFailed;
        return result;
    }
    result.status = FileStatus::Done;
    result.hex = hexDigits(digest, size);
    return result;
}

} // namespace platform
