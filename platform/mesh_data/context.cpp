/*
 * Keeps the host's callbacks and banner flag, and a list of objects that are destroyed along with
 * the context. Deleting a context destroys what is attached, oldest first, then gives up the
 * host's hold. The record itself is freed when the last holder lets go, so an Attachment can
 * outlive the host's delete call. The mutex covers the list and the deleted flag, while the
 * callbacks and the banner are read and written without it.
 */
#include <tessiva/context.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "allocation.h"
#include "attachment.h"
#include "getter.h"

namespace tessiva {
namespace {

int discard_message(tessiva_message_t*, void*) { return TESSIVA_STATUS_OK; }

}  // namespace
}  // namespace tessiva

struct tessiva_context_t_ {
  struct Attached {
    void* object;
    tessiva_destroy_cb_t destroy;
  };

  tessiva_message_cb_t message_callback = tessiva::discard_message;
  void* message_data = nullptr;
  tessiva_interrupt_cb_t interrupt_callback = nullptr;
  void* interrupt_data = nullptr;
  int banner = 1;

  // With one live Attachment this is 2: the host's delete brings it to 1, and the Attachment's
  // destructor to 0, which frees the record.
  std::atomic<int> holders{1};  // the host, until it deletes the context, and every Attachment

  std::mutex mutex;  // guards the fields below
  tessiva::Array<Attached> attached;
  bool deleted = false;

  Attached* find(void* object) { return std::ranges::find(attached, object, &Attached::object); }

  // Once nothing is left, the context counts as deleted.
  std::optional<Attached> take_oldest() {
    // The lock ends with this function, so the caller runs the destroy callback unlocked. A
    // callback that detaches an object takes the same mutex, which is not recursive.
    const std::lock_guard lock(mutex);
    // With two objects attached, the first two calls return them and the third sets the flag. An
    // object attached by a destroy callback in between is still picked up.
    deleted = attached.empty();
    if (deleted) return std::nullopt;
    const Attached oldest = attached[0];
    attached.erase(attached.begin());
    return oldest;
  }

  void release() {
    // The record may be gone after this, so a caller must not touch the context again.
    if (--holders == 0) tessiva::destroy(this);
  }
};

namespace tessiva {

bool Attachment::attach(tessiva_context_t& context, void* object, tessiva_destroy_cb_t destroy) {
  // The hold and both fields are set before the push can fail, so the destructor undoes them
  // either way. Attach only once: a second call would add another hold, but the destructor gives
  // back one.
  ++context.holders;
  context_ = &context;
  object_ = object;
  const std::lock_guard lock(context.mutex);
  // After deletion nothing would destroy the object, so it is not listed, and the call still
  // succeeds.
  return context.deleted || context.attached.push({object, destroy});
}

Attachment::~Attachment() {
  if (context_ == nullptr) return;
  tessiva_context_detach_object(context_, object_);
  context_->release();
}

}  // namespace tessiva

tessiva_context_t* tessiva_context_new() { return tessiva::create<tessiva_context_t>().release(); }

void tessiva_context_delete(tessiva_context_t* context) {
  if (context == nullptr) return;
  while (const auto oldest = context->take_oldest()) oldest->destroy(oldest->object);
  context->release();
}

int tessiva_context_set_message_callback(tessiva_context_t* context, tessiva_message_cb_t callback, void* data) {
  if (context == nullptr) return TESSIVA_STATUS_ERROR;
  // Null is replaced, so the getter never hands out a null message callback.
  context->message_callback = callback != nullptr ? callback : tessiva::discard_message;
  context->message_data = data;
  return TESSIVA_STATUS_OK;
}

int tessiva_context_get_message_callback(const tessiva_context_t* context, tessiva_message_cb_t* callback,
                                         void** data) {
  if (context == nullptr || callback == nullptr || data == nullptr) return TESSIVA_STATUS_ERROR;
  *callback = context->message_callback;
  *data = context->message_data;
  return TESSIVA_STATUS_OK;
}

int tessiva_context_set_interrupt_callback(tessiva_context_t* context, tessiva_interrupt_cb_t callback, void* data) {
  if (context == nullptr) return TESSIVA_STATUS_ERROR;
  context->interrupt_callback = callback;
  context->interrupt_data = data;
  return TESSIVA_STATUS_OK;
}

int tessiva_context_get_interrupt_callback(const tessiva_context_t* context, tessiva_interrupt_cb_t* callback,
                                           void** data) {
  if (context == nullptr || callback == nullptr || data == nullptr) return TESSIVA_STATUS_ERROR;
  *callback = context->interrupt_callback;
  *data = context->interrupt_data;
  return TESSIVA_STATUS_OK;
}

int tessiva_context_set_banner(tessiva_context_t* context, int flag) {
  if (context == nullptr) return TESSIVA_STATUS_ERROR;
  context->banner = flag;
  return TESSIVA_STATUS_OK;
}

int tessiva_context_get_banner(const tessiva_context_t* context, int* flag) {
  return tessiva::get(context, &tessiva_context_t::banner, flag);
}

int tessiva_context_attach_object(tessiva_context_t* context, void* object, tessiva_destroy_cb_t destroy) {
  if (context == nullptr || object == nullptr || destroy == nullptr) return TESSIVA_STATUS_ERROR;
  const std::lock_guard lock(context->mutex);
  auto* const entry = context->find(object);
  if (entry == context->attached.end()) return tessiva::allocation_status(context->attached.push({object, destroy}));
  // An object is listed once here: attaching it again changes its callback and keeps its place in
  // the order.
  entry->destroy = destroy;
  return TESSIVA_STATUS_OK;
}

int tessiva_context_detach_object(tessiva_context_t* context, void* object) {
  if (context == nullptr) return TESSIVA_STATUS_ERROR;
  const std::lock_guard lock(context->mutex);
  auto* const entry = context->find(object);
  // An unknown object is no error. ~Attachment relies on this when take_oldest has already removed
  // its entry. The destroy callback is not run.
  if (entry != context->attached.end()) context->attached.erase(entry);
  return TESSIVA_STATUS_OK;
}

int tessiva_context_delete_attached_object(tessiva_context_t* context, void* object) {
  return tessiva_context_detach_object(context, object);
}
