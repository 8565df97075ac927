// The file-system rights of an ordinary user for one scope, so that the host
// refuses what file modes forbid also to a test that runs as root: the
// thread's file-system user and group change (and with them the super-user's
// power over file modes), and come back at the end of the scope. A test run
// by an ordinary user keeps its own rights, which the modes already limit.
#pragma once
#include <sys/fsuid.h>
#include <unistd.h>

class OrdinaryUser {
 public:
  OrdinaryUser() : root_(geteuid() == 0) {
    if (root_) {
      setfsgid(kNobody);
      setfsuid(kNobody);
    }
  }
  ~OrdinaryUser() {
    if (root_) {
      setfsuid(0);
      setfsgid(0);
    }
  }
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

 private:
  static constexpr unsigned kNobody = 65534;
  bool root_;
};
