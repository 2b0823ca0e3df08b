#pragma once
// Test windows that keep the rows the task session announced as changed, in order. AppFixture makes windows of
// this kind follow the session of each controller it makes.

#include "App/Session/TaskSession.h"

#include <cstdint>
#include <vector>

namespace AppTests {

class RowRecorder {
public:
    virtual ~RowRecorder() = default;

    std::vector<uint32_t> refreshed;

    void follow(TaskSession& session)
    {
        QObject::connect(&session, &TaskSession::taskChanged, &session,
                         [this](uint32_t uid) { refreshed.push_back(uid); });
    }
};

} // namespace AppTests
