#pragma once

// The picture formats a file may hold that no road reads (Qt's readers for them are never asked,
// see qtFormat), told by their signature, so that a file of one of them, whatever its name, is left
// out as a refused format that the log names ("refused format (PPM)") rather than as damaged.
// Internal to ImageSource.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {
class RegularFile;
}

namespace platform::imaging {

// The name of the refused format whose signature `head` (a file's first bytes) starts with; absent
// for any other data.
std::optional<QString> refusedFormatName(const QByteArray &head);

// When the file at `path` holds a refused format, logs it left out as such, naming the format, and
// returns true.
bool leftOutAsRefusedFormat(const QString &path, const RegularFile &file);

} // namespace platform::imaging
