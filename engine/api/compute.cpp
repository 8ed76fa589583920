#include <tessiva_tfe.h>

#include "parallel/driver.h"
#include "session/messages.h"
#include "session/parameter_check.h"

using namespace tfe;

namespace {

int compute(Session& session) {
  tfe_session_release_run(session);
  TFE_TRY(tfe_session_check_parameters(session));
  return tfe_parallel_compute(session);
}

int report(Session& session, int status) {
  if (status == kNoMemory) tfe_session_send_message(session, -kMessageNoMemory, "Not enough Memory\n");
  if (status == kFailure) tfe_session_send_message(session, -kMessageError, "An error occurred\n");
  return status;
}

}  // namespace

int tessiva_tfe_session_compute_mesh(tessiva_tfe_session_t* session) {
  return session == nullptr ? kFailure : report(*session, compute(*session));
}

int tessiva_tfe_session_update_mesh(tessiva_tfe_session_t* session) {
  return session == nullptr ? kFailure : report(*session, tfe_parallel_update(*session));
}
