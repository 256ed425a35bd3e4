// What the framework keeps once per process in a single run is each client's
// own where a process runs many.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/engine/threading/client_context.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/http/http_jobs.h"
#include "platform/framework/core/working_folder.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using bc::engine::ClientContext;
using bc::framework::HttpJobs;

TEST(ClientSlots, EachClientHasItsOwnTransfersAndOnlyItsOwnDeliverRunsTheirCallbacks) {
  const bc::test::TempFolder folder{"client_slots"};
  const fs::path file = folder / "board.txt";
  bc::test::WriteFile(file, "board");
  ClientContext a(1), b(2);
  std::shared_ptr<HttpJobs> jobsA, jobsB;
  std::string bodyInA;
  int aDeliveredIn = -1, bDeliveredIn = -1;
  int idA = -1;
  {
    ClientContext::Scope in(a);
    jobsA = HttpJobs::Shared();
    EXPECT_EQ(HttpJobs::Shared(), jobsA);  // one per client, shared by its components
    idA = jobsA->Add("file://" + file.string(), std::nullopt, std::nullopt, [&](const bc::framework::HttpResult& r) {
      bodyInA = r.body;
      aDeliveredIn = ClientContext::Current().Number();
    });
  }
  {
    ClientContext::Scope in(b);
    jobsB = HttpJobs::Shared();
    EXPECT_NE(jobsB, jobsA);
    // b delivers until a transfer of the same file, started after a's, has
    // come through: were the transfers shared, a's would have been delivered
    // by then too, here in b.
    jobsB->Add("file://" + file.string(), std::nullopt, std::nullopt,
               [&](const bc::framework::HttpResult&) { bDeliveredIn = ClientContext::Current().Number(); });
    ASSERT_TRUE(bc::test::WaitUntil([&] {
      jobsB->Deliver();
      return bDeliveredIn != -1;
    })) << "b's own transfer never came through";
    EXPECT_EQ(bDeliveredIn, 2);
    EXPECT_EQ(aDeliveredIn, -1) << "b's frames ran a's callback";
    EXPECT_TRUE(jobsA->IsRunning(idA));  // b's frames did not even advance it
  }
  EXPECT_NE(HttpJobs::Shared(), jobsA);
  EXPECT_NE(HttpJobs::Shared(), jobsB);
  {
    ClientContext::Scope in(a);
    ASSERT_TRUE(bc::test::WaitUntil([&] {
      jobsA->Deliver();
      return aDeliveredIn != -1;
    })) << "a's transfer never came through";
  }
  EXPECT_EQ(aDeliveredIn, 1);
  EXPECT_EQ(bodyInA, "board");
}

// A framework component made outside any engine, to watch the registry alone.
class Probe : public bc::framework::FrameworkComponent {};

TEST(ClientSlots, AComponentLeavesTheListOfTheClientItWasMadeInWhicheverIsCurrent) {
  using bc::framework::LiveComponents;
  ClientContext a(1), b(2);
  std::unique_ptr<Probe> probe;
  {
    ClientContext::Scope in(a);
    probe = std::make_unique<Probe>();
    EXPECT_EQ(LiveComponents::Get<Probe>(), probe.get());
  }
  EXPECT_EQ(LiveComponents::Get<Probe>(), nullptr);
  {
    ClientContext::Scope in(b);
    EXPECT_EQ(LiveComponents::Get<Probe>(), nullptr);
    probe.reset();  // goes while b is current
    EXPECT_TRUE(LiveComponents::Components().empty());
  }
  ClientContext::Scope in(a);
  EXPECT_TRUE(LiveComponents::Components().empty());  // no dangling entry left in a's list
}

TEST(ClientSlots, WorkingFolderAndShutdownRequestAreEachClientsOwn) {
  const fs::path processFolder = bc::framework::WorkingFolder();
  ClientContext a(1), b(2);
  {
    ClientContext::Scope in(a);
    EXPECT_EQ(bc::framework::WorkingFolder(), fs::current_path());  // the current directory until set
    bc::framework::SetWorkingFolder("/tmp/client-a");
    bc::framework::LiveComponents::Shutdown(bc::framework::ShutdownType::Quit);
  }
  {
    ClientContext::Scope in(b);
    bc::framework::SetWorkingFolder("/tmp/client-b");
    EXPECT_EQ(bc::framework::LiveComponents::PendingShutdown(), bc::framework::ShutdownType::None);
    EXPECT_EQ(bc::framework::ResolveInWorkingFolder("Lua.dat"), fs::path("/tmp/client-b/Lua.dat"));
  }
  {
    ClientContext::Scope in(a);
    EXPECT_EQ(bc::framework::WorkingFolder(), fs::path("/tmp/client-a"));
    EXPECT_EQ(bc::framework::LiveComponents::TakeShutdownRequest(), bc::framework::ShutdownType::Quit);
  }
  EXPECT_EQ(bc::framework::WorkingFolder(), processFolder);
  EXPECT_EQ(bc::framework::LiveComponents::PendingShutdown(), bc::framework::ShutdownType::None);
}

}  // namespace
