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
    std::optional<int64_t> errCode() const { return read(_errCode, hasErrCode); }
    void setErrCode(std::optional<int64_t> errCode) { write(_errCode, hasErrCode, errCode); }
    // The worker status (or task state) an error line reports.
    std::optional<int64_t> state() const { return read(_state, hasState); }
    void setState(std::optional<int64_t> state) { write(_state, hasState, state); }
    // The log-message code of the line; -1 when made without one.
    int type() const { return _type; }
    void setType(int type) { _type = type; }
    // The connection that produced the line; -1 is the task itself.
    std::optional<int64_t> order() const { return read(_order, hasOrder); }
    void setOrder(std::optional<int64_t> order) { write(_order, hasOrder, order); }
    std::optional<Platform::Date> time() const;
    void setTime(std::optional<Platform::Date> time);

    // "[hh:mm:ss.mmm] Thread <connection or main> : <message>\r\n", local time; 14 blanks without a time.
    std::string textLine() const;

private:
    enum Present : uint8_t { hasErrCode = 1, hasState = 2, hasOrder = 4, hasTime = 8 };
    std::optional<int64_t> read(int64_t value, Present flag) const
    {
        return _present & flag ? std::optional<int64_t>(value) : std::nullopt;
    }
    void write(int64_t& field, Present flag, std::optional<int64_t> value)
    {
        field = value.value_or(0);
        _present = uint8_t(value ? _present | flag : _present & ~flag);
    }

    // Which fields are present is kept in one byte rather than an optional each: a task keeps up to a few hundred
    // lines, and the optionals' flags and padding made a line half as large again.
    std::string _message;
    int64_t _errCode = 0;
    int64_t _state = 0;
    int64_t _order = 0;
    int64_t _time = 0; // milliseconds since the epoch
    int _type = -1;
    uint8_t _present = 0;
};
