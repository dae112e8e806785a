/*
 * Rewrites a CLI11 parse error as one line naming the option, what it takes and what was typed.
 * The exception's class picks the branch in usageErrorText, and the details are then cut out of
 * the message text by searching for the parser's fixed phrases. Helpers look the option up in the
 * command that was parsed to word its type or to suggest a near match. Where a phrase is not
 * found, the parser's message is returned unchanged, so a change in the parser's wording loses the
 * rewording but not the error.
 */
#include "cli/usage_errors.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace migrastat::cli {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The command the error belongs to: the subcommand parsed, if any.
CLI::App& commandOf(CLI::App& app) {
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  return parsed.empty() ? app : *parsed.front();
}

// Matches the option's display name or any spelling check_name accepts. Null when there is none,
// which expectedOfType turns into "a value".
const CLI::Option* optionNamed(CLI::App& command, const std::string& name) {
  for (const CLI::Option* option : command.get_options())
    if (option->get_name() == name || option->check_name(name)) return option;
  return nullptr;
}

// A number of the parser's range message, as a person writes it: 0.000000 is 0.
std::string plainNumber(std::string text) {
  // Only text with a point is trimmed, so 100 keeps its zeros; 0.500000 becomes 0.5, and 1.000000
  // becomes "1." and then 1.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// What the option's type takes: the base of its type name (INT, UINT, FLOAT...).
std::string expectedOfType(const CLI::Option* option) {
  // The name is cut at the first colon or space, so "INT:POSITIVE" is read as INT.
  const std::string type =
      option ? option->get_type_name().substr(0, option->get_type_name().find_first_of(": ")) : std::string();
  if (type == "INT") return "a whole number";
  if (type == "UINT") return "a whole number of 0 or more";
  if (type == "FLOAT") return "a number";
  return "a value";
}

// The Levenshtein distance in a single row: before row[j] is overwritten it still holds the
// distance for one character less of a, which is saved as the diagonal of the next column.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string unknownOption(CLI::App& app, const std::string& message) {
  // "The following argument(s) was/were not expected: A B", the arguments last first.
  const std::size_t colon = message.find(": ");
  if (colon == std::string::npos) return message;
  std::vector<std::string> extras;
  for (std::size_t at = colon + 2; at < message.size();) {
    const std::size_t end = std::min(message.find(' ', at), message.size());
    // Inserting at the front undoes the reversed order, so the first unknown option typed is the
    // one reported.
    extras.insert(extras.begin(), message.substr(at, end - at));
    at = end + 1;
  }
  // A lone "-" and plain words are passed over; with nothing else left over, the parser's message
  // stands.
  const auto typed = std::find_if(extras.begin(), extras.end(),
                                  [](const std::string& e) { return startsWith(e, "-") && e.size() > 1; });
  if (typed == extras.end()) return message;
  // An attached value is dropped before comparing: --sed=5 is looked up as --sed.
  const std::string name = typed->substr(0, typed->find('='));
  CLI::App& command = commandOf(app);
  const std::string commandName = command.get_name().empty() ? "migrastat-cli" : command.get_name();
  std::string nearest;
  std::size_t best = std::string::npos;
  for (const CLI::Option* option : command.get_options())
    for (const std::string& long_name : option->get_lnames()) {
      const std::size_t d = editDistance(name, "--" + long_name);
      if (d < best) best = d, nearest = "--" + long_name;
    }
  const std::string unknown = name + " is not an option of " + commandName;
  // The dashes count in the length: a name of 5 characters allows 2 edits, one of 12 allows 4. On
  // a tie the option listed first wins.
  if (!nearest.empty() && best <= std::max<std::size_t>(2, name.size() / 3))
    return unknown + ": did you mean " + nearest + "?";
  return unknown;
}

}  // namespace

std::string expectedValueError(const std::string& option, const std::string& expected, const std::string& value) {
  return option + ": expected " + expected + ", got '" + value + "'";
}

std::string usageErrorText(CLI::App& app, const CLI::ParseError& error) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return unknownOption(app, message);
  if (dynamic_cast<const CLI::ConversionError*>(&error) && startsWith(message, "Could not convert: ")) {
    // "Could not convert: --seed = abc" gives the name --seed and the value abc.
    const std::string rest = message.substr(std::string("Could not convert: ").size());
    const std::size_t equals = rest.find(" = ");
    if (equals != std::string::npos) {
      const std::string name = rest.substr(0, equals);
      return expectedValueError(name, expectedOfType(optionNamed(commandOf(app), name)), rest.substr(equals + 3));
    }
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    // "NAME: Value V not in range A to B", as the range checks word it.
    const std::size_t value = message.find(": Value ");
    const std::size_t range = message.find(" not in range ");
    const std::size_t to = message.rfind(" to ");
    // The last " to " has to lie after the range phrase, or the length of the low bound would wrap
    // around.
    if (value != std::string::npos && range != std::string::npos && to != std::string::npos && to > range) {
      const std::string name = message.substr(0, value);
      const std::string low = plainNumber(message.substr(range + 14, to - range - 14));
      const std::string high = plainNumber(message.substr(to + 4));
      const std::string type = expectedOfType(optionNamed(commandOf(app), name));
      // An upper bound still longer than 15 characters once trimmed is taken as no real limit and
      // left out.
      const std::string bounds = high.size() > 15 ? " of " + low + " or more" : " from " + low + " to " + high;
      // Only the start of the type's wording is kept, since UINT's own "of 0 or more" would clash
      // with the bounds. A FLOAT option given 1.5 for 0 to 1 reads "expected a number from 0 to 1,
      // got '1.5'".
      return expectedValueError(name, (startsWith(type, "a whole number") ? "a whole number" : "a number") + bounds,
                                message.substr(value + 8, range - value - 8));
    }
  }
  return message;
}

}  // namespace migrastat::cli
