// A translation catalogue in Qt's compiled form (the ".qm" file the window loads), read without
// Qt, so that the command-line tools translate the window's texts the same way and need no Qt
// libraries at all.
//
// The file is the 16-byte signature, then blocks of one tag byte, a 32-bit big-endian length and
// that many bytes. Two blocks matter for a lookup: the hash block, pairs of 32-bit big-endian
// (hash of the source text, offset of its message) sorted by hash, and the message block. A
// message is a list of fields, each a tag byte and for most tags a 32-bit length and the bytes:
// 1 ends the message, 3 is a translation (UTF-16, big-endian; length 0xFFFFFFFF for an empty
// one), 5 is an obsolete 32-bit word, 6 the source text, 7 the context and 8 the comment (each
// UTF-8, perhaps with a trailing NUL). A field the message leaves out matches anything.
//
// A lookup hashes the source text (the ELF hash; 0 counts as 1), visits every message of that
// hash and takes the first whose context, source text and (empty) comment match and which has a
// translation - the first translation, the singular form. A catalogue that is damaged anywhere
// a lookup reads gives no translation there rather than reading outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnex {

class QmCatalogue {
 public:
  // Reads the whole file. False, with an empty catalogue, when it cannot be read or does not
  // start with the signature.
  bool load(const std::string& path);

  bool empty() const { return hashes_.empty(); }

  // The translation of `source` in `context`, as UTF-8; nothing when the catalogue has none or
  // only an empty one.
  std::optional<std::string> translate(std::string_view context, std::string_view source) const;

  // The hash the catalogue files its messages under.
  static std::uint32_t hashOf(std::string_view text);

 private:
  // The message at `offset` when it matches: its translation (empty when it has an empty one or
  // none), else nothing.
  std::optional<std::string> messageAt(std::size_t offset, std::string_view context,
                                       std::string_view source) const;

  std::vector<unsigned char> data_;
  std::span<const unsigned char> hashes_;  // views into data_
  std::span<const unsigned char> messages_;
};

}  // namespace tarnex
