// Ascending keys spread over evenly sized buckets between the first key and the last, so that
// finding where a value lies among them is one bucket look-up and a short selecting search inside
// the bucket. Used for the ramp table's level look-ups, whose keys (squared speeds) rise by about
// the same amount from entry to entry, so that nearly every bucket holds one key.
//
// Exactness needs only that the bucket of a key never falls as the key rises (every operation
// of bucketOf rounds monotonically): a key in a lower bucket than a value lies below it, one in
// a higher bucket above it, and only the keys of the value's own bucket are compared.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnex {

class EvenBuckets {
 public:
  // One bucket per key over the range of the m keys keyAt(0) <= ... <= keyAt(m - 1) (m at most
  // 65535). Left empty when the keys span no finite range, or when the last key would miss the
  // top bucket; the caller then searches without buckets.
  template <class KeyAt>
  void build(int m, KeyAt keyAt) {
    first_.clear();
    if (m < 2 || m > 65535) return;
    const double lo = keyAt(0), hi = keyAt(m - 1);
    if (!(hi > lo) || !std::isfinite(hi - lo)) return;
    offset_ = lo;
    scale_ = m / (hi - lo);
    top_ = m - 1;
    topAsDouble_ = top_;
    first_.assign(static_cast<std::size_t>(m) + 1, 0);
    int i = 0;
    for (int b = 0; b <= m; ++b) {
      while (i < m && bucketOf(keyAt(i)) < b) ++i;
      first_[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(i);
    }
    // A search inside an empty bucket reads the key after it: the last key must lie in the top
    // bucket, so that there always is one.
    if (first_[static_cast<std::size_t>(m) - 1] >= m) first_.clear();
  }

  bool empty() const { return first_.empty(); }

  // How many keys `counts` accepts, for a value strictly between the first key and the last
  // (`key` is its key): the keys of the buckets below the value's count, those above do not, and
  // of its own bucket a leading part, as far as counts(j) holds for key j. Not empty.
  template <class Counts>
  std::size_t count(double key, Counts counts) const {
    const auto b = static_cast<std::size_t>(bucketOf(key));
    // The last key lies in the top bucket, so key `first` exists even for an empty bucket.
    const std::size_t first = first_[b];
    return countFrom(first, first_[b + 1] - first, counts);
  }

  // first + how many of the keys first .. first + len - 1 counts(j) accepts, where it accepts a
  // leading part of them; with len 0 key `first` is still read. Halved with selects: whether a
  // key counts is a coin toss for the branch predictor.
  template <class Counts>
  static std::size_t countFrom(std::size_t first, std::size_t len, Counts counts) {
    std::size_t i = first;
    while (len > 1) {
      const std::size_t half = len / 2;
      i = counts(i + half - 1) ? i + half : i;
      len -= half;
    }
    return i + (len & static_cast<std::size_t>(counts(i)));
  }

 private:
  int bucketOf(double key) const {
    const double k = (key - offset_) * scale_;
    if (!(k > 0)) return 0;
    if (k >= topAsDouble_) return top_;
    return static_cast<int>(k);
  }

  std::vector<std::uint16_t> first_;  // first_[b]: how many keys lie in buckets below b
  double offset_ = 0, scale_ = 0;
  int top_ = 0;  // the top bucket: one per key
  double topAsDouble_ = 0;
};

}  // namespace tarnex
