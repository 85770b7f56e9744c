/*
 * Implements the two-way queue declared in the header as a singly linked list under one mutex.
 * Nodes come from the memory resource given to init, which must run before any push. push and both
 * pops share the head and tail pointers, and unlinkHead holds the removal they have in common.
 * Text items sent back to the main thread carry gpa copies from copyTextItem, which freeItemText
 * or discardPendingReplies later release.
 */
#include "app/src/message_queue.h"

#include <cstring>
#include <new>

#include "app/src/app_state.h"

namespace zv {

std::string_view tagText(Tag tag) {
  switch (tag) {
    case Tag::quit: return "<quit>";
    case Tag::zorvath_intro: return "<zorvath-intro>";
    case Tag::scp_intro: return "<scp-intro>";
    case Tag::parity_speak: return "<parity-speak>";
    case Tag::name_too_long: return "<name-too-long>";
    case Tag::alphabets_only: return "<alphabets-only>";
    case Tag::await_user_input: return "<await-user-input>";
    case Tag::await_capture_name: return "<await-capture-name>";
    case Tag::scp_finished: return "<scp-finished>";
  }
  // Reached only for a value that matches no enumerator, such as a bad cast.
  return "<?>";
}

void MessageQueue::init(std::pmr::memory_resource* allocator) {
  std::lock_guard<std::mutex> guard(mu_);
  allocator_ = allocator;
  head_ = nullptr;
  tail_ = nullptr;
}

Status MessageQueue::push(QueueItem item) {
  std::lock_guard<std::mutex> guard(mu_);
  void* block = nullptr;
  try {
    block = allocator_->allocate(sizeof(QueueNode), alignof(QueueNode));
  } catch (const std::bad_alloc&) {
    // Returned before any pointer is touched, so the list stays exactly as it was.
    return Error::OutOfMemory;
  }
  auto* node = new (block) QueueNode{item, nullptr};
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  // Signalled while the lock is still held; a waiter in pop wakes once push releases it.
  cond_.notify_one();
  return {};
}

QueueItem MessageQueue::unlinkHead() {
  QueueNode* node = head_;
  head_ = node->next;
  // Clearing tail when the last node leaves makes the next push set head again.
  if (head_ == nullptr) tail_ = nullptr;
  QueueItem item = node->item;
  allocator_->deallocate(node, sizeof(QueueNode), alignof(QueueNode));
  return item;
}

std::optional<QueueItem> MessageQueue::tryPop() {
  std::lock_guard<std::mutex> guard(mu_);
  if (head_ == nullptr) return std::nullopt;
  return unlinkHead();
}

QueueItem MessageQueue::pop() {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate is checked again after every wake-up, so a spurious wake never unlinks from an
  // empty list.
  cond_.wait(lock, [this] { return head_ != nullptr; });
  return unlinkHead();
}

void MessageQueue::deinit() {
  std::lock_guard<std::mutex> guard(mu_);
  while (head_ != nullptr) {
    QueueNode* next = head_->next;
    allocator_->deallocate(head_, sizeof(QueueNode), alignof(QueueNode));
    head_ = next;
  }
  tail_ = nullptr;
}

bool MessageQueue::empty() {
  std::lock_guard<std::mutex> guard(mu_);
  return head_ == nullptr;
}

Result<QueueItem> copyTextItem(std::string_view text) {
  // No bytes are allocated, and len 0 is exactly what freeItemText tests before freeing.
  if (text.empty()) return QueueItem::ofText({});
  char* copy = nullptr;
  try {
    copy = static_cast<char*>(gpa().allocate(text.size(), 1));
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  std::memcpy(copy, text.data(), text.size());
  return QueueItem::ofText({copy, text.size()});
}

void freeItemText(const QueueItem& item) {
  if (item.kind == ItemKind::text && item.len != 0) {
    gpa().deallocate(const_cast<char*>(item.text), item.len, 1);
  }
}

void discardPendingReplies(AppState& app) {
  while (auto item = app.to_main.tryPop()) freeItemText(*item);
}

}  // namespace zv
