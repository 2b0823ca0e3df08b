#pragma once
// The recording engine with a real settings record, so that what the controller sets can be read back.

#include "RavlinCore/EngineSettings.h"
#include "RecordingEngine.h"

namespace AppTests {

class FakeEngine : public RecordingEngine {
public:
    EngineSettings& Settings() override { return _settings; }

private:
    EngineSettings _settings;
};

} // namespace AppTests
