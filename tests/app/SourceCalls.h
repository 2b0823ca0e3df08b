#pragma once
// Reads our own C++ sources the way the text-key tests need: comments blanked, calls found by name, their
// arguments split at the top level, and the string literals an argument is made of.

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace AppTests::SourceCalls {

// The file's text with every comment, digit separator and raw literal's contents replaced by blanks; other
// literals and line breaks stay where they were.
inline std::string withoutComments(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digitSeparator = c == '\'' && i > 0 && i + 1 < text.size() &&
                                    std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                                    std::isxdigit(static_cast<unsigned char>(text[i + 1]));
        if (digitSeparator) {
            text[i] = ' ';
        } else if (c == '"' && i > 0 && text[i - 1] == 'R') {
            // A raw literal: its contents blanked, so that quotes inside it mislead nothing.
            const size_t open = text.find('(', i);
            if (open == std::string::npos)
                break;
            const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
            const size_t end = text.find(close, open);
            if (end == std::string::npos)
                break;
            for (size_t j = i + 1; j < end + close.size() - 1 && j < text.size(); ++j)
                if (text[j] != '\n')
                    text[j] = ' ';
            i = end + close.size() - 1;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            for (; i < text.size() && text[i] != '\n'; ++i)
                text[i] = ' ';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] != '\n')
                    text[i] = ' ';
            text[i] = ' ';
            if (i + 1 < text.size())
                text[i + 1] = ' ';
        }
    }
    return text;
}

// The index just past the literal or bracket pair that starts at `at`.
inline size_t skipOver(std::string_view text, size_t at)
{
    const char c = text[at];
    if (c == '"' || c == '\'') {
        size_t i = at + 1;
        for (; i < text.size() && text[i] != c; ++i)
            if (text[i] == '\\')
                ++i;
        return i + 1;
    }
    const char close = c == '(' ? ')' : c == '[' ? ']' : '}';
    size_t i = at + 1;
    while (i < text.size() && text[i] != close) {
        const char inner = text[i];
        i = inner == '"' || inner == '\'' || inner == '(' || inner == '[' || inner == '{' ? skipOver(text, i) : i + 1;
    }
    return i + 1;
}

// The arguments of the bracket pair that opens at `open`, split at its top-level commas, trimmed.
inline std::vector<std::string> arguments(std::string_view text, size_t open)
{
    const size_t end = skipOver(text, open) - 1;
    std::vector<std::string> parts;
    size_t start = open + 1;
    for (size_t i = start; i <= end && i < text.size();) {
        const char c = text[i];
        if (i == end || c == ',') {
            std::string part(text.substr(start, i - start));
            const size_t first = part.find_first_not_of(" \t\n");
            const size_t last = part.find_last_not_of(" \t\n");
            parts.push_back(first == std::string::npos ? std::string() : part.substr(first, last - first + 1));
            start = ++i;
        } else if (c == '"' || c == '\'' || c == '(' || c == '[' || c == '{') {
            i = skipOver(text, i);
        } else {
            ++i;
        }
    }
    return parts;
}

// The literals of an argument made of literals alone (one, or the choices of a condition, or a braced
// list of them); nothing for an argument that computes its text.
inline std::vector<std::string> literals(std::string_view argument)
{
    std::vector<std::string> found;
    for (size_t i = 0; i < argument.size();) {
        if (argument[i] == '(')
            return {};
        if (argument[i] != '"') {
            ++i;
            continue;
        }
        const size_t end = skipOver(argument, i);
        found.emplace_back(argument.substr(i + 1, end - i - 2));
        i = end;
    }
    return found;
}

// The literal an argument is, when it is one literal and nothing else.
inline std::optional<std::string> onlyLiteral(std::string_view argument)
{
    if (argument.size() < 2 || argument.front() != '"' || skipOver(argument, 0) != argument.size())
        return std::nullopt;
    return std::string(argument.substr(1, argument.size() - 2));
}

// Where each call of `name` opens its argument list (a name that is part of a longer one does not count).
inline std::vector<size_t> callsOf(std::string_view text, std::string_view name)
{
    std::vector<size_t> opens;
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const char before = at == 0 ? ' ' : text[at - 1];
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_')
            continue;
        size_t open = at + name.size();
        while (open < text.size() && (text[open] == ' ' || text[open] == '\n'))
            ++open;
        if (open < text.size() && (text[open] == '(' || text[open] == '{'))
            opens.push_back(open);
    }
    return opens;
}

// Where the innermost brace that holds `at` opens; npos when none does.
inline size_t enclosingBrace(std::string_view text, size_t at)
{
    for (size_t open = text.rfind('{', at); open != std::string_view::npos;
         open = open == 0 ? std::string_view::npos : text.rfind('{', open - 1))
        if (skipOver(text, open) > at)
            return open;
    return std::string_view::npos;
}

} // namespace AppTests::SourceCalls
