#pragma once
// The texts of a task's log: log-message codes and engine statuses to localized texts (built once, at
// launch), the texts of error numbers, and the log items the controller makes. Secrets the engine's
// messages might carry (header values of Authorization, Proxy-Authorization, Cookie and Set-Cookie, and
// the password of an address) never reach an item. Main thread only.

#include "Model/Records/KavoLogItem.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TaskLogTexts {
public:
    // The application's own log-message codes, after the engine's job-log codes 0 to 16.
    enum Code {
        TaskStart = 17,
        TaskStop = 18,
        TaskCompleted = 19,
        ThreadStart = 20,
        ThreadCompleted = 21,
        CriticalError = 22,
        ResumableError = 23,
    };
    // errCode of the item that reports a full disk.
    static constexpr int64_t diskFullErrCode = 17;

    // Looks up every text (initMsgDict).
    TaskLogTexts();

    // Log-message code -> text; the engine's codes 2 and 4 have none.
    const std::map<int, std::string>& logMsgDict() const { return _logMsgDict; }
    // Engine worker status -> text.
    const std::map<int, std::string>& logStatusDict() const { return _logStatusDict; }

    // The text of a code; empty when it has none.
    std::string message(int code) const;
    // The text of a status, else the text of "STATUS_UNKNOWN_ERROR".
    std::string statusText(int status) const;
    // "err<code>" of the "ErrorCodes" table.
    static std::string errorCodeText(int64_t code);
    // The status text, and ": " and the error number's text when there is one (code >= 1).
    std::string criticalErrorText(int status, int64_t errcode) const;
    // The texts of the error lines: the item's message, also written to the console.
    std::string criticalErrorMessage(int status, int64_t errcode) const;
    std::string resumableErrorMessage(int status) const;
    // A download whose package cannot be made in its folder: the folder and the system's reason.
    std::string packageNotMadeMessage(std::string_view folder, std::string_view reason) const;

    // The items of one engine log message, in order: a connection's start first for type 0, then either one
    // item with the code's own text (`wasEmpty`: the message had no text) or one per non-blank line, only the
    // first line carrying a time.
    struct ProtocolItems {
        std::vector<KavoLogItem> items;
        bool wasEmpty = false;
    };
    ProtocolItems protocolItems(int type, int orderid, std::string_view msg) const;

    // Items of the controller, time-stamped, order -1.
    // The code's own text (task start, stop, completion).
    KavoLogItem taskItem(Code code) const;
    // "Connection n finished".
    KavoLogItem threadCompletedItem(int connection) const;
    KavoLogItem criticalErrorItem(int status, int64_t errcode) const;
    KavoLogItem resumableErrorItem(int status) const;
    // The line that stands for `times` runs that each repeated the run before them: the error line of the run
    // with " (again)" or " (again, n times)" after it.
    static KavoLogItem repeatedRunItem(const KavoLogItem& errorItem, int64_t times);
    // The disk-full error: state 11, errCode 17.
    KavoLogItem diskFullItem() const;
    // A finished task without its file: the receive error, state 11, errCode 5.
    KavoLogItem missingFileItem() const;
    // The finished file could not leave its package: the reason, with the completion's code.
    static KavoLogItem moveFailedItem(std::string reason);
    // A folder download cut at its bounds: the reason.
    static KavoLogItem folderCutItem(std::string reason);

    // The longest protocol line the log keeps, in bytes; a longer one is cut and ends in an ellipsis.
    static constexpr size_t maxLineBytes = 2048;
    // Masks the secrets a line of an engine message may carry and cuts it to its length limit; linear in the
    // line's length.
    static std::string redacted(std::string_view line);
    // Fills the first "%@" or "%i" of a localized format.
    static std::string formatted(std::string_view format, std::string_view argument);

private:
    std::map<int, std::string> _logMsgDict;
    std::map<int, std::string> _logStatusDict;
};
