#pragma once

#include <optional>
#include <string>

namespace upd::test {

// An environment variable as the test found it, restored when the guard goes.
class TEnvGuard {
 public:
  explicit TEnvGuard(const char* AName);
  ~TEnvGuard();
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

  void Set(const std::string& AValue);
  void Unset();

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace upd::test
