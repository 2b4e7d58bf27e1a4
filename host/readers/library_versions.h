// The versions of the image libraries this host reads with, for
// `xdlhost --version`: the library's own answer where it gives one at run
// time (libpng, libtiff, zlib, lcms2), else the version of the headers it was
// built with (libjpeg-turbo, giflib), which for the static Windows build is
// the library linked in.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// {name, version} of each library built in, in the order of the reader table.
std::vector<std::pair<std::string, std::string>> image_library_versions();

}  // namespace kvhost
