/*
 * Sorts durations into a fixed row of counters and reads percentiles back from it. BucketOf and
 * BucketUpper are two halves of one mapping and must change together; Percentile and Buckets turn
 * counters back into values through the latter.
 */
#include "app/swarm/swarm_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace bc::app {

// 100 has exponent 6 and sub 9, so it lands in bucket 16 + 2 * 16 + 9 = 57, whose upper end is (25
// + 1) * 4 - 1 = 103.
size_t Histogram::BucketOf(uint64_t v) {
  if (v < kSub) return static_cast<size_t>(v);
  const int exponent = 63 - std::countl_zero(v);  // >= kSubBits
  if (exponent >= kMaxExponent) return kBuckets - 1;
  const uint64_t sub = (v >> (exponent - kSubBits)) & (kSub - 1);
  return static_cast<size_t>(kSub + (exponent - kSubBits) * kSub + sub);
}

uint64_t Histogram::BucketUpper(size_t bucket) {
  if (bucket < kSub) return bucket;
  const size_t exponent = (bucket - kSub) / kSub + kSubBits;
  const uint64_t sub = (bucket - kSub) % kSub;
  return ((kSub + sub + 1) << (exponent - kSubBits)) - 1;
}

void Histogram::Add(uint64_t micros) {
  uint32_t& c = counts_[BucketOf(micros)];
  // A full counter stays at its maximum instead of wrapping to 0.
  if (c != UINT32_MAX) ++c;
  ++count_;
  sum_ += micros;
  max_ = std::max(max_, micros);
}

void Histogram::Merge(const Histogram& other) {
  for (size_t i = 0; i < kBuckets; ++i)
    counts_[i] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(counts_[i]) + other.counts_[i], UINT32_MAX));
  count_ += other.count_;
  sum_ += other.sum_;
  max_ = std::max(max_, other.max_);
}

uint64_t Histogram::Percentile(double p) const {
  if (count_ == 0) return 0;
  const uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(p * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (size_t i = 0; i < kBuckets; ++i) {
    seen += counts_[i];
    if (seen >= rank) return std::min(BucketUpper(i), max_);
  }
  // Reached when saturated counters add up to less than the rank.
  return max_;
}

std::vector<std::pair<uint64_t, uint64_t>> Histogram::Buckets() const {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (size_t i = 0; i < kBuckets; ++i)
    if (counts_[i]) out.emplace_back(std::min(BucketUpper(i), max_), counts_[i]);
  return out;
}

}  // namespace bc::app
