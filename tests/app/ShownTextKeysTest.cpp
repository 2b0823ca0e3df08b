// Every text key the program shows, collected from its sources (lookups, alerts, menu builders), has a text
// in our strings tables, and no alert shows a key where its text belongs.
#include "SourceCalls.h"

#include "Platform/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace SourceCalls;

// Answered only for a key the table lacks; no text of ours looks like it.
constexpr std::string_view kMissing = "\x01missing";

struct Use {
    std::string key;
    std::string table; // "" is the default table
    std::string where;
};

class ShownTexts {
public:
    std::vector<Use> keys;
    // Literals an alert shows as they stand where a looked-up text belongs.
    std::vector<Use> shownAsTheyStand;

    void read(const fs::path& file, bool windowLayer)
    {
        const std::string text = withoutComments(file);
        const std::string where = fs::relative(file, KAVO_SOURCE_DIR).string();
        lookups(text, where);
        alerts(text, where);
        if (windowLayer)
            builders(text, where);
    }

private:
    void add(std::vector<Use>& into, const std::vector<std::string>& found, const std::string& table,
             const std::string& where)
    {
        for (const std::string& key : found)
            into.push_back({key, table, where});
    }

    // The lookups themselves, with the key (and a table) spelled out.
    void lookups(const std::string& text, const std::string& where)
    {
        for (std::string_view name : {"Localized::text", "Localized::textWithArguments", "localizedStringForKey",
                                      "localizedFormat", "localized"}) {
            for (size_t open : callsOf(text, name)) {
                const std::vector<std::string> args = arguments(text, open);
                const std::optional<std::string> table = args.size() > 2 ? onlyLiteral(args[2]) : std::nullopt;
                if (!args.empty())
                    add(keys, literals(args[0]), table.value_or(""), where);
            }
        }
    }

    // Alert requests: {style, message key, informative text, button keys, check-box key}, or their fields.
    void alerts(const std::string& text, const std::string& where)
    {
        for (size_t at = text.find("PromptStyle::"); at != std::string::npos; at = text.find("PromptStyle::", at + 1)) {
            const size_t brace = enclosingBrace(text, at);
            if (brace == std::string::npos)
                continue;
            const std::vector<std::string> args = arguments(text, brace);
            if (args.empty() || args[0].rfind("PromptStyle::", 0) != 0)
                continue;
            if (args.size() > 1 && onlyLiteral(args[1]))
                add(keys, {*onlyLiteral(args[1])}, "", where);
            if (args.size() > 2 && onlyLiteral(args[2]))
                add(shownAsTheyStand, {*onlyLiteral(args[2])}, "", where);
            if (args.size() > 3)
                add(keys, literals(args[3]), "", where);
            if (args.size() > 4 && onlyLiteral(args[4]))
                add(keys, {*onlyLiteral(args[4])}, "", where);
        }
        for (std::string_view field : {".messageKey", ".checkBoxKey", ".buttonKeys", ".informativeText"}) {
            for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
                const size_t equals = text.find_first_not_of(' ', at + field.size());
                if (equals == std::string::npos || text[equals] != '=' || text[equals + 1] == '=')
                    continue;
                const size_t end = text.find(';', equals);
                const std::string value = text.substr(equals + 1, end - equals - 1);
                add(field == ".informativeText" ? shownAsTheyStand : keys, literals(value), "", where);
            }
        }
    }

    // The window layer's builders take their text as a `const char* key`: each call's literal there.
    void builders(const std::string& text, const std::string& where)
    {
        const std::string_view parameter = "const char* key";
        for (size_t at = text.find(parameter); at != std::string::npos; at = text.find(parameter, at + 1)) {
            // The parameter list that holds it, and the key's place in it.
            size_t open = at;
            int depth = 0;
            while (open > 0 && !(text[open] == '(' && depth == 0)) {
                depth += text[open] == ')' ? 1 : text[open] == '(' && depth > 0 ? -1 : 0;
                --open;
            }
            if (text[open] != '(')
                continue; // a variable or a member of that name, not a parameter
            const std::vector<std::string> params = arguments(text, open);
            size_t place = 0;
            while (place < params.size() && params[place].find(parameter) == std::string::npos)
                ++place;
            if (place == params.size())
                continue;
            // The builder's name: a function's own, or the variable a lambda is kept in.
            size_t nameEnd = open;
            if (open > 0 && text[open - 1] == ']') {
                nameEnd = text.rfind('=', text.rfind('[', open));
                while (nameEnd > 0 && text[nameEnd - 1] == ' ')
                    --nameEnd;
            }
            size_t nameStart = nameEnd;
            while (nameStart > 0 &&
                   (std::isalnum(static_cast<unsigned char>(text[nameStart - 1])) || text[nameStart - 1] == '_'))
                --nameStart;
            const std::string name = text.substr(nameStart, nameEnd - nameStart);
            if (name.empty())
                continue;
            for (size_t call : callsOf(text, name)) {
                const std::vector<std::string> args = arguments(text, call);
                if (place < args.size() && onlyLiteral(args[place]))
                    add(keys, {*onlyLiteral(args[place])}, "", where);
            }
        }
    }
};

ShownTexts collect()
{
    ShownTexts texts;
    for (const auto& [folder, windowLayer] :
         std::map<std::string, bool>{{"App", false}, {"UI", true}, {"Program", true}}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(KAVO_SOURCE_DIR) / folder)) {
            const fs::path ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                texts.read(entry.path(), windowLayer);
        }
    }
    return texts;
}

TEST(ShownTextKeys, EveryKeyTheProgramShowsHasATextAndNoAlertShowsAKey)
{
    const ShownTexts texts = collect();
    // The collection itself works: the consent alert, a menu and a lookup are among what it found.
    std::set<std::string> found;
    for (const Use& use : texts.keys)
        found.insert(use.key);
    for (const char* known : {"alert-quenlo-title", "alert-quenlo-cancel", "menuNewTask", "menuLastTasks", "OKButton"})
        EXPECT_TRUE(found.count(known)) << known;

    for (const Use& use : texts.keys) {
        SCOPED_TRACE(use.where + ": " + use.key);
        // Some keys are plain English and their own text ("Mount", "KB"): what counts is that the table has them.
        const std::string text = Platform::localizedStringForKey(use.key, kMissing, use.table);
        EXPECT_NE(text, kMissing);
        EXPECT_FALSE(text.empty());
    }
    // An informative text goes to the user as it stands: a key there (one of the table's, or a word without
    // a blank, as keys are) would show as the key.
    for (const Use& use : texts.shownAsTheyStand) {
        SCOPED_TRACE(use.where + ": " + use.key);
        EXPECT_EQ(Platform::localizedStringForKey(use.key, kMissing), kMissing) << "a key shown in place of its text";
        EXPECT_NE(use.key.find(' '), std::string::npos) << "a key shown in place of its text";
    }
}

} // namespace
} // namespace AppTests
