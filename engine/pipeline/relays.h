// The callbacks of a sub-domain's mesh. Their data is the tfe_subdomain_t, and they run on the thread that has it.
#pragma once

#include <tessiva/types.h>

namespace tfe {

// Sends a message of the mesh on through the session. Information gets the part range as a prefix; a failure of the
// boundary gets a readable text, and input ids in place of its vertex ids.
int tfe_subdomain_message_relay(tessiva_message_t* message, void* subdomain);

// Forwards the poll to the sub-domain's interrupt function. Without one there is no stop.
int tfe_subdomain_interrupt_relay(int* stop, void* subdomain);

}  // namespace tfe
