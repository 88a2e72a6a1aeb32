#include "tkl_player/view_roles.h"

#include <map>
#include <mutex>

namespace tkl {
namespace {

struct Roles {
  std::mutex mu;
  std::map<const void*, ViewRole> windows;  // only windows with a role other than normal
};

Roles& TheRoles() {
  static Roles* roles = new Roles;  // never destroyed: players may ask at exit
  return *roles;
}

}  // namespace

void SetViewRole(const void* window, ViewRole role) {
  if (window == nullptr) return;
  Roles& r = TheRoles();
  std::lock_guard lock(r.mu);
  if (role == ViewRole::kNormal)
    r.windows.erase(window);
  else
    r.windows[window] = role;
}

ViewRole GetViewRole(const void* window) {
  if (window == nullptr) return ViewRole::kNormal;
  Roles& r = TheRoles();
  std::lock_guard lock(r.mu);
  const auto it = r.windows.find(window);
  return it == r.windows.end() ? ViewRole::kNormal : it->second;
}

}  // namespace tkl
