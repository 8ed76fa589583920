// What a mesh tells its host, and how it learns that the host wants it to stop.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Message codes before the session adds its base. An error is sent negated, a warning as it stands.
constexpr int kMessageInformation = 0;
constexpr int kMessageError = 1;
constexpr int kMessageVerticesTooClose = 5105;
constexpr int kMessageEdgesIntersect = 5110;
constexpr int kMessageEdgeIntersectsTriangle = 5120;
constexpr int kMessageMissingVertex = 8411;
constexpr int kMessageMissingTriangle = 8423;
constexpr int kMessageMissingEdge = 8441;
constexpr int kMessageLayersReceded = 7410;
constexpr int kMessageNotConformal = 7490;
constexpr int kMessageNoCartesianCore = 7495;
constexpr int kMessageSurfaceIncomplete = 8480;

// The least `verbose` at which a text is sent.
constexpr int kVerboseAlways = 0;
constexpr int kVerboseProgress = 3;
constexpr int kVerboseStages = 5;
constexpr int kVerboseIterations = 7;
constexpr int kVerboseDetails = 10;
constexpr int kVerboseQualityReport = 11;
constexpr int kVerboseMemory = 50;
constexpr int kVerboseTrace = 100;

// Each sender returns the status of the message callback, or kFailure when the message cannot be made.
int tfe_mesh_send_message(const tfe_mesh_t& mesh, int code, const char* text);
int tfe_mesh_send_message_data(const tfe_mesh_t& mesh, int code, std::span<const int> integers,
                               std::span<const double> reals = {}, const char* text = "");
[[gnu::format(printf, 3, 4)]] int tfe_mesh_send_formatted(const tfe_mesh_t& mesh, int code, const char* format, ...);

// Sends information when the mesh is at least this verbose.
[[gnu::format(printf, 3, 4)]] void tfe_mesh_log(const tfe_mesh_t& mesh, int verbosity, const char* format, ...);

// kInterrupted when the host has asked for a stop, else kOk. It may take a lock: tight loops use the form below.
[[nodiscard]] int tfe_mesh_poll_interrupt(const tfe_mesh_t& mesh);

// Polls at one item in some thousands.
[[nodiscard]] inline int tfe_mesh_poll_interrupt_at(const tfe_mesh_t& mesh, int item) {
  constexpr int kItemsPerPoll = 4096;
  return item % kItemsPerPoll == 0 ? tfe_mesh_poll_interrupt(mesh) : kOk;
}

}  // namespace tfe
