/*
 * Copies the variable's old value, since getenv's pointer may not survive a later setenv, and on
 * destruction tells an unset variable from an empty one.
 */
#include "support/EnvGuard.h"

#include <stdlib.h>

namespace upd::test {

// Only the pointer is kept, so the name must outlive the guard.
TEnvGuard::TEnvGuard(const char* AName) : FName(AName) {
  if (const char* V = getenv(AName)) FOld = V;
}

TEnvGuard::~TEnvGuard() {
  if (FOld) setenv(FName, FOld->c_str(), 1);
  else unsetenv(FName);
}

void TEnvGuard::Set(const std::string& AValue) { setenv(FName, AValue.c_str(), 1); }

void TEnvGuard::Unset() { unsetenv(FName); }

}  // namespace upd::test
