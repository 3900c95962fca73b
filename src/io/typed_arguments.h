#ifndef TOPICVET_IO_TYPED_ARGUMENTS_H_
#define TOPICVET_IO_TYPED_ARGUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace topicvet {

/// An argument of a Windows command line as it was typed: its text once
/// split, and whether a `*` or `?` stood in it outside double quotes,
/// which the shells of Windows leave to the program to expand.
struct TypedArgument {
  std::string text;
  bool wildcard = false;
};

/// Splits `line`, a command line as Windows hands it to a program (in
/// UTF-8 here), as CommandLineToArgvW does: the program's name first, to
/// the next double quote when it begins with one, else to the first blank;
/// then arguments parted by blanks and tabs, in which a double quote opens
/// or closes a quoted stretch, `""` inside one is a quote, 2n backslashes
/// before a quote are n backslashes, 2n + 1 are n and the quote itself, and
/// other backslashes are themselves.
std::vector<TypedArgument> SplitWindowsCommandLine(std::string_view line);

}  // namespace topicvet

#endif  // TOPICVET_IO_TYPED_ARGUMENTS_H_
