// The two queues between the main thread and the speech worker. Each queue is
// an unbounded first-in, first-out list with its own mutex and condition
// variable; no code ever holds both locks.
//
// Every item says what it is: a control tag or a text. A tag acts only when it
// travels as a tag, so a reply or a typed line that happens to spell "<quit>"
// is shown and spoken like any other text and never obeyed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/errors.h"

namespace zv {

struct AppState;

enum class ItemKind : std::uint8_t { text, tag };

// Every control tag exchanged between the threads. The first six go to the
// worker, the last three come back to the main thread.
enum class Tag : std::uint8_t {
  quit,
  zorvath_intro,
  scp_intro,
  parity_speak,
  name_too_long,
  alphabets_only,
  await_user_input,
  await_capture_name,
  scp_finished,
};

// The tag's text, e.g. "<await-user-input>", for logs and display.
std::string_view tagText(Tag tag);

// One queued item, passed by value. A text item points at bytes the queue does
// not own: on the way to the worker they are borrowed (fixed texts or reply
// texts in the reply arena); on the way back they are copies from the
// general-purpose allocator that the receiver frees with freeItemText. A tag
// item carries no text.
struct QueueItem {
  ItemKind kind = ItemKind::text;
  Tag tag = Tag::quit;
  const char* text = nullptr;
  std::size_t len = 0;

  static QueueItem ofText(std::string_view s) { return {ItemKind::text, Tag::quit, s.data(), s.size()}; }
  static QueueItem ofTag(Tag t) { return {ItemKind::tag, t, nullptr, 0}; }
  bool isTag(Tag t) const { return kind == ItemKind::tag && tag == t; }
  std::string_view view() const { return len ? std::string_view(text, len) : std::string_view(); }
};

class MessageQueue {
 public:
  MessageQueue() = default;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // An empty queue whose nodes come from `allocator`.
  void init(std::pmr::memory_resource* allocator);
  // Appends at the tail and wakes one waiting consumer. OutOfMemory leaves the
  // queue unchanged and the caller still owning the item's text.
  Status push(QueueItem item);
  // The front item, or none; never waits for an item.
  std::optional<QueueItem> tryPop();
  // The front item, waiting as long as the queue is empty.
  QueueItem pop();
  // Frees every node still queued; item texts are not touched.
  void deinit();

  bool empty();

 private:
  struct QueueNode {
    QueueItem item;
    QueueNode* next;
  };
  QueueItem unlinkHead();  // caller holds mu_, head_ is a node

  std::pmr::memory_resource* allocator_ = nullptr;
  QueueNode* head_ = nullptr;
  QueueNode* tail_ = nullptr;
  std::mutex mu_;
  std::condition_variable cond_;
};

// A copy of `text` from the general-purpose allocator for the worker-to-main
// direction; an empty text is not allocated.
Result<QueueItem> copyTextItem(std::string_view text);
// Frees the text of an item that came back from the worker.
void freeItemText(const QueueItem& item);

// Shutdown drain of the worker-to-main queue: frees each item's text.
void discardPendingReplies(AppState& app);

}  // namespace zv
