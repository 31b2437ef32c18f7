#pragma once

// Sets up the picture and metadata libraries once (HEIC metadata on, exiv2's log kept off the
// terminal, libheif's lazy set-up done before threads race for it, libtiff's and Qt's image
// readers' messages routed to our log, Qt's allocation limit the same on every release). Every road
// calls it before it reads; safe from any thread.

namespace platform::imaging {

void initializeImageLibraries();

} // namespace platform::imaging
