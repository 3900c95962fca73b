#ifndef TOPICVET_IO_SYSTEM_H_
#define TOPICVET_IO_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#if defined(_WIN32)
#include "io/system_windows.h"
#else
#include "io/system_posix.h"
#endif

namespace topicvet {

// The system calls of a run, with POSIX's meaning on every system: one
// file per system (system_posix.cc, system_windows.cc) makes them, and
// nothing above this layer asks which system it runs on. Each call that
// takes `io` first asks its faults, when a test has put some there, and
// fails with their error in errno, as the system would fail it. Nothing is
// recorded here: callers know which file and operation a failure belongs
// to. File names are bytes; on Windows they are UTF-8, read and given to
// the system as UTF-16.

/// open(2).
int SysOpen(Io& io, const char* path, int flags, mode_t mode = 0);

/// read(2). Retried while a signal interrupts it, unless the signal asks the
/// run to stop; a non-blocking descriptor is waited for.
ssize_t SysRead(Io& io, int fd, void* buffer, std::size_t n);

/// Writes all of [data, data + n) with write(2); 0 on success, else the
/// errno of the failure. Retried as SysRead is; a write that takes no byte
/// fails with EIO.
int SysWriteAll(Io& io, int fd, const char* data, std::size_t n);

/// close(2). An interrupted close has closed the descriptor all the same.
int SysClose(Io& io, int fd);

/// stat(2), lstat(2) and fstat(2).
int SysStat(Io& io, const char* path, SysStatus* st);
int SysLstat(Io& io, const char* path, SysStatus* st);
int SysFstat(Io& io, int fd, SysStatus* st);

/// rename(2), and renameat(2) within the folder `dir_fd`.
int SysRename(Io& io, const char* from, const char* to);
int SysRenameAt(Io& io, int dir_fd, const char* from, const char* to);

/// openat(2).
int SysOpenAt(Io& io, int dir_fd, const char* path, int flags, mode_t mode = 0);

/// unlinkat(2) of the file (not a folder) `name` of the folder `dir_fd`.
int SysRemoveAt(Io& io, int dir_fd, const char* name);

/// fstatat(2) of `name` in the folder `dir_fd`, a link taken as itself.
int SysLstatAt(Io& io, int dir_fd, const char* name, SysStatus* st);

/// A name in a folder, and its file's number where reading the folder gives
/// it (0 where it does not: then only its status tells).
struct SysFolderEntry {
  std::string name;
  std::uint64_t number = 0;
};

/// The names in the folder `dir_fd` but "." and "..", in no order; -1 with
/// errno when the folder cannot be read.
int SysFolderEntries(Io& io, int dir_fd, std::vector<SysFolderEntry>& entries);

/// poll(2) on `n` descriptors for at most `timeout_ms` (-1: no limit).
/// Made again when a signal interrupts it, with what is left of the time,
/// unless the signal asks the run to stop: then -1 with EINTR.
int SysPoll(Io& io, SysPollItem* fds, unsigned long n, int timeout_ms);

/// Creates a new file, open for writing with `mode`, beside `name` (a path
/// relative to the folder `dir_fd`, or AT_FDCWD): a full stop, the name's
/// last part, then a number no earlier call of this process gave and
/// ".tmp". It is made with O_EXCL and never follows a link, so a file that
/// is there already (left by a run that was stopped, or anyone's) is never
/// taken, written or removed: another number is tried. Its path, as
/// `name` is given, in `temporary`; -1 with errno when it cannot.
int SysCreateTemporary(Io& io, int dir_fd, std::string_view name, mode_t mode,
                       std::string& temporary);

/// Blocks of 4 MiB or more are mapped apart and given back to the
/// system when freed: a server that holds a large document and takes it
/// whole again and again would otherwise keep the room of each old copy.
/// Does nothing where the C library has no such setting.
void SysReturnLargeBlocks();

/// Gives the system back the free pages of the heap: after a large block
/// smaller than those is freed, so that the next one is not made beside
/// the room of the last. Does nothing where the C library cannot.
void SysReturnFreePages();

/// unlink(2).
int SysRemove(const char* path);

/// ftruncate(2) to no bytes.
int SysTruncateToEmpty(int fd);

/// Takes room on disk for `bytes` of the file `fd` writes, without changing
/// its size (fallocate(2) with FALLOC_FL_KEEP_SIZE; on Windows, the file's
/// allocation), so that the writes that fill it find their room at once.
/// -1 with errno where the system or its file system takes none; a caller
/// carries on without it.
int SysReserveRoom(Io& io, int fd, std::uint64_t bytes);

/// Gives back the room past the file's end that SysReserveRoom took.
int SysReleaseRoom(int fd);

/// 0 when this user may write the file `path`, as access(2) with W_OK
/// decides it for the effective user; else -1 with errno.
int SysMayWrite(const char* path);

/// fchmod(2) and fchown(2) of the group alone (`owner` too when it is not
/// -1); on Windows, whose files have neither, they do nothing.
int SysSetMode(int fd, mode_t mode);
int SysSetOwners(int fd, long owner, unsigned group);

/// The effective user and group of this process; 0 on Windows.
unsigned SysEffectiveUser();
unsigned SysEffectiveGroup();

/// The mode a file made now with 0666 takes (the umask applied).
mode_t SysNewFileMode();

/// realpath(3): the name with every link resolved, or empty with errno.
std::string SysResolvedPath(const char* path);

/// mkdir(2), with mode 0777 (the umask applied).
int SysMakeFolder(const char* path);

/// rmdir(2).
int SysRemoveFolder(const char* path);

/// The folder for temporary files: TMPDIR when it names a folder by an
/// absolute path, else /tmp; on Windows the user's (GetTempPath), without
/// the separator at its end.
std::string SysTemporaryFolder();

/// mkdtemp(3): makes a new folder, that only this user may enter, named
/// `prefix` and six characters; its name in `made`. -1 with errno.
int SysMakeTemporaryFolder(const std::string& prefix, std::string& made);

/// A new file with no name in SysTemporaryFolder, open to read and write,
/// that is gone once closed; -1 with errno.
int SysOpenAnonymousFile(Io& io);

/// lseek(2) to the file's start.
int SysRewind(int fd);

/// Makes reads of `fd` wait again (clears O_NONBLOCK; on Windows, where
/// files never wait, does nothing).
int SysMakeBlocking(int fd);

/// pipe(2), both ends closed on exec; -1 with errno.
int SysMakePipe(int fds[2]);

/// Makes the listening socket `socket` keep its port to itself: bound
/// again at once after a server that used it ends, and never shared with
/// another server that asks (SO_REUSEADDR on POSIX, SO_EXCLUSIVEADDRUSE on
/// Windows, whose SO_REUSEADDR would share it).
void SysKeepPortOwn(std::intptr_t socket);

/// Why the last socket call of this thread failed, as an errno: on Windows
/// from WSAGetLastError.
int SysSocketError();

/// The working folder's name, with '/' between its parts (on Windows too);
/// empty when it cannot be had.
std::string SysWorkingFolder();

/// A descriptor of its own for the file `fd` is open on, closed on exec;
/// -1 with errno when it cannot.
int SysDuplicate(int fd);

/// True when `fd` is a terminal (on Windows, a console).
bool SysIsTerminal(int fd);

/// Fills `n` bytes from the system's source of random bytes; false when it
/// has none to give at once.
bool SysRandomBytes(void* out, std::size_t n);

/// Bits that differ from run to run where no random bytes can be had: the
/// clock's and the process's number.
std::uint64_t SysMomentSeed();

/// At least `n` bytes that begin on a page, or null; freed by SysFreePages.
void* SysAllocatePages(std::size_t n);
void SysFreePages(void* p);

/// The text of the system's error `error`, as the runtime-error line gives
/// it: on every system in the words of the GNU C library, so that a line
/// reads the same wherever it was written.
const char* SysErrorText(int error);

/// The program's arguments past its name, as bytes: on Windows read from
/// the command line as UTF-16 and given as UTF-8 (a lone surrogate as the
/// three bytes that encode its number, so that the name still opens).
std::vector<std::string> SysArguments(int argc, char** argv);

/// SysArguments, with, for each argument, whether it holds a `*` or `?`
/// that its command line left for the program to expand: on Windows, one
/// typed outside double quotes (whose shells pass wildcards on); elsewhere
/// none, the shell having expanded them.
std::vector<std::string> SysArguments(int argc, char** argv,
                                      std::vector<bool>& wildcards);

/// The names that the wildcard operand `pattern` stands for, as a Windows
/// program expands its operands: those of its last part's matches in its
/// folder (not "." and ".."), sorted without regard to letter case; the
/// pattern itself when a file of that very name is there, when nothing
/// matches, or on a system whose shell expands wildcards.
std::vector<std::string> SysExpandWildcards(const std::string& pattern);

/// Gets the process ready to run: the standard descriptors are binary
/// (CR LF stays two bytes), and each one that its parent closed is opened on
/// the null device, so that the first file opened does not take its number
/// and receive the messages.
void SysPrepareProcess();

/// Makes the stop requests (Ctrl-C, SIGTERM and SIGHUP; on Windows Ctrl-C
/// and Ctrl-Break, given as SIGINT) call `on_stop` with the signal's number,
/// but for a signal that the parent ignored, which stays ignored. A reader
/// that goes away and a file size limit become write failures.
void SysHandleStopRequests(void (*on_stop)(int));

/// A reader that goes away and a file size limit become write failures,
/// for a program that leaves stop requests as they are.
void SysIgnoreWriteSignals();

/// Ends the process as `signal_number` ends it when nothing catches it, so
/// that a parent sees which; returns where that cannot be done (and on
/// Windows, which has no such end).
void SysEndAsSignalled(int signal_number);

/// _exit(2): ends the process at once, with nothing flushed or unwound.
[[noreturn]] void SysExitNow(int status);

/// A descriptor that is ready to read when a file of `folder` is written,
/// made, moved there or changes its status (Linux's inotify); -1 with
/// errno (ENOSYS where the system has no such notices).
int SysWatchFolder(const char* folder);

/// Reads the notices that SysWatchFolder's descriptor holds; true when one
/// names the file `name`.
bool SysFolderNoticeNames(int fd, std::string_view name);

/// Whether this system's file names are the same whatever the case of
/// their letters (Windows'), so that two names that differ only so name one
/// file.
bool SysNamesFoldCase();

/// Whether '\' parts a path as '/' does, and a drive letter or two slashes
/// begin one as '/' does (Windows'); elsewhere '\' is a byte of a name.
bool SysBackslashSeparates();

/// A thread that SysStartThread started, until SysJoinThread waits for it.
/// It must stay where it is while the thread runs, which reads `body` and
/// `arg` from it.
struct SysThread {
  std::uintptr_t handle = 0;
  void (*body)(void*) = nullptr;
  void* arg = nullptr;
  const char* name = nullptr;
  bool started = false;
};

/// Starts `body(arg)` on a new thread whose stack reserves `stack_bytes` (at
/// least the system's least), so that helpers that need little take little
/// of a limited address space. 0 on success, else the errno of the failure
/// (EAGAIN when the system will make no more threads); nothing is allocated
/// that could fail after the thread runs. The thread is named `name` (at
/// most 15 bytes, a literal), as profilers and debuggers show it, where the
/// system names threads; a name it refuses leaves the thread unnamed.
int SysStartThread(SysThread& thread, void (*body)(void*), void* arg,
                   std::size_t stack_bytes, const char* name);

/// Waits for a thread that SysStartThread started; nothing when it was not.
void SysJoinThread(SysThread& thread);

/// A child process that SysStartChild started.
struct SysChild {
  long long id = -1;    ///< its process number; on Windows, its handle
  long long group = 0;  ///< on Windows, the job object that ends it with us
};

/// Starts `argv` (argv[0] looked for on PATH when it names no folder) with
/// standard input the null device, standard output a new pipe whose read
/// end is put in `out_fd`, and standard error this process's. The child
/// ends when this process does, killed or not (Linux: the parent-death
/// signal; Windows: a job object). False, with errno, when it cannot.
bool SysStartChild(const std::vector<std::string>& argv, SysChild& child,
                   int& out_fd);

/// True while `child` runs; once it has ended, it is reaped.
bool SysChildRunning(SysChild& child);

/// Asks `child` to stop: SIGTERM; on Windows Ctrl-Break.
void SysAskChildToStop(const SysChild& child);

/// Asks each child to stop, waits at most `wait_ms` for them all, then ends
/// any that still runs.
void SysStopChildren(std::vector<SysChild>& children, int wait_ms);

/// Ends `child` at once and reaps it.
void SysKillChild(SysChild& child);

/// The running program's own file, or empty.
std::string SysProgramPath();

/// Whether `path` names a program this user may run.
bool SysIsProgram(const std::string& path);

/// A file's name from the host and path of a file: URI, decoded: on
/// Windows a drive loses the slash before it (/c:/x is c:/x) and a host's
/// share is //host/share; elsewhere the name is the host, if any, and the
/// path.
std::string SysNameFromUriPath(std::string_view path, std::string_view host);

/// Before a system call, or for a run in memory its stand-in: true, with
/// errno set, when the faults in `io` fail it.
inline bool PlannedFailure(Io& io) {
  if (io.faults == nullptr) return false;
  int error = 0;
  if (!io.faults->FailNext(error)) return false;
  errno = error;
  return true;
}

}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_H_
