#ifndef TOPICVET_FRONT_ARGUMENTS_H_
#define TOPICVET_FRONT_ARGUMENTS_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace topicvet {

/// The value of `--name=VALUE` or `--name VALUE` at args[i], as the
/// companions' command lines take it; advances `i` past a separate value,
/// and sets `missing` when none follows. False when args[i] is not this
/// option.
bool OptionValue(std::span<const char* const> args, std::size_t& i,
                 std::string_view name, std::string& value, bool& missing);

/// How an option of a companion's command line takes its value.
enum class ValueForm : unsigned char {
  kNone,      ///< none: the option alone
  kJoinedOr,  ///< --name=VALUE, or --name VALUE
  kJoined,    ///< none, or only as --name=VALUE, so that a file may follow
  kNext,      ///< only as the next argument: -o VALUE
};

/// One option of a companion's command line.
template <typename Options>
struct OptionRow {
  /// As it is typed: "--hints", "-o".
  std::string_view name;
  ValueForm form;
  /// Takes the option as it was typed (`arg`) into `options`: its value,
  /// and `missing` when one was due and none followed. False, with the
  /// complaint in `error`.
  bool (*take)(Options& options, std::string_view arg, const std::string& value,
               bool missing, std::string& error);
};

/// Finds the row of the option at args[i] and its value, advancing `i`
/// past a separate value. Null when no row names it.
template <typename Options>
const OptionRow<Options>* FindOption(std::span<const char* const> args,
                                     std::size_t& i,
                                     std::span<const OptionRow<Options>> table,
                                     std::string& value, bool& missing) {
  std::string_view arg = args[i];
  for (const OptionRow<Options>& row : table) {
    switch (row.form) {
      case ValueForm::kNone:
        if (arg == row.name) return &row;
        break;
      case ValueForm::kJoinedOr:
        if (OptionValue(args, i, row.name, value, missing)) return &row;
        break;
      case ValueForm::kJoined:
        if (arg == row.name) return &row;
        if (arg.starts_with(row.name) && arg.size() > row.name.size() &&
            arg[row.name.size()] == '=') {
          value = arg.substr(row.name.size() + 1);
          return &row;
        }
        break;
      case ValueForm::kNext:
        if (arg != row.name) break;
        if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          missing = true;
        }
        return &row;
    }
  }
  return nullptr;
}

/// Reads a companion's arguments: the operands (a lone "-", any argument
/// that does not begin with "-", and every one after "--") into
/// `operands`, in order, and each option through its row of `table`. An
/// option that no row names is refused as "`unknown` 'ARG'". False, with
/// the complaint in `error`. With `operand_at`, it receives the index in
/// `args` of each operand.
template <typename Options>
bool ReadCommandLine(std::span<const char* const> args,
                     std::span<const OptionRow<Options>> table,
                     std::string_view unknown, Options& options,
                     std::vector<std::string>& operands, std::string& error,
                     std::vector<std::size_t>* operand_at = nullptr) {
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (only_operands || arg == "-" || !arg.starts_with("-")) {
      operands.emplace_back(arg);
      if (operand_at != nullptr) operand_at->push_back(i);
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    std::string value;
    bool missing = false;
    const OptionRow<Options>* row = FindOption(args, i, table, value, missing);
    if (row == nullptr) {
      error = std::string(unknown) + " '" + std::string(arg) + "'";
      return false;
    }
    if (!row->take(options, arg, value, missing, error)) return false;
  }
  return true;
}

/// The complaint of an option whose value is missing: false, with
/// "option 'NAME' requires WHAT" in `error`; true when it is there.
bool ValueGiven(bool missing, std::string_view name, std::string& error,
                std::string_view what = "an argument");

}  // namespace topicvet

#endif  // TOPICVET_FRONT_ARGUMENTS_H_
