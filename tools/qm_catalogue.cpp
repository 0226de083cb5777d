/*
 * Looks up translations in a compiled Qt message file held entirely in memory. load() checks and
 * reads the file, then leaves two views into its bytes: a table of hash and offset pairs, and the
 * messages those offsets point into. translate() hashes the source text, finds the candidates in
 * the table and lets messageAt() compare each one's texts before decoding its translation to
 * UTF-8. Without a successful load() the views are empty and lookups find nothing. The views point
 * into data_, so data_ must not change while they are in use.
 */
#include "tools/qm_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnex {
namespace {

constexpr unsigned char kSignature[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                          0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
// Block tags that load() keeps; blocks with other tags are stepped over by their length.
constexpr unsigned char kHashBlock = 0x42;
constexpr unsigned char kMessageBlock = 0x69;

// Tags of the fields in a message. A 32-bit length follows each tag except kEnd, which stands
// alone, and kObsolete, which has four fixed bytes.
enum Field : unsigned char {
  kEnd = 1,
  kTranslation = 3,
  kObsolete = 5,
  kSourceText = 6,
  kContext = 7,
  kComment = 8,
};

// A length with this value means the translation exists but is empty; no text bytes follow it.
constexpr std::uint32_t kEmptyTranslation = 0xFFFFFFFFu;

// Big-endian, built byte by byte so neither alignment nor host byte order matters. The caller must
// ensure that four bytes are readable.
std::uint32_t read32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// A stored text against the wanted one; a trailing NUL in the stored text does not count.
bool sameText(const unsigned char* stored, std::size_t length, std::string_view wanted) {
  if (length > 0 && stored[length - 1] == '\0') --length;
  return length == wanted.size() && std::memcmp(stored, wanted.data(), length) == 0;
}

// UTF-16 big-endian to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16Be(const unsigned char* p, std::size_t bytes) {
  std::string out;
  out.reserve(bytes / 2);
  auto put = [&out](std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  // With zero bytes the loop never reads p, so a null pointer is fine then.
  const std::size_t units = bytes / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const std::uint32_t v = (std::uint32_t{p[2 * i + 2]} << 8) | p[2 * i + 3];
      if (v >= 0xDC00 && v < 0xE000) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
        // bytes.
        put(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  return out;
}

}  // namespace

// Must give the same hashes as the file's table, or lookups miss. The top four bits are folded
// into lower ones and cleared, which keeps the value within 28 bits. "ab" gives 0x61 * 16 + 0x62 =
// 0x672; a result of zero, as for an empty text, becomes 1.
std::uint32_t QmCatalogue::hashOf(std::string_view text) {
  std::uint32_t h = 0;
  for (const char ch : text) {
    h = (h << 4) + static_cast<unsigned char>(ch);
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h != 0 ? h : 1;
}

bool QmCatalogue::load(const std::string& path) {
  // Emptied first, so a failed load leaves no old catalogue and no view into freed bytes.
  data_.clear();
  hashes_ = {};
  messages_ = {};
  // Only a regular file: a FIFO in its place would block the start for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // Checks the descriptor already open, so the type tested is that of the file actually read, even
  // if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return false;
  }
  unsigned char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data_.insert(data_.end(), chunk, chunk + n);
  const bool readError = std::ferror(f) != 0;
  // The stream owns the descriptor since fdopen() succeeded, so this closes both; the earlier
  // exits close it themselves.
  std::fclose(f);
  if (readError || data_.size() < sizeof kSignature ||
      std::memcmp(data_.data(), kSignature, sizeof kSignature) != 0) {
    data_.clear();
    return false;
  }
  // The blocks; one that runs past the end of the file ends the list.
  std::size_t at = sizeof kSignature;
  // Five bytes are the tag and the length. at never passes the end, so the subtraction cannot
  // wrap.
  while (data_.size() - at >= 5) {
    const unsigned char tag = data_[at];
    const std::size_t length = read32(&data_[at + 1]);
    at += 5;
    if (length > data_.size() - at) break;
    const std::span<const unsigned char> block(data_.data() + at, length);
    // If a tag occurs twice, the later block wins.
    if (tag == kHashBlock) hashes_ = block;
    if (tag == kMessageBlock) messages_ = block;
    at += length;
  }
  return true;
}

std::optional<std::string> QmCatalogue::translate(std::string_view context,
                                                  std::string_view source) const {
  // Each entry is eight bytes, the hash and then the message offset; an incomplete last entry is
  // ignored.
  const std::size_t entries = hashes_.size() / 8;
  if (entries == 0 || messages_.empty()) return std::nullopt;
  const std::uint32_t h = hashOf(source);
  // The first entry of that hash, by bisection over the sorted pairs.
  std::size_t lo = 0, hi = entries;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (read32(&hashes_[8 * mid]) < h) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Different sources can share a hash, so all neighbours with the same hash are tried until a
  // message matches.
  for (std::size_t i = lo; i < entries && read32(&hashes_[8 * i]) == h; ++i) {
    // The first message that matches answers, an empty translation too.
    if (auto text = messageAt(read32(&hashes_[8 * i + 4]), context, source)) {
      if (text->empty()) return std::nullopt;
      return text;
    }
  }
  return std::nullopt;
}

// Walks the fields from offset to kEnd; a mismatch or malformed field gives nullopt. Source,
// context and comment are compared where they occur, so a message lacking one is not rejected for
// that.
std::optional<std::string> QmCatalogue::messageAt(std::size_t offset, std::string_view context,
                                                  std::string_view source) const {
  const std::size_t size = messages_.size();
  const unsigned char* const m = messages_.data();
  const unsigned char* translation = nullptr;
  std::size_t translationBytes = 0;
  bool translated = false;
  std::size_t at = offset;
  for (;;) {
    if (at >= size) return std::nullopt;
    const unsigned char field = m[at++];
    if (field == kEnd) break;
    if (field == kObsolete) {
      // This may step past the end; the test at the top of the loop catches it before the next
      // read.
      at += 4;
      continue;
    }
    if (field != kTranslation && field != kSourceText && field != kContext && field != kComment)
      return std::nullopt;
    if (size - at < 4) return std::nullopt;
    const std::uint32_t length = read32(m + at);
    at += 4;
    // Must come before the bounds check, which would reject this marker as a huge length.
    if (field == kTranslation && length == kEmptyTranslation) {
      translated = true;  // an empty one (translation stays null)
      continue;
    }
    if (length > size - at) return std::nullopt;
    const unsigned char* text = m + at;
    at += length;
    switch (field) {
      case kTranslation:
        if (length % 2 != 0) return std::nullopt;
        // The first translation counts, even an empty one; further ones are checked for length and
        // skipped.
        if (!translated) {
          translation = text;
          translationBytes = length;
          translated = true;
        }
        break;
      case kSourceText:
        if (!sameText(text, length, source)) return std::nullopt;
        break;
      case kContext:
        if (!sameText(text, length, context)) return std::nullopt;
        break;
      default:  // the comment: only a message without one answers a lookup without one
        if (length > 0 && text[0] != '\0') return std::nullopt;
        break;
    }
  }
  // No translation field gives nullopt, while an empty translation gives an empty string, which
  // lets translate() stop searching.
  if (!translated) return std::nullopt;
  return utf8FromUtf16Be(translation, translationBytes);
}

}  // namespace tarnex
