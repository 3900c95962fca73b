#include <fcntl.h>

#include "io/system.h"
#include "io/system_raw.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/auxv.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/random.h>
#endif
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/interrupt.h"

namespace topicvet {
namespace {

/// After a call failed with `error`: true when it should be made again. A
/// signal that asks the run to stop ends the retries; a descriptor that its
/// owner left non-blocking is waited for, since clearing O_NONBLOCK would
/// change it for every process that shares it.
bool Retry(int fd, int error, short event) {
  // Comes before the EINTR test, so that a read cut short by a stop signal returns to its caller
  // instead of blocking again.
  if (InterruptSignal() != 0) return false;
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  // Waits without limit. A hang-up or an error on the descriptor ends the wait too, and the
  // repeated read or write then reports it.
  pollfd p = {fd, event, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR || InterruptSignal() != 0) return false;
  }
  return true;
}

}  // namespace

int RawOpen(const char* path, int flags, mode_t mode) {
  return open(path, flags, mode);
}

ssize_t RawRead(int fd, void* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = read(fd, buffer, n);
    if (got >= 0 || !Retry(fd, errno, POLLIN)) return got;
  }
}

int SysWriteAll(Io& io, int fd, const char* data, std::size_t n) {
  while (n > 0) {
    if (PlannedFailure(io)) return errno;
    ssize_t done = write(fd, data, n);
    if (done < 0) {
      int error = errno;
      if (Retry(fd, error, POLLOUT)) continue;
      return error;
    }
    // A write that takes nothing and reports no error would be made again
    // forever.
    if (done == 0) return EIO;
    data += done;
    n -= static_cast<std::size_t>(done);
    // A signal that comes while a write blocks ends it short, with no error:
    // a request to stop must end it all the same, or a pipe nobody reads
    // would hold the run for good.
    if (n > 0 && InterruptSignal() != 0) return EINTR;
  }
  return 0;
}

int SysClose(Io& io, int fd) {
  // The descriptor is closed even when the failure is planned, so that it does not leak; errno is
  // saved because this close may overwrite it.
  if (PlannedFailure(io)) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  // Not repeated after EINTR: the number may by then belong to a file that another thread opened.
  if (close(fd) != 0 && errno != EINTR) return -1;
  return 0;
}

int RawStat(const char* path, SysStatus* st) { return stat(path, st); }

int RawLstat(const char* path, SysStatus* st) { return lstat(path, st); }

int RawFstat(int fd, SysStatus* st) { return fstat(fd, st); }

int RawRename(const char* from, const char* to) { return rename(from, to); }

int RawRenameAt(int dir_fd, const char* from, const char* to) {
  return renameat(dir_fd, from, dir_fd, to);
}

int RawOpenAt(int dir_fd, const char* path, int flags, mode_t mode) {
  return openat(dir_fd, path, flags, mode);
}

int RawRemoveAt(int dir_fd, const char* name) {
  return unlinkat(dir_fd, name, 0);
}

int RawLstatAt(int dir_fd, const char* name, SysStatus* st) {
  return fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW);
}

int RawFolderEntries(int dir_fd, std::vector<SysFolderEntry>& entries) {
  // A descriptor of its own, which closedir closes, at the folder's start.
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  for (;;) {
    errno = 0;
    dirent* e = readdir(dir);
    if (e == nullptr) break;
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(
        {std::string(name), static_cast<std::uint64_t>(e->d_ino)});
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0 ? 0 : -1;
}

int RawPoll(SysPollItem* fds, unsigned long n, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      wait = left < 0 ? 0 : static_cast<int>(left);
    }
    int ready = poll(fds, static_cast<nfds_t>(n), wait);
    if (ready >= 0 || errno != EINTR || InterruptSignal() != 0) return ready;
  }
}

int SysCreateTemporary(Io& io, int dir_fd, std::string_view name, mode_t mode,
                       std::string& temporary) {
  // Unique within the process; with the process's number, unique on the
  // machine while it runs. A name taken by anything else is passed by.
  static std::atomic<unsigned long> made{0};
  // The folder part keeps its slash: "out/a.txt" splits into "out/" and "a.txt", and process 812
  // with counter 3 makes "out/.a.txt.812-3.tmp". Being in the same folder, the file can be renamed
  // onto `name` without crossing file systems.
  std::size_t slash = name.rfind('/');
  std::string_view folder =
      slash == std::string_view::npos ? "" : name.substr(0, slash + 1);
  std::string_view base =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  for (int tries = 0; tries < 1000; ++tries) {
    temporary.assign(folder).append(".").append(base).append(".");
    temporary += std::to_string(getpid()) + "-" + std::to_string(made++);
    temporary += ".tmp";
    if (PlannedFailure(io)) return -1;
    int fd = openat(dir_fd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a taken name is worth another number; other errors would most likely repeat, so they go
    // back at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SysReturnLargeBlocks() {
#if defined(__GLIBC__)
  // A fixed threshold also stops the C library from raising it after each
  // large block freed, which is what keeps the room.
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, 4 << 20));
#endif
}

void SysReturnFreePages() {
#if defined(__GLIBC__)
  static_cast<void>(malloc_trim(0));
#endif
}

int SysRemove(const char* path) { return unlink(path); }

// The descriptor's offset does not move, so writing from the start again needs SysRewind too.
int SysTruncateToEmpty(int fd) { return ftruncate(fd, 0); }

int RawReserveRoom(int fd, std::uint64_t bytes) {
#if defined(__linux__)
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#else
  // posix_fallocate(3) would make the file that long.
  static_cast<void>(fd);
  static_cast<void>(bytes);
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int SysReleaseRoom(int fd) {
  // A truncation to the size the file has lets go of the blocks past it.
  struct stat st = {};
  if (fstat(fd, &st) != 0) return -1;
  return ftruncate(fd, st.st_size);
}

int SysMayWrite(const char* path) {
  // Without AT_EACCESS the real user would be asked, who differs from the effective one in a
  // set-user-ID program.
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

int SysSetMode(int fd, mode_t mode) { return fchmod(fd, mode); }

int SysSetOwners(int fd, long owner, unsigned group) {
  // An owner of -1 becomes the uid_t value that fchown takes as "leave unchanged".
  return fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}

unsigned SysEffectiveUser() { return geteuid(); }

unsigned SysEffectiveGroup() {
#if defined(__linux__)
  // What the kernel handed the program at its start: no call is made.
  return static_cast<unsigned>(getauxval(AT_EGID));
#else
  return getegid();
#endif
}

// The umask belongs to the whole process: a file that another thread makes between the two calls
// gets no mask, so call this while no other thread makes files.
mode_t SysNewFileMode() {
  // The umask can only be read by setting it; it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 this gives 0644.
  return 0666 & ~mask;
}

std::string SysResolvedPath(const char* path) {
  // Given null, realpath allocates the result with malloc, so it must be released with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr),
                                                       &std::free);
  return resolved == nullptr ? std::string() : std::string(resolved.get());
}

int SysMakeFolder(const char* path) { return mkdir(path, 0777); }

int SysRemoveFolder(const char* path) { return rmdir(path); }

std::string SysTemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/') {
    struct stat st;
    if (stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
  }
  return "/tmp";
}

int SysMakeTemporaryFolder(const std::string& prefix, std::string& made) {
  // mkdtemp writes over the six X's in the string's own buffer, which is how `made` gets the final
  // name.
  made = prefix + "XXXXXX";
  return mkdtemp(made.data()) == nullptr ? -1 : 0;
}

int RawOpenAnonymousFile() {
  std::string folder = SysTemporaryFolder();
#if defined(O_TMPFILE)
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // A file system without unnamed files takes a named one, removed at once.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
#endif
  std::string name = folder + "/topicvet-XXXXXX";
  int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

int SysRewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1; }

int SysMakeBlocking(int fd) {
  // The flags are read first so that the others, such as O_APPEND, survive. They belong to the
  // open file, so processes that share it see the change.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Setting close-on-exec in the same call leaves no moment in which another thread's fork and exec
// could inherit the ends.
int SysMakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC); }

void SysKeepPortOwn(std::intptr_t socket) {
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes,
             sizeof yes);
}

int SysSocketError() { return errno; }

std::string SysWorkingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer)
                                                  : std::string();
}

int SysDuplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool SysIsTerminal(int fd) { return isatty(fd) == 1; }

bool SysRandomBytes(void* out, std::size_t n) {
#if defined(__linux__)
  // GRND_NONBLOCK fails instead of waiting while the kernel's source is not ready; a short count
  // is a failure too.
  return getrandom(out, n, GRND_NONBLOCK) == static_cast<ssize_t>(n);
#else
  static_cast<void>(out);
  static_cast<void>(n);
  return false;
#endif
}

std::uint64_t SysMomentSeed() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The shift binds tighter than ^, so the process number is moved up 40 bits before it is mixed
  // in, clear of the nanoseconds, which fill only the low 30.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
         static_cast<std::uint64_t>(now.tv_nsec) ^
         static_cast<std::uint64_t>(getpid()) << 40;
}

void* SysAllocatePages(std::size_t n) {
  constexpr std::size_t kPage = 4096;
  // Rounded up to whole pages, since aligned_alloc is to be given a multiple of the alignment:
  // 5000 becomes 8192, and 4096 stays 4096.
  return std::aligned_alloc(kPage, (n + kPage - 1) / kPage * kPage);
}

void SysFreePages(void* p) { std::free(p); }

const char* SysErrorText(int error) { return std::strerror(error); }

std::vector<std::string> SysArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::vector<std::string> SysArguments(int argc, char** argv,
                                      std::vector<bool>& wildcards) {
  std::vector<std::string> args = SysArguments(argc, argv);
  wildcards.assign(args.size(), false);
  return args;
}

std::vector<std::string> SysExpandWildcards(const std::string& pattern) {
  return {pattern};
}

void SysPrepareProcess() {
  // One poll(2) tells which of the three are closed.
  pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // POLLNVAL is reported even though no events are asked for, and the zero timeout keeps this from
  // waiting. If poll itself fails, each descriptor is tested with fcntl.
  bool polled = poll(fds, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    bool closed = polled ? (fds[fd].revents & POLLNVAL) != 0
                         : fcntl(fd, F_GETFD) < 0 && errno == EBADF;
    if (!closed) continue;
    // open takes the lowest free number, and going up from 0 means the lower ones are in use, so
    // the null device lands on `fd` itself. It is left open across exec.
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) close(null_fd);
  }
}

namespace {

void SetHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

/// A signal that the parent had ignored stays ignored: a background job of
/// a script must not stop on the terminal's Ctrl-C.
void HandleUnlessIgnored(int signal_number, void (*handler)(int)) {
  // One call sets the handler and tells the old one, which is put back when
  // it was SIG_IGN.
  struct sigaction action = {};
  // The flags stay zero, without SA_RESTART, so a blocked read or poll returns EINTR and the stop
  // request is noticed.
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  struct sigaction old = {};
  if (sigaction(signal_number, &action, &old) == 0 &&
      old.sa_handler == SIG_IGN) {
    sigaction(signal_number, &old, nullptr);
  }
}

}  // namespace

void SysIgnoreWriteSignals() {
  // A reader that goes away (`topicvet x | head`) and a file size limit
  // (`ulimit -f`) are I/O failures like any other: reported, with their
  // number as the status, not a silent death.
  SetHandler(SIGPIPE, SIG_IGN);
  // With both ignored, write fails with EPIPE or EFBIG, which SysWriteAll returns. Ignored signals
  // stay ignored across exec, so children start that way too.
  SetHandler(SIGXFSZ, SIG_IGN);
}

void SysHandleStopRequests(void (*on_stop)(int)) {
  HandleUnlessIgnored(SIGINT, on_stop);
  HandleUnlessIgnored(SIGTERM, on_stop);
  HandleUnlessIgnored(SIGHUP, on_stop);
  SysIgnoreWriteSignals();
}

void SysEndAsSignalled(int signal_number) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  // The default action comes back first, or raise would only call the handler again. A signal that
  // is blocked stays pending, and this returns.
  if (sigaction(signal_number, &fallback, nullptr) == 0) {
    static_cast<void>(raise(signal_number));
  }
}

void SysExitNow(int status) { _exit(status); }

int SysStartThread(SysThread& thread, void (*body)(void*), void* arg,
                   std::size_t stack_bytes, const char* name) {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr); error != 0) return error;
  long least = sysconf(_SC_THREAD_STACK_MIN);
  if (least > 0 && stack_bytes < static_cast<std::size_t>(least)) {
    stack_bytes = static_cast<std::size_t>(least);
  }
  int error = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t id{};
  if (error == 0) {
    struct Start {
      static void* Run(void* t) {
        auto* self = static_cast<SysThread*>(t);
#if defined(__linux__)
        static_cast<void>(pthread_setname_np(pthread_self(), self->name));
#endif
        self->body(self->arg);
        return nullptr;
      }
    };
    thread.body = body;
    thread.arg = arg;
    thread.name = name;
    error = pthread_create(&id, &attr, &Start::Run, &thread);
  }
  pthread_attr_destroy(&attr);
  if (error != 0) return error;
  thread.handle = static_cast<std::uintptr_t>(id);
  thread.started = true;
  return 0;
}

void SysJoinThread(SysThread& thread) {
  if (!thread.started) return;
  pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
  thread.started = false;
}

bool SysNamesFoldCase() { return false; }

bool SysBackslashSeparates() { return false; }

int SysWatchFolder(const char* folder) {
#if defined(__linux__)
  // Non-blocking, so that SysFolderNoticeNames can read until nothing is left and stop at EAGAIN.
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return -1;
  if (inotify_add_watch(fd, folder,
                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB) <
      0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
#else
  static_cast<void>(folder);
  errno = ENOSYS;
  return -1;
#endif
}

bool SysFolderNoticeNames(int fd, std::string_view name) {
#if defined(__linux__)
  bool named = false;
  alignas(inotify_event) char events[4096];
  for (;;) {
    ssize_t n = read(fd, events, sizeof events);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      // Reading goes on after a match: notices left in the queue would make the descriptor ready
      // again at once.
      if (e->len > 0 && name == e->name) named = true;
      // Records vary in length: the fixed part, then `len` bytes of name padded with zeros. A
      // 16-byte header with len = 16 moves `at` by 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return named;
#else
  static_cast<void>(fd);
  static_cast<void>(name);
  return false;
#endif
}

bool SysStartChild(const std::vector<std::string>& argv, SysChild& child,
                   int& out_fd) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  // Built before the fork, because the child of a process with threads may not allocate safely.
  // The pointers lead into `argv`, whose strings must not change until then.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(out[0]);
    close(out[1]);
    errno = error;
    return false;
  }
  if (pid == 0) {
#if defined(__linux__)
    // The child ends with its parent, also when that is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    // A parent that died before prctl took effect sends no death signal; the child then has
    // another parent and ends here.
    if (getppid() != parent) _exit(127);
    // The copy made by dup2 is not closed on exec, while both original pipe ends are.
    dup2(out[1], STDOUT_FILENO);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp fails. The parent has already been told true, and sees an ended
    // child and an empty pipe. _exit keeps the child from flushing output buffers copied from the
    // parent.
    _exit(127);
  }
  // While the parent held this write end, its reads of `out_fd` would never come to an end of
  // file.
  close(out[1]);
  out_fd = out[0];
  child.id = pid;
  return true;
}

bool SysChildRunning(SysChild& child) {
  if (child.id <= 0) return false;
  // Zero means still running. The child's number means it has ended and is now reaped, its status
  // dropped; an error also counts as ended.
  if (waitpid(static_cast<pid_t>(child.id), nullptr, WNOHANG) == 0) return true;
  child.id = -1;
  return false;
}

void SysKillChild(SysChild& child) {
  if (child.id <= 0) return;
  kill(static_cast<pid_t>(child.id), SIGKILL);
  // SIGKILL cannot be caught, so this wait is for the end of the child and leaves no zombie.
  waitpid(static_cast<pid_t>(child.id), nullptr, 0);
  child.id = -1;
}

void SysAskChildToStop(const SysChild& child) {
  // The test matters: kill with -1 would signal every process this user may signal, and with 0 the
  // whole process group.
  if (child.id > 0) kill(static_cast<pid_t>(child.id), SIGTERM);
}

std::string SysProgramPath() {
  char self[4096];
  // readlink adds no terminating zero, so the length it returns bounds the string.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

bool SysIsProgram(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

// An empty host with "/a/b" gives "/a/b"; host "srv" gives "srv/a/b", a relative name.
std::string SysNameFromUriPath(std::string_view path, std::string_view host) {
  // A host's name has no meaning in a local name: it stays in front, as
  // the URI gave it.
  return std::string(host).append(path);
}

// The mask is the calling thread's, so the object must be destroyed on the thread that made it.
AllSignalsBlocked::AllSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, reinterpret_cast<sigset_t*>(old_));
}

AllSignalsBlocked::~AllSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(old_), nullptr);
}

// SIG_BLOCK adds these three to what is already blocked. One that arrives meanwhile stays pending.
StopSignalsHeld::StopSignalsHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  sigprocmask(SIG_BLOCK, &stop, reinterpret_cast<sigset_t*>(old_));
}

StopSignalsHeld::~StopSignalsHeld() {
  // Puts back the whole old mask, so guards can be nested; a pending stop signal that it unblocks
  // is delivered here.
  sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(old_), nullptr);
}

}  // namespace topicvet
