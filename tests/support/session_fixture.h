// A host for tests: a context that keeps the messages it gets, and a session on it.
#pragma once

#include <gtest/gtest.h>
#include <tessiva_tfe.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/host_message.h"

namespace tfe::test {

// Give `receive` as a message callback and the inbox as its data. Read it only while no run is going on.
struct Inbox {
  std::mutex mutex;
  std::vector<HostMessage> messages;

  static int receive(tessiva_message_t* message, void* data) {
    HostMessage copy = copy_of(message);
    Inbox& inbox = *static_cast<Inbox*>(data);
    const std::scoped_lock lock(inbox.mutex);
    inbox.messages.push_back(std::move(copy));
    return 0;
  }

  std::vector<int> numbers() const {
    std::vector<int> all;
    for (const HostMessage& message : messages) all.push_back(message.number);
    return all;
  }

  // Whether the text of some message holds this fragment.
  bool said(std::string_view fragment) const {
    return std::ranges::any_of(messages, [&](const HostMessage& m) { return m.text.find(fragment) != m.text.npos; });
  }
};

using Settings = std::vector<std::pair<const char*, const char*>>;

// Banners are off. The session, and whatever else is attached to the context, goes with the host.
struct TestHost {
  Inbox inbox;
  tessiva_context_t* context = tessiva_context_new();
  tessiva_tfe_session_t* session = nullptr;

  explicit TestHost(const Settings& settings = {}) {
    tessiva_context_set_banner(context, 0);
    tessiva_context_set_message_callback(context, &Inbox::receive, &inbox);
    session = tessiva_tfe_session_new(context);
    set(settings);
  }
  ~TestHost() { tessiva_context_delete(context); }

  void set(const Settings& settings) const {
    for (const auto& [name, value] : settings) {
      EXPECT_EQ(tessiva_tfe_session_set_param(session, name, value), 0) << name << " = " << value;
    }
  }
};

}  // namespace tfe::test
