// Equal bytes held by many clients are one buffer; unequal ones never are.
#include "platform/engine/assets/shared_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using bc::engine::SharedBytes;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SharedBytes, EqualContentsShareOneBufferAndOthersKeepTheirOwn) {
  auto a = SharedBytes(Bytes("GameServerPort\t3010\n"));
  auto b = SharedBytes(Bytes("GameServerPort\t3010\n"));
  auto c = SharedBytes(Bytes("GameServerPort\t3011\n"));  // same length, one byte apart
  auto d = SharedBytes(Bytes("GameServerPort\t3010"));    // a prefix
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_NE(a.get(), d.get());
  EXPECT_EQ(*c, Bytes("GameServerPort\t3011\n"));
  EXPECT_EQ(*d, Bytes("GameServerPort\t3010"));
  EXPECT_EQ(SharedBytes({})->size(), 0u);
}

TEST(SharedBytes, ContentWhoseHoldersAllWentIsReadAgainWhole) {
  const auto content = Bytes(std::string(5000, 'x') + "end");
  SharedBytes(content).reset();
  // Enough others to sweep what has gone, then the same content once more.
  for (int i = 0; i < 600; ++i) SharedBytes(Bytes("other " + std::to_string(i)));
  auto again = SharedBytes(content);
  EXPECT_EQ(*again, content);
}

TEST(SharedBytes, ClientsOnManyThreadsGetOneBufferPerContent) {
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> got(8);
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 200; ++round) got[i] = SharedBytes(Bytes("Pawn prefab " + std::to_string(round % 3)));
    });
  for (auto& t : threads) t.join();
  for (const auto& g : got) {
    EXPECT_EQ(g.get(), got[0].get());
    EXPECT_EQ(*g, Bytes("Pawn prefab " + std::to_string(199 % 3)));  // the last round's
  }
}

}  // namespace
