// Reuse of received packets and headers: what is reused must be free, what is
// handed out must look new, and what is kept stays bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/bytes.h"
#include "net/packet/recycle_bin.h"
#include "net/channel/rezura_channel_helper.h"
#include "net/framing/rezura_framing.h"
#include "platform/lua/lua_binding.h"

using bc::net::RezuraChannelHelper;

namespace bc::net {
namespace {

using bc::framework::CustomErrorData;
using bc::framework::InputStream;
using bc::test::Hex;

// Counts live objects, so a test sees what a bin destroyed.
struct Tracked {
  // Atomic because items are created and destroyed on several threads. It is one counter for all
  // Item types, so a test has to compare against a value taken at its start.
  static inline std::atomic<int> live{0};
  int value = -1;
  Tracked() { ++live; }
  explicit Tracked(int v) : value(v) { ++live; }
  // A move creates a second object, and the source still counts until its own destructor runs.
  Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
  // Assignment leaves the counter alone, since both objects existed before and both still do.
  Tracked& operator=(Tracked&& o) noexcept {
    value = o.value;
    return *this;
  }
  ~Tracked() { --live; }
};

// Each test uses its own item type, so what one test leaves in a bin cannot reach another.
template <int N>
struct Item : Tracked {
  using Tracked::Tracked;
};

TEST(RecycleBin, GivesBackWhatThisThreadGave) {
  using Bin = RecycleBin<Item<1>>;
  Item<1> out;
  EXPECT_FALSE(Bin::Take(out));
  Bin::Give(Item<1>(7));
  Bin::Give(Item<1>(8));
  ASSERT_TRUE(Bin::Take(out));
  // The last item given comes back first: 8, then 7, then nothing.
  EXPECT_EQ(out.value, 8);
  ASSERT_TRUE(Bin::Take(out));
  EXPECT_EQ(out.value, 7);
  EXPECT_FALSE(Bin::Take(out));
}

TEST(RecycleBin, FullChunksReachAnotherThreadAndAnExitingThreadLeavesTheRest) {
  using Bin = RecycleBin<Item<2>>;
  const int given = static_cast<int>(Bin::kChunk) + 5;
  // The join has to come before the count, because the thread passes on its incomplete chunk only
  // when it ends.
  std::thread([&] {
    for (int i = 0; i < given; ++i) Bin::Give(Item<2>(i));
  }).join();
  // One full chunk on the way, and the 5 the thread held when it ended.
  EXPECT_EQ(Bin::SharedCount(), static_cast<size_t>(given));
  int taken = 0;
  std::vector<bool> seen(given);
  Item<2> out;
  while (Bin::Take(out)) {
    // The range is checked before the value is used as an index. An item never filled in would
    // still hold -1 and stop here.
    ASSERT_GE(out.value, 0);
    ASSERT_LT(out.value, given);
    EXPECT_FALSE(seen[out.value]) << "item " << out.value << " handed out twice";
    seen[out.value] = true;
    ++taken;
  }
  EXPECT_EQ(taken, given);
}

TEST(RecycleBin, KeepsABoundedNumberAndDestroysTheRest) {
  using Bin = RecycleBin<Item<3>>;
  // Earlier tests may have left items alive in their own bins, so only the difference from this
  // value counts.
  const int before = Tracked::live;
  const size_t bound = Bin::kMaxChunks * Bin::kChunk;
  std::thread([&] {
    // Three times the bound is given, so two thirds of the items must be destroyed. The live count
    // proves they are really gone and not merely missing from the shared count.
    for (size_t i = 0; i < 3 * bound; ++i) Bin::Give(Item<3>(static_cast<int>(i)));
  }).join();
  EXPECT_EQ(Bin::SharedCount(), bound);
  EXPECT_EQ(Tracked::live - before, static_cast<int>(bound));
}

// Parses one packet the way it lies on the wire: the first four bytes as header, the rest as body.
// The wire must have at least those four bytes, or the span calls are invalid.
std::shared_ptr<RezuraPacket> Read(const std::vector<uint8_t>& wire) {
  std::span<const uint8_t> all(wire);
  InputStream head(all.first(4));
  auto header = ReadPacketHeader(head);
  InputStream body(all.subspan(4));
  return ReadPacket(*header, body);
}

TEST(PacketRecycling, PacketsStillHeldAreNeverReused) {
  // Enough packets to cycle every kept chunk several times.
  const size_t n = 4 * RecycleBin<std::vector<uint8_t>>::kChunk;
  std::vector<std::shared_ptr<RezuraPacket>> held;
  std::weak_ptr<RezuraPacket> watched;
  for (size_t i = 0; i < 3 * n; ++i) {
    // Each body carries the low 16 bits of its index, low byte first, and a fixed last byte:
    // packet 258 holds 02 01 5A. If a held packet's storage were reused, a later index would show
    // up in it.
    auto p = Read(bc::test::Concat(Hex("04 00 00 03"), {uint8_t(i), uint8_t(i >> 8), 0x5A}));
    ASSERT_EQ(p->Data->size(), 3u);
    // One packet in three is kept and the other two are freed at the end of their turn, so
    // reusable storage keeps appearing between held packets.
    if (i % 3 == 0) held.push_back(p);
    if (i == 1) watched = p;  // freed, but a weak reference still names it
  }
  for (size_t k = 0; k < held.size(); ++k) {
    // Indices 0, 3, 6 and so on were kept, so entry k was made as packet 3k.
    const size_t i = 3 * k;
    EXPECT_EQ(held[k]->Data.ToVector(), (std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8), 0x5A})) << "packet " << i;
    EXPECT_EQ(held[k]->Type, 4);
    EXPECT_EQ(held[k]->PacketLength, 3);
  }
  // Packet 1 was not kept. Its weak reference must stay expired even though later packets may have
  // taken over its storage.
  EXPECT_TRUE(watched.expired());
}

TEST(PacketRecycling, ReusedPacketsLookNewWhateverTheirPredecessorsHeld) {
  struct Case {
    std::vector<uint8_t> wire;
    uint8_t type;
    std::vector<uint8_t> body;
  };
  // Long, short and empty bodies alternate, so a leftover length or leftover bytes from a longer
  // predecessor would be noticed. Repeating the rounds lets the last case precede the first one
  // too.
  const Case cases[] = {
      {Hex("04 00 00 05 01 02 03 04 05"), 4, Hex("01 02 03 04 05")},
      {Hex("05 00 00 02 AA BB"), 5, Hex("AA BB")},
      {Hex("03 00 00 00"), 3, {}},
      {Hex("04 00 00 05 09 08 07 06 05"), 4, Hex("09 08 07 06 05")},
      {Hex("02 00 00 02 CC DD"), 2, Hex("CC DD")},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      auto p = Read(c.wire);
      // A script may replace the body of a packet it was given; that must not leak either.
      auto replaced = Read(c.wire);
      // 100 bytes are longer than any case's body, and no case contains 0xEE, so a later packet
      // that inherited this content would fail. p is alive meanwhile, so it must not share storage
      // with the replaced packet.
      replaced->Data = std::vector<uint8_t>(100, 0xEE);
      replaced.reset();
      // The body must exist even when its length is 0, as in the third case.
      ASSERT_TRUE(p->Data);
      EXPECT_EQ(p->Type, c.type);
      EXPECT_EQ(p->PacketLength, static_cast<int32_t>(c.body.size()));
      EXPECT_EQ(p->Data.ToVector(), c.body);
    }
  }
}

TEST(PacketRecycling, PacketsFreedOnAnotherThreadAreReusedHere) {
  const auto wire = Hex("04 00 00 04 01 02 03 04");
  std::vector<std::shared_ptr<RezuraPacket>> made;
  // Two chunks' worth of packets are made, so that the thread that frees them has enough to fill
  // whole chunks and pass them on.
  for (size_t i = 0; i < 2 * RecycleBin<std::vector<uint8_t>>::kChunk; ++i) made.push_back(Read(wire));
  std::thread([&] { made.clear(); }).join();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Read(wire)->Data.ToVector(), Hex("01 02 03 04"));
}

TEST(PacketRecycling, ReceivedPlainAndDerivedPacketsAreRezuraPacketsOthersAreNot) {
  struct Derived : RezuraPacket {};
  struct Foreign : bc::framework::Packet {
    void Clear() override {}
    int32_t Id() const override { return 1; }
  };
  auto wire = Hex("04 00 00 01 07");
  auto received = Read(wire);
  RezuraPacket plain(RezuraPacketType::Kick);
  Derived derived;
  Foreign foreign;
  // A pointer to a packet of this type or a class derived from it comes back unchanged. Another
  // kind of packet gives null, and so does null itself.
  EXPECT_EQ(AsRezuraPacket(received.get()), received.get());
  EXPECT_EQ(AsRezuraPacket(&plain), &plain);
  EXPECT_EQ(AsRezuraPacket(&derived), &derived);
  EXPECT_EQ(AsRezuraPacket(&foreign), nullptr);
  EXPECT_EQ(AsRezuraPacket(nullptr), nullptr);
}

TEST(HeaderReuse, HelperRefillsItsOwnHeaderAndParsesAnyOtherAfresh) {
  bc::lua::Env env;
  env.DoString("t = {}");
  RezuraChannelHelper helper(env.Globals().Get<bc::lua::Table>("t"), std::make_shared<bc::framework::EventManager>());
  bc::framework::ChannelHelper& channelSide = helper;

  // A header of a foreign type, which the helper cannot refill and has to replace with one of its
  // own.
  struct Other : bc::framework::PacketHeader {
    int32_t PacketLength() const override { return 99; }
  };
  auto first = Hex("05 0A 0B 0C"), second = Hex("04 00 01 2C");
  // Starts out filled, so the check after the first call shows that old error data is cleared.
  CustomErrorData custom = "left over";
  InputStream a(first);
  auto header = channelSide.DeserializePacketHeader(a, custom, nullptr);
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(custom);
  // The length is the last three bytes, high byte first: 0x0A0B0C is 658188.
  EXPECT_EQ(header->PacketLength(), 658188);
  // Kept only for comparing addresses. Ownership moves into the next call and comes back with its
  // result.
  const auto* address = header.get();

  InputStream b(second);
  header = channelSide.DeserializePacketHeader(b, custom, std::move(header));
  EXPECT_EQ(header.get(), address);
  // 00 01 2C is 300, and the type is now 4, so nothing of the first header remains in the reused
  // object.
  EXPECT_EQ(header->PacketLength(), 300);
  EXPECT_EQ(static_cast<const RezuraPacketHeader&>(*header).Type(), 4);

  InputStream c(first);
  header = channelSide.DeserializePacketHeader(c, custom, std::make_unique<Other>());
  ASSERT_NE(dynamic_cast<const RezuraPacketHeader*>(header.get()), nullptr);
  EXPECT_EQ(header->PacketLength(), 658188);

  auto shortHeader = Hex("04 00");
  InputStream d(shortHeader);
  // Two bytes are too few for a four-byte header, so reading throws. The old header was moved into
  // the call and must not be used afterwards.
  EXPECT_THROW(channelSide.DeserializePacketHeader(d, custom, std::move(header)), std::out_of_range);
}

}  // namespace
}  // namespace bc::net
