#include "io/typed_arguments.h"

#include <cstddef>

namespace topicvet {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<TypedArgument> SplitWindowsCommandLine(std::string_view line) {
  std::vector<TypedArgument> args;
  std::size_t i = 0;
  // The program's name knows no backslash escapes: a path may end in one.
  TypedArgument program;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    std::size_t end = close == std::string_view::npos ? line.size() : close;
    program.text = line.substr(i + 1, end - i - 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) program.text += line[i++];
  }
  args.push_back(std::move(program));
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    TypedArgument arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      char c = line[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') {
          ++run;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          arg.text.append(run / 2, '\\');
          if (run % 2 == 1) {
            arg.text += '"';
            ++i;
          }
        } else {
          arg.text.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.text += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == '*' || c == '?')) arg.wildcard = true;
      arg.text += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace topicvet
