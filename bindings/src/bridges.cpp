// The callbacks that the session calls: messages and interrupt polls for the host, and the sizes at vertices.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <tessiva_tfe/core_mesher.h>
#include "status_guard.h"

using tfe::bindings::guarded_callback;

namespace {

constexpr int kCodeBase = 1'000'000;  // the session adds a multiple of it to the engine's codes
constexpr int kOrigin = 2;
constexpr int kSeverityInformation = 0;
constexpr int kSeverityError = 2;

// Reads entries 1 to count of a message's list one by one, and attaches them to the host's message.
template <class T, class Read>
int attach(const tessiva_message_t& message, int count, Read read, VyrMshMessage& host) {
  if (count <= 0) return TESSIVA_STATUS_OK;
  std::vector<T> values(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    if (const int status = read(&message, i, i, &values[i - 1]); status != TESSIVA_STATUS_OK) return status;
  }
  return host.SetAttachedData(count, values.data()) == VYR_S_OK ? TESSIVA_STATUS_OK : TESSIVA_STATUS_ERROR;
}

}  // namespace

int VyrMshTFECore::MessageBridge(tessiva_message_t* message, void* data) {
  return guarded_callback([&]() -> int {
    if (message == nullptr || data == nullptr) return TESSIVA_STATUS_ERROR;
    VyrMshTFECore& core = *static_cast<VyrMshTFECore*>(data);
    const char* text = nullptr;
    int number = 0;
    if (const int status = tessiva_message_get_description(message, &text); status != TESSIVA_STATUS_OK) {
      return status;
    }
    if (const int status = tessiva_message_get_number(message, &number); status != TESSIVA_STATUS_OK) return status;
    const int code = number % kCodeBase;
    if (code < 0) ++core.errors_reported_;

    if (core.message_function_ == nullptr) {
      std::printf("%s\n", text);
      return TESSIVA_STATUS_OK;
    }

    VyrMshMessage host;
    if (host.SetOrigin(kOrigin) != VYR_S_OK || host.SetCode(std::abs(code)) != VYR_S_OK ||
        host.SetDescription(text) != VYR_S_OK ||
        host.SetSeverity(code < 0 ? kSeverityError : kSeverityInformation) != VYR_S_OK) {
      return TESSIVA_STATUS_ERROR;
    }
    int integers = 0, reals = 0;
    if (const int status = tessiva_message_get_integer_data_count(message, &integers); status != TESSIVA_STATUS_OK) {
      return status;
    }
    if (const int status = attach<int>(*message, integers, tessiva_message_get_integer_data, host);
        status != TESSIVA_STATUS_OK) {
      return status;
    }
    if (const int status = tessiva_message_get_real_data_count(message, &reals); status != TESSIVA_STATUS_OK) {
      return status;
    }
    if (const int status = attach<double>(*message, reals, tessiva_message_get_real_data, host);
        status != TESSIVA_STATUS_OK) {
      return status;
    }
    return core.message_function_(&host, core.message_data_) == VYR_S_OK ? TESSIVA_STATUS_OK : TESSIVA_STATUS_ERROR;
  });
}

long VyrMshTFECore::RefuseWith(const char* text) {
  constexpr int kError = -1;
  tessiva_message_t* message = tessiva_message_new(session_context_, kError, text, nullptr);
  if (message != nullptr) static_cast<void>(MessageBridge(message, this));
  tessiva_message_delete(message);
  return VYR_E_FAIL;
}

int VyrMshTFECore::InterruptBridge(int* stop, void* data) {
  if (stop == nullptr) return TESSIVA_STATUS_ERROR;
  *stop = 0;
  const auto* core = static_cast<const VyrMshTFECore*>(data);
  if (core == nullptr || core->interrupt_function_ == nullptr) return TESSIVA_STATUS_OK;
  return guarded_callback([&]() -> int {
    constexpr int kStop = 1, kStopNow = 2;
    int answer = 0;
    if (core->interrupt_function_(answer, core->interrupt_data_) != VYR_S_OK) return TESSIVA_STATUS_OK;
    if (answer == kStop || answer == kStopNow) *stop = answer;
    return TESSIVA_STATUS_OK;
  });
}

int VyrMshTFECore::IsoVertexSizeCallback(int vertex, double* size, void* data) {
  if (size == nullptr || data == nullptr) return TESSIVA_STATUS_ERROR;
  const VyrMshTFECore& core = *static_cast<const VyrMshTFECore*>(data);
  const auto stored = core.vertex_sizes_.find(core.HostIndexOf(vertex));
  *size = stored == core.vertex_sizes_.end() ? 0.0 : stored->second;
  return TESSIVA_STATUS_OK;
}

int VyrMshTFECore::AnisoVertexSizeCallback(int vertex, double* metric, void* data) {
  if (metric == nullptr || data == nullptr) return TESSIVA_STATUS_ERROR;
  const VyrMshTFECore& core = *static_cast<const VyrMshTFECore*>(data);
  const auto stored = core.vertex_metrics_.find(core.HostIndexOf(vertex));
  const Metric terms = stored == core.vertex_metrics_.end() ? Metric{} : stored->second;
  std::copy(terms.begin(), terms.end(), metric);
  return TESSIVA_STATUS_OK;
}

// The converted mesh numbers the host's vertices in turn; any other input has the host's own numbers.
std::uint32_t VyrMshTFECore::HostIndexOf(int vertex) const {
  if (run_input_mesh_ == nullptr || run_input_mesh_ != converted_mesh_) return static_cast<std::uint32_t>(vertex);
  const bool known = vertex >= 1 && static_cast<std::size_t>(vertex) <= host_index_of_converted_.size();
  return known ? host_index_of_converted_[vertex - 1] : 0;
}

int VyrMshTFECore::InputIdOf(const VyrMshVertexIndex& vertex) const {
  const tessiva_mesh_t* numbered = NumberedMesh();
  if (numbered == nullptr) return 0;
  if (numbered == converted_mesh_) {
    const auto id = converted_id_of_host_.find(vertex.GetValue());
    return id == converted_id_of_host_.end() ? 0 : id->second;
  }
  int count = 0;
  const std::uint32_t value = vertex.GetValue();
  const bool known = tessiva_mesh_get_vertex_count(numbered, &count) == TESSIVA_STATUS_OK && value >= 1 &&
                     value <= static_cast<std::uint32_t>(count);
  return known ? static_cast<int>(value) : 0;
}

// The last run's input; before any run, the mesh that an import made, converted or polyhedral.
const tessiva_mesh_t* VyrMshTFECore::NumberedMesh() const {
  if (run_input_mesh_ != nullptr) return run_input_mesh_;
  return converted_mesh_ != nullptr ? converted_mesh_ : polyhedral_mesh_;
}

bool VyrMshTFECore::IsNoVertex(const VyrMshVertexIndex& vertex) const {
  return NumberedMesh() != nullptr && InputIdOf(vertex) == 0;
}
