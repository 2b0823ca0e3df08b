#include "Model/Records/TaskStates.h"
#include "Platform/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Answered only for a key the table lacks; no text of ours looks like it.
constexpr std::string_view kMissing = "\x01missing";

struct TableKeys {
    std::string_view table; // "" is the default table
    std::vector<std::string_view> keys;
};

// Texts the program shows from its compiled-in tables: a key a table lacks would reach the user as it is.
TEST(StringsTables, EveryKeyShownToTheUserHasAText)
{
    const std::vector<std::string_view> states(TaskState::keys.begin(), TaskState::keys.end());
    const TableKeys tables[] = {
        {"", states},
        // Alerts while downloads are added and started.
        {"",
         {"OKButton",
          "CancelButton",
          "errNewTaskInvalidInput",
          "errNewTaskInvalidURL",
          "errNewTaskInvalidScheme",
          "msgUnsupportedAlert",
          "infoUnsupportedAlert",
          "LinkInListInformativeText",
          "LinkInListMessageText2",
          "chkUseForAllLinks",
          "msgCancelAdding",
          "infoCancelAdding",
          "msgFolderForTagNotFound",
          "infoFolderForTagNotFound",
          "msgDONTHavePermission",
          "infoDONTHavePermission",
          "msgFolderNotFoundCreate",
          "infoFolderNotFoundMount",
          "Mount",
          "RelocateButton",
          "msgUnableMount",
          "infoUnableMount",
          "DiskSpaceAlertMessageText",
          "DiskSpaceAlertInformativeText",
          "msgLoadFTPFolder",
          "infoLoadFTPFolder",
          "DownloadAllButton",
          "SelectButton",
          "DownloadAllAlwaysButton"}},
        // Deleting tags.
        {"", {"msgDeleteTag", "infoDeleteTag", "YesButton", "NoButton"}},
        // The rule editor: joining, field kind, compare types of every field type, units.
        {"Localizable_predicate_editor",
         {"All",
          "Any",
          "Kind",
          "contain",
          "begin with",
          "end with",
          "is",
          "is not",
          "equals",
          "is less then",
          "is greater than",
          "within last",
          "exacly",
          "before",
          "after",
          "today",
          "yesterday",
          "this week",
          "this mounth",
          "this year",
          "Contains ALL",
          "Contains Any",
          "Not Contains",
          "Narrowly",
          "KB",
          "MB",
          "GB",
          "day",
          "week",
          "month",
          "year"}},
    };
    for (const TableKeys& table : tables) {
        for (std::string_view key : table.keys) {
            SCOPED_TRACE(std::string(table.table) + ": " + std::string(key));
            // Some keys are plain English and their own text ("Mount", "KB"): what counts is that the
            // table has them.
            const std::string text = Platform::localizedStringForKey(key, kMissing, table.table);
            EXPECT_NE(text, kMissing);
            EXPECT_FALSE(text.empty());
        }
    }
}

// Formats are filled by position: each must hold exactly the places its callers fill.
TEST(StringsTables, FormatsHoldThePlacesTheirCallersFill)
{
    const std::pair<std::string_view, size_t> formats[] = {
        {"LinkInListMessageText2", 1},
        {"infoDONTHavePermission", 1},
        {"infoFolderNotFoundMount", 2},
        {"msgUnableMount", 1},
    };
    for (const auto& [key, places] : formats) {
        const std::string text = Platform::localizedStringForKey(key);
        size_t found = 0;
        for (size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2))
            ++found;
        EXPECT_EQ(found, places) << key << ": " << text;
    }
}

} // namespace
