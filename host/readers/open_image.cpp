/*
 * Chooses a reader by matching the file's first bytes against the format table, then calls that
 * entry's open function. The file's name only helps to word the error when no signature matches.
 */
#include "host/readers/open_image.h"

#include <string>

#include "host/readers/input_error.h"

namespace kvhost {
namespace {

// What to say of a file no signature matched; its name may tell what it
// was meant to be.
[[noreturn]] void not_an_image(const std::string& name) {
  std::string message = "not a " + readable_formats(false) + " image";
  const FormatEntry* named = format_of_name(name);
  if (named != nullptr) {
    message += " (its name ends in " + name.substr(name.rfind('.')) + ", but it has no " + std::string(named->name) +
               " signature)";
  }
  throw InputError(message);
}

}  // namespace

std::unique_ptr<ImageReader> open_image(ByteSource& source, const ReadOptions& options) {
  if (source.size() == 0) throw InputError("empty file");
  uint8_t head[signature_bytes] = {};
  // A file shorter than the buffer is matched on the bytes it has: 3 bytes give length 3.
  const size_t length = source.size() < sizeof head ? static_cast<size_t>(source.size()) : sizeof head;
  if (!source.read_at(0, head, length)) throw InputError("cannot be read");
  const FormatEntry* format = format_of_signature({head, length});
  if (format == nullptr) not_an_image(source.name());
  // Tested before the null open, so a page other than 1 gets this message even for a format that
  // is refused.
  if (options.page != 1 && !format->paged) throw InputError("only TIFF files have pages to choose from");
  if (format->open == nullptr) throw InputError(std::string(format->name) + " " + std::string(format->refusal));
  return format->open(source, options);
}

}  // namespace kvhost
