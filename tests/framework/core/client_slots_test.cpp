// What the framework keeps once per process in a single run is each client's
// own where a process runs many.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/engine/threading/client_context.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/http/http_jobs.h"
#include "platform/framework/core/working_folder.h"
#include "support/temp_folder.h"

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
  int deliveredIn = -1;
  {
    ClientContext::Scope in(a);
    jobsA = HttpJobs::Shared();
    EXPECT_EQ(HttpJobs::Shared(), jobsA);  // one per client, shared by its components
    jobsA->Add("file://" + file.string(), std::nullopt, std::nullopt, [&](const bc::framework::HttpResult& r) {
      bodyInA = r.body;
      deliveredIn = ClientContext::Current().Number();
    });
  }
  {
    ClientContext::Scope in(b);
    jobsB = HttpJobs::Shared();
    EXPECT_NE(jobsB, jobsA);
    for (int i = 0; i < 50; ++i) jobsB->Deliver();
    EXPECT_EQ(deliveredIn, -1);  // b's frames never run a's callbacks
  }
  EXPECT_NE(HttpJobs::Shared(), jobsA);
  EXPECT_NE(HttpJobs::Shared(), jobsB);
  {
    ClientContext::Scope in(a);
    for (int i = 0; i < 2000 && deliveredIn == -1; ++i) {
      jobsA->Deliver();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(deliveredIn, 1);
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
