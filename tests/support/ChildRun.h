#pragma once
// Work that must run in a process of its own: with a file system mounted for it alone,
// or with root's power to write any file given up. The child's answer comes back as
// text: empty when all went well, else what went wrong, or kChildSkip when the child
// could not be set up as asked here.

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace tomelet::test {

inline constexpr char kChildSkip[] = "skip: cannot be set up here";

// Runs work in a forked child and gives back its answer.
inline std::string InChild(const std::function<std::string()>& work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const std::string answer = work();
    (void)!write(pipeFds[1], answer.data(), answer.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child did not end normally";
  return answer;
}

// In a child: namespaces of its own (unshare's flags), as root of a user namespace
// when not root.
inline bool OwnNamespaces(int flags) {
  if (unshare(flags) != 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | flags) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return true;
}

// In a child: a mount namespace of its own.
inline bool OwnMountNamespace() {
  return OwnNamespaces(CLONE_NEWNS) && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs work in a forked child that is the first process of a PID namespace of its own,
// where ids are given in order and may be given again (/proc/sys/kernel/ns_last_pid);
// kChildSkip when no such namespace can be made here.
inline std::string InOwnPidNamespace(const std::function<std::string()>& work) {
  return InChild([&work]() -> std::string {
    if (!OwnNamespaces(CLONE_NEWPID)) return kChildSkip;
    return InChild(work);
  });
}

// In a child with its own mount namespace: a memory file system of size bytes on folder.
inline bool MountSmallDisk(const std::filesystem::path& folder, size_t size) {
  const std::string options = "size=" + std::to_string(size);
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// In a child: root gives up its power over files of others and read-only files, so
// permission bits bind it as they bind any user. Nothing to do for other users.
inline bool GiveUpFileOverride() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// In a child run as root: becomes another user (nobody), whom permission bits bind as
// they bind anyone; false when not root. The folders it is to use must let it in.
inline constexpr uid_t kOtherUser = 65534;
inline bool BecomeOtherUser() {
  if (geteuid() != 0) return false;
  return setgroups(0, nullptr) == 0 && setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
         setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

}  // namespace tomelet::test
