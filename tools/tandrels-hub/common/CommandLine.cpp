/*
 * Looks up option values in a parsed command line and turns numbers into integers, reporting a
 * malformed one as a UsageError that carries the command.
 */
#include "CommandLine.h"

#include <charconv>

namespace hub {

void ThrowUsage(const CommandSpec* command, const std::string& text) {
    UsageError error(text);
    error.command = command;
    throw error;
}

namespace {

template <class T>
T ParseNumber(const CommandSpec* command, const std::string& option, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12x" stops early, " 12" and "+12" do not start one, and
    // an overflow sets `error`. For an unsigned T, "-1" fails as well.
    if (text.empty() || error != std::errc() || stop != end)
        ThrowUsage(command, option + " needs a whole number, not \"" + text + "\"");
    return value;
}

}  // namespace

std::optional<std::string> ParsedCommand::Value(const char* option) const {
    const auto found = options.find(option);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

uint64_t ParsedCommand::Count(const char* option, uint64_t fallback) const {
    const std::optional<std::string> text = Value(option);
    // The fallback is for an absent option only; one given with an empty value throws.
    return text ? ParseNumber<uint64_t>(command, option, *text) : fallback;
}

std::optional<int64_t> ParsedCommand::Signed(const char* option) const {
    const std::optional<std::string> text = Value(option);
    if (!text) return std::nullopt;
    return ParseNumber<int64_t>(command, option, *text);
}

}  // namespace hub
