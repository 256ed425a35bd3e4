#pragma once
// A log-linear histogram of durations in microseconds: exact below 16 µs,
// then 16 buckets per power of two, so a percentile read from it is at most
// 1/16 (6.25 %) above the true value, and never above the largest recorded.
// Fixed size, no allocation after construction; merging adds bucket counts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace bc::app {

class Histogram {
 public:
  static constexpr int kSubBits = 4;
  static constexpr uint64_t kSub = uint64_t(1) << kSubBits;
  static constexpr int kMaxExponent = 40;  // values from 2^40 µs (12 days) share the last bucket
  static constexpr size_t kBuckets = kSub + (kMaxExponent - kSubBits) * kSub;

  void Add(uint64_t micros);
  void Merge(const Histogram& other);

  uint64_t Count() const { return count_; }
  uint64_t Max() const { return max_; }
  uint64_t Sum() const { return sum_; }
  // The value at fraction `p` (0.5, 0.99) of the recorded ones: the upper end
  // of its bucket, at most Max(); 0 when empty.
  uint64_t Percentile(double p) const;

  // Non-empty buckets as (largest value of the bucket, count), ascending.
  std::vector<std::pair<uint64_t, uint64_t>> Buckets() const;

  static size_t BucketOf(uint64_t micros);
  static uint64_t BucketUpper(size_t bucket);

 private:
  std::array<uint32_t, kBuckets> counts_{};
  uint64_t count_ = 0;
  uint64_t max_ = 0;
  uint64_t sum_ = 0;
};

}  // namespace bc::app
