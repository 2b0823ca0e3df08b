#pragma once
// One line of a task's log, kept in memory for the run.

#include "Platform/Value.h"

#include <cstdint>
#include <optional>
#include <string>

class KavoLogItem {
public:
    // type -1, everything else empty.
    KavoLogItem() = default;
    // `time` is now when `dateNeed` is set; state, errCode and order stay empty.
    KavoLogItem(std::string message, int type, bool dateNeed);
    KavoLogItem(std::string message, int type, bool dateNeed, std::optional<int64_t> state,
                std::optional<int64_t> errCode);

    const std::string& message() const { return _message; }
    void setMessage(std::string message) { _message = std::move(message); }
    // The system or server error number of an error line.
    std::optional<int64_t> errCode() const { return _errCode; }
    void setErrCode(std::optional<int64_t> errCode) { _errCode = errCode; }
    // The worker status (or task state) an error line reports.
    std::optional<int64_t> state() const { return _state; }
    void setState(std::optional<int64_t> state) { _state = state; }
    // The log-message code of the line; -1 when made without one.
    int type() const { return _type; }
    void setType(int type) { _type = type; }
    // The connection that produced the line; -1 is the task itself.
    std::optional<int64_t> order() const { return _order; }
    void setOrder(std::optional<int64_t> order) { _order = order; }
    std::optional<Platform::Date> time() const { return _time; }
    void setTime(std::optional<Platform::Date> time) { _time = time; }

    // "[hh:mm:ss.mmm] Thread <connection or main> : <message>\r\n", local time; 14 blanks without a time.
    std::string textLine() const;

private:
    std::string _message;
    std::optional<int64_t> _errCode;
    std::optional<int64_t> _state;
    int _type = -1;
    std::optional<int64_t> _order;
    std::optional<Platform::Date> _time;
};
