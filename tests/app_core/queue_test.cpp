/*
 * Checks MessageQueue's contract: items leave in push order through both the blocking pop and the
 * non-blocking tryPop, a push whose memory resource throws leaves the queue empty, deinit returns
 * nodes still queued, and pop blocks a consumer thread until a push arrives. The leak checks
 * compare gpa().liveCount() before and after, so each test must end with every node it allocated
 * given back. The last test checks that discardPendingReplies empties to_main, tags included, and
 * frees the text copies made by copyTextItem.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory_resource>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/src/message_queue.h"
#include "scripted_io.h"

namespace zv {
namespace {

// Refuses every allocation: the queue must come out of a failed push intact.
class RefusingResource final : public std::pmr::memory_resource {
  // Throwing std::bad_alloc is how a std::pmr resource reports failure; the test below expects
  // push to turn this into Error::OutOfMemory rather than let it escape.
  void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
  // Nothing is ever handed out, so there is nothing to give back.
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }
};

TEST(MessageQueue, ItemsLeaveInPushOrderByPopAndTryPop) {
  MessageQueue q;
  q.init(&gpa());
  // The baseline is taken after init, so the final check proves that every node the pushes below
  // allocate is freed again by the pops.
  const std::size_t live = gpa().liveCount();
  // On an empty queue tryPop returns an empty optional at once instead of blocking.
  EXPECT_FALSE(q.tryPop().has_value());
  ASSERT_TRUE(q.push(QueueItem::ofText("A")).ok());
  ASSERT_TRUE(q.push(QueueItem::ofTag(Tag::scp_finished)).ok());
  ASSERT_TRUE(q.push(QueueItem::ofText("C")).ok());
  EXPECT_EQ(q.pop().view(), "A");
  // pop and tryPop draw from the same order, so mixing them still yields A, the tag, then C.
  auto second = q.tryPop();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->isTag(Tag::scp_finished));
  EXPECT_EQ(q.pop().view(), "C");
  EXPECT_TRUE(q.empty());
  // Emptied by taking the last item, the queue starts over cleanly.
  ASSERT_TRUE(q.push(QueueItem::ofText("D")).ok());
  EXPECT_EQ(q.tryPop()->view(), "D");
  EXPECT_FALSE(q.tryPop().has_value());
  EXPECT_EQ(gpa().liveCount(), live);
}

TEST(MessageQueue, ZeroLengthItemTravelsAsEmptyText) {
  MessageQueue q;
  q.init(&gpa());
  // An empty view still makes a text item, of length zero, which must not turn into a tag or be
  // dropped on the way.
  ASSERT_TRUE(q.push(QueueItem::ofText({})).ok());
  QueueItem item = q.pop();
  EXPECT_EQ(item.kind, ItemKind::text);
  EXPECT_EQ(item.len, 0u);
  EXPECT_TRUE(item.view().empty());
}

TEST(MessageQueue, TextSpellingATagIsNotThatTag) {
  // The text spells the tag's form, yet isTag must not match on spelling; only an item made by
  // ofTag is that tag.
  QueueItem text = QueueItem::ofText("<quit>");
  EXPECT_FALSE(text.isTag(Tag::quit));
  EXPECT_TRUE(QueueItem::ofTag(Tag::quit).isTag(Tag::quit));
}

TEST(MessageQueue, FailedPushLeavesQueueUnchanged) {
  RefusingResource refusing;
  MessageQueue q;
  q.init(&refusing);
  Status st = q.push(QueueItem::ofText("lost"));
  EXPECT_EQ(st.error(), Error::OutOfMemory);
  EXPECT_TRUE(q.empty());
  EXPECT_FALSE(q.tryPop().has_value());
}

TEST(MessageQueue, DeinitFreesNodesLeftBehind) {
  const std::size_t live = gpa().liveCount();
  MessageQueue q;
  q.init(&gpa());
  ASSERT_TRUE(q.push(QueueItem::ofText("x")).ok());
  ASSERT_TRUE(q.push(QueueItem::ofText("y")).ok());
  // Two pushes, two live allocations: one node per item, which deinit must return without any pop.
  EXPECT_EQ(gpa().liveCount(), live + 2);
  q.deinit();
  EXPECT_EQ(gpa().liveCount(), live);
  EXPECT_TRUE(q.empty());
}

TEST(MessageQueue, PopWaitsUntilAPushWakesIt) {
  MessageQueue q;
  q.init(&gpa());
  std::atomic<bool> returned{false};
  std::string got;
  std::thread consumer([&] {
    got = std::string(q.pop().view());
    returned = true;
  });
  // The 50 ms pause gives the consumer time to reach pop; returned still being false shows that
  // pop did not return on the empty queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  ASSERT_TRUE(q.push(QueueItem::ofText("wake")).ok());
  // Joined only after the push, since the consumer's pop cannot return before an item arrives.
  consumer.join();
  EXPECT_EQ(got, "wake");
}

TEST(MessageQueue, PushesFromSeveralThreadsAllArriveInEachThreadsOrder) {
  MessageQueue q;
  q.init(&gpa());
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  // Each item's text points into this table, so it names its thread and index.
  static char table[kThreads][kPerThread];
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&q, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Each item is a one-byte view of table[t][i], so its pointer alone tells which thread
        // pushed it and at which index.
        ASSERT_TRUE(q.push(QueueItem::ofText({&table[t][i], 1})).ok());
      }
    });
  }
  // The index expected next from each producer; items of different threads may interleave, but
  // each thread's own must come as 0, 1, 2 and so on.
  int next[kThreads] = {};
  for (int n = 0; n < kThreads * kPerThread; ++n) {
    QueueItem item = q.pop();
    const std::ptrdiff_t offset = item.text - &table[0][0];
    const int t = static_cast<int>(offset / kPerThread);
    // Example: offset 1203 with 500 per thread gives t = 1203 / 500 = 2 and i = 1203 % 500 = 203.
    const int i = static_cast<int>(offset % kPerThread);
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  for (auto& p : producers) p.join();
  // Every producer's 500 items arrived, none lost or doubled.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
  EXPECT_TRUE(q.empty());
}

TEST(MessageQueue, DiscardPendingRepliesFreesTheWorkersCopies) {
  const std::size_t live = gpa().liveCount();
  {
    test::TestApp t;
    auto a = copyTextItem("first");
    // A zero-length copy is included to check that discarding handles it as well as a real one.
    auto b = copyTextItem("");
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_TRUE(t.app.to_main.push(*a).ok());
    ASSERT_TRUE(t.app.to_main.push(*b).ok());
    // A tag among the texts: discarding must drop it too without trying to free text it does not
    // have.
    ASSERT_TRUE(t.app.to_main.push(QueueItem::ofTag(Tag::await_user_input)).ok());
    discardPendingReplies(t.app);
    EXPECT_TRUE(t.app.to_main.empty());
    // Checked inside the scope, before TestApp's destructor calls discardPendingReplies again, so
    // the freeing comes from the explicit call.
    EXPECT_EQ(gpa().liveCount(), live);
  }
}

}  // namespace
}  // namespace zv
