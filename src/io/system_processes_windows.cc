// The Windows system layer's processes and threads: children started with
// a pipe for their output and ended with this process, and the helpers'
// threads.

#include <windows.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "io/system.h"
#include "io/system_windows_internal.h"

namespace topicvet {

using win::ErrnoOf;
using win::FailFromLastError;
using win::Narrow;
using win::StopEventName;
using win::Widen;

namespace {

/// `arg` quoted for a command line as the C runtime splits one: in double
/// quotes, a quote escaped, and the backslashes before a quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

bool SysStartChild(const std::vector<std::string>& argv, SysChild& child,
                   int& out_fd) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    FailFromLastError();
    return false;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Widen(arg.c_str()));
  }
  // The job ends the child when this process's last handle to it closes:
  // when this process ends, however it ends.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // A group of its own, so that Ctrl-Break can ask it alone to stop.
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED,
                                nullptr, nullptr, &startup, &process);
  DWORD code = GetLastError();
  CloseHandle(write_end);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(read_end);
    if (job != nullptr) CloseHandle(job);
    errno = ErrnoOf(code);
    return false;
  }
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  out_fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY);
  child.id =
      static_cast<long long>(reinterpret_cast<intptr_t>(process.hProcess));
  child.group = static_cast<long long>(reinterpret_cast<intptr_t>(job));
  return out_fd >= 0;
}

namespace {

HANDLE ProcessOf(const SysChild& child) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.id));
}

void Forget(SysChild& child) {
  CloseHandle(ProcessOf(child));
  if (child.group != 0) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.group)));
  }
  child.id = -1;
  child.group = 0;
}

/// Names the calling thread `name` (ASCII), where the system has thread
/// names: SetThreadDescription came with Windows 10, so it is looked up.
void NameThisThread(const char* name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto describe = reinterpret_cast<Describe>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (describe == nullptr) return;
  wchar_t wide[16] = {};
  for (std::size_t i = 0; i + 1 < std::size(wide) && name[i] != '\0'; ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
  }
  static_cast<void>(describe(GetCurrentThread(), wide));
}

}  // namespace

int SysStartThread(SysThread& thread, void (*body)(void*), void* arg,
                   std::size_t stack_bytes, const char* name) {
  struct Start {
    static DWORD WINAPI Run(void* t) {
      auto* self = static_cast<SysThread*>(t);
      NameThisThread(self->name);
      self->body(self->arg);
      return 0;
    }
  };
  thread.body = body;
  thread.arg = arg;
  thread.name = name;
  // Reserved, not committed: the stack grows into its reservation.
  HANDLE h = CreateThread(nullptr, stack_bytes, &Start::Run, &thread,
                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) {
    DWORD code = GetLastError();
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY
               ? EAGAIN
               : ErrnoOf(code);
  }
  thread.handle = reinterpret_cast<std::uintptr_t>(h);
  thread.started = true;
  return 0;
}

void SysJoinThread(SysThread& thread) {
  if (!thread.started) return;
  HANDLE h = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  thread.started = false;
}

bool SysChildRunning(SysChild& child) {
  if (child.id <= 0) return false;
  if (WaitForSingleObject(ProcessOf(child), 0) == WAIT_TIMEOUT) return true;
  Forget(child);
  return false;
}

void SysKillChild(SysChild& child) {
  if (child.id <= 0) return;
  TerminateProcess(ProcessOf(child), 1);
  WaitForSingleObject(ProcessOf(child), INFINITE);
  Forget(child);
}

void SysAskChildToStop(const SysChild& child) {
  // The child has a process group of its own, which Ctrl-Break reaches
  // when it shares this console; one of this system's programs also waits
  // on its stop event, which reaches it whatever its console.
  if (child.id > 0) {
    DWORD id = GetProcessId(ProcessOf(child));
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
    HANDLE event =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, StopEventName(id).c_str());
    if (event != nullptr) {
      SetEvent(event);
      CloseHandle(event);
    }
  }
}

std::string SysProgramPath() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), 32768);
  if (n == 0 || n >= 32768) return "";
  buffer.resize(n);
  return Narrow(buffer.c_str());
}

bool SysIsProgram(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace topicvet
