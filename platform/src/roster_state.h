// What the kit's roster keeps besides the desktop's answers: which team runs
// under which signature, and who watches activations.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

void RegisterApplication(const std::string& signature, int32_t team);
void UnregisterApplication(const std::string& signature);
// Makes the kit the desktop's roster listener (once).
void ListenToDesktop();

}  // namespace platform
