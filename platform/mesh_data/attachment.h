// The tie between one of the library's objects and the context it was made on.
#pragma once

#include <tessiva/context.h>

namespace tessiva {

// A member of the object, which it detaches when it dies. A detached object may outlive its context, so this also keeps
// the bare record of a deleted context alive for as long as it may be asked.
class Attachment {
 public:
  Attachment() = default;
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  ~Attachment();

  // Called once. Nothing is attached to a context that is already deleted. False when memory runs out.
  [[nodiscard]] bool attach(tessiva_context_t& context, void* object, tessiva_destroy_cb_t destroy);

  tessiva_context_t& context() const { return *context_; }

 private:
  tessiva_context_t* context_ = nullptr;
  void* object_ = nullptr;
};

}  // namespace tessiva
