// A doubly linked list of ints that can be edited while it is walked, and the cursor that walks it.
#pragma once

#include <cstdlib>
#include <iterator>

#include "kernel/containers/list.h"

namespace tfe {

// Nodes are numbered from 1 (0 is none) and keep their number. The node freed last is the first to be used again.
class tfe_list_t {
 public:
  struct Iterator {
    const tfe_list_t* list;
    int node;

    int operator*() const { return list->value(node); }
    bool operator==(std::default_sentinel_t) const { return node == 0; }
    Iterator& operator++() {
      node = list->next(node);
      return *this;
    }
  };

  int count() const { return count_; }
  bool empty() const { return count_ == 0; }
  int head() const { return head_; }
  int tail() const { return tail_; }
  int value(int node) const { return nodes_[node].value; }
  int next(int node) const { return nodes_[node].next; }
  int prev(int node) const { return nodes_[node].prev; }

  // The values from head to tail.
  Iterator begin() const { return {this, head_}; }
  std::default_sentinel_t end() const { return {}; }

  // Puts the value after the node, or first when the node is 0. A failure changes nothing.
  [[nodiscard]] int insert_after(int node, int value) {
    if (free_head_ == 0) {
      TFE_TRY(nodes_.push({}));
      free_head_ = nodes_.count();
    }
    const int added = std::exchange(free_head_, nodes_[free_head_].next);
    const int following = link_after(node);
    nodes_[added] = {.value = value, .next = following, .prev = node};
    link_after(node) = added;
    link_before(following) = added;
    ++count_;
    return kOk;
  }

  [[nodiscard]] int push_back(int value) { return insert_after(tail_, value); }

  void unlink(int node) {
    const Node removed = nodes_[node];
    link_after(removed.prev) = removed.next;
    link_before(removed.next) = removed.prev;
    nodes_[node].next = std::exchange(free_head_, node);
    --count_;
  }

  // Keeps the storage.
  void clear() {
    nodes_.clear();
    head_ = tail_ = free_head_ = count_ = 0;
  }

 private:
  struct Node {
    int value = 0;
    int next = 0;
    int prev = 0;
  };

  int& link_after(int node) { return node == 0 ? head_ : nodes_[node].next; }
  int& link_before(int node) { return node == 0 ? tail_ : nodes_[node].prev; }

  IdList<Node> nodes_;
  int head_ = 0;
  int tail_ = 0;
  int free_head_ = 0;
  int count_ = 0;
};

// A position in a list and a direction. On node 0 it stands before the first node in its direction.
struct tfe_list_cursor_t {
  tfe_list_t* list = nullptr;
  int node = 0;
  bool forward = true;

  // The node that follows in the cursor's direction; 0 at the end of the list.
  int next_node() const { return step(node, forward); }

  // Moves to the next node, and tells whether there was one. Past the end the cursor is back on node 0.
  bool advance() {
    node = next_node();
    return node != 0;
  }

  // The node that is read must exist.
  int value() const { return list->value(node); }
  int next_value() const { return list->value(next_node()); }

  // The node `steps` away on the list taken as a ring, against the cursor's direction when negative. From node 0 the
  // count starts at the first node. 0 in an empty list.
  int node_at(int steps) const {
    const bool direction = forward == (steps > 0);
    int reached = node != 0 ? node : next_node();
    for (int i = 0; i < std::abs(steps); ++i) {
      reached = step(reached, direction);
      if (reached == 0) reached = step(0, direction);
    }
    return reached;
  }
  int value_at(int steps) const { return list->empty() ? 0 : list->value(node_at(steps)); }

  // Puts the value after the cursor's node in forward order, whatever the direction, or first from node 0. The cursor
  // does not move.
  [[nodiscard]] int insert(int new_value) const { return list->insert_after(node, new_value); }

  // Removes the cursor's node and steps back, so that the walk goes on with the node that followed.
  void remove() { list->unlink(std::exchange(node, step(node, !forward))); }

  // Removes node_at(steps). The cursor stays, unless that is its own node.
  void remove_at(int steps) {
    if (list->empty()) return;
    const int target = node_at(steps);
    if (target == node) {
      remove();
    } else {
      list->unlink(target);
    }
  }

 private:
  int step(int from, bool direction) const {
    if (direction) return from == 0 ? list->head() : list->next(from);
    return from == 0 ? list->tail() : list->prev(from);
  }
};

}  // namespace tfe
