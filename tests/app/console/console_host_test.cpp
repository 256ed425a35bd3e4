// Lines posted from other threads run in a running client's machine between
// its frames, and the client goes on whatever they do.
#include "app/console/console_host.h"

#include <gmock/gmock.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/app_components.h"
#include "app/run/client_run.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

using bc::app::ClientRun;
using bc::app::ConsoleHost;
using bc::script::Evaluation;
using Status = Evaluation::Status;
using testing::HasSubstr;

// A client on a temporary project whose main script sets the global board, with the console host
// among its tools. The test's own thread drives it: while the client runs, a posted line is
// answered only when the test calls Frame or Finish, so each wait has to run frames itself.
class ConsoleHostRun : public ::testing::Test {
 protected:
  ConsoleHostRun() : dir("console_host") {
    dir.Write("Assets/Lua/main.lua", "board = {size = 8, name = 'oak'}\n");
    bc::app::RegisterProcedureTypes();
    bc::app::ClientSetup setup;
    setup.projectDir = dir.Path();
    setup.paths = bc::engine::ApplicationPaths::ForProject(dir.Path());
    setup.editor = true;
    setup.fps = 0;
    setup.tools.push_back(host);
    setup.report = [this](const std::string& text) { reported += text + "\n"; };
    client = std::make_unique<ClientRun>(bc::engine::ClientContext::Process(), std::move(setup));
  }

  // Starts the client and runs frames until its main script has run.
  void StartAndRunMain() {
    ASSERT_TRUE(client->Start()) << reported;
    // Each try posts a new line and runs one frame, which has to answer it, since get() would
    // otherwise block with nobody running frames. Until the main script has run, the answer is not
    // "true".
    ASSERT_TRUE(bc::test::WaitUntil([&] {
      auto ran = host->Post("board ~= nil");
      client->Frame();
      return ran.get().Text() == "true";
    })) << reported;
  }

  // Runs frames until the future is ready.
  Evaluation Await(std::future<Evaluation>& f) {
    EXPECT_TRUE(bc::test::WaitUntil([&] {
      client->Frame();
      return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << reported;
    return f.get();
  }

  bc::test::TempFolder dir;
  std::shared_ptr<ConsoleHost> host = std::make_shared<ConsoleHost>();
  std::string reported;
  // Declared last and so destroyed first, while the folder and the text its report function
  // appends to still exist.
  std::unique_ptr<ClientRun> client;
};

TEST_F(ConsoleHostRun, EvaluatesLinesFromAnotherThreadOnTheFrameThread) {
  StartAndRunMain();
  const auto frameThread = std::this_thread::get_id();
  std::promise<Evaluation> first;
  std::thread::id answeredOn;
  std::thread poster([&] {
    host->Post("Engine.Time.frameCount > 0, board", [&](Evaluation e) {
      // Written before the promise is set, so the test reads it only after the write.
      answeredOn = std::this_thread::get_id();
      first.set_value(std::move(e));
    });
  });
  auto future = first.get_future();
  Evaluation e = Await(future);
  poster.join();
  EXPECT_EQ(e.status, Status::Done) << e.error;
  // Two expressions come back joined by a tab. Strings are quoted, and name is shown before size
  // although main.lua wrote size first.
  EXPECT_EQ(e.Text(), "true\t{name = \"oak\", size = 8}");
  EXPECT_EQ(answeredOn, frameThread);

  // The addition fails before the assignment happens, so board.size is still 8 when it is read
  // below.
  auto failing = host->Post("board.size = nil + 1");
  Evaluation error = Await(failing);
  EXPECT_EQ(error.status, Status::Error);
  EXPECT_THAT(error.error, HasSubstr("attempt to perform arithmetic on a nil value"));
  EXPECT_TRUE(client->Frame()) << "an error at the console does not end the client";
  auto after = host->Post("board.size");
  EXPECT_EQ(Await(after).Text(), "8");
  EXPECT_EQ(client->Finish(), 0) << reported;
}

TEST_F(ConsoleHostRun, SessionsKeepTheirOwnUnfinishedLines) {
  StartAndRunMain();
  const int prompt = host->OpenSession();
  const int page = host->OpenSession();
  EXPECT_NE(prompt, page);
  // The three lines are posted together, so the page's line falls between the two halves of the
  // prompt's function.
  auto opened = host->Post("function area(a)", prompt);
  auto other = host->Post("board.name", page);
  auto body = host->Post("return a * a end", prompt);
  EXPECT_EQ(Await(opened).status, Status::Incomplete);
  EXPECT_EQ(Await(other).Text(), "\"oak\"");
  EXPECT_EQ(Await(body).status, Status::Done);
  // The function was defined as a global, so a line posted without a session can call it: 8 * 8 =
  // 64.
  auto call = host->Post("area(board.size)");
  EXPECT_EQ(Await(call).Text(), "64");
  // Whole chunks do not wait; a discarded session starts afresh.
  auto whole = host->Post("if true then");
  // Without a session there is nowhere to keep the open "if", so it is an error and not
  // Incomplete.
  EXPECT_EQ(Await(whole).status, Status::Error);
  auto again = host->Post("for i = 1, 2 do", prompt);
  EXPECT_EQ(Await(again).status, Status::Incomplete);
  host->Discard(prompt);
  // Were the open "for" still kept, this line would become part of its body and would not answer
  // 3.
  auto fresh = host->Post("1 + 2", prompt);
  EXPECT_EQ(Await(fresh).Text(), "3");
  EXPECT_EQ(client->Finish(), 0) << reported;
}

TEST_F(ConsoleHostRun, FollowsTheClientIntoTheMachineARestartBuilds) {
  StartAndRunMain();
  const int prompt = host->OpenSession();
  // Marks the old machine: the global is nil again only in a new one.
  auto set = host->Post("before = 'old machine'");
  EXPECT_EQ(Await(set).status, Status::Done);
  auto opened = host->Post("function unfinished()", prompt);
  EXPECT_EQ(Await(opened).status, Status::Incomplete);
  auto restart = host->Post("GameEntry.Restart()");
  EXPECT_EQ(Await(restart).status, Status::Done);
  // Both halves are needed: board also exists in the old machine, and before is also nil in a new
  // machine whose main script has not run yet.
  ASSERT_TRUE(bc::test::WaitUntil([&] {
    auto ran = host->Post("board ~= nil and before == nil");
    client->Frame();
    return ran.get().Text() == "true";
  })) << reported;
  // The old machine's unfinished chunk went with it.
  auto fresh = host->Post("1 + 1", prompt);
  EXPECT_EQ(Await(fresh).Text(), "2");
  EXPECT_EQ(client->Finish(), 0) << reported;
}

TEST_F(ConsoleHostRun, WhatIsPostedAsTheClientEndsIsAnswered) {
  StartAndRunMain();
  // No frame runs between this post and Finish, so Finish itself has to answer it.
  auto beforeEnd = host->Post("board.size * 2");
  EXPECT_EQ(client->Finish(), 0) << reported;
  ASSERT_EQ(beforeEnd.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(beforeEnd.get().Text(), "16");
  auto afterEnd = host->Post("board.size");
  // A zero wait only asks whether the answer is already there; nothing runs frames any more that
  // could bring it later.
  ASSERT_EQ(afterEnd.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  Evaluation late = afterEnd.get();
  EXPECT_EQ(late.status, Status::Error);
  EXPECT_THAT(late.error, HasSubstr("the client has ended"));
}

TEST(ConsoleHost, AHostThatNeverRanAnswersWhatWasPostedAsItGoes) {
  // Lives outside the block so that it outlasts the host, whose end has to answer it.
  std::future<Evaluation> waiting;
  {
    ConsoleHost host;
    waiting = host.Post("1");
  }
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_THAT(waiting.get().error, HasSubstr("the client has ended"));
}

}  // namespace
